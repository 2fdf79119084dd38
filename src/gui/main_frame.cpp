// The main window: drawing view, command line, menu and status bar; the host's input source.
#include "gui/main_frame.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "gui/gui.h"
#include "gui/wx_backend.h"
#include "host/commands/commands.h"
#include "host/host.h"
#include "host/runtime.h"
#include "host/session.h"
#include "platform/dialog.h"
#include "platform/message_box.h"

namespace zv::gui {

namespace {

constexpr Rgb kBackground = 0x1C2128;
constexpr const char16_t* kCommandPrompt = u"Command: ";
constexpr const char16_t* kSelectObjects = u"Select objects: ";
constexpr const char16_t* kRemoveObjects = u"Remove objects: ";
constexpr int kDragPixels = 4;

enum MenuId {
    kMenuOpen = wxID_HIGHEST + 1,
    kMenuSave,
    kMenuSaveAs,
    kMenuClose,
    kMenuUndo,
    kMenuRedo,
    kMenuErase,
    kMenuQuit,
    kMenuExtents,
    kMenuZoomIn,
    kMenuZoomOut,
    kMenuFilter,
    kMenuSelect,
    kMenuList,
    kMenuClearSelection,
    kMenuHelp,
    kMenuDrawing0 = wxID_HIGHEST + 100,  // one per open drawing
};

ZvString handleText(uint64_t handle) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(handle));
    return zv::u(buf);
}

ZvString pointText(Vec2 p) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.10g,%.10g", p.x, p.y);
    return zv::u(buf);
}

}  // namespace

wxBitmap drawToImage(const Tessellator& tess, const ViewTransform& view,
                     const std::vector<host::ObjectIndex>& highlighted, bool grips) {
    Raster raster(view.width, view.height, kBackground);
    const RenderResult result = renderDrawing(tess, view, raster, highlighted, grips);
    return imageOf(raster, result);
}

wxBitmap imageOf(const Raster& raster, const RenderResult& result) {
    wxImage image(raster.width(), raster.height(), false);
    raster.toRgbBytes(image.GetData());
    wxBitmap bitmap(image);
    if (!result.texts.empty()) {
        wxMemoryDC dc(bitmap);
        std::map<int, wxFont> fonts;
        for (const TextPiece& t : result.texts) {
            const int px = std::clamp(static_cast<int>(std::lround(t.height * 1.4)), 4, 400);
            auto it = fonts.find(px);
            if (it == fonts.end()) {
                wxFont f(wxFontInfo(wxSize(0, px)).Family(wxFONTFAMILY_SWISS));
                it = fonts.emplace(px, f).first;
            }
            dc.SetFont(it->second);
            dc.SetTextForeground(
                wxColour((t.colour >> 16) & 0xFF, (t.colour >> 8) & 0xFF, t.colour & 0xFF));
            const double a = t.angle * std::numbers::pi / 180;
            const double up = px * 0.95;
            // A centred or end-aligned line stands on its point by its measured width.
            double sx = t.at.x, sy = t.at.y;
            if (t.align != 0) {
                const double measured = dc.GetTextExtent(toWx(t.text)).GetWidth();
                const double shift = t.align / 2.0 * (t.width - measured);
                sx += shift * std::cos(a);
                sy -= shift * std::sin(a);
            }
            const int x = static_cast<int>(std::lround(sx - up * std::sin(a)));
            const int y = static_cast<int>(std::lround(sy - up * std::cos(a)));
            if (std::fabs(t.angle) < 1e-9)
                dc.DrawText(toWx(t.text), x, y);
            else
                dc.DrawRotatedText(toWx(t.text), x, y, t.angle);
        }
    }
    return bitmap;
}

// --- the view ----------------------------------------------------------------------------

DrawingView::DrawingView(wxWindow* parent, MainFrame* frame)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(800, 500), wxWANTS_CHARS),
      m_frame(frame) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetCursor(wxCursor(wxCURSOR_CROSS));
    Bind(wxEVT_PAINT, &DrawingView::onPaint, this);
    Bind(wxEVT_SIZE, &DrawingView::onSize, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_MOUSEWHEEL,
                      wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MIDDLE_DCLICK, wxEVT_LEAVE_WINDOW})
        Bind(type, &DrawingView::onMouse, this);
}

