#include "cells/ZETreeNodeCell.h"

#include <cmath>

#include "cells/ZEDrawer.h"
#include "platform/foundation/Json.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEWStyleSheet.h"

namespace cells {

using platform::Color;
using platform::Rect;

HX_CLASS(ZETreeNodeCell) {
    c.declare({
        property("caption", &ZETreeNodeCell::caption, &ZETreeNodeCell::setCaption),
        property("code", &ZETreeNodeCell::code),
        property("parentCode", &ZETreeNodeCell::parentCode),
        property("level", &ZETreeNodeCell::level),
        property("childrenCount", &ZETreeNodeCell::childrenCount),
        property("path", &ZETreeNodeCell::path),
        property("fullpath", &ZETreeNodeCell::fullpath),
        property("parentRow", &ZETreeNodeCell::parentRow),
        property("expand", &ZETreeNodeCell::expand),
        property("compositionNumber", &ZETreeNodeCell::compositionNumber),
        property("checkState", &ZETreeNodeCell::checkState),
        property("shownmode", &ZETreeNodeCell::shownmode),
        property("iconWidth", &ZETreeNodeCell::iconWidth),
        property("indentStep", &ZETreeNodeCell::indentStep),
        property("expandRightPadding", &ZETreeNodeCell::expandRightPadding),
        property("checkRightPadding", &ZETreeNodeCell::checkRightPadding),
        property("textIndent", &ZETreeNodeCell::textIndent),
        property("dataIndent", &ZETreeNodeCell::dataIndent),
        property("showIcon", &ZETreeNodeCell::showIcon),
        property("iconright", &ZETreeNodeCell::iconright),
        property("iconsize", &ZETreeNodeCell::iconsize),
        property("drawEndFlag", &ZETreeNodeCell::drawEndFlag),
        property("checkBgColor", &ZETreeNodeCell::checkBgColor),
        property("checkFrColor", &ZETreeNodeCell::checkFrColor),
        property("uncheckBorderColor", &ZETreeNodeCell::uncheckBorderColor),
        property("blockColor", &ZETreeNodeCell::blockColor),
        method("drawIcon:", &ZETreeNodeCell::drawIcon),
        method("ptInExpand:", &ZETreeNodeCell::ptInExpand),
        method("ptInCheck:", &ZETreeNodeCell::ptInCheck),
        method("ptInText:", &ZETreeNodeCell::ptInText),
        method("isTreeNode", &ZETreeNodeCell::isTreeNode),
    });
}

ZETreeNodeCell::ZETreeNodeCell() : shownmode(std::make_shared<widgets::ZETreeShownType>()) {
    setTagName("treecell");
    paddingtop = 0;
    paddingbottom = 0;
    checkBgColor = Color::fromRGB255(65, 155, 255);
    checkFrColor = Color::whiteColor();
    // A gamma 2.2 grey and the sRGB grey of the same level differ by less than a byte here.
    uncheckBorderColor = Color::fromRGB255(178, 178, 178);
    blockColor = checkBgColor;
}

void ZETreeNodeCell::setCaption(const std::optional<std::string>& text) {
    caption_ = text;
    needcalc = true;
}

const std::string& ZETreeNodeCell::shownText() const {
    static const std::string kEmpty;
    if (expand == 3) return caption_ ? *caption_ : kEmpty;
    return strText;
}

void ZETreeNodeCell::clearData() {
    ZETextCell::clearData();
    code.reset();
    parentCode.reset();
    path.reset();
    fullpath.reset();
    caption_.reset();
    level = childrenCount = parentRow = compositionNumber = 0;
    expand = 0;
    textIndent = 0;
    if (checkState != 0) checkState = 1;
}

void ZETreeNodeCell::setNilValueForKey(std::string_view key) {
    if (key == "parentRow")
        parentRow = 0;
    else if (key == "childrenCount")
        childrenCount = 0;
}

void ZETreeNodeCell::applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) {
    ZETextCell::applyStyle(sheet);
    if (const platform::Json* style = parsedStyle()) {
        auto it = style->find("ind");
        if (it != style->end() && it->is_number()) textIndent = it->get<double>() * textfont().pointSize();
    }
}

