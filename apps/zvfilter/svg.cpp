// The SVG picture of a drawing: every entity reduced to paths of lines and elliptic arcs,
// texts and point markers in world coordinates (block references expanded), then scaled into
// the picture with y pointing down.
#include "svg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "cli.h"
#include "json.h"

namespace zvfilter {
namespace {

using zv::host::Drawing;
using zv::host::ObjectIndex;
using zv::host::Point3;
using zv::host::Space;
using zv::host::Tag;
using zv::host::ValueType;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
// Pixels of the larger side of a panel, the margin around it and the gap between panels.
constexpr double kPanelSize = 1000;
constexpr double kMargin = 20;
constexpr double kPanelGap = 40;
constexpr double kStrokeWidth = 2;
constexpr double kPointRadius = 3;
// Bounds that keep a hostile drawing from making the picture endless.
constexpr size_t kMaxElements = 250000;
constexpr int kMaxBlockDepth = 16;
constexpr int kMaxArrayCopies = 10000;
constexpr int kMaxSplineSamples = 4000;

// --- geometry ----------------------------------------------------------------------------

struct V2 {
    double x = 0, y = 0;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, double s) { return {a.x * s, a.y * s}; }
double length(V2 a) { return std::hypot(a.x, a.y); }
bool finite(V2 a) { return std::isfinite(a.x) && std::isfinite(a.y); }

struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V3 normalised(V3 a) {
    const double n = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return n > 0 ? V3{a.x / n, a.y / n, a.z / n} : V3{0, 0, 1};
}

// x' = a x + c y + e, y' = b x + d y + f (the order of SVG's matrix()).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    V2 apply(V2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    V2 linear(V2 p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
    double det() const { return a * d - b * c; }
};
// `outer` after `inner`.
Affine operator*(const Affine& outer, const Affine& inner) {
    return {outer.a * inner.a + outer.c * inner.b,
            outer.b * inner.a + outer.d * inner.b,
            outer.a * inner.c + outer.c * inner.d,
            outer.b * inner.c + outer.d * inner.d,
            outer.a * inner.e + outer.c * inner.f + outer.e,
            outer.b * inner.e + outer.d * inner.f + outer.f};
}
Affine translation(V2 t) { return {1, 0, 0, 1, t.x, t.y}; }
Affine rotation(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}
Affine scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
// The unit circle's image: centre + cos t * u + sin t * v.
Affine ellipseMap(V2 centre, V2 u, V2 v) { return {u.x, u.y, v.x, v.y, centre.x, centre.y}; }

// The plane of a 2D entity seen from above: its object coordinates (by the arbitrary-axis
// rule of the extrusion direction, at `elevation`) projected onto the world's XY plane.
Affine objectPlane(V3 normal, double elevation) {
    const V3 n = normalised(normal);
    const V3 ax =
        normalised(std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64 ? cross(V3{0, 1, 0}, n)
                                                                          : cross(V3{0, 0, 1}, n));
    const V3 ay = cross(n, ax);
    return {ax.x, ax.y, ay.x, ay.y, elevation * n.x, elevation * n.y};
}

// One piece of a path: a line to `end`, or the arc of the unit circle from t0 to t1 (either
// direction) under `map`, ending at `end`.
struct Segment {
    bool arc = false;
    V2 end;
    Affine map;
    double t0 = 0, t1 = 0;
};

Segment lineTo(V2 end) {
    Segment s;
    s.end = end;
    return s;
}

struct Path {
    V2 start;
    std::vector<Segment> segments;
    bool closed = false;
};

struct Text {
    V2 position;
    V2 direction{1, 0};  // of the baseline, unit length
    double height = 1;
    double widthFactor = 1;
    std::vector<ZvString> lines;
    int column = 0;  // 0 start, 1 middle, 2 end
    int row = 3;     // 0 top, 1 middle, 2 bottom of the block of lines, 3 the first baseline
};

// The shapes of one top-level entity.
struct EntityShapes {
    std::string handle;
    std::string type;
    bool highlighted = false;
    std::vector<Path> paths;
    std::vector<Text> texts;
    std::vector<V2> points;
};

struct Box {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    void add(V2 p) {
        if (!finite(p)) return;
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    bool empty() const { return minX > maxX; }
};

// --- reading an entity's groups -----------------------------------------------------------

class Groups {
public:
    Groups(const Drawing& drawing, ObjectIndex object)
        : m_d(drawing), m_tags(drawing.tags(object)) {}

    size_t size() const { return m_tags.size(); }
    const Tag& at(size_t i) const { return m_tags[i]; }
    int code(size_t i) const { return m_tags[i].code; }

    const Tag* find(int code) const {
        for (const Tag& t : m_tags)
            if (t.code == code) return &t;
        return nullptr;
    }
    double number(const Tag& t) const {
        switch (t.type) {
            case ValueType::kReal:
                return t.real;
            case ValueType::kInt16:
            case ValueType::kInt32:
            case ValueType::kInt64:
            case ValueType::kBool:
                return static_cast<double>(t.integer);
            default:
                return 0;
        }
    }
    double number(int code, double fallback) const {
        const Tag* t = find(code);
        return t ? number(*t) : fallback;
    }
    V3 point(const Tag& t) const {
        if (t.type != ValueType::kPoint) return {number(t), 0, 0};
        const Point3& p = m_d.point(t);
        return {p.x, p.y, p.z};
    }
    V3 point(int code, V3 fallback = {}) const {
        const Tag* t = find(code);
        return t ? point(*t) : fallback;
    }
    ZvString text(const Tag& t) const {
        if (t.type != ValueType::kString) return {};
        return ZvString(m_d.text(t.aux));
    }
    ZvString text(int code) const {
        const Tag* t = find(code);
        return t ? text(*t) : ZvString();
    }
    Affine plane(double elevation) const { return objectPlane(point(210, V3{0, 0, 1}), elevation); }

private:
    const Drawing& m_d;
    std::span<const Tag> m_tags;
};

V2 xy(V3 p) { return {p.x, p.y}; }

// A count, index or flag word read from the file as an integer within the range of int; a
// value that is no number counts as 0.
int toInt(double value) {
    if (!(value == value)) return 0;
    return static_cast<int>(std::clamp(value, -2147483647.0, 2147483647.0));
}
double radians(double degrees) { return degrees * kPi / 180; }

bool equalsUpper(ZvStringView text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != static_cast<unsigned char>(upper[i])) return false;
    }
    return true;
}