void DrawingView::setDocument(ZvApDocument* doc) {
    const host::Drawing* drawing = doc != nullptr ? &doc->drawing() : nullptr;
    const uint64_t serial = drawing != nullptr ? drawing->serial() : 0;
    if (doc == m_doc && drawing == m_drawing && serial == m_serial) {
        // The same drawing: whatever the host changed in it (an edit, an erase, an undo, a
        // layer switched off) since it last ran shows.
        if (m_hostRan) {
            m_hostRan = false;
            if (catchUp()) Refresh();
        }
        return;
    }
    m_hostRan = false;
    const bool same = drawing == m_drawing && doc == m_doc;
    finishDrawing();
    m_doc = doc;
    m_drawing = drawing;
    m_serial = serial;
    m_tess = drawing != nullptr ? std::make_unique<Tessellator>(*drawing) : nullptr;
    // The drawing thread's own: the geometry keeps caches it fills as it reads, so the two
    // threads never share one.
    m_drawTess = drawing != nullptr ? std::make_unique<Tessellator>(*drawing) : nullptr;
    if (!same) m_fitted = false;
    m_dirty = true;
    Refresh();
}

void DrawingView::setHighlighted(std::vector<host::ObjectIndex> objects) {
    // A changed GRIPOBJLIMIT shows at the next sync too.
    if (objects == m_highlighted && gripsWanted() == m_grips) return;
    m_highlighted = std::move(objects);
    m_grips = gripsWanted();
    m_dirty = true;
    Refresh();
}

void DrawingView::zoomExtents() {
    m_view.width = std::max(1, GetClientSize().x);
    m_view.height = std::max(1, GetClientSize().y);
    if (m_tess) {
        if (auto e = m_tess->extents()) m_view.fit(e->first, e->second);
    }
    m_fitted = true;
    m_dirty = true;
    Refresh();
}

void DrawingView::zoomBy(double factor) {
    m_view.zoomAt(m_view.width / 2.0, m_view.height / 2.0, factor);
    m_dirty = true;
    Refresh();
}

wxPoint DrawingView::screenOf(double x, double y) const {
    const Vec2 s = m_view.toScreen({x, y});
    return wxPoint(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)));
}

DrawingView::~DrawingView() { finishDrawing(); }

// The view's size and, the first time, the fit to the drawing's extents.
void DrawingView::prepareView() {
    const wxSize size = GetClientSize();
    m_view.width = std::max(1, size.x);
    m_view.height = std::max(1, size.y);
    if (!m_fitted && m_tess && size.x > 1 && size.y > 1) {
        if (auto e = m_tess->extents()) m_view.fit(e->first, e->second);
        m_fitted = true;
    }
}

wxBitmap DrawingView::emptyImage() const {
    wxImage empty(m_view.width, m_view.height, false);
    empty.SetRGB(wxRect(0, 0, m_view.width, m_view.height), (kBackground >> 16) & 0xFF,
                 (kBackground >> 8) & 0xFF, kBackground & 0xFF);
    return wxBitmap(empty);
}

bool DrawingView::catchUp() {
    // The index the picks and the picture share notices a change of the drawing's records
    // since it last looked; the drawing thread's tessellator follows once it is idle.
    if (!m_tess || !m_tess->refresh()) return false;
    finishDrawing();
    m_drawTess->refresh();
    m_dirty = true;
    return true;
}

void DrawingView::rebuild() {
    finishDrawing();
    // Drawn at once while host code runs: it may have changed the drawing just now.
    m_hostRan = false;
    catchUp();
    prepareView();
    m_cache = m_tess ? drawToImage(*m_tess, m_view, m_highlighted, m_grips) : emptyImage();
    m_dirty = false;
}

bool DrawingView::gripsWanted() const {
    return gripsShown(m_highlighted.size(),
                      host::sysVarInt(u"GRIPOBJLIMIT").value_or(host::kDefaultGripObjectLimit));
}

