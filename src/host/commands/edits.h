// Changes to a drawing's objects that the host's editing commands and the batch tool share:
// erasing with sub-entities and owned objects, the common properties, one DXF group. Each
// works through the drawing's editing calls, so it is part of whatever undo step is open.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/drawing.h"

namespace zv::host::commands {

// Erases the objects with what belongs to them: a polyline's vertices, a block reference's
// attributes, the end marker, and objects they own (an extension dictionary and what it
// holds). Returns the number of the given objects erased (those not erased already).
size_t eraseObjects(Drawing& drawing, std::span<const ObjectIndex> objects);

// The common properties SETPROP and `zvfilter edit --set` change.
enum class Property { kLayer, kColor, kLinetype, kLtScale, kLineweight, kThickness, kTransparency };

// The property a word names (any letter case: "Layer", "color", "colour", "LTScale",
// "LWeight"/"lineweight", ...), or nullopt.
std::optional<Property> propertyNamed(std::u16string_view word);
// The words of a property as the prompt shows them.
const char16_t* propertyWord(Property property);

// A property change checked against the drawing: the groups to set and those to take away.
struct PropertyChange {
    Property property;
    std::vector<GroupValue> set;  // groups given these values (added where missing)
    std::vector<int> remove;      // groups taken away (a true colour for an index colour)
    ZvString newLayer;            // kLayer: a layer to create first (empty: it exists)
};

// Reads `value` for `property` in `drawing`. nullopt with `error` set when the value is not
// valid for the property or the drawing's format cannot hold it (a true colour or a
// transparency before the 2004 format, a lineweight before 2000), or when a linetype is not
// defined. A layer the drawing lacks is accepted: applying the change creates it.
std::optional<PropertyChange> parsePropertyValue(const Drawing& drawing, Property property,
                                                 std::u16string_view value, std::string& error);

// Applies `change` to the objects (entities); objects that cannot have the property (a
// thickness on a text of many lines) are left alone. Creates a missing layer (colour 7,
// linetype CONTINUOUS) first. Returns the number of objects changed.
size_t applyPropertyChange(Drawing& drawing, std::span<const ObjectIndex> objects,
                           const PropertyChange& change);

// One DXF group set to one value on the objects that carry it.
struct GroupChange {
    GroupValue value;
};
// Checks the group code: nullopt with `error` set for a code the host will not change (the
// type 0, handles 5 and 105, the layer 8 (SETPROP makes layers), 66 and other codes of
// sub-entity structure, subclass markers 100, 102 groups, references and extended data).
std::optional<int> checkGroupCode(std::u16string_view code, std::string& error);
// Reads `value` as the group's type (a real, an integer of the group's range, a point
// "x,y[,z]", a text). nullopt with `error` set when it does not fit.
std::optional<GroupChange> parseGroupValue(int code, std::u16string_view value, std::string& error);

struct GroupResult {
    size_t changed = 0;  // objects that carry the group and took the value
    size_t lacking = 0;  // objects without the group
    size_t refused = 0;  // objects where the group counts sub-entries (a polyline's 90)
};
// Sets every occurrence of the group among each object's own groups.
GroupResult applyGroupChange(Drawing& drawing, std::span<const ObjectIndex> objects,
                             const GroupChange& change);

}  // namespace zv::host::commands
