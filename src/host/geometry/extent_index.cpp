// The extent index: every model-space entity's extents from one walk, a packed tree over them
// (sorted by size and along a Hilbert curve, sixteen to a node), brought up to date from what
// the drawing says changed since.
#include "host/geometry/extent_index.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <thread>

#include "platform/os.h"

namespace zv::host::geometry {

namespace {

// Entities walked per thread at least, and per grab of work.
constexpr size_t kPerThread = 4096;
constexpr size_t kChunk = 1024;
constexpr unsigned kMaxThreads = 16;
constexpr uint32_t kFanout = 16;
// Indexes of drawings kept alive for the next caller besides those in use.
constexpr size_t kKeptIndexes = 2;

struct FBox {
    float minX, minY, maxX, maxY;
};

// The next float towards minus (plus) infinity, for finite `f`.
float below(float f) {
    if (f == 0) return -std::numeric_limits<float>::denorm_min();
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits = f > 0 ? bits - 1 : bits + 1;
    std::memcpy(&f, &bits, sizeof bits);
    return f;
}
float above(float f) { return -below(-f); }

// The nearest float at or below (above) `d`, one more step out: a box rounded so is never
// smaller than the exact one, whatever the rounding of the arithmetic that made it.
float down(double d) {
    if (d > FLT_MAX) return below(FLT_MAX);
    if (!(d >= -FLT_MAX)) return -INFINITY;
    float f = static_cast<float>(d);
    if (static_cast<double>(f) > d) f = below(f);
    return f == -FLT_MAX ? -INFINITY : below(f);
}
float up(double d) {
    if (d < -FLT_MAX) return above(-FLT_MAX);
    if (!(d <= FLT_MAX)) return INFINITY;
    float f = static_cast<float>(d);
    if (static_cast<double>(f) < d) f = above(f);
    return f == FLT_MAX ? INFINITY : above(f);
}

bool overlaps(const FBox& a, const FBox& b) {
    return a.minX <= b.maxX && a.maxX >= b.minX && a.minY <= b.maxY && a.maxY >= b.minY;
}

void add(FBox& into, const FBox& b) {
    into.minX = std::min(into.minX, b.minX);
    into.minY = std::min(into.minY, b.minY);
    into.maxX = std::max(into.maxX, b.maxX);
    into.maxY = std::max(into.maxY, b.maxY);
}

constexpr FBox kNoFBox{INFINITY, INFINITY, -INFINITY, -INFINITY};

// The distance along a Hilbert curve over a grid of 1024 by 1024 cells.
uint32_t hilbert(uint32_t x, uint32_t y) {
    constexpr uint32_t n = 1u << 10;
    uint32_t d = 0;
    for (uint32_t s = n / 2; s > 0; s /= 2) {
        const uint32_t rx = (x & s) != 0 ? 1 : 0, ry = (y & s) != 0 ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = n - 1 - x;
                y = n - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

// Where `v` lies between `lo` and `hi`, 0 to 1, without overflow for any finite numbers.
double fraction(double v, double lo, double hi) {
    const double span = hi / 2 - lo / 2;
    if (!(span > 0)) return 0;
    const double f = (v / 2 - lo / 2) / span;
    return f > 0 ? std::min(f, 1.0) : 0;
}

unsigned threadsFor(size_t work) {
    const unsigned hw = zv::processorsToRunOn();
    return static_cast<unsigned>(
        std::clamp<size_t>(work / kPerThread, 1, std::min(hw, kMaxThreads)));
}

// Runs body(k, begin, end) over [0, count) in chunks on `threads` threads (the caller's among
// them, k their number); an exception of a body is thrown again once all have ended.
template <typename Body>
void inParallel(size_t count, unsigned threads, const Body& body) {
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto run = [&](unsigned k) {
        try {
            for (;;) {
                const size_t begin = next.fetch_add(kChunk);
                if (begin >= count) break;
                body(k, begin, std::min(count, begin + kChunk));
            }
        } catch (...) {
            std::lock_guard<std::mutex> g(failureMutex);
            if (!failure) failure = std::current_exception();
            next = count;
        }
    };
    std::vector<std::thread> pool;
    for (unsigned k = 1; k < threads; ++k) pool.emplace_back(run, k);
    run(0);
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

struct ExtentIndex::Tree {
    struct Node {
        FBox box;
        uint32_t first, count;  // leaves: slots of `order`; others: nodes of the level below
    };
    std::vector<uint32_t> order;            // positions in the tree's order
    std::vector<FBox> boxes;                // by slot: the widened box, rounded outwards
    std::vector<uint32_t> slotOf;           // by position; kNoPosition: not in the tree
    std::vector<std::vector<Node>> levels;  // [0] the leaves, the last one the root
    // Positions not in the tree: walked again since it was built, or whose widened box is not
    // finite. Tested one by one.
    std::vector<uint32_t> loose;
    std::vector<uint8_t> isLoose;  // by position

    FBox widened(const ExtentIndex& index, uint32_t p) const {
        const Box& b = index.box(p);
        const double r = index.reach(p);
        return {down(b.minX - r), down(b.minY - r), up(b.maxX + r), up(b.maxY + r)};
    }
    void makeLoose(uint32_t p) {
        if (isLoose[p] != 0) return;
        isLoose[p] = 1;
        loose.push_back(p);
        if (slotOf[p] != kNoPosition) {
            boxes[slotOf[p]] = kNoFBox;  // never matches; its nodes keep their boxes
            slotOf[p] = kNoPosition;
        }
    }
};

ExtentIndex::ExtentIndex(const Drawing& drawing, Limits limits)
    : m_drawing(drawing), m_limits(limits) {
    build();
}

ExtentIndex::~ExtentIndex() = default;

void ExtentIndex::build() {
    {
        // Geometries made before keep states of layers and blocks that may have changed.
        std::lock_guard<std::mutex> one(m_workersMutex);
        m_workers.clear();
    }
    const size_t count = m_drawing.objectCount();
    m_seen = m_drawing.revision();
    m_objectCount = count;
    m_entities = m_drawing.entities();
    m_positionOf.assign(count, kNoPosition);
    for (size_t p = 0; p < m_entities.size(); ++p)
        if (m_entities[p] < count) m_positionOf[m_entities[p]] = static_cast<uint32_t>(p);
    const size_t n = m_entities.size();
    m_boxes.assign(n, Box{});
    m_flags.assign(n, 0);
    m_colours.assign(n, 7);
    m_reach.assign(n, 0);
    walk(nullptr);
    buildTree();
    noteExtents();
}

const Geometry& ExtentIndex::worker(size_t k) const {
    while (m_workers.size() <= k)
        m_workers.push_back(std::make_unique<Geometry>(m_drawing, m_limits));
    return *m_workers[k];
}

void ExtentIndex::inParallel(
    size_t count, size_t perThread,
    const std::function<void(const Geometry&, size_t, size_t)>& body) const {
    std::lock_guard<std::mutex> one(m_workersMutex);
    const unsigned hw = zv::processorsToRunOn();
    const unsigned threads = static_cast<unsigned>(
        std::clamp<size_t>(count / std::max<size_t>(perThread, 1), 1, std::min(hw, kMaxThreads)));
    for (unsigned k = 0; k < threads; ++k) worker(k);  // made here, before the threads
    geometry::inParallel(count, threads, [&](unsigned k, size_t begin, size_t end) {
        body(*m_workers[k], begin, end);
    });
}

void ExtentIndex::walk(const std::vector<uint32_t>* positions) {
    const size_t count = positions != nullptr ? positions->size() : m_entities.size();
    inParallel(count, kPerThread, [&](const Geometry& g, size_t begin, size_t end) {
        Glance glance;
        for (size_t k = begin; k < end; ++k) {
            const uint32_t p = positions != nullptr ? (*positions)[k] : static_cast<uint32_t>(k);
            const ObjectIndex i = m_entities[p];
            m_boxes[p] = Box{};
            m_flags[p] = 0;
            m_reach[p] = 0;
            if (i >= m_drawing.objectCount()) continue;
            const ObjectRecord& r = m_drawing.object(i);
            // Only model space is ever picked or drawn by place.
            if (r.space != Space::kModel || r.erased) continue;
            if (g.drawn(i)) m_flags[p] |= kDrawn;
            const std::optional<Box> b = g.extents(i, glance);
            if (!b) continue;
            m_boxes[p] = *b;
            if (glance.onlyPoints) m_flags[p] |= kOnlyPoints;
            if (glance.textReach > 0) {
                m_flags[p] |= kHasText;
                m_reach[p] = up(glance.textReach);
            }
            m_colours[p] =
                glance.first.trueColour >= 0
                    ? 0x1000000u | static_cast<uint32_t>(glance.first.trueColour & 0xFFFFFF)
                    : static_cast<uint32_t>(std::clamp(glance.first.colour, 1, 255));
        }
    });
}

void ExtentIndex::buildTree() {
    auto tree = std::make_unique<Tree>();
    const size_t n = m_boxes.size();
    tree->slotOf.assign(n, kNoPosition);
    tree->isLoose.assign(n, 0);
    // The widened boxes, by position, and their bounds, on several threads.
    std::vector<FBox> widened(n, kNoFBox);
    FBox bounds = kNoFBox;
    const unsigned threads = threadsFor(n);
    std::vector<FBox> partial(threads, kNoFBox);
    geometry::inParallel(n, threads, [&](unsigned k, size_t begin, size_t end) {
        FBox own = kNoFBox;
        for (size_t p = begin; p < end; ++p) {
            if (m_boxes[p].empty()) continue;
            const FBox w = tree->widened(*this, static_cast<uint32_t>(p));
            if (std::isfinite(w.minX) && std::isfinite(w.minY) && std::isfinite(w.maxX) &&
                std::isfinite(w.maxY)) {
                widened[p] = w;
                add(own, w);
            }
        }
        add(partial[k], own);
    });
    for (const FBox& b : partial) add(bounds, b);
    // Each in the tree gets a key: its size (larger ones apart from smaller ones, so that a
    // long line does not widen the nodes of small objects near it), then its place along the
    // curve over a grid of 1024 by 1024 cells.
    const double whole = std::max(static_cast<double>(bounds.maxX) - bounds.minX,
                                  static_cast<double>(bounds.maxY) - bounds.minY);
    constexpr uint32_t kAbsent = 0xFFFFFFFFu;
    std::vector<uint32_t> keyOf(n, kAbsent);
    geometry::inParallel(n, threads, [&](unsigned, size_t begin, size_t end) {
        for (size_t p = begin; p < end; ++p) {
            const FBox& w = widened[p];
            if (!(w.minX <= w.maxX)) continue;
            const double size = std::max(static_cast<double>(w.maxX) - w.minX,
                                         static_cast<double>(w.maxY) - w.minY);
            const double ratio = whole / size;
            const uint32_t level =
                size > 0 && std::isfinite(ratio)
                    ? static_cast<uint32_t>(std::clamp(std::ilogb(std::max(ratio, 1.0)), 0, 15))
                    : 15;
            const double cx = w.minX / 2.0 + w.maxX / 2.0, cy = w.minY / 2.0 + w.maxY / 2.0;
            const auto cell = [](double f) {
                return static_cast<uint32_t>(std::min(1023.0, std::floor(f * 1024)));
            };
            keyOf[p] = (level << 20) | hilbert(cell(fraction(cx, bounds.minX, bounds.maxX)),
                                               cell(fraction(cy, bounds.minY, bounds.maxY)));
        }
    });
    for (size_t p = 0; p < n; ++p) {
        if (m_boxes[p].empty() || keyOf[p] != kAbsent) continue;
        tree->isLoose[p] = 1;  // a widened box the tree cannot hold
        tree->loose.push_back(static_cast<uint32_t>(p));
    }
    struct Member {
        uint32_t key, position;
        FBox box;
    };
    std::vector<Member> members, sorted;
    members.reserve(n);
    for (size_t p = 0; p < n; ++p)
        if (keyOf[p] != kAbsent)
            members.push_back({keyOf[p], static_cast<uint32_t>(p), widened[p]});
    std::vector<uint32_t>().swap(keyOf);
    std::vector<FBox>().swap(widened);
    // A radix sort of the 24-bit keys, two passes of 12 bits, stable.
    const size_t m = members.size();
    sorted.resize(m);
    for (int shift = 0; shift < 24; shift += 12) {
        std::vector<size_t> counts(4097, 0);
        for (const Member& e : members) ++counts[((e.key >> shift) & 4095) + 1];
        for (size_t b = 1; b <= 4096; ++b) counts[b] += counts[b - 1];
        for (const Member& e : members) sorted[counts[(e.key >> shift) & 4095]++] = e;
        members.swap(sorted);
    }
    std::vector<Member>().swap(sorted);
    tree->order.resize(m);
    tree->boxes.resize(m);
    for (size_t s = 0; s < m; ++s) {
        tree->order[s] = members[s].position;
        tree->boxes[s] = members[s].box;
        tree->slotOf[members[s].position] = static_cast<uint32_t>(s);
    }
    if (m > 0) {
        std::vector<Tree::Node> level;
        for (size_t s = 0; s < m; s += kFanout) {
            Tree::Node node{kNoFBox, static_cast<uint32_t>(s),
                            static_cast<uint32_t>(std::min<size_t>(kFanout, m - s))};
            for (uint32_t e = node.first; e < node.first + node.count; ++e)
                add(node.box, tree->boxes[e]);
            level.push_back(node);
        }
        tree->levels.push_back(std::move(level));
        while (tree->levels.back().size() > 1) {
            const std::vector<Tree::Node>& below = tree->levels.back();
            std::vector<Tree::Node> above;
            for (size_t c = 0; c < below.size(); c += kFanout) {
                Tree::Node node{kNoFBox, static_cast<uint32_t>(c),
                                static_cast<uint32_t>(std::min<size_t>(kFanout, below.size() - c))};
                for (uint32_t e = node.first; e < node.first + node.count; ++e)
                    add(node.box, below[e].box);
                above.push_back(node);
            }
            tree->levels.push_back(std::move(above));
        }
    }
    m_tree = std::move(tree);
}

void ExtentIndex::noteExtents() {
    // In parts on several threads (a refresh after one edit did little else: 5 to 7 ms of one
    // thread at 1,000,000 entities); the union of the parts' unions is the union of all.
    const size_t n = m_boxes.size();
    const unsigned threads = threadsFor(n);
    std::vector<Box> partial(threads);
    geometry::inParallel(n, threads, [&](unsigned k, size_t begin, size_t end) {
        Box own = partial[k];
        for (size_t p = begin; p < end; ++p)
            if ((m_flags[p] & kDrawn) != 0 && !m_boxes[p].empty()) own.add(m_boxes[p]);
        partial[k] = own;
    });
    m_drawnExtents = Box{};
    for (const Box& b : partial) m_drawnExtents.add(b);
}

bool ExtentIndex::refresh() {
    std::lock_guard<std::mutex> one(m_refreshing);
    // Only a refresh writes what it saw, and refreshes take turns: no lock to read it.
    const uint64_t now = m_drawing.revision();
    if (now == m_seen) return false;
    std::vector<ObjectIndex> changed;
    bool whole = !m_drawing.changedSince(m_seen, changed) ||
                 m_drawing.objectCount() != m_objectCount ||
                 m_drawing.entities().size() != m_entities.size();
    std::vector<uint32_t> positions;
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (size_t c = 0; c < changed.size() && !whole; ++c) {
        const ObjectIndex i = changed[c];
        const ObjectRecord& r = m_drawing.object(i);
        const uint32_t p = position(i);
        // A vertex, an attribute or the end of a sequence belongs to the entity it follows
        // (its owner), whether or not it is listed among the entities itself.
        const uint32_t owner =
            r.space == Space::kModel || r.space == Space::kPaper ? position(r.owner) : kNoPosition;
        if (p == kNoPosition && owner == kNoPosition) whole = true;
        if (p != kNoPosition) positions.push_back(p);
        if (owner != kNoPosition) positions.push_back(owner);
    }
    std::unique_lock<std::shared_mutex> writing(m_mutex);
    if (whole) {
        build();
        ++m_layoutRevision;
        ++m_revision;
        return true;
    }
    m_seen = now;
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    walk(&positions);
    for (uint32_t p : positions) m_tree->makeLoose(p);
    // Many loose entries make every query slow: the tree is made again from the boxes.
    if (m_tree->loose.size() > std::max<size_t>(4096, m_boxes.size() / 16)) buildTree();
    noteExtents();
    ++m_revision;
    return true;
}

void ExtentIndex::overlapping(const Box& query, double margin, std::vector<uint32_t>& out) const {
    out.clear();
    const size_t n = m_boxes.size();
    const double qx0 = query.minX - margin, qy0 = query.minY - margin;
    const double qx1 = query.maxX + margin, qy1 = query.maxY + margin;
    if (std::isnan(qx0) || std::isnan(qy0) || std::isnan(qx1) || std::isnan(qy1)) {
        // No box to compare with: every entity with extents is a candidate.
        for (uint32_t p = 0; p < n; ++p)
            if (!m_boxes[p].empty()) out.push_back(p);
        return;
    }
    const FBox q{down(qx0), down(qy0), up(qx1), up(qy1)};
    const Tree& t = *m_tree;
    if (!t.levels.empty() && overlaps(t.levels.back()[0].box, q)) {
        struct Item {
            uint32_t level, node;
        };
        std::vector<Item> stack;
        stack.push_back({static_cast<uint32_t>(t.levels.size() - 1), 0});
        while (!stack.empty()) {
            const Item it = stack.back();
            stack.pop_back();
            const Tree::Node& node = t.levels[it.level][it.node];
            if (it.level == 0) {
                for (uint32_t s = node.first; s < node.first + node.count; ++s)
                    if (overlaps(t.boxes[s], q)) out.push_back(t.order[s]);
                continue;
            }
            const std::vector<Tree::Node>& below = t.levels[it.level - 1];
            for (uint32_t c = node.first; c < node.first + node.count; ++c)
                if (overlaps(below[c].box, q)) stack.push_back({it.level - 1, c});
        }
    }
    for (uint32_t p : t.loose)
        if (!m_boxes[p].empty() && overlaps(t.widened(*this, p), q)) out.push_back(p);
    // Drawing order: a sort for a few, a bitmap for many.
    if (out.size() * 64 < n) {
        std::sort(out.begin(), out.end());
        return;
    }
    std::vector<uint64_t> bits((n + 63) / 64, 0);
    for (uint32_t p : out) bits[p / 64] |= uint64_t{1} << (p % 64);
    out.clear();
    for (size_t w = 0; w < bits.size(); ++w)
        for (uint64_t word = bits[w]; word != 0; word &= word - 1)
            out.push_back(
                static_cast<uint32_t>(w * 64 + static_cast<unsigned>(__builtin_ctzll(word))));
}

std::shared_ptr<ExtentIndex> ExtentIndex::of(const Drawing& drawing, const Limits& limits) {
    struct Entry {
        uint64_t serial;
        Limits limits;
        std::shared_ptr<ExtentIndex> index;
    };
    static std::mutex mutex;
    static std::vector<Entry> kept;  // the most recently asked first
    auto same = [](const Limits& a, const Limits& b) {
        return a.referencesPerObject == b.referencesPerObject &&
               a.segmentsPerObject == b.segmentsPerObject && a.references == b.references &&
               a.segments == b.segments && a.blockDepth == b.blockDepth;
    };
    std::shared_ptr<ExtentIndex> index;
    {
        std::lock_guard<std::mutex> g(mutex);
        auto it = std::find_if(kept.begin(), kept.end(), [&](const Entry& e) {
            return e.serial == drawing.serial() && same(e.limits, limits);
        });
        if (it != kept.end()) {
            index = it->index;
            std::rotate(kept.begin(), it, it + 1);
        }
    }
    if (index) {
        index->refresh();
        return index;
    }
    index = std::make_shared<ExtentIndex>(drawing, limits);
    std::vector<Entry> dropped;  // released outside the lock
    {
        std::lock_guard<std::mutex> g(mutex);
        kept.insert(kept.begin(), Entry{drawing.serial(), limits, index});
        // Beyond the few kept, an index stays only while someone holds it (the window of its
        // drawing); the entry of one nobody holds goes.
        for (size_t k = kept.size(); k-- > kKeptIndexes;) {
            if (kept[k].index.use_count() > 1) continue;
            dropped.push_back(std::move(kept[k]));
            kept.erase(kept.begin() + static_cast<long>(k));
        }
    }
    return index;
}

}  // namespace zv::host::geometry
