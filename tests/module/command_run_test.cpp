// One run of the command through the host's input: the implied selection, the prompt, the
// pickfirst and grip sets, the messages around the selection, Cancel and failures.
#include "host/host.h"
#include "host/selection_api.h"
#include "host/session.h"
#include "module_fixture.h"
#include "platform/module.h"
#include "support/resource_fixture.h"

namespace module_test {
namespace {

using Handles = std::vector<std::string>;
using zv::host::ObjectIndex;

class CommandRunTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        auto b = sampleDrawing();
        ASSERT_NE(open(b), nullptr);
        m_objects = zv::host::currentDrawing()->entities();
    }
    // Sets the pickfirst set to the objects of `handles`.
    void pickfirst(const Handles& handles) {
        std::vector<ObjectIndex> objects;
        const zv::host::Drawing& d = *zv::host::currentDrawing();
        for (const std::string& h : handles)
            for (ObjectIndex i : m_objects)
                if (d.object(i).handle == std::stoull(h, nullptr, 16)) objects.push_back(i);
        ASSERT_EQ(objects.size(), handles.size());
        zv::host::setPickfirst(objects);
    }
    std::vector<ObjectIndex> m_objects;
};

struct PickfirstCase {
    const char* name;
    Handles before;
    std::vector<std::string> dialog;  // actions before Apply
    Handles after;
};

TEST_F(CommandRunTest, AnImpliedSelectionIsFilteredIntoPickfirstAndGripsWithoutAPrompt) {
    const PickfirstCase cases[] = {
        {"lines of three", {"1A1", "1C1", "1D1"}, {"choose 1003 Line", "click 1012"}, {"1A1"}},
        {"circles of four",
         {"1A1", "1C1", "1C2", "1D1"},
         {"choose 1003 Circle", "click 1012"},
         {"1C1", "1C2"}},
        // None passes: the host treats that as no implied selection and prompts.
        {"no circle among them", {"1A1", "1D1"}, {"choose 1003 Circle", "click 1012"}, {}},
        {"empty list: no filter", {"1A2", "1D1"}, {}, {"1A2", "1D1"}},
    };
    for (const PickfirstCase& c : cases) {
        SCOPED_TRACE(c.name);
        pickfirst(c.before);
        zv::host::clearTranscript();
        std::vector<std::string> lines = c.dialog;
        lines.push_back("click 1022");
        lines.push_back("");  // ends a prompt, should one come
        runFilter(lines);
        const std::string t = out(true);
        EXPECT_NE(t.find(res(121)), std::string::npos) << t;
        EXPECT_NE(t.find(res(122)), std::string::npos) << t;
        if (c.after.empty()) {
            EXPECT_NE(t.find("Select objects:"), std::string::npos) << t;
            EXPECT_EQ(pickfirstHandles(), c.before);  // nothing selected: left alone
        } else {
            EXPECT_EQ(t.find("Select objects:"), std::string::npos) << t;
            EXPECT_EQ(pickfirstHandles(), c.after);
            EXPECT_EQ(gripHandles(), c.after);
            EXPECT_LT(t.find(res(121)), t.find(res(122)));
        }
        // A fresh drawing, with a fresh record, for the next case.
        zv::host::closeAllDocuments();
        auto b = sampleDrawing();
        ASSERT_NE(open(b), nullptr);
        m_objects = zv::host::currentDrawing()->entities();
    }
}

TEST_F(CommandRunTest, WithoutAnImpliedSelectionThePromptTakesOnlyWhatPasses) {
    runFilter({"choose 1003 Circle", "click 1012", "click 1022", "ALL", ""});
    const std::string t = out();
    const size_t start = t.find(res(121));
    const size_t prompt = t.find("Select objects:");
    const size_t end = t.find(res(122));
    ASSERT_NE(start, std::string::npos) << t;
    ASSERT_NE(prompt, std::string::npos) << t;
    ASSERT_NE(end, std::string::npos) << t;
    EXPECT_LT(start, prompt);
    EXPECT_LT(prompt, end);
    EXPECT_EQ(pickfirstHandles(), (Handles{"1C1", "1C2"}));
    EXPECT_EQ(gripHandles(), (Handles{"1C1", "1C2"}));
}

TEST_F(CommandRunTest, AnImpliedSelectionFailingWithAnErrnoEndsWithoutAPrompt) {
    pickfirst({"1A1", "1C1"});
    // After Apply has checked the list, the host's next selection (the implied one) fails.
    m_backend.atEnd = [](CDialog&) { zv::host::failNextSelection(57); };
    runFilter({"choose 1003 Line", "click 1012", "click 1022", "ALL", ""});
    m_backend.atEnd = nullptr;
    const std::string t = out();
    EXPECT_EQ(t.find("Select objects:"), std::string::npos) << t;
    EXPECT_EQ(occurrences(t, res(121)), 1) << t;
    EXPECT_EQ(occurrences(t, res(122)), 1) << t;
    EXPECT_EQ(pickfirstHandles(), (Handles{"1A1", "1C1"}));
}

