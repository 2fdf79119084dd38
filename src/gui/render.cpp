// The window's use of the drawing's plan-view geometry (host/geometry): its shapes broken into
// polylines and text pieces at the view's fineness, the software raster of the view, and
// picking through the host's own window and point picks.
#include "gui/render.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>

#include "host/selection/selection_sets.h"
#include "platform/os.h"

namespace zv::gui {

using host::Drawing;
using host::ObjectIndex;
namespace geo = host::geometry;

namespace {

constexpr double kPi = std::numbers::pi;
// About four pixels a segment when curves are broken up.
constexpr double kPixelsPerSegment = 4;

Rgb colourOf(const geo::Style& s) {
    return s.trueColour >= 0 ? static_cast<Rgb>(s.trueColour & 0xFFFFFF) : paletteColour(s.colour);
}

// Turns the geometry's shapes into the window's pieces: curves into chords, linetypes into
// dashes, solid areas into fills.
struct PieceAdapter : geo::ShapeSink {
    PieceSink& out;
    double step;           // world units a segment
    double pixelsPerUnit;
    std::vector<geo::Vec2> pts;
    std::vector<Vec2> flat;
    // The rings of the solid areas of the object being walked, filled when it ends.
    ObjectIndex fillObject = host::kNoObject;
    Rgb fillColour = 0;
    std::vector<std::vector<Vec2>> rings;
    bool ringOpen = false;
    // Where the line's dashes can show (world coordinates); null: everywhere.
    const geo::Box* clip = nullptr;
    PieceAdapter(PieceSink& sink, double ppu)
        : out(sink), step(ppu > 0 ? kPixelsPerSegment / ppu : 0), pixelsPerUnit(ppu) {}
    ~PieceAdapter() override { flush(); }

    void flush() {
        if (!rings.empty()) out.fill(fillObject, rings, fillColour);
        rings.clear();
        ringOpen = false;
        fillObject = host::kNoObject;
    }

    // Adds a solid path to the rings: an open path that starts where the last one ended
    // continues its ring (a hatch boundary of edges).
    void addRing(ObjectIndex object, const geo::Path& p, Rgb colour) {
        if (object != fillObject) {
            flush();
            fillObject = object;
            fillColour = colour;
        }
        const Vec2 first{pts.front().x, pts.front().y};
        const double near = 1e-9 * (std::fabs(first.x) + std::fabs(first.y) + 1);
        const bool continues = ringOpen && !rings.empty() && !rings.back().empty() &&
                               std::fabs(rings.back().back().x - first.x) <= near &&
                               std::fabs(rings.back().back().y - first.y) <= near;
        if (!continues) rings.emplace_back();
        for (const geo::Vec2& q : pts) rings.back().push_back({q.x, q.y});
        ringOpen = !p.closed;
    }

