// The host's session as its own parts see it: the current drawing and its selections, the one
// input source with the command-line transcript, and the system variables. The selection
// engine, the DXF loader, the programs and the tests use this; the module does not (it uses
// the host API of host/api.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/drawing.h"
#include "platform/types.h"

namespace zv::host {

// The selections a document keeps.
struct SelectionState {
    std::vector<ObjectIndex> pickfirst;  // also the grip set
    std::vector<ObjectIndex> grips;
    std::vector<ObjectIndex> previous;   // what "P" answers
};

// The one input source of the host (command line and dialogs alike) and its transcript.
class Console {
public:
    // Queues input: text may hold several lines. Tests and scripts feed the whole run up
    // front; an interactive front end installs a reader instead.
    void feed(ZvStringView text);
    // A source asked for more input when the queue is empty (a terminal, a script file).
    // Returns nullopt at the end of input.
    void setReader(std::function<std::optional<ZvString>(ZvStringView prompt)> reader);
    // Puts text in front of the pending input (execute text in a document).
    void pushFront(ZvStringView text);

    // Shows `prompt` and reads one answer. A line answer ends at the line end; a token answer
    // ends at a space or the line end (the rest of the line stays pending). nullopt: the end
    // of input, which callers treat as a cancel. An answer of "^C" or ESC is a cancel too:
    // `cancelled` is set.
    std::optional<ZvString> readLine(ZvStringView prompt, bool* cancelled = nullptr);
    std::optional<ZvString> readToken(ZvStringView prompt, bool* cancelled = nullptr);
    bool atEnd();

    // Writes text to the command line (a line end is added by callers where wanted). Control
    // characters from drawings are replaced by the front end, not here.
    void write(ZvStringView text);
    void writeLine(ZvStringView text);
    // Everything written (prompts, echoed answers, output), for tests and scripted runs.
    const ZvString& transcript() const { return m_transcript; }
    void clearTranscript() { m_transcript.clear(); }
    // Listener for a front end that shows output as it comes.
    void setOutput(std::function<void(ZvStringView)> out) { m_out = std::move(out); }

private:
    bool fill(ZvStringView prompt);
    // One answer up to the first of `stops` (consumed), with the echo and cancel rules.
    std::optional<ZvString> readAnswer(ZvStringView prompt, ZvStringView stops, bool* cancelled);
    ZvString m_pending;
    std::function<std::optional<ZvString>(ZvStringView)> m_reader;
    std::function<void(ZvStringView)> m_out;
    ZvString m_transcript;
};

Console& console();

// The current document's drawing and selections; null when no drawing is open.
Drawing* currentDrawing();
SelectionState* currentSelections();

// System variables kept by the host (ERRNO, CMDACTIVE, PICKBOX, ...). LUNITS and LUPREC come
// from the current drawing's header.
void setSysVarInt(ZvStringView name, int value);
// GRIPOBJLIMIT: grips are shown for a selection of at most this many objects, 0 for any size.
constexpr int kDefaultGripObjectLimit = 100;
std::optional<int> sysVarInt(ZvStringView name);
std::optional<double> sysVarReal(ZvStringView name);
void setSysVarReal(ZvStringView name, double value);

// Test hook: the next zvedSSGet fails with kZvError and this ERRNO.
void failNextSelection(int errnoValue);
std::optional<int> takeForcedSelectionFailure();

// Entity names: word 0 is the drawing's serial(), word 1 the object index plus one. A name
// whose drawing is not open, or whose index is out of range, resolves to nothing.
void makeEntityName(const Drawing& drawing, ObjectIndex index, int64_t name[2]);
bool resolveEntityName(const int64_t name[2], Drawing*& drawing, ObjectIndex& index);

// A transparent command run from a prompt ('NAME): the command registry runs it. Returns
// false when there is no such command or it may not run transparently.
bool runTransparentCommand(ZvStringView name);

}  // namespace zv::host
