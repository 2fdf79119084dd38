// Binary DXF files: read to the same objects and groups as the text form of the same drawing,
// with one-byte (1992 format) and two-byte group codes; broken ones refused with the offset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "binary_dxf.h"
#include "dxf_test_util.h"

namespace zv::host::dxf {
namespace {

using testing::BinaryCodes;
using testing::drawingText;
using testing::dumpDrawing;
using testing::toBinaryDxf;

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> dumpOf(std::string_view bytes, const std::string& name) {
    ReadError error;
    auto d = readDxf(bytes, name, error);
    if (!d) return {"refused: " + error.text()};
    return dumpDrawing(*d);
}

// Expects two dumps to be equal, naming the first line that differs.
void expectSameDump(const std::vector<std::string>& text, const std::vector<std::string>& binary) {
    ASSERT_GT(text.size(), 1u) << text.front();
    for (size_t i = 0; i < std::min(text.size(), binary.size()); ++i)
        ASSERT_EQ(text[i], binary[i]) << "at line " << i << " of the dump";
    EXPECT_EQ(text.size(), binary.size());
}

// A drawing with a value of every binary type: texts, reals, 16-, 32- and 64-bit integers,
// flags, binary chunks, handles and references, extended data, a comment, a code above 255.
std::string everyTypeText() {
    return drawingText(
        {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FF"}, {9, "$EXTMIN"},
         {10, "-1.5"}, {20, "1e-300"}, {30, "0"}, {9, "$LUNITS"}, {70, "4"}},
        {{0, "LINE"},     {5, "2A"},          {330, "1F"},       {100, "AcDbEntity"},
         {8, "Walls"},    {62, "-3"},         {370, "-1"},       {420, "16711935"},
         {440, "33554559"}, {160, "-9007199254740993"}, {290, "1"}, {10, "0.1"},
         {20, "-2.25"},   {30, "3"},          {11, "1e308"},     {21, "-0"},
         {310, "00FF7A"}, {999, "a note"},    {1001, "ZVTEST"},  {1000, "t\xC3\xA9xt"},
         {1004, "C0FFEE"}, {1040, "2.5"},     {1070, "-7"},      {1071, "-2000000000"},
         {1010, "1"},     {1020, "2"},        {1030, "3"},       {0, "CIRCLE"},
         {8, "0"},        {10, "5"},          {20, "6"},         {40, "1.0"},
         {70, "1.0"}});
}

struct BinaryCase {
    const char* name;
    std::string text;
};

std::vector<BinaryCase> binaryCases() {
    std::vector<BinaryCase> cases = {{"EveryType", everyTypeText()}};
    for (const char* sample : {"sample", "sample_2000", "sample_2018", "sample_r12"})
        cases.push_back(
            {sample, readBytes(std::string(ZV_SAMPLES_DIR) + "/" + sample + ".dxf")});
    return cases;
}

class SameAsText
    : public ::testing::TestWithParam<std::tuple<BinaryCase, BinaryCodes>> {};

TEST_P(SameAsText, ObjectsAndGroupsAreThoseOfTheTextForm) {
    const auto& [c, codes] = GetParam();
    const std::string binary = toBinaryDxf(c.text, codes);
    expectSameDump(dumpOf(c.text, "text.dxf"), dumpOf(binary, "binary.dxf"));
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, SameAsText,
    ::testing::Combine(::testing::ValuesIn(binaryCases()),
                       ::testing::Values(BinaryCodes::kOneByte, BinaryCodes::kTwoBytes)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == BinaryCodes::kOneByte ? "_OneByteCodes"
                                                                 : "_TwoByteCodes");
    });

// Files that ezdxf wrote in both forms (tools/make_binary_fixtures.py): a check of the reader
// that does not rest on the converter above.
TEST(BinaryFiles, WrittenByAnotherProgramReadAsTheirTextForm) {
    for (const char* name : {"ezdxf_r12", "ezdxf_2000"}) {
        SCOPED_TRACE(name);
        const std::string dir = std::string(ZV_TEST_DATA_DIR) + "/dxf/";
        ReadError textError, binaryError;
        auto text = readDxfFile(dir + name + ".dxf", textError);
        auto binary = readDxfFile(dir + name + "_binary.dxf", binaryError);
        ASSERT_NE(text, nullptr) << textError.text();
        ASSERT_NE(binary, nullptr) << binaryError.text();
        EXPECT_GT(binary->entities().size(), 5u);
        expectSameDump(dumpDrawing(*text), dumpDrawing(*binary));
    }
}

// A file of many of the stretches the reader takes at a time (in either form): lines, values
// and texts that cross from one stretch into the next are read whole, and nothing of a stretch
// given back or reused is looked at again.
TEST(BinaryFiles, LargeFileReadFromDiskIsTheSameAsFromMemory) {
    std::vector<std::pair<int, std::string>> entities;
    std::string chunk;
    for (int b = 0; b < 127; ++b) chunk += "0123456789ABCDEF"[b % 16] + std::string("F");
    for (int k = 0; k < 12000; ++k) {
        entities.insert(entities.end(),
                        {{0, "TEXT"},
                         {8, "L" + std::to_string(k % 7)},
                         {10, std::to_string(k) + ".125"},
                         {20, std::to_string(-k)},
                         {1, std::string(static_cast<size_t>(150 + k % 50), 'a' + k % 26)},
                         {310, chunk},
                         {1001, "ZVTEST"},
                         {1071, std::to_string(k * 31)}});
    }
    const std::string text = drawingText({}, entities);
    const std::vector<std::string> expected = dumpOf(text, "text.dxf");
    for (const std::string& bytes : {text, toBinaryDxf(text, BinaryCodes::kTwoBytes)}) {
        ASSERT_GT(bytes.size(), 4u << 20);  // several times what the reader takes at a time
        const std::string path =
            (std::filesystem::temp_directory_path() / ("zv_large_" + std::to_string(::getpid())))
                .string();
        std::ofstream(path, std::ios::binary) << bytes;
        ReadError error;
        auto fromDisk = readDxfFile(path, error);
        ::unlink(path.c_str());
        ASSERT_NE(fromDisk, nullptr) << error.text();
        EXPECT_EQ(fromDisk->entities().size(), 12000u);
        expectSameDump(expected, dumpDrawing(*fromDisk));
    }
}

// One record, or one line, longer than the stretches the reader takes from the file at a time:
// the parse must go on reading inside it (a load that waited for the record to end before
// reading further never finished).
TEST(BinaryFiles, ARecordOrALineLongerThanTheReadersStretchIsReadFromDisk) {
    std::vector<std::pair<int, std::string>> polyline = {
        {0, "LWPOLYLINE"}, {8, "0"}, {90, "300000"}, {70, "0"}};
    for (int k = 0; k < 300000; ++k) {
        polyline.push_back({10, std::to_string(k) + ".5"});
        polyline.push_back({20, std::to_string(-k)});
    }
    polyline.push_back({0, "CIRCLE"});
    polyline.push_back({8, "0"});
    polyline.push_back({10, "1"});
    polyline.push_back({20, "2"});
    polyline.push_back({40, "3"});
    const std::vector<std::pair<int, std::string>> longText = {
        {0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {1, std::string(9u << 20, 'x')}};
    for (const auto& entities : {polyline, longText}) {
        const std::string text = drawingText({}, entities);
        const std::vector<std::string> expected = dumpOf(text, "text.dxf");
        for (const std::string& bytes : {text, toBinaryDxf(text, BinaryCodes::kTwoBytes)}) {
            ASSERT_GT(bytes.size(), 4u << 20);
            const std::string path = (std::filesystem::temp_directory_path() /
                                      ("zv_long_record_" + std::to_string(::getpid())))
                                         .string();
            std::ofstream(path, std::ios::binary) << bytes;
            ReadError error;
            auto fromDisk = readDxfFile(path, error);
            ::unlink(path.c_str());
            ASSERT_NE(fromDisk, nullptr) << error.text();
            expectSameDump(expected, dumpDrawing(*fromDisk));
        }
    }
}

struct BrokenCase {
    const char* name;
    std::string bytes;
    long offset;  // where the error is reported
    const char* message;
};

std::vector<BrokenCase> brokenCases() {
    const std::string whole = toBinaryDxf(everyTypeText(), BinaryCodes::kTwoBytes);
    // The pair "10 0.1" of the LINE: its code, two bytes, then eight bytes of real.
    std::string lineX = std::string("\x0a\x00", 2);
    double tenth = 0.1;
    lineX.append(reinterpret_cast<const char*>(&tenth), sizeof tenth);
    const size_t at = whole.find(lineX);
    const size_t entities = whole.find(std::string("ENTITIES\0", 9));
    // A code of 2000 where the LINE's layer group stands.
    std::string badCode = whole;
    const size_t layer = whole.find(std::string("\x08\x00Walls", 7));
    badCode[layer] = static_cast<char>(2000 & 0xFF);
    badCode[layer + 1] = static_cast<char>(2000 >> 8);
    return {
        {"CutInsideAReal", whole.substr(0, at + 6), static_cast<long>(at),
         "the file ends inside the value of group 10"},
        {"CutInsideAText", whole.substr(0, entities + 4), static_cast<long>(entities - 2),
         "the file ends inside the value of group 2 (a text without its closing 0 byte)"},
        {"CodeOutOfRange", badCode, static_cast<long>(layer), "group code 2000 is out of range"},
        {"CutBetweenPairs", whole.substr(0, at), static_cast<long>(at),
         "the file ends inside section ENTITIES"},
    };
}

class BrokenBinary : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenBinary, IsRefusedWithTheOffsetOfThePair) {
    const BrokenCase& c = GetParam();
    ASSERT_GT(c.offset, 0);
    ReadError error;
    EXPECT_EQ(readDxf(c.bytes, "in.dxf", error), nullptr);
    EXPECT_TRUE(error.atByte);
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.text();
    EXPECT_EQ(error.text(), "in.dxf: byte " + std::to_string(c.offset) + ": " + error.message);
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenBinary, ::testing::ValuesIn(brokenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every cut of a binary drawing is refused with an offset inside the file, never read past it.
TEST(BrokenBinary, EveryCutIsRefusedWithinTheFile) {
    for (BinaryCodes codes : {BinaryCodes::kOneByte, BinaryCodes::kTwoBytes}) {
        const std::string whole = toBinaryDxf(
            readBytes(std::string(ZV_SAMPLES_DIR) + "/sample_2000.dxf"), codes);
        // Some 500 cuts, each at another place inside a pair.
        const size_t step = whole.size() / 500 + 1;
        for (size_t k = 0, cut = 1; cut < whole.size(); ++k, cut = k * step + k % 11 + 1) {
            ReadError error;
            ASSERT_EQ(readDxf(whole.substr(0, cut), "cut.dxf", error), nullptr) << cut;
            EXPECT_FALSE(error.message.empty());
            EXPECT_LE(error.line, static_cast<long>(cut)) << error.text();
        }
    }
}

}  // namespace
}  // namespace zv::host::dxf
