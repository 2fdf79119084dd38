// The window on a large drawing, as a user meets it: zvhost's own start (the host program, the
// DXF file read, the main window) up to the first full picture, then wheel steps in and out
// about a point, a pan, and click-picks at "Command:", each through the view's own event
// handlers and timed up to the paint of the full picture. Prints one table; run under
// xvfb-run. Not a Google Benchmark program: the start happens once per process. The wheel
// steps go in one after another (RUNS steps of 1.25 times each) and then out again, so each
// is drawn at a zoom level of its own.
//
//   gui_window_bench [--runs N] [--objects N] [--file DRAWING.dxf] [--size WIDTHxHEIGHT]
//
// --size sets the main window's size before it first draws (the default is the window's own).
// Without --file the drawing is /tmp/zv_dxf_bench_R2018_<objects>.dxf, made by
// bench/make_drawing.py when it is missing (1,000,000 objects unless told).
#include <wx/event.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "gui/main_frame.h"
#include "gui/render.h"
#include "host/geometry/extent_index.h"
#include "host/host.h"
#include "host/runtime.h"
#include "host_app.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
const Clock::time_point g_start = Clock::now();  // as near the start of the process as we get

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Figures {
    double firstPicture = -1;  // ms from the start
    std::vector<double> zoomIn, zoomOut, pan, clickHandled, clickPicture, pickCall;
    std::vector<bool> clickHit;
    // The drawing's extent index handed out (ExtentIndex::of, which brings it up to date):
    // with the drawing as it was, and after one object erased (then undone, not timed).
    std::vector<double> indexUnchanged, indexAfterErase;
};

// One action and what it waits for; `act` runs once, then `done` is polled every
// millisecond.
struct Step {
    std::function<void()> act;
    std::function<bool()> done;
    std::function<void()> after;
};

class Driver : public wxEvtHandler {
public:
    Driver(zv::gui::GuiSession& session, int runs, Figures& figures)
        : m_session(session), m_runs(runs), m_fig(figures) {
        m_timer.SetOwner(this);
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tick(); });
        m_timer.Start(1);
    }
    ~Driver() override { m_timer.Stop(); }

