// The module tests' surroundings: host folders, the plug-in, scripted runs and readers.
#include "module_fixture.h"

#include <stdlib.h>

#include <cstdio>

#include "host/host.h"
#include "host/session.h"
#include "host/ui/console_dialogs.h"
#include "model/catalog.h"
#include "platform/dialog_model.h"
#include "platform/module.h"
#include "storage/named_filter_set.h"
#include "support/resource_fixture.h"

namespace module_test {

using namespace zv::test;

std::string pluginPath() { return std::string(ZV_BIN_DIR) + "/zvfilter.so"; }

// The class check comes before the cast, so a missing registry entry or one of another type gives
// nullptr and not a wrongly typed pointer.
ZvRxDynamicLinker* linker() {
    ZvRxObject* o = zvrxSysRegistry()->at(kZvDynamicLinker);
    return o != nullptr && o->isKindOf(ZvRxDynamicLinker::desc())
               ? static_cast<ZvRxDynamicLinker*>(o)
               : nullptr;
}

ZvEdCommandStack* commandStack() {
    ZvRxObject* o = zvrxSysRegistry()->at(kZvRegisteredCommands);
    return o != nullptr && o->isKindOf(ZvEdCommandStack::desc()) ? static_cast<ZvEdCommandStack*>(o)
                                                                 : nullptr;
}

namespace {

// Joins the cells of each row of control 1017 with a bar, so tests can compare whole rows as text:
// a layer row reads "Layer|=|WALLS", and a row of three empty cells reads "||".
std::vector<std::string> listRows(CDialog& dialog) {
    std::vector<std::string> rows;
    for (const zv::dlg::ListRow& row : zv::dlg::controlOf(dialog, 1017).rows) {
        std::string line;
        for (size_t i = 0; i < row.cells.size(); ++i)
            line += (i ? "|" : "") + zv::toUtf8(row.cells[i]);
        rows.push_back(line);
    }
    return rows;
}

}  // namespace

// The order matters: the opening state is stored before `atOpen` and the host's backend get the
// dialog, since both may change its controls. The rows are read again once the backend returns,
// and `atEnd` runs last, so that hook already finds its rows in `endings`.
void RecordingBackend::runModal(CDialog& dialog) {
    DialogOpening opening;
    opening.rows = listRows(dialog);
    const zv::dlg::WindowState& named = zv::dlg::controlOf(dialog, 1018);
    // A negative `curSel` means no entry is chosen; it must not be used as an index, and
    // `namedList` then stays empty.
    if (named.curSel >= 0) opening.namedList = zv::toUtf8(named.entries[named.curSel].text);
    openings.push_back(opening);
    if (atOpen) atOpen(dialog);
    zv::host::consoleDialogBackend().runModal(dialog);
    endings.push_back(listRows(dialog));
    if (atEnd) atEnd(dialog);
}

void ModuleTest::SetUp() {
    m_backendScope = std::make_unique<zv::dlg::DialogBackendScope>(m_backend);
    HostFixture::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "zvmodule-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so `pattern` has to be a writable string and
    // holds the real folder name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_support = m_dir / "support";
    std::filesystem::create_directories(m_support);
    std::string error;
    ASSERT_TRUE(zv::host::configureHost({(m_dir / "root").string(), m_support.string()}, &error))
        << error;
    ASSERT_NE(zvtest::resourceModule(), nullptr) << AfxLastLoadError();
    ASSERT_TRUE(loadPlugin()) << zv::host::transcriptUtf8();
    // Drops what loading printed, so tests that count or search messages see only the output of
    // their own runs.
    zv::host::clearTranscript();
}

// Documents are closed while the plug-in is still loaded, and the folders go only after it is
// unloaded. `m_loaded` is false if a test has unloaded the plug-in itself or SetUp stopped early,
// so no second unload is tried.
void ModuleTest::TearDown() {
    zv::host::closeAllDocuments();
    if (m_loaded) unloadPlugin();
    // With an error code remove_all reports failure instead of throwing, so a folder that can't be
    // deleted doesn't stop the two steps below.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
    m_backendScope.reset();
    HostFixture::TearDown();
}

bool ModuleTest::loadPlugin() {
    const ZvString path = zv::fromUtf8(pluginPath());
    m_loaded = linker()->loadModule(path.c_str());
    return m_loaded;
}

bool ModuleTest::unloadPlugin() {
    const ZvString path = zv::fromUtf8(pluginPath());
    const bool done = linker()->unloadModule(path.c_str());
    // A failed unload leaves `m_loaded` set, so TearDown tries once more.
    if (done) m_loaded = false;
    return done;
}

// All input is queued before the command starts, because the dialog and the prompts read it while
// the command runs. An empty string becomes a bare line end, the user's Enter. The ASSERT leaves
// only this helper, not the calling test.
void ModuleTest::runFilter(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) zv::host::feedInput(line + "\n");
    ASSERT_TRUE(zv::host::runCommand(u"filter"));
}

