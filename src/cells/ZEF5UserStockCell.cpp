/*
 * Lays out and paints a stock quote as six boxes over one text cell. calcItemBox derives boxes_
 * from the inherited item box, applyStyle settles colours and font flags, and draw sends each text
 * to its box through drawLeft or drawRight, so layout and styling come before drawing. The low two
 * bits of the price's dataFlag steer the colour and the arrow; both set together mean an invalid
 * price.
 */
#include "cells/ZEF5UserStockCell.h"

#include <algorithm>
#include <cmath>

#include "cells/CellSupport.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/foundation/Json.h"
#include "platform/object/ClassBuilder.h"

namespace cells {

using platform::Rect;

// Code and name go through accessors because the cell holds them weakly: a read yields null once
// their owner has dropped the value.
HX_CLASS(ZEF5UserStockCell) {
    c.declare({
        property(
            "chStockCode", [](ZEF5UserStockCell& s) { return s.chStockCode(); },
            [](ZEF5UserStockCell& s, const ZEF5UserStockCell::ValueRef& v) { s.setChStockCode(v); }),
        property(
            "chStockName", [](ZEF5UserStockCell& s) { return s.chStockName(); },
            [](ZEF5UserStockCell& s, const ZEF5UserStockCell::ValueRef& v) { s.setChStockName(v); }),
        property("chPrice", &ZEF5UserStockCell::chPrice),
        property("chUpDownRangePercent", &ZEF5UserStockCell::chUpDownRangePercent),
        property("chUpDownRangeNumber", &ZEF5UserStockCell::chUpDownRangeNumber),
        property("stockcolor", &ZEF5UserStockCell::stockcolor),
        property("showArrow", &ZEF5UserStockCell::showArrow),
        property("stockNameWidth", &ZEF5UserStockCell::stockNameWidth),
        property("stockCodeWidth", &ZEF5UserStockCell::stockCodeWidth),
        property("stockfontsize", &ZEF5UserStockCell::stockfontsize),
    });
}

namespace {

// A null value and a value without text both become an empty string, so callers need no check.
std::string textOf(const std::shared_ptr<data::ZEFormatValue>& v) {
    return v && v->text ? *v->text : std::string();
}

}  // namespace

ZEF5UserStockCell::ZEF5UserStockCell() {
    setTagName("f5userstockcell");
}

void ZEF5UserStockCell::clearData() {
    ZETextCell::clearData();
    code_.reset();
    name_.reset();
    chPrice.reset();
    chUpDownRangePercent.reset();
    chUpDownRangeNumber.reset();
}

void ZEF5UserStockCell::calcItemBox() {
    ZETextCell::calcItemBox();
    for (Rect& r : boxes_) r = Rect();
    // Measured only while no positive width is set; the extra 1 keeps the result positive even
    // when both texts are empty.
    if (stockNameWidth <= 0) {
        const auto width = [&](const std::string& t) {
            return t.empty() ? int64_t(0) : int64_t(std::trunc(getTextArea(t, textfont()).width));
        };
        stockNameWidth = std::max(width(textOf(chStockName())), width(textOf(chStockCode()))) + 1;
    }
    const double x = itemBox_.x(), y = itemBox_.y(), W = itemBox_.width(), H = itemBox_.height();
    // e centres a 19-high line in the half height h: a height of 50 gives h 25 and e 3, so the
    // second line starts at y + 28.
    const double h = std::trunc(H / 2), e = (h - 19) / 2;
    boxes_[kName] = Rect(x + 2, y + e, W - 60, h);
    boxes_[kCode] = Rect(x + 2, y + h + e, 60, h);
    boxes_[kPrice] = Rect(x + W - 60, y, 60, 19);
    boxes_[kArrow] = Rect(x + W, y + (h - 10) / 2, 10, 10);
    boxes_[kPercent] = Rect(x + 62, y + h + e, 60, 19);
    boxes_[kAmount] = Rect(x + W - 60, y + h + e, 60, 19);
    // At a width of 182 or less, percent would touch amount. Code then shrinks to 50 and the other
    // W - 52 is split 60 to 50: at W 162, percent spans 52 to 112 and amount 112 to 162.
    if (boxes_[kPercent].maxX() >= boxes_[kAmount].x()) {
        boxes_[kCode].size.width = 50;
        const double rest = W - 52;
        const double amount = 50 * rest / 110, percent = 60 * rest / 110;
        boxes_[kAmount].origin.x = x + W - amount;
        boxes_[kAmount].size.width = amount;
        boxes_[kPercent].origin.x = boxes_[kAmount].x() - percent;
        boxes_[kPercent].size.width = percent;
    }
}

void ZEF5UserStockCell::applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) {
    ZETextCell::applyStyle(sheet);
    if (isPriceValid()) {
        if (chPrice && (chPrice->fieldFlag & 2)) {
            // Both bits set cannot get here, since isPriceValid has ruled that out.
            const int8_t direction = (chPrice->dataFlag & 1) ? -1 : (chPrice->dataFlag & 2) ? 1 : 0;
            if (auto name = chStockName(); name && name->color && !name->color->empty())
                forecolor = ZECommonFunction::getColorByUpdown(direction, sheet.get(), datatag);
        }
    } else {
        forecolor = colorToInt(ZECommonFunction::colorFromWss(sheet.get(), datatag, "invalid_fore"));
    }
    if (auto name = ZECommonFunction::colorFromWss(sheet.get(), datatag, "name_fore")) stockcolor = *name;
    if (const platform::Json* style = parsedStyle()) {
        // An inline style overrides what the base class applied: a key that is absent, zero or not
        // a number switches its flag off.
        auto flag = [&](const char* k) {
            auto it = style->find(k);
            return it != style->end() && it->is_number() && it->get<double>() != 0;
        };
        bold = flag("b") ? 1 : 0;
        italic = flag("i");
        underline = flag("u");
        const platform::Value a = getStyle("a");
        horalign = static_cast<int8_t>(a.isNumber() ? a.longLongValue() : 0);
    }
}

