/*
 * Lays out and draws a cell's text, with an optional rise or fall arrow beside it. A value arrives
 * through setData and becomes strText, applyStyle sets colours and font flags, and calcItemBox
 * splits the inner box into an arrow box and a text box. draw then passes the text through
 * drawText, which picks the font, to prepareBuffer, which caches the attributed string, and
 * drawBuffer, which paints it. The setters for text, font and size raise needcalc, and calcItemBox
 * recomputes textrect only while that flag is set. The estimate methods measure with the same font
 * and box, so drawBox_ has to be current when wrapped height is asked for.
 */
#include "cells/ZETextCell.h"

#include <fmt/format.h>

#include <cmath>

#include "cells/CellSupport.h"
#include "data/ZEDataValue.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/foundation/Json.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEStyleConfigure.h"
#include "widgets/ZEWStyleSheet.h"

namespace cells {

using platform::Font;
using platform::Rect;
using platform::Size;
using platform::Value;

// Text, font and font size go through their setters because a change there must raise needcalc.
// The other properties are written straight to the fields; those that affect the look of the text
// are part of the key in prepareBuffer, so the next draw picks them up.
HX_CLASS(ZETextCell) {
    c.declare({
        property(
            "strText", [](ZETextCell& o) { return o.strText; }, &ZETextCell::setStrText),
        property("superscript", &ZETextCell::superscript),
        property("subscript", &ZETextCell::subscript),
        property("ellipsis", &ZETextCell::ellipsis),
        property("underline", &ZETextCell::underline),
        property("bold", &ZETextCell::bold),
        property("italic", &ZETextCell::italic),
        property("multiline", &ZETextCell::multiline),
        property(
            "textfont", [](ZETextCell& o) { return o.textfont(); },
            [](ZETextCell& o, const Font& f) { o.setTextfont(f); }),
        property(
            "fontsize", [](ZETextCell& o) { return o.fontsize(); },
            [](ZETextCell& o, double s) { o.setFontsize(s); }),
        property("textBgColor", &ZETextCell::textBgColor),
        property("flagPos", &ZETextCell::flagPos),
        property("flagColor", &ZETextCell::flagColor),
        property("flagwidth", &ZETextCell::flagwidth),
        property("flagheight", &ZETextCell::flagheight),
        property("textrect", &ZETextCell::textrect),
        property("updateflash", &ZETextCell::updateflash),
        property("notbold", &ZETextCell::notbold),
        method("estimateTextHeight", &ZETextCell::estimateTextHeight),
    });
}

// The 14 given to the font matches the initial fontsize_, so the two agree from the start. Calling
// setTextfont rather than assigning the field also sizes the arrow.
ZETextCell::ZETextCell() {
    setTagName("textcell");
    paddingleft = 3;
    paddingright = 3;
    paddingtop = 0;
    paddingbottom = 0;
    horalign = 0;
    veralign = 1;
    setTextfont(Font("Helvetica Neue", 14));
}

// The arrow is scaled from the font and truncated at each step: 14 points gives a height of 11
// (11.9) and a width of 8 (8.8). fontsize_ is not touched, so it stays the cap for autofit 2.
void ZETextCell::setTextfont(const Font& font) {
    textfont_ = font;
    needcalc = true;
    flagheight = static_cast<uint8_t>(std::trunc(font.pointSize() * 0.85));
    flagwidth = static_cast<uint8_t>(std::trunc(flagheight * 0.8));
}

void ZETextCell::setFontsize(double size) {
    // Both sizes are compared because drawText may have replaced textfont_ with a fitted one. With
    // fontsize_ 14 and a font shrunk to 9, setting 14 again must still restore the font.
    if (size == fontsize_ && textfont_.pointSize() == size) return;
    fontsize_ = size;
    textfont_ = textfont_.withSize(size);
    needcalc = true;
}

void ZETextCell::setStrText(const std::string& text) {
    if (text == strText) return;
    strText = text;
    needcalc = true;
}

// The arrow position is reset first, so an arrow lasts only if the new value asks for it. Nil, and
// objects that are not a ZEDataValue, never reach setStrText here, while a ZEDataValue without
// text sets an empty string.
void ZETextCell::setData(const Value& value) {
    flagPos = 0;
    ZEBaseCell::setData(value);
    if (value.isNil()) return;
    if (value.isObject()) {
        const auto& o = value.object();
        if (o && o->isKindOfClass(data::ZEDataValue::staticClass())) {
            const auto& dv = static_cast<const data::ZEDataValue&>(*o);
            setStrText(dv.text.value_or(""));
            // The bit tested here belongs to the value and decides where the arrow goes. draw
            // tests the same bit in the cell's own fieldFlag before painting it.
            if (o->isKindOfClass(data::ZEFormatValue::staticClass()) &&
                (static_cast<const data::ZEFormatValue&>(*o).fieldFlag & 1))
                flagPos = 2;
        }
    } else if (value.isString()) {
        setStrText(value.string());
    } else if (value.isNumber()) {
        setStrText(value.stringValue());
    }
}

// Drops what belongs to the data, including the raised parts and the text background. Font,
// alignment and flags such as underline belong to the style and stay.
void ZETextCell::clearData() {
    ZEBaseCell::clearData();
    strText.clear();
    superscript.reset();
    subscript.reset();
    textBgColor.reset();
    flagPos = 0;
}

// Later steps win: the base style comes first, then a colour carried by the formatted value, and
// last the flags of the cell's own parsed style.
void ZETextCell::applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) {
    ZEBaseCell::applyStyle(sheet);
    if (fieldFlag & 1) {
        // Bit 4 means rising and maps to -1, bit 8 means falling and maps to 1, and bit 4 wins
        // when both are set. draw uses the same order for the arrow shape, so colour and shape
        // agree.
        const int8_t direction = (dataFlag & 4) ? -1 : (dataFlag & 8) ? 1 : 0;
        flagColor = ZECommonFunction::getColorByUpdown(direction, sheet.get(), datatag);
    }
    if (auto fv = formattedValue(); fv && fv->color && !fv->color->empty())
        forecolor = textColorOr(colorToInt(ZECommonFunction::colorFromWss(sheet.get(), datatag, *fv->color)),
                                forecolor);
    // A parsed style replaces all four settings, not just those it names. A style with b 1 and a 2
    // gives bold, right-aligned text and turns italic and underline off. The flags must be nonzero
    // numbers; a JSON true counts as off.
    if (const platform::Json* style = parsedStyle()) {
        auto flag = [&](const char* k) {
            auto it = style->find(k);
            return it != style->end() && it->is_number() && it->get<double>() != 0;
        };
        bold = flag("b") ? 1 : 0;
        italic = flag("i");
        underline = flag("u");
        Value a = getStyle("a");
        horalign = static_cast<int8_t>(a.isNumber() ? a.longLongValue() : 0);
    }
}