    // Emits the points as dashes of the pattern (in world units), when the pattern is long
    // enough on screen to show; else as one polyline. With a clip box, the pattern is only
    // counted off along the parts of the line outside it, so that a long line seen close up
    // makes the dashes of what shows, not of its whole length.
    void emitLine(ObjectIndex object, bool closed, Rgb colour, const std::vector<double>* dashes) {
        double period = 0;
        if (dashes)
            for (double v : *dashes) period += std::fabs(v);
        if (!dashes || period * pixelsPerUnit < 3 * kPixelsPerSegment || flat.size() < 2) {
            out.polyline(object, flat.data(), flat.size(), closed, colour);
            return;
        }
        if (closed) flat.push_back(flat.front());
        // Walk the pattern along the line; each dash is a polyline of its own.
        const std::vector<double>& pattern = *dashes;
        size_t element = 0;
        double left = std::fabs(pattern[0]);
        std::vector<Vec2> dash;
        bool on = pattern[0] >= 0;
        size_t pieces = 0;
        constexpr size_t kMaxDashes = 100000;
        auto advance = [&]() {
            element = (element + 1) % pattern.size();
            left = std::fabs(pattern[element]);
            on = pattern[element] >= 0;
        };
        auto endDash = [&]() {
            if (dash.size() == 1) dash.push_back(dash.front());  // a dot
            if (dash.size() >= 2) out.polyline(object, dash.data(), dash.size(), false, colour);
            dash.clear();
            ++pieces;
        };
        // Moves `length` along the pattern without drawing (the part of the line that does not
        // show): what was being drawn ends where it left the clip box.
        auto skip = [&](double length) {
            if (!dash.empty()) endDash();
            double phase = 0;
            for (size_t e = 0; e < element; ++e) phase += std::fabs(pattern[e]);
            phase += std::fabs(pattern[element]) - left;
            phase = std::fmod(phase + length, period);
            if (!(phase >= 0)) phase = 0;
            double start = 0;
            for (element = 0; element + 1 < pattern.size(); ++element) {
                const double size = std::fabs(pattern[element]);
                if (start + size > phase) break;
                start += size;
            }
            left = std::max(0.0, start + std::fabs(pattern[element]) - phase);
            on = pattern[element] >= 0;
        };
        // Walks the pattern from a to b, drawing.
        auto walk = [&](Vec2 a, Vec2 b) {
            double length = std::hypot(b.x - a.x, b.y - a.y);
            while (length > 0 && pieces < kMaxDashes) {
                if (on && dash.empty()) dash.push_back(a);
                if (left >= length) {
                    left -= length;
                    if (on) dash.push_back(b);
                    break;
                }
                const double t = left / length;
                const Vec2 m{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
                if (on) {
                    dash.push_back(m);
                    endDash();
                }
                a = m;
                length -= left;
                advance();
                if (on && left == 0) {  // a dot
                    dash.push_back(a);
                    endDash();
                    advance();
                }
            }
        };
        for (size_t k = 1; k < flat.size() && pieces < kMaxDashes; ++k) {
            const Vec2 a = flat[k - 1];
            const Vec2 b = flat[k];
            double t0 = 0, t1 = 1;
            if (clip == nullptr || !clipped(a, b, *clip, t0, t1)) {
                walk(a, b);
                continue;
            }
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            if (t0 > t1) {  // wholly outside
                skip(length);
                continue;
            }
            const Vec2 from{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
            const Vec2 to{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
            if (t0 > 0) skip(length * t0);
            walk(from, to);
            if (t1 < 1) skip(length * (1 - t1));
        }
        if (!dash.empty()) endDash();
        // The rest of a line past the bound of dashes is drawn whole.
        if (pieces >= kMaxDashes) out.polyline(object, flat.data(), flat.size(), false, colour);
    }

    // The part [t0, t1] of a-b inside the box (t0 > t1 when none is); false when the segment
    // is not one to clip (not finite, or wholly inside).
    static bool clipped(Vec2 a, Vec2 b, const geo::Box& box, double& t0, double& t1) {
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
            !std::isfinite(b.y))
            return false;
        const double dx = b.x - a.x, dy = b.y - a.y;
        if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x - box.minX, box.maxX - a.x, a.y - box.minY, box.maxY - a.y};
        t0 = 0;
        t1 = 1;
        for (int k = 0; k < 4; ++k) {
            if (p[k] == 0) {
                if (q[k] < 0) {
                    t0 = 1;
                    t1 = 0;
                    return true;
                }
                continue;
            }
            const double r = q[k] / p[k];
            if (p[k] < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
        }
        return t0 > 0 || t1 < 1;
    }

    void path(ObjectIndex object, const geo::Path& p, const geo::Style& style) override {
        pts.clear();
        pts.push_back(p.start);
        for (const geo::Segment& s : p.segments) geo::tessellate(s, step, pts);
        bool closed = p.closed;
        // A closed path whose last segment comes back to its start ends there once.
        if (pts.size() > 2 && pts.back().x == pts.front().x && pts.back().y == pts.front().y) {
            pts.pop_back();
            closed = true;
        }
        const Rgb colour = colourOf(style);
        if (p.solid && pts.size() >= 2) addRing(object, p, colour);
        flat.resize(pts.size());
        for (size_t k = 0; k < pts.size(); ++k) flat[k] = {pts[k].x, pts[k].y};
        if (p.width * pixelsPerUnit > 1.5) wide(object, closed, colour, p.width / 2);
        emitLine(object, closed, colour, p.area ? nullptr : style.dashes);
    }

    // A wide polyline: each segment a filled band of the width, centred on it.
    void wide(ObjectIndex object, bool closed, Rgb colour, double half) {
        const size_t n = flat.size();
        std::vector<std::vector<Vec2>> band(1);
        for (size_t k = 0; k + 1 < n + (closed ? 1 : 0); ++k) {
            const Vec2 a = flat[k], b = flat[(k + 1) % n];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            if (!(len > 0)) continue;
            const Vec2 off{-(b.y - a.y) / len * half, (b.x - a.x) / len * half};
            band[0] = {{a.x + off.x, a.y + off.y},
                       {b.x + off.x, b.y + off.y},
                       {b.x - off.x, b.y - off.y},
                       {a.x - off.x, a.y - off.y}};
            out.fill(object, band, colour);
        }
    }
    void text(ObjectIndex object, const geo::TextRun& t, const geo::Style& style) override {
        const double ux = std::hypot(t.xAxis.x, t.xAxis.y);
        const double uy = std::hypot(t.yAxis.x, t.yAxis.y);
        if (!(ux > 0) || !(uy > 0)) return;
        // Seen mirrored (a text whose extrusion points down, or written backwards), the text
        // is drawn readable in the same box: from the far end of each line, turned back.
        const bool mirrored = t.xAxis.x * t.yAxis.y - t.xAxis.y * t.yAxis.x < 0;
        geo::Vec2 dir = t.xAxis * (1 / ux);
        if (mirrored) dir = dir * -1;
        for (size_t k = 0; k < t.lines.size(); ++k) {
            if (t.lines[k].empty()) continue;
            geo::Vec2 s = t.lineStart(k);
            if (mirrored) s.x += t.lineWidth(k);
            const geo::Vec2 at = t.origin + t.xAxis * s.x + t.yAxis * s.y;
            TextPiece piece;
            piece.at = {at.x, at.y};
            piece.height = t.height * uy;
            piece.angle = std::atan2(dir.y, dir.x) * 180 / kPi;
            piece.text = t.lines[k];
            piece.colour = colourOf(style);
            // Drawn readable from the far end, a mirrored line's start and end change places.
            piece.align = mirrored ? 2 - t.column : t.column;
            piece.width = t.lineWidth(k) * ux;
            out.text(object, piece);
        }
    }
    void point(ObjectIndex object, geo::Vec2 at, const geo::Style& style) override {
        const Vec2 p{at.x, at.y};
        out.polyline(object, &p, 1, false, colourOf(style));
    }
};

}  // namespace

namespace {

Rgb computedPaletteColour(int index) {
    static const Rgb fixed[10] = {0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                  0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
    if (index <= 0 || index >= 256) return 0xFFFFFF;
    if (index < 10) return fixed[index];
    if (index >= 250) {
        static const int grey[6] = {51, 91, 132, 173, 214, 255};
        const Rgb g = static_cast<Rgb>(grey[index - 250]);
        return (g << 16) | (g << 8) | g;
    }
    // 24 hues of 15 degrees; per hue five values, each full and half saturated.
    const int k = index - 10;
    const double hue = (k / 10) * 15.0;
    const int variant = k % 10;
    static const double value[5] = {1.0, 0.8, 0.6, 0.5, 0.3};
    const double v = value[variant / 2];
    const double s = (variant % 2 == 0) ? 1.0 : 0.5;
    const double c = v * s;
    const double hp = hue / 60.0;
    const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1)
        r = c, g = x;
    else if (hp < 2)
        r = x, g = c;
    else if (hp < 3)
        g = c, b = x;
    else if (hp < 4)
        g = x, b = c;
    else if (hp < 5)
        r = x, b = c;
    else
        r = c, b = x;
    const double m = v - c;
    auto byte = [](double f) {
        return static_cast<Rgb>(std::lround(std::clamp(f, 0.0, 1.0) * 255));
    };
    return (byte(r + m) << 16) | (byte(g + m) << 8) | byte(b + m);
}

}  // namespace

Rgb paletteColour(int index) {
    // Worked out once: every piece and every dot asks.
    static const std::array<Rgb, 257> table = [] {
        std::array<Rgb, 257> t{};
        for (int k = 0; k < 257; ++k) t[k] = computedPaletteColour(k);
        return t;
    }();
    return index >= 0 && index <= 256 ? table[index] : 0xFFFFFF;
}

// --- tessellation ------------------------------------------------------------------------

Tessellator::Tessellator(const Drawing& drawing)
    : m_drawing(drawing),
      m_geometry(std::make_unique<geo::Geometry>(drawing)),
      m_index(geo::ExtentIndex::of(drawing, m_geometry->limits())),
      m_revision(m_index->revision()),
      m_layout(m_index->layoutRevision()) {}

Tessellator::~Tessellator() = default;

bool Tessellator::refresh() {
    m_index->refresh();
    const bool changed = m_index->revision() != m_revision;
    if (m_index->layoutRevision() != m_layout) {
        // Layers or blocks changed: the geometry's states of them are stale.
        m_geometry = std::make_unique<geo::Geometry>(m_drawing);
        m_strips.clear();
    }
    m_revision = m_index->revision();
    m_layout = m_index->layoutRevision();
    return changed;
}

size_t Tessellator::drawingThreads() {
    return std::clamp<size_t>(zv::processorsToRunOn(), 1, 16);
}

const geo::Geometry& Tessellator::strip(size_t k) const {
    while (m_strips.size() <= k) {
        // The bounds of one walk of many objects are shared out among the strips, so that a
        // whole picture does no more work than one walk would.
        geo::Limits limits = m_geometry->limits();
        const size_t n = drawingThreads();
        limits.references = std::max(limits.referencesPerObject, limits.references / n);
        limits.segments = std::max(limits.segmentsPerObject, limits.segments / n);
        m_strips.push_back(std::make_unique<geo::Geometry>(m_drawing, limits));
    }
    return *m_strips[k];
}

bool Tessellator::visible(ObjectIndex object) const { return m_geometry->drawn(object); }

void Tessellator::all(PieceSink& sink, double pixelsPerUnit) const {
    PieceAdapter adapter(sink, pixelsPerUnit);
    m_geometry->shapesOfDrawn(adapter);
}

void Tessellator::one(ObjectIndex object, PieceSink& sink, double pixelsPerUnit) const {
    if (!visible(object)) return;
    PieceAdapter adapter(sink, pixelsPerUnit);
    m_geometry->shapes(object, adapter);
}

std::optional<std::pair<Vec2, Vec2>> Tessellator::extents() const {
    const geo::Box& all = m_index->drawnExtents();
    if (all.empty()) return std::nullopt;
    return std::pair(Vec2{all.minX, all.minY}, Vec2{all.maxX, all.maxY});
}

// --- view --------------------------------------------------------------------------------

void ViewTransform::fit(Vec2 lo, Vec2 hi) {
    centreX = (lo.x + hi.x) / 2;
    centreY = (lo.y + hi.y) / 2;
    const double w = std::max(hi.x - lo.x, 1e-9), h = std::max(hi.y - lo.y, 1e-9);
    scale = std::min((width * 0.9) / w, (height * 0.9) / h);
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
}

void ViewTransform::zoomAt(double sx, double sy, double factor) {
    const Vec2 before = toWorld(sx, sy);
    scale = std::clamp(scale * factor, 1e-12, 1e12);
    const Vec2 after = toWorld(sx, sy);
    centreX += before.x - after.x;
    centreY += before.y - after.y;
}

// --- raster ------------------------------------------------------------------------------

Raster::Raster(int width, int height, Rgb background)
    : m_width(std::max(1, width)),
      m_height(std::max(1, height)),
      m_top(0),
      m_bottom(m_height - 1),
      m_pixels(static_cast<size_t>(m_width) * m_height, background),
      m_data(m_pixels.data()) {}

Raster::Raster(Raster& whole, int top, int bottom)
    : m_width(whole.m_width),
      m_height(whole.m_height),
      m_top(std::max(top, whole.m_top)),
      m_bottom(std::min(bottom, whole.m_bottom)),
      m_data(whole.m_data) {}

Raster::Raster(const Raster& other)
    : m_width(other.m_width),
      m_height(other.m_height),
      m_top(other.m_top),
      m_bottom(other.m_bottom),
      m_pixels(other.m_pixels),
      m_data(other.m_pixels.empty() ? other.m_data : m_pixels.data()) {}

Raster& Raster::operator=(const Raster& other) {
    if (this == &other) return *this;
    m_width = other.m_width;
    m_height = other.m_height;
    m_top = other.m_top;
    m_bottom = other.m_bottom;
    m_pixels = other.m_pixels;
    m_data = other.m_pixels.empty() ? other.m_data : m_pixels.data();
    return *this;
}

void Raster::clear(Rgb colour) {
    std::fill(m_data + static_cast<size_t>(m_top) * m_width,
              m_data + static_cast<size_t>(m_bottom + 1) * m_width, colour);
}

namespace {

// Liang-Barsky clipping of a segment to [xmin, xmax] x [ymin, ymax]; false when nothing of it
// is inside. `Real` long double for coordinates near the largest doubles, whose differences
// would overflow a double.
template <typename Real>
bool clipSegment(Real x0, Real y0, Real x1, Real y1, Real xmin, Real ymin, Real xmax, Real ymax,
                 double out[4]) {
    Real t0 = 0, t1 = 1;
    const Real dx = x1 - x0, dy = y1 - y0;
    const Real p[4] = {-dx, dx, -dy, dy};
    const Real q[4] = {x0 - xmin, xmax - x0, y0 - ymin, ymax - y0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0) return false;
        } else {
            const Real r = q[k] / p[k];
            if (p[k] < 0) {
                if (r > t1) return false;
                t0 = std::max(t0, r);
            } else {
                if (r < t0) return false;
                t1 = std::min(t1, r);
            }
        }
    }
    if (t0 > t1) return false;
    out[0] = static_cast<double>(x0 + t0 * dx);
    out[1] = static_cast<double>(y0 + t0 * dy);
    out[2] = static_cast<double>(x0 + t1 * dx);
    out[3] = static_cast<double>(y0 + t1 * dy);
    return true;
}

// Fixed point of 32 fractional bits: a line's coordinate along its run, the same whichever
// strip of the raster asks for it.
constexpr double kFixedOne = 4294967296.0;
constexpr int64_t kFixedHalf = int64_t{1} << 31;

// Where a span is across its run at a step of it.
int64_t acrossAt(const Raster::Span& s, int64_t step) {
    return (s.start + (step - s.s0) * s.step + kFixedHalf) >> 32;
}

// round(v) for |v| well within the range of a long.
long rounded(double v) {
    const double u = v + 0.5;
    long r = static_cast<long>(u);
    if (static_cast<double>(r) > u) --r;
    return r;
}

}  // namespace

bool Raster::prepare(double x0, double y0, double x1, double y1, Rgb colour, bool thick,
                     Span& span) const {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    // Clipped to the whole raster with a pixel of margin (so that thick lines reach the edge),
    // never to a strip: every strip draws its rows of the same line.
    double c[4] = {x0, y0, x1, y1};
    const double w = m_width, h = m_height;
    const bool within =
        x0 >= -1 && x0 <= w && x1 >= -1 && x1 <= w && y0 >= -1 && y0 <= h && y1 >= -1 && y1 <= h;
    if (!within) {
        constexpr double kSafe = 1e150;
        const bool moderate = std::fabs(x0) < kSafe && std::fabs(y0) < kSafe &&
                              std::fabs(x1) < kSafe && std::fabs(y1) < kSafe;
        const bool inside = moderate ? clipSegment<double>(x0, y0, x1, y1, -1, -1, w, h, c)
                                     : clipSegment<long double>(x0, y0, x1, y1, -1, -1, w, h, c);
        if (!inside) return false;
    }
    // The line runs along x, or along y when it is steep: one pixel for each step of the run
    // (a along it, b across), where the line is at that step, rounded.
    span.steep = std::fabs(c[3] - c[1]) > std::fabs(c[2] - c[0]);
    double a0 = c[0], b0 = c[1], a1 = c[2], b1 = c[3];
    if (span.steep) {
        std::swap(a0, b0);
        std::swap(a1, b1);
    }
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    span.s0 = static_cast<int32_t>(rounded(a0));
    span.s1 = static_cast<int32_t>(rounded(a1));
    const double slope = a1 > a0 ? (b1 - b0) / (a1 - a0) : 0;
    span.start = static_cast<int64_t>(
        std::floor((b0 + (static_cast<double>(span.s0) - a0) * slope) * kFixedOne + 0.5));
    span.step = static_cast<int64_t>(std::floor(slope * kFixedOne + 0.5));
    span.colour = colour;
    span.thick = thick;
    const int reach = thick ? 1 : 0;
    if (span.steep) {
        span.firstRow = span.s0 - reach;
        span.lastRow = span.s1 + reach;
    } else {
        const int64_t first = acrossAt(span, span.s0), last = acrossAt(span, span.s1);
        span.firstRow = static_cast<int32_t>(std::min(first, last)) - reach;
        span.lastRow = static_cast<int32_t>(std::max(first, last)) + reach;
    }
    return true;
}

void Raster::draw(const Span& span) {
    const int reach = span.thick ? 1 : 0;
    auto put = [&](int x, int y) {
        plot(x, y, span.colour);
        if (span.thick) {
            plot(x + 1, y, span.colour);
            plot(x, y + 1, span.colour);
            plot(x - 1, y, span.colour);
            plot(x, y - 1, span.colour);
        }
    };
    int64_t from = span.s0, to = span.s1;
    if (span.steep) {
        // One pixel a row: only the strip's rows.
        from = std::max<int64_t>(from, m_top - reach);
        to = std::min<int64_t>(to, m_bottom + reach);
        if (span.thick) {
            for (int64_t y = from; y <= to; ++y)
                put(static_cast<int>(acrossAt(span, y)), static_cast<int>(y));
            return;
        }
        int64_t at = span.start + (from - span.s0) * span.step + kFixedHalf;
        for (int64_t y = from; y <= to; ++y, at += span.step) {
            const int64_t x = at >> 32;
            if (x >= 0 && x < m_width)
                m_data[static_cast<size_t>(y) * m_width + static_cast<size_t>(x)] = span.colour;
        }
        return;
    }
    // One pixel a column: the columns whose rows can fall in the strip (a short line is
    // looked at whole).
    if (span.step != 0 && span.s1 - span.s0 > 32) {
        const double slope = static_cast<double>(span.step) / kFixedOne;
        const double b0 = static_cast<double>(span.start) / kFixedOne;
        const double ya = m_top - reach - 0.5, yb = m_bottom + reach + 0.5;
        const double xa = span.s0 + (ya - b0) / slope, xb = span.s0 + (yb - b0) / slope;
        const double lo = std::clamp(std::min(xa, xb), double(span.s0) - 4, double(span.s1) + 4);
        const double hi = std::clamp(std::max(xa, xb), double(span.s0) - 4, double(span.s1) + 4);
        from = std::max<int64_t>(from, static_cast<int64_t>(std::floor(lo)) - 2);
        to = std::min<int64_t>(to, static_cast<int64_t>(std::ceil(hi)) + 2);
    } else if (span.lastRow < m_top || span.firstRow > m_bottom) {
        return;
    }
    if (span.thick) {
        for (int64_t x = from; x <= to; ++x)
            put(static_cast<int>(x), static_cast<int>(acrossAt(span, x)));
        return;
    }
    // A thin line, the common case: the columns brought within the raster first, the row
    // found by adding the step (exactly what acrossAt gives, in integers).
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, m_width - 1);
    int64_t at = span.start + (from - span.s0) * span.step + kFixedHalf;
    for (int64_t x = from; x <= to; ++x, at += span.step) {
        const int64_t y = at >> 32;
        if (y >= m_top && y <= m_bottom)
            m_data[static_cast<size_t>(y) * m_width + static_cast<size_t>(x)] = span.colour;
    }
}

