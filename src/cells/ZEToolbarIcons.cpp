#include "cells/ZEToolbarIcons.h"

#include <cmath>

#include "cells/CellSupport.h"
#include "platform/Text.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace cells {

using platform::BezierPath;
using platform::Point;
using platform::Rect;

HX_CLASS(ZEIconUserStockTBar) {}
HX_CLASS(ZEIconToolbar) {
    c.declare({
        property("bordersize", &ZEIconToolbar::bordersize),
        property("addsize", &ZEIconToolbar::addsize),
        method("size:withsize:",
               [](ZEIconToolbar&, int64_t i, const std::optional<std::string>& t) {
                   return ZEIconToolbar::size(i, t);
               }),
    });
}
HX_CLASS(ZEIconFont) {}
HX_CLASS(ZEIconGraph) {}
HX_CLASS(ZEIconOperation) {}
HX_CLASS(ZEIconThumbtackSelect) {}
HX_CLASS(ZEIconThumbtackNormal) {}
HX_CLASS(ZEIconDecimal) {}
HX_CLASS(ZEIconPeriod) {}
HX_CLASS(ZEIconMisc) {}

namespace {

platform::GraphicsContext* contextToolbarIcons() {
    return platform::GraphicsContext::current();
}

std::string lowered(const std::optional<std::string>& text) {
    return text ? platform::asciiLowercase(*text) : std::string();
}

void stroke(const BezierPath& path, const platform::Color& color) {
    if (auto* ctx = contextToolbarIcons()) {
        ctx->setStrokeColor(color);
        ctx->strokePath(path);
    }
}

void fill(const BezierPath& path, const platform::Color& color) {
    if (auto* ctx = contextToolbarIcons()) {
        ctx->setFillColor(color);
        ctx->fillPath(path);
    }
}

void line(BezierPath& path, Point a, Point b) {
    path.moveTo(a);
    path.lineTo(b);
}

// A short label in "Helvetica Neue" 9 points.
void drawLabel(const char* text, const Rect& r, const platform::Color& color, platform::TextAlignment align) {
    auto* ctx = contextToolbarIcons();
    if (!ctx) return;
    platform::TextAttributes attrs;
    attrs.font = platform::Font("Helvetica Neue", 9);
    attrs.foreground = color;
    attrs.paragraph.alignment = align;
    platform::AttributedString(text, attrs).drawInRect(*ctx, r);
}

// A frame of width lw just inside the rect, in the colour.
void frameInside(const Rect& r, double lw, const platform::Color& color) {
    if (auto* ctx = contextToolbarIcons()) {
        ctx->setFillColor(color);
        ctx->frameRect(r, lw);
    }
}

// A gradient from back to fill, top to bottom, or the back alone.
void gradientBack(const Rect& r, const OptColor& back, const OptColor& fillColor) {
    auto* ctx = contextToolbarIcons();
    if (!ctx || !back) return;
    if (fillColor) {
        ctx->save();
        ctx->clipToRect(r);
        platform::Gradient(*back, *fillColor).drawInRect(*ctx, r, 90);
        ctx->restore();
    } else {
        ctx->setFillColor(*back);
        ctx->fillRect(r);
    }
}

}  // namespace

// ---- layout frames

ZEIconUserStockTBar::ZEIconUserStockTBar() {
    icontype = "frame01";
    linewidth = 1;
}

void ZEIconUserStockTBar::drawIcon(const Rect& r) {
    auto* ctx = contextToolbarIcons();
    if (!ctx) return;
    ctx->save();
    ctx->clipToRect(r);
    fillBack(r);
    const std::string kind = lowered(icontype);
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height(), cy = r.midY();
    BezierPath path;
    path.setLineWidth(linewidth);
    const char* label = nullptr;
    if (kind == "frame01" || kind == "frame02") {
        line(path, {x, y + h / 3}, {x + w, y + h / 3});
        line(path, {x + w / 2 + 0.5, y + h / 3}, {x + w / 2 + 0.5, y + h});
        if (kind == "frame02") {
            line(path, {x + w / 3, y}, {x + w / 3, y + h / 3});
            line(path, {x + 2 * w / 3, y}, {x + 2 * w / 3, y + h / 3});
        }
    } else if (kind == "frame03") {
        line(path, {x + w / 3, y}, {x + w / 3, y + h});
        line(path, {x + w / 3, cy}, {x + w, cy});
    } else if (kind == "frame04" || kind == "frame05") {
        line(path, {x + w / 4, y}, {x + w / 4, y + h});
        line(path, {x + 3 * w / 4, y}, {x + 3 * w / 4, y + h});
        label = kind == "frame04" ? "1" : "2";
    } else if (kind == "frame06") {
        line(path, {x + 0.4 * w, y}, {x + 0.4 * w, y + h});
        line(path, {x + 0.4 * w, cy}, {x + w, cy});
        line(path, {x + 0.7 * w - 0.5, y}, {x + 0.7 * w - 0.5, y + h});
    } else if (kind == "frame08") {
        line(path, {x + 0.4 * w, y}, {x + 0.4 * w, y + h});
        line(path, {x, cy}, {x + w, cy});
        line(path, {x + 0.7 * w - 0.5, y}, {x + 0.7 * w - 0.5, cy});
    }
    if (forecolor && !path.isEmpty()) {
        frameInside(r, linewidth, *forecolor);
        if (label)
            drawLabel(label, Rect(x + 0.5, y + 0.5, w, h), *forecolor, platform::TextAlignment::kCenter);
        stroke(path, *forecolor);
    }
    ctx->restore();
}

