// Filter items from a picked object: type mapping, the groups kept per object type, the
// by-layer linetype and colour, and the items inserted after the selected row.
#include "selection/picked_object.h"

#include <initializer_list>
#include <memory>

#include "host/database.h"
#include "model/catalog.h"
#include "storage/named_filter_set.h"

namespace {

constexpr int16_t kGroupType = 0;
constexpr int16_t kGroupLinetype = 6;
constexpr int16_t kGroupLayer = 8;
constexpr int16_t kGroupColour = 62;
constexpr int16_t kColourByLayer = 256;

bool isOneOf(ZvStringView type, std::initializer_list<ZvStringView> names) {
    for (ZvStringView name : names) {
        if (type == name) return true;
    }
    return false;
}

ZvStringView textOf(const resbuf* record) {
    return record->resval.rstring ? ZvStringView(record->resval.rstring) : ZvStringView();
}

}  // namespace

ZvString EscapeWildcards(ZvStringView text) {
    static constexpr ZvStringView kSpecial = u"#@.*?~[],`";
    ZvString out;
    out.reserve(text.size());
    for (ZvChar c : text) {
        if (kSpecial.find(c) != ZvStringView::npos) out.push_back(u'`');
        out.push_back(c);
    }
    return out;
}

ZvString MapObjectTypeName(ZvStringView typeName) {
    if (typeName == u"TEXT" || typeName == u"MTEXT") return u"*TEXT";
    if (typeName == u"LWPOLYLINE" || typeName == u"POLYLINE") return u"*POLYLINE";
    return ZvString(typeName);
}

int32_t ObjectTypeRow(ZvStringView typeName) {
    for (int32_t row = 0; row < kFilterItemCount; ++row) {
        const FilterItemDef& def = FilterItemCatalog[row];
        if (def.kind == kObjectType && typeName == def.dxfName) return row;
    }
    return -1;
}

bool IsRetainedGroup(int groupCode, ZvStringView type) {
    switch (groupCode) {
        case 0:   // object type
        case 8:   // layer
        case 62:  // colour
        case -3:  // extended data
        case -4:  // operator
            return true;
        case 1:  // text value
        case 7:  // text style
            return type == u"*TEXT";
        case 3:  // dimension style
            return type == u"DIMENSION";
        case 11:  // end point
            return type == u"LINE";
        case 50:  // rotation
            return isOneOf(type, {u"INSERT", u"*TEXT"});
        case 40:  // radius or height
            return isOneOf(type, {u"ARC", u"CIRCLE", u"*TEXT"});
        case 2:  // name
            return isOneOf(type, {u"ATTDEF", u"INSERT", u"HATCH", u"MLINE", u"SHAPE"});
        case 10:  // point
            return isOneOf(type, {u"ARC", u"ATTDEF", u"INSERT", u"CIRCLE", u"ELLIPSE", u"IMAGE",
                                  u"LINE", u"POINT", u"SHAPE", u"*TEXT", u"VIEWPORT"});
        case 210:  // extrusion vector
            return type != u"*POLYLINE";
        case 38:  // elevation
            return type != u"IMAGE";
        case 6:   // linetype
        case 48:  // linetype scale
            return !isOneOf(type, {u"VIEWPORT", u"MLINE"});
        case 39:  // thickness
            return !isOneOf(
                type, {u"BODY", u"DIMENSION", u"ELLIPSE", u"IMAGE", u"LEADER", u"MLINE", u"RAY",
                       u"REGION", u"3DSOLID", u"SPLINE", u"TOLERANCE", u"XLINE"});
        default:
            return false;
    }
}

int ReduceObjectRecord(resbuf** chain) {
    if (!chain || !*chain) return 0;
    resbuf* typeRecord = nullptr;
    ZvString type;
    for (resbuf* rb = *chain; rb; rb = rb->rbnext) {
        if (rb->restype != kGroupType) continue;
        ZvString mapped = MapObjectTypeName(textOf(rb));
        if (mapped != textOf(rb)) {
            if (rb->resval.rstring) zvutDelBuffer(rb->resval.rstring);
            zvutNewString(mapped.c_str(), rb->resval.rstring);
        }
        if (ObjectTypeRow(mapped) >= 0) {
            typeRecord = rb;
            type = std::move(mapped);
            break;
        }
    }
    if (!typeRecord) return 0;

    // The type record becomes the first: what stands before it is the entity name record.
    while (*chain != typeRecord) {
        resbuf* front = *chain;
        *chain = front->rbnext;
        front->rbnext = nullptr;
        zvutRelRb(front);
    }
    resbuf** link = &typeRecord->rbnext;
    while (*link) {
        resbuf* rb = *link;
        if (IsRetainedGroup(rb->restype, type)) {
            link = &rb->rbnext;
        } else {
            *link = rb->rbnext;
            rb->rbnext = nullptr;
            zvutRelRb(rb);
        }
    }
    CompleteObjectRecord(*chain, type);
    return 1;
}