// The plain text of a multi-line text's formatted value: paragraph breaks split the lines,
// formatting codes and grouping braces go.
std::vector<ZvString> plainMText(const ZvString& text) {
    std::vector<ZvString> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const ZvChar c = text[i];
        if (c == u'{' || c == u'}') continue;
        if (c != u'\\' || i + 1 == text.size()) {
            lines.back() += c;
            continue;
        }
        const ZvChar code = text[++i];
        switch (code) {
            case u'P':
                lines.emplace_back();
                break;
            case u'~':
                lines.back() += u' ';
                break;
            case u'\\':
            case u'{':
            case u'}':
                lines.back() += code;
                break;
            case u'S': {  // stacked text a^b, a/b or a#b up to ';'
                size_t end = text.find(u';', i + 1);
                if (end == ZvString::npos) end = text.size();
                for (size_t k = i + 1; k < end; ++k) {
                    const ZvChar s = text[k];
                    lines.back() += (s == u'^' || s == u'#') ? u'/' : s;
                }
                i = end;
                break;
            }
            case u'A':
            case u'C':
            case u'c':
            case u'F':
            case u'f':
            case u'H':
            case u'h':
            case u'Q':
            case u'q':
            case u'T':
            case u't':
            case u'W':
            case u'w':
            case u'p': {  // codes with an argument up to ';'
                const size_t end = text.find(u';', i + 1);
                i = end == ZvString::npos ? text.size() : end;
                break;
            }
            default:  // \L \l \O \o \K \k \N and unknown codes: no text of their own
                break;
        }
    }
    return lines;
}

// --- B-splines ----------------------------------------------------------------------------

// Points along a B-spline (rational when weights are given) of `degree` over `knots`; knots
// that do not fit the control points are replaced by clamped uniform ones.
std::vector<V2> sampleSpline(int degree, std::vector<double> knots, const std::vector<V2>& ctrl,
                             std::vector<double> weights) {
    const int n = static_cast<int>(ctrl.size());
    if (n < 2) return ctrl;
    const int p = std::clamp(degree, 1, n - 1);
    bool sound = static_cast<int>(knots.size()) == n + p + 1;
    for (size_t i = 1; sound && i < knots.size(); ++i) {
        sound = std::isfinite(knots[i]) && knots[i] >= knots[i - 1];
    }
    if (sound) sound = knots[p] < knots[n];
    if (!sound) {
        knots.assign(n + p + 1, 0.0);
        for (int i = 0; i < static_cast<int>(knots.size()); ++i) {
            knots[i] = std::clamp(i - p, 0, n - p);
        }
    }
    if (static_cast<int>(weights.size()) != n) weights.assign(n, 1.0);
    for (double& w : weights)
        if (!(w > 0) || !std::isfinite(w)) w = 1.0;

    const double u0 = knots[p], u1 = knots[n];
    const int samples = std::clamp(8 * n, 32, kMaxSplineSamples);
    std::vector<V2> out;
    out.reserve(samples + 1);
    std::vector<double> hx(p + 1), hy(p + 1), hw(p + 1);
    for (int s = 0; s <= samples; ++s) {
        const double u = s == samples ? u1 : u0 + (u1 - u0) * s / samples;
        int k = p;
        while (k < n - 1 && knots[k + 1] <= u) ++k;
        for (int j = 0; j <= p; ++j) {
            const int i = k - p + j;
            hw[j] = weights[i];
            hx[j] = ctrl[i].x * weights[i];
            hy[j] = ctrl[i].y * weights[i];
        }
        for (int r = 1; r <= p; ++r) {
            for (int j = p; j >= r; --j) {
                const int i = k - p + j;
                const double span = knots[i + p - r + 1] - knots[i];
                const double alpha = span > 0 ? (u - knots[i]) / span : 0;
                hx[j] = (1 - alpha) * hx[j - 1] + alpha * hx[j];
                hy[j] = (1 - alpha) * hy[j - 1] + alpha * hy[j];
                hw[j] = (1 - alpha) * hw[j - 1] + alpha * hw[j];
            }
        }
        if (hw[p] != 0) out.push_back({hx[p] / hw[p], hy[p] / hw[p]});
    }
    return out;
}

// Points along a smooth curve through `fit` (a Catmull-Rom curve, which passes through every
// fit point with tangents from its neighbours), for splines that hold only fit points.
std::vector<V2> sampleThroughPoints(const std::vector<V2>& fit, bool closed) {
    const size_t n = fit.size();
    if (n < 3) return fit;
    constexpr int kStepsPerSpan = 16;
    auto at = [&](long i) {
        if (closed) return fit[static_cast<size_t>((i % static_cast<long>(n) + n) % n)];
        return fit[static_cast<size_t>(std::clamp<long>(i, 0, static_cast<long>(n) - 1))];
    };
    std::vector<V2> out;
    const long spans = static_cast<long>(closed ? n : n - 1);
    out.push_back(fit.front());
    for (long i = 0; i < spans; ++i) {
        const V2 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        for (int k = 1; k <= kStepsPerSpan; ++k) {
            const double t = static_cast<double>(k) / kStepsPerSpan, t2 = t * t, t3 = t2 * t;
            out.push_back((p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 +
                           (p1 * 3 - p0 - p2 * 3 + p3) * t3) *
                          0.5);
        }
    }
    return out;
}

