// zvfilter select: the objects of drawings that a named list passes, selected as the filter
// command selects them (the module's chain builder, the host's "_X" selection). Several
// drawings are read and selected in worker processes, N at a time, and their results printed
// in the order given.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "apply_list.h"
#include "cli.h"
#include "filter_file.h"
#include "host/host.h"
#include "json.h"
#include "svg.h"
#include "verbs.h"

namespace zvfilter {

// Applies one named list to one or many drawings and prints what passes. runSelect checks the
// options, reads the filter file and finds the list once. A single drawing is then handled in this
// process by selectOne; several drawings, jsonl or a summary go to selectMany. That forks one
// worker per drawing, which runs runOne and sends an encoded Outcome through a pipe. The parent
// collects the pipes with poll, decodes each result and holds it back until the drawings before it
// are printed.
const char* const kSelectUsage =
    "Usage: zvfilter select DRAWING.dxf... --list NAME [--filters FILE]\n"
    "                       [--format handles|json|jsonl] [--summary] [--jobs N]\n"
    "                       [--svg OUT.svg [--svg-paper-space] [--svg-hidden-layers]]\n"
    "                       [--root DIR] [--support DIRS]\n"
    "\n"
    "Selects the objects of each DRAWING.dxf that the named list NAME passes and prints them\n"
    "in drawing order (model space in the file's order, then paper space). The lists come\n"
    "from the named-filter file FILE, or without --filters from the file the filter command\n"
    "would find (the host's support path, else the Support folder under the host's root).\n"
    "\n"
    "  --list NAME       the named list to apply (its name exactly, letter case counts)\n"
    "  --format handles  one handle per line, upper-case hexadecimal (the default); with more\n"
    "                    than one drawing PATH<TAB>HANDLE lines\n"
    "  --format json     an array of {\"handle\", \"type\", \"layer\", \"space\"}; with more than\n"
    "                    one drawing one line per drawing: {\"path\", \"count\", \"objects\"}\n"
    "  --format jsonl    those lines, also for one drawing (to merge the results of many runs)\n"
    "  --summary         only the counts: PATH<TAB>COUNT lines, or {\"path\", \"count\"} lines\n"
    "  --jobs N          drawings read and selected at a time (default: the number of cores)\n"
    "  --svg OUT.svg     also writes a picture: selected objects highlighted, the rest grey\n"
    "                    (one drawing only); like the window it shows model space, without\n"
    "                    the objects on layers that are off or frozen, selected or not\n"
    "  --svg-paper-space also shows paper space in the picture, as a panel on the right\n"
    "  --svg-hidden-layers\n"
    "                    also shows the objects on layers that are off or frozen\n"
    "  --root DIR        the host's root folder (else ZVHOST_ROOT, else the default)\n"
    "  --support DIRS    the host's support path, ':'-separated (else ZVHOST_SUPPORT)\n"
    "\n"
    "Results come in the order the drawings are given, whatever the jobs. An unknown list or\n"
    "an unreadable named-filter file is an error at once (exit 1). A drawing that cannot be\n"
    "read, or on which the host rejects the list's chain, is reported on stderr and the\n"
    "others go on; the exit code is then 1. On a terminal a progress line is kept on stderr.\n";

// The flush brings out write errors that buffering would hide, such as a full disk, while they can
// still become an exception. Empty text is still flushed.
void writeOut(const std::string& text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        throw InputError("the output cannot be written");
    }
    if (std::fflush(stdout) != 0) throw InputError("the output cannot be written");
}

