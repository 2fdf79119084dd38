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

// Checks the encoded text file at byte level, mostly from tables of cases. The read cases put raw
// bytes on disk and compare the lines that come back; the write cases run the other way and
// compare the bytes. The block cases hold no expected lines: plain line-by-line reading supplies
// them, and LineReader has to agree with it. CR LF can be handled in two places, by a text-mode
// stream or by the class's m_bTranslateCrLf, so the cases choose open flags and folding
// separately. Tests may switch the ANSI code page, as the fixture's tear-down sets 1252 again.
constexpr unsigned kBinaryRead = CStdioFile::modeRead | CStdioFile::typeBinary;
constexpr unsigned kBinaryWrite =
    CStdioFile::modeCreate | CStdioFile::modeReadWrite | CStdioFile::typeBinary;
// Without typeBinary the stream itself writes a line feed as CR LF, even with m_bTranslateCrLf
// off.
constexpr unsigned kTextWrite = CStdioFile::modeCreate | CStdioFile::modeReadWrite;

struct ReadCase {
    const char* name;
    int32_t encoding;
    bool escapes;
    bool translateCrLf;
    int codePage;
    // A std::string because UTF-16 input holds zero bytes; those cases pass the length explicitly,
    // or the literal would end at its first zero.
    std::string bytes;
    std::vector<ZvString> lines;
};

// googletest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the struct's raw bytes.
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

// Expected lines carry no line feed. A code point beyond 16 bits in four-byte UTF-8 becomes one
// U+FFFD, but its surrogate halves in three-byte form are accepted: ED A0 BD is D83D and ED B8 80
// is DE00, together U+1F600. In big-endian text the bytes 0A 00 are the unit 0A00, not a line
// feed, so the carriage return before them stays. Literals such as "\x80" "A" are split because a
// hex escape would otherwise swallow the A as another digit.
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

// The case name becomes part of the test name, so it must be unique within the table and hold only
// letters, digits and underscores.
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

// The file is closed inside the inner block, so that buffered text has reached the disk before the
// bytes are read back. WriteString gets a plain pointer, so a case's text cannot contain a zero
// character.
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