// --- from entities to shapes --------------------------------------------------------------

class Builder {
public:
    explicit Builder(const Drawing& drawing) : m_d(drawing) { indexDrawing(); }

    // The shapes of one top-level entity, in world coordinates.
    void entity(ObjectIndex object, EntityShapes& out) {
        m_out = &out;
        draw(object, Affine{}, 0);
        m_out = nullptr;
    }
    size_t omitted() const { return m_omitted; }

private:
    struct Block {
        V2 base;
        std::vector<ObjectIndex> contents;
    };

    void indexDrawing() {
        const size_t count = m_d.objectCount();
        for (ObjectIndex i = 0; i < count; ++i) {
            const zv::host::ObjectRecord& rec = m_d.object(i);
            if (rec.owner == zv::host::kNoObject || rec.space == Space::kNone) continue;
            const ZvStringView ownerType = m_d.typeName(rec.owner);
            if (equalsUpper(ownerType, "BLOCK_RECORD")) {
                Block& block = m_blocks[rec.owner];
                const ZvStringView type = m_d.typeName(i);
                if (equalsUpper(type, "BLOCK")) {
                    block.base = xy(Groups(m_d, i).point(10));
                } else if (!equalsUpper(type, "ENDBLK")) {
                    block.contents.push_back(i);
                }
            } else {
                m_children[rec.owner].push_back(i);
            }
        }
    }

    const std::vector<ObjectIndex>& children(ObjectIndex parent) const {
        static const std::vector<ObjectIndex> none;
        auto it = m_children.find(parent);
        return it == m_children.end() ? none : it->second;
    }

    bool room() {
        if (m_elements < kMaxElements) {
            ++m_elements;
            return true;
        }
        ++m_omitted;
        return false;
    }

    void addPath(Path path, const Affine& xf) {
        path.start = xf.apply(path.start);
        for (Segment& s : path.segments) {
            s.end = xf.apply(s.end);
            if (s.arc) s.map = xf * s.map;
        }
        if (!finite(path.start)) return;
        for (const Segment& s : path.segments)
            if (!finite(s.end)) return;
        if (room()) m_out->paths.push_back(std::move(path));
    }
    void addPolyline(const std::vector<V2>& points, bool closed, const Affine& xf) {
        if (points.empty()) return;
        Path path;
        path.start = points.front();
        for (size_t i = 1; i < points.size(); ++i) path.segments.push_back(lineTo(points[i]));
        path.closed = closed;
        addPath(std::move(path), xf);
    }
    void addLine(V2 a, V2 b, const Affine& xf) { addPolyline({a, b}, false, xf); }
    // The arc of `map`'s unit circle from t0 to t1.
    static Segment arcSegment(const Affine& map, double t0, double t1) {
        Segment s;
        s.arc = true;
        s.end = map.apply({std::cos(t1), std::sin(t1)});
        s.map = map;
        s.t0 = t0;
        s.t1 = t1;
        return s;
    }
    void addArc(const Affine& map, double t0, double t1, const Affine& xf) {
        Path path;
        path.start = map.apply({std::cos(t0), std::sin(t0)});
        path.segments.push_back(arcSegment(map, t0, t1));
        path.closed = std::fabs(t1 - t0) >= kTwoPi - 1e-9;
        addPath(std::move(path), xf);
    }
    void addPoint(V2 p, const Affine& xf) {
        p = xf.apply(p);
        if (finite(p) && room()) m_out->points.push_back(p);
    }
    void addText(Text text, const Affine& xf) {
        const V2 up = V2{-text.direction.y, text.direction.x} * text.height;
        text.position = xf.apply(text.position);
        V2 dir = xf.linear(text.direction);
        const double len = length(dir);
        if (len > 0) dir = dir * (1 / len);
        text.direction = dir;
        text.height = length(xf.linear(up));
        if (!finite(text.position) || !finite(dir) || !std::isfinite(text.height) ||
            !(text.height > 0) || len == 0)
            return;
        if (room()) m_out->texts.push_back(std::move(text));
    }

    // A segment from `a` to `b` with the bulge of `a` (the tangent of a quarter of the arc's
    // included angle, positive counter-clockwise).
    static Segment bulgeSegment(V2 a, V2 b, double bulge) {
        if (std::fabs(bulge) < 1e-12 || !std::isfinite(bulge)) return lineTo(b);
        const V2 chord = b - a;
        const double c = length(chord);
        if (c == 0) return lineTo(b);
        const double theta = 4 * std::atan(bulge);
        const V2 normal{-chord.y / c, chord.x / c};
        const double h = (c / 2) / std::tan(theta / 2);
        const V2 centre = (a + b) * 0.5 + normal * h;
        const double r = length(a - centre);
        const double t0 = std::atan2(a.y - centre.y, a.x - centre.x);
        Segment s = arcSegment(ellipseMap(centre, {r, 0}, {0, r}), t0, t0 + theta);
        s.end = b;
        return s;
    }
    // Vertices with bulges as one path.
    void addBulgePath(const std::vector<V2>& points, const std::vector<double>& bulges, bool closed,
                      const Affine& xf) {
        if (points.empty()) return;
        Path path;
        path.start = points.front();
        for (size_t i = 1; i < points.size(); ++i) {
            path.segments.push_back(bulgeSegment(points[i - 1], points[i], bulges[i - 1]));
        }
        if (closed && points.size() > 1) {
            path.segments.push_back(bulgeSegment(points.back(), points.front(), bulges.back()));
        }
        addPath(std::move(path), xf);
        if (points.size() == 1) addPoint(points.front(), xf);
    }

