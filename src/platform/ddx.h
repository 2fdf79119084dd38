// Dialog data exchange: moving values between a dialog's controls and its members in both
// directions (UpdateData), and attaching control wrappers to the template's controls.
#pragma once

#include "platform/wnd.h"

// Thrown by CDataExchange::Fail; UpdateData catches it and returns FALSE.
class CUserException : public std::exception {
public:
    const char* what() const noexcept override { return "data exchange failed"; }
};

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate;  // TRUE: controls to members (save); FALSE: members to controls
    CWnd* m_pDlgWnd;

    // The control `nIDC` of the dialog, remembered as the one a failure puts the focus on.
    // A control the dialog does not have raises CInvalidArgException naming both ids.
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Puts the focus on the last prepared control (an edit's text selected) and throws
    // CUserException.
    [[noreturn]] void Fail();
    // The control prepared last, and whether it was prepared as an edit.
    HWND LastControl() const { return m_hWndLastControl; }
    bool LastWasEdit() const { return m_bEditLastControl; }

private:
    HWND m_hWndLastControl = nullptr;
    bool m_bEditLastControl = false;
};

// Attaches `rControl` to control nIDC once (later exchanges leave it attached).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// Text of a control and a string member.
void DDX_Text(CDataExchange* pDX, int nIDC, ZvString& value);
// Numbers: saving a text that is no number shows a message box and fails the exchange.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
// Selected entry index of a combo box or list box.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
// Text of a combo box: saving reads the edit field (or the selected entry); loading selects
// the entry the prefix search finds, or sets the edit field's text.
void DDX_CBString(CDataExchange* pDX, int nIDC, ZvString& value);
// Check state of a button.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// Fails a save when `value` is longer than nChars (loading limits the edit instead).
void DDV_MaxChars(CDataExchange* pDX, const ZvString& value, int nChars);
