// The host's object selection: selection sets, zvedSSGet with its modes and prompt, the
// pickfirst set, and picking one object.
#include "host/selection_api.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "host/geometry/geometry.h"
#include "host/internal/front_end.h"
#include "host/selection/explain.h"
#include "host/selection/filter_program.h"
#include "host/selection/selection_sets.h"
#include "host/session.h"

namespace zv::host::selection {

namespace {

// Word 0 of every set this host gives out; word 1 is the set's serial number.
constexpr int64_t kSetTag = 0x5353'4554;  // "SSET"
// ERRNO value for a call that ran without a fault, which includes a selection that found nothing.
constexpr int kNoError = 0;
// Fallback pick box as a fraction of the drawing's larger side, used by pickBox.
constexpr double kExtentsToPickBox = 0.01;

// What a set's two-word name stands for. `objects` and `names` run in parallel: names[k] is the
// entity name of objects[k], built once when the set is made.
struct SetRecord {
    // Compared by selectionSetObjects, so that object indices of one drawing are not applied to
    // another.
    uint64_t drawingSerial = 0;
    std::vector<ObjectIndex> objects;
    std::vector<std::array<int64_t, 2>> names;
};

// The live sets by serial number. Serials start at 1 and go up without reuse, so the name of a
// freed set does not come to mean a newer one.
struct SetRegistry {
    int64_t nextSerial = 1;
    std::unordered_map<int64_t, SetRecord> sets;
};

SetRegistry& registry() {
    static SetRegistry r;
    return r;
}

// Finds the record of a live set, or null for a null name, a wrong tag word or a freed serial. The
// pointer stays good while other sets are added, because unordered_map does not move its elements,
// and ends when this set is erased.
const SetRecord* findSet(const int64_t ss[2]) {
    if (ss == nullptr || ss[0] != kSetTag) return nullptr;
    auto& r = registry();
    auto it = r.sets.find(ss[1]);
    return it == r.sets.end() ? nullptr : &it->second;
}

void setErrno(int value) { setSysVarInt(u"ERRNO", value); }

// Folds ASCII letters only; other characters pass unchanged.
ZvString upper(ZvStringView text) {
    ZvString s(text);
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return s;
}

// Reads a handle as bare hex digits of either case: "2F" gives 2 * 16 + 15 = 47. Sixteen digits
// fill the 64 bits exactly, so the length limit is what keeps the shift from losing high digits.
std::optional<uint64_t> parseHandle(ZvStringView text) {
    if (text.empty() || text.size() > 16) return std::nullopt;
    uint64_t h = 0;
    for (char16_t c : text) {
        int v;
        if (c >= u'0' && c <= u'9')
            v = c - u'0';
        else if (c >= u'A' && c <= u'F')
            v = c - u'A' + 10;
        else if (c >= u'a' && c <= u'f')
            v = c - u'a' + 10;
        else
            return std::nullopt;
        h = (h << 4) | static_cast<uint64_t>(v);
    }
    return h;
}

// "x,y" or "x,y,z" with plain decimal or scientific numbers.
std::optional<Point3> parsePoint(ZvStringView text) {
    // Each pass takes the text up to the next comma. "1,2" leaves z at 0; "5" has too few parts;
    // "1,2," fails on its empty last part.
    std::string s = toUtf8(text);
    double v[3] = {0, 0, 0};
    int n = 0;
    size_t pos = 0;
    while (n < 3) {
        size_t comma = s.find(',', pos);
        std::string part =
            s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        // strtod would skip leading blanks by itself, so parts holding blanks are refused
        // beforehand.
        if (part.empty() || part.find_first_of(" \t") != std::string::npos) return std::nullopt;
        char* end = nullptr;
        v[n] = std::strtod(part.c_str(), &end);
        // The whole part must be consumed, which refuses "1x", and the value must be finite, which
        // refuses "inf" and "nan".
        if (end != part.c_str() + part.size() || !std::isfinite(v[n])) return std::nullopt;
        ++n;
        if (comma == std::string::npos) break;
        pos = comma + 1;
        if (n == 3) return std::nullopt;  // a fourth part
    }
    if (n < 2) return std::nullopt;
    return Point3{v[0], v[1], v[2]};
}

// Whether a selection may hold the object. The bounds test comes first because indices from an
// older selection or a typed handle are passed straight in.
bool isSelectable(const Drawing& d, ObjectIndex i) {
    if (i >= d.objectCount()) return false;
    const ObjectRecord& r = d.object(i);
    return !r.erased && (r.space == Space::kModel || r.space == Space::kPaper);
}

// Gives kNoObject alike for text that is no handle, a handle the drawing does not have, and an
// object that is not selectable.
ObjectIndex entityByHandle(const Drawing& d, ZvStringView text) {
    std::optional<uint64_t> h = parseHandle(text);
    if (!h) return kNoObject;
    ObjectIndex i = d.findByHandle(*h);
    return (i != kNoObject && isSelectable(d, i)) ? i : kNoObject;
}

// Compiles the chain against this drawing; a null result means failure, with the ERRNO value in
// `error`. Entity names in the chain that belong to another open drawing resolve to kNoObject,
// since their index would point at an unrelated object here.
std::unique_ptr<FilterProgram> compileFor(const resbuf* filter, const Drawing& d, int& error) {
    EntityNameResolver resolve = [&d](const int64_t name[2]) {
        Drawing* owner = nullptr;
        ObjectIndex index = kNoObject;
        if (!resolveEntityName(name, owner, index) || owner != &d) return kNoObject;
        return index;
    };
    return FilterProgram::compile(filter, d, resolve, error);
}

// Whether a layer is frozen, looked up once per layer name.
class FrozenLayers {
public:
    explicit FrozenLayers(const Drawing& d) : m_drawing(d) {}
    bool frozen(StringId layer) {
        // emplace inserts only when the layer is new, so the table lookup runs once per layer. A
        // layer without a record keeps the initial false and counts as thawed.
        auto [it, added] = m_frozen.emplace(layer, false);
        if (added) {
            const ObjectIndex rec =
                m_drawing.findTableRecord(TableKind::kLayer, m_drawing.text(layer));
            it->second = rec != kNoObject && m_drawing.layerState(rec).frozen;
        }
        return it->second;
    }

private:
    const Drawing& m_drawing;
    std::unordered_map<StringId, bool> m_frozen;
};

// What ALL takes: the model-space objects on thawed layers (off ones included).
std::vector<ObjectIndex> objectsOfAll(const Drawing& d) {
    FrozenLayers layers(d);
    std::vector<ObjectIndex> out;
    for (ObjectIndex i : d.entities()) {
        const ObjectRecord& r = d.object(i);
        if (!r.erased && r.space == Space::kModel && !layers.frozen(r.layer)) out.push_back(i);
    }
    return out;
}

// One run of the "Select objects:" prompt.
class PromptSelection {
public:
    PromptSelection(const Drawing& d, const FilterProgram& program, const SelectionState* state)
        : m_drawing(d), m_program(program), m_state(state) {}

