// The list-view columns and the file text line of a filter item.
#include "model/item_text.h"

#include <charconv>
#include <string>

#include "model/catalog.h"
#include "platform/module.h"
#include "platform/object.h"

namespace {

// Turns one filter item into text in two ways, each switching on the item's kind. GetItemColumnsOf
// fills a label, an operator and a value for display, with six-decimal reals and resource texts
// for the special colours and BYLAYER. FormatItemLine joins the same information with tabs,
// keeping fifteen decimals and the stored values untranslated. Both take a point's three operators
// from SplitPointOperators and let a vector repeat its single operator on each axis. Nothing is
// kept between calls.
constexpr uint32_t kObjectTypeLabelId = 201;
constexpr uint32_t kColourLabelId = 25;
constexpr uint32_t kColourByBlockId = 86;  // 1 to 7 follow as 87 to 93
constexpr uint32_t kColourByLayerId = 94;
constexpr uint32_t kLinetypeByLayerId = 119;
constexpr int kColourByBlock = 0;
constexpr int kColourByLayer = 256;
constexpr int16_t kLinetypeGroup = 6;

// Literal pieces of a point's list-view texts.
constexpr const ZvChar* kAxisX = u"X  ";
constexpr const ZvChar* kAxisY = u"Y  ";
constexpr const ZvChar* kAxisZ = u"Z  ";
constexpr const ZvChar* kAxisGap = u"       ";
constexpr const ZvChar* kOperatorGap = u"  ";

ZvString ResourceText(uint32_t id) {
    ZvString text;
    AfxLoadString(id, text);
    return text;
}

// Fixed-point text with `decimals` decimals, as "%.Nf" gives it in the C locale, whatever
// locale the process runs in.
ZvString FixedText(double x, int decimals) {
    // The largest finite double has 309 digits before the point, so with a sign, the point and the
    // 15 decimals of LongText it needs 326 characters, which fit here. A larger decimal count must
    // be checked against this size.
    char buffer[512];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
    ZvString text;
    if (result.ec == std::errc()) {
        // std::to_chars writes no terminating zero, so the end of the text comes from result.ptr.
        // If the conversion fails, nothing is assigned and the text stays empty.
        text.assign(buffer, result.ptr);
    }
    return text;
}

ZvString LongText(double x) { return FixedText(x, 15); }

ZvString ValueText(const CFilterItem& item) {
    // A null pointer must not reach the string constructor, so an item without a string value
    // yields an empty text.
    const ZvChar* text = item.valueString();
    return text != nullptr ? ZvString(text) : ZvString();
}

// The value column of a point or vector: each axis's real after its operator.
// The X operator stands in the operator column.
ZvString AxesValueText(const double (&xyz)[3], const ZvString& oy, const ZvString& oz) {
    // For (1, 2, 3) with oy "<=" and oz ">=" the result reads "1.000000       Y  <=  2.000000
    // Z  >=  3.000000". The X caption is left out because the caller puts it in the operator
    // column.
    ZvString text = RealText(xyz[0]);
    text += kAxisGap;
    text += kAxisY;
    text += oy;
    text += kOperatorGap;
    text += RealText(xyz[1]);
    text += kAxisGap;
    text += kAxisZ;
    text += oz;
    text += kOperatorGap;
    text += RealText(xyz[2]);
    return text;
}

// L \t X \t OX \t F(X) \t Y \t OY \t F(Y) \t Z \t OZ \t F(Z)
ZvString AxesLine(const ZvString& label, const double (&xyz)[3], const ZvString& ox,
                  const ZvString& oy, const ZvString& oz) {
    // The axis name takes the second field, which the one-value lines of FormatItemLine leave
    // empty, so the first operator is the third field in both layouts.
    ZvString line = label;
    line += u"\tX\t";
    line += ox;
    line += u'\t';
    line += LongText(xyz[0]);
    line += u"\tY\t";
    line += oy;
    line += u'\t';
    line += LongText(xyz[1]);
    line += u"\tZ\t";
    line += oz;
    line += u'\t';
    line += LongText(xyz[2]);
    return line;
}

}  // namespace

ZvString RealText(double x) { return FixedText(x, 6); }

ZvString ColorText(int colour) {
    // Colour 3 gives id 86 + 3 = 89. The seven named colours must keep consecutive ids directly
    // after the by-block text for this sum to hold.
    if (colour >= kColourByBlock && colour <= 7) {
        return ResourceText(kColourByBlockId + static_cast<uint32_t>(colour));
    }
    if (colour == kColourByLayer) {
        return ResourceText(kColourByLayerId);
    }
    // Negative numbers, 8 to 255 and anything above 256 end here as plain digits.
    return zv::u(std::to_string(colour));
}

