// The value picker opened from the filter dialog's Select button: the names it offers for the
// chosen kind, and what lands in the value box when the user confirms, cancels or confirms
// with nothing selected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "dialogs/filter_dialog.h"
#include "dialogs/select_dialog.h"
#include "platform/dialog_model.h"
#include "platform/headless.h"

namespace picker_test {
namespace {

using Names = std::vector<std::string>;

struct ValueCase {
    const char* what;
    const char* kind;                  // the item kind chosen in the filter dialog
    std::vector<std::string> actions;  // in the picker, in the headless backend's syntax
    Names offered;                     // what the picker shows when it opens
    uint32_t caption;                  // the picker's caption
    std::string value;                 // the value box afterwards (it held "typed")
    friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.what; }
};

class SelectValueTest : public dialogs_test::DialogTest,
                        public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SelectValueTest, PickedNamesLandInTheValueBox) {
    const ValueCase& c = GetParam();
    zv::test::DrawingBuilder b;
    b.layer("Defpoints");
    b.layer("A10");
    b.layer("A2");
    b.layer("X|WALL");
    b.block("Door");
    b.block("W*ndow");
    ASSERT_NE(open(b, "Layers.dxf"), nullptr);

    zv::dlg::HeadlessBackend actions(nullptr, nullptr);
    int pickerRuns = 0;
    Names offered;
    std::string caption;
    m_backend.otherDialog = [&](CDialog& picker) {
        ++pickerRuns;
        ASSERT_EQ(picker.GetTemplateID(), kSelectDialogTemplate);
        for (const zv::dlg::ListEntry& e :
             picker.m_hWnd->child(select_dialog_ids::kNameList)->entries) {
            offered.push_back(zv::toUtf8(e.text));
        }
        caption = zv::toUtf8(picker.m_hWnd->text);
        for (const std::string& line : c.actions) actions.execute(picker, zv::fromUtf8(line));
    };

    CFilterDialog dialog;
    loadSet(dialog);
    std::string value;
    run(dialog, [&](CFilterDialog& d) {
        dialogs_test::chooseKind(d, c.kind);
        dialogs_test::type(d, filter_dialog_ids::kXValue, "typed");
        dialogs_test::click(d, filter_dialog_ids::kSelect);
        value = dialogs_test::text(d, filter_dialog_ids::kXValue);
    });
    EXPECT_EQ(pickerRuns, 1);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(caption, res(c.caption));
    EXPECT_EQ(value, c.value);
}

const Names kLayers = {"0", "A2", "A10", "Defpoints"};

INSTANTIATE_TEST_SUITE_P(
    Picks, SelectValueTest,
    ::testing::Values(
        ValueCase{"two_layers", "Layer", {"select 1030 2,1", "ok"}, kLayers, 103, "A2,A10"},
        ValueCase{"ok_with_nothing_selected", "Layer", {"ok"}, kLayers, 103, "typed"},
        ValueCase{"cancel", "Layer", {"select 1030 1", "cancel"}, kLayers, 103, "typed"},
        ValueCase{"narrowed_then_double_click",
                  "Layer",
                  {"type 1034 d*", "key 1034 enter", "dblclick 1030 0"},
                  kLayers,
                  103,
                  "Defpoints"},
        ValueCase{"block", "Block Name", {"select 1030 0", "ok"}, {"Door"}, 101, "Door"},
        ValueCase{"transparency",
                  "Transparency",
                  {"dblclick 1030 1"},
                  {"ByBlock", "ByLayer"},
                  230,
                  "ByLayer"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace picker_test
