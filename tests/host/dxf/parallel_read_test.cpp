// Reading a text file's entities on several threads: whatever the number of threads and however
// small the stretches they take, a read gives the drawing (every object, group, handle, owner,
// space, entity order, table, dictionary and header variable), the load warnings and the error
// (message and line) that reading on the caller's thread alone gives. Each drawing is read on
// one thread and then in every split below, and the dumps (roundtrip_compare.h) compared line
// for line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "binary_dxf.h"
#include "dxf_test_util.h"

namespace zv::host::dxf {
namespace {

namespace fs = std::filesystem;
using testing::BinaryCodes;
using testing::dumpText;
using testing::firstDifference;
using testing::toBinaryDxf;
using Pairs = std::vector<std::pair<int, std::string>>;

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a read gives: the dump of the drawing, or the error as the user sees it.
std::string outcome(const std::unique_ptr<Drawing>& d, const ReadError& error) {
    if (d) return dumpText(*d);
    return "refused: " + error.text() + (error.atByte ? " (at a byte)" : "") + "\n";
}

bool refused(const std::string& outcome) { return outcome.starts_with("refused: "); }

std::string readWith(std::string_view bytes, const std::string& name, unsigned threads,
                     size_t stretchBytes) {
    ReadOptions options;
    options.threads = threads;
    options.stretchBytes = stretchBytes;
    ReadError error;
    auto d = readDxf(bytes, name, error, options);
    return outcome(d, error);
}

struct Split {
    unsigned threads;
    size_t stretchBytes;
};

// Threads 2, 3 and 8 with stretches of 1, 7, 64 and 4096 bytes and of the reader's own choice;
// one thread per processor with the smallest stretches.
const std::vector<Split>& splits() {
    static const std::vector<Split> all = [] {
        std::vector<Split> s;
        for (unsigned threads : {2u, 3u, 8u})
            for (size_t stretch : {size_t{1}, size_t{7}, size_t{64}, size_t{4096}, size_t{0}})
                s.push_back({threads, stretch});
        s.push_back({0, 1});
        return s;
    }();
    return all;
}

// The next `count` splits after those `turn` gave before: successive calls go through every
// split in turn, for tests of many drawings that read each in a few splits only.
std::vector<Split> nextSplits(size_t& turn, size_t count) {
    std::vector<Split> some;
    for (size_t k = 0; k < count; ++k) some.push_back(splits()[turn++ % splits().size()]);
    return some;
}

// Reads `bytes` on one thread, then in each of `some` splits (all of them by default), and
// expects each split to give the same. Returns what the one thread gave.
std::string expectSameInEverySplit(std::string_view bytes, const std::string& name = "in.dxf",
                                   const std::vector<Split>& some = splits()) {
    const std::string expected = readWith(bytes, name, 1, 0);
    for (const Split& s : some) {
        const std::string difference =
            firstDifference(expected, readWith(bytes, name, s.threads, s.stretchBytes));
        EXPECT_EQ(difference, "") << s.threads << " threads, stretches of at least "
                                  << s.stretchBytes << " bytes";
        if (!difference.empty()) break;  // one split's difference tells it; the rest repeat it
    }
    return expected;
}

// The first line of an outcome, to show what a read gave.
std::string head(const std::string& outcome) { return outcome.substr(0, outcome.find('\n')); }

// --- drawings made here ------------------------------------------------------------------

// How pairs become lines: codes right-aligned in three places as most writers put them ("  0",
// so that a value line "  0" looks like a code line) or as bare numbers; LF, CRLF or both
// mixed; a byte-order mark or not.
struct Style {
    const char* lineEnd = "\n";
    bool mixedLineEnds = false;  // every third line ends in CRLF, the others in LF
    bool bom = false;
    bool rightAligned = true;
};

std::vector<std::string> linesOf(const Pairs& pairs, const Style& style = {}) {
    std::vector<std::string> lines;
    for (const auto& [code, value] : pairs) {
        std::string c = std::to_string(code);
        if (style.rightAligned && c.size() < 3) c.insert(0, 3 - c.size(), ' ');
        lines.push_back(c);
        lines.push_back(value);
    }
    return lines;
}

std::string join(const std::vector<std::string>& lines, const Style& style = {}) {
    std::string out = style.bom ? "\xEF\xBB\xBF" : "";
    for (size_t k = 0; k < lines.size(); ++k)
        out += lines[k] + (style.mixedLineEnds ? (k % 3 == 2 ? "\r\n" : "\n") : style.lineEnd);
    return out;
}

std::string render(const Pairs& pairs, const Style& style = {}) {
    return join(linesOf(pairs, style), style);
}

Pairs section(const std::string& name, const Pairs& body) {
    Pairs out = {{0, "SECTION"}, {2, name}};
    out.insert(out.end(), body.begin(), body.end());
    out.push_back({0, "ENDSEC"});
    return out;
}

// Sections one after the other, then "0 EOF".
Pairs file(std::initializer_list<Pairs> sections) {
    Pairs out;
    for (const Pairs& s : sections) out.insert(out.end(), s.begin(), s.end());
    out.push_back({0, "EOF"});
    return out;
}

std::string hex(uint64_t v) { return testing::hexHandle(v); }

Pairs header(const std::string& version, const std::string& codePage = "ANSI_1252",
             const std::string& handseed = "2000", const Pairs& more = {}) {
    Pairs h = {{9, "$ACADVER"}, {1, version}};
    if (!codePage.empty()) h.insert(h.end(), {{9, "$DWGCODEPAGE"}, {3, codePage}});
    if (!handseed.empty()) h.insert(h.end(), {{9, "$HANDSEED"}, {5, handseed}});
    h.insert(h.end(), {{9, "$EXTMIN"},
                       {10, "-1.5"},
                       {20, "0"},
                       {30, "0"},
                       {9, "$EXTMAX"},
                       {10, "100"},
                       {20, "50.25"},
                       {9, "$CLAYER"},
                       {8, "Walls"}});
    h.insert(h.end(), more.begin(), more.end());
    return section("HEADER", h);
}

// Layers 0 and Walls, a text style, a dimension style (its handle in 105) and, with handles,
// the block records of model space, paper space and the block Door.
Pairs tables(bool handles) {
    auto h = [&](const char* handle) { return handles ? Pairs{{5, handle}} : Pairs{}; };
    Pairs t;
    auto add = [&](std::initializer_list<Pairs> parts) {
        for (const Pairs& p : parts) t.insert(t.end(), p.begin(), p.end());
    };
    add({{{0, "TABLE"}, {2, "LAYER"}},
         h("2"),
         {{70, "2"}},
         {{0, "LAYER"}},
         h("10"),
         {{2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}},
         {{0, "LAYER"}},
         h("11"),
         {{2, "Walls"}, {70, "4"}, {62, "-3"}, {6, "DASHED"}},
         {{0, "ENDTAB"}}});
    add({{{0, "TABLE"}, {2, "STYLE"}},
         h("3"),
         {{0, "STYLE"}},
         h("12"),
         {{2, "Standard"}, {70, "0"}, {40, "0"}, {3, "txt"}},
         {{0, "ENDTAB"}}});
    if (handles) {
        add({{{0, "TABLE"}, {2, "DIMSTYLE"}, {5, "4"}},
             {{0, "DIMSTYLE"}, {105, "13"}, {2, "Standard"}, {340, "12"}},
             {{0, "ENDTAB"}}});
        add({{{0, "TABLE"}, {2, "BLOCK_RECORD"}, {5, "5"}},
             {{0, "BLOCK_RECORD"}, {5, "1F"}, {2, "*Model_Space"}},
             {{0, "BLOCK_RECORD"}, {5, "1E"}, {2, "*Paper_Space"}},
             {{0, "BLOCK_RECORD"}, {5, "1D"}, {2, "Door"}},
             {{0, "ENDTAB"}}});
    }
    return section("TABLES", t);
}

// Makes records: each gets the next handle (none when `handles` is off, or for every
// `skipHandleEvery`-th record).
struct Records {
    bool handles = true;
    uint64_t next = 0x100;
    int skipHandleEvery = 0;
    int made = 0;
    Pairs out;

