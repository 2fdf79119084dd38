// The batch tool zvfilter run as a program: its outputs on the sample drawings in each format,
// its exit codes and messages on bad input and bad usage, the named-filter file it finds by
// itself, and its SVG picture looked at as a PNG.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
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

const std::string kTool = std::string(ZV_BIN_DIR) + "/zvfilter";
// The folder names end in a slash so that file names can be appended directly. The bare folder is
// also used as an argument, where a test needs a folder in place of a file.
const std::string kData = std::string(ZV_TEST_DATA_DIR) + "/batch/";
const std::string kSamples = std::string(ZV_SAMPLES_DIR) + "/";
const std::string kDxfData = std::string(ZV_TEST_DATA_DIR) + "/dxf/";

// JSON with the white space between tokens removed, so that layouts compare alike.
std::string compactJson(const std::string& json) {
    // White space is dropped only outside strings, which is why the loop has to know whether it is
    // inside one. The blanks of a value such as "  two  " survive, while the layout between the
    // tokens disappears.
    std::string out;
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            out += c;
            // An escape is copied as a pair, so that the quote in \" does not end the string.
            // Taken singly, it would switch the state too early, and blanks in the rest of the
            // string would be lost.
            if (c == '\\' && i + 1 < json.size()) {
                out += json[++i];
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
            out += c;
        } else if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
            out += c;
        }
    }
    return out;
}

// A newline ends a line and does not begin another one: "A\nB\n" gives two lines and an empty text
// gives none. Empty lines in between are kept. Tests use the size of the result as the number of
// handles or messages.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

class BatchTool : public ToolFolderTest {
protected:
    // Each call starts the tool as a process of its own and hands back its exit code, standard
    // output and standard error separately. The tests depend on that split, since results belong
    // on the first stream and messages on the second.
    RunResult run(const std::vector<std::string>& args,
                  std::map<std::string, std::optional<std::string>> env = {}) {
        return runTool(kTool, args, std::move(env));
    }
};

// --- select ------------------------------------------------------------------------------

struct SelectCase {
    const char* drawing;
    const char* list;
    // The order counts as well as the members, because the test compares the printed text and not
    // a set.
    std::vector<std::string> handles;
};

TEST_F(BatchTool, SelectPrintsTheHandlesThatPassInDrawingOrder) {
    // All cases share one filter file, so a list such as "Circles" is tried on several drawings.
    // The handles differ from drawing to drawing, which is why each pair has its own expectation.
    const std::vector<SelectCase> cases = {
        {"sample.dxf", "Circles", {"93", "94", "AB"}},
        {"sample.dxf", "Big circles", {"93", "AB"}},
        // A point test on group 10 without a type: the circle and the arc of that centre.
        {"sample.dxf", "Centre 5,4", {"93", "95"}},
        {"sample.dxf", "Walls or text", {"90", "91", "96", "97", "A6", "A7", "A8", "AB", "AC"}},
        {"sample.dxf", "Yellow", {"91"}},
        // A missing linetype is BYLAYER.
        {"sample.dxf", "Dashed by layer", {"93", "95", "A3", "A9"}},
        {"sample.dxf", "Tagged", {"A6"}},
        {"sample.dxf", "Steel", {"AB"}},
        {"sample.dxf", "W\xC3\xA4nde", {"AE"}},
        // Model space in the file's order, then paper space.
        {"sample.dxf",
         "Everything",
         {"90", "91", "92", "93", "94", "95", "96", "97", "A3", "A6", "A7", "A8", "A9", "AB", "AC",
          "AE", "AF", "B0"}},
        {"sample_2018.dxf", "Circles", {"94", "95", "AC", "AE"}},
        {"sample_2000.dxf", "Tagged", {"A7"}},
        // A file without handles: the handles the host assigned, in the same form.
        {"sample_r12.dxf", "Circles", {"73", "74"}},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(std::string(c.drawing) + " / " + c.list);
        const RunResult r = run(
            {"select", kSamples + c.drawing, "--filters", kData + "samples.nfl", "--list", c.list});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // A selection that succeeds writes nothing to standard error, not even a note.
        EXPECT_EQ(r.err, "");
        std::string expected;
        // Handles are printed one to a line with a newline after the last one too: 93, 94 and AB
        // give "93\n94\nAB\n".
        for (const std::string& h : c.handles) expected += h + "\n";
        EXPECT_EQ(r.out, expected);
    }
}

TEST_F(BatchTool, SelectPrintsNothingWhenNoObjectPasses) {
    for (const char* format : {"handles", "json"}) {
        SCOPED_TRACE(format);
        const RunResult r = run({"select", kSamples + "sample.dxf", "--filters",
                                 kData + "samples.nfl", "--list", "Nothing", "--format", format});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // An empty selection is a success and not an error. The handle format then has no lines,
        // while the JSON format still has to be a complete document and gives an empty array.
        EXPECT_EQ(compactJson(r.out), std::string(format) == "json" ? "[]" : "");
    }
}

