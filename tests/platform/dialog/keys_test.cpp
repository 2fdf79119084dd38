// Keys: a key-down goes to PreTranslateMessage (the control's wrapper first, then the
// dialog), and what nobody handles gets the dialog keys (Enter, Escape, Tab) and the
// control's own handling; context-help mode leaves keys to the control.
#include <gtest/gtest.h>

#include "platform/dialog_model.h"
#include "probe.h"

using namespace zv::dlg;

namespace {

// A list box wrapper that keeps the Down key for itself.
class KeyKeepingList : public CListBox {
public:
    // Not owned. It must be set before a Down key arrives, because PreTranslateMessage uses it
    // without a check.
    std::vector<std::string>* log = nullptr;
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_DOWN) {
            log->push_back("list keeps down");
            // TRUE ends the handling of the key: the dialog does not log it and the list does not
            // move its selection.
            return TRUE;
        }
        // Other keys go on to the dialog.
        return FALSE;
    }
};

// One key press: setup prepares the dialog, the key is sent, and expected is the log from setup
// and key together. A null setup is allowed.
struct KeyCase {
    const char* name;
    std::function<void(ProbeDialog&)> setup;
    int id;  // control with the focus; 0: wherever the focus is
    UINT key;
    std::vector<std::string> expected;
    int result;  // DoModal's result; -2: the key left the dialog open
};

// Builds the line the probe dialog logs when a key reaches it; key(1003, VK_RETURN) gives "key
// 1003 13".
std::string key(int id, UINT vk) { return "key " + std::to_string(id) + " " + std::to_string(vk); }

}  // namespace

TEST(Keys, GoThroughPreTranslateThenTheDialogKeysThenTheControl) {
    // Shared by all cases, so the loop resets its help mode before each one.
    CFrameWnd frame;
    // The key line comes first wherever the dialog sees the key, ahead of whatever the key sets
    // off. In the drop-down cases "dropdown 1002" stands before it, because setup opens the list
    // after the log was cleared.
    const std::vector<KeyCase> cases = {
        {"Enter in an edit: the default button's command",
         nullptr,
         probe::kValueEdit,
         VK_RETURN,
         {key(probe::kValueEdit, VK_RETURN), "ok"},
         IDOK},
        {"Enter swallowed by PreTranslateMessage never closes",
         [](ProbeDialog& d) { d.swallowKeys = {VK_RETURN}; },
         probe::kValueEdit,
         VK_RETURN,
         {key(probe::kValueEdit, VK_RETURN)},
         -2},
        {"Enter on a push button clicks it",
         nullptr,
         probe::kPress,
         VK_RETURN,
         {key(probe::kPress, VK_RETURN), "click 1001"},
         -2},
        {"Escape cancels",
         nullptr,
         probe::kValueEdit,
         VK_ESCAPE,
         {key(probe::kValueEdit, VK_ESCAPE), "cancel"},
         IDCANCEL},
        {"Enter with the drop-down open closes it",
         [](ProbeDialog& d) { d.m_kindCombo.ShowDropDown(TRUE); },
         probe::kKindCombo,
         VK_RETURN,
         {"dropdown 1002", key(probe::kKindCombo, VK_RETURN), "closeup 1002"},
         -2},
        {"Escape with the drop-down open closes it",
         [](ProbeDialog& d) { d.m_kindCombo.ShowDropDown(TRUE); },
         probe::kKindCombo,
         VK_ESCAPE,
         {"dropdown 1002", key(probe::kKindCombo, VK_ESCAPE), "closeup 1002"},
         -2},
        {"Enter with the default button disabled does nothing",
         [](ProbeDialog& d) { d.GetDlgItem(IDOK)->EnableWindow(FALSE); },
         probe::kValueEdit,
         VK_RETURN,
         {key(probe::kValueEdit, VK_RETURN)},
         -2},
        {"Enter with another default id sends that id",
         [](ProbeDialog& d) { d.SetDefID(probe::kPress); },
         probe::kValueEdit,
         VK_RETURN,
         {key(probe::kValueEdit, VK_RETURN), "click 1001"},
         -2},
        {"F1 asks for help with the focused control",
         nullptr,
         probe::kValueEdit,
         VK_F1,
         {key(probe::kValueEdit, VK_F1), "help 1003"},
         -2},
        {"Down in a list view moves the selection after LVN_KEYDOWN",
         [](ProbeDialog& d) {
             // Down needs a row to start from. Row 0 is given both states (3), so the move reads
             // 3>0 for row 0 and then 0>3 for row 1.
             d.m_rowsView.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED,
                                       LVIS_SELECTED | LVIS_FOCUSED);
             // Drops the notification raised by this setup, which is not part of what the key
             // does.
             d.log.clear();
         },
         probe::kRowsView,
         VK_DOWN,
         {key(probe::kRowsView, VK_DOWN), "lvkeydown 1004 40", "itemchanged 1004 row 0 3>0",
          "itemchanged 1004 row 1 0>3"},
         -2},
        {"Down in a combo box chooses the next entry as the user",
         [](ProbeDialog& d) { d.m_kindCombo.SetCurSel(0); },
         probe::kKindCombo,
         VK_DOWN,
         {key(probe::kKindCombo, VK_DOWN), "selchange 1002 1"},
         -2},
        {"a control's wrapper sees the key before the dialog",
         nullptr,
         probe::kSingleList,
         VK_DOWN,
         {"list keeps down"},
         -2},
        {"in context-help mode the dialog keys are off",
         [&frame](ProbeDialog&) { frame.m_bHelpMode = TRUE; },
         probe::kValueEdit,
         VK_RETURN,
         {key(probe::kValueEdit, VK_RETURN)},
         -2},
    };
    for (const KeyCase& c : cases) {
        frame.m_bHelpMode = FALSE;
        AfxGetApp()->m_pMainWnd = &frame;
        ProbeDialog dialog;
        // Declared after the dialog and so destroyed before it, which keeps the pointer to the
        // dialog's log valid for the wrapper's whole life.
        KeyKeepingList keeper;
        keeper.log = &dialog.log;
        std::vector<std::string> log;
        int resultByKey = -2;
        FunctionBackend backend([&](CDialog& d) {
            // The controls have windows only while the dialog runs, so filling and subclassing
            // happen here. The log is cleared after both and before the case's own setup.
            fillProbe(dialog);
            keeper.SubclassDlgItem(probe::kSingleList, &dialog);
            dialog.log.clear();
            if (c.setup) c.setup(dialog);
            userKey(d, c.id, c.key);
            // Log and result are taken before the closing EndDialog(-2), which would otherwise
            // overwrite the result the key produced.
            log = dialog.log;
            if (d.IsEnded()) resultByKey = d.GetModalResult();
            d.EndDialog(-2);
        });
        DialogBackendScope scope(backend);
        INT_PTR result = dialog.DoModal();
        // The frame is local to this test, so the application must not keep pointing at it.
        AfxGetApp()->m_pMainWnd = nullptr;
        EXPECT_EQ(log, c.expected) << c.name;
        EXPECT_EQ(resultByKey, c.result) << c.name;
        // Whatever the key did, the last EndDialog wins, so DoModal gives -2 in every case.
        EXPECT_EQ(result, -2) << c.name;
    }
}

