// Window wrappers of the dialog model: message routing through the message maps, text,
// state, focus, and the dialog keys; the model's window state and its notifications.
#include "platform/wnd.h"

#include <algorithm>
#include <cstdlib>

#include "platform/controls.h"
#include "platform/ddx.h"
#include "platform/dialog.h"
#include "platform/dialog_backend.h"
#include "platform/dialog_internal.h"
#include "platform/dialog_model.h"

// --- message maps -------------------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The entry with message 0 ends the table. OnWndMsg stops at it, so the root class offers no
    // handlers.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    // The null base function ends the walk from derived to base maps.
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

// The map has no entries, so a message that no derived class handles falls through to
// DefWindowProc.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

// --- the model's state ----------------------------------------------------------------------

namespace zv::dlg {

namespace {
// Not an owner. The destructor of WindowState clears it, so it does not outlive the window it
// names.
WindowState* g_focus = nullptr;
}

WindowState::WindowState() = default;

// Cuts every link that would still lead here. Wrappers can outlive the window, and ~CWnd and
// Detach read m_hWnd->permanent whenever m_hWnd is not null, so a handle left behind would be read
// after the window is gone.
WindowState::~WindowState() {
    if (own) own->m_hWnd = nullptr;
    if (permanent != nullptr && permanent->m_hWnd == this) permanent->m_hWnd = nullptr;
    if (g_focus == this) g_focus = nullptr;
}

// Looks at direct children only. With duplicate ids the first one in child order wins; an unknown
// id gives null.
WindowState* WindowState::child(int controlId) const {
    for (const auto& c : children) {
        if (c->id == controlId) return c.get();
    }
    return nullptr;
}

// A window without a parent is its own top, so this works for a dialog as well as for its
// controls.
WindowState* WindowState::top() {
    WindowState* w = this;
    while (w->parent != nullptr) w = w->parent;
    return w;
}

WindowState* focusWindow() { return g_focus; }

// Stores the new focus before reporting it, so the backend already sees it through focusWindow().
// Setting the same window again, or clearing the focus with null, reports nothing.
void setFocusWindow(WindowState* window) {
    if (g_focus == window) return;
    g_focus = window;
    if (window != nullptr) changed(*window, Change::Focus);
}

// The path by which the model tells the backend what to refresh. Callers here store the new state
// first, because the backend may read the window during the call.
void changed(WindowState& window, Change what) { dialogBackend().onChange(window, what); }

const char* controlClassName(uint32_t controlClass) {
    switch (controlClass) {
        case 0:
            return "dialog";
        case kCtlButton:
            return "button";
        case kCtlEdit:
            return "edit";
        case kCtlComboBox:
            return "combo box";
        case kCtlListView:
            return "list view";
        case kCtlListBox:
            return "list box";
        case kCtlStatic:
            return "static";
        case kCtlGroupBox:
            return "group box";
        default:
            return "control";
    }
}

// Folds ASCII and Latin-1 capitals by adding 32: 'A' (0x41) becomes 0x61, and 0xC0 becomes 0xE0.
// 0xD7 is the multiplication sign, which has no lower case and would otherwise turn into the
// division sign 0xF7. Other characters compare as they are.
ZvChar foldCase(ZvChar c) {
    if (c >= u'A' && c <= u'Z') return static_cast<ZvChar>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<ZvChar>(c + 32);
    return c;
}

// Orders by folded 16-bit units, not by the rules of a language. If one text is the start of the
// other, the shorter comes first: "Ab" against "aBc" agrees on two units and gives -1.
int compareNoCase(ZvStringView a, ZvStringView b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        ZvChar x = foldCase(a[i]);
        ZvChar y = foldCase(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool equalsNoCase(ZvStringView a, ZvStringView b) {
    return a.size() == b.size() && compareNoCase(a, b) == 0;
}

// The length test comes first so that the cut piece has exactly the prefix's length. An empty
// prefix matches every text.
bool startsWithNoCase(ZvStringView text, ZvStringView prefix) {
    return text.size() >= prefix.size() &&
           compareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// Picks the wrapper class only; binding the wrapper to a window is left to the caller. Group boxes
// share CStatic, and a class not listed, including the dialog's 0, gets a plain CWnd.
std::unique_ptr<CWnd> makeWrapper(uint32_t controlClass) {
    switch (controlClass) {
        case kCtlButton:
            return std::make_unique<CButton>();
        case kCtlEdit:
            return std::make_unique<CEdit>();
        case kCtlComboBox:
            return std::make_unique<CComboBox>();
        case kCtlListView:
            return std::make_unique<CListCtrl>();
        case kCtlListBox:
            return std::make_unique<CListBox>();
        case kCtlStatic:
        case kCtlGroupBox:
            return std::make_unique<CStatic>();
        default:
            return std::make_unique<CWnd>();
    }
}

// Compares addresses and does not read through the argument, so it can be asked about a window
// that a handler may just have destroyed. It searches the running dialogs and their direct
// children.
bool isLive(const WindowState* window) {
    if (window == nullptr) return false;
    for (CDialog* d : runningDialogs()) {
        const WindowState* top = d->m_hWnd;
        if (top == window) return true;
        for (const auto& c : top->children) {
            if (c.get() == window) return true;
        }
    }
    return false;
}

// Packs the control id into the low word and the code into the high word, which OnWndMsg takes
// apart again: id 5 with code 2 gives 0x00020005. The handler runs before this returns and may
// close the dialog, so callers must not assume that the control still exists.
void notifyCommand(WindowState& control, UINT code) {
    WindowState* dialog = control.parent;
    if (dialog == nullptr || dialog->wrapper() == nullptr) return;
    dialog->wrapper()->SendMessage(
        WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control.id), static_cast<WORD>(code)),
        reinterpret_cast<LPARAM>(&control));
}

// Handlers get a pointer to the header and cast it back to the larger structure, such as
// NMLISTVIEW, so the header has to be that structure's first member. The result is the handler's
// answer, or 0 when there is no dialog to ask.
LRESULT notifyParent(WindowState& control, NMHDR& header, UINT code) {
    header.hwndFrom = &control;
    header.idFrom = static_cast<UINT_PTR>(control.id);
    header.code = code;
    WindowState* dialog = control.parent;
    if (dialog == nullptr || dialog->wrapper() == nullptr) return 0;
    return dialog->wrapper()->SendMessage(WM_NOTIFY, static_cast<WPARAM>(control.id),
                                          reinterpret_cast<LPARAM>(&header));
}

namespace {

// One row's state change with its two notifications. False when LVN_ITEMCHANGING refused it.
bool changeRow(WindowState& lv, int row, UINT newState) {
    UINT oldState = lv.rows[static_cast<size_t>(row)].state;
    // An unchanged state sends nothing, so handlers hear of real changes only.
    if (oldState == newState) return true;
    NMLISTVIEW nm;
    nm.iItem = row;
    nm.uOldState = oldState;
    nm.uNewState = newState;
    nm.uChanged = LVIF_STATE;
    nm.lParam = static_cast<LPARAM>(lv.rows[static_cast<size_t>(row)].data);
    // Any nonzero answer refuses the change, and the row keeps its old state.
    if (notifyParent(lv, nm.hdr, LVN_ITEMCHANGING) != 0) return false;
    // A handler of the first notification may have changed the rows.
    if (row >= static_cast<int>(lv.rows.size())) return false;
    // Indexes the rows anew instead of keeping a reference from before the notification, since a
    // handler that adds or removes rows could move them in memory.
    lv.rows[static_cast<size_t>(row)].state = newState;
    changed(lv, Change::Selection);
    NMLISTVIEW done;
    done.iItem = row;
    done.uOldState = oldState;
    done.uNewState = newState;
    done.uChanged = LVIF_STATE;
    // Reuses the value read at the start, so both notifications carry the same row data even if a
    // handler changed it in between.
    done.lParam = nm.lParam;
    notifyParent(lv, done.hdr, LVN_ITEMCHANGED);
    return true;
}

}  // namespace

// Only bits in the mask change: the new state is (old & ~mask) | (state & mask). With old 0b11,
// mask 0b10 and state 0, the result is 0b01. Row -1 means all rows; any other row outside the list
// gives false.
bool setRowState(WindowState& lv, int row, UINT state, UINT mask) {
    if (row == -1) {
        // Every row at once: one notification for the whole list, as the platform sends it.
        bool any = false;
        // Collects the old states of the rows that really change. Clearing bit 0b10 in rows 0b01
        // and 0b11 changes only the second, so the union is 0b11 and the masked old state sent is
        // 0b10. This path sends no LVN_ITEMCHANGING, so handlers cannot refuse it.
        UINT oldUnion = 0;
        for (auto& r : lv.rows) {
            UINT next = (r.state & ~mask) | (state & mask);
            if (next != r.state) {
                oldUnion |= r.state;
                r.state = next;
                any = true;
            }
        }
        if (any) {
            changed(lv, Change::Selection);
            NMLISTVIEW nm;
            nm.iItem = -1;
            nm.uOldState = oldUnion & mask;
            nm.uNewState = state & mask;
            nm.uChanged = LVIF_STATE;
            notifyParent(lv, nm.hdr, LVN_ITEMCHANGED);
        }
        return true;
    }
    if (row < 0 || row >= static_cast<int>(lv.rows.size())) return false;
    const bool selecting = (mask & LVIS_SELECTED) && (state & LVIS_SELECTED);
    const bool focusing = (mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED);
    // In a single-selection list the other rows lose their selection first, each with its own
    // notifications. Handlers therefore see the old row go before the new one arrives.
    if (selecting && lv.hasStyle(kStyleSingleSel)) {
        for (int i = 0; i < static_cast<int>(lv.rows.size()); ++i) {
            if (i != row && (lv.rows[static_cast<size_t>(i)].state & LVIS_SELECTED)) {
                changeRow(lv, i, lv.rows[static_cast<size_t>(i)].state & ~LVIS_SELECTED);
            }
        }
    }
    // At most one row is meant to have the focus, also in lists that allow several selected rows,
    // so this does not depend on the list's style.
    if (focusing) {
        for (int i = 0; i < static_cast<int>(lv.rows.size()); ++i) {
            if (i != row && (lv.rows[static_cast<size_t>(i)].state & LVIS_FOCUSED)) {
                changeRow(lv, i, lv.rows[static_cast<size_t>(i)].state & ~LVIS_FOCUSED);
            }
        }
    }
    // The notifications above run handlers that may have removed rows, so the index needs a second
    // check before use.
    if (row >= static_cast<int>(lv.rows.size())) return false;
    UINT current = lv.rows[static_cast<size_t>(row)].state;
    changeRow(lv, row, (current & ~mask) | (state & mask));
    if (selecting) lv.selectionMark = row;
    return true;
}

// Both program calls and the Delete and Backspace handling come through here. The text is stored
// without comparing it with the old one, so an EN_CHANGE handler that sets its own control's text
// again re-enters itself.
void setWindowText(WindowState& window, ZvStringView text) {
    if (window.is(kCtlComboBox) && !window.hasEditField()) {
        // A drop-down list has no edit field: its text is the selected entry.
        for (size_t i = 0; i < window.entries.size(); ++i) {
            // The first entry that matches without regard to case is selected. When none matches,
            // the selection stays as it was.
            if (equalsNoCase(window.entries[i].text, text)) {
                setCurrentEntry(window, static_cast<int>(i));
                return;
            }
        }
        return;
    }
    window.text.assign(text);
    if (window.is(kCtlEdit)) {
        // The old positions may lie beyond the new text, so the caret goes back to the start.
        window.selStart = window.selEnd = 0;
    }
    changed(window, Change::Text);
    if (window.is(kCtlEdit)) {
        notifyCommand(window, EN_UPDATE);
        notifyCommand(window, EN_CHANGE);
    }
}

// Index -1 clears the selection, and lower values count as -1. An index past the end returns false
// and changes nothing. No command notification is sent from here; the key handling sends one
// itself after calling this.
bool setCurrentEntry(WindowState& box, int index) {
    if (index < -1 || index >= static_cast<int>(box.entries.size())) {
        if (index >= 0) return false;
        index = -1;
    }
    box.curSel = index;
    // A single-selection list box keeps the entries' flags in step with curSel. A
    // multiple-selection box works with the flags and the caret instead, so its flags are left
    // alone.
    if (box.is(kCtlListBox) && !box.hasStyle(kStyleMultiSel)) {
        for (size_t i = 0; i < box.entries.size(); ++i) {
            box.entries[i].selected = static_cast<int>(i) == index;
        }
        // Clearing the selection leaves the caret in place, so it does not become -1 here.
        if (index >= 0) box.caret = index;
    }
    // A combo box with an edit field shows the chosen entry as its text; clearing the selection
    // empties the field.
    if (box.hasEditField()) {
        box.text = index >= 0 ? box.entries[static_cast<size_t>(index)].text : ZvString();
        changed(box, Change::Text);
    }
    changed(box, Change::Selection);
    return true;
}

// Does nothing when the list is already in the wanted state, so opening and closing notifications
// alternate.
void setDropped(WindowState& combo, bool open) {
    if (combo.dropped == open) return;
    combo.dropped = open;
    changed(combo, Change::DropDown);
    notifyCommand(combo, open ? CBN_DROPDOWN : CBN_CLOSEUP);
}

// Tab order is child order. The search wraps around and, as its last step, tests the starting
// control, so a lone tab stop returns itself. When `from` is null or not a child, it begins at the
// first child going forward or at the last going backward.
WindowState* nextTabStop(WindowState& dialog, WindowState* from, bool forward) {
    const int n = static_cast<int>(dialog.children.size());
    if (n == 0) return nullptr;
    int start = -1;
    for (int i = 0; i < n; ++i) {
        if (dialog.children[static_cast<size_t>(i)].get() == from) start = i;
    }
    for (int step = 1; step <= n; ++step) {
        // The added n keeps the index from going negative, since % keeps the sign in C++. With
        // four children, going back from 0 gives (-1 % 4 + 4) % 4 = 3.
        int i = start < 0 ? (forward ? step - 1 : n - step)
                          : ((start + (forward ? step : -step)) % n + n) % n;
        WindowState* c = dialog.children[static_cast<size_t>(i)].get();
        if (c->enabled && c->visible && c->hasStyle(kStyleTabStop)) return c;
    }
    return nullptr;
}

// Selects the whole text on arrival, so that typing replaces it. SetFocus does not do this; it
// leaves the selection as it was.
void focusAsDialogKey(WindowState& control) {
    setFocusWindow(&control);
    if (control.is(kCtlEdit) || control.hasEditField()) {
        control.selStart = 0;
        control.selEnd = static_cast<int>(control.text.size());
        changed(control, Change::Selection);
    }
}

// Offers the key to the permanent wrappers from the control up to its dialog, and sends it to the
// control only if none of them takes it. The model's own wrappers are not asked.
void deliverKeyDown(WindowState& target, UINT virtualKey) {
    MSG msg;
    msg.hwnd = &target;
    msg.message = WM_KEYDOWN;
    msg.wParam = virtualKey;
    for (WindowState* w = &target; w != nullptr; w = w->parent) {
        if (w->permanent != nullptr && w->permanent->PreTranslateMessage(&msg)) return;
        // A PreTranslateMessage that returned false may still have closed the dialog. This check
        // must come before the loop step, which reads w->parent.
        if (!isLive(&target)) return;
    }
    if (!isLive(&target)) return;
    CWnd::FromHandle(&target)->SendMessage(WM_KEYDOWN, virtualKey, 0);
}

namespace {

void moveListViewFocus(WindowState& lv, int row) {
    if (lv.rows.empty()) return;
    // Clamping lets callers pass one step too far: with five rows, Down on row 4 asks for row 5
    // and stays on 4.
    row = std::clamp(row, 0, static_cast<int>(lv.rows.size()) - 1);
    // Moving with the keys selects only the new row.
    for (int i = 0; i < static_cast<int>(lv.rows.size()) && isLive(&lv); ++i) {
        // Each setRowState call runs handlers, which is why the loop reads the row count and
        // checks the window again on every pass.
        if (i != row && i < static_cast<int>(lv.rows.size()) &&
            (lv.rows[static_cast<size_t>(i)].state & (LVIS_SELECTED | LVIS_FOCUSED))) {
            setRowState(lv, i, 0, LVIS_SELECTED | LVIS_FOCUSED);
        }
    }
    if (isLive(&lv))
        setRowState(lv, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

int focusedRow(const WindowState& lv) {
    for (size_t i = 0; i < lv.rows.size(); ++i) {
        if (lv.rows[i].state & LVIS_FOCUSED) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

void controlKeyDown(WindowState& control, UINT vk) {
    // Help comes before the enabled test, so F1 works on a disabled control too.
    if (vk == VK_F1) {
        HELPINFO info;
        info.iCtrlId = control.id;
        info.hItemHandle = &control;
        CWnd::FromHandle(&control)->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return;
    }
    if (!control.enabled) return;
    // Becomes -1 when the control has no rows or entries; the branches below rely on that to
    // detect an empty control.
    const int last =
        static_cast<int>(control.is(kCtlListView) ? control.rows.size() : control.entries.size()) -
        1;
    switch (control.controlClass) {
        case kCtlListView: {
            NMLVKEYDOWN nm;
            nm.wVKey = static_cast<WORD>(vk);
            notifyParent(control, nm.hdr, LVN_KEYDOWN);
            if (!isLive(&control)) return;
            // Read after the notification, because the handler may have moved the focus. With no
            // focused row it is -1, so both Down and Up lead to row 0.
            int f = focusedRow(control);
            if (vk == VK_DOWN) moveListViewFocus(control, f + 1);
            if (vk == VK_UP) moveListViewFocus(control, f < 0 ? 0 : f - 1);
            if (vk == VK_HOME) moveListViewFocus(control, 0);
            if (vk == VK_END) moveListViewFocus(control, last);
            // IsDialogMessage takes Enter for itself, so this is reached only when the key comes
            // to the list without passing through it.
            if (vk == VK_RETURN) {
                NMHDR hdr;
                notifyParent(control, hdr, NM_RETURN);
            }
            return;
        }
        case kCtlComboBox: {
            if (vk == VK_F4) {
                setDropped(control, !control.dropped);
                return;
            }
            int next = control.curSel;
            if (vk == VK_DOWN) next = std::min(control.curSel + 1, last);
            if (vk == VK_UP) next = std::max(control.curSel - 1, 0);
            if (vk == VK_HOME) next = 0;
            if (vk == VK_END) next = last;
            // An empty list must be ruled out separately: with curSel -1, Up computes max(-2, 0) =
            // 0, which differs from curSel although there is no entry 0. At either end of the list
            // the index stays the same and nothing is sent.
            if (last >= 0 && next != control.curSel) {
                setCurrentEntry(control, next);
                notifyCommand(control, CBN_SELCHANGE);
            }
            return;
        }
        case kCtlListBox: {
            const bool multi = control.hasStyle(kStyleMultiSel);
            if (vk == VK_SPACE && multi && last >= 0) {
                // The caret may lie outside the entries, so it is clamped before use.
                auto& e = control.entries[static_cast<size_t>(std::clamp(control.caret, 0, last))];
                e.selected = !e.selected;
                changed(control, Change::Selection);
                notifyCommand(control, LBN_SELCHANGE);
                return;
            }
            // With multiple selection the arrows move the caret and Space toggles the entry under
            // it. With single selection they move the selection itself.
            int base = multi ? control.caret : control.curSel;
            int next = base;
            if (vk == VK_DOWN) next = std::min(base + 1, last);
            if (vk == VK_UP) next = std::max(base - 1, 0);
            if (vk == VK_HOME) next = 0;
            if (vk == VK_END) next = last;
            if (last < 0 || next == base) return;
            // Moving the caret alone selects nothing, so LBN_SELCHANGE is not sent here.
            if (multi) {
                control.caret = next;
                changed(control, Change::Selection);
            } else {
                setCurrentEntry(control, next);
                notifyCommand(control, LBN_SELCHANGE);
            }
            return;
        }
        case kCtlButton:
            if (vk == VK_SPACE) notifyCommand(control, BN_CLICKED);
            return;
        case kCtlEdit: {
            if (control.readOnly || (vk != VK_DELETE && vk != VK_BACK)) return;
            // The selection may be stored with its end before its start, or reach past the text,
            // so both ends are ordered and limited first.
            int a = std::clamp(std::min(control.selStart, control.selEnd), 0,
                               static_cast<int>(control.text.size()));
            int b = std::clamp(std::max(control.selStart, control.selEnd), 0,
                               static_cast<int>(control.text.size()));
            // Without a selection the range grows by one unit. In "abcd" with the caret at 2,
            // Backspace takes the range 1 to 2 and removes "b", while Delete takes 2 to 3 and
            // removes "c".
            if (a == b) {
                if (vk == VK_BACK && a > 0) --a;
                if (vk == VK_DELETE && b < static_cast<int>(control.text.size())) ++b;
            }
            // Backspace at the start or Delete at the end has nothing to remove and sends no
            // notification.
            if (a == b) return;
            ZvString t = control.text;
            t.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
            setWindowText(control, t);
            // Must follow setWindowText, which moves the caret of an edit control to 0.
            control.selStart = control.selEnd = a;
            return;
        }
        default:
            return;
    }
}

// Keeps text on one line for output: control characters, line breaks and tabs included, become
// question marks, so "A", newline, "B" gives "A?B".
std::string printable(ZvStringView text) {
    ZvString clean(text);
    for (auto& c : clean) {
        if (c < 0x20 || c == 0x7F) c = u'?';
    }
    return zv::toUtf8(clean);
}

}  // namespace zv::dlg

using zv::dlg::WindowState;

// --- CWnd ---------------------------------------------------------------------------------

CWnd::CWnd() = default;

// A wrapper can refer to a window without being its permanent one, so the link is cleared only if
// it points to this object.
CWnd::~CWnd() {
    if (m_hWnd != nullptr && m_hWnd->permanent == this) m_hWnd->permanent = nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd) { return hWnd == nullptr ? nullptr : hWnd->wrapper(); }

CWnd* CWnd::FromHandlePermanent(HWND hWnd) { return hWnd == nullptr ? nullptr : hWnd->permanent; }

// Links both directions together, and Detach undoes both. A refused call changes nothing.
BOOL CWnd::Attach(HWND hWnd) {
    if (hWnd == nullptr || m_hWnd != nullptr || hWnd->permanent != nullptr) return FALSE;
    m_hWnd = hWnd;
    hWnd->permanent = this;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (h != nullptr && h->permanent == this) h->permanent = nullptr;
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (pParent == nullptr || pParent->m_hWnd == nullptr) return FALSE;
    // An unknown control id yields a null child, which Attach refuses, so the result is FALSE.
    return Attach(pParent->m_hWnd->child(static_cast<int>(nID)));
}

int CWnd::GetDlgCtrlID() const { return m_hWnd != nullptr ? m_hWnd->id : 0; }

CWnd* CWnd::GetParent() const { return m_hWnd != nullptr ? FromHandle(m_hWnd->parent) : nullptr; }

// Null both when there is no main window and when the main window is not a frame.
CFrameWnd* CWnd::GetTopLevelFrame() const { return dynamic_cast<CFrameWnd*>(AfxGetMainWnd()); }

CWnd* CWnd::GetDlgItem(int nID) const {
    if (m_hWnd == nullptr) return nullptr;
    return FromHandle(m_hWnd->child(nID));
}

DWORD CWnd::GetStyle() const { return m_hWnd != nullptr ? m_hWnd->style : 0; }

void CWnd::SetWindowText(const ZvChar* text) {
    if (m_hWnd == nullptr) return;
    zv::dlg::setWindowText(*m_hWnd, text != nullptr ? ZvStringView(text) : ZvStringView());
}

// A drop-down list has no text of its own, so its selected entry is read instead, and nothing
// selected gives an empty text. The result counts 16-bit units.
int CWnd::GetWindowText(ZvString& text) const {
    text.clear();
    if (m_hWnd == nullptr) return 0;
    if (m_hWnd->is(kCtlComboBox) && !m_hWnd->hasEditField()) {
        if (m_hWnd->curSel >= 0) text = m_hWnd->entries[static_cast<size_t>(m_hWnd->curSel)].text;
    } else {
        text = m_hWnd->text;
    }
    return static_cast<int>(text.size());
}

int CWnd::GetWindowTextLength() const {
    ZvString t;
    return GetWindowText(t);
}

void CWnd::SetDlgItemText(int nID, const ZvChar* text) {
    if (CWnd* w = GetDlgItem(nID)) w->SetWindowText(text);
}

int CWnd::GetDlgItemText(int nID, ZvString& text) const {
    text.clear();
    if (CWnd* w = GetDlgItem(nID)) return w->GetWindowText(text);
    return 0;
}

// The same bits print differently by sign: 0xFFFFFFFF becomes "-1" when signed and "4294967295"
// otherwise.
void CWnd::SetDlgItemInt(int nID, UINT value, BOOL bSigned) {
    std::string s = bSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    SetDlgItemText(nID, zv::u(s).c_str());
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* translated, BOOL bSigned) const {
    // Set before any test, so every early return below reports failure.
    if (translated != nullptr) *translated = FALSE;
    ZvString t;
    if (GetDlgItem(nID) == nullptr) return 0;
    GetDlgItemText(nID, t);
    std::string s = zv::toUtf8(t);
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t");
    if (b == std::string::npos) return 0;
    s = s.substr(b, e - b + 1);
    size_t i = 0;
    bool negative = false;
    // A sign counts only for signed reading. "-5" read as unsigned fails at the digit test.
    if (bSigned && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        i = 1;
    }
    if (i >= s.size()) return 0;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return 0;
        v = v * 10 + static_cast<uint64_t>(s[i] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow on long input. The signed
        // limit is one above the largest int to let -2147483648 through; the test after the loop
        // then refuses 2147483648 without a minus.
        if (v > (bSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
    }
    if (bSigned && !negative && v > 0x7FFFFFFFull) return 0;
    if (translated != nullptr) *translated = TRUE;
    // Negates in 64 bits because the magnitude 2147483648 does not fit in an int. "-5" returns
    // 0xFFFFFFFB, which the caller casts back to int.
    return negative ? static_cast<UINT>(-static_cast<int64_t>(v)) : static_cast<UINT>(v);
}

// Reports to the backend only on a real change. The focus is not moved, even if this window has
// it.
BOOL CWnd::EnableWindow(BOOL bEnable) {
    if (m_hWnd == nullptr) return FALSE;
    BOOL wasDisabled = m_hWnd->enabled ? FALSE : TRUE;
    bool enable = bEnable != FALSE;
    if (m_hWnd->enabled != enable) {
        m_hWnd->enabled = enable;
        zv::dlg::changed(*m_hWnd, zv::dlg::Change::Enabled);
    }
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_hWnd != nullptr && m_hWnd->enabled ? TRUE : FALSE; }

// Any command other than SW_HIDE shows the window. The result is the window's own flag and ignores
// its parents, unlike IsWindowVisible.
BOOL CWnd::ShowWindow(int nCmdShow) {
    if (m_hWnd == nullptr) return FALSE;
    BOOL wasVisible = m_hWnd->visible ? TRUE : FALSE;
    bool show = nCmdShow != SW_HIDE;
    if (m_hWnd->visible != show) {
        m_hWnd->visible = show;
        zv::dlg::changed(*m_hWnd, zv::dlg::Change::Visible);
    }
    return wasVisible;
}

// A control counts as visible only if its parents are visible too, so the answer can be FALSE
// although its own flag is set.
BOOL CWnd::IsWindowVisible() const {
    for (const WindowState* w = m_hWnd; w != nullptr; w = w->parent) {
        if (!w->visible) return FALSE;
    }
    return m_hWnd != nullptr ? TRUE : FALSE;
}

void CWnd::GetWindowRect(RECT* rect) const {
    if (rect == nullptr) return;
    *rect = m_hWnd != nullptr ? static_cast<RECT>(m_hWnd->rect) : RECT{};
}

void CWnd::GetClientRect(RECT* rect) const {
    if (rect == nullptr) return;
    if (m_hWnd == nullptr) {
        *rect = RECT{};
        return;
    }
    *rect = RECT{0, 0, m_hWnd->rect.Width(), m_hWnd->rect.Height()};
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    if (m_hWnd == nullptr) return;
    CRect r(x, y, x + nWidth, y + nHeight);
    // An unchanged rectangle is not reported, so repeating the same layout costs the backend
    // nothing.
    if (r == m_hWnd->rect) return;
    m_hWnd->rect = r;
    zv::dlg::changed(*m_hWnd, zv::dlg::Change::Layout);
}

void CWnd::MoveWindow(const RECT* rect, BOOL bRepaint) {
    if (rect == nullptr) return;
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, bRepaint);
}

// The previous window is looked up before the change, since afterwards it could no longer be
// found. A wrapper without a window leaves the focus where it is.
CWnd* CWnd::SetFocus() {
    CWnd* before = FromHandle(zv::dlg::focusWindow());
    if (m_hWnd != nullptr) zv::dlg::setFocusWindow(m_hWnd);
    return before;
}

CWnd* CWnd::GetFocus() { return FromHandle(zv::dlg::focusWindow()); }

// Calls the handlers directly, with no queue in between. WindowProc is virtual, so an override in
// a derived class sees each message sent this way.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowProc(message, wParam, lParam);
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* w = GetDlgItem(nID);
    return w != nullptr ? w->SendMessage(message, wParam, lParam) : 0;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::PreTranslateInput(MSG* pMsg) {
    if (pMsg == nullptr) return FALSE;
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return FALSE;
    return IsDialogMessage(pMsg);
}

// Works from the dialog or any of its controls, because both sides are compared by their top
// window. TRUE means the message was consumed, even if no control reacted to it.
BOOL CWnd::IsDialogMessage(MSG* pMsg) {
    using namespace zv::dlg;
    if (pMsg == nullptr || m_hWnd == nullptr || pMsg->hwnd == nullptr) return FALSE;
    WindowState* target = pMsg->hwnd;
    WindowState* dialog = m_hWnd->top();
    if (target->top() != dialog) return FALSE;
    // Other messages have no dialog meaning and go straight to the control.
    if (pMsg->message != WM_KEYDOWN) {
        FromHandle(target)->SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
        return TRUE;
    }
    const UINT vk = static_cast<UINT>(pMsg->wParam);
    CWnd* dlgWnd = dialog->wrapper();
    // A missing button does not stop the command: it is sent with a null handle, so Enter and
    // Escape work in dialogs without such buttons.
    auto sendCommand = [&](int id) {
        WindowState* button = dialog->child(id);
        if (button != nullptr && !button->enabled) return;  // a disabled button takes no key
        dlgWnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                            reinterpret_cast<LPARAM>(button));
    };
    switch (vk) {
        case VK_RETURN: {
            // An open list takes Enter or Escape to close itself, and only the next press reaches
            // the dialog's buttons.
            if (target->is(kCtlComboBox) && target->dropped) {
                setDropped(*target, false);
                return TRUE;
            }
            // A focused button takes Enter ahead of the default button.
            if (target->is(kCtlButton) && target != dialog) {
                if (target->enabled) notifyCommand(*target, BN_CLICKED);
                return TRUE;
            }
            // IDOK stands in unless the dialog reports a default button: GetDefID marks one with a
            // nonzero high word and gives its id in the low word.
            int defId = IDOK;
            if (auto* d = dynamic_cast<CDialog*>(dlgWnd);
                d != nullptr && HIWORD(d->GetDefID()) != 0) {
                defId = LOWORD(d->GetDefID());
            }
            sendCommand(defId);
            return TRUE;
        }
        case VK_ESCAPE:
            if (target->is(kCtlComboBox) && target->dropped) {
                setDropped(*target, false);
                return TRUE;
            }
            sendCommand(IDCANCEL);
            return TRUE;
        case VK_TAB: {
            // With the dialog itself as target there is no starting control, so the search begins
            // at the first child.
            WindowState* next = nextTabStop(*dialog, target == dialog ? nullptr : target, true);
            if (next != nullptr) focusAsDialogKey(*next);
            return TRUE;
        }
        default:
            FromHandle(target)->SendMessage(WM_KEYDOWN, vk, pMsg->lParam);
            return TRUE;
    }
}

// TRUE moves data from the controls to the members, FALSE the other way. A failed check leaves
// DoDataExchange through the exception, so members exchanged before it keep their new values.
// Other exceptions pass on to the caller.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::OnHelpInfo(HELPINFO*) { return FALSE; }

BOOL CWnd::DestroyWindow() { return FALSE; }

// Finds a handler by message and, for commands and notifications, also by code and id. For
// WM_NOTIFY both come from the header, not from wParam.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    UINT code = 0;
    UINT id = 0;
    if (message == WM_COMMAND) {
        code = HIWORD(wParam);
        id = LOWORD(wParam);
    } else if (message == WM_NOTIFY) {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr == nullptr) return FALSE;
        code = hdr->code;
        id = static_cast<UINT>(hdr->idFrom);
    }
    // Goes from the most derived class to its bases, so a derived handler takes precedence over a
    // base handler for the same message.
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nMessage != 0; ++e) {
            if (e->nMessage != message) continue;
            if (message == WM_COMMAND || message == WM_NOTIFY) {
                // An entry covers a range of ids with both ends included; a single control has
                // equal ends.
                if (e->nCode != code || id < e->nID || id > e->nLastID) continue;
            }
            zv::dlg::MsgCall call{message, wParam, lParam, 0};
            // A handler that returns false has declined the message, and the search goes on with
            // later entries and base maps.
            if (e->pfn(this, call)) {
                if (pResult != nullptr) *pResult = call.result;
                return TRUE;
            }
        }
    }
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, &result)) return result;
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    using namespace zv::dlg;
    WindowState* w = m_hWnd;
    if (w == nullptr) return 0;
    switch (message) {
        case WM_KEYDOWN:
            // A dialog has no key handling of its own; only controls react here.
            if (!w->isDialog()) controlKeyDown(*w, static_cast<UINT>(wParam));
            return 0;
        case WM_HELP:
            // Help goes up to the dialog when the control does not take it.
            if (w->parent != nullptr && w->parent->wrapper() != nullptr) {
                // Parameters pass unchanged, so the dialog's handler still finds the control that
                // asked for help in the HELPINFO.
                return w->parent->wrapper()->SendMessage(WM_HELP, wParam, lParam);
            }
            return 0;
        case WM_CLOSE:
            // Closing acts like the Cancel button, so one handler serves both. The command is sent
            // even if the dialog has no such button.
            if (w->isDialog()) {
                WindowState* cancel = w->child(IDCANCEL);
                SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                            reinterpret_cast<LPARAM>(cancel));
            }
            return 0;
        // A negative start drops the selection and leaves the caret at its end. Otherwise a
        // negative end means the end of the text: with five characters, (0, -1) selects 0 to 5 and
        // (2, 9) selects 2 to 5.
        case EM_SETSEL: {
            int len = static_cast<int>(w->text.size());
            int a = static_cast<int>(static_cast<intptr_t>(wParam));
            int b = static_cast<int>(lParam);
            if (a < 0) {
                w->selStart = w->selEnd = std::clamp(w->selEnd, 0, len);
            } else {
                if (b < 0 || b > len) b = len;
                w->selStart = std::min(a, len);
                w->selEnd = b;
            }
            changed(*w, Change::Selection);
            return 0;
        }
        case EM_GETSEL:
            // The start is in the low word and the end in the high word: 2 to 5 gives 0x00050002.
            return static_cast<LRESULT>(
                MAKEWPARAM(static_cast<WORD>(w->selStart), static_cast<WORD>(w->selEnd)));
        case EM_SCROLLCARET:
            return TRUE;
        case EM_LIMITTEXT:
            // Zero asks for the largest limit instead of forbidding input.
            w->limit = wParam == 0 ? 0x7FFFFFFEu : static_cast<UINT>(wParam);
            return 0;
        default:
            return 0;
    }
}

// --- the application ------------------------------------------------------------------------

namespace {
// Stands in while no application is set, so AfxGetApp does not return null.
CWinApp g_defaultApp;
CWinApp* g_app = nullptr;
}  // namespace

CWinApp* AfxGetApp() { return g_app != nullptr ? g_app : &g_defaultApp; }

// Stores the pointer without taking ownership, so the object must live as long as it is set. Null
// brings the default application back.
void AfxSetApp(CWinApp* app) { g_app = app; }

// Asks the current application on each call. The main window belongs to that object, so setting
// another application also changes the answer.
CWnd* AfxGetMainWnd() { return AfxGetApp()->m_pMainWnd; }