    void draw(ObjectIndex object, const Affine& xf, int depth) {
        if (m_d.object(object).erased) return;
        const ZvStringView type = m_d.typeName(object);
        const Groups g(m_d, object);
        if (equalsUpper(type, "LINE")) {
            addLine(xy(g.point(10)), xy(g.point(11)), xf);
        } else if (equalsUpper(type, "POINT")) {
            addPoint(xy(g.point(10)), xf);
        } else if (equalsUpper(type, "CIRCLE") || equalsUpper(type, "ARC")) {
            const V3 c = g.point(10);
            const double r = g.number(40, 0);
            const Affine plane = g.plane(c.z);
            const Affine map = ellipseMap({c.x, c.y}, {r, 0}, {0, r});
            double t0 = 0, t1 = kTwoPi;
            if (equalsUpper(type, "ARC")) {
                t0 = radians(g.number(50, 0));
                t1 = radians(g.number(51, 360));
                while (t1 <= t0) t1 += kTwoPi;
            }
            addArc(map, t0, t1, xf * plane);
        } else if (equalsUpper(type, "ELLIPSE")) {
            drawEllipse(g, xf);
        } else if (equalsUpper(type, "LWPOLYLINE")) {
            drawLwPolyline(g, xf);
        } else if (equalsUpper(type, "POLYLINE")) {
            drawPolyline(object, g, xf);
        } else if (equalsUpper(type, "TEXT") || equalsUpper(type, "ATTRIB") ||
                   (equalsUpper(type, "ATTDEF") && depth == 0)) {
            drawText(g, equalsUpper(type, "ATTDEF"), xf);
        } else if (equalsUpper(type, "MTEXT")) {
            drawMText(g, xf);
        } else if (equalsUpper(type, "INSERT")) {
            drawInsert(object, g, xf, depth);
        } else if (equalsUpper(type, "DIMENSION")) {
            drawBlock(g.text(2), xf, depth);
        } else if (equalsUpper(type, "SPLINE")) {
            drawSpline(g, xf);
        } else if (equalsUpper(type, "HATCH")) {
            drawHatch(g, xf);
        } else if (equalsUpper(type, "SOLID") || equalsUpper(type, "TRACE") ||
                   equalsUpper(type, "3DFACE")) {
            const bool face = equalsUpper(type, "3DFACE");
            const Affine plane = face ? Affine{} : g.plane(g.point(10).z);
            const V2 p1 = xy(g.point(10)), p2 = xy(g.point(11)), p3 = xy(g.point(12));
            const V2 p4 = xy(g.point(13, g.point(12)));
            // A solid's third and fourth corners are crossed over in the file.
            addPolyline(face ? std::vector<V2>{p1, p2, p3, p4} : std::vector<V2>{p1, p2, p4, p3},
                        true, xf * plane);
        } else if (equalsUpper(type, "LEADER")) {
            std::vector<V2> points;
            for (size_t i = 0; i < g.size(); ++i)
                if (g.code(i) == 10) points.push_back(xy(g.point(g.at(i))));
            addPolyline(points, false, xf);
        }
        // Other types (viewports, images, solids of the modeller, ...) are not drawn.
    }

    void drawEllipse(const Groups& g, const Affine& xf) {
        const V3 centre = g.point(10);
        const V3 major = g.point(11, V3{1, 0, 0});
        const V3 normal = normalised(g.point(210, V3{0, 0, 1}));
        const double ratio = g.number(40, 1);
        V3 minor = cross(normal, major);
        minor = {minor.x * ratio, minor.y * ratio, minor.z * ratio};
        double t0 = g.number(41, 0), t1 = g.number(42, kTwoPi);
        while (t1 <= t0) t1 += kTwoPi;
        addArc(ellipseMap(xy(centre), xy(major), xy(minor)), t0, t1, xf);
    }

    void drawLwPolyline(const Groups& g, const Affine& xf) {
        std::vector<V2> points;
        std::vector<double> bulges;
        for (size_t i = 0; i < g.size(); ++i) {
            if (g.code(i) == 10) {
                points.push_back(xy(g.point(g.at(i))));
                bulges.push_back(0);
            } else if (g.code(i) == 42 && !bulges.empty()) {
                bulges.back() = g.number(g.at(i));
            }
        }
        const bool closed = (toInt(g.number(70, 0)) & 1) != 0;
        addBulgePath(points, bulges, closed, xf * g.plane(g.number(38, 0)));
    }

