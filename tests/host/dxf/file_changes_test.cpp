// A drawing that another program cuts short while it loads: the load ends with an error that
// says so, never with a fault, whatever length the file is cut to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "binary_dxf.h"
#include "dxf_test_util.h"

namespace zv::host::dxf {
namespace {

// A text drawing of `count` LINE entities, some 120 bytes each.
std::string linesText(long count) {
    std::string out = "0\nSECTION\n2\nENTITIES\n";
    char buf[160];
    for (long k = 0; k < count; ++k) {
        std::snprintf(buf, sizeof buf,
                      "0\nLINE\n8\nWalls\n10\n%ld.5\n20\n2.0\n30\n0.0\n11\n3.0\n21\n4.0\n31\n0.0\n",
                      k);
        out += buf;
    }
    return out + "0\nENDSEC\n0\nEOF\n";
}

struct CutCase {
    const char* name;
    double keep;  // the part of the file left when the load is under way
    bool binary;
};

class CutWhileLoading : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutWhileLoading, EndsWithAnErrorThatSaysSo) {
    const CutCase& c = GetParam();
    std::string bytes = linesText(90000);
    if (c.binary) bytes = testing::toBinaryDxf(bytes, testing::BinaryCodes::kTwoBytes);
    ASSERT_GT(bytes.size(), 5u << 20);  // more than the reader takes at a time
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zv_cut_" + std::to_string(::getpid()) + "_" + c.name + ".dxf"))
                                 .string();
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    const auto cutTo = static_cast<off_t>(static_cast<double>(bytes.size()) * c.keep);
    bool cut = false;
    ReadOptions options;
    options.progress = [&](size_t done, size_t total) {
        EXPECT_EQ(total, bytes.size());
        EXPECT_LE(done, total);
        if (!cut) cut = ::truncate(path.c_str(), cutTo) == 0;
    };
    ReadError error;
    auto d = readDxfFile(path, error, options);
    ::unlink(path.c_str());
    ASSERT_TRUE(cut) << "the load never reported progress";
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(error.message.find("the file became shorter while it was read"), std::string::npos)
        << error.text();
    EXPECT_GT(error.line, 0) << error.text();
    EXPECT_EQ(error.atByte, c.binary);
}

INSTANTIATE_TEST_SUITE_P(Files, CutWhileLoading,
                         ::testing::Values(CutCase{"ToNothing", 0.0, false},
                                           CutCase{"ToAThird", 0.33, false},
                                           CutCase{"ByAFewBytes", 0.9999, false},
                                           CutCase{"BinaryToAThird", 0.33, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv::host::dxf
