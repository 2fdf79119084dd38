// zvedSSGet in its three modes, selection sets and the pickfirst set, the previous selection,
// the "Select objects:" prompt's input forms, and zvedEntSel, on the fixture drawing.
#include "host/selection_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"
#include "host/api.h"
#include "host/host.h"
#include "host/runtime.h"
#include "host/selection/selection_sets.h"
#include "host/session.h"
#include "support/drawing_builder.h"

namespace zv::test::selection {
namespace {

using namespace zv::host;
using zv::host::selection::objectAtPoint;
using zv::host::selection::objectsInBox;

std::vector<uint64_t> sorted(std::vector<uint64_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class SelectionApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllDocuments();
        while (!console().atEnd()) console().readLine(u"");
        m_doc = openDrawing(makeFixture(), u"fixture.dxf");
        ASSERT_NE(m_doc, nullptr);
        clearTranscript();
        clearLedgerFaults();
        setSysVarReal(u"PICKBOX", 0);
        m_before = ledgerCounts();
    }
    void TearDown() override {
        for (auto& ss : m_sets) zvedSSFree(ss.data());
        EXPECT_EQ(ledgerCounts().selectionSets, m_before.selectionSets);
        while (!console().atEnd()) console().readLine(u"");
        closeAllDocuments();
    }

    Drawing& drawing() { return *currentDrawing(); }

    std::vector<ObjectIndex> indices(std::initializer_list<uint64_t> handles) {
        std::vector<ObjectIndex> out;
        for (uint64_t h : handles) out.push_back(drawing().findByHandle(h));
        return out;
    }
    std::vector<uint64_t> handles(const std::vector<ObjectIndex>& objects) {
        return sorted(handlesOf(drawing(), objects));
    }

    // Runs zvedSSGet; on success the set is kept for release and its handles returned.
    int get(const ZvChar* mode, const std::vector<Rec>& filter, std::vector<uint64_t>& out) {
        Chain chain(filter, drawing());
        std::array<int64_t, 2> ss{};
        int r = zvedSSGet(mode, nullptr, nullptr, chain.head(), ss.data());
        out.clear();
        if (r == kZvNormal) {
            m_sets.push_back(ss);
            int32_t n = -1;
            EXPECT_EQ(zvedSSLength(ss.data(), &n), kZvNormal);
            for (int32_t k = 0; k < n; ++k) {
                zv_name name{};
                EXPECT_EQ(zvedSSName(ss.data(), k, name), kZvNormal);
                Drawing* d = nullptr;
                ObjectIndex i = kNoObject;
                EXPECT_TRUE(resolveEntityName(name, d, i));
                if (d != nullptr) out.push_back(d->object(i).handle);
            }
            std::sort(out.begin(), out.end());
        }
        return r;
    }

    int errnoValue() {
        resbuf rb{};
        EXPECT_EQ(zvedGetVar(u"ERRNO", &rb), kZvNormal);
        return rb.resval.rint;
    }

