// zvhost on a terminal (a pseudo-terminal): readline reads the commands, what was typed is
// shown once (not echoed again by the host), Ctrl-C and the Escape key cancel a prompt or a
// dialog without ending the host, the history recalls a command, and Ctrl-D ends the host.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class TerminalSession : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("zvhost-tty-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const std::string program = std::string(ZV_BIN_DIR) + "/zvhost";
        const std::string root = (m_dir / "root").string();
        m_pid = forkpty(&m_fd, nullptr, nullptr, nullptr);
        ASSERT_GE(m_pid, 0) << "forkpty failed";
        if (m_pid == 0) {
            if (chdir(ZV_SOURCE_DIR) != 0) _exit(127);
            setenv("TERM", "xterm", 1);
            unsetenv("ZVHOST_ROOT");
            unsetenv("ZVHOST_SUPPORT");
            execl(program.c_str(), "zvhost", "--root", root.c_str(), "samples/sample.dxf",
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
        fs::remove_all(m_dir);
    }

    // Reads until `text` has appeared in the output since the last call (true), or until the
    // time is up or the output ends (false). What was read is kept in m_seen.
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

    // The exit status once the program has ended, or -1 when it is still running after `ms`.
    int exitStatus(int ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (!waitFor("\x01never", 20)) usleep(20000);  // drain the output meanwhile
        }
        return -1;
    }

    // The output without the terminal's mode switches (bracketed paste on and off).
    std::string plain() const {
        std::string out = m_seen;
        for (const char* code : {"\x1b[?2004h", "\x1b[?2004l"}) {
            for (size_t at = out.find(code); at != std::string::npos; at = out.find(code, at))
                out.erase(at, std::string(code).size());
        }
        return out;
    }

    fs::path m_dir;
    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_exited = false;
    std::string m_seen;
    size_t m_from = 0;
};

TEST_F(TerminalSession, TypedCommandsCancelsHistoryAndEndOfInput) {
    ASSERT_TRUE(waitFor("Command: ")) << m_seen;

    // A typed line shows once; the answer typed ahead on it is shown at its prompt.
    type("list 93\r");
    ASSERT_TRUE(waitFor("1 found\n")) << m_seen;
    ASSERT_TRUE(waitFor("Select objects: ")) << m_seen;
    type("\r");
    ASSERT_TRUE(waitFor("1 object listed.")) << m_seen;
    EXPECT_NE(plain().find("Command: list 93\nSelect objects: 93\n1 found\nSelect objects: \n"),
              std::string::npos)
        << plain();

    // Ctrl-C at a prompt cancels the command; the host goes on.
    ASSERT_TRUE(waitFor("Command: ")) << m_seen;
    type("select\r");
    ASSERT_TRUE(waitFor("Select objects: ")) << m_seen;
    type("\x03");
    ASSERT_TRUE(waitFor("*Cancel*")) << m_seen;
    ASSERT_TRUE(waitFor("Command: ")) << m_seen;

    // The Escape key in a dialog cancels it.
    type("filter\r");
    ASSERT_TRUE(waitFor("Dialog 101> ")) << m_seen;
    type("\x1b");
    ASSERT_TRUE(waitFor("+-- Filter Objects closed --")) << m_seen;
    ASSERT_TRUE(waitFor("Command: ")) << m_seen;

    // The up arrow recalls the last command; an escape sequence is not the Escape key.
    type("\x1b[A\r");
    ASSERT_TRUE(waitFor("Dialog 101> ")) << m_seen;
    type("click 2\r");
    ASSERT_TRUE(waitFor("+-- Filter Objects closed --")) << m_seen;
    ASSERT_TRUE(waitFor("Command: ")) << m_seen;

    // Ctrl-D at the command line ends the host, which keeps the history.
    type("\x04");
    EXPECT_EQ(exitStatus(), 0) << m_seen;
    std::ifstream history(m_dir / "root" / "history");
    std::stringstream kept;
    kept << history.rdbuf();
    EXPECT_NE(kept.str().find("filter"), std::string::npos) << kept.str();
    EXPECT_NE(kept.str().find("list 93"), std::string::npos) << kept.str();
}

}  // namespace
