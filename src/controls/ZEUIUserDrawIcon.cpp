/*
 * Draws a button's picture from strokes and fills instead of an image. The drawType string selects
 * one of four drawing routines, which get the centred icon square and empty colours; each routine
 * resolves the colours, paints the background if there is one, and stops there when no foreground
 * colour results. The shapes are laid out on a 16-unit grid whose y axis runs downwards.
 */
#include "controls/ZEUIUserDrawIcon.h"

#include <cmath>

#include "platform/AppLog.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace controls {

using platform::Color;
using platform::Rect;
using platform::Size;

HX_CLASS(ZEUIUserDrawIcon) {
    c.declare({
        property("drawType", &ZEUIUserDrawIcon::drawType),
    });
}

namespace {

// Strokes in the context's current stroke colour, so callers set that first.
void strokeFrame(platform::GraphicsContext& ctx, const Rect& r, double lineWidth) {
    platform::BezierPath p = platform::BezierPath::rect(r);
    p.setLineWidth(lineWidth);
    p.stroke(ctx);
}

void line(platform::GraphicsContext& ctx, double x1, double y1, double x2, double y2, double lineWidth) {
    platform::BezierPath p = platform::BezierPath::line({x1, y1}, {x2, y2});
    p.setLineWidth(lineWidth);
    p.stroke(ctx);
}

}  // namespace

Rect ZEUIUserDrawIcon::iconSquare() const {
    const Rect b = bounds();
    // In a 40 x 30 button the square starts at (12, 7). A button smaller than 16 gives a negative
    // origin, and the glyph overhangs evenly.
    return Rect((b.width() - 16) / 2, (b.height() - 16) / 2, 16, 16);
}

Size ZEUIUserDrawIcon::calcSize() {
    auto parent = superview();
    // Inside a toolbar the icon is 40 wide and as high as the bar; elsewhere it reports no size of
    // its own.
    if (parent && parent->isKindOfClass("ZEUIToolBarView")) return {40, parent->bounds().size.height};
    return {0, 0};
}

void ZEUIUserDrawIcon::drawImage() {
    const Rect s = iconSquare();
    const std::string name = drawType.value_or("");
    // The length test comes first, so name[9] exists when it is read. "USERSTOCK4" gives 4, while
    // "USERSTOCK9" falls through to the log line.
    if (name.size() == 10 && name.rfind("USERSTOCK", 0) == 0 && name[9] >= '1' && name[9] <= '8')
        drawUserStock(name[9] - '0', 1, s, 16, std::nullopt, std::nullopt);
    else if (name == "FONTZOOMIN" || name == "FONTZOOMOUT")
        drawFontZoom(name == "FONTZOOMIN", 1, s, 16, std::nullopt, std::nullopt);
    else if (name == "WACTHLIST_ADD")
        drawArcAdd(s, std::nullopt, std::nullopt, std::nullopt);
    else if (name == "ADDTABITEM")
        drawAddTabItem(1, s, 16, std::nullopt, std::nullopt);
    else
        HXLOG("还没有绘制改图案");
}

