// zvfilter, the batch tool: applies a named filter list to drawings, explains why objects pass
// or fail it, lists the named lists of a named-filter file and checks such a file, with the
// filter module's own pieces.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "verbs.h"

namespace {

// Picks the verb from the first argument and hands the remaining arguments to that verb's run
// function, whose result becomes the exit code. Help and version requests are answered here
// without running a verb. Verbs report failure by throwing, and main turns the exception type into
// a message on stderr and an exit code, so a verb needs no error printing of its own for a fatal
// error.
constexpr const char* kUsage =
    "Usage: zvfilter VERB [OPTIONS] ...\n"
    "\n"
    "Verbs:\n"
    "  select DRAWING.dxf... --list NAME  the objects of the drawings that the named list passes\n"
    "  explain DRAWING.dxf --list NAME HANDLE...\n"
    "                                   why each object passes or fails the named list\n"
    "  lists [FILE]                     the named lists of a named-filter file\n"
    "  check [FILE]                     whether a named-filter file reads completely\n"
    "  edit DRAWING.dxf -o OUT.dxf [--list NAME] [--erase | --set PROP=VALUE ...]\n"
    "                                   the drawing with the listed objects erased or changed\n"
    "  extract DRAWING.dxf --list NAME -o OUT.dxf\n"
    "                                   a drawing of just the objects the list passes\n"
    "\n"
    "'zvfilter VERB --help' describes a verb; 'zvfilter --version' prints the version.\n"
    "Exit codes: 0 done, 1 bad input, 2 bad usage.\n";

// With an empty verb the hint names the general help; otherwise it names the help of that verb, as
// in "Try 'zvfilter lists --help'."
void usageError(std::string_view verb, const std::string& message) {
    const std::string name = verb.empty() ? "zvfilter" : "zvfilter " + std::string(verb);
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", zvfilter::messageText(name).c_str(),
                 zvfilter::messageText(message).c_str(), zvfilter::messageText(name).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        // A call without arguments is bad usage, so the text goes to stderr; asked-for help goes
        // to stdout with exit code 0.
        std::fputs(kUsage, stderr);
        return zvfilter::kExitUsage;
    }
    // A copy, not a reference, because the erase below moves the next argument into the first
    // place.
    const std::string verb = args.front();
    args.erase(args.begin());
    if (verb == "--help" || verb == "-h" || verb == "help") {
        std::fputs(kUsage, stdout);
        return zvfilter::kExitDone;
    }
    if (verb == "--version") {
        std::fputs("zvfilter " ZV_VERSION "\n", stdout);
        return zvfilter::kExitDone;
    }
    int (*run)(const std::vector<std::string>&) = nullptr;
    if (verb == "select") {
        run = zvfilter::runSelect;
    } else if (verb == "explain") {
        run = zvfilter::runExplain;
    } else if (verb == "lists") {
        run = zvfilter::runLists;
    } else if (verb == "check") {
        run = zvfilter::runCheck;
    } else if (verb == "edit") {
        run = zvfilter::runEdit;
    } else if (verb == "extract") {
        run = zvfilter::runExtract;
    } else {
        // The empty verb leads the hint to the general help, since an unknown verb has none.
        usageError("", "unknown verb '" + verb + "'");
        return zvfilter::kExitUsage;
    }
    // Handlers are tried in order, so the general one must stay last. It gives other exceptions
    // the exit code of bad input.
    try {
        return run(args);
    } catch (const zvfilter::UsageError& e) {
        usageError(verb, e.what());
        return zvfilter::kExitUsage;
    } catch (const zvfilter::InputError& e) {
        zvfilter::writeErr(e.what());
        return zvfilter::kExitBadInput;
    } catch (const std::exception& e) {
        zvfilter::writeErr(e.what());
        return zvfilter::kExitBadInput;
    }
}
