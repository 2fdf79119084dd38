// Compiling selection-filter chains into predicate trees, and testing objects against them.
#include "host/selection/filter_program.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace zv::host::selection {

namespace {

// Reals are equal when they differ by at most this much.
constexpr double kTolerance = 1e-10;

// Group codes with a meaning of their own in a chain or a record.
constexpr int kOperatorGroup = -4;
constexpr int kXdataGroup = -3;
constexpr int kAppNameGroup = 1001;
constexpr int kTypeGroup = 0;
constexpr int kHandleGroup = 5;
constexpr int kLayerGroup = 8;
constexpr int kLinetypeGroup = 6;
constexpr int kColorGroup = 62;
constexpr int kLinetypeScaleGroup = 48;
constexpr int kThicknessGroup = 39;
constexpr int kElevationGroup = 38;
constexpr int kExtrusionGroup = 210;
constexpr int kTransparencyGroup = 440;
constexpr int kMaterialGroup = 347;

constexpr int kMaxColor = 257;
constexpr uint32_t kTransparencyErrorMethod = 3;

enum class NodeKind : uint8_t { kAnd, kOr, kXor, kNot, kTest };

enum class TestKind : uint8_t {
    kType,   // the record's type name
    kLayer,  // the record's layer name
    kText,   // a text group among the own groups (handles compare as hexadecimal text)
    kReal,
    kInt,
    kPoint,
    kRef,    // a reference to another object (347 material, ...)
    kXdata,  // extended data of an application
};

struct Test {
    TestKind kind;
    int16_t code = 0;
    RelOp ops[3] = {RelOp::kEq, RelOp::kEq, RelOp::kEq};
    bool perAxis = false;  // three operators, one per axis
    bool hasDefault = false;
    uint32_t firstPattern = 0;
    uint32_t patternCount = 0;
    bool defaultTextPasses = false;
    bool refResolved = false;
    double real = 0, realDefault = 0;
    int64_t integer = 0, intDefault = 0;
    Point3 point, pointDefault;
    uint64_t handle = 0, handleDefault = 0;
    // The decisions per name that the test shares with every test of the same patterns
    // (an index into Compiled::caches); only tests of text patterns have one.
    uint32_t cache = 0;
};

// The result of a list of patterns for each interned string: 0 not yet matched, 1 fails,
// 2 passes. Made on first use, unless the program's bound on such tables is reached: then
// `refused` and the patterns are matched each time.
struct NameCache {
    std::vector<uint8_t> slots;
    bool refused = false;
};

// What a subtree tests: the object's type name only, its layer name only, or anything else.
enum class NameKind : uint8_t { kNone, kType, kLayer };

struct Node {
    NodeKind kind;
    uint32_t test = 0;
    std::vector<uint32_t> children;
    // Set when the node is made, from its children (which are always made before it): what
    // the subtree tests, its height (0 for a test), and its first node. A subtree is the run
    // of nodes [first, this node], every child before its parent.
    NameKind nameKind = NameKind::kNone;
    uint32_t height = 0;
    uint32_t first = 0;
    // The node's result is that of node `same`, negated when `negate`: a NOT, and an AND or
    // OR of one operand, pass their operand's reduction on, so a run of such groups costs
    // nothing when tested.
    uint32_t same = 0;
    bool negate = false;
    // Positions in the chain of the node's first and last record (a test's operator record, a
    // group's opening and closing records), for explanations.
    uint32_t firstRecord = 0, lastRecord = 0;
};

bool equalsNoCase(ZvStringView a, ZvStringView b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::optional<RelOp> parseRelOp(ZvStringView t) {
    if (t == u"=") return RelOp::kEq;
    if (t == u"!=") return RelOp::kNe;
    if (t == u"<") return RelOp::kLt;
    if (t == u"<=") return RelOp::kLe;
    if (t == u">") return RelOp::kGt;
    if (t == u">=") return RelOp::kGe;
    if (t == u"*") return RelOp::kAny;
    return std::nullopt;
}

struct Grouping {
    NodeKind kind;
    bool open;
};

std::optional<Grouping> parseGrouping(ZvStringView t) {
    static const struct {
        const char16_t* text;
        NodeKind kind;
        bool open;
    } kTable[] = {
        {u"<AND", NodeKind::kAnd, true}, {u"AND>", NodeKind::kAnd, false},
        {u"<OR", NodeKind::kOr, true},   {u"OR>", NodeKind::kOr, false},
        {u"<XOR", NodeKind::kXor, true}, {u"XOR>", NodeKind::kXor, false},
        {u"<NOT", NodeKind::kNot, true}, {u"NOT>", NodeKind::kNot, false},
    };
    for (const auto& row : kTable)
        if (equalsNoCase(t, row.text)) return Grouping{row.kind, row.open};
    return std::nullopt;
}

template <typename T>
bool compareExact(T a, RelOp op, T b) {
    switch (op) {
        case RelOp::kEq:
            return a == b;
        case RelOp::kNe:
            return a != b;
        case RelOp::kLt:
            return a < b;
        case RelOp::kLe:
            return a <= b;
        case RelOp::kGt:
            return a > b;
        case RelOp::kGe:
            return a >= b;
        case RelOp::kAny:
            return true;
    }
    return false;
}

bool compareReal(double a, RelOp op, double b) {
    if (op == RelOp::kEq) return std::fabs(a - b) <= kTolerance;
    if (op == RelOp::kNe) return std::fabs(a - b) > kTolerance;
    return compareExact(a, op, b);
}

bool isIntType(ValueType t) {
    return t == ValueType::kInt16 || t == ValueType::kInt32 || t == ValueType::kInt64 ||
           t == ValueType::kBool;
}

ZvString hexHandle(uint64_t h) {
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    ZvString s;
    do {
        s.insert(s.begin(), kDigits[h & 0xF]);
        h >>= 4;
    } while (h != 0);
    return s;
}

// A -4 text before a value record: one operator, or three joined by commas.
struct ParsedOps {
    RelOp ops[3] = {RelOp::kEq, RelOp::kEq, RelOp::kEq};
    bool perAxis = false;
};

int parseOperatorText(ZvStringView text, ParsedOps& out) {
    std::vector<ZvStringView> parts;
    size_t start = 0;
    for (size_t k = 0; k <= text.size(); ++k) {
        if (k == text.size() || text[k] == u',') {
            parts.push_back(text.substr(start, k - start));
            start = k + 1;
        }
    }
    bool allValid = true;
    for (ZvStringView p : parts) allValid = allValid && parseRelOp(p).has_value();
    if (!allValid) return kBadOperator;
    if (parts.size() == 1) {
        out.ops[0] = out.ops[1] = out.ops[2] = *parseRelOp(parts[0]);
        return kFilterOk;
    }
    if (parts.size() != 3) return kBadPointOperator;
    for (int a = 0; a < 3; ++a) out.ops[a] = *parseRelOp(parts[a]);
    out.perAxis = true;
    return kFilterOk;
}

// Groups that hold no value of an object's own record, or that only the module uses.
bool isUntestable(int code) {
    if (code < 0) return code != kOperatorGroup && code != kXdataGroup;
    return code >= 1000 && code <= 1071;
}

// A filter record of this code carries a text (a pattern); the drawing may hold the group as
// text, as binary data written in hexadecimal, or as a handle.
bool isTextValued(int code) { return zvIsStringGroup(code); }

}  // namespace

// A real or integer test on an object's own groups: any occurrence that passes, else the
// default when the group is absent.
inline bool numericTest(const Drawing& d, const Test& t, std::span<const Tag> groups) {
    bool seen = false;
    const RelOp op = t.ops[0];
    for (const Tag& tag : groups) {
        if (tag.code != t.code) continue;
        const bool isReal = tag.type == ValueType::kReal;
        if (!isReal && !isIntType(tag.type)) continue;
        seen = true;
        bool pass;
        if (t.kind == TestKind::kReal)
            pass =
                compareReal(isReal ? d.real(tag) : static_cast<double>(d.integer(tag)), op, t.real);
        else
            pass = isReal ? compareReal(d.real(tag), op, static_cast<double>(t.integer))
                          : compareExact(d.integer(tag), op, t.integer);
        if (pass) return true;
    }
    if (seen || !t.hasDefault) return false;
    return t.kind == TestKind::kReal ? compareReal(t.realDefault, op, t.real)
                                     : compareExact(t.intDefault, op, t.integer);
}

// A colour test decided by the colour the record keeps, when it keeps one.
inline bool isColourTest(const Test& t) {
    return t.kind == TestKind::kInt && t.code == kColorGroup;
}

inline bool recordColourTest(const Test& t, int16_t colour) {
    return compareExact(static_cast<int64_t>(colour), t.ops[0], t.integer);
}

struct FilterProgram::Compiled {
    const Drawing& drawing;
    std::vector<Node> nodes;
    std::vector<Test> tests;
    std::vector<WildcardPattern> patterns;
    uint32_t root = 0;

