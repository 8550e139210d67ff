// Formula icons: the vector glyphs of negative icon types and the emoji of positive ones.
#include "chart/ChartIcons.h"

#include "chart/ChartDrawText.h"
#include "chart/ChartMarks.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartViewColor.h"
#include "formula/HHMarkOutput.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"

namespace chart {

using platform::BezierPath;
using platform::Point;

// Turns formula icon codes into drawing on the current graphics context. drawMarkIcon walks the
// marks of one output, drops those outside the visible items, aligns a box at each item's point
// and passes its origin to drawKChartIcon. That method draws positive codes as emoji text and
// looks negative ones up in a table of glyph and fill, which ends in DrawGlyph. Coordinates grow
// upward from the lower left corner of the box, and without a current context nothing is drawn.
void DrawGlyph(Glyph glyph, Point at, platform::Size size, uint32_t color, bool fill) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const double x = at.x, y = at.y, w = size.width, h = size.height;
    const platform::Color c = DeviceColor(color);
    // Both colours are replaced without saving the context, so a caller that needs its own colours
    // afterwards must save and restore around the call.
    ctx->setFillColor(c);
    ctx->setStrokeColor(c);
    BezierPath p;
    p.setLineWidth(1);
    // Captures the path by reference, so it draws whatever p holds at the moment of the call.
    auto finish = [&](bool filled) {
        if (filled)
            ctx->fillPath(p);
        else
            ctx->strokePath(p);
    };
    // Cases that return have a fixed look and ignore the fill argument. Those that break reach the
    // common end, where fill chooses between a solid shape and an outline.
    switch (glyph) {
        case Glyph::kArrowUp:
            // In an 8 by 8 box the tip is at (4, 8), the head's base is at height 3.056 and the
            // shaft runs from x = 2.4 to 5.6.
            p = BezierPath::polyline({{x + w / 2, y + h},
                                      {x, y + 0.382 * h},
                                      {x + w / 2 - w / 5, y + 0.382 * h},
                                      {x + w / 2 - w / 5, y},
                                      {x + w / 2 + w / 5, y},
                                      {x + w / 2 + w / 5, y + 0.382 * h},
                                      {x + w, y + 0.382 * h}},
                                     true);
            return finish(true);
        case Glyph::kArrowDown:
            // Since 0.618 is 1 - 0.382, the head is exactly as high as that of the upward arrow.
            p = BezierPath::polyline({{x + w / 2, y},
                                      {x, y + 0.618 * h},
                                      {x + w / 2 - w / 5, y + 0.618 * h},
                                      {x + w / 2 - w / 5, y + h},
                                      {x + w / 2 + w / 5, y + h},
                                      {x + w / 2 + w / 5, y + 0.618 * h},
                                      {x + w, y + 0.618 * h}},
                                     true);
            return finish(true);
        case Glyph::kArrowLeft:
            p = BezierPath::polyline({{x, y + h / 2},
                                      {x + w / 2, y + h},
                                      {x + w / 2, y + h / 2 + h / 5},
                                      {x + w, y + h / 2 + h / 5},
                                      {x + w, y + h / 2 - h / 5},
                                      {x + w / 2, y + h / 2 - h / 5},
                                      {x + w / 2, y}},
                                     true);
            return finish(true);
        case Glyph::kArrowRight:
            p = BezierPath::polyline({{x + w, y + h / 2},
                                      {x + w / 2, y},
                                      {x + w / 2, y + h / 2 - h / 5},
                                      {x, y + h / 2 - h / 5},
                                      {x, y + h / 2 + h / 5},
                                      {x + w / 2, y + h / 2 + h / 5},
                                      {x + w / 2, y + h}},
                                     true);
            return finish(true);
        case Glyph::kFlag:
            p = BezierPath::polyline(
                {{x, y}, {x, y + h}, {x + 3 * w / 5 - 1, y + h / 2 + 1}, {x, y + h / 2 + 1}}, false);
            // Set after the assignment, which replaced the whole path together with its earlier
            // width. The outline is left open: filling closes it implicitly, but the stroke does
            // not draw the closing edge.
            p.setLineWidth(2);
            ctx->fillPath(p);
            ctx->strokePath(p);
            return;
        case Glyph::kCrossX:
            p.moveTo({x, y});
            p.lineTo({x + w, y + h});
            p.moveTo({x + w, y});
            p.lineTo({x, y + h});
            return finish(false);
        case Glyph::kStar:
            // One vertical stroke and two slanting ones cross at the centre. In an 8 by 8 box the
            // slanting ones run between heights 2 and 6.
            p.moveTo({x + w / 2, y});
            p.lineTo({x + w / 2, y + h});
            p.moveTo({x, y + h / 4});
            p.lineTo({x + w, y + 3 * h / 4});
            p.moveTo({x, y + 3 * h / 4});
            p.lineTo({x + w, y + h / 4});
            return finish(false);
        case Glyph::kTriangleUp:
            p = BezierPath::polyline({{x, y}, {x + w / 2, y + h}, {x + w, y}}, true);
            break;
        case Glyph::kTriangleDown:
            p = BezierPath::polyline({{x + w / 2, y}, {x, y + h}, {x + w, y + h}}, true);
            break;
        case Glyph::kTriangleLeft:
            p = BezierPath::polyline({{x + w, y + h}, {x + w, y}, {x, y + h / 2}}, true);
            break;
        case Glyph::kTriangleRight:
            p = BezierPath::polyline({{x, y}, {x, y + h}, {x + w, y + h / 2}}, true);
            break;
        case Glyph::kCircularity:
            p = BezierPath::oval({x, y, w, h});
            break;
        case Glyph::kRectangle:
            p = BezierPath::rect({x, y, w, h});
            break;
        case Glyph::kDiamond:
            p = BezierPath::polyline({{x, y + h / 2}, {x + w / 2, y + h}, {x + w, y + h / 2}, {x + w / 2, y}},
                                     true);
            break;
        case Glyph::kMine:
            // For a height of 8 the body is 6 high, the cap covers heights 5 to 7, and the line on
            // top runs from 5 to 9, one unit above the box.
            p = BezierPath::oval({x, y, w, h - 2});
            p.appendRect({x + w / 4, y + h - 3, w / 2, 2});
            p.moveTo({x + w / 2, y + h - 3});
            p.lineTo({x + w / 2, y + h + 1});
            ctx->fillPath(p);
            ctx->strokePath(p);
            return;
        case Glyph::kBall:
            p = BezierPath::oval({x, y, w, h});
            ctx->fillPath(p);
            // The highlight is a 3 by 3 circle, from (1, 4) to (4, 7) in an 8 by 8 box. The
            // context's fill colour stays white after this case.
            ctx->setFillColor(platform::Color::whiteColor());
            ctx->fillPath(BezierPath::oval({x + w / 2 - 3, y + h / 2, 3, 3}));
            return;
    }
    // Needed again because the shapes that arrive here were assigned as new paths, which dropped
    // the width set at the start.
    p.setLineWidth(1);
    finish(fill);
}

