// The named-filter file's round trip: lists that the filter dialog can build (every kind of
// item with the values its controls accept, names the name rules allow) are saved one after
// the other, read back and compared field by field, reals to fifteen decimals; then the
// records of one name are taken out and the rest must read back unchanged. A text holding a
// literal \U+ and four hexadecimal digits is not saved, since the format decodes it.
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "fuzz_support.h"
#include "host/host.h"
#include "model/catalog.h"
#include "model/filter.h"
#include "platform/os.h"
#include "storage/named_filter_set.h"

namespace {

// The draws below use pick(7), so the number there must follow the length of this table. A point
// joins three entries, as in "<=,*,>", and a vector takes one.
const char16_t* const kOperators[] = {u"=", u"!=", u"<", u"<=", u">", u">=", u"*"};
// Characters of texts and names: ASCII, Latin-1, Greek, Cyrillic, CJK, and characters no
// code page of the test holds.
const char16_t kTextChars[] =
    u"aZ09 -_$\"'\t\\U+()*,.~`#@?[]|;:<>/é€ЖΣ中文한グ\u0100\u2603\U0001F600";

// Both sides of a comparison of reals go through this, so what fifteen decimals cannot hold does
// not count: 1e-300 prints as 0.000000000000000, the same as 0, while -0.0 keeps its sign and
// differs. The largest finite double needs 309 digits, a point, fifteen decimals and perhaps a
// sign, 326 characters in all, so the buffer suffices and r.ec is not looked at.
ZvString fixed15(double value) {
    char buffer[400];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 15);
    return zv::u(std::string_view(buffer, static_cast<size_t>(r.ptr - buffer)));
}

// Choices are drawn from m_in as the calls are made, so adding or reordering a draw changes which
// lists a stored input builds. The Bytes object is borrowed and must outlive the maker.
class ListMaker {
public:
    explicit ListMaker(zvfuzz::Bytes& in) : m_in(in) {}

