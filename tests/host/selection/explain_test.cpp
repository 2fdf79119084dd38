// Explanations of one object's result against a chain: every test and group in chain order with
// its result and the object's values, and a verdict that is always the selection's.
#include "host/selection/explain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/types.h"

namespace zv::test::selection {
namespace {

using zv::host::Drawing;
using zv::host::ObjectIndex;
using zv::host::selection::EntityNameResolver;
using zv::host::selection::explainObject;
using zv::host::selection::Explanation;
using zv::host::selection::explanationText;
using zv::host::selection::FilterProgram;

// Checks the explanation of a filter chain's result for one object of a fixture drawing. A table
// pairs chains and objects with the full expected text, and two parameterised tests run over it:
// one compares the text, the other holds the verdict against what the compiled filter selects from
// the whole drawing. Separate tests cover materials, a malformed chain and the copy of the applied
// chain kept for each drawing. The strings here are the markers that open and close groups in a
// chain.
const std::u16string kOr = u"<OR", kOrEnd = u"OR>", kAnd = u"<AND", kAndEnd = u"AND>";
const std::u16string kNot = u"<NOT", kNotEnd = u"NOT>", kXor = u"<XOR", kXorEnd = u"XOR>";

// One row of the table: a chain, the object it is tried on and the complete text expected. The
// text is compared as a whole, so a change in wording or indentation breaks rows.
struct ExplainCase {
    const char* name;
    // An Op record just before a test sets how that test compares; a test without one compares for
    // equality, as the type test shown as "type = CIRCLE" does.
    std::vector<Rec> chain;
    // Names the object by handle; the test turns it into an index in its own copy of the drawing.
    uint64_t handle;
    const char* expected;  // explanationText with its default captions
    // GoogleTest finds this function by argument lookup and prints the case's name in failures
    // instead of the bytes of the struct.
    friend void PrintTo(const ExplainCase& c, std::ostream* os) { *os << c.name; }
};

// The expected texts share one layout: two spaces of indent for each level, a result after each
// opening marker and each test, none after a closing marker, and the verdict last. Tests are still
// listed when an earlier one has already settled their group.
std::vector<ExplainCase> explainCases() {
    // An OR over an AND, an XOR and a NOT, used with three objects so that each kind of group is
    // seen to pass and to fail. For the circle, the layer passes and the colour fails (256 is not
    // 1), so exactly one XOR operand passes and the XOR does too.
    const std::vector<Rec> nested = {Op(kOr),         Op(kAnd),    S(0, u"CIRCLE"), Op(u">="),
                                     D(40, 2.5),      Op(kAndEnd), Op(kXor),        S(8, u"WALLS"),
                                     Op(u"="),        I(62, 1),    Op(kXorEnd),     Op(kNot),
                                     S(6, u"DASHED"), Op(kNotEnd), Op(kOrEnd)};
    // A missing group is compared by its default where it has one: a linetype scale of 1 passes on
    // a line without any. One without a default, such as group 40 on a line, simply fails. Where a
    // group has several values, one passing value is enough: 4,0,0 meets >=,<,* against 4,1,0,
    // since 4 >= 4, 0 < 1 and the third axis is free.
    return {
        {"NestedGroupsOnACircle", nested, kCircleWalls,
         "<OR: passes\n"
         "  <AND: passes\n"
         "    type = CIRCLE: the object's type is CIRCLE: passes\n"
         "    group 40 >= 2.5: the object's group 40 is 2.5: passes\n"
         "  AND>\n"
         "  <XOR: passes\n"
         "    layer = WALLS: the object's layer is WALLS: passes\n"
         "    colour = 1: the object has no colour; its default 256 is compared: fails\n"
         "  XOR>\n"
         "  <NOT: passes\n"
         "    linetype = DASHED: the object has no linetype; its default BYLAYER is compared: "
         "fails\n"
         "  NOT>\n"
         "OR>\n"
         "Verdict: passes\n"},
        // XOR of two passing operands fails; the NOT of a failing test passes.
        {"NestedGroupsOnARedLine", nested, kLineWalls,
         "<OR: passes\n"
         "  <AND: fails\n"
         "    type = CIRCLE: the object's type is LINE: fails\n"
         "    group 40 >= 2.5: the object has no group 40: fails\n"
         "  AND>\n"
         "  <XOR: fails\n"
         "    layer = WALLS: the object's layer is WALLS: passes\n"
         "    colour = 1: the object's colour is 1: passes\n"
         "  XOR>\n"
         "  <NOT: passes\n"
         "    linetype = DASHED: the object has no linetype; its default BYLAYER is compared: "
         "fails\n"
         "  NOT>\n"
         "OR>\n"
         "Verdict: passes\n"},
        // Every operand of the OR fails: the NOT of a passing test fails.
        {"NestedGroupsOnADashedLine", nested, kLineA2,
         "<OR: fails\n"
         "  <AND: fails\n"
         "    type = CIRCLE: the object's type is LINE: fails\n"
         "    group 40 >= 2.5: the object has no group 40: fails\n"
         "  AND>\n"
         "  <XOR: fails\n"
         "    layer = WALLS: the object's layer is A2: fails\n"
         "    colour = 1: the object's colour is 3: fails\n"
         "  XOR>\n"
         "  <NOT: fails\n"
         "    linetype = DASHED: the object's linetype is DASHED: passes\n"
         "  NOT>\n"
         "OR>\n"
         "Verdict: fails\n"},
        // The scan tests the type first; the explanation keeps the chain's order.
        {"ChainOrderKept",
         {Op(u">"), D(39, 1.0), S(0, u"CIRCLE")},
         kCircleWalls,
         "thickness > 1: the object's thickness is 1.5: passes\n"
         "type = CIRCLE: the object's type is CIRCLE: passes\n"
         "Verdict: passes\n"},
        // Every vertex of the polyline is a value of group 10; one of them passes.
        {"PerAxisPointOverVertices",
         {Op(u">=,<,*"), P(10, 4, 1, 0)},
         kLwPolyline,
         "group 10 >=,<,* 4,1,0: the object's group 10 are 0,0,0; 4,0,0; 4,4,0: passes\n"
         "Verdict: passes\n"},
        {"PerAxisPointFails",
         {Op(u">=,<,*"), P(10, 4, 1, 0)},
         kCircleWalls,
         "group 10 >=,<,* 4,1,0: the object's group 10 is 2,3,0: fails\n"
         "Verdict: fails\n"},
        {"ExtendedData",
         {S(-3, u"MY*"), S(1001, u"MY*"), S(1001, u"OTHERAPP")},
         kInsert,
         "extended data = MY*, OTHERAPP: the object's extended data are MYAPP; OTHERAPP: passes\n"
         "Verdict: passes\n"},
        {"NoExtendedData",
         {Op(kNot), S(-3, u"MYAPP"), S(1001, u"MYAPP"), Op(kNotEnd)},
         kText,
         "<NOT: passes\n"
         "  extended data = MYAPP: the object has no extended data: fails\n"
         "NOT>\n"
         "Verdict: passes\n"},
        {"DefaultsOfAbsentGroups",
         {Op(u"="), P(210, 0, 0, 1), Op(u"="), D(48, 1), L(440, 0), Op(u"="), D(38, 0)},
         kLineWalls,
         "extrusion = 0,0,1: the object has no extrusion; its default 0,0,1 is compared: passes\n"
         "linetype scale = 1: the object has no linetype scale; its default 1 is compared: "
         "passes\n"
         "transparency = 0: the object has no transparency; its default 0 is compared: passes\n"
         "elevation = 0: the object has no elevation; its default 0 is compared: passes\n"
         "Verdict: passes\n"},
        {"GroupsThatAreThere",
         {Op(u"="), P(210, 0, 0, 1), Op(u">"), D(48, 1)},
         kLwPolyline,
         "extrusion = 0,0,1: the object's extrusion is 0,0,-1: fails\n"
         "linetype scale > 1: the object's linetype scale is 2: passes\n"
         "Verdict: fails\n"},
        {"EmptyChain", {}, kRegion, "Verdict: passes\n"},
    };
}

class ExplainTest : public ::testing::TestWithParam<ExplainCase> {
protected:
    // Each test builds its own drawing, so nothing done in one case reaches another.
    void SetUp() override { m_drawing = makeFixture(); }

