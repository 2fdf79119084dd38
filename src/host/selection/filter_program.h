// A selection-filter chain compiled once into a predicate tree and tested against objects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/drawing.h"
#include "host/resbuf.h"
#include "host/wildcard.h"

namespace zv::host::selection {

// ERRNO values of a chain the selection rejects.
enum FilterError : int {
    kFilterOk = 0,
    kUnclosedGroup = 56,     // a grouping operator opened and never closed
    kMisnestedGroup = 57,    // a close that is not the innermost open group
    kNotOperands = 58,       // NOT with other than one operand
    kXorOperands = 59,       // XOR with other than two operands
    kEmptyGroup = 60,        // AND or OR without operands
    kBadOperator = 61,       // a -4 text that is no operator
    kMissingValue = 62,      // a relational operator without a value record after it
    kOperatorOnText = 63,    // a relational operator before a text-valued group
    kBadPointOperator = 64,  // a point operator of other than one or three parts, or three before
                             // a single value
    kXdataWithoutApp = 65,   // -3 not followed by 1001
    kUntestableGroup = 66,   // a group code the selection cannot test
    kBadValue = 67,          // a value the group cannot hold
};

// Turns an entity name of a filter record (347 and other object references) into an object of
// the drawing being filtered; kNoObject when the name is not one of its objects.
using EntityNameResolver = std::function<ObjectIndex(const int64_t name[2])>;

enum class RelOp : uint8_t { kEq, kNe, kLt, kLe, kGt, kGe, kAny };

// One node of a compiled chain with its result for one object, as an explanation of that
// object's result shows it.
struct NodeTrace {
    enum class Kind : uint8_t { kAnd, kOr, kXor, kNot, kTest };
    Kind kind = Kind::kTest;
    // Chain positions (0 for the first record) of the node's first and last record: a test's
    // operator record (or its value record when it has none) and its value record (its last
    // 1001 record for -3); a group's opening and closing records. The root, the chain's
    // implicit AND, spans the whole chain.
    uint32_t firstRecord = 0, lastRecord = 0;
    int depth = 0;  // 0 for the root, 1 for its operands, ...
    bool result = false;
    // Tests: whether the object holds the group the test reads (for -3: any extended data),
    // and when it does not, whether the host's default for the group was compared instead.
    bool groupPresent = false;
    bool defaultApplies = false;
    GroupValue defaultValue;  // when defaultApplies
};

struct Trace {
    std::vector<NodeTrace> nodes;  // the root first, then every node in chain order
    bool passes = false;           // whether the selection takes the object
};

class FilterProgram {
public:
    struct Compiled;
    // Reads the whole chain before anything is tested. On a malformed chain `error` is set to
    // its ERRNO and the result is null. A null chain compiles to a program that passes every
    // object.
    static std::unique_ptr<FilterProgram> compile(const resbuf* chain, const Drawing& drawing,
                                                  const EntityNameResolver& resolve, int& error);

    ~FilterProgram();
    FilterProgram(const FilterProgram&) = delete;
    FilterProgram& operator=(const FilterProgram&) = delete;

    // Whether object `object` of the drawing passes. Text tests remember their result per
    // interned string, in one table for all tests of the same patterns, so each distinct
    // layer, type or linetype is matched once per pattern; the tables together stay within
    // a bound in proportion to the drawing's texts, past which a test matches each time.
    bool matches(ObjectIndex object) const;

    // The objects of `candidates` that pass, in their order (erased objects never pass).
    std::vector<ObjectIndex> select(const std::vector<ObjectIndex>& candidates) const;

    // Every node's result for `object`, computed by the evaluator that `matches` uses, and the
    // verdict of `select` for the object alone.
    Trace trace(ObjectIndex object) const;

private:
    void selectNumeric(const std::vector<ObjectIndex>& candidates,
                       std::vector<ObjectIndex>& out) const;
    explicit FilterProgram(std::unique_ptr<Compiled> compiled);
    std::unique_ptr<Compiled> m_compiled;
};

}  // namespace zv::host::selection
