// The drawing view without a toolkit: objects of model space broken into plan-view polylines
// and texts from the host's geometry, the view transform, a software raster the view caches,
// and picking on the same geometry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/drawing.h"
#include "host/geometry/extent_index.h"
#include "host/geometry/geometry.h"

namespace zv::gui {

struct Vec2 {
    double x = 0, y = 0;
};

// Colour as 0x00RRGGBB.
using Rgb = uint32_t;

// What one object breaks into: each piece carries the colour index it is drawn in (1-255,
// resolved through layers and blocks) or a true colour.
struct Piece {
    std::vector<Vec2> points;  // world coordinates of model space
    bool closed = false;
    Rgb colour = 0xFFFFFF;
};
// One line of a text: `at` is the start of its baseline as the geometry estimates it from its
// alignment (`width` is that estimated width); a toolkit that measures the line's real width
// moves the start by (align / 2) * (width - measured) along the baseline, so a centred (1) or
// end-aligned (2) line stands exactly on its point.
struct TextPiece {
    Vec2 at;
    double height = 0;
    double angle = 0;  // degrees
    ZvString text;
    Rgb colour = 0xFFFFFF;
    int align = 0;  // 0 start, 1 centre, 2 end
    double width = 0;
};

// Receives the pieces of objects; `object` is the model-space entity the piece belongs to
// (a block reference's pieces carry the reference).
class PieceSink {
public:
    virtual ~PieceSink() = default;
    virtual void polyline(host::ObjectIndex object, const Vec2* points, size_t count, bool closed,
                          Rgb colour) = 0;
    virtual void text(host::ObjectIndex object, const TextPiece& text) = 0;
    // A filled area (a solid, a solid hatch): closed rings, filled by the even-odd rule so
    // that islands stay open. Its outline comes as polylines too.
    virtual void fill(host::ObjectIndex object, const std::vector<std::vector<Vec2>>& rings,
                      Rgb colour) {
        (void)object, (void)rings, (void)colour;
    }
};

// Breaks a drawing's objects into pieces at the view's fineness, from the drawing's plan-view
// geometry (host/geometry): which objects are drawn, where and in which colour is decided
// there, as it is for the host's selection and the batch tool's picture. Keeps the geometry's
// caches and shares the drawing's extent index with the host's picks; `refresh` brings both
// up to date after the drawing changed (a new tessellator is needed only for another drawing).
class Tessellator {
public:
    explicit Tessellator(const host::Drawing& drawing);
    ~Tessellator();
    Tessellator(const Tessellator&) = delete;
    Tessellator& operator=(const Tessellator&) = delete;

    // Every visible model-space entity, in drawing order. `pixelsPerUnit` chooses how finely
    // curves are broken up (about four pixels a segment).
    void all(PieceSink& sink, double pixelsPerUnit) const;
    // One entity (nothing when it is erased, not in model space or on a hidden layer).
    void one(host::ObjectIndex object, PieceSink& sink, double pixelsPerUnit) const;
    // True when the entity is drawn at all (model space, not erased, layer on and thawed).
    bool visible(host::ObjectIndex object) const;
    // The extents of everything drawn; nullopt for an empty drawing.
    std::optional<std::pair<Vec2, Vec2>> extents() const;

    const host::Drawing& drawing() const { return m_drawing; }
    const host::geometry::Geometry& geometry() const { return *m_geometry; }
    // The drawing's extent index as of the last refresh (or the construction).
    const host::geometry::ExtentIndex& index() const { return *m_index; }

    // Brings the index up to date with the drawing, and the geometry too when layers or blocks
    // changed; true when the drawing changed since this tessellator last looked (whoever
    // refreshed the shared index first). Not while a picture is being drawn with it.
    bool refresh();

