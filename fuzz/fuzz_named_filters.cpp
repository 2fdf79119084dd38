// ReadNamedFilters on arbitrary file contents: it must end, never crash, report a malformed
// file with a reason and a line, and leave items that the dialog can show and the writer can
// form; every host string of the lists goes with them.
#include <cstring>

#include "fuzz_support.h"
#include "host/host.h"
#include "host/resbuf.h"
#include "model/catalog.h"
#include "model/filter.h"
#include "model/item_text.h"
#include "platform/os.h"
#include "storage/named_filter_set.h"

namespace {

// The operator, kind, catalog row and group code must match first, so one test on a can then pick
// how both values are compared. Strings go by their characters, and a null string counts as empty.
bool sameItem(const CFilterItem& a, const CFilterItem& b) {
    if (a.m_opCode != b.m_opCode || a.m_operator != b.m_operator || a.m_kind != b.m_kind ||
        a.m_defIndex != b.m_defIndex || a.m_value.restype != b.m_value.restype)
        return false;
    if (IsValueStringGroup(a.m_value.restype)) {
        const ZvString sa = a.valueString() ? a.valueString() : u"";
        const ZvString sb = b.valueString() ? b.valueString() : u"";
        return sa == sb;
    }
    // Numbers must match bit for bit, which is stricter than ==: 0.0 and -0.0 differ here. The
    // whole of resval takes part, not just the member the group code uses.
    return std::memcmp(&a.m_value.resval, &b.m_value.resval, sizeof a.m_value.resval) == 0;
}

// Text for failure messages. Strings are printed but numbers are not, so two lists that differ in
// a real alone look the same in the message.
std::string describe(const CFilter& list) {
    std::string out = "\"" + zvfuzz::show(list.m_name) + "\":";
    for (const auto& item : list.m_items) {
        out += " [op " + std::to_string(item->m_opCode) + " \"" + zvfuzz::show(item->m_operator) +
               "\" code " + std::to_string(item->m_value.restype) + " kind " +
               std::to_string(item->m_kind) + " row " + std::to_string(item->m_defIndex);
        if (IsValueStringGroup(item->m_value.restype)) {
            out += " \"" + zvfuzz::show(item->valueString() ? item->valueString() : u"") + "\"";
        }
        out += "]";
    }
    return out;
}

bool sameList(const CFilter& a, const CFilter& b) {
    if (a.m_name != b.m_name || a.m_items.size() != b.m_items.size()) return false;
    for (size_t k = 0; k < a.m_items.size(); ++k)
        if (!sameItem(*a.m_items[k], *b.m_items[k])) return false;
    return true;
}

// Slot 0 takes an empty working list before the read, so the lists from the file start at index 1.
// A false ok is a normal outcome for a malformed file. The file is closed before the set is
// returned, because the callers go on to write or reread it.
std::unique_ptr<NamedFilterSet> readSet(bool& ok) {
    auto set = std::make_unique<NamedFilterSet>();
    set->lists.push_back(std::make_unique<CFilter>(kWorkingListName));
    if (!set->OpenFilterFile(false)) zvfuzz::fail("the file cannot be opened for reading");
    ok = set->ReadNamedFilters();
    set->file.Close();
    return set;
}

// A Save As keeps every list read before, in order, puts the new record right behind them
// (in front of a record the reader could not take whole, whose list stays last) and leaves the
// reader stopping as it stopped. It may refuse only a file that does not read as a named-filter
// file, or a list the file cannot hold, and then leaves the file as it was and says why.
void checkSaveKeepsTheLists(const std::string& path, std::string_view bytes) {
    bool ok = false;
    std::unique_ptr<NamedFilterSet> before = readSet(ok);
    const FilterFileFault fault = before->readFault.fault;
    // With these three faults the last list is one the reader took in part, and a saved record has
    // to land in front of it.
    const bool partial = fault == FilterFileFault::kOperatorWithoutValue ||
                         fault == FilterFileFault::kOperatorBeforeNonValue ||
                         fault == FilterFileFault::kMissingTextLine;
    // The last list read supplies the content to save, as deep copies. With nothing but the
    // working list, back() would be lists[0] itself, and the loop would push into the vector it is
    // walking.
    if (before->lists.size() > 1) {
        for (const auto& item : before->lists.back()->m_items)
            before->lists[0]->m_items.push_back(std::make_unique<CFilterItem>(*item));
    }
    before->currentIndex = 0;
    zv::host::clearAlerts();
    if (!before->AppendRecord(u"Fuzz appended", 0)) {
        if (zv::host::alerts().size() != 1) zvfuzz::fail("Save As refused without one alert");
        const ZvString alert = zv::host::alerts()[0];
        // These two alerts mean that the writer's record did not read back, which is a failure and
        // not a permitted refusal. The match is on the wording, so it has to follow any change to
        // those alerts.
        if (alert.find(u"is damaged at line") != ZvString::npos ||
            alert.find(u"would not give the list back") != ZvString::npos) {
            zvfuzz::fail("the saved record would not be read back: " + zvfuzz::show(alert));
        }
        if (zvfuzz::readFile(path) != bytes) zvfuzz::fail("a refused Save As changed the file");
        return;
    }
    bool okAfter = false;
    std::unique_ptr<NamedFilterSet> after = readSet(okAfter);
    if (after->readFault.fault != fault) {
        zvfuzz::fail("Save As changed where reading stops: fault " +
                     std::to_string(static_cast<int>(fault)) + " became " +
                     std::to_string(static_cast<int>(after->readFault.fault)));
    }
    if (after->lists.size() != before->lists.size() + 1) {
        zvfuzz::fail("Save As gave " + std::to_string(after->lists.size() - 1) +
                     " lists read back of " + std::to_string(before->lists.size() - 1) +
                     " and one");
    }
    // Index at which the new record must appear in after. With a working list and three lists
    // read, the last one partial, the size is 4 and whole is 3: lists 1 and 2 must be unchanged,
    // the new record is at 3 and the partial list moves from 3 to 4. Without a partial list whole
    // is 4, right behind list 3.
    const size_t whole = before->lists.size() - (partial ? 1 : 0);
    for (size_t k = 1; k < whole; ++k) {
        if (!sameList(*before->lists[k], *after->lists[k])) {
            zvfuzz::fail("Save As changed a list:\n  before " + describe(*before->lists[k]) +
                         "\n  after  " + describe(*after->lists[k]));
        }
    }
    CFilter want(u"Fuzz appended");
    for (const auto& item : before->lists[0]->m_items)
        want.m_items.push_back(std::make_unique<CFilterItem>(*item));
    if (!sameList(want, *after->lists[whole])) {
        zvfuzz::fail("the saved record is not read back (read " +
                     std::string(okAfter ? "to the end" : "as malformed") + "):\n  saved " +
                     describe(want) + "\n  read  " + describe(*after->lists[whole]));
    }
    if (partial && !sameList(*before->lists[whole], *after->lists[whole + 1])) {
        zvfuzz::fail("Save As changed the list the reader could not take whole:\n  before " +
                     describe(*before->lists[whole]) + "\n  after  " +
                     describe(*after->lists[whole + 1]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zvfuzz::initHostAndResources();
    // Runs for the first input only; later inputs reuse the path. The result of the open is
    // ignored, since filePath is all that is wanted, and an empty one fails below.
    static const std::string path = [] {
        NamedFilterSet probe;
        probe.OpenFilterFile(false);  // locates the file: the support folder
        return zv::toUtf8(probe.filePath);
    }();
    if (path.empty()) zvfuzz::fail("the named-filter file has no path");
    // The lowest bit of the first byte picks the code page, and that byte still goes into the
    // file: '1' (0x31) gives 936, while '0' (0x30) and an empty input give 1252.
    zv::setAnsiCodePage(size > 0 && (data[0] & 1) ? 936 : 1252);
    zvfuzz::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

    // Taken before the set exists and compared after the block has destroyed it, so a host string
    // still held by then shows as a difference.
    const zv::host::LedgerCounts before = zv::host::ledgerCounts();
    {
        NamedFilterSet set;
        CFilter working(kWorkingListName);
        AppendFilterCopy(set.lists, working);
        if (!set.OpenFilterFile(false)) zvfuzz::fail("the file cannot be opened for reading");
        const bool ok = set.ReadNamedFilters();
        set.file.Close();
        if (ok != (set.readFault.fault == FilterFileFault::kNone)) {
            zvfuzz::fail("result and fault disagree");
        }
        if (!ok && set.readFault.fault != FilterFileFault::kStreamError &&
            set.readFault.line <= 0) {
            zvfuzz::fail("a malformed file without the line that breaks it");
        }
        // Each record is at least two lines (name and text-section line).
        if (set.lists.size() - 1 > size / 2 + 1) zvfuzz::fail("more lists than records");
        for (const auto& list : set.lists) {
            for (int32_t i = 0; i < list->itemCount(); ++i) {
                const CFilterItem& item = list->itemAt(i);
                ZvString op;
                ZvString value;
                set.FormatValueLines(item, op, value);
                if (value.find(u'\n') != ZvString::npos && item.m_kind != kObjectType &&
                    item.m_kind != kText && item.m_kind != kNamed && item.m_kind != kGrouping) {
                    zvfuzz::fail("a value line of a number holds a line feed");
                }
                (void)FormatItemLine(item);
                ZvString label;
                list->GetItemColumns(i, label, op, value);
            }
        }
        // The filters go while the set still stands, which leaves null pointers in lists: nothing
        // after this may walk them.
        for (auto& list : set.lists) list.reset();
    }
    if (zv::host::ledgerCounts() != before) {
        zvfuzz::fail("host strings of the read lists outlive them: " + zv::host::ledgerFaultLog());
    }
    // The block above only read the file, so it still holds the input bytes that a refused save is
    // checked against.
    checkSaveKeepsTheLists(path, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
