// The filter dialog's commands that change the current list: items built from the controls
// and checked, Add, Substitute, Edit Item, Delete, Clear List, and Select, which fills the value
// edit from the colour dialog or the value picker.
#include <cstdio>

#include "dialogs/filter_dialog.h"
#include "dialogs/select_dialog.h"
#include "host/api.h"
#include "host/ui/color_combo.h"
#include "model/item_text.h"
#include "platform/module.h"

using namespace filter_dialog_ids;

namespace {

// Messages of the value checks.
constexpr UINT kStrNoText = 79;
constexpr UINT kStrBadColour = 81;
constexpr UINT kStrBadX = 96;
constexpr UINT kStrBadY = 97;
constexpr UINT kStrBadZ = 98;
constexpr UINT kStrBadReal = 123;

// The largest colour number an item can test (256: by layer).
constexpr unsigned kMaxColour = 256;

// The one control of kind-specific data that Edit Item selects an operator in, by text; an
// operator the combo does not offer leaves "=" there.
void SelectOperatorText(CWnd* window, const ZvString& op) {
    auto* combo = dynamic_cast<CComboBox*>(window);
    if (combo == nullptr) return;
    // Without a match the selection stays as it was. It is the first operator only because
    // PrepareValueControls has reset the combos, so that call has to come first.
    for (int i = 0; i < combo->GetCount(); ++i) {
        if (combo->GetLBText(i) == op) {
            combo->SetCurSel(i);
            return;
        }
    }
}

ZvString DecimalText(unsigned value) {
    char buffer[16];
    // A 32-bit number has at most 10 digits, so with the terminator it fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%u", value);
    return zv::u(buffer);
}

// Brings a list's type names up to date with its object-type items after a replacement took
// the old item's name away.
void RestoreTypeNames(CFilter& list) {
    for (const auto& item : list.m_items) {
        // The check keeps a name that is already there from being added a second time when several
        // items test the same type.
        if (item->m_kind == kObjectType && !list.HasTypeName(item->m_defIndex)) {
            list.AddTypeName(item->m_defIndex);
        }
    }
}

}  // namespace

void CFilterDialog::ReadOperators(int32_t kind, CFilterItem& item) {
    auto operatorAt = [this](CComboBox& combo) {
        const int index = combo.GetCurSel();
        // No selection (CB_ERR) or an index beyond the table falls back to the first operator, so
        // an item gets a usable operator in either case.
        return index >= 0 && index < FilterOperatorTable::kOperatorCount
                   ? m_pOperatorTable->m_operators[index]
                   : m_pOperatorTable->m_operators[0];
    };
    item.m_opCode = kOpCodeOperator;
    if (kind == kPoint) {
        // A point stores its three operators as one text in the order X, Y, Z, for example
        // "=,!=,=", which OnEditItem takes apart again with SplitPointOperators. Other kinds,
        // vectors included, store the X combo's operator alone.
        item.m_operator = operatorAt(m_xOperatorCombo) + u"," + operatorAt(m_yOperatorCombo) +
                          u"," + operatorAt(m_zOperatorCombo);
    } else {
        item.m_operator = operatorAt(m_xOperatorCombo);
    }
}

// Checks the text but does not hand it over; BuildItemFromControls reads the edit itself. Only an
// empty edit is refused, so blanks pass as text.
int CFilterDialog::ReadText() {
    ZvString text;
    GetDlgItemText(kXValue, text);
    if (!text.empty()) {
        m_bKeepStatus = 0;
        return 1;
    }
    ClearStatus();
    ShowMessage(kStrNoText, kXValue);
    return 0;
}

int CFilterDialog::ReadDistance(double& value, int editId) {
    ZvString text;
    GetDlgItemText(editId, text);
    double read = 0;
    // The text is read in the current units. `value` is written only on success, so after a 0 the
    // caller still has its old number.
    if (zvdbDisToF(text.c_str(), kZvUnitsCurrent, &read) == kZvNormal) {
        value = read;
        m_bKeepStatus = 0;
        return 1;
    }
    UINT message = kStrBadZ;
    if (editId == kXValue) {
        CWnd* xLabel = GetDlgItem(kXLabel);
        // The X edit serves both single numbers and coordinates. PrepareValueControls enables the
        // X label for points and vectors and leaves it disabled for a number, so its state tells
        // which message fits.
        message = xLabel != nullptr && xLabel->IsWindowEnabled() ? kStrBadX : kStrBadReal;
    } else if (editId == kYValue) {
        message = kStrBadY;
    }
    ClearStatus();
    ShowMessage(message, editId);
    return 0;
}

