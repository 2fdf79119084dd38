// Filter lists and items: who owns the host strings, insertion, replacement and removal with
// their type names, and deep copies of items, records and whole lists.
#include "model/filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/resbuf.h"
#include "model/catalog.h"
#include "model/item_builders.h"
#include "platform/object.h"

namespace {

using model_test::AxesItem;
using model_test::ColourItem;
using model_test::LayerItem;
using model_test::ObjectTypeItem;
using model_test::RealItem;
using model_test::TextItem;
using model_test::Utf8;

// Exercises filter lists, their items and the free functions that copy and release value records,
// with a count of live host strings as the main witness. The fixture saves that count before the
// test body and compares it afterwards, while liveStrings() gives the change in between, so an
// expected number reads as one string per item that holds a string value. Lists are filled through
// InsertItem and AddTypeName, which are separate steps, and then flattened by Tags() and
// TypeNames() for comparison. Several tests destroy the source before reading the copy again,
// which shows that the two share no pointer.
constexpr int32_t kRowCircle = 11;
constexpr int32_t kRowLayer = 26;
constexpr int32_t kRowLineStart = 29;

// Every test leaves the host's ledger as it found it: no string kept, none released twice.
class FilterModel : public ::testing::Test {
protected:
    void SetUp() override {
        // Built before the count is taken, so whatever its construction does to the ledger is
        // already part of m_before.
        FilterOperatorTable resolve;
        // TearDown() compares the faults with zero, not with a saved value, so they have to be
        // cleared before the test body runs.
        zv::host::clearLedgerFaults();
        m_before = zv::host::ledgerCounts();
    }
    // Runs after the test body has returned and its local items and lists are destroyed, so
    // strings they released properly no longer count. The equality also catches a count that fell
    // below its start.
    void TearDown() override {
        const zv::host::LedgerCounts after = zv::host::ledgerCounts();
        EXPECT_EQ(after.strings, m_before.strings) << "host strings left behind";
        EXPECT_EQ(after.faults, 0) << zv::host::ledgerFaultLog();
    }
    // Signed change since SetUp(). Text in a ZvString member is not counted: a RealItem with the
    // operator "=" is expected to leave this at 0.
    long liveStrings() const { return zv::host::ledgerCounts().strings - m_before.strings; }