void ZEUIUserDrawIcon::drawUserStock(int which, double lineWidth, const Rect& rect, double iconSize,
                                     OptColor back, OptColor fore) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    // The colours arrive empty from drawImage, so what is painted depends on what this call puts
    // into them.
    getBackAndForeColor(back, fore);
    // The grid unit is a whole number: 16 gives 1, 24 still gives 1 and 32 gives 2.
    const double u = std::trunc(iconSize / 16);
    const double x0 = rect.x(), y0 = rect.y();
    auto R = [&](double x, double y, double w, double h) { return Rect(x0 + x, y0 + y, w, h); };
    if (back) {
        ctx->setFillColor(*back);
        // Pictograms 4 and 5 colour the whole button, the others just the icon square.
        ctx->fillRect(which == 4 || which == 5 ? bounds() : rect);
    }
    if (!fore) return;
    ctx->setStrokeColor(*fore);
    const double lw = std::trunc(lineWidth);
    std::vector<Rect> frames;
    // The outer frame comes first. At u = 1 it spans x 1 to 14 for the first three pictograms and
    // 1 to 15 for the rest; the panels added below must end on the same edges.
    if (which <= 3)
        frames.push_back(R(1, 3, 14 - u, 10));
    else
        frames.push_back(R(1, 3, 14, 10));
    switch (which) {
        case 1:
            frames.push_back(R(1, 3, 13 * u, 4 * u));
            frames.push_back(R(1, 3 + 3 * u, 7 * u, 7 * u));
            break;
        case 2:
            // Neighbouring panels overlap by one unit so that their borders fall together as a
            // single line: at u = 1 these three span 1 to 6, 5 to 10 and 9 to 14.
            frames.push_back(R(1, 3, 5 * u, 4 * u));
            frames.push_back(R(5, 3, 5 * u, 4 * u));
            frames.push_back(R(9, 3, 5 * u, 4 * u));
            frames.push_back(R(1, 3 + 3 * u, 7 * u, 7 * u));
            break;
        case 3:
            frames.push_back(R(1, 3, 5 * u, 10 * u));
            frames.push_back(R(5, 3, 9 * u, 5 * u));
            frames.push_back(R(5, 7, 9 * u, 6 * u));
            break;
        case 4:
        case 5:
            frames.push_back(R(1, 3, 4 * u, 10 * u));
            // This panel must stay the last one added, because the digit is drawn into
            // frames.back().
            frames.push_back(R(1 + 3 * u, 3, 8 * u, 10 * u));
            break;
        case 6:
            frames.push_back(R(1, 3, 6 * u, 10 * u));
            frames.push_back(R(6, 3, 5 * u, 5 * u));
            frames.push_back(R(10, 7, 5 * u, 6 * u));
            break;
        case 7: {
            // A three by three grid: at u = 1 the columns span 1 to 6, 5 to 11 and 10 to 15, and
            // the rows 3 to 7, 6 to 10 and 9 to 13, which fills the outer frame exactly.
            const double xs[] = {1, 5, 1 + 9 * u}, ws[] = {5 * u, 6 * u, 5 * u};
            const double ys[] = {3, 3 + 3 * u, 3 + 6 * u};
            for (double y : ys)
                for (int i = 0; i < 3; ++i) frames.push_back(R(xs[i], y, ws[i], 4 * u));
            break;
        }
        case 8:
            // Two panels stacked on the left and two along the top; the lower right area stays
            // open, bounded by the outer frame.
            frames.push_back(R(1, 3, 6 * u, 5 * u));
            frames.push_back(R(1, 7, 6 * u, 6 * u));
            frames.push_back(R(1 + 5 * u, 3, 5 * u, 5 * u));
            frames.push_back(R(1 + 9 * u, 3, 5 * u, 5 * u));
            break;
        default:
            break;
    }
    for (const Rect& f : frames) strokeFrame(*ctx, f, lw);
    // Pictograms 4 and 5 share the same frames, so the digit is what tells them apart.
    if (which == 4 || which == 5)
        drawText(which == 4 ? "1" : "2", frames.back(), platform::Font::systemFont(7), *fore);
}

void ZEUIUserDrawIcon::drawFontZoom(bool zoomIn, double lineWidth, const Rect& rect, double iconSize,
                                    OptColor back, OptColor fore) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    getBackAndForeColor(back, fore);
    if (back) {
        ctx->setFillColor(*back);
        ctx->fillRect(bounds());
    }
    if (!fore) return;
    ctx->setStrokeColor(*fore);
    // One sixteenth of the icon size, not truncated, so this glyph scales smoothly: 16 gives 1 and
    // 24 gives 1.5.
    const double s = iconSize * 0.0625, x = rect.x(), y = rect.y();
    strokeFrame(*ctx, Rect(x + s, y + 2 * s, 13 * s, 12 * s), lineWidth);
    // These five lines form a serifed letter T: two short serifs, the stem between them, the top
    // bar and the foot.
    line(*ctx, x + 3 * s, y + 4 * s, x + 3 * s, y + 6 * s, lineWidth);
    line(*ctx, x + 6 * s, y + 4 * s, x + 6 * s, y + 12 * s, lineWidth);
    line(*ctx, x + 9 * s, y + 4 * s, x + 9 * s, y + 6 * s, lineWidth);
    line(*ctx, x + 3 * s, y + 4 * s, x + 9 * s, y + 4 * s, lineWidth);
    line(*ctx, x + 4 * s, y + 12 * s, x + 8 * s, y + 12 * s, lineWidth);
    if (zoomIn) {
        // The two strokes cross at (11, 7) in grid units, forming a plus to the right of the stem;
        // zooming out draws a single stroke as a minus.
        line(*ctx, x + 9 * s, y + 7 * s, x + 13 * s, y + 7 * s, lineWidth);
        line(*ctx, x + 11 * s, y + 5 * s, x + 11 * s, y + 9 * s, lineWidth);
    } else {
        line(*ctx, x + 9 * s, y + 7 * s, x + 12 * s, y + 7 * s, lineWidth);
    }
}

