// The list-editing commands driven as a user would: Add (with the object type brought along),
// Substitute, Edit Item, Delete, Clear List, the value checks with their messages, Select, and
// the rule that a named list is copied into the working list before any change.
#include <gtest/gtest.h>

#include <functional>

#include "dialog_fixture.h"
#include "dialogs/select_dialog.h"
#include "host/host.h"
#include "platform/dialog_model.h"

using namespace dialogs_test;
using namespace filter_dialog_ids;
using namespace zv::dlg;

namespace {

// Runs the list-editing commands through the dialog's controls and compares the rows shown with
// the items and type names kept in the current CFilter. A test loads its lists with loadSet,
// selects a row, chooses a kind, fills in the values and clicks a command. The selected row
// decides where the command acts, and the type names decide whether a property brings its object
// type along. Tests on saved lists also compare the file's bytes before and after, since commands
// work on a copy in the working list.
class ListCommandsTest : public DialogTest {};

// Column 0 of every row of the list view (the blank last row included).
std::vector<std::string> labels(CDialog& d) {
    std::vector<std::string> out;
    // Cuts each row at its first '|', so "Object Type|=|Line" gives "Object Type" and the blank
    // row "||" gives an empty string.
    for (const std::string& row : rows(d)) out.push_back(row.substr(0, row.find('|')));
    return out;
}

// The object types the current list tests for, by names such as "CIRCLE" where the rows show the
// label "Circle". Add and Substitute go by these names when they decide whether to bring a type
// along, so they must stay in step with the items.
std::vector<std::string> typeNames(CFilterDialog& d) {
    std::vector<std::string> out;
    for (const ZvString& name : d.m_namedFilters.GetCurrentList().m_typeNames) {
        out.push_back(zv::toUtf8(name));
    }
    return out;
}

using Rows = std::vector<std::string>;

TEST_F(ListCommandsTest, AddBringsTheObjectTypeAlongOnlyWhenTheListLacksIt) {
    CFilterDialog dialog;
    loadSet(dialog);
    run(dialog, [&](CFilterDialog& d) {
        chooseKind(d, "Circle Center");
        type(d, kXValue, "1");
        type(d, kYValue, "2.5");
        type(d, kZValue, "-3");
        // Just the Y operator is changed. The three are stored joined by commas in the order X, Y,
        // Z, which gives "=,>,=" below.
        choose(d, kYOperator, ">");
        click(d, kAdd);
        EXPECT_EQ(labels(d), (Rows{"Object Type", "Circle Center", ""}));
        EXPECT_EQ(rows(d)[0], "Object Type|=|Circle");
        EXPECT_EQ(typeNames(d), Rows{"CIRCLE"});
        const CFilterItem& centre = d.m_namedFilters.GetCurrentList().itemAt(1);
        EXPECT_EQ(centre.m_opCode, kOpCodeOperator);
        EXPECT_EQ(centre.m_operator, u"=,>,=");
        EXPECT_EQ(centre.m_value.restype, 10);
        EXPECT_DOUBLE_EQ(centre.m_value.resval.rpoint[0], 1);
        EXPECT_DOUBLE_EQ(centre.m_value.resval.rpoint[1], 2.5);
        EXPECT_DOUBLE_EQ(centre.m_value.resval.rpoint[2], -3);
        // The blank row stayed selected: the next item goes to the end as well.
        EXPECT_EQ(selectedRows(d), std::vector<int>{2});
        // CIRCLE is among the type names by now, so the second Add puts in the point alone: the
        // list goes from two items to three, not four.
        click(d, kAdd);
        EXPECT_EQ(labels(d), (Rows{"Object Type", "Circle Center", "Circle Center", ""}));
        EXPECT_EQ(typeNames(d), Rows{"CIRCLE"});
        EXPECT_EQ(text(d, kStatus), res(120));
    });
}

TEST_F(ListCommandsTest, AddInsertsBeforeTheSelectedItemWhichStaysSelected) {
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowLine), textItem(kRowLayer, u"0")}));
    run(dialog, [&](CFilterDialog& d) {
        // Row 1 is Layer. Color goes in at row 1 and pushes Layer to row 2, and the selection
        // follows the item, not the index. Color belongs to no single object type and so brings
        // none along.
        selectRow(d, 1);
        chooseKind(d, "Color");
        type(d, kXValue, "3");
        click(d, kAdd);
        EXPECT_EQ(labels(d), (Rows{"Object Type", "Color", "Layer", ""}));
        EXPECT_EQ(selectedRows(d), std::vector<int>{2});
        // A property whose object type is missing brings it along before the selected item.
        chooseKind(d, "Circle Radius");
        type(d, kXValue, "4");
        // This Add inserts two rows, the Circle type and then the radius, so the selected Layer
        // moves from row 2 to row 4. The type names grow from LINE to LINE, CIRCLE.
        click(d, kAdd);
        EXPECT_EQ(labels(d),
                  (Rows{"Object Type", "Color", "Object Type", "Circle Radius", "Layer", ""}));
        EXPECT_EQ(rows(d)[2], "Object Type|=|Circle");
        EXPECT_EQ(selectedRows(d), std::vector<int>{4});
        EXPECT_EQ(typeNames(d), (Rows{"LINE", "CIRCLE"}));
        // With no row selected the item is appended.
        userSelect(d, kFilterList, {});
        chooseKind(d, "Elevation");
        // The list held five items, so the appended one is row 5, in front of the blank row. No
        // row is selected afterwards either.
        click(d, kAdd);
        EXPECT_EQ(labels(d).at(5), "Elevation");
        EXPECT_TRUE(selectedRows(d).empty());
    });
}

