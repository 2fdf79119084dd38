// Compares two drawings object by object and group by group: what a write and a second read
// must give back. Used by the writer's tests and by the round-trip tool. dumpText and
// dumpDrawing give the whole of a drawing as lines, for the reader's tests and the fuzz
// targets, which compare two loads of the same bytes.
#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/drawing.h"

namespace zv::host::dxf::testing {

// One group in readable form for the messages of sameGroups, such as 62=-3 or 340=#1F. Reals are
// printed with 17 significant digits, enough to tell two different doubles apart.
inline std::string groupText(const Drawing& d, const Tag& t) {
    char buf[160];
    switch (t.type) {
        case ValueType::kString:
        case ValueType::kBinary:
            return std::to_string(t.code) + "=\"" + toUtf8(d.text(t.aux)) + "\"";
        case ValueType::kReal:
            std::snprintf(buf, sizeof buf, "%d=%.17g", t.code, d.real(t));
            return buf;
        case ValueType::kPoint: {
            Point3 p = d.point(t);
            // The number after the slash holds the flags for a missing Y or Z. Without it, two
            // points that differ in nothing but an omitted coordinate would print the same.
            std::snprintf(buf, sizeof buf, "%d=(%.17g,%.17g,%.17g)/%d", t.code, p.x, p.y, p.z,
                          t.flags & (kPointNoY | kPointNoZ));
            return buf;
        }
        case ValueType::kHandle:
            std::snprintf(buf, sizeof buf, "%d=#%llX", t.code,
                          static_cast<unsigned long long>(d.handle(t)));
            return buf;
        default:
            return std::to_string(t.code) + "=" + std::to_string(d.integer(t));
    }
}

// Code and type are compared first, because the type decides which accessor may be used on both
// tags.
inline bool sameGroup(const Drawing& a, const Tag& x, const Drawing& b, const Tag& y) {
    if (x.code != y.code || x.type != y.type) return false;
    switch (x.type) {
        case ValueType::kString:
        case ValueType::kBinary:
            // The texts themselves are compared, not the aux values: each drawing looks up aux in
            // its own store, so equal numbers need not mean equal text.
            return a.text(x.aux) == b.text(y.aux);
        case ValueType::kReal:
            // Comparing bits is stricter than ==. A 0 that became -0 counts as a change, and a NaN
            // that came back with the same bits does not.
            return std::bit_cast<uint64_t>(a.real(x)) == std::bit_cast<uint64_t>(b.real(y));
        case ValueType::kPoint: {
            Point3 p = a.point(x), q = b.point(y);
            return std::bit_cast<uint64_t>(p.x) == std::bit_cast<uint64_t>(q.x) &&
                   std::bit_cast<uint64_t>(p.y) == std::bit_cast<uint64_t>(q.y) &&
                   std::bit_cast<uint64_t>(p.z) == std::bit_cast<uint64_t>(q.z) &&
                   (x.flags & (kPointNoY | kPointNoZ)) == (y.flags & (kPointNoY | kPointNoZ));
        }
        case ValueType::kHandle:
            return a.handle(x) == b.handle(y);
        default:
            return a.integer(x) == b.integer(y);
    }
}

inline bool sameGroups(const Drawing& a, std::span<const Tag> x, const Drawing& b,
                       std::span<const Tag> y, std::string& why, const std::string& where) {
    // The loop runs to the end of the longer list, so a lost or an added group at the end is found
    // too. With three groups against two, k reaches 2 and the message ends in "became (none)".
    for (size_t k = 0; k < x.size() || k < y.size(); ++k) {
        // The two bounds tests must stay in front of sameGroup, which would otherwise index past
        // the end of the shorter list.
        if (k >= x.size() || k >= y.size() || !sameGroup(a, x[k], b, y[k])) {
            why = where + ", group " + std::to_string(k) + ": " +
                  (k < x.size() ? groupText(a, x[k]) : std::string("(none)")) + " became " +
                  (k < y.size() ? groupText(b, y[k]) : std::string("(none)"));
            return false;
        }
    }
    return true;
}

// The objects of `b` that are not erased, in order, against those of `a`: type, handle,
// space, owner, own groups and extended data; the header variables ($HANDSEED may only grow).
// Empty when they agree, else the first difference.
inline std::string compareDrawings(const Drawing& a, const Drawing& b) {
    std::string why;
    const auto& va = a.headerVariables();
    const auto& vb = b.headerVariables();
    // Equal counts are needed before the loop below, which uses one index for both lists. Order
    // matters as well: the same variables in another order are reported as a difference.
    if (va.size() != vb.size())
        return "header: " + std::to_string(va.size()) + " variables became " +
               std::to_string(vb.size());
    for (size_t k = 0; k < va.size(); ++k) {
        if (va[k].name != vb[k].name || va[k].values.size() != vb[k].values.size())
            return "header variable " + toUtf8(va[k].name) + " became " + toUtf8(vb[k].name);
        for (size_t g = 0; g < va[k].values.size(); ++g) {
            const GroupValue& x = va[k].values[g];
            const GroupValue& y = vb[k].values[g];
            // The fields are compared whatever the type, so those that the type does not use must
            // match too. The handle is left out here because the seed has a rule of its own.
            bool same = x.code == y.code && x.type == y.type && x.text == y.text &&
                        x.integer == y.integer && x.axes == y.axes &&
                        std::bit_cast<uint64_t>(x.real) == std::bit_cast<uint64_t>(y.real) &&
                        std::bit_cast<uint64_t>(x.point.x) == std::bit_cast<uint64_t>(y.point.x) &&
                        std::bit_cast<uint64_t>(x.point.y) == std::bit_cast<uint64_t>(y.point.y) &&
                        std::bit_cast<uint64_t>(x.point.z) == std::bit_cast<uint64_t>(y.point.z);
            // A second load may have handed out more handles, so 100 may become 103 but not FF.
            // Other variables must keep their handle exactly.
            if (va[k].name == u"$HANDSEED" && x.type == ValueType::kHandle)
                same = x.code == y.code && y.handle >= x.handle;
            else
                same = same && x.handle == y.handle;
            if (!same) return "header variable " + toUtf8(va[k].name) + " changed";
        }
    }
    // The index i walks over a and j over b, both stepping past erased objects. If object 1 of a
    // is erased and b was written without it, object 2 of a is compared with object 1 of b.
    ObjectIndex j = 0;
    for (ObjectIndex i = 0; i < a.objectCount(); ++i) {
        if (a.object(i).erased) continue;
        while (j < b.objectCount() && b.object(j).erased) ++j;
        if (j >= b.objectCount())
            return "object " + std::to_string(i) + " " + toUtf8(a.typeName(i)) + " is missing";
        const ObjectRecord& x = a.object(i);
        const ObjectRecord& y = b.object(j);
        // Two handles of up to 16 digits, the slash and the terminator need 34 characters.
        char handles[64];
        std::snprintf(handles, sizeof handles, "%llX/%llX",
                      static_cast<unsigned long long>(x.handle),
                      static_cast<unsigned long long>(y.handle));
        const std::string at = "object " + std::to_string(i) + " " + toUtf8(a.typeName(i)) +
                               " (handles " + handles + ")";
        if (a.typeName(i) != b.typeName(j)) return at + " became " + toUtf8(b.typeName(j));
        if (x.handle != y.handle) return at + ": the handle changed";
        if (x.space != y.space) return at + ": the space changed";
        // Owners are compared by handle, since their indexes may shift when erased objects are
        // left out. The first half has to come first: once it is false, either both owners exist
        // or neither does, and the lookup is not made with kNoObject.
        if ((x.owner == kNoObject) != (y.owner == kNoObject) ||
            (x.owner != kNoObject && a.object(x.owner).handle != b.object(y.owner).handle))
            return at + ": the owner changed";
        // On a difference sameGroups has already filled why, with at as the place, so it can be
        // returned as it is.
        if (!sameGroups(a, a.tags(i), b, b.tags(j), why, at)) return why;
        if (!sameGroups(a, a.xdata(i), b, b.xdata(j), why, at + " extended data")) return why;
        ++j;
    }
    while (j < b.objectCount() && b.object(j).erased) ++j;
    // The last erased objects of b have been stepped over, so if j is not at the end, b holds a
    // live object with no partner in a.
    if (j != b.objectCount())
        return std::to_string(b.objectCount() - j) + " objects more than before, the first " +
               toUtf8(b.typeName(j));
    return {};
}

// A handle as hexadecimal digits.
inline std::string hexHandle(uint64_t handle) {
    // A 64-bit value has at most 16 hexadecimal digits. std::to_chars writes no terminator, so the
    // length comes from r.ptr; its digits are lower case.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, handle, 16);
    return std::string(buf, r.ptr);
}

// Everything a load keeps as text, one line per item: the header variables (each group with
// its type, every bit of reals and points, the coordinates the file gave), each object (type,
// handle, layer, space, owner, colour, erased, whether its handle finds it, its groups and
// extended data with their types), the tables, the entities in order, the material and
// named-object dictionaries, the header values the host uses, whether the file had handles,
// and the load warnings. Two loads that keep the same drawing give the same text.
inline std::string dumpText(const Drawing& d) {
    std::string out;
    // A rough starting size to avoid repeated growth. The result does not depend on it.
    out.reserve(64 * d.objectCount() + 4096);
    // Shared by the lambdas below. Each one appends its digits to out before returning, so nothing
    // may hold on to the contents of buf across calls. 64 characters are more than the longest
    // integer or shortest-form double needs.
    char buf[64];
    auto integer = [&](int64_t v) {
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    };
    auto hex = [&](uint64_t v) {
        out += '#';
        auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
        out.append(buf, r.ptr);
    };
    // The shortest text that reads back to the same bits (-0 included).
    auto real = [&](double v) {
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    };
    auto point = [&](const Point3& p) {
        out += '(';
        real(p.x);
        out += ',';
        real(p.y);
        out += ',';
        real(p.z);
        out += ')';
    };
    auto text = [&](ZvStringView t) {
        out += '"';
        out += toUtf8(t);
        out += '"';
    };
    // Written as a word so that a missing object cannot be confused with a real index.
    auto index = [&](ObjectIndex i) {
        if (i == kNoObject)
            out += "none";
        else
            integer(i);
    };
    // The type's number stands beside the code, so a value kept as text and the same value kept as
    // a number give different lines.
    auto group = [&](int code, ValueType type) {
        integer(code);
        out += ':';
        integer(static_cast<int>(type));
        out += '=';
    };
    // The mark separates the two lists of an object: " | " stands before its own groups and " x| "
    // before extended data, so a group that moved from one to the other shows up.
    auto tag = [&](const char* mark, const Tag& t) {
        out += mark;
        group(t.code, t.type);
        switch (t.type) {
            case ValueType::kString:
            case ValueType::kBinary:
                text(d.text(t.aux));
                break;
            case ValueType::kReal:
                real(d.real(t));
                break;
            case ValueType::kPoint:
                point(d.point(t));
                out += '/';
                // As in groupText, the flags record which coordinates the file left out, which the
                // values alone cannot show.
                integer(t.flags & (kPointNoY | kPointNoZ));
                break;
            case ValueType::kHandle:
                hex(d.handle(t));
                break;
            default:
                integer(d.integer(t));
                break;
        }
    };
    for (const HeaderVariable& var : d.headerVariables()) {
        out += "header ";
        text(var.name);
        for (const GroupValue& g : var.values) {
            out += ' ';
            group(g.code, g.type);
            switch (g.type) {
                case ValueType::kReal:
                    real(g.real);
                    break;
                case ValueType::kPoint:
                    point(g.point);
                    out += '/';
                    integer(g.axes);
                    break;
                case ValueType::kHandle:
                    hex(g.handle);
                    break;
                case ValueType::kString:
                case ValueType::kBinary:
                    text(g.text);
                    break;
                default:
                    integer(g.integer);
                    break;
            }
        }
        out += '\n';
    }
    for (ObjectIndex i = 0; i < d.objectCount(); ++i) {
        const ObjectRecord& rec = d.object(i);
        integer(i);
        out += ' ';
        text(d.typeName(i));
        out += ' ';
        hex(rec.handle);
        out += " layer ";
        text(d.layerName(i));
        out += " space ";
        integer(static_cast<int>(rec.space));
        out += " owner ";
        index(rec.owner);
        out += " colour ";
        integer(rec.colour);
        if (rec.erased) out += " erased";
        // Normally the handle leads back to the same index and nothing is added. A note appears
        // when the lookup gives another object or none, which reveals a fault in the handle index
        // that the records alone would hide.
        const ObjectIndex found = d.findByHandle(rec.handle);
        if (found != i) {
            out += " (its handle finds ";
            index(found);
            out += ')';
        }
        for (const Tag& t : d.tags(i)) tag(" | ", t);
        for (const Tag& t : d.xdata(i)) tag(" x| ", t);
        out += '\n';
    }
    // The kinds are walked by number up to kCount, so a kind added before kCount is dumped without
    // a change here. An empty table still gets its line.
    for (size_t k = 0; k < static_cast<size_t>(TableKind::kCount); ++k) {
        out += "table ";
        integer(static_cast<int64_t>(k));
        out += ':';
        for (ObjectIndex i : d.table(static_cast<TableKind>(k))) {
            out += ' ';
            integer(i);
        }
        out += '\n';
    }
    out += "entities:";
    for (ObjectIndex i : d.entities()) {
        out += ' ';
        integer(i);
    }
    // The newline at the front ends the entities line. The pieces from here to the handles line
    // are chained in this way, so one that is moved or removed must take its newline along.
    out += "\nmaterials ";
    index(d.materialDictionary());
    out += ':';
    for (const auto& e : d.materials()) {
        out += ' ';
        text(e.name);
        out += '=';
        index(e.object);
    }
    out += "\nnamed objects ";
    index(d.namedObjectDictionary());
    const DrawingHeader& h = d.header();
    out += "\nheader ";
    text(h.version);
    out += ' ';
    text(h.codePage);
    for (int v : {h.lunits, h.luprec, h.insunits}) {
        out += ' ';
        integer(v);
    }
    out += ' ';
    text(h.clayer);
    out += ' ';
    hex(h.handseed);
    // The points are written even when there are no extents, so a load that left different values
    // in them is noticed.
    out += h.hasExtents ? " extents " : " extents (none) ";
    point(h.extMin);
    out += ' ';
    point(h.extMax);
    out += d.handlesFromFile() ? "\nhandles from the file: yes\n" : "\nhandles from the file: no\n";
    // With or without warnings the text ends in a newline, which dumpDrawing relies on.
    for (const std::string& w : d.loadWarnings()) {
        out += "warning ";
        out += w;
        out += '\n';
    }
    return out;
}

// The dump's lines (dumpText), for comparing two drawings line by line.
inline std::vector<std::string> dumpDrawing(const Drawing& d) {
    const std::string all = dumpText(d);
    std::vector<std::string> lines;
    // Each line ends in a newline, so find succeeds for as long as at is inside the text. For
    // "a\nb\n" the pieces start at 0 and 2, and at then reaches 4 and the loop stops. No empty
    // last line is added.
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        lines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The first line where two texts of lines differ, with both versions and its number, or empty
// when they are the same.
inline std::string firstDifference(std::string_view a, std::string_view b) {
    // Past this point the texts differ somewhere, even if one is just the beginning of the other.
    if (a == b) return {};
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    // Searching a is enough, because both texts are the same before at. The test for 0 keeps at -
    // 1 from wrapping around. With "ab\ncd\n" and "ab\nce\n", at is 4, the newline is at 2 and
    // from is 3.
    const size_t newline = at == 0 ? std::string_view::npos : a.rfind('\n', at - 1);
    const size_t from = newline == std::string_view::npos ? 0 : newline + 1;
    auto lineAt = [from](std::string_view s) {
        if (from >= s.size()) return std::string("(none)");
        // If no newline follows, find gives npos and the count is far too large, but substr cuts
        // it at the end of the text.
        return std::string(s.substr(from, s.find('\n', from) - from));
    };
    const size_t line = static_cast<size_t>(std::count(a.begin(), a.begin() + from, '\n')) + 1;
    return "line " + std::to_string(line) + ": " + lineAt(a) + "\n  became: " + lineAt(b);
}

}  // namespace zv::host::dxf::testing
