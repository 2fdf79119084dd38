// The small drawing the selection tests run on, and filter chains written as tables.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/drawing.h"
#include "host/resbuf.h"
#include "host/selection/filter_program.h"

namespace zv::test::selection {

// Handles of the fixture's objects. Every entity is in model space unless noted.
enum Handle : uint64_t {
    kLineWalls = 0x100,     // LINE on WALLS, colour 1, (0,0)-(10,0)
    kLineA2 = 0x101,        // LINE on A2, colour 3, linetype DASHED, (0,5)-(10,5)
    kArcA10 = 0x102,        // ARC on A10, colour 1, centre (5,5), radius 2
    kCircleWalls = 0x103,   // CIRCLE on WALLS, centre (2,3), radius 2.5, thickness 1.5
    kCircleXref = 0x104,    // CIRCLE on X|WALL, centre (20,20), radius 1, extended data MYAPP
    kText = 0x105,          // TEXT on 0 at (1,1), height 0.5, "Room 101", style STANDARD, 40 %
    kMText = 0x106,         // MTEXT on A2 at (3,4), "Hall", style NOTES, material Steel, OTHERAPP
    kLwPolyline = 0x107,    // LWPOLYLINE on WALLS, (0,0) (4,0) (4,4) closed, extrusion (0,0,-1),
                            // linetype scale 2, elevation 1
    kPolyline = 0x108,      // POLYLINE on 0 at (0,0), transparency by block
    kInsert = 0x109,        // INSERT of DOOR on A10 at (7,7), rotation 45, explicit BYLAYER
                            // linetype and colour 256, extended data MYAPP and OTHERAPP
    kPointPaper = 0x10A,    // POINT on 0 in paper space at (1,2,3), colour 0
    kDimension = 0x10B,     // DIMENSION on A2, style ISO-25, at (8,8)
    kErasedCircle = 0x10C,  // erased CIRCLE on WALLS, radius 3: never selected
    kEllipse = 0x10D,       // ELLIPSE on A10 at (30,30)
    kRegion = 0x10E,        // REGION on 0, no point at all
};
// Also in the fixture: a CIRCLE on WALLS inside block DOOR (never selected by "_X"), the
// materials ByLayer and Steel, the applications MYAPP and OTHERAPP.
uint64_t materialHandle(const zv::host::Drawing& d, std::u16string_view name);

// Every entity "_X" sees, in drawing order (model space, then paper space).
std::vector<uint64_t> allSelectable();
// allSelectable() without `except`.
std::vector<uint64_t> allBut(std::initializer_list<uint64_t> except);

std::unique_ptr<zv::host::Drawing> makeFixture();

// One record of a filter chain, written as a value.
struct Rec {
    int16_t code = 0;
    enum Kind { kText, kReal, kPoint, kShort, kLong, kName } kind = kText;
    std::u16string text;
    double v[3] = {0, 0, 0};
    int64_t integer = 0;  // kShort, kLong; kName: the handle of the object named
};
Rec S(int code, std::u16string_view text);  // a text group
Rec Op(std::u16string_view text);           // a -4 operator record
Rec D(int code, double value);
Rec P(int code, double x, double y, double z);
Rec I(int code, int16_t value);
Rec L(int code, int32_t value);
Rec N(int code, uint64_t handle);  // an entity name: the object of this handle

// A chain built from records; the records and their texts live as long as the object. Entity
// names are the host's: (the drawing's serial, object index + 1).
class Chain {
public:
    Chain(const std::vector<Rec>& recs, const zv::host::Drawing& drawing);
    const resbuf* head() const { return m_records.empty() ? nullptr : &m_records.front(); }

private:
    std::deque<resbuf> m_records;
    std::deque<std::u16string> m_texts;
};

// The host's reading of entity names for `drawing`: (its serial, object index + 1) names that
// object, anything else no object. The drawing must outlive the resolver.
zv::host::selection::EntityNameResolver nameResolver(const zv::host::Drawing& drawing);

// Handles of objects, in the given order.
std::vector<uint64_t> handlesOf(const zv::host::Drawing& d,
                                const std::vector<zv::host::ObjectIndex>& objects);

}  // namespace zv::test::selection
