// Control wrappers of the dialog model: each operation reads or changes its window's state
// and raises the notifications the platform raises for code.
#include "platform/controls.h"

#include <algorithm>

#include "platform/dialog_internal.h"
#include "platform/dialog_model.h"

using zv::dlg::Change;
using zv::dlg::changed;
using zv::dlg::ListEntry;
using zv::dlg::WindowState;

namespace {

// Carries out the control wrappers' operations directly on the window's state record, so a wrapper
// holds nothing but its handle. Combo boxes and list boxes share one set of entry helpers, which
// keep the current selection and caret on the same entry while indices shift; list views work on
// rows of cells and a selection mark in the same way. Adding or removing entries, columns or rows
// updates the state first and then calls changed(). Row insertion and removal also notify the
// parent, and a handler may call back into the list, so the order around those calls matters.
constexpr DWORD_PTR kItemDataError = static_cast<DWORD_PTR>(static_cast<intptr_t>(CB_ERR));

// Gives null both for no window and for a window of another class, so callers need only one test
// before they touch fields that belong to that kind of control.
WindowState* asClass(HWND h, ZvControlClass c) { return h != nullptr && h->is(c) ? h : nullptr; }

bool inRange(const WindowState& w, int index) {
    return index >= 0 && index < static_cast<int>(w.entries.size());
}

// Inserts an entry; `index` -1 appends, sorted boxes find their place when `sortable`.
int insertEntry(WindowState& w, int index, const ZvChar* text, bool sortable) {
    // Null text becomes an empty entry rather than an error.
    ZvString t = text != nullptr ? ZvString(text) : ZvString();
    const int count = static_cast<int>(w.entries.size());
    // With the sort style the passed index is ignored. InsertString passes `sortable` as false to
    // keep its exact position, which can leave a sorted box out of order for later binary searches
    // here.
    if (sortable && w.hasStyle(kStyleSort)) {
        // After the entries that sort equal, so equal texts keep their order of adding.
        auto it = std::upper_bound(w.entries.begin(), w.entries.end(), t,
                                   [](const ZvString& a, const ListEntry& e) {
                                       return zv::dlg::compareNoCase(a, e.text) < 0;
                                   });
        // upper_bound gives the first entry that sorts after the text: adding "b" to a, B, c stops
        // at c, so index becomes 2 and the new entry follows B.
        index = static_cast<int>(it - w.entries.begin());
    } else if (index == -1) {
        index = count;
    } else if (index < 0 || index > count) {
        return CB_ERR;
    }
    w.entries.insert(w.entries.begin() + index, ListEntry{std::move(t), 0, false});
    // The selection must follow its entry. With curSel 1, an insertion at 1 pushes that entry to 2
    // and curSel with it. With no selection curSel is -1, which is below every valid index and
    // stays put.
    if (w.curSel >= index) ++w.curSel;
    // In a list box that was empty the caret is already 0, the place of the new entry, so it must
    // not move; hence the test on the count before the insertion.
    if (w.is(kCtlListBox) && w.caret >= index && count > 0) ++w.caret;
    changed(w, Change::Entries);
    return index;
}

// Returns the number of entries left, not an index. An nIndex too large for int turns negative in
// the cast and is refused by inRange.
int deleteEntry(WindowState& w, UINT nIndex) {
    int index = static_cast<int>(nIndex);
    if (!inRange(w, index)) return CB_ERR;
    w.entries.erase(w.entries.begin() + index);
    if (w.curSel == index) {
        w.curSel = -1;  // a drop-down combo's edit field keeps its text
    } else if (w.curSel > index) {
        --w.curSel;
    }
    // A caret behind the removed entry moves up with its entry. The clamp then covers removal of
    // the last one: with three entries and the caret at 2, deleting entry 2 leaves the caret at 1.
    // An emptied box ends with caret 0.
    if (w.caret > index) --w.caret;
    w.caret = std::clamp(w.caret, 0, std::max(0, static_cast<int>(w.entries.size()) - 1));
    changed(w, Change::Entries);
    return static_cast<int>(w.entries.size());
}

// Selection, caret and top index all refer to entries, so they are reset together with the list.
// Unlike deleteEntry, this also empties the text of a combo's edit field.
void resetEntries(WindowState& w) {
    w.entries.clear();
    w.curSel = -1;
    w.caret = 0;
    w.topIndex = 0;
    if (w.hasEditField()) w.text.clear();
    changed(w, Change::Entries);
}

// Circular search shared by the prefix and exact lookups. It visits each entry once and looks at
// the starting entry last, so a repeated search moves on to the next match and comes back to the
// same one if there is no other.
int findEntry(const WindowState& w, int startAfter, const ZvChar* text, bool exact) {
    const int n = static_cast<int>(w.entries.size());
    if (n == 0 || text == nullptr) return CB_ERR;
    ZvStringView key(text);
    // An out-of-range start counts as -1, which makes the first step look at entry 0. With three
    // entries and startAfter 1 the order is 2, 0, 1.
    int start = (startAfter < -1 || startAfter >= n) ? -1 : startAfter;
    for (int step = 1; step <= n; ++step) {
        int i = (start + step) % n;
        const ZvString& e = w.entries[static_cast<size_t>(i)].text;
        if (exact ? zv::dlg::equalsNoCase(e, key) : zv::dlg::startsWithNoCase(e, key)) return i;
    }
    return CB_ERR;
}

// Accepts a null window so that callers can pass asClass's result straight in. The output is
// cleared first, so after CB_ERR it is empty and holds no earlier text. An empty entry returns 0,
// which differs from the error.
int entryText(const WindowState* w, int index, ZvString& text) {
    text.clear();
    if (w == nullptr || !inRange(*w, index)) return CB_ERR;
    text = w->entries[static_cast<size_t>(index)].text;
    return static_cast<int>(text.size());
}

}  // namespace

