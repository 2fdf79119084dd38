// The host program's driving interface in-process, as a window front end uses it: options,
// command lines run one at a time with further input from the reader, the output listener,
// QUIT, and the shut-down that leaves no host memory held.
#include "host_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/resbuf.h"

namespace {

namespace fs = std::filesystem;
using zv::app::Options;

struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    bool ok;
    std::string error;   // when not ok
    std::string script;  // when ok
    size_t modules = 0;
    size_t drawings = 0;
    bool gui = false;
    bool help = false;
};

class ParseOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ParseOptions, ReadsTheCommandLine) {
    const OptionCase& c = GetParam();
    std::string error;
    std::optional<Options> o = zv::app::parseOptions(c.args, error);
    ASSERT_EQ(o.has_value(), c.ok) << error;
    if (!c.ok) {
        EXPECT_EQ(error, c.error);
        return;
    }
    EXPECT_EQ(o->script.value_or(""), c.script);
    EXPECT_EQ(o->modules.size(), c.modules);
    EXPECT_EQ(o->drawings.size(), c.drawings);
    EXPECT_EQ(o->gui, c.gui);
    EXPECT_EQ(o->help, c.help);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseOptions,
    ::testing::Values(
        //         name, args, ok, error, script, modules, drawings, gui, help
        OptionCase{"drawings_only", {"a.dxf", "b.dxf"}, true, "", "", 0, 2, false, false},
        OptionCase{"everything",
                   {"--script", "s.scr", "--module", "m1.so", "--module", "m2.so", "--support",
                    "x:y", "--root", "r", "--gui", "d.dxf"},
                   true,
                   "",
                   "s.scr",
                   2,
                   1,
                   true,
                   false},
        OptionCase{"help", {"--help"}, true, "", "", 0, 0, false, true},
        OptionCase{"dash_dash_ends_options", {"--", "--gui"}, true, "", "", 0, 1, false, false},
        OptionCase{
            "unknown_option", {"--bogus"}, false, "unknown option --bogus", "", 0, 0, false, false},
        OptionCase{"missing_value",
                   {"a.dxf", "--root"},
                   false,
                   "--root needs a value",
                   "",
                   0,
                   0,
                   false,
                   false},
        OptionCase{"script_without_file",
                   {"--script"},
                   false,
                   "--script needs a value",
                   "",
                   0,
                   0,
                   false,
                   false}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// One host program in this process, driven line by line.
class HostAppLines : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("zvhost-app-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        Options o;
        o.root = (m_dir / "root").string();
        o.modules = {(m_dir / "no_module.so").string()};  // the host's own commands only
        o.drawings = {std::string(ZV_SAMPLES_DIR) + "/sample.dxf"};
        m_app = std::make_unique<zv::app::HostApp>(o);
        m_app->setReader([this](ZvStringView prompt) -> std::optional<ZvString> {
            m_prompts.push_back(zv::toUtf8(ZvString(prompt)));
            if (m_answers.empty()) return std::nullopt;
            ZvString a = zv::fromUtf8(m_answers.front());
            m_answers.pop_front();
            return a;
        });
        m_app->setListener([this](ZvStringView text) { m_output += zv::toUtf8(ZvString(text)); });
        ASSERT_TRUE(m_app->start());
    }

    void TearDown() override {
        m_app->shutDown();
        const zv::host::LedgerCounts left = zv::host::ledgerCounts();
        EXPECT_EQ(left.strings + left.records + left.selectionSets + left.openObjects, 0);
        m_app->setListener(nullptr);
        m_app.reset();
        fs::remove_all(m_dir);
    }

    fs::path m_dir;
    std::unique_ptr<zv::app::HostApp> m_app;
    std::deque<std::string> m_answers;
    std::vector<std::string> m_prompts;
    std::string m_output;
};

TEST_F(HostAppLines, RunsALineAndAsksTheReaderForMore) {
    m_answers = {""};  // ends the selection that LIST asks for
    EXPECT_TRUE(m_app->executeLine(u"list 93"));
    EXPECT_NE(m_output.find("Handle 93: CIRCLE, layer \"Doors\""), std::string::npos) << m_output;
    EXPECT_NE(m_output.find("1 object listed."), std::string::npos) << m_output;
    // The reader was asked once, at the prompt the line did not answer; never at "Command:".
    EXPECT_EQ(m_prompts, std::vector<std::string>{"Select objects: "});
}

TEST_F(HostAppLines, SeveralCommandsOnALineAndQuit) {
    EXPECT_TRUE(m_app->executeLine(u"select L  nosuch"));
    EXPECT_NE(m_output.find("1 object selected."), std::string::npos) << m_output;
    EXPECT_NE(m_output.find("Unknown command \"nosuch\""), std::string::npos) << m_output;
    EXPECT_FALSE(m_app->quitRequested());
    EXPECT_FALSE(m_app->executeLine(u"QUIT"));
    EXPECT_TRUE(m_app->quitRequested());
    EXPECT_FALSE(m_app->step());  // nothing runs after QUIT
}

TEST_F(HostAppLines, TheEndOfInputAtAPromptCancelsTheCommandOnly) {
    EXPECT_TRUE(m_app->executeLine(u"select"));  // the reader has nothing: a cancel
    EXPECT_NE(m_output.find("Select objects: "), std::string::npos);
    EXPECT_TRUE(zv::host::pickfirst().empty());
    m_answers = {""};
    EXPECT_TRUE(m_app->executeLine(u"select ALL"));
    // ALL takes the 15 model-space objects on thawed layers of the sample's 18.
    EXPECT_EQ(zv::host::pickfirst().size(), 15u) << m_output;
}

// OPEN tells the front end's open-failure hook of a file it cannot read, with the reader's
// whole message, as the drawings named on the command line are; the open drawing stays.
TEST_F(HostAppLines, OpenOfAnUnreadableFileTellsTheFrontEndAndKeepsTheOpenDrawing) {
    fs::create_directories(m_dir);
    const std::string bad = (m_dir / "bad.dxf").string();
    {
        std::FILE* f = std::fopen(bad.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\nnot a number\n", f);
        std::fclose(f);
    }
    struct Case {
        const char* name;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"missing", (m_dir / "missing.dxf").string()},
        {"malformed", bad},
    };
    ZvApDocument* const before = zv::host::currentDocument();
    ASSERT_NE(before, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> told;
        zv::host::setOpenFailureHandler([&](const std::string& path, const std::string& message) {
            told.emplace_back(path, message);
        });
        m_output.clear();
        m_answers = {c.path};
        EXPECT_TRUE(m_app->executeLine(u"open"));
        zv::host::setOpenFailureHandler(nullptr);
        ASSERT_EQ(told.size(), 1u) << m_output;
        EXPECT_EQ(told[0].first, c.path);
        EXPECT_NE(told[0].second.find(c.path), std::string::npos) << told[0].second;
        // The history keeps its own line with the same message.
        EXPECT_NE(m_output.find("Cannot open the drawing"), std::string::npos) << m_output;
        EXPECT_EQ(zv::host::documents().size(), 1u);
        EXPECT_EQ(zv::host::currentDocument(), before);
    }
    // A drawing that reads is opened and tells the hook nothing.
    size_t failures = 0;
    zv::host::setOpenFailureHandler([&](const std::string&, const std::string&) { ++failures; });
    m_answers = {std::string(ZV_SAMPLES_DIR) + "/sample_r12.dxf"};
    EXPECT_TRUE(m_app->executeLine(u"open"));
    zv::host::setOpenFailureHandler(nullptr);
    EXPECT_EQ(failures, 0u);
    EXPECT_EQ(zv::host::documents().size(), 2u) << m_output;
}

}  // namespace
