// Reading the named-filter file: where it is found, the files earlier versions and hand edits
// left, and the malformed ones, whose lists before the fault stay.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "host/host.h"
#include "model/catalog.h"
#include "platform/object.h"
#include "platform/os.h"
#include "storage/named_filter_set.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

// One item as the reader must deliver it; the value fields that count follow from the kind.
struct WantItem {
    // Compared with m_defIndex, the catalog row. The item with group code 999, which no row
    // covers, is expected to carry 0 here, so 0 alone does not prove a match; kind and code have
    // to be read with it.
    int32_t row;
    // Also selects which of the value fields below expectItem compares: text, v or colour. For
    // kOther none of them is looked at.
    int32_t kind;
    // The group code the value is stored under, such as 0 for an object type, 8 for a layer and 40
    // for a radius. A grouping item has -4 here, the same number that opCode uses for an operator
    // line.
    int16_t code;
    // -4 when an operator line stood before the value, -1 when there was none. With -1 the
    // expected op is the empty string.
    int16_t opCode;
    // For a point this may hold one operator per axis in a single string, as in "=,<,*".
    const char16_t* op;
    const char16_t* text;  // string kinds
    double v[3];           // real: v[0]; point and vector: all three
    // Compared with the integer member of the value, and only for kColor; the other rows leave it
    // 0.
    int16_t colour;
};

// What one record of the file must become. The working list at index 0 is left out, because
// expectLists checks it separately.
struct WantList {
    const char16_t* name;
    std::vector<WantItem> items;
    // Compared in order, so a case must give the names in the order the list holds them. Items
    // that are no object types add nothing here.
    std::vector<ZvString> typeNames;
};

// Compares the fields that all kinds share, then the one value member the wanted kind uses. The
// switch goes by the wanted kind, so a wrong kind shows up as its own failure and does not change
// which value is checked.
void expectItem(const CFilterItem& got, const WantItem& want, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(got.m_defIndex, want.row);
    EXPECT_EQ(got.m_kind, want.kind);
    EXPECT_EQ(got.m_value.restype, want.code);
    // The value must stand alone, not linked to a following one.
    EXPECT_EQ(got.m_value.rbnext, nullptr);
    EXPECT_EQ(got.m_opCode, want.opCode);
    EXPECT_EQ(got.m_operator, ZvString(want.op));
    switch (want.kind) {
        case kObjectType:
        case kText:
        case kNamed:
        case kGrouping:
            // Ends this function before a string is built from a null pointer. An ASSERT returns
            // only from the function it is in, so the caller still goes on to the next item.
            ASSERT_NE(got.valueString(), nullptr);
            EXPECT_EQ(ZvString(got.valueString()), ZvString(want.text));
            break;
        case kReal:
            EXPECT_DOUBLE_EQ(got.m_value.resval.rreal, want.v[0]);
            break;
        case kPoint:
        case kVector:
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_DOUBLE_EQ(got.m_value.resval.rpoint[axis], want.v[axis]) << axis;
            }
            break;
        case kColor:
            EXPECT_EQ(got.m_value.resval.rint, want.colour);
            break;
        // kOther lands here: the reader keeps the group code of such an item, but the test states
        // nothing about its value.
        default:
            break;
    }
}

// Matches want[i] with set.lists[i + 1], since index 0 is the working list. Called with an empty
// vector, it checks that reading added no list at all.
void expectLists(const NamedFilterSet& set, const std::vector<WantList>& want) {
    // Has to stop the function when there is no list, as the next line uses index 0.
    ASSERT_GE(set.lists.size(), 1u);
    EXPECT_EQ(set.lists[0]->m_name, u" ") << "the working list stays first";
    // Fatal, because the loop below indexes lists by the size of want and would run past the end
    // if fewer were read.
    ASSERT_EQ(set.lists.size(), want.size() + 1);
    for (size_t i = 0; i < want.size(); ++i) {
        const CFilter& list = *set.lists[i + 1];
        const std::string where = "list " + std::to_string(i + 1);
        EXPECT_EQ(list.m_name, ZvString(want[i].name)) << where;
        // Both sides are brought into one container type, which lets the comparison print the
        // names when they differ.
        EXPECT_EQ(std::vector<ZvString>(list.m_typeNames.begin(), list.m_typeNames.end()),
                  want[i].typeNames)
            << where;
        // Fatal for the same reason as the check on the lists: the inner loop indexes both item
        // vectors with one counter.
        ASSERT_EQ(list.m_items.size(), want[i].items.size()) << where;
        for (size_t k = 0; k < want[i].items.size(); ++k) {
            expectItem(*list.m_items[k], want[i].items[k], where + " item " + std::to_string(k));
        }
    }
}