void ModuleTest::runCommands(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) zv::host::feedInput(line + "\n");
    zv::host::commandLoop();
}

void ModuleTest::saveNamed(const std::string& name, const std::vector<CFilterItem>& items) {
    zvtest::ResourceHandleScope scope(zvtest::resourceModule());
    NamedFilterSet set;
    auto list = std::make_unique<CFilter>(kWorkingListName);
    for (const CFilterItem& item : items) {
        list->InsertItem(item, -1, false);
        // Object type items are also entered in the list's type names by catalog row; items of
        // other kinds are not.
        if (item.m_kind == kObjectType) list->AddTypeName(item.m_defIndex);
    }
    set.lists.push_back(std::move(list));
    ASSERT_TRUE(set.AppendRecord(zv::fromUtf8(name), 0));
}

// The answer depends on what is on disk at the moment of the call, so ask again after a step that
// may create the file.
std::filesystem::path ModuleTest::filterFile() const {
    // Found on the support path, else where the first save creates it.
    const std::filesystem::path onSupportPath = m_support / res(82);
    if (std::filesystem::exists(onSupportPath)) return onSupportPath;
    return m_dir / "root" / "Support" / res(82);
}

namespace {

// Gives handles as hex without prefix or padding, in the order of `objects`: 0x1A1 becomes "1A1".
// The indices must belong to the current drawing; without a drawing the result is empty.
std::vector<std::string> handlesOf(const std::vector<ObjectIndex>& objects) {
    std::vector<std::string> out;
    const zv::host::Drawing* d = zv::host::currentDrawing();
    if (d == nullptr) return out;
    for (ObjectIndex i : objects) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%llX",
                      static_cast<unsigned long long>(d->object(i).handle));
        out.emplace_back(buffer);
    }
    return out;
}

}  // namespace

std::vector<std::string> ModuleTest::pickfirstHandles() const {
    return handlesOf(zv::host::pickfirst());
}

std::vector<std::string> ModuleTest::gripHandles() const {
    const zv::host::SelectionState* s = zv::host::currentSelections();
    return s != nullptr ? handlesOf(s->grips) : std::vector<std::string>{};
}

std::vector<std::string> ModuleTest::previousHandles() const {
    const zv::host::SelectionState* s = zv::host::currentSelections();
    return s != nullptr ? handlesOf(s->previous) : std::vector<std::string>{};
}

std::string ModuleTest::res(uint32_t id) {
    ZvString text;
    // EXPECT is used because ASSERT can't stand in a function that returns a value; a failed load
    // is recorded and the test goes on.
    EXPECT_TRUE(AfxLoadStringFrom(zvtest::resourceModule(), id, text)) << "resource string " << id;
    return zv::toUtf8(text);
}

// Counts matches that don't overlap, since each search resumes behind the last match: "aa" occurs
// twice in "aaaa". `needle` must not be empty, or the search would never advance.
int ModuleTest::occurrences(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

DrawingBuilder sampleDrawing() {
    DrawingBuilder b;
    b.layer("WALLS", 3);
    // One line and one circle carry layer code 8 and their partners don't, so filters by type and
    // by layer give different sets: Line gives 1A1 and 1A2, WALLS gives 1A1 and 1C1, and both
    // together only 1A1.
    b.entity("LINE", {text(8, "WALLS"), pt(10, 0, 0), pt(11, 10, 0)}, Space::kModel, 0x1A1);
    b.entity("LINE", {pt(10, 0, 5), pt(11, 10, 5)}, Space::kModel, 0x1A2);
    b.entity("CIRCLE", {text(8, "WALLS"), pt(10, 20, 0), real(40, 2)}, Space::kModel, 0x1C1);
    b.entity("CIRCLE", {pt(10, 30, 0), real(40, 3)}, Space::kModel, 0x1C2);
    b.entity("TEXT", {pt(10, 40, 0), real(40, 1), text(1, "note")}, Space::kModel, 0x1D1);
    return b;
}

namespace {

// `row` indexes the catalog unchecked, so it must be a valid row. Kind and group code come from
// that row, which leaves only the value for the callers to fill in.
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
    // The value is the catalog's DXF name, not the label that the dialog's rows show.
    item.setValueString(FilterItemCatalog[row].dxfName);
    return item;
}

CFilterItem layerItem(const char16_t* name) {
    CFilterItem item = itemOf(kRowLayer);
    item.setValueString(name);
    return item;
}

}  // namespace module_test