private:
    zv::gui::DrawingView& view() { return m_session.frame().view(); }
    bool fresh() {
        return view().upToDate() && view().freshPaints() > m_paintsBefore &&
               m_session.frame().waiting();
    }

    void mouse(wxEventType type, int x, int y, int rotation = 0) {
        wxMouseEvent e(type);
        e.SetEventObject(&view());
        e.m_x = x;
        e.m_y = y;
        e.m_wheelRotation = rotation;
        e.m_wheelDelta = 120;
        e.m_middleDown = type == wxEVT_MIDDLE_DOWN || (type == wxEVT_MOTION && m_middle);
        view().GetEventHandler()->ProcessEvent(e);
    }

    // A timed action: started now, finished with the first paint of the full picture.
    void timed(std::function<void()> act, std::vector<double>& into) {
        m_steps.push_back({[this, act] {
                               m_paintsBefore = view().freshPaints();
                               m_t0 = Clock::now();
                               act();
                           },
                           [this] { return fresh(); },
                           [this, &into] { into.push_back(msSince(m_t0)); }});
    }

    void plan() {
        const int w = view().GetClientSize().x, h = view().GetClientSize().y;
        // Points about which the wheel turns and where clicks go: off the centre, so each
        // step moves the view as well as scaling it.
        const int px[] = {w / 3, 2 * w / 3, w / 2, w / 4, 3 * w / 4};
        const int py[] = {h / 3, 2 * h / 3, h / 2, 3 * h / 4, h / 4};
        // Step by step in (each a quarter nearer, about a point off the centre), then back
        // out: each step a zoom level the picture has not been drawn at.
        for (int r = 0; r < m_runs; ++r) {
            const int x = px[r % 5], y = py[r % 5];
            timed([this, x, y] { mouse(wxEVT_MOUSEWHEEL, x, y, 120); }, m_fig.zoomIn);
        }
        for (int r = m_runs; r-- > 0;) {
            const int x = px[r % 5], y = py[r % 5];
            timed([this, x, y] { mouse(wxEVT_MOUSEWHEEL, x, y, -120); }, m_fig.zoomOut);
        }
        for (int r = 0; r < m_runs; ++r) {
            const int dx = (r % 2 == 0 ? 1 : -1) * w / 5, dy = (r % 2 == 0 ? 1 : -1) * h / 7;
            timed(
                [this, w, h, dx, dy] {
                    m_middle = true;
                    mouse(wxEVT_MIDDLE_DOWN, w / 2, h / 2);
                    mouse(wxEVT_MOTION, w / 2 + dx, h / 2 + dy);
                    m_middle = false;
                    mouse(wxEVT_MIDDLE_UP, w / 2 + dx, h / 2 + dy);
                },
                m_fig.pan);
        }
        for (int r = 0; r < m_runs; ++r) {
            const int x = px[(r + 2) % 5] + r, y = py[(r + 2) % 5] - r;
            // The host's point pick as the view calls it, alone.
            m_steps.push_back({[this, x, y] {
                                   const zv::gui::ViewTransform& t = view().transform();
                                   const zv::gui::Vec2 at = t.toWorld(x, y);
                                   const Clock::time_point t0 = Clock::now();
                                   const zv::host::ObjectIndex hit = zv::gui::pickNearest(
                                       *view().tessellator(), at,
                                       zv::gui::DrawingView::kPickPixels / t.scale, t.scale);
                                   m_fig.pickCall.push_back(msSince(t0));
                                   m_fig.clickHit.push_back(hit != zv::host::kNoObject);
                               },
                               [] { return true; }, nullptr});
            // The click itself: the pick, the pickfirst set, the highlight drawn.
            m_steps.push_back({[this, x, y] {
                                   m_paintsBefore = view().freshPaints();
                                   m_t0 = Clock::now();
                                   mouse(wxEVT_LEFT_DOWN, x, y);
                                   mouse(wxEVT_LEFT_UP, x, y);
                                   m_fig.clickHandled.push_back(msSince(m_t0));
                               },
                               [this] { return fresh(); },
                               [this] { m_fig.clickPicture.push_back(msSince(m_t0)); }});
        }
        // The index as the host's picks and the window ask for it, with nothing changed and
        // after an edit of one object (the picture is not waited for: none is drawing now).
        for (int r = 0; r < m_runs; ++r) {
            m_steps.push_back({[this] {
                                   const zv::host::Drawing& d = view().tessellator()->drawing();
                                   const Clock::time_point t0 = Clock::now();
                                   const auto index = zv::host::geometry::ExtentIndex::of(d);
                                   m_fig.indexUnchanged.push_back(msSince(t0));
                               },
                               [] { return true; }, nullptr});
        }
        for (int r = 0; r < m_runs; ++r) {
            m_steps.push_back({[this, r] {
                                   ZvApDocument* doc = zv::host::currentDocument();
                                   zv::host::Drawing& d = doc->drawing();
                                   const auto& all = d.entities();
                                   d.beginStep(u"ERASE");
                                   d.eraseObject(all[(static_cast<size_t>(r) * 7919) % all.size()]);
                                   d.endStep();
                                   const Clock::time_point t0 = Clock::now();
                                   (void)zv::host::geometry::ExtentIndex::of(d);
                                   m_fig.indexAfterErase.push_back(msSince(t0));
                                   d.undo();
                                   (void)zv::host::geometry::ExtentIndex::of(d);
                               },
                               [] { return true; }, nullptr});
        }
        m_steps.push_back(
            {[this] { m_session.frame().submit(u"QUIT"); }, [] { return true; }, nullptr});
    }

    void tick() {
        if (m_fig.firstPicture < 0) {
            if (view().tessellator() != nullptr && view().freshPaints() > 0 &&
                m_session.frame().waiting()) {
                m_fig.firstPicture = msSince(g_start);
                plan();
            }
            return;
        }
        if (m_busy) return;
        if (m_active) {
            if (!m_steps[m_next].done()) return;
            if (m_steps[m_next].after) m_steps[m_next].after();
            m_active = false;
            ++m_next;
        }
        if (m_next >= m_steps.size()) return;
        m_active = true;
        // From the event queue, as the toolkit delivers a user's input.
        m_busy = true;
        CallAfter([this] {
            m_busy = false;
            m_steps[m_next].act();
        });
    }

    zv::gui::GuiSession& m_session;
    int m_runs;
    Figures& m_fig;
    wxTimer m_timer;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_active = false, m_busy = false, m_middle = false;
    size_t m_paintsBefore = 0;
    Clock::time_point m_t0;
    std::vector<double> m_scratch;
};

