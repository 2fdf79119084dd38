// A small builder for test drawings: layers, linetypes, styles, blocks, applications,
// materials and entities with any groups, in a few lines.
//
//   DrawingBuilder b;
//   b.layer("WALLS", 1);
//   ObjectIndex l = b.line({0, 0}, {10, 0}, "WALLS");
//   ObjectIndex c = b.entity("CIRCLE", {pt(10, 5, 5), real(40, 2.5), text(8, "0")});
//   auto doc = zv::host::openDrawing(b.take());
#pragma once

#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "host/drawing.h"

namespace zv::test {

using zv::host::GroupValue;
using zv::host::ObjectIndex;
using zv::host::Point3;
using zv::host::Space;

// Group values with ASCII or UTF-8 texts.
GroupValue text(int code, std::string_view utf8);
GroupValue real(int code, double value);
GroupValue pt(int code, double x, double y, double z = 0);
GroupValue integer(int code, int64_t value);  // its type from the group code
GroupValue ref(int code, uint64_t handle);

class DrawingBuilder {
public:
    // A drawing with layer "0" (colour 7, CONTINUOUS), the linetypes BYLAYER, BYBLOCK and
    // CONTINUOUS, text style "Standard", dimension style "Standard", application "HOSTAPP" and the
    // block records *Model_Space and *Paper_Space, as a real drawing has them.
    DrawingBuilder();
    // An empty drawing: no table records at all.
    static DrawingBuilder empty();

    // Table records; `extra` groups follow the standard ones. Each returns the record.
    ObjectIndex layer(std::string_view name, int color = 7,
                      std::string_view linetype = "CONTINUOUS",
                      std::initializer_list<GroupValue> extra = {});
    ObjectIndex linetype(std::string_view name, std::string_view description = "");
    ObjectIndex textStyle(std::string_view name, std::string_view font = "txt");
    ObjectIndex dimStyle(std::string_view name);
    ObjectIndex regApp(std::string_view name);
    // A block record and its BLOCK entity; entities added with `inBlock` belong to it.
    ObjectIndex block(std::string_view name);
    ObjectIndex material(std::string_view name);
    void erase(ObjectIndex object);

    // An entity of model space (or `space`) with its groups in record order (group 8 sets
    // the layer; without one the entity is on layer "0" and no group 8 is stored).
    ObjectIndex entity(std::string_view type, std::initializer_list<GroupValue> groups,
                       Space space = Space::kModel, uint64_t handle = 0);
    ObjectIndex entity(std::string_view type, const std::vector<GroupValue>& groups,
                       Space space = Space::kModel, uint64_t handle = 0);
    // An entity inside block `blockRecord` (from block()).
    ObjectIndex inBlock(ObjectIndex blockRecord, std::string_view type,
                        std::initializer_list<GroupValue> groups);

    // Common entities: groups 8, 10, 11 / 10, 40 / 10, 40, 1 (and 7 when a style is given).
    ObjectIndex line(Point3 from, Point3 to, std::string_view layer = "0");
    ObjectIndex circle(Point3 centre, double radius, std::string_view layer = "0");
    ObjectIndex text(Point3 at, double height, std::string_view value, std::string_view layer = "0",
                     std::string_view style = "");

    // Header values.
    DrawingBuilder& units(int lunits, int luprec);
    DrawingBuilder& currentLayer(std::string_view name);
    DrawingBuilder& extents(Point3 min, Point3 max);

    zv::host::Drawing& drawing() { return *m_drawing; }
    // Hands the drawing over; the builder is empty afterwards.
    std::unique_ptr<zv::host::Drawing> take();

private:
    explicit DrawingBuilder(bool standard);
    std::unique_ptr<zv::host::Drawing> m_drawing;
};

}  // namespace zv::test
