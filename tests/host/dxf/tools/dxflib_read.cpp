// Reads DXF files with Debian's dxflib and prints "SECONDS OBJECTS" per file: the library's
// pair-by-pair reading, measured against the host's reader by bench/dxf_bench.
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <chrono>
#include <cstdio>

namespace {

// Counts the objects the library hands over, so that its work is not for nothing.
class Counter : public DL_CreationAdapter {
public:
    long objects = 0;
    void addPoint(const DL_PointData&) override { ++objects; }
    void addLine(const DL_LineData&) override { ++objects; }
    void addArc(const DL_ArcData&) override { ++objects; }
    void addCircle(const DL_CircleData&) override { ++objects; }
    void addEllipse(const DL_EllipseData&) override { ++objects; }
    void addPolyline(const DL_PolylineData&) override { ++objects; }
    void addSpline(const DL_SplineData&) override { ++objects; }
    void addInsert(const DL_InsertData&) override { ++objects; }
    void addMText(const DL_MTextData&) override { ++objects; }
    void addText(const DL_TextData&) override { ++objects; }
    void addHatch(const DL_HatchData&) override { ++objects; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dxflib_read FILE.dxf ...\n");
        return 2;
    }
    for (int a = 1; a < argc; ++a) {
        Counter counter;
        DL_Dxf dxf;
        auto start = std::chrono::steady_clock::now();
        bool ok = dxf.in(argv[a], &counter);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            std::fprintf(stderr, "%s: dxflib cannot read the file\n", argv[a]);
            return 1;
        }
        std::printf("%.6f %ld\n", seconds, counter.objects);
    }
    return 0;
}
