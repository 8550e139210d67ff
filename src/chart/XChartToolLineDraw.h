// Drawing helpers shared by the tool-line kinds' files: colours of the record, dash patterns of a line
// style, a filled and stroked path. Draw into the current graphics context.
#pragma once

#include <cstdint>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"

namespace chart {

// A record colour, red in the low byte and alpha in the high byte.
platform::Color ToolColor(int64_t c);
void ToolApplyDash(platform::BezierPath& path, int style, double width);
// Fills with `fill` when it is not 0, then strokes with the colour, width (at least 1) and dash of the style.
void ToolFillAndStroke(platform::BezierPath& path, int64_t color, int64_t fill, int width, int style);

}  // namespace chart
