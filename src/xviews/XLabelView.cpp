/*
 * Draws a label in layers: an optional fill, optional border lines, then the title in a box inset
 * by one unit. The bits of styleMask choose the layers, the alignment and whether the font is
 * fitted to the box. drawRect() gets font, colour and paragraph settings from titleAttributes(),
 * which calls calcAutosizeFontAttr() when fitting is on.
 */
#include "xviews/XLabelView.h"

#include <algorithm>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "xviews/XDataCell.h"
#include "xviews/XKeyValueEntries.h"

namespace xviews {

using platform::Rect;

HX_CLASS(XLabelView) {
    c.declare({
        property("useSystemColorScheme", &XLabelView::useSystemColorScheme)
            .design("UseSystemColorScheme", "使用系统颜色"),
        property("styleMask", &XLabelView::styleMask),
        property("title", &XLabelView::title).design("Text", "文字"),
        property("stringFontName", &XLabelView::stringFontName),
        property("pointFontSize", &XLabelView::pointFontSize),
    });
}

// The record starts as all zeros, alpha included, so SetXLabelColorScheme() has to run before a
// label is built if that label is to copy visible colours.
XLabelViewColor& applicationLabelColor() {
    static XLabelViewColor color{};
    return color;
}

void SetXLabelColorScheme(int64_t scheme) {
    applicationLabelColor() = scheme == 0 || scheme == 10 ? XLabelViewColor{0xFF000000, 0xFFF0F0F0, 0xFF868686}
                                                          : XLabelViewColor{0xFFF0F0F0, 0xFF000000, 0xFF666666};
}

XLabelView::XLabelView() : labelColor(applicationLabelColor()) {
    registerKeyValueEntries(*this, {{"dbName", "md", "数据库名称"},
                                    {"tbName", "quote", "数据表名称"},
                                    {"ZelkCode", "600000.SH", "代码"}});
}

platform::TextAttributes XLabelView::calcAutosizeFontAttr(const std::string& text, const Rect& rect) const {
    platform::TextAttributes attrs;
    attrs.font = platform::Font::fontWithName(stringFontName, pointFontSize);
    const platform::Size measured = platform::AttributedString(text, attrs).size();
    if (text.empty() || measured.width <= 0 || measured.height <= 0) return attrs;
    // The text is measured at pointFontSize and scaled by the tighter ratio. A text of 40 x 16 at
    // size 13 in a box of 100 x 24 gives 2.5 and 1.5, so the size becomes 19.5. A box with a
    // negative side would give a negative size, which the next line raises to 0.
    const double factor = std::min(rect.width() / measured.width, rect.height() / measured.height);
    attrs.font = platform::Font::fontWithName(stringFontName, std::max(0.0, pointFontSize * factor));
    return attrs;
}

platform::TextAttributes XLabelView::titleAttributes(const Rect& textBox) const {
    platform::TextAttributes attrs;
    if (styleMask & kAutoSizeFont)
        attrs = calcAutosizeFontAttr(title, textBox);
    else
        attrs.font = platform::Font::fontWithName(stringFontName, pointFontSize);
    // Colour and paragraph settings come after the font choice because the fitted attributes
    // replace the whole record.
    attrs.foreground = colorFromInteger(labelColor.foreground);
    // Centre is tested first and wins when both alignment bits are set.
    attrs.paragraph.alignment = (styleMask & kAlignCenter)  ? platform::TextAlignment::kCenter
                                : (styleMask & kAlignRight) ? platform::TextAlignment::kRight
                                                            : platform::TextAlignment::kLeft;
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kClipping;
    return attrs;
}

void XLabelView::drawRect(const Rect& dirtyRect) {
    XView::drawRect(dirtyRect);
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    if (styleMask & kFillBackground) {
        ctx->setFillColor(colorFromInteger(labelColor.background));
        ctx->fillRect(b);
    }
    if (styleMask & kBorders) {
        platform::BezierPath path;
        // Each edge is a separate piece of one path, so the chosen sides share a single stroke
        // call and need not touch.
        auto edge = [&](platform::Point from, platform::Point to) {
            path.moveTo(from);
            path.lineTo(to);
        };
        if (styleMask & kBorderTop) edge({b.x(), b.y()}, {b.maxX(), b.y()});
        if (styleMask & kBorderBottom) edge({b.x(), b.maxY()}, {b.maxX(), b.maxY()});
        if (styleMask & kBorderLeft) edge({b.x(), b.y()}, {b.x(), b.maxY()});
        if (styleMask & kBorderRight) edge({b.maxX(), b.y()}, {b.maxX(), b.maxY()});
        path.setLineWidth(1);
        ctx->setStrokeColor(colorFromInteger(labelColor.borderColor));
        path.stroke(*ctx);
    }
    // An empty title draws nothing, whatever size fitting would give it.
    if (title.empty()) return;
    // The inset keeps the text off the border lines, and the same box is used for fitting and for
    // drawing, so a fitted title matches the space it gets.
    const Rect box(b.x() + 1, b.y() + 1, b.width() - 2, b.height() - 2);
    platform::AttributedString(title, titleAttributes(box)).drawInRect(*ctx, box);
}

}  // namespace xviews
