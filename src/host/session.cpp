// The host's session: the one input source with its transcript, the system variables, entity
// names, the forced selection failure of tests, and transparent commands from prompts.
#include "host/session.h"

#include <map>

#include "host/runtime.h"

namespace zv::host {
namespace {

constexpr ZvChar kEscape = 0x1B;

// "^C" counts only as the whole answer, while an escape character cancels wherever it stands in
// the text.
bool isCancelAnswer(ZvStringView answer) {
    return answer == u"^C" || answer.find(kEscape) != ZvStringView::npos;
}

// Makes variable names case-insensitive: both the setters and the getters fold the key through
// here.
ZvString upper(ZvStringView text) {
    ZvString out(text);
    for (ZvChar& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<ZvChar>(c - 32);
    return out;
}

// The variables kept for the whole session. The integers listed here can be read before anything
// sets them; other names have no value until set.
struct SysVars {
    std::map<ZvString, int> ints{
        {u"ERRNO", 0}, {u"CMDACTIVE", 0}, {u"GRIPOBJLIMIT", kDefaultGripObjectLimit}};
    std::map<ZvString, double> reals;
    // Holds at most one pending failure, which the next zvedSSGet takes.
    std::optional<int> forcedFailure;
};

SysVars& vars() {
    static SysVars v;
    return v;
}

}  // namespace

// --- console -------------------------------------------------------------------------------

void Console::feed(ZvStringView text) { m_pending.append(text); }

// Sets where more input comes from once the fed text is used up; without a reader, the input ends
// there.
void Console::setReader(std::function<std::optional<ZvString>(ZvStringView prompt)> reader) {
    m_reader = std::move(reader);
}

// Puts text ahead of the unread input, so it answers the next prompt.
void Console::pushFront(ZvStringView text) { m_pending.insert(0, text); }

// Makes sure there is unread input, asking the reader only when none is left. False means the end
// of input.
bool Console::fill(ZvStringView prompt) {
    if (!m_pending.empty()) return true;
    if (!m_reader) return false;
    std::optional<ZvString> more = m_reader(prompt);
    if (!more) return false;
    m_pending.append(*more);
    // Closes the reader's text with a newline. An empty reply thus becomes "\n" and reads as a
    // plain Enter, not as the end of input.
    if (m_pending.empty() || m_pending.back() != u'\n') m_pending.push_back(u'\n');
    return true;
}

// May call the reader with an empty prompt. Text it returns stays pending for the next read.
bool Console::atEnd() { return !fill(u""); }

std::optional<ZvString> Console::readLine(ZvStringView prompt, bool* cancelled) {
    return readAnswer(prompt, u"\n", cancelled);
}

// A space ends the answer as well, so one line "W 0,0 5,5" answers three prompts in turn.
std::optional<ZvString> Console::readToken(ZvStringView prompt, bool* cancelled) {
    return readAnswer(prompt, u" \n", cancelled);
}

std::optional<ZvString> Console::readAnswer(ZvStringView prompt, ZvStringView stops,
                                            bool* cancelled) {
    // Stays false at the end of input, which lets callers tell it from a cancel although both
    // return nullopt.
    if (cancelled) *cancelled = false;
    write(prompt);
    if (!fill(prompt)) {
        write(u"\n");
        return std::nullopt;
    }
    size_t end = m_pending.find_first_of(stops);
    ZvString answer = m_pending.substr(0, end);
    // Removes the answer with its stop character. Without a stop, substr above took everything and
    // all of it is erased.
    m_pending.erase(0, end == ZvString::npos ? ZvString::npos : end + 1);
    // For input with "\r\n" line ends, where "L\r" must read as "L".
    if (!answer.empty() && answer.back() == u'\r') answer.pop_back();
    if (isCancelAnswer(answer)) {
        write(u"*Cancel*\n");
        if (cancelled) *cancelled = true;
        return std::nullopt;
    }
    // Echoes the answer, so the transcript reads like a typed session whatever the source.
    write(answer);
    write(u"\n");
    return answer;
}

// Everything shown goes into the transcript, and to the output callback if one is set.
void Console::write(ZvStringView text) {
    if (text.empty()) return;
    m_transcript.append(text);
    if (m_out) m_out(text);
}

void Console::writeLine(ZvStringView text) {
    write(text);
    write(u"\n");
}

Console& console() {
    static Console* c = new Console;  // never destroyed: modules may print while unloading
    return *c;
}

// --- documents -----------------------------------------------------------------------------

Drawing* currentDrawing() {
    ZvApDocument* doc = zvDocManagerPtr()->curDocument();
    return doc ? &doc->drawing() : nullptr;
}

SelectionState* currentSelections() {
    ZvApDocument* doc = zvDocManagerPtr()->curDocument();
    return doc ? &doc->selections() : nullptr;
}

// --- system variables ----------------------------------------------------------------------

void setSysVarInt(ZvStringView name, int value) {
    ZvString key = upper(name);
    // These two live in the current drawing's header, so they change with the active document.
    // Without one, setting does nothing and reading gives nullopt.
    if (key == u"LUNITS" || key == u"LUPREC") {
        if (Drawing* d = currentDrawing()) {
            (key == u"LUNITS" ? d->header().lunits : d->header().luprec) =
                static_cast<int16_t>(value);
        }
        return;
    }
    vars().ints[key] = value;
}

std::optional<int> sysVarInt(ZvStringView name) {
    ZvString key = upper(name);
    if (key == u"LUNITS" || key == u"LUPREC") {
        Drawing* d = currentDrawing();
        if (!d) return std::nullopt;
        return key == u"LUNITS" ? d->header().lunits : d->header().luprec;
    }
    // Uses find, since operator[] would create the variable with 0 and make it look set.
    auto it = vars().ints.find(key);
    if (it == vars().ints.end()) return std::nullopt;
    return it->second;
}

std::optional<double> sysVarReal(ZvStringView name) {
    auto it = vars().reals.find(upper(name));
    if (it == vars().reals.end()) return std::nullopt;
    return it->second;
}

void setSysVarReal(ZvStringView name, double value) { vars().reals[upper(name)] = value; }

void failNextSelection(int errnoValue) { vars().forcedFailure = errnoValue; }

// Reading clears the value, so one failNextSelection affects one selection.
std::optional<int> takeForcedSelectionFailure() {
    std::optional<int> f = vars().forcedFailure;
    vars().forcedFailure.reset();
    return f;
}

// --- entity names --------------------------------------------------------------------------

void makeEntityName(const Drawing& drawing, ObjectIndex index, int64_t name[2]) {
    // Word 0 is the drawing's serial and word 1 the index plus one, so index 0 becomes 1 and 0 is
    // left to mean no object.
    name[0] = static_cast<int64_t>(drawing.serial());
    name[1] = index == kNoObject ? 0 : static_cast<int64_t>(index) + 1;
}

bool resolveEntityName(const int64_t name[2], Drawing*& drawing, ObjectIndex& index) {
    drawing = nullptr;
    index = kNoObject;
    // Both outputs are already cleared, so a false return leaves no drawing and kNoObject.
    if (!name || name[1] <= 0) return false;
    ZvApDocManager* docs = zvDocManagerPtr();
    for (int i = 0; i < docs->documentCount(); ++i) {
        Drawing& d = docs->document(i)->drawing();
        if (static_cast<int64_t>(d.serial()) != name[0]) continue;
        // Word 1 is one-based, so a value equal to the object count is the last valid one: with 5
        // objects, 5 gives index 4. Erased objects resolve too; callers that care must check.
        if (static_cast<uint64_t>(name[1]) > d.objectCount()) return false;
        drawing = &d;
        index = static_cast<ObjectIndex>(name[1] - 1);
        return true;
    }
    return false;
}

// --- transparent commands ------------------------------------------------------------------

bool runTransparentCommand(ZvStringView name) {
    auto* stack = static_cast<ZvEdCommandStack*>(zvrxSysRegistry()->at(kZvRegisteredCommands));
    if (!stack) return false;
    ZvString n(name);
    const ZvEdCommand* cmd = stack->lookupCmd(n.c_str());
    // A command without the transparent flag is refused like an unknown one, so it does not start
    // inside another command's prompt.
    if (!cmd || !(cmd->flags & kZvCmdTransparent)) return false;
    ZvEdCommand copy = *cmd;  // the command may remove its own group
    stack->run(copy, true);
    return true;
}

}  // namespace zv::host
