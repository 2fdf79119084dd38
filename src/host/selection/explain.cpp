// Explanations of one object's result against a selection-filter chain.
#include "host/selection/explain.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "host/session.h"

namespace zv::host::selection {

namespace {

// Turns the result of testing one object against a selection-filter chain into readable text, and
// keeps a copy of the last chain applied in each drawing. explainObject compiles and traces the
// chain, then pairs each traced test with the chain records it came from and the object's own
// values. explanationText prints those nodes as an indented outline, using valueSentence for the
// tests. Separately, rememberAppliedFilter stores a chain under the drawing's serial and
// withAppliedFilter rebuilds it for a callback; both share g_kept under g_keptMutex.
constexpr int kOperatorGroup = -4;
constexpr int kXdataGroup = -3;
constexpr int kAppNameGroup = 1001;

ZvString ascii(const std::string& text) { return ZvString(text.begin(), text.end()); }

// std::to_chars without a precision writes the shortest text that reads back as the same double,
// with a point whatever the locale: 5.0 gives "5", 0.1 gives "0.1".
ZvString realText(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return u"?";
    return ascii(std::string(buf, end));
}

// Upper case without leading zeros, so 170 gives "AA". Sixteen digits and the terminator fit in
// the buffer.
ZvString hexText(uint64_t value) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(value));
    return ascii(buf);
}

ZvString pointText(const Point3& p) {
    return realText(p.x) + u"," + realText(p.y) + u"," + realText(p.z);
}

// A reference to an object: "object AA", with the name when it is a material of the drawing's
// dictionary ("Steel (object AA)").
ZvString referenceText(const Drawing& d, uint64_t handle) {
    const ZvString object = u"object " + hexText(handle);
    // The dictionary is searched entry by entry and the first match gives the name. The index is
    // checked before object() is called, so an entry that points at no object is passed over.
    for (const Drawing::DictEntry& e : d.materials()) {
        if (e.object < d.objectCount() && d.object(e.object).handle == handle) {
            return e.name + u" (" + object + u")";
        }
    }
    return object;
}

// Whether a chain record of this code carries a text.
bool hasText(int code) {
    // The -3 record is left out on purpose: its rstring is never read as text, here or in
    // rememberAppliedFilter.
    return code == kOperatorGroup || code == kAppNameGroup || zvIsStringGroup(code);
}

// A chain record's value as text.
ZvString recordText(const resbuf& rb) {
    const int code = rb.restype;
    if (hasText(code)) return rb.resval.rstring ? ZvString(rb.resval.rstring) : ZvString();
    // Points must be caught before the switch, which has no case for them and would return an
    // empty text.
    if (isPointGroup(code)) {
        return pointText({rb.resval.rpoint[0], rb.resval.rpoint[1], rb.resval.rpoint[2]});
    }
    switch (valueTypeOfGroup(code)) {
        case ValueType::kReal:
            return realText(rb.resval.rreal);
        case ValueType::kInt16:
        case ValueType::kBool:
            return ascii(std::to_string(rb.resval.rint));
        case ValueType::kInt32:
            return ascii(std::to_string(rb.resval.rlong));
        case ValueType::kInt64:
            return ascii(std::to_string(rb.resval.rint64));
        case ValueType::kHandle: {
            Drawing* owner = nullptr;
            ObjectIndex index = kNoObject;
            // The owner may be any drawing that resolves the name, so the handle and the material
            // name are looked up there and not in the drawing being explained.
            if (resolveEntityName(rb.resval.rlname, owner, index) && owner != nullptr &&
                index < owner->objectCount()) {
                return referenceText(*owner, owner->object(index).handle);
            }
            return u"an object of no open drawing";
        }
        default:
            return {};
    }
}

