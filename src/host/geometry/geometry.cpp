// Plan-view shapes of drawing objects, their extents, distances and grips.
#include "host/geometry/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <unordered_map>

namespace zv::host::geometry {

namespace {

// Turns drawing objects into plan-view shapes (paths, points, texts) and answers questions about
// extents, distance, touching and grips from them. Geometry makes a Walk per query, or one for the
// whole drawing; it reads an object's groups, resolves its style, descends into block references
// and hands finished world-space shapes to a ShapeSink. The sinks here reduce the shapes to a box,
// a distance or a hit. Block, layer and linetype lookups are filled on first use in Geometry::Impl
// and kept, and the Walk counts its work against the limits and notes what it left out in the
// shared report.
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;
constexpr int kColourByBlock = 0;
constexpr int kColourByLayer = 256;
constexpr size_t kMaxGrips = 64;
// What a control character in a text is shown as.
constexpr ZvChar kReplacement = u'\uFFFD';

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
double length(Vec2 p) { return std::hypot(p.x, p.y); }

struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector, or one whose squared length overflows, becomes the Z axis, so callers get a unit
// vector for whatever finite extrusion direction the drawing holds.
V3 normalised(V3 a) {
    const double n = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return n > 0 && std::isfinite(n) ? V3{a.x / n, a.y / n, a.z / n} : V3{0, 0, 1};
}
Vec2 xy(V3 p) { return {p.x, p.y}; }
bool finite3(V3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

Affine translation(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
Affine rotation(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}
Affine scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
// The unit circle's image: centre + cos t * u + sin t * v.
Affine ellipseMap(Vec2 centre, Vec2 u, Vec2 v) { return {u.x, u.y, v.x, v.y, centre.x, centre.y}; }

// The plane of a 2D object seen from above: its object coordinates (by the arbitrary-axis
// rule of the extrusion direction, at `elevation`) projected onto the world's XY plane.
Affine objectPlane(V3 normal, double elevation) {
    // With normal (0,0,1) the axes come out as (1,0) and (0,1), the identity. With (0,0,-1) they
    // are (-1,0) and (0,1), so an object drawn on the underside appears mirrored in x. The
    // elevation moves the plane along the normal, which shows in plan when the normal is tilted.
    const V3 n = normalised(normal);
    const V3 ax =
        normalised(std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64 ? cross(V3{0, 1, 0}, n)
                                                                          : cross(V3{0, 0, 1}, n));
    const V3 ay = cross(n, ax);
    return {ax.x, ax.y, ay.x, ay.y, elevation * n.x, elevation * n.y};
}

// An angle brought into [0, 2pi) without a loop, so that no value makes it run long.
double normalisedAngle(double radians) {
    double a = std::fmod(radians, kTwoPi);
    // fmod keeps the sign of its argument, so -pi/2 stays -pi/2 there and becomes 3pi/2 here.
    if (a < 0) a += kTwoPi;
    return a;
}
// The counter-clockwise sweep from a0 to a1 in (0, 2pi]: equal angles make a whole turn.
double sweepOf(double a0, double a1) {
    // From 350 to 10 degrees the difference is -340, which normalises to a sweep of 20. A range of
    // 0 to 360 degrees gives a difference of 0 and so counts as the whole turn.
    const double s = normalisedAngle(normalisedAngle(a1) - normalisedAngle(a0));
    return s > 0 ? s : kTwoPi;
}

bool isInteger(const Tag& t) {
    return t.type == ValueType::kInt16 || t.type == ValueType::kInt32 ||
           t.type == ValueType::kInt64 || t.type == ValueType::kBool;
}

// NaN gives 0, and the clamp comes before the cast because casting a double outside the range of
// int is undefined. The lower bound is one above the smallest int, so std::abs of a result, as
// taken for polyface corners, cannot overflow.
int toInt(double value) {
    if (!(value == value)) return 0;
    return static_cast<int>(std::clamp(value, -2147483647.0, 2147483647.0));
}

// Folds ASCII letters of `text` only; `upper` must already be in upper case, or nothing matches
// it.
bool equalsUpper(ZvStringView text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != static_cast<unsigned char>(upper[i])) return false;
    }
    return true;
}

// An object's groups, read by code.
class Groups {
public:
    // Keeps a view of the drawing's tags, not a copy, so the drawing must outlive this object and
    // stay unchanged while it is read.
    Groups(const Drawing& drawing, ObjectIndex object)
        : m_d(drawing), m_tags(drawing.tags(object)) {}

