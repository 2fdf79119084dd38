// Running a dialog: the template through the current resource handle, the opening and its
// first data exchange, the value given to EndDialog, the end of input, exceptions leaving
// DoModal, and nested dialogs.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/dialog_model.h"
#include "platform/headless.h"
#include "platform/module.h"
#include "probe.h"

using namespace zv::dlg;

namespace {

// The static loads the library on the first call only, and later calls return the same handle. A
// failed load gives null, which the caller has to check.
HINSTANCE testResources() {
    static HINSTANCE module = AfxLoadLibrary(u"zvdialogtestres.dll");
    return module;
}

// Installs a resource handle for the length of a scope and puts the earlier one back afterwards.
// Nested instances must end in reverse order, as block scoping ensures, or a stale handle would be
// restored.
class ResourceHandle {
public:
    // The current handle is saved in the initializer list, before the body replaces it.
    explicit ResourceHandle(HINSTANCE h) : m_previous(AfxGetResourceHandle()) {
        AfxSetResourceHandle(h);
    }
    ~ResourceHandle() { AfxSetResourceHandle(m_previous); }

private:
    HINSTANCE m_previous;
};

}  // namespace

// The dialog is built from an id alone, before the library's handle is installed. That the first
// DoModal still succeeds, and the second fails once the handle is gone, shows that each run looks
// the template up anew.
TEST(DialogRun, TemplateComesFromTheCurrentResourceHandleWhenDoModalRuns) {
    ASSERT_NE(testResources(), nullptr) << AfxLastLoadError();
    ProbeDialog dialog(probe::kTemplateId);
    ZvString caption;
    FunctionBackend backend([&](CDialog& d) {
        d.GetWindowText(caption);
        d.EndDialog(42);
    });
    DialogBackendScope scope(backend);
    {
        ResourceHandle handle(testResources());
        EXPECT_EQ(dialog.DoModal(), 42);
        EXPECT_EQ(caption, u"Probe");
    }
    // With the handle switched away the same dialog finds no template.
    ResourceHandle none(nullptr);
    EXPECT_EQ(dialog.DoModal(), -1);
    // The library is installed again here, so this -1 comes from the unknown id and not from a
    // missing handle.
    ProbeDialog unknown(4242);
    ResourceHandle handle(testResources());
    EXPECT_EQ(unknown.DoModal(), -1);
}

TEST(DialogRun, OpeningAttachesControlsAndRunsTheFirstExchangeIntoTheControls) {
    ProbeDialog dialog;
    dialog.m_value = u"from member";
    ZvString shown;
    // Starts at -1 so that a backend that never ran cannot be mistaken for an opening without an
    // exchange.
    int exchangesAtStart = -1;
    HWND editWindow = nullptr;
    FunctionBackend backend([&](CDialog&) {
        exchangesAtStart = dialog.m_exchanges;
        dialog.m_valueEdit.GetWindowText(shown);
        editWindow = dialog.m_valueEdit.m_hWnd;
        // The lookup by id gives back the dialog's own member, not another wrapper, because the
        // opening attached that member to the control.
        EXPECT_EQ(dialog.GetDlgItem(probe::kValueEdit), &dialog.m_valueEdit);
        EXPECT_EQ(CWnd::GetFocus(), &dialog.m_press) << "the first tab stop takes the focus";
        dialog.EndDialog(IDOK);
    });
    DialogBackendScope scope(backend);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(exchangesAtStart, 1);
    EXPECT_EQ(shown, u"from member");
    EXPECT_NE(editWindow, nullptr);
    // The window is gone: wrappers let go and answer with nothing.
    EXPECT_EQ(dialog.m_valueEdit.m_hWnd, nullptr);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    // A wrapper without a window answers CB_ERR instead of a count.
    EXPECT_EQ(dialog.m_kindCombo.GetCount(), CB_ERR);
    EXPECT_TRUE(runningDialogs().empty());
}

// Ending the dialog only records a result while the backend's function is still running. OK saves
// the typed text and ends the dialog, then the later EndDialog(501) replaces that result without
// undoing the save.
TEST(DialogRun, LastEndDialogWinsAndOkSavesTheControls) {
    ProbeDialog dialog;
    FunctionBackend backend([&](CDialog& d) {
        userType(d, probe::kValueEdit, u"typed text");
        // OK processing saves, then a handler may end with its own value.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        d.EndDialog(501);
    });
    DialogBackendScope scope(backend);
    EXPECT_EQ(dialog.DoModal(), 501);
    EXPECT_EQ(dialog.m_value, u"typed text");
    EXPECT_EQ(dialog.okCalls, 1);
}

// The result is set during initialization, before there is a loop to stop, so DoModal has to
// return 7 without ever calling the backend.
TEST(DialogRun, EndDialogInOpeningSkipsTheLoop) {
    ProbeDialog dialog;
    dialog.onInit = [](ProbeDialog& d) { d.EndDialog(7); };
    bool loopRan = false;
    FunctionBackend backend([&](CDialog&) { loopRan = true; });
    DialogBackendScope scope(backend);
    EXPECT_EQ(dialog.DoModal(), 7);
    EXPECT_FALSE(loopRan);
}

