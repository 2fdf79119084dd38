// The filter dialog's opening, refresh, value controls, button states, keyboard rules, help,
// status line and Apply. The list and named-list commands live in list_commands.cpp and
// named_commands.cpp.
#include "dialogs/filter_dialog.h"

#include <algorithm>
#include <cstdio>

#include "host/api.h"
#include "host/database.h"
#include "model/item_text.h"
#include "platform/ddx.h"
#include "platform/module.h"
#include "selection/selection_filter.h"

using namespace filter_dialog_ids;

namespace {

// Resource strings of the dialog.
constexpr UINT kStrDefaultHint = 120;
constexpr UINT kStrPassCount = 232;  // "{1} of {2} objects pass"

// Columns of the list view: label, operator, value.
constexpr int kLabelColumnWidth = 150;
constexpr int kOperatorColumnWidth = 35;
constexpr int kValueColumnWidth = 422;

// Layout flags of the table handed to the framework.
constexpr int32_t kMovesDown = 2;
constexpr int32_t kGrowsDown = 32;

// The list is the one entry that grows; the other entries shift down by the same flag, so the rows
// of controls under the list keep their distances from each other when the dialog gets taller.
constexpr _dlgControlTag kLayoutTable[] = {
    {kFilterList, kGrowsDown, 100},
    {kStatus, kMovesDown, 100},
    {kHelp, kMovesDown, 100},
    {kCancel, kMovesDown, 100},
    {kApply, kMovesDown, 100},
    {kSaveName, kMovesDown, 100},
    {kNamedList, kMovesDown, 100},
    {kSaveAs, kMovesDown, 100},
    {kDeleteList, kMovesDown, 100},
    {kNamedListGroup, kMovesDown, 100},
    {kSaveNameLabel, kMovesDown, 100},
    {kClearList, kMovesDown, 100},
    {kDelete, kMovesDown, 100},
    {kEditItem, kMovesDown, 100},
    {kAddSelectedObject, kMovesDown, 100},
    {kSubstitute, kMovesDown, 100},
    {kAdd, kMovesDown, 100},
    {kZOperator, kMovesDown, 100},
    {kZValue, kMovesDown, 100},
    {kZLabel, kMovesDown, 100},
    {kYOperator, kMovesDown, 100},
    {kYValue, kMovesDown, 100},
    {kYLabel, kMovesDown, 100},
    {kXOperator, kMovesDown, 100},
    {kXValue, kMovesDown, 100},
    {kXLabel, kMovesDown, 100},
    {kSelect, kMovesDown, 100},
    {kItemKind, kMovesDown, 100},
    {kNewItemGroup, kMovesDown, 100},
    // Every control of the template is here, so that all of them keep their places beside
    // the list as it grows.
    {kKindLabel, kMovesDown, 100},
    {kPassCount, kMovesDown, 100},
};
constexpr int kLayoutCount = static_cast<int>(std::size(kLayoutTable));
// Pins the size of the table: adding or dropping an entry stops the build until this number is
// changed along with it.
static_assert(kLayoutCount == 31);

// `format` must hold exactly one conversion for a double, because the variadic call does not check
// it. "%.4f" with 0.0 gives "0.0000"; a result longer than 63 characters is cut off.
ZvString Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return zv::u(buffer);
}

ZvString FormatInt(int value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return zv::u(buffer);
}

ZvString LoadText(UINT id) {
    ZvString text;
    AfxLoadString(id, text);
    return text;
}

