// The front-end hooks of host/host.h as the host API's implementation uses them.
#pragma once

#include <optional>

#include "host/host.h"

namespace zv::host {
// Records a help request and shows it (the front end's hook or the command line).
void recordHelp(const HelpRequest& request);
// The front end's colour dialog: nullopt when none is installed, else its answer.
std::optional<std::optional<int>> frontEndColor(int color, bool allowMeta, int layerColor);
// Shows an alert box (the front end's hook or the command line) and keeps its text.
void showAlert(ZvStringView text);
// Tells the front end what the selection has chosen so far (nothing when no hook is set).
void reportSelectionProgress(const SelectionProgress& progress);
}  // namespace zv::host
