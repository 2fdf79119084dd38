// The host program: options, start-up, the command loop and the host's own commands.
#include "host_app.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "host/commands/commands.h"
#include "host/host.h"
#include "host/resbuf.h"
#include "host/runtime.h"
#include "host/session.h"
#include "host/ui/console_dialogs.h"
#include "platform/os.h"
#include "terminal_dialogs.h"

namespace zv::app {

namespace {

using zv::host::console;

// Set by the constructor and cleared by the destructor only if it still points to that object, so
// a newer HostApp is not lost when an older one is destroyed. Command functions take no arguments,
// so quitCommand() finds the program through it.
HostApp* g_current = nullptr;

// Made at the first call and never deleted, so the pointer given to setDialogBackend() does not
// dangle while the program ends. shutDown() also uses the address to tell whether this backend is
// the active one.
TerminalDialogs& terminalDialogs() {
    static TerminalDialogs* t = new TerminalDialogs;  // lives as long as the dialog model
    return *t;
}

ZvString u16(const std::string& utf8) { return zv::fromUtf8(utf8); }
// say() writes its line as given, so file names, load warnings and typed text go through here
// before they are joined into a message.
ZvString shown(ZvStringView text) { return zv::host::sanitizeForConsole(text); }
void say(ZvStringView line) { console().writeLine(line); }

// Only a to z change: 'a' is 97 and becomes 65, 'A'. Other letters, accented ones included, stay
// as they are.
ZvString upper(ZvStringView text) {
    ZvString out(text);
    for (ZvChar& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<ZvChar>(c - 32);
    return out;
}

// Strips spaces and tabs only; text made of nothing else gives an empty string. For two spaces, "a
// b" and one space, b is 2 and e is 4, so 3 characters are kept from position 2.
ZvString trim(ZvStringView text) {
    size_t b = text.find_first_not_of(u" \t");
    if (b == ZvStringView::npos) return {};
    size_t e = text.find_last_not_of(u" \t");
    return ZvString(text.substr(b, e - b + 1));
}

ZvEdCommandStack* commandStack() {
    return static_cast<ZvEdCommandStack*>(zvrxSysRegistry()->at(kZvRegisteredCommands));
}

ZvRxDynamicLinker* linker() {
    return static_cast<ZvRxDynamicLinker*>(zvrxSysRegistry()->at(kZvDynamicLinker));
}

// A line answer; nullopt when cancelled or at the end of input.
std::optional<ZvString> ask(ZvStringView prompt) {
    std::optional<ZvString> answer = console().readLine(prompt);
    if (!answer) return std::nullopt;
    // A blank line comes back as an empty string, not as nullopt; the commands test for both and
    // treat either as nothing chosen.
    return trim(*answer);
}

// The filter module beside the program (a build), else in the library folder of an installed
// program, else the bare name for the system's search.
std::string defaultModulePath() {
    namespace fs = std::filesystem;
    const fs::path program = zv::toUtf8(zv::programFolder());
    for (const fs::path& p :
         {program / kDefaultModule, program / ".." / "lib" / "zvfilter" / kDefaultModule}) {
        // With an error code, a folder that cannot be examined counts as "not there" instead of
        // throwing, and the next candidate is tried.
        std::error_code ec;
        // Resolving the path also removes the ".." of the second candidate: bin/../lib/zvfilter
        // becomes lib/zvfilter.
        if (fs::is_regular_file(p, ec)) return fs::weakly_canonical(p, ec).string();
    }
    return kDefaultModule;
}

// --- the host's commands --------------------------------------------------------------------

// The open document of the same file as `path`, or null.
ZvApDocument* documentOfFile(const std::string& path) {
    namespace fs = std::filesystem;
    for (ZvApDocument* doc : zv::host::documents()) {
        std::error_code ec;
        // Compares the files themselves, not the spelling of the paths, so a relative path or a
        // link to an open drawing is still recognised. A path that cannot be examined sets ec and
        // counts as no match.
        if (fs::equivalent(fs::path(path), fs::path(zv::toUtf8(doc->fileName())), ec) && !ec)
            return doc;
    }
    return nullptr;
}

// The order protects the open drawing: confirm first, read the file next, and close the old
// document only once the new drawing is in memory. A refusal or a failed read returns early with
// the old document still open.
void openCommand() {
    std::optional<ZvString> path = ask(u"Drawing to open: ");
    if (!path || path->empty()) return;
    // Opening a drawing that is open already reads it again in place of the open one, which
    // first asks whether to save its changes.
    ZvApDocument* replaced = documentOfFile(zv::toUtf8(*path));
    if (replaced && !zv::host::commands::confirmClose(replaced)) {
        say(u"Not opened.");
        return;
    }
    zv::host::dxf::ReadError error;
    std::unique_ptr<zv::host::Drawing> drawing =
        zv::host::readDrawingFile(zv::toUtf8(*path), error);
    if (!drawing) {
        say(u"Cannot open the drawing " + shown(u16(error.text())));
        return;
    }
    // From here on the read has succeeded. Closing before openDrawing() keeps the same file from
    // being open twice.
    if (replaced) zv::host::closeDocument(replaced);
    ZvApDocument* doc = zv::host::openDrawing(std::move(drawing), *path);
    for (const std::string& w : doc->drawing().loadWarnings()) say(u"Note: " + shown(u16(w)));
    say(u"Opened " + shown(doc->fileName()) + u".");
}

void closeCommand() {
    ZvApDocument* doc = zv::host::currentDocument();
    if (!doc) {
        say(u"No drawing is open.");
        return;
    }
    if (!zv::host::commands::confirmClose(doc)) {
        say(u"Not closed.");
        return;
    }
    // Copied before the close, because doc must not be used after closeDocument().
    const ZvString name = doc->fileName();
    zv::host::closeDocument(doc);
    say(u"Closed " + shown(name) + u".");
    // Closing may leave another drawing current; null means none is, and nothing more is said.
    if (ZvApDocument* now = zv::host::currentDocument())
        say(u"Current drawing: " + shown(now->fileName()) + u".");
}

void drawingsCommand() {
    std::vector<ZvApDocument*> docs = zv::host::documents();
    if (docs.empty()) {
        say(u"No drawing is open.");
        return;
    }
    // Counted from 1, like the printed list; it stays 0 if no listed document is the current one.
    size_t current = 0;
    for (size_t k = 0; k < docs.size(); ++k) {
        const bool isCurrent = docs[k] == zv::host::currentDocument();
        if (isCurrent) current = k + 1;
        say(u"  " + u16(std::to_string(k + 1)) + u"  " + shown(docs[k]->fileName()) +
            (isCurrent ? u"  (current)" : u""));
    }
    std::optional<ZvString> answer =
        ask(u"Drawing to make current <" + u16(std::to_string(current)) + u">: ");
    // An empty line accepts the number shown in the prompt, so nothing has to be switched.
    if (!answer || answer->empty()) return;
    size_t n = 0;
    // At most five digits are accepted, which keeps n at 99999 or less, so the sum below cannot
    // overflow.
    bool number = !answer->empty() && answer->size() < 6;
    // For "12", n goes 0, 1, 12. One character that is not a digit makes the whole answer invalid,
    // and n is then ignored.
    for (ZvChar c : *answer) {
        if (c < u'0' || c > u'9')
            number = false;
        else
            n = n * 10 + (c - u'0');
    }
    // The list starts at 1, so 0 is refused too; this check is what makes docs[n - 1] valid below.
    if (!number || n < 1 || n > docs.size()) {
        say(u"No drawing number " + shown(*answer) + u".");
        return;
    }
    zv::host::switchDocument(docs[n - 1]);
    say(u"Current drawing: " + shown(docs[n - 1]->fileName()) + u".");
}

// The loaded module a name stands for: its path as loaded, or a loaded path with that file name.
ZvString loadedModuleFor(const ZvString& name) {
    namespace fs = std::filesystem;
    // The first loaded module that matches in either way wins. A name that matches none is
    // returned unchanged and left for unloadModule() to judge.
    for (const ZvString& path : linker()->loadedModules()) {
        if (path == name) return path;
        if (fs::path(zv::toUtf8(path)).filename().string() == zv::toUtf8(name)) return path;
    }
    return name;
}

void loadCommand() {
    std::optional<ZvString> path = ask(u"Module to load: ");
    if (!path || path->empty()) return;
    // loadModule() also succeeds for a module that is loaded already, so only a grown count tells
    // a new load from a repeated one.
    const size_t before = linker()->loadedModules().size();
    if (linker()->loadModule(path->c_str(), false, true)) {
        say(shown(*path) +
            (linker()->loadedModules().size() > before ? u" loaded." : u" is loaded already."));
    }
}

void unloadCommand() {
    std::optional<ZvString> name = ask(u"Module to unload: ");
    if (!name || name->empty()) return;
    const ZvString path = loadedModuleFor(*name);
    if (linker()->unloadModule(path.c_str(), true)) say(shown(*name) + u" unloaded.");
}

using zv::host::commands::HostCommand;

// Declared early because kHostCommands needs its address while its body walks kHostCommands.
void helpCommand();
// Asks about each open drawing before anything ends; the first refusal keeps the host running. No
// document is closed here: the request ends the command loop, and shutDown() closes them.
void quitCommand() {
    for (ZvApDocument* doc : zv::host::documents())
        if (!zv::host::commands::confirmClose(doc)) {
            say(u"Not ended.");
            return;
        }
    if (HostApp* app = HostApp::current()) app->requestQuit();
}

// The commands on drawings (SELECT, LIST, ERASE, ... SAVEAS) come from the host library;
// these are the program's own.
constexpr HostCommand kHostCommands[] = {
    {u"OPEN", 0, &openCommand, u"open a DXF drawing"},
    {u"CLOSE", 0, &closeCommand, u"close the current drawing"},
    {u"DRAWINGS", 0, &drawingsCommand, u"show the open drawings and choose the current one"},
    {u"LOAD", 0, &loadCommand, u"load a module"},
    {u"UNLOAD", 0, &unloadCommand, u"unload a module"},
    {u"HELP", kZvCmdTransparent, &helpCommand, u"this list"},
    {u"QUIT", 0, &quitCommand, u"end the host"},
};

void helpCommand() {
    say(u"Commands (any letter case, an optional leading _; 'NAME at a prompt runs NAME in "
        u"between):");
    for (std::span<const HostCommand> list :
         {zv::host::commands::drawingCommands(), std::span<const HostCommand>(kHostCommands)}) {
        for (const HostCommand& c : list) {
            ZvString name = c.name;
            // Pads to 10 columns so the help texts line up: OPEN gets six blanks. The max keeps a
            // longer name from being cut.
            name.resize(std::max<size_t>(name.size(), 10), u' ');
            say(u"  " + name + c.help);
        }
    }
    for (const ZvEdCommand* c : commandStack()->commands()) {
        // The host's own group was already listed from the two tables above, so only commands of
        // other groups remain.
        if (c->group == kHostCommandGroup) continue;
        ZvString name = upper(c->globalName);
        name.resize(std::max<size_t>(name.size(), 10), u' ');
        say(u"  " + name + u"(module command)" +
            ((c->flags & kZvCmdTransparent) ? u", also 'NAME" : u""));
    }
    say(u"At \"Select objects:\": a handle, ALL, W or C and two corners x,y, P, L, R, A, an empty "
        u"line to end, ^C to cancel.");
}

}  // namespace

// --- options ----------------------------------------------------------------------------------

std::string usageText() {
    return "Usage: zvhost [OPTIONS] [DRAWING.dxf ...]\n"
           "Opens the drawings, loads the filter module and gives the command line.\n"
           "\n"
           "  --script FILE   run the commands and dialog actions of FILE, then end\n"
           "  --module PATH   load this module instead of zvfilter.so beside the program\n"
           "                  (may be given more than once)\n"
           "  --support DIR   the support path (':'-separated) where the named-filter file is\n"
           "                  looked for (default: ZVHOST_SUPPORT, else ROOT/Support)\n"
           "  --root DIR      the host's root folder (default: ZVHOST_ROOT, else\n"
           "                  $XDG_DATA_HOME/zvhost or ~/.local/share/zvhost)\n"
           "  --gui           open the main window instead of the terminal command line\n"
           "  --help          show this text\n"
           "\n"
           "Without --script, commands come from the terminal, or from standard input when it\n"
           "is not a terminal. Type HELP at \"Command:\" for the commands.\n";
}

// Stops at the first bad option, with `error` set and nullopt returned. --help only sets a flag,
// so a wrong option after it is still an error. A repeated --script, --support or --root keeps the
// last value, while modules and drawings add up.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        // Takes the next argument whatever it looks like and moves k past it, so "--script --gui"
        // names a script file called "--gui" and does not open the window.
        auto value = [&](std::optional<std::string>& into) {
            if (k + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            into = args[++k];
            return true;
        };
        if (a == "--script") {
            if (!value(o.script)) return std::nullopt;
        } else if (a == "--module") {
            std::optional<std::string> m;
            if (!value(m)) return std::nullopt;
            o.modules.push_back(*m);
        } else if (a == "--support") {
            if (!value(o.support)) return std::nullopt;
        } else if (a == "--root") {
            if (!value(o.root)) return std::nullopt;
        } else if (a == "--gui") {
            o.gui = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--") {
            // Everything after "--" is a drawing, even with a leading dash; the break keeps the
            // loop from reading those arguments again.
            o.drawings.insert(o.drawings.end(), args.begin() + k + 1, args.end());
            // A lone "-" is one character long, fails the size test below and is taken as a
            // drawing name.
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return std::nullopt;
        } else {
            o.drawings.push_back(a);
        }
    }
    return o;
}

// --- the host program -------------------------------------------------------------------------

HostApp::HostApp(Options options) : m_options(std::move(options)) { g_current = this; }

// Does nothing more if shutDown() has already run or start() never did.
HostApp::~HostApp() {
    shutDown();
    if (g_current == this) g_current = nullptr;
}

HostApp* HostApp::current() { return g_current; }

// The console calls m_reader through the function that start() installs, which looks it up at each
// prompt. It can therefore be replaced at any time, and an empty one reads as the end of input.
void HostApp::setReader(Reader reader) { m_reader = std::move(reader); }

void HostApp::setListener(Listener listener) { console().setOutput(std::move(listener)); }

// Changes only the script bit of CMDACTIVE and keeps the others; a variable without a value counts
// as 0.
void HostApp::setScripted(bool scripted) {
    int active = zv::host::sysVarInt(u"CMDACTIVE").value_or(0);
    active = scripted ? (active | kZvCmdActiveScript) : (active & ~kZvCmdActiveScript);
    zv::host::setSysVarInt(u"CMDACTIVE", active);
}

// Before start() the choice is only remembered, and start() applies it; afterwards the backend is
// switched at once.
void HostApp::setTerminalDialogs(bool on) {
    m_terminalDialogs = on;
    if (m_started) {
        if (on)
            zv::dlg::setDialogBackend(&terminalDialogs());
        else
            zv::host::useConsoleDialogs();
    }
}

// Runs once; a later call returns true whatever the first one returned. The result tells only
// whether the folders could be prepared: a failure there, or a drawing that cannot be opened, is
// reported and start-up goes on.
bool HostApp::start() {
    if (m_started) return true;
    m_started = true;
    console().setReader([this](ZvStringView prompt) -> std::optional<ZvString> {
        // While hasPendingInput() probes, the front end must not be asked, since its reader could
        // wait for the user; nullopt stands for the end of input.
        if (m_probing || !m_reader) return std::nullopt;
        return m_reader(prompt);
    });
    if (m_terminalDialogs) zv::dlg::setDialogBackend(&terminalDialogs());

    std::string error;
    const bool folders = zv::host::configureHost({m_options.root, m_options.support}, &error);
    if (!folders) say(u"Cannot prepare the host's folders: " + shown(u16(error)));

    zv::host::commands::registerDrawingCommands(kHostCommandGroup);
    for (const HostCommand& c : kHostCommands) {
        commandStack()->addCommand(kHostCommandGroup, c.name, c.name, c.flags, c.function);
    }

    std::vector<std::string> modules = m_options.modules;
    // The default module is used only when no --module was given; it is not added to the named
    // ones.
    if (modules.empty()) modules.push_back(defaultModulePath());
    for (const std::string& m : modules) linker()->loadModule(u16(m).c_str());

    for (const std::string& path : m_options.drawings) {
        zv::host::dxf::ReadError readError;
        ZvApDocument* doc = zv::host::openDrawingFile(path, readError);
        if (!doc) {
            say(u"Cannot open the drawing " + shown(u16(readError.text())));
            continue;
        }
        for (const std::string& w : doc->drawing().loadWarnings()) say(u"Note: " + shown(u16(w)));
    }
    if (ZvApDocument* doc = zv::host::currentDocument())
        say(u"Current drawing: " + shown(doc->fileName()) + u".");
    return folders;
}

// Runs one command and tells whether to go on: false after a quit request or at the end of input,
// true after a cancel, an empty line or an unknown command.
bool HostApp::step() {
    if (m_quit) return false;
    zv::host::clearTranscript();  // the front end shows output as it comes
    bool cancelled = false;
    std::optional<ZvString> answer = console().readToken(kCommandPrompt, &cancelled);
    if (!answer) return cancelled;  // a cancel at the prompt does nothing; the end of input ends
    ZvString name = trim(*answer);
    if (name.empty()) return true;
    if (name.front() == u'\'') name.erase(0, 1);  // no command to interrupt here
    if (!zv::host::runCommand(name)) {
        say(u"Unknown command \"" + shown(name) + u"\".  Type HELP for the commands.");
    }
    // Read again because the command just run may have been QUIT.
    return !m_quit;
}

void HostApp::run() {
    while (step()) {
    }
}

// With m_probing set, the reader from start() gives nothing, so the answer covers only input
// already waiting and the call does not block on the front end.
bool HostApp::hasPendingInput() {
    m_probing = true;
    const bool end = console().atEnd();
    m_probing = false;
    return !end;
}

// Feeds the text to the console and steps until it is used up or a quit is requested; false means
// the host should end. The added newline finishes the last word, and turns an empty line into an
// Enter.
bool HostApp::executeLine(ZvStringView line) {
    ZvString text(line);
    if (text.empty() || text.back() != u'\n') text.push_back(u'\n');
    zv::host::feedInput(ZvStringView(text));
    while (!m_quit && hasPendingInput()) step();
    return !m_quit;
}

// Works once, and only after start(). Unsaved changes are reported while the documents still
// exist; then the drawings close, the modules are unloaded, and the host's commands go. The ledger
// is read last, since earlier it would count what these steps release.
void HostApp::shutDown() {
    if (m_shutDown || !m_started) return;
    m_shutDown = true;
    // The end of input never saves: a changed drawing is left as it is on disk, and said so.
    zv::host::commands::reportUnsavedAtEnd();
    zv::host::closeAllDocuments();
    if (ZvRxDynamicLinker* l = linker()) l->unloadAll();
    commandStack()->removeGroup(kHostCommandGroup);
    // Only the terminal backend is replaced; another one set in the meantime is left in place.
    if (&zv::dlg::dialogBackend() == &terminalDialogs()) zv::host::useConsoleDialogs();
    // With the drawings closed and the modules gone nothing may still hold host memory.
    const zv::host::LedgerCounts left = zv::host::ledgerCounts();
    // Anything still held is reported on stderr only; it does not stop the shutdown or change a
    // result.
    if (left.strings != 0 || left.records != 0 || left.selectionSets != 0 ||
        left.openObjects != 0) {
        std::fprintf(stderr,
                     "zvhost: still held at the end: %ld strings, %ld records, %ld selection "
                     "sets, %ld open objects\n",
                     left.strings, left.records, left.selectionSets, left.openObjects);
    }
}

}  // namespace zv::app
