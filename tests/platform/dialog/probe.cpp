// The probe dialog and the function backend of the dialog model's tests.
#include "probe.h"

#include "platform/dialog_model.h"

// Turns what happens in the dialog into text entries in `log`, so that a test can compare the
// exact order of notifications and keys. The message map routes each control notification to a
// handler that appends one entry, and PreTranslateMessage does the same for key-down messages.
// FunctionBackend takes the place of a user: runModal hands the dialog to the test's function and
// then signals the end of input. The member controls are bound to their ids in DoDataExchange, so
// fillProbe needs an exchange to have run first.
BEGIN_MESSAGE_MAP(ProbeDialog, CDialog)
ON_BN_CLICKED(probe::kPress, &ProbeDialog::OnPress)
ON_CBN_SELCHANGE(probe::kKindCombo, &ProbeDialog::OnKindSelChange)
ON_CBN_DROPDOWN(probe::kKindCombo, &ProbeDialog::OnKindDropDown)
ON_CBN_CLOSEUP(probe::kKindCombo, &ProbeDialog::OnKindCloseUp)
ON_EN_CHANGE(probe::kValueEdit, &ProbeDialog::OnValueChange)
ON_CBN_EDITCHANGE(probe::kNameCombo, &ProbeDialog::OnNameEditChange)
ON_CBN_SELCHANGE(probe::kNameCombo, &ProbeDialog::OnNameSelChange)
ON_NOTIFY(LVN_ITEMCHANGED, probe::kRowsView, &ProbeDialog::OnRowsChanged)
ON_NOTIFY(NM_DBLCLK, probe::kRowsView, &ProbeDialog::OnRowsDblClk)
ON_NOTIFY(NM_CLICK, probe::kRowsView, &ProbeDialog::OnRowsClick)
ON_NOTIFY(LVN_KEYDOWN, probe::kRowsView, &ProbeDialog::OnRowsKeyDown)
ON_NOTIFY(LVN_ITEMCHANGED, probe::kSingleView, &ProbeDialog::OnSingleChanged)
ON_LBN_SELCHANGE(probe::kNamesList, &ProbeDialog::OnNamesSelChange)
ON_LBN_DBLCLK(probe::kNamesList, &ProbeDialog::OnNamesDblClk)
ON_LBN_SELCHANGE(probe::kSingleList, &ProbeDialog::OnSingleListSelChange)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

ProbeDialog::ProbeDialog() { InitModalIndirect(&probe::kTemplate); }

ProbeDialog::ProbeDialog(UINT templateId) : CDialog(templateId) {}

BOOL ProbeDialog::OnInitDialog() {
    BOOL result = CDialog::OnInitDialog();
    if (onInit) onInit(*this);
    // Runs after onInit, and its value replaces the base class's result, so a test can choose what
    // OnInitDialog returns.
    if (onInitResult) return onInitResult(*this);
    return result;
}

void ProbeDialog::DoDataExchange(CDataExchange* pDX) {
    ++m_exchanges;
    DDX_Control(pDX, probe::kPress, m_press);
    DDX_Control(pDX, probe::kKindCombo, m_kindCombo);
    DDX_Control(pDX, probe::kValueEdit, m_valueEdit);
    DDX_Control(pDX, probe::kRowsView, m_rowsView);
    DDX_Control(pDX, probe::kNamesList, m_namesList);
    DDX_Control(pDX, probe::kNameCombo, m_nameCombo);
    DDX_Control(pDX, probe::kSingleView, m_singleView);
    // Copies text between the edit and m_value in the direction pDX holds, whereas the DDX_Control
    // lines bind members to controls. kSingleList has no member and is reached through GetDlgItem
    // instead.
    DDX_Text(pDX, probe::kValueEdit, m_value);
    CDialog::DoDataExchange(pDX);
}

