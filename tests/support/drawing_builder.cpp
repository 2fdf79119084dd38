// Test drawings in a few lines.
#include "support/drawing_builder.h"

#include <stdexcept>

#include "platform/types.h"

namespace zv::test {

using zv::host::TableKind;

// Builds drawings in memory for tests by turning short calls into lists of group values and adding
// them to one owned drawing. Table records go in through addTableRecord and entities through
// addObject, and the ObjectIndex that comes back is how later calls such as erase and inBlock
// refer to them. Fill the drawing first and hand it over with take last: the other members use the
// drawing pointer unchecked, so they must not be called after that.
GroupValue text(int code, std::string_view utf8) { return GroupValue::str(code, fromUtf8(utf8)); }
GroupValue real(int code, double value) { return GroupValue::real_(code, value); }
GroupValue pt(int code, double x, double y, double z) { return GroupValue::pt(code, x, y, z); }
GroupValue integer(int code, int64_t value) { return GroupValue::int_(code, value); }
GroupValue ref(int code, uint64_t handle) { return GroupValue::ref(code, handle); }

DrawingBuilder::DrawingBuilder() : DrawingBuilder(true) {}

DrawingBuilder DrawingBuilder::empty() { return DrawingBuilder(false); }

DrawingBuilder::DrawingBuilder(bool standard) : m_drawing(std::make_unique<zv::host::Drawing>()) {
    // empty() passes false and stops here with a drawing but no records, while the public
    // constructor delegates with true. Layer "0" below names CONTINUOUS in its group 6, and that
    // linetype is already in the table by then.
    if (!standard) return;
    linetype("BYBLOCK");
    linetype("BYLAYER");
    linetype("CONTINUOUS", "Solid line");
    layer("0");
    textStyle("Standard");
    dimStyle("Standard");
    regApp("HOSTAPP");
    block("*Model_Space");
    block("*Paper_Space");
}

ObjectIndex DrawingBuilder::layer(std::string_view name, int color, std::string_view linetype,
                                  std::initializer_list<GroupValue> extra) {
    // A vector rather than an array, because the number of extra groups varies. layer("WALLS", 1)
    // gives 100, 2 = WALLS, 70 = 0, 62 = 1 and 6 = CONTINUOUS in that order. An extra group whose
    // code is already used is appended as a second one, not merged.
    std::vector<GroupValue> g{GroupValue::str(100, u"AcDbSymbolTableRecord"),
                              GroupValue::str(2, fromUtf8(name)), integer(70, 0),
                              integer(62, color), GroupValue::str(6, fromUtf8(linetype))};
    g.insert(g.end(), extra.begin(), extra.end());
    return m_drawing->addTableRecord(TableKind::kLayer, g);
}

ObjectIndex DrawingBuilder::linetype(std::string_view name, std::string_view description) {
    // In DXF, group 73 counts the dash elements and 40 is the pattern length, so with both at 0 a
    // linetype made here is an unbroken line whatever its name.
    GroupValue g[] = {GroupValue::str(2, fromUtf8(name)),
                      integer(70, 0),
                      GroupValue::str(3, fromUtf8(description)),
                      integer(72, 65),
                      integer(73, 0),
                      real(40, 0.0)};
    return m_drawing->addTableRecord(TableKind::kLinetype, g);
}

ObjectIndex DrawingBuilder::textStyle(std::string_view name, std::string_view font) {
    GroupValue g[] = {GroupValue::str(2, fromUtf8(name)), integer(70, 0), real(40, 0.0),
                      real(41, 1.0), GroupValue::str(3, fromUtf8(font))};
    return m_drawing->addTableRecord(TableKind::kTextStyle, g);
}

ObjectIndex DrawingBuilder::dimStyle(std::string_view name) {
    GroupValue g[] = {GroupValue::str(2, fromUtf8(name)), integer(70, 0)};
    return m_drawing->addTableRecord(TableKind::kDimStyle, g);
}

ObjectIndex DrawingBuilder::regApp(std::string_view name) {
    GroupValue g[] = {GroupValue::str(2, fromUtf8(name)), integer(70, 0)};
    return m_drawing->addTableRecord(TableKind::kRegApp, g);
}

ObjectIndex DrawingBuilder::block(std::string_view name) {
    GroupValue g[] = {GroupValue::str(2, fromUtf8(name))};
    ObjectIndex record = m_drawing->addTableRecord(TableKind::kBlock, g);
    GroupValue b[] = {GroupValue::str(8, u"0"), GroupValue::str(2, fromUtf8(name)), integer(70, 0),
                      pt(10, 0, 0, 0)};
    // The record has to exist before this step, because its index becomes the owner of the BLOCK
    // entity. The caller gets the record's index, not the entity's, since inBlock expects the
    // record.
    ObjectIndex begin = m_drawing->addObject(u"BLOCK", Space::kBlock, b);
    m_drawing->setOwner(begin, record);
    return record;
}

ObjectIndex DrawingBuilder::material(std::string_view name) {
    return m_drawing->addMaterial(fromUtf8(name));
}

void DrawingBuilder::erase(ObjectIndex object) { m_drawing->setErased(object, true); }

ObjectIndex DrawingBuilder::entity(std::string_view type, std::initializer_list<GroupValue> groups,
                                   Space space, uint64_t handle) {
    return m_drawing->addObject(fromUtf8(type), space,
                                std::span<const GroupValue>(groups.begin(), groups.size()), handle);
}

ObjectIndex DrawingBuilder::entity(std::string_view type, const std::vector<GroupValue>& groups,
                                   Space space, uint64_t handle) {
    return m_drawing->addObject(fromUtf8(type), space, groups, handle);
}

ObjectIndex DrawingBuilder::inBlock(ObjectIndex blockRecord, std::string_view type,
                                    std::initializer_list<GroupValue> groups) {
    ObjectIndex i = m_drawing->addObject(
        fromUtf8(type), Space::kBlock, std::span<const GroupValue>(groups.begin(), groups.size()));
    m_drawing->setOwner(i, blockRecord);
    return i;
}

ObjectIndex DrawingBuilder::line(Point3 from, Point3 to, std::string_view layer) {
    // The member function text hides the free one inside this class, so the group maker needs its
    // qualified name here.
    return entity("LINE", {zv::test::text(8, layer), pt(10, from.x, from.y, from.z),
                           pt(11, to.x, to.y, to.z)});
}

ObjectIndex DrawingBuilder::circle(Point3 centre, double radius, std::string_view layer) {
    return entity("CIRCLE", {zv::test::text(8, layer), pt(10, centre.x, centre.y, centre.z),
                             real(40, radius)});
}

ObjectIndex DrawingBuilder::text(Point3 at, double height, std::string_view value,
                                 std::string_view layer, std::string_view style) {
    std::vector<GroupValue> g{zv::test::text(8, layer), pt(10, at.x, at.y, at.z), real(40, height),
                              zv::test::text(1, value)};
    // An empty style leaves group 7 out altogether instead of storing an empty name.
    if (!style.empty()) g.push_back(zv::test::text(7, style));
    return entity("TEXT", g);
}

DrawingBuilder& DrawingBuilder::units(int lunits, int luprec) {
    // Both values are narrowed to 16 bits without a range check, so 70000 would be stored as 4464.
    m_drawing->header().lunits = static_cast<int16_t>(lunits);
    m_drawing->header().luprec = static_cast<int16_t>(luprec);
    return *this;
}

DrawingBuilder& DrawingBuilder::currentLayer(std::string_view name) {
    m_drawing->header().clayer = fromUtf8(name);
    return *this;
}

DrawingBuilder& DrawingBuilder::extents(Point3 min, Point3 max) {
    m_drawing->header().extMin = min;
    m_drawing->header().extMax = max;
    m_drawing->header().hasExtents = true;
    return *this;
}

std::unique_ptr<zv::host::Drawing> DrawingBuilder::take() {
    // Moving from the unique_ptr leaves it null, which is how a second call is recognised.
    if (!m_drawing) throw std::logic_error("DrawingBuilder::take: the drawing was taken already");
    return std::move(m_drawing);
}

}  // namespace zv::test
