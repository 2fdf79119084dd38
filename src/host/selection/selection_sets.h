// Selection sets as host objects, for the host's own parts (commands, the programs, tests):
// making a set from objects of a drawing and reading one back. The module uses
// host/selection_api.h only.
#pragma once

#include <cstdint>
#include <vector>

#include "host/drawing.h"
#include "host/geometry/geometry.h"

namespace zv::host::selection {

// A new set holding `objects` of `drawing` in their order, counted in the ledger until
// zvedSSFree releases it.
void makeSelectionSet(const Drawing& drawing, const std::vector<ObjectIndex>& objects,
                      int64_t ss[2]);

// The objects of a live set that belong to `drawing`, in the set's order; false when `ss` is
// not a live set.
bool selectionSetObjects(const int64_t ss[2], const Drawing& drawing,
                         std::vector<ObjectIndex>& objects);

// What a user can see is what a user can pick: the window and crossing box and the point pick
// take only objects that are drawn (model space, not erased, on a layer that is on and
// thawed), as `shapes.drawn` says. The "Select objects:" prompt's W and C, zvedEntSel's point
// and the window's own picks all go through these two. They ask the drawing's shared extent
// index (geometry/extent_index.h, brought up to date with the drawing first) which entities
// can answer, and test only those, each as a walk of every entity would; `shapes` must see the
// drawing as it stands (a Geometry made after its last change of layers or blocks).
//
// The drawn objects inside (window) or touching (crossing) the box of corners `a` and `b`, in
// drawing order.
std::vector<ObjectIndex> objectsInBox(const geometry::Geometry& shapes, const Point3& a,
                                      const Point3& b, bool crossing);
// The drawn object nearest to `at` within `pickBox` drawing units (of equally near ones the
// one drawn last), or kNoObject.
ObjectIndex objectAtPoint(const geometry::Geometry& shapes, const Point3& at, double pickBox);
// The same two answers by walking every entity of the drawing, without the index: the
// reference the index is checked against.
std::vector<ObjectIndex> objectsInBoxByScan(const geometry::Geometry& shapes, const Point3& a,
                                            const Point3& b, bool crossing);
ObjectIndex objectAtPointByScan(const geometry::Geometry& shapes, const Point3& at, double pickBox);

// Prompts used by the selection.
inline constexpr const char16_t* kSelectObjectsPrompt = u"Select objects: ";
inline constexpr const char16_t* kRemoveObjectsPrompt = u"Remove objects: ";
inline constexpr const char16_t* kSelectObjectPrompt = u"Select object: ";

}  // namespace zv::host::selection
