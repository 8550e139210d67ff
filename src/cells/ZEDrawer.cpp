/*
 * Draws the small glyphs of cells and tool bars, such as arrows, plus and cross buttons, check
 * boxes and radio buttons, as vector shapes fitted to a rectangle. The functions keep no state:
 * the shape drawers fetch the current graphics context and return quietly when there is none,
 * while drawIcon hands the work to a registered icon object. Colours are optional, and a missing
 * one leaves out its part or, where the glyph would make no sense without it, the whole glyph. The
 * y axis grows downwards. Fill and stroke colours are set on the context and not put back, so
 * callers should set their own afterwards.
 */
#include "cells/ZEDrawer.h"

#include <algorithm>
#include <cmath>

#include "cells/ZEIconBase.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "widgets/ZEIconManager.h"
#include "widgets/ZEStyleResources.h"
#include "widgets/ZEWStyleSheet.h"

namespace cells {

using platform::BezierPath;
using platform::Point;
using platform::Rect;

namespace {

platform::GraphicsContext* contextDrawer() {
    return platform::GraphicsContext::current();
}

// A missing colour means the part is not drawn, which lets the drawers pass their optional colours
// straight through.
void fillWith(platform::GraphicsContext& ctx, const BezierPath& path, const OptColor& color) {
    if (!color) return;
    ctx.setFillColor(*color);
    ctx.fillPath(path);
}

// The line width travels with the path, so callers set it before they call this.
void strokeWith(platform::GraphicsContext& ctx, const BezierPath& path, const OptColor& color) {
    if (!color) return;
    ctx.setStrokeColor(*color);
    ctx.strokePath(path);
}

BezierPath polygon(std::initializer_list<Point> points) {
    return BezierPath::polyline(points, true);
}

// Takes d off each side, so width and height shrink by twice d: a 12 by 12 rectangle with d of 1
// becomes 10 by 10.
Rect inset(const Rect& r, double d) {
    return Rect(r.x() + d, r.y() + d, r.width() - 2 * d, r.height() - 2 * d);
}

}  // namespace

// Looks the alias up in the icon manager first and only then through a style sheet. The result is
// true only when an icon was found and asked to draw, so the caller can show something else
// otherwise.
bool ZEDrawer::drawIcon(const Rect& rect, std::string_view alias, const widgets::ZEWStyleSheet* sheet) {
    if (alias.empty() || rect.isEmpty()) return false;
    widgets::ZEIconManager& manager = widgets::ZEIconManager::defaultInstance();
    std::shared_ptr<platform::Object> icon = manager.findIcon(alias);
    if (!icon) {
        // Declared out here so that it keeps the shared sheet alive while the raw pointer is in
        // use below.
        std::shared_ptr<widgets::ZEWStyleSheet> frame;
        if (!sheet) {
            frame = widgets::ZEStyleResources::current().frameWSStyle();
            sheet = frame.get();
        }
        if (!sheet) return false;
        icon = manager.iconForSheet(*sheet, alias);
    }
    // The cast gives null both for an alias that was not found and for an object that is no
    // drawable icon, so one test covers both.
    auto* drawable = dynamic_cast<ZEIconBase*>(icon.get());
    if (!drawable) return false;
    drawable->drawIcon(rect);
    return true;
}

// A triangle that fills the rectangle: 0 points left, 1 right, 2 up and 3 down, and other values
// draw nothing. In a 10 by 10 box at the origin, direction 0 joins (10,0), (10,10) and (0,5).
void ZEDrawer::drawArrow(const Rect& r, uint8_t direction, const OptColor& fill) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx || !fill || r.isEmpty()) return;
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height(), cx = r.midX(), cy = r.midY();
    switch (direction) {
        case 0:
            fillWith(*ctx, polygon({{x + w, y}, {x + w, y + h}, {x, cy}}), fill);
            break;
        case 1:
            fillWith(*ctx, polygon({{x, y}, {x + w, cy}, {x, y + h}}), fill);
            break;
        case 2:
            fillWith(*ctx, polygon({{x, y + h}, {x + w, y + h}, {cx, y}}), fill);
            break;
        case 3:
            fillWith(*ctx, polygon({{x, y}, {x + w, y}, {cx, y + h}}), fill);
            break;
        default:
            break;
    }
}