void Raster::line(double x0, double y0, double x1, double y1, Rgb colour, bool thick) {
    Span span;
    if (prepare(x0, y0, x1, y1, colour, thick, span)) draw(span);
}

void Raster::fillRect(int x0, int y0, int x1, int y1, Rgb colour) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, m_top);
    x1 = std::min(x1, m_width - 1);
    y1 = std::min(y1, m_bottom);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) m_data[static_cast<size_t>(y) * m_width + x] = colour;
}

void Raster::fillPolygon(const std::vector<std::vector<Vec2>>& rings, Rgb colour) {
    double top = std::numeric_limits<double>::infinity(), bottom = -top;
    for (const auto& ring : rings)
        for (const Vec2& p : ring) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    if (!(top <= bottom)) return;
    const int y0 = static_cast<int>(std::max<double>(m_top, std::floor(top)));
    const int y1 = static_cast<int>(std::min<double>(m_bottom, std::ceil(bottom)));
    std::vector<double> xs;
    for (int y = y0; y <= y1; ++y) {
        const double sy = y + 0.5;  // the pixels' centres
        xs.clear();
        for (const auto& ring : rings) {
            const size_t n = ring.size();
            for (size_t k = 0; k < n; ++k) {
                const Vec2 a = ring[k], b = ring[(k + 1) % n];
                if ((a.y <= sy) == (b.y <= sy)) continue;
                xs.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
            }
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            const double from = std::max(xs[k], -1.0), to = std::min(xs[k + 1], double(m_width));
            const int x0 = std::max(0, static_cast<int>(std::ceil(from - 0.5)));
            const int x1 = std::min(m_width - 1, static_cast<int>(std::floor(to - 0.5)));
            for (int x = x0; x <= x1; ++x) m_data[static_cast<size_t>(y) * m_width + x] = colour;
        }
    }
}

