// The modal dialog of the dialog model: built from a dialog template, run by the active
// dialog backend until EndDialog, with the opening, OK and Cancel processing, data exchange
// and the dialog's keyboard handling.
#pragma once

#include <exception>
#include <vector>

#include "platform/resource_table.h"
#include "platform/wnd.h"

class CDialog : public CWnd {
public:
    CDialog();
    // The template `nIDTemplate` is loaded from the current resource handle when DoModal
    // runs, as the platform does.
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Uses `dialogTemplate` (which must outlive the dialog's runs) instead of loading one.
    BOOL InitModalIndirect(const ZvDialogTemplate* dialogTemplate, CWnd* pParentWnd = nullptr);

    // Creates the dialog's window from its template, runs OnInitDialog, then the backend's
    // modal loop until EndDialog. Returns the value given to EndDialog, or -1 when the
    // template cannot be found. An exception thrown by a handler leaves DoModal after the
    // window is destroyed.
    virtual INT_PTR DoModal();
    // Ends the modal loop with `nResult` once the current handler returns; a later call
    // replaces the result.
    void EndDialog(int nResult);

    // Runs the first data exchange (UpdateData(FALSE)). TRUE: the platform puts the focus
    // on the first control that takes it.
    virtual BOOL OnInitDialog();
    // UpdateData(TRUE), then EndDialog(IDOK) when it succeeded.
    virtual void OnOK();
    // EndDialog(IDCANCEL).
    virtual void OnCancel();

    // The base pre-translation, then (unless the main frame is in context-help mode) the
    // dialog keys through PreTranslateInput.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Moves the focus to a control as the dialog keys would (an edit's text is selected).
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void NextDlgCtrl();
    void PrevDlgCtrl();
    // The default push button: Enter sends its command.
    void SetDefID(UINT nID);
    DWORD GetDefID() const;

    // --- what backends and tests read --------------------------------------------------
    UINT GetTemplateID() const { return m_nIDHelp; }
    // The template of the running dialog (null when it is not running).
    const ZvDialogTemplate* GetTemplate() const { return m_pTemplate; }
    bool IsRunning() const { return m_hWnd != nullptr; }
    bool IsEnded() const { return m_bEnded; }
    int GetModalResult() const { return m_nModalResult; }
    // Ends the loop with IDABORT and makes DoModal rethrow `error`: for a backend whose event
    // loop cannot let an exception pass through it.
    void EndWithException(std::exception_ptr error);

protected:
    UINT m_nIDHelp = 0;  // the template id
    CWnd* m_pParentWnd = nullptr;
    const ZvDialogTemplate* m_pIndirectTemplate = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    const ZvDialogTemplate* m_pTemplate = nullptr;
    int m_nModalResult = -1;
    bool m_bEnded = false;
    UINT m_nDefID = 0;
    std::exception_ptr m_pendingError;
};

namespace zv::dlg {

// The dialogs running now, outermost first (nested modal dialogs follow their owners).
const std::vector<CDialog*>& runningDialogs();
// The innermost running dialog, or null.
CDialog* activeDialog();

}  // namespace zv::dlg
