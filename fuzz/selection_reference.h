// A deliberately plain evaluator of selection-filter chains for the fuzzer to compare the
// host's selection engine with: the chain is read by recursive descent into a tree, and each
// object is tested by walking the tree over the object's groups one by one. Nothing is
// compiled, cached or reordered. Patterns are matched with the host's wildcard matcher (which
// has a fuzzer of its own).
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "host/drawing.h"
#include "host/resbuf.h"
#include "host/wildcard.h"

namespace zvfuzz::ref {

using zv::host::Drawing;
using zv::host::ObjectIndex;
using zv::host::Tag;
using zv::host::ValueType;

// Parser methods return one of these as a plain int. Because kOk is zero, `if (int e = ...) return
// e;` passes the first failure up through all open groups, and the chain is read no further.
enum Errno {
    kOk = 0,
    kUnclosed = 56,
    kMisnested = 57,
    kNotCount = 58,
    kXorCount = 59,
    kEmpty = 60,
    kBadOperator = 61,
    kNoValue = 62,
    kOperatorOnText = 63,
    kPointOperator = 64,
    kNoApplication = 65,
    kUntestable = 66,
    kBadValue = 67,
};

enum class Op { kEq, kNe, kLt, kLe, kGt, kGe, kAny };

// Operands are owned by their node, but `record` points into the caller's chain, so the chain must
// outlive the tree and stay unchanged while objects are tested.
struct Node {
    enum Kind { kAnd, kOr, kXor, kNot, kValue, kXdata } kind = kAnd;
    std::vector<std::unique_ptr<Node>> operands;
    // kValue: the record and its operators; kXdata: the application patterns.
    const resbuf* record = nullptr;
    // A value record with no operator before it keeps these defaults and is tested for equality.
    // One operator is copied into all three slots; three operators apply to x, y and z in turn.
    Op ops[3] = {Op::kEq, Op::kEq, Op::kEq};
    bool perAxis = false;
    std::vector<ZvString> patterns;
};

// Characters outside a to z stay as they are, so the result does not depend on a locale.
inline ZvString upperAscii(ZvStringView s) {
    ZvString out(s);
    for (ZvChar& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<ZvChar>(c - 32);
    return out;
}

// A null string reads as empty, since a string must not be built from a null pointer. An operator
// record without text therefore ends as kBadOperator.
inline ZvString textOf(const resbuf* rb) {
    return rb->resval.rstring ? ZvString(rb->resval.rstring) : ZvString();
}

// The text must match exactly: spaces or an empty text fail, and `op` is then left unset, so
// callers must check the result before using it.
inline bool parseOp(ZvStringView t, Op& op) {
    static const struct {
        const char16_t* text;
        Op op;
    } kOps[] = {{u"=", Op::kEq}, {u"!=", Op::kNe}, {u"<", Op::kLt}, {u"<=", Op::kLe},
                {u">", Op::kGt}, {u">=", Op::kGe}, {u"*", Op::kAny}};
    for (const auto& o : kOps)
        if (t == o.text) {
            op = o.op;
            return true;
        }
    return false;
}

// Grouping texts, letter case ignored: kind and whether it opens.
inline bool parseGrouping(ZvStringView t, Node::Kind& kind, bool& open) {
    const ZvString u = upperAscii(t);
    static const struct {
        const char16_t* text;
        Node::Kind kind;
        bool open;
    } kGroups[] = {{u"<AND", Node::kAnd, true}, {u"AND>", Node::kAnd, false},
                   {u"<OR", Node::kOr, true},   {u"OR>", Node::kOr, false},
                   {u"<XOR", Node::kXor, true}, {u"XOR>", Node::kXor, false},
                   {u"<NOT", Node::kNot, true}, {u"NOT>", Node::kNot, false}};
    for (const auto& g : kGroups)
        if (u == g.text) {
            kind = g.kind;
            open = g.open;
            return true;
        }
    return false;
}

// Codes no test of an object's own groups can use: the module's own negative codes and the
// extended-data codes.
inline bool untestable(int code) {
    return (code < 0 && code != -4 && code != -3) || (code >= 1000 && code <= 1071);
}

// The record of a value test is valid for its group: the value type can be tested and the
// value is one the group can hold.
inline int checkValue(const resbuf* rb) {
    const int code = rb->restype;
    // This test comes before the string shortcut, so an extended-data code is refused whatever
    // kind of value it holds.
    if (untestable(code)) return kUntestable;
    if (zvIsStringGroup(code)) return kOk;
    switch (zv::host::valueTypeOfGroup(code)) {
        case ValueType::kReal:
        case ValueType::kPoint:
        case ValueType::kInt32:
        case ValueType::kInt64:
        case ValueType::kHandle:
            break;
        case ValueType::kInt16:
        case ValueType::kBool:
            break;
        default:
            return kUntestable;
    }
    // Both ends are allowed: 0 and 257 pass, -1 and 258 give kBadValue.
    if (code == 62 && (rb->resval.rint < 0 || rb->resval.rint > 257)) return kBadValue;
    if (code == 440) {
        const auto word = static_cast<uint32_t>(rb->resval.rlong);
        const uint32_t method = word >> 24;
        // The top byte must be 0, 1 or 2 and the two middle bytes zero, while the low byte is
        // free. 0x020000FF passes; 0x03000000 and 0x00000100 are refused.
        if (method >= 3 || (word & 0x00FFFF00u) != 0) return kBadValue;
    }
    return kOk;
}

class Parser {
public:
    // The chain is only borrowed. A null chain parses as kOk with no operands, and such a root AND
    // passes for every object.
    explicit Parser(const resbuf* chain) : m_at(chain) {}

    // The whole chain as the operands of one AND.
    int parse(Node& root) {
        root.kind = Node::kAnd;
        return sequence(root, nullptr);
    }

private:
    // The next unread record. Each step that succeeds leaves it just past what it consumed; after
    // an error the position has no meaning. Nothing rewinds it, so a parser reads its chain once.
    const resbuf* m_at;

    // Operands into `group` up to its closing record (`closing` null: the end of the chain).
    int sequence(Node& group, const Node::Kind* closing) {
        for (;;) {
            // Running out of records is the normal end only at the top level; inside a group the
            // closing record is still owed.
            if (m_at == nullptr) return closing ? kUnclosed : kOk;
            const resbuf* rb = m_at;
            if (rb->restype == -4) {
                Node::Kind kind;
                bool open;
                if (parseGrouping(textOf(rb), kind, open)) {
                    m_at = rb->rbnext;
                    if (!open) {
                        // A closing record must match the innermost open group: `<AND` ... `OR>`
                        // fails, and so does any closing record at the top level.
                        if (!closing || *closing != kind) return kMisnested;
                        return kOk;
                    }
                    auto inner = std::make_unique<Node>();
                    inner->kind = kind;
                    // The recursive call consumes the group's closing record too, so the loop
                    // resumes with the record after the whole group.
                    if (int e = sequence(*inner, &kind)) return e;
                    const size_t n = inner->operands.size();
                    // These counts are what lets the evaluator index the operands of NOT and XOR
                    // without checking. As they come first, an empty NOT or XOR reports its own
                    // count error and kEmpty is left for AND and OR.
                    if (kind == Node::kNot && n != 1) return kNotCount;
                    if (kind == Node::kXor && n != 2) return kXorCount;
                    if (n == 0) return kEmpty;
                    group.operands.push_back(std::move(inner));
                    continue;
                }
                // `m_at` has not moved yet, because relational() reads the operator text from it.
                if (int e = relational(group)) return e;
                continue;
            }
            if (rb->restype == -3) {
                auto node = std::make_unique<Node>();
                node->kind = Node::kXdata;
                m_at = rb->rbnext;
                if (m_at == nullptr || m_at->restype != 1001) return kNoApplication;
                // Consecutive 1001 records join one node as alternatives, so one matching
                // application is enough. Any other record ends the list and is read as the next
                // operand.
                while (m_at != nullptr && m_at->restype == 1001) {
                    node->patterns.push_back(textOf(m_at));
                    m_at = m_at->rbnext;
                }
                group.operands.push_back(std::move(node));
                continue;
            }
            if (int e = checkValue(rb)) return e;
            auto node = std::make_unique<Node>();
            node->kind = Node::kValue;
            node->record = rb;
            group.operands.push_back(std::move(node));
            m_at = rb->rbnext;
        }
    }

    // A relational operator record and the value record after it.
    int relational(Node& group) {
        const ZvString text = textOf(m_at);
        // Starting with one part makes an empty text a single empty operator, which parseOp
        // refuses. `>,>,*` gives three parts, and `=,` gives two with the last one empty.
        std::vector<ZvString> parts(1);
        for (ZvChar c : text) {
            if (c == u',')
                parts.emplace_back();
            else
                parts.back().push_back(c);
        }
        auto node = std::make_unique<Node>();
        node->kind = Node::kValue;
        for (size_t k = 0; k < parts.size(); ++k) {
            Op op;
            if (!parseOp(parts[k], op)) return kBadOperator;
            // The bound keeps a fourth operator from being written past `ops`. Extra parts are
            // still parsed, so a bad one reports kBadOperator before the count is judged.
            if (k < 3) node->ops[k] = op;
        }
        if (parts.size() != 1 && parts.size() != 3) return kPointOperator;
        if (parts.size() == 1) node->ops[1] = node->ops[2] = node->ops[0];
        node->perAxis = parts.size() == 3;
        const resbuf* value = m_at->rbnext;
        if (value == nullptr || value->restype == -4) return kNoValue;
        if (untestable(value->restype)) return kUntestable;
        if (zvIsStringGroup(value->restype)) return kOperatorOnText;
        if (node->perAxis && !zv::host::isPointGroup(value->restype)) return kPointOperator;
        if (int e = checkValue(value)) return e;
        node->record = value;
        group.operands.push_back(std::move(node));
        // Skips the operator and its value together; otherwise the value would be read again as an
        // equality test of its own.
        m_at = value->rbnext;
        return kOk;
    }
};

// Only equality and inequality have a tolerance; the ordering operators are exact. With a = 1 +
// 1e-11 and b = 1, both kEq and kGt hold while kLe does not. If either side is NaN, only kAny
// holds.
inline bool compare(double a, Op op, double b) {
    switch (op) {
        case Op::kEq:
            return std::fabs(a - b) <= 1e-10;
        case Op::kNe:
            return std::fabs(a - b) > 1e-10;
        case Op::kLt:
            return a < b;
        case Op::kLe:
            return a <= b;
        case Op::kGt:
            return a > b;
        case Op::kGe:
            return a >= b;
        case Op::kAny:
            return true;
    }
    return false;
}

// For integers and handles, which can exceed the 53 bits a double holds exactly, so they are
// compared in their own type without tolerance.
template <typename T>
bool compareExact(T a, Op op, T b) {
    switch (op) {
        case Op::kEq:
            return a == b;
        case Op::kNe:
            return a != b;
        case Op::kLt:
            return a < b;
        case Op::kLe:
            return a <= b;
        case Op::kGt:
            return a > b;
        case Op::kGe:
            return a >= b;
        case Op::kAny:
            return true;
    }
    return false;
}

// Digits are put in front from the lowest up: 0x2B gives `B`, then `2B`. The do loop runs at least
// once, so zero becomes `0` and not an empty text.
inline ZvString hex(uint64_t h) {
    ZvString s;
    do {
        s.insert(s.begin(), u"0123456789ABCDEF"[h & 0xF]);
        h >>= 4;
    } while (h != 0);
    return s;
}

// Tests objects of one drawing. `resolve` turns an entity name into the object it names.
class Evaluator {
public:
    // Keeps a reference to the drawing, which must outlive the evaluator.
    Evaluator(const Drawing& d, ObjectIndex (*resolve)(const Drawing&, const int64_t name[2]))
        : m_d(d), m_resolve(resolve) {}

    // Walks the tree recursively, stopping early in AND and OR. It needs a tree for which parse()
    // returned kOk, since XOR and NOT use their operands unchecked. An AND without operands is
    // true.
    bool passes(const Node& n, ObjectIndex i) const {
        switch (n.kind) {
            case Node::kAnd:
                for (const auto& o : n.operands)
                    if (!passes(*o, i)) return false;
                return true;
            case Node::kOr:
                for (const auto& o : n.operands)
                    if (passes(*o, i)) return true;
                return false;
            case Node::kXor:
                return passes(*n.operands[0], i) != passes(*n.operands[1], i);
            case Node::kNot:
                return !passes(*n.operands[0], i);
            case Node::kXdata:
                for (const Tag& t : m_d.xdata(i)) {
                    // The type is checked before `aux` is used to look up a text.
                    if (t.code != 1001 || t.type != ValueType::kString) continue;
                    for (const ZvString& p : n.patterns)
                        if (match(m_d.text(t.aux), p)) return true;
                }
                return false;
            case Node::kValue:
                return value(n, i);
        }
        return false;
    }

private:
    const Drawing& m_d;
    ObjectIndex (*m_resolve)(const Drawing&, const int64_t name[2]);

    // The view is copied because the matcher takes a zero-terminated string, which a view does not
    // promise. Letter case is ignored.
    static bool match(ZvStringView text, const ZvString& pattern) {
        const ZvString t(text);
        return zvutWcMatchEx(t.c_str(), pattern.c_str(), true);
    }

    bool pointPasses(const Node& n, const zv::host::Point3& p, const double want[3]) const {
        const double have[3] = {p.x, p.y, p.z};
        // A single = or != judges the point as a whole. Against (1,2,4), the point (1,2,3) passes
        // `!=` because one axis differs, but fails `!=,!=,!=`, where every axis must differ.
        if (!n.perAxis && (n.ops[0] == Op::kEq || n.ops[0] == Op::kNe)) {
            bool same = true;
            for (int k = 0; k < 3; ++k) same = same && std::fabs(have[k] - want[k]) <= 1e-10;
            return n.ops[0] == Op::kEq ? same : !same;
        }
        for (int k = 0; k < 3; ++k)
            if (!compare(have[k], n.ops[k], want[k])) return false;
        return true;
    }

    // One tag that passes is enough, even for !=: an object with the values 1 and 2 in a group
    // passes `!= 1` through the 2. `present` records that the group has a usable tag, and the
    // defaults for absent groups apply only when it stays false.
    bool value(const Node& n, ObjectIndex i) const {
        const resbuf* rb = n.record;
        const int code = rb->restype;
        const Op op = n.ops[0];
        if (zvIsStringGroup(code)) {
            const ZvString pattern = textOf(rb);
            // Type, layer and handle come from the object itself and not from its tags; the handle
            // is matched as uppercase hexadecimal text.
            if (code == 0) return match(m_d.typeName(i), pattern);
            if (code == 8) return match(m_d.layerName(i), pattern);
            if (code == 5) return match(hex(m_d.object(i).handle), pattern);
            bool present = false;
            for (const Tag& t : m_d.tags(i)) {
                if (t.code != code) continue;
                if (t.type == ValueType::kString || t.type == ValueType::kBinary) {
                    present = true;
                    if (match(m_d.text(t.aux), pattern)) return true;
                } else if (t.type == ValueType::kHandle) {
                    present = true;
                    if (match(hex(m_d.handle(t)), pattern)) return true;
                }
            }
            if (present) return false;
            // Without a group 6 tag the object counts as BYLAYER, so the patterns `bylayer` and
            // `*` both match it. Other absent text groups match nothing, not even `*`.
            return code == 6 && match(u"BYLAYER", pattern);
        }
        const ValueType type = zv::host::valueTypeOfGroup(code);
        bool present = false;
        switch (type) {
            case ValueType::kReal: {
                const double want = rb->resval.rreal;
                for (const Tag& t : m_d.tags(i)) {
                    if (t.code != code) continue;
                    if (t.type == ValueType::kReal) {
                        present = true;
                        if (compare(m_d.real(t), op, want)) return true;
                    } else if (isInteger(t.type)) {
                        // An integer tag under a real group is still tested, as a double and with
                        // the tolerance of compare().
                        present = true;
                        if (compare(static_cast<double>(m_d.integer(t)), op, want)) return true;
                    }
                }
                if (present) return false;
                // An absent group takes its default value: 1.0 for 48, so `<= 1` passes, and 0.0
                // for 39 and 38.
                if (code == 48) return compare(1.0, op, want);
                if (code == 39 || code == 38) return compare(0.0, op, want);
                return false;
            }
            case ValueType::kInt16:
            case ValueType::kBool:
            case ValueType::kInt32:
            case ValueType::kInt64: {
                // The group's value type decides which member of the record's union holds the
                // value; reading another would give unrelated bits.
                const int64_t want = type == ValueType::kInt32   ? rb->resval.rlong
                                     : type == ValueType::kInt64 ? rb->resval.rint64
                                                                 : rb->resval.rint;
                for (const Tag& t : m_d.tags(i)) {
                    if (t.code != code) continue;
                    if (t.type == ValueType::kReal) {
                        present = true;
                        if (compare(m_d.real(t), op, static_cast<double>(want))) return true;
                    } else if (isInteger(t.type)) {
                        present = true;
                        if (compareExact<int64_t>(m_d.integer(t), op, want)) return true;
                    }
                }
                if (present) return false;
                // An absent 62 counts as 256, so `> 255` passes without any tag; an absent 440
                // counts as 0.
                if (code == 62) return compareExact<int64_t>(256, op, want);
                if (code == 440) return compareExact<int64_t>(0, op, want);
                return false;
            }
            case ValueType::kPoint: {
                const double* want = rb->resval.rpoint;
                for (const Tag& t : m_d.tags(i)) {
                    if (t.code != code || t.type != ValueType::kPoint) continue;
                    present = true;
                    if (pointPasses(n, m_d.point(t), want)) return true;
                }
                if (present) return false;
                // An absent 210 is tested as (0,0,1), by the same point rules as a stored one.
                return code == 210 && pointPasses(n, {0, 0, 1}, want);
            }
            case ValueType::kHandle: {
                const ObjectIndex target = m_resolve(m_d, rb->resval.rlname);
                // A name that resolves to no object fails under every operator, including != and
                // *.
                if (target == zv::host::kNoObject) return false;
                const uint64_t handle = m_d.object(target).handle;
                for (const Tag& t : m_d.tags(i)) {
                    if (t.code != code || t.type != ValueType::kHandle) continue;
                    present = true;
                    if (compareExact(m_d.handle(t), op, handle)) return true;
                }
                // Only 347 has a default here: the handle of the first material named BYLAYER in
                // any letter case. Without such an entry the test fails.
                if (present || code != 347) return false;
                for (const Drawing::DictEntry& e : m_d.materials())
                    if (upperAscii(e.name) == u"BYLAYER")
                        return compareExact(m_d.object(e.object).handle, op, handle);
                return false;
            }
            default:
                return false;
        }
    }

    // Booleans count as integers, so their tags can answer numeric tests. Handles do not, and are
    // compared only in the handle and text branches.
    static bool isInteger(ValueType t) {
        return t == ValueType::kInt16 || t == ValueType::kInt32 || t == ValueType::kInt64 ||
               t == ValueType::kBool;
    }
};

}  // namespace zvfuzz::ref
