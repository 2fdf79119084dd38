// The plan-view geometry of a drawing's objects in world coordinates: what an object of any
// space looks like seen from above, with block references expanded (nested, with arrays of
// rows and columns), each object's extrusion direction applied, colour, linetype and layer
// resolved through ByLayer and ByBlock, and texts as runs of plain text with their alignment.
// The selection (extents, pick distances), the window (pixels) and the batch tool's picture
// (SVG elements) all read objects through this piece, so they agree on where an object is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/drawing.h"

namespace zv::host::geometry {

struct Vec2 {
    double x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }

struct Box {
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    double minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
    bool empty() const { return minX > maxX; }
    void add(Vec2 p);
    void add(const Box& b);
    bool contains(const Box& inner) const {
        return inner.minX >= minX && inner.maxX <= maxX && inner.minY >= minY &&
               inner.maxY <= maxY;
    }
    bool overlaps(const Box& o) const {
        return o.minX <= maxX && o.maxX >= minX && o.minY <= maxY && o.maxY >= minY;
    }
};

// x' = a x + c y + e, y' = b x + d y + f (the order of SVG's matrix()).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    Vec2 linear(Vec2 p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
    double det() const { return a * d - b * c; }
};
// `outer` after `inner`.
Affine operator*(const Affine& outer, const Affine& inner);

// One piece of a path: a straight line to `end`, or the arc of the unit circle from parameter
// t0 to t1 (either direction) under `map`, ending at `end`. A circle, an ellipse and a bulge
// are such arcs; `map` may turn, scale, shear and mirror.
struct Segment {
    bool arc = false;
    Vec2 end;
    Affine map;
    double t0 = 0, t1 = 0;
    Vec2 pointAt(double t) const;
};

struct Path {
    Vec2 start;
    std::vector<Segment> segments;
    bool closed = false;
    // The outline of an area (a solid, a face, a hatch boundary); `solid`: drawn filled.
    bool area = false;
    bool solid = false;
    // The width of a wide polyline in world units (0: a plain line), drawn centred on it.
    double width = 0;
};

// A text of one or more lines. Text space: x along the baseline, y up, in drawing units of
// the text itself; `origin` is its alignment point. World = origin + xAxis * x + yAxis * y
// (the axes carry the scale of block references and may be mirrored).
struct TextRun {
    Vec2 origin;
    Vec2 xAxis{1, 0}, yAxis{0, 1};
    double height = 1;
    double widthFactor = 1;
    double lineSpacing = 5.0 / 3;  // baseline to baseline, in text heights
    std::vector<ZvString> lines;   // plain text: no formatting codes, no control characters
    int column = 0;                // 0 start, 1 centre, 2 end of each line at the origin
    int row = 3;                   // 0 top, 1 middle, 2 bottom of the block, 3 first baseline
    // Text space of line `k`: the start of its baseline, and its estimated width.
    Vec2 lineStart(size_t k) const;
    double lineWidth(size_t k) const;
    // The corners of the estimated box of all lines, in world coordinates.
    std::vector<Vec2> corners() const;
};
// The advance of one character, in text heights, that boxes and alignment estimate with.
inline constexpr double kCharAdvance = 0.8;
// How far from the start of its baseline a line of text drawn in a real font may reach, in
// text heights: kTextReachHeights plus kTextReachPerChar a character. The window hands a line
// to the toolkit only when its start is that near the view, and the extent index widens the
// box of an object with texts by as much, so that culling by boxes never loses one.
inline constexpr double kTextReachHeights = 1.5;
inline constexpr double kTextReachPerChar = 0.6;

// How an object is drawn, resolved through layers and block references.
struct Style {
    int colour = 7;            // palette index 1-255
    int64_t trueColour = -1;   // 0xRRGGBB, or -1
    StringId layer = kNoString;  // block contents on layer 0 take the reference's layer
    ZvStringView linetype;     // the linetype's name, never BYLAYER or BYBLOCK (valid while
                               // the drawing and the geometry live)
    double linetypeScale = 1;
    // The linetype's pattern in drawing units, the drawing's and the object's linetype scales
    // applied: dashes (positive), gaps (negative) and dots (0); null for a continuous line.
    const std::vector<double>* dashes = nullptr;
};

// Receives the shapes of objects; `object` is the top-level object they belong to (a block
// reference's shapes carry the reference).
class ShapeSink {
public:
    virtual ~ShapeSink() = default;
    virtual void path(ObjectIndex object, const Path& path, const Style& style) = 0;
    virtual void text(ObjectIndex object, const TextRun& text, const Style& style) = 0;
    virtual void point(ObjectIndex object, Vec2 at, const Style& style) = 0;
    // False once the sink takes nothing more: the walk then ends without counting the rest
    // as left out.
    virtual bool wantsMore() const { return true; }
};

