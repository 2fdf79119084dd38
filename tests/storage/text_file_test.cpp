// The encoded text file: reading every encoding with its escapes and line-end folding, both
// ReadString forms, and writing through the character formatter.
#include "storage/text_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/os.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

constexpr unsigned kBinaryRead = CStdioFile::modeRead | CStdioFile::typeBinary;
constexpr unsigned kBinaryWrite =
    CStdioFile::modeCreate | CStdioFile::modeReadWrite | CStdioFile::typeBinary;
constexpr unsigned kTextWrite = CStdioFile::modeCreate | CStdioFile::modeReadWrite;

struct ReadCase {
    const char* name;
    int32_t encoding;
    bool escapes;
    bool translateCrLf;
    int codePage;
    std::string bytes;
    std::vector<ZvString> lines;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class TextFileRead : public StorageTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(TextFileRead, ReadsTheLines) {
    const ReadCase& c = GetParam();
    zv::setAnsiCodePage(c.codePage);
    const auto path = folder() / "in.txt";
    writeBytes(path, c.bytes);
    ZvCStdioFile file;
    ASSERT_TRUE(file.Open(zv::fromUtf8(path.string()).c_str(), kBinaryRead));
    file.m_encoding = c.encoding;
    file.m_bUseEscapes = c.escapes;
    file.m_bTranslateCrLf = c.translateCrLf;
    std::vector<ZvString> lines;
    ZvString line;
    while (file.ReadString(line)) lines.push_back(line);
    EXPECT_TRUE(line.empty()) << "the read at the end leaves the line empty";
    EXPECT_EQ(lines, c.lines);
}

const ReadCase kReadCases[] = {
    {"EscapeDecoded", kAnsi, true, false, 1252, "A\\U+00e9B\n", {u"A\u00e9B"}},
    {"EscapeLowerCaseU", kAnsi, true, false, 1252, "\\u+4E2D\n", {u"\u4e2d"}},
    {"EscapeWithBadDigitStaysLiteral", kAnsi, true, false, 1252, "\\U+12G4\n", {u"\\U+12G4"}},
    {"MFormStaysLiteral", kAnsi, true, false, 1252, "\\M+1A2B3\n", {u"\\M+1A2B3"}},
    {"BackslashBeforeOtherLetter", kAnsi, true, false, 1252, "\\x\n", {u"\\x"}},
    {"EscapeCutOffByTheEnd", kAnsi, true, false, 1252, "A\\U+00", {u"A\\U+00"}},
    {"EscapeCutOffByLineEnd", kAnsi, true, false, 1252, "\\U+0\nB\n", {u"\\U+0", u"B"}},
    {"EscapesOff", kAnsi, false, false, 1252, "\\U+00E9\n", {u"\\U+00E9"}},
    {"AnsiHighByte", kAnsi, true, false, 1252, "caf\xE9\n", {u"caf\u00e9"}},
    {"DoubleByteCodePage", kAnsi, true, false, 936, "\xD6\xD0\xCE\xC4\n", {u"\u4e2d\u6587"}},
    {"LeadByteCutOffAtTheEnd", kAnsi, true, false, 936, "A\xD6", {u"A"}},
    {"NoFinalLineFeed", kAnsi, true, false, 1252, "one\ntwo", {u"one", u"two"}},
    {"EmptyLine", kAnsi, true, false, 1252, "a\n\nb\n", {u"a", u"", u"b"}},
    {"CarriageReturnKeptWithoutFolding", kAnsi, true, false, 1252, "a\r\nb", {u"a\r", u"b"}},
    {"FoldingJoinsCrLf", kAnsi, true, true, 1252, "a\r\nb\rc\n", {u"a", u"b\rc"}},
    {"FoldingLoneCrAtTheEnd", kAnsi, true, true, 1252, "a\r", {u"a\r"}},
    {"Utf8Sequences", kUtf8, true, false, 1252, "\xC3\xA9\xE4\xB8\xAD\n", {u"\u00e9\u4e2d"}},
    {"Utf8NoEscapes", kUtf8, true, false, 1252, "\\U+00E9\n", {u"\\U+00E9"}},
    {"Utf8BeyondSixteenBits",
     kUtf8,
     true,
     false,
     1252,
     "\xF0\x9F\x98\x80"
     "A\n",
     {u"\uFFFDA"}},
    {"Utf8SurrogateHalvesInThreeByteForm",
     kUtf8,
     true,
     false,
     1252,
     "\xED\xA0\xBD\xED\xB8\x80\n",
     {u"\U0001F600"}},
    {"Utf8Overlong", kUtf8, true, false, 1252, "\xC0\xAF\n", {u"\uFFFD"}},
    {"Utf8LoneContinuationByte",
     kUtf8,
     true,
     false,
     1252,
     "\x80"
     "A\n",
     {u"\uFFFDA"}},
    {"Utf8Folding", kUtf8, true, true, 1252, "a\r\nb\n", {u"a", u"b"}},
    {"Utf16BigEndian", kUtf16BE, true, false, 1252, std::string("\0A\0\n", 4), {u"A"}},
    {"Utf16LittleEndian", kUtf16LE, true, false, 1252, std::string("A\0\n\0", 4), {u"A"}},
    {"Utf16Folding",
     kUtf16LE,
     true,
     true,
     1252,
     std::string("A\0\r\0\n\0B\0\r\0C\0", 12),
     {u"A", u"B\rC"}},
    {"Utf16OddByteAtTheEnd", kUtf16BE, true, false, 1252, std::string("\0A\0", 3), {u"A"}},
    // The look-ahead after a carriage return reads the next unit high byte first too.
    {"Utf16BigEndianFolding",
     kUtf16BE,
     true,
     true,
     1252,
     std::string("\0A\0\r\0\n\0B\0\r\0C", 12),
     {u"A", u"B\rC"}},
    {"Utf16BigEndianCrBeforeTheLowFirstLineFeed",
     kUtf16BE,
     true,
     true,
     1252,
     std::string("\0A\0\r\n\0", 6),
     {u"A\r\u0A00"}},
    {"Utf16BigEndianCrBeforeAnOddByte",
     kUtf16BE,
     true,
     true,
     1252,
     std::string("\0A\0\r\0", 5),
     {u"A\r"}},
    {"EncodingZeroReadsNothing", 0, true, false, 1252, "abc\n", {}},
    {"EncodingFiveReadsNothing", 5, true, false, 1252, "abc\n", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextFileRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct WriteCase {
    const char* name;
    int32_t encoding;
    bool escapes;
    bool translateCrLf;
    unsigned flags;
    ZvString text;
    std::string bytes;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class TextFileWrite : public StorageTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(TextFileWrite, WritesTheBytes) {
    const WriteCase& c = GetParam();
    const auto path = folder() / "out.txt";
    {
        ZvCStdioFile file;
        ASSERT_TRUE(file.Open(zv::fromUtf8(path.string()).c_str(), c.flags));
        file.m_encoding = c.encoding;
        file.m_bUseEscapes = c.escapes;
        file.m_bTranslateCrLf = c.translateCrLf;
        file.WriteString(c.text.c_str());
        file.Close();
    }
    EXPECT_EQ(readBytes(path), c.bytes);
}

const WriteCase kWriteCases[] = {
    {"AnsiInCodePage", kAnsi, true, false, kBinaryWrite, u"caf\u00e9", "caf\xE9"},
    {"AnsiEscapeOutsideCodePage", kAnsi, true, false, kBinaryWrite, u"a\u4e2d", "a\\U+4E2D"},
    {"AnsiWithoutEscapes", kAnsi, false, false, kBinaryWrite, u"a\u4e2d", "a?"},
    {"AnsiClassFolding", kAnsi, true, true, kBinaryWrite, u"a\n", "a\r\n"},
    {"AnsiTextModeStream", kAnsi, true, false, kTextWrite, u"a\nb\n", "a\r\nb\r\n"},
    {"Utf8", kUtf8, true, false, kBinaryWrite, u"\u00e9\n", "\xC3\xA9\n"},
    {"Utf8PairOneHalfPerCharacter", kUtf8, true, false, kBinaryWrite, u"\U0001F600",
     "\xED\xA0\xBD\xED\xB8\x80"},
    {"Utf16BigEndian", kUtf16BE, true, false, kBinaryWrite, u"A\n", std::string("\0A\0\n", 4)},
    {"Utf16BigEndianFolding", kUtf16BE, true, true, kBinaryWrite, u"A\n",
     std::string("\0A\0\r\0\n", 6)},
    {"Utf16LittleEndian", kUtf16LE, true, false, kBinaryWrite, u"A\n", std::string("A\0\n\0", 4)},
    {"EncodingZeroWritesNothing", 0, true, false, kBinaryWrite, u"abc\n", ""},
    {"EncodingFiveWritesNothing", 5, true, false, kBinaryWrite, u"abc\n", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextFileWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

using TextFile = StorageTest;

TEST_F(TextFile, BufferFormStopsAfterTheLineFeedAndAtTheBufferSize) {
    const auto path = folder() / "in.txt";
    writeBytes(path, "abcdef\ngh\n");
    ZvCStdioFile file;
    ASSERT_TRUE(file.Open(zv::fromUtf8(path.string()).c_str(), kBinaryRead));

    ZvChar buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(file.ReadString(buffer, 0), nullptr);
    EXPECT_EQ(buffer[0], u'#') << "maximum 0 leaves the buffer untouched";
    EXPECT_EQ(file.ReadString(buffer, 1), nullptr);
    EXPECT_EQ(buffer[0], u'\0');

    ASSERT_EQ(file.ReadString(buffer, 4), buffer);
    EXPECT_EQ(ZvString(buffer), u"abc");
    ASSERT_EQ(file.ReadString(buffer, 16), buffer);
    EXPECT_EQ(ZvString(buffer), u"def\n") << "the line feed stays in the buffer";
    ASSERT_EQ(file.ReadString(buffer, 16), buffer);
    EXPECT_EQ(ZvString(buffer), u"gh\n");
    EXPECT_EQ(file.ReadString(buffer, 16), nullptr);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST_F(TextFile, NullPathIsRefused) {
    ZvCStdioFile file;
    EXPECT_THROW(file.SetFilePath(nullptr), CInvalidArgException);
    file.SetFilePath(u"/some/where.txt");
    EXPECT_EQ(file.GetFilePath(), u"/some/where.txt");
}

TEST_F(TextFile, NamedFilterSettingsRoundTripEveryKindOfCharacter) {
    // ANSI with escapes over a text-mode stream: the form the named-filter file uses.
    const ZvString text = u"plain \u00e9\u00fc \u4e2d\u6587 C:\\dir \\x tab\there";
    for (int codePage : {1252, 936}) {
        zv::setAnsiCodePage(codePage);
        const auto path = folder() / ("round-" + std::to_string(codePage) + ".txt");
        const ZvString wide = zv::fromUtf8(path.string());
        {
            ZvCStdioFile file;
            ASSERT_TRUE(file.Open(wide.c_str(), kTextWrite));
            file.WriteString((text + u"\n" + text).c_str());
        }
        ZvCStdioFile file;
        ASSERT_TRUE(file.Open(wide.c_str(), CStdioFile::modeRead));
        ZvString line;
        ASSERT_TRUE(file.ReadString(line));
        EXPECT_EQ(line, text) << "code page " << codePage;
        ASSERT_TRUE(file.ReadString(line));
        EXPECT_EQ(line, text) << "code page " << codePage;
        EXPECT_FALSE(file.ReadString(line));
    }
}

}  // namespace
}  // namespace storage_test
