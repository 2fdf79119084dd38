// The probe dialog of the dialog model's tests: it records every notification its message map
// receives, every key its PreTranslateMessage sees, and runs hooks a test installs; and a
// backend that drives a dialog from a test's function instead of a script.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/ddx.h"
#include "platform/dialog.h"
#include "platform/dialog_backend.h"
#include "probe_template.h"

class ProbeDialog : public CDialog {
public:
    ProbeDialog();                          // from probe::kTemplate, without resources
    explicit ProbeDialog(UINT templateId);  // loaded through the current resource handle

    CButton m_press;
    CComboBox m_kindCombo;
    CEdit m_valueEdit;
    CListCtrl m_rowsView;
    CListBox m_namesList;
    CComboBox m_nameCombo;
    CListCtrl m_singleView;

    ZvString m_value;     // exchanged with the edit
    int m_exchanges = 0;  // DoDataExchange runs

    std::vector<std::string> log;  // notifications and keys, in order

    std::function<void(ProbeDialog&)> onInit;   // end of OnInitDialog
    std::function<void(ProbeDialog&)> onPress;  // button 1001
    std::function<BOOL(ProbeDialog&)> onInitResult;
    // Keys PreTranslateMessage reports handled without passing them on.
    std::vector<UINT> swallowKeys;
    bool refuseCancel = false;  // OnCancel then does not close
    int cancelCalls = 0;
    int okCalls = 0;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
    void OnCancel() override;

    // Handlers.
    void OnPress();
    void OnKindSelChange();
    void OnKindDropDown();
    void OnKindCloseUp();
    void OnValueChange();
    void OnNameEditChange();
    void OnNameSelChange();
    void OnRowsChanged(NMHDR* hdr, LRESULT* result);
    void OnRowsDblClk(NMHDR* hdr, LRESULT* result);
    void OnRowsClick(NMHDR* hdr, LRESULT* result);
    void OnRowsKeyDown(NMHDR* hdr, LRESULT* result);
    void OnSingleChanged(NMHDR* hdr, LRESULT* result);
    void OnNamesSelChange();
    void OnNamesDblClk();
    void OnSingleListSelChange();
    BOOL OnHelpInfo(HELPINFO* info);

protected:
    DECLARE_MESSAGE_MAP()
};

// Runs the modal loop by calling `drive` once with the running dialog; a dialog still open
// afterwards is cancelled as at the end of input.
class FunctionBackend : public zv::dlg::DialogBackend {
public:
    explicit FunctionBackend(std::function<void(CDialog&)> drive) : m_drive(std::move(drive)) {}
    void runModal(CDialog& dialog) override;
    std::vector<std::string> changes;  // "<id> <what>" for each model change, when recording
    bool recordChanges = false;
    void onChange(zv::dlg::WindowState& window, zv::dlg::Change what) override;

private:
    std::function<void(CDialog&)> m_drive;
};

// Three rows of two cells and entries in each list, as a test starts from.
void fillProbe(ProbeDialog& d);
