// The window front end of the host: the toolkit started once per process, and a session that
// puts the main window, the native dialogs and the host's front-end hooks (message boxes,
// alerts, help, the colour dialog) in place for its lifetime.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

class wxDialog;
class wxFrame;
class wxHtmlWindow;
class wxWindow;
class wxRect;

namespace zv::gui {

class MainFrame;
class WxDialogBackend;

// Starts wxWidgets for the process (once; later calls answer as the first did). False with
// `error` set when there is no display to open. Assertion failures of the toolkit are
// written to stderr, never shown as a dialog.
bool startToolkit(int argc, char** argv, std::string& error);
// Takes the toolkit down again (at the end of the program).
void stopToolkit();

// The main window, the dialog backend and the host hooks, from construction to destruction.
class GuiSession {
public:
    GuiSession();
    ~GuiSession();
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

    MainFrame& frame() { return *m_frame; }
    WxDialogBackend& backend() { return *m_backend; }

    // The host's input source and output listener for this window.
    std::function<std::optional<ZvString>(ZvStringView prompt)> reader();
    std::function<void(ZvStringView text)> listener();

    // Shows the window; the hook set by setStartHook (tests) runs once after that.
    void show();

private:
    MainFrame* m_frame;
    std::unique_ptr<WxDialogBackend> m_backend;
    struct Hooks;
    std::unique_ptr<Hooks> m_hooks;
};

// Runs once for the next session, right after its window is shown (a test's driver).
void setStartHook(std::function<void(GuiSession&)> hook);

// Shows a native message box (MB_ flags; the id of the button chosen), kept with the texts
// below.
int showMessageBox(const ZvString& text, const ZvString& caption, unsigned type);

// The message box being shown (null when none), and the texts of those shown so far (tests
// wait on and read them).
wxDialog* activeMessageBox();
const std::vector<ZvString>& messageBoxTexts();

// The question "Save changes to NAME?" being shown (buttons wxID_YES, wxID_NO, wxID_CANCEL),
// null when none is.
wxDialog* activeSaveQuestion();

// The help window (an HTML view of the help file, scrolled to the topic) and its view, null
// when it is not open.
wxFrame* activeHelpWindow();
wxHtmlWindow* activeHelpView();

// The colour dialog: the 256 colour indices, by layer (256) and by block (0) when
// `allowMeta`; the chosen colour or nullopt on cancel.
std::optional<int> runColourDialog(int colour, bool allowMeta, int layerColour);
// The colour dialog being shown and its grid (null when none), and where index 1-255 sits in
// the grid (for tests).
wxDialog* activeColourDialog();
wxWindow* activeColourGrid();
wxRect colourCellRect(int index);

}  // namespace zv::gui
