// The drawing database's storage: every object (entity, table record, dictionary, material)
// kept as its DXF record, compactly, with interned strings. The DXF reader and test builders
// fill it; the selection engine scans it; zvdbEntGet and the module's database classes read it.
#pragma once

#include <bit>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace zv::host {

// How a group's value is held. One table (valueTypeOfGroup) maps DXF group codes to these.
enum class ValueType : uint8_t {
    kString,  // interned 16-bit text
    kReal,
    kPoint,  // three reals
    kInt16,
    kInt32,
    kInt64,
    kBool,
    kHandle,  // a handle, or a handle reference (5, 105, 320-369, 390-399, 480-481, 1005)
    kBinary,  // hex text kept as interned text (310-319, 1004)
};

// The value type of a DXF group code (the ranges of the DXF reference). Point codes are the
// X codes (10-18, 110-112, 210, 1010-1013); their Y and Z codes are folded into the point.
ValueType valueTypeOfGroup(int code);
bool isPointGroup(int code);

// Interned strings: an id per distinct text, stable for the life of the drawing.
using StringId = uint32_t;
constexpr StringId kNoString = 0;  // the empty text

class StringPool {
public:
    StringPool();
    StringId intern(ZvStringView text);
    // The id of `text` when it is interned, else kNoString (and `found` false).
    StringId find(ZvStringView text, bool* found = nullptr) const;
    // The text of `id`; its characters are followed by a 0.
    ZvStringView view(StringId id) const { return m_texts[id]; }
    size_t size() const { return m_texts.size(); }
    // Interns every text of `other` in the order of its ids and takes its characters over
    // (no copy): `ids` maps each id of `other` to this pool's. `other` is left empty.
    void absorb(StringPool& other, std::vector<StringId>& ids);
    // Room for `texts` texts in all.
    void reserve(size_t texts);

private:
    static uint32_t hashOf(ZvStringView text);
    size_t slotOf(ZvStringView text, uint32_t hash) const;  // its slot, or the empty one
    void grow();
    const char16_t* store(ZvStringView text);

    std::vector<ZvStringView> m_texts;  // views into the chunks
    std::vector<uint32_t> m_hashes;     // per id
    std::vector<uint32_t> m_slots;      // open addressing: ids, kEmptySlot where free
    static constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;
    // Characters live in chunks, never moved, so that views stay valid.
    std::vector<std::unique_ptr<char16_t[]>> m_chunks;
    size_t m_chunkUsed = 0;
    size_t m_chunkSize = 0;
};

struct Point3 {
    double x = 0, y = 0, z = 0;
};

// One group of a record, 8 bytes. `aux` holds the value itself where 32 bits hold it: a
// string id (kString, kBinary), an integer of 32 bits, a handle below 2^32, a real that a float
// gives back exactly (its float bits). A point, and any other value (kWideValue), lives in the
// drawing's arena of 8-byte values at `aux`. Read values with Drawing::real, ::integer,
// ::handle and ::point: they know where a value is.
struct Tag {
    int16_t code;
    ValueType type;
    // kPoint: kFlatPoint, kPointNoZ, kPointNoY; other types: kWideValue. No default member
    // initializer, so that an array of tags can be sized without writing it; `Tag t{}` is
    // all zeros.
    uint8_t flags;
    uint32_t aux;
};
static_assert(sizeof(Tag) == 8);
static_assert(std::is_trivially_default_constructible_v<Tag>);

