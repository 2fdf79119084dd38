// Counting what a filter chain would select, for a preview: no selection set is made, and the
// previous selection, the pickfirst set and ERRNO stay as they are.
#include <memory>
#include <vector>

#include "host/selection/filter_program.h"
#include "host/selection_api.h"
#include "host/session.h"

using namespace zv::host;
using namespace zv::host::selection;

int zvedSSCount(const resbuf* filter, int32_t* passed, int32_t* tested, int* rejection) {
    if (passed != nullptr) *passed = 0;
    if (tested != nullptr) *tested = 0;
    if (rejection != nullptr) *rejection = 0;
    const Drawing* d = currentDrawing();
    if (d == nullptr) return kZvError;

    const EntityNameResolver resolve = [d](const int64_t name[2]) {
        Drawing* owner = nullptr;
        ObjectIndex index = kNoObject;
        if (!resolveEntityName(name, owner, index) || owner != d) return kNoObject;
        return index;
    };
    int error = 0;
    const std::unique_ptr<FilterProgram> program =
        FilterProgram::compile(filter, *d, resolve, error);
    if (!program) {
        if (rejection != nullptr) *rejection = error;
        return kZvError;
    }

    // The pickfirst set when it holds objects (what "_I" would filter), else model space.
    std::vector<ObjectIndex> candidates;
    if (const SelectionState* state = currentSelections()) {
        for (ObjectIndex i : state->pickfirst) {
            if (i < d->objectCount() && !d->object(i).erased &&
                (d->object(i).space == Space::kModel || d->object(i).space == Space::kPaper)) {
                candidates.push_back(i);
            }
        }
    }
    if (candidates.empty()) {
        candidates.reserve(d->entities().size());
        for (ObjectIndex i : d->entities()) {
            if (!d->object(i).erased && d->object(i).space == Space::kModel)
                candidates.push_back(i);
        }
    }
    const size_t count = program->select(candidates).size();
    if (passed != nullptr) *passed = static_cast<int32_t>(count);
    if (tested != nullptr) *tested = static_cast<int32_t>(candidates.size());
    return kZvNormal;
}
