// The template of the probe dialog the dialog model's tests run: one control of each class
// and the standard buttons.
#pragma once

#include "platform/resource_table.h"

namespace probe {

constexpr int kPress = 1001;           // push button
constexpr int kKindCombo = 1002;       // drop-down list, sorted
constexpr int kValueEdit = 1003;       // edit
constexpr int kRowsView = 1004;        // list view, several rows selectable
constexpr int kNamesList = 1005;       // list box, several entries selectable
constexpr int kNameCombo = 1006;       // drop-down combo box with an edit field
constexpr int kSingleView = 1007;      // list view, one row at a time
constexpr int kDisabledButton = 1008;  // starts disabled
constexpr int kLabel = 1009;           // static text
constexpr int kSingleList = 1010;      // list box, one entry at a time
constexpr int kHiddenEdit = 1011;      // starts hidden

constexpr uint32_t kTemplateId = 7001;
constexpr uint32_t kCaptionString = 7100;

inline constexpr ZvDialogControl kControls[] = {
    {kLabel, kCtlStatic, 4, 4, 60, 10, 0, u"Label"},
    {kPress, kCtlButton, 4, 16, 50, 14, kStyleTabStop, u"Press"},
    {kKindCombo, kCtlComboBox, 60, 16, 80, 60, kStyleTabStop | kStyleSort | kStyleDropDownList,
     u"ignored"},
    {kValueEdit, kCtlEdit, 4, 34, 80, 12, kStyleTabStop | kStyleAutoHScroll, u"start"},
    {kRowsView, kCtlListView, 4, 50, 200, 60, kStyleTabStop | kStyleReport, u""},
    {kNamesList, kCtlListBox, 4, 114, 80, 40, kStyleTabStop | kStyleMultiSel, u""},
    {kNameCombo, kCtlComboBox, 90, 114, 80, 60, kStyleTabStop, u"typed"},
    {kSingleView, kCtlListView, 4, 158, 200, 40, kStyleTabStop | kStyleReport | kStyleSingleSel,
     u""},
    {kDisabledButton, kCtlButton, 150, 16, 50, 14, kStyleTabStop | kStyleDisabled, u"Off"},
    {kSingleList, kCtlListBox, 180, 114, 60, 40, kStyleTabStop, u""},
    {kHiddenEdit, kCtlEdit, 4, 200, 60, 12, kStyleTabStop | kStyleHidden, u""},
    {1, kCtlButton, 150, 200, 40, 14, kStyleTabStop | kStyleDefault, u"OK"},
    {2, kCtlButton, 194, 200, 40, 14, kStyleTabStop, u"Cancel"},
};

inline constexpr ZvDialogTemplate kTemplate = {
    kTemplateId, u"Probe", 240, 220, kControls, sizeof(kControls) / sizeof(kControls[0])};

}  // namespace probe
