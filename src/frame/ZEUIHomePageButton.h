// Page widget "homepagebutton": a button with a large upper and a small lower line of text on a
// tag-shaped background whose right edge ends in a small point. A title "upper,lower" gives both lines.
#pragma once

#include <optional>
#include <string>

#include "controls/ZEUIButton.h"
#include "platform/graphics/Font.h"

namespace frame {

class ZEUIHomePageButton : public controls::ZEUIButton {
    HX_OBJECT(controls::ZEUIButton)
    using Text = std::optional<std::string>;

    ZEUIHomePageButton();

    platform::Color lineColor = platform::Color::fromRGB255(75, 110, 138);  // kept; not drawn
    std::optional<platform::Font> upFont;
    Text upText;
    double upTextSize = 16;
    std::optional<platform::Font> downFont;
    Text downText;
    double downTextSize = 11;

    void onInitialize() override;
    void viewDidSetFrameStyle() override;
    void drawRect(const platform::Rect& dirtyRect) override;
    platform::Size calcSize() override;
    // The size of the text in the font; zero when either is missing.
    static platform::Size calcTextSize(const Text& text, const std::optional<platform::Font>& font);
    // The style's font for a point size: "font<n>", n the size rounded to the nearest whole number
    // with ties to the even one.
    static platform::Font namedFontForSize(double size);
    // The tag shape in the bounds: the body w - 10.5 wide and a point reaching x + w - 5.5.
    static platform::BezierPath tagPath(const platform::Rect& bounds);
    // Where the lines go: the upper line's box and the lower line's top left.
    platform::Rect upperLineRect() const;
    platform::Point lowerLinePoint() const;

  private:
    void splitTitle();
    void clearLayerBackground();
};

}  // namespace frame
