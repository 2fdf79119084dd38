// A named list applied to a drawing as the filter command applies it (the module's chain
// builder, the host's "_X" selection): the steps that select and explain share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filter_file.h"
#include "host/drawing.h"
#include "model/filter.h"

namespace zvfilter {

// The list named `name` of the file read; InputError (naming the file) when there is none.
const CFilter& findList(const FilterFileRead& read, const std::string& name);

// Opens the drawing at `path` as the current drawing; its load warnings are added to
// `warnings` (as the reader words them). InputError "PATH: reason" when it cannot be read.
const zv::host::Drawing& openDrawingChecked(const std::string& path,
                                            std::vector<std::string>& warnings);

// The objects of the current drawing `drawing` that `list` passes, in drawing order (model
// space in the file's order, then paper space). InputError when the host rejects the list's
// chain, with the module's message for the ERRNO.
std::vector<zv::host::ObjectIndex> selectWithList(const zv::host::Drawing& drawing,
                                                  const CFilter& list, const std::string& path);

// An upper-case hexadecimal handle.
std::string handleText(uint64_t handle);

// {"handle", "type", "layer", "space"} of one object.
std::string objectJson(const zv::host::Drawing& drawing, zv::host::ObjectIndex index);

// The text of the module's message for a chain the host rejected with `errnoValue`.
std::string rejectionText(int errnoValue);

}  // namespace zvfilter
