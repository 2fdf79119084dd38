// The fixed catalog of filter item kinds, the value kind of any group code, and the table of
// relational operators with the dialog controls that carry them for the three axes.
#pragma once

#include <cstdint>

#include "platform/types.h"

// The kind of value a catalog row, and every item made from it, carries.
enum FilterItemKind : int32_t {
    kObjectType = 502,  // text: an object type name
    kText = 503,        // text typed by the user
    kPoint = 504,       // three reals, each with its own relational operator
    kReal = 505,        // one real with a relational operator
    kColor = 506,       // a 16-bit colour number with a relational operator
    kNamed = 507,       // a name the user may choose from a list
    kGrouping = 508,    // a grouping operator ("<AND" ... "XOR>")
    kVector = 509,      // three reals sharing one relational operator
    kOther = 510,       // any group code outside the catalog
};

// The value kind of any group code, whether or not a catalog row uses it.
FilterItemKind ValueKindOf(int32_t groupCode);

// One catalog row. `parent` is -1 for a row that stands alone, otherwise the row index of the
// object type the property belongs to (the resId of that row until ResolveParents has run).
struct FilterItemDef {
    int32_t resId;
    const ZvChar* dxfName;  // object type name, grouping operator text, or empty
    int32_t groupCode;
    int32_t kind;
    int32_t parent;
};

constexpr int32_t kFilterItemCount = 90;
// Rows 0 to 81 are conditions, rows 82 to 89 the grouping operators.
constexpr int32_t kFirstGroupingRow = 82;
constexpr int32_t kNoParent = -1;

// Rows the module refers to by name.
constexpr int32_t kRowBlockName = 8;
constexpr int32_t kRowColour = 14;
constexpr int32_t kRowLine = 28;
constexpr int32_t kRowTransparency = 61;
constexpr int32_t kRowMaterial = 69;

// The catalog, indexed by row; read-only for everyone but ResolveParents.
extern const FilterItemDef (&FilterItemCatalog)[kFilterItemCount];

// Turns the authored parent resIds into row indices; only the first call per process acts.
void ResolveParents();

// The first row for a group code and an object type name (or grouping text); row 0 when none
// matches. The name is upper-cased first.
int32_t FindItemDef(int32_t groupCode, ZvString name);

// The first row whose label (loaded from the current resource handle) equals the text before
// the first tab of `line`; row 0 when none does.
int32_t FindItemDefByLabel(ZvString line);

// The label of a row from the current resource handle; empty when it cannot be loaded.
ZvString ItemLabel(int64_t row);

// Restores the authored parent column and re-arms ResolveParents, so a test can observe the
// catalog as it is before the first filter dialog.
void ResetCatalogForTests();

// The relational operators in their binding order and, per axis X, Y, Z, the ids of the
// label, the operator drop-down and the value edit box.
class FilterOperatorTable {
public:
    static constexpr int kOperatorCount = 7;
    static constexpr int kAxisControlCount = 9;

    FilterOperatorTable();

    ZvString m_operators[kOperatorCount];
    int32_t m_axisControls[kAxisControlCount];
};
