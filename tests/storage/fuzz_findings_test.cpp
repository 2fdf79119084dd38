// Inputs the storage fuzzers found: a lead byte of a double-byte code page at the end of a line
// took the line feed as its second byte, so the next line (a record's name line among them)
// became part of it, and a list saved after such a line was never read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/catalog.h"
#include "platform/os.h"
#include "storage/named_filter_set.h"
#include "storage/text_file.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

struct LeadByteCase {
    const char* name;
    std::string bytes;
    std::vector<ZvString> lines;
};

void PrintTo(const LeadByteCase& c, std::ostream* os) { *os << c.name; }

const LeadByteCase kLeadByteCases[] = {
    {"BeforeCrLf", "A\xD6\r\nB\r\n", {u"A\uFFFD", u"B"}},
    {"BeforeBareLineFeed", "\xD6\nX", {u"\uFFFD", u"X"}},
    {"PairStillRead", "\xD6\xD0\r\n\xD6\xD0", {u"\u4E2D", u"\u4E2D"}},
    {"LastByteOfTheFile", "Z\xD6", {u"Z"}},
};

class LeadByteAtLineEnd : public StorageTest, public ::testing::WithParamInterface<LeadByteCase> {};

TEST_P(LeadByteAtLineEnd, StandsAloneAndTheLineEnds) {
    const LeadByteCase& c = GetParam();
    zv::setAnsiCodePage(936);
    const auto path = folder() / "lead.txt";
    writeBytes(path, c.bytes);
    ZvCStdioFile file;
    ASSERT_TRUE(file.Open(zv::fromUtf8(path.string()).c_str(), CStdioFile::modeRead));
    std::vector<ZvString> lines;
    ZvString line;
    while (file.ReadString(line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
    // The rewrite decodes name lines with the same rule.
    EXPECT_EQ(ZvCStdioFile::DecodeAnsi("\xD6\n:", true), ZvString(u"\uFFFD\n:"));
}

INSTANTIATE_TEST_SUITE_P(Bytes, LeadByteAtLineEnd, ::testing::ValuesIn(kLeadByteCases),
                         [](const auto& info) { return std::string(info.param.name); });

using LeadByteInTheFilterFile = StorageTest;

TEST_F(LeadByteInTheFilterFile, RecordsAfterTheLineAndASavedListAreRead) {
    // A file from a single-byte code page read in a double-byte one: a text line ends in a
    // byte that is a lead byte here, and the file's last line has no line end.
    zv::setAnsiCodePage(936);
    putFilterFile(crlfLines({kHeader, ":ai_lisp|A", "(8 . \"W\xC4\")", ":ai_str|A",
                             "Layer\t\t=\tW\xC4", ":ai_lisp|B", "(8 . \"V\")", ":ai_str|B"}) +
                  "Layer\t\t=\tV\xC4");
    auto set = readSet();
    ASSERT_EQ(set->lists.size(), 3u) << "both records are read";
    EXPECT_EQ(set->lists[1]->m_name, u"A");
    EXPECT_EQ(set->lists[2]->m_name, u"B");

    fillList(*set->lists[0], {stringItem(kRowLayer, u"NEW")});
    set->currentIndex = 0;
    ASSERT_TRUE(set->AppendRecord(u"Saved", 0));
    auto back = readSet();
    ASSERT_EQ(back->lists.size(), 4u) << "the saved list is read back";
    EXPECT_EQ(back->lists[3]->m_name, u"Saved");
    ASSERT_EQ(back->lists[3]->m_items.size(), 1u);
    EXPECT_EQ(ZvString(back->lists[3]->m_items[0]->valueString()), u"NEW");
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

using ZeroInALine = StorageTest;

// A damaged file holds a zero byte in a list's name, in an operator, in a grouping text and in
// an object type. A name is kept whole and written whole; a value line's text ends at the zero
// (an item keeps it in a host string, which ends there), so the item's row and kind come from
// the text it keeps, and a list read from such a file and saved again reads back the same.
TEST_F(ZeroInALine, ReadsAndSavesTheSame) {
    const std::string name("A\0B", 3);
    putFilterFile(
        crlfLines({kHeader, ":ai_lisp|" + name, std::string("(-4 . \"<OR\0x\")", 14),
                   std::string("(-4 . \">\0=\")", 12), "(62 . 1)",
                   std::string("(0 . \"CIRCLE\0x\")", 16), "(-4 . \"OR>\")", ":ai_str|" + name,
                   "** Begin OR", "Color\t\t>\t1", "Object Type\tCircle", "** End OR"}));
    auto set = readSet();
    ASSERT_EQ(set->lists.size(), 2u);
    const ZvString wideName(u"A\0B", 3);
    auto expectItems = [&](const CFilter& list) {
        EXPECT_EQ(list.m_name, wideName);
        ASSERT_EQ(list.m_items.size(), 4u);
        EXPECT_EQ(list.m_items[0]->m_kind, kGrouping);
        EXPECT_EQ(ZvString(list.m_items[0]->valueString()), u"<OR");
        EXPECT_EQ(list.m_items[1]->m_opCode, -4);
        EXPECT_EQ(list.m_items[1]->m_operator, u">");
        EXPECT_EQ(list.m_items[1]->m_value.resval.rint, 1);
        EXPECT_EQ(ZvString(list.m_items[2]->valueString()), u"CIRCLE");
        EXPECT_EQ(list.m_items[2]->m_defIndex, kRowCircle);
        EXPECT_EQ(ZvString(list.m_items[3]->valueString()), u"OR>");
    };
    expectItems(*set->lists[1]);

    set->currentIndex = 1;
    ASSERT_TRUE(set->AppendRecord(wideName, 0));
    auto back = readSet();
    ASSERT_EQ(back->lists.size(), 3u);
    expectItems(*back->lists[2]);
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

// A record whose value section never ends took the lines after it, a newly saved record's
// among them, into that section, and a record behind an empty line that the reader stops at
// hid one saved after it: Save As reported success and the list was never read. The saved
// record now goes in front of such a record, of lines where a record should begin, and of
// whatever was behind an empty line.
struct UnendedCase {
    const char* name;
    std::vector<std::string> before;  // the file's lines
    std::vector<std::string> after;   // the file's lines after Save As of "New"
    std::vector<ZvString> read;       // the lists read from it
    bool readsToTheEnd;
};

void PrintTo(const UnendedCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kA = {":ai_lisp|A", "(8 . \"WALLS\")", ":ai_str|A",
                                     "Layer\t\t=\tWALLS"};
const std::vector<std::string> kNew = {":ai_lisp|New", "(8 . \"NEW\")", ":ai_str|New",
                                       "Layer\t\t=\tNEW"};
const std::vector<std::string> kCut = {":ai_lisp|Cut", "(0 . \"LINE\")"};

std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

const UnendedCase kUnendedCases[] = {
    {"LastRecordCutOff",
     cat({{kHeader}, kA, kCut}),
     cat({{kHeader}, kA, kNew, kCut}),
     {u"A", u"New"},
     false},
    {"CutOffRecordBehindABlankLine",
     cat({{kHeader}, kA, {""}, kCut}),
     cat({{kHeader}, kA, kNew, kCut}),
     {u"A", u"New"},
     false},
    {"SecondLineNoNameLine",
     cat({{kHeader}, {"(8 . \"STRAY\")"}, kA}),
     cat({{kHeader}, kNew, {"(8 . \"STRAY\")"}, kA}),
     {u"New", u"A"},
     true},
    {"MalformedRecordBehindABlankLine",
     cat({{kHeader}, kA, {""}, {":ai_lisp|Bad", "(-4 . \"=\")", "(8 . \"X\")", ":ai_str|Bad"}}),
     cat({{kHeader}, kA, kNew, {":ai_lisp|Bad", "(-4 . \"=\")", "(8 . \"X\")", ":ai_str|Bad"}}),
     {u"A", u"New", u"Bad"},
     false},
    {"EmptyFirstLine", cat({{""}, kA}), cat({{kHeader}, kNew, kA}), {u"New", u"A"}, true},
    {"WholeFileUnchangedInOrder",
     cat({{kHeader}, kA}),
     cat({{kHeader}, kA, kNew}),
     {u"A", u"New"},
     true},
};

class SaveIntoADamagedFile : public StorageTest,
                             public ::testing::WithParamInterface<UnendedCase> {};

TEST_P(SaveIntoADamagedFile, TheSavedListIsRead) {
    const UnendedCase& c = GetParam();
    putFilterFile(crlfLines(c.before));
    auto set = readSet();
    fillList(*set->lists[0], {stringItem(kRowLayer, u"NEW")});
    set->currentIndex = 0;
    ASSERT_TRUE(set->AppendRecord(u"New", 0));
    EXPECT_EQ(readBytes(supportFile()), crlfLines(c.after));
    bool result = false;
    auto back = readSet(&result);
    EXPECT_EQ(result, c.readsToTheEnd);
    std::vector<ZvString> names;
    for (size_t k = 1; k < back->lists.size(); ++k) names.push_back(back->lists[k]->m_name);
    EXPECT_EQ(names, c.read);
}

INSTANTIATE_TEST_SUITE_P(Files, SaveIntoADamagedFile, ::testing::ValuesIn(kUnendedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveIntoADamagedFile, DeleteKeepsACutOffRecordWhereItWas) {
    putFilterFile(crlfLines(cat({{kHeader}, kA, kNew, kCut})));
    auto set = readSet();
    ASSERT_TRUE(set->OpenFilterFile(true));
    EXPECT_TRUE(set->RemoveRecord(u"A"));
    EXPECT_EQ(readBytes(supportFile()), crlfLines(cat({{kHeader}, kNew, kCut})));
}

}  // namespace
}  // namespace storage_test
