// Plan-view extents and pick distances of drawing objects.
#include "host/selection/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zv::host::selection {

namespace {

constexpr int kRadiusGroup = 40;
constexpr int kStartAngleGroup = 50;
constexpr int kEndAngleGroup = 51;
constexpr int kFlagsGroup = 70;
// Closure is the lowest bit of the group 70 flags, so other bits may be set beside it: 129 & 1 is
// 1 and closes the shape, 128 & 1 is 0 and leaves it open.
constexpr int kClosedFlag = 1;

// The defaults stand in for groups an object lacks: an arc without angles sweeps the whole circle,
// and one without a radius collapses to its centre. Angles are in degrees, as the groups hold
// them.
struct Shape {
    enum Kind { kPoints, kCircle, kArc, kPolyline } kind = kPoints;
    std::vector<Point3> points;
    double radius = 0, startAngle = 0, endAngle = 360;
    bool closed = false;
};

bool isPlacingPoint(int code) { return code >= 10 && code <= 18; }

// One pass gathers every group that might matter, whatever the type; the type then decides the
// kind, which tells the callers how to read the points. When a scalar group repeats, its last
// value wins. A type not named here stays kPoints, and no points at all means the object can't be
// placed.
Shape shapeOf(const Drawing& d, ObjectIndex i) {
    Shape s;
    ZvStringView type = d.typeName(i);
    for (const Tag& t : d.tags(i)) {
        if (t.type == ValueType::kPoint && isPlacingPoint(t.code)) {
            // A polyline's vertices are its 10 groups; an ellipse's 11 and a multiline text's
            // 11 are directions, not places.
            const bool onlyFirst = type == u"LWPOLYLINE" || type == u"ELLIPSE" || type == u"MTEXT";
            if (!onlyFirst || t.code == 10) s.points.push_back(d.point(t));
        } else if (t.code == kRadiusGroup && t.type == ValueType::kReal) {
            s.radius = t.real;
        } else if (t.code == kStartAngleGroup && t.type == ValueType::kReal) {
            s.startAngle = t.real;
        } else if (t.code == kEndAngleGroup && t.type == ValueType::kReal) {
            s.endAngle = t.real;
        } else if (t.code == kFlagsGroup && t.type != ValueType::kPoint &&
                   t.type != ValueType::kString) {
            s.closed = (t.integer & kClosedFlag) != 0;
        }
    }
    if (type == u"POLYLINE") {
        // An old-style polyline's places are its vertices, the objects it owns that follow it;
        // its own 10 group is only a base point.
        std::vector<Point3> vertices;
        // The walk relies on vertices being stored directly after their polyline and ends at the
        // first object with another owner. Owned objects that aren't vertices are stepped over
        // without ending it.
        for (ObjectIndex v = i + 1; v < d.objectCount() && d.object(v).owner == i; ++v) {
            if (d.typeName(v) != u"VERTEX") continue;
            if (const Tag* at = d.findTag(v, 10); at != nullptr && at->type == ValueType::kPoint)
                vertices.push_back(d.point(*at));
        }
        if (!vertices.empty()) s.points = std::move(vertices);  // else the base point stands
        s.kind = Shape::kPolyline;
    }
    if (type == u"CIRCLE") s.kind = Shape::kCircle;
    if (type == u"ARC") s.kind = Shape::kArc;
    if (type == u"LWPOLYLINE" || type == u"LINE") s.kind = Shape::kPolyline;
    if (type == u"LINE") s.closed = false;
    // Only the centre may remain, since objectExtents grows the box of all points by the radius
    // and distanceToObject measures from points[0].
    if ((s.kind == Shape::kCircle || s.kind == Shape::kArc) && s.points.size() > 1)
        s.points.resize(1);
    return s;
}

// Projects the point onto the segment's line and clamps the parameter to the ends. For
// (0,0)-(10,0) and the point (13,4), t is 1.3, clamped to 1, giving a distance of 5. A zero-length
// segment takes t = 0, which avoids dividing by zero and measures to a.
double segmentDistance(const Point3& a, const Point3& b, double x, double y) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - x, a.y + t * dy - y);
}

// fmod keeps the sign of its argument, so negative remainders are lifted by a turn: 450 becomes
// 90, -90 becomes 270.
double normalizedDegrees(double a) {
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

}  // namespace

