// Selection of every object ("_X") with two typical filter chains on generated drawings of
// 10,000 to 1,000,000 objects, beside a plain pass that only reads each object's type, and
// the filter dialog's live count of a list.
//
// With ZV_BENCH_DXF=FILE set, the File/* benchmarks run the same selections on that drawing
// (bench/select_vs_ezdxf.py uses them for its side-by-side run).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/drawing.h"
#include "host/dxf/reader.h"
#include "host/host.h"
#include "host/resbuf.h"
#include "host/selection/filter_program.h"
#include "host/selection_api.h"
#include "host/session.h"
#include "model/catalog.h"
#include "model/filter.h"
#include "selection/selection_filter.h"

namespace {

using namespace zv::host;

// A drawing of `n` entities: lines, circles, arcs, polylines, texts and inserts on 24 layers,
// with explicit and by-layer colours.
std::unique_ptr<Drawing> generate(size_t n) {
    auto d = std::make_unique<Drawing>();
    // An entity built below carries three to seven group values: a LINE without a colour has
    // three, an LWPOLYLINE with one has seven, and the average is about 4.7.
    d->reserve(n + 64, n * 6);
    std::vector<ZvString> layers = {u"0", u"WALLS", u"DOORS", u"WINDOWS"};
    // Adds A1 to A20, so 20 of the 24 layers match the "A*" pattern of grouped().
    for (int k = 1; k <= 20; ++k) layers.push_back(u"A" + zv::fromUtf8(std::to_string(k)));
    for (const ZvString& l : layers) {
        GroupValue g[] = {GroupValue::str(2, l), GroupValue::int_(70, 0), GroupValue::int_(62, 7),
                          GroupValue::str(6, u"CONTINUOUS")};
        d->addTableRecord(TableKind::kLayer, g);
    }
    // A xorshift generator with a fixed start value: a given n yields the same entities in every
    // run, and a smaller drawing holds the same entities as the beginning of a larger one. The
    // start value must not be zero, because the shifts and xors would then return zero for ever.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    std::vector<GroupValue> g;
    for (size_t i = 0; i < n; ++i) {
        g.clear();
        // One number supplies position, size, layer, colour and type through different shifts.
        // Another call to next() in this loop would change the generated drawings, and the
        // selected counts with them.
        const uint64_t r = next();
        const double x = static_cast<double>(r % 100000) / 10.0;
        const double y = static_cast<double>((r >> 20) % 100000) / 10.0;
        // A remainder of 250 gives exactly 2.5, which still meets the ">= 2.5" radius condition,
        // so about half of the circles pass it.
        const double size = static_cast<double>((r >> 40) % 500) / 100.0;  // 0 to 4.99
        g.push_back(GroupValue::str(8, layers[(r >> 12) % layers.size()]));
        // Two entities in three get a colour from 1 to 7. The others carry no group 62 at all,
        // which in DXF means the colour comes from the layer.
        if ((r >> 50) % 3 != 0) g.push_back(GroupValue::int_(62, 1 + (r >> 52) % 7));
        const char16_t* type = u"LINE";
        switch ((r >> 5) % 6) {
            case 0:
                type = u"LINE";
                g.push_back(GroupValue::pt(10, x, y));
                g.push_back(GroupValue::pt(11, x + size, y + 1));
                break;
            case 1:
                type = u"CIRCLE";
                g.push_back(GroupValue::pt(10, x, y));
                g.push_back(GroupValue::real_(40, size));
                break;
            case 2:
                type = u"ARC";
                g.push_back(GroupValue::pt(10, x, y));
                g.push_back(GroupValue::real_(40, size));
                g.push_back(GroupValue::real_(50, 0));
                g.push_back(GroupValue::real_(51, 90));
                break;
            case 3:
                type = u"LWPOLYLINE";
                // Group 90 is the vertex count and has to agree with the number of 10 groups
                // below, whose order is the order of the vertices.
                g.push_back(GroupValue::int_(90, 3));
                g.push_back(GroupValue::int_(70, 0));
                g.push_back(GroupValue::pt(10, x, y));
                g.push_back(GroupValue::pt(10, x + 1, y));
                g.push_back(GroupValue::pt(10, x + 1, y + size));
                break;
            case 4:
                type = u"TEXT";
                g.push_back(GroupValue::pt(10, x, y));
                g.push_back(GroupValue::real_(40, 0.25));
                g.push_back(GroupValue::str(1, u"Room " + zv::fromUtf8(std::to_string(i % 500))));
                break;
            default:
                type = u"INSERT";
                g.push_back(GroupValue::str(2, u"DOOR"));
                g.push_back(GroupValue::pt(10, x, y));
                break;
        }
        d->addObject(type, Space::kModel, g);
    }
    return d;
}

// A filter chain of records owned by the object.
class Chain {
public:
    void text(int code, const char16_t* t) {
        // The string is stored first, because the record points into the stored copy and not at
        // the argument.
        m_texts.emplace_back(t);
        resbuf& rb = add(code);
        rb.resval.rstring = m_texts.back().data();
    }
    void real(int code, double v) { add(code).resval.rreal = v; }
    void color(int v) { add(62).resval.rint = static_cast<int16_t>(v); }
    // Needs at least one record, since front() of an empty deque is undefined.
    const resbuf* head() const { return &m_records.front(); }

private:
    resbuf& add(int code) {
        resbuf& rb = m_records.emplace_back();
        // Clears rbnext, so the newest record ends the chain until another one is added.
        rb = resbuf{};
        rb.restype = static_cast<int16_t>(code);
        // The new record is already in the deque, so its predecessor is at size - 2: with two
        // records, record 0 is linked to record 1. The first record has no predecessor.
        if (m_records.size() > 1) m_records[m_records.size() - 2].rbnext = &rb;
        return rb;
    }
    // The records and texts are linked by raw pointers. A deque leaves its elements in place when
    // it grows at the end, where a vector would move them and break rbnext and rstring. A Chain
    // may be moved but not copied, as the copy's pointers would still lead into the source.
    std::deque<resbuf> m_records;
    std::deque<std::u16string> m_texts;
};

// (0 . "CIRCLE") (8 . "WALLS") (-4 . ">=") (40 . 2.5)
Chain circleWallsRadius() {
    // The conditions are joined by an implied AND, and the -4 operator applies to the record right
    // after it, so the order of the last two calls matters. About 1 entity in 288 passes (1/6
    // circles, 1/24 on WALLS, 1/2 by radius), some 35 of 10,000.
    Chain c;
    c.text(0, u"CIRCLE");
    c.text(8, u"WALLS");
    c.text(-4, u">=");
    c.real(40, 2.5);
    return c;
}

// (-4 . "<OR") (0 . "LINE") (0 . "ARC") (-4 . "OR>") (-4 . "=") (62 . 1) (8 . "A*")
Chain grouped() {
    Chain c;
    // The "<OR" and "OR>" records must pair up; what follows them is ANDed with the group. About
    // 2.6 percent pass: 1/3 by type, 2/3 * 1/7 by colour and 20/24 by layer, some 265 of 10,000.
    c.text(-4, u"<OR");
    c.text(0, u"LINE");
    c.text(0, u"ARC");
    c.text(-4, u"OR>");
    c.text(-4, u"=");
    c.color(1);
    c.text(8, u"A*");
    return c;
}

// One open document per drawing size, kept for the whole run.
ZvApDocument* documentOf(int64_t n) {
    // The benchmark library may call a benchmark function several times to settle its iteration
    // count, so the drawing is built on first use and looked up afterwards. The key 0 stands for
    // the drawing named by ZV_BENCH_DXF.
    static std::map<int64_t, ZvApDocument*> docs;
    auto it = docs.find(n);
    if (it != docs.end()) return it->second;
    ZvApDocument* doc = n > 0 ? openDrawing(generate(static_cast<size_t>(n))) : nullptr;
    if (n == 0) {
        const char* path = std::getenv("ZV_BENCH_DXF");
        if (path != nullptr) {
            dxf::ReadError error;
            doc = openDrawingFile(path, error);
            if (doc == nullptr) std::fprintf(stderr, "%s\n", error.text().c_str());
        }
    }
    // A null result is stored too, so a file that failed to open is not tried again and its error
    // is printed once.
    docs[n] = doc;
    return doc;
}

void runSelect(benchmark::State& state, int64_t n, const Chain& chain) {
    ZvApDocument* doc = documentOf(n);
    if (doc == nullptr) {
        state.SkipWithError("no drawing (set ZV_BENCH_DXF for File/*)");
        return;
    }
    // zvedSSGet takes no drawing argument and works on the current document, so the switch has to
    // come before the loop and before currentDrawing() below.
    switchDocument(doc);
    int32_t found = 0;
    for (auto _ : state) {
        zv_ss ss{};
        const int r = zvedSSGet(u"_X", nullptr, nullptr, chain.head(), ss);
        // Reset on each pass, so a selection that does not return kZvNormal reports 0 and not the
        // count of the pass before.
        found = 0;
        if (r == kZvNormal) {
            zvedSSLength(ss, &found);
            // Freed inside the timed loop: the measured time covers making, measuring and
            // releasing the set, and sets do not pile up over the iterations.
            zvedSSFree(ss);
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["objects"] = static_cast<double>(currentDrawing()->entities().size());
    state.counters["selected"] = found;
    // Counts the entities of the drawing, not the selected ones, so the rate can be compared with
    // that of the plain pass.
    state.SetItemsProcessed(state.iterations() *
                            static_cast<int64_t>(currentDrawing()->entities().size()));
}

// The lower reference for the selections: it reads the drawing directly, so it needs no switch of
// the current document.
void runPlainPass(benchmark::State& state, int64_t n) {
    ZvApDocument* doc = documentOf(n);
    if (doc == nullptr) {
        state.SkipWithError("no drawing (set ZV_BENCH_DXF for File/*)");
        return;
    }
    const Drawing& d = doc->drawing();
    bool known = false;
    // Looked up once, outside the timing, so that the loop compares ids and not text.
    const StringId circle = d.strings().find(u"CIRCLE", &known);
    for (auto _ : state) {
        size_t count = 0;
        for (ObjectIndex i : d.entities()) count += d.object(i).type == circle;
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(d.entities().size()));
}

void BM_SelectCircleWallsRadius(benchmark::State& state) {
    runSelect(state, state.range(0), circleWallsRadius());
}
void BM_SelectGroupedLineArcColorLayer(benchmark::State& state) {
    runSelect(state, state.range(0), grouped());
}
void BM_PlainTypePass(benchmark::State& state) { runPlainPass(state, state.range(0)); }

// The filter alone: compiled once per selection, run over every entity, no set made.
void BM_ProgramOnlyCircleWallsRadius(benchmark::State& state) {
    ZvApDocument* doc = documentOf(state.range(0));
    const Drawing& d = doc->drawing();
    Chain chain = circleWallsRadius();
    for (auto _ : state) {
        int error = 0;
        // Compiling stays inside the loop because a real selection pays for it once per call as
        // well. Set against BM_SelectCircleWallsRadius at the same size, the difference is the
        // cost of the call and the set around the filter.
        auto program = selection::FilterProgram::compile(chain.head(), d, {}, error);
        std::vector<ObjectIndex> out = program->select(d.entities());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(d.entities().size()));
}

// The filter dialog's live count after a change of the list: the list's chain built, counted
// by the host over model space (or over a pickfirst set of every other object) and released.
// The list: Circle, Layer WALLS, Circle Radius >= 2.5.
CFilter circleWallsRadiusList() {
    CFilter list(kWorkingListName);
    // Builds one item from a catalog row, which supplies the kind and the group code. The row is
    // used as an index unchecked, so FindItemDef must find each pair passed below. The value comes
    // from text, or from real when op is given.
    auto add = [&](int32_t row, const ZvChar* text, const ZvChar* op, double real) {
        CFilterItem item;
        item.m_defIndex = row;
        item.m_kind = FilterItemCatalog[row].kind;
        item.m_value.restype = static_cast<int16_t>(FilterItemCatalog[row].groupCode);
        if (text != nullptr) item.setValueString(text);
        if (op != nullptr) {
            item.m_opCode = kOpCodeOperator;
            item.m_operator = op;
            item.m_value.resval.rreal = real;
        }
        list.InsertItem(item, -1, false);
    };
    add(FindItemDef(0, u"CIRCLE"), u"CIRCLE", nullptr, 0);
    add(FindItemDef(8, u"CIRCLE"), u"WALLS", nullptr, 0);
    add(FindItemDef(40, u"CIRCLE"), nullptr, u">=", 2.5);
    return list;
}

void runLiveCount(benchmark::State& state, bool withPickfirst) {
    ZvApDocument* doc = documentOf(state.range(0));
    switchDocument(doc);
    std::vector<ObjectIndex> first;
    if (withPickfirst) {
        const std::vector<ObjectIndex>& all = currentDrawing()->entities();
        // Takes entities 0, 2, 4 and so on: 5,000 of 10,000.
        for (size_t k = 0; k < all.size(); k += 2) first.push_back(all[k]);
    }
    // Also called with an empty list, which clears any earlier pickfirst set so that the count
    // runs over model space.
    setPickfirst(first);
    const CFilter list = circleWallsRadiusList();
    PassCount count;
    for (auto _ : state) {
        count = countPassingObjects(list);
        benchmark::DoNotOptimize(count);
    }
    // The pickfirst set is host state that outlives this function, so it is emptied for the
    // benchmarks that follow.
    setPickfirst({});
    if (!count.counted) state.SkipWithError("the list was not counted");
    state.counters["passed"] = count.passed;
    state.counters["tested"] = count.tested;
    // Uses the number of objects tested, so the rate stays comparable between model space and the
    // half-sized pickfirst set.
    state.SetItemsProcessed(state.iterations() * count.tested);
}

void BM_LiveCountModelSpace(benchmark::State& state) { runLiveCount(state, false); }
void BM_LiveCountPickfirst(benchmark::State& state) { runLiveCount(state, true); }

// Expands to calls chained onto the object BENCHMARK registers; each Arg becomes state.range(0),
// the entity count.
#define SIZES ->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_PlainTypePass) SIZES;
BENCHMARK(BM_SelectCircleWallsRadius) SIZES;
BENCHMARK(BM_SelectGroupedLineArcColorLayer) SIZES;
BENCHMARK(BM_ProgramOnlyCircleWallsRadius) SIZES;
BENCHMARK(BM_LiveCountModelSpace) SIZES;
BENCHMARK(BM_LiveCountPickfirst) SIZES;

// The size 0 makes documentOf take the drawing from ZV_BENCH_DXF; without one, these three are
// reported as skipped with an error.
void File_PlainTypePass(benchmark::State& state) { runPlainPass(state, 0); }
void File_SelectCircleWallsRadius(benchmark::State& state) {
    runSelect(state, 0, circleWallsRadius());
}
void File_SelectGroupedLineArcColorLayer(benchmark::State& state) {
    runSelect(state, 0, grouped());
}
BENCHMARK(File_PlainTypePass)->Unit(benchmark::kMillisecond);
BENCHMARK(File_SelectCircleWallsRadius)->Unit(benchmark::kMillisecond);
BENCHMARK(File_SelectGroupedLineArcColorLayer)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