    ZvApDocument* m_doc = nullptr;
    LedgerCounts m_before;
    std::vector<std::array<int64_t, 2>> m_sets;
};

TEST_F(SelectionApiTest, AllModeSelectsWhatPassesAndLeavesPreviousAlone) {
    currentSelections()->previous = indices({kText});
    std::vector<uint64_t> got;
    ASSERT_EQ(get(u"_X", {S(0, u"CIRCLE"), S(8, u"WALLS"), Op(u">="), D(40, 2.5)}, got), kZvNormal);
    EXPECT_EQ(got, std::vector<uint64_t>{kCircleWalls});
    EXPECT_EQ(errnoValue(), 0);
    EXPECT_EQ(ledgerCounts().selectionSets, m_before.selectionSets + 1);
    EXPECT_EQ(handles(currentSelections()->previous), std::vector<uint64_t>{kText});
    // Without a filter: every entity of model and paper space, none erased, none of a block.
    ASSERT_EQ(get(u"X", {}, got), kZvNormal);
    EXPECT_EQ(got, sorted(allSelectable()));
    EXPECT_EQ(transcript(), u"");  // no interaction
}

TEST_F(SelectionApiTest, AllModeWithNothingPassingFailsWithErrnoZero) {
    setSysVarInt(u"ERRNO", 12);
    std::vector<uint64_t> got;
    EXPECT_EQ(get(u"_X", {S(0, u"NOSUCHTYPE")}, got), kZvError);
    EXPECT_EQ(errnoValue(), 0);
    EXPECT_EQ(ledgerCounts().selectionSets, m_before.selectionSets);
}

struct RejectCase {
    std::vector<Rec> chain;
    int errnoValue;
};

TEST_F(SelectionApiTest, MalformedChainFailsWithItsErrnoAndSelectsNothing) {
    const RejectCase cases[] = {
        {{Op(u"<OR"), S(0, u"LINE")}, 56},
        {{Op(u"<XOR"), S(0, u"LINE"), Op(u"XOR>")}, 59},
        {{Op(u"="), S(8, u"WALLS")}, 63},
        {{S(-347, u"Unknown")}, 66},
        {{I(62, 999)}, 67},
    };
    for (const RejectCase& c : cases) {
        for (const ZvChar* mode : {u"_X", u"_I"}) {
            currentSelections()->pickfirst = indices({kLineWalls});
            std::vector<uint64_t> got;
            EXPECT_EQ(get(mode, c.chain, got), kZvError);
            EXPECT_EQ(errnoValue(), c.errnoValue);
            EXPECT_EQ(ledgerCounts().selectionSets, m_before.selectionSets);
        }
        // Nothing is read at the prompt either: the chain is rejected first.
        feedInput(u"ALL\n\n");
        std::vector<uint64_t> got;
        EXPECT_EQ(get(nullptr, c.chain, got), kZvError);
        EXPECT_EQ(errnoValue(), c.errnoValue);
        while (!console().atEnd()) console().readLine(u"");
    }
    // The next good selection sets ERRNO back to 0.
    std::vector<uint64_t> got;
    EXPECT_EQ(get(u"_X", {S(0, u"ARC")}, got), kZvNormal);
    EXPECT_EQ(errnoValue(), 0);
}

TEST_F(SelectionApiTest, ForcedFailureFailsTheNextSelectionOnly) {
    failNextSelection(61);
    std::vector<uint64_t> got;
    EXPECT_EQ(get(u"_X", {S(0, u"ARC")}, got), kZvError);
    EXPECT_EQ(errnoValue(), 61);
    EXPECT_EQ(get(u"_X", {S(0, u"ARC")}, got), kZvNormal);
    EXPECT_EQ(got, std::vector<uint64_t>{kArcA10});
    EXPECT_EQ(errnoValue(), 0);
}

TEST_F(SelectionApiTest, PickfirstModeKeepsThePickfirstObjectsThatPass) {
    currentSelections()->pickfirst = indices({kLineWalls, kCircleWalls, kText, kErasedCircle});
    std::vector<uint64_t> got;
    ASSERT_EQ(get(u"_I", {S(0, u"CIRCLE")}, got), kZvNormal);
    EXPECT_EQ(got, std::vector<uint64_t>{kCircleWalls});
    EXPECT_EQ(errnoValue(), 0);
    EXPECT_EQ(handles(currentSelections()->previous), std::vector<uint64_t>{kCircleWalls});
    ASSERT_EQ(get(u"_I", {}, got), kZvNormal);
    EXPECT_EQ(got, sorted({kLineWalls, kCircleWalls, kText}));
    // Nothing passes: an error with ERRNO 0, and the previous selection stays.
    EXPECT_EQ(get(u"_I", {S(0, u"ARC")}, got), kZvError);
    EXPECT_EQ(errnoValue(), 0);
    EXPECT_EQ(handles(currentSelections()->previous), sorted({kLineWalls, kCircleWalls, kText}));
    // An empty pickfirst set.
    currentSelections()->pickfirst.clear();
    EXPECT_EQ(get(u"_I", {}, got), kZvError);
    EXPECT_EQ(errnoValue(), 0);
}

struct PromptCase {
    const char* name;
    const char16_t* input;
    std::vector<Rec> filter;
    int result;
    std::vector<uint64_t> expected;
    friend void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<PromptCase> promptCases() {
    return {
        {"Handles", u"103 100\n\n", {}, kZvNormal, {kCircleWalls, kLineWalls}},
        {"HandlesLowerCase", u"10a\n\n", {}, kZvNormal, {kPointPaper}},
        {"HandlesFiltered",
         u"103 100 104\n\n",
         {S(0, u"CIRCLE")},
         kZvNormal,
         {kCircleWalls, kCircleXref}},
        {"HandleTwice", u"103 103\n\n", {}, kZvNormal, {kCircleWalls}},
        {"AllTakesModelSpaceOnly", u"ALL\n\n", {}, kZvNormal, allBut({kPointPaper})},
        {"AllFiltered",
         u"all\n\n",
         {S(8, u"WALLS")},
         kZvNormal,
         {kLineWalls, kCircleWalls, kLwPolyline}},
        {"AllNeutralForm", u"_ALL\n\n", {S(0, u"ARC")}, kZvNormal, {kArcA10}},
        // The polyline's extrusion (0,0,-1) mirrors it to x from -4 to 0, out of the window.
        {"WindowTakesModelSpaceOnly",
         u"W -1,-1 11,6\n\n",
         {},
         kZvNormal,
         {kLineWalls, kLineA2, kCircleWalls, kText, kMText, kPolyline}},
        {"WindowFiltered", u"w -1,-1 11,6\n\n", {S(0, u"LINE")}, kZvNormal, {kLineWalls, kLineA2}},
        // A crossing takes what is drawn through the box: the multi-line text's box hangs
        // from (3,4) into it and the reference's circle of radius 3 about (7,7) passes
        // through it; the arc's quarter from (7,5) to (5,7) passes outside, and the polyline
        // lies mirrored at negative x.
        {"Crossing", u"C 4,4 6,6\n\n", {}, kZvNormal, {kLineA2, kCircleWalls, kMText, kInsert}},
        {"CrossingCornersReversed",
         u"C 6,6 4,4\n\n",
         {S(0, u"~LINE")},
         kZvNormal,
         {kCircleWalls, kMText, kInsert}},
        {"Last", u"L\n\n", {}, kZvNormal, {kRegion}},
        {"RemoveThenAdd",
         u"ALL R 103 100 A 100\n\n",
         {S(8, u"WALLS")},
         kZvNormal,
         {kLineWalls, kLwPolyline}},
        {"RemoveNeutralForm",
         u"ALL _R 103\n\n",
         {S(8, u"WALLS")},
         kZvNormal,
         {kLineWalls, kLwPolyline}},
        {"InvalidAnswersIgnored", u"ZZZ 10C 100 1 W 1,x\n\n", {}, kZvNormal, {kLineWalls}},
        {"NothingChosen", u"\n", {}, kZvError, {}},
        {"AllFilteredOut", u"100 101\n\n", {S(0, u"CIRCLE")}, kZvError, {}},
        {"RemovedEverything", u"103 R 103\n\n", {}, kZvError, {}},
        {"RemoveAllThenAddOne", u"ALL R ALL A 103\n\n", {}, kZvNormal, {kCircleWalls}},
        {"Cancel", u"103 ^C\n", {}, kZvCancel, {}},
        {"EndOfInput", u"103 100\n", {}, kZvCancel, {}},
        {"EndOfInputAtCorner", u"W 0,0\n", {}, kZvCancel, {}},
    };
}

class PromptTest : public SelectionApiTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptTest, InputFormsChooseTheseObjects) {
    const PromptCase& c = GetParam();
    currentSelections()->previous = indices({kText});
    feedInput(c.input);
    std::vector<uint64_t> got;
    EXPECT_EQ(get(nullptr, c.filter, got), c.result);
    EXPECT_EQ(got, sorted(c.expected));
    EXPECT_EQ(errnoValue(), 0);
    EXPECT_TRUE(console().atEnd());
    EXPECT_NE(transcript().find(u"Select objects: "), ZvString::npos);
    // Success replaces the previous selection; failure and cancel leave it.
    EXPECT_EQ(handles(currentSelections()->previous),
              c.result == kZvNormal ? sorted(c.expected) : std::vector<uint64_t>{kText});
}

INSTANTIATE_TEST_SUITE_P(Forms, PromptTest, ::testing::ValuesIn(promptCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionApiTest, PreviousAnswersWhatTheLastInteractiveSelectionChose) {
    std::vector<uint64_t> got;
    feedInput(u"103 105 106\n\n");
    ASSERT_EQ(get(nullptr, {}, got), kZvNormal);
    // "_X" (a validation) does not replace it.
    ASSERT_EQ(get(u"_X", {S(0, u"LINE")}, got), kZvNormal);
    // "_p " answers one prompt with P; the empty rest of the line ends the selection.
    feedInput(u"_p \n");
    ASSERT_EQ(get(nullptr, {S(0, u"*TEXT")}, got), kZvNormal);
    EXPECT_EQ(got, sorted({kText, kMText}));
    // That selection is now the previous one.
    feedInput(u"P\n\n");
    ASSERT_EQ(get(nullptr, {}, got), kZvNormal);
    EXPECT_EQ(got, sorted({kText, kMText}));
    // With no previous selection P adds nothing.
    currentSelections()->previous.clear();
    feedInput(u"P\n\n");
    EXPECT_EQ(get(nullptr, {}, got), kZvError);
}

int g_transparentRuns = 0;
int g_cmdActiveSeen = 0;
void transparentCommand() {
    ++g_transparentRuns;
    g_cmdActiveSeen = sysVarInt(u"CMDACTIVE").value_or(0);
}

TEST_F(SelectionApiTest, TransparentCommandRunsFromThePrompt) {
    auto* stack = static_cast<ZvEdCommandStack*>(zvrxSysRegistry()->at(kZvRegisteredCommands));
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(
        stack->addCommand(u"SELTEST", u"PEEK", u"PEEK", kZvCmdTransparent, &transparentCommand),
        kZvOk);
    g_transparentRuns = 0;
    feedInput(u"100 'PEEK 'NOSUCH 101\n\n");
    std::vector<uint64_t> got;
    EXPECT_EQ(get(nullptr, {}, got), kZvNormal);
    EXPECT_EQ(got, sorted({kLineWalls, kLineA2}));
    EXPECT_EQ(g_transparentRuns, 1);
    EXPECT_NE(g_cmdActiveSeen & 2, 0);
    stack->removeGroup(u"SELTEST");
}

TEST_F(SelectionApiTest, SetFirstMakesPickfirstAndGrips) {
    std::vector<uint64_t> got;
    ASSERT_EQ(get(u"_X", {S(8, u"WALLS")}, got), kZvNormal);
    ASSERT_EQ(get(u"_X", {S(0, u"ARC")}, got), kZvNormal);
    EXPECT_EQ(zvedSSSetFirst(m_sets[0].data(), m_sets[1].data()), kZvNormal);
    EXPECT_EQ(handles(pickfirst()), sorted({kLineWalls, kCircleWalls, kLwPolyline}));
    EXPECT_EQ(handles(currentSelections()->grips), std::vector<uint64_t>{kArcA10});
    EXPECT_TRUE(currentSelections()->previous.empty());
    EXPECT_EQ(zvedSSSetFirst(nullptr, nullptr), kZvNormal);
    EXPECT_TRUE(pickfirst().empty());
    EXPECT_TRUE(currentSelections()->grips.empty());
    const int64_t bogus[2] = {77, 77};
    EXPECT_EQ(zvedSSSetFirst(bogus, nullptr), kZvError);
}

TEST_F(SelectionApiTest, FreeingASetTwiceIsCaught) {
    std::vector<uint64_t> got;
    ASSERT_EQ(get(u"_X", {S(0, u"ARC")}, got), kZvNormal);
    std::array<int64_t, 2> ss = m_sets.back();
    m_sets.pop_back();
    EXPECT_EQ(zvedSSFree(ss.data()), kZvNormal);
    EXPECT_EQ(ledgerCounts().selectionSets, m_before.selectionSets);
    EXPECT_EQ(zvedSSFree(ss.data()), kZvError);
    EXPECT_EQ(ledgerCounts().faults, m_before.faults + 1);
    int32_t n = 0;
    zv_name name{};
    EXPECT_EQ(zvedSSLength(ss.data(), &n), kZvError);
    EXPECT_EQ(zvedSSName(ss.data(), 0, name), kZvError);
    clearLedgerFaults();
}

TEST_F(SelectionApiTest, SetNameOutOfRange) {
    std::vector<uint64_t> got;
    ASSERT_EQ(get(u"_X", {S(0, u"ARC")}, got), kZvNormal);
    zv_name name{};
    EXPECT_EQ(zvedSSName(m_sets[0].data(), 1, name), kZvError);
    EXPECT_EQ(zvedSSName(m_sets[0].data(), -1, name), kZvError);
}

struct EntSelCase {
    const char* name;
    const char16_t* input;
    double pickBox;  // 0: the default, a hundredth of the drawing's extents
    int result;
    uint64_t expected;
    friend void PrintTo(const EntSelCase& c, std::ostream* os) { *os << c.name; }
};

const EntSelCase kEntSelCases[] = {
    {"Handle", u"103\n", 0, kZvNormal, kCircleWalls},
    {"PaperSpaceHandle", u"10A\n", 0, kZvNormal, kPointPaper},
    {"ErasedHandle", u"10C\n", 0, kZvError, 0},
    {"UnknownHandle", u"FFFF\n", 0, kZvError, 0},
    {"PointOnLine", u"10,0.05\n", 0, kZvNormal, kLineWalls},
    {"PointNearestWins", u"2,0.3\n", 0, kZvNormal, kCircleWalls},
    {"PointOnArc", u"5,7.1\n", 0, kZvNormal, kArcA10},
    // 0.1 outside the arc's circle at 135 degrees, off its quarter from 0 to 90.
    {"PointOffTheArcsSweep", u"3.515,6.485\n", 0, kZvError, 0},
    // The closing side runs from (-4,4) to (0,0): the extrusion (0,0,-1) mirrors x.
    {"PointOnPolylineClosingSide", u"-2.02,2\n", 0, kZvNormal, kLwPolyline},
    {"PointHitsNothing", u"15,15\n", 0, kZvError, 0},
    {"PointOutsideSmallPickBox", u"10,0.05\n", 0.01, kZvError, 0},
    {"PointInsidePickBox", u"10,0.005\n", 0.01, kZvNormal, kLineWalls},
    {"EmptyAnswer", u"\n", 0, kZvError, 0},
    {"Cancel", u"^C\n", 0, kZvCancel, 0},
    {"EndOfInput", u"", 0, kZvCancel, 0},
};

class EntSelTest : public SelectionApiTest, public ::testing::WithParamInterface<EntSelCase> {};

TEST_P(EntSelTest, PicksByHandleOrPoint) {
    const EntSelCase& c = GetParam();
    setSysVarReal(u"PICKBOX", c.pickBox);
    feedInput(c.input);
    zv_name name{};
    zv_point at{};
    EXPECT_EQ(zvedEntSel(nullptr, name, at), c.result);
    EXPECT_EQ(transcript().rfind(u"Select object: ", 0), 0u);
    if (c.result == kZvNormal) {
        Drawing* d = nullptr;
        ObjectIndex i = kNoObject;
        ASSERT_TRUE(resolveEntityName(name, d, i));
        EXPECT_EQ(d->object(i).handle, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, EntSelTest, ::testing::ValuesIn(kEntSelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionApiTest, EntSelShowsTheGivenPromptAndReturnsThePoint) {
    feedInput(u"10,0.05\n");
    zv_name name{};
    zv_point at{};
    EXPECT_EQ(zvedEntSel(u"Pick a wall: ", name, at), kZvNormal);
    EXPECT_EQ(transcript().rfind(u"Pick a wall: ", 0), 0u);
    EXPECT_DOUBLE_EQ(at[0], 10);
    EXPECT_DOUBLE_EQ(at[1], 0.05);
}

// What a user can see is what a user can pick. A drawing with a circle at the origin on a layer
// that is on, one on a layer that is off, one frozen, one off and frozen, one in paper space, a
// line on a layer the table does not hold (drawn, as layer defaults are), and a frozen circle
// standing alone: W, C and a point take only what is drawn, ALL the model-space objects on
// thawed layers, "_X" everything, and a handle what it names.
enum VisibilityHandle : uint64_t {
    kOn = 0x200,
    kOff = 0x201,
    kFrozen = 0x202,
    kOffFrozen = 0x203,
    kPaper = 0x204,
    kNoLayerRecord = 0x205,
    kFrozenAlone = 0x206,
};

class VisibilityTest : public SelectionApiTest {
protected:
    void SetUp() override {
        SelectionApiTest::SetUp();
        closeAllDocuments();
        DrawingBuilder b;
        b.layer("ON", 1);
        b.layer("OFF", -2);
        b.layer("FROZEN", 3, "CONTINUOUS", {integer(70, 1)});
        b.layer("OFFFROZEN", -4, "CONTINUOUS", {integer(70, 1)});
        // The visible circle first: a pick on its edge meets all five circles, and of equally
        // near objects the one drawn last would win.
        b.entity("CIRCLE", {text(8, "ON"), pt(10, 0, 0), real(40, 1)}, Space::kModel, kOn);
        b.entity("CIRCLE", {text(8, "OFF"), pt(10, 0, 0), real(40, 1)}, Space::kModel, kOff);
        b.entity("CIRCLE", {text(8, "FROZEN"), pt(10, 0, 0), real(40, 1)}, Space::kModel, kFrozen);
        b.entity("CIRCLE", {text(8, "OFFFROZEN"), pt(10, 0, 0), real(40, 1)}, Space::kModel,
                 kOffFrozen);
        b.entity("CIRCLE", {text(8, "ON"), pt(10, 0, 0), real(40, 1)}, Space::kPaper, kPaper);
        b.entity("LINE", {text(8, "NOTINTABLE"), pt(10, -1, -1.5), pt(11, 1, -1.5)}, Space::kModel,
                 kNoLayerRecord);
        b.entity("CIRCLE", {text(8, "FROZEN"), pt(10, 20, 0), real(40, 1)}, Space::kModel,
                 kFrozenAlone);
        m_doc = openDrawing(b.take(), u"layers.dxf");
        ASSERT_NE(m_doc, nullptr);
        clearTranscript();
        setSysVarReal(u"PICKBOX", 0.1);
    }
};

TEST_F(VisibilityTest, PromptAnswersTakeOnlyWhatTheyMay) {
    struct Case {
        const char* name;
        const char16_t* input;
        std::vector<uint64_t> expected;
    };
    const Case cases[] = {
        {"All", u"ALL\n\n", {kOn, kOff, kNoLayerRecord}},
        {"Window", u"W -2,-2 2,2\n\n", {kOn, kNoLayerRecord}},
        {"WindowAroundHiddenOnly", u"W 18,-2 22,2\n\n", {}},
        {"Crossing", u"C 0.9,-0.1 1.1,0.1\n\n", {kOn}},
        {"CrossingHiddenOnly", u"C 20.9,-0.1 21.1,0.1 201\n\n", {kOff}},
        {"HandlesOfHiddenObjects", u"201 202 204\n\n", {kOff, kFrozen, kPaper}},
        {"RemoveAllKeepsWhatAllCannotTake", u"202 204 200 R ALL\n\n", {kFrozen, kPaper}},
    };
    for (const Case& c : cases) {
        feedInput(c.input);
        std::vector<uint64_t> got;
        EXPECT_EQ(get(nullptr, {}, got), c.expected.empty() ? kZvError : kZvNormal) << c.name;
        EXPECT_EQ(got, sorted(c.expected)) << c.name;
        EXPECT_TRUE(console().atEnd()) << c.name;
    }
    // "_X" tests every object, whatever its layer or space.
    std::vector<uint64_t> got;
    ASSERT_EQ(get(u"_X", {}, got), kZvNormal);
    EXPECT_EQ(got, sorted({kOn, kOff, kFrozen, kOffFrozen, kPaper, kNoLayerRecord, kFrozenAlone}));
}

TEST_F(VisibilityTest, PointPicksOnlyDrawnObjects) {
    struct Case {
        const char16_t* input;
        int result;
        uint64_t expected;
    };
    const Case cases[] = {
        {u"1,0\n", kZvNormal, kOn},  // every circle of the origin passes here
        {u"21,0\n", kZvError, 0},    // only a frozen circle
        {u"0,-1.5\n", kZvNormal, kNoLayerRecord},
        {u"202\n", kZvNormal, kFrozen},  // a handle names what it names
    };
    for (const Case& c : cases) {
        feedInput(c.input);
        zv_name name{};
        zv_point at{};
        EXPECT_EQ(zvedEntSel(nullptr, name, at), c.result) << zv::toUtf8(c.input);
        Drawing* d = nullptr;
        ObjectIndex i = kNoObject;
        if (c.result == kZvNormal) {
            ASSERT_TRUE(resolveEntityName(name, d, i)) << zv::toUtf8(c.input);
            EXPECT_EQ(d->object(i).handle, c.expected) << zv::toUtf8(c.input);
        }
    }
    // The window's own picks at "Command:" go through the same two calls.
    const geometry::Geometry shapes(drawing());
    EXPECT_EQ(handles(objectsInBox(shapes, {-2, -2, 0}, {2, 2, 0}, false)),
              sorted({kOn, kNoLayerRecord}));
    EXPECT_EQ(handles(objectsInBox(shapes, {-2, -2, 0}, {0.5, 0.5, 0}, true)),
              sorted({kOn, kNoLayerRecord}));
    EXPECT_EQ(handles(objectsInBox(shapes, {18, -2, 0}, {22, 2, 0}, true)),
              std::vector<uint64_t>{});
    const ObjectIndex hit = objectAtPoint(shapes, {1, 0, 0}, 0.1);
    ASSERT_NE(hit, kNoObject);
    EXPECT_EQ(drawing().object(hit).handle, kOn);
    EXPECT_EQ(objectAtPoint(shapes, {21, 0, 0}, 0.1), kNoObject);
}

// Removing many objects after ALL keeps the rest in the order they were chosen (the removal
// closes the gaps once per answer, not once per object removed).
TEST_F(SelectionApiTest, RemovingManyObjectsKeepsTheOrderOfTheRest) {
    closeAllDocuments();
    DrawingBuilder b;
    constexpr int kCount = 6000;
    for (int k = 0; k < kCount; ++k) b.entity("POINT", {pt(10, k, k % 2)});
    m_doc = openDrawing(b.take(), u"points.dxf");
    ASSERT_NE(m_doc, nullptr);
    std::vector<uint64_t> expected;
    for (ObjectIndex i : drawing().entities()) {
        const Point3 p = drawing().point(*drawing().findTag(i, 10));
        if (p.x >= 4000 || p.y == 1) expected.push_back(drawing().object(i).handle);
    }
    // Points 0 to 3999 on the line y = 0 go; the odd ones stand at y = 1.
    feedInput(u"ALL R W -0.5,-0.5 3999.5,0.5 R ALL A ALL R W -0.5,-0.5 3999.5,0.5\n\n");
    std::array<int64_t, 2> ss{};
    ASSERT_EQ(zvedSSGet(nullptr, nullptr, nullptr, nullptr, ss.data()), kZvNormal);
    m_sets.push_back(ss);
    int32_t n = 0;
    ASSERT_EQ(zvedSSLength(ss.data(), &n), kZvNormal);
    std::vector<uint64_t> got;
    for (int32_t k = 0; k < n; ++k) {
        zv_name name{};
        ASSERT_EQ(zvedSSName(ss.data(), k, name), kZvNormal);
        Drawing* d = nullptr;
        ObjectIndex i = kNoObject;
        ASSERT_TRUE(resolveEntityName(name, d, i));
        got.push_back(d->object(i).handle);
    }
    EXPECT_EQ(got, expected);  // in drawing order, as ALL took them
}

}  // namespace
}  // namespace zv::test::selection
