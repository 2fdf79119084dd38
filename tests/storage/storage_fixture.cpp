// The storage tests' surroundings: resource module, host folders, files and items.
#include "storage_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "host/host.h"
#include "host/resbuf.h"
#include "model/catalog.h"
#include "platform/file_faults.h"
#include "platform/os.h"

namespace storage_test {

namespace {

// Gives each storage test its own surroundings and takes them down again. Set-up puts the test
// resource module, code page 1252, a fresh folder tree and a private TMPDIR in place, then takes a
// snapshot of the host's ledger counts; tear-down compares with that snapshot before it restores
// the settings and deletes the tree. The module is loaded on first use and its handle kept in a
// static, so later tests share it. The free functions give byte-exact file access and build filter
// items, mostly from a catalog row plus a value.
HINSTANCE testResources() {
    static HINSTANCE module = AfxLoadLibrary(u"zvstoragetestres.dll");
    return module;
}

}  // namespace

void StorageTest::SetUp() {
    // Saved before the assertion below, because googletest runs TearDown even after a fatal
    // failure here, and TearDown puts this handle back.
    m_previousResources = AfxGetResourceHandle();
    HINSTANCE module = testResources();
    ASSERT_NE(module, nullptr) << "test resources: " << AfxLastLoadError();
    AfxSetResourceHandle(module);
    zv::setAnsiCodePage(1252);

    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // and afterwards holds the real folder name. The parent comes from the TMPDIR still in force,
    // so this must precede the setenv call.
    std::string pattern = (std::filesystem::temp_directory_path() / "zvstorage-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_support = m_dir / "support";
    m_root = m_dir / "root";
    std::filesystem::create_directories(m_support);
    // A temporary folder of the test's own, so that what a test leaves there is its own.
    const char* tmpdir = std::getenv("TMPDIR");
    // Copied, since setenv may invalidate the pointer from getenv. An empty optional means the
    // variable was not set, which differs from set but empty.
    m_savedTmpdir = tmpdir != nullptr ? std::optional<std::string>(tmpdir) : std::nullopt;
    std::filesystem::create_directories(privateTemp());
    setenv("TMPDIR", privateTemp().c_str(), 1);
    std::string error;
    ASSERT_TRUE(zv::host::configureHost({m_root.string(), m_support.string()}, &error)) << error;
    std::filesystem::create_directories(rootSupportFolder());
    zv::host::clearAlerts();
    zv::host::clearLedgerFaults();
    // Taken last, so that whatever the set-up itself adds to the counts belongs to the baseline.
    m_ledger = zv::host::ledgerCounts();
}

void StorageTest::TearDown() {
    // Every list and item a test made is gone by now: their host strings must be too.
    EXPECT_EQ(zv::host::ledgerCounts(), m_ledger) << zv::host::ledgerFaultLog();
    zv::faults::clearAll();
    zv::setAnsiCodePage(1252);
    if (m_savedTmpdir) {
        setenv("TMPDIR", m_savedTmpdir->c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    AfxSetResourceHandle(m_previousResources);
    std::error_code ignored;
    // Folders a test made read-only must be writable again to be removed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir, ignored)) {
        // The iterator yields a folder before descending into it, so the rights arrive in time.
        // Plain files need none: deleting a file takes write access to its folder.
        if (entry.is_directory(ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    // The recursive iterator does not yield its starting folder, so that one is handled
    // separately.
    std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_dir, ignored);
}

void StorageTest::putFilterFile(const std::string& bytes) const {
    writeBytes(supportFile(), bytes);
}

// With start position 0, rfind can match only at the beginning of the name. Subfolders are not
// searched, and the order of the names is unspecified.
std::vector<std::string> StorageTest::tempFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("~filter", 0) == 0) names.push_back(name);
    }
    return names;
}

std::unique_ptr<NamedFilterSet> StorageTest::newSet() {
    auto set = std::make_unique<NamedFilterSet>();
    set->lists.push_back(std::make_unique<CFilter>(u" "));
    return set;
}

// The result is false both when opening fails and when reading fails; the set comes back in either
// case, so a test can still inspect it.
std::unique_ptr<NamedFilterSet> StorageTest::readSet(bool* readResult) const {
    auto set = newSet();
    const bool opened = set->OpenFilterFile(false);
    bool result = false;
    if (opened) result = set->ReadNamedFilters();
    set->file.Close();
    if (readResult != nullptr) *readResult = result;
    return set;
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string crlfLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

namespace {

// `row` must be a valid catalog index. The value itself is left to the calling builder.
CFilterItem itemOf(int32_t row) {
    CFilterItem item;
    item.m_defIndex = row;
    item.m_kind = FilterItemCatalog[row].kind;
    item.m_value.restype = static_cast<int16_t>(FilterItemCatalog[row].groupCode);
    return item;
}

}  // namespace

CFilterItem objectTypeItem(int32_t row) {
    CFilterItem item = itemOf(row);
    item.setValueString(FilterItemCatalog[row].dxfName);
    return item;
}

CFilterItem stringItem(int32_t row, const ZvChar* text) {
    CFilterItem item = itemOf(row);
    item.setValueString(text);
    return item;
}

CFilterItem realItem(int32_t row, const char16_t* op, double value) {
    CFilterItem item = itemOf(row);
    item.m_opCode = -4;
    item.m_operator = op;
    item.m_value.resval.rreal = value;
    return item;
}

CFilterItem pointItem(int32_t row, const char16_t* ops, double x, double y, double z) {
    CFilterItem item = itemOf(row);
    item.m_opCode = -4;
    item.m_operator = ops;
    item.m_value.resval.rpoint[0] = x;
    item.m_value.resval.rpoint[1] = y;
    item.m_value.resval.rpoint[2] = z;
    return item;
}

CFilterItem colourItem(const char16_t* op, int16_t colour) {
    CFilterItem item = itemOf(kRowColour);
    item.m_opCode = -4;
    item.m_operator = op;
    item.m_value.resval.rint = colour;
    return item;
}

CFilterItem groupingItem(int32_t row) {
    CFilterItem item = itemOf(row);
    item.setValueString(FilterItemCatalog[row].dxfName);
    return item;
}

// Does not go through itemOf, which would take kind and group code from row 0; here the kind is
// kOther and the group code is the caller's.
CFilterItem otherItem(int16_t groupCode) {
    CFilterItem item;
    item.m_defIndex = 0;
    item.m_kind = kOther;
    item.m_value.restype = groupCode;
    return item;
}

void fillList(CFilter& list, const std::vector<CFilterItem>& items) {
    for (const CFilterItem& item : items) {
        list.m_items.push_back(std::make_unique<CFilterItem>(item));
        if (item.m_kind == kObjectType) list.AddTypeName(item.m_defIndex);
    }
}

}  // namespace storage_test
