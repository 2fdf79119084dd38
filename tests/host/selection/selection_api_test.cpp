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
#include "host/session.h"

namespace zv::test::selection {
namespace {

using namespace zv::host;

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
        {"All", u"ALL\n\n", {}, kZvNormal, allSelectable()},
        {"AllFiltered",
         u"all\n\n",
         {S(8, u"WALLS")},
         kZvNormal,
         {kLineWalls, kCircleWalls, kLwPolyline}},
        {"AllNeutralForm", u"_ALL\n\n", {S(0, u"ARC")}, kZvNormal, {kArcA10}},
        {"Window",
         u"W -1,-1 11,6\n\n",
         {},
         kZvNormal,
         {kLineWalls, kLineA2, kCircleWalls, kText, kMText, kLwPolyline, kPolyline, kPointPaper}},
        {"WindowFiltered", u"w -1,-1 11,6\n\n", {S(0, u"LINE")}, kZvNormal, {kLineWalls, kLineA2}},
        {"Crossing",
         u"C 4,4 6,6\n\n",
         {},
         kZvNormal,
         {kLineA2, kArcA10, kCircleWalls, kLwPolyline}},
        {"CrossingCornersReversed",
         u"C 6,6 4,4\n\n",
         {S(0, u"~LINE")},
         kZvNormal,
         {kArcA10, kCircleWalls, kLwPolyline}},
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
    {"PointOffTheArcsSweep", u"5,3.1\n", 0, kZvError, 0},
    {"PointOnPolylineClosingSide", u"2.02,2\n", 0, kZvNormal, kLwPolyline},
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

}  // namespace
}  // namespace zv::test::selection
