// The window's use of the drawing's plan-view geometry (host/geometry): its shapes broken into
// polylines and text pieces at the view's fineness, the software raster of the view, and
// picking through the host's own window and point picks.
#include "gui/render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "host/selection/selection_sets.h"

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
    // enough on screen to show; else as one polyline.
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
        size_t element = 0;
        double left = std::fabs((*dashes)[0]);
        std::vector<Vec2> dash;
        bool on = (*dashes)[0] >= 0;
        size_t pieces = 0;
        constexpr size_t kMaxDashes = 100000;
        auto advance = [&]() {
            element = (element + 1) % dashes->size();
            left = std::fabs((*dashes)[element]);
            on = (*dashes)[element] >= 0;
        };
        auto endDash = [&]() {
            if (dash.size() == 1) dash.push_back(dash.front());  // a dot
            if (dash.size() >= 2) out.polyline(object, dash.data(), dash.size(), false, colour);
            dash.clear();
            ++pieces;
        };
        for (size_t k = 1; k < flat.size() && pieces < kMaxDashes; ++k) {
            Vec2 a = flat[k - 1];
            const Vec2 b = flat[k];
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
        }
        if (!dash.empty()) endDash();
        // The rest of a line past the bound of dashes is drawn whole.
        if (pieces >= kMaxDashes) out.polyline(object, flat.data(), flat.size(), false, colour);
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

Rgb paletteColour(int index) {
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

// --- tessellation ------------------------------------------------------------------------

Tessellator::Tessellator(const Drawing& drawing) : m_geometry(drawing) {}

bool Tessellator::visible(ObjectIndex object) const { return m_geometry.drawn(object); }

void Tessellator::all(PieceSink& sink, double pixelsPerUnit) const {
    PieceAdapter adapter(sink, pixelsPerUnit);
    m_geometry.shapesOfDrawn(adapter);
}

void Tessellator::one(ObjectIndex object, PieceSink& sink, double pixelsPerUnit) const {
    if (!visible(object)) return;
    PieceAdapter adapter(sink, pixelsPerUnit);
    m_geometry.shapes(object, adapter);
}

std::optional<std::pair<Vec2, Vec2>> Tessellator::extents() const {
    if (!m_extents) {
        geo::Box all;
        for (ObjectIndex i : drawing().entities())
            if (visible(i))
                if (std::optional<geo::Box> b = m_geometry.extents(i)) all.add(*b);
        m_extents = all.empty() ? std::nullopt
                                : std::optional(std::pair(Vec2{all.minX, all.minY},
                                                          Vec2{all.maxX, all.maxY}));
    }
    return *m_extents;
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
      m_pixels(static_cast<size_t>(m_width) * m_height, background) {}

void Raster::clear(Rgb colour) { std::fill(m_pixels.begin(), m_pixels.end(), colour); }

void Raster::line(double x0, double y0, double x1, double y1, Rgb colour, bool thick) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    // Liang-Barsky clipping to the raster (with a pixel of margin for thick lines), in long
    // double so that the differences of coordinates near the largest doubles do not overflow.
    using Real = long double;
    const Real xmin = -1, ymin = -1, xmax = m_width, ymax = m_height;
    Real t0 = 0, t1 = 1;
    const Real dx = Real(x1) - x0, dy = Real(y1) - y0;
    const Real p[4] = {-dx, dx, -dy, dy};
    const Real q[4] = {x0 - xmin, xmax - x0, y0 - ymin, ymax - y0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0) return;
        } else {
            const Real r = q[k] / p[k];
            if (p[k] < 0) {
                if (r > t1) return;
                t0 = std::max(t0, r);
            } else {
                if (r < t0) return;
                t1 = std::min(t1, r);
            }
        }
    }
    if (t0 > t1) return;
    int ax = static_cast<int>(std::lround(x0 + t0 * dx));
    int ay = static_cast<int>(std::lround(y0 + t0 * dy));
    const int bx = static_cast<int>(std::lround(x0 + t1 * dx));
    const int by = static_cast<int>(std::lround(y0 + t1 * dy));
    const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
    const int ddx = std::abs(bx - ax), ddy = -std::abs(by - ay);
    int err = ddx + ddy;
    for (;;) {
        plot(ax, ay, colour);
        if (thick) {
            plot(ax + 1, ay, colour);
            plot(ax, ay + 1, colour);
            plot(ax - 1, ay, colour);
            plot(ax, ay - 1, colour);
        }
        if (ax == bx && ay == by) break;
        const int e2 = 2 * err;
        if (e2 >= ddy) {
            err += ddy;
            ax += sx;
        }
        if (e2 <= ddx) {
            err += ddx;
            ay += sy;
        }
    }
}

