// The surroundings of the module's tests: a clean host with its own folders, the plug-in
// loaded through the host's dynamic linker, and helpers to run the command with a scripted
// dialog and to read what the user sees.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/runtime.h"
#include "model/filter.h"
#include "platform/dialog_backend.h"
#include "support/host_fixture.h"

namespace module_test {

// The plug-in as the build made it.
std::string pluginPath();
ZvRxDynamicLinker* linker();
ZvEdCommandStack* commandStack();

// What the user saw when a filter dialog opened.
struct DialogOpening {
    std::vector<std::string> rows;  // "label|operator|value" per list-view row
    std::string namedList;          // the chosen entry of the named-list combo box
};

// Records each filter dialog as it opens, hands it to the host's own backend (the fed
// input), and runs a test's hook once the dialog has ended.
class RecordingBackend : public zv::dlg::DialogBackend {
public:
    void runModal(CDialog& dialog) override;
    std::vector<DialogOpening> openings;
    // The list-view rows of each filter dialog as it ended.
    std::vector<std::vector<std::string>> endings;
    std::function<void(CDialog&)> atOpen;
    std::function<void(CDialog&)> atEnd;
};

class ModuleTest : public zv::test::HostFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads / unloads the plug-in through the host's dynamic linker.
    bool loadPlugin();
    bool unloadPlugin();

    // Queues `lines` (each gets a line end) and runs `filter` in the current document.
    void runFilter(const std::vector<std::string>& lines);
    // Queues `lines` and runs the host's command loop until the input ends.
    void runCommands(const std::vector<std::string>& lines);

    // Appends a record to the named-filter file through the storage code.
    void saveNamed(const std::string& name, const std::vector<CFilterItem>& items);
    std::filesystem::path filterFile() const;

    // Object handles of the current drawing's pickfirst set, as upper-case hex.
    std::vector<std::string> pickfirstHandles() const;
    std::vector<std::string> gripHandles() const;
    std::vector<std::string> previousHandles() const;

    // The text of resource string `id` (UTF-8).
    static std::string res(uint32_t id);
    // How often `needle` occurs in `haystack`.
    static int occurrences(const std::string& haystack, const std::string& needle);

    RecordingBackend m_backend;
    std::unique_ptr<zv::dlg::DialogBackendScope> m_backendScope;
    std::filesystem::path m_dir;
    std::filesystem::path m_support;
    bool m_loaded = false;
};

// A drawing: layer WALLS; lines 1A1 (WALLS) and 1A2 (0); circles 1C1 (WALLS) and 1C2 (0);
// text 1D1 (0).
zv::test::DrawingBuilder sampleDrawing();

// Items as the dialog makes them.
CFilterItem objectType(int32_t row);
CFilterItem layerItem(const char16_t* name);

// Catalog rows the tests use (kRowLine comes with the catalog).
constexpr int32_t kRowCircle = 11;
constexpr int32_t kRowLayer = 26;
constexpr int32_t kRowText = 52;

}  // namespace module_test
