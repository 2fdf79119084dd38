// Inputs the DXF reader's fuzzer found: each is refused with the line that breaks it, never
// read with undefined arithmetic.
#include <gtest/gtest.h>

#include "dxf_test_util.h"

namespace zv::host::dxf {
namespace {

using testing::drawingText;

struct WholeRealCase {
    const char* name;
    bool inHeader;  // in a header variable, else in an entity
    int code;
    const char* value;
};

void PrintTo(const WholeRealCase& c, std::ostream* os) { *os << c.name; }

class WholeRealOutOfRange : public ::testing::TestWithParam<WholeRealCase> {};

// An integer group may hold a real without a fraction ("1.0"); one beyond every 64-bit
// integer, or no number at all, cannot be one.
TEST_P(WholeRealOutOfRange, IsRefusedOnItsLine) {
    const WholeRealCase& c = GetParam();
    const std::string text = c.inHeader
                                 ? drawingText({{9, "$LUNITS"}, {c.code, c.value}}, {})
                                 : drawingText({}, {{0, "LINE"}, {8, "0"}, {c.code, c.value}});
    // SECTION, HEADER, then the variable's two pairs: the value is on line 8; in an entity
    // (after ENDSEC, SECTION, ENTITIES, LINE and the layer) on line 16.
    const long valueLine = c.inHeader ? 8 : 16;
    ReadError error;
    EXPECT_EQ(readDxf(text, "big.dxf", error), nullptr);
    EXPECT_EQ(error.line, valueLine) << error.text();
    EXPECT_NE(error.message.find("group " + std::to_string(c.code) + " needs"), std::string::npos)
        << error.text();
    EXPECT_NE(error.message.find(c.value), std::string::npos) << error.text();
}

INSTANTIATE_TEST_SUITE_P(Values, WholeRealOutOfRange,
                         ::testing::Values(WholeRealCase{"HeaderSixteenBit", true, 70, "1e20"},
                                           WholeRealCase{"HeaderNegative", true, 70, "-1e20"},
                                           WholeRealCase{"EntityColour", false, 62, "3.33333e128"},
                                           WholeRealCase{"ThirtyTwoBit", false, 90, "6.1e21"},
                                           WholeRealCase{"SixtyFourBitJustBeyond", false, 160,
                                                         "9223372036854775808.0"},
                                           WholeRealCase{"Infinity", false, 62, "inf"},
                                           WholeRealCase{"NotANumber", false, 70, "nan"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WholeReal, LargestWholeRealThatFitsIsRead) {
    auto d = testing::loadText(
        drawingText({}, {{0, "LINE"}, {8, "0"}, {160, "-9223372036854775808.0"}}));
    ASSERT_NE(d, nullptr);
    ASSERT_FALSE(d->entities().empty());
    const Tag* tag = d->findTag(d->entities().front(), 160);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(d->integer(*tag), std::numeric_limits<int64_t>::min());
}

// The format version with blanks before it ends the reading with an exception that nothing
// caught; it is read like the version without them.
TEST(FormatVersion, WithBlanksAroundItIsRead) {
    for (const char* version : {"  AC1021", "AC1021  ", " AC1021 "}) {
        SCOPED_TRACE(version);
        // From the 2007 format on texts are UTF-8: the layer name's two bytes are one letter.
        auto d = testing::loadText(
            drawingText({{9, "$ACADVER"}, {1, version}}, {{0, "LINE"}, {8, "\xC3\x84"}}));
        ASSERT_NE(d, nullptr);
        ASSERT_FALSE(d->entities().empty());
        EXPECT_EQ(d->layerName(d->entities().front()), u"\u00C4");
    }
}

}  // namespace
}  // namespace zv::host::dxf
