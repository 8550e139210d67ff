/*
 * Implements a light button that is not a view itself: it draws into its host view's graphics
 * context and asks that view to repaint. The host passes mouse events to isMouseOperate, which
 * updates the hover and press flags, invalidates the button's area and sends the action on
 * release. draw then picks a shape from the type and colours from the same flags. Host, target and
 * action object are held weakly, so others must keep them alive. After resetFlags a button must be
 * given a frame and unhidden before it draws or reacts again.
 */
#include "xbase/XChartButton.h"

#include <array>
#include <initializer_list>
#include <vector>

#include "platform/ui/Actions.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"

namespace xbase {

using platform::BezierPath;
using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

// The two setAction entries go through lambdas because the method is overloaded and its bare
// address would be ambiguous; the number of colons in the name tells the forms apart.
HX_CLASS(XChartButton) {
    c.declare({
        method("modifyType:", &XChartButton::modifyType),
        method("setColor:andBackground:andBorder:", &XChartButton::setColor),
        method("setMouseOnColor:andBackground:andBorder:", &XChartButton::setMouseOnColor),
        method("setMouseDownColor:andBackground:andBorder:", &XChartButton::setMouseDownColor),
        method(
            "setAction:withObject:forTarget:",
            [](XChartButton& b, std::string action, std::shared_ptr<platform::Object> object,
               std::shared_ptr<platform::Object> target) { b.setAction(std::move(action), object, target); }),
        method("setAction:withObject:withObject:forTarget:",
               [](XChartButton& b, std::string action, std::shared_ptr<platform::Object> object,
                  std::shared_ptr<platform::Object> object1, std::shared_ptr<platform::Object> target) {
                   b.setAction(std::move(action), object, object1, target);
               }),
        method("draw", &XChartButton::draw),
        method("sizeOfButton", &XChartButton::sizeOfButton),
        method("isMouseOperate:atPoint:", &XChartButton::isMouseOperate),
        method("isHidden", &XChartButton::isHidden),
        method("setHidden:", &XChartButton::setHidden),
        method("setFrame:andDraw:", &XChartButton::setFrame),
        method("getFrame", [](XChartButton& b) { return b.getFrame(); }),
        method("setState:", &XChartButton::setState),
        method("getState", &XChartButton::getState),
        method("resetFlags", &XChartButton::resetFlags),
        method("reset", &XChartButton::reset),
        property("title", &XChartButton::title, &XChartButton::setTitle),
        property("data", &XChartButton::data, &XChartButton::setData),
    });
}

namespace {

// Colour integers hold 0xAABBGGRR in the low 32 bits.
Color colorOfButton(int64_t value) {
    // The cast keeps the low 32 bits, so a sign-extended value gives the same colour: -16776961
    // and 4278190335 both become 0xFF0000FF, opaque red.
    return Color::fromInt(static_cast<uint32_t>(value));
}

// Takes the path by value because it sets the line width on it.
void strokeIn(GraphicsContext& ctx, BezierPath path, const Color& color, double width) {
    path.setLineWidth(width);
    ctx.setStrokeColor(color);
    path.stroke(ctx);
}

// The fill goes first so that the border, which straddles the path's edge, is not half covered by
// it.
void fillAndStroke(GraphicsContext& ctx, BezierPath path, const Color& fill, const Color& border,
                   double width) {
    ctx.setFillColor(fill);
    path.fill(ctx);
    strokeIn(ctx, std::move(path), border, width);
}

}  // namespace

XChartButton::XChartButton(int64_t type, const std::shared_ptr<platform::View>& view)
    : superview_(view), type_(type) {}

XChartButton::XChartButton(int64_t type, std::string title, std::optional<platform::Font> font,
                           const std::shared_ptr<platform::View>& view)
    : superview_(view), font_(std::move(font)), type_(type), title_(std::move(title)) {}

// Fallback for both drawing and measuring; the two must use the same font or sizeOfButton would
// not fit the drawn title.
platform::Font XChartButton::defaultFont() {
    return platform::Font::fontWithName("Helvetica Neue", 13);
}

// Only stores the normal colours, as the two setters below do for hover and press; none of them
// asks for a repaint, so new colours show at the next draw.
void XChartButton::setColor(int64_t foreground, int64_t background, int64_t border) {
    foreground_ = foreground;
    background_ = background;
    colorBorder_ = border;
}

void XChartButton::setMouseOnColor(int64_t foreground, int64_t background, int64_t border) {
    colorMouseOnForeground_ = foreground;
    colorMouseOnBackground_ = background;
    colorMouseOnBorder_ = border;
}

void XChartButton::setMouseDownColor(int64_t foreground, int64_t background, int64_t border) {
    colorMouseDownForeground_ = foreground;
    colorMouseDownBackground_ = background;
    colorMouseDownBorder_ = border;
}

// The one-object form clears object1_, because sendAction chooses the number of arguments by it; a
// button set up earlier with two objects would otherwise still send two.
void XChartButton::setAction(std::string action, const std::shared_ptr<platform::Object>& object,
                             const std::shared_ptr<platform::Object>& target) {
    action_ = std::move(action);
    object_ = object;
    object1_.reset();
    target_ = target;
    platform::checkAction("XChartButton", target.get(), action_);
}

void XChartButton::setAction(std::string action, const std::shared_ptr<platform::Object>& object,
                             const std::shared_ptr<platform::Object>& object1,
                             const std::shared_ptr<platform::Object>& target) {
    action_ = std::move(action);
    object_ = object;
    object1_ = object1;
    target_ = target;
    platform::checkAction("XChartButton", target.get(), action_);
}

void XChartButton::setHidden(bool hidden) {
    if (hidden == isHide_) return;
    isHide_ = hidden;
    // Needed in both directions: a shown button has to be painted, and a hidden one has to be
    // painted over by its host. A button without a width has no area to refresh.
    if (frame_.width() > 0) invalidate(frame_);
}

// With andDraw the old area is invalidated before the frame changes and the new one after it, so
// no image stays behind at the old place. Without it the caller has to see to the repaint. An
// unchanged frame returns early and repaints nothing.
void XChartButton::setFrame(const Rect& frame, bool andDraw) {
    if (frame == frame_) return;
    if (andDraw) invalidate(frame_);
    frame_ = frame;
    if (andDraw) invalidate(frame_);
}

// Leaves the button hidden, with no hover or press and a default frame, and requests no repaint.
// As the frame is cleared, a later setFrame with the former rectangle counts as a change again.
void XChartButton::resetFlags() {
    isHide_ = true;
    isMouseOn_ = false;
    isMouseDown_ = false;
    frame_ = Rect();
}

void XChartButton::reset() {
    action_.clear();
    object_.reset();
    target_.reset();
    resetFlags();
}

// Does nothing once the host view is gone.
void XChartButton::invalidate(const Rect& rect) const {
    if (auto host = superview_.lock()) host->setNeedsDisplayInRect(rect);
}

// ---- mouse tracking

int64_t XChartButton::isMouseOperate(int64_t kind, const Point& point) {
    if (isHide_) return 0;
    // The action may drop the host's last reference to this button.
    auto self = weak_from_this().lock();
    // One unit larger on each side, because a border stroked on the frame's edge lies half outside
    // it: a frame at (10, 10) sized 20 by 20 gives (9, 9) sized 22 by 22. It is computed before
    // the action runs, so the old place is repainted even if the action moves the button.
    const Rect grown(frame_.x() - 1, frame_.y() - 1, frame_.width() + 2, frame_.height() + 2);
    const bool inside = platform::pointInRectInclusive(point, frame_);
    if (inside) {
        switch (kind) {
            case kMouseDragged:
                // A drag that began elsewhere must not light the button up, so it leaves before
                // the hover update below.
                if (!isMouseDown_) return 0;
                break;
            case kMouseUp:
                // The action needs both a press that began here and a release inside. It runs
                // while the press flag is still set.
                if (isMouseDown_) sendAction();
                invalidate(grown);
                isMouseDown_ = false;
                isMouseOn_ = false;
                break;
            case kMouseDown:
                isMouseDown_ = true;
                invalidate(grown);
                break;
            default:
                break;
        }
    } else if (kind == kMouseUp) {
        // Releasing outside cancels the press without sending the action.
        isMouseDown_ = false;
    }
    // Handles entering and leaving for all event kinds. After a release inside, the flag cleared
    // above is set again here, so the button ends in its hover look.
    if (inside != isMouseOn_) {
        isMouseOn_ = inside;
        invalidate(grown);
    }
    // A press dragged off the button still returns 1, since isMouseDown_ stays set until the
    // release. Press inside, drag out, release outside gives 1, 1, 0.
    return isMouseOn_ || isMouseDown_ ? 1 : 0;
}

// Without an action name or a living target nothing is sent. The locked pointers keep the target
// and the second object alive during the call, even if the action drops them elsewhere; a first
// object that has gone is passed as null.
void XChartButton::sendAction() {
    if (action_.empty()) return;
    auto target = target_.lock();
    if (!target) return;
    auto object1 = object1_.lock();
    if (object1) {
        const std::array<platform::Value, 2> args{platform::Value(object_.lock()), platform::Value(object1)};
        target->performSelector(action_, args);
    } else {
        const std::array<platform::Value, 1> args{platform::Value(object_.lock())};
        target->performSelector(action_, args);
    }
}

// ---- drawing

XChartButton::ColorSet XChartButton::currentColors() const {
    // Hover is tested before press, so a pressed button shows its normal colours while the pointer
    // is dragged off it and its pressed colours again when the pointer returns.
    if (!isMouseOn_) return {foreground_, background_, colorBorder_};
    if (isMouseDown_) return {colorMouseDownForeground_, colorMouseDownBackground_, colorMouseDownBorder_};
    return {colorMouseOnForeground_, colorMouseOnBackground_, colorMouseOnBorder_};
}

// Must run while a graphics context is current, otherwise it draws nothing. The early returns come
// before save, so each save is matched by the restore at the end, and colours set by the helpers
// do not leak into the host's drawing.
void XChartButton::draw() {
    if (isHide_ || frame_.width() == 0 || frame_.height() == 0) return;
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    ctx->save();
    switch (type_) {
        case kClose:
        case kMaxRestore:
        case kMoveChart:
            drawWindowControl(*ctx);
            break;
        case kShrinkLeft:
        case kShrinkRight:
        case kShrinkUp:
        case kShrinkDown:
            drawShrink(*ctx);
            break;
        case kBack:
        case kHome:
        case kMoreMenu:
        case kMessage:
            drawShape(*ctx);
            break;
        case kText:
        case kRoundText:
            drawTextButton(*ctx);
            break;
        default:  // 6 to 8 have no shape; unknown types draw nothing
            break;
    }
    ctx->restore();
}

// Of the configurable colours only the normal foreground is used here: hover and press have a
// fixed red backdrop, darker when pressed, under a thicker white glyph.
void XChartButton::drawWindowControl(GraphicsContext& ctx) const {
    const double x = frame_.x(), y = frame_.y(), w = frame_.width(), h = frame_.height();
    const double xc = x + w / 2, yc = y + h / 2;
    if (isMouseOn_) {
        const Color backdrop = isMouseDown_ ? Color(187 / 255.0, 0, 0) : Color(1, 0, 0);
        // Inset by 1 so that the backdrop's own border stays within the frame.
        const Rect inset(x + 1, y + 1, w - 2, h - 2);
        BezierPath path = type_ == kClose
                              ? BezierPath::roundedRect(inset, inset.width() / 2, inset.height() / 2)
                              : BezierPath::rect(inset);
        fillAndStroke(ctx, std::move(path), backdrop, backdrop, 1);
    }
    const Color color = isMouseOn_ ? Color::whiteColor() : colorOfButton(foreground_);
    const double width = isMouseOn_ ? 2 : 1;
    BezierPath glyph;
    if (type_ == kClose) {
        // Side of the square the cross spans: a width of 16 gives 4 * 14 / 7 = 8, so the strokes
        // reach 4 to either side of the centre.
        const double s = 4 * (w - 2) / 7;
        glyph.moveTo({xc - s / 2, yc - s / 2});
        glyph.lineTo({xc + s / 2, yc + s / 2});
        glyph.moveTo({xc - s / 2, yc + s / 2});
        glyph.lineTo({xc + s / 2, yc - s / 2});
    } else if (type_ == kMaxRestore && state_ == 0) {
        glyph.appendRect(Rect(x + 3, y + 3, w - 6, h - 6));
        glyph.moveTo({x + 3, y + h - 5});
        glyph.lineTo({x + w - 3, y + h - 5});
    } else if (type_ == kMaxRestore) {
        // Any other state shows two overlapping windows. For a 16 by 16 frame W and H are 12, so
        // the front one is 9.2 wide and 8 high, starting at offset (2, 2).
        const double W = w - 4, H = h - 4, fw = 2.3 * W / 3, fh = 2 * H / 3;
        glyph.appendRect(Rect(x + 2, y + 2, fw, fh));
        glyph.moveTo({x + 2, y + 2 + fh - 1.5});
        glyph.lineTo({x + 2 + fw, y + 2 + fh - 1.5});
        // Traces only the part of the rear window that the front one leaves visible, ending at the
        // front one's right edge; a full rectangle would draw lines across it. In the 16 by 16
        // case it runs from (4.8, 10) up to 14, right to 14, down to 6 and back to 11.2.
        glyph.moveTo({x + w - 2 - fw, y + 2 + fh});
        glyph.lineTo({x + w - 2 - fw, y + h - 2});
        glyph.lineTo({x + w - 2, y + h - 2});
        glyph.lineTo({x + w - 2, y + 2 + H / 3});
        glyph.lineTo({x + 2 + fw, y + 2 + H / 3});
    } else {
        glyph.moveTo({x + 3, yc});
        glyph.lineTo({x + w - 3, yc});
        glyph.moveTo({xc, y + 3});
        glyph.lineTo({xc, y + h - 3});
        // Arrowheads: two legs from each end, 3 inward and 3 to either side.
        const std::array<std::array<Point, 3>, 4> heads{{
            {Point{x + 3, yc}, Point{x + 6, yc - 3}, Point{x + 6, yc + 3}},
            {Point{x + w - 3, yc}, Point{x + w - 6, yc - 3}, Point{x + w - 6, yc + 3}},
            {Point{xc, y + 3}, Point{xc - 3, y + 6}, Point{xc + 3, y + 6}},
            {Point{xc, y + h - 3}, Point{xc - 3, y + h - 6}, Point{xc + 3, y + h - 6}},
        }};
        for (const auto& head : heads) {
            glyph.moveTo(head[0]);
            glyph.lineTo(head[1]);
            glyph.moveTo(head[0]);
            glyph.lineTo(head[2]);
        }
    }
    strokeIn(ctx, std::move(glyph), color, width);
}

void XChartButton::drawShrink(GraphicsContext& ctx) const {
    const double x = frame_.x(), y = frame_.y(), w = frame_.width(), h = frame_.height();
    const double xc = x + w / 2, yc = y + h / 2;
    const ColorSet colors = currentColors();
    fillAndStroke(ctx, BezierPath::roundedRect(frame_, w / 2, h / 2), colorOfButton(colors.background),
                  colorOfButton(colors.border), 1);
    BezierPath chevron;
    switch (type_) {
        case kShrinkLeft:
            // The vertical inset is taken from the width, not the height, so a tall button gets a
            // tall chevron: at 12 by 30 it runs from (8, 27) through the tip (4, 15) to (8, 3).
            chevron = BezierPath::polyline(
                {{x + 2 * w / 3, y + h + 1 - w / 3}, {x + w / 3, yc}, {x + 2 * w / 3, y + w / 3 - 1}}, false);
            break;
        case kShrinkRight:
            chevron = BezierPath::polyline(
                {{x + w / 3, y + h + 1 - w / 3}, {x + 2 * w / 3, yc}, {x + w / 3, y + w / 3 - 1}}, false);
            break;
        // No host makes these two: the left/right chevron turned to point up (larger y) or down.
        case kShrinkUp:
            chevron = BezierPath::polyline(
                {{x + w / 3 - 1, y + h / 3}, {xc, y + 2 * h / 3}, {x + 2 * w / 3 + 1, y + h / 3}}, false);
            break;
        default:
            chevron = BezierPath::polyline(
                {{x + w / 3 - 1, y + 2 * h / 3}, {xc, y + h / 3}, {x + 2 * w / 3 + 1, y + 2 * h / 3}}, false);
            break;
    }
    strokeIn(ctx, std::move(chevron), colorOfButton(colors.foreground), 2);
}

void XChartButton::drawShape(GraphicsContext& ctx) const {
    const double x = frame_.x(), y = frame_.y(), w = frame_.width(), h = frame_.height();
    const double xc = x + w / 2, yc = y + h / 2;
    const ColorSet colors = currentColors();
    const Color fill = colorOfButton(colors.background), border = colorOfButton(colors.border);
    switch (type_) {
        case kBack:
            // An arrow pointing left, symmetric about the middle: at height 28 the head spans 4 to
            // 24 and the shaft 9 to 19, both centred on 14.
            fillAndStroke(ctx,
                          BezierPath::polyline({{x, yc},
                                                {xc, y + 6 * h / 7},
                                                {xc, y + 19 * h / 28},
                                                {x + w, y + 19 * h / 28},
                                                {x + w, y + 9 * h / 28},
                                                {xc, y + 9 * h / 28},
                                                {xc, y + h / 7}},
                                               true),
                          fill, border, 1);
            break;
        case kHome: {
            // Serves as eave width, half the door's width and, through the elevenths, as the
            // vertical unit: at height 22 it is 4, the roof rises from 12 to 22, and the door is 8
            // wide and 10 high.
            const double d = h / 5.5;
            fillAndStroke(ctx,
                          BezierPath::polyline({{xc, y + h},
                                                {x + w, y + 6 * h / 11},
                                                {x + w - d, y + 6 * h / 11},
                                                {x + w - d, y},
                                                {xc + d, y},
                                                {xc + d, y + 5 * h / 11},
                                                {xc - d, y + 5 * h / 11},
                                                {xc - d, y},
                                                {x + d, y},
                                                {x + d, y + 6 * h / 11},
                                                {x, y + 6 * h / 11}},
                                               true),
                          fill, border, 1);
            break;
        }
        case kMoreMenu: {
            // A bar over a triangle pointing down, joined in one path so both are painted
            // together: at height 10 the bar fills 8 to 10 and the triangle runs from 6 down to 0.
            BezierPath path = BezierPath::rect(Rect(x, y + 4 * h / 5, w, h / 5));
            path.append(BezierPath::polyline({{x, y + 3 * h / 5}, {x + w, y + 3 * h / 5}, {xc, y}}, true));
            fillAndStroke(ctx, std::move(path), fill, border, 1);
            break;
        }
        default: {  // messages: open lines, so only the outline colour shows
            BezierPath rows;
            // Each pair is a row's y and its right margin. Rows lie a fixed 5 apart whatever the
            // frame's height; at width 20 the outer two end at 19 and the middle one at 16.
            const std::array<std::pair<double, double>, 3> lines{
                {{yc - 6.5, 1}, {yc - 1.5, 4}, {yc + 3.5, 1}}};
            for (const auto& [y0, k] : lines) {
                rows.moveTo({x + 1, y0});
                rows.lineTo({x + 3, y0});
                rows.moveTo({x + 5, y0});
                rows.lineTo({x + w - k, y0});
            }
            strokeIn(ctx, std::move(rows), border, 2);
            break;
        }
    }
}

void XChartButton::drawTextButton(GraphicsContext& ctx) const {
    const ColorSet colors = currentColors();
    BezierPath path = type_ == kRoundText ? BezierPath::roundedRect(frame_, 3, 3) : BezierPath::rect(frame_);
    fillAndStroke(ctx, std::move(path), colorOfButton(colors.background), colorOfButton(colors.border), 1);
    // A button without a title still shows its box.
    if (title_.empty()) return;
    platform::TextAttributes attributes;
    attributes.font = font_ ? *font_ : defaultFont();
    attributes.foreground = colorOfButton(colors.foreground);
    // The title starts at a fixed offset from the frame's origin and is neither centred nor fitted
    // here, so the frame should come from sizeOfButton.
    platform::AttributedString(title_, std::move(attributes))
        .drawAtPoint(ctx, {frame_.x() + 4, frame_.y() + 2});
}

platform::Size XChartButton::sizeOfButton() const {
    platform::TextAttributes attributes;
    attributes.font = font_ ? *font_ : defaultFont();
    platform::Size size = platform::AttributedString(title_, std::move(attributes)).size();
    // Makes room for the 4 that drawTextButton leaves on the left, plus 2 on the right: a title 40
    // wide needs a frame 46 wide. The height is the text's own. The frame is not changed; the
    // caller passes the result to setFrame.
    size.width += 6;
    return size;
}

}  // namespace xbase
