/*
 * Draws a cell's text into a frame that the caller supplies, using the current graphics context.
 * The outer call adds any surround and then hands the same frame to the interior call, which
 * places the text. Both are virtual, so a subclass can replace either step alone.
 */
#include "platform/ui/Cell.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"

namespace platform {

HX_CLASS(Cell) {
    c.declare({
        property("stringValue", &Cell::stringValue, &Cell::setStringValue),
    });
}

HX_CLASS(TableHeaderCell) {}

void Cell::drawWithFrame(const Rect& frame, View& controlView) {
    drawInteriorWithFrame(frame, controlView);
}

void Cell::drawInteriorWithFrame(const Rect& frame, View&) {
    auto* ctx = GraphicsContext::current();
    if (!ctx || stringValue_.empty()) return;
    TextAttributes attrs;
    attrs.font = font;
    attrs.foreground = textColor;
    attrs.paragraph.alignment = alignment;
    attrs.paragraph.lineBreakMode = lineBreakMode;
    AttributedString s(stringValue_, attrs);
    const double h = s.size().height;
    // In a frame 20 high, text 16 high starts 2 points down; the width loses 3 points on each
    // side.
    s.drawInRect(*ctx, Rect(frame.x() + 3, frame.y() + (frame.height() - h) / 2, frame.width() - 6, h));
}

void TableHeaderCell::drawWithFrame(const Rect& frame, View& controlView) {
    if (auto* ctx = GraphicsContext::current()) {
        ctx->setFillColor(Color::fromRGB255(236, 236, 236));
        ctx->fillRect(frame);
        ctx->setFillColor(Color::fromRGB255(200, 200, 200));
        ctx->fillRect(Rect(frame.x(), frame.maxY() - 1, frame.width(), 1));
        // The separator stops 3 points short at both ends, so a header 24 high gets a line of 18.
        ctx->fillRect(Rect(frame.maxX() - 1, frame.y() + 3, 1, frame.height() - 6));
    }
    drawInteriorWithFrame(frame, controlView);
}

}  // namespace platform
