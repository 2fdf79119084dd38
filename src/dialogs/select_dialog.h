// The value picker: a small modal dialog that lists the names the current drawing defines for
// one named item kind (layers, blocks, styles, applications, materials, transparency), narrows
// them with a wildcard pattern and gives the chosen names back joined by ",".
#pragma once

#include <cstdint>
#include <vector>

#include "host/ui/ui_dialog.h"
#include "platform/controls.h"
#include "platform/types.h"

// Dialog template of the value picker in the resource module.
constexpr UINT kSelectDialogTemplate = 105;

// Control ids of template 105.
namespace select_dialog_ids {
constexpr int kNameList = 1030;
constexpr int kPattern = 1034;
}  // namespace select_dialog_ids

// Catalog resource ids the picker has a source of names for.
namespace select_dialog_sources {
constexpr int32_t kBlockName = 19;
constexpr int32_t kDimStyleName = 27;
constexpr int32_t kLayer = 35;
constexpr int32_t kLinetype = 40;
constexpr int32_t kTextStyle = 59;
constexpr int32_t kApplication = 68;
constexpr int32_t kMaterial = 212;
constexpr int32_t kTransparency = 229;
}  // namespace select_dialog_sources

class CSelectDialog : public CZvUiDialog {
public:
    // Template 105, no parent window. Set m_itemResId before DoModal.
    CSelectDialog();
    ~CSelectDialog() override;

    // A double click in the list confirms through the virtual OnOK.
    DECLARE_MESSAGE_MAP()

public:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    // Nothing selected: ends like Cancel. Otherwise m_result gets the selected entries in list
    // order joined by "," and the dialog ends with IDOK.
    void OnOK() override;

    // True when `name` holds none of the characters that keep a name out of every list.
    static bool IsListableName(const ZvChar* name);

    // Gathers one name: skips a missing, empty or unlistable name, translates a reserved name
    // to its display form, and appends the result to m_allNames, m_shownNames and the list.
    void AddName(const ZvChar* name);
    // Shows the names of m_allNames that match the pattern in 1034 (an empty pattern shows
    // none) and refreshes the list.
    void ApplyPattern();

    // --- members, in this order ---------------------------------------------------------------
    CListBox m_nameList;
    int32_t m_itemResId = 0;
    std::vector<ZvString> m_allNames;
    std::vector<ZvString> m_shownNames;
    ZvString m_result;

private:
    // Gathers the names of the source that m_itemResId selects and sets the caption.
    void GatherNames();
};
