/*
 * Four small cells drawn from the text cell's strText, or in one case from a separate delivery
 * value. The check and multi-column cells work in two steps: calcItemBox splits itemBox_ into the
 * parts they need, and draw only reads the result, so a new box or text needs a fresh calculation
 * before it shows properly. The multi-row cell instead parses its text again on each draw and
 * replaces the background with a framed box of its own. The delivery cell keeps no layout and
 * works out its text while drawing. The glyphs come from ZEDrawer.
 */
#include "cells/ZECheckCell.h"

#include <cmath>
#include <cstdlib>

#include "cells/CellSupport.h"
#include "cells/ZEDrawer.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEStyleConfigure.h"

namespace cells {

using platform::Color;
using platform::Rect;

// The strings are the names by which pages and hosts reach these members, so they must stay the
// same when a C++ member is renamed.
HX_CLASS(ZECheckCell) {
    c.declare({
        property("checkState", &ZECheckCell::checkState),
        property("checkBgColor", &ZECheckCell::checkBgColor),
        property("checkFrColor", &ZECheckCell::checkFrColor),
        property("uncheckBorderColor", &ZECheckCell::uncheckBorderColor),
        method("pointInCheckBox:", &ZECheckCell::pointInCheckBox),
    });
}

HX_CLASS(ZEMultiColTextCell) {
    c.declare({
        property("focusshowadd", &ZEMultiColTextCell::focusshowadd),
        property("showadd", &ZEMultiColTextCell::showadd),
        property("focusshowdel", &ZEMultiColTextCell::focusshowdel),
        property("showdel", &ZEMultiColTextCell::showdel),
        property("delclick", &ZEMultiColTextCell::delclick),
        property("addclick", &ZEMultiColTextCell::addclick),
        method("reLayout", &ZEMultiColTextCell::reLayout),
        method("getRightIconArea", &ZEMultiColTextCell::getRightIconArea),
        method("getRightHitArea", &ZEMultiColTextCell::getRightHitArea),
    });
}

HX_CLASS(ZEMultiRowTextCell) {
    c.declare({
        property(
            "fontclrArr",
            [](ZEMultiRowTextCell& o) {
                platform::Value::Array list;
                for (const Color& color : o.fontclrArr) list.emplace_back(color);
                return list;
            },
            [](ZEMultiRowTextCell& o, const platform::Value::Array& list) {
                // The new list replaces the old one. Entries that are not colours are dropped and
                // later ones move up, so red, 5, blue gives the second line blue.
                o.fontclrArr.clear();
                for (const platform::Value& v : list)
                    if (v.type() == platform::Value::Type::Color) o.fontclrArr.push_back(v.color());
            }),
        property("leftStartPosition", &ZEMultiRowTextCell::leftStartPosition),
        method("initdata", &ZEMultiRowTextCell::initdata),
    });
}

HX_CLASS(ZEDeliveryNameCell) {
    c.declare({
        property("delivery", &ZEDeliveryNameCell::delivery),
    });
}

namespace {

constexpr double kCheckIcon = 12;

// The leading decimal integer of a text (no number gives 0).
int64_t leadingInteger(const std::string& text) {
    // Parsing stops at the first character that is no digit, so "30%" gives 30.
    return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

// ---- check cell

ZECheckCell::ZECheckCell() {
    setTagName("checkcell");
    // Properties can replace these defaults. A colour set to none makes ZEDrawer leave out that
    // part of the box.
    checkBgColor = Color::fromRGB255(65, 155, 255);
    checkFrColor = Color::whiteColor();
    uncheckBorderColor = Color::fromRGB255(178, 178, 178);
}

void ZECheckCell::clearData() {
    ZETextCell::clearData();
    // A cleared cell shows the empty box, whereas a new cell starts at 0 and shows none.
    checkState = 1;
}

void ZECheckCell::calcItemBox() {
    ZETextCell::calcItemBox();
    const Rect& inner = itemBox_;
    // The box sits at the left edge, centred in height: an inner height of 30 puts it 9 below the
    // top.
    iconBox_ = Rect(inner.x(), inner.y() + (inner.height() - kCheckIcon) / 2, kCheckIcon, kCheckIcon);
    // The text moves right by the box and one more left padding, whatever checkState is, so it
    // does not jump when the box appears or goes.
    const double shift = kCheckIcon + paddingleft;
    textBox_ = Rect(inner.x() + shift, inner.y(), inner.width() - shift, inner.height());
    const double textHeight =
        multiline ? static_cast<double>(estimateTextHeight())
                  : static_cast<double>(widgets::ZEStyleConfigure::instance().getFontHeight(textfont()));
    // The height left over decides the vertical shift. With an inner height of 30 and a text
    // height of 17, free is 13 and centred text moves down 6. The clamp at 0 keeps centred text
    // that is taller than the box starting at its top.
    const double free = inner.height() - textHeight;
    if (veralign == 1)
        textBox_.origin.y += std::max(0.0, std::trunc(free / 2));
    else if (veralign == 2)
        textBox_.origin.y += free;
    textBox_.size.height = textHeight;
}

void ZECheckCell::draw() {
    drawbg();
    // Other states, such as the initial 0, draw the text alone.
    if (checkState == 1)
        ZEDrawer::drawUncheckIcon(iconBox_, checkFrColor, uncheckBorderColor);
    else if (checkState == 2)
        ZEDrawer::drawCheckIcon(iconBox_, checkBgColor, checkFrColor, uncheckBorderColor);
    if (!strText.empty()) drawText(strText, textBox_, forecolor);
}

// ---- multi-column cell

ZEMultiColTextCell::ZEMultiColTextCell() {
    setTagName("multicolcell");
}

// Reads strText as "text:weight;text:weight" and shares the box width out by weight: "A:1;B:3" in
// a width of 200 gives 50 and 150. An item without a weight is dropped. The two lists are filled
// together, so one index serves both.
void ZEMultiColTextCell::reLayout() {
    texts_.clear();
    widths_.clear();
    std::vector<int64_t> weights;
    int64_t sum = 0;
    for (const std::string& item : separatedByString(strText, ";", true, true)) {
        std::vector<std::string> parts = separatedByString(item, ":", true, true);
        if (parts.size() < 2) continue;
        texts_.push_back(parts[0]);
        widths_.push_back(parts[1]);
        weights.push_back(leadingInteger(parts[1]));
        sum += weights.back();
    }
    // With no box width yet, widths_ likewise keeps the numbers as written in the text.
    const int64_t W = static_cast<int64_t>(itemBox_.width());
    // All weights 0 cannot be scaled: the weights stay as widths.
    if (W <= 0 || weights.empty() || sum == 0) return;
    for (size_t i = 0; i < weights.size(); ++i) {
        // Rounding down keeps the sum within the box for positive weights: three equal ones in 100
        // get 33 each and leave 1 free at the right.
        const double width =
            std::trunc(static_cast<double>(W) * static_cast<double>(weights[i]) / static_cast<double>(sum));
        widths_[i] = std::to_string(static_cast<int64_t>(width));
    }
}

void ZEMultiColTextCell::calcItemBox() {
    ZETextCell::calcItemBox();
    // Must follow the base call, since the widths are scaled to itemBox_.
    reLayout();
}

Rect ZEMultiColTextCell::getRightIconArea() const {
    // A square of 12 that ends 2 short of the right edge. It is taken from bbox_, not itemBox_, so
    // padding does not move it, and getRightHitArea returns the same square.
    return Rect(bbox_.x() + bbox_.width() - 14, bbox_.y() + (bbox_.height() - 12) / 2, 12, 12);
}

void ZEMultiColTextCell::draw() {
    drawbg();
    double offset = 0;
    for (size_t i = 0; i < texts_.size(); ++i) {
        const double width = std::strtod(widths_[i].c_str(), nullptr);
        Rect r(itemBox_.x() + offset, itemBox_.y(), width, itemBox_.height());
        // The second column is set smaller and slightly raised: at font size 20 it uses 17 and
        // moves up 2.
        if (i == 1) {
            r.origin.y -= 0.1 * fontsize();
            drawText(texts_[i], r, platform::Font("Tahoma", 0.85 * fontsize()), forecolor);
        } else {
            drawText(texts_[i], r, textfont(), forecolor);
        }
        // Columns start at whole offsets. This matters for unscaled widths, where "10.5" puts the
        // next column at 10.
        offset = std::trunc(offset + width);
    }
    // Both buttons share this square, so with both flags set the delete glyph covers the add
    // glyph.
    const Rect button = getRightIconArea();
    if (showadd) ZEDrawer::drawAdd(button, Color::fromRGB255(220, 0, 0), Color::whiteColor());
    if (showdel) ZEDrawer::drawDel(button, Color::whiteColor(), Color::redColor());
}

// ---- multi-row cell

ZEMultiRowTextCell::ZEMultiRowTextCell() {
    setTagName("multirowcell");
}

// Splits "Title:18;Note" into two lines, the first of size 18 and the second without one, for
// which draw takes 20.
void ZEMultiRowTextCell::initdata() {
    lines_.clear();
    sizes_.clear();
    for (const std::string& line : separatedByString(strText, ";", true, true)) {
        std::vector<std::string> parts = separatedByString(line, ":", true, true);
        if (parts.empty()) continue;
        lines_.push_back(parts[0]);
        sizes_.push_back(parts.size() > 1 ? std::optional<double>(std::strtod(parts[1].c_str(), nullptr))
                                          : std::nullopt);
    }
}

void ZEMultiRowTextCell::drawbg() {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    const Rect frame(bbox_.x() + 3, bbox_.y() + 3, bbox_.width() - 6, bbox_.height() - 6);
    // Set even without a context, because draw places its lines from it.
    leftStartPosition = frame.x();
    if (ctx) {
        // A backcolor whose top byte is 0, such as the default, leaves the background unpainted.
        if (bfillbgcolor && ((backcolor >> 24) & 0xff) != 0) {
            ctx->setFillColor(colorFromInt(backcolor));
            ctx->fillRect(bbox_);
        }
        platform::BezierPath path = platform::BezierPath::rect(frame);
        path.setLineWidth(static_cast<double>(borderwidth));
        ctx->setStrokeColor(colorFromInt(bordercolor));
        ctx->strokePath(path);
    }
    // Has to happen before draw goes on to read itemBox_; the flag saves the work on later draws.
    if (needcalc) {
        calcItemBox();
        needcalc = false;
    }
}

void ZEMultiRowTextCell::draw() {
    drawbg();
    initdata();
    double offset = 3;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const double size = sizes_[i].value_or(20);
        // Each line box is 6 taller than its size but the step is only 4 more, so neighbours
        // overlap by 2. Sizes 18 and 20 start at 3 and 25.
        const Rect r(leftStartPosition + 5, itemBox_.y() + offset, itemBox_.width(), size + 6);
        // Lines beyond the end of fontclrArr fall back to the cell's own colour.
        const uint64_t color = i < fontclrArr.size() ? colorToInt(fontclrArr[i]) : forecolor;
        drawText(lines_[i], r, getFont(size), color);
        offset += size + 4;
    }
}

// ---- delivery-name cell

void ZEDeliveryNameCell::clearData() {
    ZETextCell::clearData();
    delivery.reset();
}

std::string ZEDeliveryNameCell::deliveryText() const {
    if (!delivery || delivery->empty() || *delivery == "0") return strText;
    const std::string locale = localeIdentifier().value_or("");
    platform::DateFormatter reader("yyyyMMdd", "en_US_POSIX", platform::TimeZone::utc());
    // A delivery that is no yyyymm month gives no date: the cell text stands in for it.
    if (delivery->size() != 6 || delivery->find_first_not_of("0123456789") != std::string::npos)
        return strText;
    // The added "12" is a day in mid-month, which makes "202403" a full date for the reader.
    // Reader and writer both use UTC, so the month cannot shift between them.
    const auto date = reader.dateFromString(*delivery + "12");
    // Six digits need not name a real month, so the reader's answer is checked too.
    if (!date) return strText;
    platform::DateFormatter writer("yyyy年MM月", locale.empty() ? "en_US_POSIX" : locale,
                                   platform::TimeZone::utc());
    return writer.stringFromDate(*date);
}

void ZEDeliveryNameCell::draw() {
    drawbg();
    const std::string text = deliveryText();
    if (!text.empty()) drawText(text, itemBox_, textfont(), forecolor);
}

}  // namespace cells