TEST(DialogRun, EndOfInputCancelsEvenWhenCancelRefusesToClose) {
    struct Case {
        bool refuse;
        int cancelCalls;
    };
    // The script is empty, so the very first read is the end of input. The cancel handler is asked
    // once in both cases; a refusal neither keeps the dialog open nor gets it asked again.
    for (Case c : {Case{false, 1}, Case{true, 1}}) {
        ProbeDialog dialog;
        dialog.refuseCancel = c.refuse;
        ScriptInput script({});
        HeadlessBackend backend([&](ZvStringView p) { return script(p); }, nullptr);
        DialogBackendScope scope(backend);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << "refuse " << c.refuse;
        EXPECT_EQ(dialog.cancelCalls, c.cancelCalls) << "refuse " << c.refuse;
    }
}

// No backend scope is set up here, so DoModal falls back on the default one.
TEST(DialogRun, DefaultBackendCancelsAtOnce) {
    ProbeDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.cancelCalls, 1);
}

TEST(DialogRun, ExceptionFromHandlerLeavesDoModalAndCleansUp) {
    CButton outsider;  // a wrapper of nothing must stay untouched
    ProbeDialog dialog;
    dialog.onPress = [](ProbeDialog&) { throw std::runtime_error("handler failed"); };
    // The click throws, so "ok" is never read and remains as the one line counted below.
    ScriptInput script({"click 1001", "ok"});
    HeadlessBackend backend([&](ZvStringView p) { return script(p); }, nullptr);
    DialogBackendScope scope(backend);
    EXPECT_THROW(dialog.DoModal(), std::runtime_error);
    EXPECT_EQ(script.remaining(), 1u) << "nothing runs after the exception";
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(dialog.m_press.m_hWnd, nullptr);
    EXPECT_TRUE(runningDialogs().empty());
    EXPECT_EQ(CWnd::GetFocus(), nullptr);
    // The same object runs again afterwards.
    dialog.onPress = nullptr;
    // A new script is needed because the first still holds its unread "ok". The second backend
    // scope is nested in the first and serves this run.
    ScriptInput again({"ok"});
    HeadlessBackend second([&](ZvStringView p) { return again(p); }, nullptr);
    DialogBackendScope scope2(second);
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

// The exception is handed over as a pointer instead of being thrown through the backend. DoModal
// must rethrow it with its own type and still release the window.
TEST(DialogRun, ExceptionHandedOverByABackendIsRethrown) {
    ProbeDialog dialog;
    FunctionBackend backend([&](CDialog& d) {
        d.EndWithException(std::make_exception_ptr(std::logic_error("from the event loop")));
    });
    DialogBackendScope scope(backend);
    EXPECT_THROW(dialog.DoModal(), std::logic_error);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST(DialogRun, NestedDialogReadsTheSameInputAndGivesTheFocusBack) {
    ProbeDialog outer;
    outer.m_value = u"outer";
    ProbeDialog inner;
    INT_PTR innerResult = 0;
    CWnd* focusAfterInner = nullptr;
    // The inner dialog runs inside the outer one's click handler and reads from the same script.
    // The first line opens it, the next two type and press OK in it, and the outer dialog's next
    // read meets the end of input. That makes four prompts for three lines.
    outer.onPress = [&](ProbeDialog&) {
        innerResult = inner.DoModal();
        // Read before the handler returns, so it shows the focus as the closing inner dialog left
        // it.
        focusAfterInner = CWnd::GetFocus();
    };
    std::vector<ZvString> prompts;
    ScriptInput script({"click 1001", "type 1003 inner", "ok"});
    HeadlessBackend backend(
        [&](ZvStringView p) {
            prompts.emplace_back(p);
            return script(p);
        },
        nullptr);
    DialogBackendScope scope(backend);
    EXPECT_EQ(outer.DoModal(), IDCANCEL) << "the input ends while the outer dialog is open";
    EXPECT_EQ(innerResult, IDOK);
    EXPECT_EQ(inner.m_value, u"inner");
    EXPECT_EQ(focusAfterInner, &outer.m_press);
    EXPECT_EQ(outer.m_value, u"outer") << "the outer dialog never saved";
    EXPECT_EQ(prompts.size(), 4u);
}

TEST(DialogRun, RunningTheSameObjectTwiceAtOnceIsRefused) {
    ProbeDialog dialog;
    bool threw = false;
    dialog.onPress = [&](ProbeDialog& d) {
        // Caught inside the handler, because an exception that escapes it would also end the outer
        // DoModal.
        try {
            d.DoModal();
        } catch (const CInvalidArgException&) {
            threw = true;
        }
    };
    FunctionBackend backend([&](CDialog& d) { userClick(d, probe::kPress); });
    DialogBackendScope scope(backend);
    dialog.DoModal();
    EXPECT_TRUE(threw);
}