    // One table of decisions per distinct list of pattern texts, however many tests use it.
    // Together they take at most `cacheBudget` bytes, in proportion to the drawing's texts,
    // so a list of many tests cannot make memory grow with tests times texts.
    static constexpr size_t kCacheBytesPerName = 64;
    static constexpr size_t kCacheBytesMin = size_t{1} << 20;
    mutable std::vector<NameCache> caches;
    std::unordered_map<ZvString, uint32_t> cacheOfPatterns;
    mutable size_t cacheBytes = 0;
    size_t cacheBudget = kCacheBytesMin;

    // The drawing keeps every object's groups in one store, an object's own groups at its
    // firstTag; the scan reads them there directly. Null when that does not hold (then
    // every read asks the drawing).
    const Tag* tagBase = nullptr;

    explicit Compiled(const Drawing& d) : drawing(d) {
        cacheBudget = kCacheBytesPerName * d.strings().size() + kCacheBytesMin;
        const size_t n = d.objectCount();
        if (n == 0) return;
        const Tag* base = d.tags(0).data() - d.object(0).firstTag;
        const ObjectIndex last = static_cast<ObjectIndex>(n - 1);
        if (d.tags(last).data() == base + d.object(last).firstTag) tagBase = base;
    }

    std::span<const Tag> ownTags(const ObjectRecord& rec) const {
        if (tagBase != nullptr) return {tagBase + rec.firstTag, rec.tagCount};
        return drawing.tags(static_cast<ObjectIndex>(&rec - &drawing.object(0)));
    }