void Raster::fillRect(int x0, int y0, int x1, int y1, Rgb colour) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, m_width - 1);
    y1 = std::min(y1, m_height - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) m_pixels[static_cast<size_t>(y) * m_width + x] = colour;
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
    const int y0 = std::max(0, static_cast<int>(std::floor(top)));
    const int y1 = std::min(m_height - 1, static_cast<int>(std::ceil(bottom)));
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
            for (int x = x0; x <= x1; ++x) m_pixels[static_cast<size_t>(y) * m_width + x] = colour;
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
    for (Rgb c : m_pixels) {
        *out++ = static_cast<unsigned char>(c >> 16);
        *out++ = static_cast<unsigned char>(c >> 8);
        *out++ = static_cast<unsigned char>(c);
    }
}

namespace {

constexpr Rgb kHighlight = 0x3399FF;
constexpr Rgb kGripColour = 0x1E90FF;
constexpr double kReadableTextPixels = 4;

struct RasterSink : PieceSink {
    const ViewTransform& view;
    Raster& raster;
    RenderResult& result;
    const std::vector<ObjectIndex>* highlighted = nullptr;  // sorted
    std::vector<Vec2> screen;
    RasterSink(const ViewTransform& v, Raster& r, RenderResult& res)
        : view(v), raster(r), result(res) {}
    bool lit(ObjectIndex o) const {
        return highlighted && std::binary_search(highlighted->begin(), highlighted->end(), o);
    }
    void polyline(ObjectIndex o, const Vec2* p, size_t n, bool closed, Rgb colour) override {
        ++result.pieces;
        const bool hl = lit(o);
        const Rgb c = hl ? kHighlight : colour;
        if (n == 1) {
            Vec2 s = view.toScreen(p[0]);
            raster.line(s.x - 2, s.y, s.x + 2, s.y, c, hl);
            raster.line(s.x, s.y - 2, s.x, s.y + 2, c, hl);
            return;
        }
        Vec2 prev = view.toScreen(p[0]);
        const Vec2 first = prev;
        for (size_t k = 1; k < n; ++k) {
            const Vec2 s = view.toScreen(p[k]);
            raster.line(prev.x, prev.y, s.x, s.y, c, hl);
            prev = s;
        }
        if (closed) raster.line(prev.x, prev.y, first.x, first.y, c, hl);
    }
    void fill(ObjectIndex o, const std::vector<std::vector<Vec2>>& rings, Rgb colour) override {
        std::vector<std::vector<Vec2>> screenRings(rings.size());
        for (size_t r = 0; r < rings.size(); ++r)
            for (const Vec2& p : rings[r]) screenRings[r].push_back(view.toScreen(p));
        raster.fillPolygon(screenRings, lit(o) ? kHighlight : colour);
    }
    void text(ObjectIndex o, const TextPiece& t) override {
        ++result.pieces;
        TextPiece s = t;
        s.at = view.toScreen(t.at);
        s.height = t.height * view.scale;
        s.width = t.width * view.scale;
        if (lit(o)) s.colour = kHighlight;
        if (s.height < kReadableTextPixels) {
            // Too small to read: its baseline.
            const double a = t.angle * std::numbers::pi / 180;
            const double w = s.height * 0.6 * static_cast<double>(t.text.size());
            raster.line(s.at.x, s.at.y, s.at.x + w * std::cos(a), s.at.y - w * std::sin(a),
                        s.colour);
            return;
        }
        // Off the raster by more than its own length: nothing of it would show.
        const double reach = s.height * (0.6 * static_cast<double>(t.text.size()) + 1.5);
        if (s.at.x < -reach || s.at.y < -reach || s.at.x > raster.width() + reach ||
            s.at.y > raster.height() + reach)
            return;
        result.texts.push_back(std::move(s));
    }
};

}  // namespace

RenderResult renderDrawing(const Tessellator& tess, const ViewTransform& view, Raster& raster,
                           const std::vector<ObjectIndex>& highlighted, bool grips) {
    RenderResult result;
    RasterSink sink(view, raster, result);
    std::vector<ObjectIndex> lit = highlighted;
    std::sort(lit.begin(), lit.end());
    sink.highlighted = &lit;
    tess.all(sink, view.scale);
    if (!grips) return result;
    for (ObjectIndex o : lit) {
        for (geo::Vec2 g : tess.geometry().grips(o)) {
            const Vec2 s = view.toScreen({g.x, g.y});
            const int x = static_cast<int>(std::lround(s.x)),
                      y = static_cast<int>(std::lround(s.y));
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
