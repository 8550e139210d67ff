// Drawing of the anchor editor of a designed object for an editor area: the container and object
// boxes, the eight anchor handles (set ones in the active colour) and the " Pixel" and " %" labels.
#pragma once

#include <cstdint>

#include "designer/DesignViewColor.h"
#include "platform/graphics/Geometry.h"

namespace platform {
class Color;
class GraphicsContext;
}  // namespace platform

namespace xbase {
class ZEUIDesignObjectPacket;
}

namespace designer {

// The glyph of handle i (I-beams 0..3, arrows 4..7) in a handle rectangle.
void drawEdgeIndicator(platform::GraphicsContext& ctx, const platform::Rect& r, int64_t i, const platform::Color& color);
void drawPositionSetInRect(platform::GraphicsContext& ctx, const xbase::ZEUIDesignObjectPacket& packet,
                           const platform::Rect& r, const DesignObjectViewColor& colors);

}  // namespace designer
