// The host's main window: the drawing view of the current drawing (cached image, pan, zoom,
// extents, picking, window and crossing selection, the pickfirst set with grips), the command
// line under it (history behind a splitter, prompt, input), the menu and the status bar with
// the selection's count and the cursor's coordinates. It is the input source of the host: each
// prompt waits here for an answer, typed or picked.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/render.h"
#include "platform/types.h"

class wxTextCtrl;
class wxStaticText;
class wxSplitterWindow;
class ZvApDocument;

namespace zv::host {
struct SelectionProgress;
}

namespace zv::gui {

class DrawingView;

class MainFrame : public wxFrame {
public:
    MainFrame();
    ~MainFrame() override;

    // The host's input source: shows `prompt` and runs the window until the user answers
    // (a typed line, a pick in the view, a menu command); nullopt once the window is closed.
    std::optional<ZvString> readInput(ZvStringView prompt);
    // The host's output: appended to the command-line history.
    void writeOutput(ZvStringView text);

    // Queues an answer as if the user had typed it and pressed Enter.
    void submit(ZvStringView line);
    // The prompt waiting for an answer (empty when none is).
    const ZvString& prompt() const { return m_prompt; }
    bool waiting() const { return m_waiting; }
    // How many answers have been read so far (tests wait on it).
    size_t answersRead() const { return m_answers; }

    DrawingView& view() { return *m_view; }
    wxTextCtrl& commandInput() { return *m_input; }
    wxTextCtrl& history() { return *m_history; }

    wxSplitterWindow& splitter() { return *m_splitter; }

    // Brings the view and the status bar up to date with the current document and its
    // pickfirst set (or, while "Select objects:" runs, what it has chosen so far).
    void syncWithHost();
    // The text of the status bar's selection field.
    wxString selectionStatus() const;

    // What the host's selection has chosen so far (the host's front-end hook).
    void onSelectionProgress(const host::SelectionProgress& progress);
    // A drawing that could not be read: shown whole in a box (once the window is up) and in
    // the history.
    void reportOpenFailure(const std::string& path, const std::string& message);
    // Shows the boxes of failures reported before the window was shown.
    void showPendingFailures();

    // Quitting: at "Command:" the host's QUIT runs; during a prompt or a dialog the prompt and
    // the dialogs are cancelled first, and QUIT follows at the next "Command:".
    bool quitPending() const { return m_quitPending; }
    // The window was taken down for good: every prompt from now on is the end of input.
    bool closed() const { return m_closed; }

    // Up and Down recall earlier answers of the same prompt: commands at "Command:", at any
    // other prompt the answers given there.
    static ZvString historyKey(ZvStringView prompt);

private:
    void buildMenu();
    void onMenu(int id);
    void onInputKey(wxKeyEvent& e);
    void onClose(wxCloseEvent& e);
    void updateMenus();
    void updateStatus();
    void clearSelection();
    // ERASE of the pickfirst set, at "Command:" and when there is one; false otherwise.
    bool eraseSelection();
    void recall(int step);

    wxSplitterWindow* m_splitter = nullptr;
    DrawingView* m_view = nullptr;
    wxTextCtrl* m_history = nullptr;
    wxStaticText* m_promptLabel = nullptr;
    wxTextCtrl* m_input = nullptr;
    std::deque<ZvString> m_queue;
    // Answers typed, per prompt, for Up and Down; the position in the current prompt's list.
    std::map<ZvString, std::vector<ZvString>> m_recall;
    size_t m_recallPos = 0;
    ZvString m_prompt;
    bool m_waiting = false;
    bool m_closed = false;
    bool m_quitPending = false;
    bool m_replaceConfirmed = false;  // Save As asked about replacing a file already
    int m_cancelsForQuit = 0;
    size_t m_answers = 0;
    // While "Select objects:" runs: what it has chosen so far.
    bool m_selecting = false;
    std::vector<host::ObjectIndex> m_found;
    // A note on the last filtered selection ("3 of 7 passed the filter"), kept until the
    // selection changes.
    wxString m_selectionNote;
    std::vector<host::ObjectIndex> m_noteFor;
    const ZvApDocument* m_noteDoc = nullptr;
    std::vector<std::string> m_pendingFailures;
};

// The drawing view: the current drawing drawn into a cached image, redrawn only when the
// drawing, the view or the selection changes; a repaint copies the image. The view learns of
// changes to the drawing at the first sync with the host after host code ran (the next prompt;
// and before it draws while host code runs) from the drawing's extent index, which reads the
// drawing's revision and the records it says changed.
class DrawingView : public wxWindow {
public:
    DrawingView(wxWindow* parent, MainFrame* frame);
    ~DrawingView() override;