TEST_F(ListCommandsTest, SubstituteReplacesTheSelectedItemAndKeepsTheTypeNamesTrue) {
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowLine), textItem(kRowLayer, u"0")}));
    run(dialog, [&](CFilterDialog& d) {
        // Another object type: LINE leaves the type names, CIRCLE comes in.
        selectRow(d, 0);
        chooseKind(d, "Circle");
        click(d, kSubstitute);
        EXPECT_EQ(rows(d)[0], "Object Type|=|Circle");
        EXPECT_EQ(labels(d), (Rows{"Object Type", "Layer", ""}));
        EXPECT_EQ(typeNames(d), Rows{"CIRCLE"});
        EXPECT_EQ(selectedRows(d), std::vector<int>{0});
        // The same type: it stays listed, so a later property brings no second type item.
        click(d, kSubstitute);
        EXPECT_EQ(typeNames(d), Rows{"CIRCLE"});
        chooseKind(d, "Circle Radius");
        selectRow(d, 2);
        click(d, kAdd);
        EXPECT_EQ(labels(d), (Rows{"Object Type", "Layer", "Circle Radius", ""}));
        // A property of a missing type replaces the item with the type and the property.
        selectRow(d, 1);
        chooseKind(d, "Line Start Point");
        // One item gives way to two, because LINE is not among the type names: row 1 becomes the
        // Line type, row 2 its start point, and the radius moves from row 2 to row 3.
        click(d, kSubstitute);
        EXPECT_EQ(labels(d),
                  (Rows{"Object Type", "Object Type", "Line Start Point", "Circle Radius", ""}));
        EXPECT_EQ(rows(d)[1], "Object Type|=|Line");
        EXPECT_EQ(typeNames(d), (Rows{"CIRCLE", "LINE"}));
        // Substitute with the blank row selected does nothing.
        selectRow(d, 4);
        EXPECT_FALSE(enabled(d, kSubstitute));
        // The button is disabled, so the handler is called directly to show that it checks the
        // selection itself. Row 4 is the blank row, one past the last item.
        d.OnSubstitute();
        EXPECT_EQ(rows(d).size(), 5u);
    });
}