    void add(const std::string& type, const Pairs& groups) {
        out.push_back({0, type});
        ++made;
        if (handles && !(skipHandleEvery && made % skipHandleEvery == 0))
            out.push_back({5, hex(next++)});
        out.insert(out.end(), groups.begin(), groups.end());
    }
};

// `count` entities of every kind whose records the reader ties together or tells apart, in
// turn: old-style polylines with their vertices and end markers, block references with and
// without attributes (66 = 1, 0 and "1.0"), vertices and end markers of no polyline, values
// that look like records ("0", "  0", "LINE", "ENDSEC", "EOF" as texts, a group 70 of 0 before
// the next code, comments holding "0" inside and between records, a line "  0" among an
// MTEXT's continuation groups), paper space (67 = 1), extended data, material and other
// references, two colours or two layers, points without their Y or Z.
void addEntities(Records& r, int count, const std::string& text = "note") {
    for (int k = 0; k < count; ++k) {
        const std::string x = std::to_string(k) + ".5", y = std::to_string(-k);
        const int m = k / 14;  // grows the sequences as the kinds repeat
        const bool paper = m % 2 == 1;
        const Pairs space = paper ? Pairs{{67, "1"}} : Pairs{};
        auto with = [](Pairs a, const Pairs& b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        switch (k % 14) {
            case 0:
                r.add(k % 28 == 0 ? "LINE" : "LINE ", {{8, "Walls"},
                                                       {62, "1"},
                                                       {10, x},
                                                       {20, y},
                                                       {30, "0"},
                                                       {11, y},
                                                       {21, x},
                                                       {31, "-0"}});
                break;
            case 1:
                r.add("TEXT",
                      {{8, "0"}, {10, x}, {20, y}, {40, "2.5"}, {1, "0"}, {7, "LINE"}, {1, text}});
                break;
            case 2:
                r.add(m % 3 == 2 ? "POLYLINE " : "POLYLINE",
                      with({{8, "Walls"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "0"}},
                           space));
                for (int v = 0; v < m % 5 + (m % 4) * 10; ++v)
                    r.add(
                        "VERTEX",
                        with({{8, "Walls"}, {10, std::to_string(v)}, {20, x}, {30, "0"}, {70, "0"}},
                             space));
                r.add("SEQEND", with({{8, "Walls"}}, space));
                break;
            case 3:
                r.add("INSERT", with({{8, "0"}, {66, "1"}, {2, "Door"}, {10, x}, {20, y}}, space));
                for (int a = 0; a < m % 4 + 1; ++a)
                    r.add("ATTRIB", with({{8, "0"},
                                          {10, x},
                                          {20, y},
                                          {40, "1"},
                                          {1, a % 2 ? "SEQEND" : "0"},
                                          {2, "TAG"},
                                          {70, "0"}},
                                         space));
                r.add("SEQEND", with({{8, "0"}}, space));
                break;
            case 4:
                r.add("MTEXT", {{8, "0"},
                                {10, x},
                                {20, y},
                                {40, "1"},
                                {3, "  0"},
                                {3, "LINE"},
                                {3, "0"},
                                {3, "ENDSEC"},
                                {3, "  0"},
                                {3, "EOF"},
                                {1, text}});
                break;
            case 5:
                r.add("LWPOLYLINE", {{8, "0"},
                                     {90, "3"},
                                     {70, "0"},
                                     {999, "0"},
                                     {10, "1"},
                                     {20, "2"},
                                     {10, "3"},
                                     {20, "4"},
                                     {10, x},
                                     {20, "  0"}});
                break;
            case 6:
                r.add("ARC", {{67, "1"},
                              {8, "Walls"},
                              {10, x},
                              {20, y},
                              {40, "3"},
                              {50, "0"},
                              {51, "90"},
                              {999, "  0"}});
                break;
            case 7:
                r.add("CIRCLE", {{330, "1F"},
                                 {8, "0"},
                                 {10, x},
                                 {20, y},
                                 {40, "1"},
                                 {347, "F2"},
                                 {1001, "ZVTEST"},
                                 {1000, "0"},
                                 {1002, "{"},
                                 {1070, "0"},
                                 {1000, "  0"},
                                 {1002, "}"},
                                 {1005, "1F"},
                                 {1040, "0.5"}});
                break;
            case 8:
                r.add("DIMENSION", {{8, "0"},
                                    {2, "*D1"},
                                    {3, "Standard"},
                                    {10, x},
                                    {20, y},
                                    {340, "12"},
                                    {70, "0"},
                                    {1, "  0"}});
                // Comments between records, holding what looks like a code.
                r.out.insert(r.out.end(), {{999, "0"}, {999, "  0"}, {999, "ENDSEC"}});
                break;
            case 9:
                r.add("POINT", {{8, "0"}, {8, "Walls"}, {10, x}, {62, "5"}, {62, "6"}});
                break;
            case 10:
                // No attributes follow it: the ATTRIB and SEQEND are entities of their own.
                r.add("INSERT", {{8, "0"}, {66, "0"}, {2, "Door"}, {10, x}, {20, y}});
                r.add("ATTRIB", {{8, "0"}, {1, "alone"}, {2, "TAG"}});
                r.add("SEQEND", {{8, "0"}});
                break;
            case 11:
                r.add("INSERT", {{8, "0"}, {66, "1.0"}, {2, "Door"}, {10, x}, {20, y}});
                r.add("ATTRIB", {{8, "0"}, {1, "after 1.0"}, {2, "TAG"}});
                r.add("SEQEND", {{8, "0"}});
                break;
            case 12:
                r.add("VERTEX", {{8, "0"}, {10, x}, {20, y}});
                r.add("SEQEND", {{8, "0"}});
                break;
            default:
                r.add("SOLID",
                      with({{10, x}, {20, y}, {11, "1"}, {21, "2"}, {31, "3"}, {62, "256"}},
                           paper ? Pairs{{67, "1"}} : Pairs{{67, "0"}}));
                break;
        }
    }
}

Pairs entities(int count, bool handles = true, const std::string& text = "note",
               int skipHandleEvery = 0) {
    Records r;
    r.handles = handles;
    r.skipHandleEvery = skipHandleEvery;
    addEntities(r, count, text);
    return section("ENTITIES", r.out);
}

Pairs longPolyline(int vertices) {
    Records r;
    r.next = 0x10000;
    r.add("POLYLINE", {{8, "0"}, {66, "1"}, {70, "0"}});
    for (int v = 0; v < vertices; ++v)
        r.add("VERTEX", {{8, "0"}, {10, std::to_string(v)}, {20, std::to_string(v % 7)}});
    r.add("SEQEND", {{8, "0"}});
    r.add("LINE", {{8, "0"}, {10, "1"}, {20, "2"}});
    return section("ENTITIES", r.out);
}

// Model space, paper space and the block Door, whose entities include a polyline with its
// vertices and a reference with attributes.
Pairs blocks(bool handles) {
    Records r;
    r.handles = handles;
    r.next = 0x20;
    for (const char* name : {"*Model_Space", "*Paper_Space", "Door"}) {
        r.add("BLOCK", {{8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}});
        if (std::string(name) == "Door") {
            r.add("LINE", {{8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "2"}});
            r.add("ATTDEF", {{8, "0"}, {1, "0"}, {2, "TAG"}, {3, "  0"}});
            r.add("POLYLINE", {{8, "0"}, {66, "1"}, {70, "1"}});
            r.add("VERTEX", {{8, "0"}, {10, "0"}, {20, "0"}});
            r.add("SEQEND", {{8, "0"}});
        }
        r.add("ENDBLK", {{8, "0"}});
    }
    return section("BLOCKS", r.out);
}

// The named-object dictionary, a material dictionary with three materials, then `count`
// records that hold values looking like records.
Pairs objects(int count, const Pairs& extra = {}) {
    Pairs o = {{0, "DICTIONARY"},    {5, "C"},          {3, "ACAD_GROUP"}, {350, "D"},
               {3, "ACAD_MATERIAL"}, {350, "E"},        {0, "DICTIONARY"}, {5, "D"},
               {330, "C"},           {0, "DICTIONARY"}, {5, "E"},          {330, "C"},
               {3, "ByBlock"},       {350, "F0"},       {3, "Global"},     {350, "F1"},
               {3, "Steel"},         {350, "F2"}};
    for (const char* m : {"F0", "F1", "F2"})
        o.insert(o.end(), {{0, "MATERIAL"}, {5, m}, {330, "E"}, {1, std::string("M") + m}});
    Records r;
    r.next = 0x5000;
    for (int k = 0; k < count; ++k)
        r.add(k % 3 ? "XRECORD" : "LAYOUT", {{330, "C"},
                                             {280, "1"},
                                             {1, "0"},
                                             {70, "0"},
                                             {10, std::to_string(k)},
                                             {20, "0"},
                                             {30, "0"},
                                             {3, "  0"},
                                             {999, "0"}});
    o.insert(o.end(), r.out.begin(), r.out.end());
    o.insert(o.end(), extra.begin(), extra.end());
    return section("OBJECTS", o);
}

// A drawing of the 2018 format with every section: tables, blocks, `count` entities and
// `objectCount` objects.
Pairs fullDrawing(int count, int objectCount = 60, const std::string& version = "AC1032") {
    return file({header(version), section("CLASSES", {{0, "CLASS"}, {1, "ZVCLASS"}}), tables(true),
                 blocks(true), entities(count), objects(objectCount)});
}

// A drawing whose entities `at` put a name where a reference belongs ("name@entity K");
// `blocksName` and `objectsName` put one in a block's entity or in an object as well, and
// `headerName` one in a header variable.
std::string namesForReferences(const std::set<int>& at, bool blocksName = false,
                               bool objectsName = false, bool headerName = false) {
    Records r;
    for (int k = 0; k < 40; ++k) {
        r.add("LINE", {{8, "0"}, {10, std::to_string(k)}, {20, "0"}, {11, "1"}, {21, "1"}});
        r.add("DIMENSION", {{8, "0"},
                            {2, "*D"},
                            {340, at.count(k) ? "name@entity " + std::to_string(k) : "12"},
                            {70, "0"}});
    }
    Pairs blockPart = blocks(true);
    if (blocksName)
        blockPart.insert(blockPart.end() - 1, {{0, "BLOCK"},
                                               {5, "90"},
                                               {2, "B"},
                                               {0, "TEXT"},
                                               {5, "91"},
                                               {340, "name@block"},
                                               {0, "ENDBLK"},
                                               {5, "92"}});
    return render(
        file({header("AC1015", "ANSI_1252", "2000",
                     headerName ? Pairs{{9, "$ZVSTYLE"}, {340, "name@header"}} : Pairs{}),
              tables(true), blockPart, section("ENTITIES", r.out),
              objects(30, objectsName ? Pairs{{0, "XRECORD"}, {5, "6000"}, {340, "name@objects"}}
                                      : Pairs{})}));
}

// A drawing of 60 entities, lines and polylines of one vertex, whose handles `handleOf` gives
// ("" for none).
std::string handles(const std::function<std::string(int)>& handleOf,
                    const std::string& handseed = "2000", const Pairs& extraObjects = {}) {
    Pairs e;
    for (int k = 0; k < 60; ++k) {
        e.push_back({0, k % 2 ? "LINE" : "POLYLINE"});
        const std::string h = handleOf(k);
        if (!h.empty()) e.push_back({5, h});
        e.insert(e.end(), {{8, "0"}, {10, std::to_string(k)}, {20, "1"}});
        if (k % 2 == 0)
            e.insert(e.end(), {{0, "VERTEX"}, {8, "0"}, {10, "0"}, {20, "0"}, {0, "SEQEND"}});
    }
    return render(file({header("AC1015", "ANSI_1252", handseed), tables(true),
                        section("ENTITIES", e), objects(20, extraObjects)}));
}

struct DrawingCase {
    std::string name;
    std::function<std::string()> text;  // made when the case runs
    std::string shows;  // a part of what the one-thread read gives (the case is what it says)
};

void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.name; }

const std::string kCyrillic =
    "\xD1\xF2\xE5\xED\xFB \xB9"
    "1";  // "Стены №1" in code page 1251

std::vector<DrawingCase> drawingCases() {
    return {
        {"Every2018Section", [] { return render(fullDrawing(120)); }, "\"Steel\"="},
        {"Crlf", [] { return render(fullDrawing(60), {.lineEnd = "\r\n"}); }, "entities: "},
        {"ByteOrderMark", [] { return render(fullDrawing(60), {.bom = true}); }, "entities: "},
        {"ByteOrderMarkAndCrlf",
         [] { return render(fullDrawing(60), {.lineEnd = "\r\n", .bom = true}); }, "entities: "},
        {"MixedLineEnds", [] { return render(fullDrawing(60), {.mixedLineEnds = true}); },
         "entities: "},
        {"CodesNotAligned", [] { return render(fullDrawing(60), {.rightAligned = false}); },
         "entities: "},
        {"ManyEntities", [] { return render(fullDrawing(300, 10)); }, "entities: "},
        {"Format2000", [] { return render(fullDrawing(80, 20, "AC1015")); }, "header \"AC1015\""},
        // One polyline of 600 vertices: most cuts of the section fall inside its sequence.
        {"LongPolyline",
         [] {
             return render(file({header("AC1015"), entities(3), longPolyline(600), objects(3)}));
         },
         "entities: "},
        // Objects without handles among others: they get handles from $HANDSEED on.
        {"SomeRecordsWithoutHandles",
         [] {
             return render(
                 file({header("AC1015"), tables(true), entities(90, true, "x", 4), objects(5)}));
         },
         "handles from the file: yes"},
        {"Format1992WithoutHandles",
         [] {
             return render(file({header("AC1009", "ANSI_1252", ""), tables(false), blocks(false),
                                 entities(90, false, "caf\xE9")}));
         },
         "handles from the file: no"},
        {"CodePage1251",
         [] {
             return render(file(
                 {header("AC1015", "ANSI_1251"), tables(true), entities(60, true, kCyrillic)}));
         },
         "\xD0\xA1\xD1\x82\xD0\xB5\xD0\xBD\xD1\x8B \xE2\x84\x96"
         "1"},
        {"CodePage932",
         [] {
             return render(file({header("AC1015", "ANSI_932"), tables(true),
                                 entities(60, true, "\x83\x5C\x83\x74\x83\x67 \\U+00C4")}));
         },
         "\xC3\x84"},
        {"UnknownCodePage",
         [] {
             return render(file({header("AC1015", "ANSI_9999"), entities(40, true, "caf\xE9")}));
         },
         "is not known"},
        {"Utf8Texts",
         [] {
             return render(
                 file({header("AC1032"), tables(true),
                       entities(60, true, "\xCE\xA9 \xE2\x84\x96 \xFF\xFE bad \\U+0416")}));
         },
         "\xD0\x96"},
        // A later header changes the code page: the second ENTITIES section's texts are read
        // in the new one, the first's in the old one.
        {"TwoEntitiesSectionsAroundACodePageChange",
         [] {
             return render(file({header("AC1015", "ANSI_1252"), entities(40, true, "caf\xE9"),
                                 section("HEADER", {{9, "$DWGCODEPAGE"}, {3, "ANSI_1251"}}),
                                 entities(40, true, kCyrillic)}));
         },
         "caf\xC3\xA9"},
        // A polyline's vertices continue in no later section.
        {"PolylineOpenAtTheEndOfTheSection",
         [] {
             return render(file(
                 {header("AC1015"),
                  section(
                      "ENTITIES",
                      {{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {0, "VERTEX"}, {8, "0"}, {10, "1"}}),
                  section("ENTITIES", {{0, "VERTEX"}, {8, "0"}, {10, "2"}, {0, "SEQEND"}})}));
         },
         "entities: "},
        {"SectionsInAnotherOrder",
         [] {
             return render(
                 file({entities(60), objects(10), blocks(true), tables(true), header("AC1015")}));
         },
         "entities: "},
        {"HeaderVariablesAfterTheHeadersEndsec",
         [] {
             return render(file(
                 {header("AC1015"), {{9, "$LUNITS"}, {70, "4"}, {0, "ENDSEC"}}, entities(40)}));
         },
         "header variables after the header's ENDSEC"},
        {"EntitiesSectionEmpty",
         [] {
             return render(
                 file({header("AC1015"), tables(true), section("ENTITIES", {}), objects(10)}));
         },
         "entities:\n"},
        {"EntitiesSectionOnlyComments",
         [] {
             return render(file({header("AC1015"),
                                 section("ENTITIES", {{999, "0"}, {999, "ENDSEC"}}), objects(10)}));
         },
         "entities:\n"},
        {"NoEntitiesSection",
         [] {
             return render(file({header("AC1015"), tables(true), objects(10)}));
         },
         "entities:\n"},
        {"OneEntity",
         [] {
             return render(
                 file({header("AC1015"), tables(true),
                       section("ENTITIES",
                               {{0, "LINE"}, {5, "100"}, {8, "Walls"}, {10, "1"}, {20, "2"}}),
                       objects(200)}));
         },
         "entities: "},
        {"OneEntityThatIsAllTheSection",
         [] {
             return render(
                 file({header("AC1015"),
                       section("ENTITIES", {{0, "TEXT"}, {8, "0"}, {1, std::string(20000, 'x')}}),
                       objects(10)}));
         },
         "entities: "},
        {"EntitiesFollowedByManyObjects",
         [] {
             return render(file({header("AC1032"), tables(true), entities(30), objects(400)}));
         },
         "named objects "},
        // A name where a reference belongs: the first one of the file is reported, wherever it
        // is and whatever stretch holds it.
        {"NameForReferenceInTheFirstEntity",
         [] {
             return namesForReferences({0, 20, 39});
         },
         "holds \"name@entity 0\""},
        {"NameForReferenceInTheMiddle",
         [] {
             return namesForReferences({20, 21, 39});
         },
         "holds \"name@entity 20\""},
        {"NameForReferenceInTheLastEntity", [] { return namesForReferences({39}); },
         "holds \"name@entity 39\""},
        {"NameForReferenceInEveryEntity",
         [] {
             std::set<int> all;
             for (int k = 0; k < 40; ++k) all.insert(k);
             return namesForReferences(all);
         },
         "holds \"name@entity 0\""},
        {"NameForReferenceInABlockBefore",
         [] {
             return namesForReferences({3, 30}, true);
         },
         "holds \"name@block\""},
        {"NameForReferenceInTheHeaderBefore",
         [] {
             return namesForReferences({3, 30}, false, false, true);
         },
         "holds \"name@header\""},
        {"NameForReferenceInAnObjectAfter",
         [] {
             return namesForReferences({25, 26}, false, true);
         },
         "holds \"name@entity 25\""},
        {"NameForReferenceOnlyInAnObject", [] { return namesForReferences({}, false, true); },
         "holds \"name@objects\""},
        // A handle used twice: the later object gets a new handle, with a warning.
        {"HandleTwiceAcrossTheEntities",
         [] { return handles([](int k) { return hex(k == 57 ? 0x300 + 2 : 0x300 + k); }); },
         "used twice"},
        {"HandleThreeTimes",
         [] {
             return handles([](int k) {
                 return k == 5 || k == 30 || k == 55 ? std::string("AAA") : hex(0x300 + k);
             });
         },
         "used twice"},
        {"HandleOfATableRecord",
         [] { return handles([](int k) { return k == 20 ? std::string("11") : hex(0x300 + k); }); },
         "used twice"},
        {"HandleOfAnEntityInAnObject",
         [] {
             return handles([](int k) { return hex(0x300 + k); }, "2000",
                            {{0, "XRECORD"}, {5, "301"}, {1, "later"}});
         },
         "used twice"},
        // Handles missing, some used twice and a seed below the largest: the new handles
        // start past the largest handle of the file.
        {"HandlesMissingAndTwiceWithALowSeed",
         [] {
             return handles([](int k) { return k % 3 == 0 ? std::string() : hex(0x300 + k % 20); },
                            "10");
         },
         "used twice"},
    };
}

class ParallelMadeDrawings : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(ParallelMadeDrawings, ReadTheSameInEverySplit) {
    const DrawingCase& c = GetParam();
    const std::string expected = expectSameInEverySplit(c.text());
    EXPECT_NE(expected.find(c.shows), std::string::npos) << head(expected);
}

INSTANTIATE_TEST_SUITE_P(Drawings, ParallelMadeDrawings, ::testing::ValuesIn(drawingCases()),
                         [](const auto& info) { return info.param.name; });

// The drawings of the repository: the samples and every test drawing, whether they read or not.
std::vector<std::string> repositoryDrawings() {
    std::vector<std::string> files;
    for (const std::string& dir :
         {std::string(ZV_SAMPLES_DIR), std::string(ZV_TEST_DATA_DIR) + "/dxf",
          std::string(ZV_TEST_DATA_DIR) + "/batch",
          std::string(ZV_TEST_DATA_DIR) + "/../e2e/data"}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".dxf" || ext == ".dwg" || ext == ".txt"))
                files.push_back(fs::canonical(entry.path()).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class ParallelRepositoryDrawings : public ::testing::TestWithParam<std::string> {};

// Each in half the splits: threads 2 and 8 for one half of the drawings, 3 and 0 (one per
// processor) for the other.
TEST_P(ParallelRepositoryDrawings, ReadTheSameInHalfTheSplits) {
    const auto files = repositoryDrawings();
    const bool odd = (std::find(files.begin(), files.end(), GetParam()) - files.begin()) % 2;
    std::vector<Split> half;
    for (const Split& s : splits())
        if ((s.threads == 2 || s.threads == 8) != odd) half.push_back(s);
    expectSameInEverySplit(readBytes(GetParam()), GetParam(), half);
}

INSTANTIATE_TEST_SUITE_P(Files, ParallelRepositoryDrawings,
                         ::testing::ValuesIn(repositoryDrawings()), [](const auto& info) {
                             std::string name =
                                 fs::path(info.param).parent_path().filename().string() + "_" +
                                 fs::path(info.param).filename().string();
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Drawings of Debian's parts library (the list the comparison with ezdxf uses), where it is
// installed. Each drawing is read in one of the splits, the next drawing in the next one, so
// that every split reads some eight of them.
TEST(ParallelPartsLibrary, ReadTheSameInTheSplitsInTurn) {
    std::ifstream list(ZV_PARTS_LIBRARY_LIST);
    ASSERT_TRUE(list) << ZV_PARTS_LIBRARY_LIST;
    if (!fs::is_directory(ZV_PARTS_LIBRARY))
        GTEST_SKIP() << ZV_PARTS_LIBRARY << " is not installed";
    std::string line;
    size_t files = 0, read = 0, turn = 0;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::string path = std::string(ZV_PARTS_LIBRARY) + "/" + line;
        SCOPED_TRACE(path);
        const std::string bytes = readBytes(path);
        ASSERT_FALSE(bytes.empty());
        ++files;
        if (!refused(expectSameInEverySplit(bytes, path, nextSplits(turn, 1)))) ++read;
        if (HasFailure()) break;
    }
    EXPECT_GT(read, files / 2) << "most drawings of the list should read";
}

// --- errors ---------------------------------------------------------------------------------

// A drawing for the errors: tables, entities of every kind, a few objects; and the line of each
// record of its ENTITIES section, of the section's ENDSEC and of a few records of the
// sections before and after (the "  0" line that begins it).
struct ErrorDrawing {
    std::vector<std::string> lines;
    std::vector<size_t> entityStarts;  // the ENTITIES section's records, then its ENDSEC
    std::vector<size_t> otherStarts;   // records of TABLES and OBJECTS
};

ErrorDrawing errorDrawing() {
    ErrorDrawing d;
    const Pairs pairs = file({header("AC1015"), tables(true), entities(30), objects(4)});
    d.lines = linesOf(pairs);
    std::string sectionName;
    for (size_t i = 0; i + 1 < pairs.size(); ++i) {
        if (pairs[i].first == 2 && i > 0 && pairs[i - 1].second == "SECTION")
            sectionName = pairs[i].second;
        if (pairs[i].first != 0 || pairs[i].second == "SECTION") continue;
        if (sectionName == "ENTITIES")
            d.entityStarts.push_back(2 * i);
        else if ((sectionName == "TABLES" || sectionName == "OBJECTS") && i % 5 == 0)
            d.otherStarts.push_back(2 * i);
        if (pairs[i].second == "ENDSEC") sectionName.clear();
    }
    return d;
}

// The text of a drawing's lines in a style, with where each line begins.
struct LaidOut {
    Style style;
    std::string text;
    std::vector<size_t> starts;  // and the text's end

    LaidOut(const std::vector<std::string>& lines, const Style& s) : style(s) {
        text = join(lines, s);
        size_t at = s.bom ? 3 : 0;
        for (size_t k = 0; k < lines.size(); ++k) {
            starts.push_back(at);
            at = text.find('\n', at) + 1;
        }
        starts.push_back(text.size());
    }
    // Pairs written in the style, for inside the text (no byte-order mark).
    std::string render(const Pairs& pairs) const {
        Style inside = style;
        inside.bom = false;
        return zv::host::dxf::render(pairs, inside);
    }
    // The text with [line `from`, line `to`) in place of `with`.
    std::string replaced(size_t from, size_t to, const std::string& with) const {
        return text.substr(0, starts[from]) + with + text.substr(starts[to]);
    }
};

// One fault made at the record that begins on line `at`: a text of the drawing with it.
struct Fault {
    const char* name;
    const char* message;  // a part of the message when the fault is made in an entity
    std::function<std::string(const LaidOut& d, size_t at)> make;
};

// Puts `pairs` after the record's type.
Fault inserted(const char* name, const char* message, Pairs pairs) {
    return {name, message, [pairs](const LaidOut& d, size_t at) {
                return d.replaced(at + 2, at + 2, d.render(pairs));
            }};
}

// Puts `pairs` before the record.
Fault before(const char* name, const char* message, Pairs pairs) {
    return {name, message,
            [pairs](const LaidOut& d, size_t at) { return d.replaced(at, at, d.render(pairs)); }};
}

// Puts `line` in place of the record's first group code.
Fault codeLine(const char* name, const char* message, std::string line) {
    return {name, message, [line](const LaidOut& d, size_t at) {
                return d.replaced(at + 2, at + 3, join({line}, {.lineEnd = d.style.lineEnd}));
            }};
}

// Ends the file `keep` lines into the record, and `cutChars` characters into the next line.
Fault cut(const char* name, const char* message, size_t keep, size_t cutChars = 0) {
    return {name, message, [keep, cutChars](const LaidOut& d, size_t at) {
                return d.text.substr(0, d.starts[at + keep] + cutChars);
            }};
}

std::vector<Fault> faults() {
    return {
        codeLine("CodeNotANumber", "a group code (a number) was expected, found \"1O\"", "1O"),
        codeLine("CodeOutOfRange", "group code 1072 is out of range", "1072"),
        codeLine("CodeNegative", "group code -1 is out of range", " -1"),
        codeLine("CodeEmpty", "a group code (a number) was expected", ""),
        inserted("RealNotANumber", "group 10 needs a real number, found \"1.2.3\"",
                 {{10, "1.2.3"}}),
        inserted("IntegerNotANumber", "group 62 needs a 16-bit integer, found \"red\"",
                 {{62, "red"}}),
        inserted("Integer16OutOfRange", "\"40000\" (out of range)", {{70, "40000"}}),
        inserted("Integer32OutOfRange", "\"4294967296\" (out of range)", {{90, "4294967296"}}),
        inserted("Integer64OutOfRange", "group 160 needs", {{160, "99999999999999999999"}}),
        inserted("IntegerWithAFraction", "group 62 needs a 16-bit integer, found \"1.5\"",
                 {{62, "1.5"}}),
        inserted("HandleNotHex", "group 5 needs a hexadecimal handle, found \"G7\"", {{5, "G7"}}),
        inserted("PaperSpaceFlagNotANumber", "group 67 needs a 16-bit integer", {{67, "paper"}}),
        inserted("FollowFlagNotANumber", "group 66 needs a 16-bit integer", {{66, "yes"}}),
        before("SectionInside", "section ENTITIES has no ENDSEC", {{0, "SECTION"}}),
        before("EofInside", "section ENTITIES has no ENDSEC", {{0, "EOF"}}),
        before("EndsecInside", "\"0 SECTION\" or \"0 EOF\" was expected, found \"0 ",
               {{0, "ENDSEC"}}),
        cut("EndsBeforeTheRecord", "the file ends inside section ENTITIES", 0),
        cut("EndsInsideTheRecord", "the file ends inside section ENTITIES (no ENDSEC and no EOF)",
            4),
        cut("EndsAfterACode", "its value line is missing", 3),
        cut("EndsInsideAValueLine", "the file ends inside section ENTITIES", 3, 2),
        cut("EndsInsideACodeLine", "its value line is missing", 2, 3),
    };
}

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class ParallelErrors : public ::testing::TestWithParam<Fault> {};

// The fault in each record of the ENTITIES section in turn (and at its ENDSEC and in records of
// the sections around it): the same error, message and line, in one split, the next place in
// the next one (so that each split meets the fault at a few places). Every other place has
// CRLF line ends and a byte-order mark; every third one a second fault later (a group code
// that is no number in the last entity), and the first fault is the one reported.
TEST_P(ParallelErrors, AreTheSameWhereverTheFaultIs) {
    const Fault& f = GetParam();
    const ErrorDrawing d = errorDrawing();
    ASSERT_GT(d.entityStarts.size(), 50u);
    ASSERT_GT(d.otherStarts.size(), 2u);
    const size_t last = d.entityStarts[d.entityStarts.size() - 2];
    std::vector<std::string> twoFaults = d.lines;
    twoFaults[last + 2] = "2O";
    const Style crlf{.lineEnd = "\r\n", .bom = true};
    const LaidOut texts[2][2] = {{LaidOut(d.lines, {}), LaidOut(d.lines, crlf)},
                                 {LaidOut(twoFaults, {}), LaidOut(twoFaults, crlf)}};
    std::vector<size_t> places = d.entityStarts;
    places.insert(places.end(), d.otherStarts.begin(), d.otherStarts.end());
    size_t turn = 0;
    for (size_t p = 0; p < places.size(); ++p) {
        const size_t at = places[p];
        const bool second = p % 3 == 2 && at < last;
        SCOPED_TRACE("at line " + std::to_string(at + 1) + (p % 2 ? ", CRLF" : "") +
                     (second ? ", a second fault later" : ""));
        const std::string expected =
            expectSameInEverySplit(f.make(texts[second][p % 2], at), "in.dxf", nextSplits(turn, 1));
        // In an entity, the fault is the one reported (elsewhere it may be no fault: a
        // dimension style's handle is in 105, its 5 a reference).
        if (at >= d.entityStarts.front() && at < d.entityStarts.back()) {
            EXPECT_NE(expected.find(f.message), std::string::npos) << head(expected);
            EXPECT_TRUE(refused(expected)) << "a faulty drawing was read";
        }
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ParallelErrors, ::testing::ValuesIn(faults()),
                         [](const auto& info) { return std::string(info.param.name); });

// Sound entities, then faults after them: no ENDSEC before the next section or EOF, no
// "0 EOF", an error in an object; and one in a table before them.
TEST(ParallelErrorsAroundTheEntities, AreTheSameInEverySplit) {
    const Pairs e = entities(60);
    const Pairs body(e.begin(), e.end() - 1);  // without its ENDSEC
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {render(file({header("AC1015"), body, objects(5)})), "section ENTITIES has no ENDSEC"},
        {render(file({header("AC1015"), body})), "section ENTITIES has no ENDSEC"},
        {render(Pairs(body.begin(), body.end())), "the file ends inside section ENTITIES"},
        {render(header("AC1015")) + render(e), "the file ends without \"0 EOF\""},
        {render(file({header("AC1015"), section("ENTITIES", {{999, "0"}, {8, "0"}}), e})),
         "an entity (group 0) was expected, found group 8"},
        {render(file({header("AC1015"), e, objects(5, {{0, "XRECORD"}, {70, "x"}})})),
         "group 70 needs a 16-bit integer"},
        {render(
             file({header("AC1015"),
                   section("TABLES", {{0, "TABLE"}, {2, "LAYER"}, {0, "LAYER"}, {62, "z"}}), e})),
         "group 62 needs a 16-bit integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string expected = expectSameInEverySplit(c.text);
        EXPECT_TRUE(refused(expected)) << head(expected);
        EXPECT_NE(expected.find(c.message), std::string::npos) << head(expected);
    }
}

// --- files and binary drawings -------------------------------------------------------------

// A file on disk of more than the stretch the file reader takes at a time, read on several
// threads: the same as the drawing read from memory on one thread; likewise a file that is
// refused near its end.
TEST(ParallelFiles, ReadOnSeveralThreadsGiveWhatMemoryGivesOnOne) {
    // Entities of every kind around texts of 8 KB, 1.2 MB of them.
    Records r;
    addEntities(r, 150);
    for (int k = 0; k < 150; ++k)
        r.add("TEXT", {{8, "0"}, {1, std::string(8000, static_cast<char>('a' + k % 26))}});
    addEntities(r, 150);
    const Pairs pairs = file(
        {header("AC1032"), tables(true), blocks(true), section("ENTITIES", r.out), objects(10)});
    const std::string good = render(pairs);
    ASSERT_GT(good.size(), 1u << 20);
    std::vector<std::string> lines = linesOf(pairs);
    const auto entitiesAt = std::find(lines.begin(), lines.end(), "ENTITIES");
    const auto endAt = std::find(entitiesAt, lines.end(), "ENDSEC");
    *(endAt - 41) = "1O";  // a code line of the last entities
    const std::string bad = join(lines);
    const std::string path =
        (fs::temp_directory_path() / ("zv_parallel_read_" + std::to_string(::getpid()) + ".dxf"))
            .string();
    for (const std::string* bytes : {&good, &bad}) {
        std::ofstream(path, std::ios::binary) << *bytes;
        const std::string expected = readWith(*bytes, path, 1, 0);
        for (const Split& s : {Split{4, 64}, Split{3, 4096}, Split{0, 0}}) {
            ReadOptions options;
            options.threads = s.threads;
            options.stretchBytes = s.stretchBytes;
            ReadError error;
            auto d = readDxfFile(path, error, options);
            EXPECT_EQ(firstDifference(expected, outcome(d, error)), "")
                << s.threads << " threads, stretches of at least " << s.stretchBytes << " bytes";
        }
        EXPECT_EQ(refused(expected), bytes == &bad) << head(expected);
    }
    ::unlink(path.c_str());
}

// Binary drawings (which may be read on one thread) read the same in every split, and so do
// binary drawings cut short.
TEST(ParallelBinaryDrawings, ReadTheSameInEverySplit) {
    const std::string whole = toBinaryDxf(render(fullDrawing(150)), BinaryCodes::kTwoBytes);
    const std::vector<std::string> texts = {
        whole,
        toBinaryDxf(readBytes(std::string(ZV_SAMPLES_DIR) + "/sample_r12.dxf"),
                    BinaryCodes::kOneByte),
        toBinaryDxf(readBytes(std::string(ZV_SAMPLES_DIR) + "/sample_2018.dxf"),
                    BinaryCodes::kTwoBytes),
        whole.substr(0, whole.size() / 2),
        whole.substr(0, whole.size() - 7),
    };
    for (size_t k = 0; k < texts.size(); ++k) {
        SCOPED_TRACE("binary drawing " + std::to_string(k));
        EXPECT_EQ(refused(expectSameInEverySplit(texts[k])), k >= 3);
    }
}

}  // namespace
}  // namespace zv::host::dxf
