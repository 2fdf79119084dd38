// Window messages of the dialog model: the basic handle and value types, message and
// notification numbers, virtual keys, the notification records, and the message-map macros
// with which a window class routes messages to its handlers.
#pragma once

#include <cstdint>

#include "platform/types.h"

// --- basic types ------------------------------------------------------------------------

using BOOL = int;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
using UINT = uint32_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LPINT = int*;

namespace zv::dlg {
class WindowState;
}
// A window of the dialog model: a dialog or one of its controls.
using HWND = zv::dlg::WindowState*;

struct POINT {
    LONG x = 0;
    LONG y = 0;
};

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};

class CPoint : public POINT {
public:
    CPoint() = default;
    CPoint(LONG x0, LONG y0) {
        x = x0;
        y = y0;
    }
};

class CRect : public RECT {
public:
    CRect() = default;
    CRect(LONG l, LONG t, LONG r, LONG b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    CRect(const RECT& r) : RECT(r) {}
    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
    bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// A queued input message as the modal loop hands it to PreTranslateMessage.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}

// --- messages ---------------------------------------------------------------------------

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_USER = 0x0400;

// Edit control messages the model answers through SendMessage.
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_LIMITTEXT = 0x00C5;

// Size types of WM_SIZE.
constexpr UINT SIZE_RESTORED = 0;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Dialog results and standard control ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDHELP = 9;

// --- notifications ------------------------------------------------------------------------

// Button (WM_COMMAND).
constexpr UINT BN_CLICKED = 0;
constexpr UINT BN_DOUBLECLICKED = 5;

// Edit (WM_COMMAND). EN_CHANGE comes for every change of the text, by user or code.
constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_UPDATE = 0x0400;
constexpr UINT EN_MAXTEXT = 0x0501;

// Combo box (WM_COMMAND). Selection changes are raised for the user's actions only.
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_DBLCLK = 2;
constexpr UINT CBN_SETFOCUS = 3;
constexpr UINT CBN_KILLFOCUS = 4;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT CBN_EDITUPDATE = 6;
constexpr UINT CBN_DROPDOWN = 7;
constexpr UINT CBN_CLOSEUP = 8;
constexpr UINT CBN_SELENDOK = 9;
constexpr UINT CBN_SELENDCANCEL = 10;

// List box (WM_COMMAND). Selection changes are raised for the user's actions only.
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
constexpr UINT LBN_SELCANCEL = 3;
constexpr UINT LBN_SETFOCUS = 4;
constexpr UINT LBN_KILLFOCUS = 5;

// Common and list-view notifications (WM_NOTIFY). Codes are negative numbers stored as
// unsigned values.
constexpr UINT NM_FIRST = 0u;
constexpr UINT NM_CLICK = NM_FIRST - 2u;
constexpr UINT NM_DBLCLK = NM_FIRST - 3u;
constexpr UINT NM_RETURN = NM_FIRST - 4u;
constexpr UINT NM_SETFOCUS = NM_FIRST - 7u;
constexpr UINT NM_KILLFOCUS = NM_FIRST - 8u;
constexpr UINT LVN_FIRST = 0u - 100u;
// Raised for every change of an item's state, whether the user or code made it.
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0u;
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1u;
constexpr UINT LVN_INSERTITEM = LVN_FIRST - 2u;
constexpr UINT LVN_DELETEITEM = LVN_FIRST - 3u;
constexpr UINT LVN_DELETEALLITEMS = LVN_FIRST - 4u;
constexpr UINT LVN_COLUMNCLICK = LVN_FIRST - 8u;
constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55u;

// Error results of combo and list boxes.
constexpr int CB_OKAY = 0;
constexpr int CB_ERR = -1;
constexpr int CB_ERRSPACE = -2;
constexpr int LB_OKAY = 0;
constexpr int LB_ERR = -1;
constexpr int LB_ERRSPACE = -2;

// The header every WM_NOTIFY record starts with.
struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

// List-view item states and change flags.
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
};
using NM_LISTVIEW = NMLISTVIEW;
using LPNMLISTVIEW = NMLISTVIEW*;

struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};

// WM_HELP's record.
constexpr int HELPINFO_WINDOW = 1;
struct HELPINFO {
    UINT cbSize = sizeof(HELPINFO);
    int iContextType = HELPINFO_WINDOW;
    int iCtrlId = 0;
    HWND hItemHandle = nullptr;
    DWORD_PTR dwContextId = 0;
    POINT MousePos;
};
using LPHELPINFO = HELPINFO*;

// WM_GETMINMAXINFO's record: limits of a user's resizing (dialog units).
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// --- virtual keys ---------------------------------------------------------------------

constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F2 = 0x71;
constexpr UINT VK_F4 = 0x73;

// --- message maps ---------------------------------------------------------------------

class CCmdTarget;