void CompleteObjectRecord(resbuf* chain, ZvStringView typeName) {
    // The host hands the groups in the order of the drawing's file, and many files put the
    // colour (or other groups) between layer and linetype: an explicit linetype anywhere in the
    // record means the object's linetype is not by layer.
    bool hasLinetype = false;
    for (const resbuf* rb = chain; rb; rb = rb->rbnext) {
        if (rb->restype == kGroupLinetype) hasLinetype = true;
    }
    bool addLinetype = !hasLinetype && !isOneOf(typeName, {u"MLINE", u"VIEWPORT"});
    bool hasColour = false;
    resbuf* last = nullptr;
    for (resbuf* rb = chain; rb; rb = rb->rbnext) {
        last = rb;
        if (rb->restype == kGroupColour) hasColour = true;
        if (rb->restype == kGroupLayer && addLinetype) {
            resbuf* linetype = zvutNewRb(kGroupLinetype);
            zvutNewString(u"BYLAYER", linetype->resval.rstring);
            linetype->rbnext = rb->rbnext;
            rb->rbnext = linetype;
            rb = linetype;
            last = rb;
            addLinetype = false;
        }
    }
    if (!hasColour && last) {
        resbuf* colour = zvutNewRb(kGroupColour);
        colour->resval.rint = kColourByLayer;
        last->rbnext = colour;
    }
}

void AppendObjectItems(CFilter& list, const resbuf* chain, int32_t& position) {
    if (!chain) return;
    const ZvString typeName(textOf(chain));
    auto insert = [&](std::unique_ptr<CFilterItem> item) {
        if (position >= 0 && position < list.itemCount()) {
            list.m_items.insert(list.m_items.begin() + position + 1, std::move(item));
        } else {
            list.m_items.push_back(std::move(item));
        }
        if (position != -1) ++position;
    };
    auto itemOf = [](const resbuf* record, int32_t row) {
        auto item = std::make_unique<CFilterItem>();
        CopyValue(record, &item->m_value);
        item->m_value.rbnext = nullptr;
        item->m_defIndex = row;
        item->m_kind = FilterItemCatalog[row].kind;
        // The host reads text and name values as wildcard patterns: the object's own text
        // must match itself, so a layer "F#1" or a text "1,5 m" is taken literally.
        const FilterItemKind kind = ValueKindOf(record->restype);
        if ((kind == kText || kind == kNamed) && record->resval.rstring != nullptr) {
            item->setValueString(EscapeWildcards(record->resval.rstring).c_str());
        }
        return item;
    };

    const int32_t typeRow = FindItemDef(kGroupType, typeName);
    if (!list.HasTypeName(typeRow)) {
        insert(itemOf(chain, typeRow));
        list.AddTypeName(typeRow);
    }
    for (const resbuf* rb = chain->rbnext; rb; rb = rb->rbnext) {
        auto item = itemOf(rb, FindItemDef(rb->restype, typeName));
        switch (ValueKindOf(rb->restype)) {
            case kPoint:
                item->m_opCode = -4;
                item->m_operator = u"=,=,=";
                break;
            case kReal:
            case kColor:
            case kVector:
                item->m_opCode = -4;
                item->m_operator = u"=";
                break;
            default:
                break;
        }
        insert(std::move(item));
    }
}

void NamedFilterSet::AppendObjectItems(resbuf* chain, int32_t position) {
    CFilter& list = GetCurrentList();
    const int32_t before = list.itemCount();
    ::AppendObjectItems(list, chain, position);
    // The selected row moves with the insertion position, so the dialog's refresh selects the
    // row after the object's items; with no row selected it stays so.
    if (position != -1) selectedRow += list.itemCount() - before;
}

int AddPickedObjectItems(const zv_name entity, CFilter& list, int32_t& position) {
    resbuf* chain = zvdbEntGet(entity);
    const int supported = ReduceObjectRecord(&chain);
    if (supported) AppendObjectItems(list, chain, position);
    if (chain) zvutRelRb(chain);
    return supported;
}
