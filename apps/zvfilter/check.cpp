// zvfilter check: whether a named-filter file reads completely, and where it breaks if not.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "filter_file.h"
#include "verbs.h"

namespace zvfilter {

// Reads one named-filter file to its end and turns the outcome into output and an exit code.
// runCheck parses the options, sets up the host's folders and the resource module through
// Environment, then lets readFilterFile fill a FilterFileRead, whose complete and stoppedAt
// members decide what is printed. No drawing is opened.
const char* const kCheckUsage =
    "Usage: zvfilter check [FILE] [--root DIR] [--support DIRS]\n"
    "\n"
    "Reads the named-filter file FILE as the filter command reads it. When it reads\n"
    "completely: 'N lists' on stdout and exit 0 (when reading stopped before the end of the\n"
    "file, at an empty line, a note on stderr says where). When it is malformed:\n"
    "'FILE:LINE: reason' on stderr, LINE the first line at which the file stops making sense,\n"
    "and exit 1. Without FILE the tool checks the file the filter command would find.\n"
    "\n"
    "  --root DIR      the host's root folder (else ZVHOST_ROOT, else the default)\n"
    "  --support DIRS  the host's support path, ':'-separated (else ZVHOST_SUPPORT)\n";

int runCheck(const std::vector<std::string>& argv) {
    Arguments args(argv, {"--root", "--support"}, {"--help"});
    if (args.flag("--help")) {
        writeOut(kCheckUsage);
        return kExitDone;
    }
    if (args.operands().size() > 1) throw UsageError("check takes one FILE at most");
    std::optional<std::string> path;
    if (!args.operands().empty()) path = args.operands().front();

    Environment env(folderOptions(args));
    FilterFileRead read;
    readFilterFile(path, read);
    // A malformed file is reported here rather than thrown, and without the "zvfilter: " that
    // writeErr puts in front, so the line keeps the FILE:LINE: form the usage promises.
    if (!read.complete) {
        std::fprintf(stderr, "%s\n", messageText(read.faultText()).c_str());
        return kExitBadInput;
    }
    writeOut(std::to_string(read.set.lists.size()) + " lists\n");
    if (read.stoppedAt) std::fprintf(stderr, "%s\n", messageText(read.stopText()).c_str());
    return kExitDone;
}

}  // namespace zvfilter
