// The host's dialog framework: modal runs with the dialog bit of CMDACTIVE, hiding the dialog
// while the user works in the drawing, and the layout table applied on resizing.
#include "host/ui/ui_dialog.h"

#include <algorithm>

#include "host/session.h"
#include "platform/dialog_model.h"

namespace {

// Runs modal dialogs with the dialog bit of CMDACTIVE set, suspends them for work in the drawing,
// and rearranges their controls on resizing. DoModal holds the bit for the whole run; inside it,
// BeginEditorCommand clears the bit and hides the window, and CompleteEditorCommand undoes both.
// For resizing, SetControlProperty records the base rectangles once the window exists,
// OnGetMinMaxInfo limits the size from them, and OnSize works out new rectangles from them.
constexpr ZvStringView kCmdActive = u"CMDACTIVE";

// A variable that has no value counts as 0.
int cmdActive() { return zv::host::sysVarInt(kCmdActive).value_or(0); }

// Sets CMDACTIVE's dialog bit for the life of a modal run and puts the old value back,
// also when an exception leaves the dialog.
class DialogBitScope {
public:
    DialogBitScope() : m_old(cmdActive()) {
        zv::host::setSysVarInt(kCmdActive, m_old | kZvCmdActiveDialog);
    }
    // The whole old value is put back. For a dialog opened from another one it already has the
    // bit, so the outer dialog keeps it.
    ~DialogBitScope() { zv::host::setSysVarInt(kCmdActive, m_old); }
    DialogBitScope(const DialogBitScope&) = delete;
    DialogBitScope& operator=(const DialogBitScope&) = delete;

private:
    int m_old;
};

// Returns a pointer into the module's own table, or null when the module has no table or no such
// id.
const ZvDialogTemplate* templateOf(HINSTANCE module, UINT id) {
    const ZvResourceTable* table = AfxGetResourceTable(module);
    if (table == nullptr) return nullptr;
    for (size_t i = 0; i < table->dialogCount; ++i) {
        if (table->dialogs[i].id == id) return &table->dialogs[i];
    }
    return nullptr;
}

}  // namespace

// --- CQmUiBaseDialog --------------------------------------------------------------------

CQmUiBaseDialog::CQmUiBaseDialog(UINT nIDTemplate, CWnd* pParent, HINSTANCE hInstance)
    : CDialog(nIDTemplate, pParent), m_hInstance(hInstance) {}

CQmUiBaseDialog::~CQmUiBaseDialog() = default;

INT_PTR CQmUiBaseDialog::DoModal() {
    // Without an instance the base class finds the template from the id given to the constructor.
    if (m_hInstance != nullptr) {
        const ZvDialogTemplate* t = templateOf(m_hInstance, m_nIDHelp);
        // Returns before the scope object below exists, so CMDACTIVE is not touched.
        if (t == nullptr) return -1;
        InitModalIndirect(t, m_pParentWnd);
    }
    // The object may be run again; an editor command left open in an earlier run must not count as
    // an outer pair now.
    m_editorDepth = 0;
    m_focusBeforeEditor = nullptr;
    DialogBitScope bit;
    return CDialog::DoModal();
}

void CQmUiBaseDialog::BeginEditorCommand() {
    // The outermost call sees 0 and goes on; a nested one is only counted.
    if (m_editorDepth++ > 0) return;
    zv::dlg::WindowState* focus = zv::dlg::focusWindow();
    // Focus is remembered only when it lies in this dialog's window.
    m_focusBeforeEditor =
        focus != nullptr && m_hWnd != nullptr && focus->top() == m_hWnd ? focus : nullptr;
    m_savedCmdActive = cmdActive();
    // Only the dialog bit goes: 9 becomes 1.
    zv::host::setSysVarInt(kCmdActive, m_savedCmdActive & ~kZvCmdActiveDialog);
    ShowWindow(SW_HIDE);
    if (m_focusBeforeEditor != nullptr) zv::dlg::setFocusWindow(nullptr);
}