// Bounds of the work one walk may do. A walk of one object stops at the per-object bounds; a
// walk of many objects also at the totals. What is left out is counted in `Report`.
struct Limits {
    size_t referencesPerObject = 1'000'000;  // block contents expanded (array copies count)
    size_t segmentsPerObject = 2'000'000;    // straight and arc segments produced
    size_t references = 20'000'000;
    size_t segments = 50'000'000;
    int blockDepth = 16;
};
inline constexpr int kMaxSplineDegree = 25;
inline constexpr int kMaxSplineSamples = 4096;
inline constexpr int kMaxArcSegments = 256;

struct Report {
    size_t badObjects = 0;         // objects with non-finite or unusable numbers, skipped
    size_t cutObjects = 0;         // objects drawn in part: a bound of the work was reached
    size_t omittedReferences = 0;  // block contents not expanded because of the bounds
    size_t omittedSegments = 0;
    bool any() const { return badObjects + cutObjects > 0; }
    // One line for the user: what was left out and why; empty when nothing was.
    std::string summary() const;
};

// What one walk of an object tells besides its extents, for an index that keeps it: the style
// of its first shape, whether it is nothing but points, and how far its texts may reach.
struct Glance {
    bool any = false;         // it has shapes
    bool onlyPoints = false;  // every shape is a point
    Style first;              // the style of its first shape (colour and true colour)
    // The farthest any of its lines of text may reach from its start (kTextReachHeights and
    // kTextReachPerChar), in world units; 0 without texts.
    double textReach = 0;
};

class Geometry {
public:
    explicit Geometry(const Drawing& drawing, Limits limits = {});
    ~Geometry();
    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;

    const Drawing& drawing() const { return m_drawing; }
    const Limits& limits() const;

    // The shapes of one object of any space (not erased ones), in world coordinates. The
    // object's own layer does not hide it; block contents on layers that are off or frozen
    // are left out.
    void shapes(ObjectIndex object, ShapeSink& sink) const;
    // The work done so far by a walk of many objects, counted against the total bounds.
    struct Totals {
        size_t references = 0, segments = 0;
    };
    // The same, under the total bounds of a walk of many objects that `totals` keeps.
    void shapes(ObjectIndex object, ShapeSink& sink, Totals& totals) const;
    // Every object that `drawn` says yes to, in drawing order, under the total bounds.
    void shapesOfDrawn(ShapeSink& sink) const;

    // Drawn in the window: a model-space entity, not erased, on a layer that is on and thawed.
    bool drawn(ObjectIndex object) const;
    // Off or frozen.
    bool layerHidden(StringId layer) const;
    int layerColour(StringId layer) const;

    // The exact extents of the object's shapes (arcs by their extreme points, texts by their
    // estimated box); nullopt when it has none.
    std::optional<Box> extents(ObjectIndex object) const;
    // The same extents from the same walk, and what `glance` keeps of it.
    std::optional<Box> extents(ObjectIndex object, Glance& glance) const;
    // Distance in the XY plane from `at` to the nearest shape (curves, text boxes, points);
    // nullopt when it has no shape, or when its extents are farther than `within`.
    std::optional<double> distance(ObjectIndex object, Vec2 at,
                                   double within = std::numeric_limits<double>::infinity()) const;
    // The same for an object whose extents the caller has (an index keeps them), without the
    // walk that finds them: the same answer when `extents` is what extents(object) gives.
    std::optional<double> distance(ObjectIndex object, Vec2 at, double within,
                                   const Box& extents) const;
    // Whether any shape of the object touches the box (a crossing selection).
    bool touches(ObjectIndex object, const Box& box) const;
    // The same with the object's extents known (as for distance).
    bool touches(ObjectIndex object, const Box& box, const Box& extents) const;
    // The extents of every entity of model and paper space that is not erased.
    std::optional<Box> drawingExtents() const;
    // The object's defining points (ends, centres, vertices, insertion points), for grips.
    std::vector<Vec2> grips(ObjectIndex object) const;

    // What the walks since construction (or the last reset) left out.
    const Report& report() const;
    void resetReport() const;

    struct Impl;  // the indexes and the walk's state, known to the implementation only

private:
    const Drawing& m_drawing;
    std::unique_ptr<Impl> m_impl;
};

// The plain text of a multi-line text's value: paragraph breaks (\P) split the lines,
// formatting codes and grouping braces go, stacked fractions become a/b, \~ a space;
// control characters become U+FFFD.
std::vector<ZvString> plainMText(ZvStringView formatted);
// The plain text of a single-line text: %%d, %%p, %%c become their symbols, %%u and %%o go,
// control characters become U+FFFD (as in multi-line texts).
ZvString plainText(ZvStringView value);

// Points along a segment for drawing it as straight lines: at least `perTurn`-per-turn
// fineness, about one point every `step` world units; the start is not appended.
void tessellate(const Segment& s, double step, std::vector<Vec2>& out);

// The distance from p to the segment a-b.
double segmentDistance(Vec2 a, Vec2 b, Vec2 p);

}  // namespace zv::host::geometry
