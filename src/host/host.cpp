// The host's driving API: settings and folders, documents, input, commands, front-end hooks,
// and the host application services that answer from them.
#include "host/host.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/database.h"
#include "host/help_text.h"
#include "host/internal/front_end.h"

namespace zv::host {
namespace {

namespace fs = std::filesystem;

// State shared by the whole process. An empty handler means that no front end took over that job:
// help and alerts then go to the console, and frontEndColor reports that there is no dialog.
struct Settings {
    bool configured = false;
    ZvString root;
    std::vector<ZvString> support;
    std::function<void(const HelpRequest&)> help;
    std::optional<HelpRequest> lastHelp;
    std::function<std::optional<int>(int, bool, int)> colorDialog;
    std::function<void(ZvStringView)> alert;
    std::vector<ZvString> alerts;
    std::function<void(const SelectionProgress&)> selectionProgress;
    std::function<void(const std::string&, const std::string&)> openFailure;
};

Settings& settings() {
    // Made on first use and never deleted, so it can still be used while other static objects are
    // being destroyed at exit.
    static Settings* s = new Settings;
    return *s;
}

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset, so callers fall back to their next choice and may
    // read front() of a result.
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// The user's own folder for the host's files; never one in a shared folder (the temporary
// folder), where anyone could have made it first and put files in it. nullopt when the user
// has no home folder.
std::optional<std::string> defaultRoot() {
    // A relative XDG_DATA_HOME is passed over, since the folder would then depend on where the
    // program was started.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && xdg->front() == '/') return *xdg + "/zvhost";
    if (auto home = env("HOME")) return *home + "/.local/share/zvhost";
    // Without HOME, the home folder of the effective user comes from the password database. It is
    // copied at once because getpwuid may reuse its storage on the next call.
    if (const passwd* user = getpwuid(geteuid()); user && user->pw_dir && *user->pw_dir) {
        return std::string(user->pw_dir) + "/.local/share/zvhost";
    }
    return std::nullopt;
}

// Why a folder of the host's is not to be used: another user owns it, or others may write in
// it (without the sticky bit) and so swap its files. Empty when it may be used.
std::string distrustOf(const std::string& path) {
    struct stat info {};
    // A path that cannot be examined raises no objection here; configureHost has already had
    // ensureFolder report a folder that could not be made.
    if (::stat(path.c_str(), &info) != 0) return {};
    // Folders owned by root are accepted along with the user's own.
    if (info.st_uid != geteuid() && info.st_uid != 0) return path + " belongs to another user";
    // Mode 0777 is refused. Mode 1777 passes this test, because the sticky bit keeps users from
    // renaming or deleting each other's files.
    if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) {
        return path + " may be written by other users";
    }
    return {};
}

std::string trimSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// An existing folder counts as success, since create_directories reports no error for it. A file
// in its place gives false. `error` may be null and is written only on failure.
bool ensureFolder(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec || !fs::is_directory(path)) {
        if (error) *error = path + ": cannot create the folder (" + ec.message() + ")";
        return false;
    }
    return true;
}

ZvApDocManager* docs() { return zvDocManagerPtr(); }

}  // namespace

