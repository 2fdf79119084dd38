// The host's commands that work on drawings (SELECT, LIST, ERASE, SETPROP, SETGROUP, UNDO,
// REDO, SAVE, SAVEAS, EXPLAIN) and what a front end calls for the same things: whether a
// document has unsaved changes, undo and redo, saving, and the question before a changed
// drawing closes.
// The terminal, the script and the window run the same code.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "host/runtime.h"
#include "platform/types.h"

namespace zv::host::commands {

struct HostCommand {
    const char16_t* name;
    int32_t flags;
    void (*function)();
    const char16_t* help;  // one line for HELP
};

// SELECT, LIST, ERASE, SETPROP, SETGROUP, UNDO, REDO, SAVE, SAVEAS, EXPLAIN.
std::span<const HostCommand> drawingCommands();
// Registers them in the command group `group` (remove them with the group).
void registerDrawingCommands(ZvStringView group);

// --- for front ends -------------------------------------------------------------------------
// True when the document's drawing has changes that are not saved (undoing back to the saved
// state counts as unchanged).
bool hasUnsavedChanges(const ZvApDocument* doc);
bool canUndo(const ZvApDocument* doc);
bool canRedo(const ZvApDocument* doc);
// Undoes or redoes one step of the document and says so on the command line ("ERASE
// undone."; "Nothing to undo."). False when there was nothing to do.
bool undoStep(ZvApDocument* doc);
bool redoStep(ZvApDocument* doc);

// Writes the document's drawing to `path` (empty: its own file) crash-safely. On success the
// document is unchanged from then on and, for another path, takes that name; on failure
// `error` says why and the file on disk is as it was.
bool saveDocument(ZvApDocument* doc, const std::string& path, std::string& error);

enum class SaveAnswer { kYes, kNo, kCancel };
// A front end's own form of the question "Save changes to NAME?" (a message box): given the
// document, the answer. Without one (null) the command line asks
// "Save changes to NAME? [Yes/No/Cancel] <Yes>:"; the end of input there is Cancel.
void setSaveQuestionHandler(std::function<SaveAnswer(ZvApDocument* doc)> handler);

// Before a changed document closes or is replaced: asks the question and saves on Yes.
// True when the caller may go on (not changed, saved, or the changes given up with No);
// false on Cancel or when the save failed (the document stays open and changed).
bool confirmClose(ZvApDocument* doc);

// Says on the command line, for each open document with unsaved changes, that its changes were
// not saved: what a script's end of input does instead of saving.
void reportUnsavedAtEnd();

}  // namespace zv::host::commands
