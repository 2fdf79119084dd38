// The interface between the dialog model and what shows it: a backend runs the modal loop of
// a dialog and reflects the model's changes; the user's actions it receives go back into the
// model through the functions below, which behave as the platform does for a user (focus,
// clicks, typing, choosing, selecting, keys through PreTranslateMessage).
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialog_model.h"

namespace zv::dlg {

// A question with a few commands (a task dialog): what a backend shows and the ids it may
// answer with.
struct TaskDialogView {
    ZvString title;
    ZvString instruction;
    ZvString content;
    struct Command {
        int id;
        ZvString label;
    };
    std::vector<Command> commands;
    int cancelId = IDCANCEL;
};

class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    // Runs the modal loop of `dialog`, whose windows exist and whose OnInitDialog has run,
    // until dialog.IsEnded(). Must end the dialog (for example by cancelling it) when its
    // source of actions is exhausted, so a dialog never waits forever.
    virtual void runModal(CDialog& dialog) = 0;
    // A change of the model (for a windowed backend to redraw).
    virtual void onChange(WindowState& window, Change what) {}
    // Shows a task dialog and returns the chosen id, or nullopt when this backend leaves
    // task dialogs to the caller (the headless backend does).
    virtual std::optional<int> runTaskDialog(const TaskDialogView& view) { return std::nullopt; }
};

// The active backend. Without one set, a headless backend with no input is active: every
// dialog is cancelled at once.
DialogBackend& dialogBackend();
// Sets the active backend (null: the default) and returns the previous one (null when that
// was the default).
DialogBackend* setDialogBackend(DialogBackend* backend);

// Makes a backend active for the life of the scope.
class DialogBackendScope {
public:
    explicit DialogBackendScope(DialogBackend& backend) : m_previous(setDialogBackend(&backend)) {}
    ~DialogBackendScope() { setDialogBackend(m_previous); }
    DialogBackendScope(const DialogBackendScope&) = delete;
    DialogBackendScope& operator=(const DialogBackendScope&) = delete;

private:
    DialogBackend* m_previous;
};

// --- the user's actions ----------------------------------------------------------------
// Each acts on the running dialog `dialog` as a user would. An action a user could not do
// (no such control, a disabled or hidden control, the wrong kind of control, an entry out
// of range) throws UserActionError and changes nothing. Exceptions thrown by the dialog's
// handlers pass through unchanged.

class UserActionError : public std::runtime_error {
public:
    explicit UserActionError(const std::string& what) : std::runtime_error(what) {}
};

// The control `id` of the dialog, or UserActionError.
WindowState& controlOf(CDialog& dialog, int id);

// Clicks a button: focus, then BN_CLICKED (a command id without a control, such as IDOK or
// IDCANCEL, is sent as the command itself).
void userClick(CDialog& dialog, int id);
// Replaces the text of an edit box or a drop-down combo box's edit field as typing would:
// focus, the text cut to the control's limit, EN_UPDATE and EN_CHANGE (CBN_EDITUPDATE and
// CBN_EDITCHANGE for a combo box).
void userType(CDialog& dialog, int id, ZvStringView text);
// Chooses entry `index` of a combo box (focus, the drop-down closed with CBN_CLOSEUP when it
// was open, CBN_SELCHANGE, CBN_SELENDOK) or of a single-selection list box (LBN_SELCHANGE).
void userChoose(CDialog& dialog, int id, int index);
// The index of the entry of a combo box or list box whose text equals `text` (exactly
// first, else letter case ignored), or UserActionError.
int entryByText(CDialog& dialog, int id, ZvStringView text);
// Selects exactly `rows` of a list view (LVN_ITEMCHANGED for each row whose state changes,
// the focus mark on the last row, NM_CLICK) or of a list box (LBN_SELCHANGE). An empty span
// clears the selection.
void userSelect(CDialog& dialog, int id, std::span<const int> rows);
// Double-clicks a row of a list view (selected as by userSelect, then NM_DBLCLK) or an entry
// of a list box (added to the selection, LBN_SELCHANGE, then LBN_DBLCLK).
void userDoubleClick(CDialog& dialog, int id, int row);
// Presses a key with the focus on control `id` (0: wherever the focus is): a WM_KEYDOWN that
// goes through the PreTranslateMessage of the control's wrapper and of the dialog, and when
// nobody handles it, to the control's own key handling.
void userKey(CDialog& dialog, int id, UINT virtualKey);
// Puts the focus on a control, as a user tabbing to it (an edit's text is selected).
void userFocus(CDialog& dialog, int id);
// Opens (CBN_DROPDOWN) or closes (CBN_CLOSEUP) a combo box's drop-down list.
void userDropDown(CDialog& dialog, int id, bool open);
// The command of a standard button (IDOK, IDCANCEL): sent as the platform sends it for Enter,
// Escape or the close box, whether or not the template has such a button.
void userCommand(CDialog& dialog, int id);
// Resizes the dialog as a user dragging its border: WM_GETMINMAXINFO limits the size, then
// WM_SIZE. Returns the size the dialog got.
SIZE userResize(CDialog& dialog, int cx, int cy);
// The source of actions is exhausted: the dialog's cancel command, and when the dialog stays
// open after it, EndDialog(IDCANCEL), so a script can never leave a dialog waiting.
void userEndOfInput(CDialog& dialog);

// The virtual key of a key name ("enter", "return", "delete", "escape", "tab", "space",
// "f1", "f4", "up", "down", "left", "right", "home", "end", "pageup", "pagedown", "back",
// "insert"; letter case ignored), or nullopt.
std::optional<UINT> virtualKeyByName(std::string_view name);

// Everything a user would see of a running dialog, as text lines (see platform/README.md).
// Control characters in texts are shown as "?".
std::string describeDialog(const CDialog& dialog);

}  // namespace zv::dlg
