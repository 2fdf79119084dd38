// Spawning a program with pipes for its output and a time limit.
#include "run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Starts a program through posix_spawn with /dev/null as its input and a pipe each for stdout and
// stderr, then collects both until they close or the time limit passes. The fixture prepares an
// emptied folder for a test in SetUp, and runTool relies on the root path set there when it adds
// its two environment entries and hands over to runProgram. File helpers read and write whole
// files as bytes.
extern char** environ;

namespace batchtest {

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::optional<std::string>>& env,
                     int timeoutSeconds) {
    // The environment: the test's own, with the given entries replaced or removed.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        // The split is at the first '=', so "A=b=c" gives the name A and the value "b=c".
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) {
        if (value) {
            vars[name] = *value;
        } else {
            vars.erase(name);
        }
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : vars) envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers lead into the strings themselves, so envStrings must be complete before this
    // loop and outlive the spawn; growing it later could move them.
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the pipe ends themselves out of the program; the dup2 copies at 1 and 2 lack
    // the flag and stay open there.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must go, or the reads below would never see the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    RunResult result;
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        // posix_spawn returns the error number itself, so errno is not consulted; exitCode stays
        // -1.
        result.err = "cannot start " + program + ": " + std::strerror(spawned);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    bool killed = false;
    // Both pipes are drained together, because a program blocked on a full stderr pipe would never
    // finish its stdout. The time left is worked out anew on each pass, so output or an
    // interrupted poll does not extend the limit.
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left)) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP can arrive with data still in the pipe, so reading goes on until read
            // returns 0.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, which takes this pipe out of the later passes.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    // Reaps the program after a kill too, so no zombie is left.
    waitpid(pid, &status, 0);
    if (!killed && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

void ToolFolderTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have '/' in their names, which would nest folders: "Runs/A.B/x" becomes
    // "Runs_A.B_x".
    for (char& c : name)
        if (c == '/') c = '_';
    m_dir = std::filesystem::path(ZV_BATCH_WORK_DIR) / name;
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    m_root = (m_dir / "root").string();
}

RunResult ToolFolderTest::runTool(const std::string& tool, const std::vector<std::string>& args,
                                  std::map<std::string, std::optional<std::string>> env) const {
    // emplace leaves an existing entry alone, so a caller's own value for either variable wins
    // over these defaults.
    env.emplace("ZVHOST_ROOT", m_root);
    env.emplace("ZVHOST_SUPPORT", std::nullopt);
    return runProgram(tool, args, env);
}

}  // namespace batchtest
