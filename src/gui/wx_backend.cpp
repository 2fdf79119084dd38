// The native dialogs of the dialog model: controls built from the window states, kept in step
// with the model both ways, with keys routed through the dialog's PreTranslateMessage.
#include "gui/wx_backend.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/time.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "platform/dialog.h"

namespace zv::gui {

using zv::dlg::Change;
using zv::dlg::WindowState;

// Both conversions go through UTF-8, so neither string type has to know the character width of the
// other.
wxString toWx(ZvStringView text) { return wxString::FromUTF8(zv::toUtf8(text)); }

// The named buffer keeps the bytes alive while the view over them is decoded, and its explicit
// length carries text with embedded nulls across whole.
ZvString fromWx(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return zv::fromUtf8(std::string_view(utf8.data(), utf8.length()));
}

// Runs a nested event loop until `done` holds. The condition is asked again after each stage,
// because pending events and idle handlers can make it true, and waiting for another event would
// then hang the caller.
void runEventsUntil(const std::function<bool()>& done) {
    if (done()) return;
    wxGUIEventLoop loop;
    // Makes the nested loop the active one and puts the previous loop back when the function
    // returns.
    wxEventLoopActivator active(&loop);
    while (!done()) {
        if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
        if (done()) break;
        // Idle work runs only when no native event is waiting, so input goes first.
        if (!loop.Pending()) {
            // Idle handlers (deferred calls among them) run before the loop waits.
            if (wxTheApp != nullptr && wxTheApp->ProcessIdle()) {
                // ProcessIdle returned true, so idle handlers want another turn. Going round again
                // gives it to them, where Dispatch would block until some event arrives.
                if (!loop.Pending()) continue;
            }
        }
        // An idle handler may just have met the condition; this is the last chance to notice
        // before Dispatch waits.
        if (done()) break;
        loop.Dispatch();
    }
}

// One running dialog shown as a native dialog.
class DialogView : public wxDialog {
public:
    // Builds the widgets from the window states under `m_top` but does not show the dialog;
    // runModal does that once the view is registered. `m_hWnd` must already be set, since the
    // title and the size are read from it.
    DialogView(WxDialogBackend& backend, wxWindow* owner, CDialog& dialog)
        : wxDialog(owner, wxID_ANY, toWx(dialog.m_hWnd->text), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_backend(backend),
          m_dialog(dialog),
          m_top(dialog.m_hWnd) {
        Bind(wxEVT_CHAR_HOOK, &DialogView::onCharHook, this);
        // The close is vetoed because the model decides whether the dialog ends: the request
        // becomes a Cancel, and the native window stays until runModal takes it down.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            e.Veto();
            act([this] { zv::dlg::userCommand(m_dialog, IDCANCEL); });
        });
        // Events the widgets raise while they are created and filled must not reach the model as
        // user actions.
        ++m_syncing;
        for (const auto& child : m_top->children) build(*child);
        const wxSize client =
            ConvertDialogToPixels(wxSize(m_top->rect.Width(), m_top->rect.Height()));
        // The template rectangle is in dialog units and gives the client area, so the frame comes
        // on top of it.
        SetClientSize(client);
        // Read back from the window, not copied from `client`, because the toolkit may grant a
        // different size.
        m_lastClient = GetClientSize();
        --m_syncing;
        // Bound last, so that the sizing above is not handed to the model as a resize by the user.
        Bind(wxEVT_SIZE, &DialogView::onSize, this);
    }

    // A null `m_top` marks a view whose model window is gone; the wait in runModal ends on it.
    bool detached() const { return m_top == nullptr; }
    // Cuts every link to the model while the native window still exists. Widget handlers keep
    // references to their window states, so from here on the null `m_top` is what stops them,
    // directly or through `act`.
    void detach() {
        m_top = nullptr;
        m_controls.clear();
        m_states.clear();
    }
    CDialog& dialog() { return m_dialog; }

    // Null when the view is detached, when the dialog has no child with this id, and when the
    // child is of a class that `build` makes no widget for.
    wxWindow* widget(int id) const {
        if (m_top == nullptr) return nullptr;
        WindowState* w = m_top->child(id);
        auto it = w != nullptr ? m_controls.find(w) : m_controls.end();
        return it != m_controls.end() ? it->second : nullptr;
    }

    // Size limits from the dialog's WM_GETMINMAXINFO, in pixels of the whole window.
    void applySizeLimits() {
        if (m_top == nullptr) return;
        MINMAXINFO info;
        // The starting values stand for "no limit", so a dialog that does not handle the message
        // gets no upper bound and only a trivial lower one.
        info.ptMinTrackSize = POINT{1, 1};
        info.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
        m_dialog.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        // The dialog answers for its client area in dialog units while SetSizeHints takes
        // whole-window pixels, so the border and title are measured here and added to both limits.
        const wxSize frame = GetSize() - GetClientSize();
        const wxSize lo =
            ConvertDialogToPixels(wxSize(info.ptMinTrackSize.x, info.ptMinTrackSize.y));
        // -1 means unlimited to the toolkit, and each axis is judged by itself: a maximum of {300,
        // 0x7FFF} caps the width and leaves the height free.
        wxSize hi(-1, -1);
        if (info.ptMaxTrackSize.x < 0x7FFF)
            hi.x = ConvertDialogToPixels(wxSize(info.ptMaxTrackSize.x, 0)).x + frame.x;
        if (info.ptMaxTrackSize.y < 0x7FFF)
            hi.y = ConvertDialogToPixels(wxSize(0, info.ptMaxTrackSize.y)).y + frame.y;
        SetSizeHints(lo + frame, hi);
    }