std::optional<Box> objectExtents(const Drawing& drawing, ObjectIndex object) {
    Shape s = shapeOf(drawing, object);
    if (s.points.empty()) return std::nullopt;
    // Seeded from the first point, not zeros, which would pull the origin into every box.
    Box b{s.points[0].x, s.points[0].y, s.points[0].x, s.points[0].y};
    for (const Point3& p : s.points) {
        b.minX = std::min(b.minX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxX = std::max(b.maxX, p.x);
        b.maxY = std::max(b.maxY, p.y);
    }
    if (s.kind == Shape::kCircle || s.kind == Shape::kArc) {
        // An arc is given the extents of its whole circle: a window never cuts it wrongly
        // inside, and a crossing box that misses the arc's part only errs on the side of more.
        const double r = std::fabs(s.radius);
        // With a single centre, min and max coincide before growing: centre (5,5) and radius 2
        // give (3,3) to (7,7). The absolute radius keeps min below max.
        b = Box{b.minX - r, b.minY - r, b.maxX + r, b.maxY + r};
    }
    return b;
}

std::optional<double> distanceToObject(const Drawing& drawing, ObjectIndex object, double x,
                                       double y) {
    Shape s = shapeOf(drawing, object);
    if (s.points.empty()) return std::nullopt;
    switch (s.kind) {
        case Shape::kCircle:
            // Measured to the curve, not the disc: with radius 5, a point 3 from the centre is 2
            // away.
            return std::fabs(std::hypot(x - s.points[0].x, y - s.points[0].y) -
                             std::fabs(s.radius));
        case Shape::kArc: {
            const Point3& c = s.points[0];
            const double r = std::fabs(s.radius);
            double angle = std::atan2(y - c.y, x - c.x) * 180.0 / std::numbers::pi;
            const double from = normalizedDegrees(s.startAngle);
            // The counterclockwise sweep, which works across 0 degrees: 350 to 10 gives -340,
            // hence 20. A point at 5 degrees then lies 15 past the start and is on the arc.
            double span = normalizedDegrees(s.endAngle - s.startAngle);
            // Equal angles, or angles a full turn apart, normalize to 0 and mean the whole circle.
            if (span == 0) span = 360;
            if (normalizedDegrees(angle - from) <= span)
                return std::fabs(std::hypot(x - c.x, y - c.y) - r);
            // Beyond the sweep the nearest place on the arc is one of its two ends.
            double best = 1e300;
            for (double a : {s.startAngle, s.endAngle}) {
                const double rad = a * std::numbers::pi / 180.0;
                best = std::min(
                    best, std::hypot(c.x + r * std::cos(rad) - x, c.y + r * std::sin(rad) - y));
            }
            return best;
        }
        case Shape::kPolyline: {
            // A lone vertex forms no segment, so the loop below would leave best at 1e300.
            if (s.points.size() == 1) return std::hypot(x - s.points[0].x, y - s.points[0].y);
            double best = 1e300;
            for (size_t k = 0; k + 1 < s.points.size(); ++k)
                best = std::min(best, segmentDistance(s.points[k], s.points[k + 1], x, y));
            // With two points the closing segment would only retrace the first.
            if (s.closed && s.points.size() > 2)
                best = std::min(best, segmentDistance(s.points.back(), s.points[0], x, y));
            return best;
        }
        case Shape::kPoints:
            break;
    }
    double best = 1e300;
    for (const Point3& p : s.points) best = std::min(best, std::hypot(x - p.x, y - p.y));
    return best;
}

// Stays nullopt until an unerased entity with a point is found; that entity's box starts the
// union.
std::optional<Box> drawingExtents(const Drawing& drawing) {
    std::optional<Box> all;
    for (ObjectIndex i : drawing.entities()) {
        if (drawing.object(i).erased) continue;
        std::optional<Box> b = objectExtents(drawing, i);
        if (!b) continue;
        if (!all) {
            all = b;
        } else {
            all->minX = std::min(all->minX, b->minX);
            all->minY = std::min(all->minY, b->minY);
            all->maxX = std::max(all->maxX, b->maxX);
            all->maxY = std::max(all->maxY, b->maxY);
        }
    }
    return all;
}

}  // namespace zv::host::selection