TEST(Keys, TabMovesTheFocusToTheNextUsableTabStopAndSelectsAnEditsText) {
    ProbeDialog dialog;
    std::vector<int> visited;
    int selStart = -1, selEnd = -1;
    FunctionBackend backend([&](CDialog& d) {
        userFocus(d, probe::kKindCombo);
        // There are ten usable tab stops, so the eleventh Tab lands on the value edit a second
        // time and proves the wrap.
        for (int i = 0; i < 11; ++i) {
            // Id 0 sends the key to whichever control has the focus, so each Tab starts where the
            // last one ended.
            userKey(d, 0, VK_TAB);
            visited.push_back(CWnd::GetFocus()->GetDlgCtrlID());
        }
        dialog.m_valueEdit.SetWindowText(u"12345");
        // From the push button, the first Tab reaches the combo box and the second the edit. Its
        // five characters must then be selected from 0 to 5.
        userFocus(d, probe::kPress);
        userKey(d, 0, VK_TAB);
        userKey(d, 0, VK_TAB);
        dialog.m_valueEdit.GetSel(selStart, selEnd);
    });
    DialogBackendScope scope(backend);
    dialog.DoModal();
    // The disabled button 1008 and the hidden edit 1011 are passed over; it wraps round.
    const std::vector<int> expected = {probe::kValueEdit,
                                       probe::kRowsView,
                                       probe::kNamesList,
                                       probe::kNameCombo,
                                       probe::kSingleView,
                                       probe::kSingleList,
                                       IDOK,
                                       IDCANCEL,
                                       probe::kPress,
                                       probe::kKindCombo,
                                       probe::kValueEdit};
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(selStart, 0);
    EXPECT_EQ(selEnd, 5);
}
