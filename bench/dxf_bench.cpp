// Load figures of the DXF reader: time, MB/s, objects/s and peak memory on generated drawings
// of 10,000 / 100,000 / 1,000,000 objects, side by side with a plain tokenising pass over the
// same file, dxflib's reading (when its tool was built) and ezdxf.readfile, with the ratios.
//
// usage: dxf_bench [--counts 10000,100000,1000000] [--format R12|R2000|R2018] [--dir DIR]
//                  [--runs N] [--no-ezdxf] [--python PATH]
// Drawings are written once by bench/make_drawing.py (Debian's python3-ezdxf) into DIR
// (default: the temporary folder) and reused; without python they are written here, in the
// 1992 format.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench_files.h"
#include "host/drawing.h"
#include "host/dxf/reader.h"

namespace {

using namespace zvbench;

// Runs `argv` in a child; its standard output goes to `out`. Returns the exit status (-1 when
// it could not run) and the child's peak resident memory in bytes.
int runChild(const std::vector<std::string>& argv, std::string& out, long& peakBytes) {
    // The pipe is made before the fork so that both processes hold its ends: the child puts the
    // write end in place of its standard output, and the parent collects what arrives there.
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return -1;
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::dup2(pipeFd[1], 1);
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        // execv wants an array of mutable char pointers closed by a null one. The pointers refer
        // to the strings in `argv`, which stay alive until the exec replaces the process. args[0]
        // is used as a path; PATH is not searched.
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    out.clear();
    char buf[4096];
    // read returns 0 once no process holds the write end, which is why the parent closes its own
    // copy first. Reading to the end before waiting also matters: a child that fills the pipe
    // would block and never exit.
    ssize_t n;
    while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    // wait4 hands back the resource use of this one child, where getrusage with RUSAGE_CHILDREN
    // would give the largest peak of all children waited for so far.
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    // Linux reports ru_maxrss in kilobytes, so 2048 becomes 2,097,152 bytes.
    peakBytes = usage.ru_maxrss * 1024L;
    // A failed execv shows up as status 127, while a child ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `work` in a forked child and returns its result (seconds) and peak memory; the child
// starts as a copy of this small process, so its peak is what the work added to that.
template <typename Work>
double inChild(Work work, long& peakBytes) {
    // The child works on its own copy of memory, so the seconds have to travel back through a pipe
    // as the raw bytes of one double.
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        double seconds = work();
        // Leaving through _exit skips the exit handlers and the flushing of stdio buffers, so
        // output the parent had buffered at the fork is not printed a second time.
        ssize_t written = ::write(pipeFd[1], &seconds, sizeof seconds);
        ::_exit(written == sizeof seconds ? 0 : 1);
    }
    ::close(pipeFd[1]);
    // A child that dies inside `work` closes the pipe without writing; read then returns 0 and the
    // result stays -1, which callers take as failure.
    double seconds = -1;
    if (::read(pipeFd[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
    ::close(pipeFd[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    peakBytes = usage.ru_maxrss * 1024L;
    return seconds;
}

// A drawing written here when python is not there: the 1992 format, lines, circles and texts.
void writeDrawing(const std::string& path, long count) {
    // Failure to open is not reported from here; main notices it when the file size comes out as
    // 0.
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "0\nSECTION\n2\nHEADER\n9\n$HANDSEED\n5\n20000\n0\nENDSEC\n");
    std::fprintf(f, "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n20\n");
    // Defines layers L00 to L19, the same names the entities below form from i % 20. Colours run
    // from 1 to 7 and start over: k = 6 gets 7, k = 7 gets 1.
    for (int k = 0; k < 20; ++k)
        std::fprintf(f, "0\nLAYER\n2\nL%02d\n70\n0\n62\n%d\n6\nCONTINUOUS\n", k, k % 7 + 1);
    std::fprintf(f, "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n");
    // The fixed seed makes the coordinates repeat from run to run for a given count. The unsigned
    // product wraps around by definition, and the shift drops the low bits, which are the least
    // random ones in this kind of generator.
    unsigned seed = 1;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (long i = 0; i < count; ++i) {
        // Coordinates lie between 0 and 9999.9 in steps of 0.1: a drawn value of 212345 leaves
        // 12345 and gives 1234.5.
        double x = next() % 100000 / 10.0, y = next() % 100000 / 10.0;
        switch (i % 3) {
            case 0:
                std::fprintf(
                    f, "0\nLINE\n8\nL%02ld\n10\n%g\n20\n%g\n30\n0.0\n11\n%g\n21\n%g\n31\n0.0\n",
                    i % 20, x, y, x + 5, y + 3);
                break;
            case 1:
                // Colours stay within 1 to 255 and radii within 1 to 4. For i = 13 the layer is
                // L13, the colour 14 and the radius 1 + 6 / 2.0 = 4.
                std::fprintf(f, "0\nCIRCLE\n8\nL%02ld\n62\n%ld\n10\n%g\n20\n%g\n30\n0.0\n40\n%g\n",
                             i % 20, i % 255 + 1, x, y, 1 + i % 7 / 2.0);
                break;
            default:
                std::fprintf(f,
                             "0\nTEXT\n8\nL%02ld\n10\n%g\n20\n%g\n30\n0.0\n40\n2.5\n1\nText %ld\n",
                             i % 20, x, y, i);
                break;
        }
    }
    std::fprintf(f, "0\nENDSEC\n0\nEOF\n");
    std::fclose(f);
}

// The plain pass the reader is measured against: splits the mapped file into group codes and
// values and converts each number as its group requires. Returns seconds.
double tokenise(const std::string& path, double& checksum) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    size_t size = fileSize(path);
    // The mapping stays valid after the descriptor is closed. Pages are read in as they are
    // touched, so that cost falls inside the timed part below, while opening and mapping stay
    // outside it.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return -1;
    auto start = Clock::now();
    const char* p = static_cast<const char*>(map);
    const char* end = p + size;
    double sum = 0;
    // Takes the next line as a view into the mapping and moves `p` past it. One trailing '\r' is
    // dropped, so "10\r\n" and "10\n" both give "10"; a last line without a newline ends at `end`.
    auto line = [&](std::string_view& out) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* e = nl ? nl : end;
        out = std::string_view(p, e - p);
        if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
        p = nl ? nl + 1 : end;
    };
    while (p < end) {
        std::string_view codeText, value;
        line(codeText);
        // Codes and values come in pairs of lines, so a code with nothing after it is dropped.
        if (p >= end) break;
        line(value);
        while (!codeText.empty() && codeText.front() == ' ') codeText.remove_prefix(1);
        // from_chars does not skip leading blanks, hence the trimming before each conversion. Text
        // that is no number leaves the variable at its initial 0.
        int code = 0;
        std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        switch (zv::host::valueTypeOfGroup(code)) {
            case zv::host::ValueType::kReal:
            case zv::host::ValueType::kPoint: {
                double v = 0;
                std::from_chars(value.data(), value.data() + value.size(), v);
                sum += v;
                break;
            }
            case zv::host::ValueType::kInt16:
            case zv::host::ValueType::kInt32:
            case zv::host::ValueType::kInt64:
            case zv::host::ValueType::kBool: {
                long v = 0;
                std::from_chars(value.data(), value.data() + value.size(), v);
                sum += static_cast<double>(v);
                break;
            }
            case zv::host::ValueType::kHandle: {
                // Handles are hexadecimal, and just the low byte is added: "1F4" is 500, which
                // adds 0xF4 = 244.
                unsigned long v = 0;
                std::from_chars(value.data(), value.data() + value.size(), v, 16);
                sum += static_cast<double>(v & 0xFF);
                break;
            }
            default:
                sum += static_cast<double>(value.size());
                break;
        }
    }
    double seconds = secondsSince(start);
    ::munmap(map, size);
    checksum = sum;
    return seconds;
}

double mb(double bytes) { return bytes / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> counts = {10000, 100000, 1000000};
    std::string format = "R2018";
    std::string dir;
    std::string python = "/usr/bin/python3";
    int runs = 3;
    bool ezdxf = true;
    for (int a = 1; a < argc; ++a) {
        std::string arg = argv[a];
        // Advancing `a` here makes the loop step over the value on its next turn. `arg` is a copy
        // of the option, so the message still names it.
        auto value = [&]() -> const char* {
            if (a + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++a];
        };
        if (arg == "--counts")
            counts = parseCounts(value());
        else if (arg == "--format")
            format = value();
        else if (arg == "--dir")
            dir = value();
        else if (arg == "--runs")
            runs = std::max(1, std::atoi(value()));
        else if (arg == "--python")
            python = value();
        else if (arg == "--no-ezdxf")
            ezdxf = false;
        else {
            std::fprintf(stderr,
                         "usage: dxf_bench [--counts N,N,...] [--format R12|R2000|R2018] "
                         "[--dir DIR] [--runs N] [--no-ezdxf] [--python PATH]\n");
            return 2;
        }
    }
    if (dir.empty()) dir = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
    // __FILE__ is the source path as the compiler was given it; a relative one is resolved against
    // the current folder at run time.
    std::string generator = folderOf(__FILE__) + "/make_drawing.py";
    bool havePython = fileExists(python) && fileExists(generator);
    // Replaces whatever --format asked for. The format is part of the file name, so these drawings
    // are kept apart from the generator's R12 ones.
    if (!havePython) format = "R12-plain";  // written here: see writeDrawing
    std::string dxflibTool = selfFolder() + "/dxflib_read";
    bool haveDxflib = fileExists(dxflibTool);

    std::printf("%-9s %8s %8s %8s %10s %9s %7s | %8s %6s | %8s %6s | %8s %7s %9s\n", "objects",
                "file MB", "load s", "MB/s", "objects/s", "peak MB", "peak/f", "token s", "load/t",
                "dxflib s", "dxf/ld", "ezdxf s", "ez/load", "ezdxf MB");
    for (long count : counts) {
        std::string path = dir + "/zv_dxf_bench_" + format + "_" + std::to_string(count) + ".dxf";
        // A drawing is reused on the strength of its name alone. After a change to the generator
        // or to writeDrawing, the old files must be deleted for the change to show.
        if (!fileExists(path)) {
            std::string out;
            long peak = 0;
            int rc =
                havePython
                    ? runChild({python, generator, std::to_string(count), path, "--format", format},
                               out, peak)
                    : -1;
            if (rc != 0) {
                std::fprintf(stderr, "(python unavailable: writing %s here in the 1992 format)\n",
                             path.c_str());
                writeDrawing(path, count);
            }
        }
        double size = static_cast<double>(fileSize(path));
        if (size == 0) {
            std::fprintf(stderr, "%s could not be written\n", path.c_str());
            return 1;
        }

        double bestLoad = 1e30;
        long peak = 0;
        size_t objects = 0;
        for (int r = 0; r < runs; ++r) {
            long p = 0;
            // inChild returns a single double, so the object count needs a pipe of its own.
            int fds[2];
            if (::pipe(fds) != 0) return 1;
            double s = inChild(
                [&] {
                    ::close(fds[0]);
                    zv::host::dxf::ReadError error;
                    auto start = Clock::now();
                    auto d = zv::host::dxf::readDxfFile(path, error);
                    // Taken while the drawing is still alive, so neither counting its entities nor
                    // freeing it is part of the load time.
                    double t = secondsSince(start);
                    size_t n = d ? d->entities().size() : 0;
                    if (!d) std::fprintf(stderr, "%s\n", error.text().c_str());
                    ssize_t w = ::write(fds[1], &n, sizeof n);
                    (void)w;
                    return d ? t : -1.0;
                },
                p);
            ::close(fds[1]);
            // The child has already ended by now; its few bytes wait in the pipe's buffer, so
            // writing them did not block.
            if (::read(fds[0], &objects, sizeof objects) != sizeof objects) objects = 0;
            ::close(fds[0]);
            if (s < 0) return 1;
            bestLoad = std::min(bestLoad, s);
            peak = std::max(peak, p);
        }
        // A child that does nothing shows what the forked process weighs by itself. With a peak of
        // 150 MB and a baseline of 5 MB, the load is charged 145 MB.
        long baseline = 0;
        inChild([] { return 0.0; }, baseline);
        double added = static_cast<double>(peak - baseline);

        double bestTok = 1e30, checksum = 0;
        for (int r = 0; r < runs; ++r) bestTok = std::min(bestTok, tokenise(path, checksum));

        // A negative time means there is no figure, and the row then shows dashes.
        double dxflibSeconds = -1;
        if (haveDxflib) {
            std::string out;
            long p = 0;
            if (runChild({dxflibTool, path}, out, p) == 0) dxflibSeconds = std::atof(out.c_str());
        }

        double ezSeconds = -1, ezPeak = 0;
        if (ezdxf && havePython) {
            // The import comes before the clock starts, so it is not timed. The output holds two
            // numbers and atof stops after the first: "1.25 10000" gives 1.25. The peak, unlike
            // the load's, covers the whole interpreter, with no baseline taken off.
            std::string code =
                "import sys, time, ezdxf\n"
                "t = time.perf_counter()\n"
                "doc = ezdxf.readfile(sys.argv[1])\n"
                "print(time.perf_counter() - t, len(doc.modelspace()))\n";
            std::string out;
            long p = 0;
            if (runChild({python, "-c", code, path}, out, p) == 0) {
                ezSeconds = std::atof(out.c_str());
                ezPeak = static_cast<double>(p);
            }
        }

        std::printf("%-9zu %8.1f %8.3f %8.1f %10.0f %9.1f %7.2f | %8.3f %6.2f | ", objects,
                    mb(size), bestLoad, mb(size) / bestLoad, objects / bestLoad, mb(added),
                    added / size, bestTok, bestLoad / bestTok);
        if (dxflibSeconds >= 0)
            std::printf("%8.3f %6.2f | ", dxflibSeconds, dxflibSeconds / bestLoad);
        else
            std::printf("%8s %6s | ", "-", "-");
        if (ezSeconds >= 0)
            std::printf("%8.3f %7.1f %9.1f\n", ezSeconds, ezSeconds / bestLoad, mb(ezPeak));
        else
            std::printf("%8s %7s %9s\n", "-", "-", "-");
        std::fflush(stdout);
        if (checksum == 0.123456789) std::printf("\n");  // keeps the tokenising pass's work
    }
    std::printf(
        "load/t: load time over the tokenising pass; dxf/ld, ez/load: their time over "
        "the load's; peak MB: what the load adds to the process, peak/f: that over the "
        "file size\n");
    return 0;
}