    // Dereferences the drawing, so it can be called only after SetUp has made it.
    EntityNameResolver resolver() const { return nameResolver(*m_drawing); }

    // Owns the drawing that the chain, the resolver and the explanation all work on, and so has to
    // live until the test body ends.
    std::unique_ptr<Drawing> m_drawing;
};

TEST_P(ExplainTest, ShowsEveryNodeInChainOrderWithTheObjectsValues) {
    const ExplainCase& c = GetParam();
    Chain chain(c.chain, *m_drawing);
    const ObjectIndex object = m_drawing->findByHandle(c.handle);
    // A handle that is not in the fixture would otherwise show up as a puzzling difference in the
    // text.
    ASSERT_NE(object, zv::host::kNoObject);
    const Explanation e = explainObject(chain.head(), *m_drawing, object, resolver());
    // Checked first because a malformed chain yields an error and no nodes, which would make the
    // text comparison misleading.
    ASSERT_EQ(e.error, 0);
    EXPECT_EQ(zv::toUtf8(explanationText(e)), c.expected);
}

// The verdict is the selection's, for every entity of the drawing: the chains of the table and
// their negations.
TEST_P(ExplainTest, VerdictIsTheSelectionsForEveryObject) {
    const ExplainCase& c = GetParam();
    // Wraps the chain as <NOT <AND ... AND> NOT>. The AND turns a chain of several tests into a
    // single operand for the NOT, and the negation makes the explanation agree with the selection
    // on the opposite result as well.
    const std::vector<Rec> negated = [&c] {
        std::vector<Rec> recs = {Op(kNot), Op(kAnd)};
        recs.insert(recs.end(), c.chain.begin(), c.chain.end());
        recs.insert(recs.end(), {Op(kAndEnd), Op(kNotEnd)});
        return recs;
    }();
    for (const std::vector<Rec>* recs : {&c.chain, &negated}) {
        if (recs == &negated && c.chain.empty()) continue;  // an empty AND is malformed
        Chain chain(*recs, *m_drawing);
        int error = 0;
        auto program = FilterProgram::compile(chain.head(), *m_drawing, resolver(), error);
        // Stops here on a chain that does not compile, since the program is dereferenced next.
        ASSERT_NE(program, nullptr);
        // The program runs over all entities at once, while the explanation below judges them one
        // by one; both must reach the same answer.
        const std::vector<ObjectIndex> selected = program->select(m_drawing->entities());
        for (ObjectIndex i : m_drawing->entities()) {
            const Explanation e = explainObject(chain.head(), *m_drawing, i, resolver());
            // An object was selected if its index is in the result, so this does not depend on the
            // order of the selection.
            const bool taken = std::find(selected.begin(), selected.end(), i) != selected.end();
            // The handle in the message tells which entity disagreed, as the test name gives only
            // the chain.
            EXPECT_EQ(e.passes, taken) << "object " << zv::toUtf8(e.handle);
            // Nodes come in chain order and a group's operands one level below it.
            for (size_t n = 1; n < e.nodes.size(); ++n) {
                // The order is strict: no two nodes start at the same record of the chain.
                EXPECT_LT(e.nodes[n - 1].firstRecord, e.nodes[n].firstRecord);
                // Depth may grow by one at most from node to node but may drop by any amount when
                // groups close. In the nested chain, the last test of the AND is at depth 2 and
                // the XOR after it at depth 1.
                EXPECT_LE(e.nodes[n].depth, e.nodes[n - 1].depth + 1);
            }
        }
    }
}

// The case name becomes part of the test's name, so names have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Chains, ExplainTest, ::testing::ValuesIn(explainCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExplainChain, MaterialsAreNamedWithTheirObjects) {
    auto drawing = makeFixture();
    // Material handles are looked up by name, so the test does not depend on the numbers the
    // fixture happens to give them.
    const uint64_t steel = materialHandle(*drawing, u"Steel");
    const uint64_t byLayer = materialHandle(*drawing, u"ByLayer");
    Chain chain({N(347, steel)}, *drawing);
    const ObjectIndex mtext = drawing->findByHandle(kMText);
    const ObjectIndex line = drawing->findByHandle(kLineWalls);
    const EntityNameResolver resolve = nameResolver(*drawing);
    // Writes a handle as the explanation does, in upper case without leading zeros. A 64-bit value
    // needs at most 16 digits and a terminator, so 24 characters are enough.
    const auto hex = [](uint64_t h) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(h));
        return std::string(buf);
    };
    // The chain's entity name shows as the object of the open drawing it names; the fixture
    // is not open, so only the object's own value and the default are named here.
    const Explanation passes = explainObject(chain.head(), *drawing, mtext, resolve);
    // The chain holds one test and so gives one node; without it, reading nodes[0] would be out of
    // range.
    ASSERT_EQ(passes.nodes.size(), 1u);
    EXPECT_TRUE(passes.nodes[0].result);
    EXPECT_EQ(zv::toUtf8(zv::host::selection::valueSentence(passes.nodes[0])),
              "the object's material is Steel (object " + hex(steel) + ")");
    // The line carries no material, so its default ByLayer is compared with Steel and fails. The
    // sentence names the default with its object, just as it does a material of the object's own.
    const Explanation fails = explainObject(chain.head(), *drawing, line, resolve);
    EXPECT_FALSE(fails.nodes[0].result);
    EXPECT_EQ(zv::toUtf8(zv::host::selection::valueSentence(fails.nodes[0])),
              "the object has no material; its default ByLayer (object " + hex(byLayer) +
                  ") is compared");
}