    zv::host::LedgerCounts m_before;
};

// The layer names of a list's items, in order: the tags of the insertion tables.
std::string Tags(const CFilter& list) {
    std::string tags;
    for (const auto& item : list.m_items) {
        // Utf8() turns a null pointer into "(null)", so an item without a string value still shows
        // up in the result.
        tags += Utf8(item->valueString());
    }
    return tags;
}

// Joins the names in stored order and puts a comma in front of a name once something precedes it:
// no names give the empty text, two give "LINE,CIRCLE".
std::string TypeNames(const CFilter& list) {
    std::string names;
    for (const ZvString& name : list.m_typeNames) {
        names += (names.empty() ? "" : ",") + Utf8(name);
    }
    return names;
}

// Makes one layer item per character, so "ABC" becomes three items with one host string each, and
// Tags() gives "ABC" back.
CFilter ListOfTags(const std::string& tags) {
    CFilter list(u"tags");
    for (char tag : tags) {
        // This zero-terminated buffer lasts for a single pass of the loop, so the inserted item
        // must hold its own copy of the text.
        const ZvChar text[2] = {static_cast<ZvChar>(tag), 0};
        list.InsertItem(LayerItem(text), -1, false);
    }
    return list;
}

TEST_F(FilterModel, NewItemIsEmpty) {
    const CFilterItem item;
    EXPECT_EQ(item.m_opCode, -1);
    EXPECT_TRUE(item.m_operator.empty());
    EXPECT_EQ(item.m_value.rbnext, nullptr);
    EXPECT_EQ(item.m_value.resval.rstring, nullptr);
}

TEST_F(FilterModel, ItemCopiesOwnTheirStrings) {
    auto original = std::make_unique<CFilterItem>(LayerItem(u"WALLS"));
    original->m_opCode = -1;
    original->m_kind = kNamed;
    EXPECT_EQ(liveStrings(), 1);

    CFilterItem copy(*original);
    // Starts as a colour item, which holds no string, so the assignment below has to create one
    // and change the group code as well.
    CFilterItem assigned = ColourItem(u"=", 3);
    assigned = *original;
    // One string each for original, copy and assigned; a shared pointer would give a lower count.
    EXPECT_EQ(liveStrings(), 3);
    EXPECT_NE(copy.valueString(), original->valueString());
    EXPECT_NE(assigned.valueString(), original->valueString());
    EXPECT_EQ(copy.m_value.rbnext, nullptr);
    EXPECT_EQ(copy.m_defIndex, kRowLayer);
    EXPECT_EQ(copy.m_kind, kNamed);
    EXPECT_EQ(copy.m_value.restype, 8);

    // The count drops from 3 to 2, and both remaining items must still read "WALLS" without the
    // item they came from.
    original.reset();
    EXPECT_EQ(liveStrings(), 2);
    EXPECT_EQ(Utf8(copy.valueString()), "WALLS");
    EXPECT_EQ(Utf8(assigned.valueString()), "WALLS");

    // Assigning a string item over another releases the old string.
    assigned = TextItem(54, u"NOTE");
    // The temporary is gone by now, which leaves "WALLS" in copy and "NOTE" in assigned. A kept
    // old string would make this 3.
    EXPECT_EQ(liveStrings(), 2);
    EXPECT_EQ(Utf8(assigned.valueString()), "NOTE");
    // An assignment that released the target's string before copying would read released text
    // here.
    assigned = assigned;  // self-assignment keeps the string
    EXPECT_EQ(Utf8(assigned.valueString()), "NOTE");
}

TEST_F(FilterModel, MovedItemHandsItsStringOver) {
    CFilterItem source = LayerItem(u"0");
    // Remembered so that the checks can tell a handover, which keeps the same pointer, from a copy
    // with equal text.
    const ZvChar* text = source.valueString();
    CFilterItem target(std::move(source));
    EXPECT_EQ(target.valueString(), text);
    // The source has to give up its pointer, or both destructors would release the same string.
    EXPECT_EQ(source.valueString(), nullptr);
    CFilterItem other = LayerItem(u"1");
    other = std::move(target);
    EXPECT_EQ(other.valueString(), text);
    // The string "1" that other held before the move assignment is released; the one left is the
    // text that began in source.
    EXPECT_EQ(liveStrings(), 1);
}

TEST_F(FilterModel, ValueStringOnlyForStringGroups) {
    CFilterItem real = RealItem(13, u"=", 2.0);
    // Row 13 holds a real, so the string is refused: the call returns false, the value stays 2.0
    // and no host string is made.
    EXPECT_FALSE(real.setValueString(u"X"));
    EXPECT_EQ(real.valueString(), nullptr);
    EXPECT_EQ(real.m_value.resval.rreal, 2.0);
    EXPECT_EQ(liveStrings(), 0);

    CFilterItem layer = LayerItem(u"A");
    // Null is accepted for a string group and clears the value, taking the count from 1 back to 0.
    EXPECT_TRUE(layer.setValueString(nullptr));
    EXPECT_EQ(layer.valueString(), nullptr);
    EXPECT_EQ(liveStrings(), 0);
}

TEST_F(FilterModel, IsValueStringGroupFollowsTheValueKind) {
    for (int code : {-440, -347, -4, -3, 0, 1, 2, 3, 6, 7, 8}) {
        EXPECT_TRUE(IsValueStringGroup(code)) << code;
    }
    // String groups do not form one plain range: 5 lies between the string groups 3 and 6 yet is
    // none, and so does -1 between -3 and 0. The codes -5 and 9 sit just outside the outermost
    // small ones.
    for (int code : {10, 11, 38, 39, 40, 48, 50, 62, 210, 1001, 5, 9, 330, -1, -5}) {
        EXPECT_FALSE(IsValueStringGroup(code)) << code;
    }
}

TEST_F(FilterModel, CopyValueOfAPointSharesNothing) {
    resbuf next{};
    resbuf source{};
    source.rbnext = &next;
    source.restype = 10;
    source.resval.rpoint[0] = 1.5;
    source.resval.rpoint[1] = -2.0;
    source.resval.rpoint[2] = 3.25;
    resbuf target{};
    CopyValue(&source, &target);
    // Source and target now lead to the same following record. FreeValueStrings walks such links,
    // so calling it on either one would reach next as well.
    EXPECT_EQ(target.rbnext, &next);  // the whole record, next link included
    EXPECT_EQ(target.restype, 10);
    EXPECT_EQ(target.resval.rpoint[0], 1.5);
    EXPECT_EQ(target.resval.rpoint[1], -2.0);
    EXPECT_EQ(target.resval.rpoint[2], 3.25);
    // Changing the source afterwards shows that the coordinates were copied by value.
    source.resval.rpoint[0] = 9.0;
    EXPECT_EQ(target.resval.rpoint[0], 1.5);
    EXPECT_EQ(liveStrings(), 0);
}

TEST_F(FilterModel, CopyValueOfANameMakesItsOwnString) {
    struct Case {
        int16_t groupCode;
        const ZvChar* text;
    };
    const Case cases[] = {{8, u"LAYER1"}, {0, u"LINE"},     {-4, u"<OR"}, {-3, u"APP"},
                          {-440, u"50"},  {-347, u"Steel"}, {1, u"note"}, {6, u"DASHED"}};
    // Each pass makes two strings and releases both, so the expected count of 2 holds for each
    // case on its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groupCode);
        resbuf source{};
        source.restype = c.groupCode;
        zvutNewString(c.text, source.resval.rstring);
        resbuf target{};
        CopyValue(&source, &target);
        ASSERT_NE(target.resval.rstring, nullptr);
        EXPECT_NE(target.resval.rstring, source.resval.rstring);
        EXPECT_EQ(Utf8(target.resval.rstring), Utf8(c.text));
        EXPECT_EQ(liveStrings(), 2);
        // With the source's string released, the target's text must still be readable, which a
        // copied pointer would not allow.
        FreeValueStrings(&source);
        EXPECT_EQ(Utf8(target.resval.rstring), Utf8(c.text));
        // Brings the count back to 0 before the next case; a string left here would make that case
        // see 3.
        FreeValueStrings(&target);
    }
    // A string group with a null pointer stays null; null arguments do nothing.
    resbuf empty{};
    // The group code says string but the pointer is null, so the copy must not try to read or
    // duplicate any text.
    empty.restype = 8;
    resbuf target{};
    CopyValue(&empty, &target);
    EXPECT_EQ(target.resval.rstring, nullptr);
    CopyValue(nullptr, &target);
    CopyValue(&empty, nullptr);
    EXPECT_EQ(liveStrings(), 0);
}