TEST_F(BatchTool, SelectJsonHasTheFourKeysOfEachObject) {
    const RunResult r = run({"select", kSamples + "sample.dxf", "--filters", kData + "samples.nfl",
                             "--list", "Walls or text", "--format", "json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The objects and their order are those the handle format gives for the same list. The
    // comparison covers the whole array, so an extra key, a missing one or a different key order
    // fails as well.
    EXPECT_EQ(compactJson(r.out),
              "[{\"handle\":\"90\",\"type\":\"LINE\",\"layer\":\"Walls\",\"space\":\"model\"},"
              "{\"handle\":\"91\",\"type\":\"LINE\",\"layer\":\"Walls\",\"space\":\"model\"},"
              "{\"handle\":\"96\",\"type\":\"TEXT\",\"layer\":\"Text\",\"space\":\"model\"},"
              "{\"handle\":\"97\",\"type\":\"POLYLINE\",\"layer\":\"Walls\",\"space\":\"model\"},"
              "{\"handle\":\"A6\",\"type\":\"POINT\",\"layer\":\"Walls\",\"space\":\"model\"},"
              "{\"handle\":\"A7\",\"type\":\"LWPOLYLINE\",\"layer\":\"Walls\",\"space\":\"model\"},"
              "{\"handle\":\"A8\",\"type\":\"MTEXT\",\"layer\":\"Text\",\"space\":\"model\"},"
              "{\"handle\":\"AB\",\"type\":\"CIRCLE\",\"layer\":\"Walls\",\"space\":\"model\"},"
              "{\"handle\":\"AC\",\"type\":\"TEXT\",\"layer\":\"Text\",\"space\":\"model\"}]");
}

TEST_F(BatchTool, SelectJsonWritesUtf8AndPaperSpace) {
    const RunResult r = run({"select", kSamples + "sample_2018.dxf", "--filters",
                             kData + "samples.nfl", "--list", "Everything", "--format", "json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string json = compactJson(r.out);
    // The Cyrillic layer as UTF-8 bytes, and the paper-space circle last.
    EXPECT_NE(json.find("{\"handle\":\"AD\",\"type\":\"TEXT\",\"layer\":"
                        "\"\xD0\xA1\xD1\x82\xD0\xB5\xD0\xBD\xD1\x8B\",\"space\":\"model\"}"),
              std::string::npos)
        << json;
    // The closing bracket in the searched text is what pins the circle to the end of the array.
    EXPECT_NE(json.find("{\"handle\":\"AE\",\"type\":\"CIRCLE\",\"layer\":\"0\",\"space\":"
                        "\"paper\"}]"),
              std::string::npos)
        << json;
}

// A drawing whose names and texts hold what JSON and XML must escape (the reader decodes
// \U+0001 into a control character).
TEST_F(BatchTool, SelectEscapesNamesInJsonAndTextsInTheSvg) {
    // A DXF file is a run of line pairs, a group code and then its value: 5 gives the handle, 8
    // the layer and 1 the text. The first layer holds a quote, a backslash and the escaped control
    // character, and the second holds a real tab.
    const std::string dxf =
        "0\nSECTION\n2\nENTITIES\n"
        "0\nLINE\n5\n1A\n8\nq\"b\\s\\U+0001t\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n"
        "0\nPOINT\n5\n1B\n8\ntab\there\n10\n0\n20\n0\n30\n0\n"
        "0\nTEXT\n5\n1C\n8\n0\n10\n0\n20\n2\n30\n0\n40\n0.5\n1\nx\\U+0001<y>&'\n"
        "0\nENDSEC\n0\nEOF\n";
    writeFile(path("odd.dxf"), dxf);
    const RunResult r = run({"select", path("odd.dxf"), "--filters", kData + "samples.nfl",
                             "--list", "Everything", "--format", "json", "--svg", path("odd.svg")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(compactJson(r.out),
              "[{\"handle\":\"1A\",\"type\":\"LINE\",\"layer\":\"q\\\"b\\\\s\\u0001t\","
              "\"space\":\"model\"},"
              "{\"handle\":\"1B\",\"type\":\"POINT\",\"layer\":\"tab\\there\",\"space\":"
              "\"model\"},"
              "{\"handle\":\"1C\",\"type\":\"TEXT\",\"layer\":\"0\",\"space\":\"model\"}]");
    // XML cannot hold the control character: it becomes U+FFFD; the rest is escaped.
    const std::string svg = readFile(path("odd.svg"));
    EXPECT_NE(svg.find(">x\xEF\xBF\xBD&lt;y&gt;&amp;&apos;</tspan>"), std::string::npos) << svg;
    ASSERT_NE(std::string(ZV_CONVERT), "");
    // Rendering the picture checks that the whole file can be parsed, which the search for one
    // piece of text above cannot show.
    const RunResult convert = runProgram(ZV_CONVERT, {path("odd.svg"), path("odd.png")});
    EXPECT_EQ(convert.exitCode, 0) << convert.err;
}

// Both error tests use this type. In the bad-input test the arguments leave out the verb, which
// the loop puts in front; in the bad-usage test they are the complete command line.
struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;  // a part of the message on stderr
};

TEST_F(BatchTool, SelectReportsBadInputWithExitOne) {
    const std::string sample = kSamples + "sample.dxf";
    const std::string lists = kData + "samples.nfl";
    // The first case asks for "circles" while the file has a list named "Circles", so list names
    // are compared with their letter case. The last three cases name lists that can be read from
    // the file but that the host turns down when the selection runs.
    const std::vector<ErrorCase> cases = {
        {"unknown list",
         {sample, "--filters", lists, "--list", "circles"},
         "no list is named \"circles\""},
        {"missing drawing",
         {kData + "nothing.dxf", "--filters", lists, "--list", "Circles"},
         "nothing.dxf"},
        {"truncated drawing",
         {kDxfData + "truncated.dxf", "--filters", lists, "--list", "Circles"},
         "truncated.dxf:"},
        {"not a drawing",
         {kDxfData + "not_dxf.txt", "--filters", lists, "--list", "Circles"},
         "not_dxf.txt"},
        {"missing filter file",
         {sample, "--filters", kData + "nothing.nfl", "--list", "A"},
         "nothing.nfl: no such file"},
        {"folder as filter file",
         {sample, "--filters", kData, "--list", "A"},
         "is a folder, not a file"},
        {"malformed filter file",
         {sample, "--filters", kData + "cut_by_empty_line.nfl", "--list", "A"},
         "cut_by_empty_line.nfl:8: an empty line stands inside a list's value section"},
        // Chains the host rejects: the module's message for the host's ERRNO.
        {"undefined material",
         {sample, "--filters", lists, "--list", "Unknown material"},
         "The list tests something the drawing cannot answer, such as an undefined material. "
         "(ERRNO 66)"},
        {"open group",
         {sample, "--filters", lists, "--list", "Open group"},
         "A grouping operator is opened but never closed. (ERRNO 56)"},
        {"colour out of range",
         {sample, "--filters", lists, "--list", "Colour 300"},
         "The list holds a value that its property cannot take. (ERRNO 67)"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"select"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.exitCode, 1);
        // Nothing may reach standard output when the input is bad, so that a caller never takes
        // part of a selection for a whole one.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // One fault gives exactly one line, which lets a caller tie messages to inputs by counting
        // lines.
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    }
}

// A pipe would make the tool wait for a writer forever: it is refused at once.
TEST_F(BatchTool, PipesAreRefusedWithoutWaiting) {
    // Opening a pipe for reading blocks until someone opens it for writing, and no one does here.
    // The tool therefore has to look at the kind of file before it opens it.
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    // The cases cover each way a file name reaches the tool: as the drawing, as the filter file of
    // a selection, and as the argument of lists and of check.
    const std::vector<std::vector<std::string>> cases = {
        {"select", path("pipe"), "--filters", kData + "samples.nfl", "--list", "Circles"},
        {"select", kSamples + "sample.dxf", "--filters", path("pipe"), "--list", "Circles"},
        {"lists", path("pipe")},
        {"check", path("pipe")},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const RunResult r = run(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "zvfilter: " + path("pipe") + ": is not a regular file\n");
    }
}

// --- usage -------------------------------------------------------------------------------

TEST_F(BatchTool, BadUsageExitsWithTwo) {
    const std::string sample = kSamples + "sample.dxf";
    // The usage has to be checked before any file is read. No case creates the files "a" and "b"
    // or gives a filter file, so a tool that went to the files first could end with 1, the code
    // for bad input, in place of 2.
    const std::vector<ErrorCase> cases = {
        {"no verb", {}, "Usage: zvfilter"},
        {"unknown verb", {"filter"}, "unknown verb 'filter'"},
        {"select without list", {"select", sample}, "select needs --list NAME"},
        {"select without drawing", {"select", "--list", "A"}, "select needs a DRAWING.dxf"},
        {"picture of two drawings",
         {"select", sample, sample, "--list", "A", "--svg", "x.svg"},
         "--svg takes one DRAWING.dxf"},
        {"paper space without a picture",
         {"select", sample, "--list", "A", "--svg-paper-space"},
         "--svg-paper-space needs --svg"},
        {"hidden layers without a picture",
         {"select", sample, "--list", "A", "--svg-hidden-layers"},
         "--svg-hidden-layers needs --svg"},
        {"jobs not a number", {"select", sample, "--list", "A", "--jobs", "two"}, "--jobs must be"},
        {"no jobs", {"select", sample, "--list", "A", "--jobs", "0"}, "--jobs must be"},
        {"explain without handle",
         {"explain", sample, "--list", "A"},
         "a DRAWING.dxf and a HANDLE"},
        {"explain without list", {"explain", sample, "90"}, "explain needs --list NAME"},
        {"bad explain format",
         {"explain", sample, "90", "--list", "A", "--format", "handles"},
         "--format must be text or json"},
        {"bad select format",
         {"select", sample, "--list", "A", "--format", "xml"},
         "--format must be handles, json or jsonl"},
        {"bad lists format", {"lists", "--format", "handles"}, "--format must be text or json"},
        {"unknown option", {"check", "--verbose"}, "unknown option --verbose"},
        {"option without value", {"select", sample, "--list"}, "option --list needs a value"},
        {"option twice", {"select", sample, "--list", "A", "--list", "B"}, "given twice"},
        {"two files", {"check", "a", "b"}, "one FILE at most"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(BatchTool, HelpOfEachVerbGoesToStdout) {
    for (const char* verb : {"select", "explain", "lists", "check"}) {
        SCOPED_TRACE(verb);
        for (const char* flag : {"--help", "-h"}) {
            const RunResult r = run({verb, flag});
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.err, "");
            // Searching backwards from position 0 can only match at the very start, so this asks
            // whether the output begins with the verb's own usage line.
            EXPECT_EQ(r.out.rfind(std::string("Usage: zvfilter ") + verb, 0), 0u) << r.out;
        }
    }
    const RunResult r = run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Exit codes: 0 done, 1 bad input, 2 bad usage"), std::string::npos);
}

// --- the command's own named-filter file --------------------------------------------------

TEST_F(BatchTool, WithoutAFileTheToolReadsTheFileTheCommandFinds) {
    const std::string lists = readFile(kData + "samples.nfl");
    // On the support path, given by option or by the host's variable; else under the root.
    fs::create_directories(m_dir / "support");
    // The two files hold different numbers of lists, 15 on the support path and 8 under the root,
    // so the count that check prints tells which file was read. The list "Tagged" is likewise
    // looked for in the file on the support path.
    writeFile(path("support/zvfilters.txt"), lists);
    fs::create_directories(m_dir / "root" / "Support");
    writeFile(path("root/Support/zvfilters.txt"), readFile(kData + "shapes.nfl"));
    const std::string sample = kSamples + "sample.dxf";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::optional<std::string>> env;
        std::string out;
    };
    // The support path is a list of folders separated by colons. Its first entry in the last case
    // does not exist and has to be passed over, so that the file in the second folder is still
    // found.
    const std::vector<Case> cases = {
        {"support option",
         {"select", sample, "--list", "Tagged", "--support", path("support")},
         {},
         "A6\n"},
        {"support variable",
         {"select", sample, "--list", "Tagged"},
         {{"ZVHOST_SUPPORT", path("support")}},
         "A6\n"},
        {"root folder", {"check"}, {}, "8 lists\n"},
        {"root option", {"check", "--root", m_root}, {}, "8 lists\n"},
        {"check on the support path",
         {"check", "--support", path("missing") + ":" + path("support")},
         {},
         "15 lists\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The environment is given for each case, so the support variable set for one does not
        // carry over to the next.
        const RunResult r = run(c.args, c.env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(BatchTool, ListsOfTheFileTheCommandFindsEqualListsOfThatFile) {
    fs::create_directories(m_dir / "support");
    writeFile(path("support/zvfilters.txt"), readFile(kData + "samples.nfl"));
    for (const char* format : {"text", "json"}) {
        SCOPED_TRACE(format);
        const RunResult found = run({"lists", "--format", format, "--support", path("support")});
        const RunResult named = run({"lists", "--format", format, kData + "samples.nfl"});
        EXPECT_EQ(found.exitCode, 0) << found.err;
        EXPECT_EQ(named.exitCode, 0) << named.err;
        // Without this, two empty outputs would count as equal.
        EXPECT_FALSE(found.out.empty());
        EXPECT_EQ(found.out, named.out);
    }
}

TEST_F(BatchTool, AMissingDefaultFileIsBadInput) {
    for (const char* verb : {"check", "lists"}) {
        SCOPED_TRACE(verb);
        const RunResult r = run({verb});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        // The message names the place under the root folder, so a user learns where the file was
        // expected although no file was named on the command line.
        EXPECT_NE(r.err.find(m_root + "/Support/zvfilters.txt: no such file"), std::string::npos)
            << r.err;
    }
}

// --- lists -------------------------------------------------------------------------------

TEST_F(BatchTool, ListsShowsTheDialogsColumns) {
    const RunResult r = run({"lists", kData + "samples.nfl"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Labels and operators are padded to the widest of their list, with two blanks between
    // columns. In "Big circles", "Object Type" has 11 characters and "Circle Radius" 13, so the
    // first gets two blanks of padding and two of spacing. The width is worked out for each list
    // alone. Lists are separated by an empty line, with none after the last, and a list without
    // items is just its name.
    EXPECT_EQ(r.out,
              "Circles\n"
              "    Object Type  =  Circle\n"
              "\n"
              "Doors layer\n"
              "    Layer  =  Doors\n"
              "\n"
              "Big circles\n"
              "    Object Type    =   Circle\n"
              "    Circle Radius  >=  1.500000\n"
              "\n"
              "Centre 5,4\n"
              "    Circle Center  X  =  5.000000       Y  =  4.000000       Z  *  0.000000\n"
              "\n"
              "Walls or text\n"
              "    ** Begin OR\n"
              "    Layer        =  Walls\n"
              "    Layer        =  Text\n"
              "    ** End OR\n"
              "\n"
              "Yellow\n"
              "    Color  =  Yellow\n"
              "\n"
              "Dashed by layer\n"
              "    Linetype  =  ByLayer\n"
              "    Layer     =  Doors\n"
              "\n"
              "Tagged\n"
              "    Extended Data Application  =  ZVTEST\n"
              "\n"
              "Steel\n"
              "    Material  =  Steel\n"
              "\n"
              "W\xC3\xA4nde\n"
              "    Layer  =  W\xC3\xA4nde\n"
              "\n"
              "Nothing\n"
              "    Layer  =  No such layer\n"
              "\n"
              "Everything\n"
              "\n"
              "Unknown material\n"
              "    Material  =  Gold\n"
              "\n"
              "Open group\n"
              "    ** Begin OR\n"
              "    Layer        =  Walls\n"
              "\n"
              "Colour 300\n"
              "    Color  =  300\n");
}

TEST_F(BatchTool, ListsJsonKeepsBlankRunsAndEmptyColumns) {
    const RunResult r = run({"lists", kData + "odd_names.nfl", "--format", "json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A point item with one operator part: nothing between "Y  " and the two blanks after it.
    EXPECT_EQ(compactJson(r.out),
              "[{\"name\":\"Say \\\"hi\\\"\\\\there\",\"items\":[{\"label\":\"Layer\","
              "\"operator\":\"=\",\"value\":\"a\\\\\\\"b\"}]},"
              "{\"name\":\"\",\"items\":[{\"label\":\"Object Type\",\"operator\":\"=\","
              "\"value\":\"Line\"}]},"
              "{\"name\":\"Tab\\there\",\"items\":[{\"label\":\"Line Start Point\","
              "\"operator\":\"X  !=\",\"value\":\"1.000000       Y    2.000000       Z    "
              "3.000000\"}]},"
              "{\"name\":\"Blanks\",\"items\":[{\"label\":\"Layer\",\"operator\":\"=\","
              "\"value\":\"  two  \"}]}]");

    // The text layout keeps the columns' own blanks: the value's leading and trailing ones.
    const RunResult text = run({"lists", kData + "odd_names.nfl"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The second list has an empty name, so two empty lines follow each other: one separates it
    // from the first list and the other is its name line. In the last list, two of the four blanks
    // before "two" belong to the value.
    EXPECT_EQ(text.out,
              "Say \"hi\"\\there\n    Layer  =  a\\\"b\n\n"
              "\n    Object Type  =  Line\n\n"
              "Tab\there\n    Line Start Point  X  !=  1.000000       Y    2.000000       Z    "
              "3.000000\n\n"
              "Blanks\n    Layer  =    two  \n");

    const RunResult groups = run({"lists", kData + "samples.nfl", "--format", "json"});
    ASSERT_EQ(groups.exitCode, 0) << groups.err;
    // A grouping item's two empty columns are "", never missing; an empty list has no items.
    const std::string json = compactJson(groups.out);
    EXPECT_NE(json.find("{\"name\":\"Walls or text\",\"items\":[{\"label\":\"** Begin OR\","
                        "\"operator\":\"\",\"value\":\"\"},"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"name\":\"Everything\",\"items\":[]}"), std::string::npos) << json;
}

TEST_F(BatchTool, ListsOfAMalformedFilePrintsWhatWasReadBeforeTheFault) {
    struct Case {
        const char* format;
        std::string out;
    };
    // List B keeps the item that was read before the fault, and the JSON array is closed properly,
    // so the output can still be parsed although the exit code is 1. This differs from select,
    // which prints nothing when its filter file is faulty.
    const std::vector<Case> cases = {
        {"text", "A\n    Object Type  =  Line\n\nB\n    Object Type  =  Arc\n"},
        {"json",
         "[{\"name\":\"A\",\"items\":[{\"label\":\"Object Type\",\"operator\":\"=\",\"value\":"
         "\"Line\"}]},{\"name\":\"B\",\"items\":[{\"label\":\"Object Type\",\"operator\":\"=\","
         "\"value\":\"Arc\"}]}]"},
    };
    const std::string file = kData + "operator_before_text.nfl";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const RunResult r = run({"lists", file, "--format", c.format});
        EXPECT_EQ(r.exitCode, 1);
        // In the text format the layout is part of what is tested, so it is compared as it stands.
        // For JSON only the content counts.
        EXPECT_EQ(std::string(c.format) == "json" ? compactJson(r.out) : r.out, c.out);
        EXPECT_EQ(r.err, file +
                             ":9: list \"B\": a relational operator stands before a value that "
                             "is not a number, a point or a colour\n");
    }
}

// --- check -------------------------------------------------------------------------------

TEST_F(BatchTool, CheckTellsWhereAFileBreaks) {
    struct Case {
        const char* file;
        int exitCode;
        const char* out;
        const char* err;  // after "FILE"
    };
    // A note and an error look alike on standard error, so the exit code tells them apart. An
    // empty line between two lists ends the reading with a note and exit code 0, while an empty
    // line within a list's value section is an error with exit code 1, and no count is printed.
    const std::vector<Case> cases = {
        {"samples.nfl", 0, "15 lists\n", ""},
        {"odd_names.nfl", 0, "4 lists\n", ""},
        {"header_only.nfl", 0, "0 lists\n", ""},
        {"empty.nfl", 0, "0 lists\n", ""},
        {"tail_after_empty_line.nfl", 0, "2 lists\n",
         ":10: note: reading stopped at this empty line; the lines after it are not read\n"},
        {"second_line_not_name.nfl", 1, "",
         ":2: the line after the header is not a list's name line (\":ai_lisp|NAME\")\n"},
        {"cut_by_empty_line.nfl", 1, "",
         ":8: an empty line stands inside a list's value section, before its \":ai_str|\" "
         "line\n"},
        // Cut off by the end of the file: the line after the last one.
        {"cut_by_end.nfl", 1, "",
         ":8: the file ends inside a list's value section, before its \":ai_str|\" line\n"},
        {"operator_before_text.nfl", 1, "",
         ":9: list \"B\": a relational operator stands before a value that is not a number, a "
         "point or a colour\n"},
        {"operator_last.nfl", 1, "",
         ":4: list \"A\": a relational operator line without a value line after it\n"},
        {"missing_text_line.nfl", 1, "",
         ":9: list \"A\": the text section has no line for an item whose row its label names\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = kData + c.file;
        const RunResult r = run({"check", file});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        // These messages begin with the file's path and not with the program's name, so they read
        // as path, line and text. A file without remarks leaves standard error empty.
        EXPECT_EQ(r.err, std::string(c.err).empty() ? "" : file + c.err);
    }
}

TEST_F(BatchTool, CheckSaysWhereReadingStopsAfterTheBoundOfRecords) {
    // 64001 empty lists: the reader takes 64000 and stops at the name line of the next.
    std::string text = ";; zvfilter named filter lists\r\n";
    for (int i = 0; i <= 64000; ++i) {
        const std::string name = "L" + std::to_string(i);
        text += ":ai_lisp|" + name + "\r\n:ai_str|" + name + "\r\n";
    }
    writeFile(path("many.nfl"), text);
    const RunResult r = run({"check", path("many.nfl")});
    // Reaching the bound is not an error: the lists read so far count, and the note tells where
    // the reading ended.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "64000 lists\n");
    EXPECT_EQ(r.err, path("many.nfl") +
                         ":128002: note: reading stopped after 64000 lists; this line and the "
                         "lines after it are not read\n");
}

TEST_F(BatchTool, CheckOfAFileThatCannotBeReadIsBadInput) {
    fs::create_directories(m_dir / "folder.nfl");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {path("missing.nfl"), ": no such file"},
        {path("folder.nfl"), ": is a folder, not a file"},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file);
        const RunResult r = run({"check", file});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        // Here no line of the file is to blame, so the message starts with the program's name and
        // gives no line number.
        EXPECT_EQ(r.err, "zvfilter: " + file + message + "\n");
    }
}

// --- the picture ---------------------------------------------------------------------------

// The groups of the picture: handle, type and whether drawn highlighted, and their content.
struct PictureGroup {
    std::string handle, type, content;
    // True when the group's stroke is the highlight colour. A group with any other colour counts
    // as dimmed.
    bool highlighted = false;
};

// Takes the picture apart by text search and not with an XML parser. An object's content runs to
// the next closing group tag, so this holds only as long as the group of an object contains no
// group of its own.
std::vector<PictureGroup> pictureGroups(const std::string& svg) {
    std::vector<PictureGroup> groups;
    // The pattern fixes the order of the attributes and upper-case hexadecimal digits. If the tool
    // wrote them in another way, no group would be found and the tests would report missing
    // objects.
    const std::regex open(
        "<g data-handle=\"([0-9A-F]+)\" data-type=\"([A-Z0-9_]+)\" stroke=\"(#[0-9A-F]{6})\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), open); it != std::sregex_iterator();
         ++it) {
        PictureGroup g;
        g.handle = (*it)[1];
        g.type = (*it)[2];
        g.highlighted = (*it)[3] == "#D62728";
        // The match ends inside the opening tag, after the stroke. The search for the bracket
        // skips the attributes that may follow, so the content starts right behind the tag, with
        // the newline if there is one.
        const size_t start = svg.find('>', static_cast<size_t>(it->position())) + 1;
        g.content = svg.substr(start, svg.find("</g>", start) - start);
        groups.push_back(g);
    }
    return groups;
}

int attribute(const std::string& svg, const std::string& name) {
    std::smatch m;
    // Excluding the closing bracket keeps the search within the svg tag, and the blank before the
    // name keeps "width" from matching the end of a longer attribute name. Only whole numbers
    // match; anything else gives -1.
    const std::regex re("<svg[^>]* " + name + "=\"([0-9]+)\"");
    return std::regex_search(svg, m, re) ? std::stoi(m[1]) : -1;
}

// The picture of the sample with the doors highlighted, rendered by a Debian tool: the PNG has
// the picture's size and both colours.
TEST_F(BatchTool, SvgRendersWithHighlightedAndDimmedColours) {
    const std::string svg = path("doors.svg"), png = path("doors.png");
    const RunResult r = run({"select", kSamples + "sample.dxf", "--filters", kData + "samples.nfl",
                             "--list", "Doors layer", "--svg", svg});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "93\n95\nA3\nA9\n");
    const std::string picture = readFile(svg);
    const int width = attribute(picture, "width"), height = attribute(picture, "height");
    // This also catches the -1 that attribute() returns when the picture has no such attribute.
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 100);

    ASSERT_NE(std::string(ZV_CONVERT), "") << "ImageMagick's convert is not installed";
    const RunResult convert = runProgram(ZV_CONVERT, {svg, png});
    ASSERT_EQ(convert.exitCode, 0)
        << convert.err << "(ImageMagick reads SVG through rsvg-convert, Debian's librsvg2-bin)";
    // The converter is asked to write the size of the PNG to its standard output, where it is
    // compared with the size the SVG declares.
    const RunResult size = runProgram(ZV_CONVERT, {png, "-format", "%w %h", "info:-"});
    ASSERT_EQ(size.exitCode, 0) << size.err;
    EXPECT_EQ(size.out, std::to_string(width) + " " + std::to_string(height));
    // The histogram lists the exact colours of the pixels. Pixels at the edge of a line may be
    // blended with the background, so each search needs at least one pixel that a line covers
    // fully.
    const RunResult histogram = runProgram(ZV_CONVERT, {png, "-format", "%c", "histogram:info:-"});
    ASSERT_EQ(histogram.exitCode, 0) << histogram.err;
    EXPECT_NE(histogram.out.find("#D62728"), std::string::npos) << "no highlighted pixels";
    EXPECT_NE(histogram.out.find("#A0A0A0"), std::string::npos) << "no dimmed pixels";
    EXPECT_NE(histogram.out.find("#FFFFFF"), std::string::npos) << "no background";
}

// One list per layer of the fixture drawing, one kind of object on each: the kind is drawn,
// highlighted, and every other object dimmed.
TEST_F(BatchTool, SvgDrawsEachKindOfObject) {
    struct Case {
        const char* list;
        std::vector<std::string> handles;
        const char* type;
        // Most shapes are searched for anywhere in the group's content. The one for the hatch is
        // anchored at both ends, so its five paths have to be all there is.
        std::regex shape;  // what the highlighted group must hold
    };
    // Patterns of the path commands as the picture writes them: a point, a line, an arc.
    const std::string p = "-?[0-9.]+ -?[0-9.]+";
    const std::string line = " L" + p;
    // An SVG arc command has five numbers before its end point: two radii, a rotation and two
    // flags. The pattern leaves their values open and checks only that an arc was written.
    const std::string arc = " A(?:-?[0-9.]+ ){5}" + p;
    const std::vector<Case> cases = {
        // The bulge between the second and third vertex is a half circle: an arc command.
        {"Poly", {"37"}, "LWPOLYLINE", std::regex("<path d=\"M" + p + line + arc + "\"/>")},
        // Splines as curves: many points, not their four defining points.
        {"Spline",
         {"38", "39"},
         "SPLINE",
         std::regex("<path d=\"M" + p + "(?:" + line + "){20,}\"/>")},
        // Line, arc and line edges and a closed polyline boundary.
        {"Hatch",
         {"3A"},
         "HATCH",
         std::regex("^\n<path d=\"M" + p + line + "\"/>\n<path d=\"M" + p + arc +
                    "\"/>\n<path d=\"M" + p + line + "\"/>\n<path d=\"M" + p + line +
                    "\"/>\n<path d=\"M" + p + "(?:" + line + "){3}\"/>\n$")},
        {"Ellipse", {"3B"}, "ELLIPSE", std::regex("<path d=\"M" + p + arc + "\"/>")},
        {"Point", {"3C"}, "POINT", std::regex("<circle [^>]*fill=\"#D62728\"")},
        // The nested block: its line, the inner block's circle (two arcs) and the attribute.
        {"Insert",
         {"48"},
         "INSERT",
         std::regex("<path d=\"M" + p + line + "\"/>\n<path d=\"M" + p + arc + arc +
                    " Z\"/>\n<text[^>]*><tspan[^>]*>oak</tspan></text>")},
        // The text, escaped as XML requires.
        {"Text", {"4B"}, "TEXT", std::regex(">&lt;a &amp; &quot;b&quot;&gt;</tspan>")},
        {"Paper", {"4C"}, "CIRCLE", std::regex("<path d=\"M" + p + arc + arc + " Z\"/>")},
    };
    // Whichever list is selected, the picture has to hold all nine objects. The selection changes
    // only which of them are highlighted.
    const std::set<std::string> all = {"37", "38", "39", "3A", "3B", "3C", "48", "4B", "4C"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const std::string svg = path(std::string(c.list) + ".svg");
        // Paper space asked for: the paper-space circle is one of the kinds.
        const RunResult r = run({"select", kData + "shapes.dxf", "--filters", kData + "shapes.nfl",
                                 "--list", c.list, "--svg", svg, "--svg-paper-space"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string expected;
        for (const std::string& h : c.handles) expected += h + "\n";
        EXPECT_EQ(r.out, expected);

        const std::vector<PictureGroup> groups = pictureGroups(readFile(svg));
        std::set<std::string> drawn;
        for (const PictureGroup& g : groups) {
            drawn.insert(g.handle);
            // The comparison works in both directions: a selected object that is dimmed fails, and
            // so does a highlighted one that was not selected. Type and shape are then checked for
            // the selected objects alone.
            const bool wanted =
                std::find(c.handles.begin(), c.handles.end(), g.handle) != c.handles.end();
            EXPECT_EQ(g.highlighted, wanted) << g.handle;
            if (!wanted) continue;
            EXPECT_EQ(g.type, c.type);
            EXPECT_TRUE(std::regex_search(g.content, c.shape)) << g.content;
        }
        // Comparing the sets finds objects missing from the picture, for which the loop above
        // would never have run.
        EXPECT_EQ(drawn, all);
        // The picture is well-formed: the renderer reads it.
        const RunResult convert = runProgram(ZV_CONVERT, {svg, path(std::string(c.list) + ".png")});
        EXPECT_EQ(convert.exitCode, 0) << convert.err;
    }
}

// Block references nested eight deep, ten of each in each block (10^8 circles), and a block
// that holds a reference to itself: the picture stops at its bound and the tool ends.
TEST_F(BatchTool, SvgOfEndlesslyRepeatedBlocksEnds) {
    std::string dxf = "0\nSECTION\n2\nBLOCKS\n";
    // Appends a block definition to the text. The contents go between the block's header and its
    // end, so they must be complete entities that end in a newline.
    auto block = [&dxf](const std::string& name, const std::string& contents) {
        dxf += "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n30\n0\n3\n" + name + "\n" +
               contents + "0\nENDBLK\n8\n0\n";
    };
    // The handle is optional. References inside blocks go without one, while the two in the
    // drawing itself get one so that their groups can be found in the picture.
    auto insert = [](const std::string& name, int x, const std::string& handle = "") {
        return "0\nINSERT\n" + (handle.empty() ? "" : "5\n" + handle + "\n") + "8\n0\n2\n" + name +
               "\n10\n" + std::to_string(x) + "\n20\n0\n30\n0\n";
    };
    // Blocks B0 to B7 each hold ten references to the next block and B8 holds a single circle. One
    // reference to B0 thus stands for ten to the eighth power circles, although the file itself
    // has only some eighty references in its blocks.
    for (int level = 0; level < 8; ++level) {
        std::string contents;
        for (int i = 0; i < 10; ++i) contents += insert("B" + std::to_string(level + 1), i);
        block("B" + std::to_string(level), contents);
    }
    block("B8", "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n30\n0\n40\n0.25\n");
    // The block refers to itself before it draws its line. Following that reference would never
    // end, so the line is reached only if the reference is not followed.
    block("SELF", insert("SELF", 1) + "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n");
    // SELF stands before B0 in the file, which gives the printed order 1B, 1A.
    dxf += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + insert("SELF", 0, "1B") +
           insert("B0", 0, "1A") + "0\nENDSEC\n0\nEOF\n";
    writeFile(path("nested.dxf"), dxf);

    const RunResult r = run({"select", path("nested.dxf"), "--filters", kData + "samples.nfl",
                             "--list", "Everything", "--svg", path("nested.svg")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1B\n1A\n");
    // Leaving shapes out of the picture is reported as a note with exit code 0, since the
    // selection itself is complete.
    EXPECT_EQ(r.err, "zvfilter: " + path("nested.svg") +
                         ": note: the picture holds at most 250000 shapes; the rest of the "
                         "drawing is left out of it\n");
    // The self-referencing block is drawn once: its line alone in the group of 1B.
    const std::string svg = readFile(path("nested.svg"));
    const size_t self = svg.find("<g data-handle=\"1B\"");
    ASSERT_NE(self, std::string::npos);
    const size_t start = svg.find('>', self) + 1;
    // regex_match needs the whole content to fit, so a second copy of the line from a repeated
    // reference would fail here.
    EXPECT_TRUE(std::regex_match(svg.substr(start, svg.find("</g>", start) - start),
                                 std::regex("\n<path d=\"M[-0-9. ]+ L[-0-9. ]+\"/>\n")));
    EXPECT_NE(svg.find("<g data-handle=\"1A\""), std::string::npos);
}

// Every object of each sample has its group in the picture when both spaces and every layer
// are asked for, and the renderer reads it.
TEST_F(BatchTool, SvgOfEverySampleHoldsEveryObject) {
    for (const char* sample :
         {"sample.dxf", "sample_2000.dxf", "sample_2018.dxf", "sample_r12.dxf"}) {
        SCOPED_TRACE(sample);
        const std::string svg = path(std::string(sample) + ".svg");
        const RunResult r =
            run({"select", kSamples + sample, "--filters", kData + "samples.nfl", "--list",
                 "Everything", "--svg", svg, "--svg-paper-space", "--svg-hidden-layers"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> handles;
        for (const PictureGroup& g : pictureGroups(readFile(svg))) {
            // The list "Everything" selects each object, so no group may be dimmed.
            EXPECT_TRUE(g.highlighted) << g.handle;
            handles.push_back(g.handle);
        }
        std::vector<std::string> printed = lines(r.out);
        // The order within the picture is not under test, so both sides are sorted. They stay
        // vectors and do not become sets, so that an object drawn twice is noticed.
        std::sort(printed.begin(), printed.end());
        std::sort(handles.begin(), handles.end());
        EXPECT_EQ(handles, printed);
        const RunResult convert = runProgram(ZV_CONVERT, {svg, svg + ".png"});
        EXPECT_EQ(convert.exitCode, 0) << convert.err;
    }
}

// By default the picture shows what the window shows: model space, without the objects on
// the layer that is off (92 on Hidden) and the frozen one (94 on Frozen), although the list
// selects and prints them; each option brings its kind back, and paper space (AF, B0) comes
// as a second panel that widens the picture.
TEST_F(BatchTool, SvgFollowsTheWindowUnlessAskedForMore) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::set<std::string> left;  // the selected objects not drawn
    };
    const std::set<std::string> hidden = {"92", "94"}, paper = {"AF", "B0"};
    std::set<std::string> both = hidden;
    both.insert(paper.begin(), paper.end());
    // Each case names what must be missing from the picture. The options work independently, so
    // either one alone brings back its own objects and leaves the others out.
    const std::vector<Case> cases = {
        {"the window's rules", {}, both},
        {"paper space", {"--svg-paper-space"}, hidden},
        {"hidden layers", {"--svg-hidden-layers"}, paper},
        {"everything", {"--svg-hidden-layers", "--svg-paper-space"}, {}},
    };
    std::vector<std::string> selected;
    std::map<std::string, int> widths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string svg = path(std::string(c.name) + ".svg");
        std::vector<std::string> args = {"select",    kSamples + "sample.dxf",
                                         "--filters", kData + "samples.nfl",
                                         "--list",    "Everything",
                                         "--svg",     svg};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // What is printed does not depend on the picture.
        if (selected.empty()) selected = lines(r.out);
        // The first case fills the selection and the later ones are compared with it, so an option
        // for the picture that changed the printed handles would fail.
        EXPECT_EQ(lines(r.out), selected);
        // The four handles have to be among the printed ones. Otherwise their absence from the
        // picture could come from the selection and not from the rules for the picture.
        for (const std::string& h : both) {
            EXPECT_NE(std::find(selected.begin(), selected.end(), h), selected.end()) << h;
        }

        std::set<std::string> expected(selected.begin(), selected.end()), drawn;
        for (const std::string& h : c.left) expected.erase(h);
        const std::string picture = readFile(svg);
        for (const PictureGroup& g : pictureGroups(picture)) {
            EXPECT_TRUE(g.highlighted) << g.handle;
            drawn.insert(g.handle);
        }
        EXPECT_EQ(drawn, expected);

        widths[c.name] = attribute(picture, "width");
        const RunResult convert = runProgram(ZV_CONVERT, {svg, svg + ".png"});
        EXPECT_EQ(convert.exitCode, 0) << convert.err;
    }
    // Both comparisons set a picture with paper space against one without it, while the hidden
    // layers are treated alike on both sides. The added width is therefore that of the second
    // panel.
    EXPECT_GT(widths["paper space"], widths["the window's rules"]);
    EXPECT_GT(widths["everything"], widths["hidden layers"]);
}

TEST_F(BatchTool, SvgThatCannotBeWrittenLeavesNoFileAndPrintsNothing) {
    const std::string svg = path("no/such/folder/out.svg");
    const RunResult r = run({"select", kSamples + "sample.dxf", "--filters", kData + "samples.nfl",
                             "--list", "Circles", "--svg", svg});
    EXPECT_EQ(r.exitCode, 1);
    // Although the selection itself succeeded, no handle is printed. The picture has to be written
    // before the output, or a failed run would leave results behind.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(svg + ": cannot be written"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(svg));

    // An existing picture is replaced whole; no temporary file stays beside it.
    writeFile(path("old.svg"), "old");
    const RunResult again =
        run({"select", kSamples + "sample.dxf", "--filters", kData + "samples.nfl", "--list",
             "Circles", "--svg", path("old.svg")});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // The old content was a bare word, so a file that begins with the XML declaration has been
    // replaced and not appended to.
    EXPECT_EQ(readFile(path("old.svg")).rfind("<?xml", 0), 0u);
    // Only regular files directly in the test's folder are counted, and folders are passed over.
    // The one that may be left is old.svg, so a temporary file from either run would be found.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        if (entry.is_regular_file()) ++files;
    }
    EXPECT_EQ(files, 1u);
}

// --- explain -----------------------------------------------------------------------------

struct ExplainCase {
    const char* list;
    const char* handle;
    const char* expected;
};

TEST_F(BatchTool, ExplainShowsEachItemWithTheObjectsValueEachGroupsResultAndTheVerdict) {
    // Each level of nesting is indented by two more blanks, and a group's result stands on its
    // Begin line, before its operands. Items outside any group must all pass: "Defaults" fails for
    // object 93 because its thickness test fails, although its two other tests pass. A radius of
    // exactly 1.5 passes the test for 1.500000 or more.
    const std::vector<ExplainCase> cases = {
        // Nested AND, XOR and NOT inside an OR: each group's result, its operands below it.
        {"Nested", "93",
         "Object 93 (CIRCLE on layer Doors)\n"
         "  ** Begin OR: passes\n"
         "    ** Begin AND: passes\n"
         "      Object Type = Circle: the object's type is CIRCLE: passes\n"
         "      Circle Radius >= 1.500000: the object's group 40 is 1.5: passes\n"
         "    ** End AND\n"
         "    ** Begin XOR: fails\n"
         "      Layer = Walls: the object's layer is Doors: fails\n"
         "      Color = Red: the object has no colour; its default 256 is compared: fails\n"
         "    ** End XOR\n"
         "    ** Begin NOT: fails\n"
         "      Layer = Doors: the object's layer is Doors: passes\n"
         "    ** End NOT\n"
         "  ** End OR\n"
         "  Verdict: passes\n"},
        // Both XOR operands pass, so the XOR fails; the NOT of a failing test passes.
        {"Nested", "91",
         "Object 91 (LINE on layer Walls)\n"
         "  ** Begin OR: passes\n"
         "    ** Begin AND: fails\n"
         "      Object Type = Circle: the object's type is LINE: fails\n"
         "      Circle Radius >= 1.500000: the object has no group 40: fails\n"
         "    ** End AND\n"
         "    ** Begin XOR: passes\n"
         "      Layer = Walls: the object's layer is Walls: passes\n"
         "      Color = Red: the object's colour is 2: fails\n"
         "    ** End XOR\n"
         "    ** Begin NOT: passes\n"
         "      Layer = Doors: the object's layer is Walls: fails\n"
         "    ** End NOT\n"
         "  ** End OR\n"
         "  Verdict: passes\n"},
        // Absent groups: the defaults the host compares.
        {"Defaults", "93",
         "Object 93 (CIRCLE on layer Doors)\n"
         "  Thickness > 0.500000: the object has no thickness; its default 0 is compared: fails\n"
         "  Linetype Scale = 1.000000: the object has no linetype scale; its default 1 is "
         "compared: passes\n"
         "  Linetype = ByLayer: the object has no linetype; its default BYLAYER is compared: "
         "passes\n"
         "  Verdict: fails\n"},
        {"Defaults", "92",
         "Object 92 (LINE on layer Hidden)\n"
         "  Thickness > 0.500000: the object has no thickness; its default 0 is compared: fails\n"
         "  Linetype Scale = 1.000000: the object's linetype scale is 0.5: fails\n"
         "  Linetype = ByLayer: the object's linetype is DASHED: fails\n"
         "  Verdict: fails\n"},
        // One operator per axis: X > 1 and Y < 5 hold for (2,2,1.25), the Z operator is "*".
        {"Per axis", "94",
         "Object 94 (CIRCLE on layer Frozen)\n"
         "  Arc X > 1.000000 Y < 5.000000 Z * 0.000000: the object's group 10 is 2,2,1.25: "
         "passes\n"
         "  Verdict: passes\n"},
        {"Per axis", "92",
         "Object 92 (LINE on layer Hidden)\n"
         "  Arc X > 1.000000 Y < 5.000000 Z * 0.000000: the object's group 10 is 0,8,0: fails\n"
         "  Verdict: fails\n"},
        // Extended data: the applications the object carries, or none.
        {"Untagged", "A6",
         "Object A6 (POINT on layer Walls)\n"
         "  ** Begin NOT: fails\n"
         "    Extended Data Application = ZVTEST: the object's extended data is ZVTEST: passes\n"
         "  ** End NOT\n"
         "  Verdict: fails\n"},
        {"Untagged", "90",
         "Object 90 (LINE on layer Walls)\n"
         "  ** Begin NOT: passes\n"
         "    Extended Data Application = ZVTEST: the object has no extended data: fails\n"
         "  ** End NOT\n"
         "  Verdict: passes\n"},
    };
    for (const ExplainCase& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.handle);
        const RunResult r = run({"explain", kSamples + "sample.dxf", "--filters",
                                 kData + "explain.nfl", "--list", c.list, c.handle});
        // The exit code tells whether the explanation could be given and not how it came out, so
        // it is 0 for objects that fail their list too.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.expected);
    }
}

TEST_F(BatchTool, ExplainJsonHoldsEachItemsKindDepthValuesDefaultAndResult) {
    const RunResult r = run({"explain", kSamples + "sample.dxf", "--filters", kData + "explain.nfl",
                             "--list", "Untagged", "90", "a6", "--format", "json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The handle was asked for as "a6" and comes back as A6, so its letter case does not matter on
    // input. A Begin item carries the group's result and an End item has none. An object without
    // extended data has an empty array of values, and the default is null because there is nothing
    // to compare in its place.
    EXPECT_EQ(compactJson(r.out),
              "[{\"handle\":\"90\",\"type\":\"LINE\",\"layer\":\"Walls\",\"passes\":true,"
              "\"items\":["
              "{\"kind\":\"begin\",\"depth\":1,\"label\":\"** Begin NOT\",\"operator\":\"\","
              "\"value\":\"\",\"result\":true},"
              "{\"kind\":\"test\",\"depth\":2,\"label\":\"Extended Data Application\","
              "\"operator\":\"=\",\"value\":\"ZVTEST\",\"group\":-3,\"values\":[],"
              "\"default\":null,\"result\":false},"
              "{\"kind\":\"end\",\"depth\":1,\"label\":\"** End NOT\",\"operator\":\"\","
              "\"value\":\"\"}]},"
              "{\"handle\":\"A6\",\"type\":\"POINT\",\"layer\":\"Walls\",\"passes\":false,"
              "\"items\":["
              "{\"kind\":\"begin\",\"depth\":1,\"label\":\"** Begin NOT\",\"operator\":\"\","
              "\"value\":\"\",\"result\":false},"
              "{\"kind\":\"test\",\"depth\":2,\"label\":\"Extended Data Application\","
              "\"operator\":\"=\",\"value\":\"ZVTEST\",\"group\":-3,\"values\":[\"ZVTEST\"],"
              "\"default\":null,\"result\":true},"
              "{\"kind\":\"end\",\"depth\":1,\"label\":\"** End NOT\",\"operator\":\"\","
              "\"value\":\"\"}]}]");
    const RunResult defaults =
        run({"explain", kSamples + "sample.dxf", "--filters", kData + "explain.nfl", "--list",
             "Defaults", "90", "--format", "json"});
    // Where a default does exist, the array of values stays empty and the default is given as
    // text. This keeps a value the object has apart from one that was assumed for it.
    EXPECT_NE(compactJson(defaults.out)
                  .find("\"group\":39,\"values\":[],\"default\":\"0\",\"result\":false"),
              std::string::npos)
        << defaults.out;
}

TEST_F(BatchTool, ExplainReportsHandlesItCannotExplainAndExplainsTheOthers) {
    // Three of the four handles cannot be explained, each for its own reason: FFFF belongs to no
    // object, "zz" is not hexadecimal, and 5 belongs to an object outside model and paper space.
    const RunResult r = run({"explain", kSamples + "sample.dxf", "--filters", kData + "samples.nfl",
                             "--list", "Circles", "FFFF", "93", "zz", "5"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              "Object 93 (CIRCLE on layer Doors)\n"
              "  Object Type = Circle: the object's type is CIRCLE: passes\n"
              "  Verdict: passes\n");
    const std::string drawing = kSamples + "sample.dxf";
    // The messages come in the order the handles were given, and the handle that can be explained
    // is not held up by the ones before it.
    EXPECT_EQ(r.err, "zvfilter: " + drawing + ": no object has the handle FFFF\n" + "zvfilter: " +
                         drawing + ": \"zz\" is not a handle (hexadecimal digits)\n" +
                         "zvfilter: " + drawing +
                         ": object 5 is not an object of model or paper space (a selection "
                         "never takes it)\n");
    // A list the host rejects is explained no more than it is selected.
    const RunResult rejected =
        run({"explain", drawing, "--filters", kData + "samples.nfl", "--list", "Open group", "93"});
    // The list is turned down as a whole, so there is no explanation even for a handle that
    // exists.
    EXPECT_EQ(rejected.exitCode, 1);
    EXPECT_EQ(rejected.out, "");
    EXPECT_NE(rejected.err.find("A grouping operator is opened but never closed. (ERRNO 56)"),
              std::string::npos)
        << rejected.err;
}

// The names of the lists of a named-filter file, as `lists --format json` gives them.
std::vector<std::string> listNames(const RunResult& lists) {
    std::vector<std::string> names;
    // This reads the tool's own layout, with a blank after each colon, so it must be given the raw
    // output and not the compacted one. An escape is matched as a pair, so an escaped quote does
    // not end the name. The names are returned with their escapes still in them.
    const std::regex name("\\{\"name\": \"((?:[^\"\\\\]|\\\\.)*)\", \"items\"");
    for (std::sregex_iterator it(lists.out.begin(), lists.out.end(), name), end; it != end; ++it)
        names.push_back((*it)[1]);
    return names;
}

// The explanation's verdict is the selection's: for every object of every drawing and every
// list of the test files, explain passes exactly the objects select prints.
TEST_F(BatchTool, ExplainVerdictEqualsSelectForEveryObjectAndList) {
    std::vector<std::string> drawings;
    for (const char* name : {"sample.dxf", "sample_2000.dxf", "sample_2018.dxf", "sample_r12.dxf"})
        drawings.push_back(kSamples + name);
    drawings.push_back(kData + "shapes.dxf");
    size_t explained = 0;
    for (const char* file : {"samples.nfl", "explain.nfl", "shapes.nfl", "odd_names.nfl"}) {
        const std::string filters = kData + file;
        const RunResult lists = run({"lists", filters, "--format", "json"});
        ASSERT_EQ(lists.exitCode, 0) << lists.err;
        const std::vector<std::string> names = listNames(lists);
        ASSERT_FALSE(names.empty()) << file;
        for (const std::string& drawing : drawings) {
            // The list "Everything" supplies the handles of all objects that a selection can reach
            // in this drawing. It always comes from samples.nfl, whatever filter file is under
            // test.
            const RunResult all = run(
                {"select", drawing, "--filters", kData + "samples.nfl", "--list", "Everything"});
            ASSERT_EQ(all.exitCode, 0) << all.err;
            const std::vector<std::string> handles = lines(all.out);
            for (const std::string& jsonName : names) {
                // The names are JSON text; those with escapes are the odd names, unescaped here.
                std::string list;
                for (size_t i = 0; i < jsonName.size(); ++i) {
                    if (jsonName[i] == '\\' && i + 1 < jsonName.size()) {
                        const char e = jsonName[++i];
                        list += e == 't' ? '\t' : e;
                    } else {
                        list += jsonName[i];
                    }
                }
                SCOPED_TRACE(drawing + " / " + file + " / " + list);
                const RunResult selected =
                    run({"select", drawing, "--filters", filters, "--list", list});
                std::vector<std::string> args{"explain", drawing, "--filters", filters,
                                              "--list",  list,    "--format",  "json"};
                // All handles go into one call, so each list costs one selection and one
                // explanation per drawing and not a run per object.
                args.insert(args.end(), handles.begin(), handles.end());
                const RunResult why = run(args);
                // A list the host rejects has to fail in both verbs. The comparison stands before
                // the jump to the next list, so that rejected lists are checked as well.
                EXPECT_EQ(why.exitCode, selected.exitCode) << why.err << selected.err;
                if (selected.exitCode != 0) continue;  // a list the host rejects
                std::vector<std::string> passing;
                // The pattern counts on each object having its handle and its verdict on one line.
                // It does not cross a newline, so a handle cannot be paired with the verdict of
                // another object.
                const std::regex verdict(
                    "\\{\"handle\": \"([0-9A-F]+)\"[^\\n]*\"passes\": (true|false)");
                size_t seen = 0;
                for (std::sregex_iterator it(why.out.begin(), why.out.end(), verdict), end;
                     it != end; ++it, ++seen) {
                    if ((*it)[2] == "true") passing.push_back((*it)[1]);
                }
                // Each handle asked for must have a verdict. Without this count, an object missing
                // from the explanation would look like one that fails.
                EXPECT_EQ(seen, handles.size());
                // The order is compared too: the explanation keeps the order of the handles given,
                // which is the drawing order that select prints.
                EXPECT_EQ(passing, lines(selected.out));
                explained += seen;
            }
        }
    }
    // If the host rejected every list, the loops would end without having compared a single
    // verdict. The total rules that out.
    EXPECT_GT(explained, 0u);
}

// --- many drawings -------------------------------------------------------------------------

TEST_F(BatchTool, SelectOfManyDrawingsEqualsOneSelectPerDrawing) {
    const std::string filters = kData + "samples.nfl";
    std::vector<std::string> drawings;
    for (const char* name : {"sample.dxf", "sample_2000.dxf", "sample_2018.dxf", "sample_r12.dxf"})
        drawings.push_back(kSamples + name);
    for (const char* list : {"Circles", "Walls or text", "Nothing", "Everything"}) {
        SCOPED_TRACE(list);
        // The expected outputs are put together from runs on one drawing each, so the test states
        // what a run on many drawings must equal without fixing any handle.
        std::string handles, json, summary, jsonSummary;
        for (const std::string& d : drawings) {
            const RunResult one = run({"select", d, "--filters", filters, "--list", list});
            ASSERT_EQ(one.exitCode, 0) << one.err;
            // With several drawings each handle is preceded by its drawing's path and a tab, since
            // handles repeat from one drawing to the next.
            for (const std::string& h : lines(one.out)) handles += d + "\t" + h + "\n";
            const RunResult oneJson =
                run({"select", d, "--filters", filters, "--list", list, "--format", "json"});
            const size_t count = lines(one.out).size();
            // The objects are the very array that the drawing alone gives in JSON, with the path
            // and the number of objects in front.
            const std::string line = "{\"path\":\"" + d + "\",\"count\":" + std::to_string(count) +
                                     ",\"objects\":" + compactJson(oneJson.out) + "}";
            // The lines are joined without a separator, because compactJson also removes the
            // newlines between the objects of the tool's output.
            json += line;
            // The line of one drawing alone, for merging the results of many runs.
            const RunResult jsonl =
                run({"select", d, "--filters", filters, "--list", list, "--format", "jsonl"});
            EXPECT_EQ(jsonl.exitCode, 0) << jsonl.err;
            EXPECT_EQ(lines(jsonl.out).size(), 1u);
            EXPECT_EQ(compactJson(jsonl.out), line);
            // A drawing in which nothing passes still has its summary line, with the count 0,
            // although it adds no line to the list of handles.
            summary += d + "\t" + std::to_string(count) + "\n";
            jsonSummary += "{\"path\":\"" + d + "\",\"count\":" + std::to_string(count) + "}";
        }
        // One job works through the drawings in turn. Three jobs for four drawings make them
        // overlap, and the output must be the same in both cases.
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(std::string("--jobs ") + jobs);
            std::vector<std::string> args{"select"};
            args.insert(args.end(), drawings.begin(), drawings.end());
            args.insert(args.end(), {"--filters", filters, "--list", list, "--jobs", jobs});
            const RunResult h = run(args);
            EXPECT_EQ(h.exitCode, 0) << h.err;
            EXPECT_EQ(h.err, "");  // no progress line on a pipe
            EXPECT_EQ(h.out, handles);
            std::vector<std::string> jsonArgs = args;
            jsonArgs.insert(jsonArgs.end(), {"--format", "json"});
            const RunResult j = run(jsonArgs);
            EXPECT_EQ(j.exitCode, 0) << j.err;
            // One object per drawing per line.
            EXPECT_EQ(lines(j.out).size(), drawings.size());
            EXPECT_EQ(compactJson(j.out), json);
            std::vector<std::string> summaryArgs = args;
            summaryArgs.push_back("--summary");
            EXPECT_EQ(run(summaryArgs).out, summary);
            jsonArgs.push_back("--summary");
            EXPECT_EQ(compactJson(run(jsonArgs).out), jsonSummary);
        }
    }
}

TEST_F(BatchTool, ADrawingThatCannotBeReadIsReportedAndTheOthersGoOn) {
    const std::string filters = kData + "samples.nfl";
    const std::string good = kSamples + "sample.dxf";
    const std::string r12 = kSamples + "sample_r12.dxf";
    const std::string truncated = kDxfData + "truncated.dxf";
    const std::string missing = path("missing.dxf");
    // The good drawing is named twice and the unreadable ones stand between the others, so the
    // test also shows that a repeated drawing is selected again and not merged with the first.
    const RunResult r = run({"select", good, truncated, r12, missing, good, "--filters", filters,
                             "--list", "Circles", "--jobs", "2"});
    EXPECT_EQ(r.exitCode, 1);
    // The readable drawings keep their order, and the ones that failed leave no line in the
    // output. Only the exit code and the messages tell of them.
    EXPECT_EQ(r.out, good + "\t93\n" + good + "\t94\n" + good + "\tAB\n" + r12 + "\t73\n" + r12 +
                         "\t74\n" + good + "\t93\n" + good + "\t94\n" + good + "\tAB\n");
    const std::vector<std::string> errors = lines(r.err);
    ASSERT_EQ(errors.size(), 2u) << r.err;
    // For the truncated drawing only the beginning of the message is fixed. What follows the path
    // is left to the reader's own wording.
    EXPECT_EQ(errors[0].rfind("zvfilter: " + truncated + ":", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "zvfilter: " + missing + ": no such file");
    // A list the host rejects on one drawing is reported for that drawing.
    const RunResult rejected =
        run({"select", good, r12, "--filters", filters, "--list", "Open group", "--summary"});
    EXPECT_EQ(rejected.exitCode, 1);
    // A drawing that was rejected gets no summary line, not even one with a count of 0, which
    // would look like an empty selection.
    EXPECT_EQ(rejected.out, "");
    EXPECT_EQ(lines(rejected.err).size(), 2u) << rejected.err;
}

TEST_F(BatchTool, ManyDrawingsComeOutInTheOrderGivenWhateverTheJobs) {
    // Large drawings first and small ones after, so that with eight jobs the small ones end
    // first: the output still follows the order given.
    const std::string big = path("big.dxf");
    {
        std::string text = readFile(kSamples + "sample_r12.dxf");
        // The sample has Windows line ends, so the marker and the inserted circles have them too.
        // If the marker were not found, the insertion point below would be meaningless, hence the
        // ASSERT.
        const std::string marker = "ENTITIES\r\n";
        const size_t entities = text.find(marker);
        ASSERT_NE(entities, std::string::npos);
        std::string circles;
        for (int i = 0; i < 40000; ++i) {
            // The circles carry no handle, as in the sample they are put into, where the host
            // assigns the handles. Each one has a centre of its own.
            circles += "  0\r\nCIRCLE\r\n  8\r\nBig\r\n 10\r\n" + std::to_string(i) +
                       ".0\r\n 20\r\n0.0\r\n 30\r\n0.0\r\n 40\r\n1.0\r\n";
        }
        text.insert(entities + marker.size(), circles);
        writeFile(big, text);
    }
    const std::string filters = kData + "samples.nfl";
    std::vector<std::string> args{"select"};
    std::string expected;
    for (int i = 0; i < 16; ++i) {
        const std::string d = i < 4 ? big : kSamples + "sample.dxf";
        args.push_back(d);
        // The big drawing has the 40000 added circles and the two that the sample already held,
        // which makes 40002. The other sample has three.
        expected += d + "\t" + (i < 4 ? "40002" : "3") + "\n";
    }
    args.insert(args.end(),
                {"--filters", filters, "--list", "Circles", "--jobs", "8", "--summary"});
    const RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

// --- text from files on the terminal --------------------------------------------------------

TEST_F(BatchTool, ControlCharactersFromFilesNeverReachTheTerminal) {
    const std::string filters = kData + "samples.nfl";
    // An error quoting a drawing's value, and a load warning quoting the code page.
    const RunResult error = run(
        {"select", kData + "escapes_in_error.dxf", "--filters", filters, "--list", "Everything"});
    EXPECT_EQ(error.exitCode, 1);
    // Each control character becomes one question mark and the printable characters around it
    // stay, so the value can still be recognised in the message.
    EXPECT_NE(error.err.find("found \"0 ?]0;owned??[2J?31m\""), std::string::npos) << error.err;
    const RunResult warning = run(
        {"select", kData + "escapes_in_warning.dxf", "--filters", filters, "--list", "Everything"});
    EXPECT_EQ(warning.exitCode, 0) << warning.err;
    EXPECT_NE(warning.err.find("code page \"?]0;owned??[2J\" is not known"), std::string::npos)
        << warning.err;
    // A path with controls in the handles of many drawings.
    const std::string odd = path("odd\x1b[2Jname.dxf");
    writeFile(odd, readFile(kSamples + "sample.dxf"));
    const RunResult many = run({"select", odd, kSamples + "sample_r12.dxf", "--filters", filters,
                                "--list", "Circles", "--summary"});
    EXPECT_EQ(many.exitCode, 0) << many.err;
    EXPECT_NE(many.out.find("odd?[2Jname.dxf\t3\n"), std::string::npos) << many.out;
    // JSON escapes the C1 controls as well (U+009B is a terminal's one-byte CSI).
    const RunResult json = run({"select", kData + "c1_controls.dxf", "--filters", filters, "--list",
                                "Everything", "--format", "json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    // The raw output is searched here, so the blank after the colon belongs to the expected text.
    EXPECT_NE(json.out.find("\"layer\": \"C1\\u009BLayer\\u0085\""), std::string::npos) << json.out;
    // The picture's note names the picture's path, controls replaced.
    const std::string arc = path("arc.dxf");
    writeFile(arc,
              "0\nSECTION\n2\nENTITIES\n0\nARC\n5\n10\n8\n0\n10\n0\n20\n0\n30\n0\n"
              "40\n1\n50\n1e300\n51\ninf\n0\nENDSEC\n0\nEOF\n");
    const RunResult note = run({"select", arc, "--filters", filters, "--list", "Everything",
                                "--svg", path("arc\x1b[2J.svg")});
    EXPECT_EQ(note.exitCode, 0) << note.err;
    // Only the beginning of the note is compared. This test is about how the path is printed, so
    // the reason given after it is left open.
    EXPECT_NE(note.err.find("zvfilter: " + path("arc?[2J.svg") + ": note: "), std::string::npos)
        << note.err;
    // All five runs are checked again as a whole, so that a control character in a part of the
    // output not searched above is found as well.
    for (const RunResult* r : {&error, &warning, &many, &json, &note}) {
        for (char c : r->out + r->err)
            EXPECT_TRUE(c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20);
        // U+009B takes the two bytes C2 9B in UTF-8. Both are above 0x20, so the loop over single
        // bytes lets them through and the pair has to be searched for.
        EXPECT_EQ((r->out + r->err).find("\xC2\x9B"), std::string::npos);
    }
}

TEST_F(BatchTool, AHugeBadValueGivesAShortMessage) {
    // The value the reader quotes is a megabyte long.
    std::string text = readFile(kData + "escapes_in_error.dxf");
    const size_t at = text.find("\x1b]0;owned");
    ASSERT_NE(at, std::string::npos);
    // The filler goes in front of the marker, inside the value that the reader rejects. 1 << 20
    // gives 1048576 characters, and the rest of the drawing stays as it was.
    text.insert(at, std::string(1 << 20, 'x'));
    writeFile(path("huge.dxf"), text);
    const RunResult r = run(
        {"select", path("huge.dxf"), "--filters", kData + "samples.nfl", "--list", "Everything"});
    EXPECT_EQ(r.exitCode, 1);
    // The limit covers the whole message, with the program's name and the path, so the quoted
    // value has to be cut to far less than its megabyte.
    EXPECT_LT(r.err.size(), 400u);
    EXPECT_NE(r.err.find("found \"0 xxxxxxxx"), std::string::npos) << r.err;
    // The dots inside the closing quote show that the value was shortened and not that it ended
    // there.
    EXPECT_NE(r.err.find("xxx...\""), std::string::npos) << r.err;
    EXPECT_EQ(lines(r.err).size(), 1u);
}

TEST_F(BatchTool, VersionNamesTheProgramAndItsVersion) {
    const RunResult r = run({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // The whole output has to fit the pattern, so nothing may follow the newline. The numbers are
    // left open, and a new version needs no change here.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("zvfilter [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << r.out;
}

}  // namespace