// Formats a stored tag the way recordText formats a chain record, so that expected and actual
// values read alike. Types without a case of their own are read as integers.
ZvString tagText(const Drawing& d, const Tag& tag) {
    switch (tag.type) {
        case ValueType::kString:
        case ValueType::kBinary:
            return ZvString(d.text(tag.aux));
        case ValueType::kReal:
            return realText(d.real(tag));
        case ValueType::kPoint:
            return pointText(d.point(tag));
        case ValueType::kHandle:
            return referenceText(d, d.handle(tag));
        default:
            return ascii(std::to_string(d.integer(tag)));
    }
}

// The counterpart of tagText for a value already decoded by the trace; the drawing is needed only
// to name a referenced object.
ZvString groupValueText(const Drawing& d, const GroupValue& v) {
    switch (v.type) {
        case ValueType::kString:
        case ValueType::kBinary:
            return v.text;
        case ValueType::kReal:
            return realText(v.real);
        case ValueType::kPoint:
            return pointText(v.point);
        case ValueType::kHandle:
            return referenceText(d, v.handle);
        default:
            return ascii(std::to_string(v.integer));
    }
}

// The object's values of the group a test reads.
std::vector<ZvString> objectValues(const Drawing& d, ObjectIndex i, int code) {
    std::vector<ZvString> out;
    // Type, layer and handle come from the object itself, not from a search of its tags, and so
    // always give exactly one value.
    if (code == 0) return {ZvString(d.typeName(i))};
    if (code == 8) return {ZvString(d.layerName(i))};
    if (code == 5) return {hexText(d.object(i).handle)};
    // For extended data only the application names are listed, since these are what the 1001
    // records of the chain are shown against.
    if (code == kXdataGroup) {
        for (const Tag& tag : d.xdata(i))
            if (tag.code == kAppNameGroup && tag.type == ValueType::kString)
                out.emplace_back(d.text(tag.aux));
        return out;
    }
    // A group that occurs several times gives several values, in tag order. An empty result means
    // the object lacks the group, which valueSentence words differently.
    for (const Tag& tag : d.tags(i))
        if (tag.code == code) out.push_back(tagText(d, tag));
    return out;
}

// The resolver used when the caller gives none. An entity of another drawing counts as no object,
// because an index means something only within its own drawing.
ObjectIndex resolveIn(const Drawing& d, const int64_t name[2]) {
    Drawing* owner = nullptr;
    ObjectIndex index = kNoObject;
    if (!resolveEntityName(name, owner, index) || owner != &d) return kNoObject;
    return index;
}

// The chains kept for EXPLAIN, by drawing serial: each record's code and value, with the
// texts the copy owns.
struct KeptRecord {
    int16_t code = 0;
    // For a record with ownsText, the rstring in here is still the caller's pointer and may dangle
    // later; withAppliedFilter replaces it with `text` before use.
    zv_resval value{};
    ZvString text;
    bool ownsText = false;
};

std::mutex g_keptMutex;
std::map<uint64_t, std::vector<KeptRecord>> g_kept;

}  // namespace

ZvString groupName(int code) {
    static const std::map<int, const char16_t*> kNames = {
        {kXdataGroup, u"extended data"},
        {0, u"type"},
        {5, u"handle"},
        {6, u"linetype"},
        {8, u"layer"},
        {38, u"elevation"},
        {39, u"thickness"},
        {48, u"linetype scale"},
        {62, u"colour"},
        {210, u"extrusion"},
        {347, u"material"},
        {370, u"lineweight"},
        {440, u"transparency"},
    };
    auto it = kNames.find(code);
    if (it != kNames.end()) return it->second;
    // Codes without a name keep their number: 40 gives "group 40".
    return u"group " + ascii(std::to_string(code));
}

ZvString groupKindName(NodeTrace::Kind kind) {
    switch (kind) {
        case NodeTrace::Kind::kAnd:
            return u"AND";
        case NodeTrace::Kind::kOr:
            return u"OR";
        case NodeTrace::Kind::kXor:
            return u"XOR";
        case NodeTrace::Kind::kNot:
            return u"NOT";
        case NodeTrace::Kind::kTest:
            break;
    }
    return {};
}

