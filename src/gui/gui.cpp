// The toolkit's start and end, and the session of the window front end with its host hooks.
#include "gui/gui.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/main_frame.h"
#include "gui/wx_backend.h"
#include "host/commands/commands.h"
#include "host/host.h"
#include "platform/dialog.h"
#include "platform/message_box.h"

namespace zv::gui {

namespace {

// The application object: no command-line parsing of its own (the host program has done
// that), no exceptions swallowed.
class GuiApp : public wxApp {
public:
    // The base OnInit, which would parse the options, is deliberately not called. Returning false
    // would make CallOnInit fail and startToolkit report an error.
    bool OnInit() override { return true; }
};

// Installed by startToolkit in place of the toolkit's own assertion handling, so a failed
// assertion is written to stderr and the program goes on. The converted strings are temporaries
// that live until fprintf returns.
void logAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
               const wxString& msg) {
    std::fprintf(
        stderr, "zvhost: toolkit assertion %s failed in %s (%s:%d): %s\n",
        static_cast<const char*>(cond.utf8_str()), static_cast<const char*>(func.utf8_str()),
        static_cast<const char*>(file.utf8_str()), line, static_cast<const char*>(msg.utf8_str()));
    std::fflush(stderr);
}

// A process gets one start: kNotStarted leads to kRunning or kFailed, and kRunning to kStopped.
// Nothing leads back from kFailed or kStopped.
enum class ToolkitState { kNotStarted, kRunning, kFailed, kStopped };
ToolkitState g_state = ToolkitState::kNotStarted;
std::string g_startError;
std::function<void(GuiSession&)> g_startHook;

}  // namespace

// Calling it again while the toolkit runs does nothing and succeeds. After a failure it repeats
// the stored error without a new attempt; after stopToolkit, g_startError is still empty, so the
// caller is told that the toolkit was stopped.
bool startToolkit(int argc, char** argv, std::string& error) {
    if (g_state == ToolkitState::kRunning) return true;
    if (g_state != ToolkitState::kNotStarted) {
        error = g_startError.empty() ? "the window toolkit was stopped" : g_startError;
        return false;
    }
    wxSetAssertHandler(&logAssert);
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // One of the two variables is enough, and an empty value counts as unset. Testing before any
    // toolkit object is made gives a precise error for a run without a display.
    if ((display == nullptr || *display == 0) && (wayland == nullptr || *wayland == 0)) {
        g_state = ToolkitState::kFailed;
        g_startError = "no display to open the window on (DISPLAY is not set)";
        error = g_startError;
        return false;
    }
    // Must precede wxEntryStart, which uses an application object that is already set. The toolkit
    // owns it from here, and wxEntryCleanup deletes it.
    wxApp::SetInstance(new GuiApp);
    // A count of 1 hands over just the program name. It is a separate variable because
    // wxEntryStart takes the count by reference and may change it.
    int wxArgc = argc > 0 ? 1 : 0;  // the host has read the options already
    if (!wxEntryStart(wxArgc, argv) || wxTheApp == nullptr || !wxTheApp->CallOnInit()) {
        g_state = ToolkitState::kFailed;
        g_startError = "the window toolkit could not start (cannot open the display)";
        error = g_startError;
        return false;
    }
    wxInitAllImageHandlers();
    // The toolkit's own error messages go to stderr too, never into a box that would wait.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    g_state = ToolkitState::kRunning;
    return true;
}

// Does nothing unless the toolkit is running, so a second call or one after a failed start is
// harmless. OnExit has to come before wxEntryCleanup, which deletes the application object.
void stopToolkit() {
    if (g_state != ToolkitState::kRunning) return;
    if (wxTheApp != nullptr) wxTheApp->OnExit();
    wxEntryCleanup();
    g_state = ToolkitState::kStopped;
}

// Holds one hook; a later call replaces one that has not run yet. GuiSession::show takes it out
// and runs it.
void setStartHook(std::function<void(GuiSession&)> hook) { g_startHook = std::move(hook); }

// --- the colour dialog ---------------------------------------------------------------------

