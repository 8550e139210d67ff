#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/ui/Panel.h"

namespace platform {

// The process's shared colour panel. Its content view shows one chooser per mode: the colour wheel, the
// sliders (grey, RGB, CMYK or HSB, switched by a row of buttons above them), named colour lists, the
// palette of swatches and the crayons; an opacity slider joins them when showsAlpha. A colour the user
// picks becomes the panel's colour, is announced with kColorPanelColorDidChangeNotification (the panel
// as sender) and goes to the action. setColor from code announces nothing.
class ColorPanel : public Panel {
public:
    enum Mode : int { kGray = 0, kRGB = 1, kCMYK = 2, kHSB = 3, kCustomPalette = 4, kColorList = 5, kWheel = 6, kCrayon = 7 };

    static std::shared_ptr<ColorPanel> sharedColorPanel();
    static bool sharedColorPanelExists();

    const Color& color() const { return color_; }
    void setColor(const Color& c);
    Mode mode() const { return mode_; }
    // Shows the mode's chooser in the content view (also after the view moved to another window).
    void setMode(Mode m);
    bool showsAlpha() const { return showsAlpha_; }
    void setShowsAlpha(bool on);
    void setAction(std::function<void(ColorPanel&)> action) { action_ = std::move(action); }

    // A pick by the user (the palette calls it).
    void pickColor(const Color& c);

    // The colour the current mode's chooser offers at a point of the content view, if any (an opacity
    // slider gives the current colour at that opacity).
    std::optional<Color> colorAtPoint(const Point& p) const;
    // The view that shows the mode's chooser.
    std::shared_ptr<View> modeView() const;

private:
    using Panel::Panel;
    void build();

    Color color_ = Color::whiteColor();
    Mode mode_ = kWheel;
    bool showsAlpha_ = false;
    std::function<void(ColorPanel&)> action_;
    std::shared_ptr<View> host_;
};

inline constexpr const char* kColorPanelColorDidChangeNotification = "ColorPanelColorDidChange";

}  // namespace platform