// ---- toolbar buttons

std::vector<double> ZEIconToolbar::calcSizes(const std::optional<std::string>& text) {
    std::vector<double> out;
    if (!text || text->empty()) return out;
    for (const std::string& part : separatedByString(*text, ",", false, false)) {
        const double v = platform::doubleValue(part);
        out.push_back(std::isfinite(v) ? v : 0);
    }
    return out;
}

double ZEIconToolbar::size(int64_t index, const std::optional<std::string>& text) {
    if (index != 0 && index != 1) return 0;
    const std::vector<double> sizes = calcSizes(text);
    return sizes.size() == 2 ? sizes[static_cast<size_t>(index)] : 0;
}

void ZEIconToolbar::drawIcon(const Rect& rect) {
    const double bw = size(0, bordersize), bh = size(1, bordersize);
    const bool hasBorder = bordersize && !bordersize->empty();
    const bool hasAdd = addsize && !addsize->empty();
    Rect r = rect;
    if (hasBorder && hasAdd && rect.height() > bh && rect.width() > bw)
        r = Rect(rect.x() + (rect.width() - bw) / 2, rect.y() + (rect.height() - bh) / 2, bw, bh);
    fillBack(r);
    const std::string kind = lowered(icontype);
    if (kind == "left")
        ZEDrawer::drawToolBarLeftArrow(r, backcolor, forecolor, bordercolor);
    else if (kind == "right")
        ZEDrawer::drawToolBarRightArrow(r, backcolor, forecolor, bordercolor);
    else if (kind == "up")
        ZEDrawer::drawToolBarUpArrow(r, backcolor, forecolor, bordercolor);
    else if (kind == "down")
        ZEDrawer::drawToolBarDownArrow(r, backcolor, forecolor, bordercolor);
    else if (kind == "more")
        ZEDrawer::drawToolBarButtonMore(r, backcolor, forecolor);
    else if (kind == "add" && (hasBorder || hasAdd))
        drawFrameAdd(r, fillcolor, forecolor, bordercolor);
    else if (kind == "add")
        ZEDrawer::drawFrameAdd(r, fillcolor, forecolor, bordercolor);
}

void ZEIconToolbar::drawFrameAdd(const Rect& rect, const OptColor& fillColor, const OptColor& fore,
                                 const OptColor& border) const {
    auto* ctx = contextToolbarIcons();
    if (!ctx) return;
    const Rect r(rect.x() + 1, rect.y() + 1, rect.width() - 2, rect.height() - 2);
    BezierPath box = BezierPath::rect(r);
    box.setLineWidth(1);
    if (border) stroke(box, *border);
    if (fillColor) fill(box, *fillColor);
    if (!fore) return;
    const double ax = size(0, addsize), ay = size(1, addsize);
    const double w1 = r.width(), h1 = r.height();
    const double sx = ax > 0 && ax <= w1 - 2 ? ax : w1 - 2;
    const double sy = ay > 0 && ay <= h1 - 2 ? ay : h1 - 2;
    const double m = sy < sx ? std::trunc(sy - 2) : std::trunc(sx);
    ctx->setFillColor(*fore);
    ctx->fillRect(Rect(r.x() + (w1 - m) / 2, r.y() + (h1 - 1) / 2, m, 1));
    ctx->fillRect(Rect(r.x() + (w1 - 1) / 2, r.y() + (h1 - m) / 2, 1, m));
}

// ---- font zoom

ZEIconFont::ZEIconFont() {
    linewidth = 1;
}