// --- CButton ------------------------------------------------------------------------------

int CButton::GetCheck() const { return m_hWnd != nullptr ? m_hWnd->check : 0; }

void CButton::SetCheck(int nCheck) {
    // Setting the value already held raises no change.
    if (m_hWnd == nullptr || m_hWnd->check == nCheck) return;
    m_hWnd->check = nCheck;
    changed(*m_hWnd, Change::Check);
}

// --- CEdit ------------------------------------------------------------------------------

void CEdit::SetLimitText(UINT nMax) {
    if (m_hWnd == nullptr) return;
    // 0 asks for the largest limit, so it is replaced here; a stored limit of 0 would otherwise
    // mean that nothing may be typed.
    m_hWnd->limit = nMax == 0 ? 0x7FFFFFFEu : nMax;
    changed(*m_hWnd, Change::Style);
}

UINT CEdit::GetLimitText() const { return m_hWnd != nullptr ? m_hWnd->limit : 0; }

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
    if (m_hWnd == nullptr) return;
    // The selection goes through the edit message instead of the fields. Widening through intptr_t
    // keeps a -1 as all ones, so it still reads as -1 when narrowed back to int.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<intptr_t>(nStartChar)),
                static_cast<LPARAM>(nEndChar));
    SendMessage(EM_SCROLLCARET);
}

// Unpacks start from the low word and end from the high word. The int16_t casts restore the sign:
// 0xFFFF0000 gives start 0 and end -1, which selects everything, where an unsigned word would give
// 65535.
void CEdit::SetSel(DWORD dwSelection, BOOL bNoScroll) {
    SetSel(static_cast<int16_t>(LOWORD(dwSelection)), static_cast<int16_t>(HIWORD(dwSelection)),
           bNoScroll);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    nStartChar = m_hWnd != nullptr ? m_hWnd->selStart : 0;
    nEndChar = m_hWnd != nullptr ? m_hWnd->selEnd : 0;
}

// Packs start into the low word and end into the high word, keeping 16 bits of each. The overload
// with two int references returns the full positions.
DWORD CEdit::GetSel() const {
    int a = 0;
    int b = 0;
    GetSel(a, b);
    return static_cast<DWORD>(MAKEWPARAM(static_cast<WORD>(a), static_cast<WORD>(b)));
}