    // Reflects one change of the model.
    void reflect(WindowState& w, Change what) {
        if (m_top == nullptr) return;
        // A counter, not a flag, because a change can be reflected while another is still in
        // progress; the handlers stay quiet until the outermost one is finished.
        ++m_syncing;
        if (&w == m_top) {
            reflectDialog(what);
        } else if (auto it = m_controls.find(&w); it != m_controls.end()) {
            reflectControl(w, it->second, what);
        }
        --m_syncing;
    }

    // Runs a user action; a refused one puts the widget back as the model has it, an
    // exception of a handler ends the dialog and leaves DoModal.
    template <class F>
    void act(F&& f) {
        // Nothing more is sent to a dialog that has ended or lost its window, so late widget
        // events fall away here.
        if (m_top == nullptr || m_dialog.IsEnded()) return;
        try {
            f();
        } catch (const zv::dlg::UserActionError& e) {
            // The widget already shows what the user did although the model refused it, hence the
            // resync after the message.
            std::fprintf(stderr, "zvhost: %s\n", e.what());
            resyncAll();
        } catch (...) {
            // The exception is stored in the dialog because it must not unwind through the
            // toolkit's event dispatch.
            m_dialog.EndWithException(std::current_exception());
        }
    }

private:
    static constexpr int kPadding = 0;

    // Window states are in dialog units. Position and size are converted separately, each with its
    // own rounding, and the result depends on the dialog's font.
    wxRect pixelRect(const WindowState& w) {
        const wxPoint p = ConvertDialogToPixels(wxPoint(w.rect.left, w.rect.top));
        const wxSize s = ConvertDialogToPixels(wxSize(w.rect.Width(), w.rect.Height()));
        return wxRect(p, s);
    }

    void place(const WindowState& w, wxWindow* win) {
        wxRect r = pixelRect(w);
        // With -1 SetSize keeps the height the widget already has.
        if (w.is(kCtlComboBox)) r.height = -1;  // the template's height includes the list
        win->SetSize(r.x, r.y, r.width, r.height, wxSIZE_FORCE);
    }

