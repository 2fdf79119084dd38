// The host program's dialogs in a terminal: each modal dialog is drawn as text the way a user
// sees it (caption, rows of controls with their values and enabled state, list views with
// their columns and selected row, list boxes, the status line), then actions are read from the
// host's one input source and run through the headless backend's action syntax; after each
// action the parts of the dialog that changed are drawn again.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog_backend.h"

namespace zv::app {

// One piece of a drawn dialog: a row of controls or the block of a list. `key` names it
// across redraws (the id of its first control), `text` is its lines, each ending in '\n'.
struct DialogPiece {
    std::string key;
    std::string text;
};

// Draws a running dialog as text, top to bottom. Texts from the dialog (which may come from a
// drawing) have control characters replaced by '?'. `markFocus`: the control with the focus
// carries "(focus)".
std::vector<DialogPiece> drawDialog(const CDialog& dialog, bool markFocus = true);
// The whole drawing as one text, framed by the caption line and a closing line.
std::string drawDialogText(const CDialog& dialog);

class TerminalDialogs : public zv::dlg::DialogBackend {
public:
    // Draws the dialog, then reads actions ("Dialog <id>> ") until it ends. Besides the
    // headless actions, `show` draws the whole dialog again. A cancel answer (^C, Escape) is
    // the dialog's Cancel; the end of input cancels the dialog.
    void runModal(CDialog& dialog) override;
};

}  // namespace zv::app