// A property substituted for the list's only test of its object type brings the type along;
// another test of the type elsewhere in the list makes that unnecessary.
TEST_F(ListCommandsTest, SubstituteForTheTypeItemKeepsTheObjectType) {
    // items is the starting list and row the one replaced by a Circle Radius condition. rows and
    // types are the list view and the type names expected after it.
    struct Case {
        const char* name;
        std::vector<CFilterItem> items;
        int row;
        Rows rows;
        Rows types;
    };
    // What matters is whether a Circle type remains once the selected item is taken out. In the
    // first two cases none does, so the type comes back in front of the radius. In the third the
    // item at row 2 still tests for it, and in the fourth the replaced item is the layer, so the
    // radius goes in alone.
    const Case cases[] = {
        {"the only circle type",
         {objectType(kRowCircle)},
         0,
         {"Object Type|=|Circle", "Circle Radius|>|0.000000", "||"},
         {"CIRCLE"}},
        {"the only circle type before a layer",
         {objectType(kRowCircle), textItem(kRowLayer, u"0")},
         0,
         {"Object Type|=|Circle", "Circle Radius|>|0.000000", "Layer|=|0", "||"},
         {"CIRCLE"}},
        {"a second circle type stays",
         {objectType(kRowCircle), textItem(kRowLayer, u"0"), objectType(kRowCircle)},
         0,
         {"Circle Radius|>|0.000000", "Layer|=|0", "Object Type|=|Circle", "||"},
         {"CIRCLE"}},
        {"a layer replaced next to the circle type",
         {objectType(kRowCircle), textItem(kRowLayer, u"0")},
         1,
         {"Object Type|=|Circle", "Circle Radius|>|0.000000", "||"},
         {"CIRCLE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFilterDialog dialog;
        loadSet(dialog, listOf(kWorkingListName, c.items));
        run(dialog, [&](CFilterDialog& d) {
            selectRow(d, c.row);
            chooseKind(d, "Circle Radius");
            choose(d, kXOperator, ">");
            click(d, kSubstitute);
            EXPECT_EQ(rows(d), c.rows);
            EXPECT_EQ(typeNames(d), c.types);
        });
    }
}

// The row to edit, and what the kind combo, the three value edits and the three operator combos
// must then show. An axis the kind does not use has an empty text and "=".
struct EditCase {
    int row;
    const char* kind;
    const char* x;
    const char* y;
    const char* z;
    const char* xOp;
    const char* yOp;
    const char* zOp;
};

TEST_F(ListCommandsTest, EditItemPutsEveryKindBackIntoTheControls) {
    CFilterDialog dialog;
    // The list holds a circle centre and a radius but no Circle type item, a state that Add does
    // not produce. The substitution at the end of the test relies on this.
    loadSet(dialog,
            listOf(kWorkingListName, {
                                         textItem(kRowTextValue, u"Room*"),
                                         pointItem(kRowCircleCentre, u"<,>=,!=", 1.5, 2.25, -3),
                                         realItem(kRowCircleRadius, u">", 2.5),
                                         colourItem(u"!=", 5),
                                         textItem(kRowLayer, u"WALLS"),
                                         vectorItem(u"!=", 0, 0, 1),
                                         objectType(kRowLine),
                                         groupingItem(kRowAndOpen),
                                         // A damaged file can hold operators of no combo.
                                         pointItem(kRowLineStart, u"<<<,>,", 1, 2, 3),
                                     }));
    // A vector's one operator shows in all three combos. In the last case "<<<,>," splits into
    // "<<<", ">" and an empty part: the first and third match no entry and fall back to "=", while
    // the valid middle one is kept.
    const EditCase cases[] = {
        {0, "Text Value", "Room*", "", "", "=", "=", "="},
        {1, "Circle Center", "1.500000", "2.250000", "-3.000000", "<", ">=", "!="},
        {2, "Circle Radius", "2.500000", "", "", ">", "=", "="},
        {3, "Color", "5", "", "", "!=", "=", "="},
        {4, "Layer", "WALLS", "", "", "=", "=", "="},
        {5, "Normal Vector", "0.000000", "0.000000", "1.000000", "!=", "!=", "!="},
        {6, "Line", "", "", "", "=", "=", "="},
        {7, "** Begin AND", "", "", "", "=", "=", "="},
        {8, "Line Start Point", "1.000000", "2.000000", "3.000000", "=", ">", "="},
    };
    run(dialog, [&](CFilterDialog& d) {
        for (const EditCase& c : cases) {
            // Puts junk into the edits before each Edit Item, so an axis that the item does not
            // use must be emptied and cannot pass just because it was empty already.
            for (int id : {kXValue, kYValue, kZValue}) d.SetDlgItemText(id, u"leftover");
            selectRow(d, c.row);
            click(d, kEditItem);
            EXPECT_EQ(chosen(d, kItemKind), c.kind) << c.row;
            EXPECT_EQ(text(d, kXValue), c.x) << c.row;
            EXPECT_EQ(text(d, kYValue), c.y) << c.row;
            EXPECT_EQ(text(d, kZValue), c.z) << c.row;
            EXPECT_EQ(chosen(d, kXOperator), c.xOp) << c.row;
            EXPECT_EQ(chosen(d, kYOperator), c.yOp) << c.row;
            EXPECT_EQ(chosen(d, kZOperator), c.zOp) << c.row;
            EXPECT_EQ(selectedRows(d), std::vector<int>{c.row});
        }
        EXPECT_EQ(d.m_namedFilters.GetCurrentList().itemCount(), 9) << "Edit Item keeps items";
        // The values put back make the same item again; its object type, missing from the
        // list, comes along in the selected item's place.
        selectRow(d, 1);
        // Loads the circle centre and substitutes it for itself unchanged. CIRCLE is missing from
        // the type names, so the type takes row 1 and the centre ends up as item 2, with its
        // operators and values intact.
        click(d, kEditItem);
        click(d, kSubstitute);
        EXPECT_EQ(rows(d)[1], "Object Type|=|Circle");
        const CFilterItem& centre = d.m_namedFilters.GetCurrentList().itemAt(2);
        EXPECT_EQ(centre.m_operator, u"<,>=,!=");
        EXPECT_DOUBLE_EQ(centre.m_value.resval.rpoint[1], 2.25);
    });
}

TEST_F(ListCommandsTest, DeleteOfTheLastItemSelectsTheNewLastItem) {
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowLine), textItem(kRowLayer, u"0"),
                                              realItem(kRowElevation, u"=", 1)}));
    run(dialog, [&](CFilterDialog& d) {
        selectRow(d, 1);
        // Elevation moves up into row 1, and the selection stays at that index. The next Delete
        // removes the last item, which leaves index 1 on the blank row, so the selection steps
        // back to 0.
        click(d, kDelete);
        EXPECT_EQ(labels(d), (Rows{"Object Type", "Elevation", ""}));
        EXPECT_EQ(selectedRows(d), std::vector<int>{1});
        click(d, kDelete);
        EXPECT_EQ(labels(d), (Rows{"Object Type", ""}));
        EXPECT_EQ(selectedRows(d), std::vector<int>{0});
        EXPECT_EQ(typeNames(d), Rows{"LINE"});
        click(d, kDelete);
        EXPECT_EQ(labels(d), Rows{""});
        // Deleting the last object type item has to take its name out too. A stale name would make
        // a later Circle or Line property go in without its type.
        EXPECT_TRUE(typeNames(d).empty());
        for (int id : {kSubstitute, kClearList, kDelete, kEditItem}) EXPECT_FALSE(enabled(d, id));
    });
}

