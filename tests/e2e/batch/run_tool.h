// Running the batch tool as a user's shell runs it: its own process, arguments, environment,
// no standard input, and what it writes to stdout and stderr with its exit code.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace batchtest {

struct RunResult {
    int exitCode = -1;  // -1 when the program did not end by itself (killed after the timeout)
    std::string out;
    std::string err;
};

// Runs `program` with `args`; `env` entries are set (an empty optional unsets the variable)
// on top of the test's environment. Killed after `timeoutSeconds`.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::optional<std::string>>& env = {},
                     int timeoutSeconds = 60);

// Each test gets a folder of its own (named after the test, under the build's work folder),
// with the host's root folder in it, so that no run reads or creates the user's own
// named-filter file.
class ToolFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    // The tool, run with the test's root folder and no support path of the user's, `env` on top.
    RunResult runTool(const std::string& tool, const std::vector<std::string>& args,
                      std::map<std::string, std::optional<std::string>> env = {}) const;
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    std::filesystem::path m_dir;
    std::string m_root;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace batchtest
