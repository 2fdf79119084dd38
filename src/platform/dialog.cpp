// The modal dialog: windows built from the template, the opening, the backend's modal loop,
// OK and Cancel, the dialog keys, and clean-up that also holds when a handler throws.
#include "platform/dialog.h"

#include <algorithm>

#include "platform/dialog_backend.h"
#include "platform/dialog_internal.h"
#include "platform/dialog_model.h"
#include "platform/module.h"

using zv::dlg::Change;
using zv::dlg::WindowState;

// DoModal turns a template into a tree of WindowState objects, hands the tree to a RunScope that
// ties it to the dialog, and runs OnInitDialog and the backend's loop while that scope is open.
// Handlers do not close anything themselves: EndDialog only records a result and a flag, which
// DoModal reads once control comes back to it. IDOK and IDCANCEL commands reach the virtual OnOK
// and OnCancel through the message map. The list of running dialogs is shared by nested runs and
// changed by RunScope alone.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

namespace zv::dlg {

namespace {
// A function-local static exists from its first use, so the order in which source files initialise
// their statics does not matter.
std::vector<CDialog*>& running() {
    static std::vector<CDialog*> dialogs;
    return dialogs;
}

// The push-button marker of a default id (as the platform reports it with the id).
constexpr WORD kHasDefId = 0x534B;

// Template coordinates are taken over without conversion: a control at x 10 with cx 50 gets a
// rectangle from 10 to 60. A null caption or text becomes an empty string.
std::unique_ptr<WindowState> buildWindows(const ZvDialogTemplate& t, CDialog& dialog) {
    auto top = std::make_unique<WindowState>();
    top->id = static_cast<int>(t.id);
    top->controlClass = 0;
    top->text = t.caption != nullptr ? ZvString(t.caption) : ZvString();
    top->rect = CRect(0, 0, t.cx, t.cy);
    top->dialog = &dialog;
    for (size_t i = 0; i < t.controlCount; ++i) {
        const ZvDialogControl& c = t.controls[i];
        auto w = std::make_unique<WindowState>();
        w->id = c.id;
        w->controlClass = c.controlClass;
        w->style = c.style;
        w->rect = CRect(c.x, c.y, c.x + c.cx, c.y + c.cy);
        w->enabled = (c.style & kStyleDisabled) == 0;
        w->visible = (c.style & kStyleHidden) == 0;
        // A drop-down list shows its selected entry, never the template's text.
        if (!(c.controlClass == kCtlComboBox && (c.style & kStyleDropDownList))) {
            w->text = c.text != nullptr ? ZvString(c.text) : ZvString();
        }
        // Raw pointers to the parent and to the window stay valid when the unique_ptrs are moved,
        // because only the pointers move and not the objects.
        w->parent = top.get();
        w->own = makeWrapper(c.controlClass);
        w->own->m_hWnd = w.get();
        top->children.push_back(std::move(w));
    }
    return top;
}

// Owns a running dialog's windows; takes them down when DoModal leaves, normally or by an
// exception: the backend is told, every wrapper lets go, the focus goes back.
class RunScope {
public:
    // The earlier focus is read before anything else changes. The dialog is linked to its windows
    // and listed as running before Created is reported, so whoever receives the change can already
    // find it.
    RunScope(CDialog& dialog, std::unique_ptr<WindowState> windows)
        : m_dialog(dialog), m_windows(std::move(windows)), m_focusBefore(focusWindow()) {
        m_windows->permanent = &dialog;
        dialog.m_hWnd = m_windows.get();
        running().push_back(&dialog);
        changed(*m_windows, Change::Created);
    }
    // Destroyed is reported first, while windows and wrappers are still linked. The window objects
    // themselves are freed after this body, when m_windows goes.
    ~RunScope() {
        changed(*m_windows, Change::Destroyed);
        for (auto& c : m_windows->children) {
            // An attached wrapper can be a member of the dialog object and outlive the window, so
            // its handle must not keep pointing at freed memory.
            if (c->permanent != nullptr) c->permanent->m_hWnd = nullptr;
            c->permanent = nullptr;
        }
        WindowState* focus = focusWindow();
        bool focusInside = focus == m_windows.get() ||
                           std::any_of(m_windows->children.begin(), m_windows->children.end(),
                                       [&](const auto& c) { return c.get() == focus; });
        auto& r = running();
        r.erase(std::remove(r.begin(), r.end(), &m_dialog), r.end());
        // Focus that has already moved to a window outside this dialog is left alone. The
        // remembered window may have gone during the run, hence the liveness test.
        if (focusInside || focus == nullptr) {
            setFocusWindow(isLive(m_focusBefore) ? m_focusBefore : nullptr);
        }
        m_dialog.m_hWnd = nullptr;
        m_windows->permanent = nullptr;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    CDialog& m_dialog;
    std::unique_ptr<WindowState> m_windows;
    WindowState* m_focusBefore;
};

}  // namespace

const std::vector<CDialog*>& runningDialogs() { return running(); }

CDialog* activeDialog() { return running().empty() ? nullptr : running().back(); }

}  // namespace zv::dlg

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

// The pointer is kept, not the template's contents. Null is refused and leaves the dialog as it
// was.
BOOL CDialog::InitModalIndirect(const ZvDialogTemplate* dialogTemplate, CWnd* pParentWnd) {
    if (dialogTemplate == nullptr) return FALSE;
    m_pIndirectTemplate = dialogTemplate;
    m_nIDHelp = dialogTemplate->id;
    m_pParentWnd = pParentWnd;
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    // A second run would overwrite the handle of the first one's windows.
    if (m_hWnd != nullptr) {
        throw CInvalidArgException("dialog " + std::to_string(m_nIDHelp) + " is already running");
    }
    const ZvDialogTemplate* t =
        m_pIndirectTemplate != nullptr ? m_pIndirectTemplate : AfxLoadDialogTemplate(m_nIDHelp);
    if (t == nullptr) return -1;
    m_pTemplate = t;
    // State from an earlier run is reset here, so the same object can be run again.
    m_nModalResult = -1;
    m_bEnded = false;
    m_nDefID = 0;
    m_pendingError = nullptr;
    {
        // The inner block closes the windows before a stored error is rethrown or the result is
        // returned.
        zv::dlg::RunScope scope(*this, zv::dlg::buildWindows(*t, *this));
        BOOL focusFirst = OnInitDialog();
        // OnInitDialog may already have ended the dialog; then neither the focus step nor the loop
        // runs. FALSE from it keeps whatever focus it has set.
        if (focusFirst && !m_bEnded && m_hWnd != nullptr) {
            WindowState* first = zv::dlg::nextTabStop(*m_hWnd, nullptr, true);
            zv::dlg::setFocusWindow(first != nullptr ? first : m_hWnd);
        }
        if (!m_bEnded) zv::dlg::dialogBackend().runModal(*this);
        if (!m_bEnded) {
            // A backend that returns without an end cancels the dialog.
            m_bEnded = true;
            m_nModalResult = IDCANCEL;
        }
    }
    m_pTemplate = nullptr;
    if (m_pendingError) {
        // The member is cleared before the throw, so the dialog object does not hold on to the
        // exception.
        std::exception_ptr e = m_pendingError;
        m_pendingError = nullptr;
        std::rethrow_exception(e);
    }
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    m_bEnded = true;
}

// DoModal finds the stored error after clean-up and throws it, so its caller does not receive
// IDABORT as a return value.
void CDialog::EndWithException(std::exception_ptr error) {
    m_pendingError = error;
    EndDialog(IDABORT);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

// A failed exchange leaves the dialog open with its result unchanged.
void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (CWnd::PreTranslateMessage(pMsg)) return TRUE;
    CFrameWnd* frame = GetTopLevelFrame();
    if (frame != nullptr && frame->m_bHelpMode) return FALSE;
    return PreTranslateInput(pMsg);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (pWndCtrl == nullptr || pWndCtrl->m_hWnd == nullptr) return;
    zv::dlg::focusAsDialogKey(*pWndCtrl->m_hWnd);
}

void CDialog::NextDlgCtrl() {
    if (m_hWnd == nullptr) return;
    WindowState* from = zv::dlg::focusWindow();
    WindowState* next = zv::dlg::nextTabStop(*m_hWnd, from, true);
    if (next != nullptr) zv::dlg::focusAsDialogKey(*next);
}

void CDialog::PrevDlgCtrl() {
    if (m_hWnd == nullptr) return;
    WindowState* from = zv::dlg::focusWindow();
    WindowState* next = zv::dlg::nextTabStop(*m_hWnd, from, false);
    if (next != nullptr) zv::dlg::focusAsDialogKey(*next);
}

void CDialog::SetDefID(UINT nID) { m_nDefID = nID; }

// An id given to SetDefID wins; 0 means none was given, and the first button with the default
// style is used. The id goes in the low word and the marker in the high word: id 1 gives
// 0x534B0001. Without a default button the result is 0.
DWORD CDialog::GetDefID() const {
    UINT id = m_nDefID;
    if (id == 0 && m_hWnd != nullptr) {
        for (const auto& c : m_hWnd->children) {
            if (c->is(kCtlButton) && c->hasStyle(kStyleDefault)) {
                id = static_cast<UINT>(c->id);
                break;
            }
        }
    }
    if (id == 0) return 0;
    return static_cast<DWORD>(MAKEWPARAM(static_cast<WORD>(id), zv::dlg::kHasDefId));
}
