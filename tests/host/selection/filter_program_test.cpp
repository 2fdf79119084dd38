// Filter chains compiled and run against the fixture drawing: every rule of the chain, and the
// ERRNO of every malformed chain.
#include "host/selection/filter_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"

namespace zv::test::selection {
namespace {

using zv::host::Drawing;
using zv::host::ObjectIndex;
using zv::host::selection::EntityNameResolver;
using zv::host::selection::FilterProgram;

// One chain and the handles it must select. `name` ends up in the test's own name through the
// generator passed to the instantiation below, so it must be unique in the table and made of
// letters and digits.
struct SelectCase {
    const char* name;
    std::vector<Rec> chain;
    std::vector<uint64_t> expected;  // handles, any order
    // GoogleTest finds this overload when it prints a parameter; without it a failing case would
    // be shown as a dump of the struct's bytes instead of its name.
    friend void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }
};

// Base of the tests that run against the fixture drawing. GoogleTest builds a new object of this
// class for each test, so each one gets its own drawing and nothing a test does to it reaches the
// next.
class FilterProgramTest : public ::testing::Test {
protected:
    void SetUp() override { m_drawing = makeFixture(); }

    // Only compile() takes the resolver. The tests on self-made drawings pass `{}` in its place,
    // which suits them because their chains hold no entity-name record such as the 347 one.
    EntityNameResolver resolver() const { return nameResolver(*m_drawing); }

    // The handles the chain selects among the drawing's entities, sorted; `error` its ERRNO.
    std::vector<uint64_t> select(const std::vector<Rec>& recs, int& error) const {
        Chain chain(recs, *m_drawing);
        auto program = FilterProgram::compile(chain.head(), *m_drawing, resolver(), error);
        // A rejected chain and a chain that matches nothing both come back as an empty list; only
        // `error` tells them apart, so callers have to check it as well.
        if (!program) return {};
        std::vector<uint64_t> h = handlesOf(*m_drawing, program->select(m_drawing->entities()));
        // The expected handles are written in whatever order reads best, so both sides are sorted
        // before they are compared. The order of the results is checked elsewhere, by
        // ManyObjectsFewLayers.
        std::sort(h.begin(), h.end());
        return h;
    }