TEST_F(ListCommandsTest, ClearListEmptiesTheListAndDisablesTheListButtons) {
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowLine), textItem(kRowLayer, u"0")}));
    run(dialog, [&](CFilterDialog& d) {
        selectRow(d, 1);
        // Clear List ignores which row is selected. Items and type names go together, and with no
        // item left all four buttons are disabled.
        click(d, kClearList);
        EXPECT_EQ(rows(d), Rows{"||"});
        EXPECT_TRUE(typeNames(d).empty());
        for (int id : {kSubstitute, kClearList, kDelete, kEditItem}) EXPECT_FALSE(enabled(d, id));
        // A later Add lands in the empty list.
        chooseKind(d, "Line");
        click(d, kAdd);
        EXPECT_EQ(labels(d), (Rows{"Object Type", ""}));
    });
}

TEST_F(ListCommandsTest, ChangingANamedListCopiesItIntoTheWorkingListFirst) {
    saveNamed(u"Walls", {objectType(kRowLine), textItem(kRowLayer, u"WALLS")});
    // A copy of the file's bytes, taken after saving and before the dialog opens. It is compared
    // after the dialog has closed, so a write on closing would show up as well.
    const std::string fileBefore = fileBytes();
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowCircle)}));
    run(dialog, [&](CFilterDialog& d) {
        choose(d, kNamedList, "Walls");
        EXPECT_EQ(d.m_namedFilters.currentIndex, 1);
        EXPECT_EQ(labels(d), (Rows{"Object Type", "Layer", ""}));
        selectRow(d, 1);
        // Edit Item changes no item, yet it already switches to the working list, so the values
        // being edited belong to the copy. The selected row carries over, and row 1 is still the
        // WALLS layer.
        click(d, kEditItem);
        EXPECT_EQ(d.m_namedFilters.currentIndex, 0) << "the working list is current";
        EXPECT_EQ(chosen(d, kNamedList), res(203));
        EXPECT_EQ(text(d, kXValue), "WALLS");
        type(d, kXValue, "DOORS");
        click(d, kSubstitute);
        EXPECT_EQ(rows(d)[1], "Layer|=|DOORS");
        // The working list holds the named list's items now; the named list is as read.
        const CFilter& working = *d.m_namedFilters.lists[0];
        // The circle that the working list was loaded with is gone: the copy replaces the old
        // contents and type names and is not added to them.
        EXPECT_EQ(working.itemCount(), 2);
        EXPECT_EQ(working.m_typeNames, std::list<ZvString>{u"LINE"});
        const CFilter& named = *d.m_namedFilters.lists[1];
        ASSERT_EQ(named.itemCount(), 2);
        EXPECT_EQ(ZvString(named.itemAt(1).valueString()), u"WALLS");
    });
    EXPECT_EQ(fileBytes(), fileBefore);
}

