// The news cells: a live news item drawn as a step of a vertical timeline, and a financial news item in
// one of three layouts (list row, card, timeline) with optional pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cells/ZETextCell.h"

namespace cells {

class ZELiveNewsCell : public ZETextCell {
    HX_OBJECT(ZETextCell)

    ZELiveNewsCell();

    int64_t lineLeftSpace = 15;
    int64_t timeSpaceTop = 6;
    int64_t timeSpaceLeft = 4;
    int64_t timeHeight = 20;
    int64_t textTopSpace = 2;
    int64_t textBottmSpace = 6;
    int64_t textSpaceLeft = 4;
    std::optional<std::string> strDateTime;
    int64_t important = 0;

    void clearData() override;
    void draw() override;
    int64_t estimateHeight(int64_t minimum) override;
};

class ZEFinanceNewsCell : public ZETextCell {
    HX_OBJECT(ZETextCell)

    ZEFinanceNewsCell();

    int64_t showflag() const { return showflag_; }
    void setShowflag(int64_t flag);
    double titlefontsize = 20.0;
    platform::Color titlecolor = platform::Color(0, 0, 0);
    platform::Color datetimecolor = platform::Color::fromRGB255(153, 153, 153);
    platform::Color importantcolor = platform::Color::fromRGB255(240, 60, 0);
    std::optional<platform::Color> separatorLinecolor = platform::Color(44 / 255.0, 44 / 255.0, 44 / 255.0);
    int64_t imageMaxHeight = 150;
    int64_t timeWidth = 0;
    int64_t textLeftSpace = 16;
    int64_t textRightSpace = 32;
    int64_t textTopSpace = 0;
    int64_t textBottomSpace = 4;
    int64_t imageSpace = 3;
    int64_t imageWidth = 145;
    std::optional<std::string> strDateTime, abstract, sitename;
    int64_t important = 0;

    const std::shared_ptr<platform::Image>& imageLarge() const {
        takeArrivedPictures();
        return imageLarge_;
    }
    const std::shared_ptr<platform::Image>& imageSmall() const {
        takeArrivedPictures();
        return imageSmall_;
    }
    // An image is kept, bytes are decoded (nothing when they do not decode), anything else clears.
    void setImageLarge(const platform::Value& value);
    void setImageSmall(const platform::Value& value);

    void clearData() override;
    void calcItemBox() override;
    void draw() override;
    int64_t estimateHeight(int64_t minimum) override;
    bool pointInClickArea(const platform::Point& p) override;
    std::optional<std::vector<platform::Rect>> getCursorRect() override;
    int64_t calcImageHeight() const;
    void drawLine();
    std::string description() const override;

    const platform::Rect& rcImage() const { return rcImage_; }
    const platform::Rect& rcImage2() const { return rcImage2_; }
    const platform::Rect& rcTitle() const { return rcTitle_; }
    const platform::Rect& rcAbstract() const { return rcAbstract_; }
    const platform::Rect& rcDatetime() const { return rcDatetime_; }
    const platform::Rect& rcLine() const { return rcLine_; }

  private:
    std::shared_ptr<platform::Image> firstImage() const { return imageSmall_ ? imageSmall_ : imageLarge_; }
    std::string rowText(bool withSite) const;
    double textHeight(const std::optional<std::string>& text, const platform::Font& font, double width) const;
    void layoutPictures();

    int64_t showflag_ = 0;
    // Pictures are decoded off the main thread: each is taken from its bytes once it has arrived (the
    // owner view is told to draw again then); true when one arrived since the last look.
    void setPicture(const platform::Value& value, bool large);
    bool takeArrivedPictures() const;
    mutable std::shared_ptr<platform::Image> imageLarge_, imageSmall_;
    std::string pictureBytes_[2];  // small, large
    mutable bool pictureTaken_[2] = {true, true};
    std::optional<platform::Font> fontTitle_;
    platform::Rect rcImage_, rcImage2_, rcTitle_, rcAbstract_, rcDatetime_, rcLine_;
};

}  // namespace cells
