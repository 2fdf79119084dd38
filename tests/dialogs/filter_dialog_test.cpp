// The filter dialog as it opens, its value controls for every kind, its buttons, its keys,
// help and Apply.
#include <gtest/gtest.h>

#include <fstream>

#include "dialog_fixture.h"
#include "host/host.h"
#include "host/session.h"
#include "model/catalog.h"
#include "platform/dialog_model.h"
#include "platform/headless.h"

using namespace dialogs_test;
using namespace filter_dialog_ids;
using namespace zv::dlg;

namespace {

// Drives a CFilterDialog through user-like actions and checks its controls, its list rows and the
// value it ends with. Each test fills the dialog's set of lists with loadSet, then passes run a
// body that acts on the open dialog and checks as it goes. A body that leaves the dialog open
// makes run return IDCANCEL, so a test for a closing key or button also has to look at IsEnded or
// expect kFilterDialogApplied. Results that outlive the dialog, such as m_bApplied, are checked
// after run. The scripted test at the end calls DoModal itself and feeds action lines to a
// headless backend.
class FilterDialogTest : public DialogTest {};

// The four buttons that are disabled while the list is empty. Clear List needs just one item
// somewhere in the list, while the other three also need an item row to be selected. That is why
// the tests for the blank row name those three separately.
constexpr int kListButtons[] = {kSubstitute, kClearList, kDelete, kEditItem};

TEST_F(FilterDialogTest, NewDialogShowsOneBlankRowAndTheListButtonsDisabled) {
    CFilterDialog dialog;
    // Both flags are read before loadSet touches the dialog, so these are the values the
    // constructor leaves.
    EXPECT_EQ(dialog.m_bKeepStatus, 0);
    EXPECT_EQ(dialog.m_bApplied, 0);
    loadSet(dialog);
    const INT_PTR result = run(dialog, [&](CFilterDialog& d) {
        // A row is read as its three columns joined by '|', so the blank row that ends the list
        // view comes out as "||". It stands for no item: a list of n items shows n + 1 rows.
        EXPECT_EQ(rows(d), std::vector<std::string>{"||"});
        for (int id : kListButtons) EXPECT_FALSE(enabled(d, id)) << id;
        EXPECT_TRUE(enabled(d, kAdd));
        EXPECT_TRUE(enabled(d, kApply));
        EXPECT_EQ(text(d, kStatus), res(120));
        // res(203) is the combo's name for the working list, which is entry 0. Saved lists come
        // after it, so with none saved it is the sole entry and is chosen.
        EXPECT_EQ(entries(d, kNamedList), std::vector<std::string>{res(203)});
        EXPECT_EQ(chosen(d, kNamedList), res(203));

        const WindowState& list = controlOf(d, kFilterList);
        ASSERT_EQ(list.columns.size(), 3u);
        EXPECT_EQ(list.columns[0].width, 150);
        EXPECT_EQ(list.columns[1].width, 35);
        EXPECT_EQ(list.columns[1].format, LVCFMT_RIGHT);
        EXPECT_EQ(list.columns[2].width, 422);
        EXPECT_TRUE(list.extendedStyle & LVS_EX_FULLROWSELECT);
        EXPECT_EQ(controlOf(d, kSaveName).limit, 18u);
        EXPECT_TRUE(d.IsDialogWidthLocked());

        // The operator combos offer the seven operators with "=" chosen.
        const std::vector<std::string> ops = {"=", "!=", "<", "<=", ">", ">=", "*"};
        // The vectors are compared element by element, so the order of the operators counts as
        // well as their presence. "=" is entry 0 and "*" is entry 6.
        for (int id : {kXOperator, kYOperator, kZOperator}) {
            EXPECT_EQ(entries(d, id), ops) << id;
            EXPECT_EQ(chosen(d, id), "=") << id;
        }
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.m_bApplied, 0);
}

TEST_F(FilterDialogTest, ItemKindComboKeepsTheGroupingOperatorsAtTheEndInCatalogOrder) {
    CFilterDialog dialog;
    loadSet(dialog);
    run(dialog, [&](CFilterDialog& d) {
        const WindowState& kinds = controlOf(d, kItemKind);
        // The 90 entries are 82 conditions followed by 8 grouping operators. A new catalog row
        // changes this total and also the bounds 82 and 8 in the loops below. The ASSERT stops the
        // body here when the count differs, because the loops index entries up to 89 without
        // another check.
        ASSERT_EQ(kinds.entries.size(), 90u);
        // The conditions are sorted by label (letter case ignored), each entry carrying its row.
        auto lower = [](ZvString t) {
            // Folds the letters A to Z alone, by adding 32: 'C' (67) becomes 'c' (99). Without the
            // folding a label starting with a small letter would compare as greater than one
            // starting with any capital.
            for (ZvChar& c : t) c = (c >= u'A' && c <= u'Z') ? static_cast<ZvChar>(c + 32) : c;
            return t;
        };
        // Compares each condition with its neighbour. The last pair is 80 and 81, which keeps
        // entry 82, the first grouping operator, out of the sorted range. LE lets two equal labels
        // stand next to each other.
        for (size_t i = 0; i + 1 < 82; ++i) {
            EXPECT_LE(lower(kinds.entries[i].text), lower(kinds.entries[i + 1].text)) << i;
        }
        for (size_t i = 0; i < 82; ++i) {
            const DWORD_PTR row = kinds.entries[i].data;
            // An entry's data is its catalog row, which differs from its position once the labels
            // are sorted. The range is asserted first so that a wrong row ends the body and never
            // reaches ItemLabel.
            ASSERT_LT(row, 82u);
            EXPECT_EQ(kinds.entries[i].text, ItemLabel(static_cast<int64_t>(row)));
        }
        // The grouping operators are not sorted: the entry at position 82 + j must carry row 82 +
        // j, so position and catalog row agree for these eight alone by rule.
        for (size_t j = 0; j < 8; ++j) {
            EXPECT_EQ(kinds.entries[82 + j].data, 82 + j);
            EXPECT_EQ(kinds.entries[82 + j].text, ItemLabel(static_cast<int64_t>(82 + j)));
        }
        EXPECT_EQ(kinds.curSel, 0);
    });
}

// One kind and the state its choice must produce. Any control that is missing from enabledIds has
// to be disabled, so an extra enabled control fails the case as much as a missing one. The three
// texts are what the value edits must hold afterwards, with "" for an axis the kind does not use.
struct KindCase {
    const char* label;
    std::vector<int> enabledIds;  // among the nine axis controls and Select
    const char* x;
    const char* y;
    const char* z;
};

TEST_F(FilterDialogTest, ChoosingAKindPreparesItsValueControls) {
    // The full set of controls that a kind can switch on or off. Each case checks all ten, which
    // also catches a control left enabled by the case before it.
    const std::vector<int> all = {kXLabel, kXOperator, kXValue,    kYLabel, kYOperator,
                                  kYValue, kZLabel,    kZOperator, kZValue, kSelect};
    // A point enables three labels, operators and values. A vector has one operator for the whole
    // value, so the Y and Z operators stay off while their edits are on. A single number uses the
    // X controls without the X label, and an object type or grouping operator needs no value at
    // all.
    const KindCase cases[] = {
        {"Text Value", {kXValue}, "", "", ""},
        {"Circle Center",
         {kXLabel, kXOperator, kXValue, kYLabel, kYOperator, kYValue, kZLabel, kZOperator, kZValue},
         "0.0000",
         "0.0000",
         "0.0000"},
        {"Circle Radius", {kXOperator, kXValue}, "0.0000", "", ""},
        {"Color", {kXOperator, kXValue, kSelect}, "0", "", ""},
        {"Layer", {kXValue, kSelect}, "", "", ""},
        {"Normal Vector",
         {kXLabel, kXOperator, kXValue, kYLabel, kYValue, kZLabel, kZValue},
         "0.0000",
         "0.0000",
         "0.0000"},
        {"Line", {}, "", "", ""},
        {"** Begin AND", {}, "", "", ""},
    };
    CFilterDialog dialog;
    loadSet(dialog);
    run(dialog, [&](CFilterDialog& d) {
        // The cases share one dialog, so each choice starts from the state the previous kind left.
        // Reordering the cases changes which transitions are covered.
        for (const KindCase& c : cases) {
            // Values left from before must not survive the choice.
            for (int id : {kXValue, kYValue, kZValue}) d.SetDlgItemText(id, u"9");
            chooseKind(d, c.label);
            for (int id : all) {
                // std::find returns end() for an id that the case does not list, and that makes
                // the expected state disabled.
                const bool expected =
                    std::find(c.enabledIds.begin(), c.enabledIds.end(), id) != c.enabledIds.end();
                EXPECT_EQ(enabled(d, id), expected) << c.label << " control " << id;
            }
            EXPECT_EQ(text(d, kXValue), c.x) << c.label;
            EXPECT_EQ(text(d, kYValue), c.y) << c.label;
            EXPECT_EQ(text(d, kZValue), c.z) << c.label;
        }
    });
}

TEST_F(FilterDialogTest, VectorKindOffersEqualAndNotEqualOnlyUntilAnotherKindIsChosen) {
    CFilterDialog dialog;
    loadSet(dialog);
    run(dialog, [&](CFilterDialog& d) {
        chooseKind(d, "Circle Radius");
        // ">=" is entry 5 of the full operator list, a position that does not exist once the
        // vector kind cuts the combo to two entries. The choice therefore has to fall back to "=".
        choose(d, kXOperator, ">=");
        chooseKind(d, "Normal Vector");
        EXPECT_EQ(entries(d, kXOperator), (std::vector<std::string>{"=", "!="}));
        EXPECT_EQ(chosen(d, kXOperator), "=");
        // Choosing the vector twice does not cut the combo further.
        chooseKind(d, "Normal Vector");
        EXPECT_EQ(entries(d, kXOperator), (std::vector<std::string>{"=", "!="}));
        // Leaving the vector kind must put back the five operators that were cut, in their old
        // order, and choose "=" again.
        chooseKind(d, "Circle Radius");
        EXPECT_EQ(entries(d, kXOperator),
                  (std::vector<std::string>{"=", "!=", "<", "<=", ">", ">=", "*"}));
        EXPECT_EQ(chosen(d, kXOperator), "=");
    });
}

TEST_F(FilterDialogTest, ResizingGrowsTheListMovesTheRestDownAndKeepsTheWidth) {
    CFilterDialog dialog;
    loadSet(dialog);
    run(dialog, [&](CFilterDialog& d) {
        // The list's parent is the dialog window itself. Both rectangles are copies taken before
        // the resize, since the window state behind controlOf changes with it.
        const CRect dialogBefore = controlOf(d, kFilterList).parent->rect;
        const CRect listBefore = controlOf(d, kFilterList).rect;
        const std::vector<int> moving = {kStatus, kApply,     kCancel,    kHelp,     kItemKind,
                                         kXValue, kZOperator, kNamedList, kSaveName, kNewItemGroup};
        std::vector<CRect> before;
        for (int id : moving) before.push_back(controlOf(d, id).rect);

        // Asks for 100 more in width and 40 more in height. userResize returns the size the dialog
        // really took, which lets the test see that the width request was refused while the height
        // was granted.
        const SIZE got = userResize(d, dialogBefore.Width() + 100, dialogBefore.Height() + 40);
        EXPECT_EQ(got.cx, dialogBefore.Width()) << "the width is locked";
        EXPECT_EQ(got.cy, dialogBefore.Height() + 40);
        const CRect listAfter = controlOf(d, kFilterList).rect;
        EXPECT_EQ(listAfter.top, listBefore.top);
        EXPECT_EQ(listAfter.Height(), listBefore.Height() + 40);
        EXPECT_EQ(listAfter.Width(), listBefore.Width());
        // The positions in moving and before correspond, so before[i] belongs to the control
        // moving[i]. Each of them moves down by the 40 that the list gained and keeps its height
        // and left edge.
        for (size_t i = 0; i < moving.size(); ++i) {
            const CRect after = controlOf(d, moving[i]).rect;
            EXPECT_EQ(after.top, before[i].top + 40) << moving[i];
            EXPECT_EQ(after.Height(), before[i].Height()) << moving[i];
            EXPECT_EQ(after.left, before[i].left) << moving[i];
        }
    });
}

// Each control keeps its place beside its neighbours whichever way the user drags: the list
// takes the extra height, every control below it moves down by as much, none lands on
// another or leaves its group, and the width stays locked.
TEST_F(FilterDialogTest, EveryControlKeepsItsPlaceWhenTheDialogGrows) {
    // The change asked for in the dialog's width and height. Since the width is locked, dx must
    // have no effect: {120, 0} has to leave each rectangle exactly as it was, and {-30, 20} must
    // act like {0, 20}.
    struct Grow {
        int dx, dy;
    };
    const Grow grows[] = {{0, 60}, {0, 1}, {120, 0}, {120, 45}, {-30, 20}};
    // A combo box's rectangle includes its open list; its closed field is what it covers.
    auto covered = [](const WindowState& w) {
        // Works on a copy, so shortening a combo box to its 13-unit field leaves the real
        // rectangle alone. With the open list counted, a combo would seem to cover the controls
        // that lie under its drop-down area.
        CRect r = w.rect;
        if (w.is(kCtlComboBox)) r.bottom = r.top + 13;
        return r;
    };
    // The comparisons are strict, so rectangles that merely share an edge do not overlap: one
    // ending at x = 50 and another starting at x = 50 pass.
    auto overlap = [](const CRect& a, const CRect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    // Here equality is allowed, unlike in overlap: a control that touches the border of its group
    // or of the dialog still counts as inside.
    auto inside = [](const CRect& inner, const CRect& outer) {
        return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
               inner.bottom <= outer.bottom;
    };
    // Each size change gets a new dialog, so it starts from the opening layout and the growth of
    // one case does not add to the next.
    for (const Grow& g : grows) {
        SCOPED_TRACE(std::to_string(g.dx) + " wider, " + std::to_string(g.dy) + " taller");
        CFilterDialog dialog;
        loadSet(dialog);
        run(dialog, [&](CFilterDialog& d) {
            const WindowState& top = *controlOf(d, kFilterList).parent;
            // top is a reference and follows the resize, while dialogBefore and before hold copies
            // of the opening state. before is filled in child order, so the loops below may pair
            // before[i] with top.children[i].
            const CRect dialogBefore = top.rect;
            std::vector<CRect> before;
            for (const auto& c : top.children) before.push_back(c->rect);

            const SIZE got =
                userResize(d, dialogBefore.Width() + g.dx, dialogBefore.Height() + g.dy);
            EXPECT_EQ(got.cx, dialogBefore.Width()) << "the width is locked";
            EXPECT_EQ(got.cy, dialogBefore.Height() + g.dy);
            for (size_t i = 0; i < top.children.size(); ++i) {
                const WindowState& c = *top.children[i];
                EXPECT_NE(c.id, -1) << "a control without id cannot be laid out";
                CRect want = before[i];
                // The list keeps its top and takes the growth at its bottom edge. Any other child
                // shifts as a whole, top and bottom by the same g.dy, so its height stays the
                // same.
                if (c.id == kFilterList) {
                    want.bottom += g.dy;
                } else {
                    want.top += g.dy;
                    want.bottom += g.dy;
                }
                EXPECT_EQ(c.rect, want) << "control " << c.id;
                // Child rectangles are measured from the dialog's own corner, hence the outer
                // rectangle that starts at 0, 0 and has the size really granted, not the one asked
                // for.
                EXPECT_TRUE(inside(covered(c), CRect(0, 0, got.cx, got.cy))) << "control " << c.id;
            }
            for (size_t i = 0; i < top.children.size(); ++i) {
                const WindowState& a = *top.children[i];
                // j runs over all children and not from i + 1, because group membership is not
                // symmetric: a may lie in b whichever of the two comes first. The overlap check is
                // symmetric and is limited to i < j below.
                for (size_t j = 0; j < top.children.size(); ++j) {
                    const WindowState& b = *top.children[j];
                    // A group box is skipped as the inner control. It encloses other controls by
                    // design, so testing it for overlap would report its own members.
                    if (i == j || a.is(kCtlGroupBox)) continue;
                    if (b.is(kCtlGroupBox)) {
                        // Compares membership before and after instead of demanding it. A control
                        // outside a group must stay outside, just as a member must stay in.
                        EXPECT_EQ(inside(a.rect, b.rect), inside(before[i], before[j]))
                            << "control " << a.id << " and group " << b.id;
                    } else if (i < j) {
                        EXPECT_FALSE(overlap(covered(a), covered(b)))
                            << "controls " << a.id << " and " << b.id << " overlap";
                    }
                }
            }
        });
    }
}

TEST_F(FilterDialogTest, SelectingTheBlankRowDisablesTheItemButtons) {
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowLine), textItem(kRowLayer, u"0")}));
    run(dialog, [&](CFilterDialog& d) {
        EXPECT_EQ(rows(d).size(), 3u);
        // A list that opens with items has its first one selected, which is what enables the four
        // buttons at once. Rows 0 and 1 are items here and row 2 is the blank one.
        EXPECT_EQ(selectedRows(d), std::vector<int>{0});
        for (int id : kListButtons) EXPECT_TRUE(enabled(d, id)) << id;
        selectRow(d, 2);
        EXPECT_EQ(d.m_namedFilters.selectedRow, 2);
        EXPECT_TRUE(enabled(d, kClearList));
        for (int id : {kSubstitute, kDelete, kEditItem}) EXPECT_FALSE(enabled(d, id)) << id;
        userSelect(d, kFilterList, {});
        // selectedRow tells the two cases without an item apart: the blank row has its real index,
        // equal to the item count, and -1 means that no row is selected. Code that uses it as an
        // item index must rule out both.
        EXPECT_EQ(d.m_namedFilters.selectedRow, -1);
        for (int id : {kSubstitute, kDelete, kEditItem}) EXPECT_FALSE(enabled(d, id)) << id;
        selectRow(d, 1);
        for (int id : kListButtons) EXPECT_TRUE(enabled(d, id)) << id;
    });
}

