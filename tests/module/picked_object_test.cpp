// Add Selected Object through the running command: the dialog hides, the user picks an object
// at the host's prompt, and the object's properties come back as rows of the list.
#include "host/host.h"
#include "module_fixture.h"

namespace module_test {
namespace {

using zv::test::integer;
using zv::test::pt;
using zv::test::real;
using zv::test::text;
using Rows = std::vector<std::string>;

class PickedObjectTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        zv::test::DrawingBuilder b;
        b.layer("WALLS", 3);
        b.linetype("DASHED");
        b.entity("LINE", {text(8, "WALLS"), pt(10, 0, 0), pt(11, 10, 0)}, zv::test::Space::kModel,
                 0x1A1);
        b.entity("LINE",
                 {text(8, "WALLS"), text(6, "DASHED"), integer(62, 1), pt(10, 0, 5), pt(11, 10, 5),
                  real(39, 2)},
                 zv::test::Space::kModel, 0x1A2);
        // Many drawings put the colour between layer and linetype.
        b.entity("LINE",
                 {text(8, "WALLS"), integer(62, 5), text(6, "DASHED"), pt(10, 0, 8), pt(11, 10, 8)},
                 zv::test::Space::kModel, 0x1A3);
        b.entity("MTEXT",
                 {text(8, "0"), pt(10, 1, 2), real(40, 2.5), text(1, "hello"), text(7, "Standard"),
                  real(50, 30)},
                 zv::test::Space::kModel, 0x1B1);
        b.entity("LWPOLYLINE",
                 {text(8, "WALLS"), integer(90, 2), real(38, 4), real(39, 1), pt(10, 0, 0),
                  pt(10, 5, 5), pt(210, 0, 0, 1)},
                 zv::test::Space::kModel, 0x1B2);
        b.entity("MLINE", {text(8, "0"), text(2, "STANDARD"), pt(10, 0, 0), pt(210, 0, 0, 1)},
                 zv::test::Space::kModel, 0x1B3);
        b.entity("VIEWPORT",
                 {text(8, "0"), pt(10, 5, 5), real(40, 10), real(41, 8), integer(69, 2)},
                 zv::test::Space::kPaper, 0x1B4);
        b.entity("WIPEOUT", {text(8, "0"), pt(10, 50, 50)}, zv::test::Space::kModel, 0x1B5);
        ASSERT_NE(open(b), nullptr);
    }
};

// The rows a picked line on WALLS with everything by layer gives.
const Rows kLineRows = {
    "Object Type|=|Line",
    "Layer|=|WALLS",
    "Linetype|=|ByLayer",
    "Line Start Point|X  =|0.000000       Y  =  0.000000       Z  =  0.000000",
    "Line End Point|X  =|10.000000       Y  =  0.000000       Z  =  0.000000",
    "Color|=|ByLayer",
};

Rows withBlankRow(Rows rows) {
    rows.push_back("||");
    return rows;
}

