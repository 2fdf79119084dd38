// Small makers of filter items for the model tests, built the way the dialog builds them.
#pragma once

#include <string>

#include "host/resbuf.h"
#include "model/catalog.h"
#include "model/filter.h"
#include "platform/types.h"

namespace model_test {

// An item of catalog row `row` with the row's group code and kind and no value yet.
inline CFilterItem RowItem(int32_t row) {
    CFilterItem item;
    item.m_defIndex = row;
    item.m_kind = FilterItemCatalog[row].kind;
    item.m_value.restype = static_cast<int16_t>(FilterItemCatalog[row].groupCode);
    return item;
}

inline CFilterItem ObjectTypeItem(int32_t row) {
    CFilterItem item = RowItem(row);
    item.setValueString(FilterItemCatalog[row].dxfName);
    return item;
}

// A string-valued item (text, name or grouping operator) of `row`.
inline CFilterItem TextItem(int32_t row, const ZvChar* text) {
    CFilterItem item = RowItem(row);
    item.setValueString(text);
    return item;
}

inline CFilterItem LayerItem(const ZvChar* name) { return TextItem(26, name); }

inline CFilterItem RealItem(int32_t row, const ZvChar* op, double value) {
    CFilterItem item = RowItem(row);
    item.m_opCode = kOpCodeOperator;
    item.m_operator = op;
    item.m_value.resval.rreal = value;
    return item;
}

inline CFilterItem ColourItem(const ZvChar* op, int16_t colour) {
    CFilterItem item = RowItem(kRowColour);
    item.m_opCode = kOpCodeOperator;
    item.m_operator = op;
    item.m_value.resval.rint = colour;
    return item;
}

// A point (kind 504) or vector (kind 509) item of `row`.
inline CFilterItem AxesItem(int32_t row, const ZvChar* op, double x, double y, double z) {
    CFilterItem item = RowItem(row);
    item.m_opCode = kOpCodeOperator;
    item.m_operator = op;
    item.m_value.resval.rpoint[0] = x;
    item.m_value.resval.rpoint[1] = y;
    item.m_value.resval.rpoint[2] = z;
    return item;
}

inline std::string Utf8(const ZvChar* text) { return text ? zv::toUtf8(text) : "(null)"; }
inline std::string Utf8(const ZvString& text) { return zv::toUtf8(text); }

}  // namespace model_test
