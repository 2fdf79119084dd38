// The progress line of long loads: shown on a terminal while a large file loads, never when
// standard error is not a terminal, and never for a small file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/dxf/reader.h"

namespace zv::host::dxf {
namespace {

// A drawing of `lines` LINE entities in a file of the temporary folder.
std::string writeDrawing(const std::string& name, long lines) {
    std::string path = (std::filesystem::temp_directory_path() /
                        (name + "_" + std::to_string(::getpid()) + ".dxf"))
                           .string();
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return {};
    std::fputs("0\nSECTION\n2\nENTITIES\n", f);
    for (long k = 0; k < lines; ++k)
        std::fprintf(f, "0\nLINE\n8\n0\n10\n%ld.5\n20\n2.0\n30\n0.0\n11\n3.0\n21\n4.0\n31\n0.0\n",
                     k);
    std::fputs("0\nENDSEC\n0\nEOF\n", f);
    std::fclose(f);
    return path;
}

// Reads `path` in a child whose standard error is `errFd`; what the child wrote there is read
// from `readFd`. Returns the child's exit status (0: the drawing was read).
int loadInChild(const std::string& path, int errFd, int readFd, std::string& written) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(errFd, STDERR_FILENO);
        ::close(readFd);
        ReadError error;
        auto d = readDxfFile(path, error);
        ::_exit(d ? 0 : 1);
    }
    ::close(errFd);
    written.clear();
    char buf[4096];
    for (;;) {
        pollfd p{readFd, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) break;
        ssize_t n = ::read(readFd, buf, sizeof buf);
        if (n <= 0) break;  // the child is gone (a terminal's master then reads an error)
        written.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(readFd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A pseudo-terminal: the child's standard error is its terminal side.
int loadOnTerminal(const std::string& path, std::string& written) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -2;
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return -2;
    return loadInChild(path, slave, master, written);
}

int loadOnPipe(const std::string& path, std::string& written) {
    int fds[2];
    if (::pipe(fds) != 0) return -2;
    return loadInChild(path, fds[1], fds[0], written);
}

TEST(Progress, ALargeFileShowsALineOnATerminalOnly) {
    // About 20 MB: past the size from which a load shows its progress.
    const std::string large = writeDrawing("zv_progress_large", 400000);
    ASSERT_FALSE(large.empty());
    ASSERT_GT(std::filesystem::file_size(large), 16u << 20);
    const std::string name = std::filesystem::path(large).filename().string();

    std::string shown;
    const int status = loadOnTerminal(large, shown);
    if (status == -2) {
        std::filesystem::remove(large);
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    ASSERT_EQ(status, 0);
    EXPECT_NE(shown.find("\rReading " + name + ": "), std::string::npos) << shown;
    EXPECT_NE(shown.find("%"), std::string::npos);
    // The line is taken away at the end.
    EXPECT_EQ(shown.substr(shown.size() >= 4 ? shown.size() - 4 : 0), "\r\033[K");

    ASSERT_EQ(loadOnPipe(large, shown), 0);
    EXPECT_EQ(shown, "");
    std::filesystem::remove(large);

    const std::string small = writeDrawing("zv_progress_small", 1000);
    ASSERT_EQ(loadOnTerminal(small, shown), 0);
    EXPECT_EQ(shown, "");
    std::filesystem::remove(small);
}

}  // namespace
}  // namespace zv::host::dxf
