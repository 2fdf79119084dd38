// The save question in the front ends that are not a script: zvhost on a terminal (a
// pseudo-terminal, readline), and the host program driven in-process as a window front end
// drives it (executeLine, the reader), where OPEN of a drawing that is open already asks too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/commands/commands.h"
#include "host/host.h"
#include "host_app.h"
#include "pty_session.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are stored, so two results compare byte for byte. A file
// that cannot be opened gives an empty string, not an error.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of its own with a copy of the plate drawing.
class PlateCopy : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time in separate folders; a
        // folder left behind under the same id is removed first.
        m_dir = fs::temp_directory_path() / ("zvhost-save-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_drawing = m_dir / "holes.dxf";
        fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tests/e2e/data/holes.dxf", m_drawing);
        // Taken before a host opens the copy, so that a later comparison shows whether anything
        // was written to it.
        m_before = readBytes(m_drawing);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
    fs::path m_drawing;
    std::string m_before;
};

class TerminalQuestion : public PlateCopy {
protected:
    void start() {
        const std::string program = std::string(ZV_BIN_DIR) + "/zvhost";
        const std::string root = (m_dir / "root").string();
        ASSERT_TRUE(m_tty.start({program, "--root", root, m_drawing.string()})) << "forkpty failed";
    }
    bool waitFor(const std::string& text, int ms = 5000) { return m_tty.waitFor(text, ms); }
    void type(const std::string& keys) { ASSERT_TRUE(m_tty.type(keys)); }
    int exitStatus(int ms = 5000) { return m_tty.exitStatus(ms); }
    // The program is killed and reaped before its folder goes, so it cannot write there during the
    // removal.
    void TearDown() override {
        m_tty.stop();
        PlateCopy::TearDown();
    }
    PtySession m_tty;
    // Bound to the session's own string, so it shows output read later too; it must stay declared
    // after m_tty, which initializes it.
    const std::string& m_seen = m_tty.seen();
};

TEST_F(TerminalQuestion, QuitAsksCancelKeepsTheHostAndYesSaves) {
    start();
    ASSERT_TRUE(waitFor("Command: ")) << m_seen;
    type("erase 37\r");
    ASSERT_TRUE(waitFor("Select objects: ")) << m_seen;
    type("\r");
    ASSERT_TRUE(waitFor("1 object erased.")) << m_seen;
    // Each wait searches only past the previous match. Taking this prompt here keeps the wait
    // after the cancelled quit from matching it.
    ASSERT_TRUE(waitFor("Command: ")) << m_seen;
    const std::string question =
        "Save changes to " + m_drawing.string() + "? [Yes/No/Cancel] <Yes>: ";
    type("quit\r");
    ASSERT_TRUE(waitFor(question)) << m_seen;
    type("cancel\r");
    ASSERT_TRUE(waitFor("Not ended.")) << m_seen;
    ASSERT_TRUE(waitFor("Command: ")) << m_seen;
    EXPECT_EQ(readBytes(m_drawing), m_before);
    type("quit\r");
    ASSERT_TRUE(waitFor(question)) << m_seen;
    type("y\r");
    ASSERT_TRUE(waitFor("Saved " + m_drawing.string() + ".")) << m_seen;
    // The program has ended before the file is read again, so the bytes below are its final ones.
    // A death by signal would give 128 plus the signal's number, not 0.
    EXPECT_EQ(exitStatus(), 0) << m_seen;
    const std::string after = readBytes(m_drawing);
    EXPECT_NE(after, m_before);
    EXPECT_EQ(after.find("M20 holes"), std::string::npos);    // the text is gone
    // Group 5 holds an object's handle, here 36. An empty or cut-off file could pass the two
    // checks above, but not this one.
    EXPECT_NE(after.find("\n  5\n36\n"), std::string::npos);  // the holes are there
}

TEST_F(TerminalQuestion, CtrlDAtTheQuestionSavesNothing) {
    start();
    ASSERT_TRUE(waitFor("Command: ")) << m_seen;
    type("erase 37\r");
    ASSERT_TRUE(waitFor("Select objects: ")) << m_seen;
    type("\r");
    ASSERT_TRUE(waitFor("Command: ")) << m_seen;
    type("close\r");
    ASSERT_TRUE(waitFor("? [Yes/No/Cancel] <Yes>: ")) << m_seen;
    type("\x04");  // the end of input: Cancel
    ASSERT_TRUE(waitFor("Not closed.")) << m_seen;
    ASSERT_TRUE(waitFor("Command: ")) << m_seen;
    // At the command line the same key ends the host: it reports the unsaved changes and exits
    // with 0, leaving the file as it was.
    type("\x04");
    ASSERT_TRUE(waitFor("were not saved.")) << m_seen;
    EXPECT_EQ(exitStatus(), 0) << m_seen;
    EXPECT_EQ(readBytes(m_drawing), m_before);
}

