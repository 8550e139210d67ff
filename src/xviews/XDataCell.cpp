/*
 * Draws one table cell into the current graphics context and edits its border and alignment
 * settings by mouse. Both drawWithFrame variants paint background and borders first, then choose a
 * text colour from the data flags and change counters, and hand over to drawCell for the title;
 * one uses fixed colours, the other a colour record. The bits in masks steer nearly all of this:
 * background, borders, alignment and font choice. drawMasksInRect and hittestMasks are a pair that
 * shows and changes those bits, and must keep the same geometry.
 */
#include "xviews/XDataCell.h"

#include <algorithm>

#include "cells/CellSupport.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/object/ClassBuilder.h"

namespace xviews {

using platform::Color;
using platform::Rect;

HX_CLASS(XDataCell) {
    c.declare({
        property("masks", &XDataCell::masks),
        property("gridColor", &XDataCell::gridColor),
        property("background", &XDataCell::background),
        property("foreground", &XDataCell::foreground),
        property("dataType", &XDataCell::dataType),
        property("dataFlags", &XDataCell::dataFlags),
        property("dataFlag", &XDataCell::dataFlag),
        property("fontName", &XDataCell::fontName),
        property("fontSize", &XDataCell::fontSize),
        property("changedCount", &XDataCell::changedCount),
        property("title", &XDataCell::title),
    });
}

namespace {
// The desktop's named colours the cell uses.
constexpr Color kSystemYellow = Color::fromRGB255(255, 204, 0);
constexpr Color kSystemGreen = Color::fromRGB255(52, 199, 89);
constexpr Color kSystemRed = Color::fromRGB255(255, 59, 48);
constexpr Color kSystemBlue = Color::fromRGB255(0, 122, 255);
constexpr Color kLightGray = Color(2.0 / 3, 2.0 / 3, 2.0 / 3);

const char kSeparatorTitle[] = "--------";
const char kEmptyTitle[] = "------------";

// The border lines whose bits are set, in the order top, bottom, left, right.
platform::BezierPath borderPath(int64_t masks, const Rect& f) {
    // Each side is a separate segment, so an unset side leaves a real gap. Top is the smaller y,
    // which fits a coordinate system growing downwards. The lines lie on the frame's edge itself,
    // so half of a stroke's width falls outside the frame.
    platform::BezierPath path;
    const double x = f.x(), y = f.y(), w = f.width(), h = f.height();
    auto line = [&](double x0, double y0, double x1, double y1) {
        path.moveTo({x0, y0});
        path.lineTo({x1, y1});
    };
    if (masks & XDataCell::kBorderTop) line(x, y, x + w, y);
    if (masks & XDataCell::kBorderBottom) line(x, y + h, x + w, y + h);
    if (masks & XDataCell::kBorderLeft) line(x, y, x, y + h);
    if (masks & XDataCell::kBorderRight) line(x + w, y, x + w, y + h);
    return path;
}

constexpr int64_t kAnyBorder =
    XDataCell::kBorderTop | XDataCell::kBorderBottom | XDataCell::kBorderLeft | XDataCell::kBorderRight;
}  // namespace

Color colorFromInteger(int64_t value) {
    // Only the low 32 bits count, so a sign-extended value gives the same colour as its unsigned
    // form: -1 reads as 0xFFFFFFFF.
    return cells::colorFromInt(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
}

void XDataCell::drawBackgroundAndBorders(const Rect& frame) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    // The fill comes before the border stroke, as it would otherwise cover the inner half of the
    // lines.
    if (masks & kDrawBackground) {
        ctx->setFillColor(colorFromInteger(background));
        ctx->fillRect(frame);
    }
    if (masks & kAnyBorder) {
        platform::BezierPath path = borderPath(masks, frame);
        path.setLineWidth(1);
        ctx->setStrokeColor(colorFromInteger(gridColor));
        path.stroke(*ctx);
    }
}

// Later colour rules override earlier ones: the default, then yellow for a positive changedCount
// or else the flag colours, with data type 82 beating the flags. White for a highlighted cell
// beats those, and an explicit foreground beats even the highlight.
void XDataCell::drawWithFrame(const Rect& frame) {
    drawBackgroundAndBorders(frame);
    // Zero means unset and is replaced for good by opaque black.
    if (defaultForeground_ == 0) defaultForeground_ = 0xFF000000;
    Color color = colorFromInteger(defaultForeground_);
    if (changedCount > 0) {
        color = kSystemYellow;
    } else {
        if ((dataFlags & 3) == 3)
            color = kSystemGreen;
        else if ((dataFlags & 3) == 1)
            color = kSystemRed;
        if (dataType == 82) color = kSystemBlue;
    }
    if (highlighted) color = Color::whiteColor();
    if (masks & kDrawForeground) color = colorFromInteger(foreground);
    if (changeCount_ && *changeCount_ > 0) {
        // Drawing changes the cell here: the bit is set even when the outline itself is switched
        // off.
        masks |= kChangedSeen;
        if (!(masks & kNoChangeOutline)) {
            if (auto* ctx = platform::GraphicsContext::current()) {
                const int8_t n = *changeCount_;
                // The red outline is solid at a count of 3 and weaker at 2; every other positive
                // count, including those above 3, gets the faintest one.
                ctx->setStrokeColor(Color(1, 0, 0, n == 3 ? 1.0 : n == 2 ? 7.0 / 15 : 2.0 / 15));
                ctx->setLineWidth(1);
                ctx->strokeRect(frame);
            }
        }
    }
    drawCell(frame, color);
}

// Takes its colours from the record and ignores changedCount, highlighted and the foreground bit.
// Without a record only background and borders appear. The low two bits of dataFlags choose the
// text colour, the next two the glyph.
void XDataCell::drawWithFrame(const Rect& frame, const ZEUIColor_SDB* record) {
    sdbColor_ = record;
    drawBackgroundAndBorders(frame);
    if (!record) return;
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const int flagsLow = dataFlags & 3, flagsHigh = dataFlags & 12;
    if (flagsHigh == 12) {
        // A square 4 points smaller than the row, centred across: a row 20 high gets a 16-point
        // box starting 2 points down. It replaces the title altogether.
        const double side = frame.height() - 4;
        cells::DrawMinusBoxGlyph(static_cast<uint64_t>(record->noAccessColor),
                                 frame.x() + frame.width() / 2 - side / 2, frame.y() + 2, side, side);
        return;
    }
    // With both low bits set the cell stays blank apart from its background and borders.
    if (flagsLow == 3) return;
    Color color = colorFromInteger(flagsLow == 2   ? record->downForeground
                                   : flagsLow == 1 ? record->upForeground
                                                   : record->numberForeground);
    if (dataType == 82) color = colorFromInteger(record->textForeground);
    if (changeCount_ && *changeCount_ > 0) {
        const int8_t n = *changeCount_;
        const int64_t alpha = n <= 2 ? 0x22 : n <= 5 ? 0x77 : 0xFF;
        // Keeps the record's red, green and blue but replaces its alpha by the strength for the
        // count: 0x22 up to 2, 0x77 up to 5, opaque beyond.
        const Color changed = colorFromInteger((record->textChangedColor & 0x00FFFFFF) | (alpha << 24));
        switch (record->changeColorMode) {
            case 3:
                ctx->setStrokeColor(changed);
                ctx->setLineWidth(1);
                ctx->strokeRect(frame);
                break;
            // The fill has to happen before drawCell, or it would cover the title.
            case 2:
                ctx->setFillColor(changed);
                ctx->fillRect(frame);
                break;
            case 1:
                color = changed;
                break;
            default:
                break;
        }
    }
    Rect text = frame;
    if (dataFlag & 0x8) {
        const double h = frame.height();
        // Reserves a strip at the right for the arrow, even when no arrow is drawn. With a height
        // of 20 the text loses 12 points, and the glyph is 8 wide and 11 high, 1 point after the
        // text area.
        text.size.width -= 2 + h / 2;
        const Rect glyph(frame.x() + text.width() + 1, frame.y() + 3, h / 2 - 2, h - 9);
        if (flagsHigh == 8)
            cells::DrawDownArrowGlyph(static_cast<uint64_t>(record->downForeground), glyph.x(), glyph.y(),
                                      glyph.width(), glyph.height());
        else if (flagsHigh == 4)
            cells::DrawUpArrowGlyph(static_cast<uint64_t>(record->upForeground), glyph.x(), glyph.y(),
                                    glyph.width(), glyph.height());
    }
    drawCell(text, color);
}

// Redraws just the title in white; neither the background nor the highlighted field is touched.
void XDataCell::highlight(const Rect& frame) { drawCell(frame, Color::whiteColor()); }

// The default font needs both a stored font and its mask bit. A named font is used only from size
// 4 up; anything else falls back to the fixed font.
platform::Font XDataCell::cellFont() const {
    if (defaultFont_ && (masks & kDefaultFont)) return *defaultFont_;
    if (fontName && fontSize > 3) return platform::Font::fontWithName(*fontName, static_cast<double>(fontSize));
    return platform::Font::fontWithName("Helvetica Neue", 14);
}

platform::Font XDataCell::calcAutosizeFont(const std::string& text, const platform::Font& font, const Rect& rect) {
    platform::TextAttributes attrs;
    attrs.font = font;
    const platform::Size size = platform::AttributedString(text, attrs).size();
    if (size.width <= 0 || size.height <= 0) return font;
    // The tighter direction decides, so the text fits both ways and may also grow: text of 50 by
    // 10 in a 100 by 15 area gives 1.5, turning 14 points into 21. An area without width or height
    // gives no positive factor and leaves the font as it is.
    const double factor = std::min(rect.width() / size.width, rect.height() / size.height);
    return factor > 0 ? font.withSize(font.pointSize() * factor) : font;
}

void XDataCell::drawCell(const Rect& frame, const Color& color) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    if (title == kSeparatorTitle) {
        ctx->setFillColor(kLightGray);
        // The width is fixed at 4096 rather than the frame's, so the bar runs on past this cell
        // unless the context clips it.
        ctx->fillRect(Rect(frame.x(), frame.y(), 4096, frame.height()));
        return;
    }
    const Rect text(frame.x() + 2, frame.y(), frame.width() - 4, frame.height());
    const std::string& shown = title.empty() ? std::string(kEmptyTitle) : title;
    platform::TextAttributes attrs;
    attrs.font = cellFont();
    if (masks & kAutoSizeFont) attrs.font = calcAutosizeFont(shown, attrs.font, text);
    const int64_t alignment = masks & kAlignmentMask;
    attrs.paragraph.alignment = alignment == 0             ? platform::TextAlignment::kLeft
                                : alignment == kAlignCenter ? platform::TextAlignment::kCenter
                                                            : platform::TextAlignment::kRight;
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kClipping;
    attrs.foreground = color;
    platform::AttributedString(shown, attrs).drawInRect(*ctx, text);
}

