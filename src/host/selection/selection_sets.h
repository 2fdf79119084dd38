// Selection sets as host objects, for the host's own parts (commands, the programs, tests):
// making a set from objects of a drawing and reading one back. The module uses
// host/selection_api.h only.
#pragma once

#include <cstdint>
#include <vector>

#include "host/drawing.h"

namespace zv::host::selection {

// A new set holding `objects` of `drawing` in their order, counted in the ledger until
// zvedSSFree releases it.
void makeSelectionSet(const Drawing& drawing, const std::vector<ObjectIndex>& objects,
                      int64_t ss[2]);

// The objects of a live set that belong to `drawing`, in the set's order; false when `ss` is
// not a live set.
bool selectionSetObjects(const int64_t ss[2], const Drawing& drawing,
                         std::vector<ObjectIndex>& objects);

// Prompts used by the selection.
inline constexpr const char16_t* kSelectObjectsPrompt = u"Select objects: ";
inline constexpr const char16_t* kRemoveObjectsPrompt = u"Remove objects: ";
inline constexpr const char16_t* kSelectObjectPrompt = u"Select object: ";

}  // namespace zv::host::selection
