// The text forms of filter items, byte for byte: the list view's three columns, the file text
// line, the texts of reals, colours and linetypes, and finding a row again by its label.
#include "model/item_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/catalog.h"
#include "model/filter.h"
#include "model/item_builders.h"
#include "model/resource_scope.h"
#include "platform/module.h"
#include "support/resource_fixture.h"

namespace {

using model_test::AxesItem;
using model_test::ColourItem;
using model_test::LayerItem;
using model_test::ObjectTypeItem;
using model_test::RealItem;
using model_test::RowItem;
using model_test::ScopedResourceModule;
using model_test::TextItem;
using model_test::Utf8;

// The tests' own labels are current (see labels/test_labels.cpp); the ledger ends where it began.
class TestLabels : public ::testing::Test {
protected:
    // Checks the texts made from filter items against literal expectations, and the way back from
    // a text line to its catalog row. Most tests run with a small label module made current by the
    // TestLabels fixture, so labels such as L38 are fixed and a missing or shared label can be
    // tried out. TextCases() supplies one table of items with their expected columns and file
    // line, and one test runs it through both GetItemColumns and FormatItemLine. The last fixture
    // switches to the product's resource module and checks that its labels exist, are distinct and
    // lead back to their rows.
    void SetUp() override {
        // Constructed before the strings are counted, so whatever this does to the ledger is in
        // the starting count.
        FilterOperatorTable resolve;
        m_strings = zv::host::ledgerCounts().strings;
        // A fatal failure in SetUp() makes the framework skip the test body, which could not get
        // its labels.
        ASSERT_TRUE(m_labels.loaded());
    }
    void TearDown() override { EXPECT_EQ(zv::host::ledgerCounts().strings, m_strings); }

