#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/ui/Panel.h"

namespace platform {

// The process's shared colour panel: a palette of swatches (and an opacity row when showsAlpha). A
// colour the user picks becomes the panel's colour, is announced with
// kColorPanelColorDidChangeNotification (the panel as sender) and goes to the action. setColor from code
// announces nothing. The mode is kept for callers that switch it; every mode shows the same palette.
class ColorPanel : public Panel {
public:
    enum Mode : int { kGray = 0, kRGB = 1, kCMYK = 2, kHSB = 3, kCustomPalette = 4, kColorList = 5, kWheel = 6, kCrayon = 7 };

    static std::shared_ptr<ColorPanel> sharedColorPanel();
    static bool sharedColorPanelExists();

    const Color& color() const { return color_; }
    void setColor(const Color& c);
    Mode mode() const { return mode_; }
    void setMode(Mode m) { mode_ = m; }
    bool showsAlpha() const { return showsAlpha_; }
    void setShowsAlpha(bool on);
    void setAction(std::function<void(ColorPanel&)> action) { action_ = std::move(action); }

    // A pick by the user (the palette calls it).
    void pickColor(const Color& c);

    // The palette's colour at a point of the content view, if any.
    std::optional<Color> colorAtPoint(const Point& p) const;

private:
    using Panel::Panel;
    void build();

    Color color_ = Color::whiteColor();
    Mode mode_ = kWheel;
    bool showsAlpha_ = false;
    std::function<void(ColorPanel&)> action_;
};

inline constexpr const char* kColorPanelColorDidChangeNotification = "ColorPanelColorDidChange";

}  // namespace platform
