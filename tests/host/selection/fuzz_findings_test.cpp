// Patterns the wildcard fuzzer found matched wrongly: with letter case ignored, a character is
// in a bracket range when it or its other case is, whatever lies between the range's ends.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host/wildcard.h"
#include "platform/types.h"

namespace {

struct RangeCase {
    const char16_t* text;
    const char16_t* pattern;
    bool expected;
    friend void PrintTo(const RangeCase& c, std::ostream* os) {
        *os << '"' << zv::toUtf8(c.text) << "\" ~ \"" << zv::toUtf8(c.pattern) << '"';
    }
};

const RangeCase kRangeCases[] = {
    // [X-x] holds X, Y, Z, [ \ ] ^ _ ` and a to x: with case ignored T is in it (t is).
    {u"t", u"[X-x]", true},
    {u"T", u"[X-x]", true},
    {u"T", u"[~X-x]", false},
    {u"W", u"[X-x]", true},
    {u"{", u"[X-x]", false},
    // [Z-a] holds Z [ \ ] ^ _ ` a: z and A are in it with case ignored.
    {u"z", u"[Z-a]", true},
    {u"A", u"[Z-a]", true},
    {u"b", u"[Z-a]", false},
    // A range from a letter to a sign holds no other letters' cases: [a-~] has no [.
    {u"[", u"[a-~]", false},
    {u"@", u"[a-~]", false},
    {u"Q", u"[a-~]", true},
    // The same beyond ASCII: [Ö-ä] holds Ö to ä, so ö and Ä are in it.
    {u"ö", u"[Ö-ä]", true},
    {u"Ä", u"[Ö-ä]", true},
    {u"ø", u"[Ö-ä]", true},
    {u"ÿ", u"[Ÿ]", true},
    {u"Ÿ", u"[ÿ]", true},
    {u"σ", u"[Σ]", true},
    {u"ς", u"[Σ]", true},
    {u"Ж", u"[а-я]", true},
};

class RangeIgnoringCase : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeIgnoringCase, HoldsACharacterWhenItsOtherCaseIsInTheRange) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(zvutWcMatchEx(c.text, c.pattern, true), c.expected);
    EXPECT_EQ(zv::host::WildcardPattern(c.pattern, true).matches(c.text), c.expected);
    // Text and pattern in a longer pattern that takes the automaton's other path.
    const std::u16string longPattern = std::u16string(70, u'?') + c.pattern;
    const std::u16string longText = std::u16string(70, u'x') + c.text;
    EXPECT_EQ(zv::host::WildcardPattern(longPattern, true).matches(longText), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeIgnoringCase, ::testing::ValuesIn(kRangeCases));

}  // namespace
