// The host's picks by place: window, crossing and point. The drawing's extent index names the
// entities whose boxes can answer; each of them is then tested exactly as a walk of every
// entity would test it, so the index changes how fast an answer comes, never the answer.
#include "host/selection/selection_sets.h"

#include <algorithm>
#include <cmath>

#include "host/geometry/extent_index.h"

namespace zv::host::selection {

namespace {

// Candidates whose shapes are looked at, per thread at least.
constexpr size_t kPerThread = 256;

geometry::Box boxOf(const Point3& a, const Point3& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The nearest of equally near objects is the one drawn last (on top).
struct Nearest {
    ObjectIndex hit = kNoObject;
    double best = 0;
    void offer(ObjectIndex i, double dist) {
        if (hit == kNoObject || dist <= best) {
            hit = i;
            best = dist;
        }
    }
};

}  // namespace

std::vector<ObjectIndex> objectsInBox(const geometry::Geometry& shapes, const Point3& a,
                                      const Point3& b, bool crossing) {
    const geometry::Box box = boxOf(a, b);
    const auto index = geometry::ExtentIndex::of(shapes.drawing(), shapes.limits());
    const auto reading = index->readLock();
    std::vector<uint32_t> candidates;
    index->overlapping(box, 0, candidates);
    // What the boxes decide (the index's box is the object's extents: what the geometry would
    // walk to find), and those whose shapes must be looked at: a crossing of part of a box.
    enum : uint8_t { kOut, kIn, kLook };
    std::vector<uint8_t> verdict(candidates.size(), kOut);
    std::vector<size_t> look;
    for (size_t k = 0; k < candidates.size(); ++k) {
        const uint32_t p = candidates[k];
        const geometry::Box& e = index->box(p);
        if (e.empty() || !shapes.drawn(index->object(p))) continue;
        if (box.contains(e))
            verdict[k] = kIn;
        else if (crossing && e.overlaps(box))
            look.push_back(k);
    }
    index->inParallel(look.size(), kPerThread,
                      [&](const geometry::Geometry& g, size_t begin, size_t end) {
                          for (size_t j = begin; j < end; ++j) {
                              const uint32_t p = candidates[look[j]];
                              if (g.touches(index->object(p), box, index->box(p)))
                                  verdict[look[j]] = kIn;
                          }
                      });
    std::vector<ObjectIndex> out;
    for (size_t k = 0; k < candidates.size(); ++k)
        if (verdict[k] == kIn) out.push_back(index->object(candidates[k]));
    return out;
}

ObjectIndex objectAtPoint(const geometry::Geometry& shapes, const Point3& at, double pickBox) {
    const auto index = geometry::ExtentIndex::of(shapes.drawing(), shapes.limits());
    const auto reading = index->readLock();
    std::vector<uint32_t> candidates;
    index->overlapping(geometry::Box{at.x, at.y, at.x, at.y}, pickBox, candidates);
    // Objects whose extents lie farther than the pick box are out of reach, as the geometry's
    // distance says before it walks the shapes; the rest are measured, on several threads
    // when there are many.
    std::vector<uint32_t> near;
    for (uint32_t p : candidates) {
        if (!shapes.drawn(index->object(p))) continue;
        const geometry::Box& b = index->box(p);
        const double dx = std::max({b.minX - at.x, 0.0, at.x - b.maxX});
        const double dy = std::max({b.minY - at.y, 0.0, at.y - b.maxY});
        if (std::hypot(dx, dy) > pickBox) continue;
        near.push_back(p);
    }
    constexpr double kNone = -1;  // distances are never negative
    std::vector<double> dist(near.size(), kNone);
    index->inParallel(
        near.size(), kPerThread, [&](const geometry::Geometry& g, size_t begin, size_t end) {
            for (size_t k = begin; k < end; ++k) {
                const uint32_t p = near[k];
                const std::optional<double> d =
                    g.distance(index->object(p), {at.x, at.y}, pickBox, index->box(p));
                if (d && *d <= pickBox) dist[k] = *d;
            }
        });
    Nearest nearest;
    for (size_t k = 0; k < near.size(); ++k)
        if (dist[k] != kNone) nearest.offer(index->object(near[k]), dist[k]);
    return nearest.hit;
}

std::vector<ObjectIndex> objectsInBoxByScan(const geometry::Geometry& shapes, const Point3& a,
                                            const Point3& b, bool crossing) {
    const geometry::Box box = boxOf(a, b);
    std::vector<ObjectIndex> out;
    for (ObjectIndex i : shapes.drawing().entities()) {
        if (!shapes.drawn(i)) continue;
        const bool taken = crossing ? shapes.touches(i, box) : [&] {
            std::optional<geometry::Box> e = shapes.extents(i);
            return e && box.contains(*e);
        }();
        if (taken) out.push_back(i);
    }
    return out;
}

ObjectIndex objectAtPointByScan(const geometry::Geometry& shapes, const Point3& at,
                                double pickBox) {
    Nearest nearest;
    for (ObjectIndex i : shapes.drawing().entities()) {
        if (!shapes.drawn(i)) continue;
        std::optional<double> dist = shapes.distance(i, {at.x, at.y}, pickBox);
        if (!dist || *dist > pickBox) continue;
        nearest.offer(i, *dist);
    }
    return nearest.hit;
}

}  // namespace zv::host::selection
