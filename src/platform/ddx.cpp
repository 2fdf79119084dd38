// Dialog data exchange between controls and members.
#include "platform/ddx.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/controls.h"
#include "platform/dialog_internal.h"
#include "platform/dialog_model.h"
#include "platform/message_box.h"

// Moves values between a dialog's controls and its members, in the direction given by
// m_bSaveAndValidate: true reads the controls, false fills them. Each exchange first resolves its
// control here, and the exchange object remembers that control and whether it is an edit. Fail()
// and DDV_MaxChars rely on this memory, so a validation has to come directly after the exchange of
// its own value. Bad user input shows a message and ends in CUserException, while a missing or
// unsuitable control throws CInvalidArgException.
HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND dialog = m_pDlgWnd != nullptr ? m_pDlgWnd->m_hWnd : nullptr;
    HWND control = dialog != nullptr ? dialog->child(nIDC) : nullptr;
    if (control == nullptr) {
        throw CInvalidArgException("dialog " + std::to_string(dialog != nullptr ? dialog->id : 0) +
                                   " has no control " + std::to_string(nIDC));
    }
    m_hWndLastControl = control;
    m_bEditLastControl = false;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND control = PrepareCtrl(nIDC);
    // Must follow PrepareCtrl, which resets the flag to false.
    m_bEditLastControl = true;
    return control;
}

// Does not return. When saving, it first puts the focus on the last prepared control, so the user
// lands on the field that was refused; the exception then skips the remaining exchanges.
void CDataExchange::Fail() {
    if (m_hWndLastControl != nullptr && m_bSaveAndValidate) {
        if (m_bEditLastControl) {
            zv::dlg::focusAsDialogKey(*m_hWndLastControl);
        } else {
            zv::dlg::setFocusWindow(m_hWndLastControl);
        }
    }
    throw CUserException();
}

// Ignores the direction. The first exchange attaches the wrapper and later ones find it already on
// this control and return, so it can run on each load and save.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (rControl.m_hWnd == control) return;
    if (rControl.m_hWnd != nullptr || !rControl.Attach(control)) {
        throw CInvalidArgException("control " + std::to_string(nIDC) +
                                   " cannot take this wrapper: one of them is attached already");
    }
}

