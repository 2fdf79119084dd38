// Filter items from an object picked in the drawing: its record reduced to the properties the
// catalog knows for its type, by-layer linetype and colour supplied, and the records made into
// items of a filter list.
#pragma once

#include <cstdint>

#include "host/resbuf.h"
#include "model/filter.h"
#include "platform/types.h"

// `text` with a back quote before each character that the host's wildcard matching reads as
// more than itself (# @ . * ? ~ [ ] , and the back quote), so that the pattern matches exactly
// `text` (letter case aside).
ZvString EscapeWildcards(ZvStringView text);

// The object type a catalog row tests for a host type name: "TEXT" and "MTEXT" are "*TEXT",
// "LWPOLYLINE" and "POLYLINE" are "*POLYLINE"; every other name is itself.
ZvString MapObjectTypeName(ZvStringView typeName);

// The first object-type row whose type name equals `typeName` exactly, or -1.
int32_t ObjectTypeRow(ZvStringView typeName);

// Whether the records of `groupCode` are kept for an object of the (mapped) type.
bool IsRetainedGroup(int groupCode, ZvStringView typeName);

// Reduces an object's record (as zvdbEntGet returns it: -1, 0, the other groups) in place:
// maps the type names of its code-0 records until one has a catalog row, drops the -1 record
// and every group not kept for that type, and completes the rest (CompleteObjectRecord).
// `chain` is the address of the first-record pointer, which may change. Returns 1 when the
// object's type has a row, 0 otherwise (the chain is then unchanged apart from the mapping).
// Dropped records are released with zvutRelRb; the rest stays the caller's.
int ReduceObjectRecord(resbuf** chain);

// Supplies what a record without linetype or colour means: a (6, "BYLAYER") record directly
// after the (first) layer record when the record holds no linetype record anywhere (not for
// multilines and viewports; groups come in the file's order, so a colour may stand between
// layer and linetype), and a (62, 256) record at the end when the record has no colour.
void CompleteObjectRecord(resbuf* chain, ZvStringView typeName);

// Makes items of a reduced record (first record: the type) and inserts them into `list`:
// the object-type item only when the list does not test that type yet (its name then joins
// the list's type names), then one item per following record, points with "=,=,=", reals,
// colours and vectors with "=", texts and names with their wildcard characters escaped
// (EscapeWildcards). Each item goes directly after the item at `position`, or at
// the end when the position names no item (-1, or at or beyond the end). After each item the
// position advances by one, so the object's items stay together in record order (and a
// position past the end stays past it); -1, no row selected, stays -1 and every item is
// appended. The list owns the new items.
void AppendObjectItems(CFilter& list, const resbuf* chain, int32_t& position);

// NamedFilterSet::AppendObjectItems (storage/named_filter_set.h) is defined with these: it
// inserts into the set's current list at `position` as above and advances the set's
// `selectedRow` by the number of items inserted (not when `position` is -1).

// Reads the record of the picked object `entity` (zvdbEntGet), reduces it, and when its type
// is supported appends its items to `list` at `position` as AppendObjectItems does. The record
// is released in every case. Returns 1 when items were added, 0 for an object whose type the
// catalog lacks (or that the host does not know).
int AddPickedObjectItems(const zv_name entity, CFilter& list, int32_t& position);
