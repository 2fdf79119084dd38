// One character as bytes of the ANSI code page (1252 and 936) or UTF-8, with and without
// escapes and line-end translation.
#include "host/char_formatter.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os.h"

namespace {

// Runs a table of characters through QmCharFormatter::wcharToAnsiOrUtf8 and compares exact bytes,
// then tries areas that are too small. Code page 0 in a row asks for UTF-8 and leaves the current
// page as it is. The ANSI code page is shared by the whole process, so the fixture saves it before
// each test and restores it afterwards.
struct Case {
    int codePage;  // 0: UTF-8
    ZvChar c;
    bool escapes;
    bool crlf;
    std::string bytes;
};

class CharFormatterTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = zv::ansiCodePage(); }
    void TearDown() override { zv::setAnsiCodePage(m_saved); }
    int m_saved = 1252;
};

TEST_F(CharFormatterTest, BytesOfOneCharacter) {
    // A character the page lacks becomes a seven-byte escape such as \U+4E2D, or a question mark
    // when escapes are off. Line-end translation adds a return before a line feed and leaves a
    // lone return alone.
    const Case cases[] = {
        {1252, u'A', false, false, "A"},
        {1252, u'\n', false, false, "\n"},
        {1252, u'\n', false, true, "\r\n"},
        {1252, u'\r', false, true, "\r"},
        {1252, u'\u00E9', false, false, "\xE9"},
        {1252, u'\u20AC', true, false, "\x80"},
        {1252, u'\u2122', true, false, "\x99"},
        {1252, u'\u4E2D', true, false, "\\U+4E2D"},
        {1252, u'\u4E2D', false, false, "?"},
        {1252, u'\u0416', true, false, "\\U+0416"},
        {936, u'\u4E2D', true, false, "\xD6\xD0"},
        {936, u'\u0416', false, false, "\xA7\xA8"},
        {936, u'\u00E9', true, false, "\xA8\xA6"},
        {936, u'\u00DF', true, false, "\\U+00DF"},
        {936, u'\uD55C', false, false, "?"},
        {936, u'\n', true, true, "\r\n"},
        {936, u'z', true, true, "z"},
        {0, u'A', true, false, "A"},
        {0, u'\u00E9', true, false, "\xC3\xA9"},
        {0, u'\u4E2D', true, false, "\xE4\xB8\xAD"},
        {0, u'\uFFFD', false, false, "\xEF\xBF\xBD"},
        {0, u'\n', false, true, "\r\n"},
        {0, u'\n', false, false, "\n"},
    };
    for (const Case& c : cases) {
        if (c.codePage) zv::setAnsiCodePage(c.codePage);
        char out[8] = {};
        int n = QmCharFormatter::wcharToAnsiOrUtf8(c.c, out, 8, c.codePage != 0, c.escapes, c.crlf);
        // A result of zero or below counts as no bytes, since a negative number cast to size_t
        // would be a huge length.
        EXPECT_EQ(std::string(out, n > 0 ? static_cast<size_t>(n) : 0), c.bytes)
            << "code page " << c.codePage << " char U+" << std::hex << static_cast<int>(c.c)
            << " escapes " << c.escapes << " crlf " << c.crlf;
    }
}

TEST_F(CharFormatterTest, TooSmallAnAreaWritesNothing) {
    zv::setAnsiCodePage(1252);
    char out[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // The escape needs seven bytes, so six are refused outright instead of filled in part.
    EXPECT_EQ(QmCharFormatter::wcharToAnsiOrUtf8(u'\u4E2D', out, 6, true, true, false), 0);
    EXPECT_EQ(QmCharFormatter::wcharToAnsiOrUtf8(u'\n', out, 1, true, false, true), 0);
    EXPECT_EQ(QmCharFormatter::wcharToAnsiOrUtf8(u'A', nullptr, 8, true, false, false), 0);
    EXPECT_EQ(std::string(out, 8), "xxxxxxxx");
    // Exactly seven bytes are enough: no room is needed for a terminating zero.
    EXPECT_EQ(QmCharFormatter::wcharToAnsiOrUtf8(u'\u4E2D', out, 7, true, true, false), 7);
}

}  // namespace