// A character missing from the code page is written as an escape, U+4E2D giving \U+4E2D, or as a
// question mark when escapes are off. CR LF arises either from folding on a binary stream or from
// a text-mode stream; with neither, the line feed stays alone. UTF-8 output encodes each surrogate
// half separately, so U+1F600 takes six bytes, the same six that the read case for surrogate
// halves joins again.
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
    // A marker that the file does not contain, so that an untouched buffer can be told from one
    // that received a terminator.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(file.ReadString(buffer, 0), nullptr);
    EXPECT_EQ(buffer[0], u'#') << "maximum 0 leaves the buffer untouched";
    // A maximum of 1 has room for the terminator only: it is written, but the call still returns
    // null. Nothing is consumed, since the next read begins at "a".
    EXPECT_EQ(file.ReadString(buffer, 1), nullptr);
    EXPECT_EQ(buffer[0], u'\0');

    // The maximum counts the terminator, so 4 gives three characters. The rest of the line stays
    // in the file for the next call.
    ASSERT_EQ(file.ReadString(buffer, 4), buffer);
    EXPECT_EQ(ZvString(buffer), u"abc");
    ASSERT_EQ(file.ReadString(buffer, 16), buffer);
    EXPECT_EQ(ZvString(buffer), u"def\n") << "the line feed stays in the buffer";
    ASSERT_EQ(file.ReadString(buffer, 16), buffer);
    EXPECT_EQ(ZvString(buffer), u"gh\n");
    // At the end of the file the result is null and the text of the previous read is cleared.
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
    // In 1252 the two Chinese characters have no byte form and must travel as escapes; in 936 they
    // are double-byte characters. The backslashes in the text begin no escape and have to come
    // back unchanged in both.
    for (int codePage : {1252, 936}) {
        zv::setAnsiCodePage(codePage);
        const auto path = folder() / ("round-" + std::to_string(codePage) + ".txt");
        const ZvString wide = zv::fromUtf8(path.string());
        {
            ZvCStdioFile file;
            ASSERT_TRUE(file.Open(wide.c_str(), kTextWrite));
            // The second copy has no line feed after it, so the last line ends at the end of the
            // file. The file object is destroyed at the end of this block, which closes it before
            // the text is read back.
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

// The block reader of lines against the file read line by line: the same lines, and the file
// left where reading it line by line leaves it, also where a carriage return, an escape, a
// double-byte character or a unit straddles the end of a block read ahead.
struct BlockCase {
    const char* name;
    int32_t encoding;
    bool translateCrLf;
    int codePage;
    unsigned flags;
    // The limit handed to ReadBoundedLine. The cases that are not about cutting set it above the
    // length of their long first line.
    size_t maximum;
    std::string bytes;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

// `text` placed so that it begins `before` bytes ahead of the end of the first block (64 KB):
// with `before` 2, the carriage return of "x\r\n" is the block's last byte.
std::string straddling(const std::string& text, size_t before, const std::string& tail = "z\n") {
    // `before` may be at most 65536, as the subtraction is unsigned. With 2, the filler takes
    // offsets 0 to 65533, the x is at 65534, the carriage return at 65535, and the line feed opens
    // the next block.
    return std::string(65536 - before, 'a') + text + tail;
}

class LineReaderBlocks : public StorageTest, public ::testing::WithParamInterface<BlockCase> {};

// A first pass reads the file line by line and records every outcome. Then, for each possible
// stopping point, a fresh file is read through LineReader up to that point, handed back, and read
// once more directly. Stopping after each line matters because the amount read ahead and not yet
// delivered differs every time.
TEST_P(LineReaderBlocks, GivesTheLinesAndThePositionOfLineByLineReading) {
    const BlockCase& c = GetParam();
    zv::setAnsiCodePage(c.codePage);
    const auto path = folder() / "blocks.txt";
    writeBytes(path, c.bytes);
    const ZvString wide = zv::fromUtf8(path.string());
    // Both passes open the file through this lambda, so they run with the same flags, encoding and
    // folding. It returns nothing because ASSERT_TRUE may only be used in a void function.
    auto open = [&](ZvCStdioFile& file) {
        ASSERT_TRUE(file.Open(wide.c_str(), c.flags));
        file.m_encoding = c.encoding;
        file.m_bTranslateCrLf = c.translateCrLf;
    };
    struct Line {
        bool read;
        ZvString text;
        bool tooLong;
        uint64_t position;
    };
    std::vector<Line> expected;
    {
        ZvCStdioFile file;
        open(file);
        for (;;) {
            Line line{};
            line.read = file.ReadBoundedLine(line.text, c.maximum, line.tooLong);
            line.position = file.GetPosition();
            // Stored before the check, so the last entry is the failed read at the end, together
            // with the position it leaves.
            expected.push_back(line);
            if (!line.read) break;
        }
    }
    // Two lines and the final failed read at least; with fewer, the loop below would hardly test
    // stopping in the middle.
    ASSERT_GE(expected.size(), 3u);
    // `stop` counts the lines taken through the reader. It stays below the size so that
    // expected[stop] exists for the direct read afterwards; at the last value that entry is the
    // failed read at the end.
    for (size_t stop = 1; stop < expected.size(); ++stop) {
        SCOPED_TRACE("stopped after line " + std::to_string(stop));
        ZvCStdioFile file;
        open(file);
        {
            ZvCStdioFile::LineReader reader(file);
            for (size_t k = 0; k < stop; ++k) {
                Line line{};
                line.read = reader.ReadBoundedLine(line.text, c.maximum, line.tooLong);
                EXPECT_EQ(line.read, expected[k].read) << "line " << k + 1;
                EXPECT_EQ(line.text, expected[k].text) << "line " << k + 1;
                EXPECT_EQ(line.tooLong, expected[k].tooLong) << "line " << k + 1;
            }
            // The reader has fetched whole blocks, so the file may stand far beyond the last line
            // delivered. Finish has to bring it back to just after that line before the file is
            // used directly.
            reader.Finish();
        }
        // Entry stop - 1 was recorded after `stop` lines, the same number the reader has
        // delivered.
        EXPECT_EQ(file.GetPosition(), expected[stop - 1].position);
        // Reading the file itself goes on from there.
        Line line{};
        line.read = file.ReadBoundedLine(line.text, c.maximum, line.tooLong);
        EXPECT_EQ(line.read, expected[stop].read);
        EXPECT_EQ(line.text, expected[stop].text);
    }
}

// Low byte first, then a zero high byte, so it is right for ASCII only: "ab" becomes 61 00 62 00.
std::string utf16le(const std::string& ascii) {
    std::string out;
    for (char ch : ascii) {
        out.push_back(ch);
        out.push_back('\0');
    }
    return out;
}

// The `before` values choose where the 64 KB boundary cuts: 3 leaves "\U+" in the first block and
// the digits in the next, 1 parts a lead byte from its trail byte, 2 leaves E4 B8 without AD. In
// the UTF-16 case 65534 filler bytes make 32767 units, so the carriage return is the last whole
// unit of the block, and the single "z" leaves an odd byte at the end. The bound of 30000 is
// exceeded by the 70000-character line and met exactly by the next.
const BlockCase kBlockCases[] = {
    {"CrLfAcrossTheBlockEndInTextMode", kAnsi, false, 1252, CStdioFile::modeRead, 70000,
     straddling("x\r\nb\r\n", 2)},
    {"CrLfAcrossTheBlockEndBinary", kAnsi, false, 1252, kBinaryRead, 70000,
     straddling("x\r\nb\r\n", 2)},
    {"FoldedCrLfAcrossTheBlockEnd", kAnsi, true, 1252, kBinaryRead, 70000,
     straddling("x\r\nb\r\n", 2)},
    {"CrCrLfInTextModeWithFolding", kAnsi, true, 1252, CStdioFile::modeRead, 70000,
     straddling("x\r\r\nb\r\n", 3)},
    {"EscapeAcrossTheBlockEnd", kAnsi, false, 1252, CStdioFile::modeRead, 70000,
     straddling("\\U+00E9\\U+000Aq\r\n", 3)},
    {"NoEscapeAcrossTheBlockEnd", kAnsi, false, 1252, CStdioFile::modeRead, 70000,
     straddling("\\U+00G9\\M+12345\r\n", 4)},
    {"LeadByteAcrossTheBlockEnd", kAnsi, false, 936, CStdioFile::modeRead, 70000,
     straddling("\xD6\xD0\xD6\r\n\xCE\xC4\r\n", 1)},
    {"LongLinesCutAtTheBound", kAnsi, false, 1252, CStdioFile::modeRead, 30000,
     std::string(70000, 'l') + "\r\n" + std::string(30000, 'm') + "\r\nshort\r\n"},
    {"Utf8SequenceAcrossTheBlockEnd", kUtf8, false, 1252, CStdioFile::modeRead, 70000,
     straddling("\xE4\xB8\xAD\r\n\xC3\r\n", 2)},
    {"Utf16UnitsAcrossTheBlockEnd", kUtf16LE, true, 1252, kBinaryRead, 40000,
     std::string(65534, 'a') + utf16le("\r\nb\rc\r\n") + "z"},
    {"NoFinalLineFeed", kAnsi, false, 1252, CStdioFile::modeRead, 70000,
     straddling("x\r\n", 2, "end")},
};

INSTANTIATE_TEST_SUITE_P(Cases, LineReaderBlocks, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace storage_test
