// zvhost: the host program. Options, then the command line on the terminal, standard input
// or a script, or the main window with --gui.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "host/host.h"
#include "host_app.h"
#include "terminal.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitBadUsage = 2;

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        std::fputs("zvhost " ZV_VERSION "\n", stdout);
        return kExitDone;
    }
    std::string error;
    std::optional<zv::app::Options> options = zv::app::parseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "zvhost: %s\nTry 'zvhost --help'.\n", error.c_str());
        return kExitBadUsage;
    }
    if (options->help) {
        std::fputs(zv::app::usageText().c_str(), stdout);
        return kExitDone;
    }
    if (options->gui) {
#ifdef ZV_HAVE_GUI
        zv::app::HostApp app(*options);
        return zv::app::runGuiFrontEnd(app, argc, argv);
#else
        std::fputs(
            "zvhost: this zvhost was built without its window (wxWidgets was not found when it "
            "was built); run it without --gui for the command line.\n",
            stderr);
        return kExitBadInput;
#endif
    }

    std::string script;
    if (options->script) {
        std::ifstream in(*options->script, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "zvhost: cannot read the script %s: %s\n",
                         options->script->c_str(), std::strerror(errno));
            return kExitBadInput;
        }
        // Lines that begin with ';' are comments.
        std::string line;
        while (std::getline(in, line)) {
            const size_t first = line.find_first_not_of(" \t");
            if (first != std::string::npos && line[first] == ';') continue;
            script += line + "\n";
        }
    }

    // A person at a terminal: readline. Input from a terminal with the output going elsewhere
    // (a file, a pipe) is read line by line and echoed, so the output is a whole transcript.
    const bool fromTerminal = !options->script && isatty(STDIN_FILENO) == 1;
    const bool interactive = fromTerminal && isatty(STDOUT_FILENO) == 1;
    zv::app::Terminal terminal(interactive);
    {
        zv::app::HostApp app(*options);
        app.setListener([&](ZvStringView text) { terminal.write(text); });
        if (!options->script) {
            app.setReader([&](ZvStringView prompt) { return terminal.read(prompt); });
        }
        app.setScripted(!fromTerminal);
        app.start();
        if (interactive) {
            terminal.useHistoryFile(zv::toUtf8(zv::host::rootFolder()) + "/history");
            terminal.write(u"Type HELP for the commands, QUIT or Ctrl-D to end.\n");
        }
        if (options->script) zv::host::feedInput(std::string_view(script));
        app.run();
        app.shutDown();
    }
    terminal.flush();
    return kExitDone;
}