void CQmUiBaseDialog::CompleteEditorCommand(BOOL restoreWindows) {
    // A call without a matching begin is ignored, and an inner one only counts down.
    if (m_editorDepth == 0 || --m_editorDepth > 0) return;
    // Only the dialog bit comes from the saved value, so other bits changed meanwhile stay: saved
    // 9 and present 3 give 11. This happens even when the window is not shown again.
    zv::host::setSysVarInt(kCmdActive, cmdActive() | (m_savedCmdActive & kZvCmdActiveDialog));
    if (!restoreWindows || m_hWnd == nullptr) return;
    ShowWindow(SW_SHOW);
    // The control that had the focus gets it back when it is still there.
    if (m_focusBeforeEditor != nullptr) {
        // The remembered pointer is compared but not followed, because the control may have been
        // destroyed during the command.
        for (const auto& c : m_hWnd->children) {
            if (c.get() == m_focusBeforeEditor) zv::dlg::setFocusWindow(m_focusBeforeEditor);
        }
    }
    m_focusBeforeEditor = nullptr;
}

// --- CQmUiDialog --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQmUiDialog, CQmUiBaseDialog)
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CQmUiDialog::CQmUiDialog(UINT nIDTemplate, CWnd* pParent, HINSTANCE hInstance)
    : CQmUiBaseDialog(nIDTemplate, pParent, hInstance) {}

CQmUiDialog::~CQmUiDialog() = default;

// The window must exist; without it, or with a null table, the layout is left empty.
void CQmUiDialog::SetControlProperty(const _dlgControlTag* table, int count) {
    m_layout.clear();
    if (m_hWnd == nullptr || table == nullptr) return;
    m_baseSize = SIZE{m_hWnd->rect.Width(), m_hWnd->rect.Height()};
    for (int i = 0; i < count; ++i) {
        zv::dlg::WindowState* control = m_hWnd->child(table[i].nCtrlId);
        if (control != nullptr) m_layout.push_back(Placement{table[i], control->rect});
    }
}

void CQmUiDialog::LockDialogWidth() {
    m_widthLocked = true;
    m_lockedWidth = m_hWnd != nullptr ? m_hWnd->rect.Width() : 0;
}

void CQmUiDialog::OnDialogHelp() {}

void CQmUiDialog::OnGetMinMaxInfo(MINMAXINFO* info) {
    if (info == nullptr) return;
    // Raises the minimum where needed but does not lower a larger one already set.
    if (!m_layout.empty()) {
        // Smaller than laid out, the controls would overlap.
        info->ptMinTrackSize.x = std::max(info->ptMinTrackSize.x, m_baseSize.cx);
        info->ptMinTrackSize.y = std::max(info->ptMinTrackSize.y, m_baseSize.cy);
    }
    // Equal minimum and maximum fix the width. This comes last so that it overrides the layout's
    // minimum.
    if (m_widthLocked) {
        info->ptMinTrackSize.x = m_lockedWidth;
        info->ptMaxTrackSize.x = m_lockedWidth;
    }
}

// Each size is worked out from the base rectangles, not the present ones, so rounding does not add
// up and the base size gives the original layout back.
void CQmUiDialog::OnSize(UINT, int cx, int cy) {
    if (m_hWnd == nullptr) return;
    const LONG dx = cx - m_baseSize.cx;
    const LONG dy = cy - m_baseSize.cy;
    for (const Placement& p : m_layout) {
        // Looked up again by id, as the control may be gone since the table was taken.
        zv::dlg::WindowState* control = m_hWnd->child(p.tag.nCtrlId);
        if (control == nullptr) continue;
        // A base width of 200 resized to 260 gives dx 60; at 50 percent mx is 30.
        const LONG mx = dx * p.tag.nPercent / 100;
        const LONG my = dy * p.tag.nPercent / 100;
        CRect r = p.base;
        if (p.tag.nFlags & kZvLayoutMoveX) {
            r.left += mx;
            r.right += mx;
        }
        if (p.tag.nFlags & kZvLayoutMoveY) {
            r.top += my;
            r.bottom += my;
        }
        // Flags add up: with move and size both set and mx 30, the left edge moves by 30 and the
        // right edge by 60.
        if (p.tag.nFlags & kZvLayoutSizeX) r.right += mx;
        if (p.tag.nFlags & kZvLayoutSizeY) r.bottom += my;
        CWnd::FromHandle(control)->MoveWindow(&r);
    }
}

// --- CZvUiDialog --------------------------------------------------------------------------

CZvUiDialog::CZvUiDialog(UINT nIDTemplate, CWnd* pParent, HINSTANCE hInstance)
    : CQmUiDialog(nIDTemplate, pParent, hInstance) {}

CZvUiDialog::~CZvUiDialog() = default;
