/*
 * Lays out and draws two kinds of text cell. The control cell keeps a weak reference to a widget:
 * calcItemBox works out its rectangle and, unless the widget is shared, moves it there, while
 * setDataReady and clearData show or hide it. A shared widget is placed by show instead. The link
 * cell splits its item box into an icon and a text rectangle in calcItemBox, and draw then paints
 * into those rectangles, so layout has to run before drawing.
 */
#include "cells/ZELinkCell.h"

#include "cells/CellSupport.h"
#include "cells/ZEDrawer.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEImage.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWStyleSheet.h"

namespace cells {

using platform::Rect;
using platform::Value;

HX_CLASS(ZEControlCell) {
    c.declare({
        property("control", &ZEControlCell::control, &ZEControlCell::setControl),
        property("widgets", &ZEControlCell::widgets),
        property("sharedWidgets", &ZEControlCell::sharedWidgets),
        property("controlPadding", &ZEControlCell::controlPadding),
        method("show:", &ZEControlCell::show),
    });
}

HX_CLASS(ZELinkCell) {
    c.declare({
        property("iconPos", &ZELinkCell::iconPos),
        property("iconsize", &ZELinkCell::iconsize),
        property("icontextspace", &ZELinkCell::icontextspace),
        property("image", &ZELinkCell::image, &ZELinkCell::setImage),
        property("usedImage", &ZELinkCell::usedImage, &ZELinkCell::setUsedImage),
        property("usedForeColor", &ZELinkCell::usedForeColor),
        property("used", &ZELinkCell::used),
    });
}

// ---- control cell

ZEControlCell::~ZEControlCell() {
    // A shared widget stays in its view when this cell goes. The lock also covers a widget that
    // was destroyed before the cell.
    if (auto c = control_.lock(); c && !sharedWidgets) c->removeFromSuperview();
}

// The cell does not own the widget, so something else must keep it alive. Passing null detaches
// the cell. The frame is not touched here; it follows with the next calcItemBox or show.
void ZEControlCell::setControl(const std::shared_ptr<::widgets::ZEUIView>& control) {
    control_ = control;
    // The hosted widget takes the cell's font by property name; a widget without one ignores it.
    if (control) ::widgets::setPropertyValue(*control, Value(textfont()), "font");
}

// The base runs first, so textfont() is read after the new size has been stored. Shared widgets
// get the new font too.
void ZEControlCell::setFontsize(double size) {
    ZETextCell::setFontsize(size);
    if (auto c = control_.lock()) {
        ::widgets::setPropertyValue(*c, Value(size), "fontsize");
        ::widgets::setPropertyValue(*c, Value(textfont()), "font");
    }
}

void ZEControlCell::setTextfont(const platform::Font& font) {
    ZETextCell::setTextfont(font);
    if (auto c = control_.lock()) ::widgets::setPropertyValue(*c, Value(textfont()), "font");
}

void ZEControlCell::calcItemBox() {
    ZETextCell::calcItemBox();
    // The rectangle is stored for shared widgets as well, because show reads it later. A 100 by 30
    // box at (0, 0) with left 4, right 6, top 2 and bottom 2 gives (4, 2, 90, 26).
    controlRect_ = bbox_;
    if (controlPadding) {
        const auto& p = *controlPadding;
        controlRect_ = Rect(bbox_.x() + p.left, bbox_.y() + p.top, bbox_.width() - (p.left + p.right),
                            bbox_.height() - (p.top + p.bottom));
    }
    if (auto c = control_.lock(); c && !sharedWidgets) c->setFrame(controlRect_);
}

void ZEControlCell::setDataReady(bool ready) {
    ZETextCell::setDataReady(ready);
    if (auto c = control_.lock(); c && !sharedWidgets) c->setHidden(!ready);
}

void ZEControlCell::clearData() {
    ZETextCell::clearData();
    if (auto c = control_.lock(); c && !sharedWidgets) c->setHidden(true);
}

void ZEControlCell::show(bool visible) {
    auto c = control_.lock();
    if (!c) return;
    if (!visible) {
        c->setHidden(true);
        return;
    }
    // calcItemBox leaves a shared widget where it is, so it has to be moved to this cell here,
    // before it becomes visible.
    c->setFrame(controlRect_);
    if (c->isKindOfClass("ZEUIEdit")) {
        // The edit takes the cell text, its field's alignment and the keyboard focus by name.
        ::widgets::setPropertyValue(*c, Value(strText), "text");
        // Alignments 1 and 2 pass through; other values become 0.
        const int64_t align = horalign == 2 ? 2 : horalign == 1 ? 1 : 0;
        ::widgets::setPropertyValue(*c, Value(align), "textalign");
        if (c->respondsToSelector("focusTextField")) c->performSelector("focusTextField");
    }
    c->setHidden(false);
}

// ---- link cell

ZELinkCell::ZELinkCell() {
    hyperlink = 3;
    underline = true;
}

ZELinkCell::~ZELinkCell() = default;

// Setting the same name again keeps the loaded image. A new name drops it, so that drawNamed loads
// the new one at the next draw.
void ZELinkCell::setImage(const std::optional<std::string>& name) {
    if (name == image_) return;
    image_ = name;
    imageObj_.reset();
}

void ZELinkCell::setUsedImage(const std::optional<std::string>& name) {
    if (name == usedImage_) return;
    usedImage_ = name;
    usedImageObj_.reset();
}

void ZELinkCell::clearData() {
    ZETextCell::clearData();
    // Set after the base has cleared its data, so a reused cell is an unvisited link again.
    hyperlink = 3;
    used = false;
}

void ZELinkCell::applyStyle(const std::shared_ptr<::widgets::ZEWStyleSheet>& sheet) {
    ZETextCell::applyStyle(sheet);
    forecolor = textColorOr(colorToInt(ZECommonFunction::colorFromWss(sheet.get(), "basecell", "link_text")),
                            forecolor);
}

void ZELinkCell::calcItemBox() {
    ZETextCell::calcItemBox();
    clickArea_ = textRect_ = iconRect_ = Rect();
    const double side = static_cast<double>(iconsize);
    ZECommonFunction::calcPositionInArea(itemBox_, {side, side}, iconPos, icontextspace, &iconRect_,
                                         &textRect_);
    // Either name counts, so the click area does not change when used flips.
    const bool hasIcon = (image_ && !image_->empty()) || (usedImage_ && !usedImage_->empty());
    const bool hasText = !strText.empty();
    if (hasText) {
        // Narrowed to the measured words, so the empty space after them is not clickable: 40 wide
        // text in a 100 wide area leaves 40. The intersection then cuts text that is wider than
        // the box.
        textRect_.size.width = getTextArea(strText, textfont()).width;
        textRect_ = textRect_.intersection(itemBox_);
    }
    if (hasIcon && !hasText)
        clickArea_ = iconRect_;
    else if (!hasIcon && hasText)
        clickArea_ = textRect_;
    else if (hasIcon && hasText)
        clickArea_ = iconRect_.united(textRect_);
}

// Tries the style sheet's icon first and loads an image by name if that fails. The loaded object
// is kept in the member passed in, so later draws reuse it until the setter for that name resets
// it.
void ZELinkCell::drawNamed(const std::string& name, std::shared_ptr<::widgets::ZEImage>& loaded) {
    auto sheet = appliedSheet();
    if (ZEDrawer::drawIcon(iconRect_, name, sheet.get())) return;
    if (!loaded) {
        loaded = std::make_shared<::widgets::ZEImage>();
        loaded->load(name, ownerView.lock());
    }
    loaded->drawImage(iconRect_);
}

void ZELinkCell::draw() {
    drawbg();
    // A visited link without its own picture falls back to the normal one, just as its text falls
    // back to forecolor below.
    if (used && usedImage_ && !usedImage_->empty())
        drawNamed(*usedImage_, usedImageObj_);
    else if (image_ && !image_->empty())
        drawNamed(*image_, imageObj_);
    if (strText.empty()) return;
    if (used && usedForeColor)
        drawText(strText, textRect_, colorToInt(usedForeColor));
    else
        drawText(strText, textRect_, forecolor);
}

}  // namespace cells
