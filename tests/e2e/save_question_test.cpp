// The save question in the front ends that are not a script: zvhost on a terminal (a
// pseudo-terminal, readline), and the host program driven in-process as a window front end
// drives it (executeLine, the reader), where OPEN of a drawing that is open already asks too.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/commands/commands.h"
#include "host/host.h"
#include "host_app.h"

namespace {

namespace fs = std::filesystem;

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
        m_dir = fs::temp_directory_path() / ("zvhost-save-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_drawing = m_dir / "holes.dxf";
        fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tests/e2e/data/holes.dxf", m_drawing);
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
        m_pid = forkpty(&m_fd, nullptr, nullptr, nullptr);
        ASSERT_GE(m_pid, 0) << "forkpty failed";
        if (m_pid == 0) {
            setenv("TERM", "xterm", 1);
            execl(program.c_str(), "zvhost", "--root", root.c_str(), m_drawing.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    void TearDown() override {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0) close(m_fd);
        PlateCopy::TearDown();
    }
    bool waitFor(const std::string& text, int ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const size_t at = m_seen.find(text, m_from);
            if (at != std::string::npos) {
                m_from = at + text.size();
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[4096];
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0) return false;
            for (ssize_t k = 0; k < n; ++k)
                if (buf[k] != '\r') m_seen.push_back(buf[k]);
        }
    }
    void type(const std::string& keys) {
        ASSERT_EQ(write(m_fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    int exitStatus(int ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (!waitFor("\x01never", 20)) usleep(20000);
        }
        return -1;
    }
    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_exited = false;
    std::string m_seen;
    size_t m_from = 0;
};

TEST_F(TerminalQuestion, QuitAsksCancelKeepsTheHostAndYesSaves) {
    start();
    ASSERT_TRUE(waitFor("Command: ")) << m_seen;
    type("erase 37\r");
    ASSERT_TRUE(waitFor("Select objects: ")) << m_seen;
    type("\r");
    ASSERT_TRUE(waitFor("1 object erased.")) << m_seen;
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
    EXPECT_EQ(exitStatus(), 0) << m_seen;
    const std::string after = readBytes(m_drawing);
    EXPECT_NE(after, m_before);
    EXPECT_EQ(after.find("M20 holes"), std::string::npos);    // the text is gone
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
        m_app->setReader([this](ZvStringView) -> std::optional<ZvString> {
            if (m_answers.empty()) return std::nullopt;
            ZvString a = zv::fromUtf8(m_answers.front() + "\n");
            m_answers.pop_front();
            return a;
        });
        m_app->setListener([this](ZvStringView text) { m_out += zv::toUtf8(text); });
        m_app->start();
        m_out.clear();
    }
    void TearDown() override {
        m_app.reset();
        PlateCopy::TearDown();
    }
    std::unique_ptr<zv::app::HostApp> m_app;
    std::deque<std::string> m_answers;
    std::string m_out;
};

TEST_F(InProcessQuestion, OpenOfTheOpenDrawingAsksBeforeReadingItAgain) {
    m_answers = {"37", ""};
    m_app->executeLine(u"erase");
    ASSERT_TRUE(zv::host::commands::hasUnsavedChanges(zv::host::currentDocument()));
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
    zv::host::commands::setSaveQuestionHandler(nullptr);
    EXPECT_EQ(m_out.find("Save changes to"), std::string::npos) << m_out;
    EXPECT_NE(readBytes(m_drawing), m_before);
}

}  // namespace
