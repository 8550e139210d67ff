// Small cells on the text cell: a check box before the text, weighted columns with add and delete
// buttons, stacked lines of their own sizes in a framed box, and a delivery month as year and month.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cells/ZETextCell.h"

namespace cells {

class ZECheckCell : public ZETextCell {
    HX_OBJECT(ZETextCell)

    ZECheckCell();

    uint8_t checkState = 0;  // 0 no box, 1 empty box, 2 ticked box
    std::optional<platform::Color> checkBgColor, checkFrColor, uncheckBorderColor;

    void clearData() override;
    void calcItemBox() override;
    void draw() override;
    bool pointInCheckBox(const platform::Point& p) const { return iconBox_.contains(p); }
    const platform::Rect& iconBox() const { return iconBox_; }
    const platform::Rect& textBox() const { return textBox_; }

  private:
    platform::Rect iconBox_, textBox_;
};

class ZEMultiColTextCell : public ZETextCell {
    HX_OBJECT(ZETextCell)

    ZEMultiColTextCell();

    bool focusshowadd = false, showadd = false, focusshowdel = false, showdel = false;
    std::optional<std::string> delclick, addclick;

    void reLayout();
    void calcItemBox() override;
    void draw() override;
    platform::Rect getRightIconArea() const;
    platform::Rect getRightHitArea() const { return getRightIconArea(); }
    const std::vector<std::string>& columnTexts() const { return texts_; }
    const std::vector<std::string>& columnWidths() const { return widths_; }

  private:
    std::vector<std::string> texts_, widths_;
};

class ZEMultiRowTextCell : public ZETextCell {
    HX_OBJECT(ZETextCell)

    ZEMultiRowTextCell();

    std::vector<platform::Color> fontclrArr;
    double leftStartPosition = 0;

    void initdata();
    virtual void drawbg();
    void draw() override;
    const std::vector<std::string>& lineTexts() const { return lines_; }

  private:
    std::vector<std::string> lines_;
    std::vector<std::optional<double>> sizes_;
};

class ZEDeliveryNameCell : public ZETextCell {
    HX_OBJECT(ZETextCell)

    ZEDeliveryNameCell() = default;

    std::optional<std::string> delivery;

    void clearData() override;
    void draw() override;
    // The month text for the delivery ("2024年03月" for "202403"), or the cell text when the
    // delivery is empty, "0" or no yyyymm month.
    std::string deliveryText() const;
};

}  // namespace cells