namespace {

// Strips spaces and tabs only. For "  42 " b is 2 and e is 3, so two characters are kept; text of
// nothing but blanks gives an empty string.
ZvString trimmed(const ZvString& text) {
    size_t b = text.find_first_not_of(u" \t");
    if (b == ZvString::npos) return {};
    size_t e = text.find_last_not_of(u" \t");
    return text.substr(b, e - b + 1);
}

// Fail() throws, so callers never reach the assignment after this call and the member keeps its
// old value.
void failNumber(CDataExchange* pDX, const char16_t* message) {
    AfxMessageBox(message, MB_OK | MB_ICONWARNING);
    pDX->Fail();
}

// A whole number in [lo, hi], or false.
bool parseInteger(const ZvString& text, long long lo, long long hi, long long& out) {
    std::string s = zv::toUtf8(trimmed(text));
    if (s.empty()) return false;
    char* end = nullptr;
    // strtoll reports overflow only through errno and does not clear it on success, so an old
    // error would otherwise reject a good number.
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // The end check refuses trailing text: "12.5" stops at the point and fails instead of becoming
    // 12.
    if (errno != 0 || end == nullptr || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, ZvString& value) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    CWnd* w = CWnd::FromHandle(control);
    if (pDX->m_bSaveAndValidate) {
        w->GetWindowText(value);
    } else {
        w->SetWindowText(value.c_str());
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    CWnd* w = CWnd::FromHandle(control);
    if (pDX->m_bSaveAndValidate) {
        ZvString t;
        w->GetWindowText(t);
        long long v = 0;
        if (!parseInteger(t, INT32_MIN, INT32_MAX, v)) failNumber(pDX, u"Enter a whole number.");
        value = static_cast<int>(v);
    } else {
        w->SetWindowText(zv::u(std::to_string(value)).c_str());
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    CWnd* w = CWnd::FromHandle(control);
    if (pDX->m_bSaveAndValidate) {
        ZvString t;
        w->GetWindowText(t);
        long long v = 0;
        // Parsing as signed 64-bit covers the full UINT range and still sees a minus sign: "-1" is
        // below 0 and refused, not wrapped to 4294967295.
        if (!parseInteger(t, 0, UINT32_MAX, v)) failNumber(pDX, u"Enter a positive whole number.");
        value = static_cast<UINT>(v);
    } else {
        w->SetWindowText(zv::u(std::to_string(value)).c_str());
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    CWnd* w = CWnd::FromHandle(control);
    if (pDX->m_bSaveAndValidate) {
        ZvString t;
        w->GetWindowText(t);
        std::string s = zv::toUtf8(trimmed(t));
        char* end = nullptr;
        errno = 0;
        double v = s.empty() ? 0.0 : std::strtod(s.c_str(), &end);
        // Empty text must be refused explicitly, since strtod is not called for it. isfinite is
        // needed because strtod accepts words such as "inf" and "nan".
        if (s.empty() || errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(v)) {
            failNumber(pDX, u"Enter a number.");
        }
        value = v;
    } else {
        char buf[64];
        // Fifteen significant digits survive the trip through a double, so 0.1 shows as 0.1;
        // seventeen would show 0.10000000000000001. Saving an untouched field can therefore round
        // a value that had more digits.
        std::snprintf(buf, sizeof buf, "%.15g", value);
        w->SetWindowText(zv::u(buf).c_str());
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (!control->is(kCtlComboBox)) {
        throw CInvalidArgException("control " + std::to_string(nIDC) + " is not a combo box");
    }
    if (pDX->m_bSaveAndValidate) {
        index = control->curSel;
    } else {
        zv::dlg::setCurrentEntry(*control, index);
    }
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (!control->is(kCtlListBox)) {
        throw CInvalidArgException("control " + std::to_string(nIDC) + " is not a list box");
    }
    if (pDX->m_bSaveAndValidate) {
        // With multiple selection the caret index stands in for the selection. Loading leaves such
        // a box alone, as one index cannot describe its state.
        index = control->hasStyle(kStyleMultiSel) ? control->caret : control->curSel;
    } else if (!control->hasStyle(kStyleMultiSel)) {
        zv::dlg::setCurrentEntry(*control, index);
    }
}

void DDX_CBString(CDataExchange* pDX, int nIDC, ZvString& value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (!control->is(kCtlComboBox)) {
        throw CInvalidArgException("control " + std::to_string(nIDC) + " is not a combo box");
    }
    CWnd* w = CWnd::FromHandle(control);
    if (pDX->m_bSaveAndValidate) {
        w->GetWindowText(value);
        return;
    }
    for (size_t i = 0; i < control->entries.size(); ++i) {
        // Takes the first entry that begins with the value, not necessarily an equal one: "Re"
        // selects "Red" if that comes first. Without a match the text goes into the edit field,
        // and a combo that has none keeps its selection.
        if (zv::dlg::startsWithNoCase(control->entries[i].text, value)) {
            zv::dlg::setCurrentEntry(*control, static_cast<int>(i));
            return;
        }
    }
    if (control->hasEditField()) zv::dlg::setWindowText(*control, value);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = control->check;
    } else if (control->check != value) {
        control->check = value;
        zv::dlg::changed(*control, zv::dlg::Change::Check);
    }
}

void DDV_MaxChars(CDataExchange* pDX, const ZvString& value, int nChars) {
    if (pDX->m_bSaveAndValidate) {
        // The length counts UTF-16 units, so a character outside the basic plane counts as two.
        if (static_cast<int>(value.size()) > nChars) {
            AfxMessageBox(
                zv::u("Enter no more than " + std::to_string(nChars) + " characters.").c_str(),
                MB_OK | MB_ICONWARNING);
            pDX->Fail();
        }
    } else if (pDX->LastControl() != nullptr && pDX->LastWasEdit()) {
        // Loading limits the edit the value was just exchanged with.
        pDX->LastControl()->limit = nChars <= 0 ? 0x7FFFFFFEu : static_cast<UINT>(nChars);
        zv::dlg::changed(*pDX->LastControl(), zv::dlg::Change::Style);
    }
}