TEST(ExplainChain, AMalformedChainGivesItsErrnoAndNoNodes) {
    auto drawing = makeFixture();
    // The XOR has one operand where it needs two, which makes the whole chain malformed.
    Chain chain({Op(u"<XOR"), S(8, u"A*"), Op(u"XOR>")}, *drawing);
    const Explanation e = explainObject(chain.head(), *drawing, drawing->findByHandle(kLineWalls));
    EXPECT_EQ(e.error, zv::host::selection::kXorOperands);
    // No partial explanation is given, so callers have to look at the error before they use the
    // nodes.
    EXPECT_TRUE(e.nodes.empty());
}

TEST(AppliedFilter, IsAKeptCopyPerDrawing) {
    auto first = makeFixture();
    auto second = makeFixture();
    using zv::host::selection::rememberAppliedFilter;
    using zv::host::selection::withAppliedFilter;
    // Shows that the callback is not called at all, rather than called with a null chain, when the
    // drawing has no kept filter.
    bool called = false;
    EXPECT_FALSE(withAppliedFilter(*first, [&](const resbuf*) { called = true; }));
    EXPECT_FALSE(called);
    {
        // The copy outlives the chain it was made from.
        Chain chain({Op(u"<OR"), S(8, u"WALLS"), S(0, u"ARC"), Op(u"OR>")}, *first);
        // The chain goes out of scope right after this, so the reads below work only if its
        // records and their strings were copied.
        rememberAppliedFilter(*first, chain.head());
    }
    // Reads the string member of each record, which fits here because every record of this chain
    // holds a string; a numeric record would need another member.
    std::vector<std::string> seen;
    EXPECT_TRUE(withAppliedFilter(*first, [&](const resbuf* rb) {
        for (; rb != nullptr; rb = rb->rbnext)
            seen.push_back(std::to_string(rb->restype) + " " + zv::toUtf8(rb->resval.rstring));
    }));
    // The copy keeps the group markers, which have type -4, as well as the tests, all in their
    // original order.
    EXPECT_EQ(seen, (std::vector<std::string>{"-4 <OR", "8 WALLS", "0 ARC", "-4 OR>"}));
    // The second drawing has the same contents but no filter of its own, so what is kept belongs
    // to the drawing object and not to what it contains.
    EXPECT_FALSE(withAppliedFilter(*second, [](const resbuf*) {}));
    // The kept chain explains as the chain did.
    withAppliedFilter(*first, [&](const resbuf* rb) {
        // One passing operand is enough for the OR, so the arc passes; the text object below fails
        // both the layer and the type test.
        EXPECT_TRUE(explainObject(rb, *first, first->findByHandle(kArcA10)).passes);
        EXPECT_FALSE(explainObject(rb, *first, first->findByHandle(kText)).passes);
    });
}

}  // namespace
}  // namespace zv::test::selection