void ZEIconFont::drawIcon(const Rect& r) {
    fillBack(r);
    const std::string kind = lowered(icontype);
    if ((kind != "zoomin" && kind != "zoomout") || !forecolor) return;
    const double lw = linewidth;
    frameInside(r, lw, *forecolor);
    drawLabel("T", Rect(r.x() + lw + 0.5, r.y(), r.width(), r.height()), *forecolor,
              platform::TextAlignment::kLeft);
    const double X = r.x() + r.width() / 2, Y = r.y() + r.height() / 4, g = r.width() / 2 - 2 * lw;
    BezierPath path;
    path.setLineWidth(lw);
    line(path, {X, Y + g / 2}, {X + g, Y + g / 2});
    if (kind == "zoomin") line(path, {X + g / 2, Y}, {X + g / 2, Y + g});
    stroke(path, *forecolor);
}

// ---- bar chart

ZEIconGraph::ZEIconGraph() {
    linewidth = 2;
    forecolor = platform::Color::fromRGB255(120, 170, 230);
    setBorderoutspace(2);
}

void ZEIconGraph::drawIcon(const Rect& rect) {
    auto* ctx = contextToolbarIcons();
    if (!ctx || !forecolor) return;
    const Rect g = glyphRect(rect);
    const double yb = g.y() + 1 + g.height();
    // Whole points, as integer arithmetic would give them, without converting a huge width.
    const double l = std::trunc(linewidth), gap = std::trunc(linewidth / 2), wide = l + std::trunc(l / 2);
    ctx->setFillColor(*forecolor);
    const double x1 = g.x(), x2 = x1 + l + gap, x3 = x2 + wide + gap;
    ctx->fillRect(Rect(x1, yb - 2 * l, l, 2 * l));
    ctx->fillRect(Rect(x2, yb - (3 * l + 1), wide, 3 * l + 1));
    ctx->fillRect(Rect(x3, yb - (4 * l + 2), wide, 4 * l + 2));
}

// ---- move chevrons

ZEIconOperation::ZEIconOperation() {
    linewidth = 2;
    borderwidth = 0;
    forecolor = platform::Color::fromRGB255(10, 10, 10);
    setBorderoutspace(2);
    icontype = "add";
}

void ZEIconOperation::drawIcon(const Rect& rect) {
    Rect c = drawBackground(rect);
    if (!forecolor) return;
    const std::string kind = icontype.value_or("");
    const bool right = kind == "add" || kind == "addall";
    if (!right && kind != "delete" && kind != "deleteall") return;
    const double lw = linewidth, w = c.width(), h = c.height();
    BezierPath path;
    path.setLineWidth(lw);
    auto shift = [&](double d) { c = Rect(c.x() + d, c.y(), w, h); };
    auto chevron = [&] {
        if (right) {
            path.moveTo({c.x(), c.y()});
            path.lineTo({c.x() + h / 2, c.y() + h / 2});
            path.lineTo({c.x(), c.y() + h});
        } else {
            path.moveTo({c.x() + w, c.y()});
            path.lineTo({c.x() + w - h / 2, c.y() + h / 2});
            path.lineTo({c.x() + w, c.y() + h});
        }
    };
    const double toMiddle = right ? w / 2 - h / 4 : -(w / 2 - h / 4);
    if (w >= h) shift(toMiddle);
    if (kind == "addall" || kind == "deleteall") {
        if (w >= h) shift(-1.5 * lw);
        chevron();
        shift(3 * lw);
    }
    chevron();
    stroke(path, *forecolor);
}

// ---- push-pins

namespace {

void drawPin(const Rect& r, const OptColor& fore) {
    if (!fore || !contextToolbarIcons()) return;
    const double w = r.width(), h = r.height(), cx = r.midX(), cy = r.midY();
    BezierPath head;
    head.arc({cx, cy - 0.35 * h}, 0.16 * w, 0, 180, false);
    head.close();
    fill(head, *fore);
    const Rect body(cx - 0.8 * 0.16 * w, cy - 0.35 * h + 2, 0.25 * w, 0.3 * h);
    fill(BezierPath::rect(body), *fore);
    BezierPath collar;
    collar.arc({body.x() + body.width() / 2, body.y() + 1.1 * body.height()}, body.width(), 0, 180, true);
    collar.close();
    fill(collar, *fore);
    fill(BezierPath::polyline({{cx - 2, cy}, {cx, cy + 0.4 * h}, {cx + 2, cy}}, true), *fore);
}

Rect pinBack(const Rect& r, const OptColor& back) {
    auto* ctx = contextToolbarIcons();
    if (ctx && back) {
        ctx->setFillColor(*back);
        ctx->fillRect(r);
    }
    return r;
}

}  // namespace