// An arrow with a shaft, using the same direction numbers as drawArrow. The head takes half the
// width and the shaft the middle half of the height: in a 16 by 8 box pointing left, the head
// spans x 0 to 8 and the shaft y 2 to 6.
void ZEDrawer::drawType1_Arrow(const Rect& r, uint8_t direction, const OptColor& fill) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx || !fill || r.isEmpty()) return;
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height(), cx = r.midX(), cy = r.midY();
    switch (direction) {
        case 0:
            fillWith(*ctx,
                     polygon({{x, cy},
                              {cx, y},
                              {cx, y + h / 4},
                              {x + w, y + h / 4},
                              {x + w, y + 3 * h / 4},
                              {cx, y + 3 * h / 4},
                              {cx, y + h}}),
                     fill);
            break;
        case 1:
            fillWith(*ctx,
                     polygon({{x, y + h / 4},
                              {cx, y + h / 4},
                              {cx, y},
                              {x + w, cy},
                              {cx, y + h},
                              {cx, y + 3 * h / 4},
                              {x, y + 3 * h / 4}}),
                     fill);
            break;
        // Up and down have no shafted form here and use the plain triangle.
        case 2:
        case 3:
            drawArrow(r, direction, fill);
            break;
        default:
            break;
    }
}

void ZEDrawer::drawAdd(const Rect& r, const OptColor& back, const OptColor& fore) {
    platform::GraphicsContext* ctx = contextDrawer();
    // Both colours are required, unlike in drawDel, where the disc is optional.
    if (!ctx || !back || !fore || r.isEmpty()) return;
    const BezierPath oval = BezierPath::roundedRect(r, r.width(), r.height());
    fillWith(*ctx, oval, back);
    fillWith(*ctx, oval, back);  // twice: a translucent back shows denser, as the glyph always looked
    // The gap between the plus and the edge, taken from the width for both bars: a width of 12
    // gives 2, so the horizontal bar runs from 2 to 10.
    const double g = std::trunc(r.width() / 5);
    BezierPath plus;
    plus.setLineWidth(1.5);
    plus.moveTo({r.x() + g, r.midY()});
    plus.lineTo({r.x() + r.width() - g, r.midY()});
    plus.moveTo({r.midX(), r.y() + g});
    plus.lineTo({r.midX(), r.y() + r.height() - g});
    strokeWith(*ctx, plus, fore);
}

void ZEDrawer::drawDel(const Rect& r, const OptColor& back, const OptColor& fore) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx || !fore || r.isEmpty()) return;
    // Without a back colour only the cross is drawn, over whatever is already there.
    if (back) fillWith(*ctx, BezierPath::roundedRect(r, r.width(), r.height()), back);
    // A width of 12 gives a gap of 3, so the diagonals run from 3 to 9 in a square box.
    const double g = std::trunc(r.width() * 0.25);
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    BezierPath cross;
    cross.setLineWidth(1.5);
    cross.moveTo({x + g, y + g});
    cross.lineTo({x + w - g, y + h - g});
    cross.moveTo({x + w - g, y + g});
    cross.lineTo({x + g, y + h - g});
    strokeWith(*ctx, cross, fore);
}

void ZEDrawer::drawArcAdd(const Rect& r, const OptColor& fill, const OptColor& fore, const OptColor& border) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx) return;
    // Half of a stroke falls outside its path, so the inset keeps the outline within r.
    BezierPath oval = BezierPath::oval(inset(r, 1));
    oval.setLineWidth(1);
    strokeWith(*ctx, oval, border);
    // Filling after the stroke covers the inner half of the outline where the fill is opaque;
    // swapping the two would make the border look heavier.
    fillWith(*ctx, oval, fill);
    if (fore) {
        ctx->setFillColor(*fore);
        // The bars are 2 thick and stop 4 short of the edges: a 20 by 20 box gets bars 12 long.
        // Both lengths come from the width, so the glyph counts on a square r.
        ctx->fillRect(Rect(r.x() + 4, r.y() + (r.height() - 2) / 2, r.width() - 8, 2));
        ctx->fillRect(Rect(r.x() + (r.width() - 2) / 2, r.y() + 4, 2, r.width() - 8));
    }
}

void ZEDrawer::drawFrameAdd(const Rect& rect, const OptColor& fill, const OptColor& fore,
                            const OptColor& border) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx) return;
    const Rect r = inset(rect, 1);
    BezierPath box = BezierPath::rect(r);
    box.setLineWidth(1);
    strokeWith(*ctx, box, border);
    fillWith(*ctx, box, fill);
    if (!fore) return;
    // The shorter side sets the length of both bars, which keeps the plus even in an oblong box. A
    // 20 by 20 rect is 18 by 18 after the inset, and the bars are 16 long.
    const double m = std::trunc(std::min(r.width(), r.height()) - 2);
    ctx->setFillColor(*fore);
    ctx->fillRect(Rect(r.x() + (r.width() - m) / 2, r.y() + (r.height() - 1) / 2, m, 1));
    ctx->fillRect(Rect(r.x() + (r.width() - 1) / 2, r.y() + (r.height() - m) / 2, 1, m));
}

