// The host program in its window, driven through its real widgets under a virtual display:
// the filter dialog opened from the command line, two conditions added, the list saved under
// a name and applied; window and crossing selection in the view; an object added to the list
// by picking it in the view. Screenshots go to the build folder.
//
// The driver is a list of steps run from a timer inside the host's own event loops: each
// step waits for its condition, then acts (pointer and keys through the toolkit's input
// simulator, combo box choices as posted events). A step that waits too long fails the test
// and closes the host.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "gui/main_frame.h"
#include "gui/wx_backend.h"
#include "host/host.h"
#include "host/runtime.h"
#include "host/session.h"
#include "host_app.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dialog_backend.h"
#include "screen_capture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFilterDialog = 101;
constexpr int kValuePicker = 105;
constexpr int kFilterList = 1017;
constexpr int kItemKind = 1003;
constexpr int kValueX = 1005;
constexpr int kOperatorX = 1026;
constexpr int kSelectButton = 1004;
constexpr int kAddButton = 1012;
constexpr int kAddSelected = 1013;
constexpr int kNamedList = 1018;
constexpr int kSaveName = 1020;
constexpr int kSaveAs = 1019;
constexpr int kApply = 1022;
constexpr int kHelpButton = 9;
constexpr const char* kListName = "guitest";

struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
};

// Runs the steps from a timer; every condition is polled, none is waited for blindly.
class Driver : public wxEvtHandler {
public:
    Driver(zv::gui::GuiSession& session, std::vector<Step> steps)
        : m_session(session), m_steps(std::move(steps)) {
        m_timer.SetOwner(this);
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tick(); });
        m_stepStart = Clock::now();
        m_timer.Start(15);
    }
    ~Driver() override { m_timer.Stop(); }
    bool finished() const { return m_next >= m_steps.size(); }
    const std::string& failure() const { return m_failure; }

private:
    // Checks the waiting step; its action runs from the event queue, not inside the timer,
    // so that an action which opens a dialog (a nested event loop) leaves the timer free to
    // drive that dialog too.
    void tick() {
        if (m_scheduled || finished()) return;
        const Step& s = m_steps[m_next];
        if (s.ready()) {
            m_scheduled = true;
            CallAfter([this] {
                const size_t now = m_next++;
                m_scheduled = false;
                m_stepStart = Clock::now();
                m_steps[now].act();
            });
        } else if (Clock::now() - m_stepStart > std::chrono::seconds(20)) {
            m_failure = "timed out waiting for: " + s.what;
            ADD_FAILURE() << m_failure;
            m_next = m_steps.size();
            CallAfter([this] { abandon(); });
        }
    }
    // Ends whatever is open so the host program returns.
    void abandon() {
        while (CDialog* d = zv::dlg::activeDialog()) {
            zv::dlg::userEndOfInput(*d);
            if (zv::dlg::activeDialog() == d) break;
        }
        m_session.frame().submit(u"^C");
        m_session.frame().Close(true);
    }
    zv::gui::GuiSession& m_session;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    wxTimer m_timer;
    Clock::time_point m_stepStart;
    bool m_scheduled = false;
    std::string m_failure;
};

std::string handleOf(const zv::host::Drawing& d, zv::host::ObjectIndex i) {
    std::ostringstream s;
    s << std::uppercase << std::hex << d.object(i).handle;
    return s.str();
}

std::set<std::string> pickfirstHandles() {
    std::set<std::string> out;
    ZvApDocument* doc = zv::host::currentDocument();
    if (doc == nullptr) return out;
    for (zv::host::ObjectIndex i : zv::host::pickfirst()) out.insert(handleOf(doc->drawing(), i));
    return out;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Writes what the screen shows of a window now as a PNG.
void screenshot(wxWindow* w, const fs::path& file) {
    ASSERT_NE(w, nullptr);
    w->Update();
    std::string error;
    EXPECT_TRUE(zv::guitest::captureScreen(w->GetScreenRect(), file.string(), error)) << error;
}

// Pixels of one colour in the view's picture: the grips' and the highlight's.
size_t pixelsOf(const wxBitmap& picture, unsigned char r, unsigned char g, unsigned char b) {
    const wxImage image = picture.ConvertToImage();
    const unsigned char* p = image.GetData();
    size_t n = 0;
    for (size_t k = 0, end = static_cast<size_t>(image.GetWidth()) * image.GetHeight(); k < end;
         ++k, p += 3)
        if (p[0] == r && p[1] == g && p[2] == b) ++n;
    return n;
}
size_t gripPixels(const wxBitmap& picture) { return pixelsOf(picture, 0x1E, 0x90, 0xFF); }
// Pixels of the picture that show something: not the view's background.
size_t drawnPixels(const wxBitmap& picture) {
    const wxImage image = picture.ConvertToImage();
    return static_cast<size_t>(image.GetWidth()) * image.GetHeight() -
           pixelsOf(picture, 0x1C, 0x21, 0x28);
}
size_t highlightPixels(const wxBitmap& picture) { return pixelsOf(picture, 0x33, 0x99, 0xFF); }

// Counts the paints of a window from now on, so a screenshot waits until it is drawn.
class PaintWatch {
public:
    void watch(wxWindow* w) {
        m_paints = 0;
        m_window = w;
        w->Bind(wxEVT_PAINT, &PaintWatch::onPaint, this);
        w->Refresh();
    }
    void stop() {
        if (m_window != nullptr) m_window->Unbind(wxEVT_PAINT, &PaintWatch::onPaint, this);
        m_window = nullptr;
    }
    bool painted() const { return m_paints > 0; }

private:
    void onPaint(wxPaintEvent& e) {
        ++m_paints;
        e.Skip();
    }
    wxWindow* m_window = nullptr;
    int m_paints = 0;
};

// A small dialog of the test's own, run by the command GUIPROBE three times: closed with
// Enter in its edit (the default button), by a handler that throws, and with Escape.
namespace probe {
constexpr int kEdit = 100;
constexpr int kThrow = 101;
constexpr int kCombo = 103;
constexpr int kTemplateId = 900;
constexpr ZvDialogControl kControls[] = {
    {kEdit, kCtlEdit, 7, 7, 120, 13, kStyleAutoHScroll | kStyleTabStop, u""},
    {kCombo, kCtlComboBox, 7, 26, 120, 60, kStyleDropDownList | kStyleTabStop, u""},
    {kThrow, kCtlButton, 7, 46, 50, 14, kStyleTabStop, u"Throw"},
    {IDOK, kCtlButton, 62, 46, 50, 14, kStyleDefault | kStyleTabStop, u"OK"},
    {IDCANCEL, kCtlButton, 117, 46, 50, 14, kStyleTabStop, u"Cancel"},
};
constexpr ZvDialogTemplate kTemplate = {
    kTemplateId, u"Probe", 180, 70, kControls, sizeof kControls / sizeof kControls[0]};

struct Results {
    int opened = 0;
    INT_PTR first = 0;
    std::string firstText;
    std::string thrown;
    bool goneAfterThrow = false;
    INT_PTR third = 0;
} results;
}  // namespace probe

class ProbeDialog : public CDialog {
public:
    ProbeDialog() { InitModalIndirect(&probe::kTemplate); }
    BOOL OnInitDialog() override {
        const BOOL r = CDialog::OnInitDialog();
        ++probe::results.opened;
        dynamic_cast<CEdit*>(GetDlgItem(probe::kEdit))->SetLimitText(5);
        SetDlgItemText(probe::kEdit, u"ab");
        auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(probe::kCombo));
        combo->AddString(u"one");
        combo->AddString(u"two");
        combo->SetCurSel(1);
        return r;
    }
    void OnOK() override {
        ZvString text;
        GetDlgItemText(probe::kEdit, text);
        probe::results.firstText = zv::toUtf8(text);
        CDialog::OnOK();
    }
    void OnThrow() { throw std::runtime_error("thrown by a handler"); }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ProbeDialog, CDialog)
