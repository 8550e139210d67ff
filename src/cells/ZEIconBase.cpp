/*
 * Draws small vector icons into the current graphics context, skipping whatever part has no colour
 * set. Most kinds fill the back, inset the rectangle by the two border spaces and stroke a sign
 * there. The arc and frame kinds share the sign and backdrop code of ZEIconAdd, with hasVertical
 * choosing between plus and bar. ZEIconArrow and ZEIconCheck hand their glyph to ZEDrawer, while
 * ZEIconDirectionArrow places its chevrons in the rectangle that drawBackground returns.
 */
#include "cells/ZEIconBase.h"

#include <fmt/format.h>

#include <cmath>
#include <map>

#include "cells/ZEDrawer.h"
#include "platform/Text.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEIconManager.h"

namespace cells {

using platform::BezierPath;
using platform::Rect;

// The two border spaces are set through their setters so that the paddings follow. Setting
// paddingout or paddingin directly does not change the spaces, so frameRect and glyphRect do not
// see it.
HX_CLASS(ZEIconBase) {
    c.declare({
        property("backcolor", &ZEIconBase::backcolor),
        property("forecolor", &ZEIconBase::forecolor),
        property("fillcolor", &ZEIconBase::fillcolor),
        property("bordercolor", &ZEIconBase::bordercolor),
        property("icontype", &ZEIconBase::icontype),
        property("linewidth", &ZEIconBase::linewidth),
        property("borderwidth", &ZEIconBase::borderwidth),
        property("borderoutspace", &ZEIconBase::borderoutspace, &ZEIconBase::setBorderoutspace),
        property("borderinspace", &ZEIconBase::borderinspace, &ZEIconBase::setBorderinspace),
        property("radius", &ZEIconBase::radius),
        property("paddingout", &ZEIconBase::paddingout),
        property("paddingin", &ZEIconBase::paddingin),
        method("drawIcon:", [](ZEIconBase& o, Rect r) { o.drawIcon(r); }),
        method("drawBackground:", [](ZEIconBase& o, Rect r) { return o.drawBackground(r); }),
    });
}
HX_CLASS(ZEIconAdd) {}
HX_CLASS(ZEIconDelete) {}
HX_CLASS(ZEIconSubtract) {}
HX_CLASS(ZEIconArcAdd) {}
HX_CLASS(ZEIconArcSubtract) {}
HX_CLASS(ZEIconFrameAdd) {}
HX_CLASS(ZEIconFrameSubtract) {}
HX_CLASS(ZEIconArrow) {
    c.declare({
        property("direction", &ZEIconArrow::direction),
    });
}
HX_CLASS(ZEIconDirectionArrow) {
    c.declare({
        property("direction", &ZEIconDirectionArrow::direction),
        property("angle", &ZEIconDirectionArrow::angle),
        property("isDouble", &ZEIconDirectionArrow::isDouble),
        property("step", &ZEIconDirectionArrow::step),
    });
}
HX_CLASS(ZEIconCheck) {
    c.declare({
        property("state", &ZEIconCheck::state),
    });
}

namespace {

std::shared_ptr<widgets::ZEPaddingType> padding(double v) {
    return std::make_shared<widgets::ZEPaddingType>(fmt::format("{}", v));
}

platform::GraphicsContext* context() {
    return platform::GraphicsContext::current();
}

// The line width has to be set on the path beforehand; only the colours are set here.
void strokeFore(const BezierPath& path, const platform::Color& fore) {
    platform::GraphicsContext* ctx = context();
    if (!ctx) return;
    ctx->setFillColor(fore);
    ctx->setStrokeColor(fore);
    ctx->strokePath(path);
}

}  // namespace

// These paddings match the initial border spaces of 0 and 1 in the header; change them together.
ZEIconBase::ZEIconBase() : paddingout(padding(0)), paddingin(padding(1)) {}

std::shared_ptr<ZEIconBase> ZEIconBase::iconWithType(std::string_view type) {
    // One factory: the icon manager's, which makes drawn icon kinds only.
    return std::dynamic_pointer_cast<ZEIconBase>(widgets::ZEIconManager::iconWithType(type));
}

// Replaces any paddingout set earlier, so a separate padding per side must be assigned after this
// call.
void ZEIconBase::setBorderoutspace(double v) {
    borderoutspace_ = v;
    paddingout = padding(v);
}

void ZEIconBase::setBorderinspace(double v) {
    borderinspace_ = v;
    paddingin = padding(v);
}

Rect ZEIconBase::frameRect(const Rect& r) const {
    const double d = borderoutspace_;
    return Rect(r.x() + d, r.y() + d, r.width() - 2 * d, r.height() - 2 * d);
}

// Insets by both spaces on every side: with 1 and 3, a 16 by 16 rect leaves 8 by 8 at offset 4.
// Nothing is clamped, so a rect smaller than twice the inset gives a negative size.
Rect ZEIconBase::glyphRect(const Rect& r) const {
    const double d = borderoutspace_ + borderinspace_;
    return Rect(r.x() + d, r.y() + d, r.width() - 2 * d, r.height() - 2 * d);
}

void ZEIconBase::fillBack(const Rect& r) const {
    platform::GraphicsContext* ctx = context();
    if (!ctx || !backcolor) return;
    ctx->setFillColor(*backcolor);
    ctx->fillRect(r);
}

void ZEIconBase::drawIcon(const Rect& rect) {
    fillBack(rect);
}

// Works from the paddings, not the border spaces, and a null padding counts as zero. The returned
// rectangle is the same with or without a context, as only the painting depends on one.
Rect ZEIconBase::drawBackground(const Rect& r) {
    fillBack(r);
    struct Sides {
        double left = 0, top = 0, right = 0, bottom = 0;
    };
    auto sides = [](const std::shared_ptr<widgets::ZEPaddingType>& p) {
        return p ? Sides{p->left, p->top, p->right, p->bottom} : Sides{};
    };
    const Sides out = sides(paddingout), in = sides(paddingin);
    const BezierPath box =
        BezierPath::roundedRect(Rect(r.x() + out.left, r.y() + out.top, r.width() - out.left - out.right,
                                     r.height() - out.top - out.bottom),
                                radius, radius);
    platform::GraphicsContext* ctx = context();
    if (ctx && fillcolor) {
        ctx->setFillColor(*fillcolor);
        ctx->fillPath(box);
    }
    double b = 0;
    if (bordercolor && borderwidth > 0) {
        BezierPath stroked = box;
        stroked.setLineWidth(borderwidth);
        if (ctx) {
            ctx->setStrokeColor(*bordercolor);
            ctx->strokePath(stroked);
        }
        // Space is taken only for a border that has a colour and a positive width, and in whole
        // units: a width of 1.5 takes 1 per side, 0.5 takes none.
        b = std::trunc(borderwidth);
    }
    // With no outer padding, inner padding 1 and a border of 1, a 20 by 20 rect leaves 16 by 16 at
    // offset 2.
    return Rect(r.x() + out.left + b + in.left, r.y() + out.top + b + in.top,
                r.width() - (out.left + 2 * b + in.left + out.right + in.right),
                r.height() - (out.top + 2 * b + in.top + out.bottom + in.bottom));
}

ZEIconAdd::ZEIconAdd() {
    linewidth = 1.5;
}

// The bars are separate subpaths crossing at the centre: in a 14 by 14 glyph rect at (1, 1) the
// horizontal one runs from (1, 8) to (15, 8).
BezierPath ZEIconAdd::signPath(const Rect& g) const {
    BezierPath path;
    path.setLineWidth(linewidth);
    path.moveTo({g.x(), g.y() + g.height() / 2});
    path.lineTo({g.x() + g.width(), g.y() + g.height() / 2});
    if (hasVertical()) {
        path.moveTo({g.x() + g.width() / 2, g.y()});
        path.lineTo({g.x() + g.width() / 2, g.y() + g.height()});
    }
    return path;
}

void ZEIconAdd::drawIcon(const Rect& rect) {
    fillBack(rect);
    if (!forecolor) return;
    strokeFore(signPath(glyphRect(rect)), *forecolor);
}

// Fill, border and sign are painted in that order so the sign ends up on top. The oval is inset by
// the outer space alone, the sign by both.
void ZEIconAdd::drawOnOval(const Rect& rect) {
    fillBack(rect);
    platform::GraphicsContext* ctx = context();
    if (!ctx) return;
    BezierPath oval = BezierPath::oval(frameRect(rect));
    if (fillcolor) {
        ctx->setFillColor(*fillcolor);
        ctx->fillPath(oval);
    }
    if (bordercolor) {
        oval.setLineWidth(borderwidth);
        ctx->setStrokeColor(*bordercolor);
        ctx->strokePath(oval);
    }
    if (forecolor) strokeFore(signPath(glyphRect(rect)), *forecolor);
}

void ZEIconAdd::drawOnFrame(const Rect& rect) {
    fillBack(rect);
    platform::GraphicsContext* ctx = context();
    if (!ctx) return;
    const Rect frame = frameRect(rect);
    if (fillcolor) {
        ctx->setFillColor(*fillcolor);
        ctx->fillRect(frame);
    }
    if (bordercolor) {
        // The frame takes its colour from the fill colour, unlike the oval's border, which is
        // stroked.
        ctx->setFillColor(*bordercolor);
        ctx->frameRect(frame, borderwidth);
    }
    if (!forecolor) return;
    BezierPath sign = signPath(glyphRect(rect));
    sign.setWindingRule(platform::WindingRule::kEvenOdd);
    sign.setLineJoin(platform::LineJoin::kBevel);
    strokeFore(sign, *forecolor);
}

ZEIconDelete::ZEIconDelete() {
    linewidth = 1.5;
}

void ZEIconDelete::drawIcon(const Rect& rect) {
    fillBack(rect);
    if (!forecolor) return;
    const Rect g = glyphRect(rect);
    BezierPath path;
    path.setLineWidth(linewidth);
    path.moveTo({g.x(), g.y()});
    path.lineTo({g.x() + g.width(), g.y() + g.height()});
    path.moveTo({g.x() + g.width(), g.y()});
    path.lineTo({g.x(), g.y() + g.height()});
    strokeFore(path, *forecolor);
}

ZEIconSubtract::ZEIconSubtract() {
    linewidth = 1.5;
}

// This class derives from ZEIconBase, not ZEIconAdd, so it builds its own bar; a change to
// signPath does not reach it.
void ZEIconSubtract::drawIcon(const Rect& rect) {
    fillBack(rect);
    if (!forecolor) return;
    const Rect g = glyphRect(rect);
    BezierPath path;
    path.setLineWidth(linewidth);
    path.moveTo({g.x(), g.y() + g.height() / 2});
    path.lineTo({g.x() + g.width(), g.y() + g.height() / 2});
    strokeFore(path, *forecolor);
}

ZEIconArcAdd::ZEIconArcAdd() {
    linewidth = 2;
    borderwidth = 1;
    // Gives a 12 by 12 plus in a 16 by 16 rect; ZEIconArcSubtract keeps the base space of 1, so
    // its bar is 14 long.
    setBorderinspace(2);
}

void ZEIconArcAdd::drawIcon(const Rect& rect) {
    drawOnOval(rect);
}

ZEIconArcSubtract::ZEIconArcSubtract() {
    linewidth = 2;
    borderwidth = 1;
}

void ZEIconArcSubtract::drawIcon(const Rect& rect) {
    drawOnOval(rect);
}

ZEIconFrameAdd::ZEIconFrameAdd() {
    linewidth = 3;
    borderwidth = 1;
    setBorderoutspace(1);
    setBorderinspace(3);
}

void ZEIconFrameAdd::drawIcon(const Rect& rect) {
    drawOnFrame(rect);
}

ZEIconFrameSubtract::ZEIconFrameSubtract() {
    linewidth = 3;
    borderwidth = 1;
    setBorderoutspace(1);
    setBorderinspace(3);
}

void ZEIconFrameSubtract::drawIcon(const Rect& rect) {
    drawOnFrame(rect);
}

ZEIconArrow::ZEIconArrow() : direction(std::make_shared<widgets::ZEDirectionType>(0)) {
    setBorderoutspace(0);
    setBorderinspace(1);
    icontype = "default";
}

// A null direction counts as 0, left. An icontype other than the two below, or none, draws
// nothing, and backcolor is not used by this kind.
void ZEIconArrow::drawIcon(const Rect& rect) {
    if (rect.isEmpty() || !forecolor) return;
    const uint8_t dir = direction ? direction->direction : 0;
    if (icontype == "default")
        ZEDrawer::drawArrow(glyphRect(rect), dir, forecolor);
    else if (icontype == "type1")
        ZEDrawer::drawType1_Arrow(glyphRect(rect), dir, forecolor);
}

void ZEIconDirectionArrow::drawIcon(const Rect& rect) {
    const Rect c = drawBackground(rect);
    if (direction && direction->direction != 0) return;
    const double half = c.height() / 2;
    // angle is the full opening at the tip, so half the height over the tangent of half the angle
    // is the chevron's depth g. At 90 degrees and height 16, g is about 8.
    const double t = std::tan(angle / 2 * 3.1415926 / 180);
    // Rejects a zero tangent, which would divide by zero, and a NaN, which passes the first test
    // but not isfinite.
    if (!(t != 0) || !std::isfinite(t)) return;
    const double g = half / t;
    if (!std::isfinite(g) || !forecolor) return;
    // X is where the open ends sit, with the chevron centred across the width: for width 16 and g
    // 8 they are at 12 and the tip at 4.
    const double X = c.x() + (c.width() - g) / 2 + g;
    BezierPath path;
    path.setLineWidth(linewidth);
    auto chevron = [&](double x) {
        path.moveTo({x, c.y()});
        path.lineTo({x - g, c.y() + half});
        path.lineTo({x, c.y() + c.height()});
    };
    if (!isDouble) {
        chevron(X);
    } else {
        // Shifts the pair half a step each way to keep it centred: with X 12 and step 6, the open
        // ends are at 9 and 15.
        const double x1 = X - step / 2;
        chevron(x1);
        chevron(x1 + step);
    }
    platform::GraphicsContext* ctx = context();
    if (!ctx) return;
    ctx->setStrokeColor(*forecolor);
    ctx->strokePath(path);
}

ZEIconCheck::ZEIconCheck() {
    setBorderoutspace(0);
    setBorderinspace(0);
}

// state is matched without regard to case, and an unknown one draws nothing. The ZEDrawer calls
// order their colours differently, and since all share one type the compiler will not catch a
// swap.
void ZEIconCheck::drawIcon(const Rect& rect) {
    const Rect box = glyphRect(rect);
    const std::string lowered = platform::asciiLowercase(state);
    if (lowered == "uncheck")
        ZEDrawer::drawUncheckIcon(box, backcolor, bordercolor);
    else if (lowered == "check")
        ZEDrawer::drawCheckIcon(box, backcolor, forecolor, bordercolor);
    else if (lowered == "block")
        ZEDrawer::drawBlockIcon(box, backcolor, bordercolor, forecolor);
}

}  // namespace cells
