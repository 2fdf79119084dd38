// Dialogs on the host's command line: the actions come from the host's one input source,
// what they print goes to the transcript, and the end of input or a cancel answer cancels.
#include "host/ui/console_dialogs.h"

#include <gtest/gtest.h>

#include "host/host.h"
#include "host/ui/ui_dialog.h"
#include "support/host_fixture.h"
#include "ui_template.h"
#include "ui_test_util.h"

namespace {

class ApplyDialog : public CZvUiDialog {
public:
    ApplyDialog() : CZvUiDialog(uitest::kTemplateId) {}
    void OnApply() { EndDialog(501); }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ApplyDialog, CZvUiDialog)
ON_BN_CLICKED(uitest::kApply, &ApplyDialog::OnApply)
END_MESSAGE_MAP()

class ConsoleDialogsTest : public zv::test::HostFixture {};

}  // namespace

TEST_F(ConsoleDialogsTest, HostInputDrivesTheDialogAndTheRestStaysPending) {
    ASSERT_EQ(&zv::dlg::dialogBackend(), &zv::host::consoleDialogBackend())
        << "the host's console backend is active once the host is loaded";
    uitest::HandleScope handle(uitest::resources());
    struct Case {
        const char* input;
        INT_PTR result;
        const char* said;  // a piece of the transcript
    };
    const Case cases[] = {
        {"type 1020 walls\nclick 1022\nLIST\n", 501,
         "Dialog 8001> type 1020 walls\nDialog 8001> click 1022\n"},
        {"click 1099\ncancel\n", IDCANCEL, "*** dialog 8001 has no control 1099\n"},
        {"^C\n", IDCANCEL, "Dialog 8001> *Cancel*\n"},
        {"", IDCANCEL, "Dialog 8001> \n"},
    };
    for (const Case& c : cases) {
        zv::test::resetHost();
        zv::host::feedInput(std::string_view(c.input));
        ApplyDialog dialog;
        EXPECT_EQ(dialog.DoModal(), c.result) << c.input;
        std::string said = zv::host::transcriptUtf8();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    // What the dialog did not read is still there for the command line.
    zv::test::resetHost();
    zv::host::feedInput(std::string_view("click 1022\nLIST\n"));
    ApplyDialog dialog;
    dialog.DoModal();
    EXPECT_EQ(zv::host::console().readLine(u"Command: "), ZvString(u"LIST"));
}