// A bare object type: group code 0, no operator and therefore -1, and the entity name as its text.
// The name is repeated in the typeNames of each list that holds it.
const WantItem kLineType = {kRowLine, kObjectType, 0, -1, u"", u"LINE", {}, 0};
const WantItem kCircleType = {kRowCircle, kObjectType, 0, -1, u"", u"CIRCLE", {}, 0};
const WantList kListA = {u"A", {kLineType}, {u"LINE"}};
// The wanted reading of the worked example: a circle whose radius is at least 10. The second item
// has both codes, 40 for the value and -4 for the operator line before it.
const WantList kBigCircles = {
    u"Big circles",
    {kCircleType, {kRowCircleRadius, kReal, 40, -4, u">=", nullptr, {10.0}, 0}},
    {u"CIRCLE"}};

// A case without a fault can stop after lists, as the remaining members have defaults. A malformed
// case must spell out the code page too, since the fault comes after it.
struct ReadCase {
    const char* fixture;
    bool result;
    std::vector<WantList> lists;
    int codePage = 1252;
    FilterFileFault fault = FilterFileFault::kNone;
    int64_t faultLine = 0;
};

// Found by GoogleTest through the argument's type, so that a failing case shows its fixture name
// instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.fixture; }

class ReadFixture : public StorageTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadFixture, YieldsTheLists) {
    const ReadCase& c = GetParam();
    // Must come before the reading, as the bytes of the file are turned into characters by this
    // code page. The GBK case gives its two Chinese characters only under 936.
    zv::setAnsiCodePage(c.codePage);
    putFilterFile(readBytes(std::filesystem::path(ZV_TEST_DATA_DIR) / "storage" / c.fixture));
    // Starts as the opposite of what is wanted, so a reader that never set the result would fail
    // the comparison.
    bool result = !c.result;
    auto set = readSet(&result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(set->readFault.fault, c.fault);
    EXPECT_EQ(set->readFault.line, c.faultLine);
    expectLists(*set, c.lists);
    EXPECT_TRUE(zv::host::alerts().empty()) << "reading never shows the alert";
}

// Copies kListA and kBigCircles, which are also built at start-up. Those must stay defined above
// this table, because objects in one source file are initialised in the order of their
// definitions.
const ReadCase kReadCases[] = {
    {"empty.nfl", true, {}},
    {"header_only.nfl", true, {}},
    {"empty_first_line.nfl", true, {}},
    {"second_line_not_name.nfl", false, {}, 1252, FilterFileFault::kSecondLineNotName, 2},
    {"big_circles.nfl", true, {kBigCircles}},
    {"bare_line_feed.nfl", true, {kBigCircles}},
    {"no_final_line_end.nfl", true, {kBigCircles}},
    {"empty_record.nfl", true, {{u"Empty", {}, {}}, {u"Next", {kLineType}, {u"LINE"}}}},
    {"blank_between_records.nfl", true, {kListA}},
    {"point_operator.nfl",
     true,
     {{u"Centre",
       {{kRowCircleCentre, kPoint, 10, -4, u"=,<,*", nullptr, {1.5, -2.25, 0.0}, 0}},
       {}}}},
    {"or_group.nfl",
     true,
     {{u"Red or walls",
       {{kRowOrOpen, kGrouping, -4, -1, u"", u"<OR", {}, 0},
        {kRowColour, kColor, 62, -4, u"=", nullptr, {}, 1},
        {kRowLayer, kNamed, 8, -1, u"", u"WALLS", {}, 0},
        {kRowOrClose, kGrouping, -4, -1, u"", u"OR>", {}, 0}},
       {}}}},
    {"application.nfl",
     true,
     {{u"App", {{kRowApplication, kNamed, -3, -1, u"", u"MYAPP", {}, 0}}, {}}}},
    {"hand_written_real.nfl",
     true,
     {{u"Radius", {{kRowCircleRadius, kReal, 40, -4, u">", nullptr, {1.5}, 0}}, {}}}},
    {"same_name_twice.nfl", true, {kListA, {u"A", {kCircleType}, {u"CIRCLE"}}}},
    {"escapes.nfl",
     true,
     {{u"Layers",
       {{kRowLayer, kNamed, 8, -1, u"", u"Caf\u00e9", {}, 0},
        {kRowLayer, kNamed, 8, -1, u"", u"\u4e2d\u6587", {}, 0}},
       {}}}},
    {"code_page_936.nfl",
     true,
     {{u"GBK", {{kRowLayer, kNamed, 8, -1, u"", u"\u4e2d\u6587", {}, 0}}, {}}},
     936},
    // A line feed an escape stands for is a character of its line: no record "B".
    {"escaped_line_feed.nfl",
     true,
     {{u"A", {{kRowLayer, kNamed, 8, -1, u"", u"x\n:ai_lisp|B", {}, 0}}, {}}}},
    {"group_code_outside_catalog.nfl",
     true,
     {{u"Odd", {{0, kOther, 999, -1, u"", nullptr, {}, 0}, kLineType}, {u"LINE"}}}},
    // Malformed: the lists before the fault stay; a cut-off value section leaves no list, a
    // record that fails later keeps its list with the items before the fault.
    {"value_section_cut_by_end.nfl", false, {kListA}, 1252, FilterFileFault::kSectionCutOff, 8},
    {"value_section_cut_by_blank.nfl", false, {kListA}, 1252, FilterFileFault::kSectionCutOff, 8},
    {"operator_before_text_value.nfl",
     false,
     {kListA, {u"B", {kCircleType}, {u"CIRCLE"}}},
     1252,
     FilterFileFault::kOperatorBeforeNonValue,
     9},
    {"operator_is_last_value_line.nfl",
     false,
     {kListA, {u"B", {kCircleType}, {u"CIRCLE"}}},
     1252,
     FilterFileFault::kOperatorWithoutValue,
     8},
    {"too_few_text_lines.nfl",
     false,
     {kListA, {u"B", {{kRowLayer, kNamed, 8, -1, u"", u"ONE", {}, 0}}, {}}},
     1252,
     FilterFileFault::kMissingTextLine,
     11},
};

// A test name may hold no dot, so the suffix is cut off: "big_circles.nfl" becomes "big_circles".
// Two fixtures that differ only after the first dot would get the same name and clash.
INSTANTIATE_TEST_SUITE_P(Fixtures, ReadFixture, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) {
                             const std::string name = info.param.fixture;
                             return name.substr(0, name.find('.'));
                         });

