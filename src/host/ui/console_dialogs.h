// The host's own dialog backend: the headless backend reading its actions from the host's
// one input source and writing to the command line, so a whole run of the host, dialogs
// included, can come from a script. It is the active backend from the moment the host is
// loaded; a windowed front end or a test sets its own over it.
#pragma once

#include "platform/headless.h"

namespace zv::host {

// The backend (the same object for the life of the process).
zv::dlg::HeadlessBackend& consoleDialogBackend();
// Makes it the active backend again (after a front end or a test replaced it with null).
void useConsoleDialogs();

}  // namespace zv::host
