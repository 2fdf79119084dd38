// zvhost on a terminal (a pseudo-terminal): readline reads the commands, what was typed is
// shown once (not echoed again by the host), Ctrl-C and the Escape key cancel a prompt or a
// dialog without ending the host, the history recalls a command, and Ctrl-D ends the host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pty_session.h"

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
        ASSERT_TRUE(m_tty.start({program, "--root", root, "samples/sample.dxf"}, [] {
            if (chdir(ZV_SOURCE_DIR) != 0) _exit(127);
            unsetenv("ZVHOST_ROOT");
            unsetenv("ZVHOST_SUPPORT");
        })) << "forkpty failed";
    }

    void TearDown() override {
        m_tty.stop();
        fs::remove_all(m_dir);
    }

    bool waitFor(const std::string& text, int ms = 5000) { return m_tty.waitFor(text, ms); }
    void type(const std::string& keys) { ASSERT_TRUE(m_tty.type(keys)); }
    int exitStatus(int ms = 5000) { return m_tty.exitStatus(ms); }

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
    PtySession m_tty;
    const std::string& m_seen = m_tty.seen();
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
