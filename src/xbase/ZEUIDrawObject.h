// The state glyphs of a row in the list of drawing objects: padlock (open or closed), eye (plain or
// struck through), trash bin, and a drop-down marker beside any of them. Laid out for a view whose y
// axis points up; colours are integers 0xAABBGGRR. Draws into the current graphics context.
#pragma once

#include <cstdint>

#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace xbase {

class ZEUIDrawObject : public platform::Object {
    HX_OBJECT(platform::Object)

    // Flags bit 0 adds the drop-down marker 4 points to the right of the square glyph area.
    static constexpr int64_t kDropdownFlag = 1;

    // The glyph area inside a rectangle: 3 points in on every side.
    static platform::Rect getIconRect(const platform::Rect& rect);
    // Closed when status is not 0.
    static void drawLocked(const platform::Rect& rect, int64_t flags, int64_t status, int64_t foreground,
                           int64_t background);
    // Struck through when status is not 0.
    static void drawEye(const platform::Rect& rect, int64_t flags, int64_t status, int64_t foreground,
                        int64_t background);
    // The background colour is not used.
    static void drawTrashBin(const platform::Rect& rect, int64_t flags, int64_t foreground,
                             int64_t background);
    // A small filled triangle pointing down.
    static void drawDropdown(const platform::Rect& rect, int64_t color);
};

}  // namespace xbase