// An allocator whose vectors leave new elements unwritten when they grow by resize (their
// default member initializers do not run either): a large array is sized at once and its
// pages are touched only by whoever fills them (several threads, each its own part). Only for
// implicit-lifetime types, and only where every element is written right after resizing.
// Arrays of a megabyte or more are mappings of their own, whole pages from a page's start,
// so that their pages can be moved into another such array (Drawing::appendParts).
namespace detail {
void* mapArray(size_t bytes);  // throws std::bad_alloc
void unmapArray(void* p, size_t bytes);
}  // namespace detail
template <typename T>
struct UnwrittenAllocator : std::allocator<T> {
    using value_type = T;
    static constexpr size_t kMappedBytes = 1u << 20;
    template <typename U>
    struct rebind {
        using other = UnwrittenAllocator<U>;
    };
    UnwrittenAllocator() = default;
    template <typename U>
    UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}
    // Whether an array of room for `n` elements is a mapping of its own.
    static bool mapped(size_t n) { return n * sizeof(T) >= kMappedBytes; }
    T* allocate(size_t n) {
        if (mapped(n)) return static_cast<T*>(detail::mapArray(n * sizeof(T)));
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (mapped(n))
            detail::unmapArray(p, n * sizeof(T));
        else
            std::allocator<T>::deallocate(p, n);
    }
    template <typename U>
    void construct(U*) noexcept {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const UnwrittenAllocator&, const UnwrittenAllocator&) { return true; }
};
constexpr uint8_t kFlatPoint = 1;
// kPoint: the file gave the point without its Z group (kPointNoZ) or with its X group alone
// (kPointNoY as well), so that a writer gives it back the same way.
constexpr uint8_t kPointNoZ = 2;
constexpr uint8_t kPointNoY = 4;
// Not a point: the value is the arena's 8 bytes at `aux` (a real no float holds exactly, an
// integer beyond 32 bits, a handle from 2^32 on).
constexpr uint8_t kWideValue = 8;

// A group's value as handed in by a builder or read back: a plain value type.
struct GroupValue {
    int16_t code = 0;
    ValueType type = ValueType::kString;
    double real = 0;
    Point3 point;
    int64_t integer = 0;
    uint64_t handle = 0;
    ZvString text;
    uint8_t axes = 3;  // kPoint: the coordinates the file gave (1 X, 2 X and Y, 3 all)

    static GroupValue str(int code, ZvStringView text);
    static GroupValue real_(int code, double value);
    static GroupValue pt(int code, double x, double y, double z = 0);
    static GroupValue int_(int code, int64_t value);  // type from valueTypeOfGroup
    static GroupValue ref(int code, uint64_t handle);
};

enum class Space : uint8_t {
    kModel,
    kPaper,
    kBlock,  // an entity inside a block definition
    kNone,   // not an entity: a table record, dictionary or other object
};

using ObjectIndex = uint32_t;
constexpr ObjectIndex kNoObject = 0xFFFFFFFFu;

// An object's colour as ObjectRecord::colour keeps it when its own groups hold no single
// integer colour (several 62 groups, or one of another type): the groups decide.
constexpr int16_t kColourInGroups = INT16_MIN;

// One object of the drawing, 32 bytes.
struct ObjectRecord {
    uint64_t handle = 0;
    StringId type = kNoString;   // "LINE", "LAYER", "MATERIAL", ...
    StringId layer = kNoString;  // entities: group 8 ("0" when absent)
    // Own groups in record order, without 0 (type) and 5 (handle); the extended data (1001
    // records and theirs) follows them up to the next object's first group.
    uint32_t firstTag = 0;
    uint32_t tagCount = 0;
    ObjectIndex owner = kNoObject;  // block record for block entities; dictionary for entries
    Space space = Space::kNone;
    bool erased = false;
    // Group 62 of the own groups when there is exactly one and it is an integer; 256 (the
    // host's default) when there is none; else kColourInGroups. The selection reads it
    // instead of the groups.
    int16_t colour = 256;
};
static_assert(sizeof(ObjectRecord) == 32);

// Symbol tables the host keeps.
enum class TableKind : uint8_t {
    kBlock,
    kDimStyle,
    kLayer,
    kLinetype,
    kTextStyle,
    kRegApp,
    kView,
    kUcs,
    kVport,
    kCount
};

// Header values the host uses.
struct DrawingHeader {
    ZvString version = u"AC1015";  // the format version header variable
    ZvString codePage = u"ANSI_1252";
    int16_t lunits = 2;  // decimal
    int16_t luprec = 4;
    int16_t insunits = 0;
    ZvString clayer = u"0";
    uint64_t handseed = 1;
    Point3 extMin{0, 0, 0};
    Point3 extMax{0, 0, 0};
    bool hasExtents = false;
};

// One header variable as the file holds it: its name ("$LUNITS") and its groups (points folded).
struct HeaderVariable {
    ZvString name;
    std::vector<GroupValue> values;
};

