// A number formatted by data type, divisor, decimal digits and unit, decorated by its style text; it
// draws like the text cell, only its text is computed here.
#pragma once

#include <memory>

#include "cells/ZETextCell.h"

namespace platform {
class NumberFormatter;
}

namespace cells {

class ZEStyleCell : public ZETextCell {
    HX_OBJECT(ZETextCell)

    ZEStyleCell();
    ~ZEStyleCell() override;

    double number = 0;
    uint64_t datatype = 0;  // 0 nothing, 1 date, 39 integer, 66 decimal, 82 text as received
    uint8_t unit = 0;
    int64_t decimalDynamic = 0;

    int64_t divisor() const { return divisor_; }
    void setDivisor(int64_t divisor);
    int64_t decimalDigits() const { return decimalDigits_; }
    void setDecimalDigits(int64_t digits);

    void setData(const platform::Value& value) override;
    void applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) override;
    void clearData() override;
    void formatValue();
    void resetMoneyFormatter();
    int64_t getDecimalFromFormat() const;

  private:
    // The style's format text under "f", when it has one.
    std::optional<std::string> formatText() const;

    int64_t divisor_ = 1;
    int64_t decimalDigits_ = -1;
    std::unique_ptr<platform::NumberFormatter> money_;
};

}  // namespace cells