// Builds the whole new text and sets it through setWindowText, so the replacement takes the same
// route as any other text change made by code.
void CEdit::ReplaceSel(const ZvChar* text, BOOL) {
    if (m_hWnd == nullptr) return;
    WindowState& w = *m_hWnd;
    int len = static_cast<int>(w.text.size());
    // The selection may run backwards, and its ends are clamped to the current text so that
    // replace() gets a valid range. With "abcdef", selStart 4, selEnd 2 and "X", a is 2 and b is
    // 4, which gives "abXef".
    int a = std::clamp(std::min(w.selStart, w.selEnd), 0, len);
    int b = std::clamp(std::max(w.selStart, w.selEnd), 0, len);
    ZvString t = w.text;
    ZvString add = text != nullptr ? ZvString(text) : ZvString();
    t.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), add);
    zv::dlg::setWindowText(w, t);
    // Placed after the text is set, so the caret ends up behind the inserted text whatever
    // setWindowText does to the selection. In the example above both ends become 3.
    w.selStart = w.selEnd = a + static_cast<int>(add.size());
}

BOOL CEdit::SetReadOnly(BOOL bReadOnly) {
    if (m_hWnd == nullptr) return FALSE;
    m_hWnd->readOnly = bReadOnly != FALSE;
    changed(*m_hWnd, Change::Style);
    return TRUE;
}

// --- CComboBox --------------------------------------------------------------------------

#define ZV_COMBO(w) WindowState* w = asClass(m_hWnd, kCtlComboBox);

int CComboBox::GetCount() const {
    ZV_COMBO(w);
    return w != nullptr ? static_cast<int>(w->entries.size()) : CB_ERR;
}

int CComboBox::GetCurSel() const {
    ZV_COMBO(w);
    return w != nullptr ? w->curSel : CB_ERR;
}

// An index out of range still has an effect: it clears the selection before CB_ERR is returned.
// Passing -1 clears it too and also returns CB_ERR, so that result alone does not tell a failure
// from a requested clear.
int CComboBox::SetCurSel(int nSelect) {
    ZV_COMBO(w);
    if (w == nullptr) return CB_ERR;
    if (nSelect < -1 || nSelect >= static_cast<int>(w->entries.size())) {
        zv::dlg::setCurrentEntry(*w, -1);
        return CB_ERR;
    }
    zv::dlg::setCurrentEntry(*w, nSelect);
    return nSelect < 0 ? CB_ERR : nSelect;
}

int CComboBox::AddString(const ZvChar* text) {
    ZV_COMBO(w);
    return w != nullptr ? insertEntry(*w, -1, text, true) : CB_ERR;
}

int CComboBox::InsertString(int nIndex, const ZvChar* text) {
    ZV_COMBO(w);
    return w != nullptr ? insertEntry(*w, nIndex, text, false) : CB_ERR;
}

int CComboBox::DeleteString(UINT nIndex) {
    ZV_COMBO(w);
    return w != nullptr ? deleteEntry(*w, nIndex) : CB_ERR;
}

void CComboBox::ResetContent() {
    ZV_COMBO(w);
    if (w != nullptr) resetEntries(*w);
}

// For a bad index the result is CB_ERR widened to all ones. Stored data with that same value
// cannot be told apart from the error.
DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    ZV_COMBO(w);
    if (w == nullptr || !inRange(*w, nIndex)) return kItemDataError;
    return w->entries[static_cast<size_t>(nIndex)].data;
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    ZV_COMBO(w);
    if (w == nullptr || !inRange(*w, nIndex)) return CB_ERR;
    w->entries[static_cast<size_t>(nIndex)].data = dwItemData;
    return CB_OKAY;
}

// Turns the error value into null, so a caller can test the pointer alone; null also results when
// the stored data is 0.
void* CComboBox::GetItemDataPtr(int nIndex) const {
    DWORD_PTR d = GetItemData(nIndex);
    return d == kItemDataError ? nullptr : reinterpret_cast<void*>(d);
}

int CComboBox::SetItemDataPtr(int nIndex, void* pData) {
    return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
}

int CComboBox::GetLBText(int nIndex, ZvString& text) const {
    ZV_COMBO(w);
    return entryText(w, nIndex, text);
}

ZvString CComboBox::GetLBText(int nIndex) const {
    ZvString t;
    GetLBText(nIndex, t);
    return t;
}

int CComboBox::GetLBTextLen(int nIndex) const {
    ZvString t;
    return GetLBText(nIndex, t);
}

