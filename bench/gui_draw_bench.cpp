// The drawing view's speed on a drawing of 100,000 objects: drawing it into the cached image
// (the raster alone, and with the image conversion and the texts), and a repaint of the view
// from that image. The window benchmarks need a display (run under xvfb-run); without one
// only the raster is measured.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gui/gui.h"
#include "gui/main_frame.h"
#include "gui/render.h"
#include "gui/wx_backend.h"
#include "host/dxf/reader.h"
#include "host/host.h"

namespace {

using zv::host::Drawing;
using zv::host::Point3;
using zv::host::Space;
using zv::host::ValueType;

constexpr int kObjects = 100000;
constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

// Lines, circles, arcs, four-vertex polylines and short texts on a few layers, spread over a
// square of 1000 units: a dense plan.
std::unique_ptr<Drawing> makeDrawing() {
    auto d = std::make_unique<Drawing>();
    auto& s = d->strings();
    const zv::host::StringId types[] = {s.intern(u"LINE"), s.intern(u"CIRCLE"), s.intern(u"ARC"),
                                        s.intern(u"LWPOLYLINE"), s.intern(u"TEXT")};
    const zv::host::StringId layers[] = {s.intern(u"0"), s.intern(u"WALLS"), s.intern(u"DOORS")};
    const zv::host::StringId label = s.intern(u"R-101");
    uint32_t seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1u << 24);
    };
    d->reserve(kObjects, kObjects * 8, kObjects * 3, kObjects);
    for (int i = 0; i < kObjects; ++i) {
        const int kind = i % 5;
        d->beginObject(types[kind], Space::kModel, 0, true);
        d->appendText(8, layers[i % 3]);
        const double x = rnd() * 1000, y = rnd() * 1000;
        switch (kind) {
            case 0:
                d->appendPoint(10, Point3{x, y, 0});
                d->appendPoint(11, Point3{x + rnd() * 10, y + rnd() * 10, 0});
                break;
            case 1:
                d->appendPoint(10, Point3{x, y, 0});
                d->appendReal(40, 0.5 + rnd() * 3);
                break;
            case 2:
                d->appendPoint(10, Point3{x, y, 0});
                d->appendReal(40, 0.5 + rnd() * 3);
                d->appendReal(50, rnd() * 360);
                d->appendReal(51, rnd() * 360);
                break;
            case 3:
                d->appendInteger(90, ValueType::kInt32, 4);
                for (int k = 0; k < 4; ++k)
                    d->appendPoint(10, Point3{x + k * 2, y + (k % 2) * 3, 0});
                break;
            default:
                d->appendPoint(10, Point3{x, y, 0});
                d->appendReal(40, 1.5);
                d->appendText(1, label);
                break;
        }
        d->endObject();
    }
    d->finishLoad();
    return d;
}

