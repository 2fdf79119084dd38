// Storage of the drawing database: interned strings, compact tags, tables and dictionaries.
#include "host/drawing.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <system_error>
#include <thread>

namespace zv::host {

bool isPointGroup(int code) {
    return (code >= 10 && code <= 18) || (code >= 110 && code <= 112) || code == 210 ||
           (code >= 1010 && code <= 1013);
}

ValueType valueTypeOfGroup(int code) {
    if (isPointGroup(code)) return ValueType::kPoint;
    if (code == 5 || code == 105 || (code >= 320 && code <= 369) || (code >= 390 && code <= 399) ||
        (code >= 480 && code <= 481) || code == 1005)
        return ValueType::kHandle;
    if ((code >= 310 && code <= 319) || code == 1004) return ValueType::kBinary;
    if ((code >= 0 && code <= 9) || (code >= 100 && code <= 102) || code == 300 ||
        (code >= 301 && code <= 309) || (code >= 410 && code <= 419) ||
        (code >= 430 && code <= 439) || (code >= 470 && code <= 479) || code == 999 ||
        (code >= 1000 && code <= 1003) || (code >= 1006 && code <= 1009) || code < 0)
        return ValueType::kString;
    if ((code >= 19 && code <= 59) || (code >= 113 && code <= 149) ||
        (code >= 211 && code <= 239) || (code >= 460 && code <= 469) ||
        (code >= 1014 && code <= 1059))
        return ValueType::kReal;
    if ((code >= 60 && code <= 79) || (code >= 170 && code <= 179) ||
        (code >= 270 && code <= 289) || (code >= 370 && code <= 389) ||
        (code >= 400 && code <= 409) || code == 1060 || code == 1070)
        return ValueType::kInt16;
    if ((code >= 90 && code <= 99) || (code >= 420 && code <= 429) ||
        (code >= 440 && code <= 459) || code == 1071)
        return ValueType::kInt32;
    if (code >= 160 && code <= 169) return ValueType::kInt64;
    if (code >= 290 && code <= 299) return ValueType::kBool;
    // Codes the reference leaves unassigned: kept as text so that nothing is lost.
    return ValueType::kString;
}

StringPool::StringPool() : m_slots(64, kEmptySlot) {
    static const char16_t kEmpty[1] = {0};
    m_texts.push_back(ZvStringView(kEmpty, 0));
    uint32_t h = hashOf(ZvStringView());
    m_hashes.push_back(h);
    m_slots[slotOf(ZvStringView(), h)] = kNoString;
}

uint32_t StringPool::hashOf(ZvStringView text) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
    for (char16_t c : text) h = (h ^ c) * 0x100000001B3ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

size_t StringPool::slotOf(ZvStringView text, uint32_t hash) const {
    size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        uint32_t id = m_slots[i];
        if (id == kEmptySlot || (m_hashes[id] == hash && m_texts[id] == text)) return i;
    }
}

void StringPool::grow() {
    std::vector<uint32_t> slots(m_slots.size() * 2, kEmptySlot);
    size_t mask = slots.size() - 1;
    for (uint32_t id = 0; id < m_texts.size(); ++id) {
        size_t i = m_hashes[id] & mask;
        while (slots[i] != kEmptySlot) i = (i + 1) & mask;
        slots[i] = id;
    }
    m_slots.swap(slots);
}

const char16_t* StringPool::store(ZvStringView text) {
    constexpr size_t kChunk = 1u << 16;  // characters
    size_t need = text.size() + 1;
    if (need > kChunk / 4) {
        // A long text gets a block of its own, kept before the current chunk.
        auto buf = std::make_unique<char16_t[]>(need);
        std::memcpy(buf.get(), text.data(), text.size() * sizeof(char16_t));
        buf[text.size()] = 0;
        const char16_t* p = buf.get();
        m_chunks.insert(m_chunks.end() - (m_chunks.empty() ? 0 : 1), std::move(buf));
        return p;
    }
    if (m_chunks.empty() || m_chunkUsed + need > m_chunkSize) {
        m_chunks.push_back(std::make_unique<char16_t[]>(kChunk));
        m_chunkUsed = 0;
        m_chunkSize = kChunk;
    }
    char16_t* p = m_chunks.back().get() + m_chunkUsed;
    std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
    p[text.size()] = 0;
    m_chunkUsed += need;
    return p;
}

