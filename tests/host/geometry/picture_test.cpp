// The batch tool's picture drawn from the geometry: what it refuses to replace, how its work
// and size are bounded on hostile drawings, and that it says what it left out.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cli.h"
#include "support/drawing_builder.h"
#include "svg.h"

namespace {

namespace fs = std::filesystem;
using namespace zv::test;
using zv::host::ObjectIndex;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zvpicture-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        DrawingBuilder b;
        b.circle({0, 0}, 1);
        m_drawing = b.take();
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // The names in the folder.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(m_dir)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path m_dir;
    std::unique_ptr<zv::host::Drawing> m_drawing;
};

// A pipe, a symbolic link or a folder named as the picture is refused and left as it was; no
// temporary file stays behind.
TEST_F(PictureFiles, TargetThatIsNoRegularFileIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* message;
        fs::file_type type;
    };
    const std::vector<Case> cases = {
        {"pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         ": is a pipe; the picture replaces only a regular file", fs::file_type::fifo},
        {"link to a file",
         [this](const fs::path& p) {
             std::ofstream(m_dir / "victim") << "keep me";
             fs::create_symlink(m_dir / "victim", p);
         },
         ": is a symbolic link; the picture replaces only a regular file",
         fs::file_type::symlink},
        {"dangling link",
         [this](const fs::path& p) { fs::create_symlink(m_dir / "nowhere", p); },
         ": is a symbolic link; the picture replaces only a regular file",
         fs::file_type::symlink},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, ": is a folder",
         fs::file_type::directory},
        // A node of the null device made here (where the process may make one, as root).
        {"device",
         [](const fs::path& p) { (void)::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)); },
         ": is a device; the picture replaces only a regular file", fs::file_type::character},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = m_dir / (std::string(c.name) + ".svg");
        c.make(target);
        if (!fs::exists(fs::symlink_status(target))) {
            ASSERT_STREQ(c.name, "device") << "only a device node may be refused to a user";
            continue;
        }
        const std::vector<std::string> before = names();
        try {
            zvfilter::writeSvg(*m_drawing, {}, target.string());
            ADD_FAILURE() << "written";
        } catch (const zvfilter::InputError& e) {
            EXPECT_EQ(std::string(e.what()), target.string() + c.message);
        }
        EXPECT_EQ(fs::symlink_status(target).type(), c.type);
        EXPECT_EQ(names(), before);
    }
    EXPECT_EQ(readAll(m_dir / "victim"), "keep me");
}

TEST_F(PictureFiles, RegularFileIsReplacedWhole) {
    const fs::path target = m_dir / "old.svg";
    std::ofstream(target) << "old";
    zvfilter::writeSvg(*m_drawing, {}, target.string());
    const std::string text = readAll(target);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");
    EXPECT_EQ(names(), std::vector<std::string>{"old.svg"});
}