struct Scene {
    std::unique_ptr<Drawing> drawing = makeDrawing();
    zv::gui::Tessellator tess{*drawing};
    zv::gui::ViewTransform view;
    Scene() {
        view.width = kWidth;
        view.height = kHeight;
        view.fit({0, 0}, {1010, 1010});
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

bool g_haveWindow = false;

void BM_RasterOnly(benchmark::State& state) {
    Scene& s = scene();
    zv::gui::Raster raster(kWidth, kHeight, 0);
    for (auto _ : state) {
        raster.clear(0);
        zv::gui::RenderResult r = zv::gui::renderDrawing(s.tess, s.view, raster, {});
        benchmark::DoNotOptimize(r.pieces);
    }
    state.counters["objects"] = kObjects;
}
BENCHMARK(BM_RasterOnly)->Unit(benchmark::kMillisecond);

// Everything the view does to redraw its cache: the raster, the image and the texts.
void BM_DrawIntoCachedImage(benchmark::State& state) {
    if (!g_haveWindow) {
        state.SkipWithError("needs a display (run under xvfb-run)");
        return;
    }
    Scene& s = scene();
    for (auto _ : state) {
        wxBitmap image = zv::gui::drawToImage(s.tess, s.view, {});
        benchmark::DoNotOptimize(image.GetWidth());
    }
    state.counters["objects"] = kObjects;
}
BENCHMARK(BM_DrawIntoCachedImage)->Unit(benchmark::kMillisecond);

// The same zoomed in four times: a sixteenth of the drawing shows, and its texts are large
// enough to be drawn as text by the toolkit.
void BM_DrawIntoCachedImageZoomed(benchmark::State& state) {
    if (!g_haveWindow) {
        state.SkipWithError("needs a display (run under xvfb-run)");
        return;
    }
    Scene& s = scene();
    zv::gui::ViewTransform view = s.view;
    view.zoomAt(kWidth / 2.0, kHeight / 2.0, 4);
    size_t texts = 0;
    for (auto _ : state) {
        wxBitmap image = zv::gui::drawToImage(s.tess, view, {});
        benchmark::DoNotOptimize(image.GetWidth());
    }
    zv::gui::Raster raster(kWidth, kHeight, 0);
    texts = zv::gui::renderDrawing(s.tess, view, raster, {}).texts.size();
    state.counters["objects"] = kObjects;
    state.counters["texts drawn"] = static_cast<double>(texts);
}
BENCHMARK(BM_DrawIntoCachedImageZoomed)->Unit(benchmark::kMillisecond);

// A repaint of the view in a real window once the cache holds the drawing: the paint
// handler's copy of the cache and the display server's round trip.
void BM_RepaintFromCache(benchmark::State& state) {
    if (!g_haveWindow) {
        state.SkipWithError("needs a display (run under xvfb-run)");
        return;
    }
    zv::gui::MainFrame* main = new zv::gui::MainFrame;
    main->SetSize(kWidth, kHeight + 200);
    ZvApDocument* doc = zv::host::openDrawing(makeDrawing(), u"bench.dxf");
    main->view().setDocument(doc);
    long paints = 0;
    main->view().Bind(wxEVT_PAINT, [&paints](wxPaintEvent& e) {
        ++paints;
        e.Skip();
    });
    main->Show();
    // The first paint draws the cache; wait for the window to be on the screen.
    int turns = 0;
    zv::gui::runEventsUntil([&] { return paints > 0 || ++turns > 100000; });
    paints = 0;
    Display* display = static_cast<Display*>(wxGetDisplay());
    for (auto _ : state) {
        main->view().Refresh();
        main->view().Update();
        XSync(display, False);
    }
    state.counters["objects"] = kObjects;
    // Paints per iteration: 1 when every Refresh and Update really repainted the view.
    state.counters["paints"] =
        benchmark::Counter(static_cast<double>(paints), benchmark::Counter::kAvgIterations);
    main->Destroy();
    zv::host::closeAllDocuments();
    if (wxTheApp != nullptr) wxTheApp->ProcessIdle();
}
BENCHMARK(BM_RepaintFromCache)->Unit(benchmark::kMillisecond);

// The copy a repaint makes, drawn straight into the window.
void BM_CopyCacheToWindow(benchmark::State& state) {
    if (!g_haveWindow) {
        state.SkipWithError("needs a display (run under xvfb-run)");
        return;
    }
    Scene& s = scene();
    wxBitmap cache = zv::gui::drawToImage(s.tess, s.view, {});
    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(kWidth, kHeight));
    frame->Show();
    frame->Update();
    Display* display = static_cast<Display*>(wxGetDisplay());
    for (auto _ : state) {
        {
            wxClientDC dc(frame);
            dc.DrawBitmap(cache, 0, 0);
        }
        XSync(display, False);
    }
    frame->Destroy();
    if (wxTheApp != nullptr) wxTheApp->ProcessIdle();
}
BENCHMARK(BM_CopyCacheToWindow)->Unit(benchmark::kMillisecond);

// The picture alone (no toolkit) of a DXF file named by ZV_BENCH_DXF (e.g. the 1,000,000-object
// drawing of bench/README.md's window section), through the views gui_window_bench steps
// through: fitted, then wheel steps of 1.25 times in about points off the centre, back out,
// then pans of a fifth of the width and a seventh of the height. Arguments: width, height;
// "ms a picture" is the mean over the 30 pictures of an iteration. Skipped without the file.
struct FileScene {
    std::unique_ptr<Drawing> drawing;
    std::unique_ptr<zv::gui::Tessellator> tess;
};
FileScene& fileScene() {
    static FileScene s = [] {
        FileScene f;
        const char* path = std::getenv("ZV_BENCH_DXF");
        if (path == nullptr) return f;
        zv::host::dxf::ReadError error;
        f.drawing = zv::host::dxf::readDxfFile(path, error);
        if (f.drawing) f.tess = std::make_unique<zv::gui::Tessellator>(*f.drawing);
        return f;
    }();
    return s;
}

std::vector<zv::gui::ViewTransform> windowBenchViews(const zv::gui::Tessellator& tess, int w,
                                                     int h) {
    zv::gui::ViewTransform view;
    view.width = w;
    view.height = h;
    if (auto e = tess.extents()) view.fit(e->first, e->second);
    const int px[] = {w / 3, 2 * w / 3, w / 2, w / 4, 3 * w / 4};
    const int py[] = {h / 3, 2 * h / 3, h / 2, 3 * h / 4, h / 4};
    constexpr int kRuns = 10;
    std::vector<zv::gui::ViewTransform> views;
    for (int r = 0; r < kRuns; ++r) {
        view.zoomAt(px[r % 5], py[r % 5], 1.25);
        views.push_back(view);
    }
    for (int r = kRuns; r-- > 0;) {
        view.zoomAt(px[r % 5], py[r % 5], 0.8);
        views.push_back(view);
    }
    for (int r = 0; r < kRuns; ++r) {
        const int dx = (r % 2 == 0 ? 1 : -1) * w / 5, dy = (r % 2 == 0 ? 1 : -1) * h / 7;
        const zv::gui::Vec2 from = view.toWorld(w / 2.0, h / 2.0);
        const zv::gui::Vec2 to = view.toWorld(w / 2.0 + dx, h / 2.0 + dy);
        view.centreX -= to.x - from.x;
        view.centreY -= to.y - from.y;
        views.push_back(view);
    }
    return views;
}

void BM_FileWindowSteps(benchmark::State& state) {
    FileScene& f = fileScene();
    if (!f.tess) {
        state.SkipWithError("set ZV_BENCH_DXF to a drawing");
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const std::vector<zv::gui::ViewTransform> views = windowBenchViews(*f.tess, w, h);
    for (auto _ : state) {
        for (const zv::gui::ViewTransform& v : views) {
            zv::gui::Raster raster(w, h, 0);
            zv::gui::RenderResult r = zv::gui::renderDrawing(*f.tess, v, raster, {});
            benchmark::DoNotOptimize(r.pieces);
        }
    }
    state.counters["ms a picture"] = benchmark::Counter(
        static_cast<double>(views.size()) * 1e-3,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["entities"] = static_cast<double>(f.drawing->entities().size());
}
BENCHMARK(BM_FileWindowSteps)
    ->Args({1280, 794})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    g_haveWindow = zv::gui::startToolkit(argc, argv, error);
    if (!g_haveWindow)
        std::fprintf(stderr, "gui_draw_bench: %s; window benchmarks skipped\n", error.c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_haveWindow) zv::gui::stopToolkit();
    return 0;
}
