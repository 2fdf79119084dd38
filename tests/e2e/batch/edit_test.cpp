// zvfilter edit and zvfilter extract run as programs: what they write, checked with what
// `zvfilter select` prints for the same lists on the drawing before and after; the messages
// and exit codes of bad input and bad usage, and that nothing is written then.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "run_tool.h"

namespace {

namespace fs = std::filesystem;
using batchtest::readFile;
using batchtest::runProgram;
using batchtest::ToolFolderTest;
using batchtest::RunResult;
using batchtest::writeFile;

// The build has to define ZV_BIN_DIR, ZV_TEST_DATA_DIR and ZV_SAMPLES_DIR, or this does not
// compile. The sample is only ever read; whatever a test writes goes under path().
const std::string kTool = std::string(ZV_BIN_DIR) + "/zvfilter";
const std::string kLists = std::string(ZV_TEST_DATA_DIR) + "/batch/samples.nfl";
const std::string kSample = std::string(ZV_SAMPLES_DIR) + "/sample.dxf";

using Handles = std::vector<std::string>;

// Cuts at each newline and takes a last line that has none. A closing newline adds no empty entry,
// so "1F\n2A\n" gives {1F, 2A} and empty text gives an empty list, which is what lets a selection
// of nothing compare equal to Handles{}. A blank line in the middle stays as an empty string.
Handles linesOf(const std::string& text) {
    Handles out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Works on its own copy, so the caller's list stays whole. remove_if keeps the remaining handles
// in their order, which matters because the tests compare lists element by element: {1, 2, 3}
// without {2} is {1, 3}.
Handles without(Handles all, const Handles& gone) {
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const std::string& h) {
                                 return std::find(gone.begin(), gone.end(), h) != gone.end();
                             }),
              all.end());
    return all;
}

// The result follows the order of a, not of b, so pass the list whose order is expected first:
// both({1, 2, 3}, {3, 1}) is {1, 3}.
Handles both(const Handles& a, const Handles& b) {
    Handles out;
    for (const std::string& h : a)
        if (std::find(b.begin(), b.end(), h) != b.end()) out.push_back(h);
    return out;
}

class EditTool : public ToolFolderTest {
protected:
    RunResult run(const std::vector<std::string>& args) { return runTool(kTool, args); }
    // What `select` prints for `list` on `drawing`.
    Handles select(const std::string& drawing, const std::string& list) {
        // This goes through the program itself, so the edits are judged by how the tool reads its
        // own output back. EXPECT is used because a fatal ASSERT cannot stand in a function that
        // returns a value; after a failed run the caller still gets whatever was printed.
        RunResult r = run({"select", drawing, "--filters", kLists, "--list", list});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return linesOf(r.out);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir)) names.push_back(e.path().filename());
        // directory_iterator gives no fixed order, so the names are sorted before a test compares
        // them with a written-out list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Lists of samples.nfl whose results the edits are checked against.
const std::vector<std::string> kCheckLists = {"Circles",       "Big circles", "Doors layer",
                                              "Walls or text", "Yellow",      "Everything"};

