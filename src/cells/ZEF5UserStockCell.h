// The two-line quote cell of compact watch lists: name and last price (with an optional rise/fall
// arrow) on the first line; code, change in percent and change amount on the second.
#pragma once

#include <memory>

#include "cells/ZETextCell.h"
#include "data/ZEDataValue.h"

namespace cells {

class ZEF5UserStockCell : public ZETextCell {
    HX_OBJECT(ZETextCell)
    using ValueRef = std::shared_ptr<data::ZEFormatValue>;

    ZEF5UserStockCell();

    // Code and name are held weakly: the data source's row keeps them.
    ValueRef chStockCode() const { return code_.lock(); }
    void setChStockCode(const ValueRef& v) { code_ = v; }
    ValueRef chStockName() const { return name_.lock(); }
    void setChStockName(const ValueRef& v) { name_ = v; }
    ValueRef chPrice, chUpDownRangePercent, chUpDownRangeNumber;
    platform::Color stockcolor = platform::Color(1, 0, 0);
    bool showArrow = false;
    int64_t stockNameWidth = 0, stockCodeWidth = 0;
    double stockfontsize = 10.0;

    // Name, code, price, arrow, change percent, change amount.
    enum Box { kName, kCode, kPrice, kArrow, kPercent, kAmount, kBoxes };
    const platform::Rect& box(Box b) const { return boxes_[b]; }

    void clearData() override;
    bool isPriceValid() const { return !chPrice || (chPrice->dataFlag & 3) != 3; }
    void calcItemBox() override;
    void applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) override;
    int64_t estimateTextHeight() override;
    int64_t estimateHeight(int64_t height) override;
    void draw() override;
    void drawDataInValid() override {}

  private:
    void drawLeft(const ValueRef& value, Box b, bool liftBySize);
    void drawRight(const ValueRef& value, Box b);

    std::weak_ptr<data::ZEFormatValue> code_, name_;
    platform::Rect boxes_[kBoxes];
};

}  // namespace cells