Explanation explainObject(const resbuf* chain, const Drawing& drawing, ObjectIndex object,
                          const EntityNameResolver& resolver) {
    Explanation out;
    // Returns a blank explanation, with no handle, type or layer.
    if (object >= drawing.objectCount()) return out;
    out.handle = hexText(drawing.object(object).handle);
    out.type = drawing.typeName(object);
    out.layer = drawing.layerName(object);
    int error = 0;
    EntityNameResolver resolve = resolver;
    if (!resolve) resolve = [&drawing](const int64_t name[2]) { return resolveIn(drawing, name); };
    std::unique_ptr<FilterProgram> program = FilterProgram::compile(chain, drawing, resolve, error);
    // The object's handle, type and layer are already filled in here, so a caller can still say
    // which object was asked about; `nodes` stays empty.
    if (!program) {
        out.error = error;
        return out;
    }
    // Indexed by position in the chain, so that the record numbers of the trace can be looked up
    // directly.
    std::vector<const resbuf*> records;
    for (const resbuf* rb = chain; rb != nullptr; rb = rb->rbnext) records.push_back(rb);
    const Trace trace = program->trace(object);
    out.passes = trace.passes;
    // The root is the chain's implicit AND; its result is the verdict.
    for (size_t n = 1; n < trace.nodes.size(); ++n) {
        const NodeTrace& t = trace.nodes[n];
        ExplainedNode e;
        e.kind = t.kind;
        e.depth = t.depth;
        e.result = t.result;
        e.firstRecord = t.firstRecord;
        e.lastRecord = t.lastRecord;
        if (t.kind == NodeTrace::Kind::kTest && t.lastRecord < records.size()) {
            const resbuf& first = *records[t.firstRecord];
            const resbuf& value = *records[t.lastRecord];
            if (first.restype == kXdataGroup) {
                e.code = kXdataGroup;
                e.op = u"=";
                // The names follow the -3 record, hence the start at firstRecord + 1. For -3, 1001
                // "A", 1001 "B" the expected text is "A, B".
                for (uint32_t r = t.firstRecord + 1; r <= t.lastRecord; ++r) {
                    if (!e.expected.empty()) e.expected += u", ";
                    e.expected += recordText(*records[r]);
                }
            } else {
                // The last record of a test holds the group and value; an operator record may
                // precede it. For -4 ">=" then 40 with 5.0, code is 40, op is ">=" and expected is
                // "5". A lone record has first and last equal and means "=".
                e.code = value.restype;
                e.op = first.restype == kOperatorGroup && t.firstRecord != t.lastRecord
                           ? recordText(first)
                           : ZvString(u"=");
                e.expected = recordText(value);
            }
            e.values = objectValues(drawing, object, e.code);
            e.defaultApplies = t.defaultApplies;
            if (t.defaultApplies) e.defaultText = groupValueText(drawing, t.defaultValue);
        }
        out.nodes.push_back(std::move(e));
    }
    return out;
}

ZvString valueSentence(const ExplainedNode& node) {
    const ZvString name = groupName(node.code);
    if (node.values.empty()) {
        ZvString s = u"the object has no " + name;
        if (node.defaultApplies) s += u"; its default " + node.defaultText + u" is compared";
        return s;
    }
    ZvString s = u"the object's " + name + (node.values.size() == 1 ? u" is " : u" are ");
    for (size_t k = 0; k < node.values.size(); ++k) {
        if (k > 0) s += u"; ";  // points hold commas
        s += node.values[k];
    }
    return s;
}

