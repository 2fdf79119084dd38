// UNDO and REDO: one step of the current drawing's history each.
#include "host/commands/command_support.h"
#include "host/commands/commands.h"
#include "host/host.h"

namespace zv::host::commands {

// These accept a null document, which has no history, so callers need not check first.
bool canUndo(const ZvApDocument* doc) { return doc && doc->drawing().canUndo(); }
bool canRedo(const ZvApDocument* doc) { return doc && doc->drawing().canRedo(); }

bool undoStep(ZvApDocument* doc) {
    if (!doc) return false;
    std::optional<ZvString> step = doc->drawing().undo();
    if (!step) {
        say(u"Nothing to undo.");
        return false;
    }
    // The pickfirst objects are indices into the current drawing, and the step may have changed
    // which objects exist there. A step in another document leaves them alone.
    if (doc == currentDocument()) setPickfirst({});
    say(shown(*step) + u" undone.");
    return true;
}

// The counterpart of undoStep: false means that nothing was changed, either for want of a document
// or of an undone step.
bool redoStep(ZvApDocument* doc) {
    if (!doc) return false;
    std::optional<ZvString> step = doc->drawing().redo();
    if (!step) {
        say(u"Nothing to redo.");
        return false;
    }
    if (doc == currentDocument()) setPickfirst({});
    say(shown(*step) + u" redone.");
    return true;
}

void undoCommand() {
    if (!needDrawing()) return;
    undoStep(currentDocument());
}

void redoCommand() {
    if (!needDrawing()) return;
    redoStep(currentDocument());
}

}  // namespace zv::host::commands