void DrawingView::startDrawing() {
    if (m_drawingNow) return;  // the one running starts the next when it ends
    if (!m_frame->waiting()) {
        // Host code is running (a command, its dialog's handlers): it may change the drawing
        // at any moment, so the picture is drawn here and now.
        rebuild();
        return;
    }
    prepareView();
    m_dirty = false;
    if (!m_drawTess) {
        m_cache = emptyImage();
        return;
    }
    ++m_drawsStarted;
    m_job.view = m_view;
    m_job.lit = m_highlighted;
    m_job.grips = m_grips;
    // The last picture's raster is cleared for this one when it has the size (a new one is
    // memory the system must first hand over, page by page).
    if (m_job.raster && m_job.raster->width() == m_view.width &&
        m_job.raster->height() == m_view.height)
        m_job.raster->clear(kBackground);
    else
        m_job.raster = std::make_unique<Raster>(m_view.width, m_view.height, kBackground);
    m_drawingNow = true;
    m_drawer = std::thread([this, job = m_drawsStarted] {
        if (m_drawGate) m_drawGate();
        m_job.result =
            renderDrawing(*m_drawTess, m_job.view, *m_job.raster, m_job.lit, m_job.grips);
        CallAfter([this, job] {
            if (job == m_drawsStarted) collectDrawing(true);  // not one taken already
        });
    });
}

void DrawingView::collectDrawing(bool drawNext) {
    if (!m_drawingNow) return;  // taken already
    m_drawer.join();
    m_drawingNow = false;
    m_cache = imageOf(*m_job.raster, m_job.result);
    m_job.result = RenderResult{};
    // Whatever changed while it was drawing (wheel steps among them) is one redraw more.
    if (drawNext && m_dirty) startDrawing();
    Refresh();
    // Shown now rather than at the toolkit's next turn to paint (up to a frame later).
    if (drawNext) Update();
}

void DrawingView::viewChanged() {
    m_dirty = true;
    // Started now rather than at the paint the toolkit makes of it (up to a frame later).
    if (m_frame->waiting() && !m_drawingNow && IsShownOnScreen()) startDrawing();
    Refresh();
}

void DrawingView::finishDrawing() { collectDrawing(false); }

bool DrawingView::upToDate() const {
    return !m_dirty && !m_drawingNow && m_cache.IsOk() &&
           m_cache.GetWidth() == std::max(1, GetClientSize().x) &&
           m_cache.GetHeight() == std::max(1, GetClientSize().y);
}

void DrawingView::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // The picture is drawn on a thread of its own; until it is ready the last one shows, so
    // a redraw never holds up typing or the menus.
    if (m_dirty || !m_cache.IsOk() || m_cache.GetWidth() != GetClientSize().x ||
        m_cache.GetHeight() != GetClientSize().y)
        startDrawing();
    // The background only where the picture does not cover the window (a copy of the window's
    // size of it costs as much as the picture's own).
    const wxSize client = GetClientSize();
    if (!m_cache.IsOk() || m_cache.GetWidth() < client.x || m_cache.GetHeight() < client.y) {
        dc.SetBackground(wxBrush(
            wxColour((kBackground >> 16) & 0xFF, (kBackground >> 8) & 0xFF, kBackground & 0xFF)));
        dc.Clear();
    }
    if (m_cache.IsOk()) dc.DrawBitmap(m_cache, 0, 0);
    if (upToDate()) ++m_freshPaints;
    if (m_dragging) {
        const bool crossing = m_now.x < m_downAt.x;
        wxRect r(m_downAt, m_now);
        dc.SetBrush(wxBrush(crossing ? wxColour(60, 160, 60) : wxColour(60, 90, 200),
                            wxBRUSHSTYLE_TRANSPARENT));
        dc.SetPen(wxPen(crossing ? wxColour(120, 230, 120) : wxColour(120, 160, 255), 1,
                        crossing ? wxPENSTYLE_SHORT_DASH : wxPENSTYLE_SOLID));
        dc.DrawRectangle(r);
    } else if (m_frame->waiting() && GetScreenRect().Contains(wxGetMousePosition())) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(wxColour(230, 230, 230)));
        dc.DrawRectangle(m_now.x - kPickPixels, m_now.y - kPickPixels, 2 * kPickPixels + 1,
                         2 * kPickPixels + 1);
    }
}