    // Creates the widget for one window state, wires its events to the model's user actions and
    // enters the pair in both maps. The handlers capture `w` by reference, so the state must live
    // until the view is detached. Widgets are filled before their handlers are bound.
    void build(WindowState& w) {
        wxWindow* win = nullptr;
        const wxRect r = pixelRect(w);
        switch (w.controlClass) {
            case kCtlButton: {
                auto* b = new wxButton(this, wxID_ANY, toWx(w.text), r.GetPosition(), r.GetSize());
                // This marks the button for the toolkit; the Enter key itself is sent to the model
                // by onCharHook.
                if (w.hasStyle(kStyleDefault)) b->SetDefault();
                b->Bind(wxEVT_BUTTON, [this, &w](wxCommandEvent&) {
                    // While `m_syncing` is above zero the event comes from the view's own update
                    // and not from the user; the other handlers test it for the same reason.
                    if (m_syncing) return;
                    act([&] { zv::dlg::userClick(m_dialog, w.id); });
                });
                win = b;
                break;
            }
            case kCtlStatic:
                // Without wxST_NO_AUTORESIZE a later text change would resize the label, and a
                // right-aligned one would lose its place in the template.
                win = new wxStaticText(
                    this, wxID_ANY, toWx(w.text), r.GetPosition(), r.GetSize(),
                    (w.hasStyle(kStyleRight) ? wxALIGN_RIGHT : wxALIGN_LEFT) | wxST_NO_AUTORESIZE);
                break;
            case kCtlGroupBox:
                win = new wxStaticBox(this, wxID_ANY, toWx(w.text), r.GetPosition(), r.GetSize());
                // The box is a sibling of the controls it surrounds, not their parent, so it has
                // to lie beneath them or it could cover them.
                win->Lower();
                break;
            case kCtlEdit: {
                auto* t =
                    new wxTextCtrl(this, wxID_ANY, toWx(w.text), r.GetPosition(), r.GetSize(), 0);
                // A limit of 0 means no limit to the toolkit.
                t->SetMaxLength(w.limit);
                t->SetEditable(!w.readOnly);
                // The whole text is sent after each change, not the key typed, so pasting and
                // deleting take the same path as typing.
                t->Bind(wxEVT_TEXT, [this, &w, t](wxCommandEvent&) {
                    if (m_syncing) return;
                    act([&] { zv::dlg::userType(m_dialog, w.id, fromWx(t->GetValue())); });
                });
                win = t;
                break;
            }
            case kCtlComboBox: {
                long style = w.hasEditField() ? 0 : wxCB_READONLY;
                auto* c = new wxComboBox(this, wxID_ANY, wxEmptyString, r.GetPosition(),
                                         wxSize(r.width, -1), 0, nullptr, style);
                fillCombo(w, c);
                c->Bind(wxEVT_COMBOBOX, [this, &w, c](wxCommandEvent&) {
                    if (m_syncing) return;
                    const int sel = c->GetSelection();
                    // An event without a chosen entry carries nothing the model could select.
                    if (sel < 0) return;
                    act([&] { zv::dlg::userChoose(m_dialog, w.id, sel); });
                });
                c->Bind(wxEVT_COMBOBOX_DROPDOWN, [this, &w](wxCommandEvent&) {
                    // `m_top` is tested before `w` is read, because after a detach the state
                    // behind the reference may be gone. The `dropped` test keeps quiet when the
                    // model already has the list open.
                    if (m_syncing || m_top == nullptr || w.dropped) return;
                    act([&] { zv::dlg::userDropDown(m_dialog, w.id, true); });
                });
                c->Bind(wxEVT_COMBOBOX_CLOSEUP, [this, &w](wxCommandEvent&) {
                    if (m_syncing || m_top == nullptr || !w.dropped) return;
                    act([&] { zv::dlg::userDropDown(m_dialog, w.id, false); });
                });
                // Only a combo box with an edit field has text of its own to report; in a pure
                // drop-down list the choice says it all.
                if (w.hasEditField()) {
                    c->Bind(wxEVT_TEXT, [this, &w, c](wxCommandEvent&) {
                        if (m_syncing) return;
                        act([&] { zv::dlg::userType(m_dialog, w.id, fromWx(c->GetValue())); });
                    });
                }
                win = c;
                break;
            }
            case kCtlListBox: {
                // A list view of one column without a header: unlike the toolkit's list box it
                // shows the model's caret (the focus mark) apart from the selection, so the
                // keys can move the one and toggle the other as the platform's list box does.
                const bool multi = w.hasStyle(kStyleMultiSel);
                long style = wxLC_REPORT | wxLC_NO_HEADER | wxBORDER_SUNKEN;
                if (!multi) style |= wxLC_SINGLE_SEL;
                auto* l = new wxListCtrl(this, wxID_ANY, r.GetPosition(), r.GetSize(), style);
                l->InsertColumn(0, wxString());
                fillListBox(w, l);
                // Keeps the single column as wide as the list. A client width of 150 gives a
                // column of 148, and a list narrower than 22 still gets 20.
                l->Bind(wxEVT_SIZE, [l](wxSizeEvent& e) {
                    e.Skip();
                    l->SetColumnWidth(0, std::max(20, l->GetClientSize().x - 2));
                });
                l->Bind(wxEVT_LIST_ITEM_SELECTED, [this, &w, l, multi](wxListEvent& e) {
                    if (m_syncing) return;
                    const int row = static_cast<int>(e.GetIndex());
                    act([&] {
                        // The order of the rows carries the caret: the clicked row goes last and
                        // the others stay ascending. With rows 1, 3 and 5 selected and a click on
                        // 3, the model gets 1, 5, 3.
                        if (multi) {
                            std::vector<int> rows = selectedRows(l);
                            // The row clicked last keeps the caret, as the platform's does.
                            rows.erase(std::remove(rows.begin(), rows.end(), row), rows.end());
                            rows.push_back(row);
                            std::sort(rows.begin(), rows.end() - 1);
                            zv::dlg::userSelect(m_dialog, w.id, rows);
                        } else {
                            zv::dlg::userChoose(m_dialog, w.id, row);
                        }
                    });
                });
                l->Bind(wxEVT_LIST_ITEM_DESELECTED, [this, &w, l, multi](wxListEvent&) {
                    // In a single-selection box a deselection is only half of moving to another
                    // row, and the selected event reports that move.
                    if (m_syncing || !multi) return;
                    // A click on another row deselects first; the selection the control is
                    // left with once the click is done is the user's.
                    CallAfter([this, &w, l] {
                        // The call is deferred, so the view may have been detached since it was
                        // queued.
                        if (m_top == nullptr) return;
                        std::vector<int> rows = selectedRows(l);
                        std::vector<int> model;
                        for (size_t i = 0; i < w.entries.size(); ++i)
                            if (w.entries[i].selected) model.push_back(static_cast<int>(i));
                        // If the selected event has already told the model, the two lists are
                        // equal and nothing is sent twice.
                        if (rows != model) act([&] { zv::dlg::userSelect(m_dialog, w.id, rows); });
                    });
                });
                l->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this, &w](wxListEvent& e) {
                    if (m_syncing) return;
                    const int row = static_cast<int>(e.GetIndex());
                    act([&] { zv::dlg::userDoubleClick(m_dialog, w.id, row); });
                });
                win = l;
                break;
            }
            // A list view has real columns, and its rows come from `w.rows`, where the list box
            // uses `w.entries`.
            case kCtlListView: {
                long style = wxLC_REPORT | wxBORDER_SUNKEN;
                if (w.hasStyle(kStyleSingleSel)) style |= wxLC_SINGLE_SEL;
                auto* l = new wxListCtrl(this, wxID_ANY, r.GetPosition(), r.GetSize(), style);
                // Columns must come first: fillColumns clears the whole control, and fillRows
                // inserts nothing while there are none.
                fillColumns(w, l);
                fillRows(w, l);
                l->Bind(wxEVT_LIST_ITEM_SELECTED, [this, &w, l](wxListEvent&) {
                    if (m_syncing) return;
                    // The complete selection is sent each time, so the model never has to add up
                    // single events.
                    act([&] { zv::dlg::userSelect(m_dialog, w.id, selectedRows(l)); });
                });
                l->Bind(wxEVT_LIST_ITEM_DESELECTED, [this, &w, l](wxListEvent&) {
                    if (m_syncing) return;
                    // A click on another row deselects first; only a selection that stays
                    // empty is the user's.
                    CallAfter([this, &w, l] {
                        // By the time this runs the click is over; if a row is selected now, its
                        // selected event has already reported the new state.
                        if (m_top == nullptr || l->GetSelectedItemCount() != 0) return;
                        bool any = std::any_of(w.rows.begin(), w.rows.end(), [](const auto& r) {
                            return (r.state & LVIS_SELECTED) != 0;
                        });
                        // An empty selection is news only when the model still has a selected row.
                        if (any) act([&] { zv::dlg::userSelect(m_dialog, w.id, {}); });
                    });
                });
                l->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this, &w](wxListEvent& e) {
                    if (m_syncing) return;
                    const int row = static_cast<int>(e.GetIndex());
                    act([&] { zv::dlg::userDoubleClick(m_dialog, w.id, row); });
                });
                win = l;
                break;
            }
            // Other classes get no widget and no map entry, so later changes to them find nothing
            // in `reflect` and are ignored.
            default:
                return;
        }
        win->Enable(w.enabled);
        win->Show(w.visible);
        // Tells the model when the user moves the focus. Skip lets the widget do its own focus
        // handling, and comparing with the model's focus window keeps the two sides from answering
        // each other endlessly.
        win->Bind(wxEVT_SET_FOCUS, [this, &w](wxFocusEvent& e) {
            e.Skip();
            if (m_syncing || m_top == nullptr || zv::dlg::focusWindow() == &w) return;
            zv::dlg::setFocusWindow(&w);
        });
        // The first map serves changes coming from the model, the second finds the state of the
        // widget that has the focus.
        m_controls[&w] = win;
        m_states[win] = &w;
    }

    // The search starts after -1 and ends when -1 comes back, so the rows are ascending and an
    // empty selection gives an empty vector.
    static std::vector<int> selectedRows(wxListCtrl* l) {
        std::vector<int> rows;
        long item = -1;
        while ((item = l->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1)
            rows.push_back(static_cast<int>(item));
        return rows;
    }

    void fillCombo(const WindowState& w, wxComboBox* c) {
        wxArrayString items;
        for (const auto& e : w.entries) items.Add(toWx(e.text));
        c->Set(items);
        // A current entry outside the list is not selected. Without an edit field the selection is
        // then cleared; with one, the text set below decides what is shown.
        if (w.curSel >= 0 && w.curSel < static_cast<int>(w.entries.size()))
            c->SetSelection(w.curSel);
        else if (!w.hasEditField())
            c->SetSelection(wxNOT_FOUND);
        // Set last, because choosing an entry also writes its text into the field. ChangeValue
        // raises no text event.
        if (w.hasEditField()) c->ChangeValue(toWx(w.text));
    }

    // Rebuilds all rows. New rows come in unselected, so the selection and caret have to be
    // applied again afterwards.
    void fillListBox(const WindowState& w, wxListCtrl* l) {
        l->DeleteAllItems();
        for (size_t i = 0; i < w.entries.size(); ++i)
            l->InsertItem(static_cast<long>(i), toWx(w.entries[i].text));
        l->SetColumnWidth(0, std::max(20, l->GetClientSize().x - 2));
        selectListBox(w, l);
    }

    // The selection and the caret of a list box: the caret is the focus mark (the current
    // entry of a single-selection box).
    void selectListBox(const WindowState& w, wxListCtrl* l) {
        const bool multi = w.hasStyle(kStyleMultiSel);
        // Bounded by the shorter of the two, so that an index is valid both in the model and in
        // the widget.
        const int count = std::min(static_cast<int>(w.entries.size()), l->GetItemCount());
        const int caret = multi ? w.caret : w.curSel;
        const long mask = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
        for (int i = 0; i < count; ++i) {
            const bool selected =
                multi ? w.entries[static_cast<size_t>(i)].selected : i == w.curSel;
            long state = selected ? wxLIST_STATE_SELECTED : 0;
            if (i == caret) state |= wxLIST_STATE_FOCUSED;
            // Only rows that differ are written. When the current entry moves from 2 to 4, row 2
            // is cleared, row 4 gets both marks and the rest are left alone.
            if ((l->GetItemState(i, mask) & mask) != state) l->SetItemState(i, state, mask);
        }
        if (caret >= 0 && caret < count) l->EnsureVisible(caret);
    }

    // ClearAll removes the rows along with the columns, so a caller has to follow up with
    // fillRows.
    void fillColumns(const WindowState& w, wxListCtrl* l) {
        l->ClearAll();
        for (size_t c = 0; c < w.columns.size(); ++c) {
            const auto& col = w.columns[c];
            const int format = col.format == LVCFMT_RIGHT    ? wxLIST_FORMAT_RIGHT
                               : col.format == LVCFMT_CENTER ? wxLIST_FORMAT_CENTRE
                                                             : wxLIST_FORMAT_LEFT;
            // The model's width is passed on as it is, with no dialog-unit conversion; zero or
            // less sizes the column to its heading.
            l->InsertColumn(static_cast<long>(c), toWx(col.heading), format,
                            col.width > 0 ? col.width : wxLIST_AUTOSIZE_USEHEADER);
        }
    }

    void fillRows(const WindowState& w, wxListCtrl* l) {
        l->DeleteAllItems();
        if (w.columns.empty()) return;
        for (size_t r = 0; r < w.rows.size(); ++r) {
            const auto& row = w.rows[r];
            // The first cell is the item itself and the others are set on it by column. A row
            // without cells still gets an empty item, so row numbers stay equal to model indices.
            const long item = l->InsertItem(static_cast<long>(r),
                                            row.cells.empty() ? wxString() : toWx(row.cells[0]));
            // Cells beyond the last column are dropped: with three columns a row of five cells
            // shows the first three. A shorter row leaves the remaining columns blank.
            for (size_t c = 1; c < row.cells.size() && c < w.columns.size(); ++c)
                l->SetItem(item, static_cast<long>(c), toWx(row.cells[c]));
        }
        selectRows(w, l);
    }

    // Carries the selected and focused bits over to the toolkit's own flags. Other state bits stay
    // out of the mask, and unchanged rows are not touched.
    void selectRows(const WindowState& w, wxListCtrl* l) {
        for (size_t r = 0; r < w.rows.size() && r < static_cast<size_t>(l->GetItemCount()); ++r) {
            const long item = static_cast<long>(r);
            long state = 0;
            if (w.rows[r].state & LVIS_SELECTED) state |= wxLIST_STATE_SELECTED;
            if (w.rows[r].state & LVIS_FOCUSED) state |= wxLIST_STATE_FOCUSED;
            const long mask = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
            if ((l->GetItemState(item, mask) & mask) != state) l->SetItemState(item, state, mask);
        }
    }

    void reflectDialog(Change what) {
        switch (what) {
            case Change::Text:
                SetTitle(toWx(m_top->text));
                break;
            case Change::Visible:
                // Acts only on a real difference, so a repeated notification neither raises the
                // window again nor recounts the owner.
                if (m_top->visible != IsShown()) {
                    Show(m_top->visible);
                    if (m_top->visible) Raise();
                    // Whether the owner window is enabled depends on which views are shown, so it
                    // is worked out again here.
                    m_backend.updateOwner();
                }
                break;
            case Change::Enabled:
                Enable(m_top->enabled);
                break;
            case Change::Layout: {
                const wxSize want =
                    ConvertDialogToPixels(wxSize(m_top->rect.Width(), m_top->rect.Height()));
                // The present size goes to dialog units and back so that both sides carry the same
                // rounding. A window dragged to a size a pixel or so off a whole unit then counts
                // as equal and does not jump under the user's hand.
                const wxSize have = ConvertDialogToPixels(ConvertPixelsToDialog(GetClientSize()));
                if (want != have) {
                    SetClientSize(want);
                    // A size event can arrive after `m_syncing` has dropped again; onSize then
                    // recognises this size as already handled.
                    m_lastClient = GetClientSize();
                }
                break;
            }
            case Change::Focus:
                if (IsShown()) SetFocus();
                break;
            default:
                break;
        }
    }

    void reflectControl(WindowState& w, wxWindow* win, Change what) {
        switch (what) {
            case Change::Text:
                if (auto* t = dynamic_cast<wxTextCtrl*>(win)) {
                    // While the user types, the model reports the same text back. Writing it again
                    // would move the insertion point, so only a different text is set.
                    if (fromWx(t->GetValue()) != w.text) t->ChangeValue(toWx(w.text));
                } else if (auto* c = dynamic_cast<wxComboBox*>(win)) {
                    if (w.hasEditField() && fromWx(c->GetValue()) != w.text)
                        c->ChangeValue(toWx(w.text));
                } else if (fromWx(win->GetLabel()) != w.text) {
                    // Buttons, static texts and group boxes show their text as a label.
                    win->SetLabel(toWx(w.text));
                }
                break;
            case Change::Enabled:
                win->Enable(w.enabled);
                break;
            case Change::Visible:
                win->Show(w.visible);
                break;
            case Change::Focus:
                // Focus is not requested for a hidden dialog, nor for a widget that already has
                // it, so the event is not raised for nothing.
                if (IsShown() && wxWindow::FindFocus() != win) win->SetFocus();
                break;
            case Change::Entries:
                if (auto* c = dynamic_cast<wxComboBox*>(win)) fillCombo(w, c);
                if (auto* l = dynamic_cast<wxListCtrl*>(win); l != nullptr && w.is(kCtlListBox))
                    fillListBox(w, l);
                break;
            case Change::Selection:
                if (auto* c = dynamic_cast<wxComboBox*>(win)) {
                    // An empty selection is -1 on both sides, so the plain comparison covers it
                    // too.
                    if (c->GetSelection() != w.curSel) {
                        c->SetSelection(w.curSel >= 0 ? w.curSel : wxNOT_FOUND);
                        // A list without an edit field is cleared explicitly, so that the last
                        // entry's text does not stay visible with nothing selected.
                        if (!w.hasEditField() && w.curSel < 0) c->ChangeValue(wxString());
                    }
                }
                if (auto* l = dynamic_cast<wxListCtrl*>(win)) {
                    if (w.is(kCtlListBox))
                        selectListBox(w, l);
                    else
                        selectRows(w, l);
                }
                break;
            case Change::DropDown:
                if (auto* c = dynamic_cast<wxComboBox*>(win)) {
                    // Only a drop-down the model opens or closes by itself is shown so; the
                    // user's own opening is the widget's.
                    if (!w.dropped) c->Dismiss();
                }
                break;
            case Change::Columns:
                // The class is checked as well as the widget type, because list boxes are built on
                // the same list control.
                if (auto* l = dynamic_cast<wxListCtrl*>(win); l != nullptr && w.is(kCtlListView)) {
                    fillColumns(w, l);
                    fillRows(w, l);
                }
                break;
            case Change::Rows:
                if (auto* l = dynamic_cast<wxListCtrl*>(win); l != nullptr && w.is(kCtlListView))
                    fillRows(w, l);
                break;
            case Change::Layout:
                place(w, win);
                break;
            case Change::Style:
                // Of the style, only an edit control's length limit and read-only state can change
                // after creation; other widgets ignore this.
                if (auto* t = dynamic_cast<wxTextCtrl*>(win)) {
                    t->SetMaxLength(w.limit);
                    t->SetEditable(!w.readOnly);
                }
                break;
            default:
                break;
        }
    }

    // Puts every widget back to the model's state after a refused action. Entries and rows go
    // first because refilling loses the selection, which is applied later in the list. Each widget
    // ignores the kinds of change that do not concern it.
    void resyncAll() {
        if (m_top == nullptr) return;
        ++m_syncing;
        for (auto& [w, win] : m_controls) {
            for (Change c : {Change::Entries, Change::Rows, Change::Text, Change::Selection,
                             Change::Enabled, Change::Visible})
                reflectControl(*w, win, c);
        }
        --m_syncing;
    }

    void onSize(wxSizeEvent& e) {
        e.Skip();
        // Filters out sizes the view set itself, also when their event comes late, and repeated
        // events for the same client size.
        if (m_syncing || m_top == nullptr || GetClientSize() == m_lastClient) return;
        m_lastClient = GetClientSize();
        const wxSize du = ConvertPixelsToDialog(GetClientSize());
        // Too small to express in dialog units, as a minimised window can be; the model is not
        // given an empty size.
        if (du.x <= 0 || du.y <= 0) return;
        act([&] {
            // The model may settle on another size than asked for. If the user drags to 300 by 200
            // and it answers 280 by 200, the window is set to 280 by 200, with `m_syncing` raised
            // so that this is not taken for another resize.
            SIZE got = zv::dlg::userResize(m_dialog, du.x, du.y);
            if (got.cx != du.x || got.cy != du.y) {
                ++m_syncing;
                SetClientSize(ConvertDialogToPixels(wxSize(got.cx, got.cy)));
                m_lastClient = GetClientSize();
                --m_syncing;
            }
        });
    }

    WindowState* focusedState() const {
        wxWindow* f = wxWindow::FindFocus();
        // The focus can sit in an inner window of a composite widget, so the search climbs through
        // the parents to a known widget. It gives null when it reaches the dialog or runs out of
        // parents.
        while (f != nullptr && f != this) {
            auto it = m_states.find(f);
            if (it != m_states.end()) return it->second;
            f = f->GetParent();
        }
        return nullptr;
    }

    // Keys the dialog decides on go to the model: Enter, Escape, Tab, F1, F4, and Delete in a
    // list view. Every other key is the focused widget's own.
    void onCharHook(wxKeyEvent& e) {
        // An event handled without Skip goes no further, so a detached view swallows its keys.
        if (m_top == nullptr) return;
        UINT vk = 0;
        WindowState* focus = focusedState();
        switch (e.GetKeyCode()) {
            case WXK_RETURN:
            case WXK_NUMPAD_ENTER:
                vk = VK_RETURN;
                break;
            case WXK_ESCAPE:
                vk = VK_ESCAPE;
                break;
            case WXK_TAB:
                // Shift+Tab leaves `vk` at 0 and so falls to the toolkit's own backward
                // navigation.
                if (!e.ShiftDown()) vk = VK_TAB;
                break;
            case WXK_F1:
                vk = VK_F1;
                break;
            case WXK_DELETE:
                // In any other control Delete stays with the widget, where an edit field needs it
                // to erase text.
                if (focus != nullptr && focus->is(kCtlListView)) vk = VK_DELETE;
                break;
            default:
                break;
        }
        // Control and Alt combinations are left out so that shortcuts are not taken for typed
        // letters.
        if (vk == 0 && focus != nullptr && focus->is(kCtlComboBox) && !focus->hasEditField() &&
            !e.ControlDown() && !e.AltDown() && typeAhead(*focus, e.GetUnicodeKey()))
            return;
        if (vk == 0 && focus != nullptr && focus->is(kCtlListBox) && !e.HasAnyModifiers()) {
            // A list box's keys are the model's: the arrows move the caret, Space toggles the
            // entry under it (the toolkit's list would take Space as a double click).
            if (listBoxKey(*focus, e.GetKeyCode())) return;
        }
        if (vk == 0) {
            e.Skip();
            return;
        }
        // The model gets 0 both when no control has the focus and when the focused one has the id
        // -1.
        const int id = focus != nullptr ? focus->id : 0;
        act([&] {
            // The model's focus is brought into line first, so that the key reaches it with the
            // same control focused as on screen.
            if (focus != nullptr && zv::dlg::focusWindow() != focus) zv::dlg::setFocusWindow(focus);
            zv::dlg::userKey(m_dialog, id == -1 ? 0 : id, vk);
        });
    }

    // Typing in a drop-down list chooses the first entry that begins with what was typed
    // (letter case ignored); a pause of a second starts again. A Space that does not continue
    // a word is the widget's own (it opens the list). False when the key is not taken.
    bool typeAhead(WindowState& combo, wxChar key) {
        constexpr long kPauseMs = 1000;
        // Keys without a character, control characters and DEL are not typing.
        if (key == WXK_NONE || key < 32 || key == 127) return false;
        const wxLongLong now = wxGetLocalTimeMillis();
        // With "b" at 0 ms and "e" at 600 ms the search is for "be"; a letter at 1700 ms comes
        // 1100 ms after the last one and starts a new word. Moving to another combo box does the
        // same.
        if (&combo != m_typedIn || now - m_typedAt > kPauseMs) m_typed.clear();
        if (key == ' ' && m_typed.empty()) return false;
        m_typedIn = &combo;
        m_typedAt = now;
        m_typed += wxString(key).Lower();
        int found = -1;
        // Stops at the first match, so of several entries with the same beginning the topmost is
        // chosen.
        for (size_t i = 0; i < combo.entries.size() && found < 0; ++i)
            if (toWx(combo.entries[i].text).Lower().StartsWith(m_typed))
                found = static_cast<int>(i);
        if (found >= 0 && found != combo.curSel)
            act([&] { zv::dlg::userChoose(m_dialog, combo.id, found); });
        // The key counts as taken even without a match, and the letter stays in the typed word, so
        // further typing finds nothing until the pause clears it.
        return true;
    }

    // Sends a navigation key of a list box to the model; false for other keys.
    bool listBoxKey(WindowState& box, int key) {
        UINT vk = 0;
        int repeat = 1;
        switch (key) {
            case WXK_SPACE:
                vk = VK_SPACE;
                break;
            case WXK_UP:
            case WXK_NUMPAD_UP:
                vk = VK_UP;
                break;
            case WXK_DOWN:
            case WXK_NUMPAD_DOWN:
                vk = VK_DOWN;
                break;
            case WXK_HOME:
                vk = VK_HOME;
                break;
            case WXK_END:
                vk = VK_END;
                break;
            case WXK_PAGEUP:
            case WXK_PAGEDOWN: {
                vk = key == WXK_PAGEUP ? VK_UP : VK_DOWN;
                auto it = m_controls.find(&box);
                auto* l = it != m_controls.end() ? dynamic_cast<wxListCtrl*>(it->second) : nullptr;
                // A page is sent as repeated arrow keys, one fewer than the visible rows, so one
                // row stays in view: ten rows a page make nine steps. At least one step is made.
                repeat = l != nullptr ? std::max(1, l->GetCountPerPage() - 1) : 1;
                break;
            }
            default:
                return false;
        }
        act([&] {
            if (zv::dlg::focusWindow() != &box) zv::dlg::setFocusWindow(&box);
            // A handler run by one of the steps can end the dialog or detach the view, so both are
            // checked before each further key.
            for (int k = 0; k < repeat && m_top != nullptr && !m_dialog.IsEnded(); ++k)
                zv::dlg::userKey(m_dialog, box.id, vk);
        });
        return true;
    }

    WxDialogBackend& m_backend;
    CDialog& m_dialog;
    // The model's top window; null once detached, and then no window state may be touched.
    WindowState* m_top;
    std::map<WindowState*, wxWindow*> m_controls;
    std::map<wxWindow*, WindowState*> m_states;
    // Above zero while the view itself is changing widgets; their events are then not user
    // actions.
    int m_syncing = 0;
    // The client size last handled, in pixels, against which onSize tells a new size from an old
    // one.
    wxSize m_lastClient;
    // What was typed into a drop-down list for its type-ahead, and when.
    const WindowState* m_typedIn = nullptr;
    wxString m_typed;
    wxLongLong m_typedAt = 0;
};

