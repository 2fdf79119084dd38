// The host's selection ("_X") on arbitrary filter chains against a fixed drawing, compared
// with the plain evaluator of selection_reference.h: the same ERRNO, and for an accepted chain
// the same objects in the same order. The compiled program's own per-object test must agree
// too. The chain's records come from the input: operators (well and badly formed), groupings,
// texts, reals, points, integers, colours, transparencies, entity names, extended data and
// codes the selection cannot test; runs of one grouping operator nest the chain hundreds deep.
#include <cmath>
#include <deque>
#include <limits>

#include "fixture.h"
#include "fuzz_support.h"
#include "host/api.h"
#include "host/host.h"
#include "host/selection/filter_program.h"
#include "host/selection_api.h"
#include "host/session.h"
#include "selection_reference.h"

namespace {

using zv::host::Drawing;
using zv::host::ObjectIndex;

// Turns an entity name, a pair of drawing serial and object number, into an index. Numbers start
// at 1 and indices at 0, so {serial, 1} gives index 0 and {serial, objectCount} gives the last
// object. The serial is checked first, as a number means nothing in another drawing, and number 0
// is rejected before the subtraction could turn it into -1. The reference, the compiled program
// and the reading of the host's result share this one mapping.
ObjectIndex resolveName(const Drawing& d, const int64_t name[2]) {
    if (name[0] != static_cast<int64_t>(d.serial())) return zv::host::kNoObject;
    if (name[1] < 1 || static_cast<uint64_t>(name[1]) > d.objectCount()) return zv::host::kNoObject;
    return static_cast<ObjectIndex>(name[1] - 1);
}

// Entries are chosen by a byte of the input modulo the table's size, here and in the tables below,
// so adding or removing one changes the chain that a stored input builds.
const char16_t* const kPatterns[] = {
    u"*",      u"WALLS",  u"A*",         u"*TEXT", u"CIRCLE,LINE", u"~0",       u"X|*",
    u"`X|W*",  u"[A-C]*", u"#*",         u"MYAPP", u"*APP",        u"",         u"BYLAYER",
    u"DASHED", u"Room*",  u"~*POLYLINE", u"?",     u"10?",         u"STANDARD", u"notes",
    u"ISO-25", u"DOOR",   u"0",          u"@*",    u"*.*",         u"hall",     u"ByLayer"};
const char16_t* const kRelational[] = {u"=", u"!=", u"<", u"<=", u">", u">=", u"*"};
const char16_t* const kBadOperators[] = {u"==",   u"",   u"<>", u"=<",  u"= ",      u"AND",
                                         u"<OR>", u"=,", u",",  u"=,<", u"=,=,=,=", u"=,x,="};
const char16_t* const kGroupings[] = {u"<AND", u"AND>", u"<OR",  u"OR>",  u"<XOR",
                                      u"XOR>", u"<NOT", u"NOT>", u"<and", u"or>"};
// Besides plain values this holds the edges of a comparison: neighbours a hair from 0 and from 1,
// negative zero, infinity, and NaN, which is not even equal to itself.
const double kReals[] = {0,
                         1,
                         1.5,
                         2,
                         2.5,
                         3,
                         5,
                         10,
                         0.5,
                         1e-11,
                         1 + 1e-11,
                         1 - 1e-9,
                         -1,
                         45,
                         90,
                         1e300,
                         -0.0,
                         4,
                         20,
                         30,
                         7,
                         8,
                         std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()};
const int kTextCodes[] = {6, 7, 1, 2, 3, 5, 330, 999, 100, 410};
const int kRealCodes[] = {40, 39, 48, 38, 50, 41, 51};
const int kPointCodes[] = {10, 11, 210, 12};
const int kIntCodes[] = {70, 90, 66, 67, 160, 290, 71};
const int kOddCodes[] = {-347, -440,  -1,     -2,  -5,   1000, 1071, 1070, 1072,
                         2000, 32767, -32768, 310, 1004, 102,  17,   999};
const int16_t kColours[] = {0, 1, 2, 3, 5, 7, 256, 257, 258, -1, 300, 32767};
const int32_t kTransparencies[] = {0,          0x01000000, 0x02000099, 0x020000FF, 0x03000000,
                                   0x02010000, 0x04000000, 0x02000000, 0x00000005, -1};

// Builds the chain and owns all it points to, so the maker must outlive every use of the chain.
// Call make() once for each maker: a second call would append to the records already there.
class ChainMaker {
public:
    ChainMaker(zvfuzz::Bytes& in, const Drawing& d) : m_in(in), m_d(d) {}

