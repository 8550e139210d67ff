// One row of a hierarchical list: the expand mark indented by level, an optional three-state check
// box, the node text and an optional icon at the right edge; navigation style swaps the expand mark
// and the icon. Hosts hit-test the three boxes to toggle expansion and checking.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cells/ZETextCell.h"
#include "widgets/ZEBaseDefine.h"

namespace cells {

class ZETreeNodeCell : public ZETextCell {
    HX_OBJECT(ZETextCell)

    ZETreeNodeCell();

    std::optional<std::string> code, parentCode, path, fullpath, iconright;
    int64_t level = 0;
    int64_t childrenCount = 0;
    int64_t parentRow = 0;
    uint8_t expand = 0;  // 0 collapsed, 1 expanded, 2 not a node, 3 caption row
    int64_t compositionNumber = 0;
    uint8_t checkState = 0;  // 0 none, 1 unchecked, 2 checked, 3 partly checked
    std::shared_ptr<widgets::ZETreeShownType> shownmode;
    int64_t iconWidth = 12;
    int64_t indentStep = 0;
    int64_t expandRightPadding = 6;
    int64_t checkRightPadding = 3;
    double textIndent = 0;
    bool dataIndent = false;
    bool showIcon = false;
    uint64_t iconsize = 14;
    bool drawEndFlag = false;
    std::optional<platform::Color> checkBgColor, checkFrColor, uncheckBorderColor, blockColor;

    const std::optional<std::string>& caption() const { return caption_; }
    void setCaption(const std::optional<std::string>& text);

    void clearData() override;
    // No value for the row's parent or child count stores 0; for any other key it is ignored quietly.
    void setNilValueForKey(std::string_view key) override;
    void applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) override;
    void calcItemBox() override;
    void draw() override;
    void drawIcon(const platform::Rect& expandBox);
    bool ptInExpand(const platform::Point& p) const { return expandBox_.contains(p); }
    bool ptInCheck(const platform::Point& p) const { return checkBox_.contains(p); }
    bool ptInText(const platform::Point& p) const { return textrect.contains(p); }
    bool isTreeNode() const { return expand == 0 || expand == 1; }
    int64_t estimateWidth(int64_t width, int64_t height) override;
    int64_t estimateTextHeight() override;
    std::optional<std::vector<platform::Rect>> getCursorRect() override;

    const platform::Rect& expandBox() const { return expandBox_; }
    const platform::Rect& checkBox() const { return checkBox_; }
    const platform::Rect& iconBox() const { return iconBox_; }

  private:
    bool navigation() const { return shownmode && shownmode->isNavigation(); }
    const std::string& shownText() const;

    std::optional<std::string> caption_;
    platform::Rect expandBox_, checkBox_, iconBox_;
};

}  // namespace cells
