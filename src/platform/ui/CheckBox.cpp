#include "platform/ui/CheckBox.h"

#include <cmath>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace platform {

HX_CLASS(CheckBox) {
    c.property("state", &CheckBox::state, &CheckBox::setState);
}

CheckBox::CheckBox(const Rect& frame, std::string title) : Button(frame, std::move(title)) {}

void CheckBox::setState(int state) {
    if (changeProperty("state", state_, state)) setNeedsDisplay(true);
}

void CheckBox::setTitleColor(const Color& c) {
    titleColor_ = c;
    setNeedsDisplay(true);
}

void CheckBox::performClick() {
    if (!isEnabled()) return;
    setState(state_ ? 0 : 1);
    sendAction();  // not Button::performClick: that is the untoggled click
}

void CheckBox::mouseUp(const Event& e) {
    if (isEnabled() && bounds().contains(convertPointFromView(e.locationInWindow, nullptr)))
        setState(state_ ? 0 : 1);
    Button::mouseUp(e);
}

void CheckBox::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    const double side = 14;
    const Rect box(2.5, std::round((bounds().height() - side) / 2) + 0.5, side - 1, side - 1);
    BezierPath shape = BezierPath::roundedRect(box, 3, 3);
    ctx.setFillColor(isHighlighted() ? Color::fromRGB255(200, 200, 200)
                     : state_        ? Color::fromRGB255(48, 120, 230)
                                     : Color::whiteColor());
    ctx.fillPath(shape);
    ctx.setStrokeColor(Color::fromRGB255(140, 140, 140));
    ctx.setLineWidth(1);
    ctx.strokePath(shape);
    if (state_) {
        BezierPath tick;
        tick.moveTo({box.x() + 3, box.y() + box.height() / 2});
        tick.lineTo({box.x() + box.width() / 2 - 1, box.maxY() - 3});
        tick.lineTo({box.maxX() - 3, box.y() + 3});
        ctx.setStrokeColor(Color::whiteColor());
        ctx.setLineWidth(2);
        ctx.strokePath(tick);
    }
    TextAttributes a;
    a.font = font();
    a.foreground = isEnabled() ? titleColor_ : Color::fromRGB255(109, 109, 109);
    AttributedString t(title(), a);
    const Size s = t.size();
    t.drawAtPoint(ctx, {side + 6, std::round((bounds().height() - s.height) / 2)});
}

}  // namespace platform
