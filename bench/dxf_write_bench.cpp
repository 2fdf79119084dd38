// Write figures of the DXF writer and of `zvfilter edit` as a whole process, on the drawings
// dxf_bench uses (bench/make_drawing.py, 2018 format, made once into the temporary folder).
//
// usage: dxf_write_bench [--counts 10000,100000,1000000] [--dir DIR] [--runs N]
//                        [--python PATH]
//
// For each drawing: the load (for scale), writeDxf into memory, writeDxfFile to a file beside
// it (the whole crash-safe path: temporary file, permissions, fsync, rename), best of N; then
// `zvfilter select` of every circle, `zvfilter edit --erase` of every circle and `zvfilter edit`
// with no action (a round trip), each as its own process, wall time best of N.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_files.h"
#include "host/drawing.h"
#include "host/dxf/reader.h"
#include "host/dxf/writer.h"

namespace {

using namespace zvbench;

double fileMb(const std::string& path) { return static_cast<double>(fileSize(path)) / 1e6; }

// Runs `argv` with its output thrown away; the exit status and the wall time in seconds.
int runProcess(const std::vector<std::string>& argv, double& seconds) {
    // Started before the fork, so the figure covers creating the process, loading the program, its
    // run and its exit.
    const auto start = Clock::now();
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // If /dev/null cannot be opened, the child still runs, with its output going where the
        // parent's goes.
        FILE* null = std::fopen("/dev/null", "w");
        if (null) {
            ::dup2(fileno(null), 1);
            ::dup2(fileno(null), 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    seconds = secondsSince(start);
    // Callers must check this before using `seconds`, since a program that failed or could not be
    // started (127) also leaves a time there.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> counts = {10000, 100000, 1000000};
    std::string dir;
    int runs = 3;
    std::string python = "/usr/bin/python3";
    for (int a = 1; a < argc; ++a) {
        std::string arg = argv[a];
        auto value = [&]() -> const char* {
            if (a + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++a];
        };
        // parseCounts keeps just the positive numbers, so a list such as "0" comes out empty and
        // the run prints the heading and the legend with no rows.
        if (arg == "--counts")
            counts = parseCounts(value());
        else if (arg == "--dir")
            dir = value();
        else if (arg == "--runs")
            runs = std::max(1, std::atoi(value()));
        else if (arg == "--python")
            python = value();
        else {
            std::fprintf(stderr,
                         "usage: dxf_write_bench [--counts N,N,...] [--dir DIR] "
                         "[--runs N] [--python PATH]\n");
            return 2;
        }
    }
    if (dir.empty()) dir = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
    const std::string generator = folderOf(__FILE__) + "/make_drawing.py";
    const std::string tool = selfFolder() + "/zvfilter";
    const std::string filters = dir + "/zv_write_bench_filters.nfl";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before any zvfilter process reads it. The name "Circles" must match the --list
    // arguments below.
    std::ofstream(filters) << ";; zvfilter named filter lists\n:ai_lisp|Circles\n(0 . \"CIRCLE\")\n"
                              ":ai_str|Circles\nObject Type\t\t=\tCircle\n";

    std::printf("%-9s %8s %7s | %8s %7s %10s | %8s | %9s %9s %9s\n", "objects", "file MB", "load s",
                "write s", "MB/s", "objects/s", "file s", "select s", "erase s", "trip s");
    for (long count : counts) {
        // This is the name dxf_bench builds for format R2018, so with the same folder either
        // program reuses the drawings the other has made.
        const std::string path = dir + "/zv_dxf_bench_R2018_" + std::to_string(count) + ".dxf";
        if (!fileExists(path)) {
            // There is no fallback writer here: when the generator fails, the program stops with
            // status 1. The time in `s` is not used.
            double s = 0;
            if (runProcess({python, generator, std::to_string(count), path, "--format", "R2018"},
                           s) != 0) {
                std::fprintf(stderr, "%s could not be made (python3-ezdxf?)\n", path.c_str());
                return 1;
            }
        }
        zv::host::dxf::ReadError error;
        // The load is timed once, not as the best of N; it is there for scale.
        auto start = Clock::now();
        auto drawing = zv::host::dxf::readDxfFile(path, error);
        const double load = secondsSince(start);
        if (!drawing) {
            std::fprintf(stderr, "%s\n", error.text().c_str());
            return 1;
        }
        // Kept in a variable because the drawing is released before the row is printed.
        const size_t objects = drawing->objectCount();

        double bestMemory = 1e30, bestFile = 1e30;
        size_t bytes = 0;
        const std::string out = dir + "/zv_write_bench_out.dxf";
        for (int r = 0; r < runs; ++r) {
            start = Clock::now();
            // The clock is read while the text still exists, so freeing it is not counted. Its
            // size is saved for the MB/s column, then the assignment of an empty string lets go of
            // the text before the file is written.
            std::string text = zv::host::dxf::writeDxf(*drawing);
            bestMemory = std::min(bestMemory, secondsSince(start));
            bytes = text.size();
            text = std::string();
            zv::host::dxf::WriteError werr;
            start = Clock::now();
            if (!zv::host::dxf::writeDxfFile(*drawing, out, werr)) {
                std::fprintf(stderr, "%s\n", werr.text().c_str());
                return 1;
            }
            bestFile = std::min(bestFile, secondsSince(start));
        }
        // Releases the loaded drawing before the tool runs, so its memory is not held beside the
        // processes being timed.
        drawing.reset();

        double bestSelect = 1e30, bestErase = 1e30, bestTrip = 1e30;
        bool haveTool = fileExists(tool);
        for (int r = 0; r < runs && haveTool; ++r) {
            // Each of the three commands overwrites `s`, and a time enters its best value just
            // when the exit status is 0. Both edits write to the same `out`, which is deleted
            // after the loop.
            double s = 0;
            if (runProcess({tool, "select", path, "--filters", filters, "--list", "Circles"}, s) ==
                0)
                bestSelect = std::min(bestSelect, s);
            if (runProcess({tool, "edit", path, "--filters", filters, "--list", "Circles",
                            "--erase", "-o", out},
                           s) == 0)
                bestErase = std::min(bestErase, s);
            if (runProcess({tool, "edit", path, "-o", out}, s) == 0)
                bestTrip = std::min(bestTrip, s);
        }
        ::unlink(out.c_str());
        // A best value still at 1e30 means the command never succeeded or the tool was not found;
        // it is shown as -1, while 0.42 passes through unchanged.
        auto shown = [](double s) { return s < 1e29 ? s : -1.0; };
        // Both rates use the in-memory write: 50,000,000 bytes and 100,000 objects in 0.25 s give
        // 200 MB/s and 400,000 objects/s. The file size column is that of the input drawing, not
        // of the text written.
        std::printf("%-9zu %8.1f %7.3f | %8.3f %7.1f %10.0f | %8.3f | %9.3f %9.3f %9.3f\n", objects,
                    fileMb(path), load, bestMemory, static_cast<double>(bytes) / 1e6 / bestMemory,
                    static_cast<double>(objects) / bestMemory, bestFile, shown(bestSelect),
                    shown(bestErase), shown(bestTrip));
    }
    std::printf(
        "(write s: writeDxf into memory; file s: writeDxfFile with fsync and rename; "
        "select/erase/trip s: zvfilter select, edit --erase, edit as whole processes; "
        "best of %d)\n",
        runs);
    return 0;
}