void ZEDrawer::drawCheckIcon(const Rect& r, const OptColor& back, const OptColor& fore,
                             const OptColor& border) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx) return;
    const BezierPath box = BezierPath::roundedRect(r, 3, 3);
    strokeWith(*ctx, box, border);
    fillWith(*ctx, box, back);
    // The tick is laid out from the width alone, in y as well, so it expects a square. At 12 it
    // runs from (2.5,6) down to (5,9) and up to (9,3).
    const double W = std::trunc(r.width());
    BezierPath tick;
    tick.setLineWidth(1.5);
    tick.moveTo({r.x() + 2.5, r.y() + W / 2});
    tick.lineTo({r.x() + W / 2 - 1, r.y() + W - 3});
    tick.lineTo({r.x() + W - 3, r.y() + 3});
    strokeWith(*ctx, tick, fore);
}

void ZEDrawer::drawUncheckIcon(const Rect& r, const OptColor& back, const OptColor& border) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx) return;
    // The same rounded box as in drawCheckIcon, so the frame stays in place when a cell switches
    // between ticked and empty.
    const BezierPath box = BezierPath::roundedRect(r, 3, 3);
    strokeWith(*ctx, box, border);
    fillWith(*ctx, box, back);
}

void ZEDrawer::drawBlockIcon(const Rect& r, const OptColor& back, const OptColor& border,
                             const OptColor& block) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx) return;
    drawUncheckIcon(r, back, border);
    if (block) {
        ctx->setFillColor(*block);
        // The block leaves a margin of 2 inside the box, so a 12 by 12 icon holds an 8 by 8 block.
        ctx->fillRect(Rect(r.x() + 2, r.y() + 2, r.width() - 4, r.height() - 4));
    }
}

void ZEDrawer::drawCheckRadioIcon(const Rect& r, const OptColor& back, const OptColor& fore) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx) return;
    const Point c{r.midX(), r.midY()};
    BezierPath outer;
    outer.arc(c, r.width() / 2, 0, 360);
    fillWith(*ctx, outer, back);
    BezierPath dot;
    // The dot keeps a radius of 2 whatever the size of the button; only the outer disc follows the
    // width.
    dot.arc(c, 2, 0, 360);
    fillWith(*ctx, dot, fore);
}

void ZEDrawer::drawUnCheckRadioIcon(const Rect& r, const OptColor& back, const OptColor& border) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx) return;
    BezierPath circle;
    // The circle uses the full half width without an inset, so half of the outline's thickness
    // lies outside r.
    circle.arc({r.midX(), r.midY()}, r.width() / 2, 0, 360);
    strokeWith(*ctx, circle, border);
    fillWith(*ctx, circle, back);
}

void ZEDrawer::drawToolBarFuncationButton(int64_t type, const Rect& rect, const OptColor& back,
                                          const OptColor& fore) {
    platform::GraphicsContext* ctx = contextDrawer();
    // A missing back stops the drawing for the arrow types too, although they are painted with
    // fore alone.
    if (!ctx || !back || !fore) return;
    // Handled before the inset below, because this glyph works out its own margins from the full
    // rectangle.
    if (type == 6) {
        drawToolBarButtonMore(rect, back, fore);
        return;
    }
    // The framed plus of type 1 gets a wider margin than the arrows, and drawFrameAdd takes off 1
    // more.
    const Rect r = inset(rect, type == 1 ? 4 : 2);
    // The arrows are 2 * rad across the base and 2 * a from base to tip, so they come out slightly
    // flat. A 24 by 24 button has r of 20 by 20, rad 10 and a 8. Types 2 to 5 point left, up, down
    // and right.
    const double cx = r.midX(), cy = r.midY(), rad = std::min(r.width(), r.height()) / 2, a = rad - 2;
    switch (type) {
        case 1:
            drawFrameAdd(r, back, fore, fore);
            break;
        case 2:
            fillWith(*ctx, polygon({{cx + a, cy - rad}, {cx + a, cy + rad}, {cx - a, cy}}), fore);
            break;
        case 3:
            fillWith(*ctx, polygon({{cx - rad, cy + a}, {cx + rad, cy + a}, {cx, cy - a}}), fore);
            break;
        case 4:
            fillWith(*ctx, polygon({{cx - rad, cy - a}, {cx + rad, cy - a}, {cx, cy + a}}), fore);
            break;
        case 5:
            fillWith(*ctx, polygon({{cx - a, cy - rad}, {cx - a, cy + rad}, {cx + a, cy}}), fore);
            break;
        default:
            break;
    }
}

