// Building, checking and releasing the selection-filter chain of a filter list.
#include "selection/selection_filter.h"

#include <cstdint>

#include "host/api.h"
#include "host/database.h"
#include "host/selection_api.h"
#include "model/catalog.h"

namespace {

// The text of a record is the chain's own (a separate host allocation) for these kinds.
bool ownsText(int code) {
    switch (ValueKindOf(code)) {
        case kObjectType:
        case kText:
        case kNamed:
        case kGrouping:
            return true;
        default:
            return false;
    }
}

// Appends a record to the chain kept as first and last.
void link(resbuf*& first, resbuf*& last, resbuf* record) {
    if (last) {
        last->rbnext = record;
    } else {
        first = record;
    }
    last = record;
}

// Letter case ignored for the host's reserved names, which are plain ASCII.
bool equalsIgnoringCase(const ZvChar* a, const ZvChar* b) {
    if (!a || !b) return false;
    auto fold = [](ZvChar c) { return (c >= u'a' && c <= u'z') ? ZvChar(c - u'a' + u'A') : c; };
    for (; *a && *b; ++a, ++b) {
        if (fold(*a) != fold(*b)) return false;
    }
    return *a == *b;
}

// The percentage of a text made of decimal digits only (an empty text is 0), or -1 when a
// character is not a digit. Values beyond 100 are held at 101: only "at most 90" matters.
int percentOf(const ZvChar* text) {
    int value = 0;
    for (const ZvChar* c = text; c && *c; ++c) {
        if (*c < u'0' || *c > u'9') return -1;
        value = value * 10 + (*c - u'0');
        if (value > 100) value = 101;
    }
    return value;
}

constexpr int kMostTransparentPercent = 90;

}  // namespace

resbuf* buildSelectionFilter(const CFilter& filter) {
    if (filter.m_items.empty()) return nullptr;
    resbuf* first = nullptr;
    resbuf* last = nullptr;
    for (const auto& item : filter.m_items) {
        if (item->m_opCode != -1) {
            resbuf* op = zvutNewRb(item->m_opCode);
            zvutNewString(item->m_operator.c_str(), op->resval.rstring);
            link(first, last, op);
        }
        resbuf* value = zvutNewRb(item->m_value.restype);
        value->resval = item->m_value.resval;
        if (ownsText(value->restype) && item->m_value.resval.rstring) {
            zvutNewString(item->m_value.resval.rstring, value->resval.rstring);
        }
        link(first, last, value);
        if (value->restype == kGroupMaterialName) resolveMaterialName(value);
        if (value->restype == kGroupTransparencyText) resolveTransparencyText(value);
        if (value->restype == kGroupXdata) {
            resbuf* app = zvutNewRb(kGroupAppName);
            app->resval.rstring = value->resval.rstring;  // shared, released with the -3 record
            link(first, last, app);
        }
    }
    last->rbnext = nullptr;
    return first;
}

void releaseSelectionFilter(resbuf* chain) {
    while (chain) {
        resbuf* next = chain->rbnext;
        if (ownsText(chain->restype) && chain->resval.rstring) {
            zvutDelBuffer(chain->resval.rstring);
        }
        // Nothing else in the record is the chain's: a 1001 record's text went with its -3
        // record, and a value copied as it stood is not released either.
        chain->resval = zv_resval{};
        chain->rbnext = nullptr;
        zvutRelRb(chain);
        chain = next;
    }
}

bool resolveMaterialName(resbuf* record) {
    if (!record || record->restype != kGroupMaterialName) return false;
    ZvDbHostApplicationServices* services = zvdbHostApplicationServices();
    ZvDbDatabase* database = services ? services->workingDatabase() : nullptr;
    if (!database) return false;
    ZvDbDictionary* materials = nullptr;
    if (zvdbOpenObject(materials, database->materialDictionaryId(), ZvDb::kForRead, false) !=
            kZvOk ||
        !materials) {
        return false;
    }
    bool rewritten = false;
    ZvDbObjectId material;
    zv_name entity = {0, 0};
    if (record->resval.rstring && materials->getAt(record->resval.rstring, material) == kZvOk &&
        zvdbGetPqsName(entity, material) == kZvOk) {
        // The name goes before the entity name takes its place in the value.
        zvutDelBuffer(record->resval.rstring);
        record->resval.rlname[0] = entity[0];
        record->resval.rlname[1] = entity[1];
        record->restype = kGroupMaterial;
        rewritten = true;
    }
    if (materials->database()) {
        materials->close();
    } else {
        delete materials;
    }
    return rewritten;
}

bool resolveTransparencyText(resbuf* record) {
    if (!record || record->restype != kGroupTransparencyText) return false;
    ZvCmTransparency transparency;
    transparency.setMethod(ZvCmTransparency::kErrorValue);
    const ZvChar* text = record->resval.rstring;
    if (equalsIgnoringCase(text, zvdbGetReservedString(0, true))) {
        transparency.setMethod(ZvCmTransparency::kByLayer);
    } else if (equalsIgnoringCase(text, zvdbGetReservedString(1, true))) {
        transparency.setMethod(ZvCmTransparency::kByBlock);
    } else if (int percent = percentOf(text); percent >= 0 && percent <= kMostTransparentPercent) {
        transparency.setAlpha(static_cast<uint8_t>((100 - percent) * 255 / 100));
    }
    if (record->resval.rstring) zvutDelBuffer(record->resval.rstring);
    record->resval.rlong = static_cast<int32_t>(transparency.serializeOut());
    record->restype = kGroupTransparency;
    return true;
}

int32_t validateSelectionFilter(const CFilter& filter) {
    resbuf* chain = buildSelectionFilter(filter);
    zv_ss set = {0, 0};
    int result = zvedSSGet(u"_X", nullptr, nullptr, chain, set);
    releaseSelectionFilter(chain);
    if (result == kZvNormal) {
        zvedSSFree(set);
        return 0;
    }
    resbuf error{};
    if (zvedGetVar(u"ERRNO", &error) != kZvNormal) return 0;
    return validationMessageForErrno(error.resval.rint);
}

PassCount countPassingObjects(const CFilter& filter) {
    resbuf* chain = buildSelectionFilter(filter);
    PassCount count;
    int rejection = 0;
    count.counted = zvedSSCount(chain, &count.passed, &count.tested, &rejection) == kZvNormal;
    releaseSelectionFilter(chain);
    if (!count.counted) count.message = validationMessageForErrno(rejection);
    return count;
}

int32_t validationMessageForErrno(int errnoValue) {
    switch (errnoValue) {
        case 56:
            return 99;  // a grouping operator opened and never closed
        case 57:
            return 100;  // a grouping operator closed that is not the innermost open one
        case 58:
            return 106;  // a NOT group without exactly one operand
        case 59:
            return 107;  // an XOR group without exactly two operands
        case 60:
            return 108;  // an empty AND or OR group
        case 61:
            return 109;  // an operator text that is no operator
        case 62:
            return 110;  // a relational operator without a value after it
        case 63:
            return 111;  // a relational operator before a text-valued group
        case 64:
            return 112;  // a point operator of the wrong number of parts
        case 65:
            return 113;  // a -3 record without a 1001 record after it
        case 66:
            return 114;  // a group code the selection cannot test
        case 67:
            return 115;  // a value the group cannot hold
        default:
            return 0;
    }
}