int CFilterDialog::ReadPoint(double point[3]) {
    // The && stops at the first axis that fails, so one message appears and the focus goes to that
    // edit. The axes before it are already stored in `point` by then.
    return ReadDistance(point[0], kXValue) && ReadDistance(point[1], kYValue) &&
           ReadDistance(point[2], kZValue);
}

int CFilterDialog::ReadColour(CFilterItem& item) {
    ZvString text;
    GetDlgItemText(kXValue, text);
    // The whole digit string is judged: the value stops growing once it is past the largest
    // colour, so no length of digits can wrap round into the valid range.
    bool valid = !text.empty();
    unsigned value = 0;
    for (ZvChar c : text) {
        if (c < u'0' || c > u'9') {
            valid = false;
            break;
        }
        // For "2565" the value runs 2, 25, 256, 2565 and is then refused; for a long row of nines
        // it stops at 999. The most it can reach is 256 * 10 + 9 = 2569, while leading zeros do no
        // harm: "0007" gives 7.
        if (value <= kMaxColour) value = value * 10 + static_cast<unsigned>(c - u'0');
    }
    if (valid && value <= kMaxColour) {
        item.m_value.resval.rint = static_cast<int16_t>(value);
        m_bKeepStatus = 0;
        return 1;
    }
    ClearStatus();
    ShowMessage(kStrBadColour, kXValue);
    return 0;
}

// Sets every field to a neutral state before it looks at the kind, so nothing of an earlier use
// stays in `item`. After a 0 the item may be half filled; the callers here do not insert it then.
int CFilterDialog::BuildItemFromControls(int32_t row, CFilterItem& item) {
    if (row < 0 || row >= kFilterItemCount) return 0;
    const FilterItemDef& def = FilterItemCatalog[row];
    item.m_defIndex = row;
    item.m_kind = def.kind;
    item.setValueString(nullptr);
    item.m_value.restype = static_cast<int16_t>(def.groupCode);
    item.m_value.resval = zv_resval{};
    item.m_opCode = kOpCodeNone;
    item.m_operator.clear();
    switch (def.kind) {
        case kObjectType:
        case kGrouping:
            // The value comes from the catalog and no control is read, so this case cannot fail on
            // what the user typed.
            item.setValueString(def.dxfName);
            return 1;
        case kText:
        case kNamed: {
            ZvString text;
            GetDlgItemText(kXValue, text);
            item.setValueString(text.c_str());
            // ReadText reads the same edit again and decides the result. An empty text has been
            // stored by now, but the 0 returned keeps the item out of the list.
            return ReadText();
        }
        case kPoint:
        case kVector: {
            ReadOperators(def.kind, item);
            double point[3] = {0, 0, 0};
            if (!ReadPoint(point)) return 0;
            for (int i = 0; i < 3; ++i) item.m_value.resval.rpoint[i] = point[i];
            return 1;
        }
        case kReal: {
            ReadOperators(def.kind, item);
            double value = 0;
            if (!ReadDistance(value, kXValue)) return 0;
            item.m_value.resval.rreal = value;
            return 1;
        }
        case kColor:
            ReadOperators(def.kind, item);
            return ReadColour(item);
        default:
            return 0;
    }
}

// On 1, `parentRow` tells the caller what to do: kNoParent means nothing to insert, any other row
// means that `parent` is filled in and has to go in front of the new item.
int CFilterDialog::BuildParentItem(int32_t row, int32_t& parentRow, CFilterItem& parent,
                                   int32_t replacedItem) {
    parentRow = FilterItemCatalog[row].parent;
    if (parentRow == kNoParent) return 1;
    if (ListTestsTypeBesides(parentRow, replacedItem)) {
        // The type is tested already, so the row is cleared to keep the caller from inserting a
        // second test of it.
        parentRow = kNoParent;
        return 1;
    }
    return BuildItemFromControls(parentRow, parent);
}

bool CFilterDialog::ListTestsTypeBesides(int32_t typeRow, int32_t replacedItem) {
    const CFilter& list = m_namedFilters.GetCurrentList();
    // When nothing is replaced, the list's type names give the answer; otherwise the items have to
    // be looked at one by one to leave one of them out.
    if (replacedItem < 0) return list.HasTypeName(typeRow) != 0;
    // The item being replaced does not count: when it is the list's only test of that type,
    // the replacement must bring the type along or the type test is lost.
    const ZvStringView type = FilterItemCatalog[typeRow].dxfName;
    // Types are compared by dxfName, so different catalog rows with the same name count as one
    // type. If the only test of the type is item 2 and `replacedItem` is 2, the loop finds nothing
    // and the parent is built again.
    for (int32_t i = 0; i < list.itemCount(); ++i) {
        const CFilterItem& item = list.itemAt(i);
        if (i != replacedItem && item.m_kind == kObjectType && item.m_defIndex >= 0 &&
            item.m_defIndex < kFilterItemCount &&
            type == FilterItemCatalog[item.m_defIndex].dxfName) {
            return true;
        }
    }
    return false;
}

