#include "platform/ui/RadioButton.h"

#include <cmath>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace platform {

HX_CLASS(RadioButton) {}

RadioButton::RadioButton(const Rect& frame, std::string title) : CheckBox(frame, std::move(title)) {}

void RadioButton::performClick() {
    if (!isEnabled()) return;
    setState(1);
    sendAction();
}

void RadioButton::mouseUp(const Event& e) {
    // Skip the check box's toggle: a radio click only turns the button on.
    if (isEnabled() && bounds().contains(convertPointFromView(e.locationInWindow, nullptr))) setState(1);
    Button::mouseUp(e);
}

void RadioButton::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    const double side = 14;
    const Rect box(2.5, std::round((bounds().height() - side) / 2) + 0.5, side - 1, side - 1);
    BezierPath ring = BezierPath::oval(box);
    ctx.setFillColor(state() ? Color::fromRGB255(48, 120, 230) : Color::whiteColor());
    ctx.fillPath(ring);
    ctx.setStrokeColor(Color::fromRGB255(140, 140, 140));
    ctx.setLineWidth(1);
    ctx.strokePath(ring);
    if (state()) {
        ctx.setFillColor(Color::whiteColor());
        ctx.fillPath(BezierPath::oval(box.insetBy(4, 4)));
    }
    TextAttributes a;
    a.font = font();
    a.foreground = isEnabled() ? titleColor() : Color::fromRGB255(109, 109, 109);
    AttributedString t(title(), a);
    const Size s = t.size();
    t.drawAtPoint(ctx, {side + 6, std::round((bounds().height() - s.height) / 2)});
}

}  // namespace platform
