// Small helpers the process-level benchmarks share: wall time, files, the program's own folder
// and the --counts option.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace zvbench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

inline size_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

inline std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The folder of the running program (where the other programs of the build are).
inline std::string selfFolder() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    return folderOf(buf);
}

// "10000,100000,1000000": the positive counts of a comma-separated list.
inline std::vector<long> parseCounts(const char* text) {
    std::vector<long> counts;
    std::string s(text);
    size_t at = 0;
    while (at <= s.size()) {
        size_t comma = s.find(',', at);
        if (comma == std::string::npos) comma = s.size();
        long n = std::atol(s.substr(at, comma - at).c_str());
        if (n > 0) counts.push_back(n);
        at = comma + 1;
    }
    return counts;
}

}  // namespace zvbench