// Measures the name wrapped at the item box width, so calcItemBox must have run, and doubles it
// for the two lines: a height of 15.6 with paddings of 2 and 2 gives 39.
int64_t ZEF5UserStockCell::estimateTextHeight() {
    double h = 0;
    const std::string name = textOf(chStockName());
    if (!name.empty()) {
        platform::TextAttributes attrs;
        attrs.font = textfont();
        h = platform::AttributedString(name, attrs)
                .boundingRect({std::trunc(itemBox_.width()), 1e7})
                .height();
    }
    return std::max<int64_t>(0, int64_t(std::trunc(2 * (h + paddingtop + paddingbottom))));
}

int64_t ZEF5UserStockCell::estimateHeight(int64_t height) {
    calcItemBox();
    return std::max<int64_t>(height, estimateTextHeight() + paddingtop + paddingbottom);
}

// Uses the current context unchecked; draw has already returned if there is none.
void ZEF5UserStockCell::drawLeft(const ZEF5UserStockCell::ValueRef& value, Box b, bool liftBySize) {
    const Rect& r = boxes_[b];
    if (r.isEmpty()) return;
    const double lift = liftBySize && fontsize() < 7 ? 0 : 1.5;
    if (auto text = buildAttribute(textOf(value), colorToInt(stockcolor), textfont()))
        text->drawInRect(*platform::GraphicsContext::current(), r.offsetBy(0, -lift));
}

void ZEF5UserStockCell::drawRight(const ZEF5UserStockCell::ValueRef& value, Box b) {
    const Rect& r = boxes_[b];
    if (r.isEmpty()) return;
    // An invalid price turns percent and amount into a dash too, whatever they hold.
    const std::string text = isPriceValid() ? textOf(value) : std::string("-");
    // horalign is shared cell state: 2 applies just to this build and -1 stays behind, so draw
    // paints the left texts first.
    horalign = 2;
    auto built = buildAttribute(text, forecolor, textfont());
    horalign = -1;
    const double lift = fontsize() < 7 ? 0 : 1.5;
    if (built) built->drawInRect(*platform::GraphicsContext::current(), r.offsetBy(0, -lift));
}

void ZEF5UserStockCell::draw() {
    drawbg();
    if (!platform::GraphicsContext::current()) return;
    drawLeft(chStockName(), kName, false);
    drawLeft(chStockCode(), kCode, true);
    drawRight(chPrice, kPrice);
    if (showArrow && isPriceValid() && chPrice) {
        const Rect& a = boxes_[kArrow];
        if (chPrice->dataFlag & 1)
            DrawUpArrowGlyph(forecolor, a.x(), a.y(), a.width(), a.height());
        else if (chPrice->dataFlag & 2)
            DrawDownArrowGlyph(forecolor, a.x(), a.y(), a.width(), a.height());
    }
    drawRight(chUpDownRangePercent, kPercent);
    drawRight(chUpDownRangeNumber, kAmount);
}

}  // namespace cells
