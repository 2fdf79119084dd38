// Reads each drawing, writes it with the host's writer, reads what was written and compares
// the two drawings group for group. With --out DIR the written files are kept there (named
// after their position in the list) for other readers to check.
// Prints one line per file that differs and a summary; exit 1 when any differs.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/dxf/reader.h"
#include "host/dxf/roundtrip_compare.h"
#include "host/dxf/writer.h"

int main(int argc, char** argv) {
    std::vector<std::string> files;
    std::string outDir;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        if (a == "--out" && k + 1 < argc)
            outDir = argv[++k];
        else
            files.push_back(a);
    }
    size_t same = 0, differ = 0, unreadable = 0, objects = 0;
    double writeSeconds = 0;
    for (size_t n = 0; n < files.size(); ++n) {
        const std::string& f = files[n];
        zv::host::dxf::ReadError error;
        auto first = zv::host::dxf::readDxfFile(f, error);
        if (!first) {
            std::printf("UNREADABLE %s: %s\n", f.c_str(), error.text().c_str());
            ++unreadable;
            continue;
        }
        objects += first->objectCount();
        auto start = std::chrono::steady_clock::now();
        std::string text = zv::host::dxf::writeDxf(*first);
        writeSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        auto second = zv::host::dxf::readDxf(text, f + " (written)", error);
        std::string why = second ? zv::host::dxf::testing::compareDrawings(*first, *second)
                                 : "the written file does not read: " + error.text();
        if (!outDir.empty()) {
            std::string out = outDir + "/" + std::to_string(n) + ".dxf";
            if (FILE* fp = std::fopen(out.c_str(), "wb")) {
                std::fwrite(text.data(), 1, text.size(), fp);
                std::fclose(fp);
            }
            std::printf("WRITTEN %s %s\n", out.c_str(), f.c_str());
        }
        if (why.empty()) {
            ++same;
        } else {
            ++differ;
            std::printf("DIFFERS %s: %s\n", f.c_str(), why.c_str());
        }
    }
    std::printf(
        "%zu files: %zu the same after writing and reading again, %zu differ, %zu "
        "unreadable; %zu objects, written in %.3f s\n",
        files.size(), same, differ, unreadable, objects, writeSeconds);
    return differ == 0 ? 0 : 1;
}
