// zvhost --gui: the host run in its main window. The window is the host's input source and
// output; the module's dialogs are native dialogs.
#include <cstdio>
#include <string>

#include "gui/gui.h"
#include "gui/main_frame.h"
#include "host_app.h"

namespace zv::app {

int runGuiFrontEnd(HostApp& app, int argc, char** argv) {
    std::string error;
    if (!zv::gui::startToolkit(argc, argv, error)) {
        std::fprintf(stderr, "zvhost: %s; run zvhost without --gui for the command line.\n",
                     error.c_str());
        return 1;
    }
    {
        zv::gui::GuiSession session;
        app.setTerminalDialogs(false);
        app.setListener(session.listener());
        app.setReader(session.reader());
        app.setScripted(false);
        app.start();
        session.show();
        app.run();
        app.shutDown();
        app.setReader(nullptr);
        app.setListener(nullptr);
    }
    zv::gui::stopToolkit();
    return 0;
}

}  // namespace zv::app