ZvString explanationText(const Explanation& explanation, const ExplainCaption& caption) {
    ZvString out;
    // Depth 1 gets no spaces and depth 3 gets four. Depth must be at least 1: a lower one would
    // turn negative and become a huge size_t.
    auto indent = [](int depth) { return ZvString(static_cast<size_t>(2 * (depth - 1)), u' '); };
    auto defaultCaption = [](const ExplainedNode& node, bool closing) -> ZvString {
        if (node.kind == NodeTrace::Kind::kTest)
            return groupName(node.code) + u" " + node.op + u" " + node.expected;
        return closing ? groupKindName(node.kind) + u">" : u"<" + groupKindName(node.kind);
    };
    auto name = [&](const ExplainedNode& node, bool closing) {
        return caption ? caption(node, closing) : defaultCaption(node, closing);
    };
    std::vector<const ExplainedNode*> open;  // the groups whose operands are being shown
    for (const ExplainedNode& node : explanation.nodes) {
        // Nodes come parent first, so a node at the same or a lesser depth ends the open groups.
        // With an OR at depth 1, a test at 2 and a test at 1, "OR>" is written before the second
        // test.
        while (!open.empty() && open.back()->depth >= node.depth) {
            out += indent(open.back()->depth) + name(*open.back(), true) + u"\n";
            open.pop_back();
        }
        const ZvString result = node.result ? u"passes" : u"fails";
        if (node.kind == NodeTrace::Kind::kTest) {
            out += indent(node.depth) + name(node, false) + u": " + valueSentence(node) + u": " +
                   result + u"\n";
        } else {
            out += indent(node.depth) + name(node, false) + u": " + result + u"\n";
            open.push_back(&node);
        }
    }
    // Groups that reach the end of the list have no later node to close them.
    while (!open.empty()) {
        out += indent(open.back()->depth) + name(*open.back(), true) + u"\n";
        open.pop_back();
    }
    // The explanation's error is not printed; without nodes, this verdict is the whole text.
    out += explanation.passes ? u"Verdict: passes\n" : u"Verdict: fails\n";
    return out;
}

void rememberAppliedFilter(const Drawing& drawing, const resbuf* chain) {
    std::vector<KeptRecord> kept;
    for (const resbuf* rb = chain; rb != nullptr; rb = rb->rbnext) {
        KeptRecord r;
        r.code = rb->restype;
        r.value = rb->resval;
        if (rb->restype == kXdataGroup) {
            r.value.rstring = nullptr;  // the selection reads the 1001 records after it
        } else if (hasText(rb->restype)) {
            // Set for a null text too, which therefore comes back as an empty string and not as
            // null.
            r.ownsText = true;
            if (rb->resval.rstring != nullptr) r.text = rb->resval.rstring;
        }
        kept.push_back(std::move(r));
    }
    // The chain is copied before locking, so the mutex is held only for the store. A null chain is
    // stored as an empty list, which withAppliedFilter still reports as remembered.
    std::lock_guard lock(g_keptMutex);
    g_kept[drawing.serial()] = std::move(kept);
}

bool withAppliedFilter(const Drawing& drawing, const std::function<void(const resbuf*)>& use) {
    std::vector<KeptRecord> kept;
    {
        std::lock_guard lock(g_keptMutex);
        auto it = g_kept.find(drawing.serial());
        if (it == g_kept.end()) return false;
        // Copied so that the lock is released before `use` runs. The mutex is not recursive: a
        // callback that applies a filter and so reaches rememberAppliedFilter would otherwise
        // deadlock.
        kept = it->second;
    }
    // A chain of plain records over the copy; nothing of it is the ledger's.
    std::vector<resbuf> chain(kept.size());
    for (size_t k = 0; k < kept.size(); ++k) {
        chain[k].restype = kept[k].code;
        chain[k].resval = kept[k].value;
        // The pointer is taken from this local copy, because copying a string gives it new
        // storage.
        if (kept[k].ownsText) chain[k].resval.rstring = kept[k].text.data();
        chain[k].rbnext = k + 1 < kept.size() ? &chain[k + 1] : nullptr;
    }
    // The records and texts die when this function returns, so `use` must neither keep the chain
    // nor free it. An empty list is passed as null.
    use(chain.empty() ? nullptr : chain.data());
    return true;
}

}  // namespace zv::host::selection