void Raster::frameRect(int x0, int y0, int x1, int y1, Rgb colour) {
    line(x0, y0, x1, y0, colour);
    line(x1, y0, x1, y1, colour);
    line(x1, y1, x0, y1, colour);
    line(x0, y1, x0, y0, colour);
}

void Raster::toRgbBytes(unsigned char* out) const {
    const Rgb* end = m_data + static_cast<size_t>(m_width) * m_height;
    for (const Rgb* p = m_data; p != end; ++p) {
        const Rgb c = *p;
        *out++ = static_cast<unsigned char>(c >> 16);
        *out++ = static_cast<unsigned char>(c >> 8);
        *out++ = static_cast<unsigned char>(c);
    }
}

namespace {

constexpr Rgb kHighlight = 0x3399FF;
constexpr Rgb kGripColour = 0x1E90FF;
constexpr double kReadableTextPixels = 4;
// How far past an object's box its pixels may reach: a point's mark (two pixels), a thick
// line (one), and a pixel for rounding.
constexpr double kMarkPixels = 4;
// Rows a strip has at least; candidates a grab of work holds.
constexpr int kStripRows = 16;
constexpr size_t kChunk = 512;

// A text handed back, with its place in drawing order: the entity's position and the piece's
// number within it.
struct KeyedText {
    uint32_t position;
    uint32_t piece;
    TextPiece text;
};

// A filled area of a picture, in screen coordinates: its points and its rings' sizes.
struct Fill {
    Rgb colour = 0;
    uint32_t first = 0, count = 0;      // its points
    uint32_t firstRing = 0, rings = 0;  // its rings' sizes
};
// One thing a strip of the raster draws, in drawing order: a line made ready to draw (the
// fields of a Raster::Span but its rows: it goes only to the strips its rows reach), the
// pixels of a box (kDot: columns s0 to s1, rows `start` to `step`), or a filled area (kFill:
// `start` is its fill). Recorded once, into the list of every strip whose rows it reaches, so
// that a strip reads only what it draws, one after another.
struct Cmd {
    enum Kind : uint8_t { kLine, kDot, kFill };
    int64_t start = 0, step = 0;
    int32_t s0 = 0, s1 = 0;
    Rgb colour = 0;
    Kind kind = kLine;
    bool steep = false, thick = false;
    static Cmd line(const Raster::Span& s) {
        Cmd c;
        c.start = s.start;
        c.step = s.step;
        c.s0 = s.s0;
        c.s1 = s.s1;
        c.colour = s.colour;
        c.steep = s.steep;
        c.thick = s.thick;
        return c;
    }
    // The line again; its rows are left open (every row), which changes none of its pixels:
    // they only let Raster::draw give up early on a strip the line does not reach.
    Raster::Span span() const {
        Raster::Span s;
        s.start = start;
        s.step = step;
        s.s0 = s0;
        s.s1 = s1;
        s.firstRow = std::numeric_limits<int32_t>::min();
        s.lastRow = std::numeric_limits<int32_t>::max();
        s.colour = colour;
        s.steep = steep;
        s.thick = thick;
        return s;
    }
};
static_assert(sizeof(Cmd) == 32);

Rgb indexColour(uint32_t colour) {
    return (colour & 0x1000000u) != 0 ? (colour & 0xFFFFFFu)
                                      : paletteColour(static_cast<int>(colour));
}

// A screen coordinate for rounding to a pixel: far ones are brought near the raster first.
long pixelOf(double v, int size) {
    if (!(v > -16)) return -16;
    if (!(v < size + 16.0)) return size + 16;
    return rounded(v);
}

}  // namespace

