// The selection, the window and the picture read one geometry, so they agree: on the samples
// and on a drawing of every type, every point the window draws and every coordinate of the
// SVG picture lies within the object's extents, a window round those extents selects the
// object, and a crossing through any segment the window draws selects it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "gui/render.h"
#include "host/dxf/reader.h"
#include "host/geometry/geometry.h"
#include "host/host.h"
#include "host/selection/selection_sets.h"
#include "host/selection_api.h"
#include "support/drawing_builder.h"
#include "support/host_fixture.h"
#include "svg.h"

namespace {

using namespace zv::test;
using zv::host::Drawing;
using zv::host::ObjectIndex;
namespace geo = zv::host::geometry;

// Every type the geometry knows, with extrusion, nesting, arrays and alignments.
std::unique_ptr<Drawing> everyType() {
    // Entities are spread over the plan at different places, so a small crossing box in check()
    // meets few neighbours. With the extrusion (0,0,-1) flat shapes are mirrored in x: the circle
    // entered at (5,20) lies round (-5,20).
    DrawingBuilder b;
    b.layer("RED", 1);
    b.entity("LINE", {pt(10, 1, 2), pt(11, 4, 6)});
    b.entity("CIRCLE", {pt(10, 5, 5), real(40, 2)});
    b.entity("CIRCLE", {pt(10, 5, 20), real(40, 1), pt(210, 0, 0, -1)});
    // From 200 up to 20 degrees the arc runs through 270 and 0, so its lowest point (10,-3) and
    // rightmost point (13,0) lie between its ends. Extents taken from the ends alone would miss
    // both.
    b.entity("ARC", {pt(10, 10, 0), real(40, 3), real(50, 200), real(51, 20)});
    b.entity("ARC", {pt(10, 10, 10), real(40, 1), real(50, 0), real(51, 90), pt(210, 0, 0, -1)});
    b.entity("ELLIPSE", {pt(10, 20, 0), pt(11, 3, 1), real(40, 0.4), real(41, 1), real(42, 5)});
    b.entity("ELLIPSE", {pt(10, 20, 10), pt(11, 2, 0), real(40, 0.5), real(41, 0),
                         real(42, 2), pt(210, 0, 0, -1)});
    // The arc's height is the bulge times half the chord: 0.5 on the chord (0,30)-(4,30) dips to y
    // = 29. The bulge of -1 turns clockwise, so that half circle curves inwards to (2,32).
    b.entity("LWPOLYLINE", {integer(90, 3), integer(70, 1), pt(10, 0, 30), real(42, 0.5),
                            pt(10, 4, 30), real(42, -1), pt(10, 4, 34)});
    b.entity("LWPOLYLINE", {integer(90, 2), real(38, 2), pt(10, 1, 40), real(42, 1),
                            pt(10, 3, 40), pt(210, 0, 0, -1)});
    // A constant width of 0.8 makes the extents reach 0.4 past the centre line, on top of what the
    // bulge adds.
    b.entity("LWPOLYLINE", {integer(90, 3), real(43, 0.8), pt(10, 10, 40), pt(10, 14, 41),
                            real(42, 0.6), pt(10, 16, 44)});
    const ObjectIndex poly = b.entity("POLYLINE", {integer(66, 1), pt(10, 0, 0), integer(70, 1)});
    for (auto [x, y, bulge] : {std::array<double, 3>{30, 0, 0.3}, {34, 0, 0}, {34, 3, -0.7}}) {
        const GroupValue g[] = {pt(10, x, y), real(42, bulge)};
        // Each vertex is an object of its own, tied to the polyline only by its owner, so the
        // polyline has to be added first to have an index to name.
        b.drawing().setOwner(b.drawing().addObject(u"VERTEX", zv::host::Space::kModel, g), poly);
    }
    // Degree 3 with five control points takes 5 + 3 + 1 = 9 knots. The ends are clamped by four
    // equal knots, and the knot at 1 splits the curve into two spans.
    b.entity("SPLINE", {integer(71, 3), real(40, 0), real(40, 0), real(40, 0), real(40, 0),
                        real(40, 1), real(40, 2), real(40, 2), real(40, 2), real(40, 2),
                        pt(10, 40, 0), pt(10, 41, 4), pt(10, 43, -2), pt(10, 45, 3),
                        pt(10, 46, 0)});
    b.entity("SPLINE", {integer(71, 3), pt(11, 40, 10), pt(11, 42, 13), pt(11, 44, 9),
                        pt(11, 47, 12)});
    // An alignment in group 72 moves the text to its second point: this one is centred on (10,50),
    // and (0,50) plays no part in where it lies.
    b.entity("TEXT", {pt(10, 0, 50), real(40, 1.5), text(1, "centred"), integer(72, 1),
                      pt(11, 10, 50)});
    b.entity("TEXT", {pt(10, 0, 55), real(40, 1), text(1, "right"), integer(72, 2),
                      integer(73, 2), pt(11, 10, 55), real(50, 30)});
    b.entity("TEXT", {pt(10, 3, 60), real(40, 1), text(1, "from below"), pt(210, 0, 0, -1)});
    b.entity("MTEXT", {pt(10, 20, 50), real(40, 1), integer(71, 5),
                       text(1, "{\\C1;first}\\Psecond line\\Pthird")});
    b.entity("MTEXT", {pt(10, 20, 60), real(40, 1), integer(71, 9), text(1, "turned\\Ptext"),
                       pt(11, 1, 1)});
    const ObjectIndex inner = b.block("INNER");
    b.inBlock(inner, "CIRCLE", {pt(10, 0, 0), real(40, 0.5)});
    b.inBlock(inner, "TEXT", {pt(10, 0, 0), real(40, 0.3), text(1, "in"), integer(72, 4),
                              pt(11, 0, 0)});
    const ObjectIndex outer = b.block("OUTER");
    b.inBlock(outer, "LINE", {pt(10, 0, 0), pt(11, 2, 0)});
    // Scales of 2 and 1 turn the inner circle of radius 0.5 into an ellipse with half-axes 1 and
    // 0.5, repeated in a 2 by 2 array and turned by 30 degrees.
    b.inBlock(outer, "INSERT", {text(2, "INNER"), pt(10, 1, 1), real(41, 2), real(42, 1),
                                real(50, 30), integer(70, 2), integer(71, 2), real(44, 1.5),
                                real(45, 1.5)});
    // Three columns by two rows give 6 copies of OUTER, each with one line and 4 copies of INNER,
    // so one object yields 6 lines, 24 rings and 24 texts.
    b.entity("INSERT", {text(2, "OUTER"), pt(10, 30, 30), real(41, 1.5), real(42, 1.5),
                        real(50, 60), integer(70, 3), integer(71, 2), real(44, 6), real(45, 6)});
    b.entity("INSERT", {text(2, "OUTER"), pt(10, 30, 50), pt(210, 0, 0, -1)});
    // Two boundaries in one hatch: a closed polyline with a bulge, then four edges of different
    // kinds (line, arc, elliptic arc, spline) that meet at (54,10), (54,12), (50,12) and (50,10).
    // The groups are read in sequence and the counts in 91, 93, 95 and 96 must match what follows,
    // so an edit here has to keep both in step.
    b.entity("HATCH", {pt(10, 0, 0), text(2, "SOLID"), integer(70, 1), integer(71, 0),
                       integer(91, 2), integer(92, 2), integer(72, 1), integer(73, 1),
                       integer(93, 3), pt(10, 50, 0), real(42, 0.4), pt(10, 55, 0), real(42, 0),
                       pt(10, 55, 4), real(42, 0), integer(97, 0), integer(92, 1),
                       integer(93, 4), integer(72, 1), pt(10, 50, 10), pt(11, 54, 10),
                       integer(72, 2), pt(10, 54, 11), real(40, 1), real(50, 270), real(51, 90),
                       integer(73, 1), integer(72, 3), pt(10, 52, 12), pt(11, -2, 0),
                       real(40, 0.5), real(50, 0), real(51, 180), integer(73, 0),
                       integer(72, 4), integer(94, 2), integer(73, 0), integer(74, 0),
                       integer(95, 6), integer(96, 3), real(40, 0), real(40, 0), real(40, 0),
                       real(40, 1), real(40, 1), real(40, 1), pt(10, 50, 12), pt(10, 49, 11),
                       pt(10, 50, 10), integer(97, 0), integer(75, 0)});
    b.entity("SOLID", {pt(10, 60, 0), pt(11, 62, 0), pt(12, 60, 2), pt(13, 62, 3),
                       pt(210, 0, 0, -1)});
    b.entity("3DFACE", {pt(10, 60, 10), pt(11, 63, 10), pt(12, 63, 13), pt(13, 60, 12)});
    b.entity("POINT", {pt(10, 60, 20)});
    b.entity("LEADER", {pt(10, 60, 30), pt(10, 64, 32), pt(10, 66, 32)});
    const ObjectIndex dim = b.block("*D1");
    b.inBlock(dim, "LINE", {pt(10, 70, 0), pt(11, 75, 0)});
    b.inBlock(dim, "TEXT", {pt(10, 72, 0.5), real(40, 0.5), text(1, "5.00")});
    // A dimension is drawn by the block it names in group 2, so its shapes are the line and the
    // text put into *D1 above.
    b.entity("DIMENSION", {text(2, "*D1"), pt(10, 70, 0)});
    b.entity("LINE", {text(8, "RED"), pt(10, 0, -5), pt(11, 70, -5)});
    return b.take();
}

// What the window draws of one object.
struct WindowPoints : zv::gui::PieceSink {
    std::vector<zv::gui::Vec2> points;
    // Filled only by polyline(): texts and fills give points to hold against the extents, but no
    // segments to cross.
    std::vector<std::pair<zv::gui::Vec2, zv::gui::Vec2>> segments;
    void polyline(ObjectIndex, const zv::gui::Vec2* p, size_t n, bool closed,
                  zv::gui::Rgb) override {
        points.insert(points.end(), p, p + n);
        // Starting at 1 leaves a polyline of no points or one point without segments.
        for (size_t k = 1; k < n; ++k) segments.push_back({p[k - 1], p[k]});
        // With two points the closing segment would only retrace the first, so it is added from
        // three points up.
        if (closed && n > 2) segments.push_back({p[n - 1], p[0]});
    }
    void text(ObjectIndex, const zv::gui::TextPiece& t) override { points.push_back(t.at); }
    void fill(ObjectIndex, const std::vector<std::vector<zv::gui::Vec2>>& rings,
              zv::gui::Rgb) override {
        for (const auto& ring : rings) points.insert(points.end(), ring.begin(), ring.end());
    }
};

// Seventeen significant digits bring a double back unchanged when the typed text is read again, so
// the corners given to the selection are the computed ones. The longest result is 24 characters,
// well within the buffer.
std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

class Consistency : public HostFixture {
protected:
    // The objects a selection with `answer` at "Select objects:" takes.
    std::vector<ObjectIndex> select(const Drawing& d, const std::string& answer) {
        // The input is queued before the selection asks for it. The first line break ends the
        // answer, the second is an empty answer that ends the selection.
        zv::host::feedInput(answer + "\n\n");
        zv_ss ss{};
        std::vector<ObjectIndex> objects;
        // When nothing is selected the list stays empty, and the caller's search for the object
        // then fails the test.
        if (zvedSSGet(nullptr, nullptr, nullptr, nullptr, ss) == kZvNormal) {
            EXPECT_TRUE(zv::host::selection::selectionSetObjects(ss, d, objects));
            // Freed here because check() makes a new set for each window and crossing it tries.
            zvedSSFree(ss);
        }
        return objects;
    }

