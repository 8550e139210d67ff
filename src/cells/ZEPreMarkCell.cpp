/*
 * Turns the cell text into a row of coloured, rounded labels. The text holds entries separated by
 * semicolons, each with three comma-separated parts: label, background key and foreground key.
 * rebuild parses them into marks_ with their colours already resolved, and draw measures, aligns
 * and paints the marks, recording their rectangles in boxes_. Text, data and style changes
 * therefore go through overrides that call rebuild.
 */
#include "cells/ZEPreMarkCell.h"

#include <cmath>

#include "cells/CellSupport.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace cells {

using platform::Rect;

HX_CLASS(PREMARK) {
    c.declare({
        property("clBGColor", &PREMARK::clBGColor),
        property("clFGColor", &PREMARK::clFGColor),
        property("strText", &PREMARK::strText),
        property("rect", &PREMARK::rect),
    });
}

// strText is written through its setter so that the marks are parsed again. The colours are plain
// fields: a new value shows up after the next rebuild.
HX_CLASS(ZEPreMarkCell) {
    c.declare({
        property(
            "strText", [](ZEPreMarkCell& o) { return o.strText; }, &ZEPreMarkCell::setStrText),
        property("round", &ZEPreMarkCell::round),
        property("textbgcolor", &ZEPreMarkCell::textbgcolor),
        property("textColor1", &ZEPreMarkCell::textColor1),
        property("textColor2", &ZEPreMarkCell::textColor2),
        property("textColor3", &ZEPreMarkCell::textColor3),
        property("textColor4", &ZEPreMarkCell::textColor4),
        property("textBgColor1", &ZEPreMarkCell::textBgColor1),
        property("textBgColor2", &ZEPreMarkCell::textBgColor2),
        property("textBgColor3", &ZEPreMarkCell::textBgColor3),
        property("textBgColor4", &ZEPreMarkCell::textBgColor4),
        method("getColor:forType:", &ZEPreMarkCell::getColor),
    });
}

namespace {
constexpr double kGap = 5;
constexpr double kExtension = 1;
}  // namespace

ZEPreMarkCell::ZEPreMarkCell() {
    setTagName("premarkcell");
    forecolor = 0xFFFFFFFF;
}

void ZEPreMarkCell::setStrText(const std::string& text) {
    ZETextCell::setStrText(text);
    rebuild();
}

void ZEPreMarkCell::setData(const platform::Value& value) {
    ZETextCell::setData(value);
    rebuild();
}

void ZEPreMarkCell::applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) {
    ZETextCell::applyStyle(sheet);
    // The marks hold finished colours, so they must be resolved again once the base has applied
    // the sheet.
    rebuild();
}

// Keys "1" to "4" select an entry, so "3" reads index 2; type 0 means background and 1 foreground.
// Zero stands for no colour and makes rebuild use the cell's default.
uint64_t ZEPreMarkCell::getColor(const std::string& key, int64_t type) const {
    const uint64_t bg[4] = {textBgColor1, textBgColor2, textBgColor3, textBgColor4};
    const uint64_t fg[4] = {textColor1, textColor2, textColor3, textColor4};
    if (key.size() != 1 || key[0] < '1' || key[0] > '4') return 0;
    const int i = key[0] - '1';
    if (type == 0) return bg[i];
    if (type == 1) return fg[i];
    return 0;
}

void ZEPreMarkCell::rebuild() {
    marks_.clear();
    const auto pieces = separatedByString(strText, ";", true, true);
    // Walks backwards, so the last entry is drawn leftmost: "A,1,2;B,3,4" shows B, then A. Entries
    // without exactly three parts are skipped. In "A,2,9" the 9 is no valid key, so the label
    // takes forecolor.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        const auto parts = separatedByString(*it, ",", true, true);
        if (parts.size() != 3) continue;
        auto mark = std::make_shared<PREMARK>();
        mark->strText = parts[0];
        mark->clBGColor = getColor(parts[1], 0);
        if (mark->clBGColor == 0) mark->clBGColor = textbgcolor;
        mark->clFGColor = getColor(parts[2], 1);
        if (mark->clFGColor == 0) mark->clFGColor = forecolor;
        marks_.push_back(std::move(mark));
    }
}

void ZEPreMarkCell::draw() {
    drawbg();
    boxes_.clear();
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    double total = 0;
    for (const auto& m : marks_) {
        const double w = getTextArea(m->strText, textfont()).width;
        total = std::trunc(total == 0 ? w : total + kGap + w);
    }
    // Adds the 1 wide margin on both sides of each label. Widths 20 and 30 give 20 + 5 + 30 = 55,
    // then 59. In a box 100 wide, right alignment starts at 41 and centring at 20.
    total += 2 * static_cast<double>(marks_.size()) * kExtension;
    double x = std::trunc(itemBox_.x());
    if (horalign == 1)
        x = std::trunc(x + (itemBox_.width() - total) / 2);
    else if (horalign == 2)
        x = std::trunc(x + itemBox_.width() - total);
    if (marks_.empty()) return;
    const double lift = fontsize() < 7 ? 0 : 1.5;
    for (const auto& mark : marks_) {
        const PREMARK& m = *mark;
        const platform::Size size = getTextArea(m.strText, textfont());
        const Rect box(x, itemBox_.y() + (itemBox_.height() - size.height) / 2, size.width + 2 * kExtension,
                       size.height - 1.5);
        boxes_.push_back(box);
        ctx->setFillColor(colorFromInt(m.clBGColor));
        ctx->fillPath(platform::BezierPath::roundedRect(box, round, round));
        if (auto text = buildAttribute(m.strText, m.clFGColor, textfont())) {
            text->drawInRect(
                *ctx, Rect(box.x() + kExtension, box.y() - lift, box.width() - 2 * kExtension, box.height()));
        }
        // Must advance by the same gap and margins as the total above, or aligned rows would
        // drift: after a 20 wide label the next one starts 27 further on.
        x = std::trunc(x + size.width + kGap + 2 * kExtension);
    }
}

}  // namespace cells
