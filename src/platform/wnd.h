// Windows of the dialog model: the command target with its message map, the window wrapper
// (text, enabled and shown state, focus, child lookup, message routing), the frame window
// with its context-help mode, and the application object with its main window.
#pragma once

#include "platform/message.h"
#include "platform/object.h"
#include "platform/types.h"

class CDataExchange;
class CFrameWnd;

// The root of every class that takes messages through a message map.
class CCmdTarget : public CObject {
public:
    // The message map of the object's class; the maps of its bases follow it.
    virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
};

// A wrapper of one window of the model (a dialog or a control). Several wrappers may refer
// to the same window; the one attached with Attach, SubclassWindow or DDX_Control is the
// window's permanent wrapper, which GetDlgItem and GetFocus return. A wrapper whose window
// is gone (m_hWnd null) answers every call with a null or failure result.
class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The permanent wrapper of a window, or the model's own wrapper of it (of the control's
    // class); null for a null handle.
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);

    // Makes this the window's permanent wrapper. False when this wrapper already refers to
    // a window or the window has a permanent wrapper already.
    BOOL Attach(HWND hWnd);
    HWND Detach();
    BOOL SubclassWindow(HWND hWnd) { return Attach(hWnd); }
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);

    // Identity and relations.
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    // The application's main frame window (a dialog of the model has no frame of its own).
    CFrameWnd* GetTopLevelFrame() const;
    CWnd* GetDlgItem(int nID) const;
    DWORD GetStyle() const;

    // Text.
    void SetWindowText(const ZvChar* text);
    void SetWindowText(const ZvString& text) { SetWindowText(text.c_str()); }
    int GetWindowText(ZvString& text) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int nID, const ZvChar* text);
    int GetDlgItemText(int nID, ZvString& text) const;
    void SetDlgItemInt(int nID, UINT value, BOOL bSigned = TRUE);
    // The item's text as a number; `translated` (when given) is FALSE when it is none.
    UINT GetDlgItemInt(int nID, BOOL* translated = nullptr, BOOL bSigned = TRUE) const;

    // State. EnableWindow returns TRUE when the window was disabled before.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    // Returns TRUE when the window was visible before.
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL IsWindow() const { return m_hWnd != nullptr; }

    // Geometry in dialog units, relative to the dialog (the dialog's own rectangle has its
    // origin at 0,0).
    void GetWindowRect(RECT* rect) const;
    void GetClientRect(RECT* rect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL bRepaint = TRUE);

    // Keyboard focus: one window of the process has it. SetFocus returns the window that had
    // it before.
    CWnd* SetFocus();
    static CWnd* GetFocus();

    // Delivers a message to this window's handlers now; returns the handler's result.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Sends to the control `nID` of this window.
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Keyboard input before it reaches its window. True: the message was handled.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // The dialog keys of the window's dialog (Enter, Escape, Tab) and delivery of every
    // other key to its control; TRUE when the message was for this dialog.
    BOOL PreTranslateInput(MSG* pMsg);
    BOOL IsDialogMessage(MSG* pMsg);

    // Data exchange between the window's controls and members; FALSE when validation failed.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    // Help message handler of the base: not handled.
    BOOL OnHelpInfo(HELPINFO* pHelpInfo);

    virtual BOOL DestroyWindow();

protected:
    // Routes a message through the message maps; true when a handler took it.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // What happens to a message no handler took (a control's own key handling and so on).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

// A frame window: the application's main window. `m_bHelpMode` is TRUE while the user is
// choosing a window to get help on (context-help mode); dialogs leave keys alone then.
class CFrameWnd : public CWnd {
public:
    BOOL m_bHelpMode = FALSE;
};

// The application object: its main window (null when it has none).
class CWinApp : public CCmdTarget {
public:
    CWnd* m_pMainWnd = nullptr;
};

// The process's application object (the platform keeps one when the program sets none).
CWinApp* AfxGetApp();
void AfxSetApp(CWinApp* app);
// The main window of the application (AfxGetApp()->m_pMainWnd), or null.
CWnd* AfxGetMainWnd();