bool CFilterDialog::SelectedRowIsItem() {
    const int row = GetSelectedRow();
    // The blank last row has the index itemCount() and so does not count as an item.
    return row >= 0 && row < m_namedFilters.GetCurrentList().itemCount();
}

void CFilterDialog::OnAdd() {
    m_namedFilters.PrepareWorkingList();
    m_bKeepStatus = 0;
    const int32_t row = SelectedItemRow();
    // Taken after PrepareWorkingList, so that the reference is to the list which is current once
    // that call is done.
    CFilter& list = m_namedFilters.GetCurrentList();

    int32_t parentRow = kNoParent;
    CFilterItem parent;
    // The parent is built before anything is inserted, so a failure leaves the list without half
    // of the pair.
    if (!BuildParentItem(row, parentRow, parent)) return;

    CFilterItem item;
    const int valid = BuildItemFromControls(row, item);
    // The recorded name is what ListTestsTypeBesides finds on the next Add, so that later
    // conditions on this type do not bring the parent along again.
    if (FilterItemCatalog[row].kind == kObjectType) list.AddTypeName(row);
    if (valid) {
        // Before the selected item; the blank last row or no selection appends.
        const int selected = GetSelectedRow();
        const bool before = selected >= 0 && selected < list.itemCount();
        int32_t position = before ? selected : -1;
        // Keeps the order and the selection right over one or two insertions. With row 1 selected
        // and a parent needed, the parent goes to 1, the item to 2, and selectedRow moves from 1
        // to 3, still on the same old item. With the blank row selected, position stays -1 and
        // both are appended, while selectedRow moves on with the blank row.
        auto insert = [&](const CFilterItem& newItem) {
            list.InsertItem(newItem, position, false);
            if (position >= 0) ++position;
            if (selected >= 0) ++m_namedFilters.selectedRow;
        };
        if (parentRow != kNoParent) {
            list.AddTypeName(parentRow);
            insert(parent);
        }
        insert(item);
    }
    // Also reached when the value was refused; the message stays because ShowMessage has set
    // m_bKeepStatus.
    Refresh();
}

void CFilterDialog::OnSubstitute() {
    if (!SelectedRowIsItem()) return;
    const int selected = GetSelectedRow();
    m_bKeepStatus = 0;
    m_namedFilters.PrepareWorkingList();
    const int32_t row = SelectedItemRow();
    CFilter& list = m_namedFilters.GetCurrentList();

    int32_t parentRow = kNoParent;
    CFilterItem parent;
    // Passing `selected` leaves out the item about to go, so a type test that is being replaced by
    // a condition on the same type is put back as the parent.
    if (!BuildParentItem(row, parentRow, parent, selected)) return;
    CFilterItem item;
    const int valid = BuildItemFromControls(row, item);
    if (FilterItemCatalog[row].kind == kObjectType) list.AddTypeName(row);
    if (valid) {
        if (parentRow != kNoParent) {
            list.AddTypeName(parentRow);
            // The parent takes the place of the old item and the new item is inserted behind it:
            // with row 2 selected they end up at 2 and 3. The list grows by one, and the selection
            // stays on row 2, now the parent.
            list.InsertItem(parent, selected, true);
            list.InsertItem(item, selected + 1, false);
        } else {
            list.InsertItem(item, selected, true);
        }
        // If items 0 and 4 test the same type and 4 is replaced, the name goes with it although
        // item 0 still needs it, so the names are completed from the items that remain.
        RestoreTypeNames(list);
    }
    Refresh();
}

