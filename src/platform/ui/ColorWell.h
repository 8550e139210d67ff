#pragma once

#include <memory>

#include "platform/graphics/Color.h"
#include "platform/ui/Control.h"

namespace platform {

struct Notification;

// A colour well: a framed swatch of one colour. A click (or Space) makes it the active well and opens
// the shared colour panel on its colour; each colour the user then picks there becomes the well's colour
// and sends its action, until another well becomes active or this one is deactivated. One well is
// active at a time.
class ColorWell : public Control {
    HX_OBJECT(Control)

    explicit ColorWell(const Rect& frame = {});
    ~ColorWell() override;

    const Color& color() const { return color_; }
    // Redraws; sends nothing.
    void setColor(const Color& c);
    bool isBordered() const { return bordered_; }
    void setBordered(bool on);

    bool isActive() const { return active_; }
    // Takes over the shared panel (the previous active well lets go) and shows it on this colour.
    void activate();
    void deactivate();
    // The active well, if any.
    static std::shared_ptr<ColorWell> activeWell();

    bool acceptsFirstResponder() const override { return isEnabled(); }
    bool acceptsFirstMouse(const Event*) override { return true; }
    void mouseDown(const Event& e) override;
    void keyDown(const Event& e) override;
    void drawRect(const Rect& dirty) override;

  private:
    void panelColorDidChange(const Notification& n);

    Color color_ = Color::whiteColor();
    bool bordered_ = true;
    bool active_ = false;
};

}  // namespace platform
