// ReadNamedFilters on arbitrary file contents: it must end, never crash, report a malformed
// file with a reason and a line, and leave items that the dialog can show and the writer can
// form; every host string of the lists goes with them.
#include "fuzz_support.h"
#include "host/resbuf.h"
#include "model/catalog.h"
#include "model/filter.h"
#include "model/item_text.h"
#include "platform/os.h"
#include "storage/named_filter_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zvfuzz::initHostAndResources();
    static const std::string path = [] {
        NamedFilterSet probe;
        probe.OpenFilterFile(false);  // locates the file: the support folder
        return zv::toUtf8(probe.filePath);
    }();
    if (path.empty()) zvfuzz::fail("the named-filter file has no path");
    zv::setAnsiCodePage(size > 0 && (data[0] & 1) ? 936 : 1252);
    zvfuzz::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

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
        for (auto& list : set.lists) list.reset();
    }
    if (zv::host::ledgerCounts() != before) {
        zvfuzz::fail("host strings of the read lists outlive them: " +
                     zv::host::ledgerFaultLog());
    }
    return 0;
}
