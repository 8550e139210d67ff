/*
 * Draws a button and turns mouse and key input into state changes and an action. The mouse
 * handlers only move the highlight; a release inside the bounds and a matching key both end in
 * performClick, which updates the state before it sends the action. Drawing branches on the type:
 * a box or circle with the title beside it, or an optional bezel with the title over it. The title
 * is held twice, as plain text and as an optional attributed text that wins when drawn, so the
 * title and font setters have to update both.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace platform {

namespace {

const Color kBlue = Color::fromRGB255(48, 120, 230);
const Color kPressed = Color::fromRGB255(200, 200, 200);
const Color kBoxEdge = Color::fromRGB255(140, 140, 140);
const Color kBezelEdge = Color::fromRGB255(160, 160, 160);
// Side of the box or circle including its border. The title's left edge is derived from it, so a
// change here moves the text as well.
constexpr double kBoxSide = 14;

// Both ends are included. The setters pass an enum's first and last value, which works because
// those enums run without gaps.
bool inRange(long v, long lo, long hi) { return v >= lo && v <= hi; }

// One row for each bezel number from 0 to 15. A style added to the enum needs a row here and a new
// upper bound in setBezelStyle.
constexpr ValueName kBezelNames[] = {
    {"None", Button::kBezelNone},
    {"Rounded", Button::kBezelRounded},
    {"RegularSquare", Button::kBezelRegularSquare},
    {"ThickSquare", Button::kBezelThickSquare},
    {"ThickerSquare", Button::kBezelThickerSquare},
    {"Disclosure", Button::kBezelDisclosure},
    {"ShadowlessSquare", Button::kBezelShadowlessSquare},
    {"Circular", Button::kBezelCircular},
    {"TexturedSquare", Button::kBezelTexturedSquare},
    {"HelpButton", Button::kBezelHelpButton},
    {"SmallSquare", Button::kBezelSmallSquare},
    {"TexturedRounded", Button::kBezelTexturedRounded},
    {"RoundRect", Button::kBezelRoundRect},
    {"Recessed", Button::kBezelRecessed},
    {"RoundedDisclosure", Button::kBezelRoundedDisclosure},
    {"Inline", Button::kBezelInline},
};
constexpr ValueName kBackgroundStyleNames[] = {
    {"Light", Button::kBackgroundLight},
    {"Dark", Button::kBackgroundDark},
    {"Raised", Button::kBackgroundRaised},
    {"Lowered", Button::kBackgroundLowered},
};
// The designer's three segments, left to right; justified and natural titles go unnamed.
constexpr ValueName kAlignmentNames[] = {
    {"Left", Button::kAlignLeft},
    {"Center", Button::kAlignCenter},
    {"Right", Button::kAlignRight},
};

}  // namespace

// Values set by name go through the same setters as C++ calls, so range checks and redraws apply
// to them too. The highlight is read-only because it follows the mouse handlers.
HX_CLASS(Button) {
    c.declare({
        property("title", &Button::title, &Button::setTitle).design("Title", "Title"),
        property("font", &Button::font, &Button::setFont),
        property("keyEquivalent", &Button::keyEquivalent, &Button::setKeyEquivalent),
        property("keyEquivalentModifierMask", &Button::keyEquivalentModifierMask,
                 &Button::setKeyEquivalentModifierMask),
        readonly("highlighted", &Button::isHighlighted),
        property("state", &Button::state, &Button::setState),
        property("buttonType", &Button::buttonType, &Button::setButtonType),
        property("bezelStyle", &Button::bezelStyle, &Button::setBezelStyle)
            .design("BezelStyle", "Bezel")
            .names(kBezelNames),
        property("backgroundStyle", &Button::backgroundStyle, &Button::setBackgroundStyle)
            .design("Background Style", "Back Style")
            .names(kBackgroundStyleNames),
        property("alignment", &Button::alignment, &Button::setAlignment).names(kAlignmentNames),
        property("bordered", &Button::isBordered, &Button::setBordered).design("Border", "Bordered"),
        method("performClick:", [](Button& self, const Value&) { self.performClick(); }),
    });
}

Button::Button(const Rect& frame, std::string title) : Control(frame), title_(std::move(title)) {}

// The frame is sized after the title is in place, because the width is measured from it. The cast
// in the handler relies on the control passed in being this button.
std::shared_ptr<Button> Button::buttonWithTitle(const std::string& title, std::function<void(Button&)> action) {
    auto b = std::make_shared<Button>(Rect(), title);
    if (action) b->setHandler([action = std::move(action)](Control& c) { action(static_cast<Button&>(c)); });
    b->setFrameSize(b->intrinsicContentSize());
    return b;
}

void Button::setTitle(std::string t) {
    if (attributed_ && attributed_->string() != t) {
        // Looks that covered the whole old text cover the whole new one; partial ones go.
        const size_t oldLength = attributed_->length();
        // The base attributes carry over whole; the runs are filtered below. With "Save" changed
        // to "Save As", a run over all 4 characters is stretched to 7, while one over the first 2
        // is dropped. An empty old text passes on no runs.
        AttributedString next(t, attributed_->attributes());
        for (TextRun run : attributed_->runs()) {
            if (oldLength == 0 || run.start != 0 || run.length < oldLength) continue;
            run.length = next.length();
            next.addRun(run);
        }
        attributed_ = std::move(next);
    }
    // The move comes last because the comparison and the new attributed text above still read t.
    if (changeProperty("title", title_, std::move(t))) invalidateIntrinsicContentSize();
}

void Button::setFont(const Font& f) {
    // An attributed title carries its own font and hides font_ when drawn, so its base attributes
    // must change too.
    if (attributed_) {
        TextAttributes a = attributed_->attributes();
        a.font = f;
        attributed_->setAttributes(a);
    }
    if (changeProperty("font", font_, f)) invalidateIntrinsicContentSize();
}

AttributedString Button::attributedTitle() const {
    if (attributed_) return *attributed_;
    TextAttributes a;
    a.font = font_;
    a.foreground = titleColor_;
    return AttributedString(title_, a);
}

void Button::setAttributedTitle(const AttributedString& t) {
    attributed_ = t;
    // Keeps title() in step with the attributed text. The layout and redraw calls below are
    // unconditional, since the looks can change while the text stays equal.
    changeProperty("title", title_, t.string());
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

void Button::setTitleColor(const Color& c) {
    titleColor_ = c;
    setNeedsDisplay(true);
}

void Button::setButtonType(long type) {
    if (!inRange(type, kMomentaryLight, kMultiLevelAccelerator)) return;
    // Read before the type changes, so that only a move between box and push button types resets
    // the alignment. Going from switch to radio keeps an alignment set by hand; going from switch
    // to toggle replaces it with centred.
    const bool wasBox = isBox();
    changeProperty("buttonType", type_, type);
    if (wasBox != isBox()) setAlignment(isBox() ? kAlignNatural : kAlignCenter);
    setNeedsDisplay(true);
}

void Button::setBezelStyle(long style) {
    if (inRange(style, kBezelNone, kBezelInline) && changeProperty("bezelStyle", bezel_, style))
        setNeedsDisplay(true);
}

void Button::setBackgroundStyle(long style) {
    if (inRange(style, kBackgroundLight, kBackgroundLowered) && changeProperty("backgroundStyle", background_, style))
        setNeedsDisplay(true);
}

void Button::setAlignment(long alignment) {
    if (inRange(alignment, kAlignLeft, kAlignNatural) && changeProperty("alignment", alignment_, alignment))
        setNeedsDisplay(true);
}

void Button::setBordered(bool on) {
    if (changeProperty("bordered", bordered_, on)) setNeedsDisplay(true);
}

void Button::setState(int state) {
    if (changeProperty("state", state_, state)) setNeedsDisplay(true);
}

Size Button::intrinsicContentSize() const {
    Size s = attributedTitle().size();
    // The width leaves 28 points around the text and never falls below 80: a title 60.2 wide gives
    // 61 + 28 = 89, one 40 wide gives 80. The height is fixed.
    return {std::max(80.0, std::ceil(s.width) + 28), 24};
}

// The plain colour reaches only a title without attributes, as an attributed one brings its own
// colours.
AttributedString Button::drawnTitle(const Color& plain) const {
    AttributedString t;
    if (attributed_) {
        t = *attributed_;
    } else {
        TextAttributes a;
        a.font = font_;
        a.foreground = plain;
        t = AttributedString(title_, a);
    }
    if (!isEnabled()) {
        TextRun grey;
        // The run spans the whole text so that the grey covers attributed colours as well; it sets
        // no font.
        grey.length = t.length();
        grey.foreground = isBox() ? Color::fromRGB255(109, 109, 109) : Color::fromRGB255(160, 160, 160);
        t.addRun(grey);
    }
    return t;
}

void Button::drawTitle(GraphicsContext& ctx, const Rect& area, const Color& plain) const {
    const AttributedString t = drawnTitle(plain);
    if (t.empty()) return;
    const Size s = t.size();
    // Left, justified and natural titles all start at the area's left edge. Centred example: an
    // area at 6 and 68 wide with a title 40 wide gives 6 + 14 = 20.
    double x = area.x();
    if (alignment_ == kAlignCenter)
        x += (area.width() - s.width) / 2;
    else if (alignment_ == kAlignRight)
        x += area.width() - s.width;
    ctx.save();
    // A title wider than its area is neither wrapped nor shortened here, and when centred it
    // starts left of the area, so the clip keeps it inside the button.
    ctx.clipToRect(bounds());
    t.drawAtPoint(ctx, {std::round(x), std::round(area.y() + (area.height() - s.height) / 2)});
    ctx.restore();
}

void Button::drawBox(GraphicsContext& ctx) const {
    // The half points centre the 1 point border between whole coordinates. In a button 24 high, y
    // is 5 + 0.5 and the side 13, so the border's outer edge runs from 5 to 19, the full 14.
    const Rect box(2.5, std::round((bounds().height() - kBoxSide) / 2) + 0.5, kBoxSide - 1, kBoxSide - 1);
    const bool on = state_ != 0;
    const BezierPath shape = type_ == kRadio ? BezierPath::oval(box) : BezierPath::roundedRect(box, 3, 3);
    // The pressed grey outranks the on colour for a check box; a radio circle shows no pressed
    // look.
    ctx.setFillColor(highlighted_ && type_ != kRadio ? kPressed : on ? kBlue : Color::whiteColor());
    ctx.fillPath(shape);
    ctx.setStrokeColor(kBoxEdge);
    ctx.setLineWidth(1);
    ctx.strokePath(shape);
    if (!on) return;
    if (type_ == kRadio) {
        ctx.setFillColor(Color::whiteColor());
        // Insetting the 13 point circle by 4 on each side leaves a dot 5 points across.
        ctx.fillPath(BezierPath::oval(box.insetBy(4, 4)));
        return;
    }
    BezierPath tick;
    // With the box at (2.5, 5.5), the tick runs from (5.5, 12) through its low point (8, 15.5) to
    // (12.5, 8.5).
    tick.moveTo({box.x() + 3, box.y() + box.height() / 2});
    tick.lineTo({box.x() + box.width() / 2 - 1, box.maxY() - 3});
    tick.lineTo({box.maxX() - 3, box.y() + 3});
    ctx.setStrokeColor(Color::whiteColor());
    ctx.setLineWidth(2);
    ctx.strokePath(tick);
}

void Button::drawBezel(GraphicsContext& ctx) const {
    // The inset leaves room for the border, which reaches half a point outside the path.
    const Rect b = bounds().insetBy(1.5, 1.5);
    BezierPath shape;
    switch (bezel_) {
        case kBezelCircular:
        case kBezelHelpButton: {
            // The circle takes the shorter side and is centred on the longer one: an 80 by 24
            // button leaves 77 by 21, so a circle 21 across at x 29.5.
            const double d = std::min(b.width(), b.height());
            shape = BezierPath::oval({b.x() + (b.width() - d) / 2, b.y() + (b.height() - d) / 2, d, d});
            break;
        }
        case kBezelRegularSquare:
        case kBezelThickSquare:
        case kBezelThickerSquare:
        case kBezelShadowlessSquare:
        case kBezelTexturedSquare:
        case kBezelSmallSquare:
            shape = BezierPath::rect(b);
            break;
        case kBezelRoundRect:
        case kBezelRecessed:
        case kBezelInline: {
            // Half the height as radius turns the ends into half circles.
            const double r = b.height() / 2;
            shape = BezierPath::roundedRect(b, r, r);
            break;
        }
        default:
            shape = BezierPath::roundedRect(b, 5, 5);
            break;
    }
    // These types keep their pressed look while their state is on; the momentary ones show it only
    // during a press.
    const bool pushedIn = state_ != 0 && (type_ == kPushOnPushOff || type_ == kToggle || type_ == kOnOff);
    ctx.setFillColor(highlighted_ || pushedIn               ? kPressed
                     : keyEquivalent_ == "\r"                 ? kBlue
                                                             : Color::whiteColor());
    ctx.fillPath(shape);
    ctx.setStrokeColor(kBezelEdge);
    ctx.setLineWidth(1);
    ctx.strokePath(shape);
}

void Button::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    const Rect b = bounds();
    if (isBox()) {
        drawBox(ctx);
        const Color plain = background_ == kBackgroundDark ? Color::whiteColor() : titleColor_;
        // The text starts 20 points in, and the area ends 2 points before the right edge. The
        // lower limit of 0 keeps a very narrow button from giving a negative width.
        drawTitle(ctx, {kBoxSide + 6, b.y(), std::max(0.0, b.width() - kBoxSide - 8), b.height()}, plain);
        return;
    }
    const bool bezel = bordered_ && bezel_ != kBezelNone;
    if (bezel) drawBezel(ctx);
    // The order of the tests matters: without a bezel, a dark background is tested before the
    // highlight, so the title stays white there even while pressed.
    Color plain = titleColor_;
    if (bezel && keyEquivalent_ == "\r" && !highlighted_)
        plain = Color::whiteColor();
    else if (!bezel && background_ == kBackgroundDark)
        plain = Color::whiteColor();
    else if (!bezel && highlighted_)
        plain = Color::fromRGB255(110, 110, 110);
    drawTitle(ctx, b.insetBy(6, 0), plain);
}

void Button::performClick() {
    if (!isEnabled()) return;
    switch (type_) {
        case kSwitch:
        case kPushOnPushOff:
        case kToggle:
        case kOnOff:
            // Any non-zero state counts as on, so a state of 2 goes to 0 and not to 1.
            setState(state_ ? 0 : 1);
            break;
        case kRadio:
            // A click on a radio button that is already on leaves it on, yet still sends the
            // action below.
            setState(1);
            break;
        default:
            break;
    }
    // Sent after the state change, so the handler reads the new state. Momentary types come here
    // with their state untouched.
    sendAction();
}

void Button::mouseDown(const Event&) {
    if (!isEnabled()) return;
    highlighted_ = true;
    setNeedsDisplay(true);
}

void Button::mouseDragged(const Event& e) {
    if (!isEnabled()) return;
    // A null view means window coordinates. Leaving the button drops the highlight and coming back
    // restores it, with a redraw only at each crossing.
    bool inside = bounds().contains(convertPointFromView(e.locationInWindow, nullptr));
    if (inside != highlighted_) {
        highlighted_ = inside;
        setNeedsDisplay(true);
    }
}

void Button::mouseUp(const Event& e) {
    if (!isEnabled()) return;
    // Cleared before the click is performed, so the action runs with the highlight already off. A
    // release outside ends the press without an action.
    highlighted_ = false;
    setNeedsDisplay(true);
    if (bounds().contains(convertPointFromView(e.locationInWindow, nullptr))) performClick();
}

bool Button::performKeyEquivalent(const Event& e) {
    if (!isEnabled() || isHiddenOrHasHiddenAncestor() || keyEquivalent_.empty() || e.type != EventType::kKeyDown)
        return false;
    const uint32_t relevant = kModifierCommand | kModifierControl | kModifierOption | kModifierShift;
    // The four modifiers must match exactly: with a mask of Command alone, Command and Shift
    // together fail. Other flags, such as Caps Lock, are masked out.
    if ((e.modifierFlags & relevant) != (keyModifiers_ & relevant)) return false;
    // Return and Escape are matched by key code, so the keypad's Enter also triggers the default
    // button. Other equivalents must be a single byte equal to the typed character.
    bool match = (keyEquivalent_ == "\r" && (e.keyCode == kVK_Return || e.keyCode == kVK_ANSI_KeypadEnter)) ||
                 (keyEquivalent_ == "\x1b" && e.keyCode == kVK_Escape) ||
                 (keyEquivalent_.size() == 1 && e.charactersIgnoringModifiers == keyEquivalent_);
    if (!match) return false;
    performClick();
    return true;
}

}  // namespace platform