void DrawingView::onSize(wxSizeEvent& e) {
    e.Skip();
    m_dirty = true;
    Refresh();
}

void DrawingView::onMouse(wxMouseEvent& e) {
    const wxPoint at = e.GetPosition();
    const wxEventType type = e.GetEventType();
    if (type == wxEVT_MOUSEWHEEL) {
        const double factor = e.GetWheelRotation() > 0 ? 1.25 : 0.8;
        m_view.zoomAt(at.x, at.y, factor);
        viewChanged();
        return;
    }
    if (type == wxEVT_MIDDLE_DCLICK) {
        zoomExtents();
        return;
    }
    if (type == wxEVT_MIDDLE_DOWN) {
        m_panning = true;
        m_panFrom = at;
        if (!HasCapture()) CaptureMouse();
        return;
    }
    if (type == wxEVT_MIDDLE_UP) {
        m_panning = false;
        if (HasCapture()) ReleaseMouse();
        return;
    }
    if (type == wxEVT_LEFT_DOWN) {
        SetFocus();
        m_leftDown = true;
        m_dragging = false;
        m_downAt = at;
        m_now = at;
        return;
    }
    if (type == wxEVT_MOTION) {
        m_now = at;
        if (m_panning) {
            m_view.centreX -= (at.x - m_panFrom.x) / m_view.scale;
            m_view.centreY += (at.y - m_panFrom.y) / m_view.scale;
            m_panFrom = at;
            viewChanged();
        }
        if (m_leftDown && !m_dragging &&
            (std::abs(at.x - m_downAt.x) > kDragPixels ||
             std::abs(at.y - m_downAt.y) > kDragPixels))
            m_dragging = true;
        const Vec2 w = m_view.toWorld(at.x, at.y);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.4f, %.4f", w.x, w.y);
        m_frame->SetStatusText(buf, 1);
        Refresh();
        return;
    }
    if (type == wxEVT_LEFT_UP) {
        if (!m_leftDown) return;
        m_leftDown = false;
        const bool dragged = m_dragging;
        m_dragging = false;
        finishPick(at, dragged);
        Refresh();
        return;
    }
    if (type == wxEVT_LEAVE_WINDOW) Refresh();
}

void DrawingView::finishPick(wxPoint at, bool dragged) {
    if (!m_frame->waiting() || !m_tess || m_doc == nullptr) return;
    const ZvString& prompt = m_frame->prompt();
    const double radius = kPickPixels / m_view.scale;
    const Vec2 here = m_view.toWorld(at.x, at.y);
    const Vec2 from = m_view.toWorld(m_downAt.x, m_downAt.y);
    const bool crossing = at.x < m_downAt.x;
    if (prompt == kCommandPrompt) {
        // No command runs: picks edit the pickfirst set (Shift takes objects out).
        std::vector<host::ObjectIndex> chosen;
        if (dragged) {
            chosen = pickInBox(*m_tess, from, here, crossing, m_view.scale);
        } else if (host::ObjectIndex hit = pickNearest(*m_tess, here, radius, m_view.scale);
                   hit != host::kNoObject) {
            chosen.push_back(hit);
        }
        if (chosen.empty()) return;
        std::vector<host::ObjectIndex> first = host::pickfirst();
        const bool removing = wxGetKeyState(WXK_SHIFT);
        for (host::ObjectIndex o : chosen) {
            auto it = std::find(first.begin(), first.end(), o);
            if (removing && it != first.end()) first.erase(it);
            if (!removing && it == first.end()) first.push_back(o);
        }
        host::setPickfirst(first);
        if (host::SelectionState* s = host::currentSelections()) s->grips = first;
        m_frame->syncWithHost();
        return;
    }
    if (prompt == kSelectObjects || prompt == kRemoveObjects) {
        if (dragged) {
            m_frame->submit((crossing ? u"C " : u"W ") + pointText(from) + u" " + pointText(here));
        } else if (host::ObjectIndex hit = pickNearest(*m_tess, here, radius, m_view.scale);
                   hit != host::kNoObject) {
            m_frame->submit(handleText(m_drawing->object(hit).handle));
        }
        return;
    }
    if (dragged) return;
    // Any other prompt takes the point; the host's pick box is the view's.
    host::setSysVarReal(u"PICKBOX", radius);
    m_frame->submit(pointText(here));
}

