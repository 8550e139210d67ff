// Colour wells and the shared colour chooser: a swatch that opens the shell's shared popover with the
// chooser, and the chooser itself, the process's colour panel under a strip of five mode buttons that
// reports picks to the well, target and action that opened it last. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class ColorPanel;
struct Notification;
}  // namespace platform

namespace xbase {

class ZEUIColorWell : public platform::View {
    HX_OBJECT(platform::View)
  public:
    int64_t color() const { return color_; }
    // Does not redraw.
    void setColor(int64_t c) { color_ = c; }
    // Target kept weakly.
    void setTarget(const std::shared_ptr<platform::Object>& target) { target_ = target; }
    void setAction(std::string action) { doColorChanged_ = std::move(action); }
    std::shared_ptr<platform::Object> target() const { return target_.lock(); }
    const std::string& action() const { return doColorChanged_; }

    // Opens the chooser below the well: -1 leaves the popover's animation alone, 0 switches it off,
    // anything else on.
    void popoverColorWithAnimates(int64_t animates);
    static void closePopoverColor();

    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event&) override { popoverColorWithAnimates(-1); }

  private:
    std::weak_ptr<platform::Object> target_;
    std::string doColorChanged_;
    int64_t color_ = 0xFF000000;
};

class ZEUIColorPicker : public platform::View {
    HX_OBJECT(platform::View)
  public:
    // The panel view embedded below the strip and the mode cells' size.
    static constexpr double kStripHeight = 32;
    static constexpr double kCell = 32;

    // The chooser around the process's shared colour panel.
    static std::shared_ptr<ZEUIColorPicker> create();
    // The chooser the shell's shared popover holds (made on first use).
    static std::shared_ptr<ZEUIColorPicker> shared();

    // Sets the panel's colour to the colour integer's sRGB colour.
    void setColor(int64_t c);
    void setZEUIColorWell(const std::shared_ptr<ZEUIColorWell>& well) { colorWell_ = well; }
    std::shared_ptr<ZEUIColorWell> colorWell() const { return colorWell_; }
    // Target kept strongly until the next opening replaces it.
    void setTarget(const std::shared_ptr<platform::Object>& target) { target_ = target; }
    void setAction(std::string action) { doColorChanged_ = std::move(action); }
    std::shared_ptr<platform::ColorPanel> colorPanel() const { return colorPanel_; }

    void colorDidChange(const platform::Notification& n);
    void setFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event& event) override;

    // The colour integer of a colour: each component times 255, truncated, red in the low byte.
    static int64_t colorInteger(double red, double green, double blue, double alpha);

  private:
    void build();
    void drawModeStrip() const;

    std::shared_ptr<platform::View> viewColor_;
    std::shared_ptr<platform::ColorPanel> colorPanel_;
    std::shared_ptr<platform::Object> target_;
    std::string doColorChanged_;
    std::shared_ptr<ZEUIColorWell> colorWell_;
};

}  // namespace xbase