    void drawPolyline(ObjectIndex object, const Groups& g, const Affine& xf) {
        const int64_t flags = toInt(g.number(70, 0));
        std::vector<V3> points;
        std::vector<double> bulges;
        std::vector<std::array<int, 4>> faces;
        for (ObjectIndex child : children(object)) {
            if (!equalsUpper(m_d.typeName(child), "VERTEX")) continue;
            const Groups v(m_d, child);
            const int64_t vflags = toInt(v.number(70, 0));
            if ((flags & 64) != 0 && (vflags & 128) != 0 && (vflags & 64) == 0) {
                faces.push_back({toInt(v.number(71, 0)), toInt(v.number(72, 0)),
                                 toInt(v.number(73, 0)), toInt(v.number(74, 0))});
                continue;
            }
            if ((vflags & 16) != 0) continue;  // a spline's frame, not the curve
            points.push_back(v.point(10));
            bulges.push_back(v.number(42, 0));
        }
        const bool closed = (flags & 1) != 0;
        if ((flags & 64) != 0) {  // a polyface mesh: the visible edges of its faces
            for (const auto& face : faces) {
                std::vector<int> corners;
                for (int index : face)
                    if (index != 0) corners.push_back(index);
                for (size_t k = 0; k < corners.size(); ++k) {
                    if (corners[k] < 0) continue;  // an invisible edge
                    const int a = std::abs(corners[k]);
                    const int b = std::abs(corners[(k + 1) % corners.size()]);
                    if (a <= static_cast<int>(points.size()) &&
                        b <= static_cast<int>(points.size())) {
                        addLine(xy(points[a - 1]), xy(points[b - 1]), xf);
                    }
                }
            }
            return;
        }
        if ((flags & 16) != 0) {  // a polygon mesh: its rows and columns
            const int m = toInt(g.number(71, 0)), n = toInt(g.number(72, 0));
            if (m > 0 && n > 0 && static_cast<size_t>(m) * n <= points.size()) {
                for (int i = 0; i < m; ++i) {
                    std::vector<V2> row;
                    for (int j = 0; j < n; ++j) row.push_back(xy(points[i * n + j]));
                    addPolyline(row, (flags & 32) != 0, xf);
                }
                for (int j = 0; j < n; ++j) {
                    std::vector<V2> column;
                    for (int i = 0; i < m; ++i) column.push_back(xy(points[i * n + j]));
                    addPolyline(column, closed, xf);
                }
            }
            return;
        }
        std::vector<V2> flat;
        for (const V3& p : points) flat.push_back(xy(p));
        if ((flags & 8) != 0) {  // a 3D polyline: world coordinates, no bulges
            addPolyline(flat, closed, xf);
            return;
        }
        addBulgePath(flat, bulges, closed, xf * g.plane(g.point(10).z));
    }

    void drawText(const Groups& g, bool tagOnly, const Affine& xf) {
        if ((toInt(g.number(70, 0)) & 1) != 0 && !tagOnly) return;  // invisible
        Text text;
        const ZvString value = tagOnly ? g.text(2) : g.text(1);
        if (value.empty()) return;
        text.lines.push_back(value);
        const int h = toInt(g.number(72, 0));
        const int v = toInt(g.number(tagOnly ? 74 : 73, 0));
        const bool aligned = (h != 0 || v != 0) && g.find(11) != nullptr;
        const V3 anchor = aligned && h != 3 && h != 5 ? g.point(11) : g.point(10);
        text.position = xy(anchor);
        const double angle = radians(g.number(50, 0));
        text.direction = {std::cos(angle), std::sin(angle)};
        text.height = g.number(40, 1);
        text.widthFactor = g.number(41, 1);
        text.column = (h == 1 || h == 4) ? 1 : h == 2 ? 2 : 0;
        text.row = h == 4 ? 1 : v == 3 ? 0 : v == 2 ? 1 : 3;
        addText(std::move(text), xf * g.plane(anchor.z));
    }

    void drawMText(const Groups& g, const Affine& xf) {
        ZvString value;
        for (size_t i = 0; i < g.size(); ++i)
            if (g.code(i) == 3) value += g.text(g.at(i));
        value += g.text(1);
        Text text;
        text.lines = plainMText(value);
        text.position = xy(g.point(10));
        V2 direction = xy(g.point(11, V3{0, 0, 0}));
        if (length(direction) == 0) {
            const double angle = g.number(50, 0);
            direction = {std::cos(angle), std::sin(angle)};
        }
        text.direction = direction * (1 / length(direction));
        text.height = g.number(40, 1);
        const int attachment = std::clamp(toInt(g.number(71, 1)), 1, 9);
        text.column = (attachment - 1) % 3;
        text.row = (attachment - 1) / 3;
        addText(std::move(text), xf);
    }

    void drawInsert(ObjectIndex object, const Groups& g, const Affine& xf, int depth) {
        const V3 at = g.point(10);
        const double sx = g.number(41, 1), sy = g.number(42, 1);
        const double angle = radians(g.number(50, 0));
        const int columns = std::max(1, toInt(g.number(70, 1)));
        const int rows = std::max(1, toInt(g.number(71, 1)));
        const double columnSpacing = g.number(44, 0), rowSpacing = g.number(45, 0);
        const Affine plane = xf * g.plane(at.z);
        const ZvString name = g.text(2);
        int copies = 0;
        for (int r = 0; r < rows && copies < kMaxArrayCopies; ++r) {
            for (int c = 0; c < columns && copies < kMaxArrayCopies; ++c, ++copies) {
                const Affine place = plane * translation({at.x, at.y}) * rotation(angle) *
                                     translation({c * columnSpacing, r * rowSpacing}) *
                                     scaling(sx, sy);
                drawBlock(name, place, depth, true);
            }
        }
        // The attributes stand in the reference's own coordinates.
        for (ObjectIndex child : children(object)) {
            if (equalsUpper(m_d.typeName(child), "ATTRIB")) draw(child, xf, depth + 1);
        }
    }

    // The contents of block `name` under `place`; with `fromBase` the block's base point is
    // the origin of the reference.
    void drawBlock(const ZvString& name, Affine place, int depth, bool fromBase = false) {
        if (name.empty() || depth >= kMaxBlockDepth) return;
        // Once the picture is full, block contents are not walked any more: a drawing of
        // deeply nested references could otherwise take forever.
        if (m_elements >= kMaxElements) {
            ++m_omitted;
            return;
        }
        const ObjectIndex record = m_d.findTableRecord(zv::host::TableKind::kBlock, name);
        auto it = m_blocks.find(record);
        if (record == zv::host::kNoObject || it == m_blocks.end()) return;
        // A block that holds a reference to itself is drawn once, not forever.
        if (std::find(m_stack.begin(), m_stack.end(), record) != m_stack.end()) return;
        if (fromBase) place = place * translation(it->second.base * -1);
        m_stack.push_back(record);
        for (ObjectIndex inner : it->second.contents) draw(inner, place, depth + 1);
        m_stack.pop_back();
    }