    // Constructed with the fixture object, before SetUp(), and destroyed after TearDown(), so the
    // labels are there for the whole test.
    ScopedResourceModule m_labels{model_test::kTestLabels};
    long m_strings = 0;
};

std::string Printf(const char* format, double x) {
    // The longest text asked for is the largest negative double with "%f": a sign, 309 digits, the
    // point and 6 decimals make 317 characters, well within 512.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, x);
    return buffer;
}

TEST(RealText, SixDecimalsFixedPoint) {
    struct Case {
        double x;
        const char* text;
    };
    // The last decimal is rounded, not cut: 0.1234564 ends in 456 and 0.1234566 in 457. A negative
    // value that rounds to zero keeps its sign, and large values are written in full without an
    // exponent.
    const Case cases[] = {
        {1.0, "1.000000"},
        {2.5, "2.500000"},
        {0.0, "0.000000"},
        {-0.5, "-0.500000"},
        {123456.789, "123456.789000"},
        {0.1234564, "0.123456"},
        {0.1234566, "0.123457"},
        {-1e-9, "-0.000000"},
        {1e20, "100000000000000000000.000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8(RealText(c.x)), c.text) << c.x;
    }
    // The largest reals still come out whole.
    EXPECT_EQ(Utf8(RealText(1e300)), Printf("%f", 1e300));
    // This value needs 309 digits in front of the point, so a text buffer sized for everyday
    // numbers would cut it.
    EXPECT_EQ(Utf8(RealText(-1.7976931348623157e308)), Printf("%f", -1.7976931348623157e308));
}

TEST_F(TestLabels, RealsAgreeWithPrintfInBothPrecisions) {
    // Six decimals in the list view, fifteen in the file line of a real item.
    const double values[] = {0.1,
                             1.0 / 3.0,
                             2.0 / 3.0,
                             1e-7,
                             5e-7,
                             -5e-7,
                             1234.5678,
                             1e15 + 0.3,
                             3.14159265358979,
                             -2.5e-16,
                             987654321.123456789,
                             0.0000005000001,
                             1.0000005,
                             2.0000015};
    // Several values lie close to half of the sixth decimal, where the stored binary value decides
    // the rounding, so printf supplies the expected text. The two precisions matter: 1e-7 is
    // 0.000000 with six decimals and 0.000000100000000 with fifteen.
    for (double x : values) {
        EXPECT_EQ(Utf8(RealText(x)), Printf("%f", x)) << x;
        // The field after the label, which holds the axis letter in a point's line, is empty for a
        // real, hence two tabs in a row.
        const ZvString line = FormatItemLine(RealItem(13, u"=", x));
        EXPECT_EQ(Utf8(line), "Radius\t\t=\t" + Printf("%.15f", x)) << x;
    }
}

TEST(SplitPointOperators, PartsBetweenCommas) {
    struct Case {
        const char16_t* op;
        const char* x;
        const char* y;
        const char* z;
    };
    // Parts are matched by position: an empty part stays empty and does not move the next one up,
    // so "=,,<" gives "=", "" and "<". Missing parts come out empty, and a fourth part is dropped.
    const Case cases[] = {
        {u"=,=,=", "=", "=", "="},
        {u"<,>=,!=", "<", ">=", "!="},
        {u"=", "=", "", ""},
        {u"", "", "", ""},
        {u"<,>", "<", ">", ""},
        {u"=,,<", "=", "", "<"},
        {u",,", "", "", ""},
        {u",=", "", "=", ""},
        {u"=,=,=,>", "=", "=", "="},
        // A part longer than two characters (a hand-edited file) is kept whole.
        {u"<=>,!==,*", "<=>", "!==", "*"},
        {u"!=", "!=", "", ""},
    };
    for (const Case& c : cases) {
        const PointOperators parts = SplitPointOperators(c.op);
        EXPECT_EQ(Utf8(parts.x), c.x) << Utf8(c.op);
        EXPECT_EQ(Utf8(parts.y), c.y) << Utf8(c.op);
        EXPECT_EQ(Utf8(parts.z), c.z) << Utf8(c.op);
    }
}

TEST_F(TestLabels, ColorText) {
    struct Case {
        int colour;
        const char* text;
    };
    // Names exist for 0 to 7 and for 256; other numbers are written as digits. The cases 8, 255
    // and 257 sit right beside the named ones, and the last two are the limits of a 16-bit value.
    const Case cases[] = {
        {0, "byblock"}, {1, "red"},     {2, "yellow"}, {3, "green"},     {4, "cyan"},
        {5, "blue"},    {6, "magenta"}, {7, "white"},  {256, "bylayer"}, {8, "8"},
        {-1, "-1"},     {255, "255"},   {257, "257"},  {32767, "32767"}, {-32768, "-32768"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8(ColorText(c.colour)), c.text) << c.colour;
    }
}

TEST_F(TestLabels, LinetypeText) {
    EXPECT_EQ(Utf8(LinetypeText(u"BYLAYER")), "by layer");
    // The replacement needs an exact match, so another letter case or a trailing space leaves the
    // name as it is.
    EXPECT_EQ(Utf8(LinetypeText(u"ByLayer")), "ByLayer");
    EXPECT_EQ(Utf8(LinetypeText(u"BYLAYER ")), "BYLAYER ");
    EXPECT_EQ(Utf8(LinetypeText(u"BYBLOCK")), "BYBLOCK");
    EXPECT_EQ(Utf8(LinetypeText(u"DASHED")), "DASHED");
    EXPECT_EQ(Utf8(LinetypeText(u"")), "");
}

struct TextCase {
    const char* what;
    // Held by value, so each case owns its item's string and releases it when the table is
    // destroyed.
    CFilterItem item;
    const char* label;
    const char* op;     // "<kept>" when the column is left as passed
    const char* value;  // likewise
    const char* line;
};

std::vector<TextCase> TextCases() {
    std::vector<TextCase> cases;
    // Takes the item by value and moves it into the table, so a caller can pass a builder's result
    // directly or move in an item it has changed first.
    auto add = [&cases](const char* what, CFilterItem item, const char* label, const char* op,
                        const char* value, const char* line) {
        cases.push_back({what, std::move(item), label, op, value, line});
    };
    // The operator column takes X and its operator, and the value column takes everything from the
    // X value on. In the file line each axis gets three fields: letter, operator and value.
    add("point with three operators", AxesItem(29, u"=,=,=", 1, 2.5, 0), "L38",
        "X  =", "1.000000       Y  =  2.500000       Z  =  0.000000",
        "L38\tX\t=\t1.000000000000000\tY\t=\t2.500000000000000\tZ\t=\t0.000000000000000");
    // A point with a single operator part applies it to X and leaves Y and Z without one.
    add("point with one operator part", AxesItem(29, u"=", 1, 2.5, 0), "L38",
        "X  =", "1.000000       Y    2.500000       Z    0.000000",
        "L38\tX\t=\t1.000000000000000\tY\t\t2.500000000000000\tZ\t\t0.000000000000000");
    // The Y value 1e-7 shows as 0.000000 in the list view but keeps its digits in the file line.
    add("point with mixed operators", AxesItem(12, u"<,>=,*", -1.5, 1e-7, 100), "L23", "X  <",
        "-1.500000       Y  >=  0.000000       Z  *  100.000000",
        "L23\tX\t<\t-1.500000000000000\tY\t>=\t0.000000100000000\tZ\t*\t100.000000000000000");
    add("point with a long operator part", AxesItem(39, u"<=>,=,!==", 0, 0, 0), "L46", "X  <=>",
        "0.000000       Y  =  0.000000       Z  !==  0.000000",
        "L46\tX\t<=>\t0.000000000000000\tY\t=\t0.000000000000000\tZ\t!==\t0.000000000000000");
    {
        CFilterItem bare = AxesItem(30, u"", 3, 4, 5);
        // Undoes the operator code that AxesItem sets. The axis letters and values must still
        // appear, with empty text where the operators would be.
        bare.m_opCode = kOpCodeNone;
        add("point without operator", std::move(bare), "L39", "X  ",
            "3.000000       Y    4.000000       Z    5.000000",
            "L39\tX\t\t3.000000000000000\tY\t\t4.000000000000000\tZ\t\t5.000000000000000");
    }
    // Unlike a point, a vector has one operator for the whole item, and it is repeated on all
    // three axes.
    add("vector", AxesItem(37, u"!=", 0, 0, 1), "L44",
        "X  !=", "0.000000       Y  !=  0.000000       Z  !=  1.000000",
        "L44\tX\t!=\t0.000000000000000\tY\t!=\t0.000000000000000\tZ\t!=\t1.000000000000000");
    add("real", RealItem(13, u">=", 2.25), "Radius", ">=", "2.250000",
        "Radius\t\t>=\t2.250000000000000");
    add("real, negative", RealItem(57, u"<", -0.1), "L61", "<", "-0.100000",
        "L61\t\t<\t-0.100000000000000");
    // The column shows the colour's name while the file line keeps the number, so the file text
    // does not depend on the wording of the labels.
    add("colour by block", ColourItem(u"=", 0), "L25", "=", "byblock", "L25\t\t=\t0");
    add("colour white", ColourItem(u"!=", 7), "L25", "!=", "white", "L25\t\t!=\t7");
    add("colour by layer", ColourItem(u"=", 256), "L25", "=", "bylayer", "L25\t\t=\t256");
    add("colour number", ColourItem(u">", 8), "L25", ">", "8", "L25\t\t>\t8");
    add("colour negative", ColourItem(u"<", -1), "L25", "<", "-1", "L25\t\t<\t-1");
    // As with colours, the column is translated and the file line keeps the raw name. TextItem
    // sets no operator, yet both forms show "=".
    add("linetype by layer", TextItem(31, u"BYLAYER"), "L40", "=", "by layer", "L40\t\t=\tBYLAYER");
    add("linetype", TextItem(31, u"DASHED"), "L40", "=", "DASHED", "L40\t\t=\tDASHED");
    // The same word as a layer name is not translated, because the replacement applies to
    // linetypes.
    add("layer by layer", LayerItem(u"BYLAYER"), "L35", "=", "BYLAYER", "L35\t\t=\tBYLAYER");
    // A null value must come out as empty text in both forms.
    add("layer without value", RowItem(26), "L35", "=", "", "L35\t\t=\t");
    add("text value", TextItem(54, u"a\tb c"), "L58", "=", "a\tb c", "L58\t\t=\ta\tb c");
    add("attribute tag", TextItem(5, u"TAG1"), "L16", "=", "TAG1", "L16\t\t=\tTAG1");
    add("block name", TextItem(8, u"DOOR"), "L19", "=", "DOOR", "L19\t\t=\tDOOR");
    add("transparency", TextItem(61, u"50"), "L229", "=", "50", "L229\t\t=\t50");
    // A grouping item consists of its label alone: the other two columns are not written, and the
    // line has no tab, so FindItemDefByLabel would not find its row.
    add("grouping", TextItem(84, u"<OR"), "L72", "<kept>", "<kept>", "L72");
    add("grouping NOT", TextItem(86, u"<NOT"), "L76", "<kept>", "<kept>", "L76");
    // The value is the label of the item's own row, L37 here, and not the DXF name stored in the
    // item.
    add("object type LINE", ObjectTypeItem(28), "Type", "=", "L37", "Type\t\t=\tL37");
    add("object type of an equal label", ObjectTypeItem(73), "Type", "=", "Lofted",
        "Type\t\t=\tLofted");
    add("object type without its label", ObjectTypeItem(81), "Type", "=", "", "Type\t\t=\t");
    {
        // For this kind the label column is still filled from row 0, but the other columns are
        // left alone and the file line is empty.
        CFilterItem other;
        other.m_kind = kOther;
        other.m_defIndex = 0;
        other.m_value.restype = 1001;
        add("kind outside the catalog", std::move(other), "L11", "<kept>", "<kept>", "");
    }
    {
        CFilterItem stray = RealItem(13, u"=", 1);
        // Far beyond the catalog: the label must come out empty without a read past the table. The
        // rest is still formatted as a real, since the item's own m_kind decides that.
        stray.m_defIndex = 4000;
        add("row outside the catalog", std::move(stray), "", "=", "1.000000",
            "\t\t=\t1.000000000000000");
    }
    return cases;
}

TEST_F(TestLabels, ColumnsAndLineOfEveryKind) {
    CFilter list(u"texts");
    std::vector<TextCase> cases = TextCases();
    for (const TextCase& c : cases) {
        // Puts copies straight into the list, so each case keeps its item for the FormatItemLine
        // check below.
        list.m_items.push_back(std::make_unique<CFilterItem>(c.item));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const TextCase& c = cases[i];
        SCOPED_TRACE(c.what);
        // Filled in beforehand to show that the label is overwritten even when the new one is
        // empty, as for the row outside the catalog.
        ZvString label = u"old label";
        // This marker survives when GetItemColumns leaves the column untouched, which an empty
        // starting text could not tell from an empty result.
        ZvString op = u"<kept>";
        ZvString value = u"<kept>";
        list.GetItemColumns(static_cast<int32_t>(i), label, op, value);
        EXPECT_EQ(Utf8(label), c.label);
        EXPECT_EQ(Utf8(op), c.op);
        EXPECT_EQ(Utf8(value), c.value);
        EXPECT_EQ(Utf8(FormatItemLine(c.item)), c.line);
    }
}

TEST_F(TestLabels, FindItemDefByLabelUsesTheTextBeforeTheFirstTab) {
    struct Case {
        const char16_t* line;
        int32_t row;
    };
    // The result 0 stands for no match and is also the index of the first row, so a caller cannot
    // tell the two apart by this value.
    const Case cases[] = {
        {u"L37\t\t=\tL37", 28},
        {u"L38\tX\t=\t1\tY\t=\t2\tZ\t=\t3", 29},
        {u"L12\t", 1},
        {u"L75\tanything", 89},
        {u"L229\t\t=\t50", 61},
        {u"Lofted\t\t=\t", 72},  // equal labels: the lower row
        {u"Radius\t\t>\t1", 2},
        {u"L224\t", 74},
        {u"L37", 0},  // no tab: the empty text, and no label is empty
        {u"", 0},
        {u"\tL37", 0},
        {u"l37\t", 0},  // exact case
        {u" L37\t", 0},
        {u"L217\t", 0},  // a row whose label the module lacks
        {u"Type\t\t=\tL37", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindItemDefByLabel(c.line), c.row) << Utf8(c.line);
    }
}

TEST(FindItemDefByLabel, LoadsTheLabelsOfTheCurrentModuleOnEveryCall) {
    FilterOperatorTable resolve;
    {
        ScopedResourceModule labels(model_test::kTestLabels);
        // Looks the row up once under the test labels, so that labels kept from this call would
        // show in the next block.
        EXPECT_EQ(FindItemDefByLabel(u"L56\t\t=\tL56"), 52);
    }
    {
        ASSERT_NE(zvtest::resourceModule(), nullptr) << AfxLastLoadError();
        zvtest::ResourceHandleScope product(zvtest::resourceModule());
        // L56 must no longer be found, while the product's own label for the same row must be,
        // which proves that the labels were loaded again.
        EXPECT_EQ(FindItemDefByLabel(u"L56\t\t=\tL56"), 0);
        EXPECT_EQ(FindItemDefByLabel(ItemLabel(52) + u"\t"), 52);
    }
    // The resource handle is shared by the whole process, so it is saved here and put back below
    // for the tests that follow.
    const HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(nullptr);
    // Without a current module no label can be loaded, and the lookup must end with 0.
    EXPECT_EQ(FindItemDefByLabel(u"L56\t"), 0);
    AfxSetResourceHandle(previous);
}

TEST_F(TestLabels, DisplayNameOfTheWorkingList) {
    // Exactly one space marks the working list; two spaces or an empty name are shown unchanged.
    EXPECT_EQ(Utf8(CFilter(u" ").DisplayName()), "(working)");
    EXPECT_EQ(Utf8(CFilter(u"walls").DisplayName()), "walls");
    EXPECT_EQ(Utf8(CFilter(u"  ").DisplayName()), "  ");
    EXPECT_EQ(Utf8(CFilter(u"").DisplayName()), "");

    std::vector<std::unique_ptr<CFilter>> lists;
    CFilter working(kWorkingListName);
    working.InsertItem(LayerItem(u"0"), -1, false);
    // The copy is stored under the display name, so " " becomes "(working)", while the source
    // keeps its own name as checked at the end.
    AppendFilterCopy(lists, working);
    AppendFilterCopy(lists, CFilter(u"named"));
    EXPECT_EQ(Utf8(lists[0]->m_name), "(working)");
    EXPECT_EQ(lists[0]->itemCount(), 1);
    EXPECT_EQ(Utf8(lists[1]->m_name), "named");
    EXPECT_EQ(Utf8(working.m_name), " ");
}

// The product's resource module: every text the model loads is there, and every row's text
// line leads back to its row when it is read (the reader looks up text, name, point and real
// rows by label).
class ProductLabels : public zvtest::ResourceFixture {
protected:
    void SetUp() override {
        FilterOperatorTable resolve;
        // The override replaces the base class's SetUp(), so it has to be called explicitly.
        zvtest::ResourceFixture::SetUp();
    }
};

TEST_F(ProductLabels, EveryTextTheModelLoadsExists) {
    for (int32_t row = 0; row < kFilterItemCount; ++row) {
        // A non-fatal check, so one run reports all rows whose label is absent.
        EXPECT_FALSE(ItemLabel(row).empty()) << "label of row " << row;
    }
    for (uint32_t id : {25u, 201u, 203u, 119u, 86u, 87u, 88u, 89u, 90u, 91u, 92u, 93u, 94u}) {
        ZvString text;
        EXPECT_TRUE(AfxLoadString(id, text)) << "string " << id;
        EXPECT_FALSE(text.empty()) << "string " << id;
    }
    // The wording belongs to the product, so the test asks merely that the name differs from the
    // raw space.
    EXPECT_NE(Utf8(CFilter(u" ").DisplayName()), " ");
}

TEST_F(ProductLabels, TextLinesLeadBackToTheirRows) {
    for (int32_t row = 0; row < kFilterItemCount; ++row) {
        const FilterItemDef& def = FilterItemCatalog[row];
        SCOPED_TRACE("row " + std::to_string(row) + " " + Utf8(ItemLabel(row)));
        // The first row with an equal label is the one a line finds.
        int32_t first = row;
        // Finds the lowest row with the same label, the one FindItemDefByLabel would return. The
        // test labels share "Lofted" between rows 72 and 73; here such a pair would send the
        // higher row's line to the wrong row.
        for (int32_t other = 0; other < row; ++other) {
            if (ItemLabel(other) == ItemLabel(row)) {
                first = other;
                break;
            }
        }
        EXPECT_EQ(first, row) << "label shared with row " << first;
        CFilterItem item = RowItem(row);
        switch (def.kind) {
            case kText:
            case kNamed:
                item.setValueString(u"VALUE");
                break;
            case kPoint:
                item.m_operator = u"=,<,>";
                break;
            case kReal:
                item.m_operator = u"<=";
                break;
            default:
                // Goes on with the next row, as the remaining kinds are not looked up by label.
                // Their labels have already passed the check for duplicates above.
                continue;
        }
        // The full round trip: the item is written as a line, and the text before its first tab
        // must lead back to the same row.
        EXPECT_EQ(FindItemDefByLabel(FormatItemLine(item)), row);
    }
}

}  // namespace