    // Shows a document (null: none), keeping the view when it is the same drawing.
    void setDocument(ZvApDocument* doc);
    ZvApDocument* document() const { return m_doc; }
    void setHighlighted(std::vector<host::ObjectIndex> objects);
    const std::vector<host::ObjectIndex>& highlighted() const { return m_highlighted; }
    bool gripsDrawn() const { return m_grips; }
    void zoomExtents();
    void zoomBy(double factor);
    // Redraws the cached image now, on this thread.
    void rebuild();
    // Waits for the redraw the drawing thread is doing and keeps its picture (before the
    // host may change the drawing).
    void finishDrawing();
    // Host code ran (it asks for input again): the next sync looks for changes to the
    // drawing. While a prompt waits the drawing stays as it is, so its picks and redraws look
    // for none.
    void hostRuns() { m_hostRan = true; }
    // True when the picture is the drawing, view and selection as they stand (no redraw
    // waiting or running).
    bool upToDate() const;
    // Paints made with an up-to-date picture, and redraws started (tests wait on them).
    size_t freshPaints() const { return m_freshPaints; }
    size_t drawsStarted() const { return m_drawsStarted; }
    // Runs on the drawing thread before each redraw (tests hold a redraw with it).
    void setDrawGate(std::function<void()> gate) { m_drawGate = std::move(gate); }

    const ViewTransform& transform() const { return m_view; }
    // Where a world point is in the view's client pixels.
    wxPoint screenOf(double x, double y) const;
    // The pick box half-size in pixels.
    static constexpr int kPickPixels = 5;
    const wxBitmap& cachedImage() const { return m_cache; }
    const Tessellator* tessellator() const { return m_tess.get(); }

private:
    void onPaint(wxPaintEvent& e);
    void onSize(wxSizeEvent& e);
    void onMouse(wxMouseEvent& e);
    void finishPick(wxPoint at, bool dragged);
    void prepareView();
    wxBitmap emptyImage() const;
    void startDrawing();
    void collectDrawing(bool drawNext);
    // The view moved (a wheel step, a pan): the picture is out of date and, while a prompt
    // waits, its redraw starts at once.
    void viewChanged();
    // Brings the tessellators up to date with the drawing the host may have changed; true
    // (and the picture out of date) when it had changed.
    bool catchUp();
    // Grips go with the highlight only for a set no larger than the host's GRIPOBJLIMIT.
    bool gripsWanted() const;

    MainFrame* m_frame;
    ZvApDocument* m_doc = nullptr;
    const host::Drawing* m_drawing = nullptr;
    uint64_t m_serial = 0;  // of m_drawing: another drawing may take its place in memory
    bool m_hostRan = false;                   // since the last look for changes
    std::unique_ptr<Tessellator> m_tess;      // picking and extents, on this thread
    std::unique_ptr<Tessellator> m_drawTess;  // the drawing thread's
    // The redraw the drawing thread is doing: what it draws and what it gives back.
    struct DrawJob {
        ViewTransform view;
        std::vector<host::ObjectIndex> lit;
        bool grips = true;
        std::unique_ptr<Raster> raster;
        RenderResult result;
    };
    DrawJob m_job;
    std::thread m_drawer;
    bool m_drawingNow = false;
    std::function<void()> m_drawGate;
    size_t m_freshPaints = 0;
    size_t m_drawsStarted = 0;
    ViewTransform m_view;
    std::vector<host::ObjectIndex> m_highlighted;
    bool m_grips = true;  // whether the highlighted set is drawn with grips
    wxBitmap m_cache;
    bool m_dirty = true;
    bool m_fitted = false;
    // Mouse state.
    bool m_leftDown = false;
    bool m_dragging = false;
    wxPoint m_downAt;
    wxPoint m_now;
    bool m_panning = false;
    wxPoint m_panFrom;
};

// Draws a drawing into a cached image of the given size (the view's work, for benchmarks):
// the raster, its conversion and the texts.
wxBitmap drawToImage(const Tessellator& tess, const ViewTransform& view,
                     const std::vector<host::ObjectIndex>& highlighted, bool grips = true);
// The toolkit's part of it: the raster as an image, with the texts drawn on it.
wxBitmap imageOf(const Raster& raster, const RenderResult& result);

}  // namespace zv::gui
