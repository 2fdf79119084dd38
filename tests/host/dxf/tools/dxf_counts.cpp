// Prints the model- and paper-space objects per type of DXF files, one "FILE SPACE TYPE COUNT"
// line each, as the host's reader loads them; a file that cannot be read prints
// "FILE error MESSAGE". The comparison with other readers runs this.
#include <cstdio>
#include <map>
#include <string>

#include "host/dxf/reader.h"

int main(int argc, char** argv) {
    using namespace zv::host;
    if (argc < 2) {
        std::fprintf(stderr, "usage: dxf_counts FILE.dxf ...\n");
        return 2;
    }
    int failed = 0;
    for (int a = 1; a < argc; ++a) {
        dxf::ReadError error;
        auto drawing = dxf::readDxfFile(argv[a], error);
        if (!drawing) {
            std::printf("%s error %s\n", argv[a], error.text().c_str());
            ++failed;
            continue;
        }
        std::map<std::string, long> counts;
        for (ObjectIndex i : drawing->entities()) {
            const ObjectRecord& rec = drawing->object(i);
            if (rec.erased) continue;
            std::string space = rec.space == Space::kPaper ? "paper " : "model ";
            counts[space + zv::toUtf8(drawing->typeName(i))]++;
        }
        for (const auto& [key, n] : counts) std::printf("%s %s %ld\n", argv[a], key.c_str(), n);
    }
    return failed ? 1 : 0;
}
