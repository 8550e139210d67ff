// The ratio cell: a bar split into buy, equal and sell segments against a common maximum, in a dashed
// frame, with up to three counts written beside it. Configured entirely by properties.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cells/ZETextCell.h"

namespace cells {

class ZERatioCell : public ZETextCell {
    HX_OBJECT(ZETextCell)

    ZERatioCell();

    platform::Color buyColor = platform::Color::fromRGB255(217, 38, 62);
    platform::Color equalColor = platform::Color::fromRGB255(180, 180, 180);
    platform::Color saleColor = platform::Color::fromRGB255(36, 120, 69);
    platform::Color borderColor = platform::Color::fromRGB255(217, 38, 62);
    platform::Color foreTextColor = platform::Color::fromRGB255(201, 201, 201);
    platform::Color frontTextColor = platform::Color::fromRGB255(201, 201, 201);
    platform::Color middleTextColor = platform::Color::fromRGB255(201, 201, 201);
    platform::Color behindTextColor = platform::Color::fromRGB255(201, 201, 201);
    bool isDrawborder = true;
    double dBorderWidth = 0.5;
    int64_t nBorderLength = 1;
    double dFigureRatio = 1.0;
    int64_t nBuyAmount = 0, nEqualAmount = 0, nSellAmount = 0;
    int64_t nDealMaxAmount = 0;
    int64_t nFrontNum = -1, nMiddleNum = -1, nBehindNum = -1;
    std::string strBetween = "/";

    void calcItemBox() override;
    void drawDiffText();
    void draw() override;

    const platform::Rect& barRect() const { return bar_; }
    // Buy, equal, sell.
    const std::array<platform::Rect, 3>& segments() const { return segments_; }
    const platform::Rect& textArea() const { return textArea_; }
    // Front count, first divider, middle count, second divider, behind count.
    const std::array<platform::Rect, 5>& textBoxes() const { return textBoxes_; }

  private:
    platform::Rect bar_;
    std::array<platform::Rect, 3> segments_{};
    platform::Rect textArea_;
    std::array<platform::Rect, 5> textBoxes_{};
};

}  // namespace cells
