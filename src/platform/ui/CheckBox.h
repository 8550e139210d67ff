#pragma once

#include <string>

#include "platform/graphics/Color.h"
#include "platform/ui/Button.h"

namespace platform {

// A check box: a small box with a tick and the title to its right. A click toggles the state, then
// sends the action; the title takes its own colour so forms on dark backgrounds can use it.
class CheckBox : public Button {
    HX_OBJECT(Button)

    explicit CheckBox(const Rect& frame = {}, std::string title = {});

    // 0 off, anything else on (1 as set by a click).
    int state() const { return state_; }
    void setState(int state);
    const Color& titleColor() const { return titleColor_; }
    void setTitleColor(const Color& c);

    void drawRect(const Rect& dirty) override;
    // A click released over the box toggles it, then acts.
    void mouseUp(const Event& e) override;
    // Toggles, then acts.
    void performClick();

  private:
    int state_ = 0;
    Color titleColor_ = Color::blackColor();
};

}  // namespace platform
