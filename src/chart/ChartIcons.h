// The vector glyphs of formula icons: each draws into the current context in a box whose lower left
// corner is the point, in a 0xAABBGGRR colour.
#pragma once

#include <cstdint>

#include "platform/graphics/Geometry.h"

namespace chart {

enum class Glyph {
    kArrowUp,
    kArrowDown,
    kArrowLeft,
    kArrowRight,
    kFlag,
    kCrossX,
    kStar,
    kTriangleUp,
    kTriangleDown,
    kTriangleLeft,
    kTriangleRight,
    kCircularity,
    kRectangle,
    kDiamond,
    kMine,
    kBall
};
void DrawGlyph(Glyph glyph, platform::Point at, platform::Size size, uint32_t color, bool fill = true);

}  // namespace chart