// The arrow takes a strip of flagwidth off one side. With an inner box at x 3, width 94, and an
// arrow 8 wide, a left arrow sits at 3 and the text gets 11 to 97; a right arrow sits at 89 and
// the text gets 3 to 89.
void ZETextCell::calcItemBox() {
    ZEBaseCell::calcItemBox();
    drawBox_ = itemBox_;
    if (flagPos == 1 || flagPos == 2) {
        const double y = itemBox_.y() + (itemBox_.height() - flagheight) / 2;
        if (flagPos == 1) {
            markBox_ = Rect(itemBox_.x(), y, flagwidth, flagheight);
            drawBox_.origin.x += flagwidth;
        } else {
            markBox_ = Rect(itemBox_.x() + itemBox_.width() - flagwidth, y, flagwidth, flagheight);
        }
        drawBox_.size.width -= flagwidth;
    }
    // drawBox_ must be final before this block, since estimateTextHeight wraps to its width. In
    // the middle position the offset is truncated: a height of 30 and text of 17 moves down 6, not
    // 6.5. Text taller than the box gets a negative offset and sticks out above it.
    if (needcalc) {
        textrect = drawBox_;
        clickArea_ = Rect();
        const double textHeight =
            multiline ? static_cast<double>(estimateTextHeight())
                      : static_cast<double>(widgets::ZEStyleConfigure::instance().getFontHeight(textfont_));
        if (veralign == 1)
            textrect.origin.y += std::trunc((textrect.height() - textHeight) / 2);
        else if (veralign == 2)
            textrect.origin.y += textrect.height() - textHeight;
        textrect.size.height = textHeight;
    }
    // Only the text itself is clickable, not the whole cell. The area starts at the left edge and
    // is shifted by half or all of the free width, to follow the alignment used in buildAttribute.
    if (hyperlink != 0 && !strText.empty()) {
        const double width = getTextArea(strText, textfont_).width;
        const double free = textrect.width() - width;
        clickArea_ = Rect(textrect.x(), textrect.y(), width, textrect.height());
        if (horalign == 1)
            clickArea_.origin.x += free / 2;
        else if (horalign == 2)
            clickArea_.origin.x += free;
    }
}

