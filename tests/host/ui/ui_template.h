// The template of the host framework tests' dialog: a list view over the full width, an
// edit and buttons below it, as resizable dialogs are laid out.
#pragma once

#include "platform/resource_table.h"

namespace uitest {

constexpr uint32_t kTemplateId = 8001;
constexpr int kList = 1017;
constexpr int kEdit = 1020;
constexpr int kPick = 1013;
constexpr int kApply = 1022;
constexpr int kLabel = 1031;

inline constexpr ZvDialogControl kControls[] = {
    {kList, kCtlListView, 4, 4, 192, 100, kStyleTabStop | kStyleReport | kStyleSingleSel, u""},
    {kLabel, kCtlStatic, 4, 110, 40, 10, 0, u"Name:"},
    {kEdit, kCtlEdit, 48, 108, 80, 12, kStyleTabStop, u""},
    {kPick, kCtlButton, 132, 108, 64, 14, kStyleTabStop, u"Pick"},
    {kApply, kCtlButton, 100, 130, 46, 14, kStyleTabStop | kStyleDefault, u"Apply"},
    {2, kCtlButton, 150, 130, 46, 14, kStyleTabStop, u"Cancel"},
};

inline constexpr ZvDialogTemplate kTemplate = {
    kTemplateId, u"Framework", 200, 150, kControls, sizeof(kControls) / sizeof(kControls[0])};

}  // namespace uitest
