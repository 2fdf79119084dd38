// The filter each drawing keeps between runs: the working list, the list current at the last
// Apply, Cancel, several drawings, a closed drawing, and a named-filter file that changed.
#include <fstream>

#include "host/host.h"
#include "model/catalog.h"
#include "module/filter_data.h"
#include "module_fixture.h"

namespace module_test {
namespace {

using Rows = std::vector<std::string>;

class DrawingStateTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        saveNamed("CIRCLES", {objectType(kRowCircle)});
        saveNamed("LINES", {objectType(kRowLine)});
    }
    ZvApDocument* openSample(const char* name) {
        auto b = sampleDrawing();
        return open(b, name);
    }
    const DialogOpening& lastOpening() { return m_backend.openings.back(); }
    // The display name of the working list.
    std::string working() { return res(203); }
};

// What the list view shows for an empty list and for lists of object types.
const Rows kEmpty = {"||"};
const Rows kLine = {"Object Type|=|Line", "||"};
const Rows kCircle = {"Object Type|=|Circle", "||"};

TEST_F(DrawingStateTest, TheFirstRunShowsAnEmptyWorkingListAsTheCurrentList) {
    openSample("a.dxf");
    runFilter({"cancel"});
    ASSERT_EQ(m_backend.openings.size(), 1u);
    EXPECT_EQ(lastOpening().namedList, working());
    EXPECT_EQ(lastOpening().rows, kEmpty);
}

TEST_F(DrawingStateTest, ANamedListAppliedUnchangedBecomesCurrentAndTheWorkingListStays) {
    openSample("a.dxf");
    runFilter({"choose 1003 Circle", "click 1012", "click 1022", "ALL", ""});
    // Index 2 is LINES (0 the working list, 1 CIRCLES).
    runFilter({"choose 1018 LINES", "click 1022", "ALL", ""});
    EXPECT_EQ(pickfirstHandles(), (std::vector<std::string>{"1A1", "1A2"}));
    runFilter({"choose 1018 " + working(), "cancel"});
    ASSERT_EQ(m_backend.openings.size(), 3u);
    EXPECT_EQ(lastOpening().namedList, "LINES");
    EXPECT_EQ(lastOpening().rows, kLine);
    // The working list kept its circle: choosing it in the third run and applying it selects
    // circles.
    runFilter({"choose 1018 " + working(), "click 1022", "ALL", ""});
    EXPECT_EQ(pickfirstHandles(), (std::vector<std::string>{"1C1", "1C2"}));
    runFilter({"cancel"});
    EXPECT_EQ(lastOpening().namedList, working());
    EXPECT_EQ(lastOpening().rows, kCircle);
}

TEST_F(DrawingStateTest, AnEditedWorkingListComesBackInItsDrawingOnly) {
    ZvApDocument* a = openSample("a.dxf");
    ZvApDocument* b = openSample("b.dxf");
    ASSERT_TRUE(zv::host::switchDocument(a));
    runFilter({"choose 1003 Line", "click 1012", "click 1022", "ALL", ""});
    ASSERT_TRUE(zv::host::switchDocument(b));
    runFilter({"choose 1003 Circle", "click 1012", "click 1022", "ALL", ""});

    struct Case {
        ZvApDocument* doc;
        Rows rows;
    };
    for (const Case& c : {Case{a, kLine}, Case{b, kCircle}, Case{a, kLine}}) {
        ASSERT_TRUE(zv::host::switchDocument(c.doc));
        runFilter({"cancel"});
        EXPECT_EQ(lastOpening().rows, c.rows) << zv::toUtf8(c.doc->fileName());
        EXPECT_EQ(lastOpening().namedList, working());
    }
}

TEST_F(DrawingStateTest, CancelAfterEditingLeavesTheRecordAsItWas) {
    openSample("a.dxf");
    runFilter({"choose 1003 Line", "click 1012", "click 1022", "ALL", ""});
    // Edit the working list, choose a named list, then cancel.
    runFilter({"click 1014", "choose 1003 Circle", "click 1012", "choose 1018 LINES", "cancel"});
    runFilter({"cancel"});
    EXPECT_EQ(lastOpening().rows, kLine);
    EXPECT_EQ(lastOpening().namedList, working());
}

TEST_F(DrawingStateTest, AClosedDrawingsRecordIsReleasedAndANewDrawingStartsEmpty) {
    const zv::host::LedgerCounts before = zv::host::ledgerCounts();
    ZvApDocument* a = openSample("a.dxf");
    runFilter({"choose 1003 Line", "click 1012", "choose 1003 Circle", "click 1012",
               "choose 1003 <OR", "click 1012", "choose 1003 OR>", "click 1012", "click 1022",
               "ALL", ""});
    EXPECT_GT(zv::host::ledgerCounts().strings, before.strings);
    ASSERT_TRUE(zv::host::closeDocument(a));
    // With the module still loaded, the record's strings are gone.
    EXPECT_EQ(zv::host::ledgerCounts().strings, before.strings);
    for (int i = 0; i < 3; ++i) {
        // A drawing opened afterwards may even get the same address: it starts empty.
        ZvApDocument* next = openSample("b.dxf");
        runFilter({"cancel"});
        EXPECT_EQ(lastOpening().rows, kEmpty) << "drawing " << i;
        ASSERT_TRUE(zv::host::closeDocument(next));
    }
}

