#include "platform/ui/Button.h"

#include <cmath>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace platform {

HX_CLASS(Button) {
    c.property("title", &Button::title, &Button::setTitle);
    c.property("font", &Button::font, &Button::setFont);
    c.property("keyEquivalent", &Button::keyEquivalent, &Button::setKeyEquivalent);
    c.property("keyEquivalentModifierMask", &Button::keyEquivalentModifierMask,
               &Button::setKeyEquivalentModifierMask);
    c.readonlyProperty("highlighted", &Button::isHighlighted);
    c.method("performClick:", [](Button& self, const Value&) { self.performClick(); });
}

Button::Button(const Rect& frame, std::string title) : Control(frame), title_(std::move(title)) {}

std::shared_ptr<Button> Button::buttonWithTitle(const std::string& title, std::function<void(Button&)> action) {
    auto b = std::make_shared<Button>(Rect(), title);
    if (action) b->setHandler([action = std::move(action)](Control& c) { action(static_cast<Button&>(c)); });
    b->setFrameSize(b->intrinsicContentSize());
    return b;
}

void Button::setTitle(std::string t) {
    if (changeProperty("title", title_, std::move(t))) invalidateIntrinsicContentSize();
}

void Button::setFont(const Font& f) {
    if (changeProperty("font", font_, f)) invalidateIntrinsicContentSize();
}

Size Button::intrinsicContentSize() const {
    TextAttributes a;
    a.font = font_;
    Size s = AttributedString(title_, a).size();
    return {std::max(80.0, std::ceil(s.width) + 28), 24};
}

void Button::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    Rect b = bounds().insetBy(1.5, 1.5);
    bool isDefault = keyEquivalent_ == "\r";
    Color fill = highlighted_ ? Color::fromRGB255(200, 200, 200)
                 : isDefault  ? Color::fromRGB255(48, 120, 230)
                              : Color::whiteColor();
    BezierPath shape = BezierPath::roundedRect(b, 5, 5);
    ctx.setFillColor(fill);
    ctx.fillPath(shape);
    ctx.setStrokeColor(Color::fromRGB255(160, 160, 160));
    ctx.setLineWidth(1);
    ctx.strokePath(shape);
    TextAttributes a;
    a.font = font_;
    a.foreground = !isEnabled() ? Color::fromRGB255(160, 160, 160) : (isDefault && !highlighted_) ? Color::whiteColor()
                                                                                             : Color::blackColor();
    AttributedString t(title_, a);
    Size s = t.size();
    t.drawAtPoint(ctx, {std::round((bounds().width() - s.width) / 2), std::round((bounds().height() - s.height) / 2)});
}

void Button::performClick() { sendAction(); }

void Button::mouseDown(const Event&) {
    if (!isEnabled()) return;
    highlighted_ = true;
    setNeedsDisplay(true);
}

void Button::mouseDragged(const Event& e) {
    if (!isEnabled()) return;
    bool inside = bounds().contains(convertPointFromView(e.locationInWindow, nullptr));
    if (inside != highlighted_) {
        highlighted_ = inside;
        setNeedsDisplay(true);
    }
}

void Button::mouseUp(const Event& e) {
    if (!isEnabled()) return;
    highlighted_ = false;
    setNeedsDisplay(true);
    if (bounds().contains(convertPointFromView(e.locationInWindow, nullptr))) performClick();
}

bool Button::performKeyEquivalent(const Event& e) {
    if (!isEnabled() || isHiddenOrHasHiddenAncestor() || keyEquivalent_.empty() || e.type != EventType::kKeyDown)
        return false;
    const uint32_t relevant = kModifierCommand | kModifierControl | kModifierOption | kModifierShift;
    if ((e.modifierFlags & relevant) != (keyModifiers_ & relevant)) return false;
    bool match = (keyEquivalent_ == "\r" && (e.keyCode == kVK_Return || e.keyCode == kVK_ANSI_KeypadEnter)) ||
                 (keyEquivalent_ == "\x1b" && e.keyCode == kVK_Escape) ||
                 (keyEquivalent_.size() == 1 && e.charactersIgnoringModifiers == keyEquivalent_);
    if (!match) return false;
    performClick();
    return true;
}

}  // namespace platform