// The search goes on behind the text just put in, so a replacement that itself contains `from` is
// not replaced again. `from` must not be empty, since an empty string is found at every position.
void ReplaceAll(ZvString& text, ZvStringView from, const ZvString& to) {
    for (size_t at = text.find(from); at != ZvString::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

BEGIN_MESSAGE_MAP(CFilterDialog, CZvUiDialog)
ON_NOTIFY(LVN_ITEMCHANGED, kFilterList, &CFilterDialog::OnItemChangedFilterList)
ON_BN_CLICKED(kHelp, &CFilterDialog::OnHelpButton)
ON_BN_CLICKED(kApply, &CFilterDialog::OnApply)
ON_BN_CLICKED(kSelect, &CFilterDialog::OnSelectValue)
ON_BN_CLICKED(kAdd, &CFilterDialog::OnAdd)
ON_BN_CLICKED(kSubstitute, &CFilterDialog::OnSubstitute)
ON_BN_CLICKED(kEditItem, &CFilterDialog::OnEditItem)
ON_BN_CLICKED(kDelete, &CFilterDialog::OnDelete)
ON_BN_CLICKED(kClearList, &CFilterDialog::OnClearList)
ON_BN_CLICKED(kAddSelectedObject, &CFilterDialog::OnAddSelectedObject)
ON_BN_CLICKED(kSaveAs, &CFilterDialog::OnSaveAs)
ON_BN_CLICKED(kDeleteList, &CFilterDialog::OnDeleteList)
ON_CBN_SELCHANGE(kNamedList, &CFilterDialog::OnSelChangeNamedList)
ON_CBN_SELCHANGE(kItemKind, &CFilterDialog::OnSelChangeItemKind)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

CFilterDialog::CFilterDialog()
    : CZvUiDialog(kFilterDialogTemplate),
      m_pOperatorTable(std::make_unique<FilterOperatorTable>()) {}

CFilterDialog::~CFilterDialog() = default;

BOOL CFilterDialog::OnInitDialog() {
    // The control objects are attached by the first data exchange below, so the opening works
    // through the window's own wrappers.
    auto* list = dynamic_cast<CListCtrl*>(GetDlgItem(kFilterList));
    // The columns have to exist before the base OnInitDialog further down, because its data
    // exchange already writes texts into columns 1 and 2 of the rows.
    if (list != nullptr) {
        list->InsertColumn(0, u"", LVCFMT_LEFT, kLabelColumnWidth);
        list->InsertColumn(1, u"", LVCFMT_RIGHT, kOperatorColumnWidth);
        list->InsertColumn(2, u"", LVCFMT_LEFT, kValueColumnWidth);
        list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    }
    if (auto* name = dynamic_cast<CEdit*>(GetDlgItem(kSaveName)))
        name->SetLimitText(kSaveNameLimit);
    const ZvString zero = Format("%.4f", 0.0);
    for (int id : {kXValue, kYValue, kZValue}) SetDlgItemText(id, zero.c_str());

    if (auto* kinds = dynamic_cast<CComboBox*>(GetDlgItem(kItemKind))) {
        // A sorting combo may put an entry somewhere else than at `row`, so the catalog row
        // travels with the entry as item data and SelectedItemRow reads it from there. A negative
        // index means that the entry was not added and there is nothing to tag.
        for (int32_t row = 0; row < kFirstGroupingRow; ++row) {
            const int index = kinds->AddString(ItemLabel(row).c_str());
            if (index >= 0) kinds->SetItemData(index, static_cast<DWORD_PTR>(row));
        }
        // The grouping operators always follow the conditions, in catalog order, whatever the
        // sorting of the entries above.
        for (int32_t row = kFirstGroupingRow; row < kFilterItemCount; ++row) {
            const int index = kinds->InsertString(row, ItemLabel(row).c_str());
            if (index >= 0) kinds->SetItemData(index, static_cast<DWORD_PTR>(row));
        }
        kinds->SetCurSel(0);
    }
    for (int id : {kXOperator, kYOperator, kZOperator}) {
        auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(id));
        if (combo == nullptr) continue;
        for (const ZvString& op : m_pOperatorTable->m_operators) combo->AddString(op.c_str());
        combo->SetCurSel(0);
    }

    // SelectedItemRow reads m_itemKindCombo, which has no window until the data exchange in this
    // call attaches it. PrepareValueControls therefore has to come after it.
    const BOOL result = CZvUiDialog::OnInitDialog();
    // The exchange has just written the default hint and set the flag to 1. Back at 0, the flag
    // lets the next refresh write the hint again.
    m_bKeepStatus = 0;
    PrepareValueControls(FilterItemCatalog[SelectedItemRow()].kind);
    SetControlProperty(kLayoutTable, kLayoutCount);
    LockDialogWidth();
    return result;
}

// Works the same in both directions and never looks at the direction in `pDX`: m_namedFilters is
// the source, and the combo, the list, the status line and the buttons are rebuilt from it. That
// is why UpdateData(TRUE) in Refresh redraws the dialog. The value edits are attached but not
// written, so what the user typed there survives a refresh.
void CFilterDialog::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, kFilterList, m_filterList);
    DDX_Control(pDX, kItemKind, m_itemKindCombo);
    DDX_Control(pDX, kNamedList, m_namedListCombo);
    DDX_Control(pDX, kSaveName, m_saveNameEdit);
    DDX_Control(pDX, kXValue, m_xEdit);
    DDX_Control(pDX, kYValue, m_yEdit);
    DDX_Control(pDX, kZValue, m_zEdit);
    DDX_Control(pDX, kXOperator, m_xOperatorCombo);
    DDX_Control(pDX, kYOperator, m_yOperatorCombo);
    DDX_Control(pDX, kZOperator, m_zOperatorCombo);

    // DeleteString returns the number of entries left, so removing the last one gives 0 and not an
    // error. The loop ends with one more call, on the empty combo, which returns CB_ERR.
    while (m_namedListCombo.DeleteString(0) != CB_ERR) {
    }
    const int64_t listCount = static_cast<int64_t>(m_namedFilters.lists.size());
    for (int64_t i = 0; i < listCount; ++i) {
        m_namedListCombo.AddString(m_namedFilters.ListName(i).c_str());
    }
    // The combo holds the lists in set order, so the current list is the entry at its index. A
    // search by name would pick the first entry that merely begins with the name.
    if (m_namedFilters.currentIndex >= 0 && m_namedFilters.currentIndex < listCount) {
        m_namedListCombo.SetCurSel(static_cast<int>(m_namedFilters.currentIndex));
    }

    m_filterList.DeleteAllItems();
    // With no lists in the set there is no current list to ask for, and the table shows just its
    // blank row.
    if (listCount > 0) {
        const CFilter& current = m_namedFilters.GetCurrentList();
        for (int32_t i = 0; i < current.itemCount(); ++i) {
            ZvString label, op, value;
            current.GetItemColumns(i, label, op, value);
            const int row = m_filterList.InsertItem(m_filterList.GetItemCount(), label.c_str());
            m_filterList.SetItemText(row, 1, op.c_str());
            m_filterList.SetItemText(row, 2, value.c_str());
        }
    }
    // The blank row stands for the end of the list: it can be selected, and Add then appends. Its
    // index equals the item count, so code that needs a real item has to exclude it, as
    // UpdateButtons and SelectedRowIsItem do.
    m_filterList.InsertItem(m_filterList.GetItemCount(), u"");

    const int64_t selected = m_namedFilters.selectedRow;
    // The blank row counts as a valid selection. With three items the rows run from 0 to 3, so 3
    // is selected again after the rebuild, while 4 falls to the other branch and becomes -1.
    if (selected >= 0 && selected < m_filterList.GetItemCount()) {
        m_filterList.SetItemState(static_cast<int>(selected), LVIS_SELECTED, LVIS_SELECTED);
    } else {
        // A row that is not there cannot be selected; the set says what the user sees.
        m_namedFilters.selectedRow = -1;
    }

    // Commands set the flag to 0 when they start, and ShowMessage and ShowStatusText set it to 1.
    // A command that ends without a message thus gets the default hint back here, while a message
    // it has just shown outlives the refresh that follows.
    if (m_bKeepStatus == 0) {
        ClearStatus();
        SetDlgItemText(kStatus, LoadText(kStrDefaultHint).c_str());
        m_bKeepStatus = 1;
    }
    // Has to follow the rebuilding of the rows and the check of selectedRow above, because it
    // decides from both.
    UpdateButtons();
    UpdatePassCount();
    CZvUiDialog::DoDataExchange(pDX);
}