int CComboBox::FindString(int nStartAfter, const ZvChar* text) const {
    ZV_COMBO(w);
    return w != nullptr ? findEntry(*w, nStartAfter, text, false) : CB_ERR;
}

int CComboBox::FindStringExact(int nIndexStart, const ZvChar* text) const {
    ZV_COMBO(w);
    return w != nullptr ? findEntry(*w, nIndexStart, text, true) : CB_ERR;
}

// A match from FindString proves that the window exists and is a combo box, so m_hWnd can be used
// without another check.
int CComboBox::SelectString(int nStartAfter, const ZvChar* text) {
    int i = FindString(nStartAfter, text);
    if (i == CB_ERR) return CB_ERR;
    zv::dlg::setCurrentEntry(*m_hWnd, i);
    return i;
}

BOOL CComboBox::GetDroppedState() const {
    ZV_COMBO(w);
    return w != nullptr && w->dropped ? TRUE : FALSE;
}

void CComboBox::ShowDropDown(BOOL bShowIt) {
    ZV_COMBO(w);
    if (w != nullptr) zv::dlg::setDropped(*w, bShowIt != FALSE);
}

BOOL CComboBox::LimitText(int nMaxChars) {
    ZV_COMBO(w);
    if (w == nullptr || !w->hasEditField()) return FALSE;
    w->limit = nMaxChars <= 0 ? 0x7FFFFFFEu : static_cast<UINT>(nMaxChars);
    return TRUE;
}

BOOL CComboBox::SetEditSel(int nStartChar, int nEndChar) {
    ZV_COMBO(w);
    if (w == nullptr || !w->hasEditField()) return CB_ERR;
    SendMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<intptr_t>(nStartChar)),
                static_cast<LPARAM>(nEndChar));
    return TRUE;
}

DWORD CComboBox::GetEditSel() const {
    ZV_COMBO(w);
    if (w == nullptr) return 0;
    return static_cast<DWORD>(
        MAKEWPARAM(static_cast<WORD>(w->selStart), static_cast<WORD>(w->selEnd)));
}

#undef ZV_COMBO

// --- CListBox ---------------------------------------------------------------------------

#define ZV_LIST(w) WindowState* w = asClass(m_hWnd, kCtlListBox);

int CListBox::GetCount() const {
    ZV_LIST(w);
    return w != nullptr ? static_cast<int>(w->entries.size()) : LB_ERR;
}

// With multiple selection there is no single current entry, so the caret index is returned
// instead. The caret is 0 even in an empty box, which is why emptiness is tested separately.
int CListBox::GetCurSel() const {
    ZV_LIST(w);
    if (w == nullptr) return LB_ERR;
    if (w->hasStyle(kStyleMultiSel)) return w->entries.empty() ? LB_ERR : w->caret;
    return w->curSel;
}

// Refused for multiple selection, where SetSel changes the per-entry flags. If setCurrentEntry
// rejects the index, the old selection is cleared as in the combo box, and passing -1 likewise
// returns LB_ERR.
int CListBox::SetCurSel(int nSelect) {
    ZV_LIST(w);
    if (w == nullptr || w->hasStyle(kStyleMultiSel)) return LB_ERR;
    if (!zv::dlg::setCurrentEntry(*w, nSelect)) {
        zv::dlg::setCurrentEntry(*w, -1);
        return LB_ERR;
    }
    return nSelect < 0 ? LB_ERR : nSelect;
}

int CListBox::GetSel(int nIndex) const {
    ZV_LIST(w);
    if (w == nullptr || !inRange(*w, nIndex)) return LB_ERR;
    return w->entries[static_cast<size_t>(nIndex)].selected ? 1 : 0;
}

// Works on the selected flag of each entry and needs the multiple-selection style. Addressing one
// entry also moves the caret to it, which GetCurSel then reports; -1 changes all flags and leaves
// the caret alone.
int CListBox::SetSel(int nIndex, BOOL bSelect) {
    ZV_LIST(w);
    if (w == nullptr || !w->hasStyle(kStyleMultiSel)) return LB_ERR;
    if (nIndex == -1) {
        for (auto& e : w->entries) e.selected = bSelect != FALSE;
    } else if (inRange(*w, nIndex)) {
        w->entries[static_cast<size_t>(nIndex)].selected = bSelect != FALSE;
        w->caret = nIndex;
    } else {
        return LB_ERR;
    }
    changed(*w, Change::Selection);
    return LB_OKAY;
}