BOOL ProbeDialog::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN) {
        // Logged before the swallow check, so a swallowed key still leaves an entry: Enter pressed
        // in the edit gives "key 1003 13".
        log.push_back("key " + std::to_string(CWnd::FromHandle(pMsg->hwnd)->GetDlgCtrlID()) + " " +
                      std::to_string(pMsg->wParam));
        for (UINT vk : swallowKeys) {
            if (pMsg->wParam == vk) return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void ProbeDialog::OnOK() {
    ++okCalls;
    log.push_back("ok");
    CDialog::OnOK();
}

void ProbeDialog::OnCancel() {
    ++cancelCalls;
    log.push_back("cancel");
    // A refused cancel is still counted and logged; only the closing is left out.
    if (!refuseCancel) CDialog::OnCancel();
}

void ProbeDialog::OnPress() {
    // The entry comes before the hook, so whatever the hook sets off is logged after the click.
    log.push_back("click 1001");
    if (onPress) onPress(*this);
}
void ProbeDialog::OnKindSelChange() {
    // The combo has kStyleSort, so this index counts in sorted order, not in the order fillProbe
    // adds the strings.
    log.push_back("selchange 1002 " + std::to_string(m_kindCombo.GetCurSel()));
}
void ProbeDialog::OnKindDropDown() { log.push_back("dropdown 1002"); }
void ProbeDialog::OnKindCloseUp() { log.push_back("closeup 1002"); }
void ProbeDialog::OnValueChange() {
    ZvString t;
    // Reads the control itself, since m_value holds the text of the last exchange and not what was
    // typed after it.
    m_valueEdit.GetWindowText(t);
    log.push_back("change 1003 " + zv::toUtf8(t));
}
void ProbeDialog::OnNameEditChange() {
    ZvString t;
    m_nameCombo.GetWindowText(t);
    log.push_back("editchange 1006 " + zv::toUtf8(t));
}
void ProbeDialog::OnNameSelChange() { log.push_back("selchange 1006"); }

namespace {
// The states are bit masks printed in decimal. With LVIS_FOCUSED as 1 and LVIS_SELECTED as 2, row
// 1 of the list 1004 gaining both logs "itemchanged 1004 row 1 0>3".
std::string itemChange(int id, NMHDR* hdr) {
    auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
    return "itemchanged " + std::to_string(id) + " row " + std::to_string(nm->iItem) + " " +
           std::to_string(nm->uOldState) + ">" + std::to_string(nm->uNewState);
}
}  // namespace

void ProbeDialog::OnRowsChanged(NMHDR* hdr, LRESULT* result) {
    log.push_back(itemChange(probe::kRowsView, hdr));
    *result = 0;
}
void ProbeDialog::OnRowsDblClk(NMHDR* hdr, LRESULT*) {
    log.push_back("dblclk 1004 row " +
                  std::to_string(reinterpret_cast<NMITEMACTIVATE*>(hdr)->iItem));
}
void ProbeDialog::OnRowsClick(NMHDR* hdr, LRESULT*) {
    log.push_back("nmclick 1004 row " +
                  std::to_string(reinterpret_cast<NMITEMACTIVATE*>(hdr)->iItem));
}
void ProbeDialog::OnRowsKeyDown(NMHDR* hdr, LRESULT*) {
    log.push_back("lvkeydown 1004 " + std::to_string(reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey));
}
void ProbeDialog::OnSingleChanged(NMHDR* hdr, LRESULT*) {
    log.push_back(itemChange(probe::kSingleView, hdr));
}
void ProbeDialog::OnNamesSelChange() { log.push_back("selchange 1005"); }
void ProbeDialog::OnNamesDblClk() { log.push_back("dblclk 1005"); }
void ProbeDialog::OnSingleListSelChange() {
    CListBox* list = static_cast<CListBox*>(GetDlgItem(probe::kSingleList));
    log.push_back("selchange 1010 " + std::to_string(list->GetCurSel()));
}
BOOL ProbeDialog::OnHelpInfo(HELPINFO* info) {
    log.push_back("help " + std::to_string(info->iCtrlId));
    return TRUE;
}

void FunctionBackend::runModal(CDialog& dialog) {
    if (m_drive) m_drive(dialog);
    zv::dlg::userEndOfInput(dialog);
}

void FunctionBackend::onChange(zv::dlg::WindowState& window, zv::dlg::Change what) {
    if (recordChanges)
        changes.push_back(std::to_string(window.id) + " " + std::to_string(static_cast<int>(what)));
}

void fillProbe(ProbeDialog& d) {
    d.m_rowsView.InsertColumn(0, u"Name", LVCFMT_LEFT, 100);
    d.m_rowsView.InsertColumn(1, u"Value", LVCFMT_RIGHT, 50);
    d.m_singleView.InsertColumn(0, u"Name", LVCFMT_LEFT, 100);
    const char16_t* names[] = {u"alpha", u"beta", u"gamma"};
    for (int i = 0; i < 3; ++i) {
        d.m_rowsView.InsertItem(i, names[i]);
        d.m_rowsView.SetItemText(i, 1, zv::u(std::to_string(i * 10)).c_str());
        d.m_singleView.InsertItem(i, names[i]);
        d.m_namesList.AddString(names[i]);
        d.m_nameCombo.AddString(names[i]);
        static_cast<CListBox*>(d.GetDlgItem(probe::kSingleList))->AddString(names[i]);
    }
    // Added out of order and in mixed case, so the combo's order shows how it sorts: Arc, circle,
    // Line when case is ignored, but Arc, Line, circle when code values are compared.
    d.m_kindCombo.AddString(u"Line");
    d.m_kindCombo.AddString(u"Arc");
    d.m_kindCombo.AddString(u"circle");
}