    void drawSpline(const Groups& g, const Affine& xf) {
        std::vector<double> knots, weights;
        std::vector<V2> ctrl, fit;
        for (size_t i = 0; i < g.size(); ++i) {
            switch (g.code(i)) {
                case 40:
                    knots.push_back(g.number(g.at(i)));
                    break;
                case 41:
                    weights.push_back(g.number(g.at(i)));
                    break;
                case 10:
                    ctrl.push_back(xy(g.point(g.at(i))));
                    break;
                case 11:
                    fit.push_back(xy(g.point(g.at(i))));
                    break;
                default:
                    break;
            }
        }
        const bool closed = (toInt(g.number(70, 0)) & 1) != 0;
        if (ctrl.size() >= 2) {
            addPolyline(sampleSpline(toInt(g.number(71, 3)), knots, ctrl, weights), false, xf);
        } else {
            addPolyline(sampleThroughPoints(fit, closed), false, xf);
        }
    }

    // The outlines of a hatch's boundary paths.
    void drawHatch(const Groups& g, const Affine& xf) {
        size_t i = 0;
        while (i < g.size() && g.code(i) != 91) ++i;
        if (i == g.size()) return;
        const double elevation = g.point(10).z;
        const Affine plane = xf * g.plane(elevation);
        const int paths = toInt(g.number(g.at(i++)));
        auto next = [&](int code) -> const Tag* {
            if (i < g.size() && g.code(i) == code) return &g.at(i++);
            return nullptr;
        };
        auto num = [&](int code, double fallback) {
            const Tag* t = next(code);
            return t ? g.number(*t) : fallback;
        };
        auto pt = [&](int code) {
            const Tag* t = next(code);
            return t ? xy(g.point(*t)) : V2{};
        };
        for (int p = 0; p < paths && i < g.size(); ++p) {
            const Tag* flagTag = next(92);
            if (!flagTag) break;
            const int64_t flags = toInt(g.number(*flagTag));
            if ((flags & 2) != 0) {  // a polyline path
                const bool hasBulges = num(72, 0) != 0;
                num(73, 0);  // the closed flag: a boundary is closed whatever it says
                const int count = toInt(num(93, 0));
                std::vector<V2> points;
                std::vector<double> bulges;
                for (int k = 0; k < count && i < g.size() && g.code(i) == 10; ++k) {
                    points.push_back(pt(10));
                    bulges.push_back(hasBulges ? num(42, 0) : 0);
                }
                addBulgePath(points, bulges, true, plane);
            } else {
                const int edges = toInt(num(93, 0));
                for (int e = 0; e < edges && i < g.size(); ++e) {
                    if (!hatchEdge(g, i, plane, next, num, pt)) break;
                }
            }
            // The source objects of the path.
            const int sources = toInt(num(97, 0));
            for (int k = 0; k < sources && i < g.size() && g.code(i) == 330; ++k) ++i;
        }
    }

    template <typename Next, typename Num, typename Pt>
    bool hatchEdge(const Groups& g, size_t& i, const Affine& plane, Next& next, Num& num, Pt& pt) {
        const Tag* typeTag = next(72);
        if (!typeTag) return false;
        switch (toInt(g.number(*typeTag))) {
            case 1: {
                const V2 a = pt(10), b = pt(11);
                addLine(a, b, plane);
                return true;
            }
            case 2: {
                const V2 c = pt(10);
                const double r = num(40, 0);
                double start = num(50, 0), end = num(51, 360);
                if (num(73, 1) == 0) {  // clockwise: the file holds the complementary angles
                    const double s = 360 - end;
                    end = 360 - start;
                    start = s;
                }
                double t0 = radians(start), t1 = radians(end);
                while (t1 <= t0) t1 += kTwoPi;
                addArc(ellipseMap(c, {r, 0}, {0, r}), t0, t1, plane);
                return true;
            }
            case 3: {
                const V2 c = pt(10), major = pt(11);
                const double ratio = num(40, 1);
                double start = num(50, 0), end = num(51, 360);
                if (num(73, 1) == 0) {
                    const double s = 360 - end;
                    end = 360 - start;
                    start = s;
                }
                double t0 = radians(start), t1 = radians(end);
                while (t1 <= t0) t1 += kTwoPi;
                addArc(ellipseMap(c, major, V2{-major.y, major.x} * ratio), t0, t1, plane);
                return true;
            }
            case 4: {
                const int degree = toInt(num(94, 3));
                const bool rational = num(73, 0) != 0;
                num(74, 0);
                const int knotCount = toInt(num(95, 0));
                const int ctrlCount = toInt(num(96, 0));
                std::vector<double> knots, weights;
                std::vector<V2> ctrl, fit;
                for (int k = 0; k < knotCount && i < g.size() && g.code(i) == 40; ++k)
                    knots.push_back(num(40, 0));
                for (int k = 0; k < ctrlCount && i < g.size() && g.code(i) == 10; ++k) {
                    ctrl.push_back(pt(10));
                    if (rational) weights.push_back(num(42, 1));
                }
                if (i < g.size() && g.code(i) == 97) {
                    const int fitCount = toInt(num(97, 0));
                    for (int k = 0; k < fitCount && i < g.size() && g.code(i) == 11; ++k)
                        fit.push_back(pt(11));
                    next(12);
                    next(13);
                }
                addPolyline(ctrl.size() >= 2 ? sampleSpline(degree, knots, ctrl, weights)
                                             : sampleThroughPoints(fit, false),
                            false, plane);
                return true;
            }
            default:
                return false;
        }
    }

    const Drawing& m_d;
    std::unordered_map<ObjectIndex, Block> m_blocks;
    std::unordered_map<ObjectIndex, std::vector<ObjectIndex>> m_children;
    std::vector<ObjectIndex> m_stack;
    EntityShapes* m_out = nullptr;
    size_t m_elements = 0;
    size_t m_omitted = 0;
};