// The record goes with its drawing, saved index and all: a drawing opened after it (often at
// the very address of the closed one) starts with the working list current, not with the
// named list the closed drawing last applied.
TEST_F(DrawingStateTest, AClosedDrawingsAppliedNamedListDoesNotComeBack) {
    ZvApDocument* a = openSample("a.dxf");
    runFilter({"choose 1018 LINES", "click 1022", "ALL", ""});
    runFilter({"cancel"});
    ASSERT_EQ(lastOpening().namedList, "LINES");
    ASSERT_TRUE(zv::host::closeDocument(a));
    for (int i = 0; i < 3; ++i) {
        ZvApDocument* next = openSample("a.dxf");
        runFilter({"cancel"});
        EXPECT_EQ(lastOpening().namedList, working()) << "drawing " << i;
        EXPECT_EQ(lastOpening().rows, kEmpty) << "drawing " << i;
        ASSERT_TRUE(zv::host::closeDocument(next));
    }
}

// The manager itself: closing a drawing erases its record (not only its items), so nothing
// of it can be found under the closed document, and the other drawings keep theirs.
TEST_F(DrawingStateTest, TheManagerErasesTheRecordOfADrawingThatCloses) {
    FilterDataManager manager;
    ZvApDocument* a = openSample("a.dxf");
    ZvApDocument* b = openSample("b.dxf");
    DrawingFilterRecord& record = manager.recordForDocument(a);
    record.savedIndex = 2;
    record.InsertItem(objectType(kRowLine), -1, false);
    record.AddTypeName(kRowLine);
    manager.recordForDocument(b).savedIndex = 1;
    ASSERT_EQ(manager.recordCount(), 2u);
    ASSERT_TRUE(zv::host::closeDocument(a));
    // `a` is only a key now; the manager never reads through it.
    EXPECT_EQ(manager.findRecord(a), nullptr);
    EXPECT_EQ(manager.recordCount(), 1u);
    ASSERT_NE(manager.findRecord(b), nullptr);
    EXPECT_EQ(manager.findRecord(b)->savedIndex, 1);
}

TEST_F(DrawingStateTest, ASavedIndexPastTheListsOfAChangedFileTakesTheLastList) {
    openSample("a.dxf");
    runFilter({"choose 1018 LINES", "click 1022", "ALL", ""});  // index 2
    // The file loses LINES: the saved index 2 is past the end and clamps to CIRCLES.
    std::filesystem::remove(filterFile());
    saveNamed("CIRCLES", {objectType(kRowCircle)});
    runFilter({"cancel"});
    EXPECT_EQ(lastOpening().namedList, "CIRCLES");
    EXPECT_EQ(lastOpening().rows, kCircle);
    // Without any file only the working list is left, and it is current.
    std::filesystem::remove(filterFile());
    runFilter({"cancel"});
    EXPECT_EQ(lastOpening().namedList, working());
    EXPECT_EQ(lastOpening().rows, kEmpty);
    EXPECT_EQ(out().find(res(84)), std::string::npos) << out();
}

TEST_F(DrawingStateTest, AMalformedFileIsReportedAndTheListsBeforeTheFaultStay) {
    openSample("a.dxf");
    // A record whose value section is cut off by the end of the file follows the good ones.
    {
        std::ofstream file(filterFile(), std::ios::binary | std::ios::app);
        file << ":ai_lisp|BROKEN\r\n(0 . \"LINE\")\r\n";
    }
    runFilter({"choose 1018 LINES", "click 1022", "ALL", ""});
    const std::string t = out();
    EXPECT_EQ(occurrences(t, res(84)), 1) << t;
    EXPECT_LT(t.find(res(84)), t.find("Dialog 101>")) << "the message comes before the dialog";
    EXPECT_EQ(pickfirstHandles(), (std::vector<std::string>{"1A1", "1A2"}));
}

TEST_F(DrawingStateTest, AnAppliedRunKeepsTheWorkingListItemsInOrderWithTheirTypes) {
    openSample("a.dxf");
    // Line, then Layer WALLS: lines on WALLS only.
    runFilter({"choose 1003 Line", "click 1012", "choose 1003 Layer", "type 1005 WALLS",
               "click 1012", "click 1022", "ALL", ""});
    EXPECT_EQ(pickfirstHandles(), (std::vector<std::string>{"1A1"}));
    zv::host::setPickfirst({});
    // The next run applies the kept list unchanged and selects the same.
    runFilter({"click 1022", "ALL", ""});
    EXPECT_EQ(pickfirstHandles(), (std::vector<std::string>{"1A1"}));
    ASSERT_EQ(m_backend.openings.size(), 2u);
    ASSERT_EQ(lastOpening().rows.size(), 3u);
    EXPECT_EQ(lastOpening().rows[0], "Object Type|=|Line");
    EXPECT_EQ(lastOpening().rows[1], "Layer|=|WALLS");
}

}  // namespace
}  // namespace module_test
