/*
 * Holds one picture for a view, obtains it by name and draws it. load and reload go through fetch,
 * which reads either the setting folder or the style's image folder, depending on isLocalImage_. A
 * style picture may also arrive later through imageDownLoadFinished, which replaces the current
 * one and asks the view to redraw. The view is held weakly, so a picture never keeps its widget
 * alive.
 */
#include "widgets/ZEImage.h"

#include "platform/FileAccess.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"
#include "widgets/ZEStyleResources.h"
#include "widgets/ZEWStyleSheet.h"

namespace widgets {

HX_CLASS(ZEImage) {
    c.declare({
        property("isLocalImage", &ZEImage::isLocalImage, &ZEImage::setIsLocalImage),
        readonly("imageName", &ZEImage::imageName),
        property("scaleType", &ZEImage::scaleType, &ZEImage::setScaleType),
        property("imageSize", &ZEImage::imageSize, &ZEImage::setImageSize),
        property("imageFrame", &ZEImage::imageFrame, &ZEImage::setImageFrame),
        method("reload", &ZEImage::reload),
    });
}

namespace {
// Picture names come from page files: one that climbs out of the setting folder is not looked up.
bool staysInFolder(const std::string& name) {
    // An absolute path is refused as well, as is an empty name.
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    for (;;) {
        size_t end = name.find('/', start);
        // Whole path parts are compared: "a/../b" is refused at its second part, while "a..b"
        // passes.
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}
}  // namespace

// fetch hands this object to the style resources, so they are told before it goes.
ZEImage::~ZEImage() { ZEStyleResources::current().imageFileRelease(*this); }

std::shared_ptr<ZEWStyleSheet> ZEImage::styleSheetForView(const platform::View* view) {
    std::shared_ptr<const platform::View> hold;
    // hold keeps the current ancestor alive while it is examined. The next superview is fetched
    // before the old one is released.
    for (const platform::View* v = view; v; hold = v->superview(), v = hold.get()) {
        const platform::Property* p = v->objectClass().property("wstylesheet");
        if (!p) continue;
        // A "wstylesheet" that holds no sheet does not end the search; the climb goes on to the
        // next ancestor.
        if (auto sheet = std::dynamic_pointer_cast<ZEWStyleSheet>(p->get(*v).object())) return sheet;
    }
    return ZEStyleResources::current().frameWSStyle();
}

std::shared_ptr<platform::Image> ZEImage::fetch() {
    ZEStyleResources& resources = ZEStyleResources::current();
    if (isLocalImage_) {
        std::string folder = resources.settingFolderPath();
        if (folder.empty() || !staysInFolder(imageName_)) return nullptr;
        // Symbolic links followed, the file must still be one of the application's settings.
        const std::string path = folder + "/" + imageName_;
        // staysInFolder judges only the text of the name; this check covers links that lead
        // elsewhere.
        if (!platform::FileAccess::isInside(path, folder)) return nullptr;
        return platform::Image::fromFile(path);
    }
    auto parent = parent_.lock();
    auto sheet = styleSheetForView(parent.get());
    return resources.findImageFile(imageName_, sheet ? sheet->resName() : std::string(), *this);
}

void ZEImage::load(const std::string& name, const std::shared_ptr<platform::View>& parent) {
    imageName_ = name;
    parent_ = parent;
    imageFrame_ = {};
    imageSize_ = {16, 16};
    image_.reset();
    // fetch reads the name, the parent and isLocalImage_, so all three must be set before this
    // point. load does not set isLocalImage_; the caller chooses it beforehand.
    image_ = fetch();
}

void ZEImage::loadWithImage(std::shared_ptr<platform::Image> image, const std::shared_ptr<platform::View>& parent) {
    parent_ = parent;
    isLocalImage_ = true;
    imageFrame_ = {};
    // The size is read before the pointer is moved away below.
    imageSize_ = image ? image->size() : platform::Size{};
    image_ = std::move(image);
}

void ZEImage::drawImage(const platform::Rect& rect) {
    // The frame is recorded even when there is no picture or context to draw with.
    imageFrame_ = rect;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!image_ || !ctx) return;
    // The cast relies on ImageScaling numbering its values as scaleType does, 0 to 3; a larger
    // number falls back to shrinking only.
    auto scaling = scaleType_ <= 3 ? static_cast<platform::ImageScaling>(scaleType_)
                                   : platform::ImageScaling::kProportionallyDown;
    image_->drawInRect(*ctx, rect, scaling);
}

// The layout size and frame stay as they were, unlike after load.
void ZEImage::reload() {
    image_ = fetch();
    if (auto parent = parent_.lock()) parent->setNeedsDisplay(true);
}

void ZEImage::imageDownLoadFinished(std::shared_ptr<platform::Image> image) {
    image_ = std::move(image);
    if (auto parent = parent_.lock()) parent->setNeedsDisplay(true);
}

}  // namespace widgets
