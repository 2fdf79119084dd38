// Control wrappers of the dialog model: button, static text, edit box, combo box, list box
// and the report-mode list view. Each is a thin view of its window's state in the model;
// code changes raise the notifications the platform raises for code (EN_CHANGE, the list
// view's item-changed), never the ones it keeps for the user (selection changes, clicks).
#pragma once

#include <vector>

#include "platform/resource_table.h"
#include "platform/wnd.h"

class CButton : public CWnd {
public:
    // Check state of a check box or radio button: 0 clear, 1 checked.
    int GetCheck() const;
    void SetCheck(int nCheck);
};

class CStatic : public CWnd {};

// Text limit of an edit box that was never limited (characters the user can type).
constexpr UINT kZvDefaultEditLimit = 30000;

class CEdit : public CWnd {
public:
    // Limits what the user can type (code can set longer texts). 0 sets the largest limit.
    void SetLimitText(UINT nMax);
    void LimitText(int nChars = 0) { SetLimitText(static_cast<UINT>(nChars)); }
    UINT GetLimitText() const;
    // Selects characters start..end-1; end -1 selects to the end, start -1 removes the
    // selection. Unless bNoScroll, the caret is scrolled into view.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void SetSel(DWORD dwSelection, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    DWORD GetSel() const;
    // Replaces the selection with `text` (as code: EN_CHANGE is raised).
    void ReplaceSel(const ZvChar* text, BOOL bCanUndo = FALSE);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
};

class CComboBox : public CWnd {
public:
    int GetCount() const;
    int GetCurSel() const;
    // Selects entry nSelect (-1: none) as code: no CBN_SELCHANGE. CB_ERR when out of range.
    int SetCurSel(int nSelect);
    // Adds an entry: in sorted order when the combo has the sorted style, else at the end.
    // Returns its index.
    int AddString(const ZvChar* text);
    // Inserts at nIndex (-1: at the end), never sorting. Returns the index or CB_ERR.
    int InsertString(int nIndex, const ZvChar* text);
    // Returns the number of entries left, or CB_ERR when nIndex is out of range.
    int DeleteString(UINT nIndex);
    void ResetContent();
    DWORD_PTR GetItemData(int nIndex) const;  // CB_ERR for an index out of range
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    void* GetItemDataPtr(int nIndex) const;
    int SetItemDataPtr(int nIndex, void* pData);
    int GetLBText(int nIndex, ZvString& text) const;  // length, or CB_ERR
    ZvString GetLBText(int nIndex) const;
    int GetLBTextLen(int nIndex) const;
    // The first entry after nStartAfter (-1: from the top, wrapping round) that starts with
    // `text`, letter case ignored; CB_ERR when none does.
    int FindString(int nStartAfter, const ZvChar* text) const;
    // The same for an entry equal to `text`, letter case ignored.
    int FindStringExact(int nIndexStart, const ZvChar* text) const;
    // FindString, then selects what it found (as code). Returns the index or CB_ERR.
    int SelectString(int nStartAfter, const ZvChar* text);
    BOOL GetDroppedState() const;
    void ShowDropDown(BOOL bShowIt = TRUE);
    // Limits the edit field of a drop-down combo (characters the user can type).
    BOOL LimitText(int nMaxChars);
    BOOL SetEditSel(int nStartChar, int nEndChar);
    DWORD GetEditSel() const;
};

class CListBox : public CWnd {
public:
    int GetCount() const;
    // Single-selection list boxes.
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    // Multiple-selection list boxes: nIndex -1 selects or clears every entry.
    int GetSel(int nIndex) const;
    int SetSel(int nIndex, BOOL bSelect = TRUE);
    int GetSelCount() const;
    // Fills rgIndex with up to nMaxItems selected indices, ascending; returns their count.
    int GetSelItems(int nMaxItems, LPINT rgIndex) const;
    int AddString(const ZvChar* text);
    int InsertString(int nIndex, const ZvChar* text);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetText(int nIndex, ZvString& text) const;
    ZvString GetText(int nIndex) const;
    int GetTextLen(int nIndex) const;
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    int FindString(int nStartAfter, const ZvChar* text) const;
    int FindStringExact(int nStartAfter, const ZvChar* text) const;
    int SelectString(int nStartAfter, const ZvChar* text);
    int GetCaretIndex() const;
    int SetCaretIndex(int nIndex, BOOL bScroll = TRUE);
    int GetTopIndex() const;
    int SetTopIndex(int nIndex);
};

// Column formats and extended styles of the list view.
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
constexpr DWORD LVS_EX_GRIDLINES = 0x00000001;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;
// Flags of GetNextItem.
constexpr int LVNI_ALL = 0x0000;
constexpr int LVNI_FOCUSED = 0x0001;
constexpr int LVNI_SELECTED = 0x0002;

struct ZvPosition;
using POSITION = ZvPosition*;

class CListCtrl : public CWnd {
public:
    DWORD GetExtendedStyle() const;
    DWORD SetExtendedStyle(DWORD dwNewStyle);  // returns the previous styles

    // Columns: nCol is the position; returns the position or -1.
    int InsertColumn(int nCol, const ZvChar* heading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol);
    int GetColumnCount() const;
    int GetColumnWidth(int nCol) const;
    BOOL SetColumnWidth(int nCol, int cx);

    int GetItemCount() const;
    // Inserts a row at nItem (clamped to the end) with column 0's text; returns its index.
    int InsertItem(int nItem, const ZvChar* text);
    int InsertItem(UINT nMask, int nItem, const ZvChar* text, UINT nState, UINT nStateMask,
                   int nImage, LPARAM lParam);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    BOOL SetItemText(int nItem, int nSubItem, const ZvChar* text);
    ZvString GetItemText(int nItem, int nSubItem) const;
    int GetItemText(int nItem, int nSubItem, ZvString& text) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;

    // Item states (LVIS_SELECTED, LVIS_FOCUSED). nItem -1 changes every row. Every change
    // raises LVN_ITEMCHANGED, whether code or the user made it; a row whose state does not
    // change raises nothing. A single-selection list view keeps one selected row.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    // The next row after nItem (-1: from the first) that has the LVNI_ flags; -1 when none.
    int GetNextItem(int nItem, int nFlags) const;
    UINT GetSelectedCount() const;
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;
    int GetSelectionMark() const;
    int SetSelectionMark(int iIndex);
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    int GetTopIndex() const;
};