ON_BN_CLICKED(probe::kThrow, &ProbeDialog::OnThrow)
END_MESSAGE_MAP()

void probeCommand() {
    {
        ProbeDialog d;
        probe::results.first = d.DoModal();
    }
    {
        ProbeDialog d;
        try {
            d.DoModal();
        } catch (const std::runtime_error& e) {
            probe::results.thrown = e.what();
        }
        probe::results.goneAfterThrow = zv::dlg::activeDialog() == nullptr && !d.IsRunning();
    }
    {
        ProbeDialog d;
        probe::results.third = d.DoModal();
    }
}

ZvEdCommandStack* commandStack() {
    return static_cast<ZvEdCommandStack*>(zvrxSysRegistry()->at(kZvRegisteredCommands));
}

class GuiSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zvgui-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_support = m_dir / "support";
        fs::create_directories(m_support);
        m_shots = fs::path(ZV_BUILD_DIR) / "gui-screenshots";
        fs::create_directories(m_shots);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    fs::path m_dir, m_support, m_shots;
};

TEST_F(GuiSessionTest, FilterDialogAndPickingThroughTheWindow) {
    zv::app::Options options;
    options.root = (m_dir / "root").string();
    options.support = m_support.string();
    options.modules = {std::string(ZV_BIN_DIR) + "/zvfilter.so"};
    options.drawings = {std::string(ZV_SAMPLES_DIR) + "/sample.dxf"};
    options.gui = true;
    zv::app::HostApp app(options);

    wxUIActionSimulator* sim = nullptr;
    std::unique_ptr<Driver> driver;
    zv::gui::GuiSession* session = nullptr;
    std::set<std::string> afterFilter, afterWindow, afterCrossing;
    size_t rowsBeforePick = 0;
    std::vector<std::string> pickedRows;

    auto frame = [&]() -> zv::gui::MainFrame& { return session->frame(); };
    auto running = [&](int id) -> CDialog* {
        CDialog* d = zv::dlg::activeDialog();
        return d != nullptr && static_cast<int>(d->GetTemplateID()) == id ? d : nullptr;
    };
    auto shown = [&](int id) {
        CDialog* d = running(id);
        wxDialog* w = d != nullptr ? session->backend().windowOf(*d) : nullptr;
        return w != nullptr && w->IsShown();
    };
    auto widget = [&](int dialogId, int id) -> wxWindow* {
        CDialog* d = running(dialogId);
        return d != nullptr ? session->backend().controlOf(*d, id) : nullptr;
    };
    auto state = [&](int id) -> zv::dlg::WindowState& {
        return zv::dlg::controlOf(*zv::dlg::activeDialog(), id);
    };
    auto clickOn = [&](wxWindow* w) {
        ASSERT_NE(w, nullptr);
        const wxPoint p =
            w->GetScreenRect().GetPosition() + wxPoint(w->GetSize().x / 2, w->GetSize().y / 2);
        sim->MouseMove(p);
        sim->MouseClick();
    };
    auto typeInto = [&](wxWindow* w, const char* text) {
        clickOn(w);
        sim->Char('a', wxMOD_CONTROL);  // select what is there, as a user would
        sim->Text(text);
    };
    auto choose = [&](int id, const char* entry) {
        CDialog* d = zv::dlg::activeDialog();
        const int index = zv::dlg::entryByText(*d, id, zv::fromUtf8(entry));
        auto* combo = dynamic_cast<wxComboBox*>(session->backend().controlOf(*d, id));
        ASSERT_NE(combo, nullptr);
        sim->MouseMove(combo->GetScreenRect().GetPosition() + wxPoint(4, 4));
        combo->SetSelection(index);
        wxCommandEvent ev(wxEVT_COMBOBOX, combo->GetId());
        ev.SetEventObject(combo);
        ev.SetInt(index);
        wxPostEvent(combo, ev);
    };
    auto atPrompt = [&](const char16_t* prompt) {
        return frame().waiting() && frame().prompt() == prompt;
    };
    auto command = [&](const char* text) {
        typeInto(&frame().commandInput(), text);
        sim->Char(WXK_RETURN);
    };
    auto viewPoint = [&](double x, double y) {
        return frame().view().ClientToScreen(frame().view().screenOf(x, y));
    };
    auto drag = [&](wxPoint from, wxPoint to) {
        sim->MouseMove(from);
        sim->MouseDown();
        sim->MouseMove((from + to) / 2);
        sim->MouseMove(to);
        sim->MouseUp();
    };
    auto rowsOf = [&](int id) { return state(id).rows.size(); };
    auto listHasRowWith = [&](const char* text) {
        for (const auto& row : state(kFilterList).rows)
            for (const auto& cell : row.cells)
                if (lower(zv::toUtf8(cell)).find(lower(text)) != std::string::npos) return true;
        return false;
    };
    size_t answers = 0;
    size_t boxesBefore = 0;
    std::string helpText, helpTitle;
    size_t freshBefore = 0;
    PaintWatch paints;
    wxSize sizeBefore, listBefore;
    CRect modelBefore, listModelBefore;

    std::vector<Step> steps = {
        {"the command prompt", [&] { return atPrompt(u"Command: ") && frame().IsShown(); },
         [&] { command("filter"); }},
        {"the filter dialog", [&] { return shown(kFilterDialog); },
         [&] {
             // The kind combo shows the model's entries in the model's order (sorted, the
             // grouping operators at the end).
             auto* kinds = dynamic_cast<wxComboBox*>(widget(kFilterDialog, kItemKind));
             ASSERT_NE(kinds, nullptr);
             const auto& entries = state(kItemKind).entries;
             ASSERT_EQ(kinds->GetCount(), entries.size());
             for (size_t i = 0; i < entries.size(); ++i)
                 EXPECT_EQ(zv::toUtf8(zv::gui::fromWx(kinds->GetString(static_cast<unsigned>(i)))),
                           zv::toUtf8(entries[i].text))
                     << i;
             clickOn(session->backend().windowOf(*running(kFilterDialog)));
             choose(kItemKind, "Line");
         }},
        {"Line chosen",
         [&] {
             return state(kItemKind).curSel ==
                    zv::dlg::entryByText(*running(kFilterDialog), kItemKind, u"Line");
         },
         [&] {
             rowsBeforePick = rowsOf(kFilterList);
             clickOn(widget(kFilterDialog, kAddButton));
         }},
        {"the first condition", [&] { return rowsOf(kFilterList) == rowsBeforePick + 1; },
         [&] { choose(kItemKind, "Layer"); }},
        {"Layer chosen and its value box enabled",
         [&] { return state(kValueX).enabled && widget(kFilterDialog, kValueX)->IsEnabled(); },
         [&] { typeInto(widget(kFilterDialog, kValueX), "Walls"); }},
        {"Walls typed", [&] { return state(kValueX).text == u"Walls"; },
         [&] { clickOn(widget(kFilterDialog, kAddButton)); }},
        {"the second condition",
         [&] { return rowsOf(kFilterList) == rowsBeforePick + 2 && listHasRowWith("Walls"); },
         [&] {
             // A click on the first row selects it in the model.
             auto* list = dynamic_cast<wxListCtrl*>(widget(kFilterDialog, kFilterList));
             ASSERT_NE(list, nullptr);
             wxRect row;
             ASSERT_TRUE(list->GetItemRect(0, row));
             sim->MouseMove(list->ClientToScreen(row.GetPosition() + wxPoint(20, row.height / 2)));
             sim->MouseClick();
         }},
        {"the first row selected",
         [&] { return (state(kFilterList).rows[0].state & LVIS_SELECTED) != 0; },
         [&] { typeInto(widget(kFilterDialog, kSaveName), kListName); }},
        {"the list name typed", [&] { return state(kSaveName).text == u"guitest"; },
         [&] {
             // Enter in the edit goes through the dialog's key handling: it must not close
             // the dialog (the Save As click after it would find no dialog).
             sim->Char(WXK_RETURN);
             clickOn(widget(kFilterDialog, kSaveAs));
         }},
        {"the list saved under its name",
         [&] {
             for (const auto& e : state(kNamedList).entries)
                 if (e.text == u"guitest") return true;
             return false;
         },
         [&] { paints.watch(session->backend().windowOf(*running(kFilterDialog))); }},
        {"the filter dialog drawn", [&] { return paints.painted(); },
         [&] {
             paints.stop();
             screenshot(session->backend().windowOf(*running(kFilterDialog)),
                        m_shots / "filter_dialog.png");
             clickOn(widget(kFilterDialog, kSelectButton));
         }},
        {"the value picker", [&] { return shown(kValuePicker); },
         [&] { paints.watch(session->backend().windowOf(*running(kValuePicker))); }},
        {"the value picker drawn", [&] { return paints.painted(); },
         [&] {
             paints.stop();
             screenshot(session->backend().windowOf(*running(kValuePicker)),
                        m_shots / "value_picker.png");
             clickOn(widget(kValuePicker, IDCANCEL));
         }},
        {"the value picker closed", [&] { return shown(kFilterDialog); },
         [&] { choose(kItemKind, "Color"); }},
        {"Color chosen",
         [&] {
             return state(kItemKind).curSel ==
                    zv::dlg::entryByText(*running(kFilterDialog), kItemKind, u"Color");
         },
         [&] {
             // A number's operators include "<=" and ">=": the operator box is wide enough
             // for its widest entry, so none is cut.
             auto* op = dynamic_cast<wxComboBox*>(widget(kFilterDialog, kOperatorX));
             ASSERT_NE(op, nullptr);
             ASSERT_NE(op->FindString("<="), wxNOT_FOUND);
             EXPECT_GE(op->GetSize().x, op->GetBestSize().x) << "the operator box cuts its entries";
             clickOn(widget(kFilterDialog, kSelectButton));
         }},
        {"the colour dialog",
         [&] {
             return zv::gui::activeColourDialog() != nullptr &&
                    zv::gui::activeColourDialog()->IsShown();
         },
         [&] { paints.watch(zv::gui::activeColourDialog()); }},
        {"the colour dialog drawn", [&] { return paints.painted(); },
         [&] {
             paints.stop();
             screenshot(zv::gui::activeColourDialog(), m_shots / "colour_dialog.png");
             // Index 30 of the grid, then OK.
             wxWindow* grid = zv::gui::activeColourGrid();
             const wxRect cell = zv::gui::colourCellRect(30);
             sim->MouseMove(grid->ClientToScreen(cell.GetPosition() +
                                                 wxPoint(cell.width / 2, cell.height / 2)));
             sim->MouseClick();
             clickOn(zv::gui::activeColourDialog()->FindWindow(wxID_OK));
         }},
        {"the chosen colour in the value box",
         [&] { return zv::gui::activeColourDialog() == nullptr && shown(kFilterDialog); },
         [&] {
             EXPECT_EQ(zv::toUtf8(state(kValueX).text), "30");
             clickOn(widget(kFilterDialog, kSaveAs));
         }},
        // The same name again: the host's task dialog asks whether to overwrite.
        {"the task dialog for the name in use",
         [&] {
             return session->backend().taskWindow() != nullptr &&
                    session->backend().taskWindow()->IsShown();
         },
         [&] { paints.watch(session->backend().taskWindow()); }},
        {"the task dialog drawn", [&] { return paints.painted(); },
         [&] {
             paints.stop();
             wxDialog* task = session->backend().taskWindow();
             screenshot(task, m_shots / "task_dialog.png");
             wxWindow* overwrite = nullptr;
             for (wxWindow* child : task->GetChildren())
                 if (auto* b = dynamic_cast<wxButton*>(child);
                     b != nullptr &&
                     lower(b->GetLabel().ToStdString()).find("replace") != std::string::npos)
                     overwrite = b;
             clickOn(overwrite);
         }},
        {"the task dialog answered",
         [&] { return session->backend().taskWindow() == nullptr && shown(kFilterDialog); },
         [&] {
             boxesBefore = zv::gui::messageBoxTexts().size();
             clickOn(widget(kFilterDialog, kHelpButton));
         }},
        // The help file the host ships, shown as a page beside the dialog.
        {"the help window",
         [&] {
             return zv::gui::activeHelpWindow() != nullptr &&
                    zv::gui::activeHelpWindow()->IsShown();
         },
         [&] { paints.watch(zv::gui::activeHelpView()); }},
        {"the help window drawn", [&] { return paints.painted(); },
         [&] {
             paints.stop();
             helpText = zv::toUtf8(zv::gui::fromWx(zv::gui::activeHelpView()->ToText()));
             helpTitle = zv::gui::activeHelpWindow()->GetTitle().ToStdString();
             screenshot(zv::gui::activeHelpWindow(), m_shots / "help_window.png");
             zv::gui::activeHelpWindow()->Close();
         }},
        {"the help window closed",
         [&] { return zv::gui::activeHelpWindow() == nullptr && shown(kFilterDialog); },
         [&] {
             // A taller and wider window: the height follows, the width stays.
             wxDialog* dlg = session->backend().windowOf(*running(kFilterDialog));
             sizeBefore = dlg->GetClientSize();
             listBefore = widget(kFilterDialog, kFilterList)->GetSize();
             modelBefore = zv::dlg::activeDialog()->m_hWnd->rect;
             listModelBefore = state(kFilterList).rect;
             dlg->SetSize(dlg->GetSize() + wxSize(150, 120));
         }},
        {"the dialog resized",
         [&] { return widget(kFilterDialog, kFilterList)->GetSize().y > listBefore.y; },
         [&] {
             const CRect now = zv::dlg::activeDialog()->m_hWnd->rect;
             EXPECT_EQ(now.Width(), modelBefore.Width()) << "the width is locked";
             EXPECT_GT(now.Height(), modelBefore.Height());
             EXPECT_GT(state(kFilterList).rect.Height(), listModelBefore.Height());
             EXPECT_EQ(state(kFilterList).rect.Width(), listModelBefore.Width());
             EXPECT_EQ(session->backend().windowOf(*running(kFilterDialog))->GetClientSize().x,
                       sizeBefore.x);
             clickOn(widget(kFilterDialog, kApply));
         }},
        {"Select objects after Apply", [&] { return atPrompt(u"Select objects: "); },
         [&] {
             // A window over the whole view, dragged at the prompt: its corners are the answer.
             answers = frame().answersRead();
             wxWindow& view = frame().view();
             drag(view.ClientToScreen(wxPoint(5, 5)),
                  view.ClientToScreen(
                      wxPoint(view.GetClientSize().x - 5, view.GetClientSize().y - 5)));
         }},
        {"Select objects again",
         [&] { return atPrompt(u"Select objects: ") && frame().answersRead() > answers; },
         [&] { command(""); }},
        {"the command prompt after the filter", [&] { return atPrompt(u"Command: "); },
         [&] {
             afterFilter = pickfirstHandles();
             freshBefore = frame().view().freshPaints();
             frame().Refresh();
         }},
        // The picture is drawn on a thread: a paint with the finished picture.
        {"the main window drawn with the selection",
         [&] { return frame().view().freshPaints() > freshBefore; },
         [&] {
             screenshot(&frame(), m_shots / "main_window_selection.png");
             // Escape in the view clears the pickfirst set, then a window picks.
             sim->MouseMove(viewPoint(15, 12));
             sim->Char(WXK_ESCAPE);
             answers = frame().answersRead();
         }},
        {"the pickfirst set cleared", [&] { return zv::host::pickfirst().empty(); },
         [&] { drag(viewPoint(27, 13), viewPoint(33, 7)); }},
        {"a window selection", [&] { return !zv::host::pickfirst().empty(); },
         [&] {
             afterWindow = pickfirstHandles();
             drag(viewPoint(8, 0.5), viewPoint(6, -0.5));
         }},
        {"a crossing selection", [&] { return zv::host::pickfirst().size() > afterWindow.size(); },
         [&] {
             afterCrossing = pickfirstHandles();
             sim->MouseMove(viewPoint(15, 12));
             sim->Char(WXK_ESCAPE);
         }},
        {"the pickfirst set cleared again", [&] { return zv::host::pickfirst().empty(); },
         [&] { command("filter"); }},
        {"the filter dialog again", [&] { return shown(kFilterDialog); },
         [&] {
             rowsBeforePick = rowsOf(kFilterList);
             clickOn(widget(kFilterDialog, kAddSelected));
         }},
        {"the dialog hidden for the pick",
         [&] { return !shown(kFilterDialog) && running(kFilterDialog) && frame().waiting(); },
         [&] {
             const wxPoint p = viewPoint(32, 10);  // on circle AB, far from everything else
             sim->MouseMove(p);
             sim->MouseClick();
         }},
        {"the dialog back with the picked object's items",
         [&] { return shown(kFilterDialog) && rowsOf(kFilterList) > rowsBeforePick; },
         [&] {
             for (size_t r = rowsBeforePick; r < rowsOf(kFilterList); ++r) {
                 std::string line;
                 for (const auto& cell : state(kFilterList).rows[r].cells)
                     line += zv::toUtf8(cell) + "|";
                 pickedRows.push_back(line);
             }
             clickOn(widget(kFilterDialog, IDCANCEL));
         }},
        {"the command prompt after the pick", [&] { return atPrompt(u"Command: "); },
         [&] {
             sim->MouseMove(viewPoint(15, 12));
             sim->MouseClick();
         }},
        {"the focus in the view", [&] { return wxWindow::FindFocus() == &frame().view(); },
         [&] {
             // Typed with the focus in the view: the keys go to the command line.
             sim->Text("guiprobe");
             sim->Char(WXK_RETURN);
         }},
        {"the probe dialog",
         [&] { return probe::results.opened == 1 && shown(probe::kTemplateId); },
         [&] {
             // What code put in the model is what the widgets show.
             auto* edit = dynamic_cast<wxTextCtrl*>(widget(probe::kTemplateId, probe::kEdit));
             auto* combo = dynamic_cast<wxComboBox*>(widget(probe::kTemplateId, probe::kCombo));
             ASSERT_NE(edit, nullptr);
             ASSERT_NE(combo, nullptr);
             EXPECT_EQ(edit->GetValue(), "ab");
             EXPECT_EQ(combo->GetCount(), 2u);
             EXPECT_EQ(combo->GetSelection(), 1);
             typeInto(edit, "xyzxyzxyz");
         }},
        {"typing stopped at the edit's limit", [&] { return state(probe::kEdit).text == u"xyzxy"; },
         [&] { sim->Char(WXK_RETURN); }},
        {"the probe dialog again",
         [&] { return probe::results.opened == 2 && shown(probe::kTemplateId); },
         [&] { clickOn(widget(probe::kTemplateId, probe::kThrow)); }},
        {"the probe dialog a third time",
         [&] { return probe::results.opened == 3 && shown(probe::kTemplateId); },
         [&] {
             clickOn(session->backend().windowOf(*running(probe::kTemplateId)));
             sim->Char(WXK_ESCAPE);
         }},
        {"the command prompt at the end", [&] { return atPrompt(u"Command: "); },
         [&] { frame().Close(); }},
    };

    zv::gui::setStartHook([&](zv::gui::GuiSession& s) {
        session = &s;
        commandStack()->addCommand(u"ZVGUITEST", u"GUIPROBE", u"GUIPROBE", 0, &probeCommand);
        static wxUIActionSimulator simulator;
        sim = &simulator;
        driver = std::make_unique<Driver>(s, std::move(steps));
    });
    char arg0[] = "zvhost";
    char* argv[] = {arg0, nullptr};
    const int rc = zv::app::runGuiFrontEnd(app, 1, argv);
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(driver != nullptr) << "the window never opened";
    EXPECT_TRUE(driver->finished());
    EXPECT_EQ(driver->failure(), "");
    driver.reset();
    commandStack()->removeGroup(u"ZVGUITEST");

    // The test's own dialog: Enter in the edit ran the default button (OK is the platform's
    // 1) with the text cut at the limit; the handler's exception left DoModal after the
    // window was gone; Escape gave Cancel (2).
    EXPECT_EQ(probe::results.first, IDOK);
    EXPECT_EQ(probe::results.firstText, "xyzxy");
    EXPECT_EQ(probe::results.thrown, "thrown by a handler");
    EXPECT_TRUE(probe::results.goneAfterThrow);
    EXPECT_EQ(probe::results.third, IDCANCEL);

    // Lines on layer Walls: 90 and 91 (the sample's other lines are on Hidden, Wände and, in
    // paper space, 0).
    EXPECT_EQ(afterFilter, (std::set<std::string>{"90", "91"}));
    // Window (27,7)-(33,13) holds only circle AB; the crossing (6,-0.5)-(8,0.5) touches
    // only line 90.
    EXPECT_EQ(afterWindow, (std::set<std::string>{"AB"}));
    EXPECT_EQ(afterCrossing, (std::set<std::string>{"AB", "90"}));
    // The picked circle became items: its type and its layer among them.
    std::string all;
    for (const auto& r : pickedRows) all += lower(r) + "\n";
    EXPECT_NE(all.find("circle"), std::string::npos) << all;
    EXPECT_NE(all.find("walls"), std::string::npos) << all;

    // The named-filter file holds the saved list with both conditions.
    // It is found on the support path, else the first save makes it in the root's Support.
    fs::path file = m_support / "zvfilters.txt";
    if (!fs::exists(file)) file = m_dir / "root" / "Support" / "zvfilters.txt";
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "no named-filter file in " << m_support << " or the root";
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(kListName), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Walls"), std::string::npos) << text.str();

    // Help showed the shipped help file at the dialog's topic, with no box.
    EXPECT_EQ(zv::gui::messageBoxTexts().size(), boxesBefore);
    EXPECT_NE(helpText.find("Filter Objects"), std::string::npos) << helpText;
    EXPECT_NE(helpText.find("The value picker"), std::string::npos) << helpText;
    EXPECT_NE(helpTitle.find("FILTER"), std::string::npos) << helpTitle;
    // Overwritten, not copied: the list's record is in the file once.
    const std::string fileText = text.str();
    const std::string record = std::string(":ai_lisp|") + kListName;
    ASSERT_NE(fileText.find(record), std::string::npos) << fileText;
    EXPECT_EQ(fileText.find(record), fileText.rfind(record)) << fileText;
    EXPECT_NE(fileText.find("(8 . \"Walls\")"), std::string::npos) << fileText;

    for (const char* shot : {"filter_dialog.png", "value_picker.png", "main_window_selection.png",
                             "task_dialog.png", "colour_dialog.png", "help_window.png"})
        EXPECT_GT(fs::file_size(m_shots / shot), 1000u) << shot;
}

}  // namespace

