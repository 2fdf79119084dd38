// SAVE and SAVEAS, the question before a changed drawing closes, and the table of the drawing
// commands.
#include <filesystem>

#include "host/commands/command_support.h"
#include "host/commands/commands.h"
#include "host/dxf/writer.h"
#include "host/host.h"
#include "host/session.h"

namespace zv::host::commands {

namespace {

// The handler is created on first use and never deleted, so it can still be called while other
// static objects are destroyed at exit. An empty function means that no handler is set;
// confirmClose then asks on the command line.
std::function<SaveAnswer(ZvApDocument*)>& questionHandler() {
    static auto* handler = new std::function<SaveAnswer(ZvApDocument*)>;
    return *handler;
}

// Raises only the ASCII letters a to z ('n', 0x6E, becomes 'N', 0x4E) and leaves other characters
// as they are. One leading underscore is then dropped, so "_yes" compares equal to "YES".
ZvString upper(ZvStringView s) {
    ZvString out(s);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (!out.empty() && out.front() == u'_') out.erase(0, 1);
    return out;
}

// Asks again until the answer is one it knows. An empty answer takes the default, Yes. The end of
// input counts as Cancel, so the loop cannot run on without an answer and the drawing stays open.
SaveAnswer askOnCommandLine(ZvApDocument* doc) {
    const ZvString prompt =
        u"Save changes to " + shown(doc->fileName()) + u"? [Yes/No/Cancel] <Yes>: ";
    for (;;) {
        bool cancelled = false;
        std::optional<ZvString> answer = console().readToken(prompt, &cancelled);
        if (!answer) return SaveAnswer::kCancel;  // a cancel, or the end of input
        const ZvString a = upper(*answer);
        if (a.empty() || a == u"Y" || a == u"YES") return SaveAnswer::kYes;
        if (a == u"N" || a == u"NO") return SaveAnswer::kNo;
        if (a == u"C" || a == u"CANCEL") return SaveAnswer::kCancel;
        say(u"Answer Yes, No or Cancel.");
    }
}

// Compares the files themselves and not the spelling of their paths, so "a.dxf" and "./a.dxf" are
// the same. When the comparison fails, for instance because one of the files does not exist, they
// count as different.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Each entry holds the name, flags, function and help text. The commands that work on already
// selected objects carry kZvCmdUsePickSet.
constexpr HostCommand kCommands[] = {
    {u"SELECT", 0, &selectCommand,
     u"select objects; they become the pickfirst and previous selection"},
    {u"LIST", kZvCmdUsePickSet, &listCommand,
     u"handle, type, layer, colour and linetype of the selected objects"},
    {u"ERASE", kZvCmdUsePickSet, &eraseCommand,
     u"erase the selected objects (with their vertices and attributes)"},
    {u"SETPROP", kZvCmdUsePickSet, &setPropCommand,
     u"change layer, colour, linetype, linetype scale, lineweight, thickness or transparency"},
    {u"SETGROUP", kZvCmdUsePickSet, &setGroupCommand,
     u"set one DXF group (e.g. 40, a circle's radius) of the selected objects"},
    {u"UNDO", 0, &undoCommand, u"undo the last change of the drawing"},
    {u"REDO", 0, &redoCommand, u"redo the change undone last"},
    {u"SAVE", 0, &saveCommand, u"write the drawing to its file"},
    {u"SAVEAS", 0, &saveAsCommand, u"write the drawing to another file, which it then takes"},
    {u"EXPLAIN", 0, &explainCommand,
     u"why a picked object passes or fails the list the last filter run applied"},
};

}  // namespace

std::span<const HostCommand> drawingCommands() { return kCommands; }

// The command stack must already be in the system registry. The help text is not registered; it is
// reached through drawingCommands().
void registerDrawingCommands(ZvStringView group) {
    auto* stack = static_cast<ZvEdCommandStack*>(zvrxSysRegistry()->at(kZvRegisteredCommands));
    const ZvString g(group);
    for (const HostCommand& c : kCommands)
        stack->addCommand(g.c_str(), c.name, c.name, c.flags, c.function);
}

// A null document has nothing unsaved, so confirmClose lets it go without a question.
bool hasUnsavedChanges(const ZvApDocument* doc) { return doc && doc->drawing().modified(); }

// The one way to the file for SAVE, SAVEAS and the closing question. An empty `path` stands for
// the document's own file. On failure `error` is set and the document keeps both its name and its
// changed state.
bool saveDocument(ZvApDocument* doc, const std::string& path, std::string& error) {
    if (!doc) {
        error = "no drawing";
        return false;
    }
    const std::string own = toUtf8(doc->fileName());
    const std::string target = path.empty() ? own : path;
    dxf::WriteError werr;
    if (!dxf::writeDxfFile(doc->drawing(), target, werr)) {
        error = werr.text();
        return false;
    }
    // Comes after the write, so a failed save still counts as unsaved and the question is asked
    // again at the next close.
    doc->drawing().markSaved();
    // From here on SAVE writes to the new file.
    if (target != own) doc->setFileName(fromUtf8(target));
    return true;
}

// Passing an empty function brings the question back to the command line.
void setSaveQuestionHandler(std::function<SaveAnswer(ZvApDocument* doc)> handler) {
    questionHandler() = std::move(handler);
}

// True means that the caller may close the drawing: it is unchanged, the user gave up the changes,
// or they were written. False means that it must stay open.
bool confirmClose(ZvApDocument* doc) {
    if (!hasUnsavedChanges(doc)) return true;
    const SaveAnswer answer =
        questionHandler() ? questionHandler()(doc) : askOnCommandLine(doc);
    if (answer == SaveAnswer::kNo) return true;
    if (answer == SaveAnswer::kCancel) return false;
    std::string error;
    // A failed save keeps the drawing open; closing it here would lose the changes the user asked
    // to keep.
    if (!saveDocument(doc, "", error)) {
        say(u"Cannot save the drawing: " + shownUtf8(error) + u".");
        return false;
    }
    say(u"Saved " + shown(doc->fileName()) + u".");
    return true;
}

void reportUnsavedAtEnd() {
    for (ZvApDocument* doc : documents())
        if (hasUnsavedChanges(doc))
            say(u"The changes to " + shown(doc->fileName()) + u" were not saved.");
}

// Writes the file whether or not the drawing has changed.
void saveCommand() {
    if (!needDrawing()) return;
    ZvApDocument* doc = currentDocument();
    std::string error;
    if (!saveDocument(doc, "", error)) {
        say(u"Cannot save the drawing: " + shownUtf8(error) + u".");
        return;
    }
    say(u"Saved " + shown(doc->fileName()) + u".");
}

void saveAsCommand() {
    if (!needDrawing()) return;
    ZvApDocument* doc = currentDocument();
    std::optional<ZvString> name = askLine(u"File name: ");
    if (!name || name->empty()) return;
    const std::string path = toUtf8(*name);
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as
    // existing and is asked about. Naming the drawing's own file is a plain save and needs no
    // question.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)) &&
        !sameFile(path, toUtf8(doc->fileName()))) {
        bool cancelled = false;
        std::optional<ZvString> answer = console().readToken(
            shown(*name) + u" exists.  Replace it? [Yes/No] <No>: ", &cancelled);
        // A cancel or the end of input becomes an empty answer, which here means No: unlike the
        // closing question, only a clear Yes goes on.
        const ZvString a = answer ? upper(*answer) : ZvString();
        if (a != u"Y" && a != u"YES") {
            say(u"Not saved.");
            return;
        }
    }
    std::string error;
    if (!saveDocument(doc, path, error)) {
        say(u"Cannot save the drawing: " + shownUtf8(error) + u".");
        return;
    }
    say(u"Saved " + shown(doc->fileName()) + u".");
}

}  // namespace zv::host::commands