namespace {

constexpr int kCell = 16;
// These two values lie just outside the cells 1-255, so one int can carry either a palette colour
// or one of the two special choices.
constexpr int kByBlock = 0;
constexpr int kByLayer = 256;

// The grid of colour indices: 1-9 on top, 10-249 as 24 hues by 10 shades, 250-255 below.
class ColourGrid : public wxWindow {
public:
    // The size follows from cellOf: 24 columns of 16 give 384, and the last row starts at 12 * 16
    // + 16 = 208 and ends at 224; one more pixel each way gives 385 by 225. The grid writes its
    // choice straight into the caller's chosen, which must therefore outlive it.
    ColourGrid(wxWindow* parent, int& chosen, std::function<void()> changed,
               std::function<void()> accepted)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(24 * kCell + 1, 13 * kCell + 17)),
          m_chosen(chosen),
          m_changed(std::move(changed)),
          m_accepted(std::move(accepted)) {
        // Required by wxAutoBufferedPaintDC: the system no longer erases the background, so
        // onPaint has to clear the whole area itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &ColourGrid::onPaint, this);
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            // indexAt gives 0 for the gaps between the bands and the unused ends of the short
            // rows, so a click there keeps the current choice.
            if (int i = indexAt(e.GetPosition()); i > 0) {
                m_chosen = i;
                m_changed();
                Refresh();
            }
        });
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
            if (int i = indexAt(e.GetPosition()); i > 0) {
                m_chosen = i;
                // Ends the dialog at once with OK, so neither the label nor the grid needs an
                // update here.
                m_accepted();
            }
        });
    }

    // The cell of an index (1-255).
    static wxRect cellOf(int index) {
        // Three bands with gaps of 8 pixels between them. In the middle one the tens give the
        // column and the units the row: index 57 has k = 47, so column 4 and row 7, at x = 64 and
        // y = 16 + 8 + 112 = 136. Index 255 is the sixth cell of the bottom row, at x = 80 and y =
        // 208.
        if (index < 10) return wxRect((index - 1) * kCell, 0, kCell, kCell);
        if (index >= 250) return wxRect((index - 250) * kCell, 12 * kCell + 16, kCell, kCell);
        const int k = index - 10;
        return wxRect((k / 10) * kCell, kCell + 8 + (k % 10) * kCell, kCell, kCell);
    }

private:
    // Searches the same rectangles that onPaint draws, so a change to cellOf moves the picture and
    // the hit test together.
    int indexAt(wxPoint p) const {
        for (int i = 1; i < 256; ++i)
            if (cellOf(i).Contains(p)) return i;
        return 0;
    }
    void onPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
        dc.Clear();
        for (int i = 1; i < 256; ++i) {
            const Rgb c = paletteColour(i);
            // An Rgb value holds red in bits 16-23, green in 8-15 and blue in 0-7.
            dc.SetBrush(wxBrush(wxColour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF)));
            dc.SetPen(wxPen(wxColour(90, 90, 90)));
            dc.DrawRectangle(cellOf(i));
        }
        // ByBlock (0) and ByLayer (256) have no cell, so no frame is drawn for them. The frame
        // comes after all the cells because it reaches one pixel into the neighbours, which would
        // otherwise paint over it.
        if (m_chosen > 0 && m_chosen < 256) {
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.SetPen(wxPen(*wxBLACK, 2));
            dc.DrawRectangle(cellOf(m_chosen).Inflate(1));
        }
    }
    int& m_chosen;
    std::function<void()> m_changed;
    std::function<void()> m_accepted;
};

// Both pointers are set only while runColourDialog is inside ShowModal. The dialog lives on that
// function's stack, so they must be cleared before it returns.
wxDialog* g_colourDialog = nullptr;
wxWindow* g_colourGrid = nullptr;

wxString colourName(int index) {
    if (index == kByLayer) return "ByLayer";
    if (index == kByBlock) return "ByBlock";
    return wxString::Format("Colour %d", index);
}

}  // namespace