TEST_F(FilterModel, FreeValueStringsWalksTheChainAndKeepsTheRecords) {
    resbuf records[5]{};
    // String groups alternate with a point and an integer, so the walk has to judge each record by
    // its group code and carry on past those without a string.
    const int16_t codes[] = {-4, 10, 8, 62, 0};
    for (int i = 0; i < 5; ++i) {
        records[i].restype = codes[i];
        // The last record keeps the null link from its zero initialisation, which ends the walk.
        if (i + 1 < 5) {
            records[i].rbnext = &records[i + 1];
        }
    }
    zvutNewString(u"=", records[0].resval.rstring);
    records[1].resval.rpoint[0] = 4.0;
    zvutNewString(u"0", records[2].resval.rstring);
    records[3].resval.rint = 5;
    zvutNewString(u"CIRCLE", records[4].resval.rstring);
    EXPECT_EQ(liveStrings(), 3);

    FreeValueStrings(&records[0]);
    EXPECT_EQ(liveStrings(), 0);
    // Released pointers are set to null, and that is what makes the second walk below harmless.
    EXPECT_EQ(records[0].resval.rstring, nullptr);
    EXPECT_EQ(records[2].resval.rstring, nullptr);
    EXPECT_EQ(records[4].resval.rstring, nullptr);
    EXPECT_EQ(records[1].resval.rpoint[0], 4.0);
    EXPECT_EQ(records[3].resval.rint, 5);
    // The records live in an array on the stack, so the function may release their strings but
    // must leave records and links alone.
    EXPECT_EQ(records[0].rbnext, &records[1]);
    FreeValueStrings(&records[0]);  // a second walk finds nothing to release
    FreeValueStrings(nullptr);
}

