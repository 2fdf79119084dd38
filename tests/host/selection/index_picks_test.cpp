// The host's picks by place (objectsInBox, objectAtPoint) ask the drawing's shared extent index
// which entities can answer: they must give exactly what a walk of every entity gives
// (objectsInBoxByScan, objectAtPointByScan), on the cases where an index goes wrong (an object
// far from the others, objects on top of one another, edits made after the index was built:
// an erase and its undo, a move, a layer frozen or thawed, a block's contents changed) and on a
// random drawing edited step by step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/drawing.h"
#include "host/geometry/extent_index.h"
#include "host/geometry/geometry.h"
#include "host/selection/selection_sets.h"
#include "support/drawing_builder.h"

namespace zv::test {
namespace {

using zv::host::Drawing;
using zv::host::kNoObject;
using zv::host::geometry::Geometry;
using zv::host::selection::objectAtPoint;
using zv::host::selection::objectAtPointByScan;
using zv::host::selection::objectsInBox;
using zv::host::selection::objectsInBoxByScan;

// Gives group `value.code` of the object the value (the first occurrence; appended when it has
// none), as an edit of one step.
void setGroup(Drawing& d, ObjectIndex object, const GroupValue& value) {
    std::vector<GroupValue> groups = d.groupValues(object);
    bool found = false;
    for (GroupValue& g : groups)
        if (g.code == value.code && !found) {
            g = value;
            found = true;
        }
    if (!found) groups.push_back(value);
    d.beginStep(u"EDIT");
    d.replaceGroups(object, groups);
    d.endStep();
}

void eraseStep(Drawing& d, ObjectIndex object) {
    d.beginStep(u"ERASE");
    d.eraseObject(object);
    d.endStep();
}

struct PointProbe {
    Point3 at;
    double pickBox;
};
struct BoxProbe {
    Point3 a, b;
    bool crossing;
};

// The index's answers against the walk of every entity, with a geometry made now (after the
// drawing's last change, as the callers make theirs).
void expectSameAsScan(const Drawing& d, const std::vector<PointProbe>& points,
                      const std::vector<BoxProbe>& boxes) {
    const Geometry shapes(d);
    for (const PointProbe& p : points) {
        SCOPED_TRACE(std::to_string(p.at.x) + "," + std::to_string(p.at.y) + " within " +
                     std::to_string(p.pickBox));
        EXPECT_EQ(objectAtPoint(shapes, p.at, p.pickBox),
                  objectAtPointByScan(shapes, p.at, p.pickBox));
    }
    for (const BoxProbe& b : boxes) {
        SCOPED_TRACE(std::to_string(b.a.x) + "," + std::to_string(b.a.y) + " " +
                     std::to_string(b.b.x) + "," + std::to_string(b.b.y) +
                     (b.crossing ? " crossing" : " window"));
        EXPECT_EQ(objectsInBox(shapes, b.a, b.b, b.crossing),
                  objectsInBoxByScan(shapes, b.a, b.b, b.crossing));
    }
}

// One case: a drawing, picks made once (so the index is built), an edit, and what the picks
// give after it.
struct Case {
    const char* name;
    // Builds the drawing; returns the objects the expectations name.
    std::function<std::vector<ObjectIndex>(DrawingBuilder&)> build;
    std::function<void(Drawing&, const std::vector<ObjectIndex>&)> edit;  // may be empty
    std::vector<PointProbe> points;
    // What each point pick gives after the edit: an index into the built objects, or -1.
    std::vector<int> hits;
    std::vector<BoxProbe> boxes;
    std::vector<std::vector<int>> taken;  // per box, indexes into the built objects
};

TEST(IndexPicks, CasesWhereAnIndexGoesWrong) {
    const auto cluster = [](DrawingBuilder& b) {
        for (int k = 0; k < 400; ++k) b.circle({k % 20 * 1.0, k / 20 * 1.0, 0}, 0.2);
    };
    const std::vector<Case> cases = {
        {"a click on an object far from all the others",
         [&](DrawingBuilder& b) {
             cluster(b);
             return std::vector<ObjectIndex>{b.circle({5000, 5000, 0}, 1)};
         },
         nullptr,
         {{{5001, 5000, 0}, 0.1}, {{4000, 4000, 0}, 0.1}, {{5000, 5000, 0}, 0.1}},
         {0, -1, -1},
         {{{4990, 4990, 0}, {5010, 5010, 0}, false}, {{5000.5, 4990, 0}, {5010, 5010, 0}, true}},
         {{0}, {0}}},
        {"overlapping objects: the nearer wins, of equally near ones the one drawn last",
         [&](DrawingBuilder& b) {
             cluster(b);
             return std::vector<ObjectIndex>{b.line({0, 30, 0}, {10, 30, 0}),
                                             b.line({0, 30, 0}, {10, 30, 0}),
                                             b.line({0, 30.05, 0}, {10, 30.05, 0})};
         },
         nullptr,
         {{{5, 30, 0}, 0.1}, {{5, 30.04, 0}, 0.1}, {{5, 29.99, 0}, 0.1}},
         {1, 2, 1},
         {{{-1, 29, 0}, {11, 31, 0}, false}, {{4, 29, 0}, {6, 30.01, 0}, true}},
         {{0, 1, 2}, {0, 1}}},
        {"an object erased after the index was built is not picked",
         [&](DrawingBuilder& b) {
             cluster(b);
             return std::vector<ObjectIndex>{b.line({100, 0, 0}, {110, 0, 0}),
                                             b.line({100, 1, 0}, {110, 1, 0})};
         },
         [](Drawing& d, const std::vector<ObjectIndex>& o) { eraseStep(d, o[0]); },
         {{{105, 0, 0}, 0.1}, {{105, 0.5, 0}, 0.6}},
         {-1, 1},
         {{{99, -1, 0}, {111, 2, 0}, false}},
         {{1}}},
        {"an erase undone brings the object back",
         [&](DrawingBuilder& b) {
             cluster(b);
             return std::vector<ObjectIndex>{b.line({100, 0, 0}, {110, 0, 0})};
         },
         [](Drawing& d, const std::vector<ObjectIndex>& o) {
             eraseStep(d, o[0]);
             // The picks in between see it gone, and the index follows it back.
             EXPECT_EQ(objectAtPoint(Geometry(d), {105, 0, 0}, 0.1), kNoObject);
             ASSERT_TRUE(d.undo());
         },
         {{{105, 0, 0}, 0.1}},
         {0},
         {{{99, -1, 0}, {111, 2, 0}, false}},
         {{0}}},
        {"an object erased before the index was built comes back with the undo",
         [&](DrawingBuilder& b) {
             cluster(b);
             const ObjectIndex line = b.line({100, 0, 0}, {110, 0, 0});
             eraseStep(b.drawing(), line);
             return std::vector<ObjectIndex>{line};
         },
         [](Drawing& d, const std::vector<ObjectIndex>&) { ASSERT_TRUE(d.undo()); },
         {{{105, 0, 0}, 0.1}},
         {0},
         {{{99, -1, 0}, {111, 2, 0}, false}},
         {{0}}},
        {"an object moved by an edit is found where it is, not where it was",
         [&](DrawingBuilder& b) {
             cluster(b);
             return std::vector<ObjectIndex>{b.circle({200, 0, 0}, 1)};
         },
         [](Drawing& d, const std::vector<ObjectIndex>& o) { setGroup(d, o[0], pt(10, -300, 0)); },
         {{{201, 0, 0}, 0.1}, {{-299, 0, 0}, 0.1}},
         {-1, 0},
         {{{198, -2, 0}, {202, 2, 0}, false}, {{-302, -2, 0}, {-298, 2, 0}, false}},
         {{}, {0}}},
        {"a layer frozen after the index was built hides its objects",
         [&](DrawingBuilder& b) {
             cluster(b);
             const ObjectIndex layer = b.layer("DOORS", 3);
             return std::vector<ObjectIndex>{layer, b.line({0, -5, 0}, {10, -5, 0}, "DOORS"),
                                             b.line({0, -6, 0}, {10, -6, 0})};
         },
         [](Drawing& d, const std::vector<ObjectIndex>& o) { setGroup(d, o[0], integer(70, 1)); },
         {{{5, -5, 0}, 0.1}, {{5, -5.6, 0}, 1}},
         {-1, 2},
         {{{-1, -7, 0}, {11, -4, 0}, false}},
         {{2}}},
        {"a layer switched off after the index was built, and on again",
         [&](DrawingBuilder& b) {
             cluster(b);
             const ObjectIndex layer = b.layer("DOORS", 3);
             return std::vector<ObjectIndex>{layer, b.line({0, -5, 0}, {10, -5, 0}, "DOORS")};
         },
         [](Drawing& d, const std::vector<ObjectIndex>& o) {
             setGroup(d, o[0], integer(62, -3));
             EXPECT_EQ(objectAtPoint(Geometry(d), {5, -5, 0}, 0.1), kNoObject);
             setGroup(d, o[0], integer(62, 3));
         },
         {{{5, -5, 0}, 0.1}},
         {1},
         {{{-1, -7, 0}, {11, -4, 0}, true}},
         {{1}}},
        {"a block's contents changed: its references are found at their new extents",
         [&](DrawingBuilder& b) {
             cluster(b);
             const ObjectIndex blk = b.block("MARK");
             const ObjectIndex inside = b.inBlock(blk, "LINE", {pt(10, 0, 0), pt(11, 1, 0)});
             return std::vector<ObjectIndex>{
                 inside, b.entity("INSERT", {text(2, "MARK"), pt(10, 300, 300, 0)})};
         },
         [](Drawing& d, const std::vector<ObjectIndex>& o) { setGroup(d, o[0], pt(11, 50, 0)); },
         {{{330, 300, 0}, 0.1}},
         {1},
         {{{299, 299, 0}, {302, 302, 0}, false}, {{299, 299, 0}, {351, 302, 0}, false}},
         {{}, {1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingBuilder b;
        const std::vector<ObjectIndex> objects = c.build(b);
        std::unique_ptr<Drawing> d = b.take();
        // The index is built by the first picks, before the edit.
        expectSameAsScan(*d, c.points, c.boxes);
        if (c.edit) c.edit(*d, objects);
        const Geometry shapes(*d);
        for (size_t k = 0; k < c.points.size(); ++k) {
            SCOPED_TRACE("point " + std::to_string(k));
            const ObjectIndex want = c.hits[k] < 0 ? kNoObject : objects[c.hits[k]];
            EXPECT_EQ(objectAtPoint(shapes, c.points[k].at, c.points[k].pickBox), want);
        }
        for (size_t k = 0; k < c.boxes.size(); ++k) {
            SCOPED_TRACE("box " + std::to_string(k));
            std::vector<ObjectIndex> want;
            for (int i : c.taken[k]) want.push_back(objects[i]);
            EXPECT_EQ(objectsInBox(shapes, c.boxes[k].a, c.boxes[k].b, c.boxes[k].crossing), want);
        }
        expectSameAsScan(*d, c.points, c.boxes);
    }
}

// A drawing of many kinds of object (lines long and short, circles, arcs, texts, points, light
// polylines, block references, objects on layers off and frozen, in paper space, erased, with
// coordinates near the largest numbers), probed at random before and after edits of every
// kind: the index's answers stay those of the walk of every entity.
TEST(IndexPicks, RandomDrawingAgreesWithAWalkOfEveryEntityThroughEdits) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> coord(0, 1000), small(0.1, 8), unit(0, 1);
    DrawingBuilder b;
    const ObjectIndex walls = b.layer("WALLS", 1);
    b.layer("OFF", -2);
    b.layer("FROZEN", 3, "CONTINUOUS", {integer(70, 1)});
    const ObjectIndex blk = b.block("DOOR");
    b.inBlock(blk, "LINE", {pt(10, 0, 0), pt(11, 2, 1)});
    b.inBlock(blk, "CIRCLE", {pt(10, 0, 0), real(40, 0.5)});
    const char* layers[] = {"0", "WALLS", "OFF", "FROZEN"};
    std::vector<ObjectIndex> all;
    for (int k = 0; k < 5000; ++k) {
        const double x = coord(rng), y = coord(rng);
        const char* layer = layers[rng() % 4];
        switch (k % 8) {
            case 0:  // long lines: boxes over much of the drawing
                all.push_back(b.entity(
                    "LINE", {text(8, layer), pt(10, x, y), pt(11, coord(rng), coord(rng))}));
                break;
            case 1:
                all.push_back(b.line({x, y, 0}, {x + small(rng), y + small(rng), 0}, layer));
                break;
            case 2:
                all.push_back(b.circle({x, y, 0}, small(rng), layer));
                break;
            case 3:
                all.push_back(
                    b.entity("ARC", {text(8, layer), pt(10, x, y), real(40, small(rng)),
                                     real(50, 360 * unit(rng)), real(51, 360 * unit(rng))}));
                break;
            case 4:
                all.push_back(b.text({x, y, 0}, small(rng) / 4, "Label", layer));
                break;
            case 5:
                all.push_back(b.entity("POINT", {text(8, layer), pt(10, x, y)}));
                break;
            case 6:
                all.push_back(
                    b.entity("LWPOLYLINE", {text(8, layer), integer(90, 3), pt(10, x, y),
                                            pt(10, x + small(rng), y), pt(10, x, y + small(rng))}));
                break;
            default:
                all.push_back(b.entity("INSERT", {text(8, layer), text(2, "DOOR"), pt(10, x, y),
                                                  real(50, 360 * unit(rng))}));
                break;
        }
    }
    // Paper space, erased from the start, and coordinates the index's tree cannot hold.
    for (int k = 0; k < 20; ++k)
        b.entity("CIRCLE", {pt(10, coord(rng), coord(rng)), real(40, 3)}, Space::kPaper);
    for (int k = 0; k < 20; ++k) b.erase(all[rng() % all.size()]);
    all.push_back(b.line({-1e300, 500, 0}, {1e300, 500.5, 0}));
    all.push_back(b.circle({1e200, 1e200, 0}, 5));
    std::unique_ptr<Drawing> d = b.take();

    auto probes = [&](std::vector<PointProbe>& points, std::vector<BoxProbe>& boxes) {
        points.clear();
        boxes.clear();
        for (int k = 0; k < 60; ++k)
            points.push_back({{coord(rng), coord(rng), 0}, std::pow(10.0, -2 + 3 * unit(rng))});
        // On an object's own defining point: a hit is likely.
        for (int k = 0; k < 30; ++k) {
            const Point3 p = d->point(*d->findTag(all[rng() % 5000], 10));
            points.push_back({p, 0.01});
        }
        for (int k = 0; k < 30; ++k) {
            const double x = coord(rng), y = coord(rng), s = std::pow(10.0, 3 * unit(rng));
            boxes.push_back({{x, y, 0}, {x + s, y - s / 2, 0}, k % 2 == 0});
        }
        boxes.push_back({{-1e301, -1e301, 0}, {1e301, 1e301, 0}, false});
        boxes.push_back({{499, 499, 0}, {501, 501, 0}, true});
    };
    std::vector<PointProbe> points;
    std::vector<BoxProbe> boxes;
    probes(points, boxes);
    {
        SCOPED_TRACE("as built");
        expectSameAsScan(*d, points, boxes);
    }
    // Each step changes the drawing and probes it again.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"erased",
         [&] {
             d->beginStep(u"ERASE");
             for (int k = 0; k < 300; ++k) d->eraseObject(all[rng() % 5000]);
             d->endStep();
         }},
        {"moved, more than the index keeps apart from its tree",
         [&] {
             d->beginStep(u"MOVE");
             for (int k = 0; k < 4500; ++k) {
                 const ObjectIndex o = all[k];
                 std::vector<GroupValue> groups = d->groupValues(o);
                 for (GroupValue& g : groups)
                     if (g.type == zv::host::ValueType::kPoint && g.code == 10) g.point.x += 37;
                 d->replaceGroups(o, groups);
             }
             d->endStep();
         }},
        {"the moves undone", [&] { ASSERT_TRUE(d->undo()); }},
        {"a layer frozen", [&] { setGroup(*d, walls, integer(70, 1)); }},
        {"the erase undone as well",
         [&] {
             ASSERT_TRUE(d->undo());
             ASSERT_TRUE(d->undo());
         }},
        {"redone", [&] { ASSERT_TRUE(d->redo()); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        probes(points, boxes);
        expectSameAsScan(*d, points, boxes);
    }
}

}  // namespace
}  // namespace zv::test