namespace {

using zv::host::Drawing;
using zv::host::ObjectIndex;

// Both json and jsonl map to kJson; what sets jsonl apart is that runSelect sends it to selectMany
// even for one drawing.
enum class Format { kHandles, kJson };

// Handles come out in the order of the indexes given; no selected object means empty output.
std::string handlesLayout(const Drawing& drawing, const std::vector<ObjectIndex>& objects) {
    std::string out;
    for (ObjectIndex index : objects) out += handleText(drawing.object(index).handle) + '\n';
    return out;
}

std::string jsonLayout(const Drawing& drawing, const std::vector<ObjectIndex>& objects) {
    std::string out = "[";
    for (size_t n = 0; n < objects.size(); ++n) {
        // The separator goes before an element, so the last has no comma after it, and an empty
        // selection gives "[]".
        out += n == 0 ? "\n  " : ",\n  ";
        out += objectJson(drawing, objects[n]);
    }
    out += objects.empty() ? "]\n" : "\n]\n";
    return out;
}

// One drawing alone, in this process: the layout of one drawing, and the picture.
int selectOne(const CFilter& list, const std::string& path, Format format,
              const std::optional<std::string>& svgPath, const PictureOptions& picture) {
    std::vector<std::string> warnings;
    const Drawing& drawing = openDrawingChecked(path, warnings);
    // Notes go to stderr, so stdout holds nothing but the result.
    for (const std::string& warning : warnings) writeErr(path + ": note: " + warning);
    const std::vector<ObjectIndex> objects = selectWithList(drawing, list, path);
    if (svgPath) {
        // One flag per object of the drawing, because the picture also shows the objects that were
        // not selected. The selection's indexes serve directly as positions here.
        std::vector<bool> highlighted(drawing.objectCount(), false);
        for (ObjectIndex index : objects) highlighted[index] = true;
        // Comes before the result is printed, so an exception from here leaves stdout empty.
        writeSvg(drawing, highlighted, *svgPath, picture);
    }
    writeOut(format == Format::kJson ? jsonLayout(drawing, objects)
                                     : handlesLayout(drawing, objects));
    return kExitDone;
}

// --- many drawings ---------------------------------------------------------------------

// What a worker sends back for its drawing: a header line "OK|FAIL OBJECTS STDERR_BYTES",
// the stderr text, then the stdout text.
struct Outcome {
    // False until runOne reaches its end, so an Outcome left at its defaults counts as a failure.
    bool ok = false;
    uint64_t objects = 0;  // objects of the drawing (for the progress line)
    std::string err;       // lines for stderr, each a whole message
    std::string out;       // lines for stdout
};

// An outcome that is ok, with 12 objects, no messages and the output "5\n", becomes "OK 12
// 0\n5\n". The length of err is sent because it may hold several lines; out needs none, as it runs
// to the end. decode must change together with this.
std::string encode(const Outcome& o) {
    return std::string(o.ok ? "OK " : "FAIL ") + std::to_string(o.objects) + " " +
           std::to_string(o.err.size()) + "\n" + o.err + o.out;
}

// Returns whether the bytes are well formed, not whether the drawing succeeded: a "FAIL" header
// decodes to true with ok false. The outcome is left untouched when it returns false.
bool decode(const std::string& bytes, Outcome& o) {
    // The header holds no newline of its own, so the first one ends it, whatever the texts after
    // it contain.
    const size_t eol = bytes.find('\n');
    if (eol == std::string::npos) return false;
    // Seven characters and the terminator, matching the %7s below.
    char status[8] = {};
    unsigned long long objects = 0, errBytes = 0;
    if (std::sscanf(bytes.substr(0, eol).c_str(), "%7s %llu %llu", status, &objects, &errBytes) !=
        3) {
        return false;
    }
    // Catches messages that were cut short. A shortened out cannot be seen here, as its length is
    // not sent; the worker's exit status covers that case.
    if (eol + 1 + errBytes > bytes.size()) return false;
    o.ok = std::strcmp(status, "OK") == 0;
    o.objects = objects;
    o.err = bytes.substr(eol + 1, errBytes);
    o.out = bytes.substr(eol + 1 + errBytes);
    return true;
}

std::string errLine(const std::string& message) {
    return "zvfilter: " + messageText(message) + "\n";
}

// Reads and selects one drawing, then closes it: what a worker does.
Outcome runOne(const CFilter& list, const std::string& path, Format format, bool summary) {
    Outcome o;
    // An exception becomes a message in the outcome, so one bad drawing does not stop the others.
    try {
        std::vector<std::string> warnings;
        const Drawing& drawing = openDrawingChecked(path, warnings);
        // Taken before the selection, so a drawing on which the selection fails still counts in
        // the progress line.
        o.objects = drawing.objectCount();
        for (const std::string& warning : warnings) o.err += errLine(path + ": note: " + warning);
        const std::vector<ObjectIndex> objects = selectWithList(drawing, list, path);
        // Tab-separated lines show the path as console text, while the JSON branch passes the path
        // itself to jsonString, which does its own escaping.
        const std::string shownPath = consoleText(zv::fromUtf8(path));
        if (format == Format::kJson) {
            o.out = "{\"path\": " + jsonString(zv::fromUtf8(path)) +
                    ", \"count\": " + std::to_string(objects.size());
            // With --summary the line ends after the count, as in {"path": "a.dxf", "count": 2}.
            if (!summary) {
                o.out += ", \"objects\": [";
                for (size_t n = 0; n < objects.size(); ++n) {
                    if (n > 0) o.out += ", ";
                    o.out += objectJson(drawing, objects[n]);
                }
                o.out += "]";
            }
            o.out += "}\n";
        } else if (summary) {
            o.out = shownPath + "\t" + std::to_string(objects.size()) + "\n";
        } else {
            for (ObjectIndex index : objects) {
                o.out += shownPath + "\t" + handleText(drawing.object(index).handle) + "\n";
            }
        }
        o.ok = true;
    } catch (const std::exception& e) {
        o.err += errLine(e.what());
        o.ok = false;
    }
    // Reached after success and failure alike. It must stay below the last use of drawing, which
    // is a reference to an open document.
    zv::host::closeAllDocuments();
    return o;
}

// A write to a pipe may take just part of the bytes, so the loop goes on from done until the rest
// is sent. An interrupted call is repeated; another failure gives false, which the worker turns
// into exit code 1.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The progress line on stderr when it is a terminal: drawings done, objects read, elapsed
// time and rate, redrawn at most ten times a second and wiped at the end.
class Progress {
public:
    explicit Progress(size_t total) : m_total(total), m_on(::isatty(STDERR_FILENO) == 1) {}