TEST_F(CommandRunTest, APromptCancelledOrLeftEmptySelectsNothing) {
    for (const char* answer : {"^C", ""}) {
        SCOPED_TRACE(answer);
        pickfirst({});
        zv::host::clearTranscript();
        runFilter({"choose 1003 Line", "click 1012", "click 1022", answer});
        const std::string t = out();
        EXPECT_NE(t.find("Select objects:"), std::string::npos) << t;
        EXPECT_EQ(occurrences(t, res(121)), 1) << t;
        EXPECT_EQ(occurrences(t, res(122)), 1) << t;
        EXPECT_TRUE(pickfirstHandles().empty());
    }
}

TEST_F(CommandRunTest, CancelPrintsNothingAndLeavesTheLedgerAndTheRecordAsTheyWere) {
    pickfirst({"1A1", "1C1"});
    const zv::host::LedgerCounts before = zv::host::ledgerCounts();
    for (const char* end : {"click 2", "cancel", "key 1017 escape"}) {
        SCOPED_TRACE(end);
        zv::host::clearTranscript();
        runFilter({"choose 1003 Line", "click 1012", end});
        const std::string t = out();
        EXPECT_EQ(t.find(res(121)), std::string::npos) << t;
        EXPECT_EQ(t.find(res(122)), std::string::npos) << t;
        EXPECT_EQ(t.find("Select objects:"), std::string::npos) << t;
        EXPECT_EQ(zv::host::ledgerCounts(), before);
        EXPECT_EQ(pickfirstHandles(), (Handles{"1A1", "1C1"}));
    }
    // The record was never written: the next run opens on an empty working list.
    runFilter({"cancel"});
    ASSERT_EQ(m_backend.openings.size(), 4u);
    EXPECT_EQ(m_backend.openings.back().rows, m_backend.openings.front().rows);
}

TEST_F(CommandRunTest, AppliedRunKeepsExactlyTheRecordsItemsInTheLedger) {
    const zv::host::LedgerCounts before = zv::host::ledgerCounts();
    runFilter({"choose 1003 Line", "click 1012", "choose 1003 Layer", "type 1005 WALLS",
               "click 1012", "click 1022", "ALL", ""});
    EXPECT_EQ(pickfirstHandles(), (Handles{"1A1"}));
    zv::host::LedgerCounts after = zv::host::ledgerCounts();
    // Two items, one host string each; no chain, record or selection set left behind.
    EXPECT_EQ(after.strings, before.strings + 2);
    EXPECT_EQ(after.records, before.records);
    EXPECT_EQ(after.selectionSets, before.selectionSets);
    EXPECT_EQ(after.faults, 0);

    // Replacing the list by one item leaves one string.
    runFilter({"click 1014", "choose 1003 Circle", "click 1012", "click 1022", ""});
    EXPECT_EQ(zv::host::ledgerCounts().strings, before.strings + 1);

    // The drawing closes: its record goes, and with it every string.
    zv::host::closeAllDocuments();
    EXPECT_EQ(zv::host::ledgerCounts(), before);
}

TEST_F(CommandRunTest, AnExceptionLeavingTheRunRestoresTheResourceHandleAndTheLedger) {
    HINSTANCE mine = zvtest::resourceModule();
    zvtest::ResourceHandleScope handle(mine);
    const zv::host::LedgerCounts before = zv::host::ledgerCounts();
    HINSTANCE during = nullptr;
    m_backend.atEnd = [&](CDialog&) {
        during = AfxGetResourceHandle();
        throw std::runtime_error("handler failed");
    };
    runFilter({"choose 1003 Line", "click 1012", "choose 1003 Circle", "click 1012"});
    m_backend.atEnd = nullptr;
    EXPECT_NE(during, nullptr);
    EXPECT_NE(during, mine);  // the run used the module's own resource module
    EXPECT_EQ(AfxGetResourceHandle(), mine);
    EXPECT_NE(out().find("; error: handler failed"), std::string::npos) << out();
    EXPECT_EQ(zv::host::ledgerCounts(), before);
    // The record is unchanged: the next run opens as the first did.
    runFilter({"cancel"});
    ASSERT_EQ(m_backend.openings.size(), 2u);
    EXPECT_EQ(m_backend.openings[1].rows, m_backend.openings[0].rows);
}

}  // namespace
}  // namespace module_test
