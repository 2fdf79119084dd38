// Inputs the storage fuzzers found: a lead byte of a double-byte code page at the end of a line
// took the line feed as its second byte, so the next line (a record's name line among them)
// became part of it, and a list saved after such a line was never read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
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
// record now goes where the records the reader takes end: in front of a record it cannot
// take, or in front of the empty line that ends its reading, which stays with everything
// behind it. A file that does not read as a named-filter file at all is left alone.
struct UnendedCase {
    const char* name;
    std::vector<std::string> before;  // the file's lines
    bool saved;                       // Save As of "New" reports success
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
const std::vector<std::string> kD = {":ai_lisp|D", "(0 . \"LINE\")", ":ai_str|D",
                                     "Object Type\tLine"};
const std::vector<std::string> kBad = {":ai_lisp|Bad", "(-4 . \"=\")", "(8 . \"X\")",
                                       ":ai_str|Bad"};

std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

const UnendedCase kUnendedCases[] = {
    {"LastRecordCutOff",
     cat({{kHeader}, kA, kCut}),
     true,
     cat({{kHeader}, kA, kNew, kCut}),
     {u"A", u"New"},
     false},
    {"CutOffRecordBehindABlankLine",
     cat({{kHeader}, kA, {""}, kCut}),
     true,
     cat({{kHeader}, kA, kNew, {""}, kCut}),
     {u"A", u"New"},
     true},
    {"SecondLineNoNameLine",
     cat({{kHeader}, {"(8 . \"STRAY\")"}, kA}),
     false,
     cat({{kHeader}, {"(8 . \"STRAY\")"}, kA}),
     {},
     false},
    {"MalformedRecordBehindABlankLine",
     cat({{kHeader}, kA, {""}, kBad}),
     true,
     cat({{kHeader}, kA, kNew, {""}, kBad}),
     {u"A", u"New"},
     true},
    {"MalformedRecordBeforeAGoodOne",
     cat({{kHeader}, kA, kBad, kA}),
     true,
     cat({{kHeader}, kA, kNew, kBad, kA}),
     {u"A", u"New", u"Bad"},
     false},
    {"EmptySecondLine",
     cat({{kHeader}, {""}, kA}),
     true,
     cat({{kHeader}, kNew, {""}, kA}),
     {u"New"},
     true},
    // A value section cut by an empty line, a whole record behind it: the empty line stays,
    // so the cut-off record never takes the next one's lines into its value section.
    {"ValueSectionCutByABlankLineBeforeARecord",
     cat({{kHeader}, kA, {":ai_lisp|B", "(8 . \"B\")"}, {""}, kD}),
     true,
     cat({{kHeader}, kA, kNew, {":ai_lisp|B", "(8 . \"B\")"}, {""}, kD}),
     {u"A", u"New"},
     false},
    {"TextLineMissing",
     cat({{kHeader}, kA, {":ai_lisp|Short", "(8 . \"X\")", ":ai_str|Short"}, kD}),
     true,
     cat({{kHeader}, kA, kNew, {":ai_lisp|Short", "(8 . \"X\")", ":ai_str|Short"}, kD}),
     {u"A", u"New", u"Short"},
     false},
    {"EmptyLineInsideATextSection",
     cat({{kHeader},
          kA,
          {":ai_lisp|Two", "(8 . \"X\")", "(8 . \"Y\")", ":ai_str|Two", "Layer\t\t=\tX", "",
           "Layer\t\t=\tY"},
          kD}),
     true,
     cat({{kHeader},
          kA,
          kNew,
          {":ai_lisp|Two", "(8 . \"X\")", "(8 . \"Y\")", ":ai_str|Two", "Layer\t\t=\tX", "",
           "Layer\t\t=\tY"},
          kD}),
     {u"A", u"New", u"Two"},
     false},
    {"EmptyFirstLine", cat({{""}, kA}), false, cat({{""}, kA}), {}, true},
    {"WholeFileUnchangedInOrder",
     cat({{kHeader}, kA}),
     true,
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
    EXPECT_EQ(set->AppendRecord(u"New", 0), c.saved);
    EXPECT_EQ(zv::host::alerts().size(), c.saved ? 0u : 1u) << "a refusal is told";
    EXPECT_EQ(readBytes(supportFile()), crlfLines(c.after));
    bool result = false;
    auto back = readSet(&result);
    EXPECT_EQ(result, c.readsToTheEnd);
    std::vector<ZvString> names;
    for (size_t k = 1; k < back->lists.size(); ++k) names.push_back(back->lists[k]->m_name);
    EXPECT_EQ(names, c.read);
    EXPECT_EQ(back->readFault.fault, set->readFault.fault) << "reading stops as it stopped";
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

namespace storage_test {
namespace {

// Two inputs of the named-filter fuzz target: a Save As into each gave back a list other than
// the one saved. Points whose reals have more than fifteen decimals came back rounded (the
// fifteen decimals of the file's form do not hold them), and an item of a group code beyond
// 16 bits (kept as code 0 with the kind of a code outside the catalog) came back as an object
// type. A save writes every value so that it reads back the same, and the reader keeps a
// group code only as the item can hold it.
struct SavedInput {
    const char* name;
    const char* base64;
};

void PrintTo(const SavedInput& c, std::ostream* os) { *os << c.name; }

std::string decodeBase64(const std::string& text) {
    static const std::string kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const size_t value = kDigits.find(c);
        if (value == std::string::npos) continue;  // padding
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

bool sameItem(const CFilterItem& a, const CFilterItem& b) {
    if (a.m_opCode != b.m_opCode || a.m_operator != b.m_operator || a.m_kind != b.m_kind ||
        a.m_defIndex != b.m_defIndex || a.m_value.restype != b.m_value.restype) {
        return false;
    }
    if (IsValueStringGroup(a.m_value.restype)) {
        return ZvString(a.valueString() ? a.valueString() : u"") ==
               ZvString(b.valueString() ? b.valueString() : u"");
    }
    return std::memcmp(&a.m_value.resval, &b.m_value.resval, sizeof a.m_value.resval) == 0;
}

::testing::AssertionResult sameList(const CFilter& a, const CFilter& b) {
    if (a.m_name != b.m_name) return ::testing::AssertionFailure() << "another name";
    if (a.m_items.size() != b.m_items.size()) {
        return ::testing::AssertionFailure()
               << a.m_items.size() << " items against " << b.m_items.size();
    }
    for (size_t k = 0; k < a.m_items.size(); ++k) {
        if (!sameItem(*a.m_items[k], *b.m_items[k])) {
            return ::testing::AssertionFailure()
                   << "item " << k << ": kind " << a.m_items[k]->m_kind << " against "
                   << b.m_items[k]->m_kind << ", code " << a.m_items[k]->m_value.restype
                   << " against " << b.m_items[k]->m_value.restype;
        }
    }
    return ::testing::AssertionSuccess();
}

const SavedInput kSavedInputs[] = {
    {"PointsBeyondFifteenDecimals",
     "O1p2RnRzDQo6YWlfbGlzcHxDZ250cmUNCigtMyguICI9LDwsKiIpDQooMTAgMS41MDAwMDExMTExMTExMTExMTExMTExM"
     "TExMTExMTExMTExys8wMDAwMDAwMCAtMi4yNTAwMDAsKiIpDQooMTAgMeE1MDAwMMrPMDAwXFUrMDBFOTIuMjUwMDAwMD"
     "AwMDAwMDAwIDAuMDAwMDAwMDAwMDAwv3iEC/9/AAAwMDApDQo6YWlfc3RyfENlbnRyZQ0KTGFiZWUNCigtNCAuICI9LDw"
     "sKiIpDQooMTAgMS41MDAwMMrPMDANCg=="},
    {"GroupCodeBeyondSixteenBits",
     "19fX19fXCQAAAAAAAADX12QgZmlsdGXCciBsaXN0cw0KOmFpX2xpc3B8QQ0KIikpLiAiTEkiTElORSIpDQo6YWljaXJj"
     "bGVzDQooMC4wODAwMDAwMDAwMDAwMDApDQo6TkUiKQ0KOmFpY2lyY3Flcw0oMC4KMDgwMDAwMDAwMDAwMDAwKQ0KOmFp"
     "X3N0cnxCaWcgY2lyY2xlcw0KT2JqZWN0CWx0ZQk9CUNpcmNsZQ0KQycAAAAAAAAAaXJjbGUgUnNwfEEoNjIgLiBzCQk+"
     "PQkwNS4wMDAwMA=="},
};

class FuzzSaveInput : public StorageTest, public ::testing::WithParamInterface<SavedInput> {};

TEST_P(FuzzSaveInput, TheListSavedIsTheListReadBack) {
    std::string bytes = decodeBase64(GetParam().base64);
    // The target reads in code page 936 when the first byte is odd.
    zv::setAnsiCodePage((static_cast<unsigned char>(bytes[0]) & 1) != 0 ? 936 : 1252);
    if (bytes[0] != ';') {
        // A first line that is no header: the file may be anything, and is not rewritten.
        putFilterFile(bytes);
        auto set = readSet();
        set->currentIndex = set->lists.size() - 1;
        EXPECT_FALSE(set->AppendRecord(u"Fuzz appended", 0));
        EXPECT_EQ(readBytes(supportFile()), bytes);
        EXPECT_EQ(zv::host::alerts().size(), 1u);
        zv::host::clearAlerts();
        bytes = kHeader + bytes.substr(bytes.find('\r'));
    }
    putFilterFile(bytes);
    bool ok = false;
    auto before = readSet(&ok);
    ASSERT_TRUE(ok) << "the input reads to its end";
    ASSERT_GT(before->lists.size(), 1u);
    for (const auto& item : before->lists.back()->m_items) {
        before->lists[0]->m_items.push_back(std::make_unique<CFilterItem>(*item));
    }
    before->currentIndex = 0;
    ASSERT_TRUE(before->AppendRecord(u"Fuzz appended", 0)) << zv::toUtf8(zv::host::alerts().back());
    auto after = readSet();
    ASSERT_EQ(after->lists.size(), before->lists.size() + 1);
    CFilter want(u"Fuzz appended");
    for (const auto& item : before->lists[0]->m_items) {
        want.m_items.push_back(std::make_unique<CFilterItem>(*item));
    }
    EXPECT_TRUE(sameList(want, *after->lists[before->lists.size()])) << "the saved list";
    for (size_t k = 1; k < before->lists.size(); ++k) {
        EXPECT_TRUE(sameList(*before->lists[k], *after->lists[k])) << "list " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzSaveInput, ::testing::ValuesIn(kSavedInputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

// Found by the round-trip fuzz target once saves were read back before they replace the file:
// an object type whose type name an earlier catalog row shares (the surface variants) reads
// back as that earlier row, as the file's form defines, and the save was refused for it. The
// check of a saved record takes its name line and value section; its text lines may name the
// earlier row.
using SharedTypeName = StorageTest;

TEST_F(SharedTypeName, AnObjectTypeOfALaterRowIsSavedAndReadAsTheEarlierRow) {
    int32_t earlier = -1;
    int32_t later = -1;
    for (int32_t row = 0; row < kFilterItemCount && later < 0; ++row) {
        if (FilterItemCatalog[row].kind != kObjectType) continue;
        for (int32_t before = 0; before < row; ++before) {
            if (FilterItemCatalog[before].kind == kObjectType &&
                ZvString(FilterItemCatalog[before].dxfName) == FilterItemCatalog[row].dxfName) {
                earlier = before;
                later = row;
                break;
            }
        }
    }
    ASSERT_GE(later, 0) << "the catalog has two object-type rows of one type name";
    auto set = newSet();
    fillList(*set->lists[0], {objectTypeItem(later)});
    ASSERT_TRUE(set->AppendRecord(u"Surface", 0)) << zv::toUtf8(zv::host::alerts().back());
    auto back = readSet();
    ASSERT_EQ(back->lists.size(), 2u);
    ASSERT_EQ(back->lists[1]->m_items.size(), 1u);
    EXPECT_EQ(back->lists[1]->m_items[0]->m_defIndex, earlier);
}

}  // namespace
}  // namespace storage_test
