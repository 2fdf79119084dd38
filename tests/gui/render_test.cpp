// The drawing view's geometry without a display: what each object type is drawn as, which
// objects are drawn at all and in which colour, the view transform, the raster's clipping,
// and picking by point, window and crossing.
#include "gui/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/geometry/geometry.h"
#include "host/selection/selection_sets.h"
#include "host/session.h"
#include "support/drawing_builder.h"

namespace {

using namespace zv::test;
using zv::gui::Rgb;
using zv::gui::Tessellator;
using zv::gui::TextPiece;
using zv::gui::Vec2;
using zv::host::ObjectIndex;

// Collects what each object is drawn as.
struct Recorder : zv::gui::PieceSink {
    struct Box {
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        void add(Vec2 p) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    };
    std::map<ObjectIndex, Box> boxes;
    std::map<ObjectIndex, std::vector<Rgb>> colours;
    std::map<ObjectIndex, std::vector<TextPiece>> texts;
    void polyline(ObjectIndex o, const Vec2* p, size_t n, bool, Rgb c) override {
        for (size_t k = 0; k < n; ++k) boxes[o].add(p[k]);
        colours[o].push_back(c);
    }
    void text(ObjectIndex o, const TextPiece& t) override {
        texts[o].push_back(t);
        boxes[o].add(t.at);
        colours[o].push_back(t.colour);
    }
};

constexpr double kFine = 100;  // pixels per unit: curves finely broken up

struct ShapeCase {
    const char* name;
    std::vector<GroupValue> groups;
    const char* type;
    Recorder::Box expected;
};

TEST(ViewGeometry, EachObjectTypeIsDrawnWhereItLies) {
    const std::vector<ShapeCase> cases = {
        {"line", {pt(10, 1, 2), pt(11, 4, 6)}, "LINE", {1, 2, 4, 6}},
        {"circle", {pt(10, 5, 5), real(40, 2)}, "CIRCLE", {3, 3, 7, 7}},
        {"quarter arc",
         {pt(10, 0, 0), real(40, 1), real(50, 0), real(51, 90)},
         "ARC",
         {0, 0, 1, 1}},
        {"arc over the zero angle",
         {pt(10, 0, 0), real(40, 1), real(50, 270), real(51, 90)},
         "ARC",
         {0, -1, 1, 1}},
        // A bulge of 1 is a counter-clockwise half circle: from (0,0) to (2,0) it passes
        // below the chord.
        {"polyline with a bulge",
         {integer(90, 2), pt(10, 0, 0), real(42, 1), pt(10, 2, 0)},
         "LWPOLYLINE",
         {0, -1, 2, 0}},
        {"closed polyline",
         {integer(90, 3), integer(70, 1), pt(10, 0, 0), pt(10, 3, 0), pt(10, 3, 2)},
         "LWPOLYLINE",
         {0, 0, 3, 2}},
        {"ellipse",
         {pt(10, 10, 0), pt(11, 4, 0), real(40, 0.5), real(41, 0), real(42, 6.283185307179586)},
         "ELLIPSE",
         {6, -2, 14, 2}},
        {"point", {pt(10, 7, 8)}, "POINT", {7, 8, 7, 8}},
        {"spline through its control points' hull",
         {integer(71, 1), real(40, 0), real(40, 0), real(40, 1), real(40, 1), pt(10, 0, 0),
          pt(10, 5, 5)},
         "SPLINE",
         {0, 0, 5, 5}},
        // Hatches are drawn as their boundaries, not from their elevation point (10 first).
        {"hatch with a polyline boundary",
         {pt(10, 0, 0), text(2, "SOLID"), integer(70, 1), integer(71, 0), integer(91, 1),
          integer(92, 2), integer(72, 0), integer(73, 1), integer(93, 3), pt(10, 2, 3),
          pt(10, 6, 3), pt(10, 6, 7), integer(97, 0), integer(75, 0)},
         "HATCH",
         {2, 3, 6, 7}},
        {"hatch with line and arc edges",
         {pt(10, 0, 0), text(2, "SOLID"), integer(70, 1), integer(71, 0), integer(91, 1),
          integer(92, 1), integer(93, 2), integer(72, 1), pt(10, 10, 10), pt(11, 14, 10),
          integer(72, 2), pt(10, 12, 10), real(40, 2), real(50, 0), real(51, 180), integer(73, 1),
          integer(97, 0), integer(75, 0)},
         "HATCH",
         {10, 10, 14, 12}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingBuilder b;
        ObjectIndex i = b.entity(c.type, c.groups);
        auto d = b.take();
        Tessellator t(*d);
        Recorder r;
        t.one(i, r, kFine);
        ASSERT_EQ(r.boxes.count(i), 1u);
        const Recorder::Box& got = r.boxes[i];
        const double tol = 0.01;
        EXPECT_NEAR(got.minX, c.expected.minX, tol);
        EXPECT_NEAR(got.minY, c.expected.minY, tol);
        EXPECT_NEAR(got.maxX, c.expected.maxX, tol);
        EXPECT_NEAR(got.maxY, c.expected.maxY, tol);
    }
}

TEST(ViewGeometry, BlockReferenceIsPlacedScaledAndRotated) {
    DrawingBuilder b;
    ObjectIndex blk = b.block("DOOR");
    b.inBlock(blk, "LINE", {pt(10, 0, 0), pt(11, 1, 0)});
    // Scaled by 2 and turned a quarter: the line runs from (5,5) up to (5,7).
    ObjectIndex ref =
        b.entity("INSERT", {text(2, "DOOR"), pt(10, 5, 5), real(41, 2), real(42, 2), real(50, 90)});
    auto d = b.take();
    Tessellator t(*d);
    Recorder r;
    t.all(r, kFine);
    ASSERT_EQ(r.boxes.count(ref), 1u) << "the block's line is drawn as part of the reference";
    EXPECT_NEAR(r.boxes[ref].minX, 5, 1e-9);
    EXPECT_NEAR(r.boxes[ref].maxX, 5, 1e-9);
    EXPECT_NEAR(r.boxes[ref].minY, 5, 1e-9);
    EXPECT_NEAR(r.boxes[ref].maxY, 7, 1e-9);
}

TEST(ViewGeometry, HiddenLayersErasedAndPaperSpaceObjectsAreNotDrawn) {
    DrawingBuilder b;
    b.layer("OFF", -3);
    b.layer("FROZEN", 4, "CONTINUOUS", {integer(70, 1)});
    b.layer("ON", 5);
    ObjectIndex blk = b.block("B");
    b.inBlock(blk, "LINE", {pt(10, 0, 0), pt(11, 1, 0)});  // layer 0: follows the reference
    struct Case {
        const char* name;
        ObjectIndex object;
        bool drawn;
    };
    std::vector<Case> cases = {
        {"on a layer that is on", b.line({0, 0}, {1, 1}, "ON"), true},
        {"on a layer that is off", b.line({0, 0}, {1, 1}, "OFF"), false},
        {"on a frozen layer", b.line({0, 0}, {1, 1}, "FROZEN"), false},
        {"on a layer the drawing lacks", b.line({0, 0}, {1, 1}, "NOSUCH"), true},
        {"in paper space", b.entity("LINE", {pt(10, 0, 0), pt(11, 1, 0)}, Space::kPaper), false},
        {"a reference on an off layer",
         b.entity("INSERT", {text(8, "OFF"), text(2, "B"), pt(10, 0, 0)}), false},
        {"a reference on a layer that is on",
         b.entity("INSERT", {text(8, "ON"), text(2, "B"), pt(10, 0, 0)}), true},
    };
    ObjectIndex erased = b.line({0, 0}, {1, 1}, "ON");
    b.erase(erased);
    cases.push_back({"erased", erased, false});
    auto d = b.take();
    Tessellator t(*d);
    Recorder r;
    t.all(r, kFine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.boxes.count(c.object) == 1, c.drawn);
        EXPECT_EQ(t.visible(c.object), c.drawn);
    }
}

TEST(ViewGeometry, ColoursResolveThroughLayersAndBlocks) {
    DrawingBuilder b;
    b.layer("RED", 1);
    b.layer("GREEN", 3);
    ObjectIndex blk = b.block("B");
    b.inBlock(blk, "LINE", {integer(62, 0), pt(10, 0, 0), pt(11, 1, 0)});  // by block
    ObjectIndex byBlockRef =
        b.entity("INSERT", {text(8, "GREEN"), integer(62, 5), text(2, "B"), pt(10, 0, 0)});
    ObjectIndex byBlockRefByLayer =
        b.entity("INSERT", {text(8, "GREEN"), text(2, "B"), pt(10, 0, 0)});
    struct Case {
        const char* name;
        ObjectIndex object;
        Rgb colour;
    };
    const std::vector<Case> cases = {
        {"by layer", b.line({0, 0}, {1, 0}, "RED"), 0xFF0000},
        {"own colour",
         b.entity("LINE", {text(8, "RED"), integer(62, 5), pt(10, 0, 0), pt(11, 1, 0)}), 0x0000FF},
        {"true colour over the index",
         b.entity("LINE", {text(8, "RED"), integer(62, 5), integer(420, 0x123456), pt(10, 0, 0),
                           pt(11, 1, 0)}),
         0x123456},
        {"by block: the reference's own colour", byBlockRef, 0x0000FF},
        {"by block: the reference's layer colour", byBlockRefByLayer, 0x00FF00},
        {"by block at the top: white",
         b.entity("LINE", {integer(62, 0), pt(10, 0, 0), pt(11, 1, 0)}), 0xFFFFFF},
    };
    auto d = b.take();
    Tessellator t(*d);
    Recorder r;
    t.all(r, kFine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(r.colours[c.object].empty());
        EXPECT_EQ(r.colours[c.object].front(), c.colour);
    }
}

TEST(ViewGeometry, PaletteHasTheFixedColoursAndGreys) {
    EXPECT_EQ(zv::gui::paletteColour(1), 0xFF0000u);
    EXPECT_EQ(zv::gui::paletteColour(2), 0xFFFF00u);
    EXPECT_EQ(zv::gui::paletteColour(3), 0x00FF00u);
    EXPECT_EQ(zv::gui::paletteColour(5), 0x0000FFu);
    EXPECT_EQ(zv::gui::paletteColour(10), 0xFF0000u);  // the first hue, full
    EXPECT_EQ(zv::gui::paletteColour(255), 0xFFFFFFu);
    for (int i = 250; i < 255; ++i) {
        const Rgb a = zv::gui::paletteColour(i), c = zv::gui::paletteColour(i + 1);
        EXPECT_LT(a & 0xFF, c & 0xFF) << "greys grow lighter at " << i;
        EXPECT_EQ((a >> 16) & 0xFF, a & 0xFF) << "grey " << i;
    }
    // Of one hue, the even shades are fully saturated and the odd ones paler.
    const Rgb full = zv::gui::paletteColour(12), pale = zv::gui::paletteColour(13);
    EXPECT_EQ(full & 0xFFFF, 0u) << std::hex << full;
    EXPECT_NE(pale & 0xFFFF, 0u) << std::hex << pale;
}

TEST(ViewTransformTest, RoundTripZoomAndFit) {
    zv::gui::ViewTransform v;
    v.width = 800;
    v.height = 600;
    v.fit({-10, -5}, {30, 15});
    for (Vec2 corner : {Vec2{-10, -5}, Vec2{30, 15}}) {
        const Vec2 s = v.toScreen(corner);
        EXPECT_GE(s.x, 0);
        EXPECT_LE(s.x, 800);
        EXPECT_GE(s.y, 0);
        EXPECT_LE(s.y, 600);
    }
    // Screen y grows downwards: the upper world corner is nearer the top.
    EXPECT_LT(v.toScreen({0, 15}).y, v.toScreen({0, -5}).y);
    const Vec2 before = v.toWorld(123, 456);
    v.zoomAt(123, 456, 3.5);
    const Vec2 after = v.toWorld(123, 456);
    EXPECT_NEAR(before.x, after.x, 1e-9);
    EXPECT_NEAR(before.y, after.y, 1e-9);
    const Vec2 back = v.toWorld(v.toScreen({7.25, -3.5}).x, v.toScreen({7.25, -3.5}).y);
    EXPECT_NEAR(back.x, 7.25, 1e-9);
    EXPECT_NEAR(back.y, -3.5, 1e-9);
}

TEST(RasterTest, LinesAreClippedToTheRaster) {
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        bool touches;
    };
    const std::vector<Case> cases = {
        {"inside", 2, 2, 8, 8, true},
        {"crossing from far outside", -1e9, 5, 1e9, 5, true},
        {"huge coordinates", -1e300, -1e300, 1e300, 1e300, true},
        {"the largest coordinates", -1.7e308, 5, 1.7e308, 5, true},
        {"infinite", -INFINITY, 5, 5, 5, false},
        {"wholly outside", 20, 20, 30, 30, false},
        {"not a number", std::nan(""), 1, 5, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zv::gui::Raster r(10, 10, 0);
        r.line(c.x0, c.y0, c.x1, c.y1, 0xFFFFFF);
        bool any = false;
        for (Rgb p : r.pixels()) any = any || p != 0;
        EXPECT_EQ(any, c.touches);
    }
    zv::gui::Raster r(10, 10, 0);
    r.line(0, 5, 9, 5, 0xABCDEF);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(r.at(x, 5), 0xABCDEFu) << x;
    EXPECT_EQ(r.at(5, 4), 0u);
}

TEST(RasterTest, SelectionIsDrawnHighlightedWithGrips) {
    DrawingBuilder b;
    b.layer("RED", 1);
    ObjectIndex line = b.line({0, 0}, {10, 0}, "RED");
    b.line({0, 5}, {10, 5}, "RED");
    auto d = b.take();
    Tessellator t(*d);
    zv::gui::ViewTransform v;
    v.width = 200;
    v.height = 200;
    v.fit({0, 0}, {10, 5});
    zv::gui::Raster plain(200, 200, 0), lit(200, 200, 0);
    zv::gui::renderDrawing(t, v, plain, {});
    zv::gui::renderDrawing(t, v, lit, {line});
    const Vec2 mid = v.toScreen({5, 0});
    const Vec2 other = v.toScreen({5, 5});
    const Vec2 end = v.toScreen({10, 0});
    const auto px = [](const zv::gui::Raster& r, Vec2 p) {
        return r.at(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    };
    EXPECT_EQ(px(plain, mid), 0xFF0000u);
    EXPECT_NE(px(lit, mid), 0xFF0000u) << "the selected line is highlighted";
    EXPECT_NE(px(lit, mid), 0u);
    EXPECT_EQ(px(lit, other), 0xFF0000u) << "the other line is not";
    // A grip at the end point: a filled square around it.
    const Vec2 beside{end.x + 2, end.y + 2};
    EXPECT_EQ(px(plain, beside), 0u);
    EXPECT_NE(px(lit, beside), 0u);
}

// A large selection is highlighted without grips: grips are drawn for a set of at most the
// limit's objects (a limit of 0 sets none), the highlight whatever its size.
TEST(RasterTest, GripsOnlyForASelectionWithinTheLimit) {
    DrawingBuilder b;
    b.layer("RED", 1);
    std::vector<ObjectIndex> lines;
    for (int k = 0; k < 3; ++k) lines.push_back(b.line({0, 5.0 * k}, {10, 5.0 * k}, "RED"));
    auto d = b.take();
    Tessellator t(*d);
    zv::gui::ViewTransform v;
    v.width = 200;
    v.height = 200;
    v.fit({0, 0}, {10, 10});
    const auto px = [](const zv::gui::Raster& r, Vec2 p) {
        return r.at(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    };
    struct Case {
        const char* name;
        size_t selected;
        int limit;
        bool grips;
    };
    const std::vector<Case> cases = {
        {"below the limit", 2, 3, true},
        {"at the limit", 3, 3, true},
        {"one above the limit", 3, 2, false},
        {"far above the limit", 3, 1, false},
        {"a single object at a limit of one", 1, 1, true},
        {"no limit", 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ObjectIndex> selected(lines.begin(), lines.begin() + c.selected);
        zv::gui::Raster r(200, 200, 0);
        zv::gui::renderDrawing(t, v, r, selected, zv::gui::gripsShown(selected.size(), c.limit));
        for (size_t k = 0; k < lines.size(); ++k) {
            SCOPED_TRACE(k);
            const double y = 5.0 * static_cast<double>(k);
            const bool lit = k < c.selected;
            const Vec2 mid = v.toScreen({5, y});
            // Beside each end point, off the line: a grip's square or the background.
            for (const Vec2 end : {v.toScreen({0, y}), v.toScreen({10, y})}) {
                const Vec2 beside{end.x + 2, end.y + 2};
                EXPECT_EQ(px(r, beside) != 0u, lit && c.grips);
            }
            if (lit)
                EXPECT_NE(px(r, mid), 0xFF0000u) << "highlighted";
            else
                EXPECT_EQ(px(r, mid), 0xFF0000u) << "drawn plain";
            EXPECT_NE(px(r, mid), 0u);
        }
    }
    // The host's limit starts at 100 objects.
    EXPECT_TRUE(zv::gui::gripsShown(100, zv::host::kDefaultGripObjectLimit));
    EXPECT_FALSE(zv::gui::gripsShown(101, zv::host::kDefaultGripObjectLimit));
}

TEST(RasterTest, TextsOffTheRasterAreLeftOutAndTinyOnesBecomeBaselines) {
    // World = screen in x; screen y = 100 - world y.
    zv::gui::ViewTransform v;
    v.width = 100;
    v.height = 100;
    v.centreX = 50;
    v.centreY = 50;
    v.scale = 1;
    struct Case {
        const char* name;
        double screenX, screenY, height;
        bool handedBack;
        bool baselineDrawn;
    };
    const std::vector<Case> cases = {
        {"inside", 50, 50, 10, true, false},
        {"starting left of the raster, reaching into it", -30, 50, 10, true, false},
        {"far left", -100, 50, 10, false, false},
        {"far below", 50, 200, 10, false, false},
        {"just below, its top showing", 50, 105, 10, true, false},
        {"too small to read", 50, 50, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingBuilder b;
        b.layer("RED", 1);
        b.text({c.screenX, 100 - c.screenY}, c.height, "ABCD", "RED");
        auto d = b.take();
        Tessellator t(*d);
        zv::gui::Raster r(100, 100, 0);
        const zv::gui::RenderResult result = zv::gui::renderDrawing(t, v, r, {});
        EXPECT_EQ(result.texts.size(), c.handedBack ? 1u : 0u);
        bool any = false;
        for (Rgb p : r.pixels()) any = any || p != 0;
        EXPECT_EQ(any, c.baselineDrawn);
    }
}

TEST(PickingTest, NearestWithinThePickBoxWindowAndCrossing) {
    DrawingBuilder b;
    ObjectIndex low = b.line({0, 0}, {10, 0});
    ObjectIndex high = b.line({0, 2}, {10, 2});
    ObjectIndex ring = b.circle({20, 0}, 1);
    ObjectIndex label = b.text({30, 0}, 1, "ABCD");
    auto d = b.take();
    Tessellator t(*d);
    struct PointCase {
        const char* name;
        Vec2 at;
        double radius;
        ObjectIndex hit;
    };
    const std::vector<PointCase> points = {
        {"on the lower line", {5, 0.05}, 0.1, low},
        {"nearer the upper line", {5, 1.2}, 1, high},
        {"between, out of reach", {5, 1}, 0.5, zv::host::kNoObject},
        {"on the circle, not its centre", {21, 0}, 0.1, ring},
        {"the circle's centre is empty", {20, 0}, 0.5, zv::host::kNoObject},
        {"inside the text's box", {31, 0.5}, 0.01, label},
    };
    for (const PointCase& c : points) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zv::gui::pickNearest(t, c.at, c.radius, kFine), c.hit);
    }
    struct BoxCase {
        const char* name;
        Vec2 a, b;
        bool crossing;
        std::vector<ObjectIndex> expected;
    };
    const std::vector<BoxCase> boxes = {
        {"window round both lines", {-1, -1}, {11, 3}, false, {low, high}},
        {"window round half a line takes nothing", {-1, -1}, {5, 3}, false, {}},
        {"crossing over half the lines", {-1, -1}, {5, 3}, true, {low, high}},
        {"crossing touching the circle only", {20.5, -0.5}, {22, 0.5}, true, {ring}},
        {"corners in any order", {11, 3}, {-1, -1}, false, {low, high}},
    };
    for (const BoxCase& c : boxes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zv::gui::pickInBox(t, c.a, c.b, c.crossing, kFine), c.expected);
    }
}

// Texts in the window stand where their alignment puts them, line by line: a centred or
// right-aligned text on its alignment point, a multi-line text's paragraphs as lines below one
// another from its attachment point. (The window draws each piece from the start of its
// baseline; widths are estimated at the geometry's advance per character.)
TEST(ViewGeometry, TextsStandOnTheirAlignmentPointsLineByLine) {
    const double a = zv::host::geometry::kCharAdvance;
    struct Piece {
        double x, y;
        const char16_t* text;
        int align = 0;
    };
    struct Case {
        const char* name;
        std::vector<GroupValue> groups;
        const char* type;
        std::vector<Piece> pieces;
    };
    const std::vector<Case> cases = {
        {"left text at its first point",
         {pt(10, 1, 2), real(40, 1), text(1, "AB")}, "TEXT", {{1, 2, u"AB"}}},
        {"centred text on its second point",
         {pt(10, 0, 0), real(40, 1), text(1, "ABCD"), integer(72, 1), pt(11, 10, 5)},
         "TEXT", {{10 - 2 * a, 5, u"ABCD", 1}}},
        {"right-aligned text ending at its second point",
         {pt(10, 0, 0), real(40, 2), text(1, "ABC"), integer(72, 2), pt(11, 10, 5)},
         "TEXT", {{10 - 6 * a, 5, u"ABC", 2}}},
        {"middle-centred text",
         {pt(10, 0, 0), real(40, 1), text(1, "AB"), integer(72, 4), pt(11, 10, 5)},
         "TEXT", {{10 - a, 4.5, u"AB", 1}}},
        // Top left: the first line's capitals hang from the point, the next 5/3 lower.
        {"multi-line text attached top left",
         {pt(10, 0, 10), real(40, 1), text(1, "one\\Ptwo")}, "MTEXT",
         {{0, 9, u"one"}, {0, 9 - 5.0 / 3, u"two"}}},
        {"multi-line text attached bottom right",
         {pt(10, 0, 10), real(40, 1), integer(71, 9), text(1, "{\\C1;one}\\Pthree")}, "MTEXT",
         {{-3 * a, 10 + 5.0 / 3, u"one", 2}, {-5 * a, 10, u"three", 2}}},
        {"multi-line text attached middle centre",
         {pt(10, 0, 0), real(40, 1), integer(71, 5), text(1, "ab\\Pcd")}, "MTEXT",
         {{-a, (1 + 5.0 / 3) / 2 - 1, u"ab", 1}, {-a, (1 + 5.0 / 3) / 2 - 1 - 5.0 / 3, u"cd", 1}}},
        // Seen from below the text lies mirrored at -x; the window draws it readable in the
        // same place, from the far end of its box.
        {"text seen from below",
         {pt(10, 5, 0), real(40, 1), text(1, "AB"), pt(210, 0, 0, -1)}, "TEXT",
         {{-5 - 2 * a, 0, u"AB", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingBuilder b;
        const ObjectIndex i = b.entity(c.type, c.groups);
        auto d = b.take();
        Tessellator t(*d);
        Recorder r;
        t.one(i, r, kFine);
        ASSERT_EQ(r.texts[i].size(), c.pieces.size());
        for (size_t k = 0; k < c.pieces.size(); ++k) {
            SCOPED_TRACE(k);
            const TextPiece& p = r.texts[i][k];
            EXPECT_NEAR(p.at.x, c.pieces[k].x, 1e-9);
            EXPECT_NEAR(p.at.y, c.pieces[k].y, 1e-9);
            EXPECT_EQ(p.text, c.pieces[k].text);
            EXPECT_EQ(p.align, c.pieces[k].align);
            EXPECT_NEAR(p.width, a * std::u16string_view(c.pieces[k].text).size() * p.height, 1e-9);
            EXPECT_NEAR(p.angle, 0, 1e-9) << "read from left to right";
        }
    }
}

// The window applies each object's extrusion as the selection and the picture do: seen from
// below (0,0,-1), x is mirrored.
TEST(ViewGeometry, ExtrusionIsApplied) {
    const std::vector<ShapeCase> cases = {
        {"circle", {pt(10, 5, 0), real(40, 1), pt(210, 0, 0, -1)}, "CIRCLE", {-6, -1, -4, 1}},
        {"quarter arc",
         {pt(10, 0, 0), real(40, 1), real(50, 0), real(51, 90), pt(210, 0, 0, -1)},
         "ARC",
         {-1, 0, 0, 1}},
        {"polyline",
         {integer(90, 2), pt(10, 1, 1), pt(10, 2, 3), pt(210, 0, 0, -1)},
         "LWPOLYLINE",
         {-2, 1, -1, 3}},
        {"solid",
         {pt(10, 0, 0), pt(11, 2, 0), pt(12, 0, 1), pt(210, 0, 0, -1)},
         "SOLID",
         {-2, 0, 0, 1}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingBuilder b;
        ObjectIndex i = b.entity(c.type, c.groups);
        auto d = b.take();
        Tessellator t(*d);
        Recorder r;
        t.one(i, r, kFine);
        ASSERT_EQ(r.boxes.count(i), 1u);
        const Recorder::Box& got = r.boxes[i];  // chords: within a thousandth
        EXPECT_NEAR(got.minX, c.expected.minX, 1e-3);
        EXPECT_NEAR(got.minY, c.expected.minY, 1e-3);
        EXPECT_NEAR(got.maxX, c.expected.maxX, 1e-3);
        EXPECT_NEAR(got.maxY, c.expected.maxY, 1e-3);
    }
}

// An array of references is drawn copy by copy, and a hostile number does not stop the rest.
TEST(ViewGeometry, ArraysAreDrawnAndBadObjectsLeftOut) {
    DrawingBuilder b;
    const ObjectIndex blk = b.block("DOT");
    b.inBlock(blk, "CIRCLE", {pt(10, 0, 0), real(40, 0.1)});
    const ObjectIndex grid = b.entity("INSERT", {text(2, "DOT"), pt(10, 0, 0), integer(70, 3),
                                                 integer(71, 2), real(44, 1), real(45, 1)});
    const ObjectIndex bad =
        b.entity("ELLIPSE", {pt(10, 0, 0), pt(11, 1, 0), real(40, INFINITY), real(41, 0)});
    const ObjectIndex huge =
        b.entity("ARC", {pt(10, 9, 9), real(40, 1), real(50, 1e300), real(51, 1e299)});
    auto d = b.take();
    Tessellator t(*d);
    Recorder r;
    t.all(r, kFine);
    EXPECT_EQ(r.colours[grid].size(), 6u) << "three columns, two rows";
    EXPECT_NEAR(r.boxes[grid].maxX, 2.1, 1e-2);  // chords of the last column's circles
    EXPECT_NEAR(r.boxes[grid].maxY, 1.1, 1e-2);
    EXPECT_EQ(r.boxes.count(bad), 0u);
    EXPECT_EQ(r.colours[huge].size(), 1u);
    EXPECT_EQ(t.geometry().report().badObjects, 1u);
}

// Linetypes from the drawing's table are drawn as dashes, gaps and dots along the line, in
// drawing units times the object's linetype scale; too fine to see on screen, a line is whole.
TEST(ViewGeometry, LinetypesAreDrawnAsTheirDashes) {
    struct Case {
        const char* name;
        std::vector<GroupValue> pattern;  // of the LTYPE record
        double scale;                     // the line's group 48
        double pixelsPerUnit;
        std::vector<std::pair<double, double>> dashes;  // x from, x to of each piece
    };
    const std::vector<Case> cases = {
        {"dashed", {real(49, 0.5), real(49, -0.25)}, 1, kFine,
         {{0, 0.5}, {0.75, 1.25}, {1.5, 2}, {2.25, 2.75}}},
        {"dashed at linetype scale 2", {real(49, 0.5), real(49, -0.25)}, 2, kFine,
         {{0, 1}, {1.5, 2.5}}},
        {"dash and dot", {real(49, 1), real(49, -0.5), real(49, 0), real(49, -0.5)}, 1, kFine,
         {{0, 1}, {1.5, 1.5}, {2, 3}}},
        {"too fine to see", {real(49, 0.5), real(49, -0.25)}, 1, 1, {{0, 3}}},
        {"no pattern: continuous", {}, 1, kFine, {{0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingBuilder b;
        std::vector<GroupValue> record = {text(2, "PATTERN"), integer(70, 0),
                                          integer(73, static_cast<int>(c.pattern.size()))};
        record.insert(record.end(), c.pattern.begin(), c.pattern.end());
        b.drawing().addTableRecord(zv::host::TableKind::kLinetype, record);
        const ObjectIndex line = b.entity(
            "LINE", {text(6, "PATTERN"), real(48, c.scale), pt(10, 0, 0), pt(11, 3, 0)});
        auto d = b.take();
        Tessellator t(*d);
        struct Dashes : zv::gui::PieceSink {
            std::vector<std::pair<double, double>> got;
            void polyline(ObjectIndex, const Vec2* p, size_t n, bool, Rgb) override {
                got.push_back({p[0].x, p[n - 1].x});
            }
            void text(ObjectIndex, const TextPiece&) override {}
        } r;
        t.one(line, r, c.pixelsPerUnit);
        ASSERT_EQ(r.got.size(), c.dashes.size());
        for (size_t k = 0; k < c.dashes.size(); ++k) {
            EXPECT_NEAR(r.got[k].first, c.dashes[k].first, 1e-9) << k;
            EXPECT_NEAR(r.got[k].second, c.dashes[k].second, 1e-9) << k;
        }
    }
}

// Solid hatches and solids are filled; a hatch's island stays open; a hatch of a pattern is
// drawn as its outline only.
TEST(RasterTest, SolidAreasAreFilledAndIslandsStayOpen) {
    auto square = [](double x0, double y0, double x1, double y1) {
        return std::vector<GroupValue>{integer(72, 0), integer(73, 1), integer(93, 4),
                                       pt(10, x0, y0),  pt(10, x1, y0),  pt(10, x1, y1),
                                       pt(10, x0, y1),  integer(97, 0)};
    };
    DrawingBuilder b;
    b.layer("RED", 1);
    // An outer square of 0..10 with an island of 4..6, as a polyline path and an edge path.
    std::vector<GroupValue> hatch = {text(8, "RED"), pt(10, 0, 0), text(2, "SOLID"),
                                     integer(70, 1), integer(71, 0), integer(91, 2),
                                     integer(92, 3)};
    for (const GroupValue& g : square(0, 0, 10, 10)) hatch.push_back(g);
    for (const GroupValue& g :
         {integer(92, 16), integer(93, 4), integer(72, 1), pt(10, 4, 4), pt(11, 6, 4),
          integer(72, 1), pt(10, 6, 4), pt(11, 6, 6), integer(72, 1), pt(10, 6, 6),
          pt(11, 4, 6), integer(72, 1), pt(10, 4, 6), pt(11, 4, 4), integer(97, 0)})
        hatch.push_back(g);
    hatch.push_back(integer(75, 0));
    b.entity("HATCH", hatch);
    std::vector<GroupValue> pattern = {text(8, "RED"), pt(10, 0, 0), text(2, "ANSI31"),
                                       integer(70, 0), integer(71, 0), integer(91, 1),
                                       integer(92, 3)};
    for (const GroupValue& g : square(20, 0, 30, 10)) pattern.push_back(g);
    b.entity("HATCH", pattern);
    b.entity("SOLID", {text(8, "RED"), pt(10, 40, 0), pt(11, 50, 0), pt(12, 40, 10),
                       pt(13, 50, 10)});
    auto d = b.take();
    Tessellator t(*d);
    zv::gui::ViewTransform v;
    v.width = 500;
    v.height = 100;
    v.centreX = 25;
    v.centreY = 5;
    v.scale = 10;
    zv::gui::Raster r(500, 100, 0);
    zv::gui::renderDrawing(t, v, r, {});
    struct Probe {
        const char* name;
        Vec2 at;
        bool filled;
    };
    const std::vector<Probe> probes = {
        {"inside the solid hatch", {2, 2}, true},
        {"in its island", {5, 5}, false},
        {"inside the pattern hatch", {25, 5}, false},
        {"inside the solid", {45, 5}, true},
        {"between them", {15, 5}, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        const Vec2 s = v.toScreen(p.at);
        EXPECT_EQ(r.at(static_cast<int>(s.x), static_cast<int>(s.y)), p.filled ? 0xFF0000u : 0u);
    }
}

// A wide polyline is drawn as bands of its width; thinner than a pixel and a half, a line.
TEST(RasterTest, WidePolylinesAreDrawnAsBands) {
    DrawingBuilder b;
    b.layer("RED", 1);
    b.entity("LWPOLYLINE", {text(8, "RED"), integer(90, 3), real(43, 2), pt(10, 0, 0),
                            pt(10, 10, 0), pt(10, 10, 10)});
    auto d = b.take();
    Tessellator t(*d);
    zv::gui::ViewTransform v;
    v.width = 200;
    v.height = 200;
    v.centreX = 5;
    v.centreY = 5;
    v.scale = 10;
    zv::gui::Raster r(200, 200, 0);
    zv::gui::renderDrawing(t, v, r, {});
    struct Probe {
        const char* name;
        Vec2 at;
        bool drawn;
    };
    const std::vector<Probe> probes = {
        {"on the first segment", {5, 0}, true},
        {"within half the width of it", {5, 0.8}, true},
        {"past half the width", {5, 1.3}, false},
        {"within half the width of the second", {9.2, 5}, true},
        {"inside the corner, away from both", {5, 5}, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        const Vec2 s = v.toScreen(p.at);
        EXPECT_EQ(r.at(static_cast<int>(s.x), static_cast<int>(s.y)), p.drawn ? 0xFF0000u : 0u);
    }
    // Zoomed far out the band is thinner than a pixel: only its centre line is drawn.
    struct Fills : zv::gui::PieceSink {
        size_t fills = 0, lines = 0;
        void polyline(ObjectIndex, const Vec2*, size_t, bool, Rgb) override { ++lines; }
        void text(ObjectIndex, const TextPiece&) override {}
        void fill(ObjectIndex, const std::vector<std::vector<Vec2>>&, Rgb) override { ++fills; }
    } near, far;
    t.all(near, 10);
    t.all(far, 0.5);
    EXPECT_EQ(near.fills, 2u);
    EXPECT_EQ(far.fills, 0u);
    EXPECT_EQ(far.lines, 1u);
}

// A raster drawn in strips (as the picture is, one strip a thread) has exactly the pixels of
// the raster drawn whole: lines steep and shallow, thick and thin, reaching far outside, a
// single pixel, and filled areas and rectangles across the strips' edges.
TEST(RasterTest, StripsDrawExactlyWhatTheWholeRasterDraws) {
    struct Line {
        double x0, y0, x1, y1;
        bool thick;
    };
    const std::vector<Line> lines = {
        {3, 2, 95, 57, false},
        {3, 2, 95, 57, true},
        {10, 0.4, 90, 79.6, false},
        {50, -500, 51, 900, false},
        {-1e9, 3, 1e9, 77, false},
        {0.5, 40.5, 99.5, 40.5, true},
        {20, 10, 20, 70, true},
        {33.3, 33.3, 33.3, 33.3, false},
        {-1e300, -1e300, 1e300, 1e300, false},
        {99, 0, 0, 79, false},
        {-3, 85, 110, -6, true},
        {12.25, 19.5, 80.75, 21.5, false},
    };
    const std::vector<std::vector<Vec2>> ring = {{{5, 5}, {90, 12}, {60, 75}, {8, 60}},
                                                 {{30, 30}, {50, 32}, {42, 48}}};
    auto draw = [&](zv::gui::Raster& r) {
        Rgb colour = 0x100000;
        for (const Line& l : lines) r.line(l.x0, l.y0, l.x1, l.y1, colour += 0x010101, l.thick);
        r.fillPolygon(ring, 0x00FF00);
        r.fillRect(-5, 17, 44, 23, 0x0000FF);
        r.frameRect(60, 30, 95, 45, 0xFFFF00);
        for (const Line& l : lines) r.line(l.x1, l.y0, l.x0, l.y1, 0xABCDEF, l.thick);
    };
    zv::gui::Raster whole(100, 80, 0);
    draw(whole);
    for (int rows : {1, 2, 3, 7, 16, 80}) {
        SCOPED_TRACE(rows);
        zv::gui::Raster striped(100, 80, 0);
        for (int top = 0; top < 80; top += rows) {
            zv::gui::Raster strip(striped, top, top + rows - 1);
            draw(strip);
        }
        EXPECT_EQ(striped.pixels(), whole.pixels());
    }
}

// A drawing of every kind of piece (long lines across the whole view, short ones, circles,
// dashed lines, a solid hatch, points, texts large enough to read and too small, highlighted
// objects with grips): the picture and the texts handed back are the same whatever the
// number of threads it is drawn on, seen whole and zoomed in off its centre.
TEST(RasterTest, PictureIsTheSameOnAnyNumberOfThreads) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(0, 100), small(0.2, 4);
    DrawingBuilder b;
    b.layer("RED", 1);
    b.layer("GREEN", 3);
    b.drawing().addTableRecord(
        zv::host::TableKind::kLinetype,
        std::vector<GroupValue>{text(2, "DASHED"), integer(70, 0), integer(73, 2), real(49, 1.5),
                                real(49, -0.75)});
    std::vector<ObjectIndex> lit;
    for (int k = 0; k < 600; ++k) {
        const double x = coord(rng), y = coord(rng);
        const char* layer = k % 2 == 0 ? "RED" : "GREEN";
        ObjectIndex o;
        switch (k % 6) {
            case 0:
                o = b.line({x, y, 0}, {coord(rng), coord(rng), 0}, layer);
                break;
            case 1:
                o = b.entity("LINE", {text(8, layer), text(6, "DASHED"), pt(10, x, y),
                                      pt(11, coord(rng), coord(rng))});
                break;
            case 2:
                o = b.circle({x, y, 0}, small(rng), layer);
                break;
            case 3:
                o = b.text({x, y, 0}, small(rng), "Room", layer);
                break;
            case 4:
                o = b.entity("POINT", {text(8, layer), pt(10, x, y)});
                break;
            default:
                o = b.entity("HATCH",
                             {text(8, layer), pt(10, 0, 0), text(2, "SOLID"), integer(70, 1),
                              integer(71, 0), integer(91, 1), integer(92, 3), integer(72, 0),
                              integer(73, 1), integer(93, 3), pt(10, x, y), pt(10, x + 3, y),
                              pt(10, x, y + 2), integer(97, 0), integer(75, 0)});
                break;
        }
        if (k % 97 == 0) lit.push_back(o);
    }
    auto d = b.take();
    Tessellator t(*d);
    zv::gui::ViewTransform whole;
    whole.width = 320;
    whole.height = 200;
    whole.fit({0, 0}, {100, 100});
    zv::gui::ViewTransform close = whole;
    close.zoomAt(90, 60, 5);
    for (const zv::gui::ViewTransform& v : {whole, close}) {
        zv::gui::Raster one(v.width, v.height, 0);
        const zv::gui::RenderResult first = zv::gui::renderDrawing(t, v, one, lit, true, 1);
        EXPECT_FALSE(first.texts.empty());
        for (size_t threads : {2, 3, 8, 16}) {
            SCOPED_TRACE(threads);
            zv::gui::Raster many(v.width, v.height, 0);
            const zv::gui::RenderResult r = zv::gui::renderDrawing(t, v, many, lit, true, threads);
            EXPECT_EQ(many.pixels(), one.pixels());
            ASSERT_EQ(r.texts.size(), first.texts.size());
            for (size_t k = 0; k < r.texts.size(); ++k) {
                EXPECT_EQ(r.texts[k].text, first.texts[k].text);
                EXPECT_EQ(r.texts[k].at.x, first.texts[k].at.x);
                EXPECT_EQ(r.texts[k].at.y, first.texts[k].at.y);
            }
        }
    }
}

// Objects of every kind the picture records (long lines across every strip, steep and
// shallow, circles, objects smaller than a pixel drawn as their box, solid hatches, points,
// texts too small to read), each in a colour of its own and overlapping one another: every
// pixel of the picture has the colour of the last object, in drawing order, that draws it
// alone, and the background where none does; on one thread and on several (so in one strip
// and in many), seen whole and close up off the centre.
TEST(RasterTest, EachPixelIsTheLastObjectThatDrawsIt) {
    struct Spec {
        int kind;
        double x, y, a, b;
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(0, 100), size(0.05, 6);
    std::vector<Spec> specs;
    for (int k = 0; k < 240; ++k)
        specs.push_back({k % 6, coord(rng), coord(rng), k % 6 == 0 ? coord(rng) : size(rng),
                         k % 6 == 0 ? coord(rng) : size(rng)});
    auto build = [&](int only) {
        DrawingBuilder b;
        for (int k = 0; k < static_cast<int>(specs.size()); ++k) {
            if (only >= 0 && k != only) continue;
            const Spec& s = specs[static_cast<size_t>(k)];
            const GroupValue colour = integer(62, k % 254 + 1);
            switch (s.kind) {
                case 0:  // long, any slope
                    b.entity("LINE", {colour, pt(10, s.x, s.y), pt(11, s.a, s.b)});
                    break;
                case 1:  // steep or shallow, short
                    b.entity("LINE", {colour, pt(10, s.x, s.y), pt(11, s.x + s.a, s.y - 3 * s.b)});
                    break;
                case 2:  // large enough to be walked, or a dot
                    b.entity("CIRCLE", {colour, pt(10, s.x, s.y), real(40, s.a / 2)});
                    break;
                case 3:
                    b.entity("HATCH",
                             {colour, pt(10, 0, 0), text(2, "SOLID"), integer(70, 1),
                              integer(71, 0), integer(91, 1), integer(92, 3), integer(72, 0),
                              integer(73, 1), integer(93, 3), pt(10, s.x, s.y),
                              pt(10, s.x + 4 * s.a, s.y), pt(10, s.x, s.y + 4 * s.b),
                              integer(97, 0), integer(75, 0)});
                    break;
                case 4:
                    b.entity("POINT", {colour, pt(10, s.x, s.y)});
                    break;
                default:
                    b.entity("TEXT", {colour, pt(10, s.x, s.y), real(40, 0.4), text(1, "note")});
                    break;
            }
        }
        return b.take();
    };
    constexpr Rgb kBackground = 0x010203;
    auto d = build(-1);
    Tessellator t(*d);
    zv::gui::ViewTransform whole;
    whole.width = 240;
    whole.height = 170;
    whole.fit({0, 0}, {100, 100});
    zv::gui::ViewTransform close = whole;
    close.zoomAt(70, 50, 6);
    for (const zv::gui::ViewTransform& v : {whole, close}) {
        std::vector<Rgb> want(static_cast<size_t>(v.width) * v.height, kBackground);
        for (int k = 0; k < static_cast<int>(specs.size()); ++k) {
            auto alone = build(k);
            Tessellator one(*alone);
            zv::gui::Raster r(v.width, v.height, kBackground);
            const zv::gui::RenderResult result = zv::gui::renderDrawing(one, v, r, {}, true, 1);
            ASSERT_TRUE(result.texts.empty()) << "only texts too small to read";
            for (size_t q = 0; q < want.size(); ++q)
                if (r.pixels()[q] != kBackground) want[q] = r.pixels()[q];
        }
        for (size_t threads : {1, 3, 16}) {
            SCOPED_TRACE(threads);
            zv::gui::Raster got(v.width, v.height, kBackground);
            zv::gui::renderDrawing(t, v, got, {}, true, threads);
            size_t wrong = 0;
            for (size_t q = 0; q < want.size(); ++q) wrong += got.pixels()[q] != want[q] ? 1 : 0;
            EXPECT_EQ(wrong, 0u) << "of " << want.size() << " pixels";
        }
    }
}

// What a picture records is kept for the next one (its memory reused): pictures drawn one
// after another with one tessellator, through views that hold more and fewer objects, on
// rasters of other sizes (other strips) and other numbers of threads, with and without a
// highlighted set, are those a new tessellator draws of each.
TEST(RasterTest, APictureIsTheSameAfterAnyPictureBefore) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(0, 100), small(0.1, 3);
    DrawingBuilder b;
    std::vector<ObjectIndex> lit;
    for (int k = 0; k < 3000; ++k) {
        const double x = coord(rng), y = coord(rng);
        ObjectIndex o;
        if (k % 4 == 0)
            o = b.line({x, y, 0}, {coord(rng), coord(rng), 0});
        else if (k % 4 == 1)
            o = b.circle({x, y, 0}, small(rng));
        else if (k % 4 == 2)
            o = b.entity("HATCH", {pt(10, 0, 0), text(2, "SOLID"), integer(70, 1),
                                   integer(71, 0), integer(91, 1), integer(92, 3),
                                   integer(72, 0), integer(73, 1), integer(93, 3), pt(10, x, y),
                                   pt(10, x + 2, y), pt(10, x, y + 1), integer(97, 0),
                                   integer(75, 0)});
        else
            o = b.text({x, y, 0}, small(rng), "label");
        if (k % 211 == 0) lit.push_back(o);
    }
    auto d = b.take();
    Tessellator kept(*d);
    struct Picture {
        int width, height;
        double zoom;
        size_t threads;
        bool highlighted;
    };
    const std::vector<Picture> pictures = {
        {300, 200, 1, 0, false},  {300, 200, 8, 4, true},  {97, 311, 1, 2, false},
        {300, 200, 30, 16, true}, {640, 40, 2, 3, false},  {300, 200, 1, 1, true},
        {17, 13, 1, 0, false},    {300, 200, 3, 5, false},
    };
    for (size_t n = 0; n < pictures.size(); ++n) {
        const Picture& p = pictures[n];
        SCOPED_TRACE(n);
        zv::gui::ViewTransform v;
        v.width = p.width;
        v.height = p.height;
        v.fit({0, 0}, {100, 100});
        v.zoomAt(p.width * 0.3, p.height * 0.6, p.zoom);
        const std::vector<ObjectIndex> set = p.highlighted ? lit : std::vector<ObjectIndex>{};
        zv::gui::Raster after(p.width, p.height, 0);
        const zv::gui::RenderResult a = zv::gui::renderDrawing(kept, v, after, set, true, p.threads);
        Tessellator fresh(*d);
        zv::gui::Raster alone(p.width, p.height, 0);
        const zv::gui::RenderResult f = zv::gui::renderDrawing(fresh, v, alone, set, true, p.threads);
        EXPECT_EQ(after.pixels(), alone.pixels());
        EXPECT_EQ(a.pieces, f.pieces);
        ASSERT_EQ(a.texts.size(), f.texts.size());
        for (size_t k = 0; k < a.texts.size(); ++k) {
            EXPECT_EQ(a.texts[k].text, f.texts[k].text);
            EXPECT_EQ(a.texts[k].at.x, f.texts[k].at.x);
        }
    }
}

// However far out the view is, nothing is left out: an object smaller than a pixel is drawn
// as the pixel of its box in its own colour (highlighted when selected), a point as its mark,
// an object on a layer that is off not at all.
TEST(RasterTest, ObjectsSmallerThanAPixelAreStillDrawn) {
    DrawingBuilder b;
    b.layer("RED", 1);
    b.layer("BLUE", 5);
    b.layer("OFF", -3);
    b.line({0, 0, 0}, {1000, 0, 0});  // the drawing's size: a thousand units
    b.line({0, 1000, 0}, {1000, 1000, 0});
    struct Case {
        const char* name;
        ObjectIndex object;
        Vec2 at;
        bool selected;
        Rgb colour;    // at its place; 0: nothing drawn there
        Vec2 markEnd;  // another pixel that must show it (a point's mark), or {0,0}
    };
    const std::vector<Case> cases = {
        {"a tiny circle", b.circle({250, 400, 0}, 1e-3, "RED"), {250, 400}, false, 0xFF0000, {}},
        {"a tiny text", b.text({700, 300, 0}, 0.01, "a", "BLUE"), {700, 300}, false, 0x0000FF, {}},
        {"a tiny selected circle",
         b.circle({600, 700, 0}, 1e-3, "RED"),
         {600, 700},
         true,
         0x3399FF,
         {}},
        {"a point, as its mark",
         b.entity("POINT", {text(8, "BLUE"), pt(10, 400, 800)}),
         {400, 800},
         false,
         0x0000FF,
         {2, 0}},
        {"a tiny circle on a layer that is off",
         b.circle({800, 800, 0}, 1e-3, "OFF"),
         {800, 800},
         false,
         0,
         {}},
    };
    auto d = b.take();
    Tessellator t(*d);
    zv::gui::ViewTransform v;
    v.width = 100;
    v.height = 100;
    v.fit({0, 0}, {1000, 1000});
    std::vector<ObjectIndex> selected;
    for (const Case& c : cases)
        if (c.selected) selected.push_back(c.object);
    zv::gui::Raster r(100, 100, 0);
    zv::gui::renderDrawing(t, v, r, selected, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2 s = v.toScreen(c.at);
        const int x = static_cast<int>(std::lround(s.x)), y = static_cast<int>(std::lround(s.y));
        EXPECT_EQ(r.at(x, y), c.colour);
        if (c.markEnd.x != 0) {
            EXPECT_EQ(r.at(x + static_cast<int>(c.markEnd.x), y), c.colour) << "its mark";
        }
    }
}

// A long dashed line seen close up, far along its length: only the dashes that show are made,
// and they stand where the whole line's pattern puts them.
TEST(ViewGeometry, DashesOfALongLineSeenCloseUpStandWhereThePatternPutsThem) {
    DrawingBuilder b;
    b.drawing().addTableRecord(
        zv::host::TableKind::kLinetype,
        std::vector<GroupValue>{text(2, "DOTTY"), integer(70, 0), integer(73, 4), real(49, 0.7),
                                real(49, -0.3), real(49, 0), real(49, -0.45)});
    b.layer("RED", 1);
    b.entity("LINE", {text(8, "RED"), text(6, "DOTTY"), pt(10, 0, 0.25), pt(11, 60000, 0.25)});
    b.entity("LINE",
             {text(8, "RED"), text(6, "DOTTY"), pt(10, 41234.5, -30000), pt(11, 41234.5, 30000)});
    auto d = b.take();
    Tessellator t(*d);
    zv::gui::ViewTransform v;
    v.width = 300;
    v.height = 120;
    v.centreX = 41234.77;
    v.centreY = 0.1;
    v.scale = 40;
    zv::gui::Raster drawn(v.width, v.height, 0);
    zv::gui::renderDrawing(t, v, drawn, {}, false);
    // The same pieces from a walk of the whole lines, drawn one by one.
    struct Whole : zv::gui::PieceSink {
        const zv::gui::ViewTransform& view;
        zv::gui::Raster raster;
        size_t pieces = 0;
        explicit Whole(const zv::gui::ViewTransform& v) : view(v), raster(v.width, v.height, 0) {}
        void polyline(ObjectIndex, const Vec2* p, size_t n, bool, Rgb c) override {
            ++pieces;
            for (size_t k = 1; k < n; ++k) {
                const Vec2 a = view.toScreen(p[k - 1]), e = view.toScreen(p[k]);
                raster.line(a.x, a.y, e.x, e.y, c);
            }
        }
        void text(ObjectIndex, const TextPiece&) override {}
    } whole(v);
    t.all(whole, v.scale);
    EXPECT_GT(whole.pieces, 100000u) << "the whole lines are tens of thousands of dashes";
    size_t lit = 0;
    for (Rgb p : drawn.pixels()) lit += p != 0 ? 1 : 0;
    EXPECT_GT(lit, 100u);
    EXPECT_EQ(drawn.pixels(), whole.raster.pixels());
}

// The tessellator learns of changes made to the drawing after it was made from the extent
// index it shares with the host's picks, even when a pick refreshed that index first: an
// erase, a layer frozen; without a change it says so.
TEST(ViewGeometry, RefreshSeesEditsMadeSinceTheTessellatorLooked) {
    DrawingBuilder b;
    const ObjectIndex layer = b.layer("RED", 1);
    const ObjectIndex gone = b.line({0, 0, 0}, {10, 0, 0}, "RED");
    const ObjectIndex frozen = b.line({0, 5, 0}, {10, 5, 0}, "RED");
    b.line({0, 10, 0}, {10, 10, 0});
    auto d = b.take();
    Tessellator t(*d);
    zv::gui::ViewTransform v;
    v.width = 100;
    v.height = 100;
    v.fit({0, 0}, {10, 10});
    auto red = [&](double y) {
        zv::gui::Raster r(100, 100, 0);
        zv::gui::renderDrawing(t, v, r, {});
        const Vec2 s = v.toScreen({5, y});
        return r.at(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y))) ==
               0xFF0000u;
    };
    EXPECT_FALSE(t.refresh());
    EXPECT_TRUE(red(0));
    d->beginStep(u"ERASE");
    d->eraseObject(gone);
    d->endStep();
    // A pick through the host brings the shared index up to date first.
    EXPECT_EQ(zv::host::selection::objectAtPoint(zv::host::geometry::Geometry(*d), {5, 0, 0}, 0.1),
              zv::host::kNoObject);
    EXPECT_TRUE(t.refresh());
    EXPECT_FALSE(t.refresh());
    EXPECT_FALSE(red(0));
    EXPECT_TRUE(red(5));
    std::vector<GroupValue> groups = d->groupValues(layer);
    groups.push_back(integer(70, 1));
    d->beginStep(u"FREEZE");
    d->replaceGroups(layer, groups);
    d->endStep();
    EXPECT_TRUE(t.refresh());
    EXPECT_FALSE(t.visible(frozen));
    EXPECT_FALSE(red(5));
    ASSERT_TRUE(d->undo());
    ASSERT_TRUE(d->undo());
    EXPECT_TRUE(t.refresh());
    EXPECT_TRUE(t.visible(frozen));
    EXPECT_TRUE(red(0));
    EXPECT_TRUE(red(5));
}

}  // namespace
