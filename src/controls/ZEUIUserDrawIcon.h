// A button whose picture is a small glyph drawn in code (alias "userdrawicon"): eight panel-layout
// pictograms, larger and smaller text, a circled plus and a framed thick plus, in the button's colours
// for its state.
#pragma once

#include <optional>
#include <string>

#include "controls/ZEUIButton.h"

namespace controls {

class ZEUIUserDrawIcon : public ZEUIButton {
    HX_OBJECT(ZEUIButton)

    ZEUIUserDrawIcon() = default;

    std::optional<std::string> drawType;

    bool isFlipped() const override { return true; }
    // The glyph centred in a 16 x 16 square; an unknown name logs and draws nothing.
    void drawImage() override;
    platform::Size calcSize() override;
    // The square the glyph is drawn in.
    platform::Rect iconSquare() const;

    void drawUserStock(int which, double lineWidth, const platform::Rect& rect, double iconSize,
                       OptColor back, OptColor fore);
    void drawFontZoom(bool zoomIn, double lineWidth, const platform::Rect& rect, double iconSize,
                      OptColor back, OptColor fore);
    void drawArcAdd(const platform::Rect& rect, OptColor back, OptColor fore, OptColor border);
    void drawAddTabItem(double lineWidth, const platform::Rect& rect, double iconSize, OptColor back,
                        OptColor fore);
    // The text centred across the box, its bottom one point below the box's bottom edge.
    void drawText(const std::string& text, const platform::Rect& box, const platform::Font& font,
                  const platform::Color& color);
    using ZEUIButton::drawText;
    static platform::Size getTextArea(const std::optional<std::string>& text,
                                      const std::optional<platform::Font>& font);
};

}  // namespace controls
