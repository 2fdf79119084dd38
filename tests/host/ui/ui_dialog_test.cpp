// The host dialog framework: the modal run and its result, the dialog bit of CMDACTIVE,
// work in the drawing with the dialog hidden, and the layout table with the width lock.
#include "host/ui/ui_dialog.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "host/session.h"
#include "platform/controls.h"
#include "platform/dialog_model.h"
#include "support/host_fixture.h"
#include "ui_template.h"
#include "ui_test_util.h"

using namespace zv::dlg;

namespace {

// Runs a small dialog from the test template under a backend that plays the user, and checks what
// the framework does around it. DoModal hands the dialog to the backend, whose function clicks,
// types or resizes; Pick runs the test's own onPick and Apply ends the dialog with 501. If the
// drive function returns normally, the backend then signals the end of input, so a dialog still
// open at that point is cancelled. The template must be reachable through the current resource
// handle or a module given at construction.
class FrameworkDialog : public CZvUiDialog {
public:
    FrameworkDialog() : CZvUiDialog(uitest::kTemplateId) {}
    explicit FrameworkDialog(HINSTANCE module)
        : CZvUiDialog(uitest::kTemplateId, nullptr, module) {}
    std::function<void(FrameworkDialog&)> onPick;
    bool locked = false;
    std::vector<_dlgControlTag> layout;

    // The layout table and the width lock are applied after the base class has initialised the
    // dialog, so a test has to fill layout and locked before it calls DoModal.
    BOOL OnInitDialog() override {
        BOOL r = CZvUiDialog::OnInitDialog();
        if (!layout.empty()) SetControlProperty(layout.data(), static_cast<int>(layout.size()));
        if (locked) LockDialogWidth();
        return r;
    }
    void OnPick() {
        if (onPick) onPick(*this);
    }
    void OnApply() { EndDialog(501); }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(FrameworkDialog, CZvUiDialog)
ON_BN_CLICKED(uitest::kPick, &FrameworkDialog::OnPick)
ON_BN_CLICKED(uitest::kApply, &FrameworkDialog::OnApply)
END_MESSAGE_MAP()

int cmdActive() { return zv::host::sysVarInt(u"CMDACTIVE").value_or(0); }

class UiDialogTest : public zv::test::HostFixture {};

}  // namespace

TEST_F(UiDialogTest, DoModalReturnsTheValueGivenToTheEndAndFindsItsTemplate) {
    ASSERT_NE(uitest::resources(), nullptr) << AfxLastLoadError();
    uitest::DriveBackend backend([](CDialog& d) { userClick(d, uitest::kApply); });
    DialogBackendScope scope(backend);
    {
        // The handle is current just inside this block. The second dialog runs after its
        // destructor has put the previous handle back, which is why it gets -1 although the
        // backend is still in place.
        uitest::HandleScope handle(uitest::resources());
        FrameworkDialog dialog;
        EXPECT_EQ(dialog.DoModal(), 501);
    }
    FrameworkDialog noHandle;
    EXPECT_EQ(noHandle.DoModal(), -1) << "no current resource handle, no template";
    FrameworkDialog fromModule(uitest::resources());
    EXPECT_EQ(fromModule.DoModal(), 501) << "a resource instance given at construction";
}

TEST_F(UiDialogTest, DialogBitOfCmdActiveIsSetWhileOpenAndRestoredAfterAnException) {
    uitest::HandleScope handle(uitest::resources());
    // A nonzero starting value shows that the dialog bit is added to what is there, and that the
    // old value comes back afterwards rather than 0.
    zv::host::setSysVarInt(u"CMDACTIVE", 1);
    // Stays -1 if the drive function never runs, which the check on the value seen during the
    // dialog would catch.
    int during = -1;
    uitest::DriveBackend backend([&](CDialog& d) {
        during = cmdActive();
        userClick(d, uitest::kPick);
    });
    DialogBackendScope scope(backend);
    FrameworkDialog dialog;
    // The exception leaves the button handler and passes through the click, the backend and
    // DoModal, so the restore has to happen during unwinding, not on the normal way out.
    dialog.onPick = [](FrameworkDialog&) { throw std::runtime_error("pick failed"); };
    EXPECT_THROW(dialog.DoModal(), std::runtime_error);
    EXPECT_EQ(during, 1 | kZvCmdActiveDialog);
    EXPECT_EQ(cmdActive(), 1);
}

TEST_F(UiDialogTest, EditorCommandHidesTheDialogAndShowsItAgainWithTheFocusBack) {
    uitest::HandleScope handle(uitest::resources());
    struct Seen {
        bool visible;
        int cmdActive;
        int focus;
    };
    std::vector<Seen> seen;
    // Records the state at one moment; a focus of 0 stands for no window having it.
    auto look = [&](FrameworkDialog& d) {
        CWnd* f = CWnd::GetFocus();
        seen.push_back(
            {d.IsWindowVisible() != FALSE, cmdActive(), f != nullptr ? f->GetDlgCtrlID() : 0});
    };
    FrameworkDialog dialog;
    dialog.onPick = [&](FrameworkDialog& d) {
        // Begin and Complete calls nest. The depth goes 1, 2, 1, 0, and the three looks are taken
        // at depths 1, 1 and 0, so just the last one finds the dialog visible again.
        d.BeginEditorCommand();
        look(d);
        d.BeginEditorCommand();  // nested: stays hidden
        d.CompleteEditorCommand(TRUE);
        look(d);
        d.CompleteEditorCommand(TRUE);
        look(d);
    };
    uitest::DriveBackend backend([&](CDialog& d) {
        // The focus starts on the edit control, and the key is then sent to the Pick button. The
        // button is therefore the control that has the focus when the dialog hides, and the one
        // expected to get it back.
        userFocus(d, uitest::kEdit);
        userKey(d, uitest::kPick, VK_SPACE);  // space on the button presses it
    });
    DialogBackendScope scope(backend);
    dialog.DoModal();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].visible);
    EXPECT_EQ(seen[0].cmdActive & kZvCmdActiveDialog, 0);
    EXPECT_EQ(seen[0].focus, 0) << "the focus is in the drawing";
    EXPECT_FALSE(seen[1].visible);
    EXPECT_TRUE(seen[2].visible);
    EXPECT_EQ(seen[2].cmdActive & kZvCmdActiveDialog, kZvCmdActiveDialog);
    EXPECT_EQ(seen[2].focus, uitest::kPick) << "the control that had the focus gets it back";
}

