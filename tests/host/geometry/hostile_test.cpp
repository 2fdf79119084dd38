// Drawings made to hang or exhaust the geometry: angles of 1e300, infinite ratios, block
// references nested and arrayed into astronomic counts, splines of huge degree, polylines of
// many vertices repeated. Each ends promptly, stays within its bounds and says what it left out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/dxf/reader.h"
#include "host/geometry/geometry.h"
#include "support/drawing_builder.h"

namespace {

using namespace zv::test;
using zv::host::ObjectIndex;
namespace geo = zv::host::geometry;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Counter : geo::ShapeSink {
    size_t shapes = 0, segments = 0;
    bool finite = true;
    void check(geo::Vec2 p) { finite = finite && std::isfinite(p.x) && std::isfinite(p.y); }
    void path(ObjectIndex, const geo::Path& p, const geo::Style&) override {
        ++shapes;
        segments += p.segments.size();
        check(p.start);
        for (const geo::Segment& s : p.segments) check(s.end);
    }
    void text(ObjectIndex, const geo::TextRun& t, const geo::Style&) override {
        ++shapes;
        check(t.origin);
    }
    void point(ObjectIndex, geo::Vec2 at, const geo::Style&) override {
        ++shapes;
        check(at);
    }
};

struct NumberCase {
    const char* name;
    std::function<ObjectIndex(DrawingBuilder&)> make;
    bool skipped;  // left out and counted, or drawn with finite shapes
};

// One number of the object: a huge angle is brought into one turn; a value that is not
// finite leaves the object out, counted once.
TEST(HostileNumbers, AnglesAreNormalisedAndNonFiniteObjectsSkipped) {
    const std::vector<NumberCase> cases = {
        {"arc starting at 1e300 degrees",
         [](auto& b) {
             return b.entity("ARC", {pt(10, 0, 0), real(40, 1), real(50, 1e300), real(51, 90)});
         },
         false},
        {"arc ending at -1e300 degrees",
         [](auto& b) {
             return b.entity("ARC", {pt(10, 0, 0), real(40, 1), real(50, 0), real(51, -1e300)});
         },
         false},
        {"ellipse ending at 1e300",
         [](auto& b) {
             return b.entity("ELLIPSE", {pt(10, 0, 0), pt(11, 1, 0), real(40, 0.5),
                                         real(41, 0), real(42, 1e300)});
         },
         false},
        {"reference turned 1e300 degrees",
         [](auto& b) {
             const ObjectIndex blk = b.block("B");
             b.inBlock(blk, "LINE", {pt(10, 0, 0), pt(11, 1, 0)});
             return b.entity("INSERT", {text(2, "B"), pt(10, 0, 0), real(50, 1e300)});
         },
         false},
        {"hatch arc edge of 1e300 degrees",
         [](auto& b) {
             return b.entity("HATCH", {pt(10, 0, 0), integer(91, 1), integer(92, 1),
                                       integer(93, 1), integer(72, 2), pt(10, 0, 0), real(40, 1),
                                       real(50, 1e300), real(51, -1e300), integer(73, 1),
                                       integer(97, 0)});
         },
         false},
        {"ellipse of infinite ratio",
         [](auto& b) {
             return b.entity("ELLIPSE", {pt(10, 0, 0), pt(11, 1, 0), real(40, kInf), real(41, 0),
                                         real(42, 1)});
         },
         true},
        {"ellipse of ratio 1e300",
         [](auto& b) {
             return b.entity("ELLIPSE", {pt(10, 0, 0), pt(11, 1, 0), real(40, 1e300),
                                         real(41, 0), real(42, 1)});
         },
         true},
        {"arc of infinite start",
         [](auto& b) {
             return b.entity("ARC", {pt(10, 0, 0), real(40, 1), real(50, kInf), real(51, 90)});
         },
         true},
        {"hatch arc edge of infinite angle",
         [](auto& b) {
             return b.entity("HATCH", {pt(10, 0, 0), integer(91, 1), integer(92, 1),
                                       integer(93, 1), integer(72, 2), pt(10, 0, 0), real(40, 1),
                                       real(50, kInf), real(51, 90), integer(73, 1),
                                       integer(97, 0)});
         },
         true},
        {"line to a point of NaN",
         [](auto& b) {
             return b.entity("LINE", {pt(10, 0, 0), pt(11, std::nan(""), 1)});
         },
         true},
        // Its ends are finite, but the lowest point of the circle is beyond the largest double.
        {"circle reaching past the largest number",
         [](auto& b) {
             return b.entity("CIRCLE", {pt(10, 0.7e308, -1.7e308), real(40, 1e308)});
         },
         true},
        {"circle whose centre overflows under its reference's scale",
         [](auto& b) {
             const ObjectIndex blk = b.block("B");
             b.inBlock(blk, "CIRCLE", {pt(10, 1e300, 0), real(40, 1)});
             return b.entity("INSERT", {text(2, "B"), pt(10, 0, 0), real(41, 1e300)});
         },
         true},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingBuilder b;
        const ObjectIndex i = c.make(b);
        auto d = b.take();
        const geo::Geometry g(*d);
        Counter n;
        g.shapes(i, n);
        EXPECT_TRUE(n.finite);
        EXPECT_EQ(g.report().badObjects, c.skipped ? 1u : 0u);
        if (c.skipped) {
            EXPECT_EQ(n.shapes, 0u);
            EXPECT_NE(g.report().summary().find("not finite"), std::string::npos);
        } else {
            EXPECT_GT(n.shapes, 0u);
            EXPECT_TRUE(g.extents(i).has_value());
        }
    }
}

// Blocks L0 ... L15, each one reference to the next with `rows` x `columns` copies, and L16
// never defined: nothing is ever drawn, so only a bound of the references expanded ends it.
std::unique_ptr<zv::host::Drawing> nestedArrays(int levels, int rows, int columns, int copies,
                                                ObjectIndex& top) {
    DrawingBuilder b;
    for (int level = 0; level < levels; ++level) {
        const ObjectIndex blk = b.block("L" + std::to_string(level));
        const std::string next = "L" + std::to_string(level + 1);
        for (int k = 0; k < copies; ++k)
            b.inBlock(blk, "INSERT",
                      {text(2, next), pt(10, k, 0), integer(70, columns), integer(71, rows),
                       real(44, 1), real(45, 1)});
    }
    top = b.entity("INSERT", {text(2, "L0"), pt(10, 0, 0), integer(70, columns),
                              integer(71, rows), real(44, 1), real(45, 1)});
    return b.take();
}

TEST(HostileWork, NestedArraysAndReferencesEndAtTheBoundOfReferences) {
    struct Case {
        const char* name;
        int rows, columns, copies;
    };
    const std::vector<Case> cases = {
        {"100 x 100 arrays sixteen deep", 100, 100, 1},
        {"ten plain references per block sixteen deep", 1, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectIndex top = zv::host::kNoObject;
        auto d = nestedArrays(16, c.rows, c.columns, c.copies, top);
        geo::Limits limits;
        limits.referencesPerObject = 20000;
        const geo::Geometry g(*d, limits);
        Counter n;
        g.shapes(top, n);
        EXPECT_EQ(n.shapes, 0u);
        EXPECT_EQ(g.report().cutObjects, 1u);
        EXPECT_GT(g.report().omittedReferences, 0u);
        EXPECT_NE(g.report().summary().find("drawn in part"), std::string::npos);
        // The extents ask the same and end the same way.
        EXPECT_FALSE(g.extents(top).has_value());
    }
}

// Ten copies of a block of a circle, nested six deep: a million circles. The walk of all
// objects stops at the total bound and draws exactly as many as it allows.
TEST(HostileWork, TotalBoundsOfAWalkOfManyObjects) {
    ObjectIndex top = zv::host::kNoObject;
    DrawingBuilder b;
    for (int level = 0; level < 6; ++level) {
        const ObjectIndex blk = b.block("N" + std::to_string(level));
        for (int k = 0; k < 10; ++k)
            b.inBlock(blk, "INSERT", {text(2, "N" + std::to_string(level + 1)), pt(10, k, 0)});
    }
    b.inBlock(b.block("N6"), "CIRCLE", {pt(10, 0, 0), real(40, 0.25)});
    top = b.entity("INSERT", {text(2, "N0"), pt(10, 0, 0)});
    b.entity("INSERT", {text(2, "N0"), pt(10, 0, 100)});
    auto d = b.take();
    geo::Limits limits;
    limits.segments = 5000;
    const geo::Geometry g(*d, limits);
    Counter n;
    g.shapesOfDrawn(n);
    EXPECT_EQ(n.segments, 5000u);
    EXPECT_EQ(g.report().cutObjects, 2u);
    EXPECT_GT(g.report().omittedSegments, 0u);
    (void)top;
}

TEST(HostileWork, SplineDegreeAndSamplesAreBounded) {
    struct Case {
        const char* name;
        int degree, controls;
        bool skipped;
    };
    const std::vector<Case> cases = {
        {"degree 32767 of 32768 control points", 32767, 32768, true},
        {"degree 1000", 1000, 1200, true},
        {"degree 25, the highest drawn", 25, 40, false},
        {"cubic of 100000 control points", 3, 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingBuilder b;
        std::vector<GroupValue> groups = {integer(71, c.degree)};
        for (int k = 0; k < c.controls + c.degree + 1; ++k)
            groups.push_back(real(40, std::clamp(k - c.degree, 0, c.controls - c.degree)));
        for (int k = 0; k < c.controls; ++k) groups.push_back(pt(10, k, k % 2));
        const ObjectIndex s = b.entity("SPLINE", groups);
        auto d = b.take();
        const geo::Geometry g(*d);
        Counter n;
        g.shapes(s, n);
        EXPECT_EQ(g.report().badObjects, c.skipped ? 1u : 0u);
        if (c.skipped) {
            EXPECT_EQ(n.shapes, 0u);
        } else {
            ASSERT_EQ(n.shapes, 1u);
            EXPECT_LE(n.segments, static_cast<size_t>(geo::kMaxSplineSamples));
        }
    }
}

// A 20,000-vertex polyline in a block inserted 100 x 100: two hundred million segments asked.
// The first copy past the bound of segments of one object finishes the object.
TEST(HostileWork, RepeatedLongPolylineStopsAtTheBoundOfSegments) {
    DrawingBuilder b;
    const ObjectIndex blk = b.block("LONG");
    std::vector<GroupValue> groups = {integer(90, 20000)};
    for (int k = 0; k < 20000; ++k) groups.push_back(pt(10, k * 0.001, (k % 2) * 0.001));
    b.drawing().setOwner(b.drawing().addObject(u"LWPOLYLINE", zv::host::Space::kBlock, groups),
                         blk);
    const ObjectIndex ref = b.entity("INSERT", {text(2, "LONG"), pt(10, 0, 0), integer(70, 100),
                                                integer(71, 100), real(44, 30), real(45, 1)});
    auto d = b.take();
    geo::Limits limits;
    limits.segmentsPerObject = 200000;
    const geo::Geometry g(*d, limits);
    Counter n;
    g.shapes(ref, n);
    EXPECT_EQ(n.shapes, 10u);
    EXPECT_EQ(n.segments, 10u * 19999);
    EXPECT_EQ(g.report().cutObjects, 1u);
    EXPECT_EQ(g.report().omittedSegments, 19999u);
    EXPECT_EQ(g.report().omittedReferences, 10000u - 11u);
}

// A block that holds a reference to itself is drawn once.
TEST(HostileWork, SelfReferenceIsDrawnOnce) {
    DrawingBuilder b;
    const ObjectIndex blk = b.block("SELF");
    b.inBlock(blk, "INSERT", {text(2, "SELF"), pt(10, 1, 0)});
    b.inBlock(blk, "LINE", {pt(10, 0, 0), pt(11, 1, 0)});
    const ObjectIndex ref = b.entity("INSERT", {text(2, "SELF"), pt(10, 0, 0)});
    auto d = b.take();
    const geo::Geometry g(*d);
    Counter n;
    g.shapes(ref, n);
    EXPECT_EQ(n.shapes, 1u);
    EXPECT_EQ(g.report().cutObjects, 0u);
}

// Copies that stop at once (the block holds the reference itself, or the nesting is too deep)
// count towards the bound: an array of 900 million of them ends there.
TEST(HostileWork, CopiesThatStopAtOnceCountTowardsTheBound) {
    for (const bool tooDeep : {false, true}) {
        SCOPED_TRACE(tooDeep ? "too deep" : "itself");
        DrawingBuilder b;
        const ObjectIndex blk = b.block("SELF");
        b.inBlock(blk, "LINE", {pt(10, 0, 0), pt(11, 1, 0)});
        b.inBlock(blk, "INSERT", {text(2, "SELF"), pt(10, 1, 0), integer(70, 30000),
                                  integer(71, 30000), real(44, 1), real(45, 1)});
        const ObjectIndex ref = b.entity("INSERT", {text(2, "SELF"), pt(10, 0, 0)});
        auto d = b.take();
        geo::Limits limits;
        if (tooDeep) limits.blockDepth = 1;
        const geo::Geometry g(*d, limits);
        Counter n;
        g.shapes(ref, n);
        EXPECT_EQ(n.shapes, 1u);
        EXPECT_GT(g.report().omittedReferences, 0u);
    }
}

// The same hostile objects as a file a user might be sent (2.3 KB): the reader takes it, the
// geometry draws what it can and counts the rest.
std::string hostileDrawing() {
    std::string dxf;
    auto g = [&dxf](int code, const std::string& value) {
        dxf += std::to_string(code) + "\n" + value + "\n";
    };
    g(0, "SECTION");
    g(2, "BLOCKS");
    for (int level = 0; level < 16; ++level) {
        const std::string name = "L" + std::to_string(level);
        for (auto [code, value] : std::initializer_list<std::pair<int, std::string>>{
                 {0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                 {3, name}, {0, "INSERT"}, {8, "0"}, {2, "L" + std::to_string(level + 1)},
                 {10, "0"}, {20, "0"}, {30, "0"}, {70, "100"}, {71, "100"}, {44, "1"},
                 {45, "1"}, {0, "ENDBLK"}, {8, "0"}})
            g(code, value);
    }
    g(0, "ENDSEC");
    g(0, "SECTION");
    g(2, "ENTITIES");
    const char* entities[][2] = {
        // an arc starting at 1e300 degrees
        {"0", "ARC"}, {"8", "0"}, {"10", "0"}, {"20", "0"}, {"30", "0"}, {"40", "1"},
        {"50", "1e300"}, {"51", "90"},
        // an ellipse of infinite ratio
        {"0", "ELLIPSE"}, {"8", "0"}, {"10", "0"}, {"20", "0"}, {"30", "0"}, {"11", "1"},
        {"21", "0"}, {"31", "0"}, {"40", "inf"}, {"41", "0"}, {"42", "1"},
        // a hatch arc edge of huge angles
        {"0", "HATCH"}, {"8", "0"}, {"10", "0"}, {"20", "0"}, {"30", "0"}, {"2", "ANSI31"},
        {"70", "0"}, {"71", "0"}, {"91", "1"}, {"92", "1"}, {"93", "1"}, {"72", "2"},
        {"10", "0"}, {"20", "0"}, {"40", "1"}, {"50", "1e300"}, {"51", "-1e300"}, {"73", "1"},
        {"97", "0"}, {"75", "0"}, {"76", "1"}, {"98", "0"},
        // a spline of degree 1000
        {"0", "SPLINE"}, {"8", "0"}, {"70", "8"}, {"71", "1000"}, {"72", "2"}, {"73", "2"},
        {"74", "0"}, {"40", "0"}, {"40", "1"}, {"10", "0"}, {"20", "0"}, {"30", "0"},
        {"10", "1"}, {"20", "1"}, {"30", "0"},
        // references nested sixteen deep in 100 x 100 arrays, the last block never defined
        {"0", "INSERT"}, {"8", "0"}, {"2", "L0"}, {"10", "0"}, {"20", "0"}, {"30", "0"},
        {"70", "100"}, {"71", "100"}, {"44", "1"}, {"45", "1"},
        {"0", "LINE"}, {"8", "0"}, {"10", "0"}, {"20", "0"}, {"30", "0"}, {"11", "1"},
        {"21", "1"}, {"31", "0"},
    };
    for (const auto& e : entities) g(std::stoi(e[0]), e[1]);
    g(0, "ENDSEC");
    g(0, "EOF");
    return dxf;
}

TEST(HostileFiles, DrawingOfHostileNumbersReadsAndDraws) {
    const std::string path = ::testing::TempDir() + "/zv_hostile_geometry.dxf";
    {
        std::ofstream out(path, std::ios::binary);
        out << hostileDrawing();
    }
    zv::host::dxf::ReadError error;
    auto d = zv::host::dxf::readDxfFile(path, error);
    std::remove(path.c_str());
    ASSERT_NE(d, nullptr) << error.text();
    geo::Limits limits;
    limits.referencesPerObject = 20000;
    const geo::Geometry g(*d, limits);
    Counter n;
    g.shapesOfDrawn(n);
    EXPECT_TRUE(n.finite);
    EXPECT_EQ(n.shapes, 3u) << "the arc, the hatch's edge and the line";
    EXPECT_EQ(g.report().badObjects, 2u) << g.report().summary();
    EXPECT_EQ(g.report().cutObjects, 1u) << g.report().summary();
}

}  // namespace