void ZETreeNodeCell::calcItemBox() {
    ZETextCell::calcItemBox();
    const Rect inner = itemBox_;
    expandBox_ = checkBox_ = iconBox_ = Rect();
    const double S = iconWidth > 0 ? static_cast<double>(iconWidth) : inner.height();
    const double T = indentStep > 0 ? static_cast<double>(indentStep)
                                    : static_cast<double>(expandRightPadding) + S + paddingleft;
    expandBox_ = Rect(inner.x() + 2.0 * paddingleft, inner.y(), S, inner.height());
    if (expand == 0 || expand == 1 || (expand == 3 && dataIndent))
        expandBox_.origin.x += T * static_cast<double>(level - 1);
    if (checkState != 0) {
        const double x = expandBox_.isEmpty() ? inner.x() + 2.0 * paddingleft
                                              : expandBox_.maxX() + static_cast<double>(expandRightPadding);
        checkBox_ = Rect(x, inner.y() + (inner.height() - S) / 2, S, S);
    }
    const platform::Size size = getTextArea(shownText(), textfont());
    double x = inner.x();
    if (checkState != 0)
        x = checkBox_.x() + static_cast<double>(checkRightPadding);
    else if (!expandBox_.isEmpty())
        x = expandBox_.x() + static_cast<double>(expandRightPadding);
    x += S + paddingleft + textIndent;
    textrect = Rect(x, inner.y() + (inner.height() - size.height) / 2, size.width, inner.height());
    const double side = static_cast<double>(iconsize);
    iconBox_ = Rect(inner.maxX() - side, inner.y() + (inner.height() - side) / 2, side, side);
    clickArea_ = iconBox_;
    if (navigation()) {
        const double expandX = expandBox_.x();
        expandBox_.origin.x = iconBox_.x();
        iconBox_.origin.x = expandX + 1;
        if (level == 1) textrect.origin.x += side - S;
    }
}

void ZETreeNodeCell::drawIcon(const Rect& box) {
    if (childrenCount <= 0 || (expand != 0 && expand != 1)) return;
    const Rect square(box.x(), box.y() + (box.height() - box.width()) / 2, box.width(), box.width());
    const bool plus = shownmode && shownmode->isPlussign();
    const char* alias = expand == 0 ? (plus           ? "treenode_add"
                                       : navigation() ? "treenode_naviadd"
                                                      : "treenode_collapse")
                                    : (plus           ? "treenode_subtract"
                                       : navigation() ? "treenode_navisubtract"
                                                      : "treenode_expand");
    auto sheet = appliedSheet();
    ZEDrawer::drawIcon(square, alias, sheet.get());
}

void ZETreeNodeCell::draw() {
    drawbg();
    drawIcon(expandBox_);
    auto sheet = appliedSheet();
    static constexpr const char* kCheckIcons[] = {nullptr, "uncheck", "check", "checkblock"};
    if (checkState >= 1 && checkState <= 3)
        ZEDrawer::drawIcon(checkBox_, kCheckIcons[checkState], sheet.get());
    const std::string& text = shownText();
    if (!text.empty()) drawText(text, textrect, forecolor);
    if (!iconright || iconright->empty()) return;
    if (navigation()) {
        const double w = iconBox_.width();
        ZEDrawer::drawIcon(Rect(iconBox_.x(), itemBox_.y() + w, w, itemBox_.height() - 2 * w), *iconright,
                           sheet.get());
    } else if (showIcon && (hyperlink != 0 || icontype != 0)) {
        ZEDrawer::drawIcon(iconBox_, *iconright, sheet.get());
    }
}

int64_t ZETreeNodeCell::estimateWidth(int64_t width, int64_t) {
    calcItemBox();
    int64_t needed = static_cast<int64_t>(std::trunc(textrect.maxX() - bbox_.x() + paddingright));
    if (showIcon) needed += static_cast<int64_t>(iconsize) + paddingright;
    return std::max(needed, width);
}

int64_t ZETreeNodeCell::estimateTextHeight() {
    const std::string& text = caption_ ? *caption_ : strText;
    double h = 0;
    if (!text.empty()) {
        platform::TextAttributes attrs;
        attrs.font = textfont();
        h = std::trunc(platform::AttributedString(text, attrs).boundingRect({bbox_.width(), 1e7}).height());
        if (caption_ && h > 2 * textfont().pointSize()) paddingtop = 12;
    }
    return std::max<int64_t>(0, static_cast<int64_t>(std::trunc(h + paddingtop + paddingbottom)));
}

std::optional<std::vector<Rect>> ZETreeNodeCell::getCursorRect() {
    if (navigation() && !bbox_.isEmpty()) return std::vector<Rect>{bbox_};
    if (showIcon && !iconBox_.isEmpty()) return std::vector<Rect>{iconBox_};
    return std::nullopt;
}

}  // namespace cells
