// Inputs at and beyond the sizes the program is built for, one per run so that the peak memory
// of each can be measured from outside (bench/resource_limits.sh runs them under
// /usr/bin/time -v): a named-filter file of more records than the reader reads, lines of
// several megabytes, a drawing of a million objects and a list of ten thousand items. Each
// prints what it did, its time, and whether it worked or failed with a message. The selection's
// own inputs: NOT groups nested DEPTH deep, N text tests (one pattern, or N distinct ones) on
// a drawing of many distinct texts, and removing every one of N objects at "Select objects:".
//   resource_limits records N | longline MB | sparse GB | drawing FILE.dxf | items N | nested DEPTH |
//                   texttests N | distincttexts N | removeall N
// The geometry's: hostile drawings (huge angles, references nested in arrays, a spline of degree
// 32767, a long polyline repeated) through the window's walk and into the picture.
//   resource_limits geometry angles|nesting|spline|polyline
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/api.h"
#include "host/geometry/geometry.h"
#include "host/host.h"
#include "host/selection_api.h"
#include "model/catalog.h"
#include "model/filter.h"
#include "model/item_text.h"
#include "platform/module.h"
#include "platform/os.h"
#include "selection/selection_filter.h"
#include "storage/named_filter_set.h"
#include "svg.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The clock is steady, so a change of the system's time during a run can't distort a figure.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Set once mkdtemp has made the folder and read by cleanUp; it stays empty in the geometry runs,
// which make a folder of their own.
fs::path g_folder;

