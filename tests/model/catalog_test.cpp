// The item catalog: its rows, the one resolution of the parent column, the lookups by group
// code and name, the value kind of any group code, and the operator table.
#include "model/catalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/types.h"

namespace {

struct ExpectedRow {
    int row;
    int32_t resId;
    const char16_t* dxfName;
    int32_t groupCode;
    int32_t kind;
    int32_t parentRow;  // -1: stands alone
};

// The rows as the dialog, the file reader and the picked-object capture rely on them.
constexpr ExpectedRow kExpectedRows[] = {
    {0, 11, u"ARC", 0, 502, -1},                // object type
    {1, 12, u"", 10, 504, 0},                   // arc centre
    {2, 13, u"", 40, 505, 0},                   // arc radius
    {3, 14, u"ATTDEF", 0, 502, -1},             // object type
    {4, 15, u"", 10, 504, 3},                   // attribute definition position
    {5, 16, u"", 2, 503, 3},                    // attribute tag
    {6, 17, u"BODY", 0, 502, -1},               // object type
    {7, 18, u"INSERT", 0, 502, -1},             // object type
    {8, 19, u"", 2, 507, 7},                    // block name
    {9, 20, u"", 10, 504, 7},                   // insertion point
    {10, 21, u"", 50, 505, 7},                  // rotation angle
    {11, 22, u"CIRCLE", 0, 502, -1},            // object type
    {12, 23, u"", 10, 504, 11},                 // circle centre
    {13, 24, u"", 40, 505, 11},                 // circle radius
    {14, 25, u"", 62, 506, -1},                 // colour number
    {15, 26, u"DIMENSION", 0, 502, -1},         // object type
    {16, 27, u"", 3, 507, 15},                  // dimension style name
    {17, 209, u"DWFUNDERLAY", 0, 502, -1},      // object type
    {18, 28, u"", 38, 505, -1},                 // elevation
    {19, 29, u"ELLIPSE", 0, 502, -1},           // object type
    {20, 30, u"", 10, 504, 19},                 // ellipse centre
    {21, 31, u"HATCH", 0, 502, -1},             // object type
    {22, 32, u"", 2, 503, 21},                  // hatch pattern name
    {23, 206, u"HELIX", 0, 502, -1},            // object type
    {24, 33, u"IMAGE", 0, 502, -1},             // object type
    {25, 34, u"", 10, 504, 24},                 // insertion point
    {26, 35, u"", 8, 507, -1},                  // layer name
    {27, 36, u"LEADER", 0, 502, -1},            // object type
    {28, 37, u"LINE", 0, 502, -1},              // object type
    {29, 38, u"", 10, 504, 28},                 // start point
    {30, 39, u"", 11, 504, 28},                 // end point
    {31, 40, u"", 6, 507, -1},                  // linetype name
    {32, 41, u"", 48, 505, -1},                 // linetype scale
    {33, 221, u"MESH", 0, 502, -1},             // object type
    {34, 218, u"MULTILEADER", 0, 502, -1},      // object type
    {35, 42, u"MLINE", 0, 502, -1},             // object type
    {36, 43, u"", 2, 503, 35},                  // multiline style name
    {37, 44, u"", 210, 509, -1},                // extrusion (normal) vector
    {38, 45, u"POINT", 0, 502, -1},             // object type
    {39, 46, u"", 10, 504, 38},                 // point location
    {40, 47, u"*POLYLINE", 0, 502, -1},         // object type
    {41, 231, u"POSITIONMARKER", 0, 502, -1},   // object type
    {42, 48, u"RAY", 0, 502, -1},               // object type
    {43, 49, u"REGION", 0, 502, -1},            // object type
    {44, 207, u"SECTIONOBJECT", 0, 502, -1},    // object type
    {45, 50, u"SHAPE", 0, 502, -1},             // object type
    {46, 51, u"", 10, 504, 45},                 // insertion point
    {47, 52, u"", 2, 503, 45},                  // shape name
    {48, 53, u"SOLID", 0, 502, -1},             // object type
    {49, 54, u"3DSOLID", 0, 502, -1},           // object type
    {50, 55, u"SPLINE", 0, 502, -1},            // object type
    {51, 204, u"ZEVO_TABLE", 0, 502, -1},       // object type
    {52, 56, u"*TEXT", 0, 502, -1},             // object type
    {53, 57, u"", 10, 504, 52},                 // text position
    {54, 58, u"", 1, 503, -1},                  // text value
    {55, 59, u"", 7, 507, -1},                  // text style name
    {56, 60, u"", 40, 505, 52},                 // text height
    {57, 61, u"", 50, 505, 52},                 // text rotation
    {58, 62, u"TRACE", 0, 502, -1},             // object type
    {59, 64, u"", 39, 505, -1},                 // thickness
    {60, 65, u"TOLERANCE", 0, 502, -1},         // object type
    {61, 229, u"", -440, 507, -1},              // transparency (converted when the selection filter is built)
    {62, 66, u"VIEWPORT", 0, 502, -1},          // object type
    {63, 67, u"", 10, 504, 62},                 // viewport centre
    {64, 68, u"", -3, 507, -1},                 // extended-data application name
    {65, 69, u"XLINE", 0, 502, -1},             // object type
    {66, 63, u"3DFACE", 0, 502, -1},            // object type
    {67, 210, u"CAMERA", 0, 502, -1},           // object type
    {68, 211, u"LIGHT", 0, 502, -1},            // object type
    {69, 212, u"", -347, 507, -1},              // material name (converted when the selection filter is built)
    {70, 213, u"PLANESURFACE", 0, 502, -1},     // object type
    {71, 214, u"SWEPTSURFACE", 0, 502, -1},     // object type
    {72, 215, u"LOFTEDSURFACE", 0, 502, -1},    // object type
    {73, 223, u"LOFTEDSURFACE", 0, 502, -1},    // object type
    {74, 224, u"LOFTEDSURFACE", 0, 502, -1},    // object type
    {75, 222, u"NURBSURFACE", 0, 502, -1},      // object type
    {76, 225, u"SURFACE", 0, 502, -1},          // object type
    {77, 226, u"SURFACE", 0, 502, -1},          // object type
    {78, 227, u"SURFACE", 0, 502, -1},          // object type
    {79, 228, u"SURFACE", 0, 502, -1},          // object type
    {80, 216, u"REVOLVEDSURFACE", 0, 502, -1},  // object type
    {81, 217, u"EXTRUDEDSURFACE", 0, 502, -1},  // object type
    {82, 70, u"<AND", -4, 508, -1},             // grouping operator
    {83, 71, u"AND>", -4, 508, -1},             // grouping operator
    {84, 72, u"<OR", -4, 508, -1},              // grouping operator
    {85, 73, u"OR>", -4, 508, -1},              // grouping operator
    {86, 76, u"<NOT", -4, 508, -1},             // grouping operator
    {87, 77, u"NOT>", -4, 508, -1},             // grouping operator
    {88, 74, u"<XOR", -4, 508, -1},             // grouping operator
    {89, 75, u"XOR>", -4, 508, -1},             // grouping operator
};

// Makes sure the parent column holds row indices, as it does once a filter dialog exists.
class ResolvedCatalog : public ::testing::Test {
protected:
    void SetUp() override { FilterOperatorTable table; }
};

std::string Utf8(const ZvChar* text) { return zv::toUtf8(text); }

TEST_F(ResolvedCatalog, RowsMatchTheAuthoredTable) {
    ASSERT_EQ(std::size(kExpectedRows), static_cast<size_t>(kFilterItemCount));
    for (const ExpectedRow& want : kExpectedRows) {
        SCOPED_TRACE("row " + std::to_string(want.row));
        const FilterItemDef& def = FilterItemCatalog[want.row];
        EXPECT_EQ(def.resId, want.resId);
        EXPECT_EQ(Utf8(def.dxfName), Utf8(want.dxfName));
        EXPECT_EQ(def.groupCode, want.groupCode);
        EXPECT_EQ(def.kind, want.kind);
        EXPECT_EQ(def.parent, want.parentRow);
    }
}

TEST_F(ResolvedCatalog, EveryParentIsTheObjectTypeThatOpensTheChildsBlock) {
    for (int32_t row = 0; row < kFilterItemCount; ++row) {
        const int32_t parent = FilterItemCatalog[row].parent;
        if (parent == kNoParent) {
            continue;
        }
        SCOPED_TRACE("row " + std::to_string(row));
        ASSERT_GE(parent, 0);
        ASSERT_LT(parent, row);
        EXPECT_EQ(FilterItemCatalog[parent].kind, kObjectType);
        EXPECT_EQ(FilterItemCatalog[parent].groupCode, 0);
        // Between the parent and the child: only properties, no other object type.
        for (int32_t between = parent + 1; between < row; ++between) {
            EXPECT_NE(FilterItemCatalog[between].kind, kObjectType) << "row " << between;
            const int32_t otherParent = FilterItemCatalog[between].parent;
            EXPECT_TRUE(otherParent == kNoParent || otherParent == parent) << "row " << between;
        }
    }
}

TEST_F(ResolvedCatalog, KindsNamesAndIdsAreConsistent) {
    std::set<int32_t> resIds;
    std::set<int32_t> commonRows;
    for (int32_t row = 0; row < kFilterItemCount; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const FilterItemDef& def = FilterItemCatalog[row];
        EXPECT_TRUE(resIds.insert(def.resId).second) << "resId " << def.resId << " twice";
        const bool hasName = def.dxfName != nullptr && def.dxfName[0] != 0;
        if (def.kind == kObjectType || def.kind == kGrouping) {
            EXPECT_TRUE(hasName);
            EXPECT_EQ(def.parent, kNoParent);
        } else {
            EXPECT_FALSE(hasName);
            if (def.parent == kNoParent) {
                commonRows.insert(row);
            }
        }
        EXPECT_EQ(def.groupCode == 0, def.kind == kObjectType);
        EXPECT_EQ(def.groupCode == -4, def.kind == kGrouping);
        EXPECT_EQ(def.kind == kGrouping, row >= kFirstGroupingRow);
        EXPECT_NE(def.kind, kOther);
        // The value kind of the group code is the row's kind; the block name is a named
        // value carried in a text group code.
        if (row == kRowBlockName) {
            EXPECT_EQ(ValueKindOf(def.groupCode), kText);
            EXPECT_EQ(def.kind, kNamed);
        } else {
            EXPECT_EQ(ValueKindOf(def.groupCode), def.kind);
        }
    }
    EXPECT_EQ(commonRows, (std::set<int32_t>{14, 18, 26, 31, 32, 37, 54, 55, 59, 61, 64, 69}));
    std::set<std::u16string> operators;
    for (int32_t row = kFirstGroupingRow; row < kFilterItemCount; ++row) {
        operators.insert(FilterItemCatalog[row].dxfName);
    }
    EXPECT_EQ(operators, (std::set<std::u16string>{u"<AND", u"AND>", u"<OR", u"OR>", u"<NOT",
                                                   u"NOT>", u"<XOR", u"XOR>"}));
}

TEST(CatalogParents, ResolvedOnceByTheFirstOperatorTable) {
    ResetCatalogForTests();
    // As authored: the parent's resource id.
    EXPECT_EQ(FilterItemCatalog[1].parent, 11);
    for (const ExpectedRow& want : kExpectedRows) {
        const int32_t authored =
            want.parentRow == -1 ? kNoParent : kExpectedRows[want.parentRow].resId;
        EXPECT_EQ(FilterItemCatalog[want.row].parent, authored) << "row " << want.row;
    }

    { FilterOperatorTable first; }
    EXPECT_EQ(FilterItemCatalog[1].parent, 0);
    for (const ExpectedRow& want : kExpectedRows) {
        EXPECT_EQ(FilterItemCatalog[want.row].parent, want.parentRow) << "row " << want.row;
    }

    // Later tables and calls change nothing: a second pass would map row indices that
    // happen to equal some resId (row 11 is the circle, resId 11 the arc) once more.
    FilterOperatorTable second;
    ResolveParents();
    for (const ExpectedRow& want : kExpectedRows) {
        EXPECT_EQ(FilterItemCatalog[want.row].parent, want.parentRow) << "row " << want.row;
    }
}

TEST(FilterOperatorTable, OperatorsAndAxisControlsInTheirOrder) {
    const FilterOperatorTable table;
    const std::u16string operators[] = {u"=", u"!=", u"<", u"<=", u">", u">=", u"*"};
    for (int i = 0; i < FilterOperatorTable::kOperatorCount; ++i) {
        EXPECT_EQ(Utf8(table.m_operators[i].c_str()), Utf8(operators[i].c_str())) << i;
    }
    const int32_t controls[] = {1023, 1026, 1005, 1024, 1009, 1006, 1025, 1010, 1007};
    for (int i = 0; i < FilterOperatorTable::kAxisControlCount; ++i) {
        EXPECT_EQ(table.m_axisControls[i], controls[i]) << i;
    }
}

TEST(ValueKindOf, EveryGroupCode) {
    struct Case {
        int32_t groupCode;
        FilterItemKind kind;
    };
    const Case cases[] = {
        {0, kObjectType}, {1, kText},     {2, kText},      {10, kPoint},     {11, kPoint},
        {38, kReal},      {39, kReal},    {40, kReal},     {48, kReal},      {50, kReal},
        {62, kColor},     {-440, kNamed}, {-347, kNamed},  {-3, kNamed},     {3, kNamed},
        {6, kNamed},      {7, kNamed},    {8, kNamed},     {-4, kGrouping},  {210, kVector},
        {1001, kOther},   {4, kOther},    {5, kOther},     {9, kOther},      {12, kOther},
        {20, kOther},     {41, kOther},   {49, kOther},    {63, kOther},     {211, kOther},
        {440, kOther},    {347, kOther},  {-1, kOther},    {-2, kOther},     {-5, kOther},
        {-441, kOther},   {100, kOther},  {32767, kOther}, {-32768, kOther}, {65536, kOther},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValueKindOf(c.groupCode), c.kind) << "group code " << c.groupCode;
    }
}

