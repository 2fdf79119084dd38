// The dialog tests' surroundings: host, folders, resource module, the driving backend and the
// readers of a running dialog.
#include "dialog_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "host/host.h"
#include "platform/dialog_model.h"
#include "platform/module.h"
#include "storage/named_filter_set.h"
#include "support/resource_fixture.h"

namespace dialogs_test {

using namespace zv::dlg;

// Drives dialogs without a screen and supplies what the tests feed in and compare. DialogTest::run
// stores the test's script in the backend and calls DoModal; the modal loop is then runModal,
// which calls the script and ends the dialog if the script left it open. SetUp has to come first,
// because res reads the resource module it installs and filterFile looks in the folders it names.
// The item builders and listOf make the content that loadSet puts in a dialog and saveNamed puts
// in the file, while the readers turn control state into UTF-8 strings.
void TestBackend::runModal(CDialog& dialog) {
    // Held by reference, so a script must not assign to the backend member it was called from
    // while it runs.
    const Script& script =
        dialog.GetTemplateID() == kFilterDialogTemplate ? filterDialog : otherDialog;
    if (script) script(dialog);
    if (!dialog.IsEnded()) userEndOfInput(dialog);
}

std::optional<int> TestBackend::runTaskDialog(const TaskDialogView& view) {
    // Recorded before the answer is looked up, so a task dialog that finds the queue empty is
    // still listed.
    tasksShown.push_back(view);
    if (taskAnswers.empty()) return IDCANCEL;
    const int answer = taskAnswers.front();
    taskAnswers.pop_front();
    return answer;
}

void DialogTest::SetUp() {
    HostFixture::SetUp();
    // Saved before the first assertion: TearDown runs even when SetUp stops at a failed one, and
    // it puts this handle back.
    m_previousResources = AfxGetResourceHandle();
    HINSTANCE resources = zvtest::resourceModule();
    ASSERT_NE(resources, nullptr) << AfxLastLoadError();
    AfxSetResourceHandle(resources);

    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string, and
    // afterwards it holds the folder's real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "zvdialogs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_support = m_dir / "support";
    m_root = m_dir / "root";
    // Creates the support folder and its parents; m_root is only named here, not created.
    std::filesystem::create_directories(m_support);
    std::string error;
    ASSERT_TRUE(zv::host::configureHost({m_root.string(), m_support.string()}, &error)) << error;

    // The handles are fixed so that a test can pick by typing them: the input "1A0" names the
    // line, whose handle is 0x1A0.
    zv::test::DrawingBuilder drawing;
    drawing.layer("WALLS", 3);
    drawing.currentLayer("WALLS");
    drawing.entity("LINE",
                   {zv::test::text(8, "WALLS"), zv::test::pt(10, 0, 0), zv::test::pt(11, 10, 0)},
                   zv::test::Space::kModel, kLineHandle);
    drawing.entity("WIPEOUT", {zv::test::pt(10, 50, 50)}, zv::test::Space::kModel,
                   kUnsupportedHandle);
    ASSERT_NE(open(drawing), nullptr);
}

void DialogTest::TearDown() {
    AfxSetResourceHandle(m_previousResources);
    // Taking an error code keeps a folder that cannot be removed from throwing out of the
    // teardown.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
    HostFixture::TearDown();
}

// The working copy is appended first so that it becomes list 0 and the lists of the file follow
// from 1. This needs a set that is still empty.
void DialogTest::loadSet(CFilterDialog& dialog, const CFilter& working, int64_t currentIndex) {
    NamedFilterSet& set = dialog.m_namedFilters;
    AppendFilterCopy(set.lists, working);
    // A file that does not open is no failure: the set then holds the working list alone.
    if (set.OpenFilterFile(false)) {
        EXPECT_TRUE(set.ReadNamedFilters());
        set.file.Close();
    }
    // Not checked against the number of lists; 1 needs at least one saved list.
    set.currentIndex = currentIndex;
}

INT_PTR DialogTest::run(CFilterDialog& dialog, const std::function<void(CFilterDialog&)>& script) {
    // The cast relies on runModal using this member for the filter dialog's template only. The
    // script is captured by reference, so the stored function is good only until run returns.
    m_backend.filterDialog = [&](CDialog& d) { script(static_cast<CFilterDialog&>(d)); };
    DialogBackendScope scope(m_backend);
    return dialog.DoModal();
}

void DialogTest::saveNamed(const ZvString& name, const std::vector<CFilterItem>& items) {
    NamedFilterSet set;
    set.lists.push_back(std::make_unique<CFilter>(listOf(kWorkingListName, items)));
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(set.AppendRecord(name, 0));
}

std::filesystem::path DialogTest::filterFile() const {
    // Found on the support path, else where the first save creates it.
    const std::filesystem::path onSupportPath = m_support / res(82);
    // Looked up afresh on each call, so the answer can change once a file appears on the support
    // path.
    if (std::filesystem::exists(onSupportPath)) return onSupportPath;
    return m_root / "Support" / res(82);
}

std::string DialogTest::fileBytes() const {
    // Binary mode keeps the CR LF pairs that recordNames searches for.
    std::ifstream in(filterFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> DialogTest::recordNames() const {
    std::vector<std::string> names;
    const std::string bytes = fileBytes();
    const std::string marker = ":ai_lisp|";
    // The search resumes just behind the last marker: ":ai_lisp|Walls" followed by CR LF yields
    // "Walls". Names are the raw bytes of the file, with any escapes left undecoded.
    for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at)) {
        at += marker.size();
        // Without a closing CR LF the count becomes huge and substr cuts it to the rest of the
        // file.
        names.push_back(bytes.substr(at, bytes.find("\r\n", at) - at));
    }
    return names;
}

std::string DialogTest::res(uint32_t id) {
    ZvString textOf;
    EXPECT_TRUE(AfxLoadString(id, textOf)) << "resource string " << id;
    return zv::toUtf8(textOf);
}

namespace {

// The row indexes the catalog unchecked, so it must be a valid one. Operator fields keep the
// defaults of CFilterItem unless a builder sets them.
CFilterItem itemOf(int32_t row) {
    ResolveParents();
    CFilterItem item;
    item.m_defIndex = row;
    item.m_kind = FilterItemCatalog[row].kind;
    item.m_value.restype = static_cast<int16_t>(FilterItemCatalog[row].groupCode);
    return item;
}

}  // namespace

CFilterItem objectType(int32_t row) {
    CFilterItem item = itemOf(row);
    item.setValueString(FilterItemCatalog[row].dxfName);
    return item;
}

CFilterItem textItem(int32_t row, const char16_t* textOf) {
    CFilterItem item = itemOf(row);
    item.setValueString(textOf);
    return item;
}

CFilterItem realItem(int32_t row, const char16_t* op, double value) {
    CFilterItem item = itemOf(row);
    item.m_opCode = kOpCodeOperator;
    item.m_operator = op;
    item.m_value.resval.rreal = value;
    return item;
}

// The operators are one string with a part per axis, such as "=,=,=".
CFilterItem pointItem(int32_t row, const char16_t* ops, double x, double y, double z) {
    CFilterItem item = itemOf(row);
    item.m_opCode = kOpCodeOperator;
    item.m_operator = ops;
    item.m_value.resval.rpoint[0] = x;
    item.m_value.resval.rpoint[1] = y;
    item.m_value.resval.rpoint[2] = z;
    return item;
}

CFilterItem colourItem(const char16_t* op, int16_t colour) {
    CFilterItem item = itemOf(kRowColour);
    item.m_opCode = kOpCodeOperator;
    item.m_operator = op;
    item.m_value.resval.rint = colour;
    return item;
}

CFilterItem vectorItem(const char16_t* op, double x, double y, double z) {
    return pointItem(kRowExtrusion, op, x, y, z);
}

CFilterItem groupingItem(int32_t row) { return objectType(row); }

CFilter listOf(const ZvString& name, const std::vector<CFilterItem>& items) {
    CFilter list(name);
    for (const CFilterItem& item : items) {
        list.InsertItem(item, -1, false);
        // The item's kind decides, not its builder: a circle type item followed by a layer item
        // leaves one type name, CIRCLE.
        if (item.m_kind == kObjectType) list.AddTypeName(item.m_defIndex);
    }
    return list;
}

std::vector<std::string> rows(CDialog& dialog) {
    std::vector<std::string> out;
    for (const ListRow& row : controlOf(dialog, filter_dialog_ids::kFilterList).rows) {
        std::string line;
        // Three cells are always written, missing ones as empty text, so a blank row reads "||".
        for (size_t c = 0; c < 3; ++c) {
            if (c > 0) line += '|';
            if (c < row.cells.size()) line += zv::toUtf8(row.cells[c]);
        }
        out.push_back(line);
    }
    return out;
}

std::vector<int> selectedRows(CDialog& dialog) {
    std::vector<int> out;
    const auto& all = controlOf(dialog, filter_dialog_ids::kFilterList).rows;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].state & LVIS_SELECTED) out.push_back(static_cast<int>(i));
    }
    return out;
}