    // kZvNormal with the objects chosen (possibly none), kZvCancel.
    int run(std::vector<ObjectIndex>& result) {
        Console& con = console();
        // The front end shows what is chosen while the prompt runs, and is told when it ends.
        struct Finish {
            PromptSelection& p;
            ~Finish() { p.report(true); }
        } finish{*this};
        // Reports the empty selection at the start, before the first question.
        report(false);
        for (;;) {
            bool cancelled = false;
            std::optional<ZvString> answer =
                con.readToken(m_adding ? kSelectObjectsPrompt : kRemoveObjectsPrompt, &cancelled);
            // End of input and a cancel both end the run here, and the caller's `result` is left
            // untouched.
            if (!answer || cancelled) return kZvCancel;
            ZvStringView a = *answer;
            // An empty answer, such as a bare Enter, finishes the selection with what is chosen so
            // far.
            if (a.empty()) break;
            // A leading apostrophe runs a command inside the prompt. The choice and the add or
            // remove mode are kept, and the same question is asked again.
            if (a[0] == u'\'') {
                ZvString name(a.substr(1));
                if (!runTransparentCommand(name))
                    con.writeLine(u"Unknown transparent command \"" + name + u"\".");
                continue;
            }
            // "_ALL" and "ALL" are the same answer from here on.
            if (a[0] == u'_') a.remove_prefix(1);
            const ZvString word = upper(a);
            // Keywords are tested before handles, and A and C are also hex digits. The object with
            // handle A is therefore reached as "0A", which matches no keyword and parses to 10.
            if (word == u"R") {
                m_adding = false;
            } else if (word == u"A") {
                m_adding = true;
            } else if (word == u"ALL") {
                apply(objectsOfAll(m_drawing));
            } else if (word == u"P") {
                // The previous selection may hold objects erased since it was made; apply skips
                // those.
                if (m_state == nullptr || m_state->previous.empty())
                    con.writeLine(u"No previous selection.");
                else
                    apply(m_state->previous);
            } else if (word == u"L") {
                // The last object made: the highest index, whatever the space.
                ObjectIndex last = kNoObject;
                // Looks at every entity instead of taking the final one, so the result does not
                // depend on the order of entities().
                for (ObjectIndex i : m_drawing.entities())
                    if (!m_drawing.object(i).erased && (last == kNoObject || i > last)) last = i;
                if (last == kNoObject)
                    con.writeLine(u"Nothing is drawn.");
                else
                    apply({last});
            } else if (word == u"W" || word == u"C") {
                std::optional<Point3> first, second;
                // A cancel at either corner ends the whole prompt, not just the window.
                if (int r = readCorner(u"First corner: ", first); r != kZvNormal) return r;
                if (first) {
                    // If the first corner was no point, the second is not asked for. Nothing is
                    // applied and the loop returns to the main question.
                    if (int r = readCorner(u"Other corner: ", second); r != kZvNormal) return r;
                }
                if (first && second)
                    apply(
                        objectsInBox(geometry::Geometry(m_drawing), *first, *second, word == u"C"));
            } else {
                // Anything else is taken as a handle. `a` still has its typed case, which the
                // message repeats; parseHandle accepts both cases.
                ObjectIndex i = entityByHandle(m_drawing, a);
                if (i == kNoObject)
                    con.writeLine(u"Invalid selection: " + ZvString(a));
                else
                    apply({i});
            }
        }
        // Copied, not moved: `finish` is destroyed after this line and its last report still shows
        // m_chosen.
        result = m_chosen;
        return kZvNormal;
    }

private:
    // kZvNormal (point set, or left empty after a message for an answer that is no point),
    // kZvCancel.
    int readCorner(ZvStringView prompt, std::optional<Point3>& point) {
        bool cancelled = false;
        std::optional<ZvString> answer = console().readToken(prompt, &cancelled);
        if (!answer || cancelled) return kZvCancel;
        // parsePoint's empty result is passed on as it is, so the caller must test the point as
        // well as the return code.
        point = parsePoint(*answer);
        if (!point) console().writeLine(u"Invalid point: " + *answer);
        return kZvNormal;
    }