// What a picture records of its objects, kept by the tessellator between pictures so that its
// memory is reused: per grab of candidates, what each strip draws of them, and their fills.
struct Tessellator::Scratch {
    struct Chunk {
        // What each strip draws of the chunk's objects, in drawing order.
        std::vector<std::vector<Cmd>> strips;
        std::vector<Fill> fills;
        std::vector<Vec2> points;
        std::vector<uint32_t> ringSizes;
        size_t pieces = 0;
        void clear(size_t stripCount) {
            strips.resize(stripCount);
            for (std::vector<Cmd>& s : strips) s.clear();
            fills.clear();
            points.clear();
            ringSizes.clear();
            pieces = 0;
        }
    };
    std::vector<Chunk> chunks;
    std::vector<uint32_t> candidates;
};

Tessellator::Scratch& Tessellator::scratch() const {
    if (!m_scratch) m_scratch = std::make_unique<Scratch>();
    return *m_scratch;
}

namespace {

using Chunk = Tessellator::Scratch::Chunk;

// How the raster's rows are shared out among the strips.
struct Strips {
    int first, rows;
    size_t count;
    std::vector<uint16_t> stripOf;  // by row from `first`
    Strips(int first_, int rows_, size_t count_) : first(first_), rows(rows_), count(count_) {
        stripOf.resize(static_cast<size_t>(rows));
        for (size_t k = 0; k < count; ++k)
            for (int r = top(k); r <= bottom(k); ++r)
                stripOf[static_cast<size_t>(r - first)] = static_cast<uint16_t>(k);
    }
    int top(size_t k) const { return first + static_cast<int>(rows * k / count); }
    int bottom(size_t k) const { return first + static_cast<int>(rows * (k + 1) / count) - 1; }
    // The strip of a row within the raster's.
    size_t of(int row) const { return stripOf[static_cast<size_t>(row - first)]; }
    // Puts `cmd` into the list of every strip that rows `top` to `bottom` reach.
    void route(Chunk& chunk, int top, int bottom, const Cmd& cmd) const {
        const int last = first + rows - 1;
        if (bottom < first || top > last || top > bottom) return;
        const size_t to = of(std::min(bottom, last));
        for (size_t k = of(std::max(top, first)); k <= to; ++k) chunk.strips[k].push_back(cmd);
    }
};

// Records the pieces of objects in screen coordinates into a chunk, each into the lists of
// the strips it reaches.
struct RecordingSink : PieceSink {
    const ViewTransform& view;
    const Raster& raster;                         // the whole one
    const std::vector<ObjectIndex>& highlighted;  // sorted
    const Strips& strips;
    Chunk* chunk = nullptr;
    std::vector<KeyedText>* texts = nullptr;  // the thread's texts handed back
    uint32_t position = 0;   // of the entity being walked
    uint32_t textCount = 0;  // its text pieces so far
    RecordingSink(const ViewTransform& v, const Raster& r, const std::vector<ObjectIndex>& lit,
                  const Strips& s)
        : view(v), raster(r), highlighted(lit), strips(s) {}
    bool lit(ObjectIndex o) const {
        return std::binary_search(highlighted.begin(), highlighted.end(), o);
    }
    // A line in screen coordinates: the strips whose rows its pixels reach draw it.
    void segment(Vec2 a, Vec2 b, Rgb colour, bool thick) {
        Raster::Span span;
        if (raster.prepare(a.x, a.y, b.x, b.y, colour, thick, span))
            strips.route(*chunk, span.firstRow, span.lastRow, Cmd::line(span));
    }
    // The pixels of a box, rows and columns given.
    void dot(int x0, int x1, int top, int bottom, Rgb colour) {
        Cmd c;
        c.kind = Cmd::kDot;
        c.s0 = x0;
        c.s1 = x1;
        c.start = top;
        c.step = bottom;
        c.colour = colour;
        strips.route(*chunk, top, bottom, c);
    }
    // A point: a small cross.
    void mark(Vec2 s, Rgb colour, bool thick) {
        segment({s.x - 2, s.y}, {s.x + 2, s.y}, colour, thick);
        segment({s.x, s.y - 2}, {s.x, s.y + 2}, colour, thick);
    }
    void polyline(ObjectIndex o, const Vec2* p, size_t n, bool closed, Rgb colour) override {
        if (n == 0) return;
        ++chunk->pieces;
        const bool hl = lit(o);
        const Rgb c = hl ? kHighlight : colour;
        if (n == 1) {
            mark(view.toScreen(p[0]), c, hl);
            return;
        }
        Vec2 prev = view.toScreen(p[0]);
        const Vec2 first = prev;
        for (size_t k = 1; k < n; ++k) {
            const Vec2 s = view.toScreen(p[k]);
            segment(prev, s, c, hl);
            prev = s;
        }
        if (closed) segment(prev, first, c, hl);
    }
    void fill(ObjectIndex o, const std::vector<std::vector<Vec2>>& rings, Rgb colour) override {
        Fill f;
        f.colour = lit(o) ? kHighlight : colour;
        f.first = static_cast<uint32_t>(chunk->points.size());
        f.firstRing = static_cast<uint32_t>(chunk->ringSizes.size());
        // The rows it reaches, from its points (a point that is not a number: every row; the
        // raster then draws nothing of it).
        int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
        bool anywhere = false;
        for (const std::vector<Vec2>& ring : rings) {
            for (const Vec2& p : ring) {
                const Vec2 q = view.toScreen(p);
                chunk->points.push_back(q);
                if (!(q.y == q.y)) {
                    anywhere = true;
                    continue;
                }
                lo = std::min(lo, static_cast<int>(pixelOf(q.y, raster.height())) - 1);
                hi = std::max(hi, static_cast<int>(pixelOf(q.y, raster.height())) + 1);
            }
            chunk->ringSizes.push_back(static_cast<uint32_t>(ring.size()));
        }
        f.rings = static_cast<uint32_t>(rings.size());
        f.count = static_cast<uint32_t>(chunk->points.size() - f.first);
        if (anywhere) {
            lo = -16;
            hi = raster.height() + 16;
        }
        Cmd c;
        c.kind = Cmd::kFill;
        c.start = static_cast<int64_t>(chunk->fills.size());
        chunk->fills.push_back(f);
        strips.route(*chunk, lo, hi, c);
    }
    void text(ObjectIndex o, const TextPiece& t) override {
        ++chunk->pieces;
        const uint32_t piece = textCount++;
        TextPiece s = t;
        s.at = view.toScreen(t.at);
        s.height = t.height * view.scale;
        s.width = t.width * view.scale;
        if (lit(o)) s.colour = kHighlight;
        if (s.height < kReadableTextPixels) {
            // Too small to read: its baseline.
            const double a = t.angle * std::numbers::pi / 180;
            const double w = s.height * 0.6 * static_cast<double>(t.text.size());
            segment(s.at, {s.at.x + w * std::cos(a), s.at.y - w * std::sin(a)}, s.colour, false);
            return;
        }
        // Off the raster by more than its own length: nothing of it would show.
        const double reach =
            s.height *
            (geo::kTextReachHeights + geo::kTextReachPerChar * static_cast<double>(t.text.size()));
        if (s.at.x < -reach || s.at.y < -reach || s.at.x > view.width + reach ||
            s.at.y > view.height + reach)
            return;
        texts->push_back({position, piece, std::move(s)});
    }
};

// Draws what a chunk's objects draw in strip `k`, in their order.
void replay(const Chunk& chunk, size_t k, Raster& strip) {
    std::vector<std::vector<Vec2>> rings;
    for (const Cmd& c : chunk.strips[k]) {
        if (c.kind == Cmd::kLine) {
            strip.draw(c.span());
            continue;
        }
        if (c.kind == Cmd::kDot) {
            strip.fillRect(c.s0, static_cast<int>(c.start), c.s1, static_cast<int>(c.step),
                           c.colour);
            continue;
        }
        const Fill& f = chunk.fills[static_cast<size_t>(c.start)];
        rings.resize(f.rings);
        const Vec2* q = chunk.points.data() + f.first;
        for (uint32_t n = 0; n < f.rings; ++n) {
            const uint32_t size = chunk.ringSizes[f.firstRing + n];
            rings[n].assign(q, q + size);
            q += size;
        }
        strip.fillPolygon(rings, f.colour);
    }
}

}  // namespace

