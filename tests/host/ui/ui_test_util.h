// Helpers of the host framework's tests: the test resource module, and a backend that drives
// a dialog from a test's function.
#pragma once

#include <functional>

#include "platform/dialog_backend.h"
#include "platform/module.h"

namespace uitest {

// zvuitestres.so, loaded once by its bare name.
inline HINSTANCE resources() {
    static HINSTANCE module = AfxLoadLibrary(u"zvuitestres.dll");
    return module;
}

class HandleScope {
public:
    explicit HandleScope(HINSTANCE h) : m_previous(AfxGetResourceHandle()) {
        AfxSetResourceHandle(h);
    }
    ~HandleScope() { AfxSetResourceHandle(m_previous); }
    HandleScope(const HandleScope&) = delete;
    HandleScope& operator=(const HandleScope&) = delete;

private:
    HINSTANCE m_previous;
};

class DriveBackend : public zv::dlg::DialogBackend {
public:
    explicit DriveBackend(std::function<void(CDialog&)> drive) : m_drive(std::move(drive)) {}
    void runModal(CDialog& dialog) override {
        if (m_drive) m_drive(dialog);
        zv::dlg::userEndOfInput(dialog);
    }
    std::optional<int> runTaskDialog(const zv::dlg::TaskDialogView& view) override {
        if (!taskAnswer) return std::nullopt;
        seenTask = view;
        return taskAnswer;
    }
    std::optional<int> taskAnswer;  // when set, task dialogs are answered here
    zv::dlg::TaskDialogView seenTask;

private:
    std::function<void(CDialog&)> m_drive;
};

}  // namespace uitest