StringId StringPool::intern(ZvStringView text) {
    uint32_t h = hashOf(text);
    size_t slot = slotOf(text, h);
    if (m_slots[slot] != kEmptySlot) return m_slots[slot];
    auto id = static_cast<StringId>(m_texts.size());
    m_texts.push_back(ZvStringView(store(text), text.size()));
    m_hashes.push_back(h);
    m_slots[slot] = id;
    if (m_texts.size() * 2 > m_slots.size()) grow();
    return id;
}

void StringPool::reserve(size_t texts) {
    m_texts.reserve(texts);
    m_hashes.reserve(texts);
    while (texts * 2 > m_slots.size()) grow();
}

void StringPool::absorb(StringPool& other, std::vector<StringId>& ids) {
    ids.assign(other.m_texts.size(), kNoString);
    reserve(m_texts.size() + other.m_texts.size());
    const size_t mask = m_slots.size() - 1;
    constexpr StringId kAhead = 8;  // the slots of the texts a few ahead are fetched meanwhile
    for (StringId id = 1; id < other.m_texts.size(); ++id) {
        if (id + kAhead < other.m_texts.size())
            __builtin_prefetch(&m_slots[other.m_hashes[id + kAhead] & mask]);
        const ZvStringView text = other.m_texts[id];
        const uint32_t h = other.m_hashes[id];
        const size_t slot = slotOf(text, h);
        if (m_slots[slot] == kEmptySlot) {
            m_slots[slot] = static_cast<StringId>(m_texts.size());
            m_texts.push_back(text);  // its characters stay where they are: the chunk moves here
            m_hashes.push_back(h);
        }
        ids[id] = m_slots[slot];
    }
    // Before the chunk being filled, which store() goes on filling.
    m_chunks.insert(m_chunks.end() - (m_chunks.empty() ? 0 : 1),
                    std::make_move_iterator(other.m_chunks.begin()),
                    std::make_move_iterator(other.m_chunks.end()));
    other = StringPool();
}

StringId StringPool::find(ZvStringView text, bool* found) const {
    uint32_t id = m_slots[slotOf(text, hashOf(text))];
    if (found) *found = id != kEmptySlot;
    return id == kEmptySlot ? kNoString : id;
}

GroupValue GroupValue::str(int code, ZvStringView text) {
    GroupValue g;
    g.code = static_cast<int16_t>(code);
    g.type = valueTypeOfGroup(code) == ValueType::kBinary ? ValueType::kBinary : ValueType::kString;
    g.text = ZvString(text);
    return g;
}
GroupValue GroupValue::real_(int code, double value) {
    GroupValue g;
    g.code = static_cast<int16_t>(code);
    g.type = ValueType::kReal;
    g.real = value;
    return g;
}
GroupValue GroupValue::pt(int code, double x, double y, double z) {
    GroupValue g;
    g.code = static_cast<int16_t>(code);
    g.type = ValueType::kPoint;
    g.point = {x, y, z};
    return g;
}
GroupValue GroupValue::int_(int code, int64_t value) {
    GroupValue g;
    g.code = static_cast<int16_t>(code);
    g.type = valueTypeOfGroup(code);
    if (g.type != ValueType::kInt16 && g.type != ValueType::kInt32 && g.type != ValueType::kInt64 &&
        g.type != ValueType::kBool)
        g.type = ValueType::kInt32;
    g.integer = value;
    return g;
}
GroupValue GroupValue::ref(int code, uint64_t handle) {
    GroupValue g;
    g.code = static_cast<int16_t>(code);
    g.type = ValueType::kHandle;
    g.handle = handle;
    return g;
}

static std::atomic<uint64_t> g_nextSerial{1};

Drawing::Drawing() : m_serial(g_nextSerial++) { m_layerZero = m_strings.intern(u"0"); }