// --- writing ------------------------------------------------------------------------------

// Text for XML character data and attribute values: the five special characters escaped,
// characters XML cannot hold (most control characters, lone surrogate halves) replaced.
std::string xmlText(ZvStringView text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
            case u'&':
                out += "&amp;";
                continue;
            case u'<':
                out += "&lt;";
                continue;
            case u'>':
                out += "&gt;";
                continue;
            case u'"':
                out += "&quot;";
                continue;
            case u'\'':
                out += "&apos;";
                continue;
            default:
                break;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            zv::appendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if ((c < 0x20 && c != u'\t') || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE ||
                   c == 0xFFFF) {
            zv::appendUtf8(out, 0xFFFD);
        } else {
            zv::appendUtf8(out, c);
        }
    }
    return out;
}

std::string xmlText(std::string_view ascii) {
    return xmlText(ZvString(ascii.begin(), ascii.end()));
}

std::string num(double v) {
    if (!std::isfinite(v)) v = 0;
    if (std::fabs(v) < 5e-4) v = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// The SVG arc command for `s` whose map, after `f`, draws it.
void appendArc(std::string& out, const Segment& s, const Affine& f) {
    const Affine m = f * s.map;
    // m = rotation(phi) * scaling(sx, sy) * rotation(theta): the unit circle's image is the
    // ellipse of half-axes |sx|, |sy| turned by phi.
    const double e = (m.a + m.d) / 2, g = (m.a - m.d) / 2;
    const double h = (m.b + m.c) / 2, k = (m.b - m.c) / 2;
    const double q = std::hypot(e, k), r = std::hypot(g, h);
    const double rx = q + r, ry = std::fabs(q - r);
    const double phi = (std::atan2(k, e) + std::atan2(h, g)) / 2;
    const double span = s.t1 - s.t0;
    auto pointAt = [&](double t) { return m.apply({std::cos(t), std::sin(t)}); };
    if (!(ry > 1e-9) || !std::isfinite(rx)) {
        const V2 end = f.apply(s.end);
        out += " L" + num(end.x) + " " + num(end.y);
        return;
    }
    const bool sweep = (m.det() > 0) == (span > 0);
    // A whole turn is drawn as two halves: one arc command cannot join a point to itself.
    const int pieces = std::fabs(span) >= kTwoPi - 1e-9 ? 2 : 1;
    for (int p = 1; p <= pieces; ++p) {
        const double t = s.t0 + span * p / pieces;
        const V2 end = p == pieces ? f.apply(s.end) : pointAt(t);
        const bool large = std::fabs(span) / pieces > kPi;
        out += " A" + num(rx) + " " + num(ry) + " " + num(phi * 180 / kPi) + " " +
               (large ? "1" : "0") + " " + (sweep ? "1" : "0") + " " + num(end.x) + " " +
               num(end.y);
    }
}

void appendPath(std::string& out, const Path& path, const Affine& f) {
    const V2 start = f.apply(path.start);
    out += "<path d=\"M" + num(start.x) + " " + num(start.y);
    for (const Segment& s : path.segments) {
        if (s.arc) {
            appendArc(out, s, f);
        } else {
            const V2 end = f.apply(s.end);
            out += " L" + num(end.x) + " " + num(end.y);
        }
    }
    if (path.closed) out += " Z";
    out += "\"/>\n";
}

void appendText(std::string& out, const Text& text, const Affine& f, const char* colour) {
    const V2 p = f.apply(text.position);
    const V2 dir = f.linear(text.direction);
    const double height = text.height * std::sqrt(std::fabs(f.det()));
    const double angle = std::atan2(dir.y, dir.x) * 180 / kPi;
    // A text's height is that of its capitals, about 0.7 of the font size.
    const double fontSize = height / 0.7;
    const double lineStep = height * 5 / 3;
    const double block = height + lineStep * static_cast<double>(text.lines.size() - 1);
    double first = 0;
    switch (text.row) {
        case 0:
            first = height;
            break;
        case 1:
            first = height - block / 2;
            break;
        case 2:
            first = height - block;
            break;
        default:
            first = 0;
            break;
    }
    const char* anchor = text.column == 1 ? "middle" : text.column == 2 ? "end" : "start";
    out +=
        "<text transform=\"translate(" + num(p.x) + " " + num(p.y) + ") rotate(" + num(angle) + ")";
    if (std::fabs(text.widthFactor - 1) > 1e-9 && text.widthFactor > 0 &&
        std::isfinite(text.widthFactor)) {
        out += " scale(" + num(text.widthFactor) + " 1)";
    }
    out += "\" font-size=\"" + num(fontSize) + "\" font-family=\"sans-serif\" text-anchor=\"" +
           anchor + "\" fill=\"" + colour + "\" stroke=\"none\">";
    for (size_t i = 0; i < text.lines.size(); ++i) {
        out += "<tspan x=\"0\" y=\"" + num(first + lineStep * static_cast<double>(i)) + "\">" +
               xmlText(text.lines[i]) + "</tspan>";
    }
    out += "</text>\n";
}

struct Panel {
    std::vector<EntityShapes> entities;
    Box box;
};

void addToBox(Box& box, const EntityShapes& shapes) {
    for (const Path& path : shapes.paths) {
        box.add(path.start);
        for (const Segment& s : path.segments) {
            box.add(s.end);
            if (!s.arc) continue;
            // Enough points of the arc to hold its extent closely.
            constexpr int kSteps = 16;
            for (int k = 1; k < kSteps; ++k) {
                const double t = s.t0 + (s.t1 - s.t0) * k / kSteps;
                box.add(s.map.apply({std::cos(t), std::sin(t)}));
            }
        }
    }
    for (const Text& text : shapes.texts) {
        // A box around the text whatever its alignment: as long as its longest line on both
        // sides of the anchor, as high as its block of lines above and below.
        size_t longest = 0;
        for (const ZvString& line : text.lines) longest = std::max(longest, line.size());
        const double run =
            text.height * std::fabs(text.widthFactor) * 0.8 * static_cast<double>(longest);
        const double block =
            text.height * (1 + 5.0 / 3 * static_cast<double>(text.lines.size() - 1));
        const V2 up{-text.direction.y, text.direction.x};
        for (double along : {-run, run})
            for (double across : {-block, block})
                box.add(text.position + text.direction * along + up * across);
    }
    for (const V2& p : shapes.points) box.add(p);
}

}  // namespace