TEST_F(FilterModel, InsertItemPositionsAndReplacement) {
    struct Case {
        const char* before;
        int32_t position;
        bool replace;
        const char* after;
    };
    // Positions from 0 to size - 1 insert in front of that item or replace it: "ABC" at 2 gives
    // "ABNC" or "ABN". A negative position, or one at or past the end, appends, and the replace
    // flag then has no effect: "ABC" at 3 gives "ABCN" either way.
    const Case cases[] = {
        {"", 0, false, "N"},       {"", 0, true, "N"},         {"", -1, true, "N"},
        {"", 5, false, "N"},       {"ABC", 2, false, "ABNC"},  {"ABC", 2, true, "ABN"},
        {"ABC", 0, false, "NABC"}, {"ABC", 0, true, "NBC"},    {"ABC", 1, true, "ANC"},
        {"ABC", -1, true, "ABCN"}, {"ABC", -1, false, "ABCN"}, {"ABC", 3, true, "ABCN"},
        {"ABC", 3, false, "ABCN"}, {"ABC", 9, true, "ABCN"},   {"ABC", -7, false, "ABCN"},
        {"A", 0, true, "N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " at " + std::to_string(c.position) +
                     (c.replace ? " replacing" : ""));
        {
            CFilter list = ListOfTags(c.before);
            const CFilterItem added = LayerItem(u"N");
            list.InsertItem(added, c.position, c.replace);
            EXPECT_EQ(Tags(list), c.after);
            // The caller keeps its item; the list holds its own copy; a replaced item is gone.
            EXPECT_EQ(Utf8(added.valueString()), "N");
            // One string per remaining item plus the caller's own. Replacing C in "ABC" gives
            // "ABN", so 3 + 1 = 4; a replaced item that kept its string would make it 5.
            EXPECT_EQ(liveStrings(), static_cast<long>(std::string(c.after).size()) + 1);
            for (const auto& item : list.m_items) {
                EXPECT_NE(item->valueString(), added.valueString());
                EXPECT_EQ(item->m_value.rbnext, nullptr);
            }
        }
        // Both the list and the caller's item have left the inner scope, so nothing may remain
        // from this case.
        EXPECT_EQ(liveStrings(), 0);
    }
}

TEST_F(FilterModel, InsertItemLeavesTypeNamesToTheCaller) {
    CFilter list(u"types");
    list.InsertItem(ObjectTypeItem(kRowLine), -1, false);
    EXPECT_EQ(TypeNames(list), "");
    // InsertItem added no name for the LINE item, so the caller does it in a second step.
    list.AddTypeName(kRowLine);
    // Replacing the object type removes the old item through RemoveItemAt, type name included.
    list.InsertItem(ObjectTypeItem(kRowCircle), 0, true);
    // LINE went with the replaced item, and CIRCLE stays missing until the caller adds it with
    // AddTypeName.
    EXPECT_EQ(TypeNames(list), "");
    EXPECT_EQ(Utf8(list.itemAt(0).valueString()), "CIRCLE");
}

TEST_F(FilterModel, RemoveItemAtKeepsTypeNamesInStep) {
    CFilter list(u"types");
    // Builds LINE, layer, CIRCLE and start point at indexes 0 to 3. The removals below count on
    // this order.
    for (int32_t row : {kRowLine, kRowLayer, kRowCircle, kRowLineStart}) {
        if (FilterItemCatalog[row].kind == kObjectType) {
            list.InsertItem(ObjectTypeItem(row), -1, false);
            list.AddTypeName(row);
        } else if (row == kRowLayer) {
            list.InsertItem(LayerItem(u"0"), -1, false);
        } else {
            list.InsertItem(AxesItem(row, u"=,=,=", 0, 0, 0), -1, false);
        }
    }
    ASSERT_EQ(TypeNames(list), "LINE,CIRCLE");

    list.RemoveItemAt(1);  // the layer item
    EXPECT_EQ(TypeNames(list), "LINE,CIRCLE");
    EXPECT_EQ(list.itemCount(), 3);
    // The start point moved from index 3 to 2 when the layer item was removed. Neither of the two
    // is an object type, so the names stay as they are.
    list.RemoveItemAt(2);  // the line's start point
    EXPECT_EQ(TypeNames(list), "LINE,CIRCLE");
    list.RemoveItemAt(0);  // the LINE object type
    EXPECT_EQ(TypeNames(list), "CIRCLE");
    // Stops the test on a wrong count, since itemAt(0) would throw on an empty list.
    ASSERT_EQ(list.itemCount(), 1);
    EXPECT_EQ(list.itemAt(0).m_defIndex, kRowCircle);
    EXPECT_EQ(liveStrings(), 1);
}

