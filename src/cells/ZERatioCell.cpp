/*
 * Lays out and paints a bar of three coloured segments, with counts in the room left beside it.
 * Each draw calls calcItemBox, which sizes the bar and segments from the current properties and
 * hands over to drawDiffText for the text boxes, so a changed property shows at the next draw. The
 * painting then only reads those stored rectangles. drawDiffText relies on the item box and the
 * bar being set first.
 */
#include "cells/ZERatioCell.h"

#include <cmath>

#include "cells/CellSupport.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace cells {

using platform::Rect;

HX_CLASS(ZERatioCell) {
    c.declare({
        property("buyColor", &ZERatioCell::buyColor),
        property("equalColor", &ZERatioCell::equalColor),
        property("saleColor", &ZERatioCell::saleColor),
        property("borderColor", &ZERatioCell::borderColor),
        property("foreTextColor", &ZERatioCell::foreTextColor),
        property("frontTextColor", &ZERatioCell::frontTextColor),
        property("middleTextColor", &ZERatioCell::middleTextColor),
        property("behindTextColor", &ZERatioCell::behindTextColor),
        property("isDrawborder", &ZERatioCell::isDrawborder),
        property("dBorderWidth", &ZERatioCell::dBorderWidth),
        property("nBorderLength", &ZERatioCell::nBorderLength),
        property("dFigureRatio", &ZERatioCell::dFigureRatio),
        property("nBuyAmount", &ZERatioCell::nBuyAmount),
        property("nEqualAmount", &ZERatioCell::nEqualAmount),
        property("nSellAmount", &ZERatioCell::nSellAmount),
        property("nDealMaxAmount", &ZERatioCell::nDealMaxAmount),
        property("nFrontNum", &ZERatioCell::nFrontNum),
        property("nMiddleNum", &ZERatioCell::nMiddleNum),
        property("nBehindNum", &ZERatioCell::nBehindNum),
        property("strBetween", &ZERatioCell::strBetween),
        method("drawDiffText", &ZERatioCell::drawDiffText),
    });
}

ZERatioCell::ZERatioCell() {
    setTagName("ratiocell");
    paddingleft = 0;
    paddingright = 0;
    paddingtop = 7;
    paddingbottom = 7;
    horalign = 2;
    veralign = 1;
}

// With an item box 200 wide and dFigureRatio 0.6 the bar is 120 wide. Amounts 30, 10 and 20
// against a maximum of 100 then give segments of 36, 12 and 24, and the last 48 stay unfilled.
void ZERatioCell::calcItemBox() {
    ZETextCell::calcItemBox();
    textArea_ = Rect();  // counts from an earlier ratio never show at ratio 1
    bar_ = itemBox_;
    bar_.size.width = itemBox_.width() * dFigureRatio;
    if (std::fabs(dFigureRatio - 1) > 1e-6) drawDiffText();
    // A zero maximum would divide by zero below.
    if (nDealMaxAmount > 0 && std::fabs(dFigureRatio) > 1e-6) {
        double x = bar_.x();
        const int64_t amounts[3] = {nBuyAmount, nEqualAmount, nSellAmount};
        for (int i = 0; i < 3; ++i) {
            const double w =
                static_cast<double>(amounts[i]) * bar_.width() / static_cast<double>(nDealMaxAmount);
            segments_[i] = Rect(x, bar_.y(), w, bar_.height());
            x += w;
        }
    }
}

void ZERatioCell::drawDiffText() {
    textArea_ =
        Rect(itemBox_.x() + bar_.width(), itemBox_.y(), itemBox_.width() - bar_.width(), itemBox_.height());
    const std::string texts[5] = {std::to_string(nFrontNum), strBetween, std::to_string(nMiddleNum),
                                  strBetween, std::to_string(nBehindNum)};
    platform::Size sizes[5];
    for (int i = 0; i < 5; ++i) sizes[i] = getTextArea(texts[i], textfont());
    // A count of -1 takes no room, and the divider before it goes with it, so 5, -1, 7 reads
    // "5/7".
    if (nFrontNum == -1) sizes[0].width = 0;
    if (nMiddleNum == -1) sizes[1].width = sizes[2].width = 0;
    if (nBehindNum == -1) sizes[3].width = sizes[4].width = 0;
    if (horalign == 0) {
        double x = textArea_.x();
        for (int i = 0; i < 5; ++i) {
            textBoxes_[i] = Rect(x, textArea_.y(), sizes[i].width, sizes[i].height);
            x += sizes[i].width;
        }
    } else {
        // Packs from the right edge backwards, so the counts end flush with the item box. With
        // that edge at 200, widths 20, 5, 20, 5, 20 start at 130, 150, 155, 175 and 180.
        double right = textArea_.x() + textArea_.width();
        for (int i = 4; i >= 0; --i) {
            right -= sizes[i].width;
            textBoxes_[i] = Rect(right, textArea_.y(), sizes[i].width, sizes[i].height);
        }
    }
}

void ZERatioCell::draw() {
    drawbg();
    calcItemBox();
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    if (isDrawborder) {
        platform::BezierPath frame = platform::BezierPath::rect(bar_);
        frame.setLineWidth(dBorderWidth);
        const double dash = static_cast<double>(nBorderLength);
        // Equal entries make dashes and gaps the same length.
        frame.setLineDash({dash, dash, dash}, 0);
        ctx->setStrokeColor(borderColor);
        ctx->strokePath(frame);
    }
    const platform::Color colors[3] = {buyColor, equalColor, saleColor};
    for (int i = 0; i < 3; ++i) {
        if (segments_[i].isEmpty()) continue;
        ctx->setFillColor(colors[i]);
        ctx->fillRect(segments_[i]);
    }
    // At full ratio the text boxes may still hold an earlier layout; the empty area keeps them
    // from being drawn.
    if (textArea_.isEmpty()) return;
    const int64_t nums[3] = {nFrontNum, nMiddleNum, nBehindNum};
    const platform::Color numColors[3] = {frontTextColor, middleTextColor, behindTextColor};
    for (int i = 0; i < 5; ++i) {
        if (textBoxes_[i].width() <= 0) continue;  // a count that takes no room draws nothing
        // Odd boxes are dividers; even boxes 0, 2 and 4 map to counts 0, 1 and 2.
        const bool divider = i % 2 == 1;
        drawText(divider ? strBetween : std::to_string(nums[i / 2]), textBoxes_[i],
                 colorToInt(divider ? foreTextColor : numColors[i / 2]));
    }
}

}  // namespace cells
