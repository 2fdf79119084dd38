// The surroundings of the dialog tests: a clean host with a drawing and its own folders, the
// product's resource module, a backend through which a test drives a running dialog as a user
// would, and readers of what the user sees.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/filter_dialog.h"
#include "model/filter.h"
#include "platform/dialog_backend.h"
#include "support/host_fixture.h"

namespace dialogs_test {

// Runs each modal dialog through a function of the test; a dialog the function leaves open
// is cancelled, as the end of input would. Task dialogs take their answers from a queue.
class TestBackend : public zv::dlg::DialogBackend {
public:
    using Script = std::function<void(CDialog&)>;
    void runModal(CDialog& dialog) override;
    std::optional<int> runTaskDialog(const zv::dlg::TaskDialogView& view) override;

    Script filterDialog;                              // template 101
    Script otherDialog;                               // any other template (the value picker)
    std::deque<int> taskAnswers;                      // IDCANCEL once empty
    std::vector<zv::dlg::TaskDialogView> tasksShown;  // in order
};

// Catalog rows the tests use.
// (kRowLine and kRowColour come with the catalog.)
enum Row : int32_t {
    kRowCircle = 11,
    kRowCircleCentre = 12,
    kRowCircleRadius = 13,
    kRowElevation = 18,
    kRowLayer = 26,
    kRowLineStart = 29,
    kRowLinetype = 31,
    kRowExtrusion = 37,
    kRowTextValue = 54,
    kRowAndOpen = 82,
};

// Objects of the test drawing: a line on layer WALLS (colour 3, the current layer) and an
// object of a type the catalog lacks.
constexpr uint64_t kLineHandle = 0x1A0;
constexpr uint64_t kUnsupportedHandle = 0x1B0;

class DialogTest : public zv::test::HostFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Fills the dialog's set as the command does: a copy of `working` as list 0, then every
    // named list of the file, with `currentIndex` given.
    void loadSet(CFilterDialog& dialog, const CFilter& working, int64_t currentIndex = 0);
    void loadSet(CFilterDialog& dialog) { loadSet(dialog, CFilter(kWorkingListName)); }
    // Runs the dialog modally with `script` acting on it while it is open.
    INT_PTR run(CFilterDialog& dialog, const std::function<void(CFilterDialog&)>& script);

    // Appends a record to the named-filter file through the storage code.
    void saveNamed(const ZvString& name, const std::vector<CFilterItem>& items);
    // The named-filter file's bytes ("" when it does not exist), and the names of its records.
    std::string fileBytes() const;
    std::vector<std::string> recordNames() const;
    // Where the named-filter file is (or would be created).
    std::filesystem::path filterFile() const;

    // The text of resource string `id`, as UTF-8.
    static std::string res(uint32_t id);

    TestBackend m_backend;
    std::filesystem::path m_dir;
    std::filesystem::path m_support;
    std::filesystem::path m_root;

private:
    HINSTANCE m_previousResources = nullptr;
};

// Items as the dialog makes them.
CFilterItem objectType(int32_t row);
CFilterItem textItem(int32_t row, const char16_t* text);
CFilterItem realItem(int32_t row, const char16_t* op, double value);
CFilterItem pointItem(int32_t row, const char16_t* ops, double x, double y, double z);
CFilterItem colourItem(const char16_t* op, int16_t colour);
CFilterItem vectorItem(const char16_t* op, double x, double y, double z);
CFilterItem groupingItem(int32_t row);
CFilter listOf(const ZvString& name, const std::vector<CFilterItem>& items);

// What the user sees of a running dialog.
std::vector<std::string> rows(CDialog& dialog);  // "label|operator|value" per list-view row
std::vector<int> selectedRows(CDialog& dialog);
std::string text(CDialog& dialog, int id);
bool enabled(CDialog& dialog, int id);
int focusId();  // the id of the control with the focus, -1 when none has it
std::vector<std::string> entries(CDialog& dialog, int id);
std::string chosen(CDialog& dialog, int id);  // the selected entry's text ("" for none)
// The whole text of the edit `id` is selected.
bool wholeTextSelected(CDialog& dialog, int id);

// User actions by text.
void chooseKind(CDialog& dialog, const std::string& label);
void choose(CDialog& dialog, int id, const std::string& entry);
void type(CDialog& dialog, int id, const std::string& text);
void click(CDialog& dialog, int id);
void selectRow(CDialog& dialog, int row);

}  // namespace dialogs_test
