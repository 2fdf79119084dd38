// The state of the dialog model's windows, as backends read it to show a dialog: one
// WindowState per dialog and per control, created from the template when a dialog runs and
// destroyed when it ends. Only the platform changes it; every change is reported to the
// active backend (dialog_backend.h) so that a windowed front end can reflect it.
#pragma once

#include <memory>
#include <vector>

#include "platform/controls.h"
#include "platform/message.h"
#include "platform/resource_table.h"

class CDialog;

namespace zv::dlg {

// What changed in a window.
enum class Change {
    Created,    // a dialog's windows exist (reported for the dialog)
    Destroyed,  // a dialog's windows go (reported for the dialog, before they are freed)
    Text,
    Enabled,
    Visible,
    Focus,      // reported for the window that gains the focus
    Entries,    // entries of a combo box or list box added, removed or changed
    Selection,  // selection of a combo box, list box or list view
    DropDown,
    Columns,
    Rows,    // rows or cell texts of a list view
    Layout,  // a rectangle
    Style,   // styles or extended styles
    Check,
};

// An entry of a combo box or list box.
struct ListEntry {
    ZvString text;
    DWORD_PTR data = 0;
    bool selected = false;  // list boxes with several selected entries
};

struct ListColumn {
    ZvString heading;
    int format = 0;  // LVCFMT_
    int width = 0;   // pixels
};

struct ListRow {
    std::vector<ZvString> cells;  // one per column (at least one)
    UINT state = 0;               // LVIS_
    DWORD_PTR data = 0;
};

class WindowState {
public:
    // The template's data.
    int id = 0;
    uint32_t controlClass = 0;  // ZvControlClass; 0 for the dialog itself
    uint32_t style = 0;         // ZvControlStyle bits
    CRect rect;                 // dialog units; the dialog's own rectangle starts at 0,0

    ZvString text;  // caption, button or static text, edit text, combo edit field
    bool enabled = true;
    bool visible = true;

    WindowState* parent = nullptr;  // the dialog, for a control
    CDialog* dialog = nullptr;      // the dialog object, for the dialog's own state
    std::vector<std::unique_ptr<WindowState>> children;

    CWnd* permanent = nullptr;  // the wrapper attached to this window, if any
    std::unique_ptr<CWnd> own;  // the model's wrapper, of the control's class

    // Edit boxes (and the edit field of a drop-down combo box).
    UINT limit = kZvDefaultEditLimit;
    int selStart = 0;
    int selEnd = 0;
    bool readOnly = false;
    // Buttons.
    int check = 0;
    // Combo boxes and list boxes.
    std::vector<ListEntry> entries;
    int curSel = -1;
    bool dropped = false;
    int caret = 0;
    int topIndex = 0;
    // List views.
    std::vector<ListColumn> columns;
    std::vector<ListRow> rows;
    DWORD extendedStyle = 0;
    int selectionMark = -1;

    WindowState();
    ~WindowState();
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;

    bool isDialog() const { return controlClass == 0; }
    bool is(ZvControlClass c) const { return controlClass == c; }
    bool hasStyle(uint32_t bit) const { return (style & bit) != 0; }
    // A drop-down combo box has an edit field; a drop-down list has none.
    bool hasEditField() const { return is(kCtlComboBox) && !hasStyle(kStyleDropDownList); }
    // The child control with `id`, or null (the dialog searches its controls).
    WindowState* child(int controlId) const;
    // The dialog this window belongs to (itself for a dialog).
    WindowState* top();
    // The wrapper GetDlgItem returns: the permanent one, else the model's own.
    CWnd* wrapper() const { return permanent != nullptr ? permanent : own.get(); }
};

// The window with the keyboard focus, or null.
WindowState* focusWindow();
// Moves the focus (reported as Change::Focus).
void setFocusWindow(WindowState* window);

// Reports a change to the active backend.
void changed(WindowState& window, Change what);

// The name of a control class for messages and printing: "button", "edit", "combo box",
// "list view", "list box", "static", "group box".
const char* controlClassName(uint32_t controlClass);

}  // namespace zv::dlg
