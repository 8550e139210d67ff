/*
 * Keeps an image and its scaling mode; both setters request a redraw, and drawRect then paints the
 * image over the full bounds, whatever area is dirty.
 */
#include "platform/ui/ImageView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace platform {

HX_CLASS(ImageView) {}

void ImageView::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    setNeedsDisplay(true);
}

void ImageView::setImageScaling(ImageScaling s) {
    scaling_ = s;
    setNeedsDisplay(true);
}

void ImageView::drawRect(const Rect&) {
    if (image_) image_->drawInRect(*GraphicsContext::current(), bounds(), scaling_);
}

}  // namespace platform
