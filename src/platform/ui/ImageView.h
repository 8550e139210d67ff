#pragma once

#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

namespace platform {

// Shows one image scaled into its bounds; without an image it draws nothing.
class ImageView : public Control {
    HX_OBJECT(Control)

    explicit ImageView(const Rect& frame = {}) : Control(frame) {}

    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    ImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(ImageScaling s);

    void drawRect(const Rect& dirty) override;

  private:
    std::shared_ptr<Image> image_;
    ImageScaling scaling_ = ImageScaling::kAxesIndependently;
};

}  // namespace platform
