#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace platform {
class Image;
class View;
}  // namespace platform

namespace widgets {

class ZEWStyleSheet;

// The picture of a widget or cell: loaded by name from the application's "setting" folder or from the
// image folder of the page's style (its effective resource name), drawn scaled into a frame.
class ZEImage : public platform::Object {
    HX_OBJECT(platform::Object)

    ZEImage() = default;
    ~ZEImage() override;

    // Loads by name for a widget; the size to lay out with becomes 16 by 16.
    void load(const std::string& name, const std::shared_ptr<platform::View>& parent);
    // Takes a picture directly; the layout size becomes the picture's.
    void loadWithImage(std::shared_ptr<platform::Image> image, const std::shared_ptr<platform::View>& parent);
    // Draws into the rect of the current graphics context, scaled by scaleType.
    void drawImage(const platform::Rect& rect);
    // Fetches the picture by name again and redraws the widget.
    void reload();
    // A picture the file manager delivers later.
    void imageDownLoadFinished(std::shared_ptr<platform::Image> image);

    bool isLocalImage() const { return isLocalImage_; }
    void setIsLocalImage(bool on) { isLocalImage_ = on; }
    const std::string& imageName() const { return imageName_; }
    // 0 shrink to fit, never enlarge; 1 stretch; 2 natural size; 3 fit up or down.
    uint64_t scaleType() const { return scaleType_; }
    void setScaleType(uint64_t type) { scaleType_ = type; }
    const std::shared_ptr<platform::Image>& image() const { return image_; }
    std::shared_ptr<platform::View> parentView() const { return parent_.lock(); }
    void setParentView(const std::shared_ptr<platform::View>& view) { parent_ = view; }
    platform::Size imageSize() const { return imageSize_; }
    void setImageSize(platform::Size size) { imageSize_ = size; }
    platform::Rect imageFrame() const { return imageFrame_; }
    void setImageFrame(platform::Rect frame) { imageFrame_ = frame; }

    // The sheet of the page a view lies in (the nearest enclosing object with a "wstylesheet"), else
    // the frame sheet.
    static std::shared_ptr<ZEWStyleSheet> styleSheetForView(const platform::View* view);

  private:
    std::shared_ptr<platform::Image> fetch();

    bool isLocalImage_ = false;
    std::string imageName_;
    uint64_t scaleType_ = 0;
    std::shared_ptr<platform::Image> image_;
    std::weak_ptr<platform::View> parent_;
    platform::Size imageSize_;
    platform::Rect imageFrame_;
};

}  // namespace widgets