// A kind with a value it must refuse, the id of the message expected in the status line, and the
// edit that must receive the focus.
struct BadValue {
    const char* kind;
    const char* x;
    const char* y;
    const char* z;
    uint32_t message;
    int focus;
};

// Delete, Clear List and Substitute on a named list change its copy in the working list,
// which becomes current; the named list and the file stay as they were.
TEST_F(ListCommandsTest, CommandsOnANamedListChangeItsCopyInTheWorkingList) {
    saveNamed(u"Walls", {objectType(kRowLine), textItem(kRowLayer, u"WALLS")});
    const std::string fileBefore = fileBytes();
    struct Case {
        const char* name;
        // The command under test with the steps that lead to it, run on the open dialog while the
        // named list is current.
        std::function<void(CFilterDialog&)> act;
        Rows working;
    };
    const Case cases[] = {
        {"Delete",
         [](CFilterDialog& d) {
             selectRow(d, 1);
             click(d, kDelete);
         },
         {"Object Type|=|Line", "||"}},
        {"Clear List", [](CFilterDialog& d) { click(d, kClearList); }, {"||"}},
        {"Substitute",
         [](CFilterDialog& d) {
             selectRow(d, 1);
             chooseKind(d, "Layer");
             type(d, kXValue, "DOORS");
             click(d, kSubstitute);
         },
         {"Object Type|=|Line", "Layer|=|DOORS", "||"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFilterDialog dialog;
        // Opens with list 1, Walls, already current, while the working list holds one circle. No
        // expected result contains that circle, so its absence shows that the command worked on
        // the copy.
        loadSet(dialog, listOf(kWorkingListName, {objectType(kRowCircle)}), 1);
        run(dialog, [&](CFilterDialog& d) {
            c.act(d);
            EXPECT_EQ(d.m_namedFilters.currentIndex, 0) << "the working list is current";
            EXPECT_EQ(chosen(d, kNamedList), res(203));
            EXPECT_EQ(rows(d), c.working);
            // The working list is entry 0 and the named one entry 1. Its items and its type names
            // are both checked, because a copy sharing either with the original would let the
            // command change it.
            const CFilter& named = *d.m_namedFilters.lists[1];
            ASSERT_EQ(named.itemCount(), 2);
            EXPECT_EQ(ZvString(named.itemAt(1).valueString()), u"WALLS");
            EXPECT_EQ(named.m_typeNames, std::list<ZvString>{u"LINE"});
        });
    }
    EXPECT_EQ(fileBytes(), fileBefore);
}

TEST_F(ListCommandsTest, InvalidValuesShowTheirMessageWithTheFocusOnTheEdit) {
    // Has to outlive cases, which keeps just the pointer from c_str(). The 40 digits are more than
    // a 64-bit integer holds, so the colour check must refuse a number that it cannot even
    // convert.
    const std::string fortyDigits(40, '9');
    // A colour runs from 0 to 256, so 257 and -1 lie just outside on either side. Points and
    // vectors have a message for each axis (96, 97, 98), while a single distance has its own, 123,
    // although it uses the X edit too.
    const BadValue cases[] = {
        {"Text Value", "", "", "", 79, kXValue},
        {"Layer", "", "", "", 79, kXValue},
        {"Color", "257", "", "", 81, kXValue},
        {"Color", "12a", "", "", 81, kXValue},
        {"Color", "", "", "", 81, kXValue},
        {"Color", "-1", "", "", 81, kXValue},
        {"Color", fortyDigits.c_str(), "", "", 81, kXValue},
        // 2^32 + 5 and 2^16 + 5 wrap round to 5 when cut to a smaller integer.
        {"Color", "4294967301", "", "", 81, kXValue},
        {"Color", "65541", "", "", 81, kXValue},
        {"Circle Center", "x", "0", "0", 96, kXValue},
        {"Circle Center", "0", "1..2", "0", 97, kYValue},
        {"Circle Center", "0", "0", "", 98, kZValue},
        {"Normal Vector", "0", "y", "0", 97, kYValue},
        // The point is read X, Y, Z and the first bad axis is the one shown.
        {"Circle Center", "x", "y", "z", 96, kXValue},
        {"Circle Center", "x", "0", "z", 96, kXValue},
        {"Circle Center", "0", "y", "z", 97, kYValue},
        {"Normal Vector", "a", "b", "c", 96, kXValue},
        {"Circle Radius", "abc", "", "", 123, kXValue},
        {"Elevation", "", "", "", 123, kXValue},
    };
    CFilterDialog dialog;
    loadSet(dialog);
    run(dialog, [&](CFilterDialog& d) {
        for (const BadValue& c : cases) {
            chooseKind(d, c.kind);
            const int values[3] = {kXValue, kYValue, kZValue};
            const char* texts[3] = {c.x, c.y, c.z};
            for (int i = 0; i < 3; ++i) {
                // Types only where the kind takes a value. The texts for disabled axes are empty
                // fillers and are not entered.
                if (enabled(d, values[i])) type(d, values[i], texts[i]);
            }
            click(d, kAdd);
            EXPECT_EQ(text(d, kStatus), res(c.message)) << c.kind << " " << c.x;
            EXPECT_EQ(focusId(), c.focus) << c.kind << " " << c.x;
            // The whole bad text is selected, so the user's next typing replaces it.
            EXPECT_TRUE(wholeTextSelected(d, c.focus)) << c.kind << " " << c.x;
            EXPECT_EQ(rows(d).size(), 1u) << c.kind << " " << c.x << ": nothing added";
        }
    });
}

// shown is compared as a prefix. For colours 256 and 0 it stops after the operator, because the
// row shows something other than the plain number there; the stored integers are checked at the
// end instead.
TEST_F(ListCommandsTest, ValidColoursAndDistancesAreTaken) {
    struct Good {
        const char* kind;
        const char* x;
        const char* shown;
    };
    const Good cases[] = {
        {"Color", "256", "Color|=|"},
        {"Color", "0", "Color|=|"},
        {"Color", "00012", "Color|=|12"},
        {"Circle Radius", " 2.5 ", "Circle Radius|=|2.500000"},
        {"Circle Radius", "1e1", "Circle Radius|=|10.000000"},
    };
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowCircle)}));
    run(dialog, [&](CFilterDialog& d) {
        // One circle item plus the blank row. Selecting row expectedRows - 1 picks the blank row,
        // so each case is appended, and after the increment the new item is at expectedRows - 2.
        int expectedRows = 2;
        for (const Good& c : cases) {
            selectRow(d, expectedRows - 1);
            chooseKind(d, c.kind);
            type(d, kXValue, c.x);
            click(d, kAdd);
            ++expectedRows;
            ASSERT_EQ(rows(d).size(), static_cast<size_t>(expectedRows)) << c.x;
            EXPECT_EQ(rows(d)[expectedRows - 2].substr(0, std::string(c.shown).size()), c.shown)
                << c.x;
            EXPECT_EQ(text(d, kStatus), res(120));
        }
        // Item 0 is the circle and the cases follow in order, so items 1 to 3 are the colours and
        // item 5 is "1e1", read as 10. The circle type was loaded from the start, so the radius
        // values brought no extra item to shift these indexes.
        const CFilter& list = d.m_namedFilters.GetCurrentList();
        EXPECT_EQ(list.itemAt(1).m_value.resval.rint, 256);
        EXPECT_EQ(list.itemAt(2).m_value.resval.rint, 0);
        EXPECT_EQ(list.itemAt(3).m_value.resval.rint, 12);
        EXPECT_EQ(rows(d)[1], "Color|=|" + res(94));
        EXPECT_DOUBLE_EQ(list.itemAt(5).m_value.resval.rreal, 10.0);
    });
}

