// The host's wildcard rules, through zvutWcMatchEx and a compiled pattern alike.
#include "host/wildcard.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/types.h"

namespace {

struct WcCase {
    const char16_t* text;
    const char16_t* pattern;
    bool ignoreCase;
    bool expected;
    friend void PrintTo(const WcCase& c, std::ostream* os) {
        *os << '"' << zv::toUtf8(c.text) << "\" ~ \"" << zv::toUtf8(c.pattern) << '"'
            << (c.ignoreCase ? " (case ignored)" : "");
    }
};

const WcCase kCases[] = {
    // Plain text, letter case.
    {u"WALLS", u"WALLS", true, true},
    {u"walls", u"WALLS", true, true},
    {u"walls", u"WALLS", false, false},
    {u"WALLS", u"WALL", true, false},
    {u"", u"", true, true},
    {u"A", u"", true, false},
    {u"Ärger", u"äRGER", true, true},
    {u"стена", u"СТЕНА", true, true},
    // # digit, @ letter, . neither.
    {u"A2", u"A#", true, true},
    {u"A10", u"A#", true, false},
    {u"A10", u"A##", true, true},
    {u"AB", u"A#", true, false},
    {u"X7", u"@7", true, true},
    {u"é7", u"@7", true, true},
    {u"77", u"@7", true, false},
    {u"A-1", u"A.1", true, true},
    {u"A 1", u"A.1", true, true},
    {u"AB1", u"A.1", true, false},
    {u"A51", u"A.1", true, false},
    // * any run (also empty), ? any one character.
    {u"MTEXT", u"*TEXT", true, true},
    {u"TEXT", u"*TEXT", true, true},
    {u"TEXTS", u"*TEXT", true, false},
    {u"LWPOLYLINE", u"*POLY*", true, true},
    {u"ABC", u"A**C", true, true},
    {u"AC", u"A*C", true, true},
    {u"ABC", u"A?C", true, true},
    {u"AC", u"A?C", true, false},
    {u"ABBC", u"A?C", true, false},
    {u"", u"*", true, true},
    {u"aXbXc", u"*X*X*", true, true},
    {u"aXbc", u"*X*X*", true, false},
    // ~ at the start negates; elsewhere it is an ordinary character.
    {u"WALLS", u"~WALLS", true, false},
    {u"DOORS", u"~WALLS", true, true},
    {u"A2", u"~A*", true, false},
    {u"B2", u"~A*", true, true},
    {u"A~B", u"A~B", true, true},
    {u"AB", u"A~B", true, false},
    // [...] any listed, [~...] none listed, - a range inside brackets.
    {u"A1", u"A[123]", true, true},
    {u"A4", u"A[123]", true, false},
    {u"A4", u"A[~123]", true, true},
    {u"A2", u"A[~123]", true, false},
    {u"C", u"[A-D]", true, true},
    {u"c", u"[A-D]", true, true},
    {u"c", u"[A-D]", false, false},
    {u"E", u"[A-D]", true, false},
    {u"E", u"[~A-D]", true, true},
    {u"-", u"[A-]", true, true},
    {u"-", u"[-A]", true, true},
    {u"B", u"[A-]", true, false},
    {u"7", u"[0-35-9]", true, true},
    {u"4", u"[0-35-9]", true, false},
    {u"AB", u"[AB]", true, false},
    // , separates alternatives; brackets keep a comma inside them.
    {u"ARC", u"LINE,ARC", true, true},
    {u"LINE", u"LINE,ARC", true, true},
    {u"CIRCLE", u"LINE,ARC", true, false},
    {u",", u"[,]", true, true},
    {u"", u"A,", true, true},
    {u"B", u"~A*,B*", true, true},
    {u"C", u"~A*,B*", true, true},
    // ` takes the next character literally.
    {u"*", u"`*", true, true},
    {u"A", u"`*", true, false},
    {u"A,B", u"A`,B", true, true},
    {u"A", u"A`,B", true, false},
    {u"#", u"`#", true, true},
    {u"1", u"`#", true, false},
    {u"~A", u"`~A", true, true},
    {u"B", u"`~A", true, false},
    {u"]", u"[`]]", true, true},
    {u"X|WALL", u"X|*", true, true},
    // An unclosed bracket is an ordinary character.
    {u"[A", u"[A", true, true},
    // Patterns longer than the fast path's 63 elements.
    {u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB",
     u"A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A*B", true, true},
    {u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAC",
     u"A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A?A*B", true, false},
    // Characters outside ASCII run through the slow path of the automaton.
    {u"Größe7", u"*ö*#", true, true},
    {u"Größe", u"*ö*#", true, false},
};

class WildcardTest : public ::testing::TestWithParam<WcCase> {};

TEST_P(WildcardTest, MatchesAsTheRulesSay) {
    const WcCase& c = GetParam();
    EXPECT_EQ(zvutWcMatchEx(c.text, c.pattern, c.ignoreCase), c.expected);
    zv::host::WildcardPattern compiled(c.pattern, c.ignoreCase);
    EXPECT_EQ(compiled.matches(c.text), c.expected);
    // A compiled pattern gives the same answer every time it is used.
    EXPECT_EQ(compiled.matches(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, WildcardTest, ::testing::ValuesIn(kCases));

TEST(WildcardNull, NullPatternMatchesNothingAndNullTextIsEmpty) {
    EXPECT_FALSE(zvutWcMatchEx(u"A", nullptr, true));
    EXPECT_TRUE(zvutWcMatchEx(nullptr, u"*", true));
    EXPECT_FALSE(zvutWcMatchEx(nullptr, u"?", true));
}

}  // namespace
