/*
 * Paints the login form's controls by hand into the current graphics context. The login button and
 * the combo box let the platform draw first and then paint over the result, while the framed and
 * link buttons draw everything themselves. The buttons all end in one helper that centres the
 * title, and the combo box gets the place of its arrow from a separate geometry function.
 */
#include "frame/ZELoginControls.h"

#include <cmath>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/Layer.h"
#include "platform/object/ClassBuilder.h"

namespace frame {

HX_CLASS(ZELoginButton) {}
HX_CLASS(ZEBordedButton) {}
HX_CLASS(ZELinkButton) {
    c.declare({
        property("url", &ZELinkButton::url, &ZELinkButton::setUrl),
    });
}
HX_CLASS(ComboBoxCell) {}

namespace {

using platform::Color;

// Offsets are rounded to whole points: a 41 by 17 title in a 100 by 30 button gives 29.5 and 6.5,
// drawn at 30 and 7. A title wider than the button gets a negative offset and overhangs both
// sides.
void drawCentredTitle(platform::GraphicsContext& ctx, const std::string& title,
                      const platform::TextAttributes& a, const platform::Size& size) {
    platform::AttributedString t(title, a);
    const platform::Size s = t.size();
    t.drawAtPoint(ctx, {std::round((size.width - s.width) / 2), std::round((size.height - s.height) / 2)});
}

constexpr Color kLoginBlue = Color::fromRGB255(35, 166, 236);
constexpr Color kFrameViolet = Color::fromRGB255(102, 116, 244);

}  // namespace

void ZELoginButton::drawRect(const platform::Rect& dirty) {
    platform::Button::drawRect(dirty);
    platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
    ctx.setFillColor(kLoginBlue);
    ctx.fillRect(bounds());
    platform::TextAttributes a;
    a.font = platform::Font::fontWithName("Verdana", 18);
    a.foreground = Color::whiteColor();
    drawCentredTitle(ctx, title(), a, frame().size);
}

void ZEBordedButton::drawRect(const platform::Rect&) {
    platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
    ctx.setStrokeColor(kFrameViolet);
    ctx.setLineWidth(1);
    // A one point stroke lies half on each side of its path, so the half point inset keeps the
    // whole line inside the bounds.
    ctx.strokeRect(bounds().insetBy(0.5, 0.5));
    platform::TextAttributes a;
    a.font = font();
    a.foreground = kFrameViolet;
    drawCentredTitle(ctx, title(), a, frame().size);
}

void ZELinkButton::drawRect(const platform::Rect&) {
    platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
    platform::TextAttributes a;
    a.font = font();
    a.foreground = kFrameViolet;
    a.underline = true;
    drawCentredTitle(ctx, title(), a, frame().size);
}

// The left edge depends on the height while the width stays 17. A frame 100 wide and 21 high with
// a border of 1 gives h 18, so the box starts 83 from the left and ends at the frame's right edge.
platform::Rect ComboBoxCell::arrowBox(const platform::Rect& frame, double borderWidth) {
    const double b = std::trunc(borderWidth);
    const double h = frame.height() - 2 * b - 1;
    return {frame.x() + frame.width() - h + 1, frame.y() + b, 17, h};
}

void ComboBoxCell::drawWithFrame(const platform::Rect& frame) {
    platform::ComboBox::drawWithFrame(frame);
    if (!isEnabled()) return;
    platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
    const double border = layer() ? layer()->borderWidth() : 0;
    const platform::Rect box = arrowBox(frame, border);
    const double h = box.height();
    ctx.setFillColor(Color::fromRGB255(139, 139, 139));
    ctx.fillRect(box);
    platform::BezierPath chevron;
    chevron.moveTo({box.x() + 4.25, box.y() + h / 2 - 1});
    chevron.lineTo({box.x() + 8.5, box.y() + 0.6 * h + 1});
    chevron.lineTo({box.x() + 11.75, box.y() + h / 2 - 1});
    ctx.setStrokeColor(Color::blackColor());
    ctx.setLineWidth(1);
    ctx.strokePath(chevron);
}

}  // namespace frame