void CFilterDialog::UpdatePassCount() {
    if (m_namedFilters.lists.empty()) return;
    const PassCount count = countPassingObjects(m_namedFilters.GetCurrentList());
    ZvString text;
    // There are three outcomes: a count, the message of a rejected list, or neither, which empties
    // the control. With 3 passed of 12 tested, the pattern "{1} of {2} objects pass" becomes "3 of
    // 12 objects pass".
    if (count.counted) {
        text = LoadText(kStrPassCount);
        ReplaceAll(text, u"{1}", FormatInt(count.passed));
        ReplaceAll(text, u"{2}", FormatInt(count.tested));
    } else if (count.message != 0) {
        text = LoadText(static_cast<UINT>(count.message));
    }
    SetDlgItemText(kPassCount, text.c_str());
}

// Works in two steps: first all nine axis controls and Select are disabled, emptied and set back
// to the first operator, then the switch enables what `kind` needs. Anything typed before is lost,
// so callers fill in values after this call, as OnEditItem does.
void CFilterDialog::PrepareValueControls(int32_t kind) {
    if (auto* xOperator = dynamic_cast<CComboBox*>(GetDlgItem(kXOperator))) {
        // A vector shown earlier has cut this combo down to two operators. The missing ones are
        // appended from index 2 on, so that a combo index is again an index into m_operators,
        // which ReadOperators depends on.
        if (xOperator->GetCount() < FilterOperatorTable::kOperatorCount) {
            for (int i = 2; i < FilterOperatorTable::kOperatorCount; ++i) {
                xOperator->InsertString(-1, m_pOperatorTable->m_operators[i].c_str());
            }
        }
    }
    // The table holds three ids for each axis in a row. For the second axis (a = 1) these are
    // entries 3 to 5, of which 4 is handled as the operator combo and 5 as the control whose text
    // is emptied.
    const int32_t* axis = m_pOperatorTable->m_axisControls;
    for (int a = 0; a < 3; ++a) {
        for (int c = 0; c < 3; ++c) {
            if (CWnd* w = GetDlgItem(axis[3 * a + c])) w->EnableWindow(FALSE);
        }
        SetDlgItemText(axis[3 * a + 2], u"");
        if (auto* op = dynamic_cast<CComboBox*>(GetDlgItem(axis[3 * a + 1]))) op->SetCurSel(0);
    }
    if (CWnd* select = GetDlgItem(kSelect)) select->EnableWindow(FALSE);

    auto enable = [this](std::initializer_list<int> ids) {
        for (int id : ids) {
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(TRUE);
        }
    };
    const ZvString zeroReal = Format("%.4f", 0.0);
    switch (kind) {
        case kText:
            enable({kXValue});
            break;
        case kPoint:
            enable({kXLabel, kXOperator, kXValue, kYLabel, kYOperator, kYValue, kZLabel, kZOperator,
                    kZValue});
            for (int id : {kXValue, kYValue, kZValue}) SetDlgItemText(id, zeroReal.c_str());
            break;
        case kReal:
            // The X label stays disabled for a plain number. ReadDistance looks at that label to
            // choose between the message for an X coordinate and the one for a number, so enabling
            // it here would change the message.
            enable({kXOperator, kXValue});
            SetDlgItemText(kXValue, zeroReal.c_str());
            break;
        case kColor:
            enable({kXOperator, kXValue, kSelect});
            SetDlgItemText(kXValue, FormatInt(0).c_str());
            break;
        case kNamed:
            enable({kXValue, kSelect});
            break;
        case kVector:
            // The Y and Z operators stay disabled because one operator covers the whole vector;
            // ReadOperators takes it from the X combo.
            enable({kXLabel, kXOperator, kXValue, kYLabel, kYValue, kZLabel, kZValue});
            for (int id : {kXValue, kYValue, kZValue}) SetDlgItemText(id, zeroReal.c_str());
            // A vector is equal or not: only "=" and "!=" stay.
            if (auto* xOperator = dynamic_cast<CComboBox*>(GetDlgItem(kXOperator))) {
                // Each deletion moves the later entries up by one, so index 2 is deleted again and
                // again. The refill at the top of this method ensures that the combo is full when
                // the loop starts.
                for (int i = 0; i < FilterOperatorTable::kOperatorCount - 2; ++i) {
                    xOperator->DeleteString(2);
                }
            }
            break;
        // Object types and grouping operators take their value from the catalog in
        // BuildItemFromControls, so no control is enabled for them.
        default:
            break;
    }
}

