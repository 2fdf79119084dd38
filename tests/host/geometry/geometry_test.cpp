// Plan-view extents of objects read from a real drawing.
#include <gtest/gtest.h>

#include <string>

#include "host/dxf/reader.h"
#include "host/geometry/geometry.h"

using zv::host::Drawing;
using zv::host::kNoObject;
using zv::host::dxf::ReadError;
using zv::host::dxf::readDxfFile;
using zv::host::geometry::Geometry;

// An old-style polyline's extents are those of its vertices (0,10) (4,10) (4,12) (0,12), not
// its base point, so window selection and picking see where it is drawn.
TEST(Extents, OldStylePolylineSpansItsVertices) {
    ReadError error;
    auto drawing = readDxfFile(std::string(ZV_SAMPLES_DIR) + "/sample.dxf", error);
    ASSERT_NE(drawing, nullptr) << error.text();
    auto polyline = drawing->findByHandle(0x97);
    ASSERT_NE(polyline, kNoObject);
    ASSERT_EQ(drawing->typeName(polyline), u"POLYLINE");
    auto box = Geometry(*drawing).extents(polyline);
    ASSERT_TRUE(box.has_value());
    EXPECT_DOUBLE_EQ(box->minX, 0);
    EXPECT_DOUBLE_EQ(box->minY, 10);
    EXPECT_DOUBLE_EQ(box->maxX, 4);
    EXPECT_DOUBLE_EQ(box->maxY, 12);
}