// Copies from the other cell into this one, and only the look: title, data type, flags and
// counters stay. The masks are taken over whole, including the bit that drawing sets.
void XDataCell::setCellPropertyTo(const XDataCell& other) {
    masks = other.masks;
    gridColor = other.gridColor;
    foreground = other.foreground;
    background = other.background;
    fontName = other.fontName;
    fontSize = other.fontSize;
}

void XDataCell::drawMasksInRect(const Rect& rect, const Rect& alignment,
                                const std::shared_ptr<platform::Image>& image) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    ctx->setLineWidth(1);
    ctx->setStrokeColor(Color::blackColor());
    ctx->strokeRect(rect);
    // Active borders are stroked in red over the black outline, so an inactive side stays black.
    platform::BezierPath path = borderPath(masks, rect);
    path.setLineWidth(1);
    ctx->setStrokeColor(Color::redColor());
    path.stroke(*ctx);
    if (image) image->drawInRect(*ctx, alignment);
    const int64_t bits = masks & kAlignmentMask;
    // The alignment strip holds three boxes of 30 points: left at 0, centre at 30, right at 60.
    // The red marker is drawn after the image so that it stays visible.
    const double offset = bits == kAlignRight ? 60 : bits == kAlignCenter ? 30 : 0;
    ctx->setStrokeColor(Color::redColor());
    ctx->strokeRect(Rect(alignment.x() + offset, alignment.y(), 30, alignment.height()));
}