    // Adds or removes the candidates that pass. Removal marks them off in `m_members` and
    // closes the gaps in `m_chosen` once, so removing many objects stays linear.
    void apply(const std::vector<ObjectIndex>& candidates) {
        // `found` counts selectable candidates, `filtered` those of them the filter rejects,
        // `changed` those really added or removed. Five candidates with one erased and one
        // rejected print "4 found, 1 filtered out".
        long found = 0, filtered = 0, changed = 0;
        for (ObjectIndex i : candidates) {
            if (!isSelectable(m_drawing, i)) continue;
            // Counted before the filter and the duplicate test, so picking an object a second time
            // still reports it as found.
            ++found;
            // The filter also applies while removing: an object that fails it is counted as
            // filtered out and is not looked up in the selection.
            if (!m_program.matches(i)) {
                ++filtered;
                continue;
            }
            if (m_adding) {
                // The set refuses duplicates, so m_chosen keeps each object once, at the place of
                // its first pick.
                if (m_members.insert(i).second) {
                    m_chosen.push_back(i);
                    ++changed;
                }
            } else if (m_members.erase(i) != 0) {
                ++changed;
            }
        }
        // Keeps the remaining objects in their order. Skipped when nothing was removed, since both
        // containers then already agree.
        if (!m_adding && changed != 0)
            std::erase_if(m_chosen, [this](ObjectIndex i) { return !m_members.contains(i); });
        std::u16string line = fromUtf8(std::to_string(found)) + u" found";
        if (filtered != 0) line += u", " + fromUtf8(std::to_string(filtered)) + u" filtered out";
        if (!m_adding) line += u", " + fromUtf8(std::to_string(changed)) + u" removed";
        console().writeLine(line);
        report(false);
    }

