// A program on a pseudo-terminal, as a user's terminal runs it: started with its arguments,
// read until a text appears, typed to, and its exit status taken; killed if it is still running
// when the session goes.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

class PtySession {
public:
    PtySession() = default;
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    ~PtySession() { stop(); }

    // Kills the program if it still runs and closes the terminal.
    void stop() {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_exited = true;
        }
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

    // Runs argv[0] with `argv` and TERM=xterm; `inChild` runs in the child first (a folder to
    // change to, variables to unset). False when the pseudo-terminal cannot be made.
    bool start(const std::vector<std::string>& argv, const std::function<void()>& inChild = {}) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        m_pid = forkpty(&m_fd, nullptr, nullptr, nullptr);
        if (m_pid < 0) return false;
        if (m_pid == 0) {
            if (inChild) inChild();
            setenv("TERM", "xterm", 1);
            execv(args[0], args.data());
            _exit(127);
        }
        return true;
    }

    // Reads until `text` has appeared in the output since the last call (true), or until the
    // time is up or the output ends (false). What was read is kept (seen()), without the
    // terminal's carriage returns.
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

    bool type(const std::string& keys) {
        return write(m_fd, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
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

    const std::string& seen() const { return m_seen; }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_exited = false;
    std::string m_seen;
    size_t m_from = 0;
};
