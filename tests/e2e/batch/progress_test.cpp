// The progress line of select over many drawings: kept on stderr when stderr is a terminal
// (a pseudo-terminal here), wiped before a message and at the end; the results on stdout are
// the same as without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_tool.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TerminalRun {
    int exitCode = -1;
    std::string out;  // stdout, a pipe
    std::string err;  // what reached the terminal
};

// Runs the tool with stderr on a pseudo-terminal and stdout on a pipe.
TerminalRun runWithTerminalStderr(const std::vector<std::string>& args) {
    TerminalRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    int outPipe[2];
    if (slave < 0 || pipe2(outPipe, O_CLOEXEC) != 0) return run;
    std::vector<std::string> strings{std::string(ZV_BIN_DIR) + "/zvfilter"};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(slave);
    close(outPipe[1]);
    if (spawned != 0) {
        close(master);
        close(outPipe[0]);
        return run;
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {master, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0 && poll(fds, 2, 60000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);  // a terminal's master reads EIO once the program is gone
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    for (const pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(BatchProgress, OnATerminalALineOfProgressIsKeptAndWiped) {
    const fs::path dir = fs::path(ZV_BATCH_WORK_DIR) / "BatchProgress";
    fs::create_directories(dir);
    const std::string missing = (dir / "missing.dxf").string();
    const std::string sample = std::string(ZV_SAMPLES_DIR) + "/sample.dxf";
    std::vector<std::string> args{"select"};
    std::string expected;
    for (int i = 0; i < 12; ++i) {
        args.push_back(i == 5 ? missing : sample);
        if (i != 5) expected += sample + "\t3\n";
    }
    args.insert(args.end(),
                {"--filters", std::string(ZV_TEST_DATA_DIR) + "/batch/samples.nfl", "--list",
                 "Circles", "--summary", "--jobs", "3", "--root", (dir / "root").string()});
    const TerminalRun r = runWithTerminalStderr(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, expected);
    // The line as first drawn, and as last drawn with every drawing done.
    EXPECT_NE(r.err.find("\r[                        ] 0/12 drawings, 0 objects, "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\r[########################] 12/12 drawings, "), std::string::npos)
        << r.err;
    // The message about the missing drawing starts on a wiped line (spaces over the line, then
    // back to its start); the terminal turns the line end into CR LF.
    const size_t message = r.err.find("\rzvfilter: " + missing + ": no such file\r\n");
    ASSERT_NE(message, std::string::npos) << r.err;
    ASSERT_GT(message, 0u);
    EXPECT_EQ(r.err[message - 1], ' ');
    // The last thing on the terminal is the wipe of the last line drawn.
    ASSERT_GE(r.err.size(), 2u);
    EXPECT_EQ(r.err.back(), '\r');
    EXPECT_EQ(r.err.find_last_not_of(" \r"), r.err.rfind("/s") + 1);
}

}  // namespace
