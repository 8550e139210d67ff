/*
 * Draws one toolbar item into whatever rectangle the caller passes. drawWithFrame first runs
 * calcDrawInfo, which lays out again when the rectangle differs from the stored frame, and then
 * picks a drawing route from funcationButtonType, type_ and position. The routes read rectTitle
 * and rectImage as layoutCells left them, so a new title, type or position moves nothing until the
 * rectangle changes or layoutCells is called directly. A picture file is loaded during drawing and
 * kept for later draws.
 */
#include "controls/ZEUIButtonCell.h"

#include <cmath>

#include "cells/CellSupport.h"
#include "cells/ZEDrawer.h"
#include "platform/AppLog.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"
#include "widgets/ZEImage.h"

namespace controls {

using platform::Color;
using platform::Rect;
using platform::Size;

HX_CLASS(ZEUIButtonCell) {
    // image and type go through setters because one must drop the loaded picture and the other
    // filters its input. calcImageSize: takes a single Size here, so a lambda unpacks it into the
    // two numbers the method expects.
    c.declare({
        property("frame", &ZEUIButtonCell::frame),
        property("title", &ZEUIButtonCell::title, &ZEUIButtonCell::setTitle),
        property("image", &ZEUIButtonCell::image, &ZEUIButtonCell::setImage),
        property("position", &ZEUIButtonCell::position),
        property("alignment", &ZEUIButtonCell::alignment),
        property("textColor", &ZEUIButtonCell::textColor),
        property("type", &ZEUIButtonCell::type, &ZEUIButtonCell::setType),
        property("autoFit", &ZEUIButtonCell::autoFit),
        property("selected", &ZEUIButtonCell::selected),
        property("funcationButtonType", &ZEUIButtonCell::funcationButtonType),
        property("tagname", &ZEUIButtonCell::tagname),
        method("calcDrawInfo:", &ZEUIButtonCell::calcDrawInfo),
        method("layoutCells", &ZEUIButtonCell::layoutCells),
        method("calcTextSize", &ZEUIButtonCell::calcTextSize),
        method("calcImageSize:",
               [](ZEUIButtonCell& cell, Size s) { return cell.calcImageSize(s.width, s.height); }),
    });
}

namespace {

const Color kCheckBack = Color::fromRGB255(65, 155, 255);
const Color kCheckFore = Color::whiteColor();
const Color kUncheckBorder = Color::fromRGB255(178, 178, 178);

}  // namespace

ZEUIButtonCell::ZEUIButtonCell() = default;
ZEUIButtonCell::~ZEUIButtonCell() = default;

// Setting the same name again keeps the loaded picture. A different name clears picture_, which
// makes the next drawPicture load afresh.
void ZEUIButtonCell::setImage(const Text& name) {
    if (name == image_) return;
    image_ = name;
    picture_.reset();
    pictureParent_ = nullptr;
}

// Until one of the two accepted values arrives, type_ stays 0 and the item draws as plain picture
// and title.
void ZEUIButtonCell::setType(int64_t type) {
    if (type == 3 || type == 4) type_ = type;
}

void ZEUIButtonCell::calcDrawInfo(const Rect& rect) {
    if (rect == frame) return;
    frame = rect;
    layoutCells();
}

void ZEUIButtonCell::layoutCells() {
    ++layouts_;
    const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    // Side of the square picture in positions 2 and 3. A frame of 100 by 30 gives a 30 by 30
    // picture and a title 70 wide.
    const double s = std::min(w, h);
    // A third of the height in single precision, as the layout has always measured it.
    const auto third = static_cast<float>(h / 3);
    const double t = third, t2 = static_cast<double>(third * 2);
    switch (position) {
        case 0:
            rectTitle = frame;
            break;
        case 1:
            rectImage = frame;
            break;
        case 2:
            rectImage = Rect(x, y, s, s);
            rectTitle = Rect(x + s, y, w - s, s);
            break;
        case 3:
            rectImage = Rect(x + w - s, y, s, s);
            rectTitle = Rect(x, y, w - s, h);
            break;
        case 4:
            rectImage = Rect(x, y + t, w, t2);
            rectTitle = Rect(x, y, w, t);
            break;
        case 5:
            rectImage = Rect(x, y, w, t2);
            rectTitle = Rect(x, y + t2, w, t);
            break;
        case 6:
            rectImage = frame;
            rectTitle = frame;
            break;
        default:
            break;
    }
    // Moves the title down by half the spare height to centre the text: a height of 30 and text of
    // 16 shift it by 7. The rectangle keeps its full height.
    const double measured = calcTextSize().height;
    rectTitle = Rect(rectTitle.x(), rectTitle.y() + (rectTitle.height() - measured) / 2, rectTitle.width(),
                     rectTitle.height());
    // The box replaces the picture rectangle chosen above and hangs off the title, so this must
    // follow the title's shift. A title at x 20 puts the box from 6 to 18, leaving a gap of 2.
    if (type_ == 3 || type_ == 4)
        rectImage = Rect(rectTitle.x() - 14, rectTitle.y() + rectTitle.height() / 2 - 6, 12, 12);
}

Size ZEUIButtonCell::calcTextSize() const {
    platform::TextAttributes attrs;
    attrs.font = platform::Font(font_.familyName(), font_.pointSize());
    const Size size = platform::AttributedString(title_.value_or(""), attrs).size();
    return {size.width * 1.6, size.height};
}

// The ratio q scales the other side: a 40 by 20 picture fitted to height 10 has q 2 and so width
// 20. Height wins when both arguments are positive. A zero q gives 0 instead of a division by
// zero.
Size ZEUIButtonCell::calcImageSize(double width, double height) const {
    Size picture;
    if (picture_ && picture_->image()) picture = picture_->image()->size();
    auto safe = [](double v) { return std::isfinite(v) ? v : 0.0; };
    if (height > 0) {
        const double q = picture.height / height;
        return {q != 0 ? safe(picture.width / q) : 0, height};
    }
    if (width > 0) {
        const double q = picture.width / width;
        return {width, q != 0 ? safe(picture.height / q) : 0};
    }
    HXLOG("在自适应的情况下，必须有一个是正值");
    return {};
}

void ZEUIButtonCell::drawWithFrame(const Rect& rect, platform::View* view) {
    // Layout comes before the context test, so the rectangles are current even when nothing can be
    // drawn.
    calcDrawInfo(rect);
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    // A function glyph outranks the type and position, and fills the whole rectangle passed in.
    if (funcationButtonType != 0) {
        cells::ZEDrawer::drawToolBarFuncationButton(funcationButtonType, rect, Color::clearColor(),
                                                    kUncheckBorder);
        return;
    }
    if (type_ == 3) {
        if (selected)
            cells::ZEDrawer::drawCheckIcon(rectImage, kCheckBack, kCheckFore, kUncheckBorder);
        else
            cells::ZEDrawer::drawUncheckIcon(rectImage, kCheckFore, kUncheckBorder);
        drawTitle();
        return;
    }
    if (type_ == 4) {
        if (selected)
            cells::ZEDrawer::drawCheckRadioIcon(rectImage, kCheckBack, kCheckFore);
        else
            cells::ZEDrawer::drawUnCheckRadioIcon(rectImage, kCheckFore, kUncheckBorder);
        drawTitle();
        return;
    }
    if (position == 0) {
        drawTitle();
    } else if (position == 1) {
        drawPicture(view);
    } else if (position <= 6) {
        // The picture goes first so that in the overlap position the title lies on top of it.
        drawPicture(view);
        drawTitle();
    }
}

void ZEUIButtonCell::drawPicture(platform::View* view) {
    if (!image_ || image_->empty() || rectImage.isEmpty()) return;
    if (!cells::isPictureFileName(*image_)) {
        cells::ZEDrawer::drawIcon(rectImage, *image_, widgets::ZEImage::styleSheetForView(view).get());
        return;
    }
    // The picture is reused while the same view draws it; another view causes a new load.
    // pictureParent_ is compared as an address and not followed. A non-null view must be owned by
    // a shared_ptr, because shared_from_this is called on it.
    if (!picture_ || pictureParent_ != view) {
        picture_ = std::make_shared<widgets::ZEImage>();
        picture_->load(*image_,
                       view ? std::static_pointer_cast<platform::View>(view->shared_from_this()) : nullptr);
        pictureParent_ = view;
    }
    picture_->drawImage(rectImage);
}

void ZEUIButtonCell::drawTitle() {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || !title_ || title_->empty()) return;
    platform::TextAttributes attrs;
    attrs.font = font_;
    attrs.foreground = textColor.value_or(Color::blackColor());
    attrs.paragraph.alignment = platform::TextAlignment::kCenter;
    platform::AttributedString(*title_, attrs).drawInRect(*ctx, rectTitle);
}

}  // namespace controls
