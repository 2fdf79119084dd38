// Plan-view pieces of drawing objects, the software raster of the view, and picking.
#include "gui/render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zv::gui {

using host::Drawing;
using host::ObjectIndex;
using host::Point3;
using host::Space;
using host::Tag;
using host::ValueType;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kColourByBlock = 0;
constexpr int kColourByLayer = 256;
constexpr int kMaxBlockDepth = 16;

bool isInteger(const Tag& t) {
    return t.type == ValueType::kInt16 || t.type == ValueType::kInt32 ||
           t.type == ValueType::kInt64 || t.type == ValueType::kBool;
}

double realOr(const Drawing& d, ObjectIndex i, int code, double fallback) {
    for (const Tag& t : d.tags(i))
        if (t.code == code && t.type == ValueType::kReal) return t.real;
    return fallback;
}

int64_t intOr(const Drawing& d, ObjectIndex i, int code, int64_t fallback) {
    for (const Tag& t : d.tags(i))
        if (t.code == code && isInteger(t)) return t.integer;
    return fallback;
}

std::optional<Point3> pointOf(const Drawing& d, ObjectIndex i, int code) {
    for (const Tag& t : d.tags(i))
        if (t.code == code && t.type == ValueType::kPoint) return d.point(t);
    return std::nullopt;
}

ZvStringView textOf(const Drawing& d, ObjectIndex i, int code) {
    for (const Tag& t : d.tags(i))
        if (t.code == code && t.type == ValueType::kString) return d.text(t.aux);
    return {};
}

int segmentsFor(double radius, double sweepRadians, double pixelsPerUnit) {
    const double pixels = std::fabs(radius * sweepRadians) * pixelsPerUnit;
    const double full = std::fabs(sweepRadians) / (2 * kPi);
    const int n = static_cast<int>(pixels / 4);
    return std::clamp(n, std::max(2, static_cast<int>(8 * full)), 256);
}