// A layer's state as its table record gives it.
struct LayerState {
    ZvString name;
    int colour = 7;  // group 62 without its sign (a negative colour marks the layer off)
    bool off = false;
    bool frozen = false;  // group 70 bit 1
    bool locked = false;  // group 70 bit 4
    ZvString linetype;    // group 6
};

class Drawing {
public:
    // Material dictionary entries in dictionary order: name and material object.
    struct DictEntry {
        ZvString name;
        ObjectIndex object;
    };

    Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    // A serial number, unique in the process, that entity names carry.
    uint64_t serial() const { return m_serial; }

    DrawingHeader& header() { return m_header; }
    const DrawingHeader& header() const { return m_header; }

    // --- building -----------------------------------------------------------------------
    // Adds an object with its groups in record order. Group 0 and 5 are not given as groups:
    // `type` and `handle` carry them (handle 0: the next handle from $HANDSEED). Group 8 of
    // an entity sets its layer ("0" when absent). Extended data (1000-1071, each application
    // starting with 1001) may follow the own groups in `groups`; it is split off as such.
    ObjectIndex addObject(ZvStringView type, Space space, std::span<const GroupValue> groups,
                          uint64_t handle = 0);
    // Adds a table record (LAYER, LTYPE, STYLE, DIMSTYLE, APPID, BLOCK_RECORD, ...) and lists
    // it in its table; its name is group 2.
    ObjectIndex addTableRecord(TableKind table, std::span<const GroupValue> groups,
                               uint64_t handle = 0);
    // Adds a material (a MATERIAL object named by group 1) and enters it in the material
    // dictionary under `name`.
    ObjectIndex addMaterial(ZvStringView name, uint64_t handle = 0);
    // A block definition's entities: their owner is the block's BLOCK_RECORD.
    void setOwner(ObjectIndex object, ObjectIndex owner);
    void setErased(ObjectIndex object, bool erased);
    // Reserves room for a large load (`handles`: room in the handle index). `hugePages`: the
    // large arrays ask for huge pages where the system offers them (fewer page faults; the
    // last page of each may hold up to 2 MB that is never used).
    void reserve(size_t objects, size_t tags, size_t points = 0, size_t handles = 0,
                 bool hugePages = true);

    // --- fast building for readers ------------------------------------------------------
    // An object is begun, its groups appended one by one in record order (extended data from
    // the first 1001 group on) and ended before the next one begins. Handle 0 leaves the
    // handle to finishLoad. `listed`: the object is a model- or paper-space entity that the
    // selection sees (sub-entities such as vertices and attributes are not). Objects built so
    // are found by handle once finishLoad has run.
    void beginObject(StringId type, Space space, uint64_t handle, bool listed);
    void appendText(int code, StringId text, ValueType type = ValueType::kString) {
        Tag t{};
        t.code = static_cast<int16_t>(code);
        t.type = type;
        t.aux = text;
        if (code == 1001) m_buildingXdata = true;
        if (!m_buildingXdata && code == 8) {
            ObjectRecord& rec = m_objects[m_building];
            if (rec.space != Space::kNone && rec.layer == m_layerZero) rec.layer = text;
        }
        appendTag(t);
    }
    void appendReal(int code, double value) {
        Tag t{};
        t.code = static_cast<int16_t>(code);
        t.type = ValueType::kReal;
        storeReal(t, value);
        appendTag(t);
    }
    // `axes`: how many coordinates the file gave (3, or 2 without Z, 1 with X alone).
    void appendPoint(int code, const Point3& point, int axes = 3) {
        Tag t{};
        t.code = static_cast<int16_t>(code);
        t.type = ValueType::kPoint;
        storePoint(t, point, axes);
        appendTag(t);
    }
    void appendInteger(int code, ValueType type, int64_t value) {
        Tag t{};
        t.code = static_cast<int16_t>(code);
        t.type = type;
        storeInteger(t, value);
        appendTag(t);
    }
    void appendHandle(int code, uint64_t handle) {
        Tag t{};
        t.code = static_cast<int16_t>(code);
        t.type = ValueType::kHandle;
        storeInteger(t, static_cast<int64_t>(handle), handle <= UINT32_MAX);
        appendTag(t);
    }
    ObjectIndex endObject();
    // Lists a table record in its table (reader-built records).
    void listInTable(TableKind kind, ObjectIndex record) {
        m_tables[static_cast<size_t>(kind)].push_back(record);
        changedAll();
    }
    void setNamedObjectDictionary(ObjectIndex dict) {
        m_namedDict = dict;
        changedAll();
    }
    // Makes `dict` the material dictionary with its entries, in dictionary order.
    void setMaterialDictionary(ObjectIndex dict, std::vector<DictEntry> entries);
    // Puts in the objects that other threads built side by side from the stretches of a file
    // that follow what this drawing holds, each part a drawing of its own filled with
    // beginObject ... endObject alone (owners among its own objects): their objects follow
    // this drawing's in the parts' order, with their texts interned here in the order each
    // part met them, as if one reader had built them all here. The parts are emptied as they
    // are copied (on a thread each), so the memory they held goes back as this one fills.
    void appendParts(std::span<const std::unique_ptr<Drawing>> parts);
    // Ends a load: objects without a handle, and each later object of a handle used twice
    // (with a load warning), get one from $HANDSEED (or past the largest handle the file
    // uses) on, and $HANDSEED moves past every handle; entities are ordered model space
    // first, then paper space, each in file order.
    void finishLoad();
    std::vector<HeaderVariable>& headerVariables() { return m_headerVars; }
    // Things a load noticed and mended (an unknown code page, a handle used twice).
    std::vector<std::string>& loadWarnings() { return m_warnings; }
    // True when a load met objects that carried their handles (a file of the 1992 format
    // may have none; the host then gives them handles, which a writer leaves out again).
    bool handlesFromFile() const { return m_handlesFromFile; }

