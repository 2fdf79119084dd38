// A picture of a drawing as SVG: its model-space and paper-space objects (block references
// expanded with their transform), the highlighted ones in a colour of their own, the rest grey.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/drawing.h"

namespace zvfilter {

// The two colours of the picture.
inline constexpr const char* kHighlightColour = "#D62728";
inline constexpr const char* kDimmedColour = "#A0A0A0";

struct SvgPicture {
    std::string text;
    // Width and height in pixels, as the picture's width and height attributes give them.
    int width = 0;
    int height = 0;
    // Shapes and block contents left out because the picture reached its bound of shapes (a
    // drawing of deeply nested block references would otherwise never end).
    size_t omitted = 0;
};

// The picture of `drawing`; `highlighted[i]` tells whether object i is drawn highlighted (a
// block reference's contents take its colour). Model space on the left, paper space (when it
// holds objects) on the right, each scaled to fit 1000 pixels.
SvgPicture svgPicture(const zv::host::Drawing& drawing, const std::vector<bool>& highlighted);

// Writes the picture to `path` through a temporary file beside it that replaces the file only
// when complete; InputError when it cannot be written (the file is then unchanged).
void writeSvg(const zv::host::Drawing& drawing, const std::vector<bool>& highlighted,
              const std::string& path);

}  // namespace zvfilter