    void check(const Drawing& d) {
        // The boxes come from the geometry the tessellator itself holds, while the picture and the
        // selection are given no box and must arrive at the same place by their own route.
        const zv::gui::Tessellator tess(d);
        const geo::Geometry& g = tess.geometry();
        auto all = g.drawingExtents();
        ASSERT_TRUE(all);
        const double size = std::max(all->maxX - all->minX, all->maxY - all->minY);
        // Relative to the drawing's size, but never below 1e-9: a drawing 70 units across allows
        // 7e-8.
        const double tol = 1e-9 * std::max(1.0, size);

        // The picture's model-space panel, mapped back to world coordinates.
        const zvfilter::SvgPicture picture = zvfilter::svgPicture(d, {});
        geo::Box panel;
        for (ObjectIndex i : d.entities())
            if (!d.object(i).erased && d.object(i).space == zv::host::Space::kModel)
                if (auto b = g.extents(i)) panel.add(*b);
        // The panel's longer side takes 1000 picture units, inset by 20, with y pointing down. For
        // a panel 50 wide and 40 high k is 20, so the picture's (520,420) maps back to (minX + 25,
        // maxY - 20).
        const double k = 1000 / std::max(panel.maxX - panel.minX, panel.maxY - panel.minY);
        auto world = [&](double px, double py) {
            return geo::Vec2{(px - 20) / k + panel.minX, panel.maxY - (py - 20) / k};
        };
        // The picture writes its coordinates as decimal text, so 0.002 of a picture unit is
        // allowed, turned into world units by k.
        const double pictureTol = 0.002 / k + tol;

        // Objects that are hidden or have no extents are skipped, so the count is checked at the
        // end: a loop that skipped nearly everything would otherwise pass.
        size_t checked = 0;
        for (ObjectIndex i : d.entities()) {
            if (!tess.visible(i)) continue;
            const std::optional<geo::Box> box = g.extents(i);
            if (!box) continue;
            ++checked;
            char handle[24];
            std::snprintf(handle, sizeof handle, "%llX",
                          static_cast<unsigned long long>(d.object(i).handle));
            SCOPED_TRACE(std::string("object ") + handle + " " + zv::toUtf8(d.typeName(i)));
            auto inside = [&](double x, double y, double t) {
                return x >= box->minX - t && x <= box->maxX + t && y >= box->minY - t &&
                       y <= box->maxY + t;
            };
            // The window, coarse and fine.
            WindowPoints coarse, fine;
            // Pixels per unit: the whole drawing across about 1000 pixels, and the same a hundred
            // times closer, where curves break into many more chords.
            const double coarsePpu = 1000 / size, finePpu = 100000 / size;
            tess.one(i, coarse, coarsePpu);
            tess.one(i, fine, finePpu);
            for (const WindowPoints* drawn : {&coarse, &fine})
                for (const zv::gui::Vec2& p : drawn->points)
                    EXPECT_TRUE(inside(p.x, p.y, tol)) << "window point " << p.x << "," << p.y;

            // The picture's coordinates of the object.
            const std::string open = "<g data-handle=\"" + std::string(handle) + "\"";
            // The closing quote is part of the search, so handle 2A does not match the group of
            // 2AF.
            const size_t at = picture.text.find(open);
            ASSERT_NE(at, std::string::npos);
            const size_t start = picture.text.find('>', at) + 1;
            const std::string content =
                picture.text.substr(start, picture.text.find("</g>", start) - start);
            // One alternative for each way a position is written: the end of a move, line or arc
            // command, the last two numbers of a matrix, and a circle's centre. An arc's first
            // five numbers are radii, rotation and flags, not positions, so "A5 5 0 0 1 30 40"
            // gives only 30 and 40.
            static const std::regex pairs(
                "(?:[ML]|A(?:-?[0-9.]+ ){5})(-?[0-9.]+) (-?[0-9.]+)|matrix\\((?:-?[0-9.]+ ){4}"
                "(-?[0-9.]+) (-?[0-9.]+)\\)|cx=\"(-?[0-9.]+)\" cy=\"(-?[0-9.]+)\"");
            size_t coordinates = 0;
            for (auto m = std::sregex_iterator(content.begin(), content.end(), pairs);
                 m != std::sregex_iterator(); ++m) {
                // One alternative matches at a time, so two of these three groups are unset and
                // skipped.
                for (int group : {1, 3, 5}) {
                    if (!(*m)[group].matched) continue;
                    const geo::Vec2 w =
                        world(std::stod((*m)[group].str()), std::stod((*m)[group + 1].str()));
                    EXPECT_TRUE(inside(w.x, w.y, pictureTol))
                        << "picture coordinate " << w.x << "," << w.y << " in " << m->str();
                    ++coordinates;
                }
            }
            // If the picture's notation changed and the pattern found nothing, the check above
            // would pass without looking at a single coordinate.
            EXPECT_GT(coordinates, 0u) << content;

            // A window round the extents selects it.
            const double m = 1e-6 * std::max(1.0, size);
            // The corners are moved outwards a little, so that an edge lying exactly on the window
            // does not turn on rounding.
            const std::vector<ObjectIndex> windowed =
                select(d, "W " + num(box->minX - m) + "," + num(box->minY - m) + " " +
                              num(box->maxX + m) + "," + num(box->maxY + m));
            EXPECT_NE(std::find(windowed.begin(), windowed.end(), i), windowed.end());

            // A crossing of a pixel and a half about the middle of segments the window draws
            // selects it (a curve's chords stray from it by less than a pixel).
            for (auto [drawn, ppu] : {std::pair{&coarse, coarsePpu}, std::pair{&fine, finePpu}}) {
                const size_t n = drawn->segments.size();
                // A pixel and a half in world units: with a drawing 100 across, the coarse view
                // has 10 pixels per unit and e is 0.15.
                const double e = 1.5 / ppu;
                // Each segment costs a whole selection, so only a sample is tried: all of them up
                // to nine, and every second one of 12. With no segments the loop does not run.
                for (size_t s = 0; s < n; s += std::max<size_t>(1, n / 5)) {
                    const auto& [a, b] = drawn->segments[s];
                    // The middle of a chord is where it strays furthest from its arc, so this is
                    // the hardest place for the crossing to succeed.
                    const double cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
                    const std::vector<ObjectIndex> crossed =
                        select(d, "C " + num(cx - e) + "," + num(cy - e) + " " + num(cx + e) +
                                      "," + num(cy + e));
                    EXPECT_NE(std::find(crossed.begin(), crossed.end(), i), crossed.end())
                        << "segment " << a.x << "," << a.y << " " << b.x << "," << b.y;
                }
            }
        }
        EXPECT_GT(checked, 5u);
    }
};

TEST_F(Consistency, Samples) {
    for (const char* sample :
         {"sample.dxf", "sample_2000.dxf", "sample_2018.dxf", "sample_r12.dxf"}) {
        SCOPED_TRACE(sample);
        zv::host::dxf::ReadError error;
        ZvApDocument* doc =
            zv::host::openDrawingFile(std::string(ZV_SAMPLES_DIR) + "/" + sample, error);
        ASSERT_NE(doc, nullptr) << error.text();
        check(doc->drawing());
    }
}

TEST_F(Consistency, DrawingOfEveryType) {
    // The drawing is opened as a document because the selection in select() is not handed a
    // drawing: it works on what the host has open.
    ZvApDocument* doc = zv::host::openDrawing(everyType(), u"every.dxf");
    ASSERT_NE(doc, nullptr);
    check(doc->drawing());
}

}  // namespace