    // --- what changed ---------------------------------------------------------------------
    // A number that every change of what the drawing's objects hold moves on: an object
    // added (addObject and the builders over it, beginObject and endObject: the groups
    // appended to an object being built count with its end), its groups replaced, erased or
    // not, its owner set, a table, the material dictionary or the named-object dictionary
    // listed, a load ended or joined, each record an undo or a redo puts back. The same
    // number twice: nothing changed in between. The header and the header variables are not
    // objects and do not move it.
    uint64_t revision() const { return m_revision; }
    // The objects whose records changed after revision `since` (one this drawing gave), in
    // the order they changed, an object as often as it changed; a record changed and put back
    // is named all the same. False when the drawing cannot name them all: objects were added
    // or a list other than a record changed since (a table, a dictionary, a load), or more
    // records changed since than it keeps account of (as many as it has objects, at least
    // kChangesKept); then anything may have changed. `out` is replaced.
    bool changedSince(uint64_t since, std::vector<ObjectIndex>& out) const;
    static constexpr size_t kChangesKept = 4096;

    // --- reading ------------------------------------------------------------------------
    size_t objectCount() const { return m_objects.size(); }
    const ObjectRecord& object(ObjectIndex i) const { return m_objects[i]; }
    std::span<const Tag> tags(ObjectIndex i) const;   // own groups
    std::span<const Tag> xdata(ObjectIndex i) const;  // extended data groups
    GroupValue value(const Tag& tag) const;
    // The text of `id`; the empty text for an id the drawing does not hold.
    ZvStringView text(StringId id) const {
        return id < m_strings.size() ? m_strings.view(id) : ZvStringView();
    }
    ZvStringView typeName(ObjectIndex i) const { return m_strings.view(m_objects[i].type); }
    ZvStringView layerName(ObjectIndex i) const { return m_strings.view(m_objects[i].layer); }
    // The point of a kPoint tag.
    Point3 point(const Tag& tag) const {
        const double* c = m_coords.data() + tag.aux;
        return {c[0], c[1], (tag.flags & kFlatPoint) != 0 ? 0.0 : c[2]};
    }
    // The value of a kReal tag.
    double real(const Tag& tag) const {
        if (tag.flags & kWideValue) return m_coords[tag.aux];
        return static_cast<double>(std::bit_cast<float>(tag.aux));
    }
    // The value of an integer tag (kInt16, kInt32, kInt64, kBool).
    int64_t integer(const Tag& tag) const {
        if (tag.flags & kWideValue) return std::bit_cast<int64_t>(m_coords[tag.aux]);
        return static_cast<int32_t>(tag.aux);
    }
    // The handle of a kHandle tag.
    uint64_t handle(const Tag& tag) const {
        if (tag.flags & kWideValue) return std::bit_cast<uint64_t>(m_coords[tag.aux]);
        return tag.aux;
    }
    StringPool& strings() { return m_strings; }
    const StringPool& strings() const { return m_strings; }

