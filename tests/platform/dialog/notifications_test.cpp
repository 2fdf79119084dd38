// Which notifications reach the message map: the list view's item-changed comes for code
// and user alike; a combo box's selection change, a list box's and a button's click only
// for the user's actions; an edit's change for both.
#include <gtest/gtest.h>

#include "platform/dialog_model.h"
#include "probe.h"

using namespace zv::dlg;

namespace {

// These bits appear as numbers in the log: selected is 2, selected and focused together 3.
constexpr UINT kSel = LVIS_SELECTED;
constexpr UINT kSelFocus = LVIS_SELECTED | LVIS_FOCUSED;

// One action on a filled dialog and the exact log it must leave. An empty list means that the
// action raises nothing.
struct Case {
    const char* name;
    std::function<void(ProbeDialog&)> act;
    std::vector<std::string> expected;
};

// Builds the expected line for a list-view change: id 1004, row 2, from 0 to kSelFocus gives
// "itemchanged 1004 row 2 0>3". Row -1 stands for all rows.
std::string changedText(int id, int row, UINT from, UINT to) {
    return "itemchanged " + std::to_string(id) + " row " + std::to_string(row) + " " +
           std::to_string(from) + ">" + std::to_string(to);
}

// Runs one case in a dialog of its own, so no state passes from case to case. The action runs
// inside the backend's function, when the controls have windows.
std::vector<std::string> runCase(const Case& c) {
    ProbeDialog dialog;
    std::vector<std::string> seen;
    FunctionBackend backend([&](CDialog&) {
        fillProbe(dialog);
        // Filling the controls can log changes of its own, which must not count as the action's.
        dialog.log.clear();
        c.act(dialog);
        // Copied before EndDialog, so nothing raised by closing gets in.
        seen = dialog.log;
        dialog.EndDialog(IDOK);
    });
    DialogBackendScope scope(backend);
    dialog.DoModal();
    return seen;
}

}  // namespace

