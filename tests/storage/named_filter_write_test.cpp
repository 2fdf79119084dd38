// Writing the named-filter file: the lines of each kind of item, appending, overwriting and
// removing records, and the replacement of the file that no failure can leave half-done.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "model/catalog.h"
#include "platform/file_faults.h"
#include "platform/module.h"
#include "platform/os.h"
#include "storage/named_filter_set.h"
#include "storage_fixture.h"
#include "support/resource_fixture.h"

namespace storage_test {
namespace {

// Gives the raw bytes of a stored example, line ends included, for comparisons that allow no
// difference.
std::string fixture(const char* name) {
    return readBytes(std::filesystem::path(ZV_TEST_DATA_DIR) / "storage" / name);
}

// ---------------------------------------------------------------------------------------------
// The lines of one item.

struct LinesCase {
    // Becomes part of the test's name, so it may hold only letters and digits and must be unique
    // in the table.
    const char* name;
    // A function and not a finished item, so the item is built when the test runs and not while
    // the table is initialised. The lambdas in the table convert to this pointer because they
    // capture nothing.
    CFilterItem (*make)();
    // How many lines the item takes in the value section: 1 for the value alone, 2 when an
    // operator line goes before it.
    int32_t result;
    // Expected to be empty whenever result is 1.
    ZvString operatorLine;
    ZvString valueLine;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

// Reals are written with fifteen decimals, so 2.5 becomes 2.500000000000000 and 1e-15 still leaves
// a last digit 1. A quote inside a string goes out unescaped, a null string as an empty one, and
// an application in its own nested form. A point puts its three numbers in one line without the
// dot that a single value has.
const LinesCase kLinesCases[] = {
    {"ObjectType", [] { return objectTypeItem(kRowCircle); }, 1, u"", u"(0 . \"CIRCLE\")"},
    {"GroupingHasNoOperatorLine", [] { return groupingItem(kRowAnd); }, 1, u"", u"(-4 . \"<AND\")"},
    {"RealWithOperator", [] { return realItem(kRowCircleRadius, u">=", 2.5); }, 2, u"(-4 . \">=\")",
     u"(40 . 2.500000000000000)"},
    {"PointWithThreeOperators",
     [] { return pointItem(kRowCircleCentre, u"=,<,*", 1.0, 2.5, -3.0); }, 2, u"(-4 . \"=,<,*\")",
     u"(10 1.000000000000000 2.500000000000000 -3.000000000000000)"},
    {"VectorWithOneOperator", [] { return pointItem(kRowExtrusion, u"!=", 0.0, 0.0, 1.0); }, 2,
     u"(-4 . \"!=\")", u"(210 0.000000000000000 0.000000000000000 1.000000000000000)"},
    {"Colour", [] { return colourItem(u"=", 1); }, 2, u"(-4 . \"=\")", u"(62 . 1)"},
    {"NegativeColour", [] { return colourItem(u"!=", -1); }, 2, u"(-4 . \"!=\")", u"(62 . -1)"},
    {"Layer", [] { return stringItem(kRowLayer, u"WALLS"); }, 1, u"", u"(8 . \"WALLS\")"},
    {"QuoteInsideAString", [] { return stringItem(kRowLayer, u"A\"B"); }, 1, u"",
     u"(8 . \"A\"B\")"},
    {"NullString", [] { return stringItem(kRowLayer, nullptr); }, 1, u"", u"(8 . \"\")"},
    {"Application", [] { return stringItem(kRowApplication, u"MYAPP"); }, 1, u"",
     u"( -3(\"MYAPP\"))"},
    {"GroupCodeOutsideTheCatalog", [] { return otherItem(999); }, 1, u"", u"(999 . \"\")"},
    {"SmallRealKeepsFifteenDecimals", [] { return realItem(kRowCircleRadius, u"<", 1e-15); }, 2,
     u"(-4 . \"<\")", u"(40 . 0.000000000000001)"},
};

class ValueLines : public StorageTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(ValueLines, FormsTheLines) {
    const LinesCase& c = GetParam();
    NamedFilterSet set;
    // Both strings start with old text, so an item without an operator line must clear
    // operatorLine and not just leave it alone. A caller that reuses its strings would otherwise
    // write the operator of the item before.
    ZvString operatorLine = u"stale";
    ZvString valueLine = u"stale";
    EXPECT_EQ(set.FormatValueLines(c.make(), operatorLine, valueLine), c.result);
    EXPECT_EQ(operatorLine, c.operatorLine);
    EXPECT_EQ(valueLine, c.valueLine);
}

INSTANTIATE_TEST_SUITE_P(Items, ValueLines, ::testing::ValuesIn(kLinesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Appending.

using AppendRecord = StorageTest;

// Starts without any file, so the bytes compared cover the header, the value section and the text
// section together. The same fixture is read back in the reading tests, which ties writer and
// reader to one example.
TEST_F(AppendRecord, WorkedExampleByteForByte) {
    auto set = newSet();
    fillList(*set->lists[0], {objectTypeItem(kRowCircle), realItem(kRowCircleRadius, u">=", 10.0)});
    // The second argument chooses what happens to records of the same name: 0 adds a record behind
    // them, 1 takes them out first.
    ASSERT_TRUE(set->AppendRecord(u"Big circles", 0));
    // AppendRecord opens and closes the file itself; the caller neither opens it before nor has to
    // close it after.
    EXPECT_FALSE(set->file.IsOpen());
    EXPECT_EQ(readBytes(rootSupportFolder() / kFileName), fixture("big_circles.nfl"));
    EXPECT_TRUE(zv::host::alerts().empty());
}

TEST_F(AppendRecord, NewFileInTheRootSupportFolderGetsTheHeaderFirst) {
    auto set = newSet();
    ASSERT_TRUE(set->AppendRecord(u"Nothing", 0));
    EXPECT_EQ(readBytes(rootSupportFolder() / kFileName),
              crlfLines({kHeader, ":ai_lisp|Nothing", ":ai_str|Nothing"}))
        << "an empty list: the name line, then at once the text-section line";
}

// The expected content is the old bytes followed by the new record, with no second header and no
// change to the two records that share a name.
TEST_F(AppendRecord, GoesAtTheEndAndKeepsEverythingBefore) {
    const std::string before = fixture("same_name_twice.nfl");
    putFilterFile(before);
    auto set = newSet();
    fillList(*set->lists[0], {stringItem(kRowLayer, u"WALLS")});
    ASSERT_TRUE(set->AppendRecord(u"C", 0));
    EXPECT_EQ(readBytes(supportFile()), before + crlfLines({":ai_lisp|C", "(8 . \"WALLS\")",
                                                            ":ai_str|C", "Layer\t\t=\tWALLS"}));
    EXPECT_EQ(set->lists.size(), 1u) << "appending a record adds no list; Save As does that";
}

// Every kind of item, written and read back, is the same item field by field.
TEST_F(AppendRecord, EveryKindRoundTrips) {
    auto set = newSet();
    // A value that no finite number of decimals can hold, so writing has to round it and the
    // comparison below needs a tolerance.
    const double third = 1.0 / 3.0;
    fillList(*set->lists[0], {
                                 objectTypeItem(kRowCircle),
                                 groupingItem(kRowOrOpen),
                                 stringItem(kRowLayer, u"Caf\u00e9"),
                                 stringItem(kRowLayer, u"\u4e2d\u6587"),
                                 groupingItem(kRowOrClose),
                                 stringItem(kRowTextValue, u"say \"hi\" \\ there"),
                                 pointItem(kRowCircleCentre, u"=,<,*", third, -2.5, 1e6),
                                 realItem(kRowCircleRadius, u"<=", 123456.789012345678),
                                 colourItem(u">", 256),
                                 pointItem(kRowExtrusion, u"=", 0.0, -0.0, 1.0),
                                 stringItem(kRowApplication, u"MYAPP"),
                                 otherItem(999),
                                 objectTypeItem(kRowLine),
                             });
    ASSERT_TRUE(set->AppendRecord(u"Everything", 0));

    const std::string bytes = readBytes(rootSupportFolder() / kFileName);
    EXPECT_EQ(bytes.find("\r\n\r\n"), std::string::npos) << "no empty line";
    // Steps from one line feed to the next. The search starts at at + 1, as starting at the same
    // place would find the same byte again and never end.
    for (size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
        // Guards the access to the byte before the line feed: one at the very start of the file
        // would make the index wrap round.
        ASSERT_GT(at, 0u);
        EXPECT_EQ(bytes[at - 1], '\r') << "every line ends with CR LF, at byte " << at;
    }
    EXPECT_NE(bytes.find("\\U+4E2D\\U+6587"), std::string::npos) << "escaped outside 1252";
    EXPECT_NE(bytes.find("Caf\xE9"), std::string::npos) << "a code-page character as its byte";

    bool read = false;
    auto back = readSet(&read);
    ASSERT_TRUE(read);
    ASSERT_EQ(back->lists.size(), 2u);
    const CFilter& original = *set->lists[0];
    const CFilter& got = *back->lists[1];
    EXPECT_EQ(got.m_name, u"Everything");
    // The type names are not stored as such; the reader has to gather them again from the object
    // types among the items, in the same order.
    EXPECT_EQ(got.m_typeNames, original.m_typeNames);
    // Fatal, since the loop takes items from both lists by the same index.
    ASSERT_EQ(got.m_items.size(), original.m_items.size());
    for (size_t i = 0; i < got.m_items.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const CFilterItem& a = *original.m_items[i];
        const CFilterItem& b = *got.m_items[i];
        EXPECT_EQ(b.m_defIndex, a.m_defIndex);
        EXPECT_EQ(b.m_kind, a.m_kind);
        EXPECT_EQ(b.m_value.restype, a.m_value.restype);
        EXPECT_EQ(b.m_opCode, a.m_opCode);
        EXPECT_EQ(b.m_operator, a.m_operator);
        // The switch uses the kind of the original item; that the item read back has the same kind
        // was checked just above.
        switch (a.m_kind) {
            case kObjectType:
            case kText:
            case kNamed:
            case kGrouping:
                ASSERT_NE(b.valueString(), nullptr);
                EXPECT_EQ(ZvString(b.valueString()), ZvString(a.valueString()));
                break;
            case kReal:
                // The product is about 6.2e-11. Doubles near 123456.789 lie about 1.5e-11 apart,
                // so this leaves room for a few steps of that size, while the fifteen written
                // decimals are finer than the number itself.
                EXPECT_NEAR(b.m_value.resval.rreal, a.m_value.resval.rreal, 5e-16 * 123457);
                break;
            case kPoint:
            case kVector:
                for (int axis = 0; axis < 3; ++axis) {
                    const double x = a.m_value.resval.rpoint[axis];
                    // Rounding to fifteen decimals moves a value by at most 5e-16. For 1/3 the
                    // error is about 3.3e-16, inside the bound. For larger values the spacing of
                    // doubles matters more, so the bound grows with them: for 1e6 it is 5e-10.
                    EXPECT_NEAR(b.m_value.resval.rpoint[axis], x,
                                5e-16 * std::max(1.0, std::fabs(x)));
                }
                break;
            case kColor:
                EXPECT_EQ(b.m_value.resval.rint, a.m_value.resval.rint);
                break;
            // Only the item with group code 999 comes here. Its code and row were compared above,
            // and it has no value to compare.
            default:
                break;
        }
    }
}

// Each item needs its line in the text section even when the catalog has no row for it, since a
// missing text line is a fault for the reader. Leaving this one out would pair the text of the
// line type with the wrong item.
TEST_F(AppendRecord, KindOutsideTheCatalogKeepsOneEntryPerSection) {
    auto set = newSet();
    fillList(*set->lists[0], {otherItem(999), objectTypeItem(kRowLine)});
    ASSERT_TRUE(set->AppendRecord(u"Odd", 0));
    EXPECT_EQ(readBytes(rootSupportFolder() / kFileName),
              crlfLines({kHeader, ":ai_lisp|Odd", "(999 . \"\")", "(0 . \"LINE\")", ":ai_str|Odd",
                         "Label 11", "Object\t\t=\tLabel 37"}))
        << "the item outside the catalog is written with its group code and row 0's label";
}

TEST_F(AppendRecord, NameWithALineFeedIsRefusedAndNothingWritten) {
    const std::string before = fixture("big_circles.nfl");
    putFilterFile(before);
    auto set = newSet();
    // The name stands on a line of its own in both sections, so a line feed in it would split that
    // line in two and make the file unreadable from there.
    EXPECT_FALSE(set->AppendRecord(u"two\nlines", 0));
    EXPECT_EQ(readBytes(supportFile()), before);
    EXPECT_FALSE(set->file.IsOpen());
    // Refused before any replacement was left behind in the folder.
    EXPECT_TRUE(tempFilesIn(m_support).empty());
}

// ---------------------------------------------------------------------------------------------
// Overwriting and removing.

const std::vector<std::string> kHeaderLine = {kHeader};
// This record and kRecordA2 share the name "A" but hold different object types, so the tests can
// tell which of the two was kept.
const std::vector<std::string> kRecordA1 = {":ai_lisp|A", "(0 . \"LINE\")", ":ai_str|A",
                                            "Object\t\t=\tLabel 37"};
const std::vector<std::string> kRecordB = {":ai_lisp|B", "(8 . \"WALLS\")", ":ai_str|B",
                                           "Layer\t\t=\tWALLS"};
const std::vector<std::string> kRecordA2 = {":ai_lisp|A", "(0 . \"CIRCLE\")", ":ai_str|A",
                                            "Object\t\t=\tCircle"};
// Its name begins with "A". A comparison that looked only at the start of the name line would
// wrongly take this record out along with the others.
const std::vector<std::string> kRecordAB = {":ai_lisp|AB", ":ai_str|AB"};
// Differs from "A" in case alone and must survive its removal, as names are compared exactly.
const std::vector<std::string> kRecordLowerA = {":ai_lisp|a", ":ai_str|a"};

// Puts the lines of several records into one file content, each line ended by CR LF. A part that
// holds one empty string gives an empty line.
std::string join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> lines;
    for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
    return crlfLines(lines);
}

using RemoveRecord = StorageTest;

// Five records, of which the first and third are named "A". The file must lose both, while the
// three others keep their order.
TEST_F(RemoveRecord, TakesOutEveryRecordOfTheNameAndOnlyThose) {
    putFilterFile(join({kHeaderLine, kRecordA1, kRecordB, kRecordA2, kRecordAB, kRecordLowerA}));
    // The temporary folder may hold files of other programs, so the test compares its content
    // before and after instead of expecting it to be empty.
    const std::set<std::string> tempBefore = [] {
        auto names = tempFilesIn(zv::toUtf8(zv::tempFolder()));
        return std::set<std::string>(names.begin(), names.end());
    }();
    auto set = readSet();
    ASSERT_EQ(set->lists.size(), 6u);
    // RemoveRecord works on a file already opened for writing, unlike AppendRecord, which opens it
    // itself. It closes the file when it is done.
    ASSERT_TRUE(set->OpenFilterFile(true));
    EXPECT_TRUE(set->RemoveRecord(u"A"));
    EXPECT_FALSE(set->file.IsOpen());
    EXPECT_EQ(readBytes(supportFile()), join({kHeaderLine, kRecordB, kRecordAB, kRecordLowerA}));
    // Only the first list of the name leaves the set.
    std::vector<ZvString> names;
    for (const auto& list : set->lists) names.push_back(list->m_name);
    // File and set differ after this call: the second "A" is gone from the file but its list is
    // still in the set, now at index 2.
    EXPECT_EQ(names, (std::vector<ZvString>{u" ", u"B", u"A", u"AB", u"a"}));
    EXPECT_TRUE(tempFilesIn(m_support).empty());
    auto tempAfter = tempFilesIn(zv::toUtf8(zv::tempFolder()));
    EXPECT_EQ(std::set<std::string>(tempAfter.begin(), tempAfter.end()), tempBefore);
    EXPECT_TRUE(zv::host::alerts().empty());
}

// The result tells whether a list left the set, not whether the file changed. Here the record is
// removed from the file although the call returns false.
TEST_F(RemoveRecord, NameWithoutAListRewritesTheFileAndReportsFalse) {
    putFilterFile(join({kHeaderLine, kRecordA1, kRecordB}));
    auto set = newSet();  // the set knows no list "A"
    ASSERT_TRUE(set->OpenFilterFile(true));
    EXPECT_FALSE(set->RemoveRecord(u"A"));
    EXPECT_EQ(readBytes(supportFile()), join({kHeaderLine, kRecordB}));
}

TEST_F(RemoveRecord, LinesAfterAnEmptyLineAreKeptAsTheyAreAndStayUnread) {
    // The reader stops at the first empty line: what lies behind it is kept byte for byte,
    // the empty line with it, so a rewrite never makes the reader take what it did not take.
    const std::string tail = join({{""}, kRecordB, {""}, kRecordAB, {""}});
    // The record to be removed stands before the empty line, and the tail behind it holds records
    // the reader never reaches.
    putFilterFile(join({kHeaderLine, kRecordA1}) + tail);
    auto set = readSet();
    ASSERT_EQ(set->lists.size(), 2u) << "the reader stops at the first empty line";
    ASSERT_TRUE(set->OpenFilterFile(true));
    EXPECT_TRUE(set->RemoveRecord(u"A"));
    // Only the lines of "A" are gone. The empty line that ends the reading must stay too; without
    // it, "B" and "AB" would turn into readable records.
    EXPECT_EQ(readBytes(supportFile()), join({kHeaderLine}) + tail);
    bool read = false;
    auto back = readSet(&read);
    EXPECT_TRUE(read);
    // The file now has its header and then the empty line, so reading it again adds nothing to the
    // working list.
    EXPECT_EQ(back->lists.size(), 1u);
}

TEST_F(RemoveRecord, FileWithoutAHeaderIsNotRewritten) {
    // An empty first line: the file holds no records for the reader, and it may be any file.
    const std::string before = join({{""}, kRecordA1, kRecordB});
    putFilterFile(before);
    auto set = newSet();
    // The set does have a list of that name, so the false below can only come from the refusal to
    // rewrite the file.
    set->lists.push_back(std::make_unique<CFilter>(u"A"));
    ASSERT_TRUE(set->OpenFilterFile(true));
    // A new file gets the header when it is made, but here there is content already, and opening
    // for writing must leave it as it is.
    EXPECT_EQ(readBytes(supportFile()), before) << "opening does not write over the records";
    EXPECT_FALSE(set->RemoveRecord(u"A"));
    EXPECT_EQ(readBytes(supportFile()), before);
    ASSERT_EQ(zv::host::alerts().size(), 1u);
    EXPECT_NE(zv::host::alerts()[0].find(u"is not a named filter file"), ZvString::npos)
        << zv::toUtf8(zv::host::alerts()[0]);
    // The working list and "A": when the file is not rewritten, the list must not leave the set
    // either.
    EXPECT_EQ(set->lists.size(), 2u);
}

using Overwrite = StorageTest;

TEST_F(Overwrite, ReplacesEveryRecordOfTheNameAndAppendsTheNewOne) {
    putFilterFile(join({kHeaderLine, kRecordA1, kRecordB, kRecordA2}));
    auto set = readSet();
    // The working list at 0, then "A" with LINE at 1, "B" at 2 and "A" with CIRCLE at 3.
    ASSERT_EQ(set->lists.size(), 4u);
    set->currentIndex = 2;  // "B" is current and is saved as "A"
    // What gets written is the current list, under the name given here and not under its own. Both
    // old records of that name go, and the new one is placed at the end of the file, not where the
    // first one stood.
    ASSERT_TRUE(set->AppendRecord(u"A", 1));
    EXPECT_EQ(readBytes(supportFile()),
              join({kHeaderLine,
                    kRecordB,
                    {":ai_lisp|A", "(8 . \"WALLS\")", ":ai_str|A", "Layer\t\t=\tWALLS"}}));
    // Saving goes through the working list: the items of "B" were copied into list 0 and the index
    // was moved there, so the old value 2 no longer holds after the call.
    EXPECT_EQ(set->currentIndex, 0) << "the working list took the items and is current";
    ASSERT_EQ(set->lists[0]->m_items.size(), 1u);
    std::vector<ZvString> names;
    for (const auto& list : set->lists) names.push_back(list->m_name);
    // The "A" that remains is the one with CIRCLE from the old file. The call removes the first
    // list of the name and adds none for the new record, which is left to the caller.
    EXPECT_EQ(names, (std::vector<ZvString>{u" ", u"B", u"A"})) << "the first A left the set";
}

TEST_F(Overwrite, FailedReplacementKeepsTheOldRecordAndItsList) {
    const std::string before = join({kHeaderLine, kRecordA1, kRecordB});
    putFilterFile(before);
    auto set = readSet();
    // "B" is current and about to be saved as "A", so a replacement that succeeded by mistake
    // would show in the file.
    set->currentIndex = 2;
    zv::faults::FaultScope faults;
    // The rename is the step that puts the finished new content in place. Failing there means that
    // all the writing was done and still nothing may be visible in the file.
    zv::faults::failNth(zv::faults::FileOp::Rename, 1, EIO);
    EXPECT_FALSE(set->AppendRecord(u"A", 1));
    EXPECT_EQ(readBytes(supportFile()), before);
    // The list leaves the set only after the file was replaced, so after a failure it must still
    // be found at its old index.
    EXPECT_EQ(set->FindList(u"A"), 1);
    EXPECT_EQ(zv::host::alerts().size(), 1u);
    EXPECT_TRUE(tempFilesIn(m_support).empty());
}

// ---------------------------------------------------------------------------------------------
// Failures: the file is the complete old content, the temporary file is gone, the user told.

enum class Operation { Append, Overwrite, Remove };

struct FailureCase {
    // Used as the last part of the test's name, so letters and digits only.
    const char* name;
    Operation operation;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailedWrite : public StorageTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    // Two records named "A" with another between them, which gives each of the three operations
    // kept lines to copy and gives Overwrite and Remove more than one record to take out.
    const std::string m_before = join({kHeaderLine, kRecordA1, kRecordB, kRecordA2});

    // Runs the operation on a set read from the file; true when it reported success.
    bool run(Operation operation) {
        // Puts the same content back at the start of each run. The tests below call this function
        // again and again and must not build on what an earlier run left.
        putFilterFile(m_before);
        auto set = readSet();
        // Taken after the reading, so it counts the working list and the four-record sample's
        // lists as the operation finds them.
        const size_t listsBefore = set->lists.size();
        // Gives the working list something to write: a type without an operator line and a colour
        // with one. Remove does not use these items.
        fillList(*set->lists[0], {objectTypeItem(kRowCircle), colourItem(u"=", 3)});
        bool result = false;
        switch (operation) {
            case Operation::Append:
                result = set->AppendRecord(u"New", 0);
                break;
            case Operation::Overwrite:
                result = set->AppendRecord(u"A", 1);
                break;
            case Operation::Remove:
                // The operator stops at a failed opening, so RemoveRecord is not called on a set
                // whose file is not open.
                result = set->OpenFilterFile(true) && set->RemoveRecord(u"A");
                break;
        }
        // Holds after success and failure alike: a file left open would disturb the next run on
        // the same path.
        EXPECT_FALSE(set->file.IsOpen());
        // Only a failed operation must leave the number of lists alone; a successful Overwrite or
        // Remove takes one out.
        if (!result) {
            EXPECT_EQ(set->lists.size(), listsBefore) << "the set is unchanged";
        }
        return result;
    }

    // The state required after any failure: the old bytes, no temporary file beside them and one
    // alert, neither silence nor several messages for a single cause.
    void expectUntouched(const std::string& step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(readBytes(supportFile()), m_before);
        EXPECT_TRUE(tempFilesIn(m_support).empty());
        EXPECT_EQ(zv::host::alerts().size(), 1u);
        // Without this the alerts of the runs would add up, and the count of one would fail from
        // the second step on.
        zv::host::clearAlerts();
    }
};

// Fails the first write, then the second, and so on, with a fresh run each time. The loop ends
// once an operation finishes with fewer writes than the number asked for, so the test needs no
// fixed count and follows changes in how the file is written.
TEST_P(FailedWrite, EveryWriteOfTheReplacementFailingInTurnLeavesTheOldFile) {
    zv::faults::FaultScope faults;
    unsigned nth = 1;
    for (;; ++nth) {
        zv::faults::failNth(zv::faults::FileOp::Write, nth, ENOSPC);
        const bool result = run(GetParam().operation);
        // A fault that is still armed was never reached, so this run had no failure and its result
        // must be success.
        if (zv::faults::isArmed(zv::faults::FileOp::Write)) {
            // The operation made fewer writes than `nth`: it ran to its end.
            EXPECT_TRUE(result);
            break;
        }
        EXPECT_FALSE(result) << "write " << nth;
        expectUntouched("write " + std::to_string(nth));
    }
    // Each line of the new content takes at least one write, and each of those failed once.
    const std::string after = readBytes(supportFile());
    size_t lines = 0;
    // Counts the line ends of the new content, which the last, successful run left in the file.
    // The search goes on two bytes later to step over the pair it just found.
    for (size_t at = after.find("\r\n"); at != std::string::npos; at = after.find("\r\n", at + 2)) {
        ++lines;
    }
    // nth - 1 is the number of runs that failed. Removing "A" leaves the header and the four lines
    // of "B", so at least five writes must have failed there; fewer would mean that some lines
    // were written without being checked.
    EXPECT_GE(nth - 1, lines) << "the faults reached every line of the new content";
}

TEST_P(FailedWrite, EveryOtherStepFailingLeavesTheOldFile) {
    using zv::faults::FileOp;
    // The steps that follow the writing of the new content. Flush and Sync are tied to paths
    // containing "~filter", the temporary file, so that the same operation on another file does
    // not use up the fault.
    const struct {
        FileOp op;
        const char16_t* pathPart;
        const char* step;
    } steps[] = {
        {FileOp::Flush, u"~filter", "flushing"},
        {FileOp::Sync, u"~filter", "syncing"},
        {FileOp::Mode, u"", "giving it the file's permissions"},
        {FileOp::Rename, u"", "putting it in place"},
    };
    for (const auto& step : steps) {
        // A scope for each step keeps a fault that was not reached from carrying over into the
        // next one.
        zv::faults::FaultScope faults;
        zv::faults::failNth(step.op, 1, EIO, step.pathPart);
        EXPECT_FALSE(run(GetParam().operation)) << step.step;
        // Shows that the operation failed because of this step. A failure from some earlier cause
        // would leave the fault armed and be mistaken for a correct reaction to it.
        EXPECT_FALSE(zv::faults::isArmed(step.op)) << step.step << " was reached";
        expectUntouched(step.step);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, FailedWrite,
                         ::testing::Values(FailureCase{"Append", Operation::Append},
                                           FailureCase{"Overwrite", Operation::Overwrite},
                                           FailureCase{"Remove", Operation::Remove}),
                         [](const auto& info) { return std::string(info.param.name); });

using FileReplacement = StorageTest;

TEST_F(FileReplacement, KeepsThePermissions) {
    putFilterFile(join({kHeaderLine, kRecordA1}));
    // Set before the writing to a mode that the new file would hardly get by itself. As the file
    // is replaced by another one, its permissions have to be carried over on purpose.
    std::filesystem::permissions(supportFile(), std::filesystem::perms(0640));
    auto set = newSet();
    ASSERT_TRUE(set->AppendRecord(u"C", 0));
    EXPECT_EQ(std::filesystem::status(supportFile()).permissions(), std::filesystem::perms(0640));
}

TEST_F(FileReplacement, SymbolicLinkStaysAndItsTargetChanges) {
    const auto elsewhere = m_dir / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    writeBytes(elsewhere / "real.nfl", join({kHeaderLine, kRecordA1}));
    // The set knows only the path of the link; the file with the content lies in another folder
    // under another name.
    std::filesystem::create_symlink(elsewhere / "real.nfl", supportFile());
    auto set = newSet();
    ASSERT_TRUE(set->AppendRecord(u"AB", 0));
    // A rename onto the link's own path would replace the link with a regular file and leave the
    // target with its old content.
    EXPECT_TRUE(std::filesystem::is_symlink(supportFile()));
    EXPECT_EQ(readBytes(elsewhere / "real.nfl"), join({kHeaderLine, kRecordA1, kRecordAB}));
    // Both folders are searched, because the temporary file could have been made beside the link
    // or beside its target.
    EXPECT_TRUE(tempFilesIn(elsewhere).empty());
    EXPECT_TRUE(tempFilesIn(m_support).empty());
}

TEST_F(FileReplacement, ReadOnlyFolderGivesTheAlertAndLeavesTheFile) {
    if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
    const std::string before = join({kHeaderLine, kRecordA1});
    putFilterFile(before);
    std::filesystem::permissions(m_support, std::filesystem::perms(0555));
    auto set = newSet();
    EXPECT_FALSE(set->AppendRecord(u"C", 0));
    EXPECT_EQ(readBytes(supportFile()), before);
    EXPECT_EQ(zv::host::alerts().size(), 1u);
}

TEST_F(FileReplacement, FileThatCannotBeOpenedForWritingGivesTheAlert) {
    const std::string before = join({kHeaderLine, kRecordA1});
    putFilterFile(before);
    zv::faults::FaultScope faults;
    // The first opening is made to fail with a known error, so the alert can be checked for that
    // error's text.
    zv::faults::failNth(zv::faults::FileOp::Open, 1, EACCES);
    auto set = newSet();
    EXPECT_FALSE(set->AppendRecord(u"C", 0));
    EXPECT_EQ(readBytes(supportFile()), before);
    ASSERT_EQ(zv::host::alerts().size(), 1u);
    // String 205, then the file and what the system said.
    const std::string alert = zv::toUtf8(zv::host::alerts()[0]);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(alert.rfind("The named filter file cannot be written. (", 0), 0u) << alert;
    // The message has to name the file and give the system's reason in one piece, path first. The
    // wording is taken from strerror here too, so the test does not depend on the language of the
    // system's messages.
    EXPECT_NE(alert.find(supportFile().string() + ": " + std::strerror(EACCES)), std::string::npos)
        << alert;
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

// The worked example with the product's own texts: its header line, and labels that let the
// reader find the circle's radius row again.
TEST_F(AppendRecord, WorkedExampleWithTheProductTexts) {
    HINSTANCE product = zvtest::resourceModule();
    // The rest of the test cannot run without the module, so this check is fatal and gives the
    // loader's error.
    ASSERT_NE(product, nullptr) << AfxLastLoadError();
    // Makes the product's module the source of resource strings while the test runs. It must stand
    // before the first use of text and before the record is written, or the labels would come from
    // somewhere else.
    zvtest::ResourceHandleScope scope(product);
    auto text = [](uint32_t id) {
        ZvString s;
        // Not fatal, because GoogleTest's ASSERT macros cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(AfxLoadString(id, s)) << "resource string " << id;
        return zv::toUtf8(s);
    };
    auto set = newSet();
    fillList(*set->lists[0], {objectTypeItem(kRowCircle), realItem(kRowCircleRadius, u">=", 10.0)});
    ASSERT_TRUE(set->AppendRecord(u"Big circles", 0));
    // The expected labels are fetched from the catalog at run time, so a change of wording in the
    // resources does not break this test.
    const std::string label11 = zv::toUtf8(ItemLabel(kRowCircle));
    const std::string label13 = zv::toUtf8(ItemLabel(kRowCircleRadius));
    EXPECT_EQ(readBytes(zv::toUtf8(set->filePath)),
              crlfLines({text(83), ":ai_lisp|Big circles", "(0 . \"CIRCLE\")", "(-4 . \">=\")",
                         "(40 . 10.000000000000000)", ":ai_str|Big circles",
                         text(201) + "\t\t=\t" + label11, label13 + "\t\t>=\t10.000000000000000"}));
    bool read = false;
    auto back = readSet(&read);
    EXPECT_TRUE(read);
    ASSERT_EQ(back->lists.size(), 2u);
    ASSERT_EQ(back->lists[1]->m_items.size(), 2u);
    EXPECT_EQ(back->lists[1]->m_items[0]->m_defIndex, kRowCircle);
    // The radius row was found again by its label in the text line, which proves that the labels
    // written are ones the reader recognises.
    EXPECT_EQ(back->lists[1]->m_items[1]->m_defIndex, kRowCircleRadius);
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

TEST_F(RemoveRecord, KeptLinesKeepTheirBytes) {
    // A byte the code page has no character for, and an escape in lower case: reading and
    // writing them again would change them; the lines that stay are copied as they are.
    const std::vector<std::string> odd = {":ai_lisp|Odd", "(8 . \"\x81\\u+00e9\")", ":ai_str|Odd",
                                          "Layer\t\t=\t\x81\\u+00e9"};
    // The odd record stands before the one to be removed, so it has to be copied to the new file
    // and is not merely left where it was.
    putFilterFile(join({kHeaderLine, odd, kRecordA1, kRecordB}));
    auto set = readSet();
    ASSERT_TRUE(set->OpenFilterFile(true));
    EXPECT_TRUE(set->RemoveRecord(u"A"));
    // Converting the lines to characters and back could replace the byte \x81 or change the
    // spelling of the escape, and either would fail this comparison.
    EXPECT_EQ(readBytes(supportFile()), join({kHeaderLine, odd, kRecordB}));
}

TEST_F(RemoveRecord, NameWrittenWithEscapesIsFoundByItsCharacters) {
    const std::vector<std::string> escaped = {":ai_lisp|\\U+4E2D", ":ai_str|\\U+4E2D"};
    putFilterFile(join({kHeaderLine, kRecordB, escaped}));
    auto set = readSet();
    // "B" is at 1, so the record whose name is an escape comes at 2 and is found by the character
    // the escape stands for.
    ASSERT_EQ(set->FindList(u"\u4e2d"), 2);
    ASSERT_TRUE(set->OpenFilterFile(true));
    // The name lines are decoded before they are compared. Comparing the raw bytes of the file
    // with this name would find nothing, and the record would stay in the file.
    EXPECT_TRUE(set->RemoveRecord(u"\u4e2d"));
    EXPECT_EQ(readBytes(supportFile()), join({kHeaderLine, kRecordB}));
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

TEST_F(FileReplacement, FolderThatTakesNoNewFileGivesTheAlertAndLeavesTheFile) {
    // A file that can be written in a folder where no file can be made, even by the superuser:
    // the process's name in /proc. The temporary file cannot be created beside it.
    const std::filesystem::path target = "/proc/self/comm";
    const std::string before = readBytes(target);
    // With empty content the comparison at the end would prove nothing.
    ASSERT_FALSE(before.empty());
    // The support path then leads to the target through the link, so the set opens it like any
    // other filter file.
    std::filesystem::create_symlink(target, supportFile());
    auto set = newSet();
    set->lists.push_back(std::make_unique<CFilter>(u"A"));
    // Opening must succeed here, which puts the failure in RemoveRecord and not in the step before
    // it.
    ASSERT_TRUE(set->OpenFilterFile(true));
    EXPECT_FALSE(set->RemoveRecord(u"A"));
    EXPECT_FALSE(set->file.IsOpen());
    EXPECT_EQ(readBytes(target), before);
    EXPECT_EQ(zv::host::alerts().size(), 1u);
    EXPECT_EQ(set->lists.size(), 2u) << "the set is unchanged";
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

// The text items that share group code 2 (attribute tag, block name, hatch pattern, multiline
// style, shape name) are told apart only by the label of their text line: each reads back as
// its own row.
TEST_F(AppendRecord, SharedCodeTextItemsReadBackWithTheirOwnLabels) {
    std::vector<int32_t> rows;
    // The rows are collected from the catalog and not listed by hand, so a row with this code
    // added later is tested without a change here.
    for (int32_t row = 0; row < kFilterItemCount; ++row) {
        if (FilterItemCatalog[row].groupCode == 2) rows.push_back(row);
    }
    // Makes sure that the code really is shared. With a single row the group code alone would
    // decide, and the labels would not be tested.
    ASSERT_GE(rows.size(), 3u);
    std::vector<CFilterItem> items;
    // The value carries the row's number, "V" followed by the row, so a mix-up between two items
    // shows in the text as well as in the index.
    for (int32_t row : rows)
        items.push_back(stringItem(row, (u"V" + zv::u(std::to_string(row))).c_str()));
    auto set = newSet();
    fillList(*set->lists[0], items);
    ASSERT_TRUE(set->AppendRecord(u"Shared", 0));
    auto back = readSet();
    ASSERT_EQ(back->lists.size(), 2u);
    ASSERT_EQ(back->lists[1]->m_items.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        const CFilterItem& item = *back->lists[1]->m_items[k];
        // All these items have the same group code in the value section, so the right row can come
        // only from the label in the text section.
        EXPECT_EQ(item.m_defIndex, rows[k]) << "row " << rows[k];
        EXPECT_EQ(ItemLabel(item.m_defIndex), ItemLabel(rows[k]));
        EXPECT_EQ(ZvString(item.valueString()), u"V" + zv::u(std::to_string(rows[k])));
        // The kind is worked out from the code and is therefore the same for all of these rows,
        // whichever label was found.
        EXPECT_EQ(item.m_kind, ValueKindOf(2)) << "the kind follows the group code";
    }
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

// Where no temporary file can be made beside the file nor in the temporary folder, the alert
// says so, with both folders and what the system said of each.
TEST_F(FileReplacement, NoTemporaryFileAnywhereIsToldAsItIs) {
    const std::string before = join({kHeaderLine, kRecordA1});
    putFilterFile(before);
    // Done before the faults are set and TMPDIR is changed, so the reading is not affected by
    // either.
    auto set = readSet();
    zv::faults::FaultScope faults;
    // Limited to paths containing the support folder, so it stops the attempt beside the file and
    // leaves the second attempt to fail for its own reason.
    zv::faults::failNth(zv::faults::FileOp::Create, 1, EACCES, zv::fromUtf8(m_support.string()));
    const std::filesystem::path missing = m_dir / "no-such-folder";
    // The second place does not exist, so making a file there fails with ENOENT. The two attempts
    // thus have different errors, and the alert can be checked for both.
    setenv("TMPDIR", missing.c_str(), 1);
    EXPECT_FALSE(set->AppendRecord(u"C", 0));
    EXPECT_EQ(readBytes(supportFile()), before);
    ASSERT_EQ(zv::host::alerts().size(), 1u);
    const std::string alert = zv::toUtf8(zv::host::alerts()[0]);
    // The file itself could be opened; naming that as the cause would send the user to the wrong
    // permissions.
    EXPECT_EQ(alert.find("cannot be opened for writing"), std::string::npos) << alert;
    // Two pairs, each a folder and the system's reason for it: the support folder with EACCES and
    // the temporary folder with ENOENT.
    for (const std::string& part :
         {"no temporary file can be made beside it in " + m_support.string(),
          std::string(std::strerror(EACCES)), missing.string() + "/",
          std::string(std::strerror(ENOENT))}) {
        EXPECT_NE(alert.find(part), std::string::npos) << part << " in: " << alert;
    }
}

// Where only the folder refuses a new file, the list is saved in place and reads back.
TEST_F(FileReplacement, AFolderThatTakesNoNewFileIsRewrittenInPlace) {
    putFilterFile(join({kHeaderLine, kRecordA1}));
    // A mode that can be recognised afterwards, to show that rewriting in place leaves the
    // permissions alone.
    std::filesystem::permissions(supportFile(), std::filesystem::perms(0640));
    auto set = readSet();
    fillList(*set->lists[0], {stringItem(kRowLayer, u"NEW")});
    zv::faults::FaultScope faults;
    // Only the attempt beside the file is refused. The temporary folder still takes a file, which
    // is what separates this case from the one before.
    zv::faults::failNth(zv::faults::FileOp::Create, 1, EACCES, zv::fromUtf8(m_support.string()));
    ASSERT_TRUE(set->AppendRecord(u"C", 0));
    EXPECT_TRUE(zv::host::alerts().empty());
    // The fault was used up, so the usual way was tried and refused before the file was rewritten
    // in place. A fault still armed would mean that the folder was never asked.
    EXPECT_FALSE(zv::faults::isArmed(zv::faults::FileOp::Create)) << "the folder was tried first";
    auto back = readSet();
    // The working list, the old record "A" and the new one, so the rewriting kept what was there.
    ASSERT_EQ(back->lists.size(), 3u);
    EXPECT_EQ(back->lists[2]->m_name, u"C");
    EXPECT_EQ(std::filesystem::status(supportFile()).permissions(), std::filesystem::perms(0640));
    EXPECT_TRUE(tempFilesIn(privateTemp()).empty()) << "the copies are gone";
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

// Files that do not read as named-filter files (a shell profile a link pointed at, a file of
// one line that is no header) are never rewritten: Save As and Delete leave every byte.
TEST_F(FileReplacement, AFileThatIsNoNamedFilterFileIsNeverRewritten) {
    for (const char* fixture : {"shell_profile.nfl", "one_line_no_header.nfl"}) {
        SCOPED_TRACE(fixture);
        const std::string before =
            readBytes(std::filesystem::path(ZV_TEST_DATA_DIR) / "storage" / fixture);
        putFilterFile(before);
        // The second fixture starts with no alerts from the first, as the count below is for one
        // pass.
        zv::host::clearAlerts();
        auto set = readSet();
        fillList(*set->lists[0], {stringItem(kRowLayer, u"NEW")});
        EXPECT_FALSE(set->AppendRecord(u"New", 0));
        // Opening still succeeds, since the file can be written as far as the system is concerned.
        // The refusal comes only when its content is about to be replaced.
        ASSERT_TRUE(set->OpenFilterFile(true));
        // Put in by hand so that a missing list cannot be the reason why RemoveRecord returns
        // false.
        set->lists.push_back(std::make_unique<CFilter>(u"A"));
        EXPECT_FALSE(set->RemoveRecord(u"A"));
        EXPECT_EQ(readBytes(supportFile()), before);
        // One alert for each refusal, the saving and the removal; the opening between them adds
        // none.
        ASSERT_EQ(zv::host::alerts().size(), 2u);
        for (const ZvString& alert : zv::host::alerts()) {
            EXPECT_NE(alert.find(u"is not a named filter file"), ZvString::npos)
                << zv::toUtf8(alert);
        }
    }
}

}  // namespace
}  // namespace storage_test