// The host program in-process: its reader answers the questions, as a window front end's
// own prompt line would.
class InProcessQuestion : public PlateCopy {
protected:
    void SetUp() override {
        PlateCopy::SetUp();
        zv::app::Options o;
        o.root = (m_dir / "root").string();
        o.modules = {(m_dir / "no-module.so").string()};  // the filter is not needed here
        o.drawings = {m_drawing.string()};
        m_app = std::make_unique<zv::app::HostApp>(o);
        m_app->setTerminalDialogs(false);
        // Each prompt takes the next queued answer, whatever it asks. An empty answer is a bare
        // Enter, while an empty queue returns nullopt, so a prompt too many does not block the
        // test.
        m_app->setReader([this](ZvStringView) -> std::optional<ZvString> {
            if (m_answers.empty()) return std::nullopt;
            ZvString a = zv::fromUtf8(m_answers.front() + "\n");
            m_answers.pop_front();
            return a;
        });
        m_app->setListener([this](ZvStringView text) { m_out += zv::toUtf8(text); });
        m_app->start();
        // Drops what starting and loading the drawing printed, so searches see only the test's own
        // commands.
        m_out.clear();
    }
    void TearDown() override {
        // The reader and listener use m_answers and m_out, which are declared after m_app and
        // would be destroyed before it; the host therefore goes first.
        m_app.reset();
        PlateCopy::TearDown();
    }
    std::unique_ptr<zv::app::HostApp> m_app;
    std::deque<std::string> m_answers;
    std::string m_out;
};

TEST_F(InProcessQuestion, OpenOfTheOpenDrawingAsksBeforeReadingItAgain) {
    // 37 picks the text, and the empty answer ends the selection.
    m_answers = {"37", ""};
    m_app->executeLine(u"erase");
    ASSERT_TRUE(zv::host::commands::hasUnsavedChanges(zv::host::currentDocument()));
    // The first answer is the file name OPEN asks for, the second answers the save question.
    m_answers = {m_drawing.string(), "c"};
    m_app->executeLine(u"open");
    EXPECT_NE(m_out.find("Save changes to " + m_drawing.string() +
                         "? [Yes/No/Cancel] <Yes>: c\n"
                         "Not opened."),
              std::string::npos)
        << m_out;
    EXPECT_EQ(zv::host::documents().size(), 1u);
    EXPECT_TRUE(zv::host::commands::hasUnsavedChanges(zv::host::currentDocument()));
    // No: the drawing is read again from the file, the erase given up.
    m_out.clear();
    m_answers = {m_drawing.string(), "n"};
    m_app->executeLine(u"open");
    EXPECT_NE(m_out.find("Opened " + m_drawing.string() + "."), std::string::npos) << m_out;
    ASSERT_EQ(zv::host::documents().size(), 1u);
    EXPECT_FALSE(zv::host::commands::hasUnsavedChanges(zv::host::currentDocument()));
    m_out.clear();
    // The erased text can be listed again only if the drawing was really read anew.
    m_answers = {"37", ""};
    m_app->executeLine(u"list");
    EXPECT_NE(m_out.find("Handle 37: TEXT"), std::string::npos) << m_out;
    EXPECT_EQ(readBytes(m_drawing), m_before);
}

TEST_F(InProcessQuestion, AFrontEndsOwnQuestionAnswersCloseAndQuit) {
    int asked = 0;
    zv::host::commands::setSaveQuestionHandler([&](ZvApDocument*) {
        ++asked;
        return asked == 1 ? zv::host::commands::SaveAnswer::kCancel
                          : zv::host::commands::SaveAnswer::kYes;
    });
    m_answers = {"37", ""};
    m_app->executeLine(u"erase");
    EXPECT_TRUE(m_app->executeLine(u"quit"));  // Cancel: the host goes on
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(m_app->executeLine(u"quit"));  // Yes: saved, and the host ends
    EXPECT_EQ(asked, 2);
    // The handler is set outside the fixture and refers to the local counter, so it must be
    // removed before the test returns. The checks above are EXPECTs, which do not return early and
    // skip this.
    zv::host::commands::setSaveQuestionHandler(nullptr);
    EXPECT_EQ(m_out.find("Save changes to"), std::string::npos) << m_out;
    EXPECT_NE(readBytes(m_drawing), m_before);
}

}  // namespace
