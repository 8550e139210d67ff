/*
 * Shows one picture in a view, and shows news pictures in an overlay laid over a whole page. The
 * image view leaves loading and drawing to its ZEImage and only chooses the rectangle to draw
 * into. The overlay puts such an image view inside itself as a subview: its factory finds the
 * page, adds the overlay, then builds the subview, and paging replaces that subview with a new
 * one. Button drawing and button hit areas work out the same geometry separately, so a change to
 * one must be made in the other. Mouse, keyboard and focus loss all close through closeOverlay,
 * which acts only once.
 */
#include "controls/ZEUIImage.h"

#include "controls/ZEControlServices.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"

namespace controls {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

HX_CLASS(ZEUIImage) {
    c.declare({
        readonly("image", &ZEUIImage::image),
        property("imageName", &ZEUIImage::imageName),
        property("imageSize", &ZEUIImage::imageSize),
        property("imageScale", &ZEUIImage::imageScale, &ZEUIImage::setImageScale),
        property("isLocalImage", &ZEUIImage::isLocalImage),
        property("rcImage", &ZEUIImage::rcImage),
    });
}

HX_CLASS(ZEUIBokehImage) {
    c.declare({
        property("currentImageIndex", &ZEUIBokehImage::currentImageIndex),
        property("highLightColor", &ZEUIBokehImage::highLightColor),
        property("lowLightColor", &ZEUIBokehImage::lowLightColor),
        property("closeBtnColor", &ZEUIBokehImage::closeBtnColor),
        property("leftBtnColor", &ZEUIBokehImage::leftBtnColor),
        property("rightBtnColor", &ZEUIBokehImage::rightBtnColor),
        method("switchImage", &ZEUIBokehImage::switchImage),
    });
}

// ---- image widget

ZEUIImage::ZEUIImage() {
    setTagname(std::string("image"));
    image_->setScaleType(3);
    image_->setIsLocalImage(false);
}

std::shared_ptr<ZEUIImage> ZEUIImage::initWithImage(const std::shared_ptr<platform::Image>& picture) {
    auto view = std::make_shared<ZEUIImage>();
    // The flag is needed on the view as well as on its ZEImage, because onInitialize copies the
    // view's value over the other one and would turn it back to false.
    view->isLocalImage = true;
    view->image_->setIsLocalImage(true);
    view->image_->loadWithImage(picture, view);
    return view;
}

// The scale is kept twice: the ZEImage gets it for its own drawing, and imageScale_ decides in
// drawRect between the full bounds and rcImage.
void ZEUIImage::setImageScale(uint64_t scale) {
    imageScale_ = scale;
    image_->setScaleType(scale);
    setNeedsDisplay(true);
}

void ZEUIImage::onInitialize() {
    ZEUIView::onInitialize();
    // Size and local flag are plain fields without a setter, so this is where the ZEImage learns
    // of them. They go in before load so that the picture is loaded with them in place.
    image_->setImageSize(imageSize);
    image_->setIsLocalImage(isLocalImage);
    // Replaces the scale type 3 given by the constructor; imageScale_ is 0 unless setImageScale
    // was called.
    image_->setScaleType(imageScale_);
    if (imageName && !imageName->empty()) image_->load(*imageName, sharedView());
}

void ZEUIImage::setFrame(const Rect& frame) {
    ZEUIView::setFrame(frame);
    flashLayout();
}

// Without an imageSize the picture rectangle is the whole bounds. With one, it keeps the bounds'
// origin and takes that size, so a 20 by 20 picture in a 100 by 50 view gets the rectangle 0, 0,
// 20, 20.
void ZEUIImage::flashLayout() {
    rcImage = bounds();
    if (imageSize.width != 0 || imageSize.height != 0) rcImage.size = imageSize;
}

void ZEUIImage::drawRect(const Rect& dirtyRect) {
    (void)dirtyRect;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    if (appearance().backcolor) {
        ctx->setFillColor(*appearance().backcolor);
        ctx->fillRect(bounds());
    }
    // rcImage counts only at scale 0; any other scale draws into the full bounds and ignores
    // imageSize.
    if (image_->image()) image_->drawImage(imageScale_ != 0 ? bounds() : rcImage);
}

// ---- overlay

ZEUIBokehImage::ZEUIBokehImage() {
    setTagname(std::string("bokehimage"));
    acceptmousemove = true;
}

std::shared_ptr<ZEUIBokehImage> ZEUIBokehImage::initWithImage(const std::shared_ptr<platform::Image>& first,
                                                              const std::shared_ptr<platform::Image>& next,
                                                              const std::shared_ptr<platform::View>& asking) {
    // One missing picture is fine: the other then sits alone at index 0, whichever argument it
    // came from.
    if (!first && !next) return nullptr;
    // The outermost page that is not a direct child of the main view.
    std::shared_ptr<platform::View> current = asking;
    // A widget starts the search at its page, other views start at themselves. With no view at all
    // the loop below does not run and the result is null.
    if (auto* w = dynamic_cast<widgets::ZEUIView*>(asking.get()))
        if (auto p = w->page()) current = p;
    std::shared_ptr<page::ZEUIPage> target;
    ZEControlServices* services = ZEControlServices::instance();
    while (current) {
        auto parent = current->superview();
        // The test comes before the page check, so a page lying directly in the main view is not
        // taken. Without a main view the walk goes on until there is no parent, and the last page
        // met, the outermost, wins.
        if (parent && services->isMainView(*parent)) break;
        if (auto p = std::dynamic_pointer_cast<page::ZEUIPage>(current)) target = p;
        current = parent;
    }
    if (!target) return nullptr;

    auto overlay = std::make_shared<ZEUIBokehImage>();
    // The frame must be set before createImage, which centres the picture in the overlay's bounds.
    overlay->setFrame(Rect(Point{0, 0}, target->bounds().size));
    overlay->setAutoresizingMask(platform::kViewWidthSizable | platform::kViewHeightSizable);
    if (first) overlay->newsImages.push_back(first);
    if (next) overlay->newsImages.push_back(next);
    target->addSubview(overlay);
    overlay->currentImageIndex = 0;
    overlay->createImage();
    // The buttons start in the unlit colour. If lowLightColor is unset they have no colour, and
    // the drawing methods then leave them out.
    overlay->closeBtnColor = overlay->leftBtnColor = overlay->rightBtnColor = overlay->lowLightColor;
    return overlay;
}

// An index outside the list or an empty entry gives a zero size, so the close button geometry
// falls back to the centre of the overlay.
Size ZEUIBokehImage::pictureSize() const {
    if (currentImageIndex < 0 || currentImageIndex >= static_cast<int64_t>(newsImages.size())) return {0, 0};
    const auto& img = newsImages[static_cast<size_t>(currentImageIndex)];
    return img ? img->size() : Size{0, 0};
}

// Expects currentImageIndex to be within newsImages; only an empty list is checked here. In an
// overlay 800 wide, a picture 300 wide starts at (800 - 300) / 2 = 250.
void ZEUIBokehImage::createImage() {
    if (newsImages.empty()) return;
    const Size s = pictureSize();
    const double W = bounds().size.width, H = bounds().size.height;
    picture_ = ZEUIImage::initWithImage(newsImages[static_cast<size_t>(currentImageIndex)]);
    picture_->setFrame(Rect((W - s.width) / 2, (H - s.height) / 2, s.width, s.height));
    // Centred at its natural size however the overlay changes size.
    picture_->setAutoresizingMask(platform::kViewMinXMargin | platform::kViewMaxXMargin |
                                  platform::kViewMinYMargin | platform::kViewMaxYMargin);
    addSubview(picture_);
}

void ZEUIBokehImage::switchImage() {
    if (newsImages.size() < 2) return;
    // Steps forward and wraps round: with two pictures the index goes 0, 1, 0.
    currentImageIndex = (currentImageIndex + 1) % static_cast<int64_t>(newsImages.size());
    // The old view must leave the overlay first, since createImage overwrites picture_ and the old
    // picture would stay on screen under the new one.
    if (picture_) picture_->removeFromSuperview();
    createImage();
    setNeedsDisplay(true);
}

// Encloses the cross of drawCloseBtn, whose centre is at +15, -15 from the picture's origin with
// arms of 8. For a 400 by 300 picture in an 800 by 600 overlay that is centre 215, 135 and area
// 207, 127, 16, 16.
Rect ZEUIBokehImage::closeArea() const {
    const Size s = pictureSize();
    const double W = bounds().size.width, H = bounds().size.height;
    return Rect((W - s.width) / 2 + 7, (H - s.height) / 2 - 23, 16, 16);
}

// Bounding box of the left triangle in drawPageBtn: tip at x 110, upright edge at x 130, 20 points
// either side of the middle.
Rect ZEUIBokehImage::leftArea() const {
    return Rect(110, bounds().size.height / 2 - 20, 20, 40);
}

Rect ZEUIBokehImage::rightArea() const {
    return Rect(bounds().size.width - 130, bounds().size.height / 2 - 20, 20, 40);
}

void ZEUIBokehImage::drawRect(const Rect& dirtyRect) {
    (void)dirtyRect;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    if (appearance().backcolor) {
        ctx->setFillColor(*appearance().backcolor);
        ctx->fillRect(bounds());
    }
    if (!newsImages.empty()) drawCloseBtn();
    // The same picture passed twice shows no page buttons, as paging would change nothing visible.
    if (newsImages.size() >= 2 && newsImages[0] != newsImages[1]) drawPageBtn();
}

void ZEUIBokehImage::drawCloseBtn() {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx || !closeBtnColor) return;
    const Size s = pictureSize();
    const double W = bounds().size.width, H = bounds().size.height;
    const Point c{(W - s.width) / 2 + 15, (H - s.height) / 2 - 15};
    platform::BezierPath x;
    x.moveTo({c.x - 8, c.y - 8});
    x.lineTo({c.x + 8, c.y + 8});
    x.moveTo({c.x + 8, c.y - 8});
    x.lineTo({c.x - 8, c.y + 8});
    x.setLineWidth(3);
    ctx->setStrokeColor(*closeBtnColor);
    x.stroke(*ctx);
}

