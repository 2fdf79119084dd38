// The wxWidgets backend of the dialog model: each running dialog shown as a native dialog
// whose controls mirror the model's window states; what the user does goes back into the
// model through the zv::dlg::user* actions, keys through the dialog's PreTranslateMessage.
#pragma once

#include <wx/string.h>

#include <functional>
#include <map>
#include <memory>

#include "platform/dialog_backend.h"

class wxWindow;
class wxDialog;

namespace zv::gui {

wxString toWx(ZvStringView text);
ZvString fromWx(const wxString& text);

class DialogView;

class WxDialogBackend : public zv::dlg::DialogBackend {
public:
    WxDialogBackend();
    ~WxDialogBackend() override;

    // The window dialogs are shown over and that is disabled while one is shown.
    void setOwner(wxWindow* owner) { m_owner = owner; }
    // Asked while a dialog runs: true when the user is quitting, and every running dialog is
    // then ended as at the end of input.
    void setEndRequested(std::function<bool()> ask) { m_endRequested = std::move(ask); }

    void runModal(CDialog& dialog) override;
    void onChange(zv::dlg::WindowState& window, zv::dlg::Change what) override;
    std::optional<int> runTaskDialog(const zv::dlg::TaskDialogView& view) override;

    // The native dialog showing a running dialog, and the widget of one of its controls
    // (null when there is none): for tests and screenshots.
    wxDialog* windowOf(const CDialog& dialog) const;
    wxWindow* controlOf(const CDialog& dialog, int id) const;
    // The task dialog being shown, or null.
    wxDialog* taskWindow() const { return m_taskWindow; }

private:
    friend class DialogView;
    DialogView* viewOf(const zv::dlg::WindowState* top) const;
    void updateOwner();
    bool endRequested() const { return m_endRequested && m_endRequested(); }
    wxWindow* m_owner = nullptr;
    std::function<bool()> m_endRequested;
    std::map<const zv::dlg::WindowState*, DialogView*> m_views;
    wxDialog* m_taskWindow = nullptr;
};

// Runs the toolkit's events until `done` answers true (checked after each event).
void runEventsUntil(const std::function<bool()>& done);

}  // namespace zv::gui
