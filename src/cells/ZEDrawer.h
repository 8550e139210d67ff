// The named-icon entry and the fixed glyphs that cells, buttons and toolbars draw into the current
// graphics context (flipped coordinates). Stateless apart from the icons it keeps per style sheet.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace widgets {
class ZEWStyleSheet;
}

namespace cells {

using OptColor = std::optional<platform::Color>;

class ZEDrawer {
  public:
    // Draws the vector icon that the sheet (the frame sheet when none) defines under "icon.<alias>";
    // false, drawing nothing, for an empty alias or rect or an entry that makes no icon.
    static bool drawIcon(const platform::Rect& rect, std::string_view alias,
                         const widgets::ZEWStyleSheet* sheet);

    // Filled triangle spanning the rect: 0 left, 1 right, 2 up, 3 down.
    static void drawArrow(const platform::Rect& rect, uint8_t direction, const OptColor& fill);
    // Block arrow for left and right; the triangles of drawArrow for up and down.
    static void drawType1_Arrow(const platform::Rect& rect, uint8_t direction, const OptColor& fill);
    static void drawAdd(const platform::Rect& rect, const OptColor& back, const OptColor& fore);
    static void drawDel(const platform::Rect& rect, const OptColor& back, const OptColor& fore);
    static void drawArcAdd(const platform::Rect& rect, const OptColor& fill, const OptColor& fore,
                           const OptColor& border);
    static void drawFrameAdd(const platform::Rect& rect, const OptColor& fill, const OptColor& fore,
                             const OptColor& border);
    static void drawCheckIcon(const platform::Rect& rect, const OptColor& back, const OptColor& fore,
                              const OptColor& border);
    static void drawUncheckIcon(const platform::Rect& rect, const OptColor& back, const OptColor& border);
    static void drawBlockIcon(const platform::Rect& rect, const OptColor& back, const OptColor& border,
                              const OptColor& block);
    static void drawCheckRadioIcon(const platform::Rect& rect, const OptColor& back, const OptColor& fore);
    static void drawUnCheckRadioIcon(const platform::Rect& rect, const OptColor& back,
                                     const OptColor& border);
    // Types 1 add, 2 left, 3 up, 4 down, 5 right, 6 more; both colours needed.
    static void drawToolBarFuncationButton(int64_t type, const platform::Rect& rect, const OptColor& back,
                                           const OptColor& fore);
    static void drawToolBarUpArrow(const platform::Rect& rect, const OptColor& back, const OptColor& fore,
                                   const OptColor& border);
    static void drawToolBarDownArrow(const platform::Rect& rect, const OptColor& back, const OptColor& fore,
                                     const OptColor& border);
    static void drawToolBarLeftArrow(const platform::Rect& rect, const OptColor& back, const OptColor& fore,
                                     const OptColor& border);
    static void drawToolBarRightArrow(const platform::Rect& rect, const OptColor& back, const OptColor& fore,
                                      const OptColor& border);
    static void drawToolBarButtonMore(const platform::Rect& rect, const OptColor& back, const OptColor& fore);
    // Used by nothing; fills the rect red.
    static void drawDocText(const platform::Rect& rect, const std::string& text, const OptColor& border,
                            const OptColor& fore, const OptColor& back);
};

}  // namespace cells