// Returns nullopt on anything but OK, otherwise 0 for ByBlock, 256 for ByLayer or an index of
// 1-255 picked in the grid. OK without a pick gives the passed colour back unchanged. layerColour
// is only shown as text.
std::optional<int> runColourDialog(int colour, bool allowMeta, int layerColour) {
    wxWindow* parent = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    wxWindow* focus = wxWindow::FindFocus();
    // The window with the focus may belong to another open dialog; that dialog then becomes the
    // parent, so the new one opens above it and not behind it.
    if (focus != nullptr) parent = wxGetTopLevelParent(focus);
    wxDialog dlg(parent, wxID_ANY, "Select Colour");
    int chosen = colour;
    auto* label = new wxStaticText(&dlg, wxID_ANY, colourName(chosen));
    // The callbacks capture local variables by reference. That holds because the dialog is modal:
    // they run while this function waits in ShowModal.
    auto update = [&] { label->SetLabel(colourName(chosen)); };
    // The controls made with new belong to dlg as their parent and are deleted with it.
    auto* grid = new ColourGrid(&dlg, chosen, update, [&] { dlg.EndModal(wxID_OK); });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 0, wxALL, 10);
    auto* meta = new wxBoxSizer(wxHORIZONTAL);
    auto* byLayer = new wxButton(&dlg, wxID_ANY, "ByLayer");
    auto* byBlock = new wxButton(&dlg, wxID_ANY, "ByBlock");
    byLayer->Enable(allowMeta);
    byBlock->Enable(allowMeta);
    // A button's choice has no cell, so the grid is redrawn to remove the frame from the cell
    // chosen before.
    byLayer->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        chosen = kByLayer;
        update();
        grid->Refresh();
    });
    byBlock->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        chosen = kByBlock;
        update();
        grid->Refresh();
    });
    meta->Add(byLayer, 0, wxRIGHT, 6);
    meta->Add(byBlock, 0, wxRIGHT, 12);
    meta->Add(new wxStaticText(&dlg, wxID_ANY, wxString::Format("Layer colour: %d", layerColour)),
              0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    meta->Add(label, 1, wxALIGN_CENTER_VERTICAL);
    sizer->Add(meta, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    sizer->Add(dlg.CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    dlg.SetSizerAndFit(sizer);
    dlg.CentreOnParent();
    g_colourDialog = &dlg;
    g_colourGrid = grid;
    const int answer = dlg.ShowModal();
    g_colourDialog = nullptr;
    g_colourGrid = nullptr;
    if (answer != wxID_OK) return std::nullopt;
    return chosen;
}

wxDialog* activeColourDialog() { return g_colourDialog; }
wxWindow* activeColourGrid() { return g_colourGrid; }
wxRect colourCellRect(int index) { return ColourGrid::cellOf(index); }

// --- the session ---------------------------------------------------------------------------

namespace {

// The innermost open message box, or null when none is open.
wxDialog* g_activeBox = nullptr;
std::vector<ZvString> g_boxTexts;

}  // namespace

// Translates the MB_ flags into a toolkit style and the toolkit's answer back into a kMessageBox
// value. Button sets without a case of their own get a single OK button.
int showMessageBox(const ZvString& text, const ZvString& caption, unsigned type) {
    long style = 0;
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            style = wxOK | wxCANCEL;
            break;
        case MB_YESNO:
            style = wxYES_NO;
            break;
        case MB_YESNOCANCEL:
            style = wxYES_NO | wxCANCEL;
            break;
        default:
            style = wxOK;
            break;
    }
    // 0xF0 masks the icon bits of the type; the buttons were taken from the lowest bits above. An
    // unknown value shows no icon.
    switch (type & 0xF0) {
        case MB_ICONERROR:
            style |= wxICON_ERROR;
            break;
        case MB_ICONQUESTION:
            style |= wxICON_QUESTION;
            break;
        case MB_ICONWARNING:
            style |= wxICON_WARNING;
            break;
        case MB_ICONINFORMATION:
            style |= wxICON_INFORMATION;
            break;
        default:
            break;
    }
    wxWindow* parent = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    if (wxWindow* focus = wxWindow::FindFocus()) parent = wxGetTopLevelParent(focus);
    wxMessageDialog box(parent, toWx(text), caption.empty() ? wxString("zvhost") : toWx(caption),
                        style);
    // Stored before the box opens, so messageBoxTexts already holds the text while the box is
    // waiting.
    g_boxTexts.push_back(text);
    // Boxes can nest, since ShowModal runs an event loop in which another may open. Restoring the
    // outer pointer, not null, keeps activeMessageBox right after the inner one closes.
    wxDialog* outer = g_activeBox;
    g_activeBox = &box;
    const int answer = box.ShowModal();
    g_activeBox = outer;
    switch (answer) {
        case wxID_CANCEL:
            return zv::kMessageBoxCancel;
        case wxID_YES:
            return zv::kMessageBoxYes;
        case wxID_NO:
            return zv::kMessageBoxNo;
        default:
            return zv::kMessageBoxOk;
    }
}

// --- the save question --------------------------------------------------------------------

namespace {

wxDialog* g_saveQuestion = nullptr;

// "Save changes to NAME?" with Yes, No and Cancel, before a changed drawing closes.
host::commands::SaveAnswer askToSave(ZvApDocument* doc) {
    wxWindow* parent = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    wxDialog dlg(parent, wxID_ANY, "zvhost");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Leaves out the folder: "/tmp/plan.dwg" is asked about as "plan.dwg".
    const wxString name = wxFileName(toWx(doc->fileName())).GetFullName();
    sizer->Add(new wxStaticText(&dlg, wxID_ANY, "Save changes to " + name + "?"), 0, wxALL, 14);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* yes = new wxButton(&dlg, wxID_YES, "&Yes");
    auto* no = new wxButton(&dlg, wxID_NO, "&No");
    auto* cancel = new wxButton(&dlg, wxID_CANCEL, "Cancel");
    // Yes and No need handlers because wxDialog by itself ends only on its OK and Cancel ids. The
    // id is captured by value, as b changes with each pass; dlg outlives its buttons' handlers.
    for (wxButton* b : {yes, no})
        b->Bind(wxEVT_BUTTON, [&dlg, id = b->GetId()](wxCommandEvent&) { dlg.EndModal(id); });
    buttons->Add(yes, 0, wxRIGHT, 6);
    buttons->Add(no, 0, wxRIGHT, 6);
    buttons->Add(cancel);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 14);
    dlg.SetSizerAndFit(sizer);
    yes->SetDefault();
    yes->SetFocus();
    dlg.CentreOnParent();
    g_saveQuestion = &dlg;
    const int answer = dlg.ShowModal();
    g_saveQuestion = nullptr;
    if (answer == wxID_YES) return host::commands::SaveAnswer::kYes;
    if (answer == wxID_NO) return host::commands::SaveAnswer::kNo;
    // Escape and closing the window end up here too, so leaving the question without an answer
    // does not count as No.
    return host::commands::SaveAnswer::kCancel;
}

}  // namespace