TEST_F(EditTool, EraseLeavesEveryObjectSelectDidNotPrint) {
    const Handles circles = select(kSample, "Circles");
    // With no circles in the sample, an edit that erased nothing would pass every check below.
    ASSERT_FALSE(circles.empty());
    const RunResult r = run({"edit", kSample, "--filters", kLists, "--list", "Circles", "--erase",
                             "-o", path("out.dxf")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(circles.size()) + " objects erased\n");
    // For "Circles" itself the expected list is empty. For the others it is the old result minus
    // the circles, so the surviving objects must keep their handles and their order.
    for (const std::string& list : kCheckLists)
        EXPECT_EQ(select(path("out.dxf"), list), without(select(kSample, list), circles)) << list;
}

TEST_F(EditTool, ExtractHoldsExactlyWhatSelectPrinted) {
    const Handles doors = select(kSample, "Doors layer");
    const RunResult r = run({"extract", kSample, "--filters", kLists, "--list", "Doors layer", "-o",
                             path("doors.dxf")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(doors.size()) + " objects extracted\n");
    // Same handles in the same order: an object too many, one missing or a renumbered one fails
    // here.
    EXPECT_EQ(select(path("doors.dxf"), "Everything"), doors);
    // A list that shares nothing with "Doors layer" has to come out empty, while "Doors layer"
    // itself has to give all of doors again.
    for (const std::string& list : kCheckLists)
        EXPECT_EQ(select(path("doors.dxf"), list), both(select(kSample, list), doors)) << list;
}

TEST_F(EditTool, SetChangesTheSelectedObjectsAndNoOthers) {
    const Handles circles = select(kSample, "Circles");
    // Three changes in one run, covering property names, a bare group number (40, a circle's
    // radius) and both spellings, "--set X" and "--set=X".
    const RunResult r =
        run({"edit", kSample, "--filters", kLists, "--list", "Circles", "--set", "layer=HOLES",
             "--set", "40=0.75", "--set=color=2", "-o", path("out.dxf")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(circles.size()) + " objects changed\n");
    const std::string out = path("out.dxf");
    // The circles must still be circles under their old handles, otherwise the comparisons below
    // would mean nothing.
    EXPECT_EQ(select(out, "Circles"), circles);
    EXPECT_EQ(select(out, "Big circles"), Handles{});  // every radius is 0.75 now
    // Every circle is on layer HOLES now, so those that were on the doors layer drop out and the
    // rest of that list stays.
    EXPECT_EQ(select(out, "Doors layer"), without(select(kSample, "Doors layer"), circles));
    // Yellow now: what was yellow and the circles, in drawing order.
    Handles yellow;
    const Handles before = select(kSample, "Yellow");
    // Walking the whole drawing gives the order select prints in. Appending circles to before
    // would break that order and list a circle that was already yellow twice.
    for (const std::string& h : select(kSample, "Everything"))
        if (std::find(before.begin(), before.end(), h) != before.end() ||
            std::find(circles.begin(), circles.end(), h) != circles.end())
            yellow.push_back(h);
    EXPECT_EQ(select(out, "Yellow"), yellow);
    EXPECT_EQ(select(out, "Walls or text"), without(select(kSample, "Walls or text"), circles));
}

TEST_F(EditTool, WithoutAnActionTheDrawingIsWrittenAsRead) {
    // The first pass may lay the file out differently from the sample, so it is not compared with
    // it byte by byte. Its output is the input of the second pass, which must reproduce it
    // exactly.
    ASSERT_EQ(run({"edit", kSample, "-o", path("once.dxf")}).exitCode, 0);
    const RunResult r = run({"edit", path("once.dxf"), "-o", path("twice.dxf")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(path("twice.dxf")), readFile(path("once.dxf")));
    // Here the first pass is held to the sample by content: each list must select the same handles
    // as before.
    for (const std::string& list : kCheckLists)
        EXPECT_EQ(select(path("once.dxf"), list), select(kSample, list)) << list;
    // Without --list nothing is selected, so an action changes nothing.
    const RunResult none = run({"edit", kSample, "--erase", "-o", path("none.dxf")});
    EXPECT_EQ(none.out, "0 objects erased\n");
    EXPECT_EQ(select(path("none.dxf"), "Everything"), select(kSample, "Everything"));
}

TEST_F(EditTool, InPlaceReplacesTheDrawing) {
    // The edit overwrites its input, so it runs on a copy and the sample shared by the other tests
    // stays as it is.
    fs::copy_file(kSample, path("plate.dxf"));
    const RunResult r = run({"edit", path("plate.dxf"), "--filters", kLists, "--list", "Yellow",
                             "--erase", "--in-place"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(select(path("plate.dxf"), "Yellow"), Handles{});
    // Nothing else may remain beside the drawing, such as a temporary file from the replacement.
    // The expected names are in sorted order, as files() returns them.
    EXPECT_EQ(files(), (std::vector<std::string>{"plate.dxf", "root"}));
}

// One bad call and its expected outcome. Placeholders stand for paths because the test's folder is
// known only once a fixture object exists.
struct Refusal {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // {SAMPLE} and {LISTS} are replaced too. A placeholder counts only as a whole argument, not
    // inside a longer one.
    std::vector<std::string> args;  // {OUT} is the output's path, {BAD} a broken drawing
    // In the cases below, 2 goes with a wrong command line and 1 with a well-formed one that fails
    // on its values, lists or files.
    int exitCode;
    const char* said;  // a part of stderr
};

class EditRefusals : public EditTool, public ::testing::WithParamInterface<Refusal> {};

TEST_P(EditRefusals, SayWhyAndWriteNothing) {
    // Written for every case, not just the one that reads it, which is why the check at the end
    // allows bad.dxf. Group 10 should carry a coordinate and holds words instead.
    writeFile(path("bad.dxf"),
              "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot a number\n0\nENDSEC\n0\nEOF\n");
    std::vector<std::string> args;
    // Each argument is copied, since the parameter is const and shared.
    for (std::string a : GetParam().args) {
        if (a == "{OUT}") a = path("out.dxf");
        if (a == "{BAD}") a = path("bad.dxf");
        if (a == "{SAMPLE}") a = kSample;
        if (a == "{LISTS}") a = kLists;
        args.push_back(a);
    }
    const RunResult r = run(args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    EXPECT_NE(r.err.find(GetParam().said), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(path("out.dxf")));
    // Also catches a leftover under another name, such as a half-written temporary file, which the
    // check for out.dxf would miss.
    for (const std::string& f : files())
        EXPECT_TRUE(f == "bad.dxf" || f == "root") << "left behind: " << f;
}

// Each case should have a single thing wrong with it, so that the message shows which check
// refused it. For "bad_colour", exit code 1 and the quoted 300 are expected.
// "list_the_host_rejects" looks only for the program's prefix, so the wording after it is free.
// Group 5 is an object's handle in DXF, by which these tests recognise objects.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditRefusals,
    ::testing::Values(
        Refusal{"unknown_list",
                {"edit", "{SAMPLE}", "--filters", "{LISTS}", "--list", "Nope", "--erase", "-o",
                 "{OUT}"},
                1,
                "no list is named \"Nope\""},
        Refusal{"list_the_host_rejects",
                {"edit", "{SAMPLE}", "--filters", "{LISTS}", "--list", "Open group", "--erase",
                 "-o", "{OUT}"},
                1,
                "zvfilter: "},
        Refusal{"unreadable_drawing",
                {"edit", "{BAD}", "--erase", "-o", "{OUT}"},
                1,
                "group 10 needs a real number"},
        Refusal{"bad_colour",
                {"edit", "{SAMPLE}", "--set", "color=300", "-o", "{OUT}"},
                1,
                "--set color=300: \"300\" is not a colour"},
        Refusal{"refused_group",
                {"edit", "{SAMPLE}", "--set", "5=1F", "-o", "{OUT}"},
                1,
                "group 5 cannot be changed here"},
        Refusal{"bad_group_value",
                {"edit", "{SAMPLE}", "--set", "40=wide", "-o", "{OUT}"},
                1,
                "group 40 needs a number"},
        Refusal{"missing_linetype",
                {"edit", "{SAMPLE}", "--set", "linetype=NOPE", "-o", "{OUT}"},
                1,
                "linetype \"NOPE\" is not defined"},
        Refusal{"unknown_property",
                {"edit", "{SAMPLE}", "--set", "width=2", "-o", "{OUT}"},
                2,
                "not a property"},
        Refusal{"set_without_value",
                {"edit", "{SAMPLE}", "--set", "color", "-o", "{OUT}"},
                2,
                "--set needs PROP=VALUE"},
        Refusal{"no_output", {"edit", "{SAMPLE}", "--erase"}, 2, "either -o OUT.dxf or --in-place"},
        Refusal{"output_and_in_place",
                {"edit", "{SAMPLE}", "-o", "{OUT}", "--in-place"},
                2,
                "either -o OUT.dxf or --in-place"},
        Refusal{"erase_and_set",
                {"edit", "{SAMPLE}", "--erase", "--set", "color=1", "-o", "{OUT}"},
                2,
                "--erase and --set do not go together"},
        Refusal{"filters_without_list",
                {"edit", "{SAMPLE}", "--filters", "{LISTS}", "-o", "{OUT}"},
                2,
                "--filters needs --list NAME"},
        Refusal{"extract_without_list",
                {"extract", "{SAMPLE}", "-o", "{OUT}"},
                2,
                "extract needs --list NAME"},
        Refusal{"extract_without_output",
                {"extract", "{SAMPLE}", "--list", "Circles"},
                2,
                "extract needs -o OUT.dxf"},
        Refusal{"output_folder_missing",
                {"edit", "{SAMPLE}", "-o", "/nonexistent-folder-of-the-test/out.dxf"},
                1,
                "cannot create a temporary file"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Help is looked for on stdout, unlike the refusals, whose text goes to stderr. Only the usage
// lines are matched, so the rest of the help can change freely.
TEST_F(EditTool, HelpDescribesBothVerbs) {
    const RunResult edit = run({"edit", "--help"});
    EXPECT_EQ(edit.exitCode, 0);
    EXPECT_NE(edit.out.find("Usage: zvfilter edit DRAWING.dxf (-o OUT.dxf | --in-place)"),
              std::string::npos);
    const RunResult extract = run({"extract", "--help"});
    EXPECT_NE(extract.out.find("Usage: zvfilter extract DRAWING.dxf --list NAME -o OUT.dxf"),
              std::string::npos);
    EXPECT_NE(run({"--help"}).out.find("  edit DRAWING.dxf -o OUT.dxf"), std::string::npos);
}

}  // namespace