void ZETextCell::draw() {
    ZEBaseCell::draw();
    if (strText.empty() || !isDataValid() || !isPermission()) return;
    // The arrow needs both a position from setData and the field bit, and then a direction bit.
    // With neither direction bit set, its strip stays blank.
    if (flagPos != 0 && (fieldFlag & 1)) {
        if (dataFlag & 4)
            DrawUpArrowGlyph(flagColor, markBox_.x(), markBox_.y(), markBox_.width(), markBox_.height());
        else if (dataFlag & 8)
            DrawDownArrowGlyph(flagColor, markBox_.x(), markBox_.y(), markBox_.width(), markBox_.height());
    }
    drawText(strText, textrect, forecolor);
}

// buildAttribute reads the underline field directly, so it is switched off for this one drawing
// and put back. The colour is the one for no change.
void ZETextCell::drawDataInValid() {
    if (dataInvalidFlag.empty()) return;
    const bool under = underline;
    underline = false;
    auto sheet = appliedSheet();
    drawText(dataInvalidFlag, textrect, ZECommonFunction::getColorByUpdown(0, sheet.get(), datatag));
    underline = under;
}

std::optional<platform::AttributedString> ZETextCell::buildAttribute(const std::string& text, uint64_t color,
                                                                     const Font& font) const {
    if (text.empty()) return std::nullopt;
    auto tmpl = widgets::ZEStyleConfigure::instance().attributedWithFont(
        font, colorFromInt(color), textBgColor, underline, notbold ? 0 : bold, italic);
    platform::TextAttributes attrs = tmpl->attributes();
    attrs.paragraph.alignment = horalign == 2   ? platform::TextAlignment::kRight
                                : horalign == 1 ? platform::TextAlignment::kCenter
                                                : platform::TextAlignment::kLeft;
    // Ellipsis takes precedence over multiline, so a cell with both set truncates its tail instead
    // of wrapping.
    attrs.paragraph.lineBreakMode = ellipsis    ? platform::LineBreakMode::kTruncatingTail
                                    : multiline ? platform::LineBreakMode::kWordWrapping
                                                : platform::LineBreakMode::kClipping;
    std::string all = text;
    std::vector<platform::TextRun> runs;
    const double raise = font.pointSize() / 2;
    for (const auto* part : {&superscript, &subscript}) {
        if (!*part || (*part)->empty()) continue;
        platform::TextRun run;
        // Runs are counted in bytes of the joined string, so the start must be taken before the
        // part is appended. Text "12" with superscript "3" gives a run at 2 of length 1; in a 14
        // point font it is set at 7 points with a baseline offset of 7.
        run.start = all.size();
        run.length = (*part)->size();
        run.font =
            font.withSize(font.pointSize() / 2).withWeight(platform::FontWeight::kRegular).withItalic(false);
        run.underline = false;
        run.baselineOffset = raise;
        all += **part;
        runs.push_back(run);
    }
    platform::AttributedString out(std::move(all), std::move(attrs));
    for (auto& run : runs) out.addRun(run);
    return out;
}

// The key must hold everything buildAttribute reads. An input added there but not here would leave
// the old string on screen until something else changed. The initialisers follow the field order
// of BufferKey.
void ZETextCell::prepareBuffer(const std::string& text, uint64_t color, const Font& font) {
    BufferKey key{text,        color,     font,   horalign,           ellipsis,
                  multiline,   underline, italic, notbold ? 0 : bold, textBgColor,
                  superscript, subscript};
    if (buffKey_ && *buffKey_ == key) return;
    // Only the text changed, and it carries no raised or lowered parts: the attributes stand.
    auto bare = [](const std::optional<std::string>& part) { return !part || part->empty(); };
    if (buffKey_ && !buff_.empty() && !text.empty() && bare(key.sup) && bare(key.sub)) {
        // The old text is put into the new key for a moment, so that one comparison covers every
        // other field. If they all match, as when "12.3" becomes "12.4", only the characters are
        // replaced.
        std::string typed = std::move(key.text);
        key.text = buffKey_->text;
        const bool onlyText = *buffKey_ == key;
        key.text = std::move(typed);
        if (onlyText) {
            buff_.setString(key.text);
            buffKey_ = std::move(key);
            return;
        }
    }
    // An empty text builds nothing and leaves an empty buffer, which drawBuffer skips. The key is
    // stored all the same, so the empty state is cached too.
    auto built = buildAttribute(text, color, font);
    buff_ = built ? std::move(*built) : platform::AttributedString();
    buffKey_ = std::move(key);
}

