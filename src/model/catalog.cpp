// The item catalog, its lookups, the value kind of a group code and the operator table.
#include "model/catalog.h"

#include <map>

#include "platform/module.h"

namespace {

// The rows in their binding order, authored with the parent's resId in the parent column;
// ResolveParents turns it into a row index.
struct CatalogRows {
    FilterItemDef rows[kFilterItemCount];
};

constexpr CatalogRows kAuthoredCatalog = {{
    {11, u"ARC", 0, kObjectType, kNoParent},              // 0: object type
    {12, u"", 10, kPoint, 11},                            // 1: arc centre
    {13, u"", 40, kReal, 11},                             // 2: arc radius
    {14, u"ATTDEF", 0, kObjectType, kNoParent},           // 3: object type
    {15, u"", 10, kPoint, 14},                            // 4: attribute definition position
    {16, u"", 2, kText, 14},                              // 5: attribute tag
    {17, u"BODY", 0, kObjectType, kNoParent},             // 6: object type
    {18, u"INSERT", 0, kObjectType, kNoParent},           // 7: object type
    {19, u"", 2, kNamed, 18},                             // 8: block name
    {20, u"", 10, kPoint, 18},                            // 9: insertion point
    {21, u"", 50, kReal, 18},                             // 10: rotation angle
    {22, u"CIRCLE", 0, kObjectType, kNoParent},           // 11: object type
    {23, u"", 10, kPoint, 22},                            // 12: circle centre
    {24, u"", 40, kReal, 22},                             // 13: circle radius
    {25, u"", 62, kColor, kNoParent},                     // 14: colour number
    {26, u"DIMENSION", 0, kObjectType, kNoParent},        // 15: object type
    {27, u"", 3, kNamed, 26},                             // 16: dimension style name
    {209, u"DWFUNDERLAY", 0, kObjectType, kNoParent},     // 17: object type
    {28, u"", 38, kReal, kNoParent},                      // 18: elevation
    {29, u"ELLIPSE", 0, kObjectType, kNoParent},          // 19: object type
    {30, u"", 10, kPoint, 29},                            // 20: ellipse centre
    {31, u"HATCH", 0, kObjectType, kNoParent},            // 21: object type
    {32, u"", 2, kText, 31},                              // 22: hatch pattern name
    {206, u"HELIX", 0, kObjectType, kNoParent},           // 23: object type
    {33, u"IMAGE", 0, kObjectType, kNoParent},            // 24: object type
    {34, u"", 10, kPoint, 33},                            // 25: insertion point
    {35, u"", 8, kNamed, kNoParent},                      // 26: layer name
    {36, u"LEADER", 0, kObjectType, kNoParent},           // 27: object type
    {37, u"LINE", 0, kObjectType, kNoParent},             // 28: object type
    {38, u"", 10, kPoint, 37},                            // 29: start point
    {39, u"", 11, kPoint, 37},                            // 30: end point
    {40, u"", 6, kNamed, kNoParent},                      // 31: linetype name
    {41, u"", 48, kReal, kNoParent},                      // 32: linetype scale
    {221, u"MESH", 0, kObjectType, kNoParent},            // 33: object type
    {218, u"MULTILEADER", 0, kObjectType, kNoParent},     // 34: object type
    {42, u"MLINE", 0, kObjectType, kNoParent},            // 35: object type
    {43, u"", 2, kText, 42},                              // 36: multiline style name
    {44, u"", 210, kVector, kNoParent},                   // 37: extrusion (normal) vector
    {45, u"POINT", 0, kObjectType, kNoParent},            // 38: object type
    {46, u"", 10, kPoint, 45},                            // 39: point location
    {47, u"*POLYLINE", 0, kObjectType, kNoParent},        // 40: object type
    {231, u"POSITIONMARKER", 0, kObjectType, kNoParent},  // 41: object type
    {48, u"RAY", 0, kObjectType, kNoParent},              // 42: object type
    {49, u"REGION", 0, kObjectType, kNoParent},           // 43: object type
    {207, u"SECTIONOBJECT", 0, kObjectType, kNoParent},   // 44: object type
    {50, u"SHAPE", 0, kObjectType, kNoParent},            // 45: object type
    {51, u"", 10, kPoint, 50},                            // 46: insertion point
    {52, u"", 2, kText, 50},                              // 47: shape name
    {53, u"SOLID", 0, kObjectType, kNoParent},            // 48: object type
    {54, u"3DSOLID", 0, kObjectType, kNoParent},          // 49: object type
    {55, u"SPLINE", 0, kObjectType, kNoParent},           // 50: object type
    {204, u"ZEVO_TABLE", 0, kObjectType, kNoParent},      // 51: object type
    {56, u"*TEXT", 0, kObjectType, kNoParent},            // 52: object type
    {57, u"", 10, kPoint, 56},                            // 53: text position
    {58, u"", 1, kText, kNoParent},                       // 54: text value
    {59, u"", 7, kNamed, kNoParent},                      // 55: text style name
    {60, u"", 40, kReal, 56},                             // 56: text height
    {61, u"", 50, kReal, 56},                             // 57: text rotation
    {62, u"TRACE", 0, kObjectType, kNoParent},            // 58: object type
    {64, u"", 39, kReal, kNoParent},                      // 59: thickness
    {65, u"TOLERANCE", 0, kObjectType, kNoParent},        // 60: object type
    {229, u"", -440, kNamed,
     kNoParent},  // 61: transparency (converted when the selection filter is built)
    {66, u"VIEWPORT", 0, kObjectType, kNoParent},  // 62: object type
    {67, u"", 10, kPoint, 66},                     // 63: viewport centre
    {68, u"", -3, kNamed, kNoParent},              // 64: extended-data application name
    {69, u"XLINE", 0, kObjectType, kNoParent},     // 65: object type
    {63, u"3DFACE", 0, kObjectType, kNoParent},    // 66: object type
    {210, u"CAMERA", 0, kObjectType, kNoParent},   // 67: object type
    {211, u"LIGHT", 0, kObjectType, kNoParent},    // 68: object type
    {212, u"", -347, kNamed,
     kNoParent},  // 69: material name (converted when the selection filter is built)
    {213, u"PLANESURFACE", 0, kObjectType, kNoParent},     // 70: object type
    {214, u"SWEPTSURFACE", 0, kObjectType, kNoParent},     // 71: object type
    {215, u"LOFTEDSURFACE", 0, kObjectType, kNoParent},    // 72: object type
    {223, u"LOFTEDSURFACE", 0, kObjectType, kNoParent},    // 73: object type
    {224, u"LOFTEDSURFACE", 0, kObjectType, kNoParent},    // 74: object type
    {222, u"NURBSURFACE", 0, kObjectType, kNoParent},      // 75: object type
    {225, u"SURFACE", 0, kObjectType, kNoParent},          // 76: object type
    {226, u"SURFACE", 0, kObjectType, kNoParent},          // 77: object type
    {227, u"SURFACE", 0, kObjectType, kNoParent},          // 78: object type
    {228, u"SURFACE", 0, kObjectType, kNoParent},          // 79: object type
    {216, u"REVOLVEDSURFACE", 0, kObjectType, kNoParent},  // 80: object type
    {217, u"EXTRUDEDSURFACE", 0, kObjectType, kNoParent},  // 81: object type
    {70, u"<AND", -4, kGrouping, kNoParent},               // 82: grouping operator
    {71, u"AND>", -4, kGrouping, kNoParent},               // 83: grouping operator
    {72, u"<OR", -4, kGrouping, kNoParent},                // 84: grouping operator
    {73, u"OR>", -4, kGrouping, kNoParent},                // 85: grouping operator
    {76, u"<NOT", -4, kGrouping, kNoParent},               // 86: grouping operator
    {77, u"NOT>", -4, kGrouping, kNoParent},               // 87: grouping operator
    {74, u"<XOR", -4, kGrouping, kNoParent},               // 88: grouping operator
    {75, u"XOR>", -4, kGrouping, kNoParent},               // 89: grouping operator
}};

// The live catalog: the authored rows until the one resolution of the parent column.
CatalogRows g_catalog = kAuthoredCatalog;

// Set when the module loads; cleared by the one resolution.
bool g_parentsPending = true;

ZvString ToUpper(ZvString text) {
    for (ZvChar& c : text) {
        // ASCII and the Latin-1 letters; the two exceptions have no single-letter capital.
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            c = static_cast<ZvChar>(c - 0x20);
        }
    }
    return text;
}

