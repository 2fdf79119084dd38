// Control operations as code uses them: combo boxes (sorting, inserting, searching,
// deleting, item data, the text of both kinds), multiple-selection list boxes, list-view
// rows and states, and edit selections.
#include <gtest/gtest.h>

#include "platform/dialog_model.h"
#include "probe.h"

using namespace zv::dlg;

namespace {

// Runs `body` inside a running probe dialog.
void withProbe(const std::function<void(ProbeDialog&)>& body) {
    // `body` runs from the backend, thus inside DoModal. It gets the captured `dialog` because the
    // backend's own argument is a plain CDialog without the probe's control members. The scope is
    // declared after the backend so that it is destroyed first.
    ProbeDialog dialog;
    FunctionBackend backend([&](CDialog&) { body(dialog); });
    DialogBackendScope scope(backend);
    dialog.DoModal();
}

std::vector<std::string> entries(const CComboBox& combo) {
    std::vector<std::string> out;
    for (int i = 0; i < combo.GetCount(); ++i) out.push_back(zv::toUtf8(combo.GetLBText(i)));
    return out;
}

}  // namespace

TEST(ComboBox, SortedAddingAndUnsortedInsertingKeepTheirPlaces) {
    withProbe([](ProbeDialog& d) {
        CComboBox& c = d.m_kindCombo;  // sorted style
        // AddString returns the place the entry gets at that moment. "Arc" sorts before "Line" and
        // so also gets 0, which moves "Line" to 1; "circle" then goes between them.
        EXPECT_EQ(c.AddString(u"Line"), 0);
        EXPECT_EQ(c.AddString(u"Arc"), 0);
        EXPECT_EQ(c.AddString(u"circle"), 1) << "letter case is ignored when sorting";
        // InsertString ignores the sort order. An index equal to the count, here 3 and then 4,
        // still appends; 9 is beyond the five entries and adds nothing.
        EXPECT_EQ(c.InsertString(3, u"<AND"), 3);
        EXPECT_EQ(c.InsertString(4, u"AND>"), 4);
        EXPECT_EQ(c.InsertString(9, u"far"), CB_ERR) << "past the end";
        EXPECT_EQ(entries(c), (std::vector<std::string>{"Arc", "circle", "Line", "<AND", "AND>"}));
        CComboBox& plain = d.m_nameCombo;  // not sorted
        plain.AddString(u"b");
        plain.AddString(u"a");
        EXPECT_EQ(entries(plain), (std::vector<std::string>{"b", "a"}));
    });
}

TEST(ComboBox, SearchesIgnoreCaseAndWrapRound) {
    withProbe([](ProbeDialog& d) {
        CComboBox& c = d.m_kindCombo;
        for (const char16_t* t : {u"Arc", u"circle", u"Line", u"Linetype"}) c.AddString(t);
        struct Find {
            bool exact;
            int after;
            const char16_t* text;
            int expected;
        };
        // A search begins behind `after` and wraps to the front: "li" after 3 passes 0 and 1 and
        // finds "Line" at 2. FindString matches beginnings, so "circle" is no hit for "li", and an
        // empty text matches the first entry tried. The exact search for "LINE" after 2 goes all
        // the way round and ends at its own starting entry.
        const Find cases[] = {
            {false, -1, u"li", 2},  {false, 2, u"li", 3},       {false, 3, u"li", 2},
            {false, 1, u"A", 0},    {false, -1, u"", 0},        {false, -1, u"x", CB_ERR},
            {true, -1, u"line", 2}, {true, -1, u"Lin", CB_ERR}, {true, 2, u"LINE", 2},
        };
        for (const Find& f : cases) {
            int got = f.exact ? c.FindStringExact(f.after, f.text) : c.FindString(f.after, f.text);
            EXPECT_EQ(got, f.expected)
                << zv::toUtf8(f.text) << " after " << f.after << (f.exact ? " exact" : "");
        }
        // SelectString matches beginnings as FindString does, so "CI" is enough to select
        // "circle".
        EXPECT_EQ(c.SelectString(-1, u"CI"), 1);
        EXPECT_EQ(c.GetCurSel(), 1);
        EXPECT_EQ(c.SelectString(-1, u"zz"), CB_ERR);
        EXPECT_EQ(c.GetCurSel(), 1) << "a failed search leaves the selection";
    });
}

