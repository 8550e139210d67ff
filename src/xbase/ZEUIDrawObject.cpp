/*
 * Builds padlock, eye, trash bin and triangle glyphs as vector paths sized from the rectangle
 * passed in. The three icon methods return at once without a current graphics context, shrink the
 * rectangle through getIconRect, paint between save() and restore(), and end by asking for the
 * drop-down marker. No state is kept between calls. Details in the background colour are cut-outs
 * over the filled foreground, so they must be painted after it.
 */
#include "xbase/ZEUIDrawObject.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace xbase {

using platform::BezierPath;
using platform::Color;
using platform::GraphicsContext;
using platform::Rect;

HX_CLASS(ZEUIDrawObject) {}

namespace {

Color colorOfDrawObject(int64_t value) {
    return Color::fromInt(static_cast<uint32_t>(value));
}

void stroke(GraphicsContext& ctx, BezierPath path, int64_t color, double width) {
    path.setLineWidth(width);
    ctx.setStrokeColor(colorOfDrawObject(color));
    path.stroke(ctx);
}

void dropdownIfFlagged(const Rect& rect, int64_t flags, int64_t color) {
    // Other bits of flags are ignored. For a 20 x 20 rect at x = 0 the marker starts at x = 24; it
    // is placed from the full rect, not from the inset icon area.
    if (flags & ZEUIDrawObject::kDropdownFlag)
        ZEUIDrawObject::drawDropdown(Rect(rect.x() + rect.height() + 4, rect.y(), 8, rect.height()), color);
}

}  // namespace

Rect ZEUIDrawObject::getIconRect(const Rect& rect) {
    return Rect(rect.x() + 3, rect.y() + 3, rect.width() - 6, rect.height() - 6);
}

void ZEUIDrawObject::drawLocked(const Rect& rect, int64_t flags, int64_t status, int64_t foreground,
                                int64_t background) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    const Rect icon = getIconRect(rect);
    const double rx = icon.x(), ry = icon.y(), rw = icon.width(), rh = icon.height();
    // The body takes the lower two thirds less a point: a 20-point rect gives a 14-point icon and
    // a body about 8.3 high, and the shackle starts on its top edge.
    const double bh = 2 * rh / 3 - 1;
    ctx->save();
    ctx->setFillColor(colorOfDrawObject(foreground));
    BezierPath::roundedRect(Rect(rx + 1, ry, rw - 2, bh), 1, 1).fill(*ctx);

    const double sx = rx + 2, sw = rw - 4, t = ry + bh, a = bh / 5 + 1;
    BezierPath shackle;
    shackle.moveTo({sx + 4 * sw / 5, t});
    shackle.lineTo({sx + 4 * sw / 5, t + a});
    // Increasing angle from 1 to 180 degrees: over the top in a y-up view.
    shackle.arc({sx + sw / 2, t + a}, sw / 3.14, 1, 180);
    // The left leg is what closes the lock; without it the arc ends in the air on that side.
    if (status != 0) {
        shackle.moveTo({sx + sw / 5, t});
        shackle.lineTo({sx + sw / 5, t + a});
    }
    stroke(*ctx, std::move(shackle), foreground, 1.5);

    stroke(*ctx, BezierPath::roundedRect(Rect(rx + rw / 2 - 1.5, ry + bh / 2 - 1.5, 3, 3), 0.5, 0.5),
           background, 1);
    ctx->restore();
    dropdownIfFlagged(rect, flags, foreground);
}

void ZEUIDrawObject::drawEye(const Rect& rect, int64_t flags, int64_t status, int64_t foreground,
                             int64_t background) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    const Rect icon = getIconRect(rect);
    const double rx = icon.x(), ry = icon.y(), rw = icon.width(), rh = icon.height();
    // For a square icon this centres the eye: 14 points give an offset of 2.5 and a height of 9,
    // with 2.5 left above.
    const Rect eye(rx, ry + rw / 4 - 1, rw, rh / 2 + 2);
    ctx->save();
    ctx->setFillColor(colorOfDrawObject(foreground));
    BezierPath::roundedRect(eye, rw / 2, rh / 2 + 2).fill(*ctx);
    // A ring of radius 2 stroked 2.5 wide covers radii 0.75 to 3.25, which leaves a small
    // foreground dot as the pupil.
    stroke(*ctx, BezierPath::oval(Rect(eye.midX() - 2, eye.midY() - 2, 4, 4)), background, 2.5);
    if (status != 0) stroke(*ctx, BezierPath::line({rx, ry}, {rx + rw, ry + rh}), background, 2.5);
    ctx->restore();
    dropdownIfFlagged(rect, flags, foreground);
}

void ZEUIDrawObject::drawTrashBin(const Rect& rect, int64_t flags, int64_t foreground, int64_t background) {
    (void)background;
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    const Rect icon = getIconRect(rect);
    const double bx = icon.x() + 1, by = icon.y() + 1, bw = icon.width() - 2, bh = icon.height() - 2;
    const double r = by + 7 * bh / 8 - 1;
    ctx->save();
    // Two paths are built because a path has one line width: thin for the handle above the rim at
    // r and the two ribs, thick for the rim and the sides.
    BezierPath thin;
    thin.moveTo({bx + 0.24 * bw, r});
    thin.lineTo({bx + 0.24 * bw, by + bh});
    thin.lineTo({bx + 0.76 * bw, by + bh});
    thin.lineTo({bx + 0.76 * bw, r});
    thin.moveTo({bx + 0.4 * bw, r});
    thin.lineTo({bx + 0.4 * bw, by});
    thin.moveTo({bx + 0.6 * bw, r});
    thin.lineTo({bx + 0.6 * bw, by});
    stroke(*ctx, std::move(thin), foreground, 1);
    BezierPath thick;
    thick.moveTo({bx, r});
    thick.lineTo({bx + bw, r});
    thick.moveTo({bx + bw / 5, r + 1});
    thick.lineTo({bx + bw / 5, by});
    thick.lineTo({bx + 4 * bw / 5, by});
    thick.lineTo({bx + 4 * bw / 5, r});
    stroke(*ctx, std::move(thick), foreground, 1.5);
    ctx->restore();
    dropdownIfFlagged(rect, flags, foreground);
}

void ZEUIDrawObject::drawDropdown(const Rect& rect, int64_t color) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    const double x = rect.x(), y = rect.y(), h = rect.height();
    BezierPath triangle;
    // The triangle is 6 wide and 3 high whatever the rect; only the left edge and the middle
    // height are taken from it, its width is not read.
    triangle.moveTo({x, y + h / 2 + 1});
    triangle.lineTo({x + 6, y + h / 2 + 1});
    triangle.lineTo({x + 3, y + h / 2 - 2});
    triangle.close();
    ctx->save();
    ctx->setFillColor(colorOfDrawObject(color));
    triangle.fill(*ctx);
    ctx->restore();
}

}  // namespace xbase
