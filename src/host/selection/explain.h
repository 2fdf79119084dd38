// Why an object passes or fails a selection-filter chain: every test and group of the chain
// with its result for the object, computed by the selection's own evaluator, with the object's
// values of each tested group. The batch tool and the host's EXPLAIN command show it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/drawing.h"
#include "host/resbuf.h"
#include "host/selection/filter_program.h"
#include "platform/types.h"

namespace zv::host::selection {

// One test or group of the chain with its result for the object.
struct ExplainedNode {
    NodeTrace::Kind kind = NodeTrace::Kind::kTest;
    int depth = 0;  // 1 for the operands of the chain's implicit AND, 2 inside one group, ...
    bool result = false;
    uint32_t firstRecord = 0, lastRecord = 0;  // chain positions, as NodeTrace has them
    // Tests:
    int code = 0;                  // the group tested (-3: extended data)
    ZvString op;                   // the operator text ("=" when the chain gives none)
    ZvString expected;             // the test's value as text (-3: its application patterns)
    std::vector<ZvString> values;  // the object's values of the group as text, in record order
    bool defaultApplies = false;   // the group is absent and the host's default was compared
    ZvString defaultText;
};

struct Explanation {
    int error = 0;        // the ERRNO of a chain the selection rejects; then nothing else is set
    bool passes = false;  // the selection's verdict for the object
    ZvString handle, type, layer;
    std::vector<ExplainedNode> nodes;  // in chain order, a group before its operands
};

// Explains object `object` of `drawing` against `chain` (null: the empty chain, which passes
// every object). Entity names in the chain resolve with `resolve`, by default against the open
// drawings as the selection resolves them.
Explanation explainObject(const resbuf* chain, const Drawing& drawing, ObjectIndex object,
                          const EntityNameResolver& resolve = {});

// A group code as the explanation names it: "type", "layer", "colour", ..., "group 40".
ZvString groupName(int code);

// "AND", "OR", "XOR", "NOT".
ZvString groupKindName(NodeTrace::Kind kind);

// The sentence of a test about the object's value: "the object's layer is Doors", "the object
// has no linetype; its default BYLAYER is compared", "the object has no extended data".
ZvString valueSentence(const ExplainedNode& node);

// The explanation as lines for people: each node indented by two spaces a level, a test as
// "CAPTION: SENTENCE: passes", a group as "CAPTION: passes" above its operands and its
// closing caption below them, then "Verdict: ...". `caption` names a node (`closing` for a
// group's closing line); without it a test reads "layer = Walls" and a group "<OR" ... "OR>".
// Texts are shown as they stand (a console front end replaces controls).
using ExplainCaption = std::function<ZvString(const ExplainedNode& node, bool closing)>;
ZvString explanationText(const Explanation& explanation, const ExplainCaption& caption = {});

// The chain a drawing's last filter run applied (the last "_I" or prompted selection with a
// chain that the host accepted), kept per drawing for EXPLAIN. The host keeps its own copy.
void rememberAppliedFilter(const Drawing& drawing, const resbuf* chain);
// Calls `use` with the kept chain of `drawing` (null for an empty chain); false, and no call,
// when no filter run has applied a chain to the drawing.
bool withAppliedFilter(const Drawing& drawing, const std::function<void(const resbuf*)>& use);

}  // namespace zv::host::selection