TEST_F(UiDialogTest, HiddenDialogTakesNoUserActions) {
    uitest::HandleScope handle(uitest::resources());
    std::string error;
    FrameworkDialog dialog;
    dialog.onPick = [&](FrameworkDialog& d) {
        d.BeginEditorCommand();
        // Caught inside the handler so that CompleteEditorCommand below still runs and pairs with
        // the Begin call. Had the click on Apply been accepted, DoModal would return 501; the
        // IDCANCEL comes from the end of input after the drive function.
        try {
            userClick(d, uitest::kApply);
        } catch (const UserActionError& e) {
            error = e.what();
        }
        d.CompleteEditorCommand(TRUE);
    };
    uitest::DriveBackend backend([](CDialog& d) { userClick(d, uitest::kPick); });
    DialogBackendScope scope(backend);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(error, "dialog 8001 is hidden");
}

TEST_F(UiDialogTest, LayoutTableMovesAndGrowsControlsAndTheWidthLockHolds) {
    uitest::HandleScope handle(uitest::resources());
    struct Case {
        bool locked;
        int cx, cy;
        SIZE got;
        CRect list, apply, edit;
    };
    // The template is 200 by 150. In the first case the width stays 200 and the height gains 40:
    // the list's bottom goes from 104 to 144, Apply's top from 130 to 170, and the edit, at 50
    // percent, from 108 to 128. In the second the width gains 60, so Apply's left edge goes from
    // 100 to 160. In the third both sizes are held at the template's, and nothing moves.
    const Case cases[] = {
        // Taller by 40: the list grows by all of it, the others move down by all or half.
        {true,
         300,
         190,
         {200, 190},
         CRect(4, 4, 196, 144),
         CRect(100, 170, 146, 184),
         CRect(48, 128, 128, 140)},
        // Not locked: wider too; only the apply button follows the width.
        {false,
         260,
         150,
         {260, 150},
         CRect(4, 4, 196, 104),
         CRect(160, 130, 206, 144),
         CRect(48, 108, 128, 120)},
        // Never smaller than laid out.
        {false,
         100,
         100,
         {200, 150},
         CRect(4, 4, 196, 104),
         CRect(100, 130, 146, 144),
         CRect(48, 108, 128, 120)},
    };
    for (const Case& c : cases) {
        // A new dialog per case starts from the template's size again, so no case builds on the
        // resize before it.
        FrameworkDialog dialog;
        dialog.locked = c.locked;
        // The last number is the percentage of the size change that a control takes up.
        dialog.layout = {{uitest::kList, kZvLayoutSizeY, 100},
                         {uitest::kApply, kZvLayoutMoveY | kZvLayoutMoveX, 100},
                         {uitest::kEdit, kZvLayoutMoveY, 50},
                         {4711, kZvLayoutMoveY, 100}};  // not in the template: ignored
        SIZE got{};
        CRect list, apply, edit;
        uitest::DriveBackend backend([&](CDialog& d) {
            // The rectangles are read inside the drive function, while the dialog is still running
            // and its controls can be looked up.
            got = userResize(d, c.cx, c.cy);
            d.GetDlgItem(uitest::kList)->GetWindowRect(&list);
            d.GetDlgItem(uitest::kApply)->GetWindowRect(&apply);
            d.GetDlgItem(uitest::kEdit)->GetWindowRect(&edit);
        });
        DialogBackendScope scope(backend);
        dialog.DoModal();
        const std::string name = std::to_string(c.cx) + "x" + std::to_string(c.cy);
        EXPECT_EQ(got.cx, c.got.cx) << name;
        EXPECT_EQ(got.cy, c.got.cy) << name;
        EXPECT_EQ(list, c.list) << name;
        EXPECT_EQ(apply, c.apply) << name;
        EXPECT_EQ(edit, c.edit) << name;
    }
}
