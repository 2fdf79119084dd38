// Plan-view geometry of drawing objects for picking and window selection: extents and the
// distance from a point to an object, read from the object's groups.
#pragma once

#include <optional>

#include "host/drawing.h"

namespace zv::host::selection {

struct Box {
    double minX, minY, maxX, maxY;
};

// The object's extents in the XY plane; nullopt when it has no point to place it by.
std::optional<Box> objectExtents(const Drawing& drawing, ObjectIndex object);

// The distance in the XY plane from (x, y) to the object's outline (lines and polyline
// segments, circles and arcs by their curve, anything else by its points or, failing those,
// its extents); nullopt when it has no geometry.
std::optional<double> distanceToObject(const Drawing& drawing, ObjectIndex object, double x,
                                       double y);

// The extents of every entity of model and paper space that is not erased.
std::optional<Box> drawingExtents(const Drawing& drawing);

}  // namespace zv::host::selection
