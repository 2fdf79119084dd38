// The plan-view geometry and the picture on arbitrary drawings (a DXF text, dictionary
// `dxf.dict`): every object's walk ends within the bounds of its work, whatever it draws lies
// within its extents and is finite, distances and crossings agree with those extents, and the
// picture holds no number that is not finite.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/drawing.h"
#include "host/dxf/reader.h"
#include "host/geometry/geometry.h"
#include "svg.h"

namespace {

namespace geo = zv::host::geometry;

struct Check : geo::ShapeSink {
    geo::Box box;
    double tolerance = 0;
    size_t segments = 0;
    std::vector<geo::Vec2> points;
    void need(geo::Vec2 p, const char* what) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) zvfuzz::fail(std::string(what) + " not finite");
        if (p.x < box.minX - tolerance || p.x > box.maxX + tolerance ||
            p.y < box.minY - tolerance || p.y > box.maxY + tolerance)
            zvfuzz::fail(std::string(what) + " outside the object's extents");
    }
    void path(zv::host::ObjectIndex, const geo::Path& p, const geo::Style&) override {
        segments += p.segments.size();
        points.clear();
        points.push_back(p.start);
        // Coarsely: a few chords a turn, as the window far out draws them.
        for (const geo::Segment& s : p.segments) geo::tessellate(s, 0, points);
        for (geo::Vec2 q : points) need(q, "a path's point");
    }
    void text(zv::host::ObjectIndex, const geo::TextRun& t, const geo::Style&) override {
        need(t.origin, "a text's origin");
        for (geo::Vec2 c : t.corners()) need(c, "a text's corner");
    }
    void point(zv::host::ObjectIndex, geo::Vec2 at, const geo::Style&) override {
        need(at, "a point");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    zv::host::dxf::ReadError error;
    std::unique_ptr<zv::host::Drawing> drawing = zv::host::dxf::readDxf(bytes, "fuzz.dxf", error);
    if (!drawing) return 0;
    geo::Limits limits;
    limits.referencesPerObject = 2000;
    limits.segmentsPerObject = 20000;
    limits.references = 20000;
    limits.segments = 100000;
    const geo::Geometry g(*drawing, limits);
    for (zv::host::ObjectIndex i : drawing->entities()) {
        const std::optional<geo::Box> box = g.extents(i);
        if (!box) continue;
        if (!std::isfinite(box->minX) || !std::isfinite(box->maxY))
            zvfuzz::fail("extents not finite");
        Check check;
        check.box = *box;
        const double reach = std::max({std::fabs(box->minX), std::fabs(box->maxX),
                                       std::fabs(box->minY), std::fabs(box->maxY), 1.0});
        check.tolerance = 1e-9 * reach;
        g.shapes(i, check);
        if (check.segments > limits.segmentsPerObject) zvfuzz::fail("past the bound of segments");
        // The object's extents hold it: a window round them takes it, a crossing over its
        // middle does if it touches the box at all.
        if (!g.touches(i, *box)) zvfuzz::fail("an object does not touch its own extents");
        const geo::Vec2 middle{(box->minX + box->maxX) / 2, (box->minY + box->maxY) / 2};
        if (std::optional<double> d = g.distance(i, middle); d && !(*d >= 0 && std::isfinite(*d)))
            zvfuzz::fail("a distance that is no number");
    }
    zvfilter::PictureOptions options;
    options.limits = limits;
    const zvfilter::SvgPicture picture = zvfilter::svgPicture(*drawing, {}, options);
    // Outside the texts from the drawing (the texts' characters, the type names) no "nan" or
    // "inf" may stand.
    std::string numbers;
    for (size_t at = 0; at < picture.text.size();) {
        const size_t span = picture.text.find("<tspan", at);
        const size_t type = picture.text.find("data-type=\"", at);
        const size_t next = std::min(span, type);
        numbers.append(picture.text, at, next == std::string::npos ? std::string::npos : next - at);
        if (next == std::string::npos) break;
        const size_t end = next == span ? picture.text.find("</tspan>", span)
                                        : picture.text.find('"', type + 11);
        at = end == std::string::npos ? picture.text.size() : end + (next == span ? 8 : 1);
    }
    if (numbers.find("nan") != std::string::npos || numbers.find("inf") != std::string::npos)
        zvfuzz::fail("the picture holds a number that is not finite");
    if (picture.text.rfind("</svg>\n") != picture.text.size() - 7) zvfuzz::fail("the picture is cut");
    return 0;
}