using FilterFileLocation = StorageTest;

TEST_F(FilterFileLocation, MissingFileOpensNothingAndSaysNothing) {
    auto set = newSet();
    EXPECT_FALSE(set->OpenFilterFile(false));
    EXPECT_FALSE(set->file.IsOpen());
    // A failed opening leaves the set as newSet made it, with the working list alone.
    EXPECT_EQ(set->lists.size(), 1u);
    EXPECT_TRUE(zv::host::alerts().empty());
}

// Both places hold a file, and each names its one record after its place, so the list that was
// read tells which file won.
TEST_F(FilterFileLocation, SupportPathComesBeforeTheRootFolder) {
    writeBytes(rootSupportFolder() / kFileName,
               crlfLines({kHeader, ":ai_lisp|Root", ":ai_str|Root"}));
    putFilterFile(crlfLines({kHeader, ":ai_lisp|Support", ":ai_str|Support"}));
    auto set = readSet();
    EXPECT_EQ(set->filePath, zv::fromUtf8(supportFile().string()));
    ASSERT_EQ(set->lists.size(), 2u);
    EXPECT_EQ(set->lists[1]->m_name, u"Support");
}

TEST_F(FilterFileLocation, RootSupportFolderWhenTheSupportPathHasNoFile) {
    writeBytes(rootSupportFolder() / kFileName,
               crlfLines({kHeader, ":ai_lisp|Root", ":ai_str|Root"}));
    auto set = readSet();
    EXPECT_EQ(set->filePath, zv::fromUtf8((rootSupportFolder() / kFileName).string()));
    ASSERT_EQ(set->lists.size(), 2u);
    EXPECT_EQ(set->lists[1]->m_name, u"Root");
}

