// The host program tells what a load mended: one line per load warning when it opens a drawing
// (from its command line and with OPEN), control characters of the file's texts replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zv::host::dxf {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LoadWarnings, TheHostShowsEachOnALineWithControlCharactersReplaced) {
    const std::string program = std::string(ZV_BIN_DIR) + "/zvhost";
    if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "zvhost is not built";
    const fs::path tmp = fs::temp_directory_path() / ("zv_warnings_" + std::to_string(::getpid()));
    fs::create_directories(tmp / "root");
    // A code page no table knows, whose name holds an escape sequence past the first 4 KB
    // (where a control byte would mark a binary file), and a handle used twice.
    const fs::path drawing = tmp / "warned.dxf";
    {
        std::ofstream out(drawing, std::ios::binary);
        out << "999\n" << std::string(5000, 'x') << "\n";
        out << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\nANSI_\x1b[31mX\n"
               "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
        for (int k = 0; k < 2; ++k) out << "0\nLINE\n5\n20\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n";
        out << "0\nENDSEC\n0\nEOF\n";
    }
    const fs::path script = tmp / "open.scr";
    std::ofstream(script) << "OPEN\n" << drawing.string() << "\nQUIT\n";

    std::vector<std::string> args = {program,    "--root",        (tmp / "root").string(),
                                     "--script", script.string(), drawing.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path outPath = tmp / "out.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::string out = readAll(outPath);
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    const std::string codePage =
        "Note: code page \"ANSI_?[31mX\" is not known; texts are read in the code page ";
    const std::string handle = "Note: handle 20 is used twice; the later LINE gets a new handle\n";
    // Once for the drawing of the command line, once for OPEN.
    size_t first = out.find(codePage);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(codePage, first + 1), std::string::npos) << out;
    first = out.find(handle);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(handle, first + 1), std::string::npos) << out;
    fs::remove_all(tmp);
}

}  // namespace
}  // namespace zv::host::dxf
