// Scratch folder, host set-up and byte choices for the fuzz targets.
#include "fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/host.h"
#include "model/catalog.h"
#include "platform/module.h"
#include "platform/os.h"

namespace zvfuzz {

namespace {

std::string makeScratchFolder() {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/zvfuzz-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("zvfuzz: scratch folder");
        std::abort();
    }
    // Static because the exit handler is a lambda without captures. It is constructed before the
    // handler is registered, so it is destroyed only after the handler has run. std::abort skips
    // exit handlers, so the folder stays behind after fail().
    static std::string removeAtExit;
    removeAtExit = pattern;
    std::atexit([] {
        // With an error code remove_all reports failure instead of throwing; an exception leaving
        // an exit handler would terminate the process.
        std::error_code ignored;
        std::filesystem::remove_all(removeAtExit, ignored);
    });
    return pattern;
}

}  // namespace

const std::string& scratchFolder() {
    static const std::string folder = makeScratchFolder();
    return folder;
}

void initHostAndResources() {
    static bool done = false;
    if (done) return;
    done = true;
    HINSTANCE module = AfxLoadLibrary(u"zvfilterres.dll");
    if (module == nullptr) {
        std::fprintf(stderr, "zvfuzz: resource module: %s\n", AfxLastLoadError().c_str());
        std::abort();
    }
    AfxSetResourceHandle(module);
    const std::string root = scratchFolder() + "/root";
    const std::string support = scratchFolder() + "/support";
    std::filesystem::create_directories(support);
    std::string error;
    if (!zv::host::configureHost({root, support}, &error)) {
        std::fprintf(stderr, "zvfuzz: host folders: %s\n", error.c_str());
        std::abort();
    }
    ResolveParents();
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one test covers that too.
    if (!out) {
        std::fprintf(stderr, "zvfuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns a view into the fuzzer's own buffer, not a copy, shorter than asked when the input runs
// out.
std::string_view Bytes::bytes(size_t maximum) {
    const size_t n = std::min(maximum, left());
    std::string_view out(reinterpret_cast<const char*>(m_data + m_at), n);
    m_at += n;
    return out;
}

std::string_view Bytes::rest() { return bytes(left()); }

void fail(const std::string& what) {
    std::fprintf(stderr, "\n==== zvfuzz disagreement ====\n%s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string show(ZvStringView text) {
    std::string out;
    char buffer[16];
    for (ZvChar c : text) {
        // The backslash is escaped as well, as \x{005C}, so an escape in the output cannot be
        // confused with text that looks like one.
        if (c >= 0x20 && c < 0x7F && c != u'\\') {
            out.push_back(static_cast<char>(c));
        } else {
            std::snprintf(buffer, sizeof buffer, "\\x{%04X}", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out;
}

}  // namespace zvfuzz