int CListBox::GetSelCount() const {
    ZV_LIST(w);
    if (w == nullptr || !w->hasStyle(kStyleMultiSel)) return LB_ERR;
    return static_cast<int>(std::count_if(w->entries.begin(), w->entries.end(),
                                          [](const ListEntry& e) { return e.selected; }));
}

// rgIndex must have room for nMaxItems numbers. Selected entries beyond that are left out without
// an error, so call GetSelCount first to size the array. A maximum of 0 or less writes nothing and
// returns 0.
int CListBox::GetSelItems(int nMaxItems, LPINT rgIndex) const {
    ZV_LIST(w);
    if (w == nullptr || !w->hasStyle(kStyleMultiSel) || rgIndex == nullptr) return LB_ERR;
    int n = 0;
    for (size_t i = 0; i < w->entries.size() && n < nMaxItems; ++i) {
        if (w->entries[i].selected) rgIndex[n++] = static_cast<int>(i);
    }
    return n;
}

int CListBox::AddString(const ZvChar* text) {
    ZV_LIST(w);
    return w != nullptr ? insertEntry(*w, -1, text, true) : LB_ERR;
}

int CListBox::InsertString(int nIndex, const ZvChar* text) {
    ZV_LIST(w);
    return w != nullptr ? insertEntry(*w, nIndex, text, false) : LB_ERR;
}

int CListBox::DeleteString(UINT nIndex) {
    ZV_LIST(w);
    return w != nullptr ? deleteEntry(*w, nIndex) : LB_ERR;
}

void CListBox::ResetContent() {
    ZV_LIST(w);
    if (w != nullptr) resetEntries(*w);
}

int CListBox::GetText(int nIndex, ZvString& text) const {
    ZV_LIST(w);
    return entryText(w, nIndex, text);
}

ZvString CListBox::GetText(int nIndex) const {
    ZvString t;
    GetText(nIndex, t);
    return t;
}

int CListBox::GetTextLen(int nIndex) const {
    ZvString t;
    return GetText(nIndex, t);
}

DWORD_PTR CListBox::GetItemData(int nIndex) const {
    ZV_LIST(w);
    if (w == nullptr || !inRange(*w, nIndex)) return kItemDataError;
    return w->entries[static_cast<size_t>(nIndex)].data;
}

int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    ZV_LIST(w);
    if (w == nullptr || !inRange(*w, nIndex)) return LB_ERR;
    w->entries[static_cast<size_t>(nIndex)].data = dwItemData;
    return LB_OKAY;
}

int CListBox::FindString(int nStartAfter, const ZvChar* text) const {
    ZV_LIST(w);
    return w != nullptr ? findEntry(*w, nStartAfter, text, false) : LB_ERR;
}

int CListBox::FindStringExact(int nStartAfter, const ZvChar* text) const {
    ZV_LIST(w);
    return w != nullptr ? findEntry(*w, nStartAfter, text, true) : LB_ERR;
}

// findEntry reports a miss as CB_ERR. Testing it against LB_ERR works because the platform defines
// both as -1, and the list box methods that return helper results directly depend on the same
// thing.
int CListBox::SelectString(int nStartAfter, const ZvChar* text) {
    ZV_LIST(w);
    if (w == nullptr || w->hasStyle(kStyleMultiSel)) return LB_ERR;
    int i = findEntry(*w, nStartAfter, text, false);
    if (i == LB_ERR) return LB_ERR;
    zv::dlg::setCurrentEntry(*w, i);
    return i;
}

int CListBox::GetCaretIndex() const {
    ZV_LIST(w);
    return w != nullptr ? w->caret : LB_ERR;
}

// Moves the caret without touching any selected flag; in a multiple-selection box this also
// changes what GetCurSel returns.
int CListBox::SetCaretIndex(int nIndex, BOOL) {
    ZV_LIST(w);
    if (w == nullptr || !inRange(*w, nIndex)) return LB_ERR;
    w->caret = nIndex;
    changed(*w, Change::Selection);
    return LB_OKAY;
}