    uint32_t addNode(NodeKind kind, std::vector<uint32_t> children, uint32_t test = 0) {
        const auto self = static_cast<uint32_t>(nodes.size());
        Node node{kind, test, std::move(children)};
        node.first = self;
        node.same = self;
        if (kind != NodeKind::kTest && kind != NodeKind::kXor && node.children.size() == 1) {
            const Node& operand = nodes[node.children[0]];
            node.same = operand.same;
            node.negate = operand.negate != (kind == NodeKind::kNot);
        }
        if (kind == NodeKind::kTest) {
            const TestKind k = tests[test].kind;
            node.nameKind = k == TestKind::kType    ? NameKind::kType
                            : k == TestKind::kLayer ? NameKind::kLayer
                                                    : NameKind::kNone;
        } else if (!node.children.empty()) {
            node.nameKind = nodes[node.children[0]].nameKind;
            for (uint32_t c : node.children) {
                const Node& child = nodes[c];
                if (child.nameKind != node.nameKind) node.nameKind = NameKind::kNone;
                node.height = std::max(node.height, child.height + 1);
                node.first = std::min(node.first, child.first);
            }
        }
        nodes.push_back(std::move(node));
        return self;
    }

    uint32_t addTest(Test t) {
        tests.push_back(std::move(t));
        return addNode(NodeKind::kTest, {}, static_cast<uint32_t>(tests.size() - 1));
    }

    uint32_t addPattern(const ZvChar* text) {
        patterns.emplace_back(text ? ZvStringView(text) : ZvStringView(), true);
        return static_cast<uint32_t>(patterns.size() - 1);
    }

    bool patternsMatch(const Test& t, ZvStringView text) const {
        for (uint32_t k = 0; k < t.patternCount; ++k)
            if (patterns[t.firstPattern + k].matches(text)) return true;
        return false;
    }

    // The shared table of the patterns `texts` (each text ends with a NUL in the key).
    uint32_t cacheFor(const ZvString& texts) {
        auto [it, added] = cacheOfPatterns.emplace(texts, static_cast<uint32_t>(caches.size()));
        if (added) caches.emplace_back();
        return it->second;
    }

    static void addKeyText(ZvString& key, const ZvChar* text) {
        if (text != nullptr) key += text;
        key += u'\0';
    }

    bool cachedText(const Test& t, StringId id) const {
        NameCache& cache = caches[t.cache];
        if (cache.slots.empty() && !cache.refused) {
            const size_t names = drawing.strings().size();
            if (cacheBytes + names <= cacheBudget) {
                cache.slots.assign(names, 0);
                cacheBytes += names;
            } else {
                cache.refused = true;
            }
        }
        if (id >= cache.slots.size()) return patternsMatch(t, drawing.text(id));
        uint8_t& slot = cache.slots[id];
        if (slot == 0) slot = patternsMatch(t, drawing.text(id)) ? 2 : 1;
        return slot == 2;
    }

    // Builds the test of one value record. `ops` holds the operator record's reading ("=" when
    // the record has none).
    int addValueTest(const resbuf* rb, const ParsedOps& ops, const EntityNameResolver& resolve,
                     uint32_t& node) {
        const int code = rb->restype;
        if (isUntestable(code)) return kUntestableGroup;
        Test t;
        t.code = static_cast<int16_t>(code);
        std::copy(std::begin(ops.ops), std::end(ops.ops), t.ops);
        t.perAxis = ops.perAxis;
        if (isTextValued(code)) {
            t.firstPattern = addPattern(rb->resval.rstring);
            t.patternCount = 1;
            ZvString key;
            addKeyText(key, rb->resval.rstring);
            t.cache = cacheFor(key);
            if (code == kTypeGroup) {
                t.kind = TestKind::kType;
            } else if (code == kLayerGroup) {
                t.kind = TestKind::kLayer;
            } else {
                t.kind = TestKind::kText;
                if (code == kLinetypeGroup) {
                    t.hasDefault = true;
                    t.defaultTextPasses = patternsMatch(t, u"BYLAYER");
                }
            }
            node = addTest(std::move(t));
            return kFilterOk;
        }
        switch (valueTypeOfGroup(code)) {
            case ValueType::kReal:
                t.kind = TestKind::kReal;
                t.real = rb->resval.rreal;
                if (code == kLinetypeScaleGroup) {
                    t.hasDefault = true;
                    t.realDefault = 1.0;
                } else if (code == kThicknessGroup || code == kElevationGroup) {
                    t.hasDefault = true;
                    t.realDefault = 0.0;
                }
                break;
            case ValueType::kPoint:
                t.kind = TestKind::kPoint;
                t.point = {rb->resval.rpoint[0], rb->resval.rpoint[1], rb->resval.rpoint[2]};
                if (code == kExtrusionGroup) {
                    t.hasDefault = true;
                    t.pointDefault = {0, 0, 1};
                }
                break;
            case ValueType::kInt16:
            case ValueType::kBool:
                t.kind = TestKind::kInt;
                t.integer = rb->resval.rint;
                break;
            case ValueType::kInt32:
                t.kind = TestKind::kInt;
                t.integer = rb->resval.rlong;
                break;
            case ValueType::kInt64:
                t.kind = TestKind::kInt;
                t.integer = rb->resval.rint64;
                break;
            case ValueType::kHandle: {
                t.kind = TestKind::kRef;
                ObjectIndex target = resolve ? resolve(rb->resval.rlname) : kNoObject;
                t.refResolved = target != kNoObject && target < drawing.objectCount();
                if (t.refResolved) t.handle = drawing.object(target).handle;
                if (code == kMaterialGroup) {
                    for (const Drawing::DictEntry& e : drawing.materials()) {
                        if (equalsNoCase(e.name, u"BYLAYER")) {
                            t.hasDefault = true;
                            t.handleDefault = drawing.object(e.object).handle;
                            break;
                        }
                    }
                }
                break;
            }
            default:
                return kUntestableGroup;
        }
        if (code == kColorGroup) {
            if (t.integer < 0 || t.integer > kMaxColor) return kBadValue;
            t.hasDefault = true;
            t.intDefault = 256;
        } else if (code == kTransparencyGroup) {
            auto word = static_cast<uint32_t>(t.integer);
            if ((word >> 24) >= kTransparencyErrorMethod || (word & 0x00FFFF00u) != 0)
                return kBadValue;
            t.hasDefault = true;
            t.intDefault = 0;  // by layer
        }
        node = addTest(std::move(t));
        return kFilterOk;
    }

