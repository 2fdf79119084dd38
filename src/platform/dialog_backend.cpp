// The active dialog backend, and the user's actions on a running dialog: each does what the
// platform does when a user clicks, types, chooses, selects or presses a key.
#include "platform/dialog_backend.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/dialog_internal.h"
#include "platform/headless.h"

namespace zv::dlg {

namespace {

// User actions are played on a running dialog by changing its WindowState tree and then sending
// the notifications a real action would cause. An action first finds its control, then checks that
// its class, state and arguments allow the action, and throws UserActionError before touching
// anything if they do not. Focus usually moves next, then the state changes, and notifications
// come last so that handlers read the new state. Handlers may take windows down, which is why
// liveness is tested between some notifications. The same tree is also rendered as text for
// reading. The pointer below selects the backend that DoModal runs; null stands for the built-in
// headless one.
DialogBackend* g_backend = nullptr;

DialogBackend& defaultBackend() {
    static HeadlessBackend backend(nullptr, nullptr);
    return backend;
}

std::string idText(int id) { return id == -1 ? std::string("-") : std::to_string(id); }

// Turns "entry" into "entries" and "row" into "rows"; it covers just the nouns used in these
// messages.
std::string plural(const std::string& word) {
    return word.ends_with("y") ? word.substr(0, word.size() - 1) + "ies" : word + "s";
}

// Being noreturn lets functions such as entryByText end in a call to it without returning a value.
[[noreturn]] void fail(const std::string& what) { throw UserActionError(what); }

void requireRunning(const CDialog& dialog) {
    if (!dialog.IsRunning())
        fail("dialog " + std::to_string(dialog.GetTemplateID()) + " is not open");
}

// A control the user can reach: enabled, shown, in a shown dialog.
void requireUsable(const CDialog& dialog, const WindowState& w) {
    // The dialog's handle is used unchecked, so the caller must have established that the dialog
    // is running; controlOf does that.
    if (!dialog.m_hWnd->visible) {
        fail("dialog " + std::to_string(dialog.GetTemplateID()) + " is hidden");
    }
    if (!w.visible) fail("control " + idText(w.id) + " is hidden");
    if (!w.enabled) fail("control " + idText(w.id) + " is disabled");
}

// Passes when the control is one of `classes`. `wanted` serves the message alone and may name just
// one of several accepted classes.
void requireClass(const WindowState& w, std::initializer_list<ZvControlClass> classes,
                  const char* wanted) {
    for (ZvControlClass c : classes) {
        if (w.is(c)) return;
    }
    const std::string actual = controlClassName(w.controlClass);
    const char* article =
        std::string_view("aeiou").find(actual[0]) != std::string_view::npos ? "an" : "a";
    fail("control " + idText(w.id) + " is " + article + " " + actual + ", not a " + wanted);
}

// With three entries, index 3 fails with "has no entry 3 (3 entries)"; with a single one the count
// reads "(1 entry)".
void requireIndex(const WindowState& w, int index, size_t count, const char* what) {
    if (index < 0 || static_cast<size_t>(index) >= count) {
        fail(std::string(controlClassName(w.controlClass)) + " " + idText(w.id) + " has no " +
             what + " " + std::to_string(index) + " (" + std::to_string(count) + " " +
             (count == 1 ? std::string(what) : plural(what)) + ")");
    }
}

}  // namespace

DialogBackend& dialogBackend() { return g_backend != nullptr ? *g_backend : defaultBackend(); }

// The backend is not owned and must stay alive while it is set. The previous pointer is returned
// so that a caller can put it back; null restores the default backend.
DialogBackend* setDialogBackend(DialogBackend* backend) {
    DialogBackend* previous = g_backend;
    g_backend = backend;
    return previous;
}

// Does not test whether the control is enabled or shown; actions call requireUsable for that.
WindowState& controlOf(CDialog& dialog, int id) {
    requireRunning(dialog);
    WindowState* w = dialog.m_hWnd->child(id);
    if (w == nullptr) {
        fail("dialog " + std::to_string(dialog.GetTemplateID()) + " has no control " +
             std::to_string(id));
    }
    return *w;
}

void userClick(CDialog& dialog, int id) {
    requireRunning(dialog);
    // OK and Cancel work even in a dialog without such buttons, as plain commands. The running
    // check above is needed because the handle is used here before controlOf is reached.
    if (dialog.m_hWnd->child(id) == nullptr && (id == IDOK || id == IDCANCEL)) {
        userCommand(dialog, id);
        return;
    }
    WindowState& w = controlOf(dialog, id);
    requireClass(w, {kCtlButton}, "button");
    requireUsable(dialog, w);
    // The focus moves before the command goes out, so a click handler already finds it on the
    // button.
    setFocusWindow(&w);
    notifyCommand(w, BN_CLICKED);
}

// The text replaces the whole content instead of being inserted at the caret. With a limit of 5,
// typing "abcdefg" stores "abcde" and leaves an empty selection at position 5.
void userType(CDialog& dialog, int id, ZvStringView text) {
    WindowState& w = controlOf(dialog, id);
    requireClass(w, {kCtlEdit, kCtlComboBox}, "edit");
    if (w.is(kCtlComboBox) && !w.hasEditField()) {
        fail("combo box " + idText(id) + " has no edit field: choose an entry instead");
    }
    requireUsable(dialog, w);
    if (w.readOnly) fail("control " + idText(id) + " is read-only");
    setFocusWindow(&w);
    ZvStringView typed = text;
    bool cut = false;
    if (typed.size() > w.limit) {
        typed = typed.substr(0, w.limit);
        cut = true;
    }
    if (w.is(kCtlEdit)) {
        setWindowText(w, typed);
        w.selStart = w.selEnd = static_cast<int>(typed.size());
        // Sent after the shortened text is in place. A combo box cuts in the same way but sends no
        // such notice.
        if (cut) notifyCommand(w, EN_MAXTEXT);
    } else {
        // The combo box path stores the text and reports the change itself, then sends its two
        // edit notifications in this order.
        w.text.assign(typed);
        w.selStart = w.selEnd = static_cast<int>(typed.size());
        changed(w, Change::Text);
        notifyCommand(w, CBN_EDITUPDATE);
        notifyCommand(w, CBN_EDITCHANGE);
    }
}

void userChoose(CDialog& dialog, int id, int index) {
    WindowState& w = controlOf(dialog, id);
    requireClass(w, {kCtlComboBox, kCtlListBox}, "combo box");
    // A multiple-selection list keeps a flag per entry, so choosing one current entry does not
    // describe it.
    if (w.is(kCtlListBox) && w.hasStyle(kStyleMultiSel)) {
        fail("list box " + idText(id) + " takes several entries: select them instead");
    }
    requireUsable(dialog, w);
    requireIndex(w, index, w.entries.size(), "entry");
    setFocusWindow(&w);
    if (w.is(kCtlListBox)) {
        setCurrentEntry(w, index);
        notifyCommand(w, LBN_SELCHANGE);
        return;
    }
    // An open list is closed before the selection changes, so the selection handler sees it
    // closed.
    if (w.dropped) setDropped(w, false);
    setCurrentEntry(w, index);
    notifyCommand(w, CBN_SELCHANGE);
    // The handler of the first notification may have taken the window down.
    if (isLive(&w)) notifyCommand(w, CBN_SELENDOK);
}

// An exact match anywhere beats a match that ignores case: with entries "abc" and "ABC", the text
// "ABC" gives 1, not 0. Among equal entries the first is returned. This is only a lookup, so it
// also works on a disabled or hidden control.
int entryByText(CDialog& dialog, int id, ZvStringView text) {
    WindowState& w = controlOf(dialog, id);
    requireClass(w, {kCtlComboBox, kCtlListBox}, "combo box");
    for (size_t i = 0; i < w.entries.size(); ++i) {
        if (w.entries[i].text == text) return static_cast<int>(i);
    }
    for (size_t i = 0; i < w.entries.size(); ++i) {
        if (equalsNoCase(w.entries[i].text, text)) return static_cast<int>(i);
    }
    fail(std::string(controlClassName(w.controlClass)) + " " + idText(id) + " has no entry \"" +
         printable(text) + "\"");
}

// `rows` lists the entries in the order they are clicked and replaces the earlier selection. All
// indexes are checked before anything changes, so a bad one leaves the control untouched.
void userSelect(CDialog& dialog, int id, std::span<const int> rows) {
    WindowState& w = controlOf(dialog, id);
    requireClass(w, {kCtlListView, kCtlListBox}, "list view");
    requireUsable(dialog, w);
    const size_t count = w.is(kCtlListView) ? w.rows.size() : w.entries.size();
    // The set drops duplicates, so clicking row 2 twice still counts as one row for a
    // single-selection control.
    std::set<int> wanted;
    for (int r : rows) {
        requireIndex(w, r, count, w.is(kCtlListView) ? "row" : "entry");
        wanted.insert(r);
    }
    const bool single =
        w.is(kCtlListView) ? w.hasStyle(kStyleSingleSel) : !w.hasStyle(kStyleMultiSel);
    if (single && wanted.size() > 1) {
        fail(std::string(controlClassName(w.controlClass)) + " " + idText(id) +
             " takes one selected row at a time");
    }
    setFocusWindow(&w);
    if (w.is(kCtlListBox)) {
        if (single) {
            // No rows means no selection, written as entry -1.
            setCurrentEntry(w, rows.empty() ? -1 : rows.back());
        } else {
            for (size_t i = 0; i < w.entries.size(); ++i) {
                w.entries[i].selected = wanted.count(static_cast<int>(i)) != 0;
            }
            // The caret follows the last click, and stays where it was when the selection is
            // merely cleared.
            if (!rows.empty()) w.caret = rows.back();
            changed(w, Change::Selection);
        }
        notifyCommand(w, LBN_SELCHANGE);
        return;
    }
    // List view: rows leave the selection first, then the chosen ones join it; the last one
    // clicked gets the focus mark.
    // Each row changes once: a row that loses the selection loses the focus mark with it
    // when the focus moves elsewhere.
    const UINT leave = rows.empty() ? LVIS_SELECTED : (LVIS_SELECTED | LVIS_FOCUSED);
    for (int i = 0; i < static_cast<int>(w.rows.size()); ++i) {
        if (wanted.count(i) == 0 && (w.rows[static_cast<size_t>(i)].state & leave)) {
            setRowState(w, i, 0, leave);
        }
    }
    // For rows 1 and 3, row 1 becomes selected without the focus mark and row 3 gets both. The
    // mask names both flags, so an old focus mark on row 1 is removed in the same change.
    constexpr UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    for (size_t k = 0; k < rows.size(); ++k) {
        int r = rows[k];
        // The indexes were checked before any state changed; a row that has gone since then is
        // skipped.
        if (r >= static_cast<int>(w.rows.size())) continue;
        setRowState(w, r, k + 1 == rows.size() ? both : LVIS_SELECTED, both);
    }
    NMITEMACTIVATE nm;
    // An empty selection is reported as a click on no row, -1.
    nm.iItem = rows.empty() ? -1 : rows.back();
    notifyParent(w, nm.hdr, NM_CLICK);
}

void userDoubleClick(CDialog& dialog, int id, int row) {
    WindowState& w = controlOf(dialog, id);
    requireClass(w, {kCtlListView, kCtlListBox}, "list view");
    requireUsable(dialog, w);
    if (w.is(kCtlListView)) {
        const int rows[] = {row};
        // The first click of the pair runs in full, including its index check and NM_CLICK, before
        // NM_DBLCLK follows. Its handlers may remove the window, so liveness is tested before
        // going on.
        userSelect(dialog, id, rows);
        if (!isLive(&w)) return;
        NMITEMACTIVATE nm;
        nm.iItem = row;
        notifyParent(w, nm.hdr, NM_DBLCLK);
        return;
    }
    requireIndex(w, row, w.entries.size(), "entry");
    setFocusWindow(&w);
    // In a multiple-selection list the row joins the selection and the other entries keep theirs;
    // otherwise it becomes the one current entry.
    if (w.hasStyle(kStyleMultiSel)) {
        w.entries[static_cast<size_t>(row)].selected = true;
        w.caret = row;
        changed(w, Change::Selection);
    } else {
        setCurrentEntry(w, row);
    }
    notifyCommand(w, LBN_SELCHANGE);
    if (isLive(&w)) notifyCommand(w, LBN_DBLCLK);
}

// Id 0 means no particular control: the key goes to the focused window if that belongs to this
// dialog, and otherwise to the dialog window itself. The test on the top window keeps keys from
// reaching another dialog that holds the focus.
void userKey(CDialog& dialog, int id, UINT virtualKey) {
    requireRunning(dialog);
    WindowState* target = nullptr;
    if (id != 0) {
        WindowState& w = controlOf(dialog, id);
        requireUsable(dialog, w);
        setFocusWindow(&w);
        target = &w;
    } else {
        WindowState* focus = focusWindow();
        target = focus != nullptr && focus->top() == dialog.m_hWnd ? focus : dialog.m_hWnd;
    }
    deliverKeyDown(*target, virtualKey);
}

void userFocus(CDialog& dialog, int id) {
    WindowState& w = controlOf(dialog, id);
    requireUsable(dialog, w);
    // Goes through the same call as GotoDlgCtrl, so the control is entered as if by a dialog key,
    // unlike the plain focus change a click makes.
    focusAsDialogKey(w);
}

void userDropDown(CDialog& dialog, int id, bool open) {
    WindowState& w = controlOf(dialog, id);
    requireClass(w, {kCtlComboBox}, "combo box");
    requireUsable(dialog, w);
    setFocusWindow(&w);
    setDropped(w, open);
}

// Sends the command without moving the focus. A control with this id must be usable, but it may
// also be missing; the handler then receives a null control in the message.
void userCommand(CDialog& dialog, int id) {
    requireRunning(dialog);
    WindowState* button = dialog.m_hWnd->child(id);
    if (button != nullptr) requireUsable(dialog, *button);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
}

// The dialog may narrow the size through WM_GETMINMAXINFO; the limits set beforehand apply if it
// does not answer. The size returned is the one in force afterwards, which can differ from the one
// requested.
SIZE userResize(CDialog& dialog, int cx, int cy) {
    requireRunning(dialog);
    if (cx <= 0 || cy <= 0) fail("a dialog's size must be positive");
    MINMAXINFO info;
    info.ptMinTrackSize = POINT{1, 1};
    info.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
    dialog.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // std::clamp needs a lower bound no greater than the upper one, so a maximum below the minimum
    // is raised to it. With minimum 300, maximum 200 and a request for 250, the result is 300.
    cx = std::clamp<LONG>(cx, info.ptMinTrackSize.x,
                          std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
    cy = std::clamp<LONG>(cy, info.ptMinTrackSize.y,
                          std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
    WindowState& top = *dialog.m_hWnd;
    // A request that ends at the present size sends nothing. Otherwise the rectangle is updated
    // first, so a WM_SIZE handler that reads it finds the new size.
    if (top.rect.Width() != cx || top.rect.Height() != cy) {
        top.rect = CRect(0, 0, cx, cy);
        changed(top, Change::Layout);
        dialog.SendMessage(
            WM_SIZE, SIZE_RESTORED,
            static_cast<LPARAM>(MAKEWPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy))));
    }
    return SIZE{top.rect.Width(), top.rect.Height()};
}

// Cancels when no more input will come, even if the Cancel button is disabled or hidden. An
// OnCancel that declines to close would leave the loop waiting, so the end is then forced. Does
// nothing on a dialog that is closed or already ended.
void userEndOfInput(CDialog& dialog) {
    if (!dialog.IsRunning() || dialog.IsEnded()) return;
    WindowState* button = dialog.m_hWnd->child(IDCANCEL);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
    if (!dialog.IsEnded()) dialog.EndDialog(IDCANCEL);
}

// Letter case is ignored but the whole name must match: "Esc" is found and "esca" gives nullopt.
// The cast to unsigned char is needed because std::tolower is undefined for negative values.
std::optional<UINT> virtualKeyByName(std::string_view name) {
    std::string n;
    for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, UINT> keys[] = {
        {"enter", VK_RETURN},   {"return", VK_RETURN}, {"delete", VK_DELETE}, {"del", VK_DELETE},
        {"escape", VK_ESCAPE},  {"esc", VK_ESCAPE},    {"tab", VK_TAB},       {"space", VK_SPACE},
        {"f1", VK_F1},          {"f2", VK_F2},         {"f4", VK_F4},         {"up", VK_UP},
        {"down", VK_DOWN},      {"left", VK_LEFT},     {"right", VK_RIGHT},   {"home", VK_HOME},
        {"end", VK_END},        {"pageup", VK_PRIOR},  {"pagedown", VK_NEXT}, {"back", VK_BACK},
        {"backspace", VK_BACK}, {"insert", VK_INSERT},
    };
    for (const auto& [k, vk] : keys) {
        if (n == k) return vk;
    }
    return std::nullopt;
}

namespace {

const char* formatName(int format) {
    switch (format) {
        case LVCFMT_RIGHT:
            return "right";
        case LVCFMT_CENTER:
            return "center";
        default:
            return "left";
    }
}

std::string quoted(ZvStringView text) { return "\"" + printable(text) + "\""; }

}  // namespace

// Writes a line for the dialog and one for each control, with indented lines for entries and rows.
// Flags appear only when they differ from the usual state, which keeps the text short and easy to
// compare. A closed dialog gives a single line, since it has no windows to read.
std::string describeDialog(const CDialog& dialog) {
    if (!dialog.IsRunning())
        return "Dialog " + std::to_string(dialog.GetTemplateID()) + " (closed)\n";
    const WindowState& top = *dialog.m_hWnd;
    const WindowState* focus = focusWindow();
    std::string out = "Dialog " + std::to_string(dialog.GetTemplateID()) + " " + quoted(top.text);
    if (!top.visible) out += " (hidden)";
    out += "\n";
    for (const auto& cp : top.children) {
        const WindowState& w = *cp;
        out += "  " + idText(w.id) + " " + controlClassName(w.controlClass);
        ZvString text;
        // The text is asked of the control's wrapper instead of being read from the window state.
        // FromHandle takes a non-const window, hence the cast.
        CWnd::FromHandle(const_cast<WindowState*>(&w))->GetWindowText(text);
        if (!w.is(kCtlListView) && !w.is(kCtlListBox)) out += " " + quoted(text);
        if (w.is(kCtlComboBox) || w.is(kCtlListBox)) {
            out += " [" + std::to_string(w.entries.size()) + " entr" +
                   (w.entries.size() == 1 ? "y" : "ies");
            // A multiple-selection list has no single current entry to name; its selected entries
            // are starred in the lines below instead.
            if (w.curSel >= 0 && !(w.is(kCtlListBox) && w.hasStyle(kStyleMultiSel))) {
                out += ", entry " + std::to_string(w.curSel) + " selected";
            }
            out += "]";
        }
        if (w.is(kCtlListView)) {
            out += " [" + std::to_string(w.columns.size()) +
                   (w.columns.size() == 1 ? " column, " : " columns, ") +
                   std::to_string(w.rows.size()) + (w.rows.size() == 1 ? " row]" : " rows]");
        }
        if (!w.enabled) out += " (disabled)";
        if (!w.visible) out += " (hidden)";
        if (focus == &w) out += " (focus)";
        if (w.readOnly) out += " (read-only)";
        if (w.check != 0) out += " (checked)";
        if (w.dropped) out += " (drop-down open)";
        if ((w.is(kCtlEdit) || w.hasEditField()) && w.limit != kZvDefaultEditLimit) {
            out += " (limit " + std::to_string(w.limit) + ")";
        }
        out += "\n";
        if (w.is(kCtlComboBox) || w.is(kCtlListBox)) {
            const bool multi = w.is(kCtlListBox) && w.hasStyle(kStyleMultiSel);
            for (size_t i = 0; i < w.entries.size(); ++i) {
                // Entry 2, when selected, comes out as * 2: followed by its quoted text; others
                // have two spaces in place of the star, so the numbers line up.
                bool selected = multi ? w.entries[i].selected : static_cast<int>(i) == w.curSel;
                out += std::string("    ") + (selected ? "* " : "  ") + std::to_string(i) + ": " +
                       quoted(w.entries[i].text) + "\n";
            }
        }
        if (w.is(kCtlListView)) {
            if (!w.columns.empty()) {
                out += "    columns:";
                for (size_t c = 0; c < w.columns.size(); ++c) {
                    out += (c == 0 ? " " : " | ") + quoted(w.columns[c].heading) + " " +
                           std::to_string(w.columns[c].width) + " " +
                           formatName(w.columns[c].format);
                }
                out += "\n";
            }
            for (size_t r = 0; r < w.rows.size(); ++r) {
                out += std::string("    ") + ((w.rows[r].state & LVIS_SELECTED) ? "* " : "  ") +
                       std::to_string(r) + ":";
                // The loop follows the row's own cells, not the column list, so a row with fewer
                // cells than columns simply gives a shorter line.
                for (size_t c = 0; c < w.rows[r].cells.size(); ++c) {
                    out += (c == 0 ? " " : " | ") + quoted(w.rows[r].cells[c]);
                }
                out += "\n";
            }
        }
    }
    return out;
}

}  // namespace zv::dlg