TEST_F(FilterModel, RemoveItemAtOutsideTheList) {
    CFilter empty(u"empty");
    // An empty list ignores the call whatever the index, whereas a list with items throws for an
    // index outside it.
    EXPECT_NO_THROW(empty.RemoveItemAt(0));
    EXPECT_NO_THROW(empty.RemoveItemAt(3));

    CFilter list = ListOfTags("AB");
    EXPECT_THROW(list.RemoveItemAt(2), CInvalidArgException);
    EXPECT_THROW(list.RemoveItemAt(-1), CInvalidArgException);
    // The refused calls must leave the list unchanged.
    EXPECT_EQ(Tags(list), "AB");
    EXPECT_THROW(list.itemAt(2), CInvalidArgException);
    ZvString label, op, value;
    EXPECT_THROW(list.GetItemColumns(-1, label, op, value), CInvalidArgException);
}

TEST_F(FilterModel, TypeNamesAreKeptOnceAndCompareExactly) {
    CFilter list(u"types");
    EXPECT_EQ(list.HasTypeName(kRowLine), 0);
    list.AddTypeName(kRowLine);
    // Adding a name that is already present changes nothing.
    list.AddTypeName(kRowLine);
    list.AddTypeName(72);
    list.AddTypeName(73);  // the same DXF name as row 72
    EXPECT_EQ(TypeNames(list), "LINE,LOFTEDSURFACE");
    EXPECT_EQ(list.HasTypeName(kRowLine), 1);
    // Row 74 was not added itself; it is found because the lookup compares DXF names, and its name
    // equals that of row 72.
    EXPECT_EQ(list.HasTypeName(74), 1);
    EXPECT_EQ(list.HasTypeName(kRowCircle), 0);

    // Pushed straight into the vector to get a spelling that differs from the catalog's in letter
    // case. Neither HasTypeName nor RemoveTypeName may match it.
    list.m_typeNames.push_back(u"circle");
    EXPECT_EQ(list.HasTypeName(kRowCircle), 0);
    list.RemoveTypeName(kRowCircle);
    EXPECT_EQ(TypeNames(list), "LINE,LOFTEDSURFACE,circle");

    // Going around AddTypeName is the way to get a duplicate, since that method would skip a name
    // already there.
    list.m_typeNames.push_back(u"LINE");
    list.RemoveTypeName(kRowLine);  // the first of two equal entries
    EXPECT_EQ(TypeNames(list), "LOFTEDSURFACE,circle,LINE");
}

TEST_F(FilterModel, RemoveAllItemsReleasesEveryStringOnce) {
    CFilter list(u"all");
    list.InsertItem(ObjectTypeItem(kRowLine), -1, false);
    list.AddTypeName(kRowLine);
    list.InsertItem(TextItem(84, u"<OR"), -1, false);
    list.InsertItem(LayerItem(u"WALLS"), -1, false);
    list.InsertItem(TextItem(85, u"OR>"), -1, false);
    list.InsertItem(ColourItem(u"=", 1), -1, false);
    list.InsertItem(RealItem(13, u">", 2.0), -1, false);
    // LINE, <OR, WALLS and OR> hold a host string each; the colour and the real hold none, and the
    // type name is not counted.
    EXPECT_EQ(liveStrings(), 4);
    list.RemoveAllItems();
    EXPECT_EQ(list.itemCount(), 0);
    EXPECT_TRUE(list.m_typeNames.empty());
    EXPECT_EQ(liveStrings(), 0);

    // Destroying a list that still has items does the same.
    {
        CFilter other(u"other");
        other.InsertItem(LayerItem(u"A"), -1, false);
        other.InsertItem(TextItem(54, u"B"), -1, false);
        EXPECT_EQ(liveStrings(), 2);
    }
    EXPECT_EQ(liveStrings(), 0);
}

TEST_F(FilterModel, ListCopyIsDeep) {
    auto source = std::make_unique<CFilter>(u"walls");
    source->InsertItem(ObjectTypeItem(kRowLine), -1, false);
    source->AddTypeName(kRowLine);
    source->InsertItem(LayerItem(u"WALLS"), -1, false);
    CFilter copy(*source);
    CFilter assigned(u"x");
    // Gives the target something to lose: the assignment must release "OLD" along with its item.
    assigned.InsertItem(LayerItem(u"OLD"), -1, false);
    assigned = *source;
    // Three lists with two strings each. A leftover "OLD" would make it 7.
    EXPECT_EQ(liveStrings(), 6);
    EXPECT_NE(copy.itemAt(1).valueString(), source->itemAt(1).valueString());
    source.reset();
    // Destroying the source takes its two strings and leaves two in each copy.
    EXPECT_EQ(liveStrings(), 4);
    for (const CFilter* list : {&copy, &assigned}) {
        EXPECT_EQ(Utf8(list->m_name), "walls");
        EXPECT_EQ(Tags(*list), "LINEWALLS");
        EXPECT_EQ(TypeNames(*list), "LINE");
    }
}