RenderResult renderDrawing(const Tessellator& tess, const ViewTransform& view, Raster& raster,
                           const std::vector<ObjectIndex>& highlighted, bool grips,
                           size_t threads) {
    RenderResult result;
    std::vector<ObjectIndex> lit = highlighted;
    std::sort(lit.begin(), lit.end());
    const geo::ExtentIndex& index = tess.index();
    Tessellator::Scratch& scratch = tess.scratch();
    {
        const auto reading = index.readLock();
        const size_t workers = threads > 0 ? threads : Tessellator::drawingThreads();
        // The view in world coordinates, widened by what reaches past a box.
        const double m = kMarkPixels;
        const Vec2 a = view.toWorld(-0.5 - m, -0.5 - m);
        const Vec2 b = view.toWorld(raster.width() - 0.5 + m, raster.height() - 0.5 + m);
        const geo::Box shown{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                             std::max(a.y, b.y)};
        // The candidates: the index's answer, or every entity when the view holds most of the
        // drawing (a walk of the tree would name nearly all of them anyway).
        const geo::Box& all = index.drawnExtents();
        const double allArea = (all.maxX - all.minX) * (all.maxY - all.minY);
        const double shownArea = (std::min(shown.maxX, all.maxX) - std::max(shown.minX, all.minX)) *
                                 (std::min(shown.maxY, all.maxY) - std::max(shown.minY, all.minY));
        const bool everyone = !(shownArea < 0.25 * allArea);
        if (!everyone) index.overlapping(shown, 0, scratch.candidates);
        const size_t count = everyone ? index.size() : scratch.candidates.size();
        const size_t chunks = (count + kChunk - 1) / kChunk;
        const size_t recorders = std::clamp<size_t>(chunks, 1, workers);
        const int rows = raster.bottom() - raster.top() + 1;
        const Strips strips(
            raster.top(), rows,
            std::clamp<size_t>(static_cast<size_t>(std::max(1, rows / kStripRows)), 1, workers));
        for (size_t k = 0; k < recorders; ++k) tess.strip(k);  // made here, before the threads
        // The team walks the objects into the strips' lists (each chunk of candidates by
        // whoever takes it next), then each strip draws its lists. (Taking turns by batches of
        // chunks, so that what is recorded is drawn while still in the cache, was slower: the waits
        // at each turn cost more than the cache saved.)
        if (scratch.chunks.size() < chunks) scratch.chunks.resize(chunks);
        std::atomic<size_t> taken{0};
        const size_t team = std::max(recorders, strips.count);
        std::vector<std::vector<KeyedText>> texts(team);

        std::exception_ptr failure;
        std::mutex failureMutex;
        auto guarded = [&](auto&& body) {
            try {
                body();
            } catch (...) {
                std::lock_guard<std::mutex> g(failureMutex);
                if (!failure) failure = std::current_exception();
            }
        };
        const double halfW = view.width / 2.0, halfH = view.height / 2.0;
        // Walks chunk c's candidates into its slot of the scratch.
        auto record = [&](size_t c, RecordingSink& sink, PieceAdapter& adapter,
                          const geo::Geometry& geometry, geo::Geometry::Totals& totals) {
            Chunk& chunk = scratch.chunks[c];
            chunk.clear(strips.count);
            sink.chunk = &chunk;
            const size_t end = std::min(count, (c + 1) * kChunk);
            for (size_t at = c * kChunk; at < end; ++at) {
                const uint32_t p = everyone ? static_cast<uint32_t>(at) : scratch.candidates[at];
                if (!index.drawn(p)) continue;
                const geo::Box& box = index.box(p);
                const double r = index.reach(p);
                if (box.empty() || box.minX - r > shown.maxX || box.maxX + r < shown.minX ||
                    box.minY - r > shown.maxY || box.maxY + r < shown.minY)
                    continue;
                const ObjectIndex object = index.object(p);
                const double x0 = (box.minX - view.centreX) * view.scale + halfW;
                const double x1 = (box.maxX - view.centreX) * view.scale + halfW;
                const double y0 = halfH - (box.maxY - view.centreY) * view.scale;
                const double y1 = halfH - (box.minY - view.centreY) * view.scale;
                const double w = x1 - x0, h = y1 - y0;
                if ((w < kDotPixels && h < kDotPixels) ||
                    (std::min(w, h) < 1 && std::max(w, h) < kThinPixels)) {
                    // Smaller than a dot, or short and thinner than a pixel (a text too small
                    // to read, a short line along a row or column): the pixels of its box, or
                    // a point's mark.
                    ++chunk.pieces;
                    const bool hl = sink.lit(object);
                    const Rgb colour = hl ? kHighlight : indexColour(index.colour(p));
                    if ((index.flags(p) & geo::ExtentIndex::kOnlyPoints) == 0) {
                        const int grow = hl ? 1 : 0;
                        sink.dot(static_cast<int>(pixelOf(x0, raster.width())) - grow,
                                 static_cast<int>(pixelOf(x1, raster.width())) + grow,
                                 static_cast<int>(pixelOf(y0, raster.height())) - grow,
                                 static_cast<int>(pixelOf(y1, raster.height())) + grow, colour);
                        continue;
                    }
                    sink.mark({(x0 + x1) / 2, (y0 + y1) / 2}, colour, hl);
                } else {
                    sink.position = p;
                    sink.textCount = 0;
                    geometry.shapes(object, adapter, totals);
                    adapter.flush();
                }
            }
        };
        std::barrier turn(static_cast<std::ptrdiff_t>(team));
        auto member = [&](size_t k) {
            std::optional<RecordingSink> sink;
            std::optional<PieceAdapter> adapter;
            geo::Geometry::Totals totals;
            if (k < recorders) {
                sink.emplace(view, raster, lit, strips);
                adapter.emplace(*sink, view.scale);
                adapter->clip = &shown;
                sink->texts = &texts[k];
            }
            if (k < recorders)
                guarded([&] {
                    for (size_t c; (c = taken.fetch_add(1)) < chunks;)
                        record(c, *sink, *adapter, tess.strip(k), totals);
                });
            turn.arrive_and_wait();
            if (k < strips.count)
                guarded([&] {
                    Raster strip(raster, strips.top(k), strips.bottom(k));
                    for (size_t c = 0; c < chunks; ++c) replay(scratch.chunks[c], k, strip);
                });
        };
        {
            std::vector<std::thread> pool;
            for (size_t k = 1; k < team; ++k) pool.emplace_back(member, k);
            member(0);
            for (std::thread& t : pool) t.join();
        }
        if (failure) std::rethrow_exception(failure);

        std::vector<KeyedText> handed;
        for (std::vector<KeyedText>& own : texts)
            for (KeyedText& t : own) handed.push_back(std::move(t));
        std::sort(handed.begin(), handed.end(), [](const KeyedText& x, const KeyedText& y) {
            return x.position != y.position ? x.position < y.position : x.piece < y.piece;
        });
        for (size_t c = 0; c < chunks; ++c) result.pieces += scratch.chunks[c].pieces;
        for (KeyedText& t : handed) result.texts.push_back(std::move(t.text));
    }
    if (!grips) return result;
    for (ObjectIndex o : lit) {
        for (geo::Vec2 g : tess.geometry().grips(o)) {
            const Vec2 s = view.toScreen({g.x, g.y});
            const int x = static_cast<int>(pixelOf(s.x, raster.width())),
                      y = static_cast<int>(pixelOf(s.y, raster.height()));
            raster.fillRect(x - 3, y - 3, x + 3, y + 3, kGripColour);
            raster.frameRect(x - 4, y - 4, x + 4, y + 4, 0xFFFFFF);
        }
    }
    return result;
}

bool gripsShown(size_t objects, int limit) {
    return limit <= 0 || objects <= static_cast<size_t>(limit);
}

std::vector<Vec2> gripPoints(const Drawing& d, ObjectIndex i) {
    std::vector<Vec2> out;
    for (geo::Vec2 p : geo::Geometry(d).grips(i)) out.push_back({p.x, p.y});
    return out;
}

// The host's own picks, so the window takes what "Select objects:" and zvedEntSel take.
ObjectIndex pickNearest(const Tessellator& tess, Vec2 at, double radius, double pixelsPerUnit) {
    (void)pixelsPerUnit;  // the geometry measures on the curves themselves
    return host::selection::objectAtPoint(tess.geometry(), {at.x, at.y, 0}, radius);
}

std::vector<ObjectIndex> pickInBox(const Tessellator& tess, Vec2 a, Vec2 b, bool crossing,
                                   double pixelsPerUnit) {
    (void)pixelsPerUnit;
    return host::selection::objectsInBox(tess.geometry(), {a.x, a.y, 0}, {b.x, b.y, 0}, crossing);
}

}  // namespace zv::gui