// Asks the system to back a large array with huge pages where it offers them: a large load
// then takes one page fault per 2 MB it fills rather than one per 4 KB. Room never filled is
// still never touched; where huge pages are not offered nothing changes.
static void preferHugePages(const void* data, size_t bytes) {
    constexpr size_t kWorthIt = 8u << 20;
    if (bytes < kWorthIt) return;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = (at + page - 1) / page * page;
    const uintptr_t to = (at + bytes) / page * page;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void Drawing::reserve(size_t objects, size_t tags, size_t points, size_t handles,
                      bool hugePages) {
    m_objects.reserve(objects);
    m_entities.reserve(objects);
    m_tags.reserve(tags);
    m_coords.reserve(points * 3);
    m_loadedHandles.reserve(handles ? handles : objects);
    if (!hugePages) return;
    preferHugePages(m_objects.data(), m_objects.capacity() * sizeof(ObjectRecord));
    preferHugePages(m_tags.data(), m_tags.capacity() * sizeof(Tag));
    preferHugePages(m_coords.data(), m_coords.capacity() * sizeof(double));
}

void Drawing::noteColour(ObjectRecord& rec, const Tag& t, bool& seen) const {
    const bool isInteger = t.type == ValueType::kInt16 || t.type == ValueType::kInt32 ||
                           t.type == ValueType::kInt64 || t.type == ValueType::kBool;
    const int64_t value = isInteger ? integer(t) : 0;
    if (!seen && isInteger && value > kColourInGroups && value <= INT16_MAX)
        rec.colour = static_cast<int16_t>(value);
    else
        rec.colour = kColourInGroups;
    seen = true;
}

void Drawing::storePoint(Tag& t, const Point3& point, int axes) {
    if (axes < 3) t.flags |= kPointNoZ;
    if (axes < 2) t.flags |= kPointNoY;
    t.aux = static_cast<uint32_t>(m_coords.size());
    m_coords.push_back(point.x);
    m_coords.push_back(point.y);
    // Most drawings are flat: a Z of +0.0 (not -0.0) is not stored.
    if (std::bit_cast<uint64_t>(point.z) == 0)
        t.flags |= kFlatPoint;
    else
        m_coords.push_back(point.z);
}

void Drawing::storeTags(ObjectRecord& rec, std::span<const GroupValue> groups, bool entity) {
    rec.firstTag = static_cast<uint32_t>(m_tags.size());
    bool inXdata = false;
    bool colourSeen = false;
    for (const GroupValue& g : groups) {
        if (g.code == 1001) inXdata = true;
        Tag t{};
        t.code = g.code;
        t.type = g.type;
        switch (g.type) {
            case ValueType::kString:
            case ValueType::kBinary:
                t.aux = m_strings.intern(g.text);
                break;
            case ValueType::kPoint:
                storePoint(t, g.point, g.axes);
                break;
            case ValueType::kReal:
                storeReal(t, g.real);
                break;
            case ValueType::kHandle:
                storeInteger(t, static_cast<int64_t>(g.handle), g.handle <= UINT32_MAX);
                break;
            default:
                storeInteger(t, g.integer);
                break;
        }
        m_tags.push_back(t);
        if (inXdata) continue;
        ++rec.tagCount;
        if (t.code == 62) noteColour(rec, t, colourSeen);
        if (entity && !inXdata && g.code == 8 && rec.layer == m_layerZero &&
            g.type == ValueType::kString)
            rec.layer = t.aux;
    }
}

ObjectIndex Drawing::addObject(ZvStringView type, Space space, std::span<const GroupValue> groups,
                               uint64_t handle) {
    ObjectRecord rec;
    if (handle == 0) {
        handle = std::max(m_nextHandle, m_header.handseed);
    }
    m_nextHandle = std::max(m_nextHandle, handle + 1);
    if (m_header.handseed < m_nextHandle) m_header.handseed = m_nextHandle;
    rec.handle = handle;
    m_maxHandle = std::max(m_maxHandle, handle);
    rec.type = m_strings.intern(type);
    rec.space = space;
    bool entity = space != Space::kNone;
    rec.layer = entity ? m_layerZero : kNoString;
    storeTags(rec, groups, entity);
    auto index = static_cast<ObjectIndex>(m_objects.size());
    m_objects.push_back(rec);
    m_byHandle.emplace(handle, index);
    if (space == Space::kModel || space == Space::kPaper) m_entities.push_back(index);
    if (!m_tagEnds.empty()) m_tagEnds.push_back(static_cast<uint32_t>(m_tags.size()));
    changedAll();
    return index;
}

ObjectIndex Drawing::addTableRecord(TableKind table, std::span<const GroupValue> groups,
                                    uint64_t handle) {
    static const char16_t* const kTypes[] = {u"BLOCK_RECORD", u"DIMSTYLE", u"LAYER",
                                             u"LTYPE",        u"STYLE",    u"APPID",
                                             u"VIEW",         u"UCS",      u"VPORT"};
    ObjectIndex i = addObject(kTypes[static_cast<size_t>(table)], Space::kNone, groups, handle);
    m_tables[static_cast<size_t>(table)].push_back(i);
    return i;
}

ObjectIndex Drawing::addMaterial(ZvStringView name, uint64_t handle) {
    if (m_namedDict == kNoObject) m_namedDict = addObject(u"DICTIONARY", Space::kNone, {});
    if (m_materialDict == kNoObject) {
        m_materialDict = addObject(u"DICTIONARY", Space::kNone, {});
        m_objects[m_materialDict].owner = m_namedDict;
    }
    GroupValue g = GroupValue::str(1, name);
    ObjectIndex i =
        addObject(u"MATERIAL", Space::kNone, std::span<const GroupValue>(&g, 1), handle);
    m_objects[i].owner = m_materialDict;
    m_materials.push_back({ZvString(name), i});
    return i;
}

void Drawing::setOwner(ObjectIndex object, ObjectIndex owner) {
    m_objects[object].owner = owner;
    changed(object);
}

void Drawing::setErased(ObjectIndex object, bool erased) {
    m_objects[object].erased = erased;
    changed(object);
}

void Drawing::changed(ObjectIndex i) {
    ++m_revision;
    m_changes.push_back(i);
    // An account longer than the drawing names more than a walk of everything would cost:
    // its older half goes (amortised, each entry is moved once at most).
    if (m_changes.size() > std::max(kChangesKept, m_objects.size())) {
        const size_t dropped = m_changes.size() / 2;
        m_changes.erase(m_changes.begin(), m_changes.begin() + static_cast<ptrdiff_t>(dropped));
        m_changesFrom += dropped;
    }
}

bool Drawing::changedSince(uint64_t since, std::vector<ObjectIndex>& out) const {
    out.clear();
    if (since < m_changesFrom || since > m_revision) return false;
    out.assign(m_changes.begin() + static_cast<ptrdiff_t>(since - m_changesFrom), m_changes.end());
    return true;
}

std::span<const Tag> Drawing::tags(ObjectIndex i) const {
    const ObjectRecord& r = m_objects[i];
    return {m_tags.data() + r.firstTag, r.tagCount};
}

std::span<const Tag> Drawing::xdata(ObjectIndex i) const {
    const ObjectRecord& r = m_objects[i];
    // An object's groups end where the next object's begin: objects are built one after
    // the other, each appending its groups.
    const size_t end = tagsEnd(i);
    const uint32_t own = r.firstTag + r.tagCount;
    return {m_tags.data() + own, end - own};
}

GroupValue Drawing::value(const Tag& tag) const {
    GroupValue g;
    g.code = tag.code;
    g.type = tag.type;
    switch (tag.type) {
        case ValueType::kString:
        case ValueType::kBinary:
            g.text = ZvString(m_strings.view(tag.aux));
            break;
        case ValueType::kPoint:
            g.point = point(tag);
            g.axes = (tag.flags & kPointNoY) ? 1 : (tag.flags & kPointNoZ) ? 2 : 3;
            break;
        case ValueType::kReal:
            g.real = real(tag);
            break;
        case ValueType::kHandle:
            g.handle = handle(tag);
            break;
        default:
            g.integer = integer(tag);
            break;
    }
    return g;
}

ObjectIndex Drawing::findByHandle(uint64_t handle) const {
    auto at =
        std::lower_bound(m_sortedHandles.begin(), m_sortedHandles.end(), handle,
                         [this](ObjectIndex i, uint64_t h) { return m_objects[i].handle < h; });
    if (at != m_sortedHandles.end() && m_objects[*at].handle == handle) return *at;
    auto it = m_byHandle.find(handle);
    return it == m_byHandle.end() ? kNoObject : it->second;
}

static bool equalNoCase(ZvStringView a, ZvStringView b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

ObjectIndex Drawing::findTableRecord(TableKind kind, ZvStringView name) const {
    for (ObjectIndex i : m_tables[static_cast<size_t>(kind)]) {
        const Tag* t = findTag(i, 2);
        if (t && equalNoCase(m_strings.view(t->aux), name)) return i;
    }
    return kNoObject;
}

void Drawing::beginObject(StringId type, Space space, uint64_t handle, bool listed) {
    ObjectRecord rec;
    rec.type = type;
    rec.space = space;
    rec.layer = space != Space::kNone ? m_layerZero : kNoString;
    rec.firstTag = static_cast<uint32_t>(m_tags.size());
    auto index = static_cast<ObjectIndex>(m_objects.size());
    if (handle != 0) {
        rec.handle = handle;
        m_maxHandle = std::max(m_maxHandle, handle);
        m_loadedHandles.push_back(index);
    } else {
        m_unhandled.push_back(index);
    }
    m_objects.push_back(rec);
    if (listed) m_entities.push_back(index);
    m_building = index;
    m_buildingXdata = false;
    m_buildingColour = false;
    changedAll();
}

ObjectIndex Drawing::endObject() {
    ObjectIndex i = m_building;
    m_building = kNoObject;
    m_buildingXdata = false;
    if (!m_tagEnds.empty()) m_tagEnds.push_back(static_cast<uint32_t>(m_tags.size()));
    changedAll();
    return i;
}

static size_t pageSize() {
    static const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

void* detail::mapArray(size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

void detail::unmapArray(void* p, size_t bytes) { ::munmap(p, bytes); }

// Gives back the whole pages inside [from, to) of an array that is never read again: the
// memory is the system's again at once (should they be touched, they read as zeros).
static void releasePages(const void* from, const void* to) {
    const uintptr_t page = pageSize();
    const uintptr_t a = (reinterpret_cast<uintptr_t>(from) + page - 1) / page * page;
    const uintptr_t b = reinterpret_cast<uintptr_t>(to) / page * page;
    if (b > a) ::madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
}

// Copies `count` elements through `fix`, a slice at a time, giving the source's pages back
// behind each slice: the copy holds no more than a slice twice.
template <typename T, typename Fix>
static void copyGivingBack(const T* from, T* to, size_t count, Fix fix) {
    constexpr size_t kSlice = (256u << 10) / sizeof(T);
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(kSlice, count - done);
        for (size_t i = done; i < done + n; ++i) to[i] = fix(from[i]);
        releasePages(from + done, from + done + n);
        done += n;
    }
}

// Puts the elements of `from` (each through `fix`) at `to`, inside another mapped array, and
// empties `from`. Where both arrays are mappings of their own, the pages move (mremap) instead
// of being copied: the elements are first shifted inside their own array to where they stand
// on a page at `to`, the pages they wholly cover then move, and the bytes of the first and last
// page, which the neighbours share, are copied. Else they are copied a slice at a time.
template <typename T, typename Fix>
static void moveInto(std::vector<T, UnwrittenAllocator<T>>& from,
                     std::vector<T, UnwrittenAllocator<T>>& into, size_t at, Fix fix) {
    T* to = into.data() + at;
    const size_t count = from.size();
    const size_t page = pageSize();
    const size_t bytes = count * sizeof(T);
    auto* source = reinterpret_cast<char*>(from.data());
    auto* target = reinterpret_cast<char*>(to);
    const size_t shift = reinterpret_cast<uintptr_t>(target) % page;
    const bool movable = bytes >= 4 * page && UnwrittenAllocator<T>::mapped(from.capacity()) &&
                         UnwrittenAllocator<T>::mapped(into.capacity()) &&
                         reinterpret_cast<uintptr_t>(source) % page == 0 &&
                         from.capacity() * sizeof(T) >= bytes + shift;
    if (!movable) {
        copyGivingBack(from.data(), to, count, fix);
        std::vector<T, UnwrittenAllocator<T>>().swap(from);
        return;
    }
    // Last first: the elements move towards the end of their array by `shift` bytes.
    for (size_t i = count; i-- > 0;) {
        T e;
        std::memcpy(&e, source + i * sizeof(T), sizeof(T));
        e = fix(e);
        std::memcpy(source + shift + i * sizeof(T), &e, sizeof(T));
    }
    char* shifted = source + shift;  // its bytes stand on the pages as at `target`
    const size_t head = std::min(bytes, (page - shift) % page);
    const size_t wholeEnd = (bytes - head) / page * page + head;  // end of the whole pages
    std::memcpy(target, shifted, head);
    if (wholeEnd > head &&
        ::mremap(shifted + head, wholeEnd - head, wholeEnd - head,
                 MREMAP_MAYMOVE | MREMAP_FIXED, target + head) == MAP_FAILED)
        std::memcpy(target + head, shifted + head, wholeEnd - head);
    std::memcpy(target + wholeEnd, shifted + wholeEnd, bytes - wholeEnd);
    std::vector<T, UnwrittenAllocator<T>>().swap(from);  // its pages that moved are gone
}

void Drawing::appendParts(std::span<const std::unique_ptr<Drawing>> parts) {
    // Where each part goes: its first object, group, coordinate and place in each list.
    struct Place {
        Drawing* part;
        std::vector<StringId> ids;  // the part's string id -> this drawing's
        size_t objects, tags, coords, entities, loaded, unhandled;
    };
    std::vector<Place> places;
    places.reserve(parts.size());
    size_t texts = m_strings.size();
    for (const auto& part : parts) texts += part->m_strings.size();
    m_strings.reserve(texts);  // grown once, while it is small
    size_t objects = m_objects.size(), tags = m_tags.size(), coords = m_coords.size();
    size_t entities = m_entities.size(), loaded = m_loadedHandles.size(),
           unhandled = m_unhandled.size();
    for (const auto& part : parts) {
        Place at{part.get(), {}, objects, tags, coords, entities, loaded, unhandled};
        m_strings.absorb(part->m_strings, at.ids);
        m_maxHandle = std::max(m_maxHandle, part->m_maxHandle);
        objects += part->m_objects.size();
        tags += part->m_tags.size();
        coords += part->m_coords.size();
        entities += part->m_entities.size();
        loaded += part->m_loadedHandles.size();
        unhandled += part->m_unhandled.size();
        places.push_back(std::move(at));
        // Which objects have handles the records tell again below: the lists go now, so that
        // the drawing's grow only as the parts' shrink.
        IndexList().swap(part->m_loadedHandles);
        IndexList().swap(part->m_unhandled);
    }
    // What the threads of the reading freed goes back to the system before this grows.
    ::malloc_trim(0);
    m_objects.resize(objects);  // unwritten until the copies below
    m_tags.resize(tags);
    m_coords.resize(coords);
    m_entities.resize(entities);
    m_loadedHandles.resize(loaded);
    m_unhandled.resize(unhandled);
    auto copy = [this](Place& at) {
        Drawing& part = *at.part;
        const std::vector<StringId>& ids = at.ids;
        const auto objectBase = static_cast<ObjectIndex>(at.objects);
        const auto tagBase = static_cast<uint32_t>(at.tags);
        const auto coordBase = static_cast<uint32_t>(at.coords);
        moveInto(part.m_tags, m_tags, at.tags, [&](Tag t) {
            if (t.type == ValueType::kString || t.type == ValueType::kBinary)
                t.aux = ids[t.aux];
            else if (t.type == ValueType::kPoint || (t.flags & kWideValue) != 0)
                t.aux += coordBase;
            return t;
        });
        moveInto(part.m_coords, m_coords, at.coords, [](double c) { return c; });
        copyGivingBack(part.m_entities.data(), m_entities.data() + at.entities,
                       part.m_entities.size(), [&](ObjectIndex i) { return objectBase + i; });
        std::vector<ObjectIndex>().swap(part.m_entities);
        // Objects built with a handle are in the handle index's list, the others wait for
        // finishLoad to give them one, each list in file order.
        ObjectIndex* withHandle = m_loadedHandles.data() + at.loaded;
        ObjectIndex* without = m_unhandled.data() + at.unhandled;
        ObjectIndex next = objectBase;
        copyGivingBack(part.m_objects.data(), m_objects.data() + at.objects,
                       part.m_objects.size(), [&](ObjectRecord r) {
                           *(r.handle != 0 ? withHandle++ : without++) = next++;
                           r.type = ids[r.type];
                           r.layer = ids[r.layer];
                           r.firstTag += tagBase;
                           if (r.owner != kNoObject) r.owner += objectBase;
                           return r;
                       });
        decltype(part.m_objects)().swap(part.m_objects);
    };
    std::vector<std::thread> threads;
    for (size_t k = 1; k < places.size(); ++k) {
        try {
            threads.emplace_back(copy, std::ref(places[k]));
        } catch (const std::system_error&) {
            copy(places[k]);  // no thread to be had: this one copies it
        }
    }
    if (!places.empty()) copy(places[0]);
    for (std::thread& t : threads) t.join();
    ::malloc_trim(0);
    changedAll();
}

void Drawing::setMaterialDictionary(ObjectIndex dict, std::vector<DictEntry> entries) {
    m_materialDict = dict;
    m_materials = std::move(entries);
    for (const DictEntry& e : m_materials)
        if (e.object != kNoObject) m_objects[e.object].owner = dict;
    changedAll();
}

// Files hold most of their objects in handle order: some records stand a few places from
// where their handle belongs (a polyline's end marker before its vertices), some far (table
// records at the start, objects at the end). An insertion pass puts the near ones in place,
// moving each at most a few places, and sets the far ones aside; those are sorted on their own
// and merged in. Near a linear pass, with room beside the array only for the records set
// aside and for the merge. An order far from sorted is simply sorted.
template <typename List, typename Less>
static void sortNearlySorted(List& a, Less less) {
    constexpr size_t kMostPlaces = 64;
    const size_t n = a.size();
    std::vector<ObjectIndex> aside;
    size_t kept = 0;  // a[0, kept) is sorted; kept <= i, so a[i] is still unread
    for (size_t i = 0; i < n; ++i) {
        const ObjectIndex x = a[i];
        const size_t limit = kept > kMostPlaces ? kept - kMostPlaces : 0;
        size_t j = kept;
        while (j > limit && less(x, a[j - 1])) --j;
        if (j == limit && limit > 0 && less(x, a[j - 1])) {
            aside.push_back(x);
            continue;
        }
        std::move_backward(a.begin() + static_cast<ptrdiff_t>(j),
                           a.begin() + static_cast<ptrdiff_t>(kept),
                           a.begin() + static_cast<ptrdiff_t>(kept + 1));
        a[j] = x;
        ++kept;
    }
    std::copy(aside.begin(), aside.end(), a.begin() + static_cast<ptrdiff_t>(kept));
    if (aside.empty()) return;
    if (aside.size() > n / 4) {
        std::sort(a.begin(), a.end(), less);
        return;
    }
    std::sort(a.begin() + static_cast<ptrdiff_t>(kept), a.end(), less);
    std::inplace_merge(a.begin(), a.begin() + static_cast<ptrdiff_t>(kept), a.end(), less);
}

void Drawing::finishLoad() {
    // The file's own handles, sorted; a handle met again, or one an object added otherwise
    // holds, is given up by the later object.
    // By handle, then in file order (the array is in file order): sorted in place, with no
    // buffer beside it.
    auto byHandle = [this](ObjectIndex a, ObjectIndex b) {
        const uint64_t ha = m_objects[a].handle, hb = m_objects[b].handle;
        return ha < hb || (ha == hb && a < b);
    };
    if (!m_loadedHandles.empty()) m_handlesFromFile = true;
    sortNearlySorted(m_loadedHandles, byHandle);
    // The objects that keep their handle stay in the array, in place (no second array).
    IndexList& kept = m_loadedHandles;
    size_t keptCount = 0;
    size_t firstRenamed = m_unhandled.size();
    for (size_t k = 0; k < m_loadedHandles.size(); ++k) {
        const ObjectIndex i = m_loadedHandles[k];
        uint64_t h = m_objects[i].handle;
        bool twice = (keptCount > 0 && m_objects[kept[keptCount - 1]].handle == h) ||
                     m_byHandle.count(h) || sortedHolds(h);
        if (!twice) {
            kept[keptCount++] = i;
            continue;
        }
        char hex[24];
        std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(h));
        m_warnings.push_back("handle " + std::string(hex) + " is used twice; the later " +
                             toUtf8(typeName(i)) + " gets a new handle");
        m_unhandled.push_back(i);
    }
    kept.resize(keptCount);
    // Objects without a handle get theirs in file order.
    if (firstRenamed < m_unhandled.size()) std::sort(m_unhandled.begin(), m_unhandled.end());
    uint64_t next = std::max({m_header.handseed, m_maxHandle + 1, m_nextHandle});
    for (ObjectIndex i : m_unhandled) {
        while (m_byHandle.count(next)) ++next;
        m_objects[i].handle = next;
        ++next;
    }
    // Past every handle so far, in the order they were given: the order holds. A file
    // without handles (the 1992 format's may have none) keeps the list as the index itself
    // instead of a copy beside it.
    if (kept.empty())
        kept.swap(m_unhandled);
    else
        kept.insert(kept.end(), m_unhandled.begin(), m_unhandled.end());
    IndexList().swap(m_unhandled);
    if (m_sortedHandles.empty()) {
        m_sortedHandles.swap(kept);
        kept.clear();
    } else {
        IndexList merged;
        merged.reserve(m_sortedHandles.size() + kept.size());
        std::merge(m_sortedHandles.begin(), m_sortedHandles.end(), kept.begin(), kept.end(),
                   std::back_inserter(merged), [this](ObjectIndex a, ObjectIndex b) {
                       return m_objects[a].handle < m_objects[b].handle;
                   });
        m_sortedHandles.swap(merged);
        kept.clear();
    }
    m_maxHandle = std::max(m_maxHandle, next - 1);
    m_nextHandle = std::max(m_nextHandle, m_maxHandle + 1);
    m_header.handseed = std::max(m_header.handseed, m_nextHandle);
    // Model space first, then paper space, each in file order. Paper space holds few
    // entities: they step aside while model space closes up in place.
    std::vector<ObjectIndex> paper;
    size_t model = 0;
    for (ObjectIndex i : m_entities) {
        if (m_objects[i].space == Space::kModel)
            m_entities[model++] = i;
        else
            paper.push_back(i);
    }
    std::copy(paper.begin(), paper.end(), m_entities.begin() + static_cast<ptrdiff_t>(model));
    changedAll();
}

bool Drawing::sortedHolds(uint64_t handle) const {
    if (m_sortedHandles.empty()) return false;
    auto at =
        std::lower_bound(m_sortedHandles.begin(), m_sortedHandles.end(), handle,
                         [this](ObjectIndex i, uint64_t h) { return m_objects[i].handle < h; });
    return at != m_sortedHandles.end() && m_objects[*at].handle == handle;
}

const HeaderVariable* Drawing::headerVariable(ZvStringView name) const {
    for (const HeaderVariable& v : m_headerVars)
        if (equalNoCase(v.name, name)) return &v;
    return nullptr;
}

LayerState Drawing::layerState(ObjectIndex layer) const {
    LayerState s;
    for (const Tag& t : tags(layer)) {
        switch (t.code) {
            case 2:
                if (t.type == ValueType::kString) s.name = ZvString(m_strings.view(t.aux));
                break;
            case 6:
                if (t.type == ValueType::kString) s.linetype = ZvString(m_strings.view(t.aux));
                break;
            case 62:
                if (t.type == ValueType::kInt16) {
                    const int64_t colour = integer(t);
                    s.off = colour < 0;
                    s.colour = static_cast<int>(colour < 0 ? -colour : colour);
                }
                break;
            case 70:
                if (t.type == ValueType::kInt16) {
                    const int64_t flags = integer(t);
                    s.frozen = (flags & 1) != 0;
                    s.locked = (flags & 4) != 0;
                }
                break;
            default:
                break;
        }
    }
    return s;
}

const Tag* Drawing::findTag(ObjectIndex i, int code) const {
    for (const Tag& t : tags(i))
        if (t.code == code) return &t;
    return nullptr;
}

}  // namespace zv::host
