// The storage tests' surroundings: the tests' resource module as the current resource handle, a
// fresh host support folder and root folder per test, byte-level file helpers and item
// builders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/resbuf.h"
#include "model/filter.h"
#include "platform/module.h"
#include "platform/types.h"
#include "storage/named_filter_set.h"

namespace storage_test {

// Texts of the tests' resource module (tests/storage/strings).
inline constexpr const char* kFileName = "zvtest-filters.nfl";
inline constexpr const char* kHeader = ";ZvFilter named filter lists";

// Catalog rows the tests use.
enum Row : int32_t {
    kRowCircle = 11,
    kRowCircleCentre = 12,
    kRowCircleRadius = 13,
    kRowColour = 14,
    kRowLayer = 26,
    kRowLine = 28,
    kRowExtrusion = 37,
    kRowTextValue = 54,
    kRowApplication = 64,
    kRowAnd = 82,
    kRowOrOpen = 84,
    kRowOrClose = 85,
};

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The named-filter file on the support path, and the root folder's "Support" folder.
    std::filesystem::path supportFile() const { return m_support / kFileName; }
    std::filesystem::path rootSupportFolder() const { return m_root / "Support"; }
    const std::filesystem::path& folder() const { return m_dir; }
    // The test's own temporary folder (TMPDIR while the test runs).
    std::filesystem::path privateTemp() const { return m_dir / "tmp"; }

    // Puts `bytes` as the named-filter file on the support path.
    void putFilterFile(const std::string& bytes) const;
    // The files of a folder whose names begin with "~filter".
    static std::vector<std::string> tempFilesIn(const std::filesystem::path& folder);

    // A set holding the working list only, as a run of the command starts it.
    static std::unique_ptr<NamedFilterSet> newSet();
    // Opens the file for reading and reads it into a new set; `readResult` gets the result.
    std::unique_ptr<NamedFilterSet> readSet(bool* readResult = nullptr) const;

    std::filesystem::path m_dir;
    std::filesystem::path m_support;
    std::filesystem::path m_root;

private:
    HINSTANCE m_previousResources = nullptr;
    std::optional<std::string> m_savedTmpdir;
    zv::host::LedgerCounts m_ledger;
};

std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);
// Joins lines, each ended with CR LF.
std::string crlfLines(const std::vector<std::string>& lines);

// Item builders: the item as the dialog or the reader makes it for a catalog row.
CFilterItem objectTypeItem(int32_t row);
CFilterItem stringItem(int32_t row, const ZvChar* text);
CFilterItem realItem(int32_t row, const char16_t* op, double value);
CFilterItem pointItem(int32_t row, const char16_t* ops, double x, double y, double z);
CFilterItem colourItem(const char16_t* op, int16_t colour);
CFilterItem groupingItem(int32_t row);
// An item of a group code outside the catalog, as only a hand-edited file yields one.
CFilterItem otherItem(int16_t groupCode);

// Appends `items` in order to `list`, with the type names of its object-type items.
void fillList(CFilter& list, const std::vector<CFilterItem>& items);

}  // namespace storage_test