ZvString LinetypeText(const ZvString& name) {
    // The comparison is case-sensitive, so "ByLayer" is returned unchanged.
    if (name == u"BYLAYER") {
        return ResourceText(kLinetypeByLayerId);
    }
    return name;
}

PointOperators SplitPointOperators(const ZvString& op) {
    PointOperators parts;
    ZvString* axes[3] = {&parts.x, &parts.y, &parts.z};
    size_t start = 0;
    for (ZvString* axis : axes) {
        if (start > op.size()) {
            break;
        }
        // For ">=,<=" the first pass finds the comma at 2, stores ">=" in x and moves start to 3.
        // The second pass finds no comma, stores "<=" in y and stops, leaving z empty.
        const size_t comma = op.find(u',', start);
        if (comma == ZvString::npos) {
            *axis = op.substr(start);
            break;
        }
        *axis = op.substr(start, comma - start);
        // After a trailing comma start equals op.size(), which substr accepts, so the next axis
        // becomes an empty text.
        start = comma + 1;
    }
    return parts;
}

void GetItemColumnsOf(const CFilterItem& item, ZvString& label, ZvString& op, ZvString& value) {
    // An object type swaps the roles: the label is one fixed heading and the catalog's label for
    // the type becomes the value, so it is handled before the general label is assigned.
    if (item.m_kind == kObjectType) {
        label = ResourceText(kObjectTypeLabelId);
        op = u"=";
        value = ItemLabel(item.m_defIndex);
        return;
    }
    label = ItemLabel(item.m_defIndex);
    switch (item.m_kind) {
        case kText:
        case kNamed:
            op = u"=";
            // Only group 6 values go through LinetypeText; the text "BYLAYER" under another group
            // is shown as it is.
            value = item.m_value.restype == kLinetypeGroup ? LinetypeText(ValueText(item))
                                                           : ValueText(item);
            break;
        case kPoint: {
            const PointOperators parts = SplitPointOperators(item.m_operator);
            op = kAxisX + parts.x;
            value = AxesValueText(item.m_value.resval.rpoint, parts.y, parts.z);
            break;
        }
        case kReal:
            op = item.m_operator;
            value = RealText(item.m_value.resval.rreal);
            break;
        case kColor:
            op = item.m_operator;
            value = ColorText(item.m_value.resval.rint);
            break;
        case kVector:
            op = kAxisX + item.m_operator;
            // A vector has one operator for all axes, so it is passed whole and never split at
            // commas. In the default case below, op and value keep whatever the caller passed in.
            value = AxesValueText(item.m_value.resval.rpoint, item.m_operator, item.m_operator);
            break;
        default:
            // Grouping operators and kinds outside the catalog show their label alone.
            break;
    }
}

void CFilter::GetItemColumns(int32_t position, ZvString& label, ZvString& op,
                             ZvString& value) const {
    GetItemColumnsOf(itemAt(position), label, op, value);
}

ZvString FormatItemLine(const CFilterItem& item) {
    switch (item.m_kind) {
        case kObjectType:
            return ResourceText(kObjectTypeLabelId) + u"\t\t=\t" + ItemLabel(item.m_defIndex);
        case kText:
        case kNamed:
            // The value is written as stored, without LinetypeText, so a by-layer linetype stays
            // "BYLAYER" in the line whatever the language of the resource module.
            return ItemLabel(item.m_defIndex) + u"\t\t=\t" + ValueText(item);
        case kPoint: {
            const PointOperators parts = SplitPointOperators(item.m_operator);
            return AxesLine(ItemLabel(item.m_defIndex), item.m_value.resval.rpoint, parts.x,
                            parts.y, parts.z);
        }
        case kReal:
            return ItemLabel(item.m_defIndex) + u"\t\t" + item.m_operator + u'\t' +
                   LongText(item.m_value.resval.rreal);
        case kColor:
            // The colour as its decimal number: the same in every language of the labels.
            return ResourceText(kColourLabelId) + u"\t\t" + item.m_operator + u'\t' +
                   zv::u(std::to_string(item.m_value.resval.rint));
        case kGrouping:
            return ItemLabel(item.m_defIndex);
        case kVector:
            return AxesLine(ItemLabel(item.m_defIndex), item.m_value.resval.rpoint, item.m_operator,
                            item.m_operator, item.m_operator);
        default:
            // A kind not handled above gives an empty line, whereas GetItemColumnsOf still assigns
            // its label.
            return ZvString();
    }
}