    // The geometry the k-th strip of a picture is walked with (one per drawing thread: the
    // geometry fills caches as it reads), made on first use; call from the thread that draws.
    const host::geometry::Geometry& strip(size_t k) const;
    // How many threads a picture is drawn on at most.
    static size_t drawingThreads();
    // What the last picture recorded, its memory kept for the next (renderDrawing's).
    struct Scratch;
    Scratch& scratch() const;

private:
    const host::Drawing& m_drawing;
    std::unique_ptr<host::geometry::Geometry> m_geometry;
    std::shared_ptr<host::geometry::ExtentIndex> m_index;
    uint64_t m_revision = 0, m_layout = 0;
    mutable std::vector<std::unique_ptr<host::geometry::Geometry>> m_strips;
    mutable std::unique_ptr<Scratch> m_scratch;
};

// The colour of an index of the 256-colour palette (0 and 256 are not colours: white).
Rgb paletteColour(int index);

// World to screen: the centre of the view in world units and pixels per world unit; screen
// y grows downwards.
struct ViewTransform {
    double centreX = 0, centreY = 0;
    double scale = 1;
    int width = 1, height = 1;
    Vec2 toScreen(Vec2 w) const {
        return {(w.x - centreX) * scale + width / 2.0, height / 2.0 - (w.y - centreY) * scale};
    }
    Vec2 toWorld(double sx, double sy) const {
        return {(sx - width / 2.0) / scale + centreX, (height / 2.0 - sy) / scale + centreY};
    }
    // Fits the box into the view with a margin.
    void fit(Vec2 lo, Vec2 hi);
    // Zooms by `factor` keeping the world point under (sx, sy) in place.
    void zoomAt(double sx, double sy, double factor);
};

// An RGB raster the drawing is drawn into. A strip of it (`Raster(whole, top, bottom)`) draws
// into the same pixels, only into its rows, exactly the pixels the whole raster would draw
// there: strips of one raster can be drawn on threads of their own.
class Raster {
public:
    Raster(int width, int height, Rgb background);
    // Rows `top` to `bottom` of `whole`, which must outlive it.
    Raster(Raster& whole, int top, int bottom);
    Raster(const Raster& other);
    Raster& operator=(const Raster& other);
    int width() const { return m_width; }
    int height() const { return m_height; }
    int top() const { return m_top; }
    int bottom() const { return m_bottom; }
    Rgb at(int x, int y) const { return m_data[static_cast<size_t>(y) * m_width + x]; }
    // The pixels of a raster of its own (a strip has none).
    const std::vector<Rgb>& pixels() const { return m_pixels; }
    void clear(Rgb colour);
    // A line clipped to the raster; `thick` draws it three pixels wide. One pixel a column
    // (or a row, for a steep line) on the line, from end to end.
    void line(double x0, double y0, double x1, double y1, Rgb colour, bool thick = false);
    // A line made ready to draw: clipped to the whole raster, its run (columns, or rows when
    // it is steep) and where it is across the run at each step, in fixed point; a strip draws
    // its part of it from that alone, so a line crossing many strips is clipped once.
    struct Span {
        int64_t start = 0, step = 0;  // across the run at s0, and its change a step (32.32)
        int32_t s0 = 0, s1 = 0;       // the run, first to last step
        int32_t firstRow = 0, lastRow = 0;  // the rows it draws into
        Rgb colour = 0;
        bool steep = false, thick = false;
    };
    // False when nothing of the line is on the raster.
    bool prepare(double x0, double y0, double x1, double y1, Rgb colour, bool thick,
                 Span& span) const;
    void draw(const Span& span);
    void fillRect(int x0, int y0, int x1, int y1, Rgb colour);
    // Fills the rings (screen coordinates) by the even-odd rule, clipped to the raster.
    void fillPolygon(const std::vector<std::vector<Vec2>>& rings, Rgb colour);
    void frameRect(int x0, int y0, int x1, int y1, Rgb colour);
    // Writes the pixels as 8-bit RGB triples (the layout of a toolkit image).
    void toRgbBytes(unsigned char* out) const;

private:
    void plot(int x, int y, Rgb c) {
        if (x >= 0 && y >= m_top && x < m_width && y <= m_bottom)
            m_data[static_cast<size_t>(y) * m_width + x] = c;
    }
    int m_width, m_height;
    int m_top, m_bottom;  // the rows drawn into
    std::vector<Rgb> m_pixels;
    Rgb* m_data;
};

// Draws the tessellated drawing into a raster; texts too small to read become their baseline,
// the others are handed back for the toolkit to draw.
struct RenderResult {
    std::vector<TextPiece> texts;  // screen coordinates in `at`, height in pixels
    size_t pieces = 0;
};
// Only the objects whose boxes reach into the view are walked, once each, on up to `threads`
// threads (0: Tessellator::drawingThreads()), into what they are drawn as, kept in a list for
// each horizontal strip of the raster it reaches; then the strips are drawn from their lists
// at once, each on a thread of its own. The picture is the same for any number of threads. One
// picture at a time per tessellator. Level of detail: an object smaller than kDotPixels each way,
// or thinner than a pixel and shorter than kThinPixels, is drawn as the pixels of its box in the
// colour of its first shape (a point as its mark), never left out. `grips` false highlights the
// objects without their grips.
inline constexpr double kDotPixels = 2;
inline constexpr double kThinPixels = 8;
RenderResult renderDrawing(const Tessellator& tess, const ViewTransform& view, Raster& raster,
                           const std::vector<host::ObjectIndex>& highlighted, bool grips = true,
                           size_t threads = 0);
// Whether a highlighted set of `objects` objects gets grips under a limit of `limit` objects
// (the host's GRIPOBJLIMIT): at most that many; a limit of 0 or less sets no limit.
bool gripsShown(size_t objects, int limit);

// The grip points of an object: its defining points in world coordinates.
std::vector<Vec2> gripPoints(const host::Drawing& drawing, host::ObjectIndex object);

// The entity nearest to `at` within `radius` (world units), of those drawn; the one drawn
// last wins a tie. kNoObject when none is that near.
host::ObjectIndex pickNearest(const Tessellator& tess, Vec2 at, double radius,
                              double pixelsPerUnit);
// Entities inside the box (window) or touching it (crossing), by their drawn extents.
std::vector<host::ObjectIndex> pickInBox(const Tessellator& tess, Vec2 a, Vec2 b, bool crossing,
                                         double pixelsPerUnit);

}  // namespace zv::gui