// A 20,000-vertex polyline in a block inserted 100 x 100 asks for 2e8 segments: the picture
// stops at its bound of segments and says so; its size follows the bound, not the request.
TEST(PictureBounds, SegmentsOfRepeatedPolylineAreBounded) {
    DrawingBuilder b;
    const ObjectIndex blk = b.block("LONG");
    std::vector<GroupValue> groups = {integer(90, 20000)};
    for (int k = 0; k < 20000; ++k) groups.push_back(pt(10, k * 0.001, (k % 2) * 0.001));
    b.drawing().setOwner(b.drawing().addObject(u"LWPOLYLINE", zv::host::Space::kBlock, groups),
                         blk);
    b.entity("INSERT", {text(2, "LONG"), pt(10, 0, 0), integer(70, 100), integer(71, 100),
                        real(44, 30), real(45, 1)});
    b.line({0, 0}, {1, 1});
    auto d = b.take();
    zvfilter::PictureOptions options;
    options.limits.segmentsPerObject = 60000;  // three copies
    const zvfilter::SvgPicture picture = zvfilter::svgPicture(*d, {}, options);
    size_t lines = 0;
    for (size_t at = picture.text.find(" L"); at != std::string::npos;
         at = picture.text.find(" L", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u * 19999 + 1);
    EXPECT_NE(picture.notes.find("1 object(s) were drawn in part"), std::string::npos)
        << picture.notes;
    EXPECT_LT(picture.text.size(), 3u * 19999 * 20 + 10000);
    // The line after the reference is drawn: the bound is per object.
    EXPECT_NE(picture.text.find("data-type=\"LINE\""), std::string::npos);
}

// The whole picture's bound of segments holds across objects.
TEST(PictureBounds, TotalSegmentsOfThePictureAreBounded) {
    DrawingBuilder b;
    for (int k = 0; k < 50; ++k) b.line({0, double(k)}, {10, double(k)});
    auto d = b.take();
    zvfilter::PictureOptions options;
    options.limits.segments = 20;
    const zvfilter::SvgPicture picture = zvfilter::svgPicture(*d, {}, options);
    size_t paths = 0;
    for (size_t at = picture.text.find("<path"); at != std::string::npos;
         at = picture.text.find("<path", at + 1))
        ++paths;
    EXPECT_EQ(paths, 20u);
    EXPECT_NE(picture.notes.find("30 object(s) were drawn in part"), std::string::npos)
        << picture.notes;
}

// Objects with numbers that are not finite are left out of the picture and counted once each.
TEST(PictureBounds, NonFiniteObjectsAreLeftOutAndCounted) {
    DrawingBuilder b;
    b.entity("ELLIPSE", {pt(10, 0, 0), pt(11, 1, 0), real(40, INFINITY)});
    b.entity("ARC", {pt(10, 0, 0), real(40, 1), real(50, 1e300), real(51, 0)});
    b.entity("CIRCLE", {pt(10, NAN, 0), real(40, 1)});
    auto d = b.take();
    const zvfilter::SvgPicture picture = zvfilter::svgPicture(*d, {});
    EXPECT_NE(picture.notes.find("2 object(s) with numbers that are not finite"),
              std::string::npos)
        << picture.notes;
    EXPECT_EQ(picture.text.find("nan"), std::string::npos);
    EXPECT_EQ(picture.text.find("inf"), std::string::npos);
    const size_t arc = picture.text.find("data-type=\"ARC\"");
    ASSERT_NE(arc, std::string::npos);
    EXPECT_LT(picture.text.find("<path", arc), picture.text.find("</g>", arc))
        << "the arc of a huge start angle is drawn";
}

// What the picture shows: by default every object of both spaces; with the window's rules,
// model space without the objects on hidden layers.
TEST(PictureContents, WindowRulesLeaveOutPaperSpaceAndHiddenLayers) {
    DrawingBuilder b;
    b.layer("OFF", -1);
    b.layer("FROZEN", 2, "CONTINUOUS", {integer(70, 1)});
    b.entity("LINE", {pt(10, 0, 0), pt(11, 1, 0)}, zv::host::Space::kModel, 0x100);
    b.entity("LINE", {text(8, "OFF"), pt(10, 0, 1), pt(11, 1, 1)}, zv::host::Space::kModel, 0x101);
    b.entity("LINE", {text(8, "FROZEN"), pt(10, 0, 2), pt(11, 1, 2)}, zv::host::Space::kModel,
             0x102);
    b.entity("LINE", {pt(10, 0, 0), pt(11, 1, 0)}, zv::host::Space::kPaper, 0x103);
    auto d = b.take();
    struct Case {
        const char* name;
        bool paper, hidden;
        std::vector<const char*> handles;
    };
    const std::vector<Case> cases = {
        {"everything", true, true, {"100", "101", "102", "103"}},
        {"the window's rules", false, false, {"100"}},
        {"model space with hidden layers", false, true, {"100", "101", "102"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvfilter::PictureOptions options;
        options.paperSpace = c.paper;
        options.hiddenLayers = c.hidden;
        const std::string svg = zvfilter::svgPicture(*d, {}, options).text;
        for (const char* h : {"100", "101", "102", "103"}) {
            const bool wanted =
                std::find_if(c.handles.begin(), c.handles.end(), [h](const char* x) {
                    return std::string(x) == h;
                }) != c.handles.end();
            EXPECT_EQ(svg.find("data-handle=\"" + std::string(h) + "\"") != std::string::npos,
                      wanted)
                << h;
        }
    }
}

// A wide polyline keeps its width on the page: a polyline 1 unit wide in a drawing scaled
// to 1000 pixels over its 10 units is drawn 100 pixels wide; a thin one with the plain stroke.
TEST(PictureContents, WidePolylineKeepsItsWidth) {
    DrawingBuilder b;
    b.entity("LWPOLYLINE", {integer(90, 2), real(43, 1), pt(10, 0, 0), pt(10, 10, 0)});
    b.entity("LWPOLYLINE", {integer(90, 2), pt(10, 0, 5), pt(10, 10, 5)});
    auto d = b.take();
    const std::string svg = zvfilter::svgPicture(*d, {}).text;
    // The drawing is 11 units wide with the width's reach.
    EXPECT_NE(svg.find("\" stroke-width=\"90.909\"/>"), std::string::npos) << svg;
    size_t wide = 0;
    for (size_t at = svg.find("stroke-width=\"90.909\""); at != std::string::npos;
         at = svg.find("stroke-width=\"90.909\"", at + 1))
        ++wide;
    EXPECT_EQ(wide, 1u) << "the thin polyline takes the group's stroke";
}

// Aligned texts keep their alignment in the picture: the anchor names the side of the text
// that stands on its point, and multi-line texts have one line each.
TEST(PictureContents, TextsKeepTheirAlignmentAndLines) {
    DrawingBuilder b;
    b.entity("TEXT", {pt(10, 0, 0), real(40, 1), text(1, "mid"), integer(72, 1), pt(11, 5, 0)});
    b.entity("TEXT", {pt(10, 0, 0), real(40, 1), text(1, "end"), integer(72, 2), pt(11, 5, 2)});
    b.entity("MTEXT", {pt(10, 0, 5), real(40, 1), integer(71, 3), text(1, "a\\Pb")});
    auto d = b.take();
    const std::string svg = zvfilter::svgPicture(*d, {}).text;
    EXPECT_NE(svg.find("text-anchor=\"middle\" fill=\"#A0A0A0\" stroke=\"none\"><tspan x=\"0\" "
                       "y=\"0\">mid</tspan>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("text-anchor=\"end\" fill=\"#A0A0A0\" stroke=\"none\"><tspan x=\"0\" "
                       "y=\"0\">end</tspan>"),
              std::string::npos);
    // Top right: the first baseline a text height below the point, the next 5/3 lower.
    EXPECT_NE(svg.find("<tspan x=\"0\" y=\"1\">a</tspan><tspan x=\"0\" y=\"2.667\">b</tspan>"),
              std::string::npos);
}

}  // namespace