namespace zv::dlg {

// One message as a message-map handler receives it. `result` is what SendMessage returns.
struct MsgCall {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
};

// Calls the handler of one entry; false when the handler declined the message.
using MsgThunk = bool (*)(CCmdTarget* target, MsgCall& call);

}  // namespace zv::dlg

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND, WM_NOTIFY, or the message itself; 0 ends the table
    UINT nCode;     // notification code (WM_COMMAND, WM_NOTIFY)
    UINT nID;       // first control id
    UINT nLastID;   // last control id of a range
    zv::dlg::MsgThunk pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// In the class declaration: the class has its own message map. What follows the macro is
// protected.
#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

// In the class's source file: the map's entries, searched before the base class's.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                         \
    { 0, 0, 0, 0, nullptr }                                                                       \
    }                                                                                             \
    ;                                                                                             \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                           \
    }

namespace zv::dlg::detail {

template <class T>
bool callVoid(CCmdTarget* target, void (T::*fn)()) {
    (static_cast<T*>(target)->*fn)();
    return true;
}
template <class T>
bool callRange(CCmdTarget* target, MsgCall& call, void (T::*fn)(UINT)) {
    (static_cast<T*>(target)->*fn)(LOWORD(call.wParam));
    return true;
}
template <class T>
bool callNotify(CCmdTarget* target, MsgCall& call, void (T::*fn)(NMHDR*, LRESULT*)) {
    call.result = 0;
    (static_cast<T*>(target)->*fn)(reinterpret_cast<NMHDR*>(call.lParam), &call.result);
    return true;
}
template <class T>
bool callMessage(CCmdTarget* target, MsgCall& call, LRESULT (T::*fn)(WPARAM, LPARAM)) {
    call.result = (static_cast<T*>(target)->*fn)(call.wParam, call.lParam);
    return true;
}
template <class T>
bool callHelpInfo(CCmdTarget* target, MsgCall& call, BOOL (T::*fn)(HELPINFO*)) {
    call.result = (static_cast<T*>(target)->*fn)(reinterpret_cast<HELPINFO*>(call.lParam));
    return true;
}
template <class T>
bool callSize(CCmdTarget* target, MsgCall& call, void (T::*fn)(UINT, int, int)) {
    (static_cast<T*>(target)->*fn)(static_cast<UINT>(call.wParam), LOWORD(call.lParam),
                                   HIWORD(call.lParam));
    return true;
}
template <class T>
bool callMinMax(CCmdTarget* target, MsgCall& call, void (T::*fn)(MINMAXINFO*)) {
    (static_cast<T*>(target)->*fn)(reinterpret_cast<MINMAXINFO*>(call.lParam));
    return true;
}

}  // namespace zv::dlg::detail

// A command or control notification (WM_COMMAND) from control `id`: void handler().
#define ON_CONTROL(code, id, memberFxn)                                                 \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* t, zv::dlg::MsgCall&) {                                             \
         return zv::dlg::detail::callVoid<ThisClass>(t, memberFxn);                     \
     }},
#define ON_COMMAND(id, memberFxn) ON_CONTROL(0, id, memberFxn)
// void handler(UINT id) for the ids first..last.
#define ON_COMMAND_RANGE(first, last, memberFxn)                        \
    {WM_COMMAND, 0u, static_cast<UINT>(first), static_cast<UINT>(last), \
     [](CCmdTarget* t, zv::dlg::MsgCall& c) {                           \
         return zv::dlg::detail::callRange<ThisClass>(t, c, memberFxn); \
     }},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)

// A WM_NOTIFY notification from control `id`: void handler(NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, memberFxn)                                                 \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* t, zv::dlg::MsgCall& c) {                                          \
         return zv::dlg::detail::callNotify<ThisClass>(t, c, memberFxn);               \
     }},

// Any message: LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn)                                                \
    {static_cast<UINT>(message), 0u, 0u, 0u, [](CCmdTarget* t, zv::dlg::MsgCall& c) { \
         return zv::dlg::detail::callMessage<ThisClass>(t, c, memberFxn);             \
     }},

// WM_HELP (F1): BOOL OnHelpInfo(HELPINFO*).
#define ON_WM_HELPINFO()                                                                \
    {WM_HELP, 0u, 0u, 0u, [](CCmdTarget* t, zv::dlg::MsgCall& c) {                      \
         return zv::dlg::detail::callHelpInfo<ThisClass>(t, c, &ThisClass::OnHelpInfo); \
     }},
// WM_SIZE: void OnSize(UINT nType, int cx, int cy).
#define ON_WM_SIZE()                                                            \
    {WM_SIZE, 0u, 0u, 0u, [](CCmdTarget* t, zv::dlg::MsgCall& c) {              \
         return zv::dlg::detail::callSize<ThisClass>(t, c, &ThisClass::OnSize); \
     }},
// WM_GETMINMAXINFO: void OnGetMinMaxInfo(MINMAXINFO*).
#define ON_WM_GETMINMAXINFO()                                                              \
    {WM_GETMINMAXINFO, 0u, 0u, 0u, [](CCmdTarget* t, zv::dlg::MsgCall& c) {                \
         return zv::dlg::detail::callMinMax<ThisClass>(t, c, &ThisClass::OnGetMinMaxInfo); \
     }},
