// Compares two drawings object by object and group by group: what a write and a second read
// must give back. Used by the writer's tests and by the round-trip tool.
#pragma once

#include <bit>
#include <cstdio>
#include <string>

#include "host/drawing.h"

namespace zv::host::dxf::testing {

inline std::string groupText(const Drawing& d, const Tag& t) {
    char buf[160];
    switch (t.type) {
        case ValueType::kString:
        case ValueType::kBinary:
            return std::to_string(t.code) + "=\"" + toUtf8(d.text(t.aux)) + "\"";
        case ValueType::kReal:
            std::snprintf(buf, sizeof buf, "%d=%.17g", t.code, t.real);
            return buf;
        case ValueType::kPoint: {
            Point3 p = d.point(t);
            std::snprintf(buf, sizeof buf, "%d=(%.17g,%.17g,%.17g)/%d", t.code, p.x, p.y, p.z,
                          t.flags & (kPointNoY | kPointNoZ));
            return buf;
        }
        case ValueType::kHandle:
            std::snprintf(buf, sizeof buf, "%d=#%llX", t.code,
                          static_cast<unsigned long long>(t.handle));
            return buf;
        default:
            return std::to_string(t.code) + "=" + std::to_string(t.integer);
    }
}

inline bool sameGroup(const Drawing& a, const Tag& x, const Drawing& b, const Tag& y) {
    if (x.code != y.code || x.type != y.type) return false;
    switch (x.type) {
        case ValueType::kString:
        case ValueType::kBinary:
            return a.text(x.aux) == b.text(y.aux);
        case ValueType::kReal:
            return std::bit_cast<uint64_t>(x.real) == std::bit_cast<uint64_t>(y.real);
        case ValueType::kPoint: {
            Point3 p = a.point(x), q = b.point(y);
            return std::bit_cast<uint64_t>(p.x) == std::bit_cast<uint64_t>(q.x) &&
                   std::bit_cast<uint64_t>(p.y) == std::bit_cast<uint64_t>(q.y) &&
                   std::bit_cast<uint64_t>(p.z) == std::bit_cast<uint64_t>(q.z) &&
                   (x.flags & (kPointNoY | kPointNoZ)) == (y.flags & (kPointNoY | kPointNoZ));
        }
        case ValueType::kHandle:
            return x.handle == y.handle;
        default:
            return x.integer == y.integer;
    }
}

inline bool sameGroups(const Drawing& a, std::span<const Tag> x, const Drawing& b,
                       std::span<const Tag> y, std::string& why, const std::string& where) {
    for (size_t k = 0; k < x.size() || k < y.size(); ++k) {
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
    if (va.size() != vb.size())
        return "header: " + std::to_string(va.size()) + " variables became " +
               std::to_string(vb.size());
    for (size_t k = 0; k < va.size(); ++k) {
        if (va[k].name != vb[k].name || va[k].values.size() != vb[k].values.size())
            return "header variable " + toUtf8(va[k].name) + " became " + toUtf8(vb[k].name);
        for (size_t g = 0; g < va[k].values.size(); ++g) {
            const GroupValue& x = va[k].values[g];
            const GroupValue& y = vb[k].values[g];
            bool same = x.code == y.code && x.type == y.type && x.text == y.text &&
                        x.integer == y.integer && x.axes == y.axes &&
                        std::bit_cast<uint64_t>(x.real) == std::bit_cast<uint64_t>(y.real) &&
                        std::bit_cast<uint64_t>(x.point.x) == std::bit_cast<uint64_t>(y.point.x) &&
                        std::bit_cast<uint64_t>(x.point.y) == std::bit_cast<uint64_t>(y.point.y) &&
                        std::bit_cast<uint64_t>(x.point.z) == std::bit_cast<uint64_t>(y.point.z);
            if (va[k].name == u"$HANDSEED" && x.type == ValueType::kHandle)
                same = x.code == y.code && y.handle >= x.handle;
            else
                same = same && x.handle == y.handle;
            if (!same) return "header variable " + toUtf8(va[k].name) + " changed";
        }
    }
    ObjectIndex j = 0;
    for (ObjectIndex i = 0; i < a.objectCount(); ++i) {
        if (a.object(i).erased) continue;
        while (j < b.objectCount() && b.object(j).erased) ++j;
        if (j >= b.objectCount())
            return "object " + std::to_string(i) + " " + toUtf8(a.typeName(i)) + " is missing";
        const ObjectRecord& x = a.object(i);
        const ObjectRecord& y = b.object(j);
        char handles[64];
        std::snprintf(handles, sizeof handles, "%llX/%llX",
                      static_cast<unsigned long long>(x.handle),
                      static_cast<unsigned long long>(y.handle));
        const std::string at = "object " + std::to_string(i) + " " + toUtf8(a.typeName(i)) +
                               " (handles " + handles + ")";
        if (a.typeName(i) != b.typeName(j)) return at + " became " + toUtf8(b.typeName(j));
        if (x.handle != y.handle) return at + ": the handle changed";
        if (x.space != y.space) return at + ": the space changed";
        if ((x.owner == kNoObject) != (y.owner == kNoObject) ||
            (x.owner != kNoObject && a.object(x.owner).handle != b.object(y.owner).handle))
            return at + ": the owner changed";
        if (!sameGroups(a, a.tags(i), b, b.tags(j), why, at)) return why;
        if (!sameGroups(a, a.xdata(i), b, b.xdata(j), why, at + " extended data")) return why;
        ++j;
    }
    while (j < b.objectCount() && b.object(j).erased) ++j;
    if (j != b.objectCount())
        return std::to_string(b.objectCount() - j) + " objects more than before, the first " +
               toUtf8(b.typeName(j));
    return {};
}

}  // namespace zv::host::dxf::testing