    void update(size_t done, uint64_t objects, bool force = false) {
        if (!m_on) return;
        const auto now = std::chrono::steady_clock::now();
        // Limits redrawing to once in 100 ms. Forced calls skip the limit, so the first and the
        // final state are drawn whatever the timing.
        if (!force && now - m_last < std::chrono::milliseconds(100)) return;
        m_last = now;
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        constexpr size_t kWidth = 24;
        // With 3 of 12 drawings done, 3 * 24 / 12 = 6 cells are filled and 18 are blank. A total
        // of 0 shows a full bar instead of dividing by zero.
        const size_t filled = m_total == 0 ? kWidth : done * kWidth / m_total;
        char line[200];
        std::snprintf(line, sizeof line, "\r[%s%s] %zu/%zu drawings, %llu objects, %.1f s, %.1f/s",
                      std::string(filled, '#').c_str(), std::string(kWidth - filled, ' ').c_str(),
                      done, m_total, static_cast<unsigned long long>(objects), seconds,
                      seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
        // The longest line so far is kept, because a shorter redraw leaves the tail of a longer
        // one on the screen for clear to cover.
        m_width = std::max(m_width, std::strlen(line));
        std::fputs(line, stderr);
        std::fflush(stderr);
    }

    // Wipes the line, so that messages and the shell's prompt start on a clean line.
    void clear() {
        if (!m_on || m_width == 0) return;
        std::fprintf(stderr, "\r%s\r", std::string(m_width, ' ').c_str());
        std::fflush(stderr);
        // Back to 0, so a second clear without a redraw between them prints nothing.
        m_width = 0;
    }

private:
    size_t m_total;
    bool m_on;
    size_t m_width = 0;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_last{};
};

// The parent's record of one child process. It holds the read end of the pipe, which selectMany
// closes when the result has ended; drawing is the index in the list of paths, and bytes grows as
// pieces of the encoded outcome arrive.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    size_t drawing = 0;
    std::string bytes;
};

// Starts a worker process for drawing `k`; its result comes back through a pipe.
Worker startWorker(const CFilter& list, const std::string& path, size_t k, Format format,
                   bool summary) {
    int fds[2];
    if (::pipe(fds) != 0) throw InputError(std::string("no pipe: ") + std::strerror(errno));
    // fork copies stdio buffers that are not yet written out. Emptying them first keeps text of
    // the parent from appearing a second time through the child.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw InputError(std::string("no worker process: ") + std::strerror(errno));
    }
    // The child has its own copy of the parent's memory, so the list and the path need no sending.
    // It leaves through _exit and never returns into selectMany's loop.
    if (pid == 0) {
        ::close(fds[0]);
        const Outcome o = runOne(list, path, format, summary);
        // The exit code tells the parent whether the whole outcome was sent.
        const bool sent = writeAll(fds[1], encode(o));
        ::close(fds[1]);
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    // The parent has closed its write end by now. Otherwise its read would never see the end of
    // the data, and workers forked later would inherit that end and hold it open too.
    Worker w;
    w.pid = pid;
    w.fd = fds[0];
    w.drawing = k;
    return w;
}

int selectMany(const CFilter& list, const std::vector<std::string>& paths, Format format,
               bool summary, size_t jobs) {
    Progress progress(paths.size());
    std::vector<Worker> running;
    std::map<size_t, Outcome> finished;  // done, waiting for those before them
    size_t next = 0, printed = 0;
    uint64_t objects = 0;
    bool allGood = true;
    progress.update(0, 0, true);
    // Needs jobs to be at least 1, or no worker would ever start and the loop would not end.
    // parseJobs and the minimum taken in runSelect, which has one drawing or more, see to that.
    while (printed < paths.size()) {
        // Refills the free places on each turn, so a finished worker is soon replaced by one for
        // the next drawing.
        while (running.size() < jobs && next < paths.size()) {
            running.push_back(startWorker(list, paths[next], next, format, summary));
            ++next;
        }
        // Built anew on each turn, so that entry n here belongs to running[n] in the loop below.
        std::vector<pollfd> fds;
        for (const Worker& w : running) fds.push_back(pollfd{w.fd, POLLIN, 0});
        // The timeout of 100 ms lets the progress line move on while no worker has anything to
        // say. After an interrupted call revents is still 0 in the entries, so nothing is read on
        // that turn.
        if (::poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) {
            throw InputError(std::string("waiting for the workers: ") + std::strerror(errno));
        }
        // Goes backwards because a finished worker is erased inside the loop. Erasing entry 1 of 3
        // moves entry 2 down to 1, and that one has already been visited, so the remaining indexes
        // still match fds.
        for (size_t n = fds.size(); n-- > 0;) {
            // Any event leads to a read, also a hang-up without data, which is how a finished
            // worker shows itself.
            if (fds[n].revents == 0) continue;
            Worker& w = running[n];
            char buf[65536];
            // One read per worker and turn, so a worker with a large result does not hold up the
            // others. As the pipes are drained while workers run, a worker whose pipe is full can
            // go on writing.
            const ssize_t got = ::read(w.fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                w.bytes.append(buf, static_cast<size_t>(got));
                continue;
            }
            ::close(w.fd);
            // The pipe has ended, so the worker is finishing; waiting for it here collects its
            // status and leaves no zombie process.
            int status = 0;
            while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
            Outcome o;
            // A result counts when the worker exited normally, reported that it sent everything,
            // and its bytes decode. A drawing that failed in an orderly way passes this test and
            // brings its own message in err.
            const bool sound = WIFEXITED(status) && WEXITSTATUS(status) == 0 && decode(w.bytes, o);
            if (!sound) {
                o = Outcome{};
                o.err =
                    errLine(paths[w.drawing] + ": the worker reading it ended without a result" +
                            (WIFSIGNALED(status)
                                 ? std::string(" (signal ") + std::to_string(WTERMSIG(status)) + ")"
                                 : std::string()));
            }
            objects += o.objects;
            // Keyed by the drawing's place on the command line, since workers end in no fixed
            // order.
            finished.emplace(w.drawing, std::move(o));
            // Ends the life of the reference w, so nothing may use it after this.
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(n));
        }
        // Everything finished up to the first drawing still running goes out, in order.
        for (auto it = finished.find(printed); it != finished.end(); it = finished.find(printed)) {
            const Outcome& o = it->second;
            if (!o.err.empty()) {
                // Wiped first, or the message would start in the middle of the progress line.
                progress.clear();
                std::fputs(o.err.c_str(), stderr);
            }
            allGood = allGood && o.ok;
            writeOut(o.out);
            // Makes both it and o invalid, which is why the loop looks up the next drawing afresh
            // instead of advancing the iterator.
            finished.erase(it);
            ++printed;
        }
        // The drawing count covers those printed, while the objects include those of results still
        // held back.
        progress.update(printed, objects);
    }
    progress.update(printed, objects, true);
    progress.clear();
    // One failed drawing is enough for the bad-input code, though the results of the others have
    // been printed.
    return allGood ? kExitDone : kExitBadInput;
}