int CListBox::GetTopIndex() const {
    ZV_LIST(w);
    return w != nullptr ? w->topIndex : LB_ERR;
}

int CListBox::SetTopIndex(int nIndex) {
    ZV_LIST(w);
    if (w == nullptr || !inRange(*w, nIndex)) return LB_ERR;
    w->topIndex = nIndex;
    return LB_OKAY;
}

#undef ZV_LIST

// --- CListCtrl ----------------------------------------------------------------------------

#define ZV_VIEW(w) WindowState* w = asClass(m_hWnd, kCtlListView);

namespace {

bool rowInRange(const WindowState& w, int row) {
    return row >= 0 && row < static_cast<int>(w.rows.size());
}

}  // namespace

DWORD CListCtrl::GetExtendedStyle() const {
    ZV_VIEW(w);
    return w != nullptr ? w->extendedStyle : 0;
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
    ZV_VIEW(w);
    if (w == nullptr) return 0;
    DWORD old = w->extendedStyle;
    w->extendedStyle = dwNewStyle;
    changed(*w, Change::Style);
    return old;
}

int CListCtrl::InsertColumn(int nCol, const ZvChar* heading, int nFormat, int nWidth, int) {
    ZV_VIEW(w);
    if (w == nullptr || nCol < 0) return -1;
    // A position past the end appends: with two columns, nCol 9 becomes 2. The clamped position is
    // what the caller gets back.
    nCol = std::min(nCol, static_cast<int>(w->columns.size()));
    w->columns.insert(w->columns.begin() + nCol,
                      zv::dlg::ListColumn{heading != nullptr ? ZvString(heading) : ZvString(),
                                          nFormat, nWidth < 0 ? 0 : nWidth});
    // Cells of existing rows move with their columns; column 0 always exists in a row.
    for (auto& r : w->rows) {
        // Rows may hold fewer cells than there are columns, and one too short to reach nCol needs
        // no shift because a missing cell reads as empty. Inserting at 1 turns cells a, b, c into
        // a, empty, b, c.
        if (nCol > 0 && static_cast<size_t>(nCol) <= r.cells.size()) {
            r.cells.insert(r.cells.begin() + nCol, ZvString());
        }
    }
    changed(*w, Change::Columns);
    return nCol;
}

BOOL CListCtrl::DeleteColumn(int nCol) {
    ZV_VIEW(w);
    if (w == nullptr || nCol < 0 || nCol >= static_cast<int>(w->columns.size())) return FALSE;
    w->columns.erase(w->columns.begin() + nCol);
    for (auto& r : w->rows) {
        // A short row may have no cell for this column, so the erase is guarded for each row.
        if (static_cast<size_t>(nCol) < r.cells.size()) r.cells.erase(r.cells.begin() + nCol);
        // Each row keeps at least one cell, even after the last column is gone; InsertItem and
        // SetItemText follow the same rule for column 0.
        if (r.cells.empty()) r.cells.emplace_back();
    }
    changed(*w, Change::Columns);
    return TRUE;
}

int CListCtrl::GetColumnCount() const {
    ZV_VIEW(w);
    return w != nullptr ? static_cast<int>(w->columns.size()) : 0;
}

int CListCtrl::GetColumnWidth(int nCol) const {
    ZV_VIEW(w);
    if (w == nullptr || nCol < 0 || nCol >= static_cast<int>(w->columns.size())) return 0;
    return w->columns[static_cast<size_t>(nCol)].width;
}

BOOL CListCtrl::SetColumnWidth(int nCol, int cx) {
    ZV_VIEW(w);
    if (w == nullptr || nCol < 0 || nCol >= static_cast<int>(w->columns.size())) return FALSE;
    w->columns[static_cast<size_t>(nCol)].width = cx;
    changed(*w, Change::Columns);
    return TRUE;
}

int CListCtrl::GetItemCount() const {
    ZV_VIEW(w);
    return w != nullptr ? static_cast<int>(w->rows.size()) : 0;
}

int CListCtrl::InsertItem(int nItem, const ZvChar* text) {
    return InsertItem(LVIF_TEXT, nItem, text, 0, 0, 0, 0);
}