namespace {

// What a step of a window test reaches: the session's widgets and the input simulator.
struct Ui {
    zv::gui::GuiSession* session = nullptr;
    wxUIActionSimulator* sim = nullptr;

    zv::gui::MainFrame& frame() const { return session->frame(); }
    static CDialog* running(int id) {
        CDialog* d = zv::dlg::activeDialog();
        return d != nullptr && static_cast<int>(d->GetTemplateID()) == id ? d : nullptr;
    }
    bool shown(int id) const {
        CDialog* d = running(id);
        wxDialog* w = d != nullptr ? session->backend().windowOf(*d) : nullptr;
        return w != nullptr && w->IsShown();
    }
    wxWindow* widget(int dialogId, int id) const {
        CDialog* d = running(dialogId);
        return d != nullptr ? session->backend().controlOf(*d, id) : nullptr;
    }
    wxPoint centreOf(int dialogId) const {
        wxDialog* w = session->backend().windowOf(*running(dialogId));
        return w->GetScreenRect().GetPosition() + wxPoint(w->GetSize().x / 2, 8);
    }
    static zv::dlg::WindowState& state(int id) {
        return zv::dlg::controlOf(*zv::dlg::activeDialog(), id);
    }
    void clickOn(wxWindow* w) const {
        ASSERT_NE(w, nullptr);
        sim->MouseMove(w->GetScreenRect().GetPosition() +
                       wxPoint(w->GetSize().x / 2, w->GetSize().y / 2));
        sim->MouseClick();
    }
    void typeInto(wxWindow* w, const char* text) const {
        clickOn(w);
        sim->Char('a', wxMOD_CONTROL);
        sim->Text(text);
    }
    void choose(int id, const char* entry) const {
        CDialog* d = zv::dlg::activeDialog();
        const int index = zv::dlg::entryByText(*d, id, zv::fromUtf8(entry));
        auto* combo = dynamic_cast<wxComboBox*>(session->backend().controlOf(*d, id));
        ASSERT_NE(combo, nullptr);
        sim->MouseMove(combo->GetScreenRect().GetPosition() + wxPoint(4, 4));
        combo->SetSelection(index);
        wxCommandEvent ev(wxEVT_COMBOBOX, combo->GetId());
        ev.SetEventObject(combo);
        ev.SetInt(index);
        wxPostEvent(combo, ev);
    }
    bool atPrompt(const char16_t* prompt) const {
        return frame().waiting() && frame().prompt() == prompt;
    }
    void command(const char* text) const {
        typeInto(&frame().commandInput(), text);
        sim->Char(WXK_RETURN);
    }
    wxPoint viewPoint(double x, double y) const {
        return frame().view().ClientToScreen(frame().view().screenOf(x, y));
    }
    void drag(wxPoint from, wxPoint to) const {
        sim->MouseMove(from);
        sim->MouseDown();
        sim->MouseMove((from + to) / 2);
        sim->MouseMove(to);
        sim->MouseUp();
    }
    std::string status() const { return frame().GetStatusBar()->GetStatusText(0).ToStdString(); }
    std::set<std::string> highlightedHandles() const {
        std::set<std::string> out;
        ZvApDocument* doc = frame().view().document();
        if (doc == nullptr) return out;
        for (zv::host::ObjectIndex i : frame().view().highlighted())
            out.insert(handleOf(doc->drawing(), i));
        return out;
    }
};

// The drawing list of the window test: the first is the sample's other version, the
// current one (opened last) the sample itself.
zv::app::Options twoDrawings(const fs::path& dir, const fs::path& support) {
    zv::app::Options options;
    options.root = (dir / "root").string();
    options.support = support.string();
    options.modules = {std::string(ZV_BIN_DIR) + "/zvfilter.so"};
    options.drawings = {std::string(ZV_SAMPLES_DIR) + "/sample_2000.dxf",
                        std::string(ZV_SAMPLES_DIR) + "/sample.dxf"};
    options.gui = true;
    return options;
}

// Runs the host in its window with the steps as its driver; false when the window never
// opened. The steps see the session through `ui`.
void runSteps(zv::app::HostApp& app, Ui& ui, std::vector<Step>& steps,
              std::unique_ptr<Driver>& driver) {
    zv::gui::setStartHook([&](zv::gui::GuiSession& s) {
        ui.session = &s;
        static wxUIActionSimulator simulator;
        ui.sim = &simulator;
        driver = std::make_unique<Driver>(s, std::move(steps));
    });
    char arg0[] = "zvhost";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(zv::app::runGuiFrontEnd(app, 1, argv), 0);
    ASSERT_TRUE(driver != nullptr) << "the window never opened";
    EXPECT_TRUE(driver->finished());
    EXPECT_EQ(driver->failure(), "");
}

}  // namespace