size_t parseJobs(const std::optional<std::string>& text) {
    if (!text) {
        // The library may answer 0 when the number of cores is not known; one job is used then.
        const unsigned cores = std::thread::hardware_concurrency();
        return cores == 0 ? 1 : cores;
    }
    size_t value = 0;
    for (char c : *text) {
        // The bound is tested before each further digit, so value stays at or below 100000 * 10 +
        // 9 and cannot overflow however long the text is. For "12" value goes 0, 1, 12.
        if (c < '0' || c > '9' || value > 100000) {
            throw UsageError("--jobs must be a whole number from 1, not '" + *text + "'");
        }
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    // Empty text passes the loop untouched and needs its own test, as does 0, with which no worker
    // would start.
    if (text->empty() || value == 0) {
        throw UsageError("--jobs must be a whole number from 1, not '" + *text + "'");
    }
    // Larger numbers are accepted but lowered to 1024, which bounds the processes and open pipes.
    return std::min<size_t>(value, 1024);
}

}  // namespace

int runSelect(const std::vector<std::string>& argv) {
    Arguments args(argv,
                   {"--filters", "--list", "--format", "--svg", "--jobs", "--root", "--support"},
                   {"--help", "--summary", "--svg-paper-space", "--svg-hidden-layers"});
    if (args.flag("--help")) {
        writeOut(kSelectUsage);
        return kExitDone;
    }
    // From here to parseJobs the options are checked before a file is opened, so a wrong command
    // line is reported as such even if the files are bad as well.
    if (args.operands().empty()) throw UsageError("select needs a DRAWING.dxf");
    const std::optional<std::string> listName = args.value("--list");
    if (!listName) throw UsageError("select needs --list NAME");
    const std::string formatText = args.value("--format").value_or("handles");
    if (formatText != "handles" && formatText != "json" && formatText != "jsonl") {
        throw UsageError("--format must be handles, json or jsonl, not '" + formatText + "'");
    }
    const Format format = formatText == "handles" ? Format::kHandles : Format::kJson;
    const bool lines = formatText == "jsonl";
    const std::optional<std::string> svgPath = args.value("--svg");
    if (svgPath && svgPath->empty()) throw UsageError("--svg needs a file name");
    // The picture shows what the window shows unless asked for more.
    PictureOptions picture;
    picture.paperSpace = args.flag("--svg-paper-space");
    picture.hiddenLayers = args.flag("--svg-hidden-layers");
    // Without --svg these flags would have no effect, so they are refused instead of being
    // ignored.
    for (const char* option : {"--svg-paper-space", "--svg-hidden-layers"}) {
        if (!svgPath && args.flag(option)) throw UsageError(std::string(option) + " needs --svg");
    }
    // Decides the layout as well as the process model: one drawing with jsonl takes the one-line
    // form of selectMany.
    const bool many = args.operands().size() > 1 || lines;
    if (svgPath && many) throw UsageError("--svg takes one DRAWING.dxf, and no --format jsonl");
    const bool summary = args.flag("--summary");
    if (svgPath && summary) throw UsageError("--svg and --summary do not go together");
    const size_t jobs = parseJobs(args.value("--jobs"));

    Environment env(folderOptions(args));
    FilterFileRead read;
    readFilterFile(args.value("--filters"), read);
    // Unlike the lists verb, which prints what was read before a fault, a selection is not made
    // from a partly read file.
    if (!read.complete) throw InputError(read.faultText());
    // Looked up once before a worker starts, so an unknown name is one error and not one per
    // drawing. The workers use this same list through their copy of the memory.
    const CFilter& list = findList(read, *listName);
    // --summary with a single drawing also goes to selectMany, because selectOne has no form for
    // counts.
    if (!many && !summary) return selectOne(list, args.operands().front(), format, svgPath, picture);
    // More jobs than drawings would have nothing to do.
    return selectMany(list, args.operands(), format, summary,
                      std::min(jobs, args.operands().size()));
}

}  // namespace zvfilter