    bool comparePoint(const Test& t, const Point3& p) const {
        const double a[3] = {p.x, p.y, p.z};
        const double b[3] = {t.point.x, t.point.y, t.point.z};
        if (!t.perAxis && (t.ops[0] == RelOp::kEq || t.ops[0] == RelOp::kNe)) {
            bool allEqual = true;
            for (int k = 0; k < 3; ++k) allEqual = allEqual && std::fabs(a[k] - b[k]) <= kTolerance;
            return (t.ops[0] == RelOp::kEq) == allEqual;
        }
        for (int k = 0; k < 3; ++k)
            if (!compareReal(a[k], t.ops[k], b[k])) return false;
        return true;
    }

    bool evalTest(const Test& t, ObjectIndex i) const {
        const ObjectRecord& rec = drawing.object(i);
        switch (t.kind) {
            case TestKind::kType:
                return cachedText(t, rec.type);
            case TestKind::kLayer:
                return cachedText(t, rec.layer);
            case TestKind::kXdata:
                for (const Tag& tag : drawing.xdata(i))
                    if (tag.code == kAppNameGroup && tag.type == ValueType::kString &&
                        cachedText(t, tag.aux))
                        return true;
                return false;
            case TestKind::kText:
                if (t.code == kHandleGroup) return patternsMatch(t, hexHandle(rec.handle));
                break;
            case TestKind::kInt:
                if (isColourTest(t) && rec.colour != kColourInGroups)
                    return recordColourTest(t, rec.colour);
                return numericTest(drawing, t, ownTags(rec));
            case TestKind::kReal:
                return numericTest(drawing, t, ownTags(rec));
            default:
                break;
        }
        bool seen = false;
        for (const Tag& tag : ownTags(rec)) {
            if (tag.code != t.code) continue;
            switch (t.kind) {
                case TestKind::kText:
                    if (tag.type == ValueType::kString || tag.type == ValueType::kBinary) {
                        seen = true;
                        if (cachedText(t, tag.aux)) return true;
                    } else if (tag.type == ValueType::kHandle) {
                        seen = true;
                        if (patternsMatch(t, hexHandle(drawing.handle(tag)))) return true;
                    }
                    break;
                case TestKind::kPoint:
                    if (tag.type != ValueType::kPoint) continue;
                    seen = true;
                    if (comparePoint(t, drawing.point(tag))) return true;
                    break;
                case TestKind::kRef:
                    if (tag.type != ValueType::kHandle) continue;
                    seen = true;
                    if (t.refResolved && compareExact(drawing.handle(tag), t.ops[0], t.handle))
                        return true;
                    break;
                default:
                    break;
            }
        }
        if (seen || !t.hasDefault) return false;
        switch (t.kind) {
            case TestKind::kText:
                return t.defaultTextPasses;
            case TestKind::kPoint:
                return comparePoint(t, t.pointDefault);
            case TestKind::kRef:
                return t.refResolved && compareExact(t.handleDefault, t.ops[0], t.handle);
            default:
                return false;
        }
    }

    // A subtree taller than this is evaluated without recursion (`evalFlat`), so a chain
    // nested however deep never runs the stack out.
    static constexpr uint32_t kMaxRecursion = 64;

    // Evaluates the subtree of `n` bottom up: every node of the run [first, n] in order,
    // each from its children's results, `leaf` deciding the tests. No short cuts, no
    // recursion.
    template <typename Leaf>
    bool evalFlat(uint32_t n, const Leaf& leaf) const {
        const uint32_t first = nodes[n].first;
        std::vector<uint8_t> value(n - first + 1);
        auto of = [&](uint32_t c) { return value[c - first] != 0; };
        for (uint32_t k = first; k <= n; ++k) {
            const Node& node = nodes[k];
            bool v = false;
            switch (node.kind) {
                case NodeKind::kTest:
                    v = leaf(tests[node.test]);
                    break;
                case NodeKind::kAnd:
                    v = std::all_of(node.children.begin(), node.children.end(), of);
                    break;
                case NodeKind::kOr:
                    v = std::any_of(node.children.begin(), node.children.end(), of);
                    break;
                case NodeKind::kXor:
                    v = of(node.children[0]) != of(node.children[1]);
                    break;
                case NodeKind::kNot:
                    v = !of(node.children[0]);
                    break;
            }
            value[k - first] = v ? 1 : 0;
        }
        return value.back() != 0;
    }

    bool eval(uint32_t n, ObjectIndex i) const {
        return evalReduced(nodes[n].same, i) != nodes[n].negate;
    }