// Expects the same two rectangles that drawMasksInRect was given. A border reacts within 3 points
// on either side of its line and is toggled, while an alignment box sets its value. True means a
// target was hit.
bool XDataCell::hittestMasks(const Rect& r, const Rect& a, const platform::Point& p) {
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const struct {
        Rect area;
        int64_t toggle;
        int64_t alignment;
    } targets[] = {
        {Rect(x, y - 3, w, 6), kBorderTop, -1},
        {Rect(x, y + h - 3, w, 6), kBorderBottom, -1},
        {Rect(x - 3, y, 6, h), kBorderLeft, -1},
        {Rect(x + w - 3, y, 6, h), kBorderRight, -1},
        {Rect(a.x(), a.y(), 30, a.height()), 0, 0},
        {Rect(a.x() + 30, a.y(), 30, a.height()), 0, kAlignCenter},
        {Rect(a.x() + 60, a.y(), 30, a.height()), 0, kAlignRight},
    };
    // The first match wins, and borders come before alignment boxes. The top left corner therefore
    // toggles the top border, and a point exactly 30 into the strip still picks left, since edges
    // count as inside.
    for (const auto& t : targets) {
        if (!platform::pointInRectInclusive(p, t.area)) continue;
        if (t.alignment < 0)
            masks ^= t.toggle;
        else
            masks = (masks & ~kAlignmentMask) | t.alignment;
        return true;
    }
    return false;
}

}  // namespace xviews