TEST_F(FilterFileLocation, RootPathBeyondTheBufferIsNotFoundAndNeverCut) {
    // A root folder whose "Support" path does not fit the host's 260-character buffers.
    std::filesystem::path deep = m_dir;
    while (deep.string().size() < 300) deep /= std::string(40, 'd');
    // The folder really exists, so the failures below come from the length of the path and not
    // from a missing folder.
    std::filesystem::create_directories(deep / "Support");
    ASSERT_TRUE(zv::host::configureHost({deep.string(), m_support.string()}));
    auto set = newSet();
    EXPECT_FALSE(set->OpenFilterFile(false));
    EXPECT_FALSE(set->OpenFilterFile(true));
    // One alert for two attempts: the reading before it fails silently, and only the opening for
    // writing tells the user.
    EXPECT_EQ(zv::host::alerts().size(), 1u) << "writing reports the file as not writable";
    // Nothing was created: a cut path would have made a file somewhere above `deep`.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir)) {
        // A path cut to the buffer's size would name some shorter place under m_dir, and a file
        // made there would be found by this walk.
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
}

TEST_F(FilterFileLocation, SupportPathHitBeyondTheBufferIsNotFoundAndNeverCut) {
    // The file on a support folder whose full path does not fit 260 characters is passed over
    // like a missing one: the root folder's file is used, and writing never cuts the path.
    std::filesystem::path deep = m_dir / "deep";
    while ((deep / kFileName).string().size() < 300) deep /= std::string(40, 's');
    std::filesystem::create_directories(deep);
    writeBytes(deep / kFileName, crlfLines({kHeader, ":ai_lisp|Deep", ":ai_str|Deep"}));
    // Kept for the comparison at the end, which shows that neither the search nor the rewriting
    // touched the file that was passed over.
    const std::string before = readBytes(deep / kFileName);
    ASSERT_TRUE(zv::host::configureHost({m_root.string(), deep.string()}));

    auto set = newSet();
    EXPECT_FALSE(set->OpenFilterFile(false)) << "only the deep file exists";
    EXPECT_TRUE(zv::host::alerts().empty());

    // Now the second place has a file too. The same search that found nothing before must fall
    // through to it instead of stopping at the hit that is too long.
    writeBytes(rootSupportFolder() / kFileName,
               crlfLines({kHeader, ":ai_lisp|Root", ":ai_str|Root"}));
    set = readSet();
    EXPECT_EQ(set->filePath, zv::fromUtf8((rootSupportFolder() / kFileName).string()));
    ASSERT_EQ(set->lists.size(), 2u);
    EXPECT_EQ(set->lists[1]->m_name, u"Root");

    set->lists.push_back(std::make_unique<CFilter>(u"Root"));
    // The writing path searches again, so the choice of file has to be checked for this mode as
    // well as for reading.
    EXPECT_TRUE(set->OpenFilterFile(true));
    EXPECT_EQ(set->filePath, zv::fromUtf8((rootSupportFolder() / kFileName).string()));
    EXPECT_TRUE(set->RemoveRecord(u"Root"));
    EXPECT_EQ(readBytes(deep / kFileName), before) << "the deep file is never written";
    // The only record is gone and the header stays, which keeps the file a valid one with no
    // records.
    EXPECT_EQ(readBytes(rootSupportFolder() / kFileName), crlfLines({kHeader}));
}