TEST_F(FilterModel, AppendFilterCopyRebuildsTypeNamesAndSurvivesItsSource) {
    std::vector<std::unique_ptr<CFilter>> lists;
    lists.push_back(std::make_unique<CFilter>(u"first"));
    {
        CFilter source(u"doors and windows");
        source.InsertItem(ObjectTypeItem(kRowCircle), -1, false);
        source.InsertItem(LayerItem(u"DOORS"), -1, false);
        source.InsertItem(ObjectTypeItem(kRowLine), -1, false);
        source.InsertItem(ObjectTypeItem(kRowCircle), -1, false);
        source.InsertItem(AxesItem(12, u"<,<,*", 1, 2, 3), -1, false);
        // Whatever the source claims, the copy's names come from its object-type items.
        source.m_typeNames = {u"BOGUS", u"LINE"};

        CFilter& copy = AppendFilterCopy(lists, source);
        ASSERT_EQ(lists.size(), 2u);
        EXPECT_EQ(lists.back().get(), &copy);
        EXPECT_EQ(Utf8(copy.m_name), "doors and windows");
        // Names follow the order of the items and a repeated type is listed once, so CIRCLE, LINE,
        // CIRCLE gives "CIRCLE,LINE".
        EXPECT_EQ(TypeNames(copy), "CIRCLE,LINE");
        ASSERT_EQ(copy.itemCount(), 5);
        for (int32_t i = 0; i < copy.itemCount(); ++i) {
            const CFilterItem& a = source.itemAt(i);
            const CFilterItem& b = copy.itemAt(i);
            EXPECT_EQ(a.m_opCode, b.m_opCode) << i;
            EXPECT_EQ(Utf8(a.m_operator), Utf8(b.m_operator)) << i;
            EXPECT_EQ(a.m_kind, b.m_kind) << i;
            EXPECT_EQ(a.m_defIndex, b.m_defIndex) << i;
            EXPECT_EQ(a.m_value.restype, b.m_value.restype) << i;
            // The point item has a null pointer on both sides, which would fail the inequality
            // although nothing is shared.
            if (a.valueString() != nullptr) {
                EXPECT_NE(a.valueString(), b.valueString()) << i;
            }
        }
        EXPECT_EQ(copy.itemAt(4).m_value.resval.rpoint[2], 3.0);
        // Four string items in the source and four in the copy; the point adds none.
        EXPECT_EQ(liveStrings(), 8);
    }
    EXPECT_EQ(liveStrings(), 4);
    // The last item is the point, which Tags() writes as "(null)".
    EXPECT_EQ(Tags(*lists[1]), "CIRCLEDOORSLINECIRCLE(null)");
    lists.clear();
}

// An object-type item read from a hand-edited file may hold its type in another letter case
// (or any text): the copy's type names are the catalog's names of the items' rows.
TEST_F(FilterModel, AppendFilterCopyNamesTypesByTheCatalogNotByTheValue) {
    std::vector<std::unique_ptr<CFilter>> lists;
    CFilter source(u"hand-edited");
    for (auto [row, value] : {std::pair{kRowLine, u"line"}, std::pair{kRowCircle, u"Kreis"}}) {
        CFilterItem item = ObjectTypeItem(row);
        // Overwrites the text that ObjectTypeItem took from the catalog, while m_defIndex still
        // points at the row.
        item.setValueString(value);
        source.InsertItem(item, -1, false);
    }
    const CFilter& copy = AppendFilterCopy(lists, source);
    EXPECT_EQ(TypeNames(copy), "LINE,CIRCLE");
    EXPECT_EQ(copy.HasTypeName(kRowLine), 1);
    // The values themselves are copied as they stand; it is the type names that come from the
    // catalog.
    EXPECT_EQ(Tags(copy), "lineKreis");
    lists.clear();
}

}  // namespace