    // Entities of model space and paper space in drawing order (model space first in the
    // file's order, then paper space), not erased ones excluded: callers check `erased`.
    const std::vector<ObjectIndex>& entities() const { return m_entities; }
    const std::vector<ObjectIndex>& table(TableKind kind) const {
        return m_tables[static_cast<size_t>(kind)];
    }
    const std::vector<DictEntry>& materials() const { return m_materials; }
    // The material dictionary itself (a DICTIONARY object), and the named-object dictionary.
    ObjectIndex materialDictionary() const { return m_materialDict; }
    ObjectIndex namedObjectDictionary() const { return m_namedDict; }

    ObjectIndex findByHandle(uint64_t handle) const;
    // The table record of `kind` whose name equals `name` (letter case ignored), or kNoObject.
    ObjectIndex findTableRecord(TableKind kind, ZvStringView name) const;
    // First tag of code `code` among an object's own groups, or null.
    const Tag* findTag(ObjectIndex i, int code) const;
    // Header variable by name (letter case ignored), or null.
    const HeaderVariable* headerVariable(ZvStringView name) const;
    const std::vector<HeaderVariable>& headerVariables() const { return m_headerVars; }
    const std::vector<std::string>& loadWarnings() const { return m_warnings; }
    // The state of a LAYER record (name, colour, on/off, frozen, locked, linetype).
    LayerState layerState(ObjectIndex layer) const;
    // Where an object's groups end in the arena (its own groups, then its extended data).
    uint32_t tagsEnd(ObjectIndex i) const {
        if (!m_tagEnds.empty()) return m_tagEnds[i];
        return static_cast<size_t>(i) + 1 < m_objects.size()
                   ? m_objects[i + 1].firstTag
                   : static_cast<uint32_t>(m_tags.size());
    }

    // --- editing and its undo history -----------------------------------------------------
    // Every change a command makes is one step of the history: beginStep, the changes
    // (replaceGroups, eraseObject, createTableRecord), endStep. Old groups stay in the arena,
    // so a step is undone and redone by putting the object records back. A new step drops
    // what could be redone.
    void beginStep(ZvStringView name);
    // Closes the open step; a step that changed nothing is dropped (false).
    bool endStep();
    // Gives the object `groups` in place of its own groups and extended data (as addObject
    // takes them). Group 8 sets an entity's layer, group 62 the colour the record keeps.
    void replaceGroups(ObjectIndex i, std::span<const GroupValue> groups);
    // The object's groups as values: own groups, then the extended data.
    std::vector<GroupValue> groupValues(ObjectIndex i) const;
    void eraseObject(ObjectIndex i, bool erased = true);
    // A new table record with a new handle, part of the open step (undone: erased again).
    ObjectIndex createTableRecord(TableKind table, ZvStringView type,
                                  std::span<const GroupValue> groups);
    bool canUndo() const;
    bool canRedo() const;
    // Undoes or redoes one step: the step's name, or nullopt when there is none.
    std::optional<ZvString> undo();
    std::optional<ZvString> redo();
    // Changed since it was read or last saved (undoing back to that point is unchanged).
    bool modified() const;
    void markSaved();

private:
    struct EditHistory;
    struct HistoryDeleter {
        void operator()(EditHistory* history) const;
    };
    std::unique_ptr<EditHistory, HistoryDeleter> m_history;
    // The revision, and the object each change after m_changesFrom changed (change k took the
    // drawing from revision m_changesFrom + k to the next): m_revision is always
    // m_changesFrom + m_changes.size().
    uint64_t m_revision = 1;
    uint64_t m_changesFrom = 1;
    std::vector<ObjectIndex> m_changes;
    // One object's record changed.
    void changed(ObjectIndex i);
    // Anything may have changed (objects added, a list changed): no account of what before.
    void changedAll() {
        ++m_revision;
        m_changes.clear();
        m_changesFrom = m_revision;
    }
    // Where each object's groups end, made when the first edit moves an object's groups to
    // the end of the arena (until then an object's groups end where the next one's begin).
    std::vector<uint32_t> m_tagEnds;
    void ensureTagEnds();
    void noteChange(ObjectIndex i);

