// Distances typed into the dialog are read in the current drawing's linear units: feet and
// inches in a drawing with architectural units, and refused there in a decimal drawing.
#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "host/api.h"
#include "platform/dialog_model.h"
#include "support/drawing_builder.h"

using namespace dialogs_test;
using namespace filter_dialog_ids;
using namespace zv::dlg;

namespace {

class DistanceUnitsTest : public DialogTest {
protected:
    // Makes a drawing of the given linear units the current one.
    void openDrawingInUnits(int lunits) {
        zv::test::DrawingBuilder b;
        b.units(lunits, 4);
        ASSERT_NE(open(b, "units.dxf"), nullptr);
    }
};

struct DistanceCase {
    int lunits;
    const char* kind;
    const char* x;
    const char* y;
    const char* z;
    bool taken;
    double values[3];  // when taken: the item's value, one axis or three
};

TEST_F(DistanceUnitsTest, DistancesAreReadInTheDrawingsUnits) {
    const DistanceCase cases[] = {
        {kZvUnitsArchitectural, "Circle Radius", "1'-6\"", "", "", true, {18}},
        {kZvUnitsArchitectural, "Circle Radius", "2' 3 1/2", "", "", true, {27.5}},
        {kZvUnitsArchitectural, "Elevation", "3/4\"", "", "", true, {0.75}},
        {kZvUnitsArchitectural, "Circle Center", "2'", "1'-3-1/2\"", "-6\"", true, {24, 15.5, -6}},
        {kZvUnitsArchitectural, "Circle Radius", "12.5", "", "", true, {12.5}},
        {kZvUnitsArchitectural, "Circle Radius", "1'-x\"", "", "", false, {}},
        {kZvUnitsEngineering, "Circle Radius", "1'-6.5\"", "", "", true, {18.5}},
        {kZvUnitsEngineering, "Circle Radius", "1'-3 1/2\"", "", "", false, {}},
        {kZvUnitsDecimal, "Circle Radius", "1'-6\"", "", "", false, {}},
        {kZvUnitsDecimal, "Circle Radius", "3/4", "", "", false, {}},
    };
    for (const DistanceCase& c : cases) {
        openDrawingInUnits(c.lunits);
        CFilterDialog dialog;
        loadSet(dialog);
        const std::string label = std::string(c.kind) + " " + c.x + " " + c.y + " " + c.z +
                                  " in units " + std::to_string(c.lunits);
        run(dialog, [&](CFilterDialog& d) {
            chooseKind(d, c.kind);
            const int edits[3] = {kXValue, kYValue, kZValue};
            const char* texts[3] = {c.x, c.y, c.z};
            for (int k = 0; k < 3; ++k)
                if (enabled(d, edits[k])) type(d, edits[k], texts[k]);
            click(d, kAdd);
            const CFilter& list = d.m_namedFilters.GetCurrentList();
            if (!c.taken) {
                EXPECT_EQ(list.itemCount(), 0) << label;
                EXPECT_NE(text(d, kStatus), res(120)) << label;
                return;
            }
            // The item is the last one (an object type may have come along before it).
            ASSERT_GE(list.itemCount(), 1) << label;
            const CFilterItem& item = list.itemAt(list.itemCount() - 1);
            if (item.m_value.restype == 10) {
                for (int k = 0; k < 3; ++k)
                    EXPECT_DOUBLE_EQ(item.m_value.resval.rpoint[k], c.values[k]) << label;
            } else {
                EXPECT_DOUBLE_EQ(item.m_value.resval.rreal, c.values[0]) << label;
            }
        });
    }
}

}  // namespace