using SetLookups = StorageTest;

TEST_F(SetLookups, FindRemoveAndNameByDisplayName) {
    putFilterFile(
        readBytes(std::filesystem::path(ZV_TEST_DATA_DIR) / "storage" / "same_name_twice.nfl"));
    auto set = readSet();
    // The working list and the two records named "A", at 1 with LINE and at 2 with CIRCLE.
    ASSERT_EQ(set->lists.size(), 3u);
    EXPECT_EQ(set->FindList(u"*Current*"), 0) << "the working list by its display name";
    EXPECT_EQ(set->FindList(u" "), -1) << "never by its stored name";
    EXPECT_EQ(set->FindList(u"A"), 1) << "the first of two records of one name";
    EXPECT_EQ(set->FindList(u"a"), -1) << "exact comparison";
    EXPECT_EQ(set->ListName(0), u"*Current*");
    EXPECT_EQ(set->ListName(2), u"A");
    // With three lists the valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_THROW(set->ListName(3), CInvalidArgException);
    EXPECT_THROW(set->ListName(-1), CInvalidArgException);

    EXPECT_TRUE(set->RemoveList(u"A"));
    ASSERT_EQ(set->lists.size(), 2u);
    EXPECT_EQ(set->lists[1]->m_typeNames.front(), u"CIRCLE") << "the first A went";
    EXPECT_FALSE(set->RemoveList(u"B"));
    EXPECT_EQ(set->lists.size(), 2u);
}

// A negative index falls back to the working list, while an index equal to the number of lists
// throws. With two lists, -5 gives list 0, 1 gives the named list and 2 is refused.
TEST_F(SetLookups, CurrentListClampsNegativeAndRefusesBeyondTheEnd) {
    auto set = newSet();
    set->lists.push_back(std::make_unique<CFilter>(u"Named"));
    set->currentIndex = -5;
    EXPECT_EQ(&set->GetCurrentList(), set->lists[0].get());
    set->currentIndex = 1;
    EXPECT_EQ(&set->GetCurrentList(), set->lists[1].get());
    set->currentIndex = 2;
    EXPECT_THROW(set->GetCurrentList(), CInvalidArgException);
}

TEST_F(SetLookups, PrepareWorkingListCopiesANamedListIntoListZero) {
    auto set = newSet();
    fillList(*set->lists[0], {stringItem(kRowLayer, u"OLD")});
    set->lists.push_back(std::make_unique<CFilter>(u"Named"));
    // The circle appears twice among the items, but the copied list is expected to name CIRCLE
    // once: the type names hold no duplicates.
    fillList(*set->lists[1], {objectTypeItem(kRowCircle), stringItem(kRowLayer, u"WALLS"),
                              objectTypeItem(kRowCircle)});
    set->currentIndex = 1;
    set->PrepareWorkingList();
    EXPECT_EQ(set->currentIndex, 0);
    const CFilter& working = *set->lists[0];
    ASSERT_EQ(working.m_items.size(), 3u);
    EXPECT_EQ(ZvString(working.m_items[1]->valueString()), u"WALLS");
    EXPECT_NE(working.m_items[1]->valueString(), set->lists[1]->m_items[1]->valueString())
        << "deep copies";
    EXPECT_EQ(std::vector<ZvString>(working.m_typeNames.begin(), working.m_typeNames.end()),
              std::vector<ZvString>{u"CIRCLE"});
    // Only the contents are copied. The working list keeps the one-blank name by which it is
    // recognised as such.
    EXPECT_EQ(working.m_name, u" ");

    // The working list current already: nothing changes.
    set->lists[0]->RemoveAllItems();
    // currentIndex is 0 since the first call, so nothing may be copied. The items were just
    // removed to make a second copy from the named list visible.
    set->PrepareWorkingList();
    EXPECT_TRUE(set->lists[0]->m_items.empty());

    // A set constructed directly, not through newSet, is expected to throw here and not to be
    // given a working list on the way.
    NamedFilterSet empty;
    EXPECT_THROW(empty.PrepareWorkingList(), CInvalidArgException);
}