    bool evalReduced(uint32_t n, ObjectIndex i) const {
        const Node& node = nodes[n];
        if (node.height > kMaxRecursion)
            return evalFlat(n, [this, i](const Test& t) { return evalTest(t, i); });
        switch (node.kind) {
            case NodeKind::kTest:
                return evalTest(tests[node.test], i);
            case NodeKind::kAnd:
                for (uint32_t c : node.children)
                    if (!eval(c, i)) return false;
                return true;
            case NodeKind::kOr:
                for (uint32_t c : node.children)
                    if (eval(c, i)) return true;
                return false;
            case NodeKind::kXor:
                return eval(node.children[0], i) != eval(node.children[1], i);
            case NodeKind::kNot:
                return !eval(node.children[0], i);
        }
        return false;
    }

    // Whether the object holds a group of the kind the test reads (as evalTest counts one).
    bool holdsGroup(const Test& t, ObjectIndex i) const {
        switch (t.kind) {
            case TestKind::kType:
            case TestKind::kLayer:
                return true;
            case TestKind::kXdata:
                for (const Tag& tag : drawing.xdata(i))
                    if (tag.code == kAppNameGroup && tag.type == ValueType::kString) return true;
                return false;
            case TestKind::kText:
                if (t.code == kHandleGroup) return true;
                break;
            default:
                break;
        }
        for (const Tag& tag : ownTags(drawing.object(i))) {
            if (tag.code != t.code) continue;
            switch (t.kind) {
                case TestKind::kText:
                    if (tag.type == ValueType::kString || tag.type == ValueType::kBinary ||
                        tag.type == ValueType::kHandle)
                        return true;
                    break;
                case TestKind::kReal:
                case TestKind::kInt:
                    if (tag.type == ValueType::kReal || isIntType(tag.type)) return true;
                    break;
                case TestKind::kPoint:
                    if (tag.type == ValueType::kPoint) return true;
                    break;
                case TestKind::kRef:
                    if (tag.type == ValueType::kHandle) return true;
                    break;
                default:
                    break;
            }
        }
        return false;
    }

    GroupValue defaultOf(const Test& t) const {
        GroupValue v;
        v.code = t.code;
        switch (t.kind) {
            case TestKind::kText:
                v.type = ValueType::kString;
                v.text = u"BYLAYER";
                break;
            case TestKind::kReal:
                v.type = ValueType::kReal;
                v.real = t.realDefault;
                break;
            case TestKind::kInt:
                v.type = valueTypeOfGroup(t.code);
                v.integer = t.intDefault;
                break;
            case TestKind::kPoint:
                v.type = ValueType::kPoint;
                v.point = t.pointDefault;
                break;
            case TestKind::kRef:
                v.type = ValueType::kHandle;
                v.handle = t.handleDefault;
                break;
            default:
                break;
        }
        return v;
    }

    void traceNode(uint32_t n, ObjectIndex i, int depth, std::vector<NodeTrace>& out) const {
        const Node& node = nodes[n];
        NodeTrace entry;
        entry.kind = static_cast<NodeTrace::Kind>(node.kind);
        entry.firstRecord = node.firstRecord;
        entry.lastRecord = node.lastRecord;
        entry.depth = depth;
        entry.result = eval(n, i);
        if (node.kind == NodeKind::kTest) {
            const Test& t = tests[node.test];
            entry.groupPresent = holdsGroup(t, i);
            entry.defaultApplies = !entry.groupPresent && t.hasDefault;
            if (entry.defaultApplies) entry.defaultValue = defaultOf(t);
        }
        out.push_back(std::move(entry));
        // The scan tests cheap operands first; an explanation follows the chain.
        std::vector<uint32_t> children = node.children;
        std::stable_sort(children.begin(), children.end(), [this](uint32_t a, uint32_t b) {
            return nodes[a].firstRecord < nodes[b].firstRecord;
        });
        for (uint32_t c : children) traceNode(c, i, depth + 1, out);
    }

    // Cheap tests first: the record's own type and layer are one cached look-up each.
    int cost(uint32_t n) const {
        const Node& node = nodes[n];
        if (node.kind != NodeKind::kTest) return 3;
        TestKind k = tests[node.test].kind;
        if (k == TestKind::kType || k == TestKind::kLayer) return 0;
        return k == TestKind::kXdata ? 2 : 1;
    }

    void orderOperands() {
        for (Node& node : nodes) {
            if (node.kind != NodeKind::kAnd && node.kind != NodeKind::kOr) continue;
            std::stable_sort(node.children.begin(), node.children.end(),
                             [this](uint32_t a, uint32_t b) { return cost(a) < cost(b); });
        }
    }

    // --- the scan's first stage ---------------------------------------------------------
    // Operands of the top-level AND that test nothing but the object's type (or nothing but
    // its layer), however grouped, are folded into one answer per distinct type (layer)
    // name, kept in a table indexed by string id: 0 not known yet, 1 fails, 2 passes. The
    // scan then reads two bytes per object and runs the remaining operands only for the
    // objects that get past them.
    static constexpr uint8_t kUnknown = 0, kFails = 1, kPasses = 2;

    std::vector<uint32_t> typeOperands, layerOperands, otherOperands;
    // When every other operand is a single real or integer test (the common case), the scan
    // runs them without the tree walk: the colour tests from the colour the record keeps,
    // the others (`groupOperands`) on the groups.
    bool numericOnly = false;
    std::vector<const Test*> colourOperands, groupOperands;
    // Whether a record's colour passes every colour test, by colour from 0 on.
    static constexpr size_t kColourTableSize = 512;
    std::array<uint8_t, kColourTableSize> colourTable{};