TEST_F(ListCommandsTest, OperatorsAreTakenByPositionAndTheVectorTakesItsOne) {
    CFilterDialog dialog;
    loadSet(dialog);
    run(dialog, [&](CFilterDialog& d) {
        chooseKind(d, "Normal Vector");
        choose(d, kXOperator, "!=");
        type(d, kZValue, "1");
        click(d, kAdd);
        // Item 0, because a normal vector brings no object type along. The radius added next does
        // bring one, which is why it is item 2 and the text value item 3.
        const CFilterItem& vector = d.m_namedFilters.GetCurrentList().itemAt(0);
        EXPECT_EQ(vector.m_operator, u"!=");
        EXPECT_EQ(vector.m_opCode, kOpCodeOperator);
        EXPECT_DOUBLE_EQ(vector.m_value.resval.rpoint[2], 1);
        chooseKind(d, "Circle Radius");
        choose(d, kXOperator, "*");
        click(d, kAdd);
        EXPECT_EQ(d.m_namedFilters.GetCurrentList().itemAt(2).m_operator, u"*");
        // Text kinds carry no operator.
        chooseKind(d, "Text Value");
        type(d, kXValue, "A*");
        click(d, kAdd);
        const CFilterItem& textValue = d.m_namedFilters.GetCurrentList().itemAt(3);
        EXPECT_EQ(textValue.m_opCode, kOpCodeNone);
        EXPECT_TRUE(textValue.m_operator.empty());
    });
}

