// From a filter list to the host's selection-filter chain: building it, checking it against the
// drawing with the host's selection, and releasing it.
#pragma once

#include <cstdint>

#include "host/resbuf.h"
#include "model/filter.h"

// Group codes of the chain with a meaning of their own.
constexpr int16_t kGroupOperator = -4;            // relational or grouping operator text
constexpr int16_t kGroupXdata = -3;               // extended data of the application named
constexpr int16_t kGroupAppName = 1001;           // follows every -3 record, sharing its text
constexpr int16_t kGroupMaterialName = -347;      // a material by name, before resolution
constexpr int16_t kGroupMaterial = 347;           // a material by entity name
constexpr int16_t kGroupTransparencyText = -440;  // transparency as text, before resolution
constexpr int16_t kGroupTransparency = 440;       // transparency as the host's 32-bit word

// The chain for `filter`, record by record in list order: an item with a relational operator
// gives the operator record and then its value record, an extended-data item its -3 record and
// a 1001 record that shares the -3 record's text, every other item one record. Material names
// and transparency texts are resolved on the way. Null for a list without items. The caller
// owns the chain and releases it with releaseSelectionFilter.
resbuf* buildSelectionFilter(const CFilter& filter);

// Releases a chain made by buildSelectionFilter: the texts of the string-valued records once
// each (the 1001 record's shared text with its -3 record), then the records. Null is allowed.
void releaseSelectionFilter(resbuf* chain);

// Checks the list's chain with the host by selecting every object of the drawing with it.
// 0 when the host accepts the chain (also when nothing passes), otherwise the resource string
// that explains why the host rejected it.
int32_t validateSelectionFilter(const CFilter& filter);

// What the list would select now, without selecting: the objects that pass its chain of the
// pickfirst set when that holds objects, otherwise of the drawing's model space.
struct PassCount {
    bool counted = false;  // false: no drawing, or the host rejected the chain
    int32_t passed = 0;
    int32_t tested = 0;
    int32_t message = 0;  // for a rejected chain, the resource string that says why (as Apply)
};
// Leaves the previous selection, the pickfirst set and ERRNO as they were.
PassCount countPassingObjects(const CFilter& filter);

// The resource string that explains a rejection the host reported as ERRNO `errnoValue`; 0
// for a value outside the host's table of malformed chains.
int32_t validationMessageForErrno(int errnoValue);

// Rewrites a (-347, material name) record into (347, the material's entity name) when the
// working database's material dictionary holds that name (exactly as written). Returns whether
// it rewrote the record; an unknown name or no working database leaves it unchanged.
bool resolveMaterialName(resbuf* record);

// Rewrites a (-440, text) record into (440, transparency word). The text is the host's
// by-layer or by-block name in any letter case, or a percentage of transparency from 0 to 90
// (digits only; an empty text is 0); anything else gives the host's error transparency.
// Always rewrites a -440 record and returns true; any other record is left alone (false).
bool resolveTransparencyText(resbuf* record);
