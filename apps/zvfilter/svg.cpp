// The SVG picture of a drawing: the plan-view geometry of every object (host/geometry) written
// as paths of lines and elliptic arcs, texts and point markers, each space scaled into its
// panel with y pointing down. The picture is written as it is made: memory stays in
// proportion to one object's shapes, not to the picture.
#include "svg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>

#include "cli.h"
#include "host/host.h"
#include "json.h"

namespace zvfilter {
namespace {

using zv::host::Drawing;
using zv::host::ObjectIndex;
using zv::host::Space;
namespace geo = zv::host::geometry;
using geo::Affine;
using geo::Path;
using geo::Segment;
using geo::Vec2;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
// Pixels of the larger side of a panel, the margin around it and the gap between panels.
constexpr double kPanelSize = 1000;
constexpr double kMargin = 20;
constexpr double kPanelGap = 40;
constexpr double kStrokeWidth = 2;
constexpr double kPointRadius = 3;
// A text's height is that of its capitals, about 0.7 of the font size.
constexpr double kCapitalsOfFont = 0.7;

// Where the picture's text goes: collected, or written to a file in pieces.
class Output {
public:
    explicit Output(std::function<void(std::string_view)> flush) : m_flush(std::move(flush)) {}
    std::string& buffer() { return m_buffer; }
    void maybeFlush() {
        if (m_buffer.size() >= 1 << 16) flush();
    }
    void flush() {
        if (!m_buffer.empty()) m_flush(m_buffer);
        m_buffer.clear();
    }

private:
    std::function<void(std::string_view)> m_flush;
    std::string m_buffer;
};

// --- writing ------------------------------------------------------------------------------

// Text for XML character data and attribute values: the five special characters escaped,
// characters XML cannot hold (most control characters, lone surrogate halves) replaced.
std::string xmlText(ZvStringView text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
            case u'&':
                out += "&amp;";
                continue;
            case u'<':
                out += "&lt;";
                continue;
            case u'>':
                out += "&gt;";
                continue;
            case u'"':
                out += "&quot;";
                continue;
            case u'\'':
                out += "&apos;";
                continue;
            default:
                break;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            zv::appendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if ((c < 0x20 && c != u'\t') || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE ||
                   c == 0xFFFF) {
            zv::appendUtf8(out, 0xFFFD);
        } else {
            zv::appendUtf8(out, c);
        }
    }
    return out;
}


std::string num(double v) {
    if (!std::isfinite(v)) v = 0;
    if (std::fabs(v) < 5e-4) v = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// The SVG arc command for `s` whose map, after `f`, draws it.
void appendArc(std::string& out, const Segment& s, const Affine& f) {
    const Affine m = f * s.map;
    // m = rotation(phi) * scaling(sx, sy) * rotation(theta): the unit circle's image is the
    // ellipse of half-axes |sx|, |sy| turned by phi.
    const double e = (m.a + m.d) / 2, g = (m.a - m.d) / 2;
    const double h = (m.b + m.c) / 2, k = (m.b - m.c) / 2;
    const double q = std::hypot(e, k), r = std::hypot(g, h);
    const double rx = q + r, ry = std::fabs(q - r);
    const double phi = (std::atan2(k, e) + std::atan2(h, g)) / 2;
    const double span = s.t1 - s.t0;
    auto pointAt = [&](double t) { return m.apply({std::cos(t), std::sin(t)}); };
    if (!(ry > 1e-9) || !std::isfinite(rx)) {
        const Vec2 end = f.apply(s.end);
        out += " L" + num(end.x) + " " + num(end.y);
        return;
    }
    const bool sweep = (m.det() > 0) == (span > 0);
    // A whole turn is drawn as two halves: one arc command cannot join a point to itself.
    const int pieces = std::fabs(span) >= kTwoPi - 1e-9 ? 2 : 1;
    for (int p = 1; p <= pieces; ++p) {
        const double t = s.t0 + span * p / pieces;
        const Vec2 end = p == pieces ? f.apply(s.end) : pointAt(t);
        const bool large = std::fabs(span) / pieces > kPi;
        out += " A" + num(rx) + " " + num(ry) + " " + num(phi * 180 / kPi) + " " +
               (large ? "1" : "0") + " " + (sweep ? "1" : "0") + " " + num(end.x) + " " +
               num(end.y);
    }
}

void appendPath(std::string& out, const Path& path, const Affine& f) {
    const Vec2 start = f.apply(path.start);
    out += "<path d=\"M" + num(start.x) + " " + num(start.y);
    for (const Segment& s : path.segments) {
        if (s.arc) {
            appendArc(out, s, f);
        } else {
            const Vec2 end = f.apply(s.end);
            out += " L" + num(end.x) + " " + num(end.y);
        }
    }
    if (path.closed) out += " Z";
    out += "\"";
    // A wide polyline keeps its width on the page.
    const double width = path.width * std::sqrt(std::fabs(f.det()));
    if (width > kStrokeWidth && std::isfinite(width)) out += " stroke-width=\"" + num(width) + "\"";
    out += "/>\n";
}

// A text: text space (one unit a text height, y down as SVG has it) mapped onto the page.
void appendText(std::string& out, const geo::TextRun& t, const Affine& f, const char* colour) {
    const Affine textToWorld{t.xAxis.x, t.xAxis.y, t.yAxis.x, t.yAxis.y, t.origin.x, t.origin.y};
    const Affine m = f * textToWorld * Affine{t.height * t.widthFactor, 0, 0, -t.height, 0, 0};
    const char* anchor = t.column == 1 ? "middle" : t.column == 2 ? "end" : "start";
    out += "<text transform=\"matrix(" + num(m.a) + " " + num(m.b) + " " + num(m.c) + " " +
           num(m.d) + " " + num(m.e) + " " + num(m.f) + ")\" font-size=\"" +
           num(1 / kCapitalsOfFont) + "\" font-family=\"sans-serif\" text-anchor=\"" + anchor +
           "\" fill=\"" + colour + "\" stroke=\"none\">";
    for (size_t k = 0; k < t.lines.size(); ++k) {
        // The baseline of line k, in text heights below the origin; the anchor takes x.
        const double y = -t.lineStart(k).y / t.height;
        out += "<tspan x=\"0\" y=\"" + num(y) + "\">" + xmlText(t.lines[k]) + "</tspan>";
    }
    out += "</text>\n";
}

// Writes the shapes of the objects of one group, under the bound of shapes.
struct SvgSink : geo::ShapeSink {
    std::string* out = nullptr;
    Affine place;
    const char* colour = kDimmedColour;
    size_t elements = 0;
    size_t omitted = 0;
    bool room() {
        if (elements < kMaxPictureShapes) {
            ++elements;
            return true;
        }
        ++omitted;
        return false;
    }
    // Asked once the picture is full: the walk's rest is left out too.
    bool wantsMore() const override {
        if (elements < kMaxPictureShapes) return true;
        refused = true;
        return false;
    }
    mutable bool refused = false;
    void path(ObjectIndex, const Path& p, const geo::Style&) override {
        if (room()) appendPath(*out, p, place);
    }
    void text(ObjectIndex, const geo::TextRun& t, const geo::Style&) override {
        if (room()) appendText(*out, t, place, colour);
    }
    void point(ObjectIndex, Vec2 at, const geo::Style&) override {
        if (!room()) return;
        const Vec2 c = place.apply(at);
        *out += "<circle cx=\"" + num(c.x) + "\" cy=\"" + num(c.y) + "\" r=\"" + num(kPointRadius) +
                "\" fill=\"" + colour + "\" stroke=\"none\"/>\n";
    }
};

struct Panel {
    std::vector<ObjectIndex> objects;
    geo::Box box;
};

struct PictureSize {
    int width = 1, height = 1;
};

// The picture, written to `out` as it is made.
PictureSize writePicture(const Drawing& drawing, const std::vector<bool>& highlighted,
                         const PictureOptions& options, Output& output, size_t& omitted,
                         std::string& notes) {
    const geo::Geometry geometry(drawing, options.limits);
    Panel panels[2];
    for (ObjectIndex index : drawing.entities()) {
        const zv::host::ObjectRecord& record = drawing.object(index);
        if (record.erased) continue;
        if (record.space == Space::kPaper && !options.paperSpace) continue;
        if (!options.hiddenLayers && geometry.layerHidden(record.layer)) continue;
        Panel& panel = panels[record.space == Space::kPaper ? 1 : 0];
        if (std::optional<geo::Box> b = geometry.extents(index)) panel.box.add(*b);
        panel.objects.push_back(index);
    }
    geometry.resetReport();

    // Each panel scaled so that its larger side is kPanelSize pixels, y turned downwards;
    // panels side by side, tops aligned.
    Affine place[2];
    double x = 0, height = 0;
    for (int p = 0; p < 2; ++p) {
        Panel& panel = panels[p];
        if (p == 1 && panel.objects.empty()) continue;
        geo::Box box = panel.box;
        if (box.empty()) box = geo::Box{0, 0, 1, 1};
        double size = std::max(box.maxX - box.minX, box.maxY - box.minY);
        if (!(size > 0) || !std::isfinite(size)) size = 1;
        const double k = kPanelSize / size;
        place[p] = {k, 0, 0, -k, x + kMargin - box.minX * k, kMargin + box.maxY * k};
        x += (box.maxX - box.minX) * k + 2 * kMargin + (p == 0 ? kPanelGap : 0);
        height = std::max(height, (box.maxY - box.minY) * k + 2 * kMargin);
    }
    if (panels[1].objects.empty()) x -= kPanelGap;

    PictureSize size;
    size.width = std::max(1, static_cast<int>(std::ceil(std::min(x, 1e9))));
    size.height = std::max(1, static_cast<int>(std::ceil(std::min(height, 1e9))));
    std::string& out = output.buffer();
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(size.width) +
           "\" height=\"" + std::to_string(size.height) + "\" viewBox=\"0 0 " +
           std::to_string(size.width) + " " + std::to_string(size.height) + "\">\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(size.width) + "\" height=\"" +
           std::to_string(size.height) + "\" fill=\"#FFFFFF\"/>\n";
    SvgSink sink;
    sink.out = &out;
    geo::Geometry::Totals totals;
    // The dimmed objects first, so that the highlighted ones are drawn over them.
    for (bool pass : {false, true}) {
        for (int p = 0; p < 2; ++p) {
            sink.place = place[p];
            for (ObjectIndex index : panels[p].objects) {
                const bool lit = index < highlighted.size() && highlighted[index];
                if (lit != pass) continue;
                const char* colour = pass ? kHighlightColour : kDimmedColour;
                char handle[24];
                std::snprintf(handle, sizeof handle, "%llX",
                              static_cast<unsigned long long>(drawing.object(index).handle));
                out += "<g data-handle=\"" + std::string(handle) + "\" data-type=\"" +
                       xmlText(drawing.typeName(index)) + "\" stroke=\"" + colour +
                       "\" stroke-width=\"" + num(kStrokeWidth) +
                       "\" fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
                sink.colour = colour;
                geometry.shapes(index, sink, totals);
                out += "</g>\n";
                output.maybeFlush();
            }
        }
    }
    out += "</svg>\n";
    output.flush();
    omitted = sink.omitted + (sink.refused ? 1 : 0);
    notes = geometry.report().summary();
    return size;
}

}  // namespace

SvgPicture svgPicture(const Drawing& drawing, const std::vector<bool>& highlighted,
                      const PictureOptions& options) {
    SvgPicture picture;
    Output output([&picture](std::string_view piece) { picture.text += piece; });
    const PictureSize size =
        writePicture(drawing, highlighted, options, output, picture.omitted, picture.notes);
    picture.width = size.width;
    picture.height = size.height;
    return picture;
}

// A note on stderr as one line: the control characters of the path and of texts from the
// drawing replaced, so neither can drive the terminal.
static void noteOnStderr(const std::string& text) {
    std::string line = zv::toUtf8(zv::host::sanitizeForConsole(zv::fromUtf8(text)));
    for (char& c : line)
        if (c == '\n' || c == '\t') c = '?';
    std::fprintf(stderr, "zvfilter: %s\n", line.c_str());
}

void writeSvg(const Drawing& drawing, const std::vector<bool>& highlighted,
              const std::string& path, const PictureOptions& options) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // Only a regular file is replaced: a folder, a pipe, a device or a symbolic link named as
    // the picture is left alone.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw InputError(path + ": is a folder");
        if (!S_ISREG(st.st_mode)) {
            const char* what = S_ISLNK(st.st_mode)                        ? "a symbolic link"
                               : S_ISFIFO(st.st_mode)                     ? "a pipe"
                               : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                          : "not a regular file";
            throw InputError(path + ": is " + std::string(what) +
                             "; the picture replaces only a regular file");
        }
    }
    // The picture goes to a new file beside the target and replaces it when complete.
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string temp = (folder / (".zvfilter-svg-XXXXXX")).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw InputError(path + ": cannot be written: " + std::strerror(errno));
    int failure = 0;  // the errno of the first step that failed
    Output output([fd, &failure](std::string_view text) {
        for (size_t written = 0; failure == 0 && written < text.size();) {
            const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
            if (n >= 0) {
                written += static_cast<size_t>(n);
            } else if (errno != EINTR) {
                failure = errno;
            }
        }
    });
    size_t omitted = 0;
    std::string notes;
    try {
        writePicture(drawing, highlighted, options, output, omitted, notes);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    // The file gets the permissions a plain new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (failure == 0 && ::fchmod(fd, 0666 & ~mask) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && std::rename(temp.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(temp.c_str());
        throw InputError(path + ": cannot be written: " + std::strerror(failure));
    }
    if (omitted > 0) {
        noteOnStderr(path + ": note: the picture holds at most " +
                     std::to_string(kMaxPictureShapes) +
                     " shapes; the rest of the drawing is left out of it");
    }
    if (!notes.empty()) noteOnStderr(path + ": note: " + notes);
}

}  // namespace zvfilter