// Lists read from the file go behind those already present, so reading is no replacement of the
// set: the earlier list keeps index 1 and the record from the file gets index 2.
TEST_F(SetLookups, ReadingBehindListsAlreadyInTheSet) {
    putFilterFile(
        readBytes(std::filesystem::path(ZV_TEST_DATA_DIR) / "storage" / "big_circles.nfl"));
    auto set = newSet();
    set->lists.push_back(std::make_unique<CFilter>(u"Earlier"));
    ASSERT_TRUE(set->OpenFilterFile(false));
    EXPECT_TRUE(set->ReadNamedFilters());
    ASSERT_EQ(set->lists.size(), 3u);
    EXPECT_TRUE(set->lists[1]->m_items.empty()) << "the list before reading is left alone";
    EXPECT_EQ(set->lists[2]->m_name, u"Big circles");
    EXPECT_EQ(set->lists[2]->m_items.size(), 2u);
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

using ReadBounds = StorageTest;

TEST_F(ReadBounds, ValueSectionBeyondTheBoundIsMalformedAndReadingEnds) {
    std::vector<std::string> lines = {
        kHeader,        ":ai_lisp|A", "(0 . \"LINE\")", ":ai_str|A", "Object\t\t=\tLabel 37",
        ":ai_lisp|Long"};
    lines.insert(lines.end(), kMaxSectionLines, "(8 . \"X\")");
    lines.push_back(":ai_str|Long");
    putFilterFile(crlfLines(lines));
    bool result = true;
    auto set = readSet(&result);
    EXPECT_FALSE(result);
    EXPECT_EQ(set->readFault.fault, FilterFileFault::kSectionTooLong);
    // This is the line right after the last filler line, the one with ":ai_str|Long". The section
    // reaches the bound before the reader gets to its end mark.
    EXPECT_EQ(set->readFault.line, 7 + kMaxSectionLines);
    ASSERT_EQ(set->lists.size(), 2u) << "the record before stays, the long one leaves no list";
    EXPECT_EQ(set->lists[1]->m_name, u"A");
}

TEST_F(ReadBounds, RecordsBeyondTheBoundAreNotRead) {
    std::string bytes = std::string(kHeader) + "\r\n";
    // The condition is "<=", so one record more than the bound is written: R0 up to R followed by
    // kMaxNamedRecords.
    for (int i = 0; i <= kMaxNamedRecords; ++i) {
        const std::string name = "R" + std::to_string(i);
        bytes += ":ai_lisp|" + name + "\r\n:ai_str|" + name + "\r\n";
    }
    putFilterFile(bytes);
    bool result = false;
    auto set = readSet(&result);
    // Too many records are no fault. Reading succeeds and simply leaves the surplus, unlike a
    // section that is too long.
    EXPECT_TRUE(result);
    ASSERT_EQ(set->lists.size(), static_cast<size_t>(kMaxNamedRecords) + 1);
    // The records were numbered from 0, so the last one taken has the number kMaxNamedRecords - 1,
    // and the extra record is the one left out.
    EXPECT_EQ(set->lists.back()->m_name, zv::fromUtf8("R" + std::to_string(kMaxNamedRecords - 1)));
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

TEST_F(FilterFileLocation, PipeInPlaceOfTheFileIsNeverOpened) {
    // Opening a pipe for reading would wait for a writer that never comes.
    // The pipe stands where the file is made when the support path has none.
    const auto pipe = rootSupportFolder() / kFileName;
    // Fatal, because without a pipe in that place the openings below would test an ordinary
    // missing file.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    auto set = newSet();
    EXPECT_FALSE(set->OpenFilterFile(false));
    EXPECT_TRUE(zv::host::alerts().empty());
    EXPECT_FALSE(set->OpenFilterFile(true));
    EXPECT_EQ(zv::host::alerts().size(), 1u);
    // The refused writing must not have put a regular file in place of the pipe.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

}  // namespace
}  // namespace storage_test