// nMask decides which arguments count; text, state or lParam without its flag is ignored and the
// new row keeps its default for that part.
int CListCtrl::InsertItem(UINT nMask, int nItem, const ZvChar* text, UINT nState, UINT nStateMask,
                          int, LPARAM lParam) {
    ZV_VIEW(w);
    if (w == nullptr || nItem < 0) return -1;
    nItem = std::min(nItem, static_cast<int>(w->rows.size()));
    zv::dlg::ListRow row;
    // One cell per column, and at least one so that the write to cells[0] below is valid even
    // before any column exists.
    row.cells.assign(std::max<size_t>(1, w->columns.size()), ZvString());
    if ((nMask & LVIF_TEXT) && text != nullptr) row.cells[0] = text;
    // Only state bits named in nStateMask are taken over; the others start clear.
    if (nMask & LVIF_STATE) row.state = nState & nStateMask;
    if (nMask & LVIF_PARAM) row.data = static_cast<DWORD_PTR>(lParam);
    w->rows.insert(w->rows.begin() + nItem, std::move(row));
    // Keeps the mark on the same row when rows shift down. A mark of -1 is below every nItem and
    // stays unset.
    if (w->selectionMark >= nItem) ++w->selectionMark;
    changed(*w, Change::Rows);
    NMLISTVIEW nm;
    nm.iItem = nItem;
    // Sent after the row is in place, so a handler can already read or change it through its
    // index.
    zv::dlg::notifyParent(*w, nm.hdr, LVN_INSERTITEM);
    return nItem;
}

// Notifies, checks again, and only then erases. The parent hears of the removal while the row
// still exists, so its handler can read the texts and release whatever the row's data refers to.
BOOL CListCtrl::DeleteItem(int nItem) {
    ZV_VIEW(w);
    if (w == nullptr || !rowInRange(*w, nItem)) return FALSE;
    NMLISTVIEW nm;
    nm.iItem = nItem;
    // Carries the row's data in the notification, so the handler need not look it up.
    nm.lParam = static_cast<LPARAM>(w->rows[static_cast<size_t>(nItem)].data);
    zv::dlg::notifyParent(*w, nm.hdr, LVN_DELETEITEM);
    // The handler may itself have removed rows. Without this second check the erase below could
    // run past the end.
    if (!rowInRange(*w, nItem)) return FALSE;
    w->rows.erase(w->rows.begin() + nItem);
    // Unsets the mark if its own row went, and moves it up by one if an earlier row did.
    if (w->selectionMark == nItem) {
        w->selectionMark = -1;
    } else if (w->selectionMark > nItem) {
        --w->selectionMark;
    }
    changed(*w, Change::Rows);
    return TRUE;
}

// Sends one LVN_DELETEALLITEMS with item -1 instead of calling DeleteItem per row, so an owner
// that frees row data has to handle this code too. It goes out before the rows are cleared, and
// not at all for an empty list.
BOOL CListCtrl::DeleteAllItems() {
    ZV_VIEW(w);
    if (w == nullptr) return FALSE;
    if (!w->rows.empty()) {
        NMLISTVIEW nm;
        nm.iItem = -1;
        zv::dlg::notifyParent(*w, nm.hdr, LVN_DELETEALLITEMS);
    }
    w->rows.clear();
    w->selectionMark = -1;
    changed(*w, Change::Rows);
    return TRUE;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const ZvChar* text) {
    ZV_VIEW(w);
    if (w == nullptr || !rowInRange(*w, nItem) || nSubItem < 0) return FALSE;
    auto& cells = w->rows[static_cast<size_t>(nItem)].cells;
    // Column 0 is accepted even when no column has been added, matching the one cell each row has.
    size_t columns = std::max<size_t>(1, w->columns.size());
    if (static_cast<size_t>(nSubItem) >= columns) return FALSE;
    // Rows inserted before later columns were added can be shorter than the column count. They are
    // filled up with empty cells here, on the first write that needs it.
    if (cells.size() < columns) cells.resize(columns);
    cells[static_cast<size_t>(nSubItem)] = text != nullptr ? ZvString(text) : ZvString();
    changed(*w, Change::Rows);
    return TRUE;
}

ZvString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    ZvString t;
    GetItemText(nItem, nSubItem, t);
    return t;
}

