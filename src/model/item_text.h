// The two text forms of a filter item (the list view's three columns and the named-filter
// file's text line) and the texts of reals, colours and linetype names they are built from.
#pragma once

#include <cstdint>

#include "model/filter.h"
#include "platform/types.h"

// The item's text line for the named-filter file, without line terminator: tab-separated
// fields whose first field is the item's label (resource string 201 for an object type).
ZvString FormatItemLine(const CFilterItem& item);

// The three list-view texts of an item; `CFilter::GetItemColumns` applies it to a position.
// The label is always assigned; operator and value as the item's kind requires.
void GetItemColumnsOf(const CFilterItem& item, ZvString& label, ZvString& op, ZvString& value);

// The real formatted with "%f": fixed point, six decimals.
ZvString RealText(double x);

// The display text of a colour number: the names of 0 (by block), 1 to 7 and 256 (by layer)
// from the resource module, otherwise the decimal number.
ZvString ColorText(int colour);

// The name itself, except that exactly "BYLAYER" shows the resource module's by-layer text.
ZvString LinetypeText(const ZvString& name);

// The X, Y and Z operators of a point item's operator text "OX,OY,OZ": each part is the text
// up to the next comma or the end, a missing part is empty, and text after a third comma is
// not part of any axis. Parts are kept whole, whatever their length.
struct PointOperators {
    ZvString x;
    ZvString y;
    ZvString z;
};
PointOperators SplitPointOperators(const ZvString& op);