void ZEDrawer::drawToolBarUpArrow(const Rect& r, const OptColor&, const OptColor& fore, const OptColor&) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx || !fore) return;
    // Half the shorter side less a margin of 5, so a 24 by 24 button gives 7. The side must be
    // longer than 10, since at 10 the triangle shrinks to a point.
    const double d = std::min(r.width(), r.height()) / 2 - 5, cx = r.midX(), cy = r.midY();
    fillWith(*ctx, polygon({{cx - d, cy + d}, {cx + d, cy + d}, {cx, cy - d}}), fore);
}

void ZEDrawer::drawToolBarDownArrow(const Rect& r, const OptColor&, const OptColor& fore, const OptColor&) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx || !fore) return;
    // The same size as in drawToolBarUpArrow, so the two match when shown side by side.
    const double d = std::min(r.width(), r.height()) / 2 - 5, cx = r.midX(), cy = r.midY();
    fillWith(*ctx, polygon({{cx - d, cy - d}, {cx + d, cy - d}, {cx, cy + d}}), fore);
}

void ZEDrawer::drawToolBarLeftArrow(const Rect& rect, const OptColor&, const OptColor& fore,
                                    const OptColor&) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx || !fore) return;
    const Rect r = inset(rect, 1);
    // The inset and the margin of 3 together take 4 off the half side: 24 gives 8, slightly larger
    // than the up and down arrows.
    const double d = std::min(r.width(), r.height()) / 2 - 3, cx = r.midX(), cy = r.midY();
    fillWith(*ctx, polygon({{cx + d, cy - d}, {cx + d, cy + d}, {cx - d, cy}}), fore);
}

void ZEDrawer::drawToolBarRightArrow(const Rect& rect, const OptColor&, const OptColor& fore,
                                     const OptColor&) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx || !fore) return;
    const Rect r = inset(rect, 1);
    // Kept equal to the left arrow's size so that the pair mirrors exactly.
    const double d = std::min(r.width(), r.height()) / 2 - 3, cx = r.midX(), cy = r.midY();
    fillWith(*ctx, polygon({{cx - d, cy - d}, {cx - d, cy + d}, {cx + d, cy}}), fore);
}

void ZEDrawer::drawToolBarButtonMore(const Rect& r, const OptColor&, const OptColor& fore) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx || !fore) return;
    const double side = std::min(r.width(), r.height());
    // The outlined square is centred in r with a margin of 4: a 24 by 24 button at the origin has
    // its corner at (4,4) and a side of 16.
    const double sx = r.midX() - side / 2 + 4, sy = r.midY() - side / 2 + 4, s = side - 8;
    // The plus sits on the square's top left corner. It is a path of its own because it is stroked
    // 2 wide and the rest 1.
    BezierPath plus;
    plus.setLineWidth(2);
    plus.moveTo({sx - 3, sy});
    plus.lineTo({sx + 3, sy});
    plus.moveTo({sx, sy - 3});
    plus.lineTo({sx, sy + 3});
    strokeWith(*ctx, plus, fore);
    BezierPath rest;
    rest.setLineWidth(1);
    // The outline starts 4 right of the corner and ends 4 below it. The plus arms reach 3, so a
    // gap of 1 separates them from the outline.
    rest.moveTo({sx + 4, sy});
    rest.lineTo({sx + s, sy});
    rest.lineTo({sx + s, sy + s});
    rest.lineTo({sx, sy + s});
    rest.lineTo({sx, sy + 4});
    const double cx = r.midX(), cy = r.midY();
    // Three dashes through the centre, each 2 long with gaps of 1, spanning 4 to either side. They
    // do not scale with the button.
    for (auto [a, b] : {std::pair{-4.0, -2.0}, {-1.0, 1.0}, {2.0, 4.0}}) {
        rest.moveTo({cx + a, cy});
        rest.lineTo({cx + b, cy});
    }
    strokeWith(*ctx, rest, fore);
}

void ZEDrawer::drawDocText(const Rect& r, const std::string&, const OptColor&, const OptColor&,
                           const OptColor&) {
    platform::GraphicsContext* ctx = contextDrawer();
    if (!ctx) return;
    ctx->setFillColor(platform::Color::redColor());
    ctx->fillRect(r);
}

}  // namespace cells
