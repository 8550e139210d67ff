/*
 * Draws a box with a second box inside it, eight handle glyphs and two labels.
 * drawPositionSetInRect paints the boxes first and then calls drawEdgeIndicator per handle, taking
 * the handle rectangles from the packet class and the set or unset state from the packet itself.
 * Both change the context's stroke colour, and only drawPositionSetInRect saves and restores the
 * context.
 */
#include "designer/DesignAnchorEditor.h"

#include <cmath>

#include "designer/DesignDrawing.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace designer {

void drawEdgeIndicator(platform::GraphicsContext& ctx, const platform::Rect& r, int64_t i, const platform::Color& color) {
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // Centre lines are cut to whole coordinates: x 10 and width 9 give 14, not 14.5.
    const double mx = std::trunc(x + w * 0.5), my = std::trunc(y + h * 0.5);
    platform::BezierPath path;
    const auto seg = [&](double x0, double y0, double x1, double y1) {
        path.moveTo({x0, y0});
        path.lineTo({x1, y1});
    };
    switch (i) {
        case 0:
        case 1:
            seg(x, y, x + w, y), seg(mx, y, mx, y + h), seg(x, y + h, x + w, y + h);
            break;
        case 2:
        case 3:
            seg(x, y, x, y + h), seg(x, my, x + w, my), seg(x + w, y, x + w, y + h);
            break;
        case 4:
            // The shaft runs the full height with its point at y. Both head strokes go w/2
            // sideways and w/2 along the shaft, so they stay at 45 degrees whatever the height.
            seg(mx, y, mx, y + h), seg(mx, y, mx - w * 0.5, y + w * 0.5), seg(mx, y, mx + w * 0.5, y + w * 0.5);
            break;
        case 5:
            seg(mx, y, mx, y + h), seg(mx, y + h, mx - w * 0.5, y + h - w * 0.5),
                seg(mx, y + h, mx + w * 0.5, y + h - w * 0.5);
            break;
        case 6:
            // For the horizontal arrows the head is sized by h instead, so its ends reach both
            // long edges of the rectangle.
            seg(x, my, x + w, my), seg(x, my, x + h * 0.5, y), seg(x, my, x + h * 0.5, y + h);
            break;
        case 7:
            seg(x, my, x + w, my), seg(x + w, my, x + w - h * 0.5, y), seg(x + w, my, x + w - h * 0.5, y + h);
            break;
        default: return;
    }
    path.setLineWidth(2);
    ctx.setStrokeColor(color);
    ctx.strokePath(path);
}

void drawPositionSetInRect(platform::GraphicsContext& ctx, const xbase::ZEUIDesignObjectPacket& packet,
                           const platform::Rect& r, const DesignObjectViewColor& colors) {
    const platform::Color line = designColor(colors.lineColor);
    ctx.save();
    platform::BezierPath outer = platform::BezierPath::rect(r);
    outer.setLineWidth(1);
    ctx.setStrokeColor(line);
    ctx.strokePath(outer);
    ctx.setFillColor(designColor(colors.fillColor));
    ctx.fillPath(outer);
    const platform::Rect inner = xbase::ZEUIDesignObjectPacket::getRectInEdge(r);
    platform::BezierPath innerPath = platform::BezierPath::rect(inner);
    innerPath.setLineWidth(1);
    // Stroked after the fill, which would cover it, and before the handles, which replace the line
    // colour still set here.
    ctx.strokePath(innerPath);
    for (int64_t i = 0; i < 8; ++i)
        drawEdgeIndicator(ctx, xbase::ZEUIDesignObjectPacket::getRectResize(i, r), i,
                          packet.getEdgeStyleMasksAtStyle(i) ? designColor(colors.activeColor) : line);
    const platform::TextAttributes text = designText(14, line);
    platform::AttributedString(" Pixel", text).drawInRect(ctx, r);
    platform::AttributedString(" %", text).drawInRect(ctx, inner);
    ctx.restore();
}

}  // namespace designer