    bool recordColourPasses(int16_t colour) const {
        for (const Test* t : colourOperands)
            if (!recordColourTest(*t, colour)) return false;
        return true;
    }
    mutable std::vector<uint8_t> typeTable, layerTable;

    // A subtree of type tests only (or layer tests only) for one name.
    bool evalName(uint32_t n, ZvStringView name) const {
        return evalNameReduced(nodes[n].same, name) != nodes[n].negate;
    }

    bool evalNameReduced(uint32_t n, ZvStringView name) const {
        const Node& node = nodes[n];
        if (node.height > kMaxRecursion)
            return evalFlat(n, [this, name](const Test& t) { return patternsMatch(t, name); });
        switch (node.kind) {
            case NodeKind::kTest:
                return patternsMatch(tests[node.test], name);
            case NodeKind::kAnd:
                for (uint32_t c : node.children)
                    if (!evalName(c, name)) return false;
                return true;
            case NodeKind::kOr:
                for (uint32_t c : node.children)
                    if (evalName(c, name)) return true;
                return false;
            case NodeKind::kXor:
                return evalName(node.children[0], name) != evalName(node.children[1], name);
            case NodeKind::kNot:
                return !evalName(node.children[0], name);
        }
        return false;
    }

    uint8_t nameState(std::vector<uint8_t>& table, const std::vector<uint32_t>& operands,
                      StringId id) const {
        bool pass = true;
        for (uint32_t n : operands) pass = pass && evalName(n, drawing.text(id));
        const uint8_t state = pass ? kPasses : kFails;
        if (id < table.size()) table[id] = state;
        return state;
    }

    // The bytes that decide a test's result: two tests of the same key pass the same objects.
    static std::string testKey(const Test& t) {
        std::string key;
        auto put = [&key](const auto& v) {
            key.append(reinterpret_cast<const char*>(&v), sizeof v);
        };
        put(t.kind);
        put(t.code);
        put(t.ops);
        put(t.perAxis);
        put(t.cache);  // the pattern list, for text tests
        put(t.real);
        put(t.integer);
        put(t.point.x);
        put(t.point.y);
        put(t.point.z);
        put(t.handle);
        put(t.refResolved);
        return key;
    }

    void splitRoot() {
        // An operand of the AND that repeats an earlier test decides nothing more: the scan
        // runs each distinct test once.
        std::unordered_set<std::string> seenTests;
        for (uint32_t operand : nodes[root].children) {
            // An operand that stands for another without negating it is replaced by it.
            const uint32_t c = nodes[operand].negate ? operand : nodes[operand].same;
            if (nodes[c].kind == NodeKind::kTest &&
                !seenTests.insert(testKey(tests[nodes[c].test])).second)
                continue;
            switch (nodes[c].nameKind) {
                case NameKind::kType:
                    typeOperands.push_back(c);
                    break;
                case NameKind::kLayer:
                    layerOperands.push_back(c);
                    break;
                case NameKind::kNone:
                    otherOperands.push_back(c);
                    break;
            }
        }
        numericOnly = !otherOperands.empty();
        for (uint32_t c : otherOperands) {
            const Node& node = nodes[c];
            const bool numeric =
                node.kind == NodeKind::kTest && (tests[node.test].kind == TestKind::kReal ||
                                                 tests[node.test].kind == TestKind::kInt);
            if (!numeric) {
                numericOnly = false;
                colourOperands.clear();
                groupOperands.clear();
                break;
            }
            const Test* t = &tests[node.test];
            (isColourTest(*t) ? colourOperands : groupOperands).push_back(t);
        }
        for (size_t v = 0; v < kColourTableSize; ++v)
            colourTable[v] = recordColourPasses(static_cast<int16_t>(v)) ? 1 : 0;
        const size_t names = drawing.strings().size();
        typeTable.assign(names, typeOperands.empty() ? kPasses : kUnknown);
        layerTable.assign(names, layerOperands.empty() ? kPasses : kUnknown);
    }

    // Room in the name tables for every text of the drawing, also one interned after the
    // program was compiled: a scan then reads them without a bounds check.
    void coverAllNames() const {
        const size_t names = drawing.strings().size();
        if (typeTable.size() < names)
            typeTable.resize(names, typeOperands.empty() ? kPasses : kUnknown);
        if (layerTable.size() < names)
            layerTable.resize(names, layerOperands.empty() ? kPasses : kUnknown);
    }

