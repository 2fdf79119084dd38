// SELECT and LIST, and the choice of the objects every drawing command works on.
#include <cstdio>

#include "host/commands/command_support.h"
#include "host/host.h"
#include "host/resbuf.h"
#include "host/selection/selection_sets.h"
#include "host/selection_api.h"
#include "host/session.h"

namespace zv::host::commands {

namespace {

// A 64-bit handle has at most 16 hex digits, so the buffer has room to spare. 255 gives "FF",
// without leading zeros.
ZvString hex(uint64_t handle) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(handle));
    return fromUtf8(buf);
}

// Groups LIST shows and the colour numbers that have names.
constexpr int kLinetypeGroup = 6;
constexpr int kColourGroup = 62;
constexpr int64_t kColourByBlock = 0;
constexpr int64_t kColourByLayer = 256;

// Only 0 and 256 have words; a colour of 1 is shown as "1".
ZvString colourText(int64_t colour) {
    if (colour == kColourByLayer) return u"BYLAYER";
    if (colour == kColourByBlock) return u"BYBLOCK";
    return fromUtf8(std::to_string(colour));
}

// One line per object: handle, type, layer, colour, linetype.
void listObject(const Drawing& d, ObjectIndex i) {
    const ObjectRecord& rec = d.object(i);
    // An object without group 62 or group 6 takes that property from its layer, so BYLAYER stands
    // unless a tag replaces it.
    ZvString colour = u"BYLAYER";
    if (const Tag* t = d.findTag(i, kColourGroup)) colour = colourText(d.integer(*t));
    ZvString linetype = u"BYLAYER";
    if (const Tag* t = d.findTag(i, kLinetypeGroup)) linetype = ZvString(d.text(t->aux));
    ZvString line = u"  Handle " + hex(rec.handle) + u": " + shown(d.typeName(i)) + u", layer \"" +
                    shown(d.layerName(i)) + u"\", colour " + colour + u", linetype \"" +
                    shown(linetype) + u"\"";
    if (rec.space == Space::kPaper) line += u", paper space";
    say(line);
}

}  // namespace

// Writes the line as it is. Text that comes from a drawing or the user has to go through shown()
// or shownUtf8() before it is joined into the line.
void say(ZvStringView line) { console().writeLine(line); }
ZvString shown(ZvStringView text) { return sanitizeForConsole(text); }
ZvString shownUtf8(const std::string& text) { return sanitizeForConsole(fromUtf8(text)); }

// Only 1 takes the singular, so zero gives "0 objects".
ZvString countOf(size_t n, const char16_t* one, const char16_t* many) {
    return fromUtf8(std::to_string(n)) + u" " + (n == 1 ? one : many);
}

// nullopt means that no line was read, while a blank line gives an empty string. Spaces and tabs
// go from the ends only: "  my plan.dxf " becomes "my plan.dxf".
std::optional<ZvString> askLine(ZvStringView prompt) {
    std::optional<ZvString> answer = console().readLine(prompt);
    if (!answer) return std::nullopt;
    ZvStringView a = *answer;
    while (!a.empty() && (a.front() == u' ' || a.front() == u'\t')) a.remove_prefix(1);
    while (!a.empty() && (a.back() == u' ' || a.back() == u'\t')) a.remove_suffix(1);
    return ZvString(a);
}

// Commands call this first, because the code after it uses the current document and drawing
// without checking for null.
bool needDrawing() {
    if (currentDocument() != nullptr) return true;
    say(u"No drawing is open.  Use OPEN to open one.");
    return false;
}

// Copies the picked objects into the vector and frees the selection set at once, so no set
// outlives the call. When the selection does not succeed, its code is returned and `objects` is
// left as it was.
int promptSelection(std::vector<ObjectIndex>& objects) {
    zv_ss ss = {0, 0};
    const int rc = zvedSSGet(nullptr, nullptr, nullptr, nullptr, ss);
    if (rc != kZvNormal) return rc;
    selection::selectionSetObjects(ss, *currentDrawing(), objects);
    zvedSSFree(ss);
    return kZvNormal;
}

// Prefers the pickfirst objects and prompts only when none of them is usable. kZvNormal promises
// at least one object. A cancel is returned without a message; any other failure has already been
// reported, so callers just return.
int objectsToWorkOn(std::vector<ObjectIndex>& objects) {
    Drawing& d = *currentDrawing();
    objects.clear();
    // The pickfirst list may be older than the drawing's present state. With 3 and 7 picked and 7
    // erased since, the command works on 3 alone and does not prompt.
    for (ObjectIndex i : pickfirst())
        if (i < d.objectCount() && !d.object(i).erased) objects.push_back(i);
    if (!objects.empty()) return kZvNormal;
    const int rc = promptSelection(objects);
    if (rc == kZvCancel) return rc;
    if (rc != kZvNormal || objects.empty()) {
        say(u"Nothing selected.");
        return kZvError;
    }
    return kZvNormal;
}

void selectCommand() {
    if (!needDrawing()) return;
    // A new selection replaces the one made before (a filter started at the prompt then
    // prompts for its own objects instead of filtering the old ones).
    setPickfirst({});
    std::vector<ObjectIndex> objects;
    const int rc = promptSelection(objects);
    if (rc == kZvCancel) return;
    // A selection can succeed and still yield no objects of this drawing, hence the second test.
    if (rc != kZvNormal || objects.empty()) {
        say(u"Nothing selected.");
        return;
    }
    setPickfirst(objects);
    say(countOf(objects.size(), u"object", u"objects") + u" selected.");
}

void listCommand() {
    if (!needDrawing()) return;
    std::vector<ObjectIndex> objects;
    if (objectsToWorkOn(objects) != kZvNormal) return;
    const Drawing& d = *currentDrawing();
    for (ObjectIndex i : objects) listObject(d, i);
    say(countOf(objects.size(), u"object", u"objects") + u" listed.");
}

}  // namespace zv::host::commands