void ZEUIBokehImage::drawPageBtn() {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const double W = bounds().size.width, H = bounds().size.height;
    if (leftBtnColor) {
        const auto left =
            platform::BezierPath::polyline({{130, H / 2 - 20}, {130, H / 2 + 20}, {110, H / 2}}, true);
        ctx->setFillColor(*leftBtnColor);
        left.fill(*ctx);
    }
    if (rightBtnColor) {
        const auto right = platform::BezierPath::polyline(
            {{W - 130, H / 2 - 20}, {W - 130, H / 2 + 20}, {W - 110, H / 2}}, true);
        ctx->setFillColor(*rightBtnColor);
        right.fill(*ctx);
    }
}

// A lit button keeps its highlight until the pointer is outside all three areas; only then are
// they reset together.
void ZEUIBokehImage::mouseMoved(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    if (closeArea().contains(p))
        closeBtnColor = highLightColor;
    else if (rightArea().contains(p))
        rightBtnColor = highLightColor;
    else if (leftArea().contains(p))
        leftBtnColor = highLightColor;
    else
        closeBtnColor = leftBtnColor = rightBtnColor = lowLightColor;
    setNeedsDisplay(true);
}

void ZEUIBokehImage::mouseDown(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    // Tested first, so a picture wide enough to cover a page button also takes the clicks there.
    if (picture_ && picture_->frame().contains(p)) return;
    if (leftArea().contains(p) || rightArea().contains(p)) {
        switchImage();
        return;
    }
    if (!bounds().contains(p)) resignFirstResponder();
    // The close button needs no test of its own: its area ends 7 points short of the picture, so a
    // click on it arrives here like any other click beside the picture. After a resign above,
    // closed_ makes this call return at once.
    closeOverlay(false);
}

