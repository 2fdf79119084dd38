// ERASE, SETPROP and SETGROUP: each works on the pickfirst set or asks for objects, changes
// the drawing in one undo step and says what it did.
#include "host/commands/command_support.h"
#include "host/commands/edits.h"
#include "host/host.h"
#include "host/resbuf.h"
#include "host/session.h"

namespace zv::host::commands {

namespace {

// Leaves out the objects on locked layers (and says how many), as a locked layer forbids.
void leaveLocked(const Drawing& d, std::vector<ObjectIndex>& objects) {
    // Compacts the list in place, so the objects that stay keep their order; `kept` never runs
    // ahead of the element being read.
    size_t kept = 0, locked = 0;
    for (ObjectIndex i : objects) {
        // The layer is looked up by name for each object. An object whose layer has no record in
        // the table counts as not locked and stays in the list.
        ObjectIndex layer = d.findTableRecord(TableKind::kLayer, d.layerName(i));
        if (layer != kNoObject && d.layerState(layer).locked) {
            ++locked;
            continue;
        }
        objects[kept++] = i;
    }
    objects.resize(kept);
    if (locked > 0)
        say(countOf(locked, u"object is", u"objects are") + u" on a locked layer and left alone.");
}

const char16_t* valuePrompt(Property p) {
    switch (p) {
        case Property::kLayer:
            return u"New layer name: ";
        case Property::kColor:
            return u"New colour [1-255/ByLayer/ByBlock/r,g,b]: ";
        case Property::kLinetype:
            return u"New linetype name [ByLayer/ByBlock/name]: ";
        case Property::kLtScale:
            return u"New linetype scale: ";
        case Property::kLineweight:
            return u"New lineweight in mm [ByLayer/ByBlock/Default/0.25 ...]: ";
        case Property::kThickness:
            return u"New thickness: ";
        case Property::kTransparency:
            return u"New transparency [0-90/ByLayer/ByBlock]: ";
    }
    return u"New value: ";
}

}  // namespace

// Erases in one step whatever the locked-layer filter leaves, which may be nothing; the message
// then counts 0 objects. The pickfirst set is emptied afterwards because it could still name the
// erased objects.
void eraseCommand() {
    if (!needDrawing()) return;
    std::vector<ObjectIndex> objects;
    if (objectsToWorkOn(objects) != kZvNormal) return;
    Drawing& d = *currentDrawing();
    leaveLocked(d, objects);
    d.beginStep(u"ERASE");
    const size_t erased = eraseObjects(d, objects);
    d.endStep();
    setPickfirst({});
    say(countOf(erased, u"object", u"objects") + u" erased.");
}

void setPropCommand() {
    if (!needDrawing()) return;
    std::vector<ObjectIndex> objects;
    if (objectsToWorkOn(objects) != kZvNormal) return;
    Drawing& d = *currentDrawing();
    leaveLocked(d, objects);
    // The step stays open over the whole loop, so several properties changed in one run are undone
    // together. The loop is left by `break` and not by `return`, because endStep and the clearing
    // of the pickfirst set below must still run.
    d.beginStep(u"SETPROP");
    for (;;) {
        bool cancelled = false;
        std::optional<ZvString> word = console().readToken(
            u"Property to change [Layer/Color/Linetype/LTScale/LWeight/Thickness/Transparency]: ",
            &cancelled);
        if (!word || word->empty()) break;
        std::optional<Property> property = propertyNamed(*word);
        if (!property) {
            say(u"\"" + shown(*word) + u"\" is not a property to change.");
            continue;
        }
        std::optional<ZvString> value = askLine(valuePrompt(*property));
        // Cancelling here ends the command but keeps the changes already made in this run, while
        // an empty answer goes back to the property prompt.
        if (!value) break;
        if (value->empty()) continue;
        std::string error;
        std::optional<PropertyChange> change = parsePropertyValue(d, *property, *value, error);
        if (!change) {
            say(shownUtf8(error) + u".");
            continue;
        }
        // `newLayer` is filled for a layer missing from the table and also for an erased one that
        // applyPropertyChange brings back, so both are reported as created.
        const bool creates = !change->newLayer.empty();
        const size_t changed = applyPropertyChange(d, objects, *change);
        if (creates) say(u"Layer \"" + shown(change->newLayer) + u"\" created.");
        say(ZvString(propertyWord(*property)) + u" of " + countOf(changed, u"object", u"objects") +
            u" changed.");
    }
    d.endStep();
    setPickfirst({});
}

// Code and value are both checked before the step begins, so a refused or cancelled answer returns
// without touching the drawing or the pickfirst set.
void setGroupCommand() {
    if (!needDrawing()) return;
    std::vector<ObjectIndex> objects;
    if (objectsToWorkOn(objects) != kZvNormal) return;
    Drawing& d = *currentDrawing();
    leaveLocked(d, objects);
    std::optional<ZvString> codeText = askLine(u"Group code: ");
    if (!codeText || codeText->empty()) return;
    std::string error;
    std::optional<int> code = checkGroupCode(*codeText, error);
    if (!code) {
        say(shownUtf8(error) + u".");
        return;
    }
    // Read with readLine and not askLine, since blanks around a text value belong to it;
    // parseGroupValue trims for the other types. An empty answer is passed on too: it is a valid
    // text but not a valid number.
    std::optional<ZvString> valueText = console().readLine(u"New value: ");
    if (!valueText) return;
    std::optional<GroupChange> change = parseGroupValue(*code, *valueText, error);
    if (!change) {
        say(shownUtf8(error) + u".");
        return;
    }
    d.beginStep(u"SETGROUP");
    const GroupResult r = applyGroupChange(d, objects, *change);
    d.endStep();
    setPickfirst({});
    const ZvString group = fromUtf8(std::to_string(*code));
    // An object is counted as lacking, refused or changed, never as two of these, so the messages
    // do not overlap.
    if (r.lacking > 0)
        say(countOf(r.lacking, u"object has", u"objects have") + u" no group " + group + u" and " +
            (r.lacking == 1 ? u"is" : u"are") + u" left alone.");
    if (r.refused > 0)
        say(countOf(r.refused, u"object is", u"objects are") + u" left alone: group " + group +
            u" counts " + (r.refused == 1 ? u"its" : u"their") + u" sub-entries.");
    say(countOf(r.changed, u"object", u"objects") + u" changed.");
}

}  // namespace zv::host::commands