void ZEUIUserDrawIcon::drawArcAdd(const Rect& rect, OptColor back, OptColor fore, OptColor border) {
    (void)border;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    getBackAndForeColor(back, fore);
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    if (back) {
        ctx->setFillColor(*back);
        ctx->fillRect(rect);
    }
    ctx->setShouldAntialias(true);
    if (!fore) return;
    platform::BezierPath circle;
    // The width also sets the vertical centre, so rect has to be square. At 16 the centre is (8,
    // 8) and the radius 7, which leaves room for the line inside the square.
    circle.arc({x + w / 2, y + w / 2}, w / 2 - 1, 0, 360);
    circle.setLineWidth(1);
    ctx->setStrokeColor(*fore);
    circle.stroke(*ctx);
    ctx->setFillColor(*fore);
    // At 16 the bars are 8 x 2 at (4, 7) and 2 x 8 at (7, 4), crossing in the circle's centre.
    ctx->fillRect(Rect(x + 4, y + (h - 2) / 2, w - 8, 2));
    ctx->fillRect(Rect(x + (w - 2) / 2, y + 4, 2, w - 8));
}

void ZEUIUserDrawIcon::drawAddTabItem(double lineWidth, const Rect& rect, double iconSize, OptColor back,
                                      OptColor fore) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    getBackAndForeColor(back, fore);
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const double u = std::trunc(iconSize / 16);
    if (back) {
        ctx->setFillColor(*back);
        ctx->fillRect(rect);
    }
    if (!fore) return;
    ctx->setStrokeColor(*fore);
    ctx->setFillColor(*fore);
    strokeFrame(*ctx, rect, lineWidth);
    // Truncation puts x on a whole coordinate. In a 16 square at the origin the bar is 10 x 4 at
    // (3, 6) and the upright 4 x 10 at (6, 3); at that size u is 1, so the filled bar matches the
    // outlined one.
    const Rect bar(std::trunc(x + (w - 10) / 2), y + std::trunc((h - 4) / 2), 10, 4);
    strokeFrame(*ctx, bar, 1);
    ctx->fillRect(Rect(std::trunc(x + (w - 10 * u) / 2), y + std::trunc((h - 4 * u) / 2), 10 * u, 4 * u));
    const Rect upright(std::trunc(x + (w - 4) / 2), y + std::trunc((h - 10) / 2), 4, 10);
    strokeFrame(*ctx, upright, 1);
    ctx->fillRect(upright);
}

void ZEUIUserDrawIcon::drawText(const std::string& text, const Rect& box, const platform::Font& font,
                                const Color& color) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx || text.empty()) return;
    platform::TextAttributes attributes;
    attributes.font = font;
    attributes.foreground = color;
    attributes.paragraph.alignment = platform::TextAlignment::kCenter;
    platform::AttributedString s(text, attributes);
    const double th = s.size().height;
    // With a box from y 3 to 13 and a text 9 high, drawing starts at 5 and the text ends at 14.
    s.drawInRect(*ctx, Rect(box.x(), box.y() + box.height() - th + 1, box.width(), box.height()));
}

Size ZEUIUserDrawIcon::getTextArea(const std::optional<std::string>& text,
                                   const std::optional<platform::Font>& font) {
    // A missing text has no size; an empty one is still measured, with the default font if none is
    // given.
    if (!text) return {0, 0};
    platform::TextAttributes attributes;
    if (font) attributes.font = *font;
    return platform::AttributedString(*text, attributes).size();
}

}  // namespace controls