SvgPicture svgPicture(const Drawing& drawing, const std::vector<bool>& highlighted) {
    Builder builder(drawing);
    Panel panels[2];
    for (ObjectIndex index : drawing.entities()) {
        const zv::host::ObjectRecord& record = drawing.object(index);
        if (record.erased) continue;
        EntityShapes shapes;
        char handle[24];
        std::snprintf(handle, sizeof handle, "%llX",
                      static_cast<unsigned long long>(record.handle));
        shapes.handle = handle;
        shapes.type = zv::toUtf8(drawing.typeName(index));
        shapes.highlighted = index < highlighted.size() && highlighted[index];
        builder.entity(index, shapes);
        Panel& panel = panels[record.space == Space::kPaper ? 1 : 0];
        addToBox(panel.box, shapes);
        panel.entities.push_back(std::move(shapes));
    }

    // Each panel scaled so that its larger side is kPanelSize pixels, y turned downwards;
    // panels side by side, tops aligned.
    Affine place[2];
    double x = 0, height = 0;
    for (int p = 0; p < 2; ++p) {
        Panel& panel = panels[p];
        if (p == 1 && panel.entities.empty()) continue;
        Box box = panel.box;
        if (box.empty()) box = Box{0, 0, 1, 1};
        double size = std::max(box.maxX - box.minX, box.maxY - box.minY);
        if (!(size > 0) || !std::isfinite(size)) size = 1;
        const double k = kPanelSize / size;
        place[p] = {k, 0, 0, -k, x + kMargin - box.minX * k, kMargin + box.maxY * k};
        x += (box.maxX - box.minX) * k + 2 * kMargin + (p == 0 ? kPanelGap : 0);
        height = std::max(height, (box.maxY - box.minY) * k + 2 * kMargin);
    }
    if (panels[1].entities.empty()) x -= kPanelGap;

    SvgPicture picture;
    picture.width = std::max(1, static_cast<int>(std::ceil(x)));
    picture.height = std::max(1, static_cast<int>(std::ceil(height)));
    picture.omitted = builder.omitted();
    std::string& out = picture.text;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(picture.width) +
           "\" height=\"" + std::to_string(picture.height) + "\" viewBox=\"0 0 " +
           std::to_string(picture.width) + " " + std::to_string(picture.height) + "\">\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(picture.width) + "\" height=\"" +
           std::to_string(picture.height) + "\" fill=\"#FFFFFF\"/>\n";
    // The dimmed objects first, so that the highlighted ones are drawn over them.
    for (bool pass : {false, true}) {
        for (int p = 0; p < 2; ++p) {
            for (const EntityShapes& shapes : panels[p].entities) {
                if (shapes.highlighted != pass) continue;
                const char* colour = pass ? kHighlightColour : kDimmedColour;
                out += "<g data-handle=\"" + xmlText(shapes.handle) + "\" data-type=\"" +
                       xmlText(zv::fromUtf8(shapes.type)) + "\" stroke=\"" + colour +
                       "\" stroke-width=\"" + num(kStrokeWidth) +
                       "\" fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
                for (const Path& path : shapes.paths) appendPath(out, path, place[p]);
                for (const Text& text : shapes.texts) appendText(out, text, place[p], colour);
                for (const V2& point : shapes.points) {
                    const V2 c = place[p].apply(point);
                    out += "<circle cx=\"" + num(c.x) + "\" cy=\"" + num(c.y) + "\" r=\"" +
                           num(kPointRadius) + "\" fill=\"" + colour + "\" stroke=\"none\"/>\n";
                }
                out += "</g>\n";
            }
        }
    }
    out += "</svg>\n";
    return picture;
}

void writeSvg(const Drawing& drawing, const std::vector<bool>& highlighted,
              const std::string& path) {
    const SvgPicture picture = svgPicture(drawing, highlighted);
    if (picture.omitted > 0) {
        std::fprintf(stderr,
                     "zvfilter: %s: note: the picture holds at most %zu shapes; the rest of the "
                     "drawing is left out of it\n",
                     path.c_str(), kMaxElements);
    }
    namespace fs = std::filesystem;
    const fs::path target(path);
    std::error_code error;
    if (fs::is_directory(target, error)) throw InputError(path + ": is a folder");
    // The picture goes to a new file beside the target and replaces it when complete.
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string temp = (folder / (".zvfilter-svg-XXXXXX")).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw InputError(path + ": cannot be written: " + std::strerror(errno));
    const std::string& text = picture.text;
    int failure = 0;  // the errno of the first step that failed
    for (size_t written = 0; failure == 0 && written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n >= 0) {
            written += static_cast<size_t>(n);
        } else if (errno != EINTR) {
            failure = errno;
        }
    }
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    // The file gets the permissions a plain new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (failure == 0 && ::fchmod(fd, 0666 & ~mask) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && std::rename(temp.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(temp.c_str());
        throw InputError(path + ": cannot be written: " + std::strerror(failure));
    }
}

}  // namespace zvfilter
