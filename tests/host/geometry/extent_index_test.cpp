// The extent index on its own: its boxes are the geometry's extents, a query names every
// entity whose box overlaps it (boxes of every size, coordinates near the largest numbers and
// the smallest, queries that are infinite or not numbers), and a refresh tells what changed
// and how much: an entity, or the layers and blocks every entity depends on.
#include "host/geometry/extent_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/drawing_builder.h"

namespace zv::test {
namespace {

using zv::host::Drawing;
using zv::host::geometry::Box;
using zv::host::geometry::ExtentIndex;
using zv::host::geometry::Geometry;

// The positions a query must name: every entity with a box widened by its reach and the margin
// that overlaps the query.
std::vector<uint32_t> mustName(const ExtentIndex& index, const Box& q, double margin) {
    std::vector<uint32_t> out;
    for (uint32_t p = 0; p < index.size(); ++p) {
        const Box& b = index.box(p);
        if (b.empty()) continue;
        const double r = index.reach(p) + margin;
        if (b.minX - r <= q.maxX && b.maxX + r >= q.minX && b.minY - r <= q.maxY &&
            b.maxY + r >= q.minY)
            out.push_back(p);
    }
    return out;
}

TEST(ExtentIndex, BoxesAreTheExtentsAndQueriesNameEveryOverlap) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> unit(0, 1);
    DrawingBuilder b;
    // Sizes from a millionth to the whole drawing, places over six orders of magnitude.
    for (int k = 0; k < 3000; ++k) {
        const double x = std::pow(10.0, 6 * unit(rng)) * (unit(rng) < 0.5 ? -1 : 1);
        const double y = std::pow(10.0, 6 * unit(rng)) * (unit(rng) < 0.5 ? -1 : 1);
        const double size = std::pow(10.0, -6 + 12 * unit(rng));
        if (k % 3 == 0)
            b.circle({x, y, 0}, size);
        else if (k % 3 == 1)
            b.line({x, y, 0}, {x + size, y - size / 3, 0});
        else
            b.text({x, y, 0}, size, "Text");
    }
    b.line({-1.7e308, 0, 0}, {1.7e308, 1, 0});
    b.circle({1e-300, -1e-300, 0}, 1e-300);
    b.entity("POINT", {pt(10, 5e307, -5e307)});
    b.circle({0, 0, 0}, 1, "0");
    b.entity("CIRCLE", {pt(10, 3, 3), real(40, 1)}, Space::kPaper);
    const ObjectIndex erased = b.circle({7, 7, 0}, 1);
    b.erase(erased);
    auto d = b.take();
    const ExtentIndex index(*d);
    const Geometry g(*d);
    ASSERT_EQ(index.size(), d->entities().size());
    for (uint32_t p = 0; p < index.size(); ++p) {
        const ObjectIndex i = index.object(p);
        SCOPED_TRACE(p);
        EXPECT_EQ(index.position(i), p);
        const std::optional<Box> e = g.extents(i);
        const bool model = d->object(i).space == Space::kModel && !d->object(i).erased;
        if (!model || !e) {
            EXPECT_TRUE(index.box(p).empty()) << "only model space is kept";
            continue;
        }
        EXPECT_EQ(index.box(p).minX, e->minX);
        EXPECT_EQ(index.box(p).minY, e->minY);
        EXPECT_EQ(index.box(p).maxX, e->maxX);
        EXPECT_EQ(index.box(p).maxY, e->maxY);
        EXPECT_EQ(index.drawn(p), g.drawn(i));
    }
    struct Query {
        Box box;
        double margin;
    };
    std::vector<Query> queries;
    for (int k = 0; k < 200; ++k) {
        const double x = std::pow(10.0, 6 * unit(rng)) * (unit(rng) < 0.5 ? -1 : 1);
        const double y = std::pow(10.0, 6 * unit(rng)) * (unit(rng) < 0.5 ? -1 : 1);
        const double size = std::pow(10.0, -6 + 13 * unit(rng));
        queries.push_back({{x, y, x + size, y + size}, k % 4 == 0 ? size : 0});
    }
    const double inf = std::numeric_limits<double>::infinity();
    queries.push_back({{-inf, -inf, inf, inf}, 0});
    queries.push_back({{0, 0, 0, 0}, inf});
    queries.push_back({{1e-300, -1e-300, 1e-300, -1e-300}, 0});
    queries.push_back({{-1e308, 0.5, -1e308, 0.5}, 0});
    queries.push_back({{5e307, -5e307, 5e307, -5e307}, 0});
    queries.push_back({{10, 10, -10, -10}, 0});  // empty: nothing overlaps it
    for (const Query& q : queries) {
        SCOPED_TRACE(std::to_string(q.box.minX) + " " + std::to_string(q.box.minY) + " " +
                     std::to_string(q.box.maxX) + " " + std::to_string(q.box.maxY));
        std::vector<uint32_t> got;
        index.overlapping(q.box, q.margin, got);
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
        EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "named twice";
        const std::vector<uint32_t> want = mustName(index, q.box, q.margin);
        EXPECT_TRUE(std::includes(got.begin(), got.end(), want.begin(), want.end()))
            << want.size() << " must be named, " << got.size() << " were";
        // The few more it may name lie within rounding of the query.
        for (uint32_t p : got) {
            EXPECT_FALSE(index.box(p).empty());
        }
        if (q.margin == 0 && std::isfinite(q.box.minX) && q.box.maxX - q.box.minX < 1e-3) {
            EXPECT_LE(got.size(), want.size() + 3);
        }
    }
    // A query that is not a number names every entity with a box: the caller decides.
    std::vector<uint32_t> got;
    index.overlapping({std::nan(""), 0, 1, 1}, 0, got);
    EXPECT_EQ(got, mustName(index, {-inf, -inf, inf, inf}, 0));
}

TEST(ExtentIndex, RefreshTellsWhatChanged) {
    DrawingBuilder b;
    const ObjectIndex layer = b.layer("RED", 1);
    const ObjectIndex line = b.line({0, 0, 0}, {10, 0, 0}, "RED");
    const ObjectIndex circle = b.circle({20, 0, 0}, 2);
    auto d = b.take();
    ExtentIndex index(*d);
    const uint64_t revision = index.revision(), layout = index.layoutRevision();
    EXPECT_FALSE(index.refresh()) << "nothing changed";
    EXPECT_EQ(index.revision(), revision);
    EXPECT_EQ(index.drawnExtents().maxX, 22);

    struct Step {
        const char* name;
        std::function<void()> edit;
        bool layoutChanges;
        double maxX;     // of the drawn extents afterwards
        bool lineDrawn;  // the line on layer RED
    };
    auto replace = [&](ObjectIndex o, const GroupValue& v) {
        std::vector<GroupValue> groups = d->groupValues(o);
        bool found = false;
        for (GroupValue& g : groups)
            if (g.code == v.code) {
                g = v;
                found = true;
            }
        if (!found) groups.push_back(v);
        d->beginStep(u"EDIT");
        d->replaceGroups(o, groups);
        d->endStep();
    };
    const std::vector<Step> steps = {
        {"an entity erased",
         [&] {
             d->beginStep(u"ERASE");
             d->eraseObject(circle);
             d->endStep();
         },
         false, 10, true},
        {"its erase undone", [&] { ASSERT_TRUE(d->undo()); }, false, 22, true},
        {"an entity moved", [&] { replace(circle, pt(10, 50, 0)); }, false, 52, true},
        {"a layer frozen", [&] { replace(layer, integer(70, 1)); }, true, 52, false},
        {"a layer added",
         [&] {
             d->beginStep(u"LAYER");
             d->createTableRecord(zv::host::TableKind::kLayer, u"LAYER",
                                  std::vector<GroupValue>{text(2, "NEW"), integer(70, 0),
                                                          integer(62, 2), text(6, "CONTINUOUS")});
             d->endStep();
         },
         true, 52, false},
        {"the new layer and the freezing undone",
         [&] {
             ASSERT_TRUE(d->undo());
             ASSERT_TRUE(d->undo());
         },
         true, 52, true},
    };
    uint64_t lastRevision = revision, lastLayout = layout;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.edit();
        EXPECT_TRUE(index.refresh());
        EXPECT_GT(index.revision(), lastRevision);
        EXPECT_EQ(index.layoutRevision() != lastLayout, s.layoutChanges);
        EXPECT_EQ(index.drawnExtents().maxX, s.maxX);
        EXPECT_EQ(index.drawn(index.position(line)), s.lineDrawn);
        EXPECT_FALSE(index.refresh()) << "a second refresh finds nothing new";
        lastRevision = index.revision();
        lastLayout = index.layoutRevision();
    }
}