void CFilterDialog::UpdateButtons() {
    const int rows = m_filterList.GetItemCount();
    auto enable = [this](int id, BOOL on) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    };
    // The blank last row is part of the count, so more than one row means at least one item. With
    // three items there are four rows: rows 0 to 2 enable Delete, Edit Item and Substitute, and
    // row 3, the blank one, does not.
    if (rows > 1) {
        enable(kClearList, TRUE);
        const BOOL onItem =
            m_namedFilters.selectedRow >= 0 && m_namedFilters.selectedRow < rows - 1;
        enable(kDelete, onItem);
        enable(kEditItem, onItem);
        enable(kSubstitute, onItem);
    } else {
        for (int id : {kEditItem, kSubstitute, kDelete, kClearList}) enable(id, FALSE);
    }
}

void CFilterDialog::OnItemChangedFilterList(NMHDR*, LRESULT* result) {
    // Moving the selection sends separate notifications for the row left and the row entered.
    // Asking the control each time, instead of reading the header, ends with the row that is
    // really selected.
    m_namedFilters.selectedRow = GetSelectedRow();
    UpdateButtons();
    if (result != nullptr) *result = 0;
}

void CFilterDialog::OnSelChangeItemKind() {
    // No refresh follows here, so a message on the status line stays until the next refresh
    // replaces it with the hint.
    m_bKeepStatus = 0;
    PrepareValueControls(FilterItemCatalog[SelectedItemRow()].kind);
}

