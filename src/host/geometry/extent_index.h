// The extents of every model-space entity of a drawing, kept between calls and found by
// place: the host's picks (window, crossing, point) and the window's picture ask it which
// entities can lie in a box instead of walking the geometry of every entity each time.
//
// The index notices changes to the drawing itself (`refresh`): the drawing's revision tells
// whether anything changed since it last looked (nothing to compare when not), and the
// drawing names the records that changed (`Drawing::changedSince`). A changed entity (or a
// changed sub-entity of one: a vertex, an attribute) is walked again; a change to anything
// else (a layer, a linetype, a block's contents, an object added), or more changes than the
// drawing keeps account of, rebuilds the whole index, since block references and layer states
// reach every entity.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "host/geometry/geometry.h"

namespace zv::host::geometry {

class ExtentIndex {
public:
    static constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
    // Per entity.
    static constexpr uint8_t kDrawn = 1;       // model space, not erased, layer on and thawed
    static constexpr uint8_t kOnlyPoints = 2;  // its shapes are points only
    static constexpr uint8_t kHasText = 4;     // it has texts (its reach is theirs)

    // The index of `drawing` that every caller shares (the host's picks and the window), made on
    // first use, kept for the few drawings asked about last, and brought up to date with the
    // drawing before it is returned. Distinct bounds of work give distinct indexes.
    static std::shared_ptr<ExtentIndex> of(const Drawing& drawing, const Limits& limits = {});

    // Builds the index (on several threads for a large drawing).
    explicit ExtentIndex(const Drawing& drawing, Limits limits = {});
    ~ExtentIndex();
    ExtentIndex(const ExtentIndex&) = delete;
    ExtentIndex& operator=(const ExtentIndex&) = delete;

    // Brings the index up to date with the drawing; true when the drawing's revision moved
    // since the index last looked (a record changed, even one changed and put back). Nothing
    // but the revision is read when it did not. Not while the drawing is being changed;
    // readers on other threads hold `readLock`.
    bool refresh();
    // Changes with every refresh that found a change, and with every rebuild of the whole.
    uint64_t revision() const { return m_revision; }
    // Changes when the whole index was rebuilt: something other than entities changed (a
    // layer, a block), so a Geometry made before may hold stale layer and block states.
    uint64_t layoutRevision() const { return m_layoutRevision; }

    const Drawing& drawing() const { return m_drawing; }
    const Limits& limits() const { return m_limits; }

    // Positions are those of `drawing().entities()`: drawing order.
    size_t size() const { return m_boxes.size(); }
    ObjectIndex object(uint32_t position) const { return m_entities[position]; }
    // The position of an entity, kNoPosition for other objects.
    uint32_t position(ObjectIndex object) const {
        return object < m_positionOf.size() ? m_positionOf[object] : kNoPosition;
    }
    // As of the last refresh: the exact extents (Geometry::extents; empty for an entity without
    // shapes, and for those not in model space), the k* flags, the style of its first shape
    // and how far its texts may reach past the box.
    const Box& box(uint32_t position) const { return m_boxes[position]; }
    uint8_t flags(uint32_t position) const { return m_flags[position]; }
    bool drawn(uint32_t position) const { return (m_flags[position] & kDrawn) != 0; }
    // The colour of its first shape: a palette index (1-255), or 0x1000000 | 0xRRGGBB.
    uint32_t colour(uint32_t position) const { return m_colours[position]; }
    float reach(uint32_t position) const { return m_reach[position]; }
    // The union of the boxes of the drawn entities (empty when none is).
    const Box& drawnExtents() const { return m_drawnExtents; }

    // The positions, ascending, of the entities whose box, widened by their reach and by
    // `margin`, may overlap `query`: every entity whose box does is among them (the test is
    // made on boxes rounded outwards, so a few more may be). `out` is replaced.
    void overlapping(const Box& query, double margin, std::vector<uint32_t>& out) const;

    // Runs body(geometry, begin, end) over [0, count) in parts on several threads (one when
    // count is below `perThread`), each with a geometry of its own that sees the drawing as the
    // index does (made after the last change of its layers or blocks). For the exact tests of
    // many candidates; the caller's thread is one of them. Not with itself.
    void inParallel(size_t count, size_t perThread,
                    const std::function<void(const Geometry&, size_t, size_t)>& body) const;

    // Held by a reader on another thread while it reads entries: a refresh that changes the
    // index waits for it.
    std::shared_lock<std::shared_mutex> readLock() const {
        return std::shared_lock<std::shared_mutex>(m_mutex);
    }

    struct Tree;  // the packed tree over the boxes, known to the implementation only

private:
    void build();
    // Walks the entities at `positions` again (all of them when null) with fresh geometry.
    void walk(const std::vector<uint32_t>* positions);
    void buildTree();
    void noteExtents();

    const Drawing& m_drawing;
    Limits m_limits;
    uint64_t m_revision = 1;
    uint64_t m_layoutRevision = 1;
    uint64_t m_seen = 0;       // the drawing's revision the index is up to date with
    size_t m_objectCount = 0;  // the drawing's objects then
    std::vector<ObjectIndex> m_entities;
    std::vector<uint32_t> m_positionOf;  // by object index
    std::vector<Box> m_boxes;
    std::vector<uint8_t> m_flags;
    std::vector<uint32_t> m_colours;
    std::vector<float> m_reach;
    Box m_drawnExtents;
    std::unique_ptr<Tree> m_tree;
    const Geometry& worker(size_t k) const;
    mutable std::vector<std::unique_ptr<Geometry>> m_workers;  // by thread of inParallel
    mutable std::mutex m_workersMutex;
    mutable std::shared_mutex m_mutex;
    std::mutex m_refreshing;
};

}  // namespace zv::host::geometry
