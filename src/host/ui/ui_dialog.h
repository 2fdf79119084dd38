// The host's dialog framework: the base dialog of every host dialog (modal run with the
// host's dialog flag, work in the drawing while the dialog is hidden), the resizable dialog
// with its layout table and width lock, and the dialog class a plug-in derives from.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dialog.h"
#include "platform/module.h"

// CMDACTIVE bit set while a host dialog is open.
constexpr int kZvCmdActiveDialog = 8;

class CQmUiBaseDialog : public CDialog {
public:
    explicit CQmUiBaseDialog(UINT nIDTemplate, CWnd* pParent = nullptr,
                             HINSTANCE hInstance = nullptr);
    ~CQmUiBaseDialog() override;

    // Runs the dialog with CMDACTIVE's dialog bit set and returns the value given to
    // EndDialog (501, IDOK and so on); -1 when the template cannot be found. With a resource
    // instance given at construction, the template comes from that module, otherwise from
    // the current resource handle.
    INT_PTR DoModal() override;

    // Hides the dialog so the user can work in the drawing (the dialog bit of CMDACTIVE is
    // cleared meanwhile); CompleteEditorCommand shows it again and gives the focus back to
    // the control that had it. Calls nest: only the outermost pair hides and shows.
    void BeginEditorCommand();
    void CompleteEditorCommand(BOOL restoreWindows = TRUE);
    bool IsInEditorCommand() const { return m_editorDepth > 0; }

protected:
    HINSTANCE m_hInstance = nullptr;

private:
    int m_editorDepth = 0;
    int m_savedCmdActive = 0;
    HWND m_focusBeforeEditor = nullptr;
};

// One entry of a resizable dialog's layout table: a control, what it does when the dialog's
// size changes, and by how many percent of the change.
struct _dlgControlTag {
    int32_t nCtrlId;
    int32_t nFlags;
    int32_t nPercent;
};

// Layout flags (bits of _dlgControlTag::nFlags).
constexpr int32_t kZvLayoutMoveX = 1;   // moves right with the width's change
constexpr int32_t kZvLayoutMoveY = 2;   // moves down with the height's change
constexpr int32_t kZvLayoutSizeX = 16;  // grows with the width's change
constexpr int32_t kZvLayoutSizeY = 32;  // grows with the height's change

class CQmUiDialog : public CQmUiBaseDialog {
public:
    explicit CQmUiDialog(UINT nIDTemplate, CWnd* pParent = nullptr, HINSTANCE hInstance = nullptr);
    ~CQmUiDialog() override;

    // Takes the layout table (copied) with the controls' present rectangles and the dialog's
    // present size as the base of later resizing. Ids the dialog lacks are ignored.
    void SetControlProperty(const _dlgControlTag* table, int count);
    // From now on the user can change the dialog's height but not its width.
    void LockDialogWidth();
    bool IsDialogWidthLocked() const { return m_widthLocked; }

    // Called for help (the dialog's Help button, F1); the base shows nothing.
    virtual void OnDialogHelp();

    void OnSize(UINT nType, int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* info);

protected:
    DECLARE_MESSAGE_MAP()

private:
    struct Placement {
        _dlgControlTag tag;
        CRect base;
    };
    std::vector<Placement> m_layout;
    SIZE m_baseSize;
    bool m_widthLocked = false;
    LONG m_lockedWidth = 0;
};

// The dialog class a plug-in derives its dialogs from: template id, no parent window and no
// resource instance, so the template comes through the current resource handle.
class CZvUiDialog : public CQmUiDialog {
public:
    explicit CZvUiDialog(UINT nIDTemplate, CWnd* pParent = nullptr, HINSTANCE hInstance = nullptr);
    ~CZvUiDialog() override;
};
