// The plan-view geometry of each object type: where its shapes lie (exact extents), how
// extrusion, block references and arrays place them, how texts are aligned and what their
// plain text is, and how colour, linetype and layer resolve.
#include "host/geometry/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "host/dxf/reader.h"
#include "support/drawing_builder.h"

namespace {

using namespace zv::test;
using zv::host::Drawing;
using zv::host::kNoObject;
using zv::host::ObjectIndex;
using zv::host::dxf::ReadError;
using zv::host::dxf::readDxfFile;
namespace geo = zv::host::geometry;

// An ELLIPSE holds its start and end as parameters in radians, whereas arcs and hatch edges hold
// degrees.
constexpr double kPi = std::numbers::pi;
// The width of one character at text height 1. Expected text boxes are written as multiples of it,
// so they follow the constant if it changes.
constexpr double kAdvance = geo::kCharAdvance;

// What an object's shapes are, seen through the sink.
struct Recorder : geo::ShapeSink {
    size_t paths = 0, texts = 0, points = 0;
    std::vector<geo::Vec2> drawn;  // path points, finely broken up, and points
    std::vector<geo::TextRun> runs;
    // One entry for each shape of whatever kind, in the order they arrive, so once texts or points
    // are mixed in, an index here is not an index into pathList.
    std::vector<geo::Style> styles;
    std::vector<geo::Path> pathList;
    void path(ObjectIndex, const geo::Path& p, const geo::Style& s) override {
        ++paths;
        pathList.push_back(p);
        // The start is recorded by itself, then each segment appends its points, so `drawn`
        // follows the path from end to end.
        drawn.push_back(p.start);
        for (const geo::Segment& seg : p.segments) geo::tessellate(seg, 1e-3, drawn);
        styles.push_back(s);
    }
    // Adds nothing to `drawn`, so the check that drawn points lie within the extents does not
    // cover texts. Their boxes are checked by the expected extents alone.
    void text(ObjectIndex, const geo::TextRun& t, const geo::Style& s) override {
        ++texts;
        runs.push_back(t);
        styles.push_back(s);
    }
    void point(ObjectIndex, geo::Vec2 at, const geo::Style& s) override {
        ++points;
        drawn.push_back(at);
        styles.push_back(s);
    }
};

// A block whose BLOCK entity has the base point `base`.
ObjectIndex blockWithBase(DrawingBuilder& b, std::string_view name, double x, double y) {
    // The base point lives on the BLOCK entity, not on the table record, and is found through the
    // owner set below, so the record has to be added first.
    Drawing& d = b.drawing();
    const GroupValue record[] = {text(2, name)};
    const ObjectIndex rec = d.addTableRecord(zv::host::TableKind::kBlock, record);
    const GroupValue begin[] = {text(8, "0"), text(2, name), integer(70, 0), pt(10, x, y)};
    d.setOwner(d.addObject(u"BLOCK", zv::host::Space::kBlock, begin), rec);
    return rec;
}

// An old-style polyline with its vertices (each x, y, bulge) following it.
ObjectIndex polyline(DrawingBuilder& b, int flags, const std::vector<std::array<double, 4>>& vs,
                     std::vector<GroupValue> extra = {}) {
    // `flags` goes into group 70, where 8 marks a 3D polyline. `extra` is appended after it, for
    // groups such as an extrusion.
    std::vector<GroupValue> groups = {integer(66, 1), pt(10, 0, 0), integer(70, flags)};
    groups.insert(groups.end(), extra.begin(), extra.end());
    const ObjectIndex p = b.entity("POLYLINE", groups);
    for (const auto& v : vs) {
        // The fourth number of a vertex is its z: the order is x, y, bulge, z, and not that of the
        // point.
        const GroupValue g[] = {pt(10, v[0], v[1], v[3]), real(42, v[2])};
        const ObjectIndex vertex = b.drawing().addObject(u"VERTEX", zv::host::Space::kModel, g);
        b.drawing().setOwner(vertex, p);
    }
    return p;
}

// `make` adds the object, and any blocks it needs, to an empty builder and returns its index.
// `expected` is minX, minY, maxX, maxY in world coordinates.
struct ShapeCase {
    const char* name;
    std::function<ObjectIndex(DrawingBuilder&)> make;
    geo::Box expected;
};

// Each case is built in a drawing of its own, its extents are compared with boxes worked out by
// hand, and then its shapes are sent through a Recorder to see that nothing drawn falls outside
// those extents.
TEST(Shapes, EachTypeLiesWhereItIsDrawn) {
    const double h = 1;  // text height of the text cases
    const std::vector<ShapeCase> cases = {
        {"line", [](auto& b) { return b.entity("LINE", {pt(10, 1, 2), pt(11, 4, 6)}); },
         {1, 2, 4, 6}},
        {"circle", [](auto& b) { return b.entity("CIRCLE", {pt(10, 5, 5), real(40, 2)}); },
         {3, 3, 7, 7}},
        {"quarter arc",
         [](auto& b) {
             // The box of the whole circle would start at -1: only the swept quarter from (1,0) to
             // (0,1) counts.
             return b.entity("ARC", {pt(10, 0, 0), real(40, 1), real(50, 0), real(51, 90)});
         },
         {0, 0, 1, 1}},
        {"arc over the zero angle",
         [](auto& b) {
             // Both ends, (0,-1) and (0,1), lie at x = 0. The right edge at 1 comes only from the
             // point at angle zero inside the sweep, where the angles wrap round.
             return b.entity("ARC", {pt(10, 0, 0), real(40, 1), real(50, 270), real(51, 90)});
         },
         {0, -1, 1, 1}},
        {"circle seen from below (extrusion 0,0,-1)",
         [](auto& b) {
             // The extrusion (0,0,-1) turns the object's x axis into -x and keeps y, so the centre
             // (5,0) lies at (-5,0).
             return b.entity("CIRCLE", {pt(10, 5, 0), real(40, 1), pt(210, 0, 0, -1)});
         },
         {-6, -1, -4, 1}},
        {"arc seen from below: the quarter turns into -x",
         [](auto& b) {
             return b.entity("ARC", {pt(10, 0, 0), real(40, 1), real(50, 0), real(51, 90),
                                     pt(210, 0, 0, -1)});
         },
         {-1, 0, 0, 1}},
        // A bulge of 1 is a counter-clockwise half circle: from (0,0) to (2,0) below the chord.
        {"light polyline with a bulge",
         [](auto& b) {
             // The chord is 2 long, so the half circle has radius 1 about (1,0) and its lowest
             // point is (1,-1). Neither vertex lies that low.
             return b.entity("LWPOLYLINE",
                             {integer(90, 2), pt(10, 0, 0), real(42, 1), pt(10, 2, 0)});
         },
         {0, -1, 2, 0}},
        {"closed light polyline",
         [](auto& b) {
             return b.entity("LWPOLYLINE", {integer(90, 3), integer(70, 1), pt(10, 0, 0),
                                            pt(10, 3, 0), pt(10, 3, 2)});
         },
         {0, 0, 3, 2}},
        {"light polyline seen from below, with elevation",
         [](auto& b) {
             // The elevation runs along the extrusion, straight at the viewer, so it shifts
             // nothing in plan. The points become (-1,1) and (-2,3).
             return b.entity("LWPOLYLINE", {integer(90, 2), real(38, 5), pt(10, 1, 1),
                                            pt(10, 2, 3), pt(210, 0, 0, -1)});
         },
         {-2, 1, -1, 3}},
        {"old-style 2D polyline with a bulge",
         [](auto& b) { return polyline(b, 0, {{0, 0, 1, 0}, {2, 0, 0, 0}}); }, {0, -1, 2, 0}},
        {"old-style 2D polyline seen from below",
         [](auto& b) {
             return polyline(b, 0, {{1, 0, 0, 0}, {2, 1, 0, 0}}, {pt(210, 0, 0, -1)});
         },
         {-2, 0, -1, 1}},
        {"3D polyline: world points, its extrusion not applied",
         [](auto& b) {
             // Flag 8 makes the vertices world points. Were the extrusion applied to them, the box
             // would run from -3 to 0 in x.
             return polyline(b, 8, {{0, 0, 0, 5}, {3, 4, 0, 0}}, {pt(210, 0, 0, -1)});
         },
         {0, 0, 3, 4}},
        // A wide polyline reaches half its width to either side.
        {"light polyline of constant width",
         [](auto& b) {
             // Half the width is added on all sides, beyond the ends as well: x runs from -0.5 to
             // 4.5, not from 0 to 4.
             return b.entity("LWPOLYLINE",
                             {integer(90, 2), real(43, 1), pt(10, 0, 0), pt(10, 4, 0)});
         },
         {-0.5, -0.5, 4.5, 0.5}},
        {"old-style polyline with vertex widths",
         [](auto& b) {
             const ObjectIndex p = b.entity("POLYLINE", {integer(66, 1), pt(10, 0, 0)});
             for (double x : {0.0, 4.0}) {
                 // The start width 2 and the end width 1 differ, and the larger one decides: half
                 // of 2 is added on each side.
                 const GroupValue g[] = {pt(10, x, 0), real(40, 2), real(41, 1)};
                 b.drawing().setOwner(b.drawing().addObject(u"VERTEX", zv::host::Space::kModel, g),
                                      p);
             }
             return p;
         },
         {-1, -1, 5, 1}},
        {"old-style polyline without vertices: its base point",
         [](auto& b) { return b.entity("POLYLINE", {integer(66, 1), pt(10, 7, 8)}); },
         {7, 8, 7, 8}},
        {"whole ellipse",
         [](auto& b) {
             // Group 11 is the major half-axis as a vector from the centre and group 40 the ratio
             // of the minor to it: 4 across and 4 * 0.5 = 2 up.
             return b.entity("ELLIPSE", {pt(10, 10, 0), pt(11, 4, 0), real(40, 0.5), real(41, 0),
                                         real(42, 2 * kPi)});
         },
         {6, -2, 14, 2}},
        {"upper half of an ellipse",
         [](auto& b) {
             // The ends are (14,0) and (6,0). The top at y = 2 lies between them, at parameter pi
             // / 2.
             return b.entity("ELLIPSE", {pt(10, 10, 0), pt(11, 4, 0), real(40, 0.5), real(41, 0),
                                         real(42, kPi)});
         },
         {6, 0, 14, 2}},
        // Seen from below the minor axis points to -y: the first quarter runs to (0,-1).
        {"quarter ellipse seen from below",
         [](auto& b) {
             // Unlike a circle's, an ellipse's centre and major axis are world values that the
             // extrusion does not mirror, so x still runs from 0 to 2 and only the sense of
             // turning changes.
             return b.entity("ELLIPSE", {pt(10, 0, 0), pt(11, 2, 0), real(40, 0.5), real(41, 0),
                                         real(42, kPi / 2), pt(210, 0, 0, -1)});
         },
         {0, -1, 2, 0}},
        {"spline of degree 1 by its control points",
         [](auto& b) {
             // Two control points of degree 1 take 2 + 1 + 1 = 4 knots, and the curve is the
             // straight line between them.
             return b.entity("SPLINE", {integer(71, 1), real(40, 0), real(40, 0), real(40, 1),
                                        real(40, 1), pt(10, 0, 0), pt(10, 5, 5)});
         },
         {0, 0, 5, 5}},
        // A clamped quadratic is a Bezier curve: its top is half its control point's height.
        {"quadratic spline by its control points",
         [](auto& b) {
             // Halfway along, the height is 0.25 * 0 + 0.5 * 2 + 0.25 * 0 = 1. A box round the
             // control points would reach up to 2, so this case tells the curve's extents from
             // theirs.
             return b.entity("SPLINE",
                             {integer(71, 2), real(40, 0), real(40, 0), real(40, 0), real(40, 1),
                              real(40, 1), real(40, 1), pt(10, 0, 0), pt(10, 1, 2), pt(10, 2, 0)});
         },
         {0, 0, 2, 1}},
        {"spline by fit points passes through each",
         [](auto& b) {
             // There are no knots or control points here, only fit points in group 11, so the
             // curve has to be derived from them. Its top is the middle fit point.
             return b.entity("SPLINE",
                             {integer(71, 3), pt(11, 0, 0), pt(11, 1, 1), pt(11, 2, 0)});
         },
         {0, 0, 2, 1}},
        // Hatches by their boundaries, not by their elevation point.
        {"hatch with a polyline boundary",
         [](auto& b) {
             // The elevation point (0,0) lies outside the boundary, so counting it would pull the
             // box's lower corner away from (2,3).
             return b.entity("HATCH", {pt(10, 0, 0), text(2, "SOLID"), integer(70, 1),
                                       integer(71, 0), integer(91, 1), integer(92, 2),
                                       integer(72, 0), integer(73, 1), integer(93, 3),
                                       pt(10, 2, 3), pt(10, 6, 3), pt(10, 6, 7), integer(97, 0),
                                       integer(75, 0)});
         },
         {2, 3, 6, 7}},
        {"hatch with line and arc edges",
         [](auto& b) {
             // The line from (10,10) to (14,10) gives the width, and the half circle of radius 2
             // about (12,10) gives the top at 12.
             return b.entity("HATCH",
                             {pt(10, 0, 0), text(2, "ANSI31"), integer(70, 0), integer(71, 0),
                              integer(91, 1), integer(92, 1), integer(93, 2), integer(72, 1),
                              pt(10, 10, 10), pt(11, 14, 10), integer(72, 2), pt(10, 12, 10),
                              real(40, 2), real(50, 0), real(51, 180), integer(73, 1),
                              integer(97, 0), integer(75, 0)});
         },
         {10, 10, 14, 12}},
        // A clockwise arc edge holds its angles mirrored: 0 to 90 clockwise is the lower
        // right quarter.
        {"hatch with a clockwise arc edge",
         [](auto& b) {
             // Taken counter-clockwise the same angles would give the upper right quarter, 0 to 1
             // in y. The 0 in group 73 makes it run from (1,0) down to (0,-1).
             return b.entity("HATCH", {pt(10, 0, 0), integer(91, 1), integer(92, 1),
                                       integer(93, 1), integer(72, 2), pt(10, 0, 0), real(40, 1),
                                       real(50, 0), real(51, 90), integer(73, 0), integer(97, 0)});
         },
         {0, -1, 1, 0}},
        {"hatch with an ellipse edge",
         [](auto& b) {
             // The angles of an ellipse edge are in degrees, so 360 is the whole turn, where the
             // ELLIPSE entity above needs 2 * kPi.
             return b.entity("HATCH", {pt(10, 0, 0), integer(91, 1), integer(92, 1),
                                       integer(93, 1), integer(72, 3), pt(10, 0, 0), pt(11, 2, 0),
                                       real(40, 0.5), real(50, 0), real(51, 360), integer(73, 1),
                                       integer(97, 0)});
         },
         {-2, -1, 2, 1}},
        {"hatch with a spline edge",
         [](auto& b) {
             // An edge's spline has its own groups: degree in 94, number of knots in 95 and of
             // control points in 96, here 1, 4 and 2.
             return b.entity("HATCH", {pt(10, 0, 0), integer(91, 1), integer(92, 1),
                                       integer(93, 1), integer(72, 4), integer(94, 1),
                                       integer(73, 0), integer(74, 0), integer(95, 4),
                                       integer(96, 2), real(40, 0), real(40, 0), real(40, 1),
                                       real(40, 1), pt(10, 0, 0), pt(10, 3, 1), integer(97, 0)});
         },
         {0, 0, 3, 1}},
        {"hatch seen from below",
         [](auto& b) {
             return b.entity("HATCH", {pt(10, 0, 0), integer(91, 1), integer(92, 2),
                                       integer(72, 0), integer(73, 1), integer(93, 3),
                                       pt(10, 1, 1), pt(10, 2, 1), pt(10, 2, 2), integer(97, 0),
                                       pt(210, 0, 0, -1)});
         },
         {-2, 1, -1, 2}},
        {"solid", [](auto& b) {
             return b.entity("SOLID", {pt(10, 0, 0), pt(11, 2, 0), pt(12, 0, 1), pt(13, 2, 1)});
         },
         {0, 0, 2, 1}},
        {"solid seen from below",
         [](auto& b) {
             return b.entity("SOLID", {pt(10, 0, 0), pt(11, 2, 0), pt(12, 0, 1), pt(13, 2, 1),
                                       pt(210, 0, 0, -1)});
         },
         {-2, 0, 0, 1}},
        {"3D face",
         [](auto& b) {
             // A face's corners are world points given in order round the outline, not crossed
             // over like a solid's.
             return b.entity("3DFACE", {pt(10, 0, 0), pt(11, 3, 0), pt(12, 3, 3), pt(13, 0, 3)});
         },
         {0, 0, 3, 3}},
        {"point", [](auto& b) { return b.entity("POINT", {pt(10, 7, 8)}); }, {7, 8, 7, 8}},
        {"leader",
         [](auto& b) { return b.entity("LEADER", {pt(10, 0, 0), pt(10, 4, 2), pt(10, 6, 2)}); },
         {0, 0, 6, 2}},
        // The inner block's line (0,0)-(1,0) sits at (1,0) scaled by 2 in the outer block;
        // the outer one is turned a quarter at (10,10).
        {"nested references with scale and rotation",
         [](auto& b) {
             // Step by step: the inner line becomes (1,0)-(3,0) in OUTER, the quarter turn makes
             // it (0,1)-(0,3), and the insertion point moves it to (10,11)-(10,13). Scaling,
             // turning and moving in another order would give another box.
             const ObjectIndex inner = b.block("INNER");
             b.inBlock(inner, "LINE", {pt(10, 0, 0), pt(11, 1, 0)});
             const ObjectIndex outer = b.block("OUTER");
             b.inBlock(outer, "INSERT",
                       {text(2, "INNER"), pt(10, 1, 0), real(41, 2), real(42, 2)});
             return b.entity("INSERT", {text(2, "OUTER"), pt(10, 10, 10), real(50, 90)});
         },
         {10, 11, 10, 13}},
        {"array of 2 columns and 3 rows",
         [](auto& b) {
             const ObjectIndex dot = b.block("DOT");
             b.inBlock(dot, "POINT", {pt(10, 0, 0)});
             // Columns are counted in 70 and spaced by 44, rows in 71 and spaced by 45. The last
             // column is at (2 - 1) * 10 = 10 and the last row at (3 - 1) * 5 = 10.
             return b.entity("INSERT", {text(2, "DOT"), pt(10, 0, 0), integer(70, 2),
                                        integer(71, 3), real(44, 10), real(45, 5)});
         },
         {0, 0, 10, 10}},
        // The array turns with the reference: columns along y, rows along -x.
        {"turned array",
         [](auto& b) {
             const ObjectIndex dot = b.block("DOT");
             b.inBlock(dot, "POINT", {pt(10, 0, 0)});
             // The offsets are turned too: the last column's (10,0) becomes (0,10) and the last
             // row's (0,10) becomes (-10,0).
             return b.entity("INSERT", {text(2, "DOT"), pt(10, 0, 0), real(50, 90),
                                        integer(70, 2), integer(71, 3), real(44, 10),
                                        real(45, 5)});
         },
         {-10, 0, 0, 10}},
        {"reference seen from below",
         [](auto& b) {
             const ObjectIndex blk = b.block("B");
             b.inBlock(blk, "LINE", {pt(10, 0, 0), pt(11, 1, 0)});
             // Both the insertion point and the block's contents are mirrored: the line starts at
             // (-5,0) and runs towards -x as far as -6.
             return b.entity("INSERT", {text(2, "B"), pt(10, 5, 0), pt(210, 0, 0, -1)});
         },
         {-6, 0, -5, 0}},
        {"reference to a block with a base point",
         [](auto& b) {
             // The base point is what lands on the insertion point, so 2 is taken off both
             // coordinates: (2,2)-(3,2) is drawn as (0,0)-(1,0).
             const ObjectIndex blk = blockWithBase(b, "BASED", 2, 2);
             b.inBlock(blk, "LINE", {pt(10, 2, 2), pt(11, 3, 2)});
             return b.entity("INSERT", {text(2, "BASED"), pt(10, 0, 0)});
         },
         {0, 0, 1, 0}},
        {"dimension: its block",
         [](auto& b) {
             const ObjectIndex blk = b.block("*D1");
             b.inBlock(blk, "LINE", {pt(10, 0, 0), pt(11, 5, 0)});
             // The dimension's own point (9,9) is no part of its extents: the box is that of the
             // line in the block.
             return b.entity("DIMENSION", {text(2, "*D1"), pt(10, 9, 9)});
         },
         {0, 0, 5, 0}},
        {"left-aligned text",
         [](auto& b) { return b.entity("TEXT", {pt(10, 1, 1), real(40, 1), text(1, "AB")}); },
         {1, 1, 1 + 2 * kAdvance, 2}},
        {"centred text on its second point",
         [](auto& b) {
             // Four characters are 4 * kAdvance wide, half of it on either side of x = 10. The
             // first point, (0,0), does not count once the text is aligned.
             return b.entity("TEXT", {pt(10, 0, 0), real(40, 1), text(1, "ABCD"), integer(72, 1),
                                      pt(11, 10, 0)});
         },
         {10 - 2 * kAdvance, 0, 10 + 2 * kAdvance, 1}},
        {"right-aligned text",
         [](auto& b) {
             return b.entity("TEXT", {pt(10, 0, 0), real(40, 1), text(1, "ABCD"), integer(72, 2),
                                      pt(11, 10, 0)});
         },
         {10 - 4 * kAdvance, 0, 10, 1}},
        {"middle text",
         [](auto& b) {
             // Value 4 in group 72 centres the text both ways, so its height of 1 lies half above
             // and half below the point.
             return b.entity("TEXT", {pt(10, 0, 0), real(40, 1), text(1, "ABCD"), integer(72, 4),
                                      pt(11, 10, 0)});
         },
         {10 - 2 * kAdvance, -0.5, 10 + 2 * kAdvance, 0.5}},
        {"top-right text",
         [](auto& b) {
             // Group 73 set to 3 hangs the text from its top, so it lies below the point, from -1
             // to 0.
             return b.entity("TEXT", {pt(10, 0, 0), real(40, 1), text(1, "ABCD"), integer(72, 2),
                                      integer(73, 3), pt(11, 10, 0)});
         },
         {10 - 4 * kAdvance, -1, 10, 0}},
        // Aligned: along the line from the first point to the second, here upwards.
        {"aligned text",
         [](auto& b) {
             // With the text running up the y axis its own upward direction is -x, so the height
             // of 1 takes x from -1 to 0.
             return b.entity("TEXT", {pt(10, 0, 0), real(40, 1), text(1, "AB"), integer(72, 3),
                                      pt(11, 0, 10)});
         },
         {-1, 0, 0, 2 * kAdvance}},
        {"text seen from below",
         [](auto& b) {
             // The text starts at (-5,0) and advances towards -x, so its start is the right edge
             // of the box.
             return b.entity("TEXT",
                             {pt(10, 5, 0), real(40, 1), text(1, "AB"), pt(210, 0, 0, -1)});
         },
         {-5 - 2 * kAdvance, 0, -5, 1}},
        {"attribute aligned by its 74 group",
         [](auto& b) {
             // An attribute keeps its vertical alignment in 74 where a TEXT has it in 73. Reading
             // the wrong group would leave the box above y = 0.
             return b.entity("ATTRIB", {pt(10, 0, 0), real(40, 1), text(1, "AB"), text(2, "TAG"),
                                        integer(72, 2), integer(74, 3), pt(11, 10, 0)});
         },
         {10 - 2 * kAdvance, -1, 10, 0}},
        // Two lines "AB" and "CD" centred on their point.
        {"multi-line text attached at its middle centre",
         [h](auto& b) {
             // The font code and braces take no room, so the width is that of two characters. Two
             // lines are 1 + 5/3 high, one text height and one step between baselines, and half of
             // that lies on each side of the point.
             return b.entity("MTEXT", {pt(10, 0, 0), real(40, h), integer(71, 5),
                                       text(1, "{\\fArial|b1;AB}\\PCD")});
         },
         {-kAdvance, -(1 + 5.0 / 3) / 2, kAdvance, (1 + 5.0 / 3) / 2}},
        {"multi-line text attached at its bottom right",
         [h](auto& b) {
             return b.entity("MTEXT",
                             {pt(10, 0, 0), real(40, h), integer(71, 9), text(1, "AB\\PCD")});
         },
         {-2 * kAdvance, 0, 0, 1 + 5.0 / 3}},
        {"multi-line text along its direction",
         [h](auto& b) {
             // Attachment 1 is the top left corner. Along (0,1) the lines run upwards and the
             // text's downward direction is +x, so the box lies to the right of the point.
             return b.entity("MTEXT", {pt(10, 0, 0), real(40, h), integer(71, 1), text(1, "AB"),
                                       pt(11, 0, 1)});
         },
         {0, 0, 1, 2 * kAdvance}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new builder for each case keeps block names such as DOT, used twice above, from
        // meeting in one drawing.
        DrawingBuilder b;
        const ObjectIndex i = c.make(b);
        auto d = b.take();
        const geo::Geometry g(*d);
        std::optional<geo::Box> box = g.extents(i);
        // Asserted rather than expected, because the lines below read through the optional.
        ASSERT_TRUE(box.has_value());
        constexpr double tol = 1e-9;
        EXPECT_NEAR(box->minX, c.expected.minX, tol);
        EXPECT_NEAR(box->minY, c.expected.minY, tol);
        EXPECT_NEAR(box->maxX, c.expected.maxX, tol);
        EXPECT_NEAR(box->maxY, c.expected.maxY, tol);
        // Whatever is drawn of it lies within its extents.
        Recorder r;
        g.shapes(i, r);
        for (geo::Vec2 p : r.drawn) {
            EXPECT_GE(p.x, box->minX - 1e-9);
            EXPECT_LE(p.x, box->maxX + 1e-9);
            EXPECT_GE(p.y, box->minY - 1e-9);
            EXPECT_LE(p.y, box->maxY + 1e-9);
        }
        // An object the geometry could not read properly is counted in its report, so a box that
        // is right by luck does not hide it.
        EXPECT_EQ(g.report().badObjects, 0u);
    }
}

// An old-style polyline's extents are those of its vertices (0,10) (4,10) (4,12) (0,12), not
// its base point, so window selection and picking see where it is drawn.
TEST(Shapes, OldStylePolylineOfASampleSpansItsVertices) {
    ReadError error;
    auto drawing = readDxfFile(std::string(ZV_SAMPLES_DIR) + "/sample.dxf", error);
    ASSERT_NE(drawing, nullptr) << error.text();
    auto polyline = drawing->findByHandle(0x97);
    // The handle and the type are confirmed first, so a changed sample fails here and not with a
    // puzzling box.
    ASSERT_NE(polyline, kNoObject);
    ASSERT_EQ(drawing->typeName(polyline), u"POLYLINE");
    auto box = geo::Geometry(*drawing).extents(polyline);
    ASSERT_TRUE(box.has_value());
    EXPECT_DOUBLE_EQ(box->minX, 0);
    EXPECT_DOUBLE_EQ(box->minY, 10);
    EXPECT_DOUBLE_EQ(box->maxX, 4);
    EXPECT_DOUBLE_EQ(box->maxY, 12);
}

TEST(Shapes, KindsOfShapeAndClosedOutlines) {
    struct Case {
        const char* name;
        std::function<ObjectIndex(DrawingBuilder&)> make;
        // `closed`, `area` and `solid` are compared only when exactly one path is expected. For
        // the other cases their values are placeholders.
        size_t paths, texts, points;
        bool closed, area, solid;
    };
    const std::vector<Case> cases = {
        {"circle: one closed path", [](auto& b) { return b.circle({0, 0}, 1); }, 1, 0, 0, true,
         false, false},
        {"solid: a filled area", [](auto& b) {
             return b.entity("SOLID", {pt(10, 0, 0), pt(11, 2, 0), pt(12, 0, 1)});
         },
         1, 0, 0, true, true, true},
        {"3D face: an area's outline",
         [](auto& b) {
             return b.entity("3DFACE", {pt(10, 0, 0), pt(11, 3, 0), pt(12, 3, 3)});
         },
         1, 0, 0, true, true, false},
        {"solid hatch: its boundary filled",
         [](auto& b) {
             // The boundary is marked as an area and solid but not as closed, so code that fills
             // shapes has to go by `area` and cannot rely on `closed`.
             return b.entity("HATCH", {pt(10, 0, 0), text(2, "SOLID"), integer(70, 1),
                                       integer(91, 1), integer(92, 2), integer(72, 0),
                                       integer(73, 1), integer(93, 3), pt(10, 0, 0),
                                       pt(10, 1, 0), pt(10, 1, 1), integer(97, 0)});
         },
         1, 0, 0, false, true, true},
        {"open polyline", [](auto& b) {
             return b.entity("LWPOLYLINE", {integer(90, 2), pt(10, 0, 0), pt(10, 1, 1)});
         },
         1, 0, 0, false, false, false},
        {"text", [](auto& b) { return b.text({0, 0}, 1, "A"); }, 0, 1, 0, false, false, false},
        {"point", [](auto& b) { return b.entity("POINT", {pt(10, 1, 1)}); }, 0, 0, 1, false,
         false, false},
        {"insert of two lines and a text",
         [](auto& b) {
             const ObjectIndex blk = b.block("B");
             b.inBlock(blk, "LINE", {pt(10, 0, 0), pt(11, 1, 0)});
             b.inBlock(blk, "LINE", {pt(10, 0, 1), pt(11, 1, 1)});
             b.inBlock(blk, "TEXT", {pt(10, 0, 0), real(40, 1), text(1, "T")});
             // An attribute definition inside a block is not drawn by a reference to it, which is
             // why one text is expected and not two.
             b.inBlock(blk, "ATTDEF", {pt(10, 0, 0), real(40, 1), text(2, "HIDDEN")});
             return b.entity("INSERT", {text(2, "B"), pt(10, 0, 0)});
         },
         2, 1, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingBuilder b;
        const ObjectIndex i = c.make(b);
        auto d = b.take();
        Recorder r;
        geo::Geometry(*d).shapes(i, r);
        EXPECT_EQ(r.paths, c.paths);
        EXPECT_EQ(r.texts, c.texts);
        EXPECT_EQ(r.points, c.points);
        // Besides choosing the cases to compare, this keeps index 0 from being read for texts and
        // points, which have no path.
        if (c.paths == 1) {
            EXPECT_EQ(r.pathList[0].closed, c.closed);
            EXPECT_EQ(r.pathList[0].area, c.area);
            EXPECT_EQ(r.pathList[0].solid, c.solid);
        }
    }
}

// A solid's corners 3 and 4 are crossed over in the file: the outline runs 1, 2, 4, 3.
TEST(Shapes, SolidOutlineRunsRoundItsCorners) {
    DrawingBuilder b;
    const ObjectIndex s =
        b.entity("SOLID", {pt(10, 0, 0), pt(11, 2, 0), pt(12, 0, 1), pt(13, 2, 1)});
    auto d = b.take();
    Recorder r;
    geo::Geometry(*d).shapes(s, r);
    ASSERT_EQ(r.pathList.size(), 1u);
    const geo::Path& p = r.pathList[0];
    // Four corners give only three segments: the last side, back to the start, is left to the
    // path's closed flag.
    ASSERT_EQ(p.segments.size(), 3u);
    // From (0,0) the outline goes to (2,0), (2,1) and (0,1). Taken in file order it would go from
    // (2,0) to (0,1) and cross itself.
    EXPECT_DOUBLE_EQ(p.segments[0].end.x, 2);
    EXPECT_DOUBLE_EQ(p.segments[1].end.y, 1);
    EXPECT_DOUBLE_EQ(p.segments[1].end.x, 2);
    EXPECT_DOUBLE_EQ(p.segments[2].end.x, 0);
    EXPECT_DOUBLE_EQ(p.segments[2].end.y, 1);
}

// The alignment point of a text lies where its alignment says on the text's box.
TEST(Texts, AlignmentPointOnTheBox) {
    struct Case {
        int attachment;  // multi-line text attachment 1-9
        double u, v;     // where the point lies on the box: 0 left/bottom, 1 right/top
    };
    // Attachments count along the rows from the top left: u goes up by a half with each column, v
    // down by a half with each row. Number 6 is the third column of the second row, so u = 1 and v
    // = 0.5.
    const std::vector<Case> cases = {{1, 0, 1},   {2, 0.5, 1}, {3, 1, 1},   {4, 0, 0.5}, {5, 0.5, 0.5},
                                     {6, 1, 0.5}, {7, 0, 0},   {8, 0.5, 0}, {9, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attachment);
        DrawingBuilder b;
        // The three lines differ in length, so the box is as wide as the longest, and the point's
        // place is measured on that box and not on each line.
        const ObjectIndex m = b.entity("MTEXT", {pt(10, 3, 4), real(40, 2),
                                                 integer(71, c.attachment),
                                                 text(1, "One\\Ptwo lines\\Pthree")});
        auto d = b.take();
        const auto box = geo::Geometry(*d).extents(m);
        ASSERT_TRUE(box);
        // For attachment 5 this is the left edge plus half the width, which must come back to the
        // insertion point's x of 3, whatever the character width is.
        EXPECT_NEAR(box->minX + c.u * (box->maxX - box->minX), 3, 1e-9);
        EXPECT_NEAR(box->minY + c.v * (box->maxY - box->minY), 4, 1e-9);
        // Three lines of height 2, two steps of 5/3 of the height between baselines.
        EXPECT_NEAR(box->maxY - box->minY, 2 + 2 * 2 * 5.0 / 3, 1e-9);
    }
}

TEST(Texts, PlainTextOfFormattedValues) {
    struct Case {
        const char* formatted;
        std::vector<std::u16string> lines;
    };
    // Codes that take a value, such as font, colour and height, are dropped up to their semicolon,
    // and braces vanish unless escaped. A stacked fraction becomes a/b whether written with a
    // slash or a caret, with no space put before it. A control character becomes U+FFFD, and a
    // backslash with nothing after it stays. The literal with \x01 is in two pieces because the b
    // would otherwise be read as another hex digit.
    const std::vector<Case> cases = {
        {"plain", {u"plain"}},
        {"one\\Ptwo", {u"one", u"two"}},
        {"{\\fArial|b1|i0;bold} and {\\C1;red}", {u"bold and red"}},
        {"\\H2.5x;big\\~gap", {u"big gap"}},
        {"1\\S1/2;\\Sa^b;", {u"11/2a/b"}},
        {"\\\\ \\{braces\\}", {u"\\ {braces}"}},
        {"\\Lunder\\l\\Oover\\o", {u"underover"}},
        {"a\x01" "b", {u"a\uFFFDb"}},
        {"trailing\\", {u"trailing\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formatted);
        EXPECT_EQ(geo::plainMText(zv::fromUtf8(c.formatted)), c.lines);
    }
    // Single-line text has its own codes: %%d, %%p and %%c become the degree, plus-minus and
    // diameter signs, %%% a percent sign, and the underline switch %%u disappears.
    EXPECT_EQ(geo::plainText(u"45%%d %%p0.1 %%c20 100%%% %%uunder%%u"),
              u"45\u00B0 \u00B10.1 \u230020 100% under");
    EXPECT_EQ(geo::plainText(u"tab\there"), u"tab\uFFFDhere");
}

// The texts' lines come out as plain text, split at paragraph breaks, as both the window and
// the picture show them.
TEST(Texts, MultiLineTextIsSplitIntoItsLines) {
    DrawingBuilder b;
    // A long value is split over groups, with the earlier part in 3 and the last in 1. They are
    // joined before the text is broken into lines, so the first line runs across both.
    const ObjectIndex m =
        b.entity("MTEXT", {pt(10, 0, 0), real(40, 1), text(3, "first part, "),
                           text(1, "{\\C3;second}\\Pthird")});
    auto d = b.take();
    Recorder r;
    geo::Geometry(*d).shapes(m, r);
    // The whole text arrives as one run holding two lines, not as a run for each line.
    ASSERT_EQ(r.runs.size(), 1u);
    EXPECT_EQ(r.runs[0].lines, (std::vector<std::u16string>{u"first part, second", u"third"}));
}

TEST(Styles, ColourLinetypeAndLayerResolveThroughLayersAndBlocks) {
    DrawingBuilder b;
    b.linetype("DASHED");
    b.linetype("DOTTED");
    b.layer("RED", 1, "DASHED");
    b.layer("GREEN", 3, "DOTTED");
    const ObjectIndex blk = b.block("B");
    // By block in colour and linetype, on layer 0: everything from the reference.
    b.inBlock(blk, "LINE", {integer(62, 0), text(6, "BYBLOCK"), pt(10, 0, 0), pt(11, 1, 0)});
    // By layer on layer 0: the reference's layer.
    b.inBlock(blk, "LINE", {pt(10, 0, 1), pt(11, 1, 1)});
    // On a layer of its own.
    b.inBlock(blk, "LINE", {text(8, "RED"), pt(10, 0, 2), pt(11, 1, 2)});
    // The reference's own colour 5 and DASHED differ from its layer's 3 and DOTTED, so a value
    // taken from the wrong place shows in the results.
    const ObjectIndex ref = b.entity(
        "INSERT", {text(8, "GREEN"), integer(62, 5), text(6, "DASHED"), text(2, "B"), pt(10, 0, 0)});
    // It sets everything itself, against a layer of colour 1 and DASHED, so nothing may come from
    // the layer.
    const ObjectIndex own = b.entity("LINE", {text(8, "RED"), integer(62, 2), integer(420, 0x123456),
                                              text(6, "CONTINUOUS"), pt(10, 0, 0), pt(11, 1, 0)});
    const ObjectIndex top = b.entity("LINE", {integer(62, 0), text(6, "BYBLOCK"), pt(10, 0, 0),
                                              pt(11, 1, 0)});
    auto d = b.take();
    const geo::Geometry g(*d);
    auto layerId = [&](const char16_t* name) {
        // A style names its layer by the id of the interned string, so the expected names are
        // looked up as ids before they are compared.
        return d->strings().find(name);
    };
    Recorder r;
    g.shapes(ref, r);
    ASSERT_EQ(r.styles.size(), 3u);
    struct Expect {
        int colour;
        const char16_t* linetype;
        const char16_t* layer;
    };
    // The order is that of the lines in the block. The second row is the telling one: a by-layer
    // line on layer 0 takes GREEN's colour 3 and DOTTED, not the 5 and DASHED set on the reference
    // itself.
    const Expect expected[] = {
        {5, u"DASHED", u"GREEN"},   // by block
        {3, u"DOTTED", u"GREEN"},   // by layer, the reference's layer
        {1, u"DASHED", u"RED"},     // by layer, its own
    };
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r.styles[k].colour, expected[k].colour);
        EXPECT_EQ(r.styles[k].linetype, expected[k].linetype);
        EXPECT_EQ(r.styles[k].layer, layerId(expected[k].layer));
        // -1 stands for no true colour. 0 would not do, as it is black.
        EXPECT_EQ(r.styles[k].trueColour, -1);
    }
    Recorder o;
    g.shapes(own, o);
    ASSERT_EQ(o.styles.size(), 1u);
    // The true colour does not replace the indexed one: both are reported, and whoever draws
    // chooses between them.
    EXPECT_EQ(o.styles[0].trueColour, 0x123456);
    EXPECT_EQ(o.styles[0].colour, 2);
    EXPECT_EQ(o.styles[0].linetype, u"CONTINUOUS");
    Recorder t;
    g.shapes(top, t);
    ASSERT_EQ(t.styles.size(), 1u);
    // With no reference round it there is nothing to take by-block values from, so they fall back
    // to colour 7 and CONTINUOUS.
    EXPECT_EQ(t.styles[0].colour, 7) << "by block at the top";
    EXPECT_EQ(t.styles[0].linetype, u"CONTINUOUS");
}

TEST(Styles, BlockContentsOnHiddenLayersAreLeftOut) {
    DrawingBuilder b;
    // A negative colour number switches a layer off, while flag 1 in group 70 on the next layer
    // freezes it. Either one hides what is on the layer.
    b.layer("OFF", -3);
    b.layer("FROZEN", 4, "CONTINUOUS", {integer(70, 1)});
    const ObjectIndex blk = b.block("B");
    b.inBlock(blk, "LINE", {text(8, "OFF"), pt(10, 0, 0), pt(11, 1, 0)});
    b.inBlock(blk, "LINE", {text(8, "FROZEN"), pt(10, 0, 0), pt(11, 1, 0)});
    b.inBlock(blk, "LINE", {pt(10, 0, 5), pt(11, 1, 5)});  // layer 0: follows the reference
    const ObjectIndex ref = b.entity("INSERT", {text(8, "OFF"), text(2, "B"), pt(10, 0, 0)});
    const ObjectIndex visibleRef = b.entity("INSERT", {text(2, "B"), pt(10, 0, 0)});
    auto d = b.take();
    const geo::Geometry g(*d);
    Recorder r;
    g.shapes(visibleRef, r);
    EXPECT_EQ(r.paths, 1u) << "only the line on layer 0";
    // The reference on an off layer is not drawn in the window, but has its shape.
    EXPECT_FALSE(g.drawn(ref));
    EXPECT_TRUE(g.drawn(visibleRef));
    Recorder hidden;
    // shapes() leaves out hidden contents of a block but does not ask whether the object it is
    // given is itself hidden: that is what drawn() tells. The line on layer 0 follows the
    // reference onto OFF and is still reported, so callers that draw have to ask drawn() first.
    g.shapes(ref, hidden);
    EXPECT_EQ(hidden.paths, 1u);
}

TEST(Queries, DistanceCrossingAndGrips) {
    DrawingBuilder b;
    const ObjectIndex arc =
        b.entity("ARC", {pt(10, 0, 0), real(40, 2), real(50, 0), real(51, 90)});
    const ObjectIndex ellipse = b.entity(
        "ELLIPSE", {pt(10, 10, 0), pt(11, 4, 0), real(40, 0.5), real(41, 0), real(42, 2 * kPi)});
    const ObjectIndex label = b.text({20, 0}, 1, "ABCD");
    const ObjectIndex blk = b.block("RING");
    b.inBlock(blk, "CIRCLE", {pt(10, 0, 0), real(40, 1)});
    const ObjectIndex ring = b.entity("INSERT", {text(2, "RING"), pt(10, 30, 0)});
    auto d = b.take();
    const geo::Geometry g(*d);
    struct DistanceCase {
        const char* name;
        ObjectIndex object;
        geo::Vec2 at;
        double expected;
    };
    // At (0,-2) the point lies on the full circle but outside the arc's sweep. Its nearer end is
    // (2,0), at a distance of hypot(2, 2), about 2.83, and the other end (0,2) is 4 away.
    const std::vector<DistanceCase> distances = {
        {"on the arc", arc, {std::sqrt(2.0), std::sqrt(2.0)}, 0},
        {"off the arc's sweep: to its nearer end", arc, {0, -2}, std::hypot(2, 2)},
        {"on the ellipse, far from its centre", ellipse, {14, 0}, 0},
        {"the ellipse's centre: its minor half-axis away", ellipse, {10, 0}, 2},
        {"inside the text's box", label, {21, 0.5}, 0},
        {"on the block's circle, not its insertion point", ring, {31, 0}, 0},
        {"the reference's insertion point: the circle's radius", ring, {30, 0}, 1},
    };
    for (const DistanceCase& c : distances) {
        SCOPED_TRACE(c.name);
        std::optional<double> got = g.distance(c.object, c.at);
        ASSERT_TRUE(got);
        // Looser than the 1e-9 used for the extents: a distance here need only be right to a
        // thousandth.
        EXPECT_NEAR(*got, c.expected, 1e-3);
    }
    // The nearest point of the ring is (31,0), 9 away and beyond the limit of 5, so there is no
    // value at all rather than a large one.
    EXPECT_FALSE(g.distance(ring, {40, 0}, 5).has_value()) << "farther than asked";
    struct TouchCase {
        const char* name;
        ObjectIndex object;
        geo::Box box;
        bool touches;
    };
    // Curves count by their line and texts by their whole box. The arc passes (1.414,1.414),
    // inside the first box. The third box holds (-2,0), which is on the full circle but not in the
    // sweep, and the box about the ring's centre reaches only 0.71 from it, short of the radius 1.
    const std::vector<TouchCase> touches = {
        {"through the arc", arc, {1.3, 1.3, 1.5, 1.5}, true},
        {"inside the arc's circle, off the curve", arc, {0.2, 0.2, 0.5, 0.5}, false},
        {"on the arc's missing quarters", arc, {-2.5, -0.5, -1.5, 0.5}, false},
        {"over the ellipse's edge", ellipse, {13.9, -0.1, 14.1, 0.1}, true},
        {"inside the ellipse, off the curve", ellipse, {9, -0.5, 11, 0.5}, false},
        {"the ring's centre only", ring, {29.5, -0.5, 30.5, 0.5}, false},
        {"the ring's edge", ring, {30.9, -0.1, 31.1, 0.1}, true},
        {"inside the text's box", label, {20.5, 0.2, 20.6, 0.3}, true},
    };
    for (const TouchCase& c : touches) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(g.touches(c.object, c.box), c.touches);
    }
    const std::vector<geo::Vec2> arcGrips = g.grips(arc);
    // The order matters to the lines below: centre first, then the start at (2,0), then the end at
    // (0,2).
    ASSERT_EQ(arcGrips.size(), 3u);  // centre and both ends
    EXPECT_NEAR(arcGrips[1].x, 2, 1e-12);
    EXPECT_NEAR(arcGrips[2].y, 2, 1e-12);
}

}  // namespace
