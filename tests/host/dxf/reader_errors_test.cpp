// Bad input: every kind of broken file is refused with its file, line and what was expected,
// and no damage to the bytes makes the reader crash or hang.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>

#include "dxf_test_util.h"

namespace zv::host::dxf {
namespace {

using testing::drawingText;
using testing::dxfText;

// Feeds broken DXF input to the reader and checks that it comes back as a null drawing with a
// filled `ReadError`, or, for randomly damaged bytes, at least without a crash. Two tables drive
// the exact checks: one names files on disk that go through `readDxfFile`, the other holds texts
// built in memory that go through `readDxf`. Both compare the line exactly but only look for a
// part of the message. The later tests cover empty input, paths that are not regular files, and
// many cuts and damaged copies of sample drawings, where only the range of the reported line can
// be checked.
struct FixtureCase {
    const char* file;
    // 0 means the error concerns the file as a whole. When the reader sets `atByte`, this number
    // is compared with a byte position instead of a line.
    long line;
    const char* message;  // a part of the message
};

class FixtureErrors : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureErrors, AreRefusedWithFileLineAndWhatWasExpected) {
    const FixtureCase& c = GetParam();
    std::string path = std::string(ZV_TEST_DATA_DIR) + "/dxf/" + c.file;
    ReadError error;
    auto d = readDxfFile(path, error);
    // Stops the case here if a drawing came back, since the error fields are only worth comparing
    // after a refusal.
    ASSERT_EQ(d, nullptr);
    EXPECT_EQ(error.file, path);
    EXPECT_EQ(error.line, c.line) << error.text();
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.text();
    std::string prefix = c.line == 0 ? path + ": "
                         : error.atByte ? path + ": byte " + std::to_string(c.line) + ": "
                                        : path + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(error.text(), prefix + error.message);
}

// Changing a fixture so that its lines shift means changing the number here too. `missing.dxf`
// must stay absent from the folder, because its case expects the open to fail.
INSTANTIATE_TEST_SUITE_P(
    Files, FixtureErrors,
    ::testing::Values(
        FixtureCase{"truncated.dxf", 30, "the file ends inside section ENTITIES"},
        FixtureCase{"odd_lines.dxf", 31,
                    "the file ends after group code 0: its value line is missing"},
        FixtureCase{"bad_code.dxf", 19, "a group code (a number) was expected, found \"1O\""},
        FixtureCase{"no_eof.dxf", 32, "the file ends without \"0 EOF\""},
        FixtureCase{"binary.dxf", 40, "the file ends inside section HEADER"},
        FixtureCase{"drawing.dwg", 0, "binary drawing file, not a DXF file"},
        FixtureCase{"not_dxf.txt", 1, "not a DXF file"},
        FixtureCase{"missing.dxf", 0, "cannot open the file"}));

struct TextCase {
    const char* name;
    std::string text;
    long line;
    const char* message;
};

std::vector<TextCase> textCases() {
    auto line = [](const std::string& layer, const std::string& x) {
        return std::vector<std::pair<int, std::string>>{{0, "LINE"}, {8, layer}, {10, x},
                                                        {20, "0"},   {11, "1"},  {21, "1"}};
    };
    // Lines: 1-4 SECTION HEADER, 5-6 ENDSEC, 7-10 SECTION ENTITIES, then the entities.
    return {
        {"RealNotANumber", drawingText({}, line("0", "1.2.3")), 16,
         "group 10 needs a real number, found \"1.2.3\""},
        {"IntegerNotANumber", drawingText({}, {{0, "LINE"}, {8, "0"}, {62, "red"}}), 16,
         "group 62 needs a 16-bit integer, found \"red\""},
        {"IntegerOutOfRange", drawingText({}, {{0, "LINE"}, {70, "40000"}}), 14,
         "\"40000\" (out of range)"},
        {"IntegerWithFraction", drawingText({}, {{0, "LINE"}, {70, "1.5"}}), 14,
         "group 70 needs a 16-bit integer"},
        {"HandleNotHex", drawingText({}, {{0, "LINE"}, {5, "G7"}}), 14,
         "group 5 needs a hexadecimal handle, found \"G7\""},
        {"GroupCodeOutOfRange", drawingText({}, {{0, "LINE"}, {2000, "x"}}), 13,
         "group code 2000 is out of range"},
        {"SectionWithoutName", dxfText({{0, "SECTION"}, {8, "HEADER"}}), 3,
         "a section name (group 2) was expected"},
        {"SectionNotClosed",
         dxfText({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {0, "SECTION"}}), 7,
         "section ENTITIES has no ENDSEC"},
        {"GroupOutsideSection", dxfText({{0, "SECTION"}, {2, "ENTITIES"}, {0, "ENDSEC"}, {8, "0"}}),
         7, "\"0 SECTION\" or \"0 EOF\" was expected, found group 8"},
        {"TextWithoutSections", "999\nonly a comment\n", 2, "not a DXF file: it holds no section"},
        {"HeaderVariableWithoutName", dxfText({{0, "SECTION"}, {2, "HEADER"}, {70, "1"}}), 5,
         "a header variable name (group 9) was expected"},
        {"ControlBytes",
         std::string("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nA\x01"
                     "B\n"),
         0, "binary file, not a DXF file"},
    };
}

class TextErrors : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextErrors, NameTheLine) {
    const TextCase& c = GetParam();
    ReadError error;
    auto d = readDxf(c.text, "in.dxf", error);
    ASSERT_EQ(d, nullptr);
    EXPECT_EQ(error.file, "in.dxf");
    EXPECT_EQ(error.line, c.line) << error.text();
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.text();
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Texts, TextErrors, ::testing::ValuesIn(textCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadErrors, EmptyInputIsRefused) {
    ReadError error;
    EXPECT_EQ(readDxf("", "empty.dxf", error), nullptr);
    // An error without a line puts no number between the file name and the message.
    EXPECT_EQ(error.text(), "empty.dxf: the file is empty");
}

TEST(ReadErrors, AFolderIsRefused) {
    ReadError error;
    EXPECT_EQ(readDxfFile(ZV_TEST_DATA_DIR, error), nullptr);
    EXPECT_EQ(error.message, "not a regular file");
}

// Opening a pipe with no writer would wait forever; it is refused at once instead.
TEST(ReadErrors, APipeIsRefusedWithoutWaiting) {
    // The process id keeps test processes running at the same time apart. A leftover of the same
    // name is unlinked first, as `mkfifo` fails on an existing path.
    std::string path = ::testing::TempDir() + "zv_dxf_pipe_" + std::to_string(::getpid());
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    ReadError error;
    EXPECT_EQ(readDxfFile(path, error), nullptr);
    EXPECT_EQ(error.message, "not a regular file");
    ::unlink(path.c_str());
}

// Gives an empty string when the file cannot be opened; callers catch that with their size check.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts newlines plus one, so text after the last newline has a line of its own: `a\nb` gives 2,
// and so does `a\n`.
long lineCount(const std::string& s) {
    return static_cast<long>(std::count(s.begin(), s.end(), '\n')) + 1;
}

// Every cut of a real drawing is either read or refused with a line inside the file.
TEST(ReadErrors, EveryTruncationIsRefusedOrReadNeverCrashes) {
    std::string bytes = readBytes(std::string(ZV_SAMPLES_DIR) + "/sample_2000.dxf");
    // Besides catching an unread sample, this keeps `step` at 2 or more, so the loop advances, and
    // keeps `size() - 20` from wrapping below zero.
    ASSERT_GT(bytes.size(), 1000u);
    size_t step = bytes.size() / 400;
    // Tries about 400 cuts: 40000 bytes give a step of 100. The last 20 bytes are left out because
    // a cut there might lose no more than the final line break and still be a whole drawing.
    for (size_t cut = 1; cut < bytes.size() - 20; cut += step) {
        std::string part = bytes.substr(0, cut);
        ReadError error;
        auto d = readDxf(part, "cut.dxf", error);
        // Each cut tried has to be refused; the first one that yields a drawing ends the test.
        ASSERT_EQ(d, nullptr) << "a drawing cut at byte " << cut << " was read as whole";
        EXPECT_GE(error.line, 1) << error.text();
        EXPECT_LE(error.line, lineCount(part)) << error.text();
        EXPECT_FALSE(error.message.empty());
    }
}

// Damaged bytes (seeded, so a failure repeats) give a drawing or an error, never a crash.
TEST(ReadErrors, DamagedBytesNeverCrash) {
    std::string bytes = readBytes(std::string(ZV_SAMPLES_DIR) + "/sample.dxf");
    ASSERT_GT(bytes.size(), 1000u);
    // One generator runs through all rounds, so the damage in a round depends on the draws before
    // it, and changing the number of draws changes the later rounds.
    std::mt19937 random(12345);
    const char kNasty[] = {'\n', '\r', '-', '9', 'x', ' ', '\\', '\xC3', '\xFF', '.'};
    for (int round = 0; round < 300; ++round) {
        // Starts again from the intact bytes, so damage does not add up: a round changes at most
        // four bytes, fewer if positions coincide.
        std::string damaged = bytes;
        for (int k = 0; k < 4; ++k) {
            size_t at = random() % damaged.size();
            damaged[at] = kNasty[random() % sizeof kNasty];
        }
        ReadError error;
        auto d = readDxf(damaged, "damaged.dxf", error);
        if (!d) {
            EXPECT_GE(error.line, 0);
            // Counted on the damaged copy, because the damage can add or remove newlines.
            EXPECT_LE(error.line, lineCount(damaged));
            EXPECT_FALSE(error.message.empty());
        }
    }
}

}  // namespace
}  // namespace zv::host::dxf
