// A picture of a drawing as SVG, from the host's plan-view geometry: its objects (block
// references expanded with their transform), the highlighted ones in a colour of their own,
// the rest grey.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/drawing.h"
#include "host/geometry/geometry.h"

namespace zvfilter {

// The two colours of the picture.
inline constexpr const char* kHighlightColour = "#D62728";
inline constexpr const char* kDimmedColour = "#A0A0A0";
// The picture holds at most this many shapes (paths, texts, points).
inline constexpr size_t kMaxPictureShapes = 250000;

// The work a picture may take: the geometry's bounds of block contents expanded and of
// segments produced, per object and for the whole picture.
inline zv::host::geometry::Limits defaultPictureLimits() {
    zv::host::geometry::Limits l;
    l.referencesPerObject = 1'000'000;
    l.segmentsPerObject = 1'000'000;
    l.references = 4'000'000;
    l.segments = 4'000'000;
    return l;
}

// What the picture shows besides model-space objects on layers that are on and thawed (what
// the window shows), and the bounds of its work.
struct PictureOptions {
    bool paperSpace = true;    // paper space as a second panel on the right
    bool hiddenLayers = true;  // objects on layers that are off or frozen
    zv::host::geometry::Limits limits = defaultPictureLimits();
};

struct SvgPicture {
    std::string text;
    // Width and height in pixels, as the picture's width and height attributes give them.
    int width = 0;
    int height = 0;
    // Shapes left out because the picture reached its bound of shapes.
    size_t omitted = 0;
    // What the geometry left out (objects with unusable numbers, work past its bounds); empty
    // when nothing was.
    std::string notes;
};

// The picture of `drawing`; `highlighted[i]` tells whether object i is drawn highlighted (a
// block reference's contents take its colour). Model space on the left, paper space (when it
// holds objects) on the right, each scaled to fit 1000 pixels.
SvgPicture svgPicture(const zv::host::Drawing& drawing, const std::vector<bool>& highlighted,
                      const PictureOptions& options = {});

// Writes the picture to `path` as it is made, through a temporary file beside it that
// replaces the file only when complete; InputError when it cannot be written or `path` names
// something other than a regular file (the file is then unchanged). Notes of what was left out
// go to stderr.
void writeSvg(const zv::host::Drawing& drawing, const std::vector<bool>& highlighted,
              const std::string& path, const PictureOptions& options = {});

}  // namespace zvfilter