    size_t size() const { return m_tags.size(); }
    const Tag& at(size_t i) const { return m_tags[i]; }
    int code(size_t i) const { return m_tags[i].code; }
    // Gives the first group with the code. Codes that repeat, such as the vertices of a
    // lightweight polyline, have to be walked with `at` in file order.
    const Tag* find(int code) const {
        for (const Tag& t : m_tags)
            if (t.code == code) return &t;
        return nullptr;
    }
    double number(const Tag& t) const {
        if (t.type == ValueType::kReal) return m_d.real(t);
        if (isInteger(t)) return static_cast<double>(m_d.integer(t));
        return 0;
    }
    // The fallback stands in for an absent group only: a group that is present but holds no number
    // reads as 0.
    double number(int code, double fallback) const {
        const Tag* t = find(code);
        return t ? number(*t) : fallback;
    }
    // A group that is not a point gives its number as x with y and z at 0.
    V3 point(const Tag& t) const {
        if (t.type != ValueType::kPoint) return {number(t), 0, 0};
        const Point3 p = m_d.point(t);
        return {p.x, p.y, p.z};
    }
    V3 point(int code, V3 fallback = {}) const {
        const Tag* t = find(code);
        return t ? point(*t) : fallback;
    }
    bool has(int code) const { return find(code) != nullptr; }
    ZvStringView text(const Tag& t) const {
        return t.type == ValueType::kString ? m_d.text(t.aux) : ZvStringView();
    }
    ZvStringView text(int code) const {
        const Tag* t = find(code);
        return t ? text(*t) : ZvStringView();
    }
    V3 normal() const { return point(210, V3{0, 0, 1}); }
    Affine plane(double elevation) const { return objectPlane(normal(), elevation); }

private:
    const Drawing& m_d;
    std::span<const Tag> m_tags;
};

// Samples of a B-spline (rational when weights are given) of `degree` over `knots`; knots
// that do not fit the control points are replaced by clamped uniform ones.
std::vector<Vec2> sampleSpline(int degree, std::vector<double> knots, const std::vector<Vec2>& ctrl,
                               std::vector<double> weights) {
    // Fewer than two control points make no curve; they are returned as they are, and `polyline`
    // then draws nothing or a single point.
    const int n = static_cast<int>(ctrl.size());
    if (n < 2) return ctrl;
    // A curve of n control points has degree n - 1 at most: three points with degree 5 are sampled
    // with degree 2. The knot count is tested against this reduced degree.
    const int p = std::clamp(degree, 1, n - 1);
    bool sound = static_cast<int>(knots.size()) == n + p + 1;
    for (size_t i = 0; sound && i < knots.size(); ++i)
        sound = std::isfinite(knots[i]) && (i == 0 || knots[i] >= knots[i - 1]);
    // The curve runs over knots[p] to knots[n]; an empty range there would give one parameter for
    // every sample.
    if (sound) sound = knots[p] < knots[n];
    if (!sound) {
        // With 5 control points and degree 3 the nine knots are 0 0 0 0 1 2 2 2 2: the repeated
        // ends make the curve start and finish on the first and last control points.
        knots.assign(static_cast<size_t>(n + p + 1), 0.0);
        for (int i = 0; i < static_cast<int>(knots.size()); ++i)
            knots[i] = std::clamp(i - p, 0, n - p);
    }
    // A list of weights of the wrong length is dropped as a whole, since its entries cannot be
    // matched to points. A single weight that is not positive and finite becomes 1, which keeps
    // the divisor below positive.
    if (static_cast<int>(weights.size()) != n) weights.assign(static_cast<size_t>(n), 1.0);
    for (double& w : weights)
        if (!(w > 0) || !std::isfinite(w)) w = 1.0;
    const double u0 = knots[p], u1 = knots[n];
    const int samples = std::clamp(8 * n, 32, kMaxSplineSamples);
    std::vector<Vec2> out;
    out.reserve(static_cast<size_t>(samples) + 1);
    std::vector<double> hx(p + 1), hy(p + 1), hw(p + 1);
    // Stays within p to n - 1, so that the control points k - p to k exist, even for the last
    // parameter, which lies on the end of the range.
    int k = p;  // the knot span, moving forward with u
    for (int s = 0; s <= samples; ++s) {
        // The last sample takes u1 itself, since the interpolated value could miss the end of the
        // curve by a rounding error.
        const double u = s == samples ? u1 : u0 + (u1 - u0) * s / samples;
        while (k < n - 1 && knots[k + 1] <= u) ++k;
        // Points are carried multiplied by their weight and divided by the blended weight at the
        // end, which is how a rational curve is evaluated with plain linear blends.
        for (int j = 0; j <= p; ++j) {
            const int i = k - p + j;
            hw[j] = weights[i];
            hx[j] = ctrl[i].x * weights[i];
            hy[j] = ctrl[i].y * weights[i];
        }
        for (int r = 1; r <= p; ++r) {
            // Works in place from the top down: entry j needs entry j - 1 of the round before,
            // which an upward loop would already have overwritten.
            for (int j = p; j >= r; --j) {
                const int i = k - p + j;
                const double span = knots[i + p - r + 1] - knots[i];
                // Repeated knots make an empty span; the blend then keeps the lower point instead
                // of dividing by zero.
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

// A smooth curve through `fit` (Catmull-Rom: through every fit point, tangents from the
// neighbours), for splines that hold only fit points.
std::vector<Vec2> sampleThroughPoints(const std::vector<Vec2>& fit, bool closed) {
    const size_t n = fit.size();
    // One or two points are joined straight, whether or not the spline is closed.
    if (n < 3) return fit;
    // The steps per span shrink as the fit points grow in number, down to one, which leaves the
    // straight lines between them.
    const int steps = std::clamp(kMaxSplineSamples / static_cast<int>(n), 1, 16);
    // The neighbour of a span past either end: a closed curve wraps round (-1 of 5 points is point
    // 4), an open one repeats its end point. Adding n is needed because the remainder of a
    // negative number is negative.
    auto at = [&](long i) {
        if (closed) return fit[static_cast<size_t>((i % static_cast<long>(n) + n) % n)];
        return fit[static_cast<size_t>(std::clamp<long>(i, 0, static_cast<long>(n) - 1))];
    };
    std::vector<Vec2> out;
    // A closed curve has one span more, from the last fit point back to the first.
    const long spans = static_cast<long>(closed ? n : n - 1);
    out.push_back(fit.front());
    for (long i = 0; i < spans; ++i) {
        const Vec2 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        // Starts at 1 because t = 0 is the end of the span before. At t = 1 the terms add up to
        // twice p2, halved to p2, so each span ends on its fit point.
        for (int k = 1; k <= steps; ++k) {
            const double t = static_cast<double>(k) / steps, t2 = t * t, t3 = t2 * t;
            out.push_back((p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 +
                           (p1 * 3 - p0 - p2 * 3 + p3) * t3) *
                          0.5);
        }
    }
    return out;
}

Segment lineTo(Vec2 end) {
    Segment s;
    s.end = end;
    return s;
}

Segment arcSegment(const Affine& map, double t0, double t1) {
    Segment s;
    s.arc = true;
    s.map = map;
    s.t0 = t0;
    s.t1 = t1;
    // Comes last because pointAt reads the map set above.
    s.end = s.pointAt(t1);
    return s;
}

// A segment from a to b with the bulge of a (the tangent of a quarter of the included angle,
// positive counter-clockwise).
Segment bulgeSegment(Vec2 a, Vec2 b, double bulge) {
    // A bulge this small means a radius so large that the centre loses its precision, so the
    // segment is drawn straight.
    if (std::fabs(bulge) < 1e-12 || !std::isfinite(bulge)) return lineTo(b);
    const Vec2 chord = b - a;
    const double c = length(chord);
    // Coinciding ends give no chord to build a centre from, whatever the bulge.
    if (c == 0) return lineTo(b);
    // The included angle, with the sign of the bulge. A bulge of 1 from (0,0) to (2,0) gives pi: h
    // is then about 0, the centre (1,0), the radius 1, and the half circle runs from angle pi
    // through (1,-1) to (2,0).
    const double theta = 4 * std::atan(bulge);
    const Vec2 normal{-chord.y / c, chord.x / c};
    // The signed distance from the chord's middle to the centre along its left normal. It turns
    // negative for clockwise arcs and for arcs of more than half a turn counter-clockwise, which
    // puts the centre on the other side.
    const double h = (c / 2) / std::tan(theta / 2);
    const Vec2 centre = (a + b) * 0.5 + normal * h;
    const double r = length(a - centre);
    const double t0 = std::atan2(a.y - centre.y, a.x - centre.x);
    Segment s = arcSegment(ellipseMap(centre, {r, 0}, {0, r}), t0, t0 + theta);
    // The exact vertex replaces the point computed from the arc, so the next segment starts where
    // this one ends.
    s.end = b;
    return s;
}

}  // namespace

// --- small pieces -----------------------------------------------------------------------

void Box::add(Vec2 p) {
    // One NaN or infinite coordinate would spoil the bounds for good, so such a point is left out.
    if (!finite(p)) return;
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
}

void Box::add(const Box& b) {
    if (b.empty()) return;
    add(Vec2{b.minX, b.minY});
    add(Vec2{b.maxX, b.maxY});
}

// The inner map is applied first. translation({5,0}) * scaling(2,2) takes (1,0) to (7,0); the
// other order takes it to (12,0).
Affine operator*(const Affine& outer, const Affine& inner) {
    return {outer.a * inner.a + outer.c * inner.b,
            outer.b * inner.a + outer.d * inner.b,
            outer.a * inner.c + outer.c * inner.d,
            outer.b * inner.c + outer.d * inner.d,
            outer.a * inner.e + outer.c * inner.f + outer.e,
            outer.b * inner.e + outer.d * inner.f + outer.f};
}

// The parameter is an angle on the unit circle before the map. On a stretched or mirrored arc it
// is not the angle seen in the drawing, so t0 and t1 stay valid when only the map is transformed.
Vec2 Segment::pointAt(double t) const { return map.apply({std::cos(t), std::sin(t)}); }

// An estimate from the number of characters at a fixed advance, as no font is read here. A line
// that does not exist has no width.
double TextRun::lineWidth(size_t k) const {
    return k < lines.size()
               ? height * std::fabs(widthFactor) * kCharAdvance * static_cast<double>(lines[k].size())
               : 0;
}

Vec2 TextRun::lineStart(size_t k) const {
    // Local coordinates have the anchor at 0 and y upwards. Height 3, spacing 5/3 and two lines
    // give a step of 5 and a block of 8: row 0 puts the baselines at -3 and -8, row 1 at 1 and -4,
    // row 2 at 5 and 0. Other rows put the first baseline on the anchor.
    const double step = height * lineSpacing;
    const double block = height + step * static_cast<double>(lines.empty() ? 0 : lines.size() - 1);
    double first = 0;  // the first baseline
    switch (row) {
        case 0:
            first = -height;
            break;
        case 1:
            first = block / 2 - height;
            break;
        case 2:
            first = block - height;
            break;
        default:
            break;
    }
    // Each line is centred or set to the right by its own width, so the lines of one text can
    // start at different x.
    const double w = lineWidth(k);
    const double x = column == 1 ? -w / 2 : column == 2 ? -w : 0;
    return {x, first - step * static_cast<double>(k)};
}

// The four corners come in order round the outline, which inQuad and the edge loops of the sinks
// rely on. Without lines there is one point, the origin.
std::vector<Vec2> TextRun::corners() const {
    Box local;
    for (size_t k = 0; k < lines.size(); ++k) {
        const Vec2 s = lineStart(k);
        local.add(s);
        local.add(Vec2{s.x + lineWidth(k), s.y + height});
    }
    if (local.empty()) return {origin};
    // The box is fitted in the text's own axes and mapped afterwards, so rotated, mirrored or
    // sheared text gets a tight parallelogram rather than a box along the world axes.
    auto world = [&](double x, double y) { return origin + xAxis * x + yAxis * y; };
    return {world(local.minX, local.minY), world(local.maxX, local.minY),
            world(local.maxX, local.maxY), world(local.minX, local.maxY)};
}

// Empty when nothing was left out or cut, so a caller can test the text itself.
std::string Report::summary() const {
    std::string out;
    if (badObjects > 0)
        out += std::to_string(badObjects) +
               " object(s) with numbers that are not finite or out of range were left out";
    if (cutObjects > 0) {
        if (!out.empty()) out += "; ";
        out += std::to_string(cutObjects) + " object(s) were drawn in part (" +
               std::to_string(omittedReferences) + " block reference(s) and " +
               std::to_string(omittedSegments) +
               " segment(s) past the bound of the work were left out)";
    }
    return out;
}

// Appends the points after the segment's start, which the caller must have put in `out` already;
// chained segments then share their joints without doubles.
void tessellate(const Segment& s, double step, std::vector<Vec2>& out) {
    if (!s.arc) {
        out.push_back(s.end);
        return;
    }
    const double span = s.t1 - s.t0;
    // The longer axis stands for the radius all the way round, so a flat ellipse gets more pieces
    // than its length needs, not fewer.
    const double rx = std::hypot(s.map.a, s.map.b), ry = std::hypot(s.map.c, s.map.d);
    const double arcLength = std::max(rx, ry) * std::fabs(span);
    const double turns = std::fabs(span) / kTwoPi;
    // A step of 0, or a length that is not finite, asks for no pieces and leaves the count to the
    // lower bound below.
    int n = step > 0 && std::isfinite(arcLength / step) ? static_cast<int>(arcLength / step) : 0;
    // At least 8 pieces to a full turn and 2 to any arc. A circle of radius 10 with step 5 is 62.8
    // long and gets 12 pieces; with step 0 it gets 8.
    n = std::clamp(n, std::max(2, static_cast<int>(std::ceil(8 * turns))), kMaxArcSegments);
    for (int k = 1; k < n; ++k) out.push_back(s.pointAt(s.t0 + span * k / n));
    // The stored end, not a computed one, so that rounding leaves no gap to the next segment.
    out.push_back(s.end);
}

double segmentDistance(Vec2 a, Vec2 b, Vec2 p) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // The foot of the perpendicular, clamped to the segment. From (0,0) to (10,0) the point (13,4)
    // has t = 1.3, held at 1, and so the distance 5 to the end. A segment without length is
    // measured from its start.
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

ZvString plainText(ZvStringView s) {
    ZvString out;
    for (size_t k = 0; k < s.size(); ++k) {
        const ZvChar c = s[k];
        // A code needs two percent signs and a letter after them, so signs at the end of the text
        // stay as they are.
        if (c == u'%' && k + 2 < s.size() && s[k + 1] == u'%') {
            const ZvChar code = s[k + 2];
            const ZvChar lower = code >= u'A' && code <= u'Z' ? code - u'A' + u'a' : code;
            // The codes u and o switch lines under and over the text and add no character. An
            // unknown code is kept in full: "45%%d" becomes 45 with a degree sign, "%%x" stays
            // "%%x".
            if (lower == u'd' || lower == u'p' || lower == u'c' || lower == u'%' ||
                lower == u'u' || lower == u'o') {
                if (lower == u'd') out += u'\u00B0';
                if (lower == u'p') out += u'\u00B1';
                if (lower == u'c') out += u'\u2300';
                if (lower == u'%') out += u'%';
                k += 2;
                continue;
            }
        }
        out += c < 0x20 || c == 0x7F ? kReplacement : c;
    }
    return out;
}

// Starts with one line, so even an empty text gives one empty line and lines.back() is valid
// throughout.
std::vector<ZvString> plainMText(ZvStringView text) {
    std::vector<ZvString> lines(1);
    auto add = [&](ZvChar c) { lines.back() += c < 0x20 || c == 0x7F ? kReplacement : c; };
    for (size_t i = 0; i < text.size(); ++i) {
        const ZvChar c = text[i];
        // Bare braces bound a run of formatting; written ones arrive with a backslash and are kept
        // by the cases below.
        if (c == u'{' || c == u'}') continue;
        // A backslash that ends the text starts no code and is shown as itself.
        if (c != u'\\' || i + 1 == text.size()) {
            add(c);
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
                // "\S1/2;" reads as 1/2 and "\S+0.1^-0.1;" as +0.1/-0.1. Without a semicolon the
                // stack runs to the end of the text.
                size_t end = text.find(u';', i + 1);
                if (end == ZvStringView::npos) end = text.size();
                for (size_t k = i + 1; k < end; ++k) {
                    const ZvChar s = text[k];
                    add((s == u'^' || s == u'#') ? u'/' : s);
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
                // Leaves i on the semicolon, which the loop's own step passes over: "\H2.5;abc"
                // gives abc.
                i = end == ZvStringView::npos ? text.size() : end;
                break;
            }
            default:  // \L \l \O \o \K \k \N and unknown codes: no text of their own
                break;
        }
    }
    return lines;
}

// --- the walk -----------------------------------------------------------------------------

namespace {

// The object types that have a shape.
enum class Kind : int8_t {
    // Not looked up yet; this differs from kNone, which is the stored answer for a type that has
    // no shape here.
    kUnknown = -1,
    kNone,
    kLine,
    kPoint,
    kCircle,
    kArc,
    kEllipse,
    kLwPolyline,
    kPolyline,
    kText,
    kAttrib,
    kAttdef,
    kMText,
    kInsert,
    kDimension,
    kSpline,
    kHatch,
    kSolid,
    kTrace,
    kFace,
    kLeader,
};

// Compares against the whole table, so the walk goes through Impl::kind, which asks once for each
// type name.
Kind kindOfName(ZvStringView type) {
    static const std::pair<const char*, Kind> names[] = {
        {"LINE", Kind::kLine},         {"POINT", Kind::kPoint},
        {"CIRCLE", Kind::kCircle},     {"ARC", Kind::kArc},
        {"ELLIPSE", Kind::kEllipse},   {"LWPOLYLINE", Kind::kLwPolyline},
        {"POLYLINE", Kind::kPolyline}, {"TEXT", Kind::kText},
        {"ATTRIB", Kind::kAttrib},     {"ATTDEF", Kind::kAttdef},
        {"MTEXT", Kind::kMText},       {"INSERT", Kind::kInsert},
        {"DIMENSION", Kind::kDimension}, {"SPLINE", Kind::kSpline},
        {"HATCH", Kind::kHatch},       {"SOLID", Kind::kSolid},
        {"TRACE", Kind::kTrace},       {"3DFACE", Kind::kFace},
        {"LEADER", Kind::kLeader},
    };
    for (const auto& [name, kind] : names)
        if (equalsUpper(type, name)) return kind;
    return Kind::kNone;
}

}  // namespace

// Lookups filled by const methods without a lock: two threads must not share one Geometry, which
// is why ExtentIndex makes one per thread. What was read stays as it was, so after a change of
// layers or blocks a new Geometry is needed.
struct Geometry::Impl {
    const Drawing& d;
    Limits limits;
    struct Block {
        Vec2 base;
        std::vector<ObjectIndex> contents;
    };
    // The defaults serve a layer that has no record in the table: visible, colour 7, continuous.
    struct LayerInfo {
        int colour = 7;
        bool hidden = false;
        ZvString linetype = u"CONTINUOUS";
    };
    // Built on first use.
    mutable bool indexed = false;
    mutable std::unordered_map<ObjectIndex, Block> blocks;  // by BLOCK_RECORD
    // Sub-entities by the object that owns them, such as vertices of a polyline and attributes of
    // a block reference.
    mutable std::unordered_map<ObjectIndex, std::vector<ObjectIndex>> children;
    mutable std::unordered_map<StringId, ObjectIndex> blockByName;  // kNoObject: none
    mutable std::unordered_map<StringId, LayerInfo> layers;
    mutable std::vector<Kind> kinds;  // by type name
    // Linetype patterns by name and scale, in drawing units; null entries: continuous.
    mutable std::unordered_map<ZvString, std::vector<double>> patterns;
    // Style::dashes points into these vectors. An unordered_map keeps its elements in place as it
    // grows, so the pointers hold for as long as this object lives.
    mutable std::unordered_map<ZvString, std::unordered_map<double, std::vector<double>>> scaled;
    mutable std::optional<double> drawingLinetypeScale;

    // The pattern of a linetype at `scale` times the drawing's scale; null when continuous.
    mutable const char16_t* lastName = nullptr;
    mutable size_t lastSize = 0;
    mutable double lastScale = 0;
    mutable const std::vector<double>* lastDashes = nullptr;
    // The same, remembering the last answer: the names are views into the drawing's strings
    // and the layers' records, so most objects ask with the same name as the one before.
    const std::vector<double>* dashes(ZvStringView name, double scale) const {
        // Compares where the name is stored, not its letters. Equal names stored in two places
        // merely miss here and take the full lookup; a null answer is remembered too.
        if (name.data() == lastName && name.size() == lastSize && scale == lastScale)
            return lastDashes;
        const std::vector<double>* found = lookUpDashes(name, scale);
        lastName = name.data();
        lastSize = name.size();
        lastScale = scale;
        lastDashes = found;
        return found;
    }
    const std::vector<double>* lookUpDashes(ZvStringView name, double scale) const {
        if (name.empty()) return nullptr;
        ZvString key(name);
        for (char16_t& c : key)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        auto it = patterns.find(key);
        if (it == patterns.end()) {
            std::vector<double> pattern;
            const ObjectIndex rec = d.findTableRecord(TableKind::kLinetype, name);
            if (rec != kNoObject) {
                // Group 49 holds the dash lengths in drawing order. The sign is kept in the
                // pattern and ignored only for the total below.
                for (const Tag& t : d.tags(rec)) {
                    if (t.code != 49 || t.type != ValueType::kReal) continue;
                    const double length = d.real(t);
                    if (std::isfinite(length)) pattern.push_back(length);
                }
            }
            double total = 0;
            for (double v : pattern) total += std::fabs(v);
            // A pattern without length, or of one dash, draws continuous.
            if (!(total > 0) || pattern.size() < 2 || pattern.size() > 64) pattern.clear();
            // The empty pattern of an unknown or continuous linetype is stored as well, so its
            // record is not searched for again.
            it = patterns.emplace(key, std::move(pattern)).first;
        }
        if (it->second.empty()) return nullptr;
        // Read once. A header value that is absent, zero, negative or not finite leaves the scale
        // at 1.
        if (!drawingLinetypeScale) {
            drawingLinetypeScale = 1.0;
            if (const HeaderVariable* v = d.headerVariable(u"$LTSCALE"))
                for (const GroupValue& g : v->values)
                    if (g.type == ValueType::kReal && g.real > 0 && std::isfinite(g.real))
                        drawingLinetypeScale = g.real;
        }
        // Scales multiply: a pattern of 0.5 and -0.25 at object scale 2 and drawing scale 10
        // becomes 10 and -5. A scale of 0 would shrink the pattern to nothing, so it draws
        // continuous.
        const double k = std::fabs(scale) * *drawingLinetypeScale;
        if (!(k > 0) || !std::isfinite(k)) return nullptr;
        auto& byScale = scaled[key];
        auto found = byScale.find(k);
        if (found == byScale.end()) {
            std::vector<double> v = it->second;
            for (double& x : v) x *= k;
            found = byScale.emplace(k, std::move(v)).first;
        }
        return &found->second;
    }
    mutable Report report;
    StringId layerZero = kNoString;

    // The id of the layer name "0", so that the walk can tell that layer for each object by
    // comparing numbers instead of text.
    Impl(const Drawing& drawing, Limits l) : d(drawing), limits(l) {
        bool found = false;
        layerZero = drawing.strings().find(u"0", &found);
        if (!found) layerZero = kNoString;
    }

    // One pass over the drawing sorts its objects under their owners. Walking in index order keeps
    // the contents of a block in object order. Erased objects are listed too, and whoever walks
    // the lists has to skip them.
    void index() const {
        if (indexed) return;
        indexed = true;
        for (ObjectIndex i = 0; i < d.objectCount(); ++i) {
            const ObjectRecord& rec = d.object(i);
            if (rec.owner == kNoObject || rec.space == Space::kNone) continue;
            // What a block record owns is the block's contents, except for its BLOCK object, which
            // gives the base point, and its ENDBLK, which has no shape.
            if (equalsUpper(d.typeName(rec.owner), "BLOCK_RECORD")) {
                Block& block = blocks[rec.owner];
                const ZvStringView type = d.typeName(i);
                if (equalsUpper(type, "BLOCK")) {
                    block.base = xy(Groups(d, i).point(10));
                } else if (!equalsUpper(type, "ENDBLK")) {
                    block.contents.push_back(i);
                }
            } else {
                children[rec.owner].push_back(i);
            }
        }
    }

    Kind kind(ObjectIndex object) const {
        const StringId type = d.object(object).type;
        // Sized for the whole string table at once, so that it does not grow again with each new
        // type.
        if (type >= kinds.size()) kinds.resize(std::max<size_t>(type + 1, d.strings().size()), Kind::kUnknown);
        Kind& k = kinds[type];
        if (k == Kind::kUnknown) k = kindOfName(d.text(type));
        return k;
    }

    const std::vector<ObjectIndex>& childrenOf(ObjectIndex parent) const {
        // A shared empty list, so that a reference can be returned for an object that owns
        // nothing.
        static const std::vector<ObjectIndex> none;
        index();
        auto it = children.find(parent);
        return it == children.end() ? none : it->second;
    }

    // Null when the group is missing or no string, when the name has no record, or when nothing is
    // listed under the record. Callers then draw nothing for the reference.
    const Block* block(const Tag* nameTag) const {
        if (nameTag == nullptr || nameTag->type != ValueType::kString) return nullptr;
        index();
        auto found = blockByName.find(nameTag->aux);
        if (found == blockByName.end()) {
            const ZvStringView name = d.text(nameTag->aux);
            const ObjectIndex rec =
                name.empty() ? kNoObject : d.findTableRecord(TableKind::kBlock, name);
            // A name without a record is stored as kNoObject, so a drawing full of broken
            // references searches the table once per name.
            found = blockByName.emplace(nameTag->aux, rec).first;
        }
        if (found->second == kNoObject) return nullptr;
        auto it = blocks.find(found->second);
        return it == blocks.end() ? nullptr : &it->second;
    }

    // References returned here stay valid while further layers are added, since the map keeps its
    // elements in place.
    const LayerInfo& layer(StringId name) const {
        auto it = layers.find(name);
        if (it != layers.end()) return it->second;
        LayerInfo info;
        const ObjectIndex rec = d.findTableRecord(TableKind::kLayer, d.text(name));
        if (rec != kNoObject) {
            const LayerState s = d.layerState(rec);
            info.colour = s.colour;
            // Off and frozen are treated alike: either hides the layer.
            info.hidden = s.off || s.frozen;
            if (!s.linetype.empty()) info.linetype = s.linetype;
        }
        return layers.emplace(name, info).first->second;
    }
};

namespace {

// Where the walk stands: the transform and what block contents inherit.
struct Context {
    // At the top level the transform is the identity, and by-block properties, having no reference
    // to come from, resolve to colour 7, no true colour and continuous.
    Affine xf;
    int depth = 0;
    int blockColour = 7;
    int64_t blockTrueColour = -1;
    StringId blockLayer = kNoString;
    ZvStringView blockLinetype = u"CONTINUOUS";
    double linetypeScale = 1;
};

// Shapes found inside nested blocks are reported under the top-level object, so a sink sees one
// owner per walk. Bounds apply on two levels: per object, reset by `top`, and over many objects
// through the optional totals, which the caller owns.
class Walk {
public:
    Walk(const Geometry::Impl& impl, ShapeSink& sink, size_t* totalRefs, size_t* totalSegs)
        : m_g(impl), m_d(impl.d), m_sink(sink), m_totalRefs(totalRefs), m_totalSegs(totalSegs) {}

    void top(ObjectIndex object) {
        m_top = object;
        m_refs = 0;
        m_segs = 0;
        m_bad = false;
        m_cut = false;
        m_exhausted = false;
        // An object that is out of range or erased yields no shapes and no entry in the report.
        if (object >= m_d.objectCount() || m_d.object(object).erased) return;
        Context c;
        c.blockLayer = m_d.object(object).layer;
        entity(object, c);
        // Flags, not counts, so an object enters each tally once however many of its parts were
        // bad or left out.
        if (m_bad) ++m_g.report.badObjects;
        if (m_cut) ++m_g.report.cutObjects;
    }

private:
    bool referencesLeft() const {
        return !m_exhausted && m_refs < m_g.limits.referencesPerObject &&
               (m_totalRefs == nullptr || *m_totalRefs < m_g.limits.references);
    }
    void countReference() {
        ++m_refs;
        if (m_totalRefs) ++*m_totalRefs;
    }
    // Marks the object as cut but not as exhausted: shapes that need no further reference can
    // still follow.
    void omitReferences(size_t n) {
        m_cut = true;
        m_g.report.omittedReferences += n;
    }
    // Asked before a shape goes to the sink, and it grants all or nothing: with room for 200
    // segments a path of 300 is refused whole and 300 are reported as omitted.
    bool takeSegments(size_t n) {
        if (m_segs + n > m_g.limits.segmentsPerObject ||
            (m_totalSegs != nullptr && *m_totalSegs + n > m_g.limits.segments)) {
            // The object is finished: nothing more of it is walked.
            m_cut = true;
            m_exhausted = true;
            m_g.report.omittedSegments += n;
            return false;
        }
        m_segs += n;
        if (m_totalSegs) *m_totalSegs += n;
        return true;
    }

    Style styleOf(ObjectIndex i, const Context& c) const {
        Style s;
        int index = kColourByLayer;
        bool haveIndex = false;
        ZvStringView linetype;
        for (const Tag& t : m_d.tags(i)) {
            if (t.code == 62 && isInteger(t) && !haveIndex) {
                const int64_t value = m_d.integer(t);
                // Clamped before the narrowing cast: 4294967296 would otherwise wrap to 0 and be
                // taken for by-block. The first group 62 counts, later ones are ignored.
                index = static_cast<int>(std::clamp<int64_t>(value, -32768, 32767));
                haveIndex = true;
            } else if (t.code == 420 && isInteger(t)) {
                s.trueColour = m_d.integer(t) & 0xFFFFFF;
            } else if (t.code == 6 && t.type == ValueType::kString) {
                linetype = m_d.text(t.aux);
            } else if (t.code == 48 && t.type == ValueType::kReal && std::isfinite(m_d.real(t))) {
                s.linetypeScale = m_d.real(t);
            }
        }
        StringId layerName = m_d.object(i).layer;
        // Contents of a block on layer "0" take the layer of the reference that shows them, and
        // through it that layer's colour and linetype.
        if (c.depth > 0 && layerName == m_g.layerZero) layerName = c.blockLayer;
        s.layer = layerName;
        const auto& layer = m_g.layer(layerName);
        if (index == kColourByLayer) {
            index = layer.colour;
        } else if (index == kColourByBlock) {
            // By-block takes the reference's true colour together with its index, replacing one
            // read from the object itself.
            index = c.blockColour;
            s.trueColour = c.blockTrueColour;
        }
        // A negative index stands for the colour of its positive value; what lies outside 1 to 255
        // after that is drawn as 7.
        index = std::abs(index);
        s.colour = index >= 1 && index <= 255 ? index : 7;
        if (linetype.empty() || equalsUpper(linetype, "BYLAYER"))
            s.linetype = layer.linetype;
        else if (equalsUpper(linetype, "BYBLOCK"))
            s.linetype = c.blockLinetype;
        else
            s.linetype = linetype;
        // Nested scales multiply: a line at 0.5 inside a reference at 2 draws its dashes at 1.
        s.linetypeScale *= c.linetypeScale;
        s.dashes = m_g.dashes(s.linetype, s.linetypeScale);
        return s;
    }

    void emit(Path path, const Affine& xf, const Style& style) {
        path.start = xf.apply(path.start);
        for (Segment& s : path.segments) {
            s.end = xf.apply(s.end);
            // Composing the maps keeps an arc exact under uneven scaling: a circle in a stretched
            // block becomes a true ellipse without being broken into lines.
            if (s.arc) s.map = xf * s.map;
        }
        if (!finite(path.start)) return bad();
        for (const Segment& s : path.segments) {
            if (!finite(s.end)) return bad();
            if (s.arc) {
                // Every point of the whole ellipse must be a finite number, not only the ends.
                const double rx = std::fabs(s.map.a) + std::fabs(s.map.c);
                const double ry = std::fabs(s.map.b) + std::fabs(s.map.d);
                if (!(std::isfinite(s.map.e + rx) && std::isfinite(s.map.e - rx) &&
                      std::isfinite(s.map.f + ry) && std::isfinite(s.map.f - ry)))
                    return bad();
            }
        }
        // Set while a hatch is walked, so arcs and other outlines that come through here are
        // marked as areas without each caller passing it on.
        if (m_hatchFill != 0) {
            path.area = true;
            path.solid = m_hatchFill == 2;
        }
        // A path without segments still costs one, so a great many empty ones cannot pass the
        // bound.
        if (!takeSegments(std::max<size_t>(1, path.segments.size()))) return;
        m_sink.path(m_top, path, style);
    }
    // Drops the current shape and marks the object; its other shapes go on being drawn.
    void bad() { m_bad = true; }

    void polyline(const std::vector<Vec2>& points, bool closed, const Affine& xf,
                  const Style& style, bool area = false, bool solid = false) {
        if (points.empty()) return;
        if (points.size() == 1) return pointShape(points[0], xf, style);
        if (m_exhausted) return;
        Path path;
        path.start = points.front();
        path.segments.reserve(points.size() - 1);
        for (size_t i = 1; i < points.size(); ++i) path.segments.push_back(lineTo(points[i]));
        // The closing edge is not stored as a segment here: a consumer adds it from the start
        // point, as pathPoints does.
        path.closed = closed;
        path.area = area;
        path.solid = solid;
        emit(std::move(path), xf, style);
    }
    void arc(const Affine& map, double t0, double t1, const Affine& xf, const Style& style) {
        Path path;
        path.start = map.apply({std::cos(t0), std::sin(t0)});
        path.segments.push_back(arcSegment(map, t0, t1));
        // The tolerance covers the rounding of t0 plus a whole turn minus t0.
        path.closed = std::fabs(t1 - t0) >= kTwoPi - 1e-9;
        emit(std::move(path), xf, style);
    }
    void pointShape(Vec2 p, const Affine& xf, const Style& style) {
        p = xf.apply(p);
        if (!finite(p)) return bad();
        if (!takeSegments(1)) return;
        m_sink.point(m_top, p, style);
    }
    void bulgePath(const std::vector<Vec2>& points, const std::vector<double>& bulges, bool closed,
                   const Affine& xf, const Style& style, bool area = false, bool solid = false,
                   double width = 0) {
        if (points.empty()) return;
        if (points.size() == 1) return pointShape(points[0], xf, style);
        Path path;
        // The root of the determinant is the mean scale in the plane: a block stretched by 2 and 8
        // widens its polylines by 4.
        if (width > 0 && std::isfinite(width)) path.width = width * std::sqrt(std::fabs(xf.det()));
        path.start = points.front();
        for (size_t i = 1; i < points.size(); ++i)
            path.segments.push_back(bulgeSegment(points[i - 1], points[i], bulges[i - 1]));
        // The closing edge is a real segment here, unlike in `polyline`, because the last vertex's
        // bulge may make it an arc.
        if (closed) path.segments.push_back(bulgeSegment(points.back(), points.front(), bulges.back()));
        path.area = area;
        path.solid = solid;
        emit(std::move(path), xf, style);
    }

    // Every number an object's shape is made of must be finite.
    bool sound(const Groups& g) {
        // Looks at each real and point group the object has, also those its shape does not use;
        // one that is not finite leaves the whole object out.
        for (size_t i = 0; i < g.size(); ++i) {
            const Tag& t = g.at(i);
            if (t.type == ValueType::kReal && !std::isfinite(g.number(t))) return false;
            if (t.type == ValueType::kPoint && !finite3(g.point(t))) return false;
        }
        return true;
    }

    // The checks run from cheap to costly: erased or unwanted, bound spent, layer, type, then the
    // numbers. Style is resolved only for objects that get past all of them.
    void entity(ObjectIndex object, const Context& c) {
        const ObjectRecord& rec = m_d.object(object);
        if (rec.erased || !m_sink.wantsMore()) return;
        if (m_exhausted) return;
        // Applies to block contents only; whether a top-level object is on a visible layer is
        // asked separately, through `drawn`. Contents on layer "0" are exempt since they follow
        // the reference's layer.
        if (c.depth > 0 && rec.layer != m_g.layerZero && m_g.layer(rec.layer).hidden) return;
        const Kind kind = m_g.kind(object);
        // Inside a block an attribute definition is a template: what shows is the ATTRIB that the
        // reference carries.
        if (kind == Kind::kNone || (kind == Kind::kAttdef && c.depth > 0)) return;
        const Groups g(m_d, object);
        if (!sound(g)) return bad();
        const Style style = styleOf(object, c);
        const Affine& xf = c.xf;
        switch (kind) {
            case Kind::kLine: {
                Path path;
                path.start = xy(g.point(10));
                path.segments.push_back(lineTo(xy(g.point(11))));
                emit(std::move(path), xf, style);
                break;
            }
            case Kind::kPoint:
                pointShape(xy(g.point(10)), xf, style);
                break;
            case Kind::kCircle:
            case Kind::kArc: {
                const V3 centre = g.point(10);
                const double r = std::fabs(g.number(40, 0));
                // A circle or arc without a radius is kept as a point, so it still has extents and
                // can be found.
                if (!(r > 0)) return pointShape(xy(centre), xf * g.plane(centre.z), style);
                const Affine map = ellipseMap(xy(centre), {r, 0}, {0, r});
                double t0 = 0, t1 = kTwoPi;
                if (kind == Kind::kArc) {
                    t0 = normalisedAngle(g.number(50, 0) * kPi / 180);
                    // The end lies past the start: from 270 to 90 degrees t0 is 3pi/2 and t1 is
                    // 5pi/2. A missing end angle reads as 360.
                    t1 = t0 + sweepOf(t0, g.number(51, 360) * kPi / 180);
                }
                arc(map, t0, t1, xf * g.plane(centre.z), style);
                break;
            }
            case Kind::kEllipse:
                ellipse(g, xf, style);
                break;
            case Kind::kLwPolyline:
                lwPolyline(g, xf, style);
                break;
            case Kind::kPolyline:
                oldPolyline(object, g, xf, style);
                break;
            case Kind::kText:
            case Kind::kAttrib:
            case Kind::kAttdef:
                text(g, kind == Kind::kText ? 73 : 74, kind == Kind::kAttdef, xf, style);
                break;
            case Kind::kMText:
                mtext(g, xf, style);
                break;
            case Kind::kInsert:
                insert(object, g, c, style);
                break;
            // Goes through blockContents like a reference: it uses up one reference of the bound,
            // and parts on layer "0" take the dimension's layer. Without its block nothing is
            // drawn.
            case Kind::kDimension:
                // The dimension's picture is a block in world coordinates.
                if (const auto* b = m_g.block(g.find(2))) blockContents(*b, xf, c, style);
                break;
            case Kind::kSpline:
                spline(g, xf, style);
                break;
            case Kind::kHatch:
                hatch(g, xf, style);
                break;
            case Kind::kSolid:
            case Kind::kTrace:
            case Kind::kFace: {
                const bool face = kind == Kind::kFace;
                // The corners of a 3DFACE are world coordinates; a solid or trace lies in the
                // plane of its extrusion, at the height of its first corner.
                const Affine plane = face ? xf : xf * g.plane(g.point(10).z);
                const Vec2 p1 = xy(g.point(10)), p2 = xy(g.point(11)), p3 = xy(g.point(12));
                // A missing fourth corner repeats the third, which makes a triangle.
                const Vec2 p4 = xy(g.point(13, g.point(12)));
                // A solid's third and fourth corners are crossed over in the file.
                polyline(face ? std::vector<Vec2>{p1, p2, p3, p4}
                              : std::vector<Vec2>{p1, p2, p4, p3},
                         true, plane, style, true, !face);
                break;
            }
            case Kind::kLeader: {
                std::vector<Vec2> points;
                for (size_t i = 0; i < g.size(); ++i)
                    if (g.code(i) == 10) points.push_back(xy(g.point(g.at(i))));
                polyline(points, false, xf, style);
                break;
            }
            default:
                break;
        }
        // Other types (viewports, images, bodies of the modeller, ...) have no plan view here.
    }

    void ellipse(const Groups& g, const Affine& xf, const Style& style) {
        const V3 centre = g.point(10);
        // Centre and major axis are world coordinates, the axis taken from the centre, so no
        // object plane is applied; the normal serves to find the minor axis.
        const V3 major = g.point(11, V3{1, 0, 0});
        const V3 normal = normalised(g.normal());
        const double ratio = g.number(40, 1);
        if (!(std::fabs(ratio) <= 1e6)) return bad();
        // Normal crossed with major, then shortened by the ratio: major (2,0,0), normal (0,0,1)
        // and ratio 0.5 give the minor axis (0,1,0). A normal pointing down turns the ellipse's
        // direction round.
        V3 minor = cross(normal, major);
        minor = {minor.x * ratio, minor.y * ratio, minor.z * ratio};
        // Parameters in radians, unlike the degrees of ARC. The defaults 0 and 2pi normalise to
        // the same angle, which sweepOf turns into the full ellipse.
        const double t0 = normalisedAngle(g.number(41, 0));
        const double t1 = t0 + sweepOf(t0, g.number(42, kTwoPi));
        arc(ellipseMap(xy(centre), xy(major), xy(minor)), t0, t1, xf, style);
    }

    void lwPolyline(const Groups& g, const Affine& xf, const Style& style) {
        std::vector<Vec2> points;
        std::vector<double> bulges;
        for (size_t i = 0; i < g.size(); ++i) {
            // A vertex starts with its point and a bulge of 0; a following group 42 fills the
            // bulge in. A bulge ahead of the first point has no vertex and is skipped.
            if (g.code(i) == 10) {
                points.push_back(xy(g.point(g.at(i))));
                bulges.push_back(0);
            } else if (g.code(i) == 42 && !bulges.empty()) {
                bulges.back() = g.number(g.at(i));
            }
        }
        const bool closed = (toInt(g.number(70, 0)) & 1) != 0;
        bulgePath(points, bulges, closed, xf * g.plane(g.number(38, 0)), style, false, false,
                  polylineWidth(g, {}));
    }

    // A polyline's width: its constant width, else the widest of its vertices' start and end
    // widths (drawn as one width).
    double polylineWidth(const Groups& g, const std::vector<ObjectIndex>& vertices) {
        // Codes 40 and 41 on the object itself are vertex widths for a lightweight polyline and
        // default widths for an old one; both are covered by the same loop.
        double width = std::fabs(g.number(43, 0));
        for (size_t i = 0; i < g.size(); ++i)
            if (g.code(i) == 40 || g.code(i) == 41) width = std::max(width, std::fabs(g.number(g.at(i))));
        for (ObjectIndex v : vertices) {
            const Groups vg(m_d, v);
            width = std::max({width, std::fabs(vg.number(40, 0)), std::fabs(vg.number(41, 0))});
        }
        return std::isfinite(width) ? width : 0;
    }

    void oldPolyline(ObjectIndex object, const Groups& g, const Affine& xf, const Style& style) {
        const int flags = toInt(g.number(70, 0));
        std::vector<V3> points;
        std::vector<double> bulges;
        std::vector<std::array<int, 4>> faces;
        // The vertices follow their polyline; the index is asked only when they do not.
        std::vector<ObjectIndex> vertices;
        for (ObjectIndex v = object + 1; v < m_d.objectCount() && m_d.object(v).owner == object; ++v)
            vertices.push_back(v);
        const std::vector<ObjectIndex>& own = vertices.empty() ? m_g.childrenOf(object) : vertices;
        for (ObjectIndex child : own) {
            if (!equalsUpper(m_d.typeName(child), "VERTEX") || m_d.object(child).erased) continue;
            const Groups v(m_d, child);
            // One unsound vertex leaves out the whole polyline, as dropping just that vertex would
            // draw a line that is not in the drawing.
            if (!sound(v)) return bad();
            const int vflags = toInt(v.number(70, 0));
            // A face record of a polyface mesh: it names up to four vertices by number and has no
            // place of its own.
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
        if (points.empty() && faces.empty()) {
            // No vertices: the polyline stands at its base point.
            const V3 base = g.point(10);
            return pointShape(xy(base), (flags & 8) != 0 ? xf : xf * g.plane(base.z), style);
        }
        if ((flags & 64) != 0) {  // a polyface mesh: the visible edges of its faces
            for (const auto& face : faces) {
                std::vector<int> corners;
                // Index 0 marks an unused corner, so a triangle leaves three corners and its last
                // edge closes back to the first.
                for (int index : face)
                    if (index != 0) corners.push_back(index);
                for (size_t k = 0; k < corners.size(); ++k) {
                    // A minus sign hides the edge that starts at the corner, while the corner
                    // itself still counts. Corners 1, -2, 3, 0 draw the edges 1 to 2 and 3 to 1
                    // and leave out 2 to 3.
                    if (corners[k] < 0) continue;  // an invisible edge
                    const int a = std::abs(corners[k]);
                    const int b = std::abs(corners[(k + 1) % corners.size()]);
                    // Vertex numbers start at 1, and a face that names a vertex beyond the list
                    // loses just those edges.
                    if (a <= static_cast<int>(points.size()) && b <= static_cast<int>(points.size()))
                        polyline({xy(points[a - 1]), xy(points[b - 1])}, false, xf, style);
                }
            }
            return;
        }
        if ((flags & 16) != 0) {  // a polygon mesh: its rows and columns
            const int m = toInt(g.number(71, 0)), n = toInt(g.number(72, 0));
            // Multiplied as size_t, since two large ints would overflow. With fewer vertices than
            // the grid needs nothing is drawn, which keeps the indexes below in range.
            if (m > 0 && n > 0 && static_cast<size_t>(m) * static_cast<size_t>(n) <= points.size()) {
                for (int i = 0; i < m; ++i) {
                    std::vector<Vec2> row;
                    // Vertices are stored row by row: in a grid of 2 by 3, row 1 is points 3, 4, 5
                    // and column 1 is points 1, 4.
                    for (int j = 0; j < n; ++j) row.push_back(xy(points[static_cast<size_t>(i) * n + j]));
                    // Bit 32 closes the rows and bit 1 the columns; a mesh may have either, both
                    // or none.
                    polyline(row, (flags & 32) != 0, xf, style);
                }
                for (int j = 0; j < n; ++j) {
                    std::vector<Vec2> column;
                    for (int i = 0; i < m; ++i)
                        column.push_back(xy(points[static_cast<size_t>(i) * n + j]));
                    polyline(column, closed, xf, style);
                }
            }
            return;
        }
        std::vector<Vec2> flat;
        flat.reserve(points.size());
        for (const V3& p : points) flat.push_back(xy(p));
        if ((flags & 8) != 0) {  // a 3D polyline: world coordinates, no bulges
            polyline(flat, closed, xf, style);
            return;
        }
        bulgePath(flat, bulges, closed, xf * g.plane(g.point(10).z), style, false, false,
                  polylineWidth(g, own));
    }

    // TEXT, ATTRIB and ATTDEF (its tag): `verticalCode` is the group of the vertical alignment.
    void text(const Groups& g, int verticalCode, bool tagOnly, const Affine& xf,
              const Style& style) {
        // Bit 1 hides an attribute. The vertical code tells ATTRIB (74) from TEXT (73), and a
        // definition is shown by its tag whatever the bit says.
        if ((toInt(g.number(70, 0)) & 1) != 0 && !tagOnly && verticalCode == 74) return;
        const ZvStringView value = tagOnly ? g.text(2) : g.text(1);
        if (value.empty()) return;
        TextRun run;
        run.lines.push_back(plainText(value));
        const int h = toInt(g.number(72, 0));
        const int v = toInt(g.number(verticalCode, 0));
        // The second point counts only when an alignment other than the default is set; otherwise
        // a group 11 is ignored and the text stands on its first point.
        const bool aligned = (h != 0 || v != 0) && g.has(11);
        const V3 first = g.point(10);
        const V3 anchor = aligned && h != 3 && h != 5 ? g.point(11) : first;
        double angle = g.number(50, 0) * kPi / 180;
        if (aligned && (h == 3 || h == 5)) {
            // Aligned and fitted texts run from the first point to the second.
            const V3 second = g.point(11);
            // Coinciding points have no direction, so the rotation read above is kept.
            if (second.x != first.x || second.y != first.y)
                angle = std::atan2(second.y - first.y, second.x - first.x);
        }
        run.height = g.number(40, 1);
        run.widthFactor = g.number(41, 1);
        // Horizontal codes 1 and 4 centre the text, 2 sets it to the right, the rest start at the
        // anchor. Code 4 also centres it vertically, ahead of the vertical code.
        run.column = (h == 1 || h == 4) ? 1 : h == 2 ? 2 : 0;
        run.row = h == 4 ? 1 : v == 3 ? 0 : v == 2 ? 1 : 3;
        const int generation = toInt(g.number(71, 0));
        Vec2 xdir{std::cos(angle), std::sin(angle)}, ydir{-std::sin(angle), std::cos(angle)};
        // Mirroring negates an axis instead of changing the anchor, so a text written backwards
        // runs to the other side of its alignment point.
        if (generation & 2) xdir = xdir * -1;  // written backwards
        if (generation & 4) ydir = ydir * -1;  // upside down
        placeText(std::move(run), xy(anchor), xdir, ydir, xf * g.plane(anchor.z), style);
    }

    void mtext(const Groups& g, const Affine& xf, const Style& style) {
        ZvString value;
        // Long texts come as chunks in group 3 with the rest in group 1. They are joined before
        // parsing because a formatting code may be split between two chunks.
        for (size_t i = 0; i < g.size(); ++i)
            if (g.code(i) == 3) value += g.text(g.at(i));
        value += g.text(1);
        TextRun run;
        run.lines = plainMText(value);
        run.height = g.number(40, 1);
        const double spacing = g.number(44, 1);
        // Baselines lie 5/3 of the height apart at a factor of 1. Factors outside 0 to 100 leave
        // the default spacing.
        if (spacing > 0 && spacing < 100) run.lineSpacing = 5.0 / 3 * spacing;
        // Attachment runs 1 to 9 by rows from the top left: 5 is column 1, row 1 (the middle), 7
        // is column 0, row 2 (bottom left).
        const int attachment = std::clamp(toInt(g.number(71, 1)), 1, 9);
        run.column = (attachment - 1) % 3;
        run.row = (attachment - 1) / 3;
        // The point and the direction are in world coordinates; without a direction the
        // rotation turns the object's plane.
        Vec2 dir = xy(g.point(11, V3{0, 0, 0}));
        Affine plane;
        if (length(dir) == 0) {
            const Affine p = g.plane(0);
            // Used as radians, without the conversion from degrees that TEXT gets.
            const double angle = g.number(50, 0);
            dir = p.linear({std::cos(angle), std::sin(angle)});
        }
        const double len = length(dir);
        if (!(len > 0)) return;
        dir = dir * (1 / len);
        // Seen from above, the text's up is the plane's normal crossed with its direction.
        const V3 n = normalised(g.normal());
        Vec2 up{-dir.y, dir.x};
        // With the normal (0,0,-1) and the direction (1,0) up becomes (0,-1): the text is seen
        // from behind.
        if (n.z < 0) up = up * -1;
        placeText(std::move(run), xy(g.point(10)), dir, up, xf * plane, style);
    }

    void placeText(TextRun run, Vec2 anchor, Vec2 xdir, Vec2 ydir, const Affine& xf,
                   const Style& style) {
        // A height of zero or less, or no lines, draws nothing and does not mark the object as
        // bad.
        if (!(run.height > 0) || run.lines.empty()) return;
        if (!std::isfinite(run.widthFactor) || run.widthFactor == 0) run.widthFactor = 1;
        run.origin = xf.apply(anchor);
        // The axes keep the scale of the transform, so run.height stays in the object's own units
        // and has to be multiplied by the axis length for a world height.
        run.xAxis = xf.linear(xdir);
        run.yAxis = xf.linear(ydir);
        if (!finite(run.origin) || !finite(run.xAxis) || !finite(run.yAxis)) return bad();
        // A plane seen edge on flattens the text to a line, which is not drawn.
        if (length(run.xAxis) == 0 || length(run.yAxis) == 0) return;
        // Each line of text costs as much as one segment.
        if (!takeSegments(run.lines.size())) return;
        m_sink.text(m_top, run, style);
    }

    void insert(ObjectIndex object, const Groups& g, const Context& c, const Style& style) {
        const V3 at = g.point(10);
        const double sx = g.number(41, 1), sy = g.number(42, 1);
        const double angle = normalisedAngle(g.number(50, 0) * kPi / 180);
        // Missing, zero and negative counts all mean one copy.
        const int columns = std::max(1, toInt(g.number(70, 1)));
        const int rows = std::max(1, toInt(g.number(71, 1)));
        const double columnSpacing = g.number(44, 0), rowSpacing = g.number(45, 0);
        const Affine plane = c.xf * g.plane(at.z);
        if (const Geometry::Impl::Block* b = m_g.block(g.find(2)); b != nullptr) {
            // Both counts fit in an int, so the product fits in 64 bits. `done` doubles as the way
            // out of both loops: setting it to `copies` ends the outer one after a break.
            const size_t copies = static_cast<size_t>(rows) * static_cast<size_t>(columns);
            size_t done = 0;
            for (int r = 0; r < rows && done < copies; ++r) {
                for (int col = 0; col < columns; ++col, ++done) {
                    if (!m_sink.wantsMore()) {
                        done = copies;
                        break;
                    }
                    if (!referencesLeft()) {
                        // The copies still to come are added to the report in one step, so a huge
                        // array costs no time once the bound is reached.
                        omitReferences(copies - done);
                        done = copies;
                        break;
                    }
                    // Read from the right: base point to the origin, scale, array offset,
                    // rotation, insertion point, plane. With base (1,0), scale 2, offset 10, 90
                    // degrees and insertion (5,5), the point (2,0) goes through (1,0), (2,0),
                    // (12,0) and (0,12) to (5,17). The spacing is thus rotated but not scaled.
                    const Affine place = plane * translation({at.x, at.y}) * rotation(angle) *
                                         translation({col * columnSpacing, r * rowSpacing}) *
                                         scaling(sx, sy) * translation(b->base * -1);
                    blockContents(*b, place, c, style);
                }
            }
        }
        // The attributes stand in the reference's own coordinates.
        if (c.depth < m_g.limits.blockDepth) {
            // Drawn once, not per copy of an array, with the context of the reference itself and
            // outside the block's transform.
            for (ObjectIndex child : m_g.childrenOf(object))
                if (equalsUpper(m_d.typeName(child), "ATTRIB")) {
                    Context attr = c;
                    entity(child, attr);
                }
        }
    }

    void blockContents(const Geometry::Impl::Block& b, const Affine& place, const Context& c,
                       const Style& refStyle) {
        // Every copy counts towards the bound, the ones refused below too: an array of
        // millions of copies that each stop at once would otherwise run on unbounded.
        if (!referencesLeft()) return omitReferences(1);
        countReference();
        if (c.depth >= m_g.limits.blockDepth) return;
        // A block that holds a reference to itself is drawn once, not forever.
        if (std::find(m_stack.begin(), m_stack.end(), &b) != m_stack.end()) return;
        Context inner;
        inner.xf = place;
        inner.depth = c.depth + 1;
        // The reference's style is already resolved, so a by-block property is handed down through
        // several levels of nesting without looking further up.
        inner.blockColour = refStyle.colour;
        inner.blockTrueColour = refStyle.trueColour;
        inner.blockLayer = refStyle.layer;
        inner.blockLinetype = refStyle.linetype;
        inner.linetypeScale = refStyle.linetypeScale;
        // Holds the blocks open at this moment, not those seen so far, so one block used twice
        // side by side is drawn twice. Comparing addresses works because the block map stays as
        // built.
        m_stack.push_back(&b);
        for (ObjectIndex k : b.contents) {
            entity(k, inner);
            // Using up the last reference does not stop the block: its plain shapes go on until a
            // reference has been refused or the sink wants no more.
            if ((!referencesLeft() && m_cut) || !m_sink.wantsMore()) break;
        }
        m_stack.pop_back();
    }

    void spline(const Groups& g, const Affine& xf, const Style& style) {
        const int degree = toInt(g.number(71, 3));
        if (degree > kMaxSplineDegree) return bad();
        std::vector<double> knots, weights;
        std::vector<Vec2> ctrl, fit;
        // Knots, weights and points each repeat under one code, so all groups are walked in file
        // order.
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
        // Control points come before fit points when both are present. The closed flag matters
        // only for a curve through fit points.
        if (ctrl.size() >= 2)
            polyline(sampleSpline(degree, knots, ctrl, weights), false, xf, style);
        else
            polyline(sampleThroughPoints(fit, closed), false, xf, style);
    }

    // The outlines of a hatch's boundary paths (a solid fill marks them solid).
    void hatch(const Groups& g, const Affine& xf, const Style& style) {
        // A hatch is a sequence in which codes repeat with different meanings, so it is read with
        // one moving position that the helpers below and hatchEdge share. All before the count of
        // paths in group 91 is skipped.
        size_t i = 0;
        while (i < g.size() && g.code(i) != 91) ++i;
        if (i == g.size()) return;
        const bool solid = toInt(g.number(70, 0)) == 1 || equalsUpper(g.text(2), "SOLID");
        const Affine plane = xf * g.plane(g.point(10).z);
        // Every boundary, a polyline or a run of edges, is an area's outline.
        struct FillMode {
            int& mode;
            ~FillMode() { mode = 0; }
        } fillMode{m_hatchFill};
        m_hatchFill = solid ? 2 : 1;
        const int paths = toInt(g.number(g.at(i++)));
        // Steps forward only when the group at hand has the wanted code. A missing optional group
        // thus yields its default and leaves the position on the group that follows, while calls
        // in the wrong order would skip data.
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
            return t ? xy(g.point(*t)) : Vec2{};
        };
        for (int p = 0; p < paths && i < g.size(); ++p) {
            // A path starts with group 92; anything else means the position is lost, and the rest
            // of the hatch is not guessed at.
            const Tag* flagTag = next(92);
            if (!flagTag) break;
            const int flags = toInt(g.number(*flagTag));
            if ((flags & 2) != 0) {  // a polyline path
                const bool hasBulges = num(72, 0) != 0;
                num(73, 0);  // the closed flag: a boundary is closed whatever it says
                const int count = toInt(num(93, 0));
                std::vector<Vec2> points;
                std::vector<double> bulges;
                // The count from the file is only an upper limit: the loop also ends where the
                // points do, so a wrong count neither reads past the end nor runs long.
                for (int k = 0; k < count && i < g.size() && g.code(i) == 10; ++k) {
                    points.push_back(pt(10));
                    bulges.push_back(hasBulges ? num(42, 0) : 0);
                }
                bulgePath(points, bulges, true, plane, style, true, solid);
            } else {
                const int edges = toInt(num(93, 0));
                for (int e = 0; e < edges && i < g.size(); ++e) {
                    const Tag* typeTag = next(72);
                    if (!typeTag || !hatchEdge(toInt(g.number(*typeTag)), g, i, plane, style,
                                               next, num, pt))
                        break;
                }
            }
            // The handles of the objects the boundary was made from are passed over, to bring the
            // position to the next path's group 92.
            const int sources = toInt(num(97, 0));
            for (int k = 0; k < sources && i < g.size() && g.code(i) == 330; ++k) ++i;
        }
    }

    template <typename Next, typename Num, typename Pt>
    bool hatchEdge(int kind, const Groups& g, size_t& i, const Affine& plane, const Style& style,
                   Next& next, Num& num, Pt& pt) {
        // Returns false only for an edge kind it does not know: the length of such an edge is
        // unknown, so the caller gives up the edges that follow it.
        switch (kind) {
            case 1: {
                const Vec2 a = pt(10), b = pt(11);
                polyline({a, b}, false, plane, style, true);
                return true;
            }
            case 2:
            case 3: {
                const Vec2 c = pt(10);
                // The end of the major axis measured from the centre. For an ellipse group 40 is
                // then the ratio of the axes, for a circular arc the radius.
                const Vec2 major = kind == 3 ? pt(11) : Vec2{};
                const double r = num(40, kind == 3 ? 1 : 0);
                double start = num(50, 0), end = num(51, 360);
                // A clockwise edge from 0 to 90 becomes 270 to 360, a quarter turn from 270
                // degrees.
                if (num(73, 1) == 0) {  // clockwise: the file holds the complementary angles
                    const double s = 360 - end;
                    end = 360 - start;
                    start = s;
                }
                const double t0 = normalisedAngle(start * kPi / 180);
                const double t1 = t0 + sweepOf(t0, end * kPi / 180);
                const Affine map = kind == 2 ? ellipseMap(c, {r, 0}, {0, r})
                                             : ellipseMap(c, major, Vec2{-major.y, major.x} * r);
                arc(map, t0, t1, plane, style);
                return true;
            }
            case 4: {
                const int degree = toInt(num(94, 3));
                const bool rational = num(73, 0) != 0;
                // The periodic flag is not used, but it has to be read so that the counts after it
                // are found.
                num(74, 0);
                const int knotCount = toInt(num(95, 0));
                const int ctrlCount = toInt(num(96, 0));
                std::vector<double> knots, weights;
                std::vector<Vec2> ctrl, fit;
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
                // Tested after the groups were read, so the position stands behind this edge and
                // the next one can still be drawn.
                if (degree > kMaxSplineDegree) {
                    bad();
                    return true;
                }
                polyline(ctrl.size() >= 2 ? sampleSpline(degree, knots, ctrl, weights)
                                          : sampleThroughPoints(fit, false),
                         false, plane, style, true);
                return true;
            }
            default:
                return false;
        }
    }

    const Geometry::Impl& m_g;
    const Drawing& m_d;
    ShapeSink& m_sink;
    // Null when there is no bound over several objects; the limits per object apply in either
    // case.
    size_t* m_totalRefs;
    size_t* m_totalSegs;
    ObjectIndex m_top = kNoObject;
    size_t m_refs = 0, m_segs = 0;
    bool m_bad = false, m_cut = false, m_exhausted = false;
    int m_hatchFill = 0;  // while a hatch is walked: 1 its outlines, 2 filled
    std::vector<const Geometry::Impl::Block*> m_stack;
};

// --- consumers of the shapes within this piece ---------------------------------------------

// The parameters in [lo, hi] where x or y of the arc's map is extreme, and the ends.
void arcExtremes(const Segment& s, Box& box) {
    // A clockwise bulge gives t1 below t0, so the range is put in order first.
    const double lo = std::min(s.t0, s.t1), hi = std::max(s.t0, s.t1);
    box.add(s.pointAt(s.t0));
    box.add(s.end);
    // The map gives x = e + a cos t + c sin t, which is extreme at atan2(c, a) and half a turn
    // from it; y likewise with d and b. On a circular arc from 45 to 135 degrees only 90 lies
    // within the range, so the top point is added to the two ends.
    for (double base : {std::atan2(s.map.c, s.map.a), std::atan2(s.map.d, s.map.b)}) {
        // A bulge arc starts at -pi or later and sweeps less than a turn, so its range begins
        // above -3pi; two turns below `base`, which is at most pi, is low enough for it.
        for (double t = base - 2 * kTwoPi; t <= hi + kTwoPi; t += kPi)
            if (t >= lo && t <= hi) box.add(s.pointAt(t));
    }
}

// Gathers the union of the shapes' boxes and, if a glance is attached, the first style, whether
// all shapes were points and the longest reach of a text.
struct ExtentSink : ShapeSink {
    Box box;
    Glance* glance = nullptr;
    void note(const Style& style, bool point) {
        if (glance == nullptr) return;
        // The first shape sets the style and supposes points only; one path or text then makes
        // that false for good.
        if (!glance->any) {
            glance->any = true;
            glance->onlyPoints = true;
            glance->first = style;
        }
        glance->onlyPoints = glance->onlyPoints && point;
    }
    void path(ObjectIndex, const Path& p, const Style& style) override {
        note(style, false);
        Box own;
        own.add(p.start);
        for (const Segment& s : p.segments) {
            if (s.arc)
                arcExtremes(s, own);
            else
                own.add(s.end);
        }
        // A wide polyline reaches half its width to either side.
        const double half = p.width / 2;
        if (half > 0 && !own.empty()) {
            own.add(Vec2{own.minX - half, own.minY - half});
            own.add(Vec2{own.maxX + half, own.maxY + half});
        }
        box.add(own);
    }
    void text(ObjectIndex, const TextRun& t, const Style& style) override {
        note(style, false);
        box.add(t.origin);
        for (Vec2 c : t.corners()) box.add(c);
        if (glance != nullptr) {
            // The height in world units. The reach grows with the length of the line and is kept
            // apart from the box: ExtentIndex widens its search by it while the extents stay those
            // of the estimated outline.
            const double height = t.height * length(t.yAxis);
            for (const ZvString& line : t.lines) {
                const double reach =
                    height *
                    (kTextReachHeights + kTextReachPerChar * static_cast<double>(line.size()));
                if (reach > glance->textReach) glance->textReach = reach;
            }
        }
    }
    void point(ObjectIndex, Vec2 at, const Style& style) override {
        note(style, true);
        box.add(at);
    }
};

// Whether p lies in the parallelogram of four corners (in order).
bool inQuad(const std::vector<Vec2>& q, Vec2 p) {
    // All four cross products must agree in sign, in whichever direction the corners run, so
    // mirrored text works too. A zero belongs to both sides, which makes a point on the edge count
    // as inside.
    if (q.size() != 4) return false;
    bool pos = false, neg = false;
    for (size_t k = 0; k < 4; ++k) {
        const Vec2 a = q[k], b = q[(k + 1) % 4];
        const double c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        pos = pos || c > 0;
        neg = neg || c < 0;
    }
    return !(pos && neg);
}

// A segment touches a box: Liang-Barsky clipping.
bool segmentTouches(Vec2 a, Vec2 b, const Box& box) {
    // Narrows the part of the segment inside each side in turn. From (-1,0) to (3,0) against x 0
    // to 2 the left side raises t0 to 0.25 and the right side lowers t1 to 0.75, so it touches.
    // Reaching the border is enough.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.minX, box.maxX - a.x, a.y - box.minY, box.maxY - a.y};
    for (int k = 0; k < 4; ++k) {
        // Parallel to this side: wholly outside it or not limited by it. With a equal to b all
        // four sides take this branch, which makes the function a test of a single point.
        if (p[k] == 0) {
            if (q[k] < 0) return false;
        } else {
            const double r = q[k] / p[k];
            if (p[k] < 0) {
                if (r > t1) return false;
                t0 = std::max(t0, r);
            } else {
                if (r < t0) return false;
                t1 = std::min(t1, r);
            }
        }
    }
    return t0 <= t1;
}

// Points of a path as straight lines, fine enough for distances and crossings.
void pathPoints(const Path& p, double step, std::vector<Vec2>& pts) {
    // The caller's buffer is emptied and used again, which saves an allocation per path.
    pts.clear();
    pts.push_back(p.start);
    for (const Segment& s : p.segments) tessellate(s, step, pts);
    if (p.closed) pts.push_back(p.start);
}

// `at` and `step` have to be set before the walk. `best` stays infinite if no shape was measured,
// which Geometry::distance turns into no answer.
struct DistanceSink : ShapeSink {
    Vec2 at;
    double step;
    double best = std::numeric_limits<double>::infinity();
    std::vector<Vec2> pts;
    void path(ObjectIndex, const Path& p, const Style&) override {
        pathPoints(p, step, pts);
        for (size_t k = 1; k < pts.size(); ++k)
            best = std::min(best, segmentDistance(pts[k - 1], pts[k], at));
    }
    void text(ObjectIndex, const TextRun& t, const Style&) override {
        const std::vector<Vec2> q = t.corners();
        // Anywhere inside the text's outline counts as on the text, not just near its edges.
        if (inQuad(q, at)) {
            best = 0;
            return;
        }
        for (size_t k = 0; k < q.size(); ++k)
            best = std::min(best, segmentDistance(q[k], q[(k + 1) % q.size()], at));
    }
    void point(ObjectIndex, Vec2 p, const Style&) override {
        best = std::min(best, std::hypot(p.x - at.x, p.y - at.y));
    }
};

// Once something was hit the remaining shapes are passed over without being broken into lines.
struct TouchSink : ShapeSink {
    Box box;
    double step;
    bool hit = false;
    std::vector<Vec2> pts;
    void path(ObjectIndex, const Path& p, const Style&) override {
        if (hit) return;
        pathPoints(p, step, pts);
        for (size_t k = 1; k < pts.size() && !hit; ++k) hit = segmentTouches(pts[k - 1], pts[k], box);
        // A path without segments is tested as a point, since there is no pair of points to clip.
        if (pts.size() == 1) hit = segmentTouches(pts[0], pts[0], box);
    }
    void text(ObjectIndex, const TextRun& t, const Style&) override {
        if (hit) return;
        const std::vector<Vec2> q = t.corners();
        for (size_t k = 0; k < q.size() && !hit; ++k)
            hit = segmentTouches(q[k], q[(k + 1) % q.size()], box);
        // A box lying wholly inside the text crosses none of its edges; one corner of the box is
        // then enough to tell. Text wholly inside the box is already found by the edges.
        hit = hit || inQuad(q, {box.minX, box.minY});
    }
    void point(ObjectIndex, Vec2 p, const Style&) override {
        hit = hit || segmentTouches(p, p, box);
    }
};

}  // namespace

// --- Geometry -------------------------------------------------------------------------------

Geometry::Geometry(const Drawing& drawing, Limits limits)
    : m_drawing(drawing), m_impl(std::make_unique<Impl>(drawing, limits)) {}

// Defined here, where Impl is complete, because destroying the unique_ptr needs the full type.
Geometry::~Geometry() = default;

// Bounded by the limits per object only, whatever earlier calls have drawn.
void Geometry::shapes(ObjectIndex object, ShapeSink& sink) const {
    Walk walk(*m_impl, sink, nullptr, nullptr);
    walk.top(object);
}

// The caller keeps `totals` from call to call, so that the limits over all objects hold for the
// sum of them.
void Geometry::shapes(ObjectIndex object, ShapeSink& sink, Totals& totals) const {
    Walk walk(*m_impl, sink, &totals.references, &totals.segments);
    walk.top(object);
}

// One walk over the visible entities in drawing order with common totals. What is refused is not
// added to the totals, so a small object may still be drawn after a large one was refused.
void Geometry::shapesOfDrawn(ShapeSink& sink) const {
    Totals totals;
    Walk walk(*m_impl, sink, &totals.references, &totals.segments);
    for (ObjectIndex i : m_drawing.entities())
        if (drawn(i)) walk.top(i);
}

bool Geometry::drawn(ObjectIndex object) const {
    if (object >= m_drawing.objectCount()) return false;
    const ObjectRecord& r = m_drawing.object(object);
    return !r.erased && r.space == Space::kModel && !layerHidden(r.layer);
}

bool Geometry::layerHidden(StringId layer) const { return m_impl->layer(layer).hidden; }
int Geometry::layerColour(StringId layer) const { return m_impl->layer(layer).colour; }

const Limits& Geometry::limits() const { return m_impl->limits; }

// Asks nothing about the layer, so an object on a hidden layer has extents too. No answer means it
// has no shape with finite numbers.
std::optional<Box> Geometry::extents(ObjectIndex object) const {
    ExtentSink sink;
    shapes(object, sink);
    if (sink.box.empty()) return std::nullopt;
    return sink.box;
}

std::optional<Box> Geometry::extents(ObjectIndex object, Glance& glance) const {
    // Cleared first because callers such as ExtentIndex::walk use one glance for many objects.
    glance = Glance{};
    ExtentSink sink;
    sink.glance = &glance;
    shapes(object, sink);
    if (sink.box.empty()) return std::nullopt;
    return sink.box;
}

namespace {
// A step for breaking curves finely relative to the object's size.
double fineStep(const Box& b) {
    // A circle comes out at 2048 times pi, about 6400 pieces, before tessellate applies its cap.
    // An object without size gives 0, which means the fewest pieces.
    const double size = std::max(b.maxX - b.minX, b.maxY - b.minY);
    return size > 0 && std::isfinite(size) ? size / 2048 : 0;
}
}  // namespace

// Walks the object twice, for its extents and for the distance; a caller that already has the box
// saves the first walk with the overload below.
std::optional<double> Geometry::distance(ObjectIndex object, Vec2 at, double within) const {
    const std::optional<Box> b = extents(object);
    if (!b) return std::nullopt;
    return distance(object, at, within, *b);
}

std::optional<double> Geometry::distance(ObjectIndex object, Vec2 at, double within,
                                         const Box& b) const {
    if (b.empty()) return std::nullopt;
    // The distance to the box cannot exceed that to a shape inside it, so a box further off than
    // `within` settles the question without a walk. For a box from 0 to 10 in x, a point at 13
    // gives dx = 3. The box must be the object's own extents, or near objects would be missed.
    const double dx = std::max({b.minX - at.x, 0.0, at.x - b.maxX});
    const double dy = std::max({b.minY - at.y, 0.0, at.y - b.maxY});
    if (std::hypot(dx, dy) > within) return std::nullopt;
    DistanceSink sink;
    sink.at = at;
    sink.step = fineStep(b);
    shapes(object, sink);
    // The result may still be larger than `within`, which is held against the box alone: the
    // caller has to compare.
    if (!std::isfinite(sink.best)) return std::nullopt;
    return sink.best;
}

bool Geometry::touches(ObjectIndex object, const Box& box) const {
    const std::optional<Box> b = extents(object);
    return b && touches(object, box, *b);
}

bool Geometry::touches(ObjectIndex object, const Box& box, const Box& b) const {
    if (b.empty() || !b.overlaps(box)) return false;
    // With the whole extents inside the box every shape is inside, so the walk and its line pieces
    // are needed only for a partial overlap.
    if (box.contains(b)) return true;
    TouchSink sink;
    sink.box = box;
    sink.step = fineStep(b);
    shapes(object, sink);
    return sink.hit;
}

std::optional<Box> Geometry::drawingExtents() const {
    Box all;
    // Takes in all listed entities that have a shape, those on hidden layers too;
    // ExtentIndex::drawnExtents covers just the visible ones.
    for (ObjectIndex i : m_drawing.entities())
        if (std::optional<Box> b = extents(i)) all.add(*b);
    if (all.empty()) return std::nullopt;
    return all;
}

std::vector<Vec2> Geometry::grips(ObjectIndex object) const {
    std::vector<Vec2> out;
    if (object >= m_drawing.objectCount()) return out;
    const ZvStringView type = m_drawing.typeName(object);
    const Groups g(m_drawing, object);
    // The types named here store their points in world coordinates; the points of the others lie
    // in the object's plane and go through it in `add`.
    const bool planar = !(equalsUpper(type, "LINE") || equalsUpper(type, "ELLIPSE") ||
                          equalsUpper(type, "SPLINE") || equalsUpper(type, "3DFACE") ||
                          equalsUpper(type, "LEADER") || equalsUpper(type, "MTEXT") ||
                          equalsUpper(type, "POINT"));
    const Affine plane = planar ? g.plane(g.point(10).z) : Affine{};
    auto add = [&](Vec2 p) {
        p = plane.apply(p);
        // Points past the bound on grips are dropped, so a long polyline shows grips on its first
        // vertices only.
        if (finite(p) && out.size() < kMaxGrips) out.push_back(p);
    };
    // A circle gives its centre and four quadrant points, an arc its centre and two ends.
    if (equalsUpper(type, "CIRCLE") || equalsUpper(type, "ARC")) {
        const Vec2 c = xy(g.point(10));
        const double r = std::fabs(g.number(40, 0));
        add(c);
        if (equalsUpper(type, "CIRCLE")) {
            for (int q = 0; q < 4; ++q)
                add({c.x + r * std::cos(q * kPi / 2), c.y + r * std::sin(q * kPi / 2)});
        } else {
            const double a0 = g.number(50, 0) * kPi / 180, a1 = g.number(51, 0) * kPi / 180;
            add({c.x + r * std::cos(a0), c.y + r * std::sin(a0)});
            add({c.x + r * std::cos(a1), c.y + r * std::sin(a1)});
        }
        return out;
    }
    for (size_t i = 0; i < g.size(); ++i) {
        const Tag& t = g.at(i);
        if (t.type != ValueType::kPoint) continue;
        // Group 11 is a place of its own for a line's end and a text's alignment point; in other
        // types it can be a direction, as in an ellipse or MTEXT.
        const bool place = t.code == 10 || (t.code == 11 && (equalsUpper(type, "LINE") ||
                                                              equalsUpper(type, "TEXT")));
        if (place) add(xy(g.point(t)));
    }
    if (equalsUpper(type, "POLYLINE")) {
        // The polyline's own group 10 is a base point that carries the elevation, not a vertex, so
        // the grip made from it is removed.
        out.clear();
        // The vertices are taken from the objects that directly follow, up to the first with
        // another owner, which needs no index of the whole drawing.
        for (ObjectIndex v = object + 1;
             v < m_drawing.objectCount() && m_drawing.object(v).owner == object; ++v)
            if (equalsUpper(m_drawing.typeName(v), "VERTEX"))
                add(xy(Groups(m_drawing, v).point(10)));
    }
    return out;
}

// Adds up over all queries made with this Geometry, extents and distances included, until
// resetReport; an object that is walked twice counts twice.
const Report& Geometry::report() const { return m_impl->report; }
void Geometry::resetReport() const { m_impl->report = Report{}; }

}  // namespace zv::host::geometry