void ZETextCell::drawBuffer(const Rect& box, double pointSize) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx || buff_.empty()) return;
    Rect r = box;
    if (pointSize >= 7) r.origin.y -= 1.5;
    buff_.drawInRect(*ctx, r);
}

void ZETextCell::drawText(const std::string& text, const Rect& box, uint64_t color) {
    // The fitted font replaces the cell's own, so later measuring uses it as well. fontsize_ keeps
    // the requested size, and it is that size which drawBuffer tests for the upward shift.
    if (autofit == 1 || autofit == 2) textfont_ = calcAutosizeFont();
    prepareBuffer(text, color, textfont_);
    drawBuffer(box, fontsize_);
}

void ZETextCell::drawText(const std::string& text, const Rect& box, const Font& font, uint64_t color) {
    const Size size = getTextArea(text, font);
    Rect r = box;
    if (veralign == 1)
        r.origin.y = r.y() + (r.height() - size.height) / 2;
    else if (veralign == 2)
        r.origin.y = r.y() + r.height() - size.height;
    prepareBuffer(text, color, font);
    drawBuffer(r, font.pointSize());
}

Font ZETextCell::getFont(double size) const {
    return textfont_.withSize(size);
}

// Measures the text unwrapped and with the font alone; raised parts and style flags are not
// counted.
Size ZETextCell::getTextArea(const std::string& text, const Font& font) const {
    if (text.empty()) return Size();
    platform::TextAttributes attrs;
    attrs.font = font;
    return platform::AttributedString(text, attrs).size();
}

Size ZETextCell::getFitArea() const {
    if (strText.empty()) return Size();
    const Size s = getTextArea(strText, textfont_);
    return Size{paddingleft + paddingright + 1 + s.width, s.height};
}

// Scales the font by the tighter of the two directions. Text of 100 by 17 at 14 points in a box of
// 50 by 20 gives a factor of 0.5 and a size of 7.
Font ZETextCell::calcAutosizeFont() const {
    if (strText.empty()) return textfont_;
    const Size s = getTextArea(strText, textfont_);
    if (!(s.width > 0) || !(s.height > 0)) return textfont_;
    double available = std::trunc(itemBox_.width());
    // Room for the arrow is set aside as soon as a direction bit is set, whatever flagPos says.
    if (dataFlag & 12) available -= flagwidth;
    const double factor = std::min(available / s.width, itemBox_.height() / s.height);
    double size = std::trunc(std::trunc(textfont_.pointSize()) * factor);
    // The current font may already be shrunk, so the factor can exceed 1 and the text grows back
    // when it gets shorter. At 7 points with a factor of 3 the result is 21, which autofit 2 caps
    // at a fontsize_ of 14; autofit 1 keeps 21.
    if (autofit == 2 && size >= fontsize_) size = fontsize_;
    if (!(size > 0)) size = 1;  // a box too small for any text keeps the smallest font, not the default one
    return textfont_.withSize(size);
}

int64_t ZETextCell::estimateWidth(int64_t width, int64_t) {
    int64_t w = static_cast<int64_t>(std::trunc(static_cast<double>(width) + getFitArea().width));
    w += paddingleft + paddingright;
    if (flagPos != 0) w += flagwidth;
    return w;
}

int64_t ZETextCell::estimateTextHeight() {
    double h = 0;
    if (!strText.empty()) {
        platform::TextAttributes attrs;
        attrs.font = textfont_;
        // The height limit of 1e7 is in effect no limit, so the text wraps at the width of
        // drawBox_ and reports its full height.
        h = std::trunc(
            platform::AttributedString(strText, attrs).boundingRect({drawBox_.width(), 1e7}).height());
    }
    return std::max<int64_t>(0, static_cast<int64_t>(std::trunc(h + paddingtop + paddingbottom)));
}

int64_t ZETextCell::estimateHeight(int64_t height) {
    // Refreshes drawBox_, whose width decides where the text wraps.
    calcItemBox();
    return std::max<int64_t>(height, estimateTextHeight() + paddingtop + paddingbottom);
}

// Doubled braces are literal ones in fmt, so the result reads bbox:{{x, y}, {width, height}}
// followed by the text.
std::string ZETextCell::description() const {
    return fmt::format("bbox:{{{{{}, {}}}, {{{}, {}}}}} {}", bbox_.x(), bbox_.y(), bbox_.width(),
                       bbox_.height(), strText);
}

}  // namespace cells