// The resource module, a fresh root and support folder, and the named-filter file's path.
fs::path prepare() {
    // Loaded before the temporary folder is made, so a missing module ends the run with nothing on
    // disk to remove.
    HINSTANCE module = AfxLoadLibrary(u"zvfilterres.dll");
    if (module == nullptr) {
        std::fprintf(stderr, "resource module: %s\n", AfxLastLoadError().c_str());
        std::exit(1);
    }
    // The handle has to be set before AfxLoadString below, which looks the file name up in the
    // module's resources.
    AfxSetResourceHandle(module);
    // mkdtemp writes the folder's real name over the six X characters, so it needs a writable
    // string; afterwards pattern holds the path.
    std::string pattern = (fs::temp_directory_path() / "zvlimits-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::exit(1);
    g_folder = pattern;
    fs::create_directories(g_folder / "support");
    zv::host::configureHost({(g_folder / "root").string(), (g_folder / "support").string()});
    ResolveParents();
    ZvString name;
    // The file name is a resource string and not a literal here. Callers write their input at the
    // returned path, since OpenFilterFile is given no path of its own.
    AfxLoadString(kStrFilterFileName, name);
    return g_folder / "support" / zv::toUtf8(name);
}

// Removal is best effort: the error_code overload does not throw, so a file that can't be deleted
// doesn't change the run's outcome.
void cleanUp() {
    std::error_code ignored;
    if (!g_folder.empty()) fs::remove_all(g_folder, ignored);
}

// List 0 is the working list, made here; the reading code counts and uses the lists read from the
// file from index 1 on.
std::unique_ptr<NamedFilterSet> newSet() {
    auto set = std::make_unique<NamedFilterSet>();
    set->lists.push_back(std::make_unique<CFilter>(kWorkingListName));
    return set;
}

// Reads the file into a new set and reports it.
std::unique_ptr<NamedFilterSet> readAndReport(const char* what) {
    auto set = newSet();
    const auto start = Clock::now();
    // The read is tried only when the open succeeded. Either failure is reported as malformed,
    // with the fault and line taken from readFault.
    const bool opened = set->OpenFilterFile(false);
    const bool ok = opened && set->ReadNamedFilters();
    set->file.Close();
    size_t items = 0;
    // The items are summed over every list, the working list included, while the printed number of
    // lists leaves that one out.
    for (const auto& list : set->lists) items += list->m_items.size();
    // The fault text is a temporary string; it lives until printf has returned, so handing over
    // its c_str() is valid. The time is taken here, so it includes the close and the item count.
    std::printf("%s: read %s in %.3f s: %zu lists, %zu items%s\n", what,
                ok ? "to its end" : "as malformed", secondsSince(start), set->lists.size() - 1,
                items,
                ok ? ""
                   : (", fault " + std::to_string(static_cast<int>(set->readFault.fault)) +
                      " on line " + std::to_string(set->readFault.line))
                         .c_str());
    return set;
}

// Saves list 0 under the name "Saved", so callers put the items to be saved into the working list
// first. A refusal is a result to print, not an error of the run.
void saveAndReport(NamedFilterSet& set, const char* what) {
    const auto start = Clock::now();
    set.currentIndex = 0;
    // Cleared first, so that the last alert printed below can only come from this save.
    zv::host::clearAlerts();
    const bool ok = set.AppendRecord(u"Saved", 0);
    const auto alerts = zv::host::alerts();
    std::printf("%s: Save As %s in %.3f s%s%s\n", what, ok ? "done" : "refused",
                secondsSince(start), alerts.empty() ? "" : ": ",
                alerts.empty() ? "" : zv::toUtf8(alerts.back()).c_str());
}

// A file of `gigabytes` GB without a line end, sparse (nothing on disk): read, and a Save As.
int sparse(long gigabytes) {
    const fs::path file = prepare();
    { std::ofstream out(file, std::ios::binary); }
    // Growing the file sets its length without writing the bytes, which read as zeros. The cast
    // comes before the shift to keep it in 64 bits: 4 GB is 4 << 30 = 4294967296 bytes.
    fs::resize_file(file, static_cast<uintmax_t>(gigabytes) << 30);
    std::printf("sparse: a file of %ld GB of zero bytes, no line end\n", gigabytes);
    auto set = readAndReport("sparse");
    saveAndReport(*set, "sparse");
    cleanUp();
    return 0;
}

// Each of the count records is a pair under one name: the filter as lisp groups and the same
// filter as text. For k = 2 the radius is 2.500000000000000 in the first and 2.5 in the second.
int records(long count) {
    const fs::path file = prepare();
    {
        // The inner block closes the stream, which flushes it, before the file's size is taken and
        // the reader opens it.
        std::ofstream out(file, std::ios::binary);
        out << ";; header\r\n";
        for (long k = 0; k < count; ++k) {
            out << ":ai_lisp|List " << k << "\r\n(0 . \"CIRCLE\")\r\n(-4 . \">=\")\r\n"
                << "(40 . " << k << ".500000000000000)\r\n:ai_str|List " << k
                << "\r\nObject Type\tCircle\r\nCircle Radius\t\t>=\t" << k << ".5\r\n";
        }
    }
    std::printf("records: a file of %ld records, %.1f MB\n", count,
                static_cast<double>(fs::file_size(file)) / 1e6);
    auto set = readAndReport("records");
    // The item is copied because each list owns its items through unique_ptr; moving it would
    // leave a null entry in the list that was read.
    set->lists[0]->m_items.push_back(std::make_unique<CFilterItem>(*set->lists[1]->m_items[0]));
    saveAndReport(*set, "records");
    cleanUp();
    return 0;
}

int longLine(long megabytes) {
    const fs::path file = prepare();
    // Megabytes are counted in powers of two: 3 becomes 3 << 20 = 3145728 characters.
    const std::string big(static_cast<size_t>(megabytes) << 20, 'W');
    {
        std::ofstream out(file, std::ios::binary);
        // The long text goes in three places, each a line of its own: the value of a lisp group,
        // the value in the text form, and the name of a second record.
        out << ";; header\r\n:ai_lisp|Long\r\n(8 . \"" << big
            << "\")\r\n:ai_str|Long\r\nLayer\t\t=\t" << big << "\r\n:ai_lisp|" << big
            << "\r\n:ai_str|x\r\n";
    }
    std::printf("longline: a value line, a text line and a name line of %ld MB each\n", megabytes);
    auto set = readAndReport("longline");
    // The reader may have stopped at a long line, leaving no list or an empty one; then the
    // formatting is left out and the working list is saved empty.
    if (set->lists.size() > 1 && !set->lists[1]->m_items.empty()) {
        const auto start = Clock::now();
        const ZvString line = FormatItemLine(*set->lists[1]->m_items[0]);
        std::printf("longline: item text of %zu characters in %.3f s\n", line.size(),
                    secondsSince(start));
        set->lists[0]->m_items.push_back(std::make_unique<CFilterItem>(*set->lists[1]->m_items[0]));
    }
    saveAndReport(*set, "longline");
    cleanUp();
    return 0;
}

// Takes a path and not a count. Here prepare only sets up the host and the resources; the filter
// file's path it returns is not used.
int drawing(const char* path) {
    prepare();
    const auto start = Clock::now();
    zv::host::dxf::ReadError error;
    ZvApDocument* doc = zv::host::openDrawingFile(path, error);
    if (doc == nullptr) {
        std::printf("drawing: not read: %s\n", error.text().c_str());
        cleanUp();
        return 1;
    }
    const size_t objects = doc->drawing().objectCount();
    std::printf("drawing: %zu objects (%zu entities) read in %.3f s\n", objects,
                doc->drawing().entities().size(), secondsSince(start));
    // Two items that must both hold: the entity type is CIRCLE (group 0) and the radius (group 40)
    // is at least 1.0. The restype of a value is its DXF group code.
    CFilter list(u" ");
    CFilterItem circle;
    circle.m_kind = kObjectType;
    circle.m_defIndex = 11;
    circle.m_value.restype = 0;
    circle.setValueString(u"CIRCLE");
    list.m_items.push_back(std::make_unique<CFilterItem>(circle));
    CFilterItem radius;
    radius.m_kind = kReal;
    radius.m_defIndex = 13;
    radius.m_opCode = kOpCodeOperator;
    radius.m_operator = u">=";
    radius.m_value.restype = 40;
    radius.m_value.resval.rreal = 1.0;
    list.m_items.push_back(std::make_unique<CFilterItem>(radius));
    const auto selectStart = Clock::now();
    // The chain is built for this one call and has to stay alive until zvedSSGet has returned;
    // releaseSelectionFilter gives it back whatever the result.
    resbuf* chain = buildSelectionFilter(list);
    // The "_X" mode searches the whole drawing without a prompt. Only a normal result hands out a
    // selection set, so only then is it measured and freed; otherwise the length stays 0.
    zv_ss ss = {0, 0};
    const int result = zvedSSGet(u"_X", nullptr, nullptr, chain, ss);
    int32_t length = 0;
    if (result == kZvNormal) {
        zvedSSLength(ss, &length);
        zvedSSFree(ss);
    }
    releaseSelectionFilter(chain);
    std::printf("drawing: circles of radius 1 or more: %d selected in %.3f s\n", length,
                secondsSince(selectStart));
    cleanUp();
    return 0;
}

// Kinds repeat every 4 items and operators every 7. As 4 and 7 share no factor, the radius and
// colour items each meet all seven operators within 28 items. Item 5 is a radius with >= and the
// value 5/7, item 6 a colour with * and the value 6.
int items(long count) {
    prepare();
    auto set = newSet();
    CFilter& list = *set->lists[0];
    // The index is k % 7 below, so the divisor must change with the number of entries.
    const char16_t* const ops[] = {u"=", u"!=", u"<", u"<=", u">", u">=", u"*"};
    for (long k = 0; k < count; ++k) {
        // A new item each turn, so that no field set for one kind is carried over into the next.
        CFilterItem item;
        switch (k % 4) {
            case 0:
                item.m_kind = kNamed;
                item.m_defIndex = 26;  // layer
                item.m_value.restype = 8;
                // The number is part of the name, so no two layer items are equal: L0, L4, L8 and
                // so on.
                item.setValueString(zv::u("L" + std::to_string(k)).c_str());
                break;
            case 1:
                item.m_kind = kReal;
                item.m_defIndex = 13;  // circle radius
                item.m_opCode = kOpCodeOperator;
                item.m_operator = ops[k % 7];
                item.m_value.restype = 40;
                item.m_value.resval.rreal = static_cast<double>(k) / 7;
                break;
            case 2:
                item.m_kind = kColor;
                item.m_defIndex = 14;
                item.m_opCode = kOpCodeOperator;
                item.m_operator = ops[k % 7];
                item.m_value.restype = 62;
                // The remainder runs from 0 to 256, the DXF colour numbers from BYBLOCK to
                // BYLAYER; item 258 starts over at 1.
                item.m_value.resval.rint = static_cast<int16_t>(k % 257);
                break;
            default:
                item.m_kind = kPoint;
                item.m_defIndex = 12;  // circle centre
                item.m_opCode = kOpCodeOperator;
                // One operator for each coordinate: x less than, y greater than, and any z. Only x
                // is given a value here, so it is x that tells these items apart.
                item.m_operator = u"<,>,*";
                item.m_value.restype = 10;
                item.m_value.resval.rpoint[0] = static_cast<double>(k);
                break;
        }
        list.m_items.push_back(std::make_unique<CFilterItem>(item));
    }
    std::printf("items: a list of %ld items\n", count);
    auto start = Clock::now();
    // Adding up the lengths uses the result of every row and gives the size of the text formed.
    size_t characters = 0;
    for (int32_t k = 0; k < list.itemCount(); ++k) {
        ZvString label, op, value;
        list.GetItemColumns(k, label, op, value);
        characters += label.size() + op.size() + value.size();
    }
    std::printf("items: the list view's %d rows (%zu characters) formed in %.3f s\n",
                list.itemCount(), characters, secondsSince(start));
    saveAndReport(*set, "items");
    // This input writes no filter file itself, so what is read back here is what the save above
    // left.
    auto back = readAndReport("items");
    // The host selects with the list's chain (an AND of every item) in an empty drawing.
    zv::host::openDrawing(std::make_unique<zv::host::Drawing>(), u"empty.dxf");
    start = Clock::now();
    const int32_t message = validateSelectionFilter(list);
    std::printf("items: the list checked against the drawing in %.3f s: message %d\n",
                secondsSince(start), message);
    cleanUp();
    return 0;
}

// A filter chain held in memory: records and the texts they point at.
class MemoryChain {
public:
    // The record points into the stored text, so that text must never move. A deque leaves its
    // existing elements in place when one is added at the end, which also holds for short strings
    // kept inside the string object.
    void text(int code, ZvStringView value) {
        m_texts.emplace_back(value);
        add(code).resval.rstring = m_texts.back().data();
    }
    void real(int code, double value) { add(code).resval.rreal = value; }
    // Links the records only now, so call it after the last text or real, and again if more are
    // added. The pointer is valid as long as this object lives; an empty chain gives null.
    const resbuf* head() {
        // Written as k + 1 < size so that an empty chain doesn't wrap the unsigned size below
        // zero. The last record keeps the null rbnext it got in add.
        for (size_t k = 0; k + 1 < m_records.size(); ++k) m_records[k].rbnext = &m_records[k + 1];
        return m_records.empty() ? nullptr : &m_records.front();
    }
    size_t size() const { return m_records.size(); }

private:
    // Clears the whole record before setting the code, so the link and the unused value fields
    // start at zero.
    resbuf& add(int code) {
        resbuf& rb = m_records.emplace_back();
        rb = resbuf{};
        rb.restype = static_cast<int16_t>(code);
        return rb;
    }
    std::deque<resbuf> m_records;
    std::deque<ZvString> m_texts;
};

// "_X" with the chain on the current drawing: prints the objects selected, or the ERRNO.
void selectAndReport(const char* what, MemoryChain& chain) {
    const auto start = Clock::now();
    zv_ss ss = {0, 0};
    // As in the drawing run, a set exists only after a normal result, so a refused chain prints 0
    // selected and the ERRNO tells it from an empty match.
    const int result = zvedSSGet(u"_X", nullptr, nullptr, chain.head(), ss);
    int32_t length = 0;
    if (result == kZvNormal) {
        zvedSSLength(ss, &length);
        zvedSSFree(ss);
    }
    resbuf error{};
    zvedGetVar(u"ERRNO", &error);
    std::printf("%s: a chain of %zu records: %d selected (ERRNO %d) in %.3f s\n", what,
                chain.size(), length, error.resval.rint, secondsSince(start));
}

// `depth` NOT groups nested around one layer test, and around a layer-or-radius group, on
// 100,000 circles of ten layers.
int nested(long depth) {
    prepare();
    auto d = std::make_unique<zv::host::Drawing>();
    // Layers go by k % 10 and radii by k % 5. So 10,000 circles lie on L1 and 20,000 others have
    // radius 4, which makes 30,000 for the group of both. An even depth should select these
    // numbers, an odd one the remaining 90,000 and 70,000, if the chain is accepted.
    for (int k = 0; k < 100000; ++k) {
        using zv::host::GroupValue;
        const GroupValue g[] = {GroupValue::str(8, zv::u("L" + std::to_string(k % 10))),
                                GroupValue::pt(10, k, 0), GroupValue::real_(40, k % 5)};
        d->addObject(u"CIRCLE", zv::host::Space::kModel, g);
    }
    zv::host::openDrawing(std::move(d), u"circles.dxf");
    std::printf("nested: %ld NOT groups deep, 100000 circles\n", depth);
    for (bool mixed : {false, true}) {
        MemoryChain chain;
        // Every opening marker needs its closing one in reverse order, hence the same count after
        // the test. At depth 3 the plain chain has 3 + 1 + 3 = 7 records and the mixed one 11.
        for (long k = 0; k < depth; ++k) chain.text(-4, u"<NOT");
        if (mixed) chain.text(-4, u"<OR");
        chain.text(8, u"L1");
        if (mixed) {
            chain.text(-4, u">=");
            chain.real(40, 4);
        }
        if (mixed) chain.text(-4, u"OR>");
        for (long k = 0; k < depth; ++k) chain.text(-4, u"NOT>");
        selectAndReport(mixed ? "nested (layer or radius)" : "nested (layer)", chain);
    }
    cleanUp();
    return 0;
}

// `count` text tests of group 6 on 100,000 lines of distinct linetypes: all the same test
// ("*"), or (`distinct`) all of distinct patterns that every line passes.
int textTests(long count, bool distinct) {
    prepare();
    auto d = std::make_unique<zv::host::Drawing>();
    // Each line has a linetype name of its own, LT0 to LT99999, so a result remembered for one
    // text is of no use for the next line.
    for (int k = 0; k < 100000; ++k) {
        using zv::host::GroupValue;
        const GroupValue g[] = {GroupValue::str(8, u"0"),
                                GroupValue::str(6, zv::u("LT" + std::to_string(k))),
                                GroupValue::pt(10, k, 0), GroupValue::pt(11, k, 1)};
        d->addObject(u"LINE", zv::host::Space::kModel, g);
    }
    zv::host::openDrawing(std::move(d), u"linetypes.dxf");
    const char* what = distinct ? "distincttexts" : "texttests";
    std::printf("%s: %ld tests, 100000 lines of distinct linetypes\n", what, count);
    MemoryChain chain;
    // A leading ~ negates a pattern, and no linetype here starts with X, so every line passes
    // every test. No failing test can cut the work short: 1000 tests on 100,000 lines are 100
    // million checks.
    for (long k = 0; k < count; ++k)
        chain.text(6, distinct ? zv::u("~X" + std::to_string(k)) : ZvString(u"*"));
    selectAndReport(what, chain);
    cleanUp();
    return 0;
}

// "Select objects:" on `count` points: ALL alone, then ALL, R and ALL again (every object
// removed).
int removeAll(long count) {
    prepare();
    auto d = std::make_unique<zv::host::Drawing>();
    for (long k = 0; k < count; ++k) {
        const zv::host::GroupValue g[] = {zv::host::GroupValue::pt(10, static_cast<double>(k), 0)};
        d->addObject(u"POINT", zv::host::Space::kModel, g);
    }
    zv::host::openDrawing(std::move(d), u"points.dxf");
    std::printf("removeall: %ld points\n", count);
    // The first line end finishes the typed answers and the second is the empty answer that ends
    // the selection.
    for (const char* input : {"ALL\n\n", "ALL R ALL\n\n"}) {
        // The input must be queued before zvedSSGet, which reads its answers from it.
        zv::host::feedInput(std::string_view(input));
        const auto start = Clock::now();
        zv_ss ss = {0, 0};
        // With no mode, points or filter this is the prompted selection. After everything is
        // removed the count printed is 0, whether the call returns an empty set or none.
        const int result = zvedSSGet(nullptr, nullptr, nullptr, nullptr, ss);
        int32_t length = 0;
        if (result == kZvNormal) {
            zvedSSLength(ss, &length);
            zvedSSFree(ss);
        }
        // Drops the two line ends, so that the printed input stays on one line: 11 characters
        // become 9.
        std::string shown(input, std::strlen(input) - 2);
        std::printf("removeall: \"%s\": %d selected in %.3f s\n", shown.c_str(), length,
                    secondsSince(start));
    }
    cleanUp();
    return 0;
}

// --- hostile geometry: the window's walk and the picture, bounded ---------------------------

// Adds an object of `space` with its groups, owned by `owner` when given.
zv::host::ObjectIndex addObject(zv::host::Drawing& d, std::u16string_view type,
                                zv::host::Space space, std::vector<zv::host::GroupValue> groups,
                                zv::host::ObjectIndex owner = zv::host::kNoObject) {
    const zv::host::ObjectIndex i = d.addObject(type, space, groups);
    // The owner ties an object to its block record; objects placed straight in model space are
    // added without one.
    if (owner != zv::host::kNoObject) d.setOwner(i, owner);
    return i;
}

// Makes the table record first, then the BLOCK entity owned by it. The returned index is the
// record's, which callers pass as owner for the block's contents.
zv::host::ObjectIndex addBlock(zv::host::Drawing& d, const std::u16string& name) {
    using zv::host::GroupValue;
    const GroupValue record[] = {GroupValue::str(2, name)};
    const zv::host::ObjectIndex rec = d.addTableRecord(zv::host::TableKind::kBlock, record);
    addObject(d, u"BLOCK", zv::host::Space::kBlock,
              {GroupValue::str(8, u"0"), GroupValue::str(2, name), GroupValue::pt(10, 0, 0)}, rec);
    return rec;
}

// The drawings of the hostile-geometry review: huge angles, references nested sixteen deep in
// 100 x 100 arrays with the last block never defined, a spline of degree 32767, a 20,000-vertex
// polyline inserted 100 x 100.
std::unique_ptr<zv::host::Drawing> hostileGeometry(const std::string& kind) {
    using zv::host::GroupValue;
    using zv::host::Space;
    auto d = std::make_unique<zv::host::Drawing>();
    // The groups of an INSERT with n columns (70) and n rows (71), spaced by 44 and 45. The order
    // matters to the polyline case, which replaces element 4, the column spacing.
    auto array = [](const std::u16string& name, int n) {
        return std::vector<GroupValue>{GroupValue::str(2, name), GroupValue::pt(10, 0, 0),
                                       GroupValue::int_(70, n), GroupValue::int_(71, n),
                                       GroupValue::real_(44, 1), GroupValue::real_(45, 1)};
    };
    if (kind == "angles") {
        // At 1e300 a double doesn't change when 360 is taken away, so an angle brought into range
        // by repeated steps would never arrive. The ellipses add an infinite axis ratio to a huge
        // end parameter.
        for (int k = 0; k < 1000; ++k) {
            addObject(*d, u"ARC", Space::kModel,
                      {GroupValue::pt(10, k, 0), GroupValue::real_(40, 1),
                       GroupValue::real_(50, 1e300), GroupValue::real_(51, -1e300)});
            addObject(*d, u"ELLIPSE", Space::kModel,
                      {GroupValue::pt(10, k, 5), GroupValue::pt(11, 1, 0),
                       GroupValue::real_(40, INFINITY), GroupValue::real_(41, 0),
                       GroupValue::real_(42, 1e300)});
        }
    } else if (kind == "nesting") {
        // Block L0 holds an array of L1, L1 one of L2, up to L15, which refers to the undefined
        // L16. Each level multiplies by 100 x 100, so with the model's own array a full expansion
        // would reach 10,000 to the 17th power, or 10^68, references.
        for (int level = 0; level < 16; ++level) {
            const auto block = addBlock(*d, u"L" + zv::fromUtf8(std::to_string(level)));
            addObject(*d, u"INSERT", Space::kBlock,
                      array(u"L" + zv::fromUtf8(std::to_string(level + 1)), 100), block);
        }
        addObject(*d, u"INSERT", Space::kModel, array(u"L0", 100));
    } else if (kind == "spline") {
        // A clamped spline of a single span. It needs control points + degree + 1 knots: 32768 +
        // 32767 + 1 = 65536, the first half 0 and the second half 1.
        std::vector<GroupValue> groups = {GroupValue::int_(71, 32767)};
        for (int k = 0; k < 32768 + 32768; ++k)
            groups.push_back(GroupValue::real_(40, std::clamp(k - 32767, 0, 1)));
        for (int k = 0; k < 32768; ++k) groups.push_back(GroupValue::pt(10, k, k % 7));
        addObject(*d, u"SPLINE", Space::kModel, groups);
        // The opposite shape: a low degree with very many spans. 100,000 control points of degree
        // 3 take 100,004 knots, with 0 four times at the start, then 1, 2, 3 and so on, and 99997
        // four times at the end.
        std::vector<GroupValue> wide = {GroupValue::int_(71, 3)};
        for (int k = 0; k < 100000 + 4; ++k)
            wide.push_back(GroupValue::real_(40, std::clamp(k - 3, 0, 100000 - 3)));
        for (int k = 0; k < 100000; ++k) wide.push_back(GroupValue::pt(10, k, k % 5, 0));
        addObject(*d, u"SPLINE", Space::kModel, wide);
    } else if (kind == "polyline") {
        // A zigzag about 20 units long, placed 10,000 times: 200 million vertices if each copy is
        // drawn in full.
        const auto block = addBlock(*d, u"LONG");
        std::vector<GroupValue> groups = {GroupValue::int_(90, 20000)};
        for (int k = 0; k < 20000; ++k)
            groups.push_back(GroupValue::pt(10, k * 0.001, (k % 2) * 0.001));
        addObject(*d, u"LWPOLYLINE", Space::kBlock, groups, block);
        auto ref = array(u"LONG", 100);
        // A column spacing of 30 is more than the polyline's length of 20, so neighbouring columns
        // don't overlap.
        ref[4] = GroupValue::real_(44, 30);
        addObject(*d, u"INSERT", Space::kModel, ref);
    } else {
        // An unknown kind gives null, which geometry answers with the list of kinds and exit code
        // 2.
        return nullptr;
    }
    return d;
}

// Counts what the window would draw.
struct CountingSink : zv::host::geometry::ShapeSink {
    // Only totals are kept and no shape is stored, so the sink adds nothing to the memory the walk
    // itself needs. Texts and points count as shapes without segments.
    size_t shapes = 0, segments = 0;
    void path(zv::host::ObjectIndex, const zv::host::geometry::Path& p,
              const zv::host::geometry::Style&) override {
        ++shapes;
        segments += p.segments.size();
    }
    void text(zv::host::ObjectIndex, const zv::host::geometry::TextRun&,
              const zv::host::geometry::Style&) override {
        ++shapes;
    }
    void point(zv::host::ObjectIndex, zv::host::geometry::Vec2,
               const zv::host::geometry::Style&) override {
        ++shapes;
    }
};

// Works on the drawing directly and never opens it in the host, so it calls neither prepare nor
// cleanUp.
int geometry(const std::string& kind) {
    auto start = Clock::now();
    std::unique_ptr<zv::host::Drawing> d = hostileGeometry(kind);
    if (!d) {
        std::fprintf(stderr, "geometry: angles | nesting | spline | polyline\n");
        return 2;
    }
    std::printf("geometry %s: drawing of %zu objects made in %.3f s\n", kind.c_str(),
                d->objectCount(), secondsSince(start));
    start = Clock::now();
    {
        // The inner block ends the walk's Geometry before the picture is written, so the two don't
        // add up in the peak memory. The report is read after the walk and tells what it left out.
        const zv::host::geometry::Geometry window(*d);
        CountingSink sink;
        window.shapesOfDrawn(sink);
        std::printf("geometry %s: the window's walk: %zu shapes, %zu segments in %.3f s; %s\n",
                    kind.c_str(), sink.shapes, sink.segments, secondsSince(start),
                    window.report().any() ? window.report().summary().c_str()
                                          : "nothing left out");
    }
    std::string pattern = (fs::temp_directory_path() / "zvlimits-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    // The picture goes into a folder made for this run, which is removed once its size has been
    // printed.
    const fs::path svg = fs::path(pattern) / "picture.svg";
    start = Clock::now();
    zvfilter::writeSvg(*d, {}, svg.string());
    std::printf("geometry %s: picture of %.1f MB written in %.3f s\n", kind.c_str(),
                static_cast<double>(fs::file_size(svg)) / 1e6, secondsSince(start));
    fs::remove_all(pattern);
    return 0;
}

}  // namespace

// Exit code 2 means a wrong call and 1 an input that could not be set up or read. A refused save
// or selection still ends with 0, because the printed report is the result.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(
            stderr,
            "usage: resource_limits records N | longline MB | sparse GB | drawing FILE.dxf | "
            "items N |\n"
            "       nested DEPTH | texttests N | distincttexts N | removeall N |\n"
            "       geometry angles|nesting|spline|polyline\n");
        return 2;
    }
    const std::string what = argv[1];
    if (what == "records") return records(std::atol(argv[2]));
    if (what == "longline") return longLine(std::atol(argv[2]));
    if (what == "sparse") return sparse(std::atol(argv[2]));
    if (what == "drawing") return drawing(argv[2]);
    if (what == "items") return items(std::atol(argv[2]));
    if (what == "nested") return nested(std::atol(argv[2]));
    if (what == "texttests") return textTests(std::atol(argv[2]), false);
    if (what == "distincttexts") return textTests(std::atol(argv[2]), true);
    if (what == "removeall") return removeAll(std::atol(argv[2]));
    if (what == "geometry") return geometry(argv[2]);
    std::fprintf(stderr, "unknown input %s\n", argv[1]);
    return 2;
}