    // Hands the front end a pointer to the live m_chosen, not a copy, so the report shows the
    // state at the time of the call.
    void report(bool finished) {
        SelectionProgress p;
        p.drawing = &m_drawing;
        p.chosen = &m_chosen;
        p.finished = finished;
        reportSelectionProgress(p);
    }

    const Drawing& m_drawing;
    const FilterProgram& m_program;
    const SelectionState* m_state;
    // Stays as set by R or A for the answers that follow, and also decides which prompt is shown.
    bool m_adding = true;
    // The chosen objects in pick order. Holds the same objects as m_members whenever apply has
    // returned.
    std::vector<ObjectIndex> m_chosen;
    std::unordered_set<ObjectIndex> m_members;
};

enum class Mode { kAll, kPickfirst, kPrompt, kUnknown };

// Null and empty text both mean the prompt. One leading underscore is dropped and case is ignored,
// so "_X", "X" and "_x" are equal; "_" alone is unknown.
Mode modeOf(const ZvChar* mode) {
    if (mode == nullptr || *mode == 0) return Mode::kPrompt;
    ZvStringView m(mode);
    if (m[0] == u'_') m.remove_prefix(1);
    const ZvString w = upper(m);
    if (w == u"X") return Mode::kAll;
    if (w == u"I") return Mode::kPickfirst;
    return Mode::kUnknown;
}

// The pick distance in drawing units: PICKBOX when it is set and positive, otherwise 1% of the
// larger side of the extents. Extents of 200 by 50 give 2. The header's extents are preferred to
// computing them from the shapes, and with neither the result is 0.
double pickBox(const Drawing& d) {
    if (std::optional<double> v = sysVarReal(u"PICKBOX"); v && *v > 0) return *v;
    const DrawingHeader& h = d.header();
    double w = 0, ht = 0;
    if (h.hasExtents) {
        w = h.extMax.x - h.extMin.x;
        ht = h.extMax.y - h.extMin.y;
    } else if (std::optional<geometry::Box> b = geometry::Geometry(d).drawingExtents()) {
        w = b->maxX - b->minX;
        ht = b->maxY - b->minY;
    }
    return std::max(std::fabs(w), std::fabs(ht)) * kExtentsToPickBox;
}

}  // namespace

void makeSelectionSet(const Drawing& drawing, const std::vector<ObjectIndex>& objects,
                      int64_t ss[2]) {
    SetRecord rec;
    rec.drawingSerial = drawing.serial();
    rec.objects = objects;
    // Sized up front so that each name can be written in place through data().
    rec.names.resize(objects.size());
    for (size_t k = 0; k < objects.size(); ++k)
        makeEntityName(drawing, objects[k], rec.names[k].data());
    auto& r = registry();
    const int64_t serial = r.nextSerial++;
    r.sets.emplace(serial, std::move(rec));
    // Balanced by ledgerRemoveSelectionSet in zvedSSFree, so each set made here must be freed
    // once.
    ledgerAddSelectionSet();
    ss[0] = kSetTag;
    ss[1] = serial;
}

bool selectionSetObjects(const int64_t ss[2], const Drawing& drawing,
                         std::vector<ObjectIndex>& objects) {
    const SetRecord* rec = findSet(ss);
    if (rec == nullptr) return false;
    // A live set of another drawing is no error: the call succeeds with an empty list. On a false
    // return `objects` is left as it was.
    objects.clear();
    if (rec->drawingSerial == drawing.serial()) objects = rec->objects;
    return true;
}

}  // namespace zv::host::selection