// Clears the output first, so a bad row or column gives empty text and 0. A cell the row does not
// have yet reads the same as an empty one.
int CListCtrl::GetItemText(int nItem, int nSubItem, ZvString& text) const {
    ZV_VIEW(w);
    text.clear();
    if (w == nullptr || !rowInRange(*w, nItem) || nSubItem < 0) return 0;
    const auto& cells = w->rows[static_cast<size_t>(nItem)].cells;
    if (static_cast<size_t>(nSubItem) < cells.size()) text = cells[static_cast<size_t>(nSubItem)];
    return static_cast<int>(text.size());
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    ZV_VIEW(w);
    if (w == nullptr || !rowInRange(*w, nItem)) return FALSE;
    w->rows[static_cast<size_t>(nItem)].data = dwData;
    return TRUE;
}

// An invalid row gives 0 here, not the all-ones error of the combo and list boxes, so it looks
// like a row whose data was never set.
DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    ZV_VIEW(w);
    if (w == nullptr || !rowInRange(*w, nItem)) return 0;
    return w->rows[static_cast<size_t>(nItem)].data;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    ZV_VIEW(w);
    if (w == nullptr) return FALSE;
    // The row is not checked here because -1 is a valid request for every row; setRowState decides
    // what to do with the index.
    return zv::dlg::setRowState(*w, nItem, nState, nMask) ? TRUE : FALSE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const {
    ZV_VIEW(w);
    if (w == nullptr || !rowInRange(*w, nItem)) return 0;
    return w->rows[static_cast<size_t>(nItem)].state & nMask;
}

// The search starts behind nItem and does not wrap. Feeding each result back in as nItem therefore
// walks the matching rows in ascending order until -1.
int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    ZV_VIEW(w);
    if (w == nullptr) return -1;
    UINT want = 0;
    if (nFlags & LVNI_SELECTED) want |= LVIS_SELECTED;
    if (nFlags & LVNI_FOCUSED) want |= LVIS_FOCUSED;
    for (int i = std::max(0, nItem + 1); i < static_cast<int>(w->rows.size()); ++i) {
        // A row must have all requested states: with both flags set, a row that is selected but
        // not focused is passed over. LVNI_ALL leaves `want` at 0, which every row satisfies.
        if ((w->rows[static_cast<size_t>(i)].state & want) == want) return i;
    }
    return -1;
}

UINT CListCtrl::GetSelectedCount() const {
    ZV_VIEW(w);
    if (w == nullptr) return 0;
    return static_cast<UINT>(std::count_if(w->rows.begin(), w->rows.end(), [](const auto& r) {
        return (r.state & LVIS_SELECTED) != 0;
    }));
}

// A position is the row index plus one, so that null means the end.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    int i = GetNextItem(-1, LVNI_SELECTED);
    // The plus one keeps row 0 apart from the end: it becomes position 1, while null is left for
    // no selection.
    return i < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(i) + 1);
}

// Returns the row that pos stands for and moves pos to the next selected one, so loop while pos is
// not null. The next row is found before the caller sees this one: with rows 1 and 3 selected,
// deleting row 1 inside the loop leaves pos at 3 although that row is now 2. Collect the indices
// first if rows are to be removed.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
    if (pos == nullptr) return -1;
    int i = static_cast<int>(reinterpret_cast<uintptr_t>(pos) - 1);
    int next = GetNextItem(i, LVNI_SELECTED);
    pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(next) + 1);
    return i;
}

int CListCtrl::GetSelectionMark() const {
    ZV_VIEW(w);
    return w != nullptr ? w->selectionMark : -1;
}

int CListCtrl::SetSelectionMark(int iIndex) {
    ZV_VIEW(w);
    if (w == nullptr) return -1;
    int old = w->selectionMark;
    w->selectionMark = iIndex;
    return old;
}

// Changes nothing in the model; the result only tells whether the row exists.
BOOL CListCtrl::EnsureVisible(int nItem, BOOL) {
    ZV_VIEW(w);
    return w != nullptr && rowInRange(*w, nItem) ? TRUE : FALSE;
}

int CListCtrl::GetTopIndex() const { return 0; }

#undef ZV_VIEW
