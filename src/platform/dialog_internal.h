// Shared inner workings of the dialog model's source files (not for other layers).
#pragma once

#include <memory>
#include <string>

#include "platform/dialog_model.h"

namespace zv::dlg {

// Letter case folding of the model's searches and sorting (ASCII and Latin-1 letters).
ZvChar foldCase(ZvChar c);
int compareNoCase(ZvStringView a, ZvStringView b);
bool equalsNoCase(ZvStringView a, ZvStringView b);
bool startsWithNoCase(ZvStringView text, ZvStringView prefix);

// A new wrapper of the right class for a control class.
std::unique_ptr<CWnd> makeWrapper(uint32_t controlClass);

// True when `window` belongs to a running dialog.
bool isLive(const WindowState* window);

// Sends WM_COMMAND with `code` from control `control` to its dialog.
void notifyCommand(WindowState& control, UINT code);
// Sends WM_NOTIFY (header filled in here) from `control` to its dialog; returns the result.
LRESULT notifyParent(WindowState& control, NMHDR& header, UINT code);

// Changes the state bits `mask` of list-view row `row` (-1: every row) to `state`, with
// LVN_ITEMCHANGING and LVN_ITEMCHANGED as the platform sends them for code and user alike.
// A single-selection list view loses its other selected rows first; only one row has the
// focus mark. False for a row out of range.
bool setRowState(WindowState& listView, int row, UINT state, UINT mask);

// Text of a window; EN_UPDATE and EN_CHANGE for an edit box (code and user alike).
void setWindowText(WindowState& window, ZvStringView text);
// Selects entry `index` of a combo box or list box (-1: none) without notifications; a
// drop-down combo's edit field takes the entry's text.
bool setCurrentEntry(WindowState& box, int index);
// Opens or closes a combo box's drop-down list with CBN_DROPDOWN / CBN_CLOSEUP.
void setDropped(WindowState& combo, bool open);

// A key-down as the modal loop handles it: PreTranslateMessage of the control's wrapper and
// of its dialog, then the control's own handling when none of them took it.
void deliverKeyDown(WindowState& target, UINT virtualKey);
// A control's own handling of a key (arrows in lists, space on buttons, F1 to WM_HELP).
void controlKeyDown(WindowState& control, UINT virtualKey);

// The next (or previous) control after `from` that takes the focus with Tab: enabled,
// visible, with the tab-stop style. Null when there is none.
WindowState* nextTabStop(WindowState& dialog, WindowState* from, bool forward);
// Focus as the dialog keys move it: an edit's whole text is selected.
void focusAsDialogKey(WindowState& control);

// Control characters shown as "?", for printing.
std::string printable(ZvStringView text);

}  // namespace zv::dlg
