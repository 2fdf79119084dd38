// Helpers of the DXF reader's tests: loading texts and files, and groups as short texts
// (dumpDrawing, the whole of a drawing as lines, comes from roundtrip_compare.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/drawing.h"
#include "host/dxf/reader.h"
#include "host/dxf/roundtrip_compare.h"  // dumpDrawing

namespace zv::host::dxf::testing {

// A DXF text from group code/value pairs, one line each.
inline std::string dxfText(const std::vector<std::pair<int, std::string>>& pairs) {
    std::string out;
    for (const auto& [code, value] : pairs) out += std::to_string(code) + "\n" + value + "\n";
    return out;
}

// A whole drawing: a header of `header` pairs, an ENTITIES section of `entities` pairs.
inline std::string drawingText(const std::vector<std::pair<int, std::string>>& header,
                               const std::vector<std::pair<int, std::string>>& entities) {
    std::vector<std::pair<int, std::string>> all = {{0, "SECTION"}, {2, "HEADER"}};
    all.insert(all.end(), header.begin(), header.end());
    all.insert(all.end(), {{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
    all.insert(all.end(), entities.begin(), entities.end());
    all.insert(all.end(), {{0, "ENDSEC"}, {0, "EOF"}});
    return dxfText(all);
}

inline std::unique_ptr<Drawing> loadText(const std::string& text) {
    ReadError error;
    auto d = readDxf(text, "test.dxf", error);
    EXPECT_NE(d, nullptr) << error.text();
    return d;
}

inline std::unique_ptr<Drawing> loadSample(const std::string& name) {
    ReadError error;
    auto d = readDxfFile(std::string(ZV_SAMPLES_DIR) + "/" + name, error);
    EXPECT_NE(d, nullptr) << error.text();
    return d;
}

// A real in short (`exact`: every bit of it).
inline std::string num(double v, bool exact = false) {
    char buf[64];
    std::snprintf(buf, sizeof buf, exact ? "%.17g" : "%g", v);
    return buf;
}

// "CODE=VALUE": texts as UTF-8, points as (x,y,z), handles as #HEX.
inline std::string describe(const Drawing& d, const Tag& t, bool exact = false) {
    std::string v;
    switch (t.type) {
        case ValueType::kString:
        case ValueType::kBinary:
            v = toUtf8(d.text(t.aux));
            break;
        case ValueType::kReal:
            v = num(d.real(t), exact);
            break;
        case ValueType::kPoint: {
            const Point3& p = d.point(t);
            v = "(" + num(p.x, exact) + "," + num(p.y, exact) + "," + num(p.z, exact) + ")";
            break;
        }
        case ValueType::kHandle: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "#%llX", static_cast<unsigned long long>(d.handle(t)));
            v = buf;
            break;
        }
        default:
            v = std::to_string(d.integer(t));
            break;
    }
    return std::to_string(t.code) + "=" + v;
}

inline std::vector<std::string> ownGroups(const Drawing& d, ObjectIndex i) {
    std::vector<std::string> out;
    for (const Tag& t : d.tags(i)) out.push_back(describe(d, t));
    return out;
}

inline std::vector<std::string> xdataGroups(const Drawing& d, ObjectIndex i) {
    std::vector<std::string> out;
    for (const Tag& t : d.xdata(i)) out.push_back(describe(d, t));
    return out;
}

// The first object of type `type` (listed entities only when `entitiesOnly`) whose own groups
// include `group` (a describe() text), or kNoObject.
inline ObjectIndex findObject(const Drawing& d, std::u16string_view type,
                              const std::string& group) {
    for (ObjectIndex i = 0; i < d.objectCount(); ++i) {
        if (d.typeName(i) != type) continue;
        for (const Tag& t : d.tags(i))
            if (describe(d, t) == group) return i;
    }
    return kNoObject;
}

}  // namespace zv::host::dxf::testing