// Sets the root and support folders anew; it may be called again, and handlers and recorded alerts
// stay. For both folders the option wins over the environment variable, and that over the default.
// On false, `error` holds the first problem met, while the settings are still marked as
// configured.
bool configureHost(const HostOptions& options, std::string* error) {
    Settings& s = settings();
    std::optional<std::string> chosenRoot = options.root ? options.root : env("ZVHOST_ROOT");
    const bool ownDefault = !chosenRoot;
    if (!chosenRoot) chosenRoot = defaultRoot();
    std::string root = chosenRoot ? trimSlash(*chosenRoot) : std::string();
    std::optional<std::string> support = options.support ? options.support : env("ZVHOST_SUPPORT");
    s.root = fromUtf8(root);
    s.support.clear();
    if (support) {
        size_t start = 0;
        // Splits at colons and drops empty parts: "/a:/b/::/c" gives /a, /b and /c. A support path
        // given as an empty option leaves the list empty, and the host's own folder is not added
        // either.
        while (start <= support->size()) {
            size_t end = support->find(':', start);
            std::string part =
                support->substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!part.empty()) s.support.push_back(fromUtf8(trimSlash(part)));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    // Set before the first failing return, so that configureOnce does not try again on every call
    // after a failure.
    s.configured = true;
    if (root.empty()) {
        if (error) {
            *error =
                "no folder of the user's own for the host's files (HOME is not set): give "
                "--root or ZVHOST_ROOT; a shared temporary folder is not used";
        }
        return false;
    }
    std::string own = root + "/Support";
    if (!support) s.support.push_back(fromUtf8(own));
    // The default folder is made private to the user.
    const bool made = ownDefault && !fs::exists(root);
    // `made` has to be worked out before this call, which creates the folder. Only a default
    // folder made just now gets mode 0700; one that existed or that the user named keeps its mode.
    bool ok = ensureFolder(root, error);
    if (ok && made) ::chmod(root.c_str(), 0700);
    // The second folder is tried even when the first failed, but then without `error`, so the
    // first message is not overwritten.
    ok = ensureFolder(own, ok ? error : nullptr) && ok;
    // Runs after creation, so it judges the folders as they now are. A refused root is cleared,
    // which makes getRootFolder fail. The support list is cleared only when the host chose it; one
    // the user gave is kept.
    for (const std::string& folder : {root, own}) {
        const std::string why = distrustOf(folder);
        if (why.empty()) continue;
        if (ok && error) *error = why + ": not used for the host's files";
        ok = false;
        if (folder == root) s.root.clear();
        if (!support) s.support.clear();
    }
    return ok;
}

static void configureOnce() {
    // Applies the defaults if nobody has called configureHost yet. The result is dropped here, so
    // a failure shows only as an empty root or support path.
    if (!settings().configured) configureHost({});
}

ZvString rootFolder() {
    configureOnce();
    return settings().root;
}

std::vector<ZvString> supportPath() {
    configureOnce();
    return settings().support;
}

// --- documents -----------------------------------------------------------------------------

ZvApDocument* openDrawing(std::unique_ptr<Drawing> drawing, ZvStringView name) {
    return docs()->createDocument(std::move(drawing), name);
}

std::unique_ptr<Drawing> readDrawingFile(const std::string& path, dxf::ReadError& error) {
    // A null result means that `error` says why. The open-failure handler is told as well, so a
    // front end hears of failures from every caller of this function.
    std::unique_ptr<Drawing> d = dxf::readDxfFile(path, error);
    if (!d && settings().openFailure) settings().openFailure(path, error.text());
    return d;
}

ZvApDocument* openDrawingFile(const std::string& path, dxf::ReadError& error) {
    std::unique_ptr<Drawing> d = readDrawingFile(path, error);
    if (!d) return nullptr;
    return openDrawing(std::move(d), fromUtf8(path));
}

bool closeDocument(ZvApDocument* doc) { return docs()->closeDocument(doc) == kZvOk; }

void closeAllDocuments() {
    while (docs()->documentCount() > 0)
        docs()->closeDocument(docs()->document(docs()->documentCount() - 1));
}

bool switchDocument(ZvApDocument* doc) { return docs()->setCurDocument(doc, true) == kZvOk; }

ZvApDocument* currentDocument() { return docs()->curDocument(); }

std::vector<ZvApDocument*> documents() {
    std::vector<ZvApDocument*> out;
    // The list is a snapshot: documents opened later do not appear in it.
    for (int i = 0; i < docs()->documentCount(); ++i) out.push_back(docs()->document(i));
    return out;
}

// --- input and output ----------------------------------------------------------------------

void feedInput(ZvStringView text) { console().feed(text); }
void feedInput(std::string_view utf8) { console().feed(fromUtf8(utf8)); }
ZvString transcript() { return console().transcript(); }
std::string transcriptUtf8() { return toUtf8(console().transcript()); }
void clearTranscript() { console().clearTranscript(); }

std::vector<ObjectIndex> pickfirst() {
    SelectionState* s = currentSelections();
    // Returns a copy, so changes to it reach the selection only through setPickfirst. Without a
    // current selection state the result is empty, and setPickfirst does nothing.
    return s ? s->pickfirst : std::vector<ObjectIndex>{};
}

void setPickfirst(std::vector<ObjectIndex> objects) {
    SelectionState* s = currentSelections();
    if (!s) return;
    // Grips follow the new selection. They must be copied before the move below, which leaves
    // `objects` without its contents.
    s->grips = objects;
    s->pickfirst = std::move(objects);
}

// --- commands ------------------------------------------------------------------------------

static ZvEdCommandStack* commandStack() {
    // The cast is unchecked: the command stack must already be registered under this key, and
    // nothing of another type may be.
    return static_cast<ZvEdCommandStack*>(zvrxSysRegistry()->at(kZvRegisteredCommands));
}

bool runCommand(ZvStringView name) {
    // Copied because lookupCmd needs a terminated string, which a view does not promise.
    ZvString n(name);
    const ZvEdCommand* cmd = commandStack()->lookupCmd(n.c_str());
    if (!cmd) return false;
    ZvEdCommand copy = *cmd;  // the command may remove its own group
    commandStack()->run(copy, false);
    // True means that the command was found and started, not that it succeeded.
    return true;
}

// Reads and runs commands until the input ends or a quit word comes, and returns how many names
// were unknown, so a script's caller can tell whether every command was found.
int commandLoop() {
    int unknown = 0;
    for (;;) {
        bool cancelled = false;
        std::optional<ZvString> answer = console().readToken(u"Command: ", &cancelled);
        if (!answer) {
            // No answer has two meanings: a cancelled prompt is simply shown again, while without
            // the flag the input is at its end and the loop returns.
            if (cancelled) continue;
            return unknown;
        }
        // An empty answer is skipped, which also makes front() below valid.
        if (answer->empty()) continue;
        ZvString name = *answer;
        if (name == u"QUIT" || name == u"quit" || name == u"_QUIT") return unknown;
        // A leading apostrophe is dropped before the lookup, so 'ZOOM runs ZOOM. The quit words
        // are compared earlier, so 'QUIT is looked up as a command instead of ending the loop.
        if (name.front() == u'\'') name.erase(0, 1);
        if (!runCommand(name)) {
            console().writeLine(u"Unknown command \"" + sanitizeForConsole(name) +
                                u"\".  Press F1 for help.");
            ++unknown;
        }
    }
}

// --- front-end hooks -----------------------------------------------------------------------

void setHelpHandler(std::function<void(const HelpRequest&)> handler) {
    // Passing an empty function takes the handler away again, and help goes back to the console.
    settings().help = std::move(handler);
}

std::optional<HelpRequest> lastHelpRequest() { return settings().lastHelp; }

void setColorDialogHandler(
    std::function<std::optional<int>(int color, bool allowMeta, int layerColor)> handler) {
    settings().colorDialog = std::move(handler);
}

void setAlertHandler(std::function<void(ZvStringView text)> handler) {
    settings().alert = std::move(handler);
}

void setSelectionProgressHandler(std::function<void(const SelectionProgress&)> handler) {
    settings().selectionProgress = std::move(handler);
}

void setOpenFailureHandler(
    std::function<void(const std::string& path, const std::string& message)> handler) {
    settings().openFailure = std::move(handler);
}

std::vector<ZvString> alerts() { return settings().alerts; }
void clearAlerts() { settings().alerts.clear(); }

// Makes text from drawings, files or users fit for a terminal: a control character could otherwise
// start an escape sequence. Line feeds and tabs stay, CR LF becomes LF, and a lone CR becomes '?'.
// An escape followed by "[0m" comes out as "?[0m".
ZvString sanitizeForConsole(ZvStringView text) {
    ZvString out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        ZvChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;  // CR LF: LF
        bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
        out.push_back(control && c != u'\n' && c != u'\t' ? u'?' : c);
    }
    return out;
}

