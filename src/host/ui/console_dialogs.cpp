// The headless dialog backend on the host's command line.
#include "host/ui/console_dialogs.h"

#include "host/session.h"

namespace zv::host {

namespace {

zv::dlg::HeadlessBackend& backend() {
    static zv::dlg::HeadlessBackend b(
        [](ZvStringView prompt) -> std::optional<ZvString> {
            bool cancelled = false;
            std::optional<ZvString> line = console().readLine(prompt, &cancelled);
            // A cancel answer at a dialog prompt is the dialog's Cancel.
            if (!line && cancelled) return ZvString(u"cancel");
            return line;
        },
        [](ZvStringView text) { console().write(text); });
    return b;
}

// Installs the backend when the host is loaded and takes it out again before it goes.
struct Installer {
    Installer() { zv::dlg::setDialogBackend(&backend()); }
    ~Installer() {
        if (&zv::dlg::dialogBackend() == &backend()) zv::dlg::setDialogBackend(nullptr);
    }
} g_installer;

}  // namespace

zv::dlg::HeadlessBackend& consoleDialogBackend() { return backend(); }

void useConsoleDialogs() { zv::dlg::setDialogBackend(&backend()); }

}  // namespace zv::host