    std::unique_ptr<Drawing> m_drawing;
};

// Takes its argument by value, so the constant lists of the case tables can be passed in and stay
// as they are.
std::vector<uint64_t> sorted(std::vector<uint64_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

const std::u16string kOr = u"<OR", kOrEnd = u"OR>", kAnd = u"<AND", kAndEnd = u"AND>";
const std::u16string kNot = u"<NOT", kNotEnd = u"NOT>", kXor = u"<XOR", kXorEnd = u"XOR>";

// Expected handles follow from the fixture's contents, so a new object there means going through
// this whole table. An Op record governs the test right after it, and a number or point without
// one is tested for equality. An object lacking the group fails even `!=`: RealNotEqual leaves out
// everything without a 40. A NOT around the test turns that failure into a pass, which is why
// NotOfAbsentGroupPasses keeps all but kCircleXref. Groups with a default, such as 62, 6, 48 or
// 210, are compared as if the default were present.
std::vector<SelectCase> selectCases() {
    // Two results worked through. Xor: layer WALLS holds kLineWalls, kCircleWalls and kLwPolyline,
    // the circles are kCircleWalls and kCircleXref; kCircleWalls is in both and drops out, leaving
    // the other three. DeepNesting: NOT (NOT circle OR layer X|WALL) is the same as circle AND NOT
    // layer X|WALL, which leaves kCircleWalls. The real tolerance is pinned from both sides: a
    // difference of 5e-11 still counts as equal, 1e-9 does not.
    return {
        {"NoFilterSelectsEveryEntity", {}, allSelectable()},
        // Object types are wildcard patterns.
        {"TypeExact", {S(0, u"CIRCLE")}, {kCircleWalls, kCircleXref}},
        {"TypeLowerCase", {S(0, u"circle")}, {kCircleWalls, kCircleXref}},
        {"TypeStarText", {S(0, u"*TEXT")}, {kText, kMText}},
        {"TypeStarPolyline", {S(0, u"*POLYLINE")}, {kLwPolyline, kPolyline}},
        {"TypeAlternatives", {S(0, u"LINE,ARC")}, {kLineWalls, kLineA2, kArcA10}},
        {"TypeNegated", {S(0, u"~*E*")}, {kArcA10, kPointPaper}},
        // Layers.
        {"LayerPrefix", {S(8, u"A*")}, {kLineA2, kArcA10, kMText, kInsert, kDimension, kEllipse}},
        {"LayerOneDigit", {S(8, u"A#")}, {kLineA2, kMText, kDimension}},
        {"LayerCaseIgnored", {S(8, u"walls")}, {kLineWalls, kCircleWalls, kLwPolyline}},
        {"LayerWithBar", {S(8, u"X|*")}, {kCircleXref}},
        {"LayerEscapedStar", {S(8, u"`*")}, {}},
        {"LayerZeroWhenAbsent", {S(8, u"0")}, {kText, kPolyline, kPointPaper, kRegion}},
        // Implicit AND of the tests.
        {"TypeAndLayer", {S(0, u"CIRCLE"), S(8, u"WALLS")}, {kCircleWalls}},
        // Other texts.
        {"TextValue", {S(1, u"Room*")}, {kText}},
        {"TextValueDigits", {S(1, u"*1#1")}, {kText}},
        {"TextStyle", {S(7, u"notes")}, {kMText}},
        {"BlockName", {S(2, u"DOOR")}, {kInsert}},
        {"DimensionStyle", {S(3, u"ISO*")}, {kDimension}},
        {"OwnHandle", {S(5, u"10[3-5]")}, {kCircleWalls, kCircleXref, kText}},
        // Reals: tolerance on = and !=, exact otherwise; absent groups fail.
        {"RealAtLeast", {Op(u">="), D(40, 2.5)}, {kCircleWalls}},
        {"RealGreaterIsExact", {Op(u">"), D(40, 2.5)}, {}},
        {"RealEqualWithinTolerance", {Op(u"="), D(40, 2.5 + 5e-11)}, {kCircleWalls}},
        {"RealEqualOutsideTolerance", {Op(u"="), D(40, 2.5 + 1e-9)}, {}},
        {"RealNotEqual", {Op(u"!="), D(40, 2.0)}, {kCircleWalls, kCircleXref, kText, kEllipse}},
        {"RealLess", {Op(u"<"), D(40, 1.0)}, {kText, kEllipse}},
        {"RealAtMost", {Op(u"<="), D(40, 1.0)}, {kCircleXref, kText, kEllipse}},
        {"RealAnything",
         {Op(u"*"), D(40, 0)},
         {kArcA10, kCircleWalls, kCircleXref, kText, kEllipse}},
        {"RealWithoutOperatorIsEqual", {D(50, 45)}, {kInsert}},
        // Integers and colours.
        {"ColorEqual", {Op(u"="), I(62, 1)}, {kLineWalls, kArcA10}},
        {"ColorByLayerDefault", {I(62, 256)}, allBut({kLineWalls, kLineA2, kArcA10, kPointPaper})},
        {"ColorNotByLayer", {Op(u"!="), I(62, 256)}, {kLineWalls, kLineA2, kArcA10, kPointPaper}},
        {"ColorLess", {Op(u"<"), I(62, 3)}, {kLineWalls, kArcA10, kPointPaper}},
        {"ColorByBlock", {I(62, 0)}, {kPointPaper}},
        {"Int32Equal", {Op(u"="), L(90, 3)}, {kLwPolyline}},
        {"Int16Flags", {Op(u">"), I(70, 0)}, {kLwPolyline, kRegion}},
        // Points: one operator for all axes, or one per axis; any occurrence passes.
        {"PointEqual", {Op(u"="), P(10, 2, 3, 0)}, {kCircleWalls}},
        {"PointWithoutOperator", {P(10, 1, 2, 3)}, {kPointPaper}},
        {"PointNotAllEqual", {Op(u"!="), P(10, 0, 0, 0)}, allBut({kLineWalls, kPolyline, kRegion})},
        {"PointGreaterEachAxis",
         {Op(u">"), P(10, 4, 4, -1)},
         {kArcA10, kCircleXref, kInsert, kDimension, kEllipse}},
        {"PointPerAxis",
         {Op(u">=,>=,="), P(10, 4, 4, 0)},
         {kArcA10, kCircleXref, kLwPolyline, kInsert, kDimension, kEllipse}},
        {"PointPerAxisAnything",
         {Op(u"<,*,*"), P(10, 1, 0, 0)},
         {kLineWalls, kLineA2, kLwPolyline, kPolyline}},
        {"PointPerAxisZ", {Op(u"*,*,>"), P(10, 0, 0, 2)}, {kPointPaper}},
        {"PointAnyOccurrence", {S(0, u"LWPOLYLINE"), Op(u"="), P(10, 4, 4, 0)}, {kLwPolyline}},
        {"PointAnything", {Op(u"*"), P(10, 0, 0, 0)}, allBut({kRegion})},
        {"EndPoint", {Op(u"="), P(11, 10, 5, 0)}, {kLineA2}},
        // Defaults of absent groups.
        {"LinetypeByLayerDefault", {S(6, u"BYLAYER")}, allBut({kLineA2})},
        {"LinetypeByLayerPattern", {S(6, u"By*")}, allBut({kLineA2})},
        {"LinetypeExplicit", {S(6, u"DASHED")}, {kLineA2}},
        {"LinetypeScaleDefault", {Op(u"="), D(48, 1.0)}, allBut({kLwPolyline})},
        {"LinetypeScaleGreater", {Op(u">"), D(48, 1.5)}, {kLwPolyline}},
        {"ThicknessDefault", {Op(u"="), D(39, 0)}, allBut({kCircleWalls})},
        {"ThicknessGreater", {Op(u">"), D(39, 0)}, {kCircleWalls}},
        {"ElevationDefault", {Op(u"="), D(38, 0)}, allBut({kLwPolyline})},
        {"ExtrusionDefault", {Op(u"="), P(210, 0, 0, 1)}, allBut({kLwPolyline})},
        {"ExtrusionExplicit", {Op(u"="), P(210, 0, 0, -1)}, {kLwPolyline}},
        {"ExtrusionPerAxisDefault", {Op(u"*,*,>"), P(210, 0, 0, 0)}, allBut({kLwPolyline})},
        {"TransparencyByLayerDefault", {L(440, 0)}, allBut({kText, kPolyline})},
        {"TransparencyAlpha", {L(440, 0x02000099)}, {kText}},
        {"TransparencyByBlock", {L(440, 0x01000000)}, {kPolyline}},
        {"AbsentGroupFails", {S(2, u"*")}, {kInsert}},
        {"NotOfAbsentGroupPasses",
         {Op(kNot), Op(u"="), D(40, 1.0), Op(kNotEnd)},
         allBut({kCircleXref})},
        // Grouping, nested.
        {"OrTypesAndColorAndLayer",
         {Op(kOr), S(0, u"LINE"), S(0, u"ARC"), Op(kOrEnd), Op(u"="), I(62, 1), S(8, u"A*")},
         {kArcA10}},
        {"OrOfAnd",
         {Op(kOr), Op(kAnd), S(0, u"CIRCLE"), S(8, u"WALLS"), Op(kAndEnd), S(0, u"TEXT"),
          Op(kOrEnd)},
         {kCircleWalls, kText}},
        {"AndOfOne", {Op(kAnd), S(0, u"ARC"), Op(kAndEnd)}, {kArcA10}},
        {"OrOfOne", {Op(kOr), S(0, u"ARC"), Op(kOrEnd)}, {kArcA10}},
        {"Xor",
         {Op(kXor), S(8, u"WALLS"), S(0, u"CIRCLE"), Op(kXorEnd)},
         {kLineWalls, kCircleXref, kLwPolyline}},
        {"XorOfGroups",
         {Op(kXor), Op(kOr), S(0, u"LINE"), S(0, u"ARC"), Op(kOrEnd), Op(u"="), I(62, 1),
          Op(kXorEnd)},
         {kLineA2}},
        {"NotAndLayer",
         {Op(kNot), S(0, u"*TEXT"), Op(kNotEnd), S(8, u"A2")},
         {kLineA2, kDimension}},
        {"NotOfGroup",
         {Op(kNot), Op(kOr), S(8, u"A*"), S(8, u"0"), Op(kOrEnd), Op(kNotEnd)},
         {kLineWalls, kCircleWalls, kCircleXref, kLwPolyline}},
        {"DeepNesting",
         {Op(kNot), Op(kOr), Op(kNot), S(0, u"CIRCLE"), Op(kNotEnd), S(8, u"X|WALL"), Op(kOrEnd),
          Op(kNotEnd)},
         {kCircleWalls}},
        {"GroupingLowerCase",
         {Op(u"<or"), S(0, u"ARC"), S(0, u"POINT"), Op(u"or>")},
         {kArcA10, kPointPaper}},
        // Extended data: -3 then 1001 patterns.
        {"XdataOneApp", {S(-3, u"MYAPP"), S(1001, u"MYAPP")}, {kCircleXref, kInsert}},
        {"XdataPattern", {S(-3, u"OTHER*"), S(1001, u"OTHER*")}, {kMText, kInsert}},
        {"XdataEitherApp",
         {S(-3, u""), S(1001, u"MYAPP"), S(1001, u"OTHERAPP")},
         {kCircleXref, kMText, kInsert}},
        {"XdataBothApps",
         {S(-3, u"MYAPP"), S(1001, u"MYAPP"), S(-3, u"OTHERAPP"), S(1001, u"OTHERAPP")},
         {kInsert}},
        {"XdataNoSuchApp", {S(-3, u"NONE"), S(1001, u"NONE")}, {}},
        {"XdataInsideNot",
         {Op(kNot), S(-3, u"MYAPP"), S(1001, u"MYAPP"), Op(kNotEnd), S(0, u"CIRCLE")},
         {kCircleWalls}},
    };
}

// Joins the drawing fixture with the table parameter; the body is empty because both parts come
// from the bases.
class FilterSelectTest : public FilterProgramTest,
                         public ::testing::WithParamInterface<SelectCase> {};

TEST_P(FilterSelectTest, SelectsExactlyTheseObjects) {
    const SelectCase& c = GetParam();
    // Starts at a value that is neither success nor an ERRNO, so the check for 0 below passes only
    // if compile() really wrote the result.
    int error = -1;
    std::vector<uint64_t> got = select(c.chain, error);
    // Needed beside the handle comparison: for a case that expects no objects, such as
    // LayerEscapedStar, a chain refused by mistake would give the same empty list.
    EXPECT_EQ(error, 0);
    EXPECT_EQ(got, sorted(c.expected));
}

// The lambda turns the table name into the test suffix, so a failure reads as the case's name and
// not as an index that shifts whenever a row is inserted.
INSTANTIATE_TEST_SUITE_P(Chains, FilterSelectTest, ::testing::ValuesIn(selectCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Material: 347 compares the entity name of the material; absent means the ByLayer material.
TEST_F(FilterProgramTest, MaterialByEntityName) {
    int error = -1;
    // Only kMText carries the Steel material, so equality on its handle picks out that one object.
    EXPECT_EQ(select({N(347, materialHandle(*m_drawing, u"Steel"))}, error),
              std::vector<uint64_t>{kMText});
    EXPECT_EQ(error, 0);
    // Objects without a 347 count as ByLayer, so the handle of that material selects all the
    // others, the exact complement of the Steel result.
    EXPECT_EQ(select({N(347, materialHandle(*m_drawing, u"ByLayer"))}, error),
              sorted(allBut({kMText})));
    EXPECT_EQ(error, 0);
    // A name that is no object of this drawing selects nothing.
    EXPECT_EQ(select({N(347, 0xFFFFFF)}, error), std::vector<uint64_t>{});
    // An entity name that leads to no object is not a malformed chain: compile() succeeds and the
    // test simply fails for each object.
    EXPECT_EQ(error, 0);
}

// One malformed chain and the ERRNO compile() must report for it. The name has the same duties as
// in SelectCase.
struct ErrorCase {
    const char* name;
    std::vector<Rec> chain;
    int errnoValue;
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

// Rows are grouped by code. 56 and 57 are groups left open or closed wrongly, 58 to 60 wrong
// operand counts (NOT takes one, XOR two, AND and OR at least one), 61 unknown operators, 62 an
// operator with no test after it, 63 an operator before a text test, 64 a wrong number of axis
// operators, 65 a -3 without its 1001, 66 groups that cannot be tested in that form, 67 values out
// of range.
std::vector<ErrorCase> errorCases() {
    // Closing is matched against the innermost open group, not merely counted: in
    // ClosedNotInnermost the `OR>` arrives while `<AND` is still open and gives 57, although the
    // chain has as many closings as openings. The axis operators of 64 are known ones in the wrong
    // number or before a group that is not a point, whereas `==` in UnknownAxisOperator is not an
    // operator at all and gives 61.
    return {
        {"OpenedNeverClosed", {Op(kOr), S(0, u"LINE")}, 56},
        {"NestedNeverClosed", {Op(kAnd), Op(kOr), S(0, u"LINE"), Op(kOrEnd)}, 56},
        {"ClosedNotInnermost", {Op(kOr), Op(kAnd), S(0, u"LINE"), Op(kOrEnd), Op(kAndEnd)}, 57},
        {"ClosedNeverOpened", {S(0, u"LINE"), Op(kOrEnd)}, 57},
        {"NotOfTwo", {Op(kNot), S(0, u"LINE"), S(0, u"ARC"), Op(kNotEnd)}, 58},
        {"NotOfNone", {Op(kNot), Op(kNotEnd)}, 58},
        {"XorOfOne", {Op(kXor), S(0, u"LINE"), Op(kXorEnd)}, 59},
        {"XorOfThree", {Op(kXor), S(0, u"LINE"), S(0, u"ARC"), S(8, u"0"), Op(kXorEnd)}, 59},
        {"EmptyAnd", {Op(kAnd), Op(kAndEnd)}, 60},
        {"EmptyOr", {S(0, u"LINE"), Op(kOr), Op(kOrEnd)}, 60},
        {"UnknownOperator", {Op(u"<>"), D(40, 1)}, 61},
        {"UnknownGrouping", {Op(u"<NAND"), S(0, u"LINE"), Op(u"NAND>")}, 61},
        {"UnknownAxisOperator", {Op(u"<,>,=="), P(10, 0, 0, 0)}, 61},
        {"OperatorAtEnd", {S(0, u"LINE"), Op(u">")}, 62},
        {"OperatorBeforeOperator", {Op(u">"), Op(u"<"), D(40, 1)}, 62},
        {"OperatorBeforeGrouping", {Op(u">"), Op(kOr), D(40, 1), Op(kOrEnd)}, 62},
        {"OperatorBeforeLayer", {Op(u"="), S(8, u"WALLS")}, 63},
        {"OperatorBeforeType", {Op(u"*"), S(0, u"LINE")}, 63},
        {"OperatorBeforeXdata", {Op(u"="), S(-3, u"MYAPP"), S(1001, u"MYAPP")}, 63},
        {"PointOperatorOfTwo", {Op(u"<,>"), P(10, 0, 0, 0)}, 64},
        {"PointOperatorOfFour", {Op(u"<,>,=,="), P(10, 0, 0, 0)}, 64},
        {"AxisOperatorsBeforeReal", {Op(u"<,>,="), D(40, 1)}, 64},
        {"AxisOperatorsBeforeColor", {Op(u"=,=,="), I(62, 1)}, 64},
        {"XdataAlone", {S(-3, u"MYAPP")}, 65},
        {"XdataThenOther", {S(-3, u"MYAPP"), S(0, u"LINE")}, 65},
        {"MaterialName", {S(-347, u"Unknown")}, 66},
        {"TransparencyText", {S(-440, u"40")}, 66},
        {"ExtendedDataGroup", {S(1000, u"tag")}, 66},
        {"AppNameWithoutXdata", {S(1001, u"MYAPP")}, 66},
        {"ColorAbove257", {I(62, 258)}, 67},
        {"ColorNegative", {Op(u"="), I(62, -1)}, 67},
        {"TransparencyErrorMethod", {L(440, 0x03000000)}, 67},
        {"TransparencyUnknownMethod", {L(440, 0x07000010)}, 67},
        // The first fault in chain order decides, even after valid tests.
        {"LaterFaultAfterValidTests", {S(0, u"LINE"), S(8, u"0"), I(62, 300)}, 67},
    };
}

class FilterErrorTest : public FilterProgramTest,
                        public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(FilterErrorTest, RejectsChainWithErrno) {
    const ErrorCase& c = GetParam();
    // Compiles directly instead of going through select(), which hides the program pointer that
    // has to be checked here.
    Chain chain(c.chain, *m_drawing);
    // Starts at 0, the success value. Each expected code is nonzero, so a compile() that returned
    // null without setting the error would be caught.
    int error = 0;
    auto program = FilterProgram::compile(chain.head(), *m_drawing, resolver(), error);
    EXPECT_EQ(program, nullptr);
    EXPECT_EQ(error, c.errnoValue);
}

INSTANTIATE_TEST_SUITE_P(Chains, FilterErrorTest, ::testing::ValuesIn(errorCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Many objects sharing a few types and layers, some erased: the results kept per distinct name
// stay right for every object, in the candidates' order, and erased objects never pass.
TEST(FilterProgramScale, ManyObjectsFewLayers) {
    Drawing d;
    std::vector<zv::host::GroupValue> g(2);
    // `A*` matches the first two names, which is where the `k % 4 < 2` in the expected condition
    // comes from. Reordering this list means changing that condition.
    const char16_t* layers[] = {u"A1", u"A10", u"B1", u"WALLS"};
    std::vector<uint64_t> expected;
    for (int k = 0; k < 5000; ++k) {  // more than one chunk of the scan
        g[0] = zv::host::GroupValue::str(8, layers[k % 4]);
        // The value runs from 0 to 6, and the chain's `>= 3` keeps the remainders 3 to 6.
        g[1] = zv::host::GroupValue::real_(40, k % 7);
        ObjectIndex i = d.addObject(k % 3 ? u"CIRCLE" : u"ARC", zv::host::Space::kModel, g);
        // The erased branch comes first, so an erased object never reaches `expected` even when it
        // fits the chain. The first object to pass is k = 4: not a multiple of 5, layer A1, a
        // CIRCLE since 4 % 3 is 1, and a 40 of 4. k = 5 is erased and k = 12 is an ARC.
        if (k % 5 == 0)
            d.setErased(i, true);
        else if (k % 4 < 2 && k % 3 != 0 && k % 7 >= 3)
            expected.push_back(d.object(i).handle);
    }
    Chain chain({S(0, u"CIRCLE"), S(8, u"A*"), Op(u">="), D(40, 3)}, d);
    int error = -1;
    auto program = FilterProgram::compile(chain.head(), d, {}, error);
    ASSERT_NE(program, nullptr);
    // Neither side is sorted: `expected` was filled in creation order, so this also checks that
    // select() keeps the order of its candidates.
    EXPECT_EQ(handlesOf(d, program->select(d.entities())), expected);
}

// The colour the record keeps and the colour groups always agree: objects with one colour,
// none, two (3 then 1), a colour written as a real, and a 62 only in the extended data, many
// times over (more than one chunk of the scan), under each path of the scan: colour alone,
// colour beside a test that reads the groups, colour inside OR and NOT, and one object tested
// on its own.
TEST(FilterProgramScale, KeptColourAgreesWithTheGroups) {
    using zv::host::GroupValue;
    // kKinds stands last and so equals the number of real kinds; it serves as the modulus below
    // and is never given to an object.
    enum Kind { kOne, kNone, kTwo, kReal, kInXdata, kKinds };
    Drawing d;
    // Looked up by ObjectIndex later, which relies on one push for each addObject(), in the same
    // order, and on nothing else being added to this drawing.
    std::vector<Kind> kinds;
    for (int k = 0; k < 5000; ++k) {
        const auto kind = static_cast<Kind>(k % kKinds);
        std::vector<GroupValue> g = {GroupValue::str(8, u"A")};
        switch (kind) {
            // The 40 of 1 is below the 2 that ColourAndRadius asks for, so this kind passes on
            // colour and has to be rejected by the other test.
            case kOne:
                g.push_back(GroupValue::int_(62, 1));
                g.push_back(GroupValue::real_(40, 1));
                break;
            // Without a 62 the object counts as colour 256. Its 40 of 3 is large enough for
            // ColourAndRadius, so there only the colour keeps it out.
            case kNone:
                g.push_back(GroupValue::real_(40, 3));
                break;
            // Any occurrence may satisfy a test, so the 3 and the 1 together pass both `= 1` and
            // `!= 1`. The wanted colour comes second, with another group in between, so looking at
            // the first 62 alone would give a wrong answer.
            case kTwo:
                g.push_back(GroupValue::int_(62, 3));
                g.push_back(GroupValue::real_(40, 3));
                g.push_back(GroupValue::int_(62, 1));
                break;
            // A 62 stored as the real 1.0 must compare like the integer 1.
            case kReal:
                g.push_back(GroupValue::real_(62, 1.0));
                g.push_back(GroupValue::real_(40, 3));
                break;
            default:
                // Groups after the 1001 belong to the extended data, so the 62 that follows is not
                // the object's colour and this kind behaves as if it had none. It has no 40
                // either.
                g.push_back(GroupValue::str(1001, u"APP"));
                g.push_back(GroupValue::int_(62, 1));
                break;
        }
        d.addObject(u"LINE", zv::host::Space::kModel, g);
        kinds.push_back(kind);
    }
    struct Case {
        const char* name;
        std::vector<Rec> chain;
        std::vector<Kind> passing;
    };
    // ColourNotEqual and ColourInNot part ways at kTwo: its 3 satisfies `!= 1`, but its 1
    // satisfies the equality inside the NOT, which therefore fails. In ColourInOr no object is on
    // layer Z, so the colour alone decides the group.
    const std::vector<Case> cases = {
        {"ColourEqual", {Op(u"="), I(62, 1)}, {kOne, kTwo, kReal}},
        {"ColourNotEqual", {Op(u"!="), I(62, 1)}, {kNone, kTwo, kInXdata}},
        {"ColourByLayer", {I(62, 256)}, {kNone, kInXdata}},
        {"ColourAndRadius", {S(8, u"A"), I(62, 1), Op(u">="), D(40, 2)}, {kTwo, kReal}},
        {"ColourInOr", {Op(u"<OR"), S(8, u"Z"), I(62, 1), Op(u"OR>")}, {kOne, kTwo, kReal}},
        {"ColourInNot", {Op(u"<NOT"), I(62, 1), Op(u"NOT>")}, {kNone, kInXdata}},
    };
    for (const Case& c : cases) {
        Chain chain(c.chain, d);
        int error = -1;
        auto program = FilterProgram::compile(chain.head(), d, {}, error);
        ASSERT_NE(program, nullptr) << c.name;
        std::vector<ObjectIndex> expected;
        for (ObjectIndex i : d.entities()) {
            const bool passes =
                std::find(c.passing.begin(), c.passing.end(), kinds[i]) != c.passing.end();
            if (passes) expected.push_back(i);
            // An ASSERT, so the first disagreement ends the test; with 5000 objects a single wrong
            // kind would otherwise report a thousand failures.
            ASSERT_EQ(program->matches(i), passes) << c.name << " object " << i;
        }
        // The same expectation put to the whole scan. The two indexes lists must agree in order as
        // well as in content.
        EXPECT_EQ(program->select(d.entities()), expected) << c.name;
    }
}

// Every object type the filter catalog offers, one object of each: a type test selects the
// objects of exactly that type (no prefix or suffix match: SOLID is not 3DSOLID, SURFACE not
// PLANESURFACE, LEADER not MULTILEADER), the two patterns both forms.
TEST(FilterProgramTypes, EachCatalogTypeSelectsExactlyItsObjects) {
    // Several names contain others (SOLID in 3DSOLID, SURFACE in five longer ones), so a
    // comparison that accepted a part of the name would return more than one type.
    const std::vector<std::u16string> types = {u"ARC",
                                               u"ATTDEF",
                                               u"BODY",
                                               u"INSERT",
                                               u"CIRCLE",
                                               u"DIMENSION",
                                               u"DWFUNDERLAY",
                                               u"ELLIPSE",
                                               u"HATCH",
                                               u"HELIX",
                                               u"IMAGE",
                                               u"LEADER",
                                               u"LINE",
                                               u"MESH",
                                               u"MULTILEADER",
                                               u"MLINE",
                                               u"POINT",
                                               u"POLYLINE",
                                               u"LWPOLYLINE",
                                               u"POSITIONMARKER",
                                               u"RAY",
                                               u"REGION",
                                               u"SECTIONOBJECT",
                                               u"SHAPE",
                                               u"SOLID",
                                               u"3DSOLID",
                                               u"SPLINE",
                                               u"ZEVO_TABLE",
                                               u"TEXT",
                                               u"MTEXT",
                                               u"TRACE",
                                               u"TOLERANCE",
                                               u"VIEWPORT",
                                               u"XLINE",
                                               u"3DFACE",
                                               u"CAMERA",
                                               u"LIGHT",
                                               u"PLANESURFACE",
                                               u"SWEPTSURFACE",
                                               u"LOFTEDSURFACE",
                                               u"NURBSURFACE",
                                               u"SURFACE",
                                               u"REVOLVEDSURFACE",
                                               u"EXTRUDEDSURFACE"};
    Drawing d;
    // Without any groups on the objects, the type name is all that a test can go by.
    for (const std::u16string& t : types) d.addObject(t, zv::host::Space::kModel, {});
    // Returns the type names that a pattern selects, sorted. If the chain does not compile the
    // result is empty, which matches none of the expectations below, so the unused `error` hides
    // nothing.
    auto typesSelected = [&](std::u16string_view pattern) {
        Chain chain({S(0, pattern)}, d);
        int error = -1;
        auto program = FilterProgram::compile(chain.head(), d, {}, error);
        std::vector<std::u16string> out;
        if (!program) return out;
        for (ObjectIndex i : program->select(d.entities())) out.emplace_back(d.typeName(i));
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const std::u16string& t : types) {
        // These four are reached through the two star patterns after the loop.
        if (t == u"POLYLINE" || t == u"LWPOLYLINE" || t == u"TEXT" || t == u"MTEXT") continue;
        // Comparing with a list of one catches both a missed object and an extra one. The name is
        // converted to UTF-8 to be readable in the failure message.
        EXPECT_EQ(typesSelected(t), std::vector<std::u16string>{t}) << zv::toUtf8(t);
    }
    EXPECT_EQ(typesSelected(u"*POLYLINE"),
              (std::vector<std::u16string>{u"LWPOLYLINE", u"POLYLINE"}));
    EXPECT_EQ(typesSelected(u"*TEXT"), (std::vector<std::u16string>{u"MTEXT", u"TEXT"}));
}

// Chains nested far deeper than any list a person writes: each compiles at once and selects
// what its shallow equivalent selects, object by object and in a whole scan, without running
// the stack out (NOT chains of odd and even depth around a layer test, which the name shortcut
// decides, and around a group the scan evaluates; AND and OR groups alternating; a long chain
// of XOR groups).
TEST_F(FilterProgramTest, DeepNestingSelectsWhatItsShallowFormSelects) {
    // Wraps `inner` in `depth` NOT groups. NOT takes a single operand, so `inner` must be one test
    // or one closed group.
    auto nots = [](size_t depth, const std::vector<Rec>& inner) {
        std::vector<Rec> out(depth, Op(u"<NOT"));
        out.insert(out.end(), inner.begin(), inner.end());
        out.insert(out.end(), depth, Op(u"NOT>"));
        return out;
    };
    // ((t XOR t) XOR t) ... with `depth` groups: t when depth is even, else never true.
    auto xors = [](size_t depth, const Rec& t) {
        // All openings come first, then t, then one more t and a closing for each group. Depth 2
        // gives `<XOR <XOR t t XOR> t XOR>`: the inner group is false, and false XOR t is t. Depth
        // 1 stops at the false.
        std::vector<Rec> out(depth, Op(u"<XOR"));
        out.push_back(t);
        for (size_t k = 0; k < depth; ++k) {
            out.push_back(t);
            out.push_back(Op(u"XOR>"));
        }
        return out;
    };
    // AND and OR groups alternating `depth` deep, each with a second operand that does not
    // change the result (`yes` always holds, `no` never).
    auto andOr = [](size_t depth, const Rec& yes, const Rec& no, const std::vector<Rec>& inner) {
        std::vector<Rec> out;
        // Even levels are AND with `yes`, odd ones OR with `no`, so each level passes the result
        // of the level inside it through unchanged.
        for (size_t k = 0; k < depth; ++k) {
            out.push_back(Op(k % 2 ? u"<OR" : u"<AND"));
            out.push_back(k % 2 ? no : yes);
        }
        out.insert(out.end(), inner.begin(), inner.end());
        // Closings run from the innermost level outwards, or compile() would refuse the chain with
        // 57. The condition tests k before lowering it, so the body sees depth - 1 down to 0 and
        // the unsigned counter ends the loop without wrapping inside it.
        for (size_t k = depth; k-- > 0;) out.push_back(Op(k % 2 ? u"OR>" : u"AND>"));
        return out;
    };
    const std::vector<Rec> walls = {S(8, u"WALLS")};
    // In the fixture this selects kArcA10 by its type and kCircleWalls by its 40 of 2.5.
    const std::vector<Rec> mixed = {Op(u"<OR"), S(0, u"ARC"), Op(u">="), D(40, 2.5), Op(u"OR>")};
    // Equivalent to a NOT around the layer test because an object without a layer group is taken
    // to be on layer 0, so it has a name for `~` to compare.
    const std::vector<Rec> notWalls = {S(8, u"~WALLS")};
    // One real NOT is kept here. Replacing `>=` by `<` would not be equivalent: an object without
    // a 40 fails both operators, yet passes the negated group.
    const std::vector<Rec> notMixed = {Op(u"<NOT"), Op(u"<OR"), S(0, u"ARC"), Op(u">="),
                                       D(40, 2.5),  Op(u"OR>"), Op(u"NOT>")};
    struct Case {
        const char* name;
        std::vector<Rec> deep, shallow;
    };
    // An even number of NOTs cancels out and an odd one leaves a single NOT, hence pairs such as
    // 40 and 41. The XOR chains of depth 201 are never true, so their shallow forms are tests that
    // no object passes. In Not70BesideType the ARC alternative falls away because the object must
    // also be a CIRCLE, which leaves only the test on 40.
    const Case cases[] = {
        {"Not40Layer", nots(40, walls), walls},
        {"Not41Layer", nots(41, walls), notWalls},
        {"Not40Mixed", nots(40, mixed), mixed},
        {"Not100001Mixed", nots(100001, mixed), notMixed},
        {"AndOr100000Layer", andOr(100000, S(8, u"*"), S(8, u"~*"), walls), walls},
        {"AndOr100000Mixed", andOr(100000, S(0, u"*"), D(40, 1e300), mixed), mixed},
        {"Xor200Layer", xors(200, S(8, u"WALLS")), walls},
        {"Xor201Layer", xors(201, S(8, u"WALLS")), {S(8, u"~*")}},
        {"Xor200Radius", xors(200, D(40, 2.5)), {D(40, 2.5)}},
        {"Xor201Radius", xors(201, D(40, 2.5)), {S(0, u"NOSUCHTYPE")}},
        {"Not70BesideType",
         [&] {
             std::vector<Rec> c = nots(70, mixed);
             // Placed in front of the NOT groups, so the type test is joined to them by the
             // implicit AND at the top level.
             c.insert(c.begin(), S(0, u"CIRCLE"));
             return c;
         }(),
         {S(0, u"CIRCLE"), Op(u">="), D(40, 2.5)}},
    };
    for (const Case& c : cases) {
        int error = -1;
        Chain deep(c.deep, *m_drawing);
        auto program = FilterProgram::compile(deep.head(), *m_drawing, resolver(), error);
        ASSERT_NE(program, nullptr) << c.name;
        // Has to come before the select() call below, which writes its own result into the same
        // variable.
        EXPECT_EQ(error, 0) << c.name;
        const std::vector<uint64_t> expected = select(c.shallow, error);
        std::vector<uint64_t> got = handlesOf(*m_drawing, program->select(m_drawing->entities()));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << c.name;
        std::vector<uint64_t> one;
        // Runs matches() over the same objects, so that testing one object at a time is held to
        // the same answer as the scan.
        for (ObjectIndex i : m_drawing->entities())  // matches() leaves erased ones to callers
            if (!m_drawing->object(i).erased && program->matches(i))
                one.push_back(m_drawing->object(i).handle);
        std::sort(one.begin(), one.end());
        EXPECT_EQ(one, expected) << c.name << " (one object at a time)";
    }
}

// Lists of many text tests on a drawing of many distinct texts: tests of the same patterns
// share what they learn, tests past the bound on those tables match each time, and a test that
// repeats another is dropped only when everything that decides it is the same (group, operator
// and value), never merely its pattern or value.
TEST(FilterProgramScale, ManyTextTestsOnManyDistinctTexts) {
    using zv::host::GroupValue;
    Drawing d;
    constexpr int kObjects = 3000;
    for (int k = 0; k < kObjects; ++k) {
        // Each object gets a linetype of its own, LT0 to LT2999, so a table keyed by distinct text
        // gains an entry for each object.
        const std::u16string lt = zv::fromUtf8("LT" + std::to_string(k));
        d.addObject(u"LINE", zv::host::Space::kModel,
                    std::vector<GroupValue>{GroupValue::str(8, u"A"), GroupValue::str(6, lt),
                                            GroupValue::real_(40, k % 2)});
    }
    // Works out the answer from the stored text without the pattern matcher under test. The tag is
    // used without a null check because each object here was given a group 6. It holds for LT1,
    // LT10 to LT19, LT100 to LT199 and LT1000 to LT1999, 1111 objects.
    auto startsWithLt1 = [&](ObjectIndex i) {
        return zv::toUtf8(d.text(d.findTag(i, 6)->aux)).rfind("LT1", 0) == 0;
    };
    // Distinct patterns that every object passes, more of them than the tables may take,
    // then the test that decides.
    std::vector<Rec> distinct;
    // No linetype is called NONE followed by a number, so each negated pattern lets all objects
    // through and only the last test has an effect.
    for (int k = 0; k < 1000; ++k)
        distinct.push_back(S(6, zv::fromUtf8("~NONE" + std::to_string(k))));
    distinct.push_back(S(6, u"LT1*"));
    // The same test many times, and an OR of the same pattern (a share across groups).
    std::vector<Rec> repeated(2000, S(6, u"*"));
    // No object has the type NOSUCHTYPE, so this OR amounts to its `LT1*` test. The same test then
    // follows outside the group, and the result must still be that of a single `LT1*`.
    repeated.push_back(Op(u"<OR"));
    repeated.push_back(S(6, u"LT1*"));
    repeated.push_back(S(0, u"NOSUCHTYPE"));
    repeated.push_back(Op(u"OR>"));
    repeated.push_back(S(6, u"LT1*"));
    struct Case {
        const char* name;
        std::vector<Rec> chain;
        std::function<bool(ObjectIndex)> passes;
    };
    // The three cases that expect nothing would select something if their second test were dropped
    // as a repeat: the LT1 objects in the first, the odd ones, whose 40 is 1, in the other two.
    // SameTestTwice is the one where dropping it is right, and the odd objects remain.
    const std::vector<Case> cases = {
        {"DistinctPatternsPastTheBound", distinct, startsWithLt1},
        {"RepeatedTest", repeated, startsWithLt1},
        {"SamePatternOtherGroup",
         {S(6, u"LT1*"), S(3, u"LT1*")},
         [](ObjectIndex) { return false; }},
        {"SameValueOtherOperator",
         {Op(u">="), D(40, 1), Op(u"<"), D(40, 1)},
         [](ObjectIndex) { return false; }},
        {"SameOperatorOtherValue",
         {Op(u">="), D(40, 1), Op(u">="), D(40, 2)},
         [](ObjectIndex) { return false; }},
        {"SameTestTwice",
         {Op(u">="), D(40, 1), Op(u">="), D(40, 1)},
         [&](ObjectIndex i) { return i % 2 == 1; }},
    };
    for (const Case& c : cases) {
        Chain chain(c.chain, d);
        int error = -1;
        auto program = FilterProgram::compile(chain.head(), d, {}, error);
        ASSERT_NE(program, nullptr) << c.name;
        std::vector<ObjectIndex> expected;
        for (ObjectIndex i : d.entities())
            if (c.passes(i)) expected.push_back(i);
        EXPECT_EQ(program->select(d.entities()), expected) << c.name;
        // Counts agreements so that a fault shows as one failure for the case instead of one for
        // each of the 3000 objects.
        size_t agree = 0;
        for (ObjectIndex i : d.entities()) agree += program->matches(i) == c.passes(i);
        EXPECT_EQ(agree, d.entities().size()) << c.name << " (one object at a time)";
    }
}

}  // namespace
}  // namespace zv::test::selection