    const resbuf* make() {
        const size_t count = m_in.pick(48);
        // Stopping at the end of the input matters: from there on every choice is 0, and each
        // further step would only add another "<AND" record. A step already begun is finished with
        // zeros.
        for (size_t k = 0; k < count && !m_in.empty(); ++k) record();
        // Records are linked only once all exist; the last keeps the null rbnext that add() gave
        // it. Writing k + 1 < size() instead of k < size() - 1 keeps an empty chain from wrapping
        // the unsigned size.
        for (size_t k = 0; k + 1 < m_records.size(); ++k) m_records[k].rbnext = &m_records[k + 1];
        return m_records.empty() ? nullptr : &m_records.front();
    }

private:
    zvfuzz::Bytes& m_in;
    const Drawing& m_d;
    // A deque leaves its elements in place when it grows at the end. The references returned by
    // add() and the text pointers stored in the records depend on that; a vector would move them.
    std::deque<resbuf> m_records;
    std::deque<ZvString> m_texts;

    // Appends a cleared record. The clearing is relied on by the records that are left without
    // text and by the last record's link.
    resbuf& add(int code) {
        resbuf& rb = m_records.emplace_back();
        rb = resbuf{};
        rb.restype = static_cast<int16_t>(code);
        return rb;
    }
    void text(resbuf& rb, ZvString t) {
        m_texts.push_back(std::move(t));
        // The pointer is taken from the stored string, not from the argument, because moving a
        // short string can change where its characters live.
        rb.resval.rstring = m_texts.back().data();
    }
    // With the 28 patterns of the table the choice runs from 0 to 29: 0 to 27 take a table entry,
    // 28 gives an empty text and 29 a text of up to five characters from the input.
    ZvString pattern() {
        const size_t k = m_in.pick(std::size(kPatterns) + 2);
        if (k < std::size(kPatterns)) return kPatterns[k];
        if (k == std::size(kPatterns)) return ZvString();
        ZvString own;  // a few characters of the input
        for (size_t n = m_in.pick(6); n > 0; --n) {
            const ZvChar c = static_cast<ZvChar>(m_in.byte() & 0x7F);
            // A zero character would end the text early for a reader of the plain pointer, so it
            // becomes a wildcard: the byte 0x80 masks to 0 and is stored as "*".
            own.push_back(c != 0 ? c : u'*');
        }
        return own;
    }
    double real() { return kReals[m_in.pick(std::size(kReals))]; }
    template <typename T, size_t N>
    T from(const T (&table)[N]) {
        return table[m_in.pick(N)];
    }
    // A value of the type the group code holds.
    void valueFor(resbuf& rb) {
        // The code is read back from the record, so the value is chosen by the 16-bit code that
        // the host will see.
        const int code = rb.restype;
        if (zvIsStringGroup(code)) {
            if (m_in.pick(16) == 0) return;  // no text at all
            text(rb, pattern());
            return;
        }
        switch (zv::host::valueTypeOfGroup(code)) {
            case zv::host::ValueType::kReal:
                rb.resval.rreal = real();
                break;
            case zv::host::ValueType::kPoint:
                for (double& axis : rb.resval.rpoint) axis = real();
                break;
            case zv::host::ValueType::kInt16:
            case zv::host::ValueType::kBool:
                rb.resval.rint = code == 62 ? from(kColours) : static_cast<int16_t>(m_in.pick(5));
                break;
            case zv::host::ValueType::kInt32:
                rb.resval.rlong =
                    code == 440 ? from(kTransparencies) : static_cast<int32_t>(m_in.pick(5));
                break;
            case zv::host::ValueType::kInt64:
                rb.resval.rint64 = static_cast<int64_t>(m_in.pick(5));
                break;
            case zv::host::ValueType::kHandle: {
                // An object of the drawing (a material, an entity, a table record), a name
                // beyond the drawing, or one of another drawing.
                const size_t k = m_in.pick(m_d.objectCount() + 2);
                // With 40 objects k runs from 0 to 41. 0 to 39 name objects 1 to 40, 40 keeps this
                // drawing's serial with the number 100000, and 41 uses the same number with the
                // next serial, which resolveName() refuses for the serial alone.
                rb.resval.rlname[0] =
                    static_cast<int64_t>(m_d.serial()) + (k == m_d.objectCount() + 1);
                rb.resval.rlname[1] = static_cast<int64_t>(k < m_d.objectCount() ? k + 1 : 100000);
                break;
            }
            default:
                text(rb, pattern());  // a code holding text that no chain may test
                break;
        }
    }

