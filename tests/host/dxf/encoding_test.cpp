// Texts of drawings: the code-page table, code-page and UTF-8 drawings, \U+XXXX escapes.
#include <gtest/gtest.h>

#include "dxf_test_util.h"
#include "host/dxf/text_decoder.h"
#include "platform/os.h"

namespace zv::host::dxf {
namespace {

using testing::drawingText;
using testing::loadText;

// A code-page name as a drawing may spell it, with the code-set name codeSetOfCodePage must give
// for it.
struct PageCase {
    const char* name;
    const char* codeSet;  // empty: not in the table
};

// The leading :: is needed: inside zv::host::dxf a plain testing finds the namespace of the test
// helpers.
class CodePageNames : public ::testing::TestWithParam<PageCase> {};

TEST_P(CodePageNames, MapThroughTheTable) {
    EXPECT_EQ(codeSetOfCodePage(GetParam().name), GetParam().codeSet) << GetParam().name;
}

// Letter case and the separator (underscore, blank, hyphen or none) must not matter. A name has to
// match whole: ANSI_12520 starts like ANSI_1252 and is still unknown, and so is a known name with
// a converter suffix such as //TRANSLIT.
INSTANTIATE_TEST_SUITE_P(
    Names, CodePageNames,
    ::testing::Values(
        PageCase{"ANSI_1252", "CP1252"}, PageCase{"ansi_1251", "CP1251"},
        PageCase{"ANSI 1250", "CP1250"}, PageCase{"DOS850", "CP850"}, PageCase{"dos866", "CP866"},
        PageCase{"CP-1253", "CP1253"}, PageCase{"Windows-1257", "CP1257"},
        PageCase{"ANSI_932", "CP932"}, PageCase{"ANSI_936", "CP936"}, PageCase{"ANSI_949", "CP949"},
        PageCase{"ANSI_950", "CP950"}, PageCase{"ANSI_874", "CP874"},
        PageCase{"ISO8859-1", "ISO-8859-1"}, PageCase{"iso_8859_15", "ISO-8859-15"},
        PageCase{"BIG5", "BIG5"}, PageCase{"GB2312", "GB2312"}, PageCase{"KSC5601", "CP949"},
        PageCase{"JOHAB", "JOHAB"}, PageCase{"MACINTOSH", "MACINTOSH"}, PageCase{"UTF8", "UTF-8"},
        // Not in the table: never handed to the converter.
        PageCase{"ANSI_9999", ""}, PageCase{"ANSI_", ""}, PageCase{"", ""}, PageCase{"KOI8-R", ""},
        PageCase{"CP1252//TRANSLIT", ""}, PageCase{"ANSI_12520", ""}, PageCase{"EBCDIC", ""}));

struct EscapeCase {
    std::u16string in;
    std::u16string out;
};

class UnicodeEscapes : public ::testing::TestWithParam<EscapeCase> {};

// The decoder works in place, so the constant parameter is copied first.
TEST_P(UnicodeEscapes, AreDecoded) {
    std::u16string text = GetParam().in;
    decodeUnicodeEscapes(text);
    EXPECT_EQ(text, GetParam().out);
}

// An escape takes exactly four hex digits, of either case: in \U+00C4B the B stays a letter
// although it is a hex digit too. Too few digits, other characters, a missing plus or the end of
// the text leave the input as it was, and so does another backslash code such as \P.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnicodeEscapes,
    ::testing::Values(EscapeCase{u"A\\U+00C4B", u"A\u00C4B"}, EscapeCase{u"\\U+03a9", u"\u03A9"},
                      EscapeCase{u"x\\U+0416\\U+0417", u"x\u0416\u0417"},
                      EscapeCase{u"\\U+12", u"\\U+12"}, EscapeCase{u"\\U+ZZZZ!", u"\\U+ZZZZ!"},
                      EscapeCase{u"\\U00C4", u"\\U00C4"}, EscapeCase{u"end\\U+", u"end\\U+"},
                      EscapeCase{u"\\P\\U+0041\\P", u"\\PA\\P"}));

// A drawing of format `version` with one TEXT whose layer and text are `bytes`. The reader
// knows the format version by its value ("AC" and four digits), whatever the variable's name.
std::string oneText(const std::string& version, const std::string& codePage,
                    const std::string& bytes) {
    std::vector<std::pair<int, std::string>> header = {{9, "$VERSION"}, {1, version}};
    // An empty code page leaves the variable out altogether instead of writing an empty name.
    if (!codePage.empty()) header.insert(header.end(), {{9, "$DWGCODEPAGE"}, {3, codePage}});
    // The same bytes go into the layer (8) and the text (1), so both ways to a string are tested.
    // They must hold no line break, as each value is one line.
    return drawingText(header, {{0, "TEXT"}, {8, bytes}, {1, bytes}});
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct DecodeCase {
    const char* name;
    std::string version;
    std::string codePage;
    std::string bytes;
    std::u16string text;
};

class DrawingTexts : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DrawingTexts, AreDecodedAsTheVersionRequires) {
    const DecodeCase& c = GetParam();
    auto d = loadText(oneText(c.version, c.codePage, c.bytes));
    ASSERT_NE(d, nullptr);
    ObjectIndex t = d->entities()[0];
    EXPECT_EQ(d->layerName(t), c.text);
    EXPECT_EQ(d->text(d->findTag(t, 1)->aux), c.text);
    // This holds for the malformed UTF-8 case too: a replaced byte gives no warning.
    EXPECT_TRUE(d->loadWarnings().empty());
}

// Some literals are split because a \x escape runs on over every hex digit: "\xFCche" would take
// the c into the number. The Cyrillic word has different bytes in 1251 and 866 but must give the
// same text. In ANSI_932 two bytes make one character, and the second may be an ASCII value, as
// 0x7B is here.
INSTANTIATE_TEST_SUITE_P(
    Versions, DrawingTexts,
    ::testing::Values(
        DecodeCase{"Latin1In2000", "AC1015", "ANSI_1252",
                   "K\xFC"
                   "che \x80",
                   u"K\u00FCche \u20AC"},
        DecodeCase{"CyrillicIn2004", "AC1018", "ANSI_1251", "\xD1\xF2\xE5\xED\xFB",
                   u"\u0421\u0442\u0435\u043D\u044B"},
        DecodeCase{"DosInR12", "AC1009", "dos866", "\x91\xE2\xA5\xAD\xEB",
                   u"\u0421\u0442\u0435\u043D\u044B"},
        DecodeCase{"ShiftJisIn2000", "AC1015", "ANSI_932", "\x93\xFA\x96\x7B", u"\u65E5\u672C"},
        // From the 2007 format on texts are UTF-8 whatever the code page says.
        DecodeCase{"Utf8In2007", "AC1021", "ANSI_1252", "\xD0\xA1\xD1\x82\xD0\xB5\xD0\xBD\xD1\x8B",
                   u"\u0421\u0442\u0435\u043D\u044B"},
        DecodeCase{"Utf8In2018", "AC1032", "",
                   "Gr\xC3\xB6\xC3\x9F"
                   "e",
                   u"Gr\u00F6\u00DFe"},
        DecodeCase{"EscapeInCodePage", "AC1015", "ANSI_1252", "Ma\xDF \\U+03A9",
                   u"Ma\u00DF \u03A9"},
        DecodeCase{"EscapeInUtf8", "AC1027", "", "\\U+0416\xC3\xA4", u"\u0416\u00E4"},
        DecodeCase{"BadUtf8IsReplaced", "AC1024", "",
                   "a\xFF"
                   "b",
                   u"a\uFFFD"
                   "b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawingTexts, AnUnknownCodePageFallsBackToTheHostsWithAWarning) {
    int saved = ansiCodePage();
    // With 1251 the byte 0xC4 is a Cyrillic letter; in 1252 it would be U+00C4, so the result
    // shows which page was used.
    setAnsiCodePage(1251);
    auto d = loadText(oneText("AC1015", "ANSI_4711", "\xC4"));
    // The setting outlives the test, so it is restored before the first assertion that can return
    // early.
    setAnsiCodePage(saved);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->layerName(d->entities()[0]), u"\u0414");  // 0xC4 in code page 1251
    // One warning for the drawing, although two of its texts needed the fallback.
    ASSERT_EQ(d->loadWarnings().size(), 1u);
    EXPECT_NE(d->loadWarnings()[0].find("code page \"ANSI_4711\" is not known"), std::string::npos)
        << d->loadWarnings()[0];
    // The header keeps the name as the file gives it, not the page used instead.
    EXPECT_EQ(d->header().codePage, u"ANSI_4711");
}

// A missing code page takes the same fallback as an unknown one, but without a warning.
TEST(DrawingTexts, AFileWithoutCodePageUsesTheHostsCodePage) {
    int saved = ansiCodePage();
    setAnsiCodePage(1252);
    auto d = loadText(drawingText({}, {{0, "TEXT"}, {1, "\xC4"}}));
    setAnsiCodePage(saved);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->text(d->findTag(d->entities()[0], 1)->aux), u"\u00C4");
    EXPECT_TRUE(d->loadWarnings().empty());
}

// Left in place, the three bytes would stand before the first group code, and that line would not
// be a number.
TEST(DrawingTexts, AUtf8ByteOrderMarkIsSkipped) {
    auto d = loadText("\xEF\xBB\xBF" + oneText("AC1032", "", "x"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->header().version, u"AC1032");
}

}  // namespace
}  // namespace zv::host::dxf