// An index kept up to date by refreshes is the index made afresh: after every round of edits
// of every kind (entities moved, erased and back, undone and redone, a vertex moved, layers
// switched off and frozen, a block's contents changed, an edit undone before the index looked,
// more changes than the drawing keeps account of), each entity's box, flags, colour and reach
// are those a new index finds, and a query names everything the new one must.
TEST(ExtentIndex, ARefreshedIndexIsTheIndexMadeAfresh) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    DrawingBuilder b;
    const ObjectIndex layerA = b.layer("A", 1);
    const ObjectIndex layerB = b.layer("B", 3);
    const char* const layers[] = {"0", "A", "B"};
    std::vector<ObjectIndex> movable;
    for (int k = 0; k < 300; ++k) {
        const double x = 100 * unit(rng), y = 100 * unit(rng);
        const char* layer = layers[k % 3];
        if (k % 3 == 0)
            movable.push_back(b.line({x, y, 0}, {x + 5 * unit(rng), y + 1, 0}, layer));
        else if (k % 3 == 1)
            movable.push_back(b.circle({x, y, 0}, 0.1 + unit(rng), layer));
        else
            movable.push_back(b.text({x, y, 0}, 0.5, "label", layer));
    }
    const ObjectIndex block = b.block("PART");
    const ObjectIndex inBlock = b.inBlock(block, "CIRCLE", {pt(10, 0, 0), real(40, 2)});
    b.entity("INSERT", {text(2, "PART"), pt(10, 50, 50)});
    b.entity("INSERT", {text(8, "A"), text(2, "PART"), pt(10, 80, 20)});
    const ObjectIndex poly = b.entity("POLYLINE", {integer(66, 1), pt(10, 0, 0), integer(70, 0)});
    std::vector<ObjectIndex> vertices;
    for (double x : {110.0, 120.0, 130.0}) {
        const GroupValue g[] = {pt(10, x, 10)};
        vertices.push_back(b.drawing().addObject(u"VERTEX", Space::kModel, g));
        b.drawing().setOwner(vertices.back(), poly);
    }
    b.entity("SEQEND", {});
    // Another, as a load builds it: its vertices are not listed among the entities.
    Drawing& built = b.drawing();
    const ObjectIndex loaded =
        b.entity("POLYLINE", {integer(66, 1), pt(10, 0, 0), integer(70, 1)});
    for (double x : {140.0, 150.0, 160.0}) {
        built.beginObject(built.strings().intern(u"VERTEX"), Space::kModel,
                          0xF000 + static_cast<uint64_t>(x), false);
        built.appendPoint(10, {x, 30, 0});
        vertices.push_back(built.endObject());
        built.setOwner(vertices.back(), loaded);
    }
    auto d = b.take();
    ExtentIndex index(*d);

    auto edit = [&](const char* name, ObjectIndex o, const GroupValue& v) {
        std::vector<GroupValue> groups = d->groupValues(o);
        bool found = false;
        for (GroupValue& g : groups)
            if (g.code == v.code && !found) {
                g = v;
                found = true;
            }
        if (!found) groups.push_back(v);
        d->beginStep(zv::fromUtf8(name));
        d->replaceGroups(o, groups);
        d->endStep();
    };
    auto somewhere = [&](int code) { return pt(code, 150 * unit(rng) - 25, 150 * unit(rng)); };
    auto pick = [&](const std::vector<ObjectIndex>& from) {
        return from[static_cast<size_t>(unit(rng) * static_cast<double>(from.size())) %
                    from.size()];
    };
    const std::vector<std::function<void()>> kinds = {
        [&] { edit("MOVE", pick(movable), somewhere(10)); },
        [&] {
            const ObjectIndex o = pick(movable);
            d->beginStep(u"ERASE");
            d->eraseObject(o, !d->object(o).erased);
            d->endStep();
        },
        [&] { d->undo(); },
        [&] { d->redo(); },
        [&] { edit("LAYER", layerA, integer(62, unit(rng) < 0.5 ? -1 : 1)); },
        [&] { edit("LAYER", layerB, integer(70, unit(rng) < 0.5 ? 1 : 0)); },
        [&] { edit("VERTEX", pick(vertices), somewhere(10)); },
        [&] {
            edit("MOVE", pick(movable), somewhere(10));
            d->undo();  // before the index looks
        },
        [&] { edit("BLOCK", inBlock, real(40, 0.5 + 3 * unit(rng))); },
    };
    auto expectFresh = [&](const char* when) {
        SCOPED_TRACE(when);
        const ExtentIndex fresh(*d);
        ASSERT_EQ(index.size(), fresh.size());
        for (uint32_t p = 0; p < fresh.size(); ++p) {
            const Box& got = index.box(p);
            const Box& want = fresh.box(p);
            ASSERT_EQ(got.empty(), want.empty()) << p;
            ASSERT_EQ(index.flags(p), fresh.flags(p)) << p;
            if (want.empty()) continue;
            ASSERT_EQ(got.minX, want.minX) << p;
            ASSERT_EQ(got.minY, want.minY) << p;
            ASSERT_EQ(got.maxX, want.maxX) << p;
            ASSERT_EQ(got.maxY, want.maxY) << p;
            ASSERT_EQ(index.colour(p), fresh.colour(p)) << p;
            ASSERT_EQ(index.reach(p), fresh.reach(p)) << p;
        }
        EXPECT_EQ(index.drawnExtents().minX, fresh.drawnExtents().minX);
        EXPECT_EQ(index.drawnExtents().maxY, fresh.drawnExtents().maxY);
        for (int q = 0; q < 20; ++q) {
            const double x = 150 * unit(rng) - 25, y = 150 * unit(rng), size = 30 * unit(rng);
            const Box query{x, y, x + size, y + size};
            std::vector<uint32_t> got;
            index.overlapping(query, 0, got);
            const std::vector<uint32_t> want = mustName(fresh, query, 0);
            EXPECT_TRUE(std::includes(got.begin(), got.end(), want.begin(), want.end()));
        }
    };
    for (int round = 0; round < 150; ++round) {
        const int edits = 1 + round % 3;
        for (int e = 0; e < edits; ++e) kinds[static_cast<size_t>(round * 7 + e * 3) % kinds.size()]();
        const uint64_t revision = index.revision();
        const bool refreshed = index.refresh();
        EXPECT_EQ(index.revision() != revision, refreshed);
        EXPECT_FALSE(index.refresh()) << "a second refresh finds nothing new";
        expectFresh(("round " + std::to_string(round)).c_str());
        if (HasFatalFailure()) return;
    }
    // More changes than the drawing keeps account of: the index is made again whole.
    const uint64_t layout = index.layoutRevision();
    for (size_t k = 0; k <= std::max(Drawing::kChangesKept, d->objectCount()); ++k) {
        d->setErased(movable[k % movable.size()], k % 3 == 0);
    }
    EXPECT_TRUE(index.refresh());
    EXPECT_NE(index.layoutRevision(), layout);
    expectFresh("after a long run of changes");
}

// Every caller of a drawing shares one index, brought up to date before it is handed out; a
// drawing of its own has its own, whatever the address it takes.
TEST(ExtentIndex, OneSharedIndexPerDrawing) {
    DrawingBuilder first;
    const ObjectIndex line = first.line({0, 0, 0}, {10, 0, 0});
    auto d = first.take();
    const auto a = ExtentIndex::of(*d);
    EXPECT_EQ(ExtentIndex::of(*d).get(), a.get());
    d->beginStep(u"ERASE");
    d->eraseObject(line);
    d->endStep();
    EXPECT_TRUE(ExtentIndex::of(*d)->box(a->position(line)).empty()) << "refreshed before";
    d.reset();
    DrawingBuilder second;
    second.circle({5, 5, 0}, 1);
    auto other = second.take();
    const auto b = ExtentIndex::of(*other);
    EXPECT_NE(b.get(), a.get());
    EXPECT_EQ(b->drawnExtents().maxX, 6);
}

}  // namespace
}  // namespace zv::test
