// Drawing helpers shared by the tool-line kinds' files: colours of the record, dash patterns of a line
// style, a filled and stroked path. Draw into the current graphics context.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"

namespace chart {

// A record colour, red in the low byte and alpha in the high byte.
platform::Color ToolColor(int64_t c);
void ToolApplyDash(platform::BezierPath& path, int style, double width);
// Fills with `fill` when it is not 0, then strokes with the colour, width (at least 1) and dash of the style.
void ToolFillAndStroke(platform::BezierPath& path, int64_t color, int64_t fill, int width, int style);

// A bar computed from a level ratio, truncated toward zero and kept within 2^50 bars of bar 0 (a
// saved ratio may be anything), so it converts and adds without overflow.
inline int64_t ToolBar(double b) {
    constexpr double kFar = 1125899906842624.0;
    if (!(b == b)) return 0;
    return int64_t(std::trunc(std::fmax(-kFar, std::fmin(kFar, b))));
}

}  // namespace chart