// Copies the selected item into the controls and leaves the items of the list as they are; the
// edited value gets into the list through Substitute or Add.
void CFilterDialog::OnEditItem() {
    if (!SelectedRowIsItem()) return;
    const int selected = GetSelectedRow();
    m_bKeepStatus = 0;
    m_namedFilters.PrepareWorkingList();
    const CFilterItem item = m_namedFilters.GetCurrentList().itemAt(selected);

    // Comes before the operators and values are filled in, because it would wipe them. It is
    // called directly since setting the combo's selection from code sends no CBN_SELCHANGE, so
    // OnSelChangeItemKind does not run.
    PrepareValueControls(item.m_kind);
    for (int i = 0; i < m_itemKindCombo.GetCount() && i < kFilterItemCount; ++i) {
        // Entries are found by the catalog row stored with them, since their place in the combo
        // need not match the catalog.
        if (m_itemKindCombo.GetItemData(i) == static_cast<DWORD_PTR>(item.m_defIndex)) {
            m_itemKindCombo.SetCurSel(i);
            break;
        }
    }

    if (item.m_opCode == kOpCodeOperator) {
        switch (item.m_kind) {
            case kPoint: {
                const PointOperators ops = SplitPointOperators(item.m_operator);
                SelectOperatorText(GetDlgItem(kXOperator), ops.x);
                SelectOperatorText(GetDlgItem(kYOperator), ops.y);
                SelectOperatorText(GetDlgItem(kZOperator), ops.z);
                break;
            }
            case kReal:
            case kColor:
                SelectOperatorText(GetDlgItem(kXOperator), item.m_operator);
                break;
            case kVector:
                // The Y and Z combos are disabled for a vector and merely show the operator; the
                // one read back is in X.
                for (int id : {kXOperator, kYOperator, kZOperator}) {
                    SelectOperatorText(GetDlgItem(id), item.m_operator);
                }
                break;
            default:
                break;
        }
    }

    const zv_resval& value = item.m_value.resval;
    switch (item.m_kind) {
        case kText:
        case kNamed: {
            const ZvChar* text = item.valueString();
            SetDlgItemText(kXValue, text != nullptr ? text : u"");
            break;
        }
        case kReal:
            SetDlgItemText(kXValue, RealText(value.rreal).c_str());
            break;
        case kPoint:
        case kVector:
            SetDlgItemText(kXValue, RealText(value.rpoint[0]).c_str());
            SetDlgItemText(kYValue, RealText(value.rpoint[1]).c_str());
            SetDlgItemText(kZValue, RealText(value.rpoint[2]).c_str());
            break;
        case kColor:
            // The cast keeps a negative 16-bit number from being widened to a huge one: -1 appears
            // as 65535 and not as 4294967295.
            SetDlgItemText(kXValue, DecimalText(static_cast<uint16_t>(value.rint)).c_str());
            break;
        default:
            break;
    }
    Refresh();
}

void CFilterDialog::OnDelete() {
    if (!SelectedRowIsItem()) return;
    const int selected = GetSelectedRow();
    m_bKeepStatus = 0;
    m_namedFilters.PrepareWorkingList();
    CFilter& list = m_namedFilters.GetCurrentList();
    // The items behind move up, so the same row usually selects the next item. Deleting item 4 of
    // five leaves four items, and the selection steps back to 3; deleting the only item takes it
    // from 0 to -1, no selection.
    list.RemoveItemAt(selected);
    // The last item went: the new last item is selected.
    if (list.itemCount() == selected) --m_namedFilters.selectedRow;
    Refresh();
}

void CFilterDialog::OnClearList() {
    m_bKeepStatus = 0;
    m_namedFilters.PrepareWorkingList();
    // selectedRow is not touched here, as the refresh settles it: one blank row is left, so an old
    // selection of 2 becomes -1, while 0 stays and marks the blank row.
    m_namedFilters.GetCurrentList().RemoveAllItems();
    Refresh();
}

void CFilterDialog::OnSelectValue() {
    m_bKeepStatus = 0;
    const int32_t row = SelectedItemRow();
    switch (FilterItemCatalog[row].kind) {
        case kColor: {
            int colour = 0;
            const CZvUiColorComboBox layerColour;
            // Any result but 1 leaves the edit as it was. The chosen number goes into the edit
            // only, and ReadColour checks it again when the item is built.
            if (zvedSetColorDialog(colour, 1, layerColour.GetCurrentLayerColorIndex()) == 1) {
                SetDlgItemText(kXValue, DecimalText(static_cast<unsigned>(colour)).c_str());
            }
            break;
        }
        case kNamed: {
            CSelectDialog picker;
            // Has to be set before DoModal, as the picker is given the kind of value to offer
            // through this member. Ending it with anything but IDOK keeps the old text.
            picker.m_itemResId = FilterItemCatalog[row].resId;
            if (picker.DoModal() == IDOK) SetDlgItemText(kXValue, picker.m_result.c_str());
            break;
        }
        // PrepareValueControls enables Select for colours and named values only, so other kinds
        // have nothing to pick here.
        default:
            break;
    }
}