// Group codes of the common properties, which match whatever object type name is given.
bool IsCommonPropertyCode(int32_t groupCode) {
    switch (groupCode) {
        case -3:
        case 1:
        case 6:
        case 7:
        case 8:
        case 38:
        case 39:
        case 48:
        case 62:
        case 210:
            return true;
        default:
            return false;
    }
}

}  // namespace

const FilterItemDef (&FilterItemCatalog)[kFilterItemCount] = g_catalog.rows;

FilterItemKind ValueKindOf(int32_t groupCode) {
    switch (groupCode) {
        case 0:
            return kObjectType;
        case 1:
        case 2:
            return kText;
        case 10:
        case 11:
            return kPoint;
        case 38:
        case 39:
        case 40:
        case 48:
        case 50:
            return kReal;
        case 62:
            return kColor;
        case -440:
        case -347:
        case -3:
        case 3:
        case 6:
        case 7:
        case 8:
            return kNamed;
        case -4:
            return kGrouping;
        case 210:
            return kVector;
        default:
            return kOther;
    }
}

void ResolveParents() {
    if (!g_parentsPending) {
        return;
    }
    std::map<int32_t, int32_t> rowOfResId;
    for (int32_t row = 0; row < kFilterItemCount; ++row) {
        rowOfResId[g_catalog.rows[row].resId] = row;
    }
    for (FilterItemDef& def : g_catalog.rows) {
        if (def.parent == kNoParent) {
            continue;
        }
        auto found = rowOfResId.find(def.parent);
        if (found != rowOfResId.end()) {
            def.parent = found->second;
        }
    }
    g_parentsPending = false;
}

