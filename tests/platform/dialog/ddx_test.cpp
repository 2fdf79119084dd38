// Data exchange: numbers in both directions, a failed save that keeps the member, shows a
// message and puts the focus on the edit, and a control the template lacks.
#include <gtest/gtest.h>

#include "platform/dialog_model.h"
#include "platform/message_box.h"
#include "probe.h"

using namespace zv::dlg;

namespace {

// Takes its template from memory, so DoModal needs no resource handle. DoDataExchange serves both
// directions: the opening writes the members into the controls, and UpdateData(TRUE) reads them
// back. The defaults 5 and 0.5 are what a failed save has to leave behind.
class NumberDialog : public CDialog {
public:
    NumberDialog() { InitModalIndirect(&probe::kTemplate); }
    int m_count = 5;
    double m_scale = 0.5;
    // Zero skips the extra exchange. Set it before DoModal, because the opening already runs
    // DoDataExchange.
    int m_missingId = 0;  // a control id to exchange that the template does not have
    void DoDataExchange(CDataExchange* pDX) override {
        // The order of the two calls shows in the results. With "12a" the exchange stops here and
        // the scale stays 0.5; with "7" and "two" the count is already 7 when the scale fails, and
        // it is not rolled back.
        DDX_Text(pDX, probe::kValueEdit, m_count);
        DDX_Text(pDX, probe::kNameCombo, m_scale);
        if (m_missingId != 0) {
            CEdit edit;
            DDX_Control(pDX, m_missingId, edit);
        }
    }
};

}  // namespace

TEST(DataExchange, NumbersLoadAndSaveAndBadTextFailsTheSave) {
    struct Case {
        const char16_t* count;
        const char16_t* scale;
        bool saved;
        int countAfter;
        double scaleAfter;
        // The control that must hold the focus after a failed save; 0 when the save succeeds.
        int focus;
    };
    // Blanks around a number and an exponent (1e2 gives 100.0) are accepted. Trailing letters,
    // empty text and a value beyond the range of int fail.
    const Case cases[] = {
        {u" 12 ", u"2.25", true, 12, 2.25, 0},
        {u"-3", u"1e2", true, -3, 100.0, 0},
        {u"12a", u"2", false, 5, 0.5, probe::kValueEdit},
        {u"", u"2", false, 5, 0.5, probe::kValueEdit},
        {u"99999999999", u"2", false, 5, 0.5, probe::kValueEdit},
        {u"7", u"two", false, 7, 0.5, probe::kNameCombo},
    };
    for (const Case& c : cases) {
        NumberDialog dialog;
        std::vector<ZvString> boxes;
        zv::MessageBoxHookScope hook([&](const ZvString& text, const ZvString&, unsigned) {
            boxes.push_back(text);
            return zv::kMessageBoxOk;
        });
        ZvString loaded;
        BOOL saved = FALSE;
        int focus = 0;
        FunctionBackend backend([&](CDialog& d) {
            d.GetDlgItemText(probe::kValueEdit, loaded);
            userType(d, probe::kValueEdit, c.count);
            userType(d, probe::kNameCombo, c.scale);
            // Moves the focus off both fields first, so finding it on one of them later shows that
            // the failed save put it there.
            userFocus(d, probe::kPress);
            saved = d.UpdateData(TRUE);
            CWnd* f = CWnd::GetFocus();
            focus = saved || f == nullptr ? 0 : f->GetDlgCtrlID();
        });
        DialogBackendScope scope(backend);
        dialog.DoModal();
        const std::string name = zv::toUtf8(c.count) + " / " + zv::toUtf8(c.scale);
        EXPECT_EQ(loaded, u"5") << name;
        EXPECT_EQ(saved != FALSE, c.saved) << name;
        EXPECT_EQ(dialog.m_count, c.countAfter) << name;
        EXPECT_DOUBLE_EQ(dialog.m_scale, c.scaleAfter) << name;
        EXPECT_EQ(focus, c.focus) << name;
        EXPECT_EQ(boxes.size(), c.saved ? 0u : 1u) << name;
    }
}

TEST(DataExchange, ControlTheTemplateLacksIsAnErrorNamingIt) {
    NumberDialog dialog;
    dialog.m_missingId = 4321;
    try {
        dialog.DoModal();
        FAIL() << "the opening's exchange should have thrown";
    } catch (const CInvalidArgException& e) {
        EXPECT_STREQ(e.what(), "dialog 7001 has no control 4321");
    }
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST(DataExchange, AttachedWrapperStaysAttachedOverRepeatedExchanges) {
    ProbeDialog dialog;
    HWND first = nullptr;
    HWND later = nullptr;
    FunctionBackend backend([&](CDialog& d) {
        first = dialog.m_rowsView.m_hWnd;
        EXPECT_TRUE(d.UpdateData(TRUE));
        EXPECT_TRUE(d.UpdateData(FALSE));
        later = dialog.m_rowsView.m_hWnd;
    });
    DialogBackendScope scope(backend);
    dialog.DoModal();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, later);
    // One exchange from the opening and one for each UpdateData call; the end of the run adds
    // none.
    EXPECT_EQ(dialog.m_exchanges, 3);
}