    // Each step adds one record, except case 1, which adds up to 250. A step knows nothing of the
    // one before, so operators may follow one another and groupings may stay open or close
    // unopened; the host and the reference must then report the same error.
    void record() {
        switch (m_in.pick(16)) {
            case 0:
                text(add(-4), from(kGroupings));
                break;
            case 1: {
                // A run of one grouping operator: nesting far deeper than the records a chain
                // of this size could otherwise reach.
                const ZvString op = from(kGroupings);
                // The count is drawn once, from 1 to 250. The operator can be a closing one too,
                // giving a run of closings.
                for (size_t n = 1 + m_in.pick(250); n > 0; --n) text(add(-4), op);
                break;
            }
            case 2:
            case 3:
                text(add(-4), from(kRelational));
                break;
            case 4: {
                // Three independent picks make a list such as "<,>=,*". The next record may be of
                // any kind, not only a point.
                ZvString ops = from(kRelational);
                ops += u",";
                ops += from(kRelational);
                ops += u",";
                ops += from(kRelational);
                text(add(-4), ops);
                break;
            }
            case 5:
                if (m_in.pick(4) == 0) {
                    add(-4);  // no text
                } else {
                    text(add(-4), from(kBadOperators));
                }
                break;
            case 6:
                // This case and the next three set their text directly, so it is never null;
                // valueFor() leaves it out once in sixteen.
                text(add(-3), pattern());
                break;
            case 7:
                text(add(1001), pattern());
                break;
            case 8:
                text(add(0), pattern());
                break;
            case 9:
                text(add(8), pattern());
                break;
            case 10:
                valueFor(add(from(kTextCodes)));
                break;
            case 11:
                valueFor(add(from(kRealCodes)));
                break;
            case 12:
                valueFor(add(from(kPointCodes)));
                break;
            case 13: {
                const size_t k = m_in.pick(3);
                // 62 and 440 are the codes for which valueFor() uses the colour and transparency
                // tables; among random 16-bit codes they would hardly ever turn up.
                valueFor(add(k == 0 ? 62 : k == 1 ? 440 : 347));
                break;
            }
            case 14:
                valueFor(add(from(kIntCodes)));
                break;
            default:
                // One time in four the code is any 16-bit value, and the cast gives negative codes
                // as well: 65189 becomes -347.
                valueFor(
                    add(m_in.pick(4) == 0 ? static_cast<int16_t>(m_in.u16()) : from(kOddCodes)));
                break;
        }
    }
};

std::string handlesText(const std::vector<uint64_t>& handles) {
    std::string out;
    for (uint64_t h : handles) out += zv::toUtf8(zvfuzz::ref::hex(h)) + " ";
    return out;
}

// Prints a chain for a failure report, as in (8 "WALLS") (62 1). The branches must follow those of
// valueFor(), since each has to read the member of the union that was written there.
std::string chainText(const resbuf* rb) {
    std::string out;
    for (; rb != nullptr; rb = rb->rbnext) {
        out += "(" + std::to_string(rb->restype) + " ";
        const int code = rb->restype;
        if (zvIsStringGroup(code)) {
            out += rb->resval.rstring ? "\"" + zvfuzz::show(rb->resval.rstring) + "\"" : "null";
        } else {
            switch (zv::host::valueTypeOfGroup(code)) {
                case zv::host::ValueType::kReal:
                    // std::to_string keeps six decimals, so 1 + 1e-11 and 1 - 1e-9 both print as
                    // 1.000000, and 1e-11 as 0.000000.
                    out += std::to_string(rb->resval.rreal);
                    break;
                case zv::host::ValueType::kPoint:
                    out += std::to_string(rb->resval.rpoint[0]) + "," +
                           std::to_string(rb->resval.rpoint[1]) + "," +
                           std::to_string(rb->resval.rpoint[2]);
                    break;
                case zv::host::ValueType::kInt32:
                    out += std::to_string(rb->resval.rlong);
                    break;
                case zv::host::ValueType::kInt64:
                    out += std::to_string(rb->resval.rint64);
                    break;
                case zv::host::ValueType::kHandle:
                    out += "name " + std::to_string(rb->resval.rlname[0]) + ":" +
                           std::to_string(rb->resval.rlname[1]);
                    break;
                case zv::host::ValueType::kInt16:
                case zv::host::ValueType::kBool:
                    out += std::to_string(rb->resval.rint);
                    break;
                default:
                    out += rb->resval.rstring ? "\"" + zvfuzz::show(rb->resval.rstring) + "\""
                                              : "null";
                    break;
            }
        }
        out += ") ";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zvfuzz::initHostAndResources();
    // Opened on the first input and kept for the life of the process, so all inputs meet the same
    // drawing, and nothing in a run may change it.
    static Drawing* drawing = [] {
        zv::host::openDrawing(zv::test::selection::makeFixture(), u"fixture.dxf");
        return zv::host::currentDrawing();
    }();
    const Drawing& d = *drawing;
    zvfuzz::Bytes in(data, size);
    ChainMaker maker(in, d);
    const resbuf* chain = maker.make();

    // The reference.
    zvfuzz::ref::Node root;
    // The tree in root is used only when the parser returns 0; for a refused chain want stays
    // empty.
    const int wantErrno = zvfuzz::ref::Parser(chain).parse(root);
    std::vector<uint64_t> want;
    if (wantErrno == 0) {
        zvfuzz::ref::Evaluator eval(d, resolveName);
        for (ObjectIndex i : d.entities()) {
            const auto& rec = d.object(i);
            // Objects outside model and paper space are not candidates, whatever the chain says.
            // Handles are collected in the order of entities(), and that order is part of the
            // comparison.
            if (rec.erased ||
                (rec.space != zv::host::Space::kModel && rec.space != zv::host::Space::kPaper))
                continue;
            if (eval.passes(root, i)) want.push_back(rec.handle);
        }
    }

    // The host.
    zv_ss ss = {0, 0};
    const int result = zvedSSGet(u"_X", nullptr, nullptr, chain, ss);
    resbuf errnoValue{};
    // Read straight after the selection, before the calls that walk the set, so the value is the
    // one the selection left.
    zvedGetVar(u"ERRNO", &errnoValue);
    const int gotErrno = errnoValue.resval.rint;
    std::vector<uint64_t> got;
    if (result == kZvNormal) {
        int32_t length = 0;
        zvedSSLength(ss, &length);
        for (int32_t k = 0; k < length; ++k) {
            zv_name name;
            zvedSSName(ss, k, name);
            const ObjectIndex i = resolveName(d, name);
            // A name that does not resolve keeps its place as 0 instead of being dropped, so it
            // shows up in the comparison.
            got.push_back(i == zv::host::kNoObject ? 0 : d.object(i).handle);
        }
        // One process runs many inputs, so a set that was not freed would add to those of earlier
        // runs.
        zvedSSFree(ss);
    }
    // An empty result is kZvError even when the chain is accepted: a chain that matches nothing
    // gives kZvError with ERRNO 0.
    const int wantResult = want.empty() ? kZvError : kZvNormal;
    if (gotErrno != wantErrno || result != wantResult || got != want) {
        zvfuzz::fail("chain " + chainText(chain) + "\n  host:      result " +
                     std::to_string(result) + ", ERRNO " + std::to_string(gotErrno) + ", " +
                     handlesText(got) + "\n  reference: result " + std::to_string(wantResult) +
                     ", ERRNO " + std::to_string(wantErrno) + ", " + handlesText(want));
    }

    // The compiled program's test of one object agrees with its scan.
    if (wantErrno == 0) {
        int error = 0;
        auto program = zv::host::selection::FilterProgram::compile(
            chain, d, [&d](const int64_t name[2]) { return resolveName(d, name); }, error);
        // fail() does not return, so program can be used below without another test.
        if (!program) zvfuzz::fail("compile refused an accepted chain: " + chainText(chain));
        std::vector<uint64_t> one;
        for (ObjectIndex i : d.entities()) {
            // Unlike the reference loop this skips erased objects only. matches() itself has to
            // turn down entities outside model and paper space, or the lists differ.
            if (d.object(i).erased) continue;
            if (program->matches(i)) one.push_back(d.object(i).handle);
        }
        if (one != want) {
            zvfuzz::fail("matches() disagrees: chain " + chainText(chain) + "\n  matches:   " +
                         handlesText(one) + "\n  reference: " + handlesText(want));
        }
    }
    return 0;
}