void ResetCatalogForTests() {
    g_catalog = kAuthoredCatalog;
    g_parentsPending = true;
}

int32_t FindItemDef(int32_t groupCode, ZvString name) {
    const ZvString upper = ToUpper(std::move(name));
    for (int32_t row = 0; row < kFilterItemCount; ++row) {
        const FilterItemDef& def = g_catalog.rows[row];
        if (def.groupCode != groupCode) {
            continue;
        }
        if (def.parent == kNoParent) {
            if (upper == def.dxfName || IsCommonPropertyCode(groupCode)) {
                return row;
            }
        } else if (def.parent >= 0 && def.parent < kFilterItemCount &&
                   upper == g_catalog.rows[def.parent].dxfName) {
            return row;
        }
    }
    return 0;
}

int32_t FindItemDefByLabel(ZvString line) {
    const size_t tab = line.find(u'\t');
    const ZvStringView text =
        tab == ZvString::npos ? ZvStringView() : ZvStringView(line).substr(0, tab);
    // Every label is loaded afresh from the resource search and compared where it stands in
    // the resource module, without a copy.
    ZvStringView label;
    for (int32_t row = 0; row < kFilterItemCount; ++row) {
        if (AfxLoadStringView(static_cast<uint32_t>(g_catalog.rows[row].resId), label) &&
            label == text) {
            return row;
        }
    }
    return 0;
}

ZvString ItemLabel(int64_t row) {
    ZvString label;
    if (row >= 0 && row < kFilterItemCount) {
        AfxLoadString(static_cast<uint32_t>(g_catalog.rows[row].resId), label);
    }
    return label;
}

FilterOperatorTable::FilterOperatorTable()
    : m_operators{u"=", u"!=", u"<", u"<=", u">", u">=", u"*"},
      // Per axis X, Y, Z: label, operator drop-down, value edit box of the filter dialog.
      m_axisControls{1023, 1026, 1005, 1024, 1009, 1006, 1025, 1010, 1007} {
    ResolveParents();
}