// The status bar counts the current drawing's selection after every action that changes it;
// "Select objects:" highlights what it has found with a running count; the value picker is
// used from the keyboard; the command line recalls per prompt; a drawing that cannot be read
// is shown in a box; Delete, Ctrl+Z, Ctrl+Y and Ctrl+S erase, undo, redo and save, the title
// marking a changed drawing; quitting at a prompt inside a dialog asks about saving and ends
// the host.
TEST_F(GuiSessionTest, SelectionStatusKeyboardPickerAndQuitDuringAPrompt) {
    // A drawing that cannot be read comes first on the command line.
    const fs::path copy = m_dir / "copy.dxf";
    fs::copy_file(fs::path(ZV_SAMPLES_DIR) / "sample.dxf", copy);
    const fs::path bad = m_dir / "a drawing cut off in the middle of its objects.dxf";
    std::ofstream(bad) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n";
    zv::app::Options options = twoDrawings(m_dir, m_support);
    options.drawings.insert(options.drawings.begin(), bad.string());
    zv::app::HostApp app(options);
    Ui ui;
    std::unique_ptr<Driver> driver;
    PaintWatch paints;
    // What each step saw, checked after the run.
    std::map<std::string, std::string> statusAfter;
    std::set<std::string> highlightedAtPrompt;
    std::string foundOne, foundTwo, pickedName, valueAfterPicker, recalledCommand, recalledAnswer,
        failureBox, failureHistory, openFailureBox, openFailureHistory, dialogsAtEnd;
    bool pickerOpenAfterSpace = false;
    bool typedKindEnabledValue = false;
    size_t gripPixelsOver = 0, gripPixelsAt = 0, highlightPixelsOver = 0;
    struct {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = true;
        bool held = false;
    } gate;
    size_t drawsBefore = 0, drawsWhileHeld = 0, drawsAfter = 0;
    bool heldWhileTyping = false;
    double fitScale = 0;
    size_t freshBefore = 0;
    std::map<std::string, std::string> titles;
    size_t pickfirstAfterErase = 99, openAfterCancel = 0;
    bool savedHasCircle = true, savedHasLine = false;
    // What the picture shows after the erase, its undo and its redo (the selection is empty
    // at each: only the drawing changed).
    std::map<std::string, size_t> drawnAfter;
    std::string dialogsAtQuestion;
    auto erased = [](const char* handle) {
        ZvApDocument* doc = zv::host::currentDocument();
        if (doc == nullptr) return false;
        const zv::host::ObjectIndex i =
            doc->drawing().findByHandle(std::stoull(handle, nullptr, 16));
        return i != zv::host::kNoObject && doc->drawing().object(i).erased;
    };
    std::vector<std::string> pickerSelected;

    auto statusShot = [&](const std::string& name) {
        statusAfter[name] = ui.status();
        screenshot(ui.frame().GetStatusBar(), m_shots / ("status_after_" + name + ".png"));
    };
    auto kindCombo = [&] { return ui.widget(kFilterDialog, kItemKind); };

    std::vector<Step> steps = {
        {"the box of the drawing that cannot be read",
         [&] { return zv::gui::activeMessageBox() != nullptr; },
         [&] {
             failureBox = zv::toUtf8(zv::gui::messageBoxTexts().back());
             failureHistory = ui.frame().history().GetValue().ToStdString();
             // The native box has no size of its own to the toolkit: the window under it.
             screenshot(&ui.frame(), m_shots / "open_failure.png");
             wxDialog* box = zv::gui::activeMessageBox();
             ui.sim->MouseMove(box->GetScreenRect().GetPosition() +
                               wxPoint(box->GetSize().x / 2, 10));
             ui.sim->Char(WXK_RETURN);
         }},
        // A redraw held on its thread: typing and a menu's accelerator are served meanwhile,
        // and the wheel steps given during it make one redraw after it.
        {"the command prompt",
         [&] {
             return ui.atPrompt(u"Command: ") && ui.frame().IsShown() &&
                    zv::gui::activeMessageBox() == nullptr && ui.frame().view().upToDate();
         },
         [&] {
             {
                 std::lock_guard<std::mutex> lock(gate.mutex);
                 gate.open = false;
             }
             ui.frame().view().setDrawGate([&gate] {
                 std::unique_lock<std::mutex> lock(gate.mutex);
                 gate.held = true;
                 // Never held for good, should the test fail before it lets go.
                 gate.changed.wait_for(lock, std::chrono::seconds(30),
                                       [&gate] { return gate.open; });
             });
             drawsBefore = ui.frame().view().drawsStarted();
             fitScale = ui.frame().view().transform().scale;
             ui.frame().view().zoomBy(1.25);
         }},
        {"a redraw held",
         [&] {
             std::lock_guard<std::mutex> lock(gate.mutex);
             return gate.held;
         },
         [&] {
             wxWindow& view = ui.frame().view();
             for (int k = 0; k < 4; ++k) {
                 wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
                 wheel.SetPosition(wxPoint(view.GetClientSize().x / 2, view.GetClientSize().y / 2));
                 wheel.m_wheelRotation = k % 2 == 0 ? 120 : -120;
                 wheel.m_wheelDelta = 120;
                 view.GetEventHandler()->ProcessEvent(wheel);
             }
             ui.typeInto(&ui.frame().commandInput(), "li");
         }},
        {"typed while the redraw is held",
         [&] { return ui.frame().commandInput().GetValue() == "li"; },
         [&] {
             heldWhileTyping = !ui.frame().view().upToDate();
             ui.frame().commandInput().ChangeValue("");
             ui.sim->MouseMove(ui.viewPoint(15, 12));  // nothing there: the focus to the view
             ui.sim->MouseClick();
             ui.sim->Char('e', wxMOD_CONTROL);  // View > Zoom Extents: the fit the test uses
         }},
        {"the menu's zoom served while the redraw is held",
         [&] {
             return std::fabs(ui.frame().view().transform().scale - fitScale) < 1e-9 * fitScale;
         },
         [&] {
             drawsWhileHeld = ui.frame().view().drawsStarted() - drawsBefore;
             {
                 std::lock_guard<std::mutex> lock(gate.mutex);
                 gate.open = true;
             }
             gate.changed.notify_all();
         }},
        {"the picture up to date", [&] { return ui.frame().view().upToDate(); },
         [&] {
             drawsAfter = ui.frame().view().drawsStarted() - drawsBefore;
             ui.frame().view().setDrawGate(nullptr);
             statusAfter["start"] = ui.status();
             ui.drag(ui.viewPoint(27, 13), ui.viewPoint(33, 7));  // circle AB
         }},
        {"a window selection", [&] { return zv::host::pickfirst().size() == 1; },
         [&] {
             statusShot("window");
             ui.sim->MouseMove(ui.viewPoint(15, 12));
             ui.sim->Char(WXK_ESCAPE);
         }},
        {"Escape cleared it", [&] { return zv::host::pickfirst().empty(); },
         [&] {
             statusShot("escape");
             ui.command("select");
         }},
        {"Select objects", [&] { return ui.atPrompt(u"Select objects: "); },
         [&] {
             ui.sim->MouseMove(ui.viewPoint(32, 10));  // on circle AB
             ui.sim->MouseClick();
         }},
        {"one found", [&] { return ui.highlightedHandles().size() == 1; },
         [&] {
             foundOne = ui.status();
             ui.drag(ui.viewPoint(8, 0.5), ui.viewPoint(6, -0.5));  // crossing line 90
         }},
        {"two found",
         [&] { return ui.highlightedHandles().size() == 2 && ui.atPrompt(u"Select objects: "); },
         [&] {
             foundTwo = ui.status();
             highlightedAtPrompt = ui.highlightedHandles();
             freshBefore = ui.frame().view().freshPaints();
             ui.frame().view().Refresh();
         }},
        {"the view drawn with what was found",
         [&] { return ui.frame().view().freshPaints() > freshBefore; },
         [&] {
             screenshot(&ui.frame(), m_shots / "select_objects_highlight.png");
             ui.command("");
         }},
        {"the command prompt after SELECT",
         [&] { return ui.atPrompt(u"Command: ") && zv::host::pickfirst().size() == 2; },
         [&] {
             statusShot("select");
             zv::host::setSysVarInt(u"GRIPOBJLIMIT", 1);
             ui.frame().syncWithHost();
         }},
        // Above GRIPOBJLIMIT the two objects are highlighted without grips; at it, with them.
        {"the selection drawn over the limit",
         [&] { return ui.frame().view().upToDate() && !ui.frame().view().gripsDrawn(); },
         [&] {
             gripPixelsOver = gripPixels(ui.frame().view().cachedImage());
             highlightPixelsOver = highlightPixels(ui.frame().view().cachedImage());
             zv::host::setSysVarInt(u"GRIPOBJLIMIT", 2);
             ui.frame().syncWithHost();
         }},
        {"the selection drawn at the limit",
         [&] { return ui.frame().view().upToDate() && ui.frame().view().gripsDrawn(); },
         [&] {
             gripPixelsAt = gripPixels(ui.frame().view().cachedImage());
             zv::host::setSysVarInt(u"GRIPOBJLIMIT", zv::host::kDefaultGripObjectLimit);
             ui.frame().syncWithHost();
             ui.command("filter");
         }},
        {"the filter dialog", [&] { return ui.shown(kFilterDialog); },
         [&] { ui.choose(kItemKind, "Line"); }},
        {"Line chosen",
         [&] {
             return Ui::state(kItemKind).curSel ==
                    zv::dlg::entryByText(*Ui::running(kFilterDialog), kItemKind, u"Line");
         },
         [&] { ui.clickOn(ui.widget(kFilterDialog, kAddButton)); }},
        {"Line added", [&] { return Ui::state(kFilterList).rows.size() >= 2; },
         [&] { ui.clickOn(ui.widget(kFilterDialog, kApply)); }},
        {"the command prompt after FILTER on the selection",
         [&] { return ui.atPrompt(u"Command: ") && zv::host::pickfirst().size() == 1; },
         [&] {
             statusShot("filter");
             ui.command("filter");
         }},
        // The value picker from the keyboard: Kind = Layer, Tab to Select..., Space opens it;
        // Down, Down, Space selects the third name; Enter confirms.
        {"the filter dialog again", [&] { return ui.shown(kFilterDialog); },
         [&] {
             ui.sim->MouseMove(ui.centreOf(kFilterDialog));
             kindCombo()->SetFocus();
         }},
        // The kind found by typing its first letters (Camera, Circle, Circle Center, ...).
        {"the focus on the kind for typing", [&] { return wxWindow::FindFocus() == kindCombo(); },
         [&] { ui.sim->Text("circle r"); }},
        {"Circle Radius found by typing",
         [&] {
             return Ui::state(kItemKind).curSel ==
                    zv::dlg::entryByText(*Ui::running(kFilterDialog), kItemKind, u"Circle Radius");
         },
         [&] {
             typedKindEnabledValue = Ui::state(kValueX).enabled;
             ui.choose(kItemKind, "Layer");
         }},
        {"Layer chosen", [&] { return Ui::state(kValueX).enabled; },
         [&] {
             ui.sim->MouseMove(ui.centreOf(kFilterDialog));
             kindCombo()->SetFocus();
         }},
        {"the focus on the kind", [&] { return wxWindow::FindFocus() == kindCombo(); },
         [&] {
             ui.sim->Char(WXK_TAB);
             ui.sim->Char(' ');
         }},
        {"the value picker", [&] { return ui.shown(kValuePicker); },
         [&] {
             ui.sim->MouseMove(ui.centreOf(kValuePicker));
             ui.sim->Char(WXK_DOWN);
             ui.sim->Char(WXK_DOWN);
             ui.sim->Char(' ');
         }},
        {"the third name selected",
         [&] {
             return Ui::running(kValuePicker) != nullptr && Ui::state(1030).entries.size() > 2 &&
                    Ui::state(1030).entries[2].selected;
         },
         [&] {
             pickerOpenAfterSpace = ui.shown(kValuePicker);
             for (const auto& e : Ui::state(1030).entries)
                 if (e.selected) pickerSelected.push_back(zv::toUtf8(e.text));
             pickedName = zv::toUtf8(Ui::state(1030).entries[2].text);
             paints.watch(ui.session->backend().windowOf(*Ui::running(kValuePicker)));
         }},
        {"the picker drawn", [&] { return paints.painted(); },
         [&] {
             paints.stop();
             screenshot(ui.session->backend().windowOf(*Ui::running(kValuePicker)),
                        m_shots / "value_picker_keyboard.png");
             ui.sim->Char(WXK_RETURN);
         }},
        {"the picker confirmed", [&] { return ui.shown(kFilterDialog); },
         [&] {
             valueAfterPicker = zv::toUtf8(Ui::state(kValueX).text);
             ui.clickOn(ui.widget(kFilterDialog, IDCANCEL));
         }},
        // Switching drawings: the count is the other drawing's.
        {"the command prompt after the picker", [&] { return ui.atPrompt(u"Command: "); },
         [&] { ui.command("drawings"); }},
        {"the drawing question",
         [&] {
             return ui.frame().waiting() &&
                    ui.frame().prompt().starts_with(u"Drawing to make current");
         },
         [&] { ui.command("1"); }},
        {"the first drawing current",
         [&] {
             return ui.atPrompt(u"Command: ") &&
                    zv::host::currentDocument() == zv::host::documents()[0];
         },
         [&] {
             statusShot("switch");
             // Up at "Command:" recalls the last command, not the answer "1".
             ui.clickOn(&ui.frame().commandInput());
             ui.sim->Char(WXK_UP);
         }},
        {"a command recalled", [&] { return !ui.frame().commandInput().GetValue().empty(); },
         [&] {
             recalledCommand = ui.frame().commandInput().GetValue().ToStdString();
             ui.frame().commandInput().ChangeValue("");
             ui.command("drawings");
         }},
        {"the drawing question again",
         [&] {
             return ui.frame().waiting() &&
                    ui.frame().prompt().starts_with(u"Drawing to make current");
         },
         [&] { ui.sim->Char(WXK_UP); }},
        {"an answer recalled", [&] { return !ui.frame().commandInput().GetValue().empty(); },
         [&] {
             recalledAnswer = ui.frame().commandInput().GetValue().ToStdString();
             ui.sim->Char(WXK_RETURN);
         }},
        // Closing every drawing: the count follows the drawing that becomes current.
        {"the command prompt before closing", [&] { return ui.atPrompt(u"Command: "); },
         [&] { ui.command("close"); }},
        {"one drawing left",
         [&] { return ui.atPrompt(u"Command: ") && zv::host::documents().size() == 1; },
         [&] {
             statusShot("close_one");
             ui.command("close");
         }},
        {"no drawing left",
         [&] { return ui.atPrompt(u"Command: ") && zv::host::documents().empty(); },
         [&] {
             statusShot("close_all");
             ui.command("open");
         }},
        // OPEN of a file that cannot be read shows it whole in a box too.
        {"the unreadable drawing to open",
         [&] {
             return ui.frame().waiting() && ui.frame().prompt().starts_with(u"Drawing to open");
         },
         [&] {
             ui.typeInto(&ui.frame().commandInput(), bad.string().c_str());
             ui.sim->Char(WXK_RETURN);
         }},
        {"the box of the drawing OPEN cannot read",
         [&] { return zv::gui::activeMessageBox() != nullptr; },
         [&] {
             openFailureBox = zv::toUtf8(zv::gui::messageBoxTexts().back());
             wxDialog* box = zv::gui::activeMessageBox();
             ui.sim->MouseMove(box->GetScreenRect().GetPosition() +
                               wxPoint(box->GetSize().x / 2, 10));
             ui.sim->Char(WXK_RETURN);
         }},
        {"the command prompt after the box",
         [&] { return ui.atPrompt(u"Command: ") && zv::gui::activeMessageBox() == nullptr; },
         [&] {
             openFailureHistory = ui.frame().history().GetValue().ToStdString();
             ui.command("open");
         }},
        {"the drawing to open again",
         [&] {
             return ui.frame().waiting() && ui.frame().prompt().starts_with(u"Drawing to open");
         },
         [&] {
             ui.typeInto(&ui.frame().commandInput(), copy.string().c_str());
             ui.sim->Char(WXK_RETURN);
         }},
        // Editing from the window: Delete erases the selection, Ctrl+Z and Ctrl+Y undo and
        // redo it, Ctrl+S saves; the title marks a drawing with changes not saved.
        {"the copy open",
         [&] { return ui.atPrompt(u"Command: ") && zv::host::documents().size() == 1; },
         [&] {
             titles["opened"] = ui.frame().GetTitle().ToStdString();
             ui.sim->MouseMove(ui.viewPoint(32, 10));  // on circle AB
             ui.sim->MouseClick();
         }},
        {"the circle picked", [&] { return zv::host::pickfirst().size() == 1; },
         [&] { ui.sim->Char(WXK_DELETE); }},
        {"the circle erased",
         [&] { return ui.atPrompt(u"Command: ") && erased("AB") && ui.frame().view().upToDate(); },
         [&] {
             titles["erased"] = ui.frame().GetTitle().ToStdString();
             drawnAfter["erase"] = drawnPixels(ui.frame().view().cachedImage());
             pickfirstAfterErase = zv::host::pickfirst().size();
             ui.sim->Char('z', wxMOD_CONTROL);
         }},
        {"the erase undone",
         [&] { return ui.atPrompt(u"Command: ") && !erased("AB") && ui.frame().view().upToDate(); },
         [&] {
             titles["undone"] = ui.frame().GetTitle().ToStdString();
             drawnAfter["undo"] = drawnPixels(ui.frame().view().cachedImage());
             ui.sim->Char('y', wxMOD_CONTROL);
         }},
        {"the erase redone",
         [&] { return ui.atPrompt(u"Command: ") && erased("AB") && ui.frame().view().upToDate(); },
         [&] {
             titles["redone"] = ui.frame().GetTitle().ToStdString();
             drawnAfter["redo"] = drawnPixels(ui.frame().view().cachedImage());
             ui.sim->Char('s', wxMOD_CONTROL);
         }},
        {"the copy saved",
         [&] { return ui.atPrompt(u"Command: ") && ui.frame().GetTitle().EndsWith(".dxf"); },
         [&] {
             titles["saved"] = ui.frame().GetTitle().ToStdString();
             zv::host::dxf::ReadError error;
             std::unique_ptr<zv::host::Drawing> back =
                 zv::host::dxf::readDxfFile(copy.string(), error);
             ASSERT_TRUE(back) << error.text();
             savedHasCircle = back->findByHandle(0xAB) != zv::host::kNoObject &&
                              !back->object(back->findByHandle(0xAB)).erased;
             savedHasLine = back->findByHandle(0x90) != zv::host::kNoObject;
             ui.sim->MouseMove(ui.viewPoint(7, 0));  // on line 90
             ui.sim->MouseClick();
         }},
        {"the line picked", [&] { return zv::host::pickfirst().size() == 1; },
         [&] { ui.sim->Char(WXK_DELETE); }},
        {"the line erased", [&] { return ui.atPrompt(u"Command: ") && erased("90"); },
         [&] { ui.command("filter"); }},
        // Quitting while Add Selected Object waits for a pick ends the prompt and the dialog,
        // then asks about the changed drawing: Cancel keeps the host, No ends it.
        {"the filter dialog for the pick", [&] { return ui.shown(kFilterDialog); },
         [&] { ui.clickOn(ui.widget(kFilterDialog, kAddSelected)); }},
        {"the pick prompt",
         [&] {
             return !ui.shown(kFilterDialog) && Ui::running(kFilterDialog) && ui.frame().waiting();
         },
         [&] {
             ui.sim->MouseMove(ui.viewPoint(15, 12));
             ui.sim->Char('q', wxMOD_CONTROL);
         }},
        {"the save question", [&] { return zv::gui::activeSaveQuestion() != nullptr; },
         [&] {
             dialogsAtQuestion = zv::dlg::activeDialog() == nullptr ? "none" : "one running";
             screenshot(zv::gui::activeSaveQuestion(), m_shots / "save_question.png");
             ui.clickOn(zv::gui::activeSaveQuestion()->FindWindow(wxID_CANCEL));
         }},
        {"the command prompt after Cancel",
         [&] { return zv::gui::activeSaveQuestion() == nullptr && ui.atPrompt(u"Command: "); },
         [&] {
             openAfterCancel = zv::host::documents().size();
             titles["after cancel"] = ui.frame().GetTitle().ToStdString();
             ui.sim->MouseMove(ui.viewPoint(15, 12));
             ui.sim->Char('q', wxMOD_CONTROL);
         }},
        {"the save question again", [&] { return zv::gui::activeSaveQuestion() != nullptr; },
         [&] { ui.clickOn(zv::gui::activeSaveQuestion()->FindWindow(wxID_NO)); }},
    };

    runSteps(app, ui, steps, driver);
    dialogsAtEnd = zv::dlg::activeDialog() == nullptr ? "none" : "one still running";
    driver.reset();

    // Typing and the menu's zoom went on while the redraw was held; the four wheel steps and
    // the zoom to the extents given meanwhile made one redraw after it.
    EXPECT_TRUE(heldWhileTyping);
    EXPECT_EQ(drawsWhileHeld, 1u);
    EXPECT_EQ(drawsAfter, 2u);
    EXPECT_EQ(statusAfter["start"], "");
    EXPECT_EQ(statusAfter["window"], "1 selected");
    EXPECT_EQ(statusAfter["escape"], "");
    EXPECT_EQ(foundOne, "1 found");
    EXPECT_EQ(foundTwo, "2 found");
    EXPECT_EQ(highlightedAtPrompt, (std::set<std::string>{"AB", "90"}));
    EXPECT_EQ(statusAfter["select"], "2 selected");
    EXPECT_EQ(gripPixelsOver, 0u) << "grips drawn above GRIPOBJLIMIT";
    EXPECT_GT(highlightPixelsOver, 0u) << "the selection not highlighted above GRIPOBJLIMIT";
    EXPECT_GT(gripPixelsAt, 0u) << "no grips at GRIPOBJLIMIT";
    // Of the circle and the line selected before, only the line passed.
    EXPECT_EQ(statusAfter["filter"], "1 selected (1 of 2 passed the filter)");
    // The other drawing has no selection; closing the sample makes it current again (the
    // sample's line still selected there), closing that leaves nothing to count.
    EXPECT_EQ(statusAfter["switch"], "");
    EXPECT_EQ(statusAfter["close_one"], "1 selected (1 of 2 passed the filter)");
    EXPECT_EQ(statusAfter["close_all"], "");

    // The kind chosen by typing went through the dialog as a choice of the user's: the
    // radius's value box is ready.
    EXPECT_TRUE(typedKindEnabledValue);
    EXPECT_TRUE(pickerOpenAfterSpace) << "Space closed the value picker";
    EXPECT_EQ(pickerSelected, (std::vector<std::string>{pickedName}));
    EXPECT_EQ(valueAfterPicker, pickedName);

    EXPECT_EQ(recalledCommand, "drawings");
    EXPECT_EQ(recalledAnswer, "1");

    EXPECT_NE(failureBox.find("the file ends inside section ENTITIES"), std::string::npos)
        << failureBox;
    EXPECT_NE(failureBox.find(bad.string()), std::string::npos) << failureBox;
    EXPECT_NE(failureHistory.find(bad.string() + ":"), std::string::npos) << failureHistory;
    // The same file given to OPEN: the whole message in a box, and its line in the history.
    EXPECT_EQ(openFailureBox, failureBox);
    EXPECT_NE(openFailureHistory.rfind("Cannot open the drawing"), std::string::npos)
        << openFailureHistory;
    EXPECT_GT(openFailureHistory.rfind(bad.string() + ":"), failureHistory.size())
        << openFailureHistory;

    const std::string name = "zvhost - " + copy.string();
    EXPECT_EQ(titles["opened"], name);
    EXPECT_EQ(titles["erased"], name + " *");
    EXPECT_EQ(pickfirstAfterErase, 0u);
    EXPECT_EQ(titles["undone"], name) << "undone back to the drawing as read";
    EXPECT_EQ(titles["redone"], name + " *");
    // The picture follows the drawing though the selection stays empty: the circle comes back
    // with the undo and goes again with the redo.
    EXPECT_GT(drawnAfter["undo"], drawnAfter["erase"]) << "the undone erase not redrawn";
    EXPECT_EQ(drawnAfter["redo"], drawnAfter["erase"]) << "the redone erase not redrawn";
    EXPECT_EQ(titles["saved"], name);
    EXPECT_FALSE(savedHasCircle) << "the erased circle is still in the saved file";
    EXPECT_TRUE(savedHasLine);
    // The question came after the prompt and the dialog were cancelled; Cancel kept the host
    // and the changed drawing; No ended it without saving (the file still has line 90).
    EXPECT_EQ(dialogsAtQuestion, "none");
    EXPECT_EQ(openAfterCancel, 1u);
    EXPECT_EQ(titles["after cancel"], name + " *");
    EXPECT_TRUE(app.quitRequested());
    EXPECT_EQ(dialogsAtEnd, "none");
    zv::host::dxf::ReadError error;
    std::unique_ptr<zv::host::Drawing> atEnd = zv::host::dxf::readDxfFile(copy.string(), error);
    ASSERT_TRUE(atEnd) << error.text();
    const zv::host::ObjectIndex line = atEnd->findByHandle(0x90);
    ASSERT_NE(line, zv::host::kNoObject);
    EXPECT_FALSE(atEnd->object(line).erased);
}