    bool passes(ObjectIndex i) const {
        const ObjectRecord& rec = drawing.object(i);
        uint8_t t = rec.type < typeTable.size() ? typeTable[rec.type] : kUnknown;
        if (t == kUnknown) t = nameState(typeTable, typeOperands, rec.type);
        uint8_t l = rec.layer < layerTable.size() ? layerTable[rec.layer] : kUnknown;
        if (l == kUnknown) l = nameState(layerTable, layerOperands, rec.layer);
        if ((t & l) != kPasses) return false;
        for (uint32_t n : otherOperands)
            if (!eval(n, i)) return false;
        return true;
    }
};

std::unique_ptr<FilterProgram> FilterProgram::compile(const resbuf* chain, const Drawing& drawing,
                                                      const EntityNameResolver& resolve,
                                                      int& error) {
    auto c = std::make_unique<Compiled>(drawing);
    struct Frame {
        NodeKind kind;
        std::vector<uint32_t> operands;
        uint32_t opened = 0;  // the chain position of the opening record
    };
    std::vector<Frame> stack{Frame{NodeKind::kAnd, {}}};
    uint32_t at = 0;  // the chain position of `rb`
    auto placed = [&c](uint32_t node, uint32_t first, uint32_t last) {
        c->nodes[node].firstRecord = first;
        c->nodes[node].lastRecord = last;
        return node;
    };
    error = kFilterOk;
    auto fail = [&](int e) {
        error = e;
        return std::unique_ptr<FilterProgram>();
    };
    const resbuf* rb = chain;
    while (rb != nullptr) {
        const int code = rb->restype;
        if (code == kOperatorGroup) {
            ZvStringView text = rb->resval.rstring ? ZvStringView(rb->resval.rstring) : u"";
            if (auto g = parseGrouping(text)) {
                if (g->open) {
                    stack.push_back(Frame{g->kind, {}, at});
                } else {
                    if (stack.size() == 1 || stack.back().kind != g->kind)
                        return fail(kMisnestedGroup);
                    Frame f = std::move(stack.back());
                    stack.pop_back();
                    const size_t n = f.operands.size();
                    if (f.kind == NodeKind::kNot && n != 1) return fail(kNotOperands);
                    if (f.kind == NodeKind::kXor && n != 2) return fail(kXorOperands);
                    if (n == 0) return fail(kEmptyGroup);
                    stack.back().operands.push_back(
                        placed(c->addNode(f.kind, std::move(f.operands)), f.opened, at));
                }
                rb = rb->rbnext;
                ++at;
                continue;
            }
            ParsedOps ops;
            if (int e = parseOperatorText(text, ops)) return fail(e);
            const resbuf* value = rb->rbnext;
            if (value == nullptr || value->restype == kOperatorGroup) return fail(kMissingValue);
            if (isUntestable(value->restype)) return fail(kUntestableGroup);
            if (isTextValued(value->restype)) return fail(kOperatorOnText);
            if (ops.perAxis && !isPointGroup(value->restype)) return fail(kBadPointOperator);
            uint32_t node = 0;
            if (int e = c->addValueTest(value, ops, resolve, node)) return fail(e);
            stack.back().operands.push_back(placed(node, at, at + 1));
            rb = value->rbnext;
            at += 2;
            continue;
        }
        if (code == kXdataGroup) {
            const uint32_t first = at;
            rb = rb->rbnext;
            ++at;
            if (rb == nullptr || rb->restype != kAppNameGroup) return fail(kXdataWithoutApp);
            Test t;
            t.kind = TestKind::kXdata;
            t.code = kAppNameGroup;
            t.firstPattern = static_cast<uint32_t>(c->patterns.size());
            ZvString key;
            for (; rb != nullptr && rb->restype == kAppNameGroup; rb = rb->rbnext, ++at) {
                c->addPattern(rb->resval.rstring);
                Compiled::addKeyText(key, rb->resval.rstring);
                ++t.patternCount;
            }
            t.cache = c->cacheFor(key);
            stack.back().operands.push_back(placed(c->addTest(std::move(t)), first, at - 1));
            continue;
        }
        uint32_t node = 0;
        if (int e = c->addValueTest(rb, ParsedOps{}, resolve, node)) return fail(e);
        stack.back().operands.push_back(placed(node, at, at));
        rb = rb->rbnext;
        ++at;
    }
    if (stack.size() > 1) return fail(kUnclosedGroup);
    c->root =
        placed(c->addNode(NodeKind::kAnd, std::move(stack[0].operands)), 0, at == 0 ? 0 : at - 1);
    c->orderOperands();
    c->splitRoot();
    return std::unique_ptr<FilterProgram>(new FilterProgram(std::move(c)));
}

FilterProgram::FilterProgram(std::unique_ptr<Compiled> compiled)
    : m_compiled(std::move(compiled)) {}

FilterProgram::~FilterProgram() = default;

bool FilterProgram::matches(ObjectIndex object) const {
    if (object >= m_compiled->drawing.objectCount()) return false;
    return m_compiled->passes(object);
}

Trace FilterProgram::trace(ObjectIndex object) const {
    Trace out;
    if (object >= m_compiled->drawing.objectCount()) return out;
    m_compiled->traceNode(m_compiled->root, object, 0, out.nodes);
    out.passes = !select({object}).empty();
    return out;
}

// The scan when the tests beyond type and layer are all real or integer tests: in chunks,
// first the objects whose type, layer and kept colour pass are gathered without a branch per
// object (together with where their groups are), then the tests that need the groups run on
// them, fetched a few objects ahead. Neither stage stalls on a mispredicted branch or on
// memory for most objects, and a filter of type, layer and colour never reads a group.
using Compiled = FilterProgram::Compiled;

template <bool kColour>
static void scanNumeric(const FilterProgram::Compiled& c,
                        const std::vector<ObjectIndex>& candidates, std::vector<ObjectIndex>& out) {
    c.coverAllNames();
    const Drawing& d = c.drawing;
    const ObjectIndex count = static_cast<ObjectIndex>(d.objectCount());
    const ObjectRecord* const records = &d.object(0);
    const uint8_t* const types = c.typeTable.data();
    const uint8_t* const layers = c.layerTable.data();
    const bool readGroups = !c.groupOperands.empty();
    constexpr size_t kChunk = 2048;
    constexpr size_t kAhead = 16;
    ObjectIndex buffer[kChunk];  // the objects of a chunk that get past the first stage
    const size_t n = candidates.size();
    const ObjectIndex* const ids = candidates.data();
    for (size_t start = 0; start < n; start += kChunk) {
        const size_t end = std::min(n, start + kChunk);
        size_t found = 0;
        for (size_t k = start; k < end; ++k) {
            const ObjectIndex i = ids[k];
            if (i >= count) continue;
            const ObjectRecord& rec = records[i];
            uint8_t t = types[rec.type];
            uint8_t l = layers[rec.layer];
            if ((t == Compiled::kUnknown) | (l == Compiled::kUnknown)) {
                if (t == Compiled::kUnknown) t = c.nameState(c.typeTable, c.typeOperands, rec.type);
                if (l == Compiled::kUnknown)
                    l = c.nameState(c.layerTable, c.layerOperands, rec.layer);
            }
            // The colour the record keeps decides the colour tests here, without the groups;
            // an object whose groups decide gets past, to be tested on them below.
            bool colourPasses = true;
            if constexpr (kColour) {
                const auto index = static_cast<uint16_t>(rec.colour);
                colourPasses =
                    index < Compiled::kColourTableSize
                        ? c.colourTable[index] != 0
                        : rec.colour == kColourInGroups || c.recordColourPasses(rec.colour);
            }
            buffer[found] = i;
            found += ((t & l) == Compiled::kPasses) & !rec.erased & colourPasses;
        }
        const size_t base = out.size();
        out.resize(base + found);
        ObjectIndex* write = out.data() + base;
        for (size_t k = 0; k < found; ++k) {
            const ObjectRecord& rec = records[buffer[k]];
            const bool colourInGroups = kColour && rec.colour == kColourInGroups;
            bool pass = true;
            if (readGroups || colourInGroups) {
                if (readGroups && k + kAhead < found) {
                    const Tag* ahead = c.tagBase + records[buffer[k + kAhead]].firstTag;
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + 8);  // 64 bytes on: most records span two lines
                }
                const std::span<const Tag> groups(c.tagBase + rec.firstTag, rec.tagCount);
                if (colourInGroups)
                    for (const Test* t : c.colourOperands)
                        pass = pass && numericTest(d, *t, groups);
                for (const Test* t : c.groupOperands) pass = pass && numericTest(d, *t, groups);
            }
            *write = buffer[k];
            write += pass;
        }
        out.resize(static_cast<size_t>(write - out.data()));
    }
}