// Appends the points of an arc (angles in radians, counter-clockwise from a0 to a1).
void arcPoints(std::vector<Vec2>& out, Vec2 c, double r, double a0, double a1, double ppu,
               bool skipFirst = false) {
    const int n = segmentsFor(r, a1 - a0, ppu);
    for (int k = skipFirst ? 1 : 0; k <= n; ++k) {
        const double a = a0 + (a1 - a0) * k / n;
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
}

// A bulge segment from a to b (bulge = tan of a quarter of the included angle).
void bulgePoints(std::vector<Vec2>& out, Vec2 a, Vec2 b, double bulge, double ppu) {
    if (std::fabs(bulge) < 1e-12) {
        out.push_back(b);
        return;
    }
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double chord = std::hypot(dx, dy);
    if (chord < 1e-15) return;
    const double theta = 4 * std::atan(bulge);
    const double r = chord / (2 * std::sin(theta / 2));
    const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    const double h = r * std::cos(theta / 2);  // signed distance from the chord to the centre
    const Vec2 centre{mx - h * dy / chord, my + h * dx / chord};
    const double a0 = std::atan2(a.y - centre.y, a.x - centre.x);
    arcPoints(out, centre, std::fabs(r), a0, a0 + theta, ppu, true);
    out.back() = b;
}

void ellipsePoints(std::vector<Vec2>& out, Vec2 c, Vec2 major, double ratio, double p0, double p1,
                   double ppu) {
    while (p1 <= p0) p1 += 2 * kPi;
    const double len = std::hypot(major.x, major.y);
    const Vec2 minor{-major.y * ratio, major.x * ratio};
    const int n = segmentsFor(len, p1 - p0, ppu);
    for (int k = 0; k <= n; ++k) {
        const double p = p0 + (p1 - p0) * k / n;
        const double cs = std::cos(p), sn = std::sin(p);
        out.push_back({c.x + major.x * cs + minor.x * sn, c.y + major.y * cs + minor.y * sn});
    }
}

// A B-spline by de Boor's algorithm; the control polygon when the knots do not fit.
void splinePoints(std::vector<Vec2>& out, int degree, const std::vector<double>& knots,
                  const std::vector<Vec2>& ctrl, double ppu) {
    const size_t n = ctrl.size();
    if (degree < 1 || n < static_cast<size_t>(degree) + 1 || knots.size() != n + degree + 1) {
        out.insert(out.end(), ctrl.begin(), ctrl.end());
        return;
    }
    const double t0 = knots[degree], t1 = knots[n];
    if (!(t1 > t0)) {
        out.insert(out.end(), ctrl.begin(), ctrl.end());
        return;
    }
    double length = 0;
    for (size_t k = 1; k < n; ++k)
        length += std::hypot(ctrl[k].x - ctrl[k - 1].x, ctrl[k].y - ctrl[k - 1].y);
    const int steps = std::clamp(static_cast<int>(length * ppu / 4), 8, 512);
    std::vector<Vec2> d(static_cast<size_t>(degree) + 1);
    for (int s = 0; s <= steps; ++s) {
        const double t = s == steps ? t1 : t0 + (t1 - t0) * s / steps;
        size_t span = static_cast<size_t>(degree);
        while (span + 1 < n && knots[span + 1] <= t) ++span;
        for (int j = 0; j <= degree; ++j) d[j] = ctrl[span - degree + j];
        for (int r = 1; r <= degree; ++r) {
            for (int j = degree; j >= r; --j) {
                const size_t i = span - degree + j;
                const double den = knots[i + degree - r + 1] - knots[i];
                const double a = den > 0 ? (t - knots[i]) / den : 0;
                d[j] = {(1 - a) * d[j - 1].x + a * d[j].x, (1 - a) * d[j - 1].y + a * d[j].y};
            }
        }
        out.push_back(d[degree]);
    }
}

// Multi-line text formatting left out: paragraph marks become blanks, other codes go.
ZvString plainText(ZvStringView s) {
    ZvString out;
    for (size_t k = 0; k < s.size(); ++k) {
        ZvChar c = s[k];
        if (c == u'\\' && k + 1 < s.size()) {
            ZvChar n = s[k + 1];
            if (n == u'P' || n == u'~') {
                out += u' ';
                ++k;
                continue;
            }
            if (n == u'\\' || n == u'{' || n == u'}') {
                out += n;
                ++k;
                continue;
            }
            size_t semi = s.find(u';', k);
            if (std::string_view("ACcFfHhQTW").find(static_cast<char>(n)) !=
                    std::string_view::npos &&
                semi != ZvStringView::npos) {
                k = semi;
                continue;
            }
            ++k;
            continue;
        }
        if (c == u'{' || c == u'}') continue;
        out += c < 0x20 ? u'?' : c;
    }
    return out;
}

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

Tessellator::Tessellator(const Drawing& drawing) : m_drawing(drawing) {
    bool found = false;
    m_layerZero = drawing.strings().find(u"0", &found);
    if (!found) m_layerZero = host::kNoString;
    for (ObjectIndex i = 0; i < drawing.objectCount(); ++i) {
        const host::ObjectRecord& r = drawing.object(i);
        if (r.owner != host::kNoObject &&
            (r.space == Space::kBlock || r.space == Space::kModel || r.space == Space::kPaper)) {
            m_children[r.owner].push_back(i);
        }
    }
}

Tessellator::LayerInfo Tessellator::layer(host::StringId name) const {
    auto it = m_layers.find(name);
    if (it != m_layers.end()) return it->second;
    LayerInfo info;
    ObjectIndex rec = m_drawing.findTableRecord(host::TableKind::kLayer, m_drawing.text(name));
    if (rec != host::kNoObject) {
        host::LayerState s = m_drawing.layerState(rec);
        info.colour = s.colour;
        info.hidden = s.off || s.frozen;
    }
    m_layers.emplace(name, info);
    return info;
}

bool Tessellator::visible(ObjectIndex i) const {
    if (i >= m_drawing.objectCount()) return false;
    const host::ObjectRecord& r = m_drawing.object(i);
    return !r.erased && r.space == Space::kModel && !layer(r.layer).hidden;
}

Rgb Tessellator::colourOf(ObjectIndex i, const Context& c, int* indexOut) const {
    int index = kColourByLayer;
    std::optional<int64_t> trueColour;
    for (const Tag& t : m_drawing.tags(i)) {
        if (t.code == 62 && isInteger(t)) index = static_cast<int>(t.integer);
        if (t.code == 420 && isInteger(t)) trueColour = t.integer;
    }
    host::StringId layerName = m_drawing.object(i).layer;
    if (c.depth > 0 && layerName == m_layerZero) layerName = c.blockLayer;
    if (index == kColourByLayer) {
        index = layer(layerName).colour;
    } else if (index == kColourByBlock) {
        index = c.blockColour;
        trueColour.reset();
    }
    if (indexOut) *indexOut = index;
    if (trueColour) return static_cast<Rgb>(*trueColour & 0xFFFFFF);
    return paletteColour(std::abs(index));
}

void Tessellator::all(PieceSink& sink, double pixelsPerUnit) const {
    for (ObjectIndex i : m_drawing.entities()) one(i, sink, pixelsPerUnit);
}

void Tessellator::one(ObjectIndex i, PieceSink& sink, double pixelsPerUnit) const {
    if (!visible(i)) return;
    Context c{i, Xform{}, 7, m_drawing.object(i).layer, 0, pixelsPerUnit};
    entity(i, c, sink);
}

void Tessellator::entity(ObjectIndex i, const Context& c, PieceSink& sink) const {
    const Drawing& d = m_drawing;
    const ZvStringView type = d.typeName(i);
    if (c.depth > 0) {
        host::StringId ln = d.object(i).layer;
        if (ln != m_layerZero && layer(ln).hidden) return;
    }
    int colourIndex = 7;
    const Rgb colour = colourOf(i, c, &colourIndex);
    const double ppu =
        c.pixelsPerUnit *
        (c.depth > 0 ? std::sqrt(std::fabs(c.xf.m[0] * c.xf.m[3] - c.xf.m[1] * c.xf.m[2])) : 1.0);
    std::vector<Vec2> pts;
    bool closed = false;
    auto emit = [&]() {
        if (pts.empty()) return;
        for (Vec2& p : pts) p = c.xf.apply(p.x, p.y);
        sink.polyline(c.top, pts.data(), pts.size(), closed, colour);
        pts.clear();
        closed = false;
    };
    auto p2 = [](const Point3& p) { return Vec2{p.x, p.y}; };

    if (type == u"LINE") {
        auto a = pointOf(d, i, 10), b = pointOf(d, i, 11);
        if (a && b) pts = {p2(*a), p2(*b)};
        emit();
    } else if (type == u"CIRCLE" || type == u"ARC") {
        auto cen = pointOf(d, i, 10);
        const double r = realOr(d, i, 40, 0);
        if (!cen || !(r > 0)) return;
        double a0 = 0, a1 = 2 * kPi;
        if (type == u"ARC") {
            a0 = realOr(d, i, 50, 0) * kPi / 180;
            a1 = realOr(d, i, 51, 360) * kPi / 180;
            while (a1 <= a0) a1 += 2 * kPi;
        }
        arcPoints(pts, p2(*cen), r, a0, a1, ppu);
        closed = type == u"CIRCLE";
        emit();
    } else if (type == u"LWPOLYLINE") {
        std::vector<std::pair<Vec2, double>> verts;
        for (const Tag& t : d.tags(i)) {
            if (t.code == 10 && t.type == ValueType::kPoint) verts.push_back({p2(d.point(t)), 0});
            if (t.code == 42 && t.type == ValueType::kReal && !verts.empty())
                verts.back().second = t.real;
        }
        const bool isClosed = (intOr(d, i, 70, 0) & 1) != 0;
        for (size_t k = 0; k < verts.size(); ++k) {
            if (k == 0) pts.push_back(verts[0].first);
            if (k + 1 < verts.size())
                bulgePoints(pts, verts[k].first, verts[k + 1].first, verts[k].second, ppu);
        }
        if (isClosed && verts.size() > 1) {
            bulgePoints(pts, verts.back().first, verts.front().first, verts.back().second, ppu);
        }
        emit();
    } else if (type == u"POLYLINE") {
        auto it = m_children.find(i);
        if (it == m_children.end()) return;
        std::vector<std::pair<Vec2, double>> verts;
        for (ObjectIndex v : it->second) {
            if (d.typeName(v) != u"VERTEX") continue;
            if (auto p = pointOf(d, v, 10)) verts.push_back({p2(*p), realOr(d, v, 42, 0)});
        }
        const bool isClosed = (intOr(d, i, 70, 0) & 1) != 0;
        for (size_t k = 0; k < verts.size(); ++k) {
            if (k == 0) pts.push_back(verts[0].first);
            if (k + 1 < verts.size())
                bulgePoints(pts, verts[k].first, verts[k + 1].first, verts[k].second, ppu);
        }
        if (isClosed && verts.size() > 1)
            bulgePoints(pts, verts.back().first, verts.front().first, verts.back().second, ppu);
        emit();
    } else if (type == u"ELLIPSE") {
        auto cen = pointOf(d, i, 10), major = pointOf(d, i, 11);
        if (!cen || !major) return;
        ellipsePoints(pts, p2(*cen), p2(*major), realOr(d, i, 40, 1), realOr(d, i, 41, 0),
                      realOr(d, i, 42, 2 * kPi), ppu);
        emit();
    } else if (type == u"SPLINE") {
        std::vector<double> knots;
        std::vector<Vec2> ctrl, fit;
        for (const Tag& t : d.tags(i)) {
            if (t.code == 40 && t.type == ValueType::kReal) knots.push_back(t.real);
            if (t.code == 10 && t.type == ValueType::kPoint) ctrl.push_back(p2(d.point(t)));
            if (t.code == 11 && t.type == ValueType::kPoint) fit.push_back(p2(d.point(t)));
        }
        if (!ctrl.empty())
            splinePoints(pts, static_cast<int>(intOr(d, i, 71, 3)), knots, ctrl, ppu);
        else
            pts = fit;
        emit();
    } else if (type == u"POINT") {
        if (auto p = pointOf(d, i, 10)) pts = {p2(*p)};
        emit();
    } else if (type == u"SOLID" || type == u"TRACE" || type == u"3DFACE") {
        auto a = pointOf(d, i, 10), b = pointOf(d, i, 11), e = pointOf(d, i, 12),
             f = pointOf(d, i, 13);
        if (a && b && e) {
            if (type == u"3DFACE")
                pts = {p2(*a), p2(*b), p2(*e), p2(f ? *f : *e)};
            else
                pts = {p2(*a), p2(*b), p2(f ? *f : *e), p2(*e)};
            closed = true;
        }
        emit();
    } else if (type == u"TEXT" || type == u"ATTRIB" || type == u"MTEXT") {
        auto at = pointOf(d, i, 10);
        if (!at) return;
        TextPiece tp;
        tp.at = c.xf.apply(at->x, at->y);
        const double scale = std::sqrt(std::fabs(c.xf.m[0] * c.xf.m[3] - c.xf.m[1] * c.xf.m[2]));
        tp.height = realOr(d, i, 40, 1) * scale;
        double angle = realOr(d, i, 50, 0);
        if (type == u"MTEXT") {
            if (auto dir = pointOf(d, i, 11)) angle = std::atan2(dir->y, dir->x) * 180 / kPi;
            ZvString all;
            for (const Tag& t : d.tags(i))
                if ((t.code == 3 || t.code == 1) && t.type == ValueType::kString)
                    all += d.text(t.aux);
            tp.text = plainText(all);
        } else {
            for (ZvChar ch : textOf(d, i, 1)) tp.text += ch < 0x20 ? u'?' : ch;
        }
        const Vec2 ux = {c.xf.m[0], c.xf.m[2]};
        tp.angle = angle + std::atan2(ux.y, ux.x) * 180 / kPi;
        tp.colour = colour;
        if (!tp.text.empty()) sink.text(c.top, tp);
    } else if (type == u"INSERT" || type == u"DIMENSION") {
        if (c.depth >= kMaxBlockDepth) return;
        ZvStringView name = textOf(d, i, 2);
        ObjectIndex rec = d.findTableRecord(host::TableKind::kBlock, name);
        auto it = rec != host::kNoObject ? m_children.find(rec) : m_children.end();
        Context inner = c;
        inner.depth = c.depth + 1;
        inner.blockColour = colourIndex;
        inner.blockLayer =
            (c.depth > 0 && d.object(i).layer == m_layerZero) ? c.blockLayer : d.object(i).layer;
        Point3 base{};
        if (it != m_children.end()) {
            for (ObjectIndex k : it->second)
                if (d.typeName(k) == u"BLOCK") base = pointOf(d, k, 10).value_or(Point3{});
        }
        Xform local;
        if (type == u"INSERT") {
            const Point3 ins = pointOf(d, i, 10).value_or(Point3{});
            const double sx = realOr(d, i, 41, 1), sy = realOr(d, i, 42, 1);
            const double rot = realOr(d, i, 50, 0) * kPi / 180;
            const double cs = std::cos(rot), sn = std::sin(rot);
            local.m[0] = cs * sx;
            local.m[1] = -sn * sy;
            local.m[2] = sn * sx;
            local.m[3] = cs * sy;
            local.m[4] = ins.x - (local.m[0] * base.x + local.m[1] * base.y);
            local.m[5] = ins.y - (local.m[2] * base.x + local.m[3] * base.y);
        }
        const Xform& o = c.xf;
        inner.xf.m[0] = o.m[0] * local.m[0] + o.m[1] * local.m[2];
        inner.xf.m[1] = o.m[0] * local.m[1] + o.m[1] * local.m[3];
        inner.xf.m[2] = o.m[2] * local.m[0] + o.m[3] * local.m[2];
        inner.xf.m[3] = o.m[2] * local.m[1] + o.m[3] * local.m[3];
        inner.xf.m[4] = o.m[0] * local.m[4] + o.m[1] * local.m[5] + o.m[4];
        inner.xf.m[5] = o.m[2] * local.m[4] + o.m[3] * local.m[5] + o.m[5];
        if (it != m_children.end()) {
            for (ObjectIndex k : it->second) {
                const ZvStringView kt = d.typeName(k);
                if (kt == u"BLOCK" || kt == u"ENDBLK" || kt == u"ATTDEF" || d.object(k).erased)
                    continue;
                entity(k, inner, sink);
            }
        }
        // Attributes of the reference, in world coordinates already.
        if (auto own = m_children.find(i); own != m_children.end()) {
            Context attr = c;
            for (ObjectIndex k : own->second)
                if (d.typeName(k) == u"ATTRIB") entity(k, attr, sink);
        }
    } else if (type == u"HATCH") {
        // Boundary paths: polyline paths, or edges (line, arc, ellipse, spline).
        std::span<const Tag> tags = d.tags(i);
        size_t k = 0;
        while (k < tags.size() && tags[k].code != 91) ++k;
        int paths = k < tags.size() ? static_cast<int>(tags[k].integer) : 0;
        ++k;
        auto next = [&](int code) -> const Tag* {
            while (k < tags.size() && tags[k].code != code) {
                if (tags[k].code == 92 || tags[k].code == 75) return nullptr;
                ++k;
            }
            return k < tags.size() ? &tags[k++] : nullptr;
        };
        auto real = [&](int code, double fb) {
            size_t save = k;
            if (k < tags.size() && tags[k].code == code && tags[k].type == ValueType::kReal)
                return tags[k++].real;
            k = save;
            return fb;
        };
        for (int p = 0; p < paths && k < tags.size(); ++p) {
            while (k < tags.size() && tags[k].code != 92) ++k;
            if (k >= tags.size()) break;
            const int64_t flags = tags[k++].integer;
            if (flags & 2) {
                const Tag* hb = next(72);
                const bool bulges = hb && hb->integer != 0;
                const Tag* cl = next(73);
                closed = cl && cl->integer != 0;
                const Tag* cnt = next(93);
                const int n = cnt ? static_cast<int>(cnt->integer) : 0;
                std::vector<std::pair<Vec2, double>> verts;
                for (int v = 0; v < n && k < tags.size(); ++v) {
                    const Tag* pt = next(10);
                    if (!pt || pt->type != ValueType::kPoint) break;
                    verts.push_back({p2(d.point(*pt)), bulges ? real(42, 0) : 0});
                }
                for (size_t v = 0; v < verts.size(); ++v) {
                    if (v == 0) pts.push_back(verts[0].first);
                    if (v + 1 < verts.size())
                        bulgePoints(pts, verts[v].first, verts[v + 1].first, verts[v].second, ppu);
                }
                if (verts.size() > 1)
                    bulgePoints(pts, verts.back().first, verts.front().first, verts.back().second,
                                ppu);
                closed = false;
                emit();
                continue;
            }
            const Tag* cnt = next(93);
            const int edges = cnt ? static_cast<int>(cnt->integer) : 0;
            for (int e = 0; e < edges && k < tags.size(); ++e) {
                const Tag* et = next(72);
                if (!et) break;
                const int64_t kind = et->integer;
                if (kind == 1) {
                    const Tag* a = next(10);
                    const Tag* b = next(11);
                    if (a && b && a->type == ValueType::kPoint && b->type == ValueType::kPoint)
                        pts = {p2(d.point(*a)), p2(d.point(*b))};
                } else if (kind == 2 || kind == 3) {
                    const Tag* cen = next(10);
                    Vec2 major{};
                    if (kind == 3) {
                        const Tag* m = next(11);
                        if (m && m->type == ValueType::kPoint) major = p2(d.point(*m));
                    }
                    const Tag* r = next(40);
                    const Tag* s = next(50);
                    const Tag* en = next(51);
                    const Tag* ccw = next(73);
                    if (!cen || cen->type != ValueType::kPoint || !r || !s || !en) break;
                    double a0 = s->real * kPi / 180, a1 = en->real * kPi / 180;
                    const bool forward = !ccw || ccw->integer != 0;
                    if (!forward) {
                        a0 = -a0;
                        a1 = -a1;
                    }
                    while (a1 <= a0) a1 += 2 * kPi;
                    if (kind == 2) {
                        arcPoints(pts, p2(d.point(*cen)), r->real, a0, a1, ppu);
                    } else {
                        ellipsePoints(pts, p2(d.point(*cen)), major, r->real, a0, a1, ppu);
                    }
                    if (!forward)
                        for (Vec2& q : pts) {
                            // Clockwise edges mirror about the centre's x axis.
                            const Vec2 cc = p2(d.point(*cen));
                            q.y = 2 * cc.y - q.y;
                        }
                } else if (kind == 4) {
                    const Tag* deg = next(94);
                    const Tag* nk = next(95);
                    const Tag* nc = next(96);
                    std::vector<double> knots;
                    std::vector<Vec2> ctrl;
                    for (int q = 0; nk && q < nk->integer; ++q)
                        if (const Tag* t = next(40)) knots.push_back(t->real);
                    for (int q = 0; nc && q < nc->integer; ++q)
                        if (const Tag* t = next(10); t && t->type == ValueType::kPoint)
                            ctrl.push_back(p2(d.point(*t)));
                    splinePoints(pts, deg ? static_cast<int>(deg->integer) : 3, knots, ctrl, ppu);
                }
                emit();
            }
        }
    }
}

namespace {

struct ExtentSink : PieceSink {
    bool any = false;
    Vec2 lo{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    Vec2 hi{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    void add(Vec2 p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        any = true;
        lo.x = std::min(lo.x, p.x);
        lo.y = std::min(lo.y, p.y);
        hi.x = std::max(hi.x, p.x);
        hi.y = std::max(hi.y, p.y);
    }
    void polyline(ObjectIndex, const Vec2* p, size_t n, bool, Rgb) override {
        for (size_t k = 0; k < n; ++k) add(p[k]);
    }
    void text(ObjectIndex, const TextPiece& t) override {
        add(t.at);
        const double a = t.angle * kPi / 180;
        const double w = t.height * 0.6 * static_cast<double>(t.text.size());
        add({t.at.x + w * std::cos(a) - t.height * std::sin(a),
             t.at.y + w * std::sin(a) + t.height * std::cos(a)});
    }
};

}  // namespace

std::optional<std::pair<Vec2, Vec2>> Tessellator::extents() const {
    if (!m_extents) {
        ExtentSink s;
        all(s, 1e-9);
        m_extents = s.any ? std::optional(std::pair(s.lo, s.hi)) : std::nullopt;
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
    void text(ObjectIndex o, const TextPiece& t) override {
        ++result.pieces;
        TextPiece s = t;
        s.at = view.toScreen(t.at);
        s.height = t.height * view.scale;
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
                           const std::vector<ObjectIndex>& highlighted) {
    RenderResult result;
    RasterSink sink(view, raster, result);
    std::vector<ObjectIndex> lit = highlighted;
    std::sort(lit.begin(), lit.end());
    sink.highlighted = &lit;
    tess.all(sink, view.scale);
    for (ObjectIndex o : lit) {
        for (Vec2 g : gripPoints(tess.drawing(), o)) {
            const Vec2 s = view.toScreen(g);
            const int x = static_cast<int>(std::lround(s.x)),
                      y = static_cast<int>(std::lround(s.y));
            raster.fillRect(x - 3, y - 3, x + 3, y + 3, kGripColour);
            raster.frameRect(x - 4, y - 4, x + 4, y + 4, 0xFFFFFF);
        }
    }
    return result;
}

std::vector<Vec2> gripPoints(const Drawing& d, ObjectIndex i) {
    std::vector<Vec2> out;
    if (i >= d.objectCount()) return out;
    const ZvStringView type = d.typeName(i);
    for (const Tag& t : d.tags(i)) {
        if (t.type != ValueType::kPoint) continue;
        const bool place = (t.code == 10) || (t.code == 11 && (type == u"LINE" || type == u"TEXT"));
        if (place) out.push_back({d.point(t).x, d.point(t).y});
        if (out.size() >= 64) break;
    }
    if ((type == u"CIRCLE" || type == u"ARC") && !out.empty()) {
        const double r = realOr(d, i, 40, 0);
        const Vec2 c = out[0];
        if (type == u"CIRCLE") {
            for (int q = 0; q < 4; ++q)
                out.push_back({c.x + r * std::cos(q * kPi / 2), c.y + r * std::sin(q * kPi / 2)});
        } else {
            const double a0 = realOr(d, i, 50, 0) * kPi / 180, a1 = realOr(d, i, 51, 0) * kPi / 180;
            out.push_back({c.x + r * std::cos(a0), c.y + r * std::sin(a0)});
            out.push_back({c.x + r * std::cos(a1), c.y + r * std::sin(a1)});
        }
    }
    return out;
}

namespace {

double segmentDistance(Vec2 a, Vec2 b, Vec2 p) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

struct PickSink : PieceSink {
    Vec2 at;
    double best = std::numeric_limits<double>::max();
    ObjectIndex hit = host::kNoObject;
    void consider(ObjectIndex o, double dist) {
        if (dist <= best) {
            best = dist;
            hit = o;
        }
    }
    void polyline(ObjectIndex o, const Vec2* p, size_t n, bool closed, Rgb) override {
        double d = std::numeric_limits<double>::max();
        if (n == 1) d = std::hypot(p[0].x - at.x, p[0].y - at.y);
        for (size_t k = 1; k < n; ++k) d = std::min(d, segmentDistance(p[k - 1], p[k], at));
        if (closed && n > 2) d = std::min(d, segmentDistance(p[n - 1], p[0], at));
        consider(o, d);
    }
    void text(ObjectIndex o, const TextPiece& t) override {
        // A text is hit anywhere in its box.
        const double a = t.angle * kPi / 180;
        const double lx = (at.x - t.at.x) * std::cos(a) + (at.y - t.at.y) * std::sin(a);
        const double ly = -(at.x - t.at.x) * std::sin(a) + (at.y - t.at.y) * std::cos(a);
        const double w = t.height * 0.6 * static_cast<double>(t.text.size());
        const double ox = lx < 0 ? -lx : (lx > w ? lx - w : 0);
        const double oy = ly < 0 ? -ly : (ly > t.height ? ly - t.height : 0);
        consider(o, std::hypot(ox, oy));
    }
};

}  // namespace

ObjectIndex pickNearest(const Tessellator& tess, Vec2 at, double radius, double pixelsPerUnit) {
    PickSink sink;
    sink.at = at;
    tess.all(sink, pixelsPerUnit);
    return sink.best <= radius ? sink.hit : host::kNoObject;
}

std::vector<ObjectIndex> pickInBox(const Tessellator& tess, Vec2 a, Vec2 b, bool crossing,
                                   double pixelsPerUnit) {
    const Vec2 lo{std::min(a.x, b.x), std::min(a.y, b.y)};
    const Vec2 hi{std::max(a.x, b.x), std::max(a.y, b.y)};
    std::vector<ObjectIndex> out;
    for (ObjectIndex i : tess.drawing().entities()) {
        ExtentSink e;
        tess.one(i, e, pixelsPerUnit);
        if (!e.any) continue;
        const bool inside = e.lo.x >= lo.x && e.hi.x <= hi.x && e.lo.y >= lo.y && e.hi.y <= hi.y;
        const bool touches = e.lo.x <= hi.x && e.hi.x >= lo.x && e.lo.y <= hi.y && e.hi.y >= lo.y;
        if (crossing ? touches : inside) out.push_back(i);
    }
    return out;
}

}  // namespace zv::gui
