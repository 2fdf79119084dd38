// Helpers of the selection tests: filter items made from catalog rows, and a record-by-record
// comparison of a result-buffer chain with the records a case expects.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "host/resbuf.h"
#include "model/catalog.h"
#include "model/filter.h"
#include "platform/types.h"

namespace zvtest {

struct Pt {
    double x = 0, y = 0, z = 0;
};
// The record carries the very text pointer of the record before it.
struct SharedText {
    std::u16string text;
};
// An entity name (two 64-bit words).
struct EntityName {
    int64_t first = 0, second = 0;
};
// Reals are compared exactly: the chain copies values as they stand.
using RecordValue =
    std::variant<std::u16string, double, Pt, int16_t, int32_t, SharedText, EntityName>;

// The type of the value decides which member of the record is compared. A bare 256 becomes int32_t
// and is checked against rlong, so a colour has to be written as int16_t{256}.
struct Rec {
    int16_t code;
    RecordValue value;
};

// An item of catalog row `row` as the dialog makes it; the value is set by the caller.
inline std::unique_ptr<CFilterItem> rowItem(int32_t row) {
    // The row is used as an index without a check and must be a valid catalog row. The operator
    // stays as CFilterItem sets it up, for the helpers below to change.
    auto item = std::make_unique<CFilterItem>();
    item->m_value.restype = static_cast<int16_t>(FilterItemCatalog[row].groupCode);
    item->m_kind = FilterItemCatalog[row].kind;
    item->m_defIndex = row;
    return item;
}

inline std::unique_ptr<CFilterItem> textItem(int32_t row, const std::u16string& text) {
    auto item = rowItem(row);
    item->setValueString(text.c_str());
    return item;
}

inline std::unique_ptr<CFilterItem> realItem(int32_t row, const std::u16string& op, double v) {
    auto item = rowItem(row);
    // -4 is the group code of an operator record; m_operator holds the text that goes into it.
    item->m_opCode = -4;
    item->m_operator = op;
    item->m_value.resval.rreal = v;
    return item;
}

// The operator text carries one comparison per coordinate for an ordinary point, such as "=,=,=",
// but a single "=" for the extrusion record.
inline std::unique_ptr<CFilterItem> pointItem(int32_t row, const std::u16string& op, Pt p) {
    auto item = rowItem(row);
    item->m_opCode = -4;
    item->m_operator = op;
    item->m_value.resval.rpoint[0] = p.x;
    item->m_value.resval.rpoint[1] = p.y;
    item->m_value.resval.rpoint[2] = p.z;
    return item;
}

inline std::unique_ptr<CFilterItem> colourItem(const std::u16string& op, int16_t colour) {
    auto item = rowItem(kRowColour);
    item->m_opCode = -4;
    item->m_operator = op;
    item->m_value.resval.rint = colour;
    return item;
}

// One alternative is set, so one of the lines writes. Reals are printed with the stream's default
// six digits, so two values that differ further down look the same in a message although
// chainEquals tells them apart.
inline std::string describeValue(const RecordValue& v) {
    std::ostringstream out;
    if (auto* s = std::get_if<std::u16string>(&v)) out << "text \"" << zv::toUtf8(*s) << "\"";
    if (auto* r = std::get_if<double>(&v)) out << "real " << *r;
    if (auto* p = std::get_if<Pt>(&v)) out << "point " << p->x << "," << p->y << "," << p->z;
    if (auto* i = std::get_if<int16_t>(&v)) out << "short " << *i;
    if (auto* l = std::get_if<int32_t>(&v)) out << "long " << *l;
    if (auto* s = std::get_if<SharedText>(&v))
        out << "shared text \"" << zv::toUtf8(s->text) << "\"";
    if (auto* e = std::get_if<EntityName>(&v)) out << "entity " << e->first << ":" << e->second;
    return out.str();
}

// Compares a chain with the expected records, in order and in number. Texts must be live host
// strings, and so must the records unless `hostRecords` is false (an item's own record).
inline testing::AssertionResult chainEquals(const resbuf* chain, const std::vector<Rec>& want,
                                            bool hostRecords = true) {
    // Needed for SharedText, where the text pointer must equal that of the preceding record; the
    // first record has none and so cannot meet it.
    const resbuf* previous = nullptr;
    size_t i = 0;
    for (const resbuf* rb = chain; rb; previous = rb, rb = rb->rbnext, ++i) {
        // Checked before want[i] is read, so a chain that is too long gives a message and not an
        // access beyond the vector.
        if (i >= want.size()) {
            return testing::AssertionFailure()
                   << "record " << i << " (code " << rb->restype << ") is more than the "
                   << want.size() << " expected";
        }
        const Rec& w = want[i];
        auto fail = [&]() {
            return testing::AssertionFailure()
                   << "record " << i << ": expected code " << w.code << " with "
                   << describeValue(w.value) << ", got code " << rb->restype;
        };
        // The code goes first: which member of resval holds a value depends on it, and some
        // comparisons below follow pointers.
        if (rb->restype != w.code) return fail();
        const zv_resval& v = rb->resval;
        if (auto* s = std::get_if<std::u16string>(&w.value)) {
            if (!v.rstring) return fail() << " and no text";
            if (*s != v.rstring) return fail() << " and text \"" << zv::toUtf8(v.rstring) << "\"";
            // The tests release chains through the host, so a text from elsewhere fails here even
            // when its characters are right.
            if (!zv::host::ledgerOwnsString(v.rstring)) return fail() << ", text not the host's";
        } else if (auto* r = std::get_if<double>(&w.value)) {
            if (v.rreal != *r) return fail() << " and real " << v.rreal;
        } else if (auto* p = std::get_if<Pt>(&w.value)) {
            if (v.rpoint[0] != p->x || v.rpoint[1] != p->y || v.rpoint[2] != p->z) {
                return fail() << " and point " << v.rpoint[0] << "," << v.rpoint[1] << ","
                              << v.rpoint[2];
            }
        } else if (auto* n = std::get_if<int16_t>(&w.value)) {
            if (v.rint != *n) return fail() << " and short " << v.rint;
        } else if (auto* l = std::get_if<int32_t>(&w.value)) {
            if (v.rlong != *l) return fail() << " and long " << v.rlong;
        } else if (auto* t = std::get_if<SharedText>(&w.value)) {
            if (!v.rstring || t->text != v.rstring) return fail() << " and another text";
            // Pointers are compared here, so an equal copy of the text fails.
            if (!previous || previous->resval.rstring != v.rstring) {
                return fail() << ", text not shared with the record before";
            }
        } else if (auto* e = std::get_if<EntityName>(&w.value)) {
            if (v.rlname[0] != e->first || v.rlname[1] != e->second) {
                return fail() << " and entity " << v.rlname[0] << ":" << v.rlname[1];
            }
        }
        // An item's value record is a member of the item, not an allocation of the host, so
        // callers that compare one pass false.
        if (hostRecords && !zv::host::ledgerOwnsRecord(rb)) {
            return fail() << ", record not the host's";
        }
    }
    // Reached with too few records; a surplus was caught in the loop. An empty chain equals an
    // empty list of expectations.
    if (i != want.size()) {
        return testing::AssertionFailure()
               << "chain has " << i << " records, expected " << want.size();
    }
    return testing::AssertionSuccess();
}

// A chain made by the host's record functions, as zvdbEntGet would hand it out.
inline resbuf* makeChain(const std::vector<Rec>& records) {
    resbuf* first = nullptr;
    // Points at the place where the next record has to be hooked in: first at the head, then at
    // rbnext of the last record. The first record thus needs no special case, and an empty list
    // gives a null chain.
    resbuf** link = &first;
    for (const Rec& r : records) {
        resbuf* rb = zvutNewRb(r.code);
        if (auto* s = std::get_if<std::u16string>(&r.value))
            zvutNewString(s->c_str(), rb->resval.rstring);
        if (auto* v = std::get_if<double>(&r.value)) rb->resval.rreal = *v;
        if (auto* p = std::get_if<Pt>(&r.value)) {
            rb->resval.rpoint[0] = p->x;
            rb->resval.rpoint[1] = p->y;
            rb->resval.rpoint[2] = p->z;
        }
        if (auto* i = std::get_if<int16_t>(&r.value)) rb->resval.rint = *i;
        if (auto* l = std::get_if<int32_t>(&r.value)) rb->resval.rlong = *l;
        if (auto* e = std::get_if<EntityName>(&r.value)) {
            rb->resval.rlname[0] = e->first;
            rb->resval.rlname[1] = e->second;
        }
        *link = rb;
        link = &rb->rbnext;
    }
    // The caller releases the chain with zvutRelRb, from whatever head it has by then.
    return first;
}

// One item of a list as a case expects it: catalog row, operator record and value record.
// The item's kind is the row's.
struct ItemWant {
    int64_t row;
    std::u16string op;  // empty: no operator record (m_opCode -1)
    Rec value;
};

inline testing::AssertionResult itemsEqual(const CFilter& list, const std::vector<ItemWant>& want) {
    if (list.m_items.size() != want.size()) {
        std::ostringstream rows;
        // The rows go into the message because a wrong count alone does not show which item is
        // missing or extra.
        for (const auto& item : list.m_items) rows << " " << item->m_defIndex;
        return testing::AssertionFailure() << "list has " << list.m_items.size() << " items (rows"
                                           << rows.str() << "), expected " << want.size();
    }
    for (size_t i = 0; i < want.size(); ++i) {
        const CFilterItem& item = *list.m_items[i];
        const ItemWant& w = want[i];
        auto fail = [&]() { return testing::AssertionFailure() << "item " << i << ": "; };
        if (item.m_defIndex != w.row) {
            return fail() << "row " << item.m_defIndex << ", expected " << w.row;
        }
        // Compared with the catalog rather than with the case; w.row serves as an index here and
        // must be a valid row.
        if (item.m_kind != FilterItemCatalog[w.row].kind) {
            return fail() << "kind " << item.m_kind << ", expected the row's "
                          << FilterItemCatalog[w.row].kind;
        }
        // An item without an operator must have -1 and an empty operator text as well, so a
        // leftover text fails.
        const int16_t opCode = w.op.empty() ? -1 : -4;
        if (item.m_opCode != opCode || item.m_operator != w.op) {
            return fail() << "operator " << item.m_opCode << " \"" << zv::toUtf8(item.m_operator)
                          << "\", expected \"" << zv::toUtf8(w.op) << "\"";
        }
        if (item.m_value.rbnext) return fail() << "value record linked to another";
        // The record is compared as a chain of one. It is embedded in the item, hence false, but a
        // text in it must still be the host's.
        if (auto r = chainEquals(&item.m_value, {w.value}, false); !r) return fail() << r.message();
    }
    return testing::AssertionSuccess();
}

}  // namespace zvtest