WxDialogBackend::WxDialogBackend() = default;
WxDialogBackend::~WxDialogBackend() = default;

// Null for a window without a registered view, which covers dialogs not shown by this backend and
// those already taken down.
DialogView* WxDialogBackend::viewOf(const WindowState* top) const {
    auto it = m_views.find(top);
    return it != m_views.end() ? it->second : nullptr;
}

// Works out the owner's state afresh from all views instead of counting openings and closings: it
// is disabled while any view is shown or a task dialog is up, and enabled otherwise.
void WxDialogBackend::updateOwner() {
    if (m_owner == nullptr) return;
    bool shown = m_taskWindow != nullptr;
    for (const auto& [top, view] : m_views)
        if (view->IsShown()) shown = true;
    m_owner->Enable(!shown);
}

// Shows a running dialog and blocks until it ends. The view is registered in `m_views` for that
// time, which is how onChange finds it; the dialog's result stays in the model.
void WxDialogBackend::runModal(CDialog& dialog) {
    if (!dialog.IsRunning()) return;
    wxWindow* parent = m_owner;
    // A nested dialog goes over the dialog that opened it.
    for (auto it = zv::dlg::runningDialogs().rbegin(); it != zv::dlg::runningDialogs().rend();
         ++it) {
        if (*it == &dialog) continue;
        // The running dialogs are searched from the newest back, so the innermost one that has a
        // view becomes the parent; without one it is the owner window.
        if (DialogView* v = viewOf((*it)->m_hWnd)) {
            parent = v;
            break;
        }
    }
    auto* view = new DialogView(*this, parent, dialog);
    // Registered before the size limits are asked for, because the dialog's handler for that
    // message may change the model, and onChange needs the view to show it.
    m_views[dialog.m_hWnd] = view;
    view->applySizeLimits();
    view->CentreOnParent();
    // A dialog that starts hidden still runs its loop and appears when the model reports it
    // visible.
    if (dialog.m_hWnd->visible) {
        view->Show();
        view->Raise();
    }
    // updateOwner looks after the owner window only, so a parent dialog is disabled here and
    // enabled again at the end.
    if (parent != nullptr && parent != m_owner) parent->Enable(false);
    updateOwner();
    // The model may have set its focus before the view existed, and that change reached no widget,
    // so it is repeated now.
    if (zv::dlg::WindowState* f = zv::dlg::focusWindow(); f != nullptr && f->top() == dialog.m_hWnd)
        view->reflect(*f, Change::Focus);

    for (;;) {
        // Three things end the wait: the dialog ended, its model window was destroyed, or the
        // application is asked to quit.
        runEventsUntil([&] { return dialog.IsEnded() || view->detached() || endRequested(); });
        if (dialog.IsEnded() || view->detached()) break;
        // The user quits: the dialog ends as at the end of input (its Cancel).
        view->act([&] { zv::dlg::userEndOfInput(dialog); });
        // A dialog that does not close on Cancel is ended by force here; otherwise the quit
        // request would bring the loop straight back to this point.
        if (!dialog.IsEnded() && !view->detached()) dialog.EndDialog(IDCANCEL);
    }

    // Unregistered before it is detached and hidden, so changes during the teardown find no view
    // and updateOwner no longer counts it. Erasing is harmless when onChange has already done it.
    m_views.erase(dialog.m_hWnd);
    view->detach();
    view->Hide();
    if (parent != nullptr && parent != m_owner) parent->Enable(true);
    updateOwner();
    // Destroy, not delete, since the toolkit puts off freeing a top-level window until its queued
    // events are dealt with.
    view->Destroy();
}