void FilterProgram::selectNumeric(const std::vector<ObjectIndex>& candidates,
                                  std::vector<ObjectIndex>& out) const {
    if (m_compiled->colourOperands.empty())
        scanNumeric<false>(*m_compiled, candidates, out);
    else
        scanNumeric<true>(*m_compiled, candidates, out);
}

std::vector<ObjectIndex> FilterProgram::select(const std::vector<ObjectIndex>& candidates) const {
    std::vector<ObjectIndex> out;
    const Drawing& d = m_compiled->drawing;
    const Compiled& c = *m_compiled;
    const size_t count = d.objectCount();
    if (count == 0 || candidates.empty()) return out;
    // Two table reads per object decide most objects: names met for the first time are
    // matched and entered in the tables on the way. The other operands run only for the
    // objects that get past.
    const ObjectRecord* records = &d.object(0);
    const uint8_t* types = c.typeTable.data();
    const uint8_t* layers = c.layerTable.data();
    const size_t names = c.typeTable.size();
    if (c.numericOnly && c.tagBase != nullptr) {
        selectNumeric(candidates, out);
        return out;
    }
    const bool others = !c.otherOperands.empty();
    // When many objects get as far as the operands that read groups, each object's groups
    // are fetched a few objects ahead: the scan would otherwise wait on memory for nearly
    // every one of them. When few do, fetching would only cost. Decided every 1024 objects.
    const bool canPrefetch = others && c.tagBase != nullptr;
    bool prefetch = false;
    size_t reached = 0;
    constexpr size_t kAhead = 32;
    const size_t n = candidates.size();
    for (size_t k = 0; k < n; ++k) {
        if ((k & 1023) == 1023) prefetch = canPrefetch && reached * 16 > k;
        if (prefetch && k + kAhead < n) {
            const ObjectIndex a = candidates[k + kAhead];
            if (a < count) {
                const Tag* groups = c.tagBase + records[a].firstTag;
                __builtin_prefetch(groups);
                __builtin_prefetch(groups + 8);  // 64 bytes on: most records span two lines
            }
        }
        const ObjectIndex i = candidates[k];
        if (i >= count) continue;
        const ObjectRecord& rec = records[i];
        uint8_t t = rec.type < names ? types[rec.type] : Compiled::kUnknown;
        uint8_t l = rec.layer < names ? layers[rec.layer] : Compiled::kUnknown;
        if (((t | l) & Compiled::kFails) != 0) continue;  // one of them is known to fail
        if (t == Compiled::kUnknown) t = c.nameState(c.typeTable, c.typeOperands, rec.type);
        if (l == Compiled::kUnknown) l = c.nameState(c.layerTable, c.layerOperands, rec.layer);
        if ((t & l) != Compiled::kPasses || rec.erased) continue;
        ++reached;
        bool pass = true;
        if (others) {
            for (uint32_t op : c.otherOperands)
                if (!c.eval(op, i)) {
                    pass = false;
                    break;
                }
        }
        if (pass) out.push_back(i);
    }
    return out;
}

}  // namespace zv::host::selection