TEST_F(ResolvedCatalog, FindItemDefByGroupCodeAndName) {
    struct Case {
        int32_t groupCode;
        const char16_t* name;
        int32_t row;
    };
    const Case cases[] = {
        {0, u"LINE", 28},      {0, u"line", 28},  // upper-cased first
        {0, u"Circle", 11},    {0, u"CIRCLE", 11},
        {0, u"*TEXT", 52},     {0, u"*text", 52},
        {0, u"3DFACE", 66},    {0, u"LOFTEDSURFACE", 72},
        {0, u"SURFACE", 76},   {0, u"EXTRUDEDSURFACE", 81},
        {0, u"NOSUCHTYPE", 0}, {0, u"", 0},
        {10, u"LINE", 29},     {11, u"LINE", 30},
        {10, u"CIRCLE", 12},   {10, u"VIEWPORT", 63},
        {10, u"RAY", 0},       {2, u"MLINE", 36},
        {2, u"INSERT", 8},     {2, u"ATTDEF", 5},
        {2, u"CIRCLE", 0},     {3, u"DIMENSION", 16},
        {3, u"LINE", 0},       {40, u"*TEXT", 56},
        {40, u"ARC", 2},       {40, u"CIRCLE", 13},
        {50, u"INSERT", 10},   {50, u"*TEXT", 57},
        {62, u"", 14},         {62, u"ANYTHING", 14},
        {8, u"LINE", 26},      {6, u"", 31},
        {48, u"x", 32},        {38, u"ARC", 18},
        {39, u"", 59},         {1, u"MTEXT", 54},
        {7, u"", 55},          {-3, u"APP", 64},
        {210, u"", 37},        {210, u"LINE", 37},
        {-440, u"", 61},       {-440, u"LINE", 0},
        {-347, u"", 69},       {-347, u"LINE", 0},
        {-4, u"OR>", 85},      {-4, u"<and", 82},
        {-4, u"<NOT", 86},     {-4, u"XOR>", 89},
        {-4, u"<NAND", 0},     {1001, u"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindItemDef(c.groupCode, c.name), c.row)
            << "group code " << c.groupCode << ", name \"" << Utf8(c.name) << "\"";
    }
}

}  // namespace