TEST(ComboBox, DeletingShiftsTheSelectionAndFailsPastTheEnd) {
    withProbe([](ProbeDialog& d) {
        CComboBox& c = d.m_nameCombo;
        for (const char16_t* t : {u"a", u"b", u"c"}) c.AddString(t);
        c.SetItemData(2, 77);
        c.SetCurSel(2);
        // DeleteString returns the number of entries left, not an index. Removing "a" moves "c"
        // from 2 to 1, and both the selection and the item data 77 move with it.
        EXPECT_EQ(c.DeleteString(0), 2);
        EXPECT_EQ(c.GetCurSel(), 1);
        EXPECT_EQ(c.GetItemData(1), 77u);
        EXPECT_EQ(c.DeleteString(1), 1);
        EXPECT_EQ(c.GetCurSel(), CB_ERR) << "the selected entry went";
        EXPECT_EQ(c.DeleteString(0), 0);
        EXPECT_EQ(c.DeleteString(0), CB_ERR);
        // The error comes back through the unsigned item data type, so CB_ERR is widened with its
        // sign before the comparison. Stored data of that same value could not be told from a
        // failure.
        EXPECT_EQ(c.GetItemData(0), static_cast<DWORD_PTR>(static_cast<intptr_t>(CB_ERR)));
        EXPECT_EQ(c.SetItemData(0, 1), CB_ERR);
    });
}

TEST(ComboBox, TextIsTheSelectedEntryOrTheEditField) {
    withProbe([](ProbeDialog& d) {
        fillProbe(d);
        ZvString t;
        d.m_kindCombo.GetWindowText(t);
        EXPECT_EQ(t, u"") << "a drop-down list with nothing selected";
        d.m_kindCombo.SetCurSel(1);
        d.m_kindCombo.GetWindowText(t);
        EXPECT_EQ(t, u"circle");
        d.m_nameCombo.GetWindowText(t);
        EXPECT_EQ(t, u"typed") << "a drop-down combo keeps the template's text";
        d.m_nameCombo.SetCurSel(2);
        d.m_nameCombo.GetWindowText(t);
        EXPECT_EQ(t, u"gamma");
        // An index past the end fails and also clears the selection that was at 1, unlike a failed
        // SelectString, which keeps it.
        EXPECT_EQ(d.m_kindCombo.SetCurSel(9), CB_ERR);
        EXPECT_EQ(d.m_kindCombo.GetCurSel(), CB_ERR);
    });
}

TEST(ListBox, MultipleSelectionReportsAscendingIndices) {
    withProbe([](ProbeDialog& d) {
        fillProbe(d);
        CListBox& l = d.m_namesList;
        // The entries are selected in the order 2, 0 on purpose, so that the ascending result
        // below can't simply be the order of selecting.
        l.SetSel(2);
        l.SetSel(0);
        EXPECT_EQ(l.GetSelCount(), 2);
        int picked[3] = {-1, -1, -1};
        EXPECT_EQ(l.GetSelItems(3, picked), 2);
        EXPECT_EQ(picked[0], 0);
        EXPECT_EQ(picked[1], 2);
        EXPECT_EQ(l.SetCurSel(1), LB_ERR) << "single selection calls do not apply";
        // Index -1 stands for all entries, so this one call clears the whole selection.
        l.SetSel(-1, FALSE);
        EXPECT_EQ(l.GetSelCount(), 0);
        EXPECT_EQ(l.GetText(1), u"beta");
        l.ResetContent();
        EXPECT_EQ(l.GetCount(), 0);
        // The counterpart with single selection: here GetSelCount is the call that fails, while
        // SetCurSel works and returns the chosen index.
        auto* single = static_cast<CListBox*>(d.GetDlgItem(probe::kSingleList));
        EXPECT_EQ(single->GetSelCount(), LB_ERR);
        EXPECT_EQ(single->SetCurSel(2), 2);
        EXPECT_EQ(single->GetCurSel(), 2);
    });
}