// Used by the host API (api.cpp). A request without a file (the support path held none) is
// shown from the help file the host ships, when there is one.
void recordHelp(const HelpRequest& request) {
    // The request is kept as it came; only the copy `shown` gets the shipped file's name, so
    // lastHelpRequest() still tells that no file was found.
    settings().lastHelp = request;
    HelpRequest shown = request;
    if (shown.file.empty()) {
        const std::string shipped =
            shippedHelpFile(toUtf8(zvdbHostApplicationServices()->getHelpFileBaseName()) + ".chm");
        if (!shipped.empty()) shown.file = fromUtf8(shipped);
    }
    if (settings().help) {
        settings().help(shown);
        return;
    }
    console().writeLine(u"Help: file \"" + sanitizeForConsole(shown.file) + u"\", topic \"" +
                        sanitizeForConsole(shown.topic) + u"\"");
    if (shown.file.empty()) {
        console().writeLine(
            u"No help file was found" +
            (shown.topic.empty() ? ZvString() : u" for " + sanitizeForConsole(shown.topic)) + u".");
        return;
    }
    constexpr std::uintmax_t kLargestHelpFile = 4u << 20;
    std::error_code ec;
    const std::string path = toUtf8(shown.file);
    const std::uintmax_t size = fs::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    // The size is checked before any memory is taken for it. On an error file_size gives the
    // largest possible value, and `ec` is tested too. Files above 4,194,304 bytes are refused.
    if (ec || !in || size > kLargestHelpFile) {
        console().writeLine(u"The help file cannot be read.");
        return;
    }
    std::string html(static_cast<size_t>(size), '\0');
    in.read(html.data(), static_cast<std::streamsize>(html.size()));
    // Cut to what was really read, in case the file became shorter after its size was taken.
    html.resize(static_cast<size_t>(in.gcount()));
    const std::string text = helpText(html, toUtf8(shown.topic));
    size_t start = 0;
    // Writes line by line without the newlines. For "ab\n\ncd\n" it writes "ab", an empty line and
    // "cd"; the final newline adds no extra line, because `start` has then reached the end.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        console().writeLine(sanitizeForConsole(fromUtf8(text.substr(start, end - start))));
        start = end + 1;
    }
}