    // Lengths run from 1 to 12 units for a name and from 1 to 24 for a text. One draw in four
    // gives an arbitrary 16-bit unit, the others come from chars, where U+1F600 takes two units
    // that are drawn separately; lone surrogates can therefore occur.
    ZvString text(bool name) {
        static const ZvString chars(kTextChars);
        static const ZvStringView kRefused = u"*[]`#@.?~,'!%^&()+={}|\\:;\"<>/";
        ZvString out;
        const size_t length = 1 + m_in.pick(name ? 12 : 24);
        for (size_t k = 0; k < length; ++k) {
            ZvChar c = m_in.pick(4) == 0 ? static_cast<ZvChar>(m_in.u16())
                                         : chars[m_in.pick(chars.size())];
            // A line break would split the line that a name or value stands on, and a NUL would
            // end the string early when item() passes it on through c_str().
            if (c == 0 || c == u'\n' || c == u'\r') c = u'x';
            if (name && kRefused.find(c) != ZvStringView::npos) c = u'n';
            out.push_back(c);
        }
        if (name) {
            // The name rules trim blanks at both ends; an empty name is refused.
            auto blank = [](ZvChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
            while (!out.empty() && blank(out.back())) out.pop_back();
            while (!out.empty() && blank(out.front())) out.erase(0, 1);
            // Trimming can use up the whole name: a blank followed by a tab leaves nothing, and
            // the name becomes N.
            if (out.empty()) out = u"N";
        }
        return out;
    }

    // Two draws in three take a value from the table, the rest turn 64 arbitrary bits into a
    // double. Bits that make an infinity or a NaN are replaced by 0.5, so the result is always
    // finite.
    double real() {
        static const double kNice[] = {0,
                                       1,
                                       -1,
                                       2.5,
                                       10,
                                       0.1,
                                       1e-15,
                                       123456.789,
                                       -0.0,
                                       1e300,
                                       7.999999999999999,
                                       1e-300,
                                       4503599627370497.5};
        if (m_in.pick(3) != 0) return kNice[m_in.pick(std::size(kNice))];
        double value = 0;
        const uint64_t bits = static_cast<uint64_t>(m_in.u32()) << 32 | m_in.u32();
        std::memcpy(&value, &bits, sizeof value);
        return std::isfinite(value) ? value : 0.5;
    }

    // The catalog row settles the kind and group code, and the kind settles which member of the
    // value is filled. String kinds leave the operator fields as the constructor set them, and
    // sameItems() compares those fields for them too.
    CFilterItem item() {
        const int32_t row = static_cast<int32_t>(m_in.pick(kFilterItemCount));
        const FilterItemDef& def = FilterItemCatalog[row];
        CFilterItem item;
        item.m_defIndex = row;
        item.m_kind = def.kind;
        item.m_value.restype = static_cast<int16_t>(def.groupCode);
        switch (def.kind) {
            case kObjectType:
            case kGrouping:
                item.setValueString(def.dxfName);
                break;
            case kText:
            case kNamed:
                item.setValueString(text(false).c_str());
                break;
            case kPoint:
                item.m_opCode = kOpCodeOperator;
                item.m_operator = ZvString(kOperators[m_in.pick(7)]) + u"," +
                                  kOperators[m_in.pick(7)] + u"," + kOperators[m_in.pick(7)];
                for (double& axis : item.m_value.resval.rpoint) axis = real();
                break;
            case kVector:
                item.m_opCode = kOpCodeOperator;
                item.m_operator = kOperators[m_in.pick(7)];
                for (double& axis : item.m_value.resval.rpoint) axis = real();
                break;
            case kReal:
                item.m_opCode = kOpCodeOperator;
                item.m_operator = kOperators[m_in.pick(7)];
                item.m_value.resval.rreal = real();
                break;
            case kColor:
                item.m_opCode = kOpCodeOperator;
                item.m_operator = kOperators[m_in.pick(7)];
                item.m_value.resval.rint = static_cast<int16_t>(m_in.pick(257));
                break;
            default:
                break;
        }
        return item;
    }

    // Makes 0 to 11 items, so an empty list is a case that must come back as well. Object types
    // are also entered by their catalog row through AddTypeName(), since sameItems() compares
    // m_typeNames at the end.
    std::unique_ptr<CFilter> list(ZvString name) {
        auto list = std::make_unique<CFilter>(std::move(name));
        for (size_t n = m_in.pick(12); n > 0; --n) {
            list->m_items.push_back(std::make_unique<CFilterItem>(item()));
            if (list->m_items.back()->m_kind == kObjectType) {
                list->AddTypeName(list->m_items.back()->m_defIndex);
            }
        }
        return list;
    }

private:
    zvfuzz::Bytes& m_in;
};

// The row the reader finds for an object type or grouping: the first of that name.
int64_t firstRowOfName(int64_t row) {
    // Rows that share a name cannot be told apart after reading. If rows 4 and 9 had the same
    // group code and name and no parent, row 9 would give 4. Rows with a parent are passed over,
    // and when no row fits, the given row comes back.
    const FilterItemDef& def = FilterItemCatalog[row];
    for (int32_t r = 0; r < kFilterItemCount; ++r) {
        const FilterItemDef& other = FilterItemCatalog[r];
        if (other.groupCode == def.groupCode && other.parent == kNoParent &&
            ZvStringView(other.dxfName) == ZvStringView(def.dxfName))
            return r;
    }
    return row;
}

// Gives an empty string when the lists agree, otherwise a text on the first difference found. The
// sizes are compared before the loop, which indexes got by the length of want.
std::string sameItems(const CFilter& want, const CFilter& got) {
    if (want.m_name != got.m_name) {
        return "name \"" + zvfuzz::show(got.m_name) + "\", expected \"" +
               zvfuzz::show(want.m_name) + "\"";
    }
    if (want.m_items.size() != got.m_items.size()) {
        return "list \"" + zvfuzz::show(want.m_name) + "\": " + std::to_string(got.m_items.size()) +
               " items, expected " + std::to_string(want.m_items.size());
    }
    for (size_t k = 0; k < want.m_items.size(); ++k) {
        const CFilterItem& a = *want.m_items[k];
        const CFilterItem& b = *got.m_items[k];
        const std::string where = "list \"" + zvfuzz::show(want.m_name) + "\" item " +
                                  std::to_string(k + 1) + " (row " + std::to_string(a.m_defIndex) +
                                  "): ";
        // An object type is expected at the first row of its name, any other item at the very row
        // it was built from.
        const int64_t wantRow =
            a.m_kind == kObjectType ? firstRowOfName(a.m_defIndex) : a.m_defIndex;
        if (a.m_opCode != b.m_opCode || a.m_operator != b.m_operator) {
            return where + "operator \"" + zvfuzz::show(b.m_operator) + "\", expected \"" +
                   zvfuzz::show(a.m_operator) + "\"";
        }
        // Items read from the file take the kind of their group code (the block name's row is
        // the one row whose kind differs from it; both are string kinds).
        if (b.m_kind != ValueKindOf(a.m_value.restype) || b.m_defIndex != wantRow ||
            a.m_value.restype != b.m_value.restype) {
            return where + "read as kind " + std::to_string(b.m_kind) + ", row " +
                   std::to_string(b.m_defIndex) + ", group " + std::to_string(b.m_value.restype);
        }
        const auto& va = a.m_value.resval;
        const auto& vb = b.m_value.resval;
        switch (a.m_kind) {
            case kObjectType:
            case kText:
            case kNamed:
            case kGrouping: {
                const ZvString sa = a.valueString() ? a.valueString() : u"";
                const ZvString sb = b.valueString() ? b.valueString() : u"";
                if (sa != sb) {
                    return where + "text \"" + zvfuzz::show(sb) + "\", expected \"" +
                           zvfuzz::show(sa) + "\"";
                }
                break;
            }
            case kPoint:
            case kVector:
                for (int axis = 0; axis < 3; ++axis) {
                    // Agreement to fifteen decimals is enough, so a 1e-300 that was stored as
                    // zeros passes. The digits before the point all count: for 1e300 the full 301
                    // must agree.
                    if (fixed15(va.rpoint[axis]) != fixed15(vb.rpoint[axis])) {
                        return where + "axis " + std::to_string(axis) + " " +
                               zv::toUtf8(fixed15(vb.rpoint[axis])) + ", expected " +
                               zv::toUtf8(fixed15(va.rpoint[axis]));
                    }
                }
                break;
            case kReal:
                if (fixed15(va.rreal) != fixed15(vb.rreal)) {
                    return where + "real " + zv::toUtf8(fixed15(vb.rreal)) + ", expected " +
                           zv::toUtf8(fixed15(va.rreal));
                }
                break;
            case kColor:
                if (va.rint != vb.rint) return where + "colour " + std::to_string(vb.rint);
                break;
            default:
                break;
        }
    }
    if (want.m_typeNames != got.m_typeNames)
        return "list \"" + zvfuzz::show(want.m_name) + "\": type names";
    return {};
}

// Reads the file into a new set: the lists after the working list.
std::unique_ptr<NamedFilterSet> readBack(bool& ok) {
    auto set = std::make_unique<NamedFilterSet>();
    set->lists.push_back(std::make_unique<CFilter>(kWorkingListName));
    ok = set->OpenFilterFile(false) && set->ReadNamedFilters();
    set->file.Close();
    return set;
}

// The working list sits at index 0 of got and is absent from want, so want[k] pairs with
// got.lists[k + 1]: two saved lists need three in got. The size test comes first because it keeps
// that index in range.
void compareAll(const std::vector<const CFilter*>& want, const NamedFilterSet& got,
                const std::string& when) {
    if (got.lists.size() != want.size() + 1) {
        zvfuzz::fail(when + ": " + std::to_string(got.lists.size() - 1) + " lists read, expected " +
                     std::to_string(want.size()));
    }
    for (size_t k = 0; k < want.size(); ++k) {
        const std::string difference = sameItems(*want[k], *got.lists[k + 1]);
        if (!difference.empty()) zvfuzz::fail(when + ": " + difference);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zvfuzz::initHostAndResources();
    zvfuzz::Bytes in(data, size);
    // One draw in four selects 936, the others 1252. The code page is set once, before the first
    // save, so the file is written and read under the same one.
    zv::setAnsiCodePage(in.pick(4) == 0 ? 936 : 1252);
    ListMaker maker(in);

    // A new file each time.
    NamedFilterSet set;
    set.lists.push_back(std::make_unique<CFilter>(kWorkingListName));
    // The open is there to fill in filePath, and the file is closed again before it is removed.
    // Without the removal, records of the previous input would be read back among the new ones.
    set.OpenFilterFile(false);
    set.file.Close();
    std::error_code ignored;
    std::filesystem::remove(zv::toUtf8(set.filePath), ignored);

    // Owns the lists that were built; want and rest below hold plain pointers to them, so it has
    // to live until the last comparison.
    std::vector<std::unique_ptr<CFilter>> saved;
    std::vector<ZvString> names;
    for (size_t n = 1 + in.pick(4); n > 0; --n) {
        // Names repeat now and then: both records stay and both are read.
        ZvString name =
            !names.empty() && in.pick(4) == 0 ? names[in.pick(names.size())] : maker.text(true);
        std::unique_ptr<CFilter> list = maker.list(name);
        // Save As stores the current list; the working list holds the items here.
        set.lists[0]->RemoveAllItems();
        for (const auto& item : list->m_items)
            set.lists[0]->m_items.push_back(std::make_unique<CFilterItem>(*item));
        set.currentIndex = 0;
        zv::host::clearAlerts();
        if (!set.AppendRecord(name, 0)) {
            const auto alerts = zv::host::alerts();
            zvfuzz::fail("a list the dialog built was not saved: " +
                         (alerts.empty() ? std::string("no alert") : zvfuzz::show(alerts.back())));
        }
        list->m_name = name;
        names.push_back(name);
        saved.push_back(std::move(list));
    }
    std::vector<const CFilter*> want;
    for (const auto& list : saved) want.push_back(list.get());

    bool ok = false;
    std::unique_ptr<NamedFilterSet> back = readBack(ok);
    if (!ok) {
        zvfuzz::fail("the saved file reads as malformed (fault " +
                     std::to_string(static_cast<int>(back->readFault.fault)) + " on line " +
                     std::to_string(back->readFault.line) + ")");
    }
    compareAll(want, *back, "after saving");

    if (names.empty()) return 0;
    // Delete: every record of one name leaves the file.
    const ZvString gone = names[in.pick(names.size())];
    if (!back->OpenFilterFile(true) || !back->RemoveRecord(gone)) {
        zvfuzz::fail("the records of \"" + zvfuzz::show(gone) + "\" could not be taken out");
    }
    std::vector<const CFilter*> rest;
    for (const CFilter* list : want)
        if (list->m_name != gone) rest.push_back(list);
    // Read into a new set, so the comparison is with the file and not with what back holds in
    // memory.
    std::unique_ptr<NamedFilterSet> after = readBack(ok);
    if (!ok) zvfuzz::fail("the file reads as malformed after a delete");
    compareAll(rest, *after, "after deleting \"" + zvfuzz::show(gone) + "\"");
    return 0;
}