// --- the frame ---------------------------------------------------------------------------

MainFrame::MainFrame()
    : wxFrame(nullptr, wxID_ANY, "zvhost", wxDefaultPosition, wxSize(1000, 760)) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The view over the history: the sash between them enlarges either.
    m_splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxSP_LIVE_UPDATE | wxSP_3DSASH);
    m_splitter->SetMinimumPaneSize(40);
    m_splitter->SetSashGravity(1.0);  // a taller window gives the view the room
    m_view = new DrawingView(m_splitter, this);
    m_history = new wxTextCtrl(m_splitter, wxID_ANY, wxEmptyString, wxDefaultPosition,
                               wxSize(-1, 110), wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
    wxFont mono(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE));
    m_history->SetFont(mono);
    m_splitter->SplitHorizontally(m_view, m_history, -120);
    sizer->Add(m_splitter, 1, wxEXPAND);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    m_promptLabel = new wxStaticText(this, wxID_ANY, "");
    m_promptLabel->SetFont(mono);
    m_input = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxTE_PROCESS_ENTER);
    m_input->SetFont(mono);
    line->Add(m_promptLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    line->Add(m_input, 1, wxEXPAND);
    sizer->Add(line, 0, wxEXPAND);
    SetSizer(sizer);
    CreateStatusBar(2);
    const int widths[2] = {-1, 260};
    SetStatusWidths(2, widths);
    buildMenu();
    m_input->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) {
        ZvString text = fromWx(m_input->GetValue());
        m_input->ChangeValue(wxString());
        if (!text.empty() && m_waiting) {
            std::vector<ZvString>& list = m_recall[historyKey(m_prompt)];
            if (list.empty() || list.back() != text) list.push_back(text);
        }
        submit(text);
    });
    m_input->Bind(wxEVT_KEY_DOWN, &MainFrame::onInputKey, this);
    m_view->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE) {
            onInputKey(e);
            return;
        }
        if (e.GetKeyCode() == WXK_DELETE && eraseSelection()) return;
        e.Skip();
    });
    // Typing in the view goes to the command line, the typed character with it.
    m_view->Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
        const wxChar c = e.GetUnicodeKey();
        if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
            wxCommandEvent enter(wxEVT_TEXT_ENTER, m_input->GetId());
            enter.SetEventObject(m_input);
            m_input->GetEventHandler()->ProcessEvent(enter);
            return;
        }
        if (c == WXK_NONE || c < 32) {
            e.Skip();
            return;
        }
        m_input->SetFocus();
        m_input->AppendText(wxString(c));
        m_input->SetInsertionPointEnd();
    });
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::onClose, this);
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { onMenu(e.GetId()); });
}

MainFrame::~MainFrame() = default;

void MainFrame::buildMenu() {
    auto* file = new wxMenu;
    file->Append(kMenuOpen, "&Open...\tCtrl+O");
    file->Append(kMenuSave, "&Save\tCtrl+S");
    file->Append(kMenuSaveAs, "Save &As...\tCtrl+Shift+S");
    file->Append(kMenuClose, "&Close");
    file->AppendSeparator();
    file->Append(kMenuQuit, "&Quit\tCtrl+Q");
    auto* edit = new wxMenu;
    edit->Append(kMenuUndo, "&Undo\tCtrl+Z");
    edit->Append(kMenuRedo, "&Redo\tCtrl+Y");
    edit->AppendSeparator();
    // Delete itself is no accelerator: in the command line it edits the text.
    edit->Append(kMenuErase, "&Erase Selected");
    auto* view = new wxMenu;
    view->Append(kMenuExtents, "Zoom &Extents\tCtrl+E");
    view->Append(kMenuZoomIn, "Zoom &In\tCtrl++");
    view->Append(kMenuZoomOut, "Zoom &Out\tCtrl+-");
    auto* tools = new wxMenu;
    tools->Append(kMenuFilter, "&Filter...\tCtrl+F");
    tools->Append(kMenuSelect, "&Select");
    tools->Append(kMenuList, "&List");
    tools->Append(kMenuClearSelection, "&Clear Selection");
    auto* drawings = new wxMenu;
    auto* help = new wxMenu;
    help->Append(kMenuHelp, "&Commands");
    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    bar->Append(view, "&View");
    bar->Append(tools, "&Tools");
    bar->Append(drawings, "&Drawings");
    bar->Append(help, "&Help");
    SetMenuBar(bar);
}

