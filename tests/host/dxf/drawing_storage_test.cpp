// The drawing's storage that loads fill: the string pool, the handle index, the compact
// groups (points, the colour kept in the record, where extended data ends), and the revision
// that every change moves on with its account of the records changed.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/drawing.h"

namespace zv::host {
namespace {

TEST(StringPool, OneIdPerDistinctTextAndViewsStayValidAsItGrows) {
    StringPool pool;
    EXPECT_EQ(pool.intern(u""), kNoString);
    std::vector<ZvString> texts;
    for (int i = 0; i < 50000; ++i) texts.push_back(u"text " + fromUtf8(std::to_string(i)));
    texts.push_back(ZvString(70000, u'x'));  // longer than a chunk
    texts.push_back(u"Wände \u03A9");
    std::vector<StringId> ids;
    std::vector<ZvStringView> views;
    for (const ZvString& t : texts) {
        ids.push_back(pool.intern(t));
        views.push_back(pool.view(ids.back()));
    }
    EXPECT_EQ(pool.size(), texts.size() + 1);
    for (size_t k = 0; k < texts.size(); ++k) {
        ASSERT_EQ(pool.intern(texts[k]), ids[k]) << k;
        ASSERT_EQ(views[k], texts[k]) << k;  // taken before the pool grew
        ASSERT_EQ(views[k].data()[views[k].size()], u'\0') << k;
        bool found = false;
        ASSERT_EQ(pool.find(texts[k], &found), ids[k]);
        ASSERT_TRUE(found);
    }
    bool found = true;
    EXPECT_EQ(pool.find(u"text 50000", &found), kNoString);
    EXPECT_FALSE(found);
    EXPECT_EQ(pool.find(u"", &found), kNoString);
    EXPECT_TRUE(found);
    EXPECT_NE(pool.intern(u"Text 1"), pool.intern(u"text 1"));  // letter case counts
}

TEST(HandleIndex, LoadedAndAddedObjectsAreFoundByHandle) {
    Drawing d;
    StringId line = d.strings().intern(u"LINE");
    for (uint64_t h : {0x30u, 0x10u, 0x20u}) {
        d.beginObject(line, Space::kModel, h, true);
        d.endObject();
    }
    d.finishLoad();
    ObjectIndex added = d.addObject(u"CIRCLE", Space::kModel, {});
    EXPECT_EQ(d.findByHandle(0x10), 1u);
    EXPECT_EQ(d.findByHandle(0x20), 2u);
    EXPECT_EQ(d.findByHandle(0x30), 0u);
    EXPECT_EQ(d.findByHandle(0x15), kNoObject);
    EXPECT_EQ(d.object(added).handle, 0x31u);  // past the loaded ones
    EXPECT_EQ(d.findByHandle(0x31), added);
    // A second load into the same drawing merges into the index.
    d.beginObject(line, Space::kModel, 0x18, true);
    d.endObject();
    d.beginObject(line, Space::kModel, 0, true);
    ObjectIndex fresh = d.endObject();
    d.finishLoad();
    EXPECT_EQ(d.findByHandle(0x18), 4u);
    EXPECT_EQ(d.object(fresh).handle, 0x32u);
    EXPECT_EQ(d.findByHandle(0x32), fresh);
    EXPECT_EQ(d.findByHandle(0x10), 1u);
}

// A handle met twice, out of order, is kept by the earlier object in the file; a handle a
// previous load used is not taken again by a later one; entities end model space first.
TEST(HandleIndex, LaterHoldersOfATakenHandleGetNewOnes) {
    Drawing d;
    StringId line = d.strings().intern(u"LINE");
    const struct {
        uint64_t handle;
        Space space;
    } objects[] = {
        {0x30, Space::kModel}, {0x10, Space::kPaper}, {0x30, Space::kModel}, {0x20, Space::kModel}};
    for (const auto& o : objects) {
        d.beginObject(line, o.space, o.handle, true);
        d.endObject();
    }
    d.finishLoad();
    EXPECT_EQ(d.object(0).handle, 0x30u);
    EXPECT_EQ(d.object(2).handle, 0x31u);
    EXPECT_EQ(d.findByHandle(0x30), 0u);
    EXPECT_EQ(d.findByHandle(0x31), 2u);
    EXPECT_EQ(d.entities(), (std::vector<ObjectIndex>{0, 2, 3, 1}));
    ASSERT_EQ(d.loadWarnings().size(), 1u);
    d.beginObject(line, Space::kModel, 0x10, true);
    ObjectIndex again = d.endObject();
    d.finishLoad();
    EXPECT_EQ(d.findByHandle(0x10), 1u);
    EXPECT_EQ(d.object(again).handle, 0x32u);
    EXPECT_EQ(d.findByHandle(0x32), again);
    EXPECT_EQ(d.loadWarnings().size(), 2u);
}

// However a load's handles are ordered (sorted, reversed, a few long ascending stretches with
// short ones between them, records a few places from theirs, many large handles first,
// interleaved stretches, repeats), every object is found by its handle afterwards, and a
// repeated handle stays with its first holder.
TEST(HandleIndex, EveryOrderOfALoadIsIndexed) {
    auto stretch = [](std::vector<uint64_t>& out, uint64_t from, size_t count, int step) {
        for (size_t k = 0; k < count; ++k)
            out.push_back(from + static_cast<uint64_t>(static_cast<int64_t>(k) * step));
    };
    struct Case {
        const char* what;
        std::vector<uint64_t> handles;
    };
    std::vector<Case> cases;
    cases.push_back({"sorted", {}});
    stretch(cases.back().handles, 0x100, 5000, 1);
    cases.push_back({"reversed", {}});
    stretch(cases.back().handles, 0x5000, 5000, -1);
    cases.push_back({"tables, entities, objects, entities", {}});
    stretch(cases.back().handles, 0x90000, 3, 1);  // a large handle first
    stretch(cases.back().handles, 0x80, 50, -1);
    stretch(cases.back().handles, 0x1000, 3000, 2);
    stretch(cases.back().handles, 0x40, 20, 1);
    stretch(cases.back().handles, 0x1001, 2000, 2);  // between the first stretch's handles
    cases.push_back({"each end marker before its four vertices", {}});
    for (uint64_t k = 0; k < 1000; ++k) {
        cases.back().handles.push_back(0x100 + 6 * k);  // the polyline
        stretch(cases.back().handles, 0x102 + 6 * k, 4, 1);
        cases.back().handles.push_back(0x101 + 6 * k);  // its end marker, given earlier
    }
    cases.push_back({"more than a few large handles first", {}});
    stretch(cases.back().handles, 0x90000, 100, 1);
    stretch(cases.back().handles, 0x100, 3000, 1);
    cases.push_back({"interleaved long stretches", {}});
    for (uint64_t r = 0; r < 12; ++r) stretch(cases.back().handles, 0x100 + r, 1100, 12);
    cases.push_back({"repeats", {}});
    stretch(cases.back().handles, 0x100, 2000, 1);
    stretch(cases.back().handles, 0x500, 2000, 1);  // 0x500 to 0x8FF again
    for (const Case& c : cases) {
        Drawing d;
        StringId line = d.strings().intern(u"LINE");
        for (uint64_t h : c.handles) {
            d.beginObject(line, Space::kModel, h, true);
            d.endObject();
        }
        d.finishLoad();
        std::unordered_map<uint64_t, ObjectIndex> first;
        std::set<uint64_t> seen;
        for (ObjectIndex i = 0; i < c.handles.size(); ++i) {
            const uint64_t h = d.object(i).handle;
            ASSERT_TRUE(seen.insert(h).second) << c.what << ": handle " << h << " twice";
            ASSERT_EQ(d.findByHandle(h), i) << c.what << ": object " << i;
            if (first.emplace(c.handles[i], i).second) {
                ASSERT_EQ(h, c.handles[i]) << c.what << ": object " << i;
            }
        }
    }
}

// Every way of building (the builders' groups, the reader's appends, and appends into a part
// that is then joined to the drawing behind what it holds) keeps the same values.
enum class Build { kGroups, kAppends, kParts };

ObjectIndex build(Drawing& d, Build how, const std::vector<GroupValue>& groups) {
    if (how == Build::kGroups) return d.addObject(u"LINE", Space::kModel, groups);
    std::vector<std::unique_ptr<Drawing>> parts;
    Drawing* into = &d;
    if (how == Build::kParts) {
        // Something in the drawing and in the part first, so that nothing of the part keeps
        // its place in the drawing's arrays.
        d.beginObject(d.strings().intern(u"ARC"), Space::kModel, 0, true);
        d.appendPoint(10, {7, 8, 9});
        d.appendReal(40, 0.3);
        d.endObject();
        parts.push_back(std::make_unique<Drawing>());
        into = parts.back().get();
        into->beginObject(into->strings().intern(u"POINT"), Space::kModel, 0, true);
        into->appendPoint(10, {-1, -2, -3});
        into->appendReal(40, 0.1);
        into->appendText(1, into->strings().intern(u"before"));
        into->endObject();
    }
    into->beginObject(into->strings().intern(u"LINE"), Space::kModel, 0, true);
    for (const GroupValue& g : groups) {
        switch (g.type) {
            case ValueType::kPoint:
                into->appendPoint(g.code, g.point);
                break;
            case ValueType::kReal:
                into->appendReal(g.code, g.real);
                break;
            case ValueType::kString:
                into->appendText(g.code, into->strings().intern(g.text));
                break;
            case ValueType::kHandle:
                into->appendHandle(g.code, g.handle);
                break;
            default:
                into->appendInteger(g.code, g.type, g.integer);
                break;
        }
    }
    const ObjectIndex built = into->endObject();
    if (how != Build::kParts) return built;
    d.appendParts(parts);
    const auto last = static_cast<ObjectIndex>(d.objectCount() - 1);
    const auto before = d.tags(last - 1);
    EXPECT_EQ(before.size(), 3u);
    EXPECT_EQ(d.point(before[0]).z, -3);
    EXPECT_EQ(d.real(before[1]), 0.1);
    EXPECT_EQ(d.text(before[2].aux), u"before");
    return last;
}

class CompactGroups : public ::testing::TestWithParam<Build> {};

TEST_P(CompactGroups, PointsKeepEveryCoordinateBitForBit) {
    Drawing d;
    const double negativeZero = -0.0;
    const std::vector<Point3> points = {
        {1.5, -2.25, 0.0}, {1e300, 3, negativeZero}, {0, 0, 7.125}, {-0.0, 1e-320, 0}};
    std::vector<GroupValue> groups;
    for (const Point3& p : points) groups.push_back(GroupValue::pt(10, p.x, p.y, p.z));
    groups.push_back(GroupValue::real_(40, 2.5));  // a group after the points
    ObjectIndex o = build(d, GetParam(), groups);
    ObjectIndex next = build(d, GetParam(), {GroupValue::pt(11, 4, 5, 6)});
    auto tags = d.tags(o);
    ASSERT_EQ(tags.size(), points.size() + 1);
    for (size_t k = 0; k < points.size(); ++k) {
        Point3 got = d.point(tags[k]);
        EXPECT_EQ(std::bit_cast<uint64_t>(got.x), std::bit_cast<uint64_t>(points[k].x)) << k;
        EXPECT_EQ(std::bit_cast<uint64_t>(got.y), std::bit_cast<uint64_t>(points[k].y)) << k;
        EXPECT_EQ(std::bit_cast<uint64_t>(got.z), std::bit_cast<uint64_t>(points[k].z)) << k;
        EXPECT_EQ(d.value(tags[k]).point.z, points[k].z) << k;
    }
    EXPECT_EQ(d.real(tags.back()), 2.5);
    Point3 p = d.point(d.tags(next)[0]);
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 5);
    EXPECT_EQ(p.z, 6);
}

TEST_P(CompactGroups, RecordColourIsTheOnlyIntegerColourElseTheGroupsDecide) {
    struct Case {
        const char* what;
        std::vector<GroupValue> groups;
        int16_t colour;
    };
    const std::vector<Case> cases = {
        {"no colour group", {GroupValue::str(8, u"A")}, 256},
        {"one colour", {GroupValue::str(8, u"A"), GroupValue::int_(62, 1)}, 1},
        {"by block", {GroupValue::int_(62, 0)}, 0},
        {"a negative layer colour", {GroupValue::int_(62, -7)}, -7},
        {"two colour groups", {GroupValue::int_(62, 1), GroupValue::int_(62, 3)}, kColourInGroups},
        {"a real colour group", {GroupValue::real_(62, 1.0)}, kColourInGroups},
        {"the marker's own value", {GroupValue::int_(62, INT16_MIN)}, kColourInGroups},
        {"colour only in extended data",
         {GroupValue::str(1001, u"APP"), GroupValue::int_(62, 5)},
         256},
    };
    for (const Case& c : cases) {
        Drawing d;
        ObjectIndex o = build(d, GetParam(), c.groups);
        EXPECT_EQ(d.object(o).colour, c.colour) << c.what;
    }
}

TEST_P(CompactGroups, ExtendedDataEndsWhereTheNextObjectBegins) {
    Drawing d;
    ObjectIndex a = build(d, GetParam(),
                          {GroupValue::str(8, u"A"), GroupValue::str(1001, u"APP"),
                           GroupValue::str(1000, u"x"), GroupValue::int_(1070, 3)});
    ObjectIndex b = build(d, GetParam(), {GroupValue::str(8, u"B")});
    ObjectIndex c = build(d, GetParam(), {GroupValue::str(1001, u"OTHER")});
    EXPECT_EQ(d.tags(a).size(), 1u);
    ASSERT_EQ(d.xdata(a).size(), 3u);
    EXPECT_EQ(d.integer(d.xdata(a)[2]), 3);
    EXPECT_EQ(d.tags(b).size(), 1u);
    EXPECT_EQ(d.xdata(b).size(), 0u);
    EXPECT_EQ(d.tags(c).size(), 0u);
    ASSERT_EQ(d.xdata(c).size(), 1u);  // the last object: up to the end of the store
    EXPECT_EQ(d.text(d.xdata(c)[0].aux), u"OTHER");
    EXPECT_EQ(d.text(0xFFFFFF), u"");  // an id the drawing does not hold
}

// Reals, integers and handles, those a tag holds itself and those it keeps in the arena, come
// back bit for bit, and neighbours of either kind keep theirs.
TEST_P(CompactGroups, NumbersComeBackBitForBitWhereverTheyAreKept) {
    const double nanWithPayload = std::bit_cast<double>(0x7FF4000000000123ull);
    const std::vector<double> reals = {
        2.5, 0.0, -0.0, 0.1, 1e300, -1e-320, 3.4028234663852886e38, 1.401298464324817e-45,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), nanWithPayload, 16777217.0, 1234.5678};
    const std::vector<int64_t> integers = {0,         -1,        INT32_MIN,     INT32_MAX,
                                           int64_t{INT32_MAX} + 1, int64_t{INT32_MIN} - 1,
                                           INT64_MIN, INT64_MAX};
    const std::vector<uint64_t> handles = {0, 0x2A, 0xFFFFFFFFull, 0x100000000ull,
                                           0xFFFFFFFFFFFFFFFFull};
    std::vector<GroupValue> groups;
    for (double r : reals) {
        groups.push_back(GroupValue::real_(40, r));
        groups.push_back(GroupValue::pt(10, r, 1, 2));
    }
    for (int64_t i : integers) {
        groups.push_back(GroupValue::int_(160, i));  // a 64-bit integer group
        groups.push_back(GroupValue::int_(90, i));
    }
    for (uint64_t h : handles) groups.push_back(GroupValue::ref(330, h));
    Drawing d;
    const ObjectIndex o = build(d, GetParam(), groups);
    const auto tags = d.tags(o);
    ASSERT_EQ(tags.size(), groups.size());
    size_t k = 0;
    for (double r : reals) {
        EXPECT_EQ(std::bit_cast<uint64_t>(d.real(tags[k])), std::bit_cast<uint64_t>(r)) << r;
        EXPECT_EQ(std::bit_cast<uint64_t>(d.value(tags[k]).real), std::bit_cast<uint64_t>(r));
        ++k;
        EXPECT_EQ(std::bit_cast<uint64_t>(d.point(tags[k]).x), std::bit_cast<uint64_t>(r)) << r;
        EXPECT_EQ(d.point(tags[k]).z, 2) << r;
        ++k;
    }
    for (int64_t i : integers) {
        EXPECT_EQ(d.integer(tags[k]), i);
        EXPECT_EQ(d.value(tags[k]).integer, i);
        EXPECT_EQ(d.integer(tags[k + 1]), i);
        k += 2;
    }
    for (uint64_t h : handles) {
        EXPECT_EQ(d.handle(tags[k]), h);
        EXPECT_EQ(d.value(tags[k]).handle, h);
        ++k;
    }
    // The groups as values give the same object again.
    Drawing again;
    const ObjectIndex copy = again.addObject(u"LINE", Space::kModel, d.groupValues(o));
    ASSERT_EQ(again.tags(copy).size(), tags.size());
    for (size_t j = 0; j < tags.size(); ++j) {
        const GroupValue x = d.value(tags[j]), y = again.value(again.tags(copy)[j]);
        EXPECT_EQ(x.type, y.type) << j;
        EXPECT_EQ(std::bit_cast<uint64_t>(x.real), std::bit_cast<uint64_t>(y.real)) << j;
        EXPECT_EQ(std::bit_cast<uint64_t>(x.point.x), std::bit_cast<uint64_t>(y.point.x)) << j;
        EXPECT_EQ(x.integer, y.integer) << j;
        EXPECT_EQ(x.handle, y.handle) << j;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, CompactGroups,
                         ::testing::Values(Build::kGroups, Build::kAppends, Build::kParts));

// Each way of changing a drawing, one after another on the same drawing: each moves the
// revision on, and the drawing names exactly the records it changed, or says it cannot (the
// objects or lists changed, not only records). A way that forgot to move the revision would
// leave the extent index and the window with what they saw before.
TEST(Revision, EveryChangeMovesItAndTheRecordsChangedAreNamed) {
    Drawing d;
    const ObjectIndex layer = d.addTableRecord(
        TableKind::kLayer, std::vector<GroupValue>{GroupValue::str(2, u"WALLS"),
                                                   GroupValue::int_(62, 1)});
    const ObjectIndex line = d.addObject(
        u"LINE", Space::kModel,
        std::vector<GroupValue>{GroupValue::pt(10, 0, 0), GroupValue::pt(11, 10, 0)});
    const ObjectIndex circle = d.addObject(
        u"CIRCLE", Space::kModel,
        std::vector<GroupValue>{GroupValue::pt(10, 5, 5), GroupValue::real_(40, 1)});
    const ObjectIndex block = d.addTableRecord(
        TableKind::kBlock, std::vector<GroupValue>{GroupValue::str(2, u"B")});
    const ObjectIndex inBlock = d.addObject(u"POINT", Space::kBlock, {});
    const ObjectIndex dict = d.addObject(u"DICTIONARY", Space::kNone, {});
    const StringId point = d.strings().intern(u"POINT");
    ObjectIndex created = kNoObject;
    const auto moved = [](double x) {
        return std::vector<GroupValue>{GroupValue::pt(10, x, 0), GroupValue::pt(11, x + 1, 0)};
    };
    auto part = [] {
        std::vector<std::unique_ptr<Drawing>> parts;
        parts.push_back(std::make_unique<Drawing>());
        Drawing& p = *parts.back();
        p.beginObject(p.strings().intern(u"POINT"), Space::kModel, 0, true);
        p.appendPoint(10, {1, 2, 3});
        p.endObject();
        return parts;
    };
    struct Change {
        const char* what;
        std::function<void()> act;
        bool named;                      // changedSince can tell which records
        std::vector<const ObjectIndex*> names;  // they, in order (read when checked)
    };
    const std::vector<Change> changes = {
        {"groups replaced",
         [&] {
             d.beginStep(u"MOVE");
             d.replaceGroups(line, moved(3));
             d.endStep();
         },
         true,
         {&line}},
        {"an entity erased",
         [&] {
             d.beginStep(u"ERASE");
             d.eraseObject(circle);
             d.endStep();
         },
         true,
         {&circle}},
        {"a layer's record frozen",
         [&] {
             d.beginStep(u"FREEZE");
             d.replaceGroups(layer, std::vector<GroupValue>{GroupValue::str(2, u"WALLS"),
                                                            GroupValue::int_(70, 1)});
             d.endStep();
         },
         true,
         {&layer}},
        {"a step of two records",
         [&] {
             d.beginStep(u"TWO");
             d.replaceGroups(line, moved(7));
             d.eraseObject(circle, false);
             d.endStep();
         },
         true,
         {&line, &circle}},
        {"undone: its records put back last first", [&] { ASSERT_TRUE(d.undo()); }, true,
         {&circle, &line}},
        {"redone", [&] { ASSERT_TRUE(d.redo()); }, true, {&line, &circle}},
        {"setErased", [&] { d.setErased(line, true); }, true, {&line}},
        {"setOwner", [&] { d.setOwner(inBlock, block); }, true, {&inBlock}},
        {"a table record created by an edit",
         [&] {
             d.beginStep(u"LAYER");
             created = d.createTableRecord(TableKind::kLayer, u"LAYER",
                                 std::vector<GroupValue>{GroupValue::str(2, u"NEW")});
             d.endStep();
         },
         false,
         {}},
        {"its creation undone", [&] { ASSERT_TRUE(d.undo()); }, true,
         {&created}},
        {"addObject", [&] { d.addObject(u"LINE", Space::kModel, moved(1)); }, false, {}},
        {"addTableRecord",
         [&] {
             d.addTableRecord(TableKind::kLinetype,
                              std::vector<GroupValue>{GroupValue::str(2, u"DASHED")});
         },
         false,
         {}},
        {"addMaterial", [&] { d.addMaterial(u"Steel"); }, false, {}},
        {"beginObject, its groups appended",
         [&] {
             d.beginObject(point, Space::kModel, 0, true);
             d.appendPoint(10, {4, 5, 6});
         },
         false,
         {}},
        {"endObject", [&] { d.endObject(); }, false, {}},
        {"listInTable", [&] { d.listInTable(TableKind::kRegApp, dict); }, false, {}},
        {"setNamedObjectDictionary", [&] { d.setNamedObjectDictionary(dict); }, false, {}},
        {"setMaterialDictionary", [&] { d.setMaterialDictionary(dict, {{u"Steel", line}}); },
         false,
         {}},
        {"appendParts",
         [&] {
             auto parts = part();
             d.appendParts(parts);
         },
         false,
         {}},
        {"finishLoad", [&] { d.finishLoad(); }, false, {}},
    };
    std::vector<ObjectIndex> out{kNoObject};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const uint64_t before = d.revision();
        ASSERT_TRUE(d.changedSince(before, out));
        EXPECT_TRUE(out.empty()) << "nothing changed since now";
        c.act();
        EXPECT_GT(d.revision(), before);
        out = {kNoObject};
        EXPECT_EQ(d.changedSince(before, out), c.named);
        if (c.named) {
            std::vector<ObjectIndex> names;
            for (const ObjectIndex* n : c.names) names.push_back(*n);
            EXPECT_EQ(out, names);
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
}

// What changes nothing moves nothing: reading, an erase of what is erased already, a step
// that changed nothing, undo and redo with nothing to undo or redo, room reserved.
TEST(Revision, WhatChangesNothingLeavesIt) {
    Drawing d;
    const ObjectIndex line = d.addObject(u"LINE", Space::kModel,
                                         std::vector<GroupValue>{GroupValue::pt(10, 0, 0)});
    const uint64_t at = d.revision();
    d.beginStep(u"NOTHING");
    d.eraseObject(line, false);
    EXPECT_FALSE(d.endStep());
    EXPECT_FALSE(d.undo());
    EXPECT_FALSE(d.redo());
    d.reserve(100, 1000);
    (void)d.groupValues(line);
    (void)d.findByHandle(d.object(line).handle);
    d.markSaved();
    EXPECT_EQ(d.revision(), at);
    std::vector<ObjectIndex> out;
    EXPECT_FALSE(d.changedSince(at + 1, out)) << "a revision the drawing never gave";
}

// The account of changed records is as long as the drawing has objects (at least
// kChangesKept): past that its older half is forgotten, and a revision from before it can no
// longer be told what changed; one within it still can, exactly.
TEST(Revision, TheAccountForgetsItsOldestHalfWhenLongerThanTheDrawing) {
    Drawing d;
    std::vector<ObjectIndex> objects;
    for (int k = 0; k < 10; ++k)
        objects.push_back(d.addObject(u"POINT", Space::kModel, {}));
    const uint64_t first = d.revision();
    const size_t changes = Drawing::kChangesKept + 1;
    std::vector<uint64_t> revisions;
    for (size_t k = 0; k < changes; ++k) {
        revisions.push_back(d.revision());
        d.setErased(objects[k % objects.size()], k % 2 == 0);
    }
    EXPECT_EQ(d.revision(), first + changes);
    std::vector<ObjectIndex> out;
    EXPECT_FALSE(d.changedSince(first, out));
    EXPECT_TRUE(out.empty());
    // The newest half is kept: the revision half-way back is told every change since.
    const size_t from = changes - Drawing::kChangesKept / 2;
    ASSERT_TRUE(d.changedSince(revisions[from], out));
    ASSERT_EQ(out.size(), changes - from);
    for (size_t k = from; k < changes; ++k) {
        EXPECT_EQ(out[k - from], objects[k % objects.size()]) << k;
    }
}

}  // namespace
}  // namespace zv::host
