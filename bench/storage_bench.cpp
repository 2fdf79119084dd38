// Reading and saving a large named-filter file: every record read into a list, and a save
// that replaces one record (the whole file is rewritten through a temporary file).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "host/host.h"
#include "model/catalog.h"
#include "platform/module.h"
#include "platform/os.h"
#include "storage/named_filter_set.h"

namespace {

namespace fs = std::filesystem;

// Owns the temporary folder of the run. The destructor deletes it with everything inside, does
// nothing when no folder was made, and uses the error_code overload so that a failed removal does
// not throw.
struct Environment {
    fs::path folder;
    fs::path file;
    bool ready = false;
    ~Environment() {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }
};

// The product's resources when they hold the file's texts, otherwise the storage tests' own.
bool loadResources() {
    for (const ZvChar* name : {u"zvfilterres.dll", u"zvstoragetestres.dll"}) {
        HINSTANCE module = AfxLoadLibrary(name);
        ZvString text;
        // A module that loads but lacks the file name text is passed over and the next one is
        // tried. The chosen one becomes the resource handle, which the AfxLoadString call in
        // environment() relies on.
        if (module != nullptr && AfxLoadStringFrom(module, kStrFilterFileName, text)) {
            AfxSetResourceHandle(module);
            std::fprintf(stderr, "resources: %s\n", zv::toUtf8(name).c_str());
            return true;
        }
    }
    std::fprintf(stderr, "no resource module with the named-filter texts\n");
    return false;
}

// Set up once, on first use, and shared by the benchmarks. Any step that fails returns early with
// ready still false, which makes makeFile fail and the benchmark skip.
Environment& environment() {
    static Environment env = [] {
        Environment e;
        if (!loadResources()) return e;
        std::string pattern = (fs::temp_directory_path() / "zvstorage-bench-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
        // pattern holds the real folder name afterwards. The folder is recorded only after
        // success, so the destructor never removes a path that was not created here.
        if (mkdtemp(pattern.data()) == nullptr) return e;
        e.folder = pattern;
        fs::create_directories(e.folder / "support");
        if (!zv::host::configureHost(
                {(e.folder / "root").string(), (e.folder / "support").string()})) {
            return e;
        }
        ZvString name;
        AfxLoadString(kStrFilterFileName, name);
        e.file = e.folder / "support" / zv::toUtf8(name);
        e.ready = true;
        return e;
    }();
    return env;
}

// Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string, in
// which makeFile then finds no record.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes kind and group code from the catalog row and leaves operator and value to the caller. The
// row is not checked.
CFilterItem itemOf(int32_t row) {
    CFilterItem item;
    item.m_defIndex = row;
    item.m_kind = FilterItemCatalog[row].kind;
    item.m_value.restype = static_cast<int16_t>(FilterItemCatalog[row].groupCode);
    return item;
}

// A list of `items` items: a circle type, then layer, radius, colour and centre conditions
// in turn.
void fillList(CFilter& list, int items) {
    for (int i = 0; i < items; ++i) {
        CFilterItem item;
        // Five items give one of each sort, twenty give four of each. The row numbers are
        // positions in FilterItemCatalog, so a change of its order must be followed here, or the
        // values would no longer fit their group codes.
        switch (i % 5) {
            case 0:
                item = itemOf(11);
                item.setValueString(u"CIRCLE");
                break;
            case 1:
                item = itemOf(26);
                item.setValueString(u"Walls and doors");
                break;
            case 2:
                item = itemOf(13);
                item.m_opCode = -4;
                item.m_operator = u">=";
                // Adding i keeps the radii apart: item 2 gets 14.5, item 7 gets 19.5.
                item.m_value.resval.rreal = 12.5 + i;
                break;
            case 3:
                item = itemOf(14);
                item.m_opCode = -4;
                item.m_operator = u"=";
                item.m_value.resval.rint = 3;
                break;
            default:
                item = itemOf(12);
                item.m_opCode = -4;
                // One operator for each coordinate: X equal, Y less, Z anything. The Z value is
                // still stored.
                item.m_operator = u"=,<,*";
                item.m_value.resval.rpoint[0] = 1.25;
                item.m_value.resval.rpoint[1] = -2.5;
                item.m_value.resval.rpoint[2] = 1e3 + i;
                break;
        }
        list.m_items.push_back(std::make_unique<CFilterItem>(item));
    }
}

std::unique_ptr<NamedFilterSet> workingSet(int items) {
    auto set = std::make_unique<NamedFilterSet>();
    set->lists.push_back(std::make_unique<CFilter>(u" "));
    fillList(*set->lists[0], items);
    return set;
}

ZvString recordName(int64_t i) {
    char name[32];
    // Padding to six digits gives all names the same length up to 999999, so the copied records
    // are equally long. OverwriteSave builds its name here too, and so hits an existing record.
    std::snprintf(name, sizeof name, "List %06lld", static_cast<long long>(i));
    return zv::fromUtf8(name);
}

// Writes a file of `records` records of `items` items each, in the program's own form: one
// record saved by AppendRecord, repeated under other names.
bool makeFile(int64_t records, int items) {
    Environment& env = environment();
    if (!env.ready) return false;
    // A file left by an earlier run would put its own records before the new one, and the sample
    // below has to be a header and a single record.
    fs::remove(env.file);
    auto set = workingSet(items);
    if (!set->AppendRecord(u"@NAME@", 0)) return false;
    env.file = zv::toUtf8(set->filePath);  // where the new file was created
    const std::string sample = readBytes(env.file);
    // The text before the first marker is the file header, written once; the rest is the record to
    // repeat.
    const size_t recordStart = sample.find(":ai_lisp|");
    if (recordStart == std::string::npos) return false;
    const std::string header = sample.substr(0, recordStart);
    const std::string record = sample.substr(recordStart);
    std::string out = header;
    for (int64_t i = 0; i < records; ++i) {
        std::string copy = record;
        const std::string name = zv::toUtf8(recordName(i));
        // Replaces each occurrence of the six-character placeholder. The search goes on from the
        // start of the inserted name, which cannot contain the placeholder, so the loop ends.
        for (size_t at = copy.find("@NAME@"); at != std::string::npos;
             at = copy.find("@NAME@", at)) {
            copy.replace(at, 6, name);
        }
        out += copy;
    }
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before a benchmark opens the file.
    std::ofstream(env.file, std::ios::binary | std::ios::trunc) << out;
    return true;
}

void ReadNamedFilters(benchmark::State& state) {
    const int64_t records = state.range(0);
    const int items = static_cast<int>(state.range(1));
    if (!makeFile(records, items)) {
        state.SkipWithError("cannot prepare the file");
        return;
    }
    for (auto _ : state) {
        NamedFilterSet set;
        set.lists.push_back(std::make_unique<CFilter>(u" "));
        if (!set.OpenFilterFile(false) || !set.ReadNamedFilters()) {
            state.SkipWithError("the file did not read");
            return;
        }
        set.file.Close();
        // The set starts with its own unnamed list, so 64000 records must give 64001 lists. A
        // partial read would otherwise pass as a fast one.
        if (static_cast<int64_t>(set.lists.size()) != records + 1) {
            state.SkipWithError("wrong number of lists");
            return;
        }
        benchmark::DoNotOptimize(set.lists.back().get());
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(environment().file));
}

void OverwriteSave(benchmark::State& state) {
    const int64_t records = state.range(0);
    const int items = static_cast<int>(state.range(1));
    if (!makeFile(records, items)) {
        state.SkipWithError("cannot prepare the file");
        return;
    }
    // Picks a record in the middle, "List 032000" of 64000, so that there are records to carry
    // over on both sides of the replaced one.
    const ZvString name = recordName(records / 2);
    auto set = workingSet(items);
    for (auto _ : state) {
        state.PauseTiming();
        // Preparing the list is not part of a save, so the clock stands still here. On the first
        // pass the list lands at index 1, after the working list, which is the index given to
        // AppendRecord.
        set->lists.push_back(std::make_unique<CFilter>(name));  // the list being replaced
        state.ResumeTiming();
        if (!set->AppendRecord(name, 1)) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(environment().file));
}

// The arguments are records and items per record: many small records (320,000 items in all)
// against fewer, longer ones (20,000 items).
BENCHMARK(ReadNamedFilters)->Args({64000, 5})->Args({1000, 20})->Unit(benchmark::kMillisecond);
BENCHMARK(OverwriteSave)->Args({64000, 5})->Args({1000, 20})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