using namespace zv::host;
using namespace zv::host::selection;

int zvedSSGet(const ZvChar* mode, const void* pt1, const void* pt2, const resbuf* filter,
              zv_ss ss) {
    // Cleared first, so each failing return below leaves {0, 0}, which findSet does not accept and
    // zvedSSSetFirst reads as "clear".
    if (ss != nullptr) ss[0] = ss[1] = 0;
    // Taken before the arguments are checked, so even a call with bad arguments uses up the forced
    // failure.
    if (std::optional<int> forced = takeForcedSelectionFailure()) {
        setErrno(*forced);
        return kZvError;
    }
    // Resets the value of an earlier call, so an empty selection is told from a malformed chain by
    // ERRNO 0.
    setErrno(kNoError);
    Drawing* d = currentDrawing();
    const Mode m = modeOf(mode);
    if (d == nullptr || ss == nullptr || m == Mode::kUnknown) return kZvError;
    int error = kNoError;
    // Compiled before anything is asked, so a malformed chain fails without prompting the user.
    std::unique_ptr<FilterProgram> program = compileFor(filter, *d, error);
    if (!program) {
        setErrno(error);
        return kZvError;
    }
    // What a filter run applies (not a validation's "_X") is what EXPLAIN explains.
    if (m != Mode::kAll && filter != nullptr) rememberAppliedFilter(*d, filter);
    SelectionState* state = currentSelections();
    std::vector<ObjectIndex> chosen;
    switch (m) {
        case Mode::kAll:
            chosen = program->select(d->entities());
            break;
        case Mode::kPickfirst:
            if (state != nullptr) {
                std::vector<ObjectIndex> first;
                // Objects erased since they were picked are dropped before filtering, and `tested`
                // below counts what remains.
                for (ObjectIndex i : state->pickfirst)
                    if (isSelectable(*d, i)) first.push_back(i);
                chosen = program->select(first);
                SelectionProgress p;
                p.drawing = d;
                p.chosen = &chosen;
                p.prompted = false;
                p.finished = true;
                p.tested = first.size();
                reportSelectionProgress(p);
            }
            break;
        case Mode::kPrompt: {
            PromptSelection prompt(*d, *program, state);
            // Returns before `previous` is replaced, so a cancelled prompt leaves the P answer as
            // it was.
            if (prompt.run(chosen) == kZvCancel) return kZvCancel;
            break;
        }
        // Already turned away above; listed so that the switch covers each mode.
        case Mode::kUnknown:
            return kZvError;
    }
    // An empty result makes no set, so there is nothing to free, and the previous selection
    // survives.
    if (chosen.empty()) return kZvError;
    // Mode X does not touch `previous`, so programs can scan the drawing without changing what P
    // gives the user.
    if (m != Mode::kAll && state != nullptr) state->previous = chosen;
    makeSelectionSet(*d, chosen, ss);
    return kZvNormal;
}

