// The filter dialog: the current filter list as a table, the controls that describe a new item,
// the named lists, and Apply, which ends the dialog with kFilterDialogApplied.
#pragma once

#include <cstdint>
#include <memory>

#include "host/ui/ui_dialog.h"
#include "model/catalog.h"
#include "model/filter.h"
#include "platform/controls.h"
#include "storage/named_filter_set.h"

// Dialog template of the filter dialog in the resource module.
constexpr UINT kFilterDialogTemplate = 101;
// What DoModal returns when Apply ended the dialog.
constexpr int kFilterDialogApplied = 501;

// Control ids of template 101.
namespace filter_dialog_ids {
constexpr int kCancel = 2;
constexpr int kHelp = 9;
constexpr int kItemKind = 1003;
constexpr int kSelect = 1004;
constexpr int kXValue = 1005;
constexpr int kYValue = 1006;
constexpr int kZValue = 1007;
constexpr int kYOperator = 1009;
constexpr int kZOperator = 1010;
constexpr int kSubstitute = 1011;
constexpr int kAdd = 1012;
constexpr int kAddSelectedObject = 1013;
constexpr int kClearList = 1014;
constexpr int kDelete = 1015;
constexpr int kEditItem = 1016;
constexpr int kFilterList = 1017;
constexpr int kNamedList = 1018;
constexpr int kSaveAs = 1019;
constexpr int kSaveName = 1020;
constexpr int kDeleteList = 1021;
constexpr int kApply = 1022;
constexpr int kXLabel = 1023;
constexpr int kYLabel = 1024;
constexpr int kZLabel = 1025;
constexpr int kXOperator = 1026;
constexpr int kStatus = 1027;
constexpr int kNewItemGroup = 1031;
constexpr int kSaveNameLabel = 1032;
constexpr int kNamedListGroup = 1035;
constexpr int kKindLabel = 1036;
// The live count: how many objects the current list would select, or why the host rejects it.
constexpr int kPassCount = 1037;
}  // namespace filter_dialog_ids

// Longest name Save As takes from the name edit.
constexpr int kSaveNameLimit = 18;

class CFilterDialog : public CZvUiDialog {
public:
    // Template 101, no parent window, no resource instance; the operator table is built and the
    // catalog's parent column resolved. The named-filter set starts empty.
    CFilterDialog();
    ~CFilterDialog() override;

    // Index of the first selected list-view row, or -1.
    int GetSelectedRow();
    // Resource string `messageId` in the status line; a nonzero `controlId` gets the focus with
    // its whole text selected. The status line is then kept by the next refresh.
    void ShowMessage(UINT messageId, int controlId);
    // Resets the value and operator controls and enables those of `kind`.
    void PrepareValueControls(int32_t kind);
    // Enables or disables Substitute, Clear List, Delete and Edit Item.
    void UpdateButtons();
    // Puts the live count of the current list into control 1037: "N of M objects pass" over
    // the pickfirst set when it holds objects, else over model space; for a list the host
    // rejects, the message Apply would show. Every refresh calls it.
    void UpdatePassCount();

    // Name check of Save As: 1 accepted (`name` trimmed, or changed to the copy name; `overwrite`
    // 1 when the user chose to overwrite), 2 cancelled, 78 empty, 85 a refused character.
    int32_t CheckListName(ZvString& name, int32_t& overwrite);

    // Fills `item` from the controls for catalog row `row`; 1 valid, 0 not (a message shows).
    int BuildItemFromControls(int32_t row, CFilterItem& item);
    void ReadOperators(int32_t kind, CFilterItem& item);
    int ReadText();
    int ReadDistance(double& value, int editId);
    int ReadPoint(double point[3]);
    int ReadColour(CFilterItem& item);

    // Handlers (public so that the message map and the tests can reach them).
    void OnItemChangedFilterList(NMHDR* header, LRESULT* result);
    void OnSelChangeItemKind();
    void OnHelpButton();
    BOOL OnHelpInfo(HELPINFO* info);
    void OnApply();
    void OnSelectValue();
    void OnAdd();
    void OnSubstitute();
    void OnEditItem();
    void OnDelete();
    void OnClearList();
    void OnAddSelectedObject();
    void OnSaveAs();
    void OnDeleteList();
    void OnSelChangeNamedList();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnDialogHelp() override;

    // --- members, in this order ---------------------------------------------------------------
    int32_t m_bKeepStatus = 0;
    CListCtrl m_filterList;
    CComboBox m_itemKindCombo;
    CComboBox m_namedListCombo;
    CEdit m_saveNameEdit;
    CEdit m_xEdit;
    CEdit m_yEdit;
    CEdit m_zEdit;
    CComboBox m_xOperatorCombo;
    CComboBox m_yOperatorCombo;
    CComboBox m_zOperatorCombo;
    std::unique_ptr<FilterOperatorTable> m_pOperatorTable;
    NamedFilterSet m_namedFilters;
    uint8_t m_bApplied = 0;

protected:
    DECLARE_MESSAGE_MAP()

private:
    // The catalog row stored with the selected item-kind entry (0 when none is selected).
    int32_t SelectedItemRow() const;
    // The status line emptied before a message is put there.
    void ClearStatus();
    // Resource string `id` in the status line, kept by the next refresh (no focus change).
    void ShowStatusText(UINT id);
    // The parent item of catalog row `row`, when the current list lacks its object type (not
    // counting the item at `replacedItem`, which a Substitute replaces; -1 for none).
    // Returns 0 when the parent item was needed but could not be built.
    int BuildParentItem(int32_t row, int32_t& parentRow, CFilterItem& parent,
                        int32_t replacedItem = -1);
    // Whether an object-type item of the current list other than `replacedItem` tests the type
    // of catalog row `typeRow` (with -1, whether the list's type names hold it).
    bool ListTestsTypeBesides(int32_t typeRow, int32_t replacedItem);
    // True when the selected list row names an item of the current list.
    bool SelectedRowIsItem();
    // Refresh in the saving direction, as every command ends.
    void Refresh() { UpdateData(TRUE); }
};