// Passes a change of the model to the view of its top window; changes to windows without a view
// are dropped.
void WxDialogBackend::onChange(WindowState& window, Change what) {
    WindowState* top = window.top();
    DialogView* view = viewOf(top);
    if (view == nullptr) return;
    // The view is only detached here and not destroyed: runModal still holds the pointer, sees
    // `detached()` and takes the native window down itself.
    if (what == Change::Destroyed && &window == top) {
        view->detach();
        m_views.erase(top);
        return;
    }
    view->reflect(window, what);
}

// `m_hWnd` is looked up only while the dialog runs; otherwise the result is null.
wxDialog* WxDialogBackend::windowOf(const CDialog& dialog) const {
    return dialog.IsRunning() ? viewOf(dialog.m_hWnd) : nullptr;
}

wxWindow* WxDialogBackend::controlOf(const CDialog& dialog, int id) const {
    DialogView* v = dialog.IsRunning() ? viewOf(dialog.m_hWnd) : nullptr;
    return v != nullptr ? v->widget(id) : nullptr;
}

// Shows a message with one button for each command and returns the id of the one chosen. It uses
// the toolkit's own modal loop and, unlike runModal, has no window states behind it.
std::optional<int> WxDialogBackend::runTaskDialog(const zv::dlg::TaskDialogView& task) {
    wxWindow* parent = m_owner;
    // Goes over the active dialog if that has a view, otherwise over the owner window.
    if (CDialog* active = zv::dlg::activeDialog())
        if (DialogView* v = viewOf(active->m_hWnd)) parent = v;
    wxDialog dlg(parent, wxID_ANY, toWx(task.title));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    if (!task.instruction.empty()) {
        auto* head = new wxStaticText(&dlg, wxID_ANY, toWx(task.instruction));
        wxFont f = head->GetFont();
        f.SetWeight(wxFONTWEIGHT_BOLD);
        f.SetPointSize(f.GetPointSize() + 2);
        head->SetFont(f);
        // Wrapped after the font is set, because the line breaks are measured with the current
        // font.
        head->Wrap(420);
        sizer->Add(head, 0, wxALL, 12);
    }
    if (!task.content.empty()) {
        auto* body = new wxStaticText(&dlg, wxID_ANY, toWx(task.content));
        body->Wrap(420);
        sizer->Add(body, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
    }
    int answer = task.cancelId;
    wxString cancelLabel = "Cancel";
    for (const auto& cmd : task.commands) {
        // The command with the cancel id gets no button of its own but lends its label to the
        // cancel button at the bottom.
        if (cmd.id == task.cancelId) {
            cancelLabel = toWx(cmd.label);
            continue;
        }
        auto* b = new wxButton(&dlg, wxID_ANY, toWx(cmd.label), wxDefaultPosition, wxDefaultSize,
                               wxBU_LEFT);
        const int id = cmd.id;
        // Capturing `dlg` and `answer` by reference works because ShowModal returns before either
        // goes out of scope; the id is copied for each button.
        b->Bind(wxEVT_BUTTON, [&dlg, &answer, id](wxCommandEvent&) {
            answer = id;
            dlg.EndModal(wxID_OK);
        });
        sizer->Add(b, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    }
    // With the standard cancel id the toolkit also sends Escape and the window's close button this
    // way.
    auto* cancel = new wxButton(&dlg, wxID_CANCEL, cancelLabel);
    sizer->Add(cancel, 0, wxALIGN_RIGHT | wxALL, 12);
    dlg.SetSizerAndFit(sizer);
    dlg.CentreOnParent();
    // Set while the dialog is up so that an updateOwner in the meantime keeps the owner window
    // disabled.
    m_taskWindow = &dlg;
    const int r = dlg.ShowModal();
    m_taskWindow = nullptr;
    // Only command buttons end with wxID_OK, so every other way out counts as cancel.
    if (r != wxID_OK) answer = task.cancelId;
    return answer;
}

}  // namespace zv::gui