    uint64_t m_serial;
    DrawingHeader m_header;
    StringPool m_strings;
    std::vector<ObjectRecord, UnwrittenAllocator<ObjectRecord>> m_objects;
    std::vector<Tag, UnwrittenAllocator<Tag>> m_tags;
    // The arena of 8-byte values: coordinates of points (X, Y and Z, or X and Y alone for a
    // point whose Z is +0.0), and the wide values of other groups (kWideValue), bit for bit.
    std::vector<double, UnwrittenAllocator<double>> m_coords;
    std::vector<ObjectIndex> m_entities;
    std::vector<ObjectIndex> m_tables[static_cast<size_t>(TableKind::kCount)];
    std::vector<DictEntry> m_materials;
    ObjectIndex m_materialDict = kNoObject;
    ObjectIndex m_namedDict = kNoObject;
    // Handles: objects of loads in a sorted array (4 bytes each), others in a map.
    std::unordered_map<uint64_t, ObjectIndex> m_byHandle;
    using IndexList = std::vector<ObjectIndex, UnwrittenAllocator<ObjectIndex>>;
    IndexList m_sortedHandles;  // by handle
    IndexList m_loadedHandles;  // built with a handle, sorted by finishLoad
    uint64_t m_nextHandle = 1;

    std::vector<HeaderVariable> m_headerVars;
    std::vector<std::string> m_warnings;
    IndexList m_unhandled;  // objects that finishLoad gives a handle
    uint64_t m_maxHandle = 0;
    bool m_handlesFromFile = false;
    ObjectIndex m_building = kNoObject;
    bool m_buildingXdata = false;
    bool m_buildingColour = false;  // the object being built has a group 62 already

    StringId m_layerZero;
    void appendTag(const Tag& t) {
        m_tags.push_back(t);
        if (m_buildingXdata) return;
        ObjectRecord& rec = m_objects[m_building];
        ++rec.tagCount;
        if (t.code == 62) noteColour(rec, t, m_buildingColour);
    }
    // Keeps ObjectRecord::colour in step with an own group 62 just stored.
    void noteColour(ObjectRecord& rec, const Tag& t, bool& seen) const;
    void storePoint(Tag& t, const Point3& point, int axes = 3);
    // A real, in the tag when a float holds it exactly, else in the arena.
    void storeReal(Tag& t, double value) {
        const auto narrow = static_cast<float>(value);
        if (std::bit_cast<uint64_t>(static_cast<double>(narrow)) == std::bit_cast<uint64_t>(value))
            t.aux = std::bit_cast<uint32_t>(narrow);
        else
            storeWide(t, std::bit_cast<uint64_t>(value));
    }
    // An integer (or, with `fits` given, a handle), in the tag when 32 bits hold it.
    void storeInteger(Tag& t, int64_t value) {
        storeInteger(t, value, value >= INT32_MIN && value <= INT32_MAX);
    }
    void storeInteger(Tag& t, int64_t value, bool fits) {
        if (fits)
            t.aux = static_cast<uint32_t>(value);
        else
            storeWide(t, static_cast<uint64_t>(value));
    }
    void storeWide(Tag& t, uint64_t bits) {
        t.flags |= kWideValue;
        t.aux = static_cast<uint32_t>(m_coords.size());
        m_coords.push_back(std::bit_cast<double>(bits));
    }
    // Whether an object of an earlier load holds `handle`.
    bool sortedHolds(uint64_t handle) const;
    void storeTags(ObjectRecord& rec, std::span<const GroupValue> groups, bool entity);
};

}  // namespace zv::host