BOOL CFilterDialog::PreTranslateMessage(MSG* pMsg) {
    if (CWnd::PreTranslateMessage(pMsg)) return TRUE;
    // In the frame's help mode the keys are left to normal dispatch, before any of the shortcuts
    // below can act on them.
    if (CFrameWnd* frame = GetTopLevelFrame(); frame != nullptr && frame->m_bHelpMode) return FALSE;

    if (pMsg->message == WM_KEYDOWN) {
        CWnd* focus = CWnd::GetFocus();
        const HWND focusWindow = focus != nullptr ? focus->m_hWnd : nullptr;
        auto focusIs = [&](int id) {
            CWnd* control = GetDlgItem(id);
            return focusWindow != nullptr && control != nullptr && control->m_hWnd == focusWindow;
        };
        // Enter and Delete act as Edit Item and Delete while the list has the focus. Both handlers
        // check the selection themselves, so the keys do nothing on the blank row or without a
        // selection.
        if (focusIs(kFilterList)) {
            if (pMsg->wParam == VK_RETURN) {
                OnEditItem();
                return TRUE;
            }
            if (pMsg->wParam == VK_DELETE) {
                OnDelete();
                return TRUE;
            }
        } else if (pMsg->wParam == VK_RETURN) {
            // Enter in a value control, or in the name edit below, is swallowed, so that finishing
            // an entry does not set off the dialog's own handling of Enter.
            for (int32_t id : m_pOperatorTable->m_axisControls) {
                if (focusIs(id)) return TRUE;
            }
            if (focusIs(kSaveName)) return TRUE;
            for (int id : {kItemKind, kNamedList}) {
                if (!focusIs(id)) continue;
                auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(id));
                // With the list dropped down, Enter has to get through, because it accepts the
                // highlighted entry; with the list closed it is swallowed like in the edits.
                if (combo != nullptr && !combo->GetDroppedState()) return TRUE;
            }
        }
    }
    return PreTranslateInput(pMsg);
}

void CFilterDialog::OnHelpButton() { OnDialogHelp(); }

BOOL CFilterDialog::OnHelpInfo(HELPINFO*) {
    OnDialogHelp();
    return TRUE;
}

void CFilterDialog::OnDialogHelp() {
    ZvString name;
    if (ZvDbHostApplicationServices* services = zvdbHostApplicationServices()) {
        name = services->getHelpFileBaseName();
    }
    name += u".chm";
    ZvChar path[kZvMaxPath] = {};
    // If the file is not found the path is made empty, and the help call is still made with that
    // empty path.
    if (zvedFindFile(name.c_str(), path, kZvMaxPath) != kZvNormal) path[0] = 0;
    zvedHelp(path, u"FILTER", 0);
}

void CFilterDialog::ShowMessage(UINT messageId, int controlId) {
    SetDlgItemText(kStatus, LoadText(messageId).c_str());
    if (controlId != 0) {
        if (CWnd* control = GetDlgItem(controlId)) {
            control->SetFocus();
            if (auto* edit = dynamic_cast<CEdit*>(control)) edit->SetSel(0, -1, FALSE);
        }
    }
    m_bKeepStatus = 1;
}

// Starting at -1 puts the search before the first row, so that row 0 can be found too.
int CFilterDialog::GetSelectedRow() { return m_filterList.GetNextItem(-1, LVNI_SELECTED); }

void CFilterDialog::OnApply() {
    m_bKeepStatus = 0;
    // A nonzero result is the string id of the reason. It goes to the status line and the dialog
    // stays open with the list unchanged.
    const int32_t message = validateSelectionFilter(m_namedFilters.GetCurrentList());
    if (message != 0) {
        ShowStatusText(static_cast<UINT>(message));
        return;
    }
    CZvUiDialog::OnOK();
    m_bApplied = 1;
    // Comes after the base OnOK so that this code, and not the one of OnOK, is what DoModal
    // returns.
    EndDialog(kFilterDialogApplied);
}

int32_t CFilterDialog::SelectedItemRow() const {
    const int index = m_itemKindCombo.GetCurSel();
    if (index < 0) return 0;
    const DWORD_PTR row = m_itemKindCombo.GetItemData(index);
    // A failed GetItemData returns CB_ERR, which is a huge number when unsigned, so this one
    // comparison catches it as well. The result is thus a valid catalog row in every case, and
    // callers index FilterItemCatalog with it unchecked.
    return row < static_cast<DWORD_PTR>(kFilterItemCount) ? static_cast<int32_t>(row) : 0;
}

void CFilterDialog::ClearStatus() { SetDlgItemText(kStatus, u""); }

void CFilterDialog::ShowStatusText(UINT id) {
    ClearStatus();
    SetDlgItemText(kStatus, LoadText(id).c_str());
    m_bKeepStatus = 1;
}