void MainFrame::updateMenus() {
    wxMenuBar* bar = GetMenuBar();
    if (bar == nullptr) return;
    const bool idle = m_waiting && m_prompt == kCommandPrompt;
    for (int id : {kMenuOpen, kMenuClose, kMenuFilter, kMenuSelect, kMenuList, kMenuHelp,
                   kMenuClearSelection})
        bar->Enable(id, idle);
    ZvApDocument* doc = host::currentDocument();
    bar->Enable(kMenuSave, idle && doc != nullptr);
    bar->Enable(kMenuSaveAs, idle && doc != nullptr);
    bar->Enable(kMenuUndo, idle && host::commands::canUndo(doc));
    bar->Enable(kMenuRedo, idle && host::commands::canRedo(doc));
    bar->Enable(kMenuErase, idle && doc != nullptr && !doc->selections().pickfirst.empty());
    wxMenu* drawings = bar->GetMenu(bar->FindMenu("Drawings"));
    while (drawings->GetMenuItemCount() > 0) drawings->Destroy(drawings->FindItemByPosition(0));
    const std::vector<ZvApDocument*> docs = host::documents();
    for (size_t k = 0; k < docs.size() && k < 90; ++k) {
        wxMenuItem* item = drawings->AppendRadioItem(kMenuDrawing0 + static_cast<int>(k),
                                                     toWx(docs[k]->fileName()));
        item->Check(docs[k] == host::currentDocument());
        item->Enable(idle);
    }
}