void ZEUIBokehImage::scrollWheel(const platform::Event& e) {
    (void)e;
    switchImage();
}

void ZEUIBokehImage::keyDown(const platform::Event& e) {
    switch (e.keyCode) {
        case platform::kVK_DownArrow:
        case platform::kVK_RightArrow:
        case platform::kVK_PageDown:
        case platform::kVK_UpArrow:
        case platform::kVK_LeftArrow:
        case platform::kVK_PageUp:
            // Keys for back and forward do the same, which comes to the same result with two
            // pictures.
            switchImage();
            return;
        case platform::kVK_Escape: {
            // As first responder the overlay gives up focus through the window, so the window's
            // record stays right; otherwise it resigns directly, which closes it.
            auto w = window();
            if (w && w->firstResponder().get() == this)
                w->makeFirstResponder(nullptr);
            else
                resignFirstResponder();
            return;
        }
        default:
            ZEUIView::keyDown(e);
            return;
    }
}

// Losing focus closes the overlay. The base class's answer is ignored and the resignation is
// always granted.
bool ZEUIBokehImage::resignFirstResponder() {
    ZEUIView::resignFirstResponder();
    closeOverlay(true);
    return true;
}

void ZEUIBokehImage::closeOverlay(bool resigning) {
    if (closed_) return;
    // Set before the window is asked to change focus, because that can lead back here through
    // resignFirstResponder.
    closed_ = true;
    // Kept alive until the removal is over: the page held the last reference.
    auto self = shared_from_this();
    // While resigning, the focus change is already under way and must not be started again.
    if (auto w = window(); !resigning && w && w->firstResponder().get() == this)
        w->makeFirstResponder(nullptr);
    removeFromSuperview();
}

}  // namespace controls
