// Two text cells that carry something besides text: the control cell places a live page widget over
// its box (reached only through the widget base and property names), and the link cell draws a
// clickable link with an optional icon and a visited look.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cells/ZETextCell.h"
#include "widgets/ZEBaseDefine.h"

namespace widgets {
class ZEImage;
}

namespace cells {

class ZEControlCell : public ZETextCell {
    HX_OBJECT(ZETextCell)

    ZEControlCell() = default;
    ~ZEControlCell() override;

    std::optional<std::string> widgets;
    bool sharedWidgets = false;
    std::shared_ptr<::widgets::ZEPaddingType> controlPadding;

    std::shared_ptr<::widgets::ZEUIView> control() const { return control_.lock(); }
    void setControl(const std::shared_ptr<::widgets::ZEUIView>& control);
    void setFontsize(double size) override;
    void setTextfont(const platform::Font& font) override;
    void calcItemBox() override;
    void setDataReady(bool ready) override;
    void clearData() override;
    // For shared controls: the host shows the control over this cell when work on it starts.
    void show(bool visible);
    const platform::Rect& controlRect() const { return controlRect_; }

  private:
    std::weak_ptr<::widgets::ZEUIView> control_;
    platform::Rect controlRect_;
};

class ZELinkCell : public ZETextCell {
    HX_OBJECT(ZETextCell)

    ZELinkCell();
    ~ZELinkCell() override;

    uint8_t iconPos = 1;
    int64_t iconsize = 16;
    int64_t icontextspace = 2;
    std::optional<platform::Color> usedForeColor;
    bool used = false;

    const std::optional<std::string>& image() const { return image_; }
    void setImage(const std::optional<std::string>& name);
    const std::optional<std::string>& usedImage() const { return usedImage_; }
    void setUsedImage(const std::optional<std::string>& name);

    void clearData() override;
    void applyStyle(const std::shared_ptr<::widgets::ZEWStyleSheet>& sheet) override;
    void calcItemBox() override;
    void draw() override;
    const platform::Rect& iconRect() const { return iconRect_; }
    const platform::Rect& linkTextRect() const { return textRect_; }

  private:
    void drawNamed(const std::string& name, std::shared_ptr<::widgets::ZEImage>& loaded);

    std::optional<std::string> image_, usedImage_;
    std::shared_ptr<::widgets::ZEImage> imageObj_, usedImageObj_;
    platform::Rect iconRect_, textRect_;
};

}  // namespace cells
