// The colour combo box reports the colour of the current drawing's current layer.
#include "host/ui/color_combo.h"

#include <gtest/gtest.h>

#include "host/host.h"
#include "support/host_fixture.h"

namespace {
// Opens one small drawing per case, with a single named layer, and checks the colour index
// reported for the layer the header calls current. The same combo box is asked first with no
// drawing and then for each case, so its answer has to follow whichever drawing is open at the
// time.
class ColorComboTest : public zv::test::HostFixture {};
}  // namespace

TEST_F(ColorComboTest, CurrentLayerColourWithoutAWindow) {
    struct Case {
        const char* name;
        int layerColor;  // 0: layer without a colour group
        const char* clayer;
        int expected;
    };
    const Case cases[] = {
        {"a layer in colour 3", 3, "WALLS", 3},
        {"a layer that is off keeps its colour", -5, "WALLS", 5},
        {"a current layer the drawing lacks", 3, "MISSING", kZvDefaultLayerColor},
    };
    CZvUiColorComboBox combo;
    EXPECT_EQ(combo.GetCurrentLayerColorIndex(), kZvDefaultLayerColor) << "no drawing";
    for (const Case& c : cases) {
        zv::test::DrawingBuilder b;
        b.layer("WALLS", c.layerColor);
        auto drawing = b.take();
        drawing->header().clayer = zv::u(c.clayer);
        zv::host::openDrawing(std::move(drawing));
        EXPECT_EQ(combo.GetCurrentLayerColorIndex(), c.expected) << c.name;
        // Leaves no document open, so the next case's drawing is the one being asked about.
        zv::host::closeAllDocuments();
    }
}