wxDialog* activeSaveQuestion() { return g_saveQuestion; }

// --- help ----------------------------------------------------------------------------------

namespace {

// The help page, its links within the page followed.
class HelpView : public wxHtmlWindow {
public:
    explicit HelpView(wxWindow* parent) : wxHtmlWindow(parent, wxID_ANY) {}
    bool jumpTo(const wxString& anchor) { return ScrollToAnchor(anchor); }
    // The base handler is not called, so only links within the page work: "#intro" scrolls to the
    // anchor "intro", and a link to another file or address does nothing.
    void OnLinkClicked(const wxHtmlLinkInfo& link) override {
        const wxString href = link.GetHref();
        if (href.StartsWith("#")) jumpTo(href.Mid(1));
    }
};

// Frame and view are set and cleared together; showHelp tests only the frame and then uses both.
wxFrame* g_helpFrame = nullptr;
HelpView* g_helpView = nullptr;

// The help file's text, or nullopt when it cannot be read (or is beyond any help file's size).
std::optional<std::string> readHelpFile(const std::string& path) {
    // 4u << 20 is 4194304 bytes, or 4 MiB; a file of exactly that size is still read.
    constexpr std::uintmax_t kLargest = 4u << 20;
    std::error_code ec;
    // The overloads with an error code do not throw, so a missing file, a directory or a failed
    // size query all end as nullopt.
    if (!std::filesystem::is_regular_file(path, ec) ||
        std::filesystem::file_size(path, ec) > kLargest || ec)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the file anew on each request, before any window is touched, so a failed request leaves an
// open help page as it was.
void showHelp(const host::HelpRequest& request) {
    const std::string file = zv::toUtf8(request.file);
    std::optional<std::string> page = file.empty() ? std::nullopt : readHelpFile(file);
    if (!page) {
        // Topic and file are named only when given. Topic LINE and file a.htm give "No help file
        // was found for LINE (a.htm)."
        showMessageBox(u"No help file was found" +
                           (request.topic.empty() ? ZvString() : u" for " + request.topic) +
                           (file.empty() ? ZvString() : u" (" + request.file + u")") + u".",
                       u"Help", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (g_helpFrame == nullptr) {
        // Its own window, not modal: it stays open beside the dialog that asked for it.
        g_helpFrame =
            new wxFrame(nullptr, wxID_ANY, "zvhost Help", wxDefaultPosition, wxSize(720, 640));
        g_helpView = new HelpView(g_helpFrame);
        g_helpFrame->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
            // Clearing the pointers makes the next request build a new window. Skip passes the
            // event on to the default handler, which destroys the frame; without it the window
            // would stay open with nothing pointing to it.
            g_helpFrame = nullptr;
            g_helpView = nullptr;
            e.Skip();  // destroyed
        });
    }
    g_helpView->SetPage(wxString::FromUTF8(page->data(), page->size()));
    // The anchor can be found only after SetPage has loaded the page that holds it.
    if (!request.topic.empty()) g_helpView->jumpTo(toWx(request.topic));
    g_helpFrame->SetTitle("zvhost Help" +
                          (request.topic.empty() ? wxString() : " - " + toWx(request.topic)));
    g_helpFrame->Show();
    g_helpFrame->Raise();
}

}  // namespace

wxFrame* activeHelpWindow() { return g_helpFrame; }
wxHtmlWindow* activeHelpView() { return g_helpView; }

wxDialog* activeMessageBox() { return g_activeBox; }
// A reference to the live list, which gets an entry with every box shown and is not emptied in
// between; callers should not keep iterators across a box.
const std::vector<ZvString>& messageBoxTexts() { return g_boxTexts; }

// Ties the host's callbacks to the life of a session. The message box hook is installed as a
// member, before the constructor body; dialogs stays empty until GuiSession supplies its backend.
struct GuiSession::Hooks {
    zv::MessageBoxHookScope messageBoxes{&showMessageBox};
    std::unique_ptr<zv::dlg::DialogBackendScope> dialogs;
    Hooks() {
        host::setAlertHandler([](ZvStringView text) {
            showMessageBox(ZvString(text), u"zvhost", MB_OK | MB_ICONWARNING);
        });
        host::setHelpHandler(&showHelp);
        host::setColorDialogHandler(&runColourDialog);
        host::commands::setSaveQuestionHandler(&askToSave);
    }
    // Also clears the progress and open-failure handlers, which GuiSession's constructor sets and
    // which hold the frame pointer. The members go after this body, in reverse order: first the
    // dialog backend scope, then the message box hook.
    ~Hooks() {
        host::setAlertHandler(nullptr);
        host::setHelpHandler(nullptr);
        host::setColorDialogHandler(nullptr);
        host::setSelectionProgressHandler(nullptr);
        host::setOpenFailureHandler(nullptr);
        host::commands::setSaveQuestionHandler(nullptr);
        if (g_helpFrame != nullptr) {
            // Destroy sends no close event, so the handler bound in showHelp does not run and the
            // pointers are cleared here.
            g_helpFrame->Destroy();
            g_helpFrame = nullptr;
            g_helpView = nullptr;
        }
    }
};

// Needs a successful startToolkit first: it creates a window and uses wxTheApp untested. The frame
// is a plain pointer because toolkit windows are ended with Destroy, not delete.
GuiSession::GuiSession() : m_frame(new MainFrame), m_backend(std::make_unique<WxDialogBackend>()) {
    m_backend->setOwner(m_frame);
    m_hooks = std::make_unique<Hooks>();
    m_hooks->dialogs = std::make_unique<zv::dlg::DialogBackendScope>(*m_backend);
    // The callbacks below capture this copy of the pointer instead of the session, so they depend
    // on the frame alone.
    MainFrame* frame = m_frame;
    m_backend->setEndRequested([frame] { return frame->quitPending() || frame->closed(); });
    host::setSelectionProgressHandler(
        [frame](const host::SelectionProgress& p) { frame->onSelectionProgress(p); });
    host::setOpenFailureHandler([frame](const std::string& path, const std::string& message) {
        frame->reportOpenFailure(path, message);
    });
    // From here on GetTopWindow gives this frame, the parent that the boxes and dialogs above fall
    // back on when no window has the focus.
    wxTheApp->SetTopWindow(m_frame);
}

GuiSession::~GuiSession() {
    // Must come first: the hooks hand the host callbacks into the frame, so they are withdrawn
    // while the frame still exists.
    m_hooks.reset();
    m_backend->setOwner(nullptr);
    // Only schedules the deletion of a top-level window; the pending delete is carried out in idle
    // processing.
    m_frame->Destroy();
    // Let the toolkit take the window down now, so nothing of it outlives the session.
    if (wxTheApp != nullptr) wxTheApp->ProcessIdle();
}

// The returned function holds this session's pointer, as does the one from listener, so neither
// may be called after the session ends.
std::function<std::optional<ZvString>(ZvStringView)> GuiSession::reader() {
    return [this](ZvStringView prompt) { return m_frame->readInput(prompt); };
}

std::function<void(ZvStringView)> GuiSession::listener() {
    return [this](ZvStringView text) { m_frame->writeOutput(text); };
}

void GuiSession::show() {
    m_frame->Show();
    m_frame->Raise();
    m_frame->syncWithHost();
    if (g_startHook) {
        // Moved out and cleared before the call, so the hook runs once even if show is called
        // again, and a hook may register a successor. The explicit null is needed because a
        // moved-from std::function has no guaranteed state.
        auto hook = std::move(g_startHook);
        g_startHook = nullptr;
        hook(*this);
    }
}

}  // namespace zv::gui