void reportSelectionProgress(const SelectionProgress& progress) {
    if (settings().selectionProgress && progress.chosen != nullptr)
        settings().selectionProgress(progress);
}

std::optional<std::optional<int>> frontEndColor(int color, bool allowMeta, int layerColor) {
    // The outer nullopt means that no dialog is installed, so the caller must ask in another way.
    // An inner nullopt is the handler's own answer, passed on unchanged.
    if (!settings().colorDialog) return std::nullopt;
    return settings().colorDialog(color, allowMeta, layerColor);
}

void showAlert(ZvStringView text) {
    // Recorded before anything is shown, so alerts() lists it whether or not a handler is set. The
    // handler gets the text unchanged; only the console line is sanitized.
    settings().alerts.emplace_back(text);
    if (settings().alert) {
        settings().alert(text);
        return;
    }
    console().writeLine(u"** " + sanitizeForConsole(text));
}

}  // namespace zv::host

// --- host application services -------------------------------------------------------------

ZvDbDatabase* ZvDbHostApplicationServices::workingDatabase() const {
    ZvApDocument* doc = zvDocManagerPtr()->curDocument();
    return doc ? doc->database() : nullptr;
}

int ZvDbHostApplicationServices::getRootFolder(ZvString& folder) const {
    // `folder` is overwritten even on failure and is then empty. The first call may configure the
    // host and create its folders.
    folder = zv::host::rootFolder();
    return folder.empty() ? kZvError : kZvOk;
}

// The name has no extension; recordHelp adds ".chm" when it looks for the shipped file.
ZvString ZvDbHostApplicationServices::getHelpFileBaseName() const { return u"zvhost"; }

ZvDbHostApplicationServices* zvdbHostApplicationServices() {
    static ZvDbHostApplicationServices* services = new ZvDbHostApplicationServices;
    return services;
}