void ZEIconThumbtackSelect::drawIcon(const Rect& rect) {
    drawPin(rect, forecolor);
}

Rect ZEIconThumbtackSelect::drawBackground(const Rect& rect) {
    return pinBack(rect, backcolor);
}

void ZEIconThumbtackNormal::drawIcon(const Rect& rect) {
    auto* ctx = contextToolbarIcons();
    if (!ctx) return;
    ctx->save();
    ctx->rotate(0.5);
    ctx->translate(0.2 * rect.width(), -0.3 * rect.height());
    drawPin(rect, forecolor);
    ctx->restore();
}

Rect ZEIconThumbtackNormal::drawBackground(const Rect& rect) {
    return pinBack(rect, backcolor);
}

// ---- decimal places and dot grid

void ZEIconDecimal::drawIcon(const Rect& r) {
    gradientBack(r, backcolor, fillcolor);
    const std::string kind = lowered(icontype);
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (bordercolor && borderwidth > 0) {
        BezierPath border;
        border.setLineWidth(1.5);
        line(border, {x, y}, {x + w, y});
        line(border, {x, y + h - 1}, {x + w, y + h - 1});
        if (kind == "up") line(border, {x + w, y + 1}, {x + w, y + h - 2});
        stroke(border, *bordercolor);
    }
    if (!forecolor) return;
    const double lw = linewidth, hw = lw / 2;
    double ox = (w - 18) / 2 - 1;
    BezierPath path;
    path.setLineWidth(lw);
    auto mark = [&](double rx, double ry, double rw, double rh) {
        path.appendRect(Rect(rx + hw, ry + hw, rw - 2 * hw, rh - 2 * hw));
    };
    if (kind == "down") {
        const Point p{ox + 2 - hw, 7 - hw};
        line(path, p, {ox + 9 - hw, 7 - hw});
        line(path, p, {ox + 5 - hw, 4 - hw});
        line(path, p, {ox + 5 - hw, 10 - hw});
        mark(ox + 12, 7, 1, 2);
        mark(ox + 6, 15, 1, 2);
        mark(ox + 9, 11, 4, 6);
    } else if (kind == "up") {
        ox -= 2;
        const Point q{ox + 7 + hw, 13 + hw};
        line(path, q, {ox + 1 + hw, 13 + hw});
        line(path, q, {ox + 4 + hw, 10 + hw});
        line(path, q, {ox + 4 + hw, 16 + hw});
        mark(ox + 12, 15, 1, 2);
        mark(ox + 6, 7, 1, 2);
        mark(ox + 9, 3, 4, 6);
    }
    mark(ox + 15, 3, 4, 6);
    mark(ox + 15, 11, 4, 6);
    stroke(path, *forecolor);
}

void ZEIconPeriod::drawIcon(const Rect& r) {
    gradientBack(r, backcolor, fillcolor);
    auto* ctx = contextToolbarIcons();
    if (!ctx || !forecolor) return;
    ctx->setFillColor(*forecolor);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            ctx->fillRect(Rect((r.width() - 12) / 2 + 4 * i, (r.height() - 12) / 2 + 4 * j, 3, 3));
}

// ---- house and message list

ZEIconMisc::ZEIconMisc() {
    setBorderoutspace(0);
    setBorderinspace(1);
    icontype = "default";
}

void ZEIconMisc::drawIcon(const Rect& rect) {
    if (rect.isEmpty() || !forecolor) return;
    const Rect g = glyphRect(rect);
    const double x = g.x(), y = g.y(), w = g.width(), h = g.height();
    const std::string kind = icontype.value_or("");
    if (kind == "homeico") {
        if (g.isEmpty()) return;
        const double s = h / 5.5, mx = x + w / 2, e = y + 2.5 * s;
        fill(BezierPath::polyline({{mx, y},
                                   {x + w, e},
                                   {x + w - s, e},
                                   {x + w - s, y + h},
                                   {mx + s, y + h},
                                   {mx + s, e},
                                   {mx - s, e},
                                   {mx - s, y + h},
                                   {x + s, y + h},
                                   {x + s, e},
                                   {x, e}},
                                  true),
             *forecolor);
    } else if (kind == "messageplus") {
        const double t = y + (h - 15) / 2 + 3;
        BezierPath path;
        path.setLineWidth(2);
        for (int row = 0; row < 3; ++row) {
            const double ty = t + 5 * row;
            line(path, {x + 1, ty}, {x + 3, ty});
            line(path, {x + 5, ty}, {row == 1 ? x + w - 4 : x + w - 1, ty});
        }
        stroke(path, *forecolor);
    }
}

}  // namespace cells