std::string text(CDialog& dialog, int id) { return zv::toUtf8(controlOf(dialog, id).text); }

bool enabled(CDialog& dialog, int id) { return controlOf(dialog, id).enabled; }

int focusId() {
    WindowState* focus = focusWindow();
    return focus != nullptr ? focus->id : -1;
}

std::vector<std::string> entries(CDialog& dialog, int id) {
    std::vector<std::string> out;
    for (const ListEntry& entry : controlOf(dialog, id).entries)
        out.push_back(zv::toUtf8(entry.text));
    return out;
}

std::string chosen(CDialog& dialog, int id) {
    const WindowState& combo = controlOf(dialog, id);
    if (combo.curSel < 0 || combo.curSel >= static_cast<int>(combo.entries.size())) return "";
    return zv::toUtf8(combo.entries[static_cast<size_t>(combo.curSel)].text);
}

bool wholeTextSelected(CDialog& dialog, int id) {
    const WindowState& edit = controlOf(dialog, id);
    // An empty edit with both ends at 0 counts as wholly selected.
    return edit.selStart == 0 && edit.selEnd == static_cast<int>(edit.text.size());
}

void chooseKind(CDialog& dialog, const std::string& label) {
    choose(dialog, filter_dialog_ids::kItemKind, label);
}

void choose(CDialog& dialog, int id, const std::string& entry) {
    userChoose(dialog, id, entryByText(dialog, id, zv::fromUtf8(entry)));
}

void type(CDialog& dialog, int id, const std::string& textOf) {
    userType(dialog, id, zv::fromUtf8(textOf));
}

void click(CDialog& dialog, int id) { userClick(dialog, id); }

void selectRow(CDialog& dialog, int row) {
    const int one[1] = {row};
    userSelect(dialog, filter_dialog_ids::kFilterList, one);
}

}  // namespace dialogs_test