void XChartLineObject::drawKChartIcon(int32_t icon, Point at, uint32_t color) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    if (icon >= 1) {
        const char* emoji = EmojiForKChartIcon(icon);
        if (!emoji || !pxChartViewColor) return;
        const platform::Font& font = ChartFont("Helvetica Neue", 12);
        const platform::Size s = ChartTextSize(emoji, font);
        // Emoji are drawn in the chart's text colour, so the color argument has no effect on them.
        // The text box is as large as the measured emoji.
        DrawChartText(*ctx, emoji, font, DeviceColor(pxChartViewColor->colorText, true), {at, s});
        return;
    }
    // The order is the meaning: code -1 is the first entry and -23 the last. Code -9, for example,
    // reads index 8, the filled upward triangle. A new entry must go at the end, and the range
    // check below must grow with it.
    static const struct {
        Glyph glyph;
        bool fill;
    } kTable[] = {{Glyph::kArrowUp, true},       {Glyph::kArrowDown, true},
                  {Glyph::kArrowLeft, true},     {Glyph::kArrowRight, true},
                  {Glyph::kFlag, true},          {Glyph::kCrossX, false},
                  {Glyph::kStar, false},         {Glyph::kTriangleUp, false},
                  {Glyph::kTriangleUp, true},    {Glyph::kTriangleDown, false},
                  {Glyph::kTriangleDown, true},  {Glyph::kTriangleLeft, false},
                  {Glyph::kTriangleLeft, true},  {Glyph::kTriangleRight, false},
                  {Glyph::kTriangleRight, true}, {Glyph::kCircularity, false},
                  {Glyph::kCircularity, true},   {Glyph::kRectangle, false},
                  {Glyph::kRectangle, true},     {Glyph::kDiamond, false},
                  {Glyph::kDiamond, true},       {Glyph::kMine, true},
                  {Glyph::kBall, true}};
    // Guards the table index; code 0 also ends here, being neither an emoji nor a glyph.
    if (icon < -23 || icon > -1) return;
    const auto& e = kTable[-icon - 1];
    DrawGlyph(e.glyph, at, {8, 8}, color, e.fill);
}

void XChartLineObject::drawMarkIcon(const formula::tagMarkOutput& out) {
    const formula::MarkIconDefine& d = out.Data.Icon;
    if (!d.pItems) return;
    for (int k = 0; k < d.nCount; ++k) {
        const formula::tagMarkIcon& m = d.pItems[k];
        // Marks up to ten items past the end are still drawn. With a visible range of 100 to 200,
        // index 210 is drawn, while 99 and 211 are skipped.
        if (m.nIndex < beginIndex || m.nIndex > endIndex + 10) continue;
        // The 8 matches the size drawKChartIcon gives its glyphs, so those align exactly. The 16
        // is a fixed allowance for emoji, whose real size is measured only when they are drawn.
        const double box = m.nIcon < 0 ? 8 : 16;
        const platform::Rect r =
            GetAlignRect(m.cAlign, m.nOffset, {itemPoint(m.nIndex, m.dPrice), {box, box}});
        drawKChartIcon(m.nIcon, r.origin, getChartLineColor(m.crColor));
    }
}

}  // namespace chart