TEST(ListView, RowsColumnsAndSelectedStates) {
    withProbe([](ProbeDialog& d) {
        CListCtrl& v = d.m_rowsView;
        // SetExtendedStyle returns the style from before the call, hence 0 here; the new style has
        // to be read back separately.
        EXPECT_EQ(v.SetExtendedStyle(v.GetExtendedStyle() | LVS_EX_FULLROWSELECT), 0u);
        EXPECT_EQ(v.GetExtendedStyle(), LVS_EX_FULLROWSELECT);
        EXPECT_EQ(v.InsertColumn(0, u"", LVCFMT_LEFT, 150), 0);
        EXPECT_EQ(v.InsertColumn(1, u"", LVCFMT_RIGHT, 35), 1);
        EXPECT_EQ(v.GetColumnWidth(1), 35);
        EXPECT_EQ(v.InsertItem(0, u"b"), 0);
        // The return value is the row really used: with one row present, 5 becomes 1. After the
        // next insertion at 0 the rows are a, b, d.
        EXPECT_EQ(v.InsertItem(5, u"d"), 1) << "past the end appends";
        EXPECT_EQ(v.InsertItem(0, u"a"), 0);
        EXPECT_TRUE(v.SetItemText(1, 1, u"b1"));
        EXPECT_FALSE(v.SetItemText(1, 2, u"no column"));
        EXPECT_EQ(v.GetItemText(1, 0), u"b");
        EXPECT_EQ(v.GetItemText(1, 1), u"b1");
        EXPECT_EQ(v.GetNextItem(-1, LVNI_SELECTED), -1);
        // Row 2 is selected before row 1, yet the loop below has to report 1 and then 2.
        v.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
        v.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        std::vector<int> selected;
        // GetNextSelectedItem returns the current row and moves `p` on, setting it to null after
        // the last one, so the loop header needs no step of its own.
        for (POSITION p = v.GetFirstSelectedItemPosition(); p != nullptr;) {
            selected.push_back(v.GetNextSelectedItem(p));
        }
        EXPECT_EQ(selected, (std::vector<int>{1, 2}));
        EXPECT_EQ(v.GetSelectedCount(), 2u);
        // This deletes "b", itself selected; "d" moves up from 2 to 1 and is still selected there.
        EXPECT_TRUE(v.DeleteItem(1));
        EXPECT_EQ(v.GetNextItem(-1, LVNI_SELECTED), 1) << "states move with their rows";
        EXPECT_EQ(v.GetItemText(1, 0), u"d");
        EXPECT_FALSE(v.SetItemState(7, LVIS_SELECTED, LVIS_SELECTED));
        EXPECT_TRUE(v.DeleteAllItems());
        EXPECT_EQ(v.GetItemCount(), 0);
    });
}

TEST(Edit, SelectionAndReplacement) {
    withProbe([](ProbeDialog& d) {
        CEdit& e = d.m_valueEdit;
        e.SetWindowText(u"abcdef");
        // An end of -1 means the end of the text, so GetSel reports 0 to 6 for the six characters.
        e.SetSel(0, -1);
        int a = -1, b = -1;
        e.GetSel(a, b);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 6);
        // Characters 2 and 3, "cd", are replaced. The selection then collapses behind the new
        // text, at 2 + 3 = 5.
        e.SetSel(2, 4);
        e.ReplaceSel(u"XYZ");
        ZvString t;
        e.GetWindowText(t);
        EXPECT_EQ(t, u"abXYZef");
        e.GetSel(a, b);
        EXPECT_EQ(a, 5);
        EXPECT_EQ(b, 5);
        e.SetLimitText(18);
        EXPECT_EQ(e.GetLimitText(), 18u);
        // "abXYZef" is no number and reads as 0. Only the optional flag, used below, tells such a
        // failure from a real 0.
        EXPECT_EQ(d.GetDlgItemInt(probe::kValueEdit), 0u);
        // The value travels as unsigned but is written and read as signed by default, so -12
        // survives the round trip after the cast back.
        d.SetDlgItemInt(probe::kValueEdit, static_cast<UINT>(-12));
        BOOL ok = FALSE;
        EXPECT_EQ(static_cast<int>(d.GetDlgItemInt(probe::kValueEdit, &ok)), -12);
        EXPECT_TRUE(ok);
    });
}

TEST(Wrappers, GetDlgItemGivesTheAttachedWrapperOrOneOfTheControlsClass) {
    withProbe([](ProbeDialog& d) {
        // A control with an attached member gives back that very object; for the others only the
        // class of the wrapper is checked.
        EXPECT_EQ(d.GetDlgItem(probe::kKindCombo), &d.m_kindCombo);
        EXPECT_NE(dynamic_cast<CListBox*>(d.GetDlgItem(probe::kSingleList)), nullptr);
        EXPECT_NE(dynamic_cast<CStatic*>(d.GetDlgItem(probe::kLabel)), nullptr);
        EXPECT_NE(dynamic_cast<CButton*>(d.GetDlgItem(IDOK)), nullptr);
        EXPECT_NE(dynamic_cast<CEdit*>(d.GetDlgItem(probe::kHiddenEdit)), nullptr);
        EXPECT_EQ(d.GetDlgItem(4711), nullptr);
        EXPECT_EQ(d.m_valueEdit.GetParent(), &d);
        d.m_valueEdit.SetFocus();
        EXPECT_EQ(CWnd::GetFocus(), &d.m_valueEdit);
        // A second wrapper cannot take a control that has one.
        CEdit other;
        // The refused wrapper must stay without a window handle, so that `m_valueEdit` remains the
        // only one for its control.
        EXPECT_FALSE(other.SubclassDlgItem(probe::kValueEdit, &d));
        EXPECT_EQ(other.m_hWnd, nullptr);
    });
}