void MainFrame::onMenu(int id) {
    const bool idle = m_waiting && m_prompt == kCommandPrompt;
    switch (id) {
        case kMenuQuit:
            Close();
            return;
        case kMenuExtents:
            m_view->zoomExtents();
            return;
        case kMenuZoomIn:
            m_view->zoomBy(1.5);
            return;
        case kMenuZoomOut:
            m_view->zoomBy(1 / 1.5);
            return;
        default:
            break;
    }
    if (!idle) {
        wxBell();
        return;
    }
    switch (id) {
        case kMenuOpen: {
            wxFileDialog dlg(this, "Open a drawing", wxEmptyString, wxEmptyString,
                             "DXF drawings (*.dxf)|*.dxf;*.DXF|All files|*",
                             wxFD_OPEN | wxFD_FILE_MUST_EXIST);
            if (dlg.ShowModal() != wxID_OK) return;
            submit(u"OPEN");
            submit(fromWx(dlg.GetPath()));
            return;
        }
        case kMenuClose:
            submit(u"CLOSE");
            return;
        case kMenuSave:
            submit(u"SAVE");
            return;
        case kMenuSaveAs: {
            ZvApDocument* doc = host::currentDocument();
            if (doc == nullptr) return;
            const wxFileName current(toWx(doc->fileName()));
            wxFileDialog dlg(this, "Save the drawing as", current.GetPath(), current.GetFullName(),
                             "DXF drawings (*.dxf)|*.dxf;*.DXF|All files|*",
                             wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
            if (dlg.ShowModal() != wxID_OK) return;
            // The file dialog has asked about replacing a file already: the host's own
            // question is answered for it.
            m_replaceConfirmed = true;
            submit(u"SAVEAS");
            submit(fromWx(dlg.GetPath()));
            return;
        }
        case kMenuUndo:
            submit(u"UNDO");
            return;
        case kMenuRedo:
            submit(u"REDO");
            return;
        case kMenuErase:
            eraseSelection();
            return;
        case kMenuFilter:
            submit(u"FILTER");
            return;
        case kMenuSelect:
            submit(u"SELECT");
            return;
        case kMenuList:
            submit(u"LIST");
            return;
        case kMenuHelp:
            submit(u"HELP");
            return;
        case kMenuClearSelection:
            clearSelection();
            return;
        default:
            break;
    }
    if (id >= kMenuDrawing0 && id < kMenuDrawing0 + 90) {
        submit(u"DRAWINGS");
        submit(zv::u(std::to_string(id - kMenuDrawing0 + 1)));
    }
}

void MainFrame::onInputKey(wxKeyEvent& e) {
    switch (e.GetKeyCode()) {
        case WXK_ESCAPE:
            if (m_waiting && m_prompt != kCommandPrompt) {
                submit(u"^C");
            } else if (m_waiting) {
                clearSelection();
            }
            return;
        case WXK_DELETE:
            // With nothing typed, Delete at "Command:" erases the selection.
            if (m_input->GetValue().empty() && eraseSelection()) return;
            e.Skip();
            return;
        case WXK_UP:
            recall(-1);
            return;
        case WXK_DOWN:
            recall(+1);
            return;
        default:
            e.Skip();
    }
}

bool MainFrame::eraseSelection() {
    ZvApDocument* doc = host::currentDocument();
    if (!m_waiting || m_prompt != kCommandPrompt || doc == nullptr ||
        doc->selections().pickfirst.empty())
        return false;
    submit(u"ERASE");
    return true;
}

void MainFrame::clearSelection() {
    host::setPickfirst({});
    if (host::SelectionState* s = host::currentSelections()) s->grips.clear();
    syncWithHost();
}

ZvString MainFrame::historyKey(ZvStringView prompt) {
    // A default or a list of options in the prompt ("<1>", "[Yes/No]") changes from one
    // time to the next; the words before it name the prompt.
    ZvString key(prompt.substr(0, std::min(prompt.find(u'<'), prompt.find(u'['))));
    while (!key.empty() && (key.back() == u' ' || key.back() == u':')) key.pop_back();
    for (ZvChar& c : key)
        if (c >= u'a' && c <= u'z') c = static_cast<ZvChar>(c - 32);
    return key;
}

void MainFrame::recall(int step) {
    if (!m_waiting) return;
    const std::vector<ZvString>& list = m_recall[historyKey(m_prompt)];
    if (step < 0 && m_recallPos > 0) {
        --m_recallPos;
    } else if (step > 0 && m_recallPos < list.size()) {
        ++m_recallPos;
    } else {
        return;
    }
    m_input->ChangeValue(m_recallPos < list.size() ? toWx(list[m_recallPos]) : wxString());
    m_input->SetInsertionPointEnd();
}

void MainFrame::onClose(wxCloseEvent& e) {
    if (!e.CanVeto()) {
        // Taken down for good: the host sees the end of its input.
        m_closed = true;
        Hide();
        return;
    }
    e.Veto();  // the host program takes the window down when it ends
    if (m_waiting && m_prompt == kCommandPrompt && zv::dlg::activeDialog() == nullptr) {
        m_queue.clear();
        submit(u"QUIT");
        return;
    }
    // A command is running: its prompt and dialogs are cancelled, then QUIT at "Command:".
    m_quitPending = true;
    m_cancelsForQuit = 0;
}

void MainFrame::submit(ZvStringView line) { m_queue.emplace_back(line); }

void MainFrame::writeOutput(ZvStringView text) {
    m_history->AppendText(toWx(host::sanitizeForConsole(text)));
}

void MainFrame::syncWithHost() {
    ZvApDocument* doc = host::currentDocument();
    m_view->setDocument(doc);
    if (m_selecting)
        m_view->setHighlighted(m_found);
    else
        m_view->setHighlighted(doc != nullptr ? doc->selections().pickfirst
                                              : std::vector<host::ObjectIndex>{});
    // A drawing with changes not saved carries a star after its name.
    wxString title = "zvhost";
    if (doc != nullptr) {
        title += " - " + toWx(doc->fileName());
        if (host::commands::hasUnsavedChanges(doc)) title += " *";
    }
    if (GetTitle() != title) SetTitle(title);
    updateStatus();
}

wxString MainFrame::selectionStatus() const {
    if (m_selecting) return wxString::Format("%zu found", m_found.size());
    ZvApDocument* doc = host::currentDocument();
    const std::vector<host::ObjectIndex> none;
    const std::vector<host::ObjectIndex>& first =
        doc != nullptr ? doc->selections().pickfirst : none;
    if (first.empty()) return wxString();
    wxString text = wxString::Format("%zu selected", first.size());
    if (!m_selectionNote.empty() && doc == m_noteDoc && first == m_noteFor)
        text += " (" + m_selectionNote + ")";
    return text;
}

void MainFrame::updateStatus() {
    wxStatusBar* bar = GetStatusBar();
    const wxString text = selectionStatus();
    if (bar != nullptr && bar->GetStatusText(0) != text) bar->SetStatusText(text, 0);
}

void MainFrame::onSelectionProgress(const host::SelectionProgress& progress) {
    if (!progress.prompted) {
        // The pickfirst set tested without a prompt (a filter run on objects selected before).
        m_selectionNote = wxString::Format("%zu of %zu passed the filter", progress.chosen->size(),
                                           progress.tested);
        m_noteFor = *progress.chosen;
        m_noteDoc = host::currentDocument();
        writeOutput(zv::u(std::to_string(progress.chosen->size()) + " of " +
                          std::to_string(progress.tested) +
                          " selected objects passed the filter.\n"));
        return;
    }
    m_selecting = !progress.finished;
    if (m_selecting)
        m_found = *progress.chosen;
    else
        m_found.clear();
    syncWithHost();
    // Shown at once: the prompt's next answer may be a while coming.
    m_view->Update();
}

void MainFrame::reportOpenFailure(const std::string& path, const std::string& message) {
    m_pendingFailures.push_back(message.empty() ? path + ": cannot be read" : message);
    if (IsShown()) CallAfter([this] { showPendingFailures(); });
}

void MainFrame::showPendingFailures() {
    std::vector<std::string> failures;
    failures.swap(m_pendingFailures);
    for (const std::string& text : failures)
        showMessageBox(zv::fromUtf8(text), u"Cannot open the drawing", MB_OK | MB_ICONERROR);
}

std::optional<ZvString> MainFrame::readInput(ZvStringView prompt) {
    // Host code ran since the last answer (it asks again): the view looks for changes to the
    // drawing at the next sync.
    m_view->hostRuns();
    if (m_closed && m_queue.empty()) return std::nullopt;
    if (m_quitPending) {
        // Quitting: every prompt is cancelled until "Command:" is back, which answers QUIT.
        // A command that keeps asking after many cancels gets the end of its input.
        m_queue.clear();
        if (prompt == kCommandPrompt && zv::dlg::activeDialog() == nullptr) {
            m_quitPending = false;
            ++m_answers;
            return ZvString(u"QUIT");
        }
        if (++m_cancelsForQuit > 50) {
            m_closed = true;
            return std::nullopt;
        }
        ++m_answers;
        return ZvString(u"^C");
    }
    if (m_replaceConfirmed && prompt.find(u"exists.  Replace it?") != ZvStringView::npos) {
        m_replaceConfirmed = false;
        ++m_answers;
        return ZvString(u"Yes");
    }
    if (prompt == kCommandPrompt) m_replaceConfirmed = false;
    m_prompt.assign(prompt);
    m_recallPos = m_recall[historyKey(m_prompt)].size();
    ZvString shown(prompt);
    while (!shown.empty() && shown.back() == u' ') shown.pop_back();
    m_promptLabel->SetLabel(toWx(shown));
    Layout();
    m_waiting = true;
    updateMenus();
    syncWithHost();
    if (IsShown() && !m_input->HasFocus() && zv::dlg::activeDialog() == nullptr)
        m_input->SetFocus();
    // Drawings that could not be read before the window was up, in boxes over it.
    if (IsShown() && !m_pendingFailures.empty()) CallAfter([this] { showPendingFailures(); });
    runEventsUntil([this] { return !m_queue.empty() || m_closed || m_quitPending; });
    m_waiting = false;
    m_prompt.clear();
    if (m_quitPending && m_queue.empty()) return readInput(prompt);
    if (m_queue.empty()) return std::nullopt;
    // The host may change the drawing now: the drawing thread is done with it first.
    m_view->finishDrawing();
    ZvString line = std::move(m_queue.front());
    m_queue.pop_front();
    ++m_answers;
    return line;
}

}  // namespace zv::gui