std::string figures(const std::vector<double>& v) {
    if (v.empty()) return "-";
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    char buf[160];
    std::snprintf(buf, sizeof buf, "median %8.2f  best %8.2f  worst %8.2f  (%zu runs)",
                  s[s.size() / 2], s.front(), s.back(), s.size());
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    long objects = 1000000;
    std::string file;
    int frameW = 0, frameH = 0;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if ((a == "--runs" || a == "--objects" || a == "--file" || a == "--size") && k + 1 < argc) {
            const std::string v = argv[++k];
            if (a == "--file") {
                file = v;
                continue;
            }
            if (a == "--size") {
                char* end = nullptr;
                frameW = static_cast<int>(std::strtol(v.c_str(), &end, 10));
                if (end == v.c_str() || *end != 'x' ||
                    (frameH = static_cast<int>(std::strtol(end + 1, &end, 10))) <= 0 || *end != 0 ||
                    frameW <= 0 || frameW > 20000 || frameH > 20000) {
                    std::fprintf(stderr, "gui_window_bench: --size wants WIDTHxHEIGHT\n");
                    return 2;
                }
                continue;
            }
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (end == v.c_str() || *end != 0 || n <= 0) {
                std::fprintf(stderr, "gui_window_bench: %s wants a positive number\n", a.c_str());
                return 2;
            }
            if (a == "--runs")
                runs = static_cast<int>(std::min(n, 1000L));
            else
                objects = n;
        } else {
            std::fprintf(stderr,
                         "usage: gui_window_bench [--runs N] [--objects N] [--file DRAWING.dxf] "
                         "[--size WIDTHxHEIGHT]\n");
            return 2;
        }
    }
    if (file.empty()) {
        file = "/tmp/zv_dxf_bench_R2018_" + std::to_string(objects) + ".dxf";
        if (!fs::exists(file)) {
            const std::string cmd = "/usr/bin/python3 '" ZV_SOURCE_DIR "/bench/make_drawing.py' " +
                                    std::to_string(objects) + " '" + file + "' --format R2018";
            std::fprintf(stderr, "gui_window_bench: making %s\n", file.c_str());
            if (std::system(cmd.c_str()) != 0 || !fs::exists(file)) {
                std::fprintf(stderr, "gui_window_bench: could not make %s\n", file.c_str());
                return 1;
            }
        }
    } else if (!fs::exists(file)) {
        std::fprintf(stderr, "gui_window_bench: no such file: %s\n", file.c_str());
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "zvwinbench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("gui_window_bench: mkdtemp");
        return 1;
    }
    const fs::path root = pattern;

    Figures fig;
    std::unique_ptr<Driver> driver;
    std::vector<std::string> args = {"--gui", "--root", root.string(), file};
    std::string error;
    std::optional<zv::app::Options> options = zv::app::parseOptions(args, error);
    int rc = 1;
    size_t count = 0;
    int viewW = 0, viewH = 0;
    {
        zv::app::HostApp app(*options);
        zv::gui::setStartHook([&](zv::gui::GuiSession& session) {
            if (ZvApDocument* doc = zv::host::currentDocument())
                count = doc->drawing().entities().size();
            if (frameW > 0) {
                session.frame().SetSize(frameW, frameH);
                session.frame().Layout();
            }
            viewW = session.frame().view().GetClientSize().x;
            viewH = session.frame().view().GetClientSize().y;
            driver = std::make_unique<Driver>(session, runs, fig);
        });
        rc = zv::app::runGuiFrontEnd(app, 1, argv);
        driver.reset();
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    if (rc != 0 || fig.firstPicture < 0) {
        std::fprintf(stderr, "gui_window_bench: the window did not come up (exit %d)\n", rc);
        return 1;
    }
    size_t hits = 0;
    for (bool h : fig.clickHit) hits += h ? 1 : 0;
    std::printf("drawing %s: %zu entities, view %dx%d pixels\n", file.c_str(), count, viewW, viewH);
    std::printf("first full picture after start (load included): %.0f ms\n", fig.firstPicture);
    std::printf("times in ms, each up to the paint of the full picture:\n");
    std::printf("  wheel step in         %s\n", figures(fig.zoomIn).c_str());
    std::printf("  wheel step out        %s\n", figures(fig.zoomOut).c_str());
    std::printf("  pan                   %s\n", figures(fig.pan).c_str());
    std::printf("  click: the pick alone %s  (%zu of %zu hit an object)\n",
                figures(fig.pickCall).c_str(), hits, fig.clickHit.size());
    std::printf("  click: handled        %s\n", figures(fig.clickHandled).c_str());
    std::printf("  click: full picture   %s\n", figures(fig.clickPicture).c_str());
    std::printf("  index, unchanged      %s\n", figures(fig.indexUnchanged).c_str());
    std::printf("  index, one erased     %s\n", figures(fig.indexAfterErase).c_str());
    return 0;
}
