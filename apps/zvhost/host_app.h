// The host program: its options, its start-up (folders, the filter module, the drawings), the
// command line with the host's own commands, and its shut-down. The terminal front end
// (main.cpp) and the window front end (gui_main.cpp) both drive it through HostApp.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace zv::app {

struct Options {
    std::optional<std::string> script;   // --script FILE
    std::vector<std::string> modules;    // --module PATH (each); none: zvfilter.so beside us
    std::optional<std::string> support;  // --support DIR (':'-separated)
    std::optional<std::string> root;     // --root DIR
    bool gui = false;                    // --gui
    bool help = false;                   // --help
    std::vector<std::string> drawings;   // DRAWING.dxf ...
};

// Reads the command line. nullopt with `error` set when it is not understood.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
// The text of --help.
std::string usageText();

// The module the host loads when no --module is given: a bare name, found beside the program.
inline constexpr const char* kDefaultModule = "zvfilter.so";
inline constexpr const char16_t* kCommandPrompt = u"Command: ";
// The command group of the host's own commands.
inline constexpr const char16_t* kHostCommandGroup = u"ZVHOST_COMMANDS";

class HostApp {
public:
    // The input source asked for more when the queued input is used up; nullopt is the end
    // of input. Its argument is the prompt that is showing.
    using Reader = std::function<std::optional<ZvString>(ZvStringView prompt)>;
    // Receives everything the command line shows (prompts, echoed answers, output).
    using Listener = std::function<void(ZvStringView text)>;

    explicit HostApp(Options options);
    ~HostApp();  // shuts down when that has not been done
    HostApp(const HostApp&) = delete;
    HostApp& operator=(const HostApp&) = delete;

    const Options& options() const { return m_options; }

    // Where input comes from and where output goes. Set these before start().
    void setReader(Reader reader);
    void setListener(Listener listener);
    // Marks the run as a script (CMDACTIVE bit 4) or not.
    void setScripted(bool scripted);
    // Uses the terminal dialog front end for modal dialogs (the default); a window front end
    // installs its own backend instead and calls this with false.
    void setTerminalDialogs(bool on);

    // Configures the folders, registers the host's commands, loads the modules and opens the
    // drawings of the options. Problems are reported on the command line and the host goes
    // on; false only when the folders cannot be made.
    bool start();

    // Shows "Command: ", reads one command and runs it. False at the end of input or after
    // QUIT: the host is done.
    bool step();
    // Runs commands until the end of input or QUIT.
    void run();
    // Runs the commands of `line` as if typed at "Command: " (a window front end's command
    // line). Further input the commands ask for comes from the reader. False once QUIT ran.
    bool executeLine(ZvStringView line);
    bool quitRequested() const { return m_quit; }

    // Closes the drawings and unloads every module (once).
    void shutDown();

    // The one running host program (null when none).
    static HostApp* current();
    void requestQuit() { m_quit = true; }

private:
    bool hasPendingInput();
    Options m_options;
    Reader m_reader;
    bool m_probing = false;
    bool m_quit = false;
    bool m_started = false;
    bool m_shutDown = false;
    bool m_terminalDialogs = true;
};

// The window front end (apps/zvhost/gui_main.cpp, built when the window toolkit is found):
// runs the host in a main window until it is closed; returns the exit code.
int runGuiFrontEnd(HostApp& app, int argc, char** argv);

}  // namespace zv::app
