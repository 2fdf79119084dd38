// The selection tests' fixture drawing and chain tables.
#include "fixture.h"

#include <algorithm>

#include "support/drawing_builder.h"

namespace zv::test::selection {

using zv::host::Drawing;
using zv::host::ObjectIndex;

// The list is written out by hand, so an entity added to makeFixture has to be added here as well.
// kPointPaper stands last although makeFixture adds it before kDimension, because paper space
// follows model space.
std::vector<uint64_t> allSelectable() {
    return {kLineWalls,  kLineA2,   kArcA10, kCircleWalls, kCircleXref, kText,   kMText,
            kLwPolyline, kPolyline, kInsert, kDimension,   kEllipse,    kRegion, kPointPaper};
}

// A handle in `except` that allSelectable() does not hold is ignored without a failure; the rest
// keep their order.
std::vector<uint64_t> allBut(std::initializer_list<uint64_t> except) {
    std::vector<uint64_t> out;
    for (uint64_t h : allSelectable())
        if (std::find(except.begin(), except.end(), h) == except.end()) out.push_back(h);
    return out;
}

// The first entry with the name wins; 0 means that none has it.
uint64_t materialHandle(const Drawing& d, std::u16string_view name) {
    for (const Drawing::DictEntry& e : d.materials())
        if (e.name == name) return d.object(e.object).handle;
    return 0;
}

std::unique_ptr<Drawing> makeFixture() {
    DrawingBuilder b;
    b.layer("A2", 3);
    b.layer("A10", 5);
    b.layer("WALLS", 1);
    b.layer("X|WALL", 2);
    b.linetype("DASHED");
    b.textStyle("NOTES");
    b.dimStyle("ISO-25");
    b.regApp("MYAPP");
    b.regApp("OTHERAPP");
    b.material("ByLayer");
    ObjectIndex steel = b.material("Steel");
    // The builder chooses this handle, so it is read back for the MTEXT's group 347, which refers
    // to the material by handle, not by index.
    const uint64_t steelHandle = b.drawing().object(steel).handle;
    ObjectIndex door = b.block("DOOR");
    b.inBlock(door, "CIRCLE", {text(8, "WALLS"), pt(10, 0, 0), real(40, 3)});

    b.entity("LINE", {text(8, "WALLS"), integer(62, 1), pt(10, 0, 0), pt(11, 10, 0)}, Space::kModel,
             kLineWalls);
    b.entity("LINE",
             {text(8, "A2"), text(6, "DASHED"), integer(62, 3), pt(10, 0, 5), pt(11, 10, 5)},
             Space::kModel, kLineA2);
    b.entity("ARC",
             {text(8, "A10"), integer(62, 1), pt(10, 5, 5), real(40, 2), real(50, 0), real(51, 90)},
             Space::kModel, kArcA10);
    b.entity("CIRCLE", {text(8, "WALLS"), real(39, 1.5), pt(10, 2, 3), real(40, 2.5)},
             Space::kModel, kCircleWalls);
    b.entity(
        "CIRCLE",
        {text(8, "X|WALL"), pt(10, 20, 20), real(40, 1), text(1001, "MYAPP"), text(1000, "tag")},
        Space::kModel, kCircleXref);
    // The low byte of group 440 is the opacity: 0x99 is 153, and 153 / 255 = 0.6, which leaves 40
    // % transparency.
    b.entity("TEXT",
             {text(8, "0"), integer(440, 0x02000099), pt(10, 1, 1), real(40, 0.5),
              text(1, "Room 101"), text(7, "STANDARD")},
             Space::kModel, kText);
    b.entity("MTEXT",
             {text(8, "A2"), ref(347, steelHandle), pt(10, 3, 4), text(1, "Hall"), text(7, "NOTES"),
              text(1001, "OTHERAPP"), integer(1070, 5)},
             Space::kModel, kMText);
    // Group 90 has to equal the number of group 10 points, here 3. The extrusion mirrors x, so the
    // corner (4,4) is drawn at (-4,4).
    b.entity("LWPOLYLINE",
             {text(8, "WALLS"), real(48, 2.0), integer(90, 3), integer(70, 1), real(38, 1.0),
              pt(10, 0, 0), pt(10, 4, 0), pt(10, 4, 4), pt(210, 0, 0, -1)},
             Space::kModel, kLwPolyline);
    b.entity("POLYLINE", {text(8, "0"), integer(440, 0x01000000), integer(66, 1), pt(10, 0, 0)},
             Space::kModel, kPolyline);
    b.entity("INSERT",
             {text(8, "A10"), text(6, "BYLAYER"), integer(62, 256), text(2, "DOOR"), pt(10, 7, 7),
              real(50, 45), text(1001, "MYAPP"), text(1000, "a"), text(1001, "OTHERAPP"),
              text(1000, "b")},
             Space::kModel, kInsert);
    b.entity("POINT", {text(8, "0"), integer(62, 0), pt(10, 1, 2, 3)}, Space::kPaper, kPointPaper);
    b.entity("DIMENSION", {text(8, "A2"), text(3, "ISO-25"), pt(10, 8, 8)}, Space::kModel,
             kDimension);
    // Layer, type and radius would pass a filter for circles on WALLS with radius >= 2.5, so only
    // the erasure keeps this one out of the result.
    ObjectIndex erased = b.entity("CIRCLE", {text(8, "WALLS"), pt(10, 9, 9), real(40, 3)},
                                  Space::kModel, kErasedCircle);
    b.erase(erased);
    b.entity("ELLIPSE", {text(8, "A10"), pt(10, 30, 30), pt(11, 2, 0), real(40, 0.5)},
             Space::kModel, kEllipse);
    // This has to stay the last entity added to model space: the prompt test that answers L
    // expects it.
    b.entity("REGION", {text(8, "0"), integer(70, 1)}, Space::kModel, kRegion);
    return b.take();
}

Rec S(int code, std::u16string_view text) {
    Rec r;
    r.code = static_cast<int16_t>(code);
    r.kind = Rec::kText;
    r.text = std::u16string(text);
    return r;
}
Rec Op(std::u16string_view text) { return S(-4, text); }
Rec D(int code, double value) {
    Rec r;
    r.code = static_cast<int16_t>(code);
    r.kind = Rec::kReal;
    r.v[0] = value;
    return r;
}
Rec P(int code, double x, double y, double z) {
    Rec r;
    r.code = static_cast<int16_t>(code);
    r.kind = Rec::kPoint;
    r.v[0] = x;
    r.v[1] = y;
    r.v[2] = z;
    return r;
}
// The kind follows from the helper called, not from the group code, so a test can pair a code with
// a value it does not accept.
Rec I(int code, int16_t value) {
    Rec r;
    r.code = static_cast<int16_t>(code);
    r.kind = Rec::kShort;
    r.integer = value;
    return r;
}
Rec L(int code, int32_t value) {
    Rec r;
    r.code = static_cast<int16_t>(code);
    r.kind = Rec::kLong;
    r.integer = value;
    return r;
}
// Only the handle is kept here; Chain looks the object up, so a table of records can be written
// without a drawing.
Rec N(int code, uint64_t handle) {
    Rec r;
    r.code = static_cast<int16_t>(code);
    r.kind = Rec::kName;
    r.integer = static_cast<int64_t>(handle);
    return r;
}

// Records and texts go into deques because appending to a deque leaves its elements where they
// are. In a vector, growth would move them and break the pointers in rstring.
Chain::Chain(const std::vector<Rec>& recs, const Drawing& drawing) {
    for (const Rec& r : recs) {
        resbuf& rb = m_records.emplace_back();
        rb = resbuf{};
        rb.restype = r.code;
        switch (r.kind) {
            case Rec::kText:
                m_texts.push_back(r.text);
                // Points into the chain's own copy, since `recs` may be a temporary that is gone
                // before the chain is read.
                rb.resval.rstring = m_texts.back().data();
                break;
            case Rec::kReal:
                rb.resval.rreal = r.v[0];
                break;
            case Rec::kPoint:
                for (int k = 0; k < 3; ++k) rb.resval.rpoint[k] = r.v[k];
                break;
            case Rec::kShort:
                rb.resval.rint = static_cast<int16_t>(r.integer);
                break;
            case Rec::kLong:
                rb.resval.rlong = static_cast<int32_t>(r.integer);
                break;
            case Rec::kName: {
                ObjectIndex i = drawing.findByHandle(static_cast<uint64_t>(r.integer));
                rb.resval.rlname[0] = static_cast<int64_t>(drawing.serial());
                // The 1 added keeps 0 free for a handle the drawing does not know: index 0 is
                // written as 1, and nameResolver takes the 1 off again.
                rb.resval.rlname[1] = i == zv::host::kNoObject ? 0 : static_cast<int64_t>(i) + 1;
                break;
            }
        }
    }
    // Writing the bound as k + 1 < size keeps an empty chain from wrapping below zero. Of three
    // records the first two are linked, and the last keeps the null rbnext that ends the chain.
    for (size_t k = 0; k + 1 < m_records.size(); ++k) m_records[k].rbnext = &m_records[k + 1];
}

std::vector<uint64_t> handlesOf(const Drawing& d, const std::vector<ObjectIndex>& objects) {
    std::vector<uint64_t> out;
    for (ObjectIndex i : objects) out.push_back(d.object(i).handle);
    return out;
}

zv::host::selection::EntityNameResolver nameResolver(const zv::host::Drawing& drawing) {
    const zv::host::Drawing* d = &drawing;
    return [d](const int64_t name[2]) -> zv::host::ObjectIndex {
        // The serial turns away names from another drawing. Testing for < 1 first keeps negative
        // values out of the unsigned comparison; with 20 objects, 1 to 20 pass and give indexes 0
        // to 19.
        if (name[0] != static_cast<int64_t>(d->serial()) || name[1] < 1 ||
            static_cast<size_t>(name[1]) > d->objectCount())
            return zv::host::kNoObject;
        return static_cast<zv::host::ObjectIndex>(name[1] - 1);
    };
}

}  // namespace zv::test::selection