TEST_F(ListCommandsTest, SelectFillsTheColourFromTheColourDialog) {
    std::vector<int> layerColours;
    std::optional<int> answer = 5;
    // Captures answer by reference, so changing it between clicks changes what the next dialog
    // returns; an empty optional stands for Cancel. The colour handed to the dialog is 0 on all
    // three calls, even when the edit holds 42.
    zv::host::setColorDialogHandler([&](int shown, bool allowMeta, int layerColour) {
        EXPECT_EQ(shown, 0);
        EXPECT_TRUE(allowMeta);
        layerColours.push_back(layerColour);
        return answer;
    });
    CFilterDialog dialog;
    loadSet(dialog);
    run(dialog, [&](CFilterDialog& d) {
        chooseKind(d, "Color");
        click(d, kSelect);
        EXPECT_EQ(text(d, kXValue), "5");
        answer = std::nullopt;
        type(d, kXValue, "42");
        click(d, kSelect);
        EXPECT_EQ(text(d, kXValue), "42") << "a cancelled colour dialog leaves the value";
        answer = 256;
        click(d, kSelect);
        EXPECT_EQ(text(d, kXValue), "256");
    });
    // One entry per click shows that the handler ran each time, the cancelled one included.
    EXPECT_EQ(layerColours, (std::vector<int>{3, 3, 3})) << "the current layer WALLS has colour 3";
}

TEST_F(ListCommandsTest, SelectFillsANameFromTheValuePicker) {
    std::vector<int32_t> pickerSources;
    bool confirm = true;
    // Called for the picker that opens on top of the filter dialog. The cast holds because Select
    // on a layer is what opens a dialog in this test, and that dialog is a CSelectDialog.
    m_backend.otherDialog = [&](CDialog& picker) {
        auto& select = static_cast<CSelectDialog&>(picker);
        pickerSources.push_back(select.m_itemResId);
        // The entries are listed with WALLS first, but the edit receives "0,WALLS": the names are
        // joined by commas in the order of the picker's list, not in the order they were picked.
        const int wanted[] = {entryByText(picker, select_dialog_ids::kNameList, u"WALLS"),
                              entryByText(picker, select_dialog_ids::kNameList, u"0")};
        userSelect(picker, select_dialog_ids::kNameList, wanted);
        userCommand(picker, confirm ? IDOK : IDCANCEL);
    };
    CFilterDialog dialog;
    loadSet(dialog);
    run(dialog, [&](CFilterDialog& d) {
        chooseKind(d, "Layer");
        click(d, kSelect);
        EXPECT_EQ(text(d, kXValue), "0,WALLS");
        // The handler reads confirm when it runs, so the second picker gets the same selection and
        // is then cancelled. The typed text must survive, and cancelling the picker must not end
        // the filter dialog.
        confirm = false;
        type(d, kXValue, "kept");
        click(d, kSelect);
        EXPECT_EQ(text(d, kXValue), "kept");
        EXPECT_FALSE(d.IsEnded());
    });
    EXPECT_EQ(pickerSources, (std::vector<int32_t>{35, 35}));
}

}  // namespace