int zvedSSSetFirst(const zv_ss ss, const zv_ss grips) {
    Drawing* d = currentDrawing();
    SelectionState* state = currentSelections();
    if (d == nullptr || state == nullptr) return kZvError;
    // Null and {0, 0} both mean "clear", so the name left by a failed zvedSSGet can be passed on
    // directly.
    const bool clearFirst = ss == nullptr || (ss[0] == 0 && ss[1] == 0);
    const bool clearGrips = grips == nullptr || (grips[0] == 0 && grips[1] == 0);
    std::vector<ObjectIndex> first, gripped;
    // Both sets are read into locals before the state is touched, so a bad second set does not
    // leave the first half changed.
    if (!clearFirst && !selectionSetObjects(ss, *d, first)) return kZvError;
    if (!clearGrips && !selectionSetObjects(grips, *d, gripped)) return kZvError;
    state->pickfirst = std::move(first);
    state->grips = std::move(gripped);
    return kZvNormal;
}

int zvedSSFree(const zv_ss ss) {
    // A second free of the same set lands here too, as its serial is gone from the registry. It is
    // reported to the ledger as a fault, and the set count is not lowered.
    if (ss == nullptr || findSet(ss) == nullptr) {
        ledgerReportFault("zvedSSFree: not a live selection set");
        return kZvError;
    }
    registry().sets.erase(ss[1]);
    ledgerRemoveSelectionSet();
    return kZvNormal;
}

// Counts the objects the set was made with; objects erased later still count.
int zvedSSLength(const zv_ss ss, int32_t* length) {
    const SetRecord* rec = findSet(ss);
    if (rec == nullptr || length == nullptr) return kZvError;
    *length = static_cast<int32_t>(rec->objects.size());
    return kZvNormal;
}

// Valid indices run from 0 to length - 1. The negative test must precede the cast to size_t, which
// would turn -1 into a huge number.
int zvedSSName(const zv_ss ss, int32_t index, zv_name entity) {
    const SetRecord* rec = findSet(ss);
    if (rec == nullptr || entity == nullptr || index < 0 ||
        static_cast<size_t>(index) >= rec->names.size())
        return kZvError;
    entity[0] = rec->names[index][0];
    entity[1] = rec->names[index][1];
    return kZvNormal;
}

int zvedEntSel(const ZvChar* prompt, zv_name entity, zv_point point) {
    bool cancelled = false;
    std::optional<ZvString> answer = console().readToken(
        prompt != nullptr ? ZvStringView(prompt) : kSelectObjectPrompt, &cancelled);
    if (!answer || cancelled) return kZvCancel;
    Drawing* d = currentDrawing();
    if (d == nullptr || answer->empty()) return kZvError;
    ObjectIndex hit = kNoObject;
    Point3 at{};
    // Points are tried first without hiding any handle: a point needs a comma, which a handle
    // cannot contain.
    if (std::optional<Point3> p = parsePoint(*answer)) {
        at = *p;
        hit = objectAtPoint(geometry::Geometry(*d), *p, pickBox(*d));
    } else {
        hit = entityByHandle(*d, *answer);
        // An object named by handle has no picked place, so its first point tag with a code from
        // 10 to 18 stands in. Without one, `at` stays at the origin.
        if (hit != kNoObject) {
            for (const Tag& t : d->tags(hit))
                if (t.type == ValueType::kPoint && t.code >= 10 && t.code <= 18) {
                    at = d->point(t);
                    break;
                }
        }
    }
    if (hit == kNoObject) {
        console().writeLine(u"Nothing selected.");
        return kZvError;
    }
    // Either output may be null when the caller does not need it.
    if (entity != nullptr) makeEntityName(*d, hit, entity);
    if (point != nullptr) {
        point[0] = at.x;
        point[1] = at.y;
        point[2] = at.z;
    }
    return kZvNormal;
}