TEST_F(PickedObjectTest, APickedObjectBecomesItsTypeAndTheCatalogsPropertiesInOrder) {
    struct Case {
        const char* handle;
        Rows rows;
    };
    const Case cases[] = {
        {"1A1", kLineRows},
        // An explicit linetype right after the layer suppresses the by-layer one; colour and
        // thickness come as the object has them.
        {"1A2",
         {"Object Type|=|Line", "Layer|=|WALLS", "Linetype|=|DASHED", "Color|=|Red",
          "Line Start Point|X  =|0.000000       Y  =  5.000000       Z  =  0.000000",
          "Line End Point|X  =|10.000000       Y  =  5.000000       Z  =  0.000000",
          "Thickness|=|2.000000"}},
        // An explicit linetype after the colour suppresses the by-layer one as well.
        {"1A3",
         {"Object Type|=|Line", "Layer|=|WALLS", "Color|=|Blue", "Linetype|=|DASHED",
          "Line Start Point|X  =|0.000000       Y  =  8.000000       Z  =  0.000000",
          "Line End Point|X  =|10.000000       Y  =  8.000000       Z  =  0.000000"}},
        // A multi-line text is a "*TEXT" object.
        {"1B1",
         {"Object Type|=|Text", "Layer|=|0", "Linetype|=|ByLayer",
          "Text Position|X  =|1.000000       Y  =  2.000000       Z  =  0.000000",
          "Text Height|=|2.500000", "Text Value|=|hello", "Text Style|=|Standard",
          "Text Rotation|=|30.000000", "Color|=|ByLayer"}},
        // A lightweight polyline: no vertex and no extrusion conditions.
        {"1B2",
         {"Object Type|=|Polyline", "Layer|=|WALLS", "Linetype|=|ByLayer", "Elevation|=|4.000000",
          "Thickness|=|1.000000", "Color|=|ByLayer"}},
        // A multiline: its style name, no linetype although it is by layer.
        {"1B3",
         {"Object Type|=|Multiline", "Layer|=|0", "Multiline Style|=|STANDARD",
          "Normal Vector|X  =|0.000000       Y  =  0.000000       Z  =  1.000000",
          "Color|=|ByLayer"}},
        // A viewport: its centre, no linetype and no linetype scale.
        {"1B4",
         {"Object Type|=|Viewport", "Layer|=|0",
          "Viewport Center|X  =|5.000000       Y  =  5.000000       Z  =  0.000000",
          "Color|=|ByLayer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        runFilter({"click 1013", c.handle, "cancel"});
        EXPECT_EQ(m_backend.endings.back(), withBlankRow(c.rows));
    }
    // Cancel kept nothing of it.
    runFilter({"cancel"});
    EXPECT_EQ(m_backend.openings.back().rows, (Rows{"||"}));
}

TEST_F(PickedObjectTest, ASecondLineAddsItsPropertiesButNoSecondType) {
    runFilter({"click 1013", "1A1", "click 1013", "1A1", "cancel"});
    Rows expected = kLineRows;
    expected.insert(expected.end(), kLineRows.begin() + 1, kLineRows.end());
    EXPECT_EQ(m_backend.endings.back(), withBlankRow(expected));
}

TEST_F(PickedObjectTest, AnUnsupportedObjectAsksAgainAndEscapeReturnsWithoutItems) {
    runFilter({"click 1013", "1B5", "^C", "cancel"});
    const std::string t = out();
    EXPECT_EQ(occurrences(t, res(80)), 1) << t;
    EXPECT_EQ(occurrences(t, "Select object:"), 2) << t;
    EXPECT_EQ(m_backend.endings.back(), (Rows{"||"}));

    // After an unsupported object a supported one is taken.
    runFilter({"click 1013", "1B5", "1A1", "cancel"});
    EXPECT_EQ(m_backend.endings.back(), withBlankRow(kLineRows));
}

TEST_F(PickedObjectTest, WithRowTwoOfFiveSelectedTheItemsFollowIt) {
    std::vector<std::string> lines;
    for (const char* layer : {"A", "B", "C", "D", "E"}) {
        lines.insert(lines.end(), {"select 1017 -", "choose 1003 Layer",
                                   std::string("type 1005 ") + layer, "click 1012"});
    }
    lines.insert(lines.end(), {"select 1017 2", "click 1013", "1A1", "cancel"});
    runFilter(lines);
    Rows expected = {"Layer|=|A", "Layer|=|B", "Layer|=|C"};
    expected.insert(expected.end(), kLineRows.begin(), kLineRows.end());
    expected.insert(expected.end(), {"Layer|=|D", "Layer|=|E"});
    EXPECT_EQ(m_backend.endings.back(), withBlankRow(expected));
}

TEST_F(PickedObjectTest, APickedLineWithTheColourBeforeItsLinetypeSelectsItself) {
    runFilter({"click 1013", "1A3", "click 1022", "ALL", ""});
    EXPECT_EQ(pickfirstHandles(), (Rows{"1A3"}));
}

TEST_F(PickedObjectTest, APickedLineAppliedSelectsTheObjectsLikeIt) {
    // 1A2 differs in linetype, colour and position; the paper-space viewport and the others
    // are of other types.
    runFilter({"click 1013", "1A1", "click 1022", "ALL", ""});
    EXPECT_EQ(pickfirstHandles(), (Rows{"1A1"}));
    // The picked items are the drawing's working list now.
    runFilter({"cancel"});
    EXPECT_EQ(m_backend.openings.back().rows, withBlankRow(kLineRows));
}

}  // namespace
}  // namespace module_test