TEST(Notifications, ReachTheMessageMapAsThePlatformRaisesThem) {
    const std::vector<Case> cases = {
        {"code selects a list-view row",
         [](ProbeDialog& d) { d.m_rowsView.SetItemState(1, kSel, kSel); },
         {changedText(probe::kRowsView, 1, 0, kSel)}},
        {"code sets a state the row has already: nothing",
         [](ProbeDialog& d) {
             // The first call makes the change and its line is cleared. Only the second call,
             // which finds the bit already set, is under test.
             d.m_rowsView.SetItemState(1, kSel, kSel);
             d.log.clear();
             d.m_rowsView.SetItemState(1, kSel, kSel);
         },
         {}},
        {"code clears every row's selection: one notification for all rows",
         [](ProbeDialog& d) {
             d.m_rowsView.SetItemState(0, kSel, kSel);
             d.m_rowsView.SetItemState(2, kSel, kSel);
             d.log.clear();
             // Index -1 addresses all rows, and the mask limits the change to the selected bit.
             // Rows 0 and 2 both lose it, yet a single line with row -1 reports 2>0.
             d.m_rowsView.SetItemState(-1, 0, kSel);
         },
         {changedText(probe::kRowsView, -1, kSel, 0)}},
        {"code selects in a single-selection view: the old row leaves first",
         [](ProbeDialog& d) {
             d.m_singleView.SetItemState(0, kSel, kSel);
             d.log.clear();
             // Selecting row 2 takes the selection from row 0, and the 2>0 line for row 0 comes
             // before the 0>2 line for row 2.
             d.m_singleView.SetItemState(2, kSel, kSel);
         },
         {changedText(probe::kSingleView, 0, kSel, 0),
          changedText(probe::kSingleView, 2, 0, kSel)}},
        {"user selects rows: each change, focus on the last, then the click",
         [](ProbeDialog& d) {
             // Both rows become selected, but only the last one gets the focus: 0>2 for row 0, 0>3
             // for row 2. The click is reported once, for row 2.
             const int rows[] = {0, 2};
             userSelect(d, probe::kRowsView, rows);
         },
         {changedText(probe::kRowsView, 0, 0, kSel), changedText(probe::kRowsView, 2, 0, kSelFocus),
          "nmclick 1004 row 2"}},
        {"user double-clicks a row",
         [](ProbeDialog& d) { userDoubleClick(d, probe::kRowsView, 1); },
         {changedText(probe::kRowsView, 1, 0, kSelFocus), "nmclick 1004 row 1",
          "dblclk 1004 row 1"}},
        {"code selects a combo entry: no selection change",
         [](ProbeDialog& d) {
             d.m_kindCombo.SetCurSel(1);
             // Starting at -1 searches from the first entry, and "Li" finds "Line" by its
             // beginning. Neither this nor SetCurSel is reported to the dialog.
             d.m_kindCombo.SelectString(-1, u"Li");
         },
         {}},
        {"user chooses a combo entry",
         [](ProbeDialog& d) { userChoose(d, probe::kKindCombo, 2); },
         {"selchange 1002 2"}},
        {"user chooses from the open drop-down: it closes first",
         [](ProbeDialog& d) {
             userDropDown(d, probe::kKindCombo, true);
             // Choosing while the list is open closes it, so "closeup" is logged before
             // "selchange".
             userChoose(d, probe::kKindCombo, 0);
         },
         {"dropdown 1002", "closeup 1002", "selchange 1002 0"}},
        {"code opens and closes the drop-down",
         [](ProbeDialog& d) {
             // Opening and closing are reported even when code does it, unlike a selection set by
             // code.
             d.m_kindCombo.ShowDropDown(TRUE);
             d.m_kindCombo.ShowDropDown(FALSE);
         },
         {"dropdown 1002", "closeup 1002"}},
        {"code changes an edit's text",
         [](ProbeDialog& d) { d.m_valueEdit.SetWindowText(u"by code"); },
         {"change 1003 by code"}},
        {"user types into an edit",
         [](ProbeDialog& d) { userType(d, probe::kValueEdit, u"by user"); },
         {"change 1003 by user"}},
        {"code sets a combo's edit field: no edit change",
         [](ProbeDialog& d) { d.m_nameCombo.SetWindowText(u"code"); },
         {}},
        {"user types into a combo's edit field",
         [](ProbeDialog& d) { userType(d, probe::kNameCombo, u"user"); },
         {"editchange 1006 user"}},
        {"code selects list-box entries: no selection change",
         [](ProbeDialog& d) {
             d.m_namesList.SetSel(0, TRUE);
             // The wrapper is fetched by id, and the cast relies on control 1010 being a list box.
             static_cast<CListBox*>(d.GetDlgItem(probe::kSingleList))->SetCurSel(1);
         },
         {}},
        {"user selects list-box entries",
         [](ProbeDialog& d) {
             // Two entries selected in one user action raise a single "selchange 1005". The
             // single-selection list is driven through userChoose, and its line also names the
             // chosen entry.
             const int rows[] = {0, 2};
             userSelect(d, probe::kNamesList, rows);
             userChoose(d, probe::kSingleList, 1);
         },
         {"selchange 1005", "selchange 1010 1"}},
        {"user double-clicks a list-box entry",
         [](ProbeDialog& d) { userDoubleClick(d, probe::kNamesList, 1); },
         {"selchange 1005", "dblclk 1005"}},
        {"user clicks a button; code changing its text raises nothing",
         [](ProbeDialog& d) {
             // The rename comes first, so the lone "click 1001" shows that only the click was
             // reported.
             d.m_press.SetWindowText(u"Renamed");
             userClick(d, probe::kPress);
         },
         {"click 1001"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runCase(c), c.expected) << c.name;
    }
}

TEST(Notifications, ImpossibleUserActionsChangeNothingAndSayWhy) {
    // The action to try and the full text of the error it must raise.
    struct Bad {
        std::function<void(CDialog&)> act;
        const char* message;
    };
    // The actions cover controls that are disabled, hidden, absent or of the wrong kind, and
    // entries or rows that do not exist. Entries count from 0, so index 3 is already past the end
    // of three.
    const std::vector<Bad> cases = {
        {[](CDialog& d) { userClick(d, probe::kDisabledButton); }, "control 1008 is disabled"},
        {[](CDialog& d) { userType(d, probe::kHiddenEdit, u"x"); }, "control 1011 is hidden"},
        {[](CDialog& d) { userClick(d, 1099); }, "dialog 7001 has no control 1099"},
        {[](CDialog& d) { userChoose(d, probe::kValueEdit, 0); },
         "control 1003 is an edit, not a combo box"},
        {[](CDialog& d) { userChoose(d, probe::kKindCombo, 3); },
         "combo box 1002 has no entry 3 (3 entries)"},
        {[](CDialog& d) { userType(d, probe::kKindCombo, u"x"); },
         "combo box 1002 has no edit field: choose an entry instead"},
        {[](CDialog& d) {
             // Both rows exist; it is their number that a single-selection view refuses.
             const int rows[] = {0, 1};
             userSelect(d, probe::kSingleView, rows);
         },
         "list view 1007 takes one selected row at a time"},
        {[](CDialog& d) {
             const int rows[] = {5};
             userSelect(d, probe::kRowsView, rows);
         },
         "list view 1004 has no row 5 (3 rows)"},
        {[](CDialog& d) { entryByText(d, probe::kKindCombo, u"Ellipse"); },
         "combo box 1002 has no entry \"Ellipse\""},
    };
    for (const Bad& c : cases) {
        ProbeDialog dialog;
        std::string message;
        std::vector<std::string> log;
        FunctionBackend backend([&](CDialog& d) {
            fillProbe(dialog);
            dialog.log.clear();
            // Caught inside the backend's function, so the error does not leave DoModal and the
            // log can still be read. If nothing is thrown, the message stays empty and the
            // comparison fails.
            try {
                c.act(d);
            } catch (const UserActionError& e) {
                message = e.what();
            }
            log = dialog.log;
        });
        DialogBackendScope scope(backend);
        dialog.DoModal();
        EXPECT_EQ(message, c.message);
        // An action has to be checked before it changes anything, or a notification would show up
        // here.
        EXPECT_TRUE(log.empty()) << c.message;
    }
}

TEST(Notifications, UserTypingStopsAtTheTextLimitButCodeDoesNot) {
    ProbeDialog dialog;
    ZvString typed, coded;
    FunctionBackend backend([&](CDialog& d) {
        // With a limit of 4, typing eight characters keeps the first four instead of failing.
        // SetWindowText then stores all eight.
        dialog.m_valueEdit.SetLimitText(4);
        userType(d, probe::kValueEdit, u"abcdefgh");
        dialog.m_valueEdit.GetWindowText(typed);
        dialog.m_valueEdit.SetWindowText(u"abcdefgh");
        dialog.m_valueEdit.GetWindowText(coded);
    });
    DialogBackendScope scope(backend);
    dialog.DoModal();
    EXPECT_EQ(typed, u"abcd");
    EXPECT_EQ(coded, u"abcdefgh");
}

TEST(Notifications, BackendIsToldOfChangesForRedrawing) {
    ProbeDialog dialog;
    FunctionBackend backend([&](CDialog&) {
        // Only this call changes the state, so exactly one Enabled report is expected for the
        // button.
        dialog.m_press.EnableWindow(FALSE);
        dialog.m_press.EnableWindow(FALSE);  // no change, no report
        dialog.m_valueEdit.SetWindowText(u"x");
    });
    // Has to be set before DoModal, because the Created report comes while the dialog opens.
    backend.recordChanges = true;
    DialogBackendScope scope(backend);
    dialog.DoModal();
    // Changes are recorded as text, the id and the number of the Change value separated by a
    // blank. The lambda builds the same text and counts exact matches.
    auto has = [&](int id, Change what) {
        std::string key = std::to_string(id) + " " + std::to_string(static_cast<int>(what));
        return std::count(backend.changes.begin(), backend.changes.end(), key);
    };
    EXPECT_EQ(has(probe::kPress, Change::Enabled), 1);
    // Only a lower bound, because the opening's exchange also writes to this edit and may be
    // reported as well.
    EXPECT_GE(has(probe::kValueEdit, Change::Text), 1);
    // Reports about the dialog itself carry its template id in place of a control id.
    EXPECT_EQ(has(static_cast<int>(probe::kTemplateId), Change::Created), 1);
    EXPECT_EQ(has(static_cast<int>(probe::kTemplateId), Change::Destroyed), 1);
}
