// The image widget (alias "image"): one picture from the settings folder, the page library or code.
// The news-image overlay: one or two pictures at their natural size over the outermost page, paged by
// buttons, arrow and page keys and the wheel, closed by Escape, a click beside the picture or focus loss.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "widgets/ZEImage.h"
#include "widgets/ZEUIView.h"

namespace platform {
class Image;
}

namespace controls {

class ZEUIImage : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    ZEUIImage();
    // Shows the picture object as a local image at its own size.
    static std::shared_ptr<ZEUIImage> initWithImage(const std::shared_ptr<platform::Image>& image);

    const std::shared_ptr<widgets::ZEImage>& image() const { return image_; }
    std::optional<std::string> imageName;
    platform::Size imageSize;
    uint64_t imageScale() const { return imageScale_; }
    void setImageScale(uint64_t scale);
    bool isLocalImage = false;
    platform::Rect rcImage;

    void onInitialize() override;
    void setFrame(const platform::Rect& frame) override;
    void flashLayout() override;
    void drawRect(const platform::Rect& dirtyRect) override;

  private:
    std::shared_ptr<widgets::ZEImage> image_ = std::make_shared<widgets::ZEImage>();
    uint64_t imageScale_ = 0;
};

class ZEUIBokehImage : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    ZEUIBokehImage();
    // Opens the overlay over the outermost page above `asking` (below the main view, or the outermost
    // page of its window when no main view is above it). None without a picture or a page.
    static std::shared_ptr<ZEUIBokehImage> initWithImage(const std::shared_ptr<platform::Image>& first,
                                                         const std::shared_ptr<platform::Image>& next,
                                                         const std::shared_ptr<platform::View>& asking);

    std::vector<std::shared_ptr<platform::Image>> newsImages;
    int64_t currentImageIndex = 0;
    std::optional<platform::Color> highLightColor, lowLightColor, closeBtnColor, leftBtnColor, rightBtnColor;

    void switchImage();
    void createImage();
    const std::shared_ptr<ZEUIImage>& pictureView() const { return picture_; }
    platform::Rect closeArea() const;
    platform::Rect leftArea() const;
    platform::Rect rightArea() const;

    void drawRect(const platform::Rect& dirtyRect) override;
    void drawCloseBtn();
    void drawPageBtn();
    void mouseMoved(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override { (void)e; }
    void scrollWheel(const platform::Event& e) override;
    void keyDown(const platform::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }
    bool resignFirstResponder() override;
    bool isOpen() const { return !closed_; }

  private:
    platform::Size pictureSize() const;
    void closeOverlay(bool resigning);

    std::shared_ptr<ZEUIImage> picture_;
    bool closed_ = false;
};

}  // namespace controls