TEST_F(FilterDialogTest, EnterInTheValueAndNameFieldsNeverClosesTheDialog) {
    CFilterDialog dialog;
    loadSet(dialog);
    const INT_PTR result = run(dialog, [&](CFilterDialog& d) {
        // A point kind enables all three value edits and operator combos, so each control in the
        // next loop can really take the key.
        chooseKind(d, "Circle Center");
        for (int id : {kXValue, kYValue, kZValue, kXOperator, kYOperator, kZOperator, kSaveName}) {
            userKey(d, id, VK_RETURN);
            EXPECT_FALSE(d.IsEnded()) << id;
        }
        // The item-kind and named-list combos swallow Enter while their lists are closed.
        for (int id : {kItemKind, kNamedList}) {
            userKey(d, id, VK_RETURN);
            EXPECT_FALSE(d.IsEnded()) << id;
        }
        EXPECT_EQ(rows(d).size(), 1u) << "Enter added nothing";
        // With its list open, Enter goes on to the combo, which closes the list.
        for (int id : {kItemKind, kNamedList}) {
            userDropDown(d, id, true);
            // The loop opens the list first, which reverses the rule tested above: an open list
            // gets the Enter and closes, while the dialog must still stay up.
            userKey(d, id, VK_RETURN);
            EXPECT_FALSE(controlOf(d, id).dropped) << id;
            EXPECT_FALSE(d.IsEnded()) << id;
        }
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(FilterDialogTest, EnterOnApplyReachesTheDialogKeys) {
    CFilterDialog dialog;
    loadSet(dialog);
    const INT_PTR result = run(dialog, [&](CFilterDialog& d) {
        // The list is empty at this point, and applying it still succeeds: an empty list is no
        // reason to keep the dialog open.
        userKey(d, kApply, VK_RETURN);
        EXPECT_TRUE(d.IsEnded());
    });
    EXPECT_EQ(result, kFilterDialogApplied);
}

// Enter on a push button is that button's click, not the default button's; only with no
// control taking the key does Enter reach the default button, Apply.
TEST_F(FilterDialogTest, EnterOnAButtonClicksThatButtonAndElsewhereApplies) {
    // One key press per case. result does double duty: 0 says that the dialog must still be open
    // afterwards, and any other value is the code it must end with.
    struct Case {
        const char* what;
        int focus;  // 0: the dialog itself has the focus
        std::vector<std::string> rowsAfter;
        INT_PTR result;  // 0: the dialog stays open
    };
    // Row 0 is selected at the start, so Add puts a second Line item before the first one. Cancel
    // and "nothing focused" leave the rows alone and differ in the code they end with.
    const Case cases[] = {
        {"Add", kAdd, {"Object Type|=|Line", "Object Type|=|Line", "||"}, 0},
        {"Clear List", kClearList, {"||"}, 0},
        {"Cancel", kCancel, {"Object Type|=|Line", "||"}, IDCANCEL},
        {"nothing focused", 0, {"Object Type|=|Line", "||"}, kFilterDialogApplied},
    };
    for (const Case& c : cases) {
        CFilterDialog dialog;
        loadSet(dialog, listOf(kWorkingListName, {objectType(kRowLine)}));
        const INT_PTR result = run(dialog, [&](CFilterDialog& d) {
            chooseKind(d, "Line");
            if (c.focus == 0) {
                d.SetFocus();
                userKey(d, 0, VK_RETURN);
            } else {
                userKey(d, c.focus, VK_RETURN);
            }
            EXPECT_EQ(rows(d), c.rowsAfter) << c.what;
            // This check is what separates Cancel from a dialog left open, because run returns
            // IDCANCEL for both.
            EXPECT_EQ(d.IsEnded(), c.result != 0) << c.what;
        });
        EXPECT_EQ(result, c.result != 0 ? c.result : IDCANCEL) << c.what;
        EXPECT_EQ(dialog.m_bApplied, c.result == kFilterDialogApplied ? 1 : 0) << c.what;
    }
}

// While the main frame asks for context help, the dialog's own key rules stand aside.
TEST_F(FilterDialogTest, KeysAreLeftAloneInContextHelpMode) {
    CFrameWnd frame;
    frame.m_bHelpMode = TRUE;
    // Swaps the application's main window for the test's frame and puts the old one back. previous
    // is initialised before the constructor body overwrites the pointer. The scope is declared
    // after frame and so destroyed before it, which keeps m_pMainWnd from pointing at a frame that
    // is gone.
    struct MainWindowScope {
        CWnd* previous = AfxGetApp()->m_pMainWnd;
        explicit MainWindowScope(CWnd* main) { AfxGetApp()->m_pMainWnd = main; }
        ~MainWindowScope() { AfxGetApp()->m_pMainWnd = previous; }
    } mainWindow(&frame);
    CFilterDialog dialog;
    loadSet(dialog,
            listOf(kWorkingListName, {objectType(kRowLine), realItem(kRowElevation, u">", 2.5)}));
    const INT_PTR result = run(dialog, [&](CFilterDialog& d) {
        // The kind is set to something other than the selected item's Elevation. If Enter still
        // edited the item, the combo would change to Elevation and the check below would fail.
        chooseKind(d, "Text Value");
        selectRow(d, 1);
        userKey(d, kFilterList, VK_RETURN);
        EXPECT_EQ(chosen(d, kItemKind), "Text Value") << "Enter edited the item";
        userKey(d, kFilterList, VK_DELETE);
        EXPECT_EQ(rows(d).size(), 3u) << "Delete deleted the item";
        userKey(d, kXValue, VK_RETURN);
        EXPECT_FALSE(d.IsEnded());
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(FilterDialogTest, EnterAndDeleteInTheListEditAndDeleteTheSelectedItem) {
    CFilterDialog dialog;
    loadSet(dialog,
            listOf(kWorkingListName, {objectType(kRowLine), realItem(kRowElevation, u">", 2.5)}));
    run(dialog, [&](CFilterDialog& d) {
        selectRow(d, 1);
        // Enter in the list acts as Edit Item: the selected row's kind, operator and value go into
        // the controls, with 2.5 written as "2.500000". The item stays in the list, so the Delete
        // that follows still finds it selected.
        userKey(d, kFilterList, VK_RETURN);
        EXPECT_FALSE(d.IsEnded());
        EXPECT_EQ(chosen(d, kItemKind), "Elevation");
        EXPECT_EQ(chosen(d, kXOperator), ">");
        EXPECT_EQ(text(d, kXValue), "2.500000");
        userKey(d, kFilterList, VK_DELETE);
        EXPECT_EQ(rows(d).size(), 2u);
        EXPECT_EQ(d.m_namedFilters.GetCurrentList().itemCount(), 1);
    });
}

// Enter and Delete in the list with the blank row selected, or no row, change nothing: no
// item is edited or removed, no named list is copied, and the dialog goes on.
TEST_F(FilterDialogTest, EnterAndDeleteOnTheBlankRowOrNoRowDoNothing) {
    saveNamed(u"Walls", {objectType(kRowLine), textItem(kRowLayer, u"WALLS")});
    for (const bool noRow : {false, true}) {
        for (const UINT key : {VK_RETURN, VK_DELETE}) {
            SCOPED_TRACE(std::string(noRow ? "no row" : "blank row") +
                         (key == VK_RETURN ? ", Enter" : ", Delete"));
            CFilterDialog dialog;
            // The last argument makes list 1, the saved Walls, the current one. A command that
            // wrongly ran would copy Walls over the working list, which the checks on currentIndex
            // and on the single circle item in lists[0] would reveal.
            loadSet(dialog, listOf(kWorkingListName, {objectType(kRowCircle)}), 1);
            run(dialog, [&](CFilterDialog& d) {
                // Marks the controls with a kind and value that occur in neither list, so an edit
                // that should not have happened would overwrite them.
                chooseKind(d, "Circle Radius");
                type(d, kXValue, "7");
                if (noRow) {
                    userSelect(d, kFilterList, {});
                } else {
                    selectRow(d, 2);
                }
                userFocus(d, kFilterList);
                userKey(d, kFilterList, key);
                EXPECT_FALSE(d.IsEnded());
                EXPECT_EQ(rows(d),
                          (std::vector<std::string>{"Object Type|=|Line", "Layer|=|WALLS", "||"}));
                EXPECT_EQ(d.m_namedFilters.currentIndex, 1) << "the named list stays current";
                EXPECT_EQ(d.m_namedFilters.lists[0]->itemCount(), 1);
                EXPECT_EQ(chosen(d, kItemKind), "Circle Radius");
                EXPECT_EQ(text(d, kXValue), "7");
            });
        }
    }
}

TEST_F(FilterDialogTest, HelpLooksForTheHelpFileOnTheSupportPath) {
    std::vector<zv::host::HelpRequest> requests;
    // The handler records each request in a local vector, which lets the body count the requests
    // and compare what reached the host with what lastHelpRequest says was asked.
    zv::host::setHelpHandler([&](const zv::host::HelpRequest& r) { requests.push_back(r); });
    CFilterDialog dialog;
    loadSet(dialog);
    run(dialog, [&](CFilterDialog& d) {
        click(d, kHelp);
        ASSERT_EQ(requests.size(), 1u);
        // What the dialog asked for (the host may show its own help file in its place).
        const std::optional<zv::host::HelpRequest> asked = zv::host::lastHelpRequest();
        ASSERT_TRUE(asked.has_value());
        EXPECT_EQ(asked->file, u"") << "no help file: the help is asked with an empty path";
        EXPECT_EQ(asked->topic, u"FILTER");
        EXPECT_EQ(requests[0].topic, u"FILTER");

        const std::string helpFile = (m_support / "zvhost.chm").string();
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement and exists when F1 is pressed next. The first request was made before it
        // existed, hence its empty path.
        std::ofstream(helpFile) << "help";
        // F1 in an edit field has to ask for the same topic as the Help button, and this time with
        // the path of the file found in the support folder.
        userKey(d, kSaveName, VK_F1);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(zv::toUtf8(requests[1].file), helpFile);
        EXPECT_EQ(zv::toUtf8(zv::host::lastHelpRequest().value_or(zv::host::HelpRequest{}).file),
                  helpFile);
        EXPECT_EQ(requests[1].topic, u"FILTER");
        EXPECT_FALSE(d.IsEnded());
    });
}

TEST_F(FilterDialogTest, ApplyWithAListTheHostRejectsKeepsTheDialogOpen) {
    CFilterDialog dialog;
    // An opening AND without its closing partner is what the host refuses. The dialog itself lets
    // such a list be built and reports the problem when Apply is clicked.
    loadSet(dialog, listOf(kWorkingListName, {groupingItem(kRowAndOpen), objectType(kRowLine)}));
    const INT_PTR result = run(dialog, [&](CFilterDialog& d) {
        click(d, kApply);
        EXPECT_FALSE(d.IsEnded());
        EXPECT_EQ(text(d, kStatus), res(99));
        // The message stays through a refresh until the next command.
        selectRow(d, 1);
        EXPECT_EQ(text(d, kStatus), res(99));
        // The next command brings the default hint back.
        chooseKind(d, "Line");
        click(d, kAdd);
        EXPECT_EQ(text(d, kStatus), res(120));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.m_bApplied, 0);
}

TEST_F(FilterDialogTest, ApplyWithAListTheHostAcceptsEndsWith501) {
    CFilterDialog dialog;
    loadSet(dialog, listOf(kWorkingListName, {objectType(kRowLine)}));
    const INT_PTR result = run(dialog, [&](CFilterDialog& d) { click(d, kApply); });
    EXPECT_EQ(result, kFilterDialogApplied);
    EXPECT_EQ(dialog.m_bApplied, 1);
    // value_or(-1) makes the check fail when the variable has no value, instead of passing as if
    // it were 0.
    EXPECT_EQ(zv::host::sysVarInt(u"ERRNO").value_or(-1), 0);
}

}  // namespace

namespace {

// The same dialog driven by the headless backend from action lines, as the host's terminal and
// script front ends drive it.
class ScriptedFilterDialogTest : public DialogTest {};

TEST_F(ScriptedFilterDialogTest, AScriptBuildsSavesAndAppliesAList) {
    // The lines build one Circle Radius condition of at least 2.5, add it, save the list under a
    // name, print the dialog and apply. Their order matters: the kind comes first because choosing
    // it resets the operator and the value.
    ScriptInput script({
        "choose 1003 Circle Radius",
        "choose 1026 >=",
        "type 1005 2.5",
        "click 1012",
        "type 1020 Big circles",
        "click 1019",
        "print",
        "click 1022",
    });
    std::string shown;
    // The first callback hands the backend its next action line and the second collects what it
    // prints. Both capture locals by reference, so script and shown are declared before the
    // backend and outlive it.
    HeadlessBackend backend([&](ZvStringView prompt) { return script(prompt); },
                            [&](ZvStringView out) { shown += zv::toUtf8(out); });
    DialogBackendScope scope(backend);
    CFilterDialog dialog;
    loadSet(dialog);
    EXPECT_EQ(dialog.DoModal(), kFilterDialogApplied);
    // Nothing may be left over: a dialog that ended early would leave action lines unread.
    EXPECT_EQ(script.remaining(), 0u);
    EXPECT_EQ(shown.find("***"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Circle Radius"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Big circles"), std::string::npos) << shown;
    // Saving makes the new list the current one, at index 1 behind the working list, so the list
    // that Apply used is the saved one.
    EXPECT_EQ(dialog.m_namedFilters.currentIndex, 1);
    EXPECT_EQ(recordNames(), std::vector<std::string>{"Big circles"});
    const CFilter& applied = dialog.m_namedFilters.GetCurrentList();
    // One Add produced two items: the Circle object type was brought along as item 0, which puts
    // the radius condition at item 1.
    ASSERT_EQ(applied.itemCount(), 2);
    EXPECT_EQ(applied.itemAt(1).m_operator, u">=");
    EXPECT_DOUBLE_EQ(applied.itemAt(1).m_value.resval.rreal, 2.5);
}

}  // namespace
