// The button's model, page properties, mouse handling, click road, menus and user-action texts.
#include "controls/ZEUIButton.h"

#include <cmath>

#include <fmt/format.h>

#include "cells/CellSupport.h"
#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "widgets/ZEMenu.h"

namespace controls {

using platform::Color;
using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;
using platform::Value;

// Maps page attribute and script names to the button's members. Image, title, paddings and
// selected go through their setters and so get the redraw or relayout done there, while entries
// naming a bare field have no button method in between. Setting action or target alone calls
// addTarget with the current value of the other, so either can come first.
HX_CLASS(ZEUIButton) {
    // Saved per user: the click script and the title, not the name.
    c.savedReplacesBase();
    c.declare({
        declared("click").saved(),
        property("title", &ZEUIButton::title, &ZEUIButton::setTitle).saved(),
        property("image", &ZEUIButton::image, &ZEUIButton::setImage),
        property("isLocalImage", &ZEUIButton::isLocalImage, &ZEUIButton::setIsLocalImage),
        property("rcImage", &ZEUIButton::rcImage),
        property("imagePosition", &ZEUIButton::imagePosition),
        property("alignment", &ZEUIButton::alignment),
        property("type", &ZEUIButton::type),
        property("bezelStyle", &ZEUIButton::bezelStyle),
        property(
            "action", [](ZEUIButton& b) { return b.action(); },
            [](ZEUIButton& b, std::string action) { b.addTarget(b.target(), action); }),
        property(
            "target", [](ZEUIButton& b) { return b.target(); },
            [](ZEUIButton& b, std::shared_ptr<platform::Object> t) { b.addTarget(t, b.action()); }),
        property("showClose", &ZEUIButton::showClose),
        property("verLineColor", &ZEUIButton::verLineColor),
        property("verLineWidth", &ZEUIButton::verLineWidth),
        property("verLinePos", &ZEUIButton::verLinePos),
        property("funcationButtonType", &ZEUIButton::funcationButtonType),
        property("itemWidth", &ZEUIButton::itemWidth),
        property("itemHeight", &ZEUIButton::itemHeight),
        property("directvertical", &ZEUIButton::directvertical),
        property("close", &ZEUIButton::close).script(),
        property("selected", &ZEUIButton::isSelected, &ZEUIButton::setSelected),
        property("paddings", &ZEUIButton::paddings, &ZEUIButton::setPaddings),
        property("imageScale", &ZEUIButton::imageScale),
        property("needHoverColor", &ZEUIButton::needHoverColor),
        property("bmousedown", &ZEUIButton::bmousedown),
        property("hoverbackcolor", &ZEUIButton::hoverbackcolor),
        property("hoverforecolor", &ZEUIButton::hoverforecolor),
        property("selectbackcolor", &ZEUIButton::selectbackcolor),
        property("pushdownbackcolor", &ZEUIButton::pushdownbackcolor),
        property("pushdownforecolor", &ZEUIButton::pushdownforecolor),
        property("selectforecolor", &ZEUIButton::selectforecolor),
        property("menuchangetitle", &ZEUIButton::menuchangetitle),
        property("paddingLeft", &ZEUIButton::paddingLeft),
        property("paddingUp", &ZEUIButton::paddingUp),
        property("paddingRight", &ZEUIButton::paddingRight),
        property("paddingDown", &ZEUIButton::paddingDown),
        property("imageSize", &ZEUIButton::imageSize),
        property("menutButtonType", &ZEUIButton::menutButtonType),
        property("ownerButtonData", &ZEUIButton::ownerButtonData),
        property("closeButtonLoaction", &ZEUIButton::closeButtonLoaction),
        property("funBtnNormalbackcolor", &ZEUIButton::funBtnNormalbackcolor),
        property("funBtnNormalforecolor", &ZEUIButton::funBtnNormalforecolor),
        property("funBtnHoverbackcolor", &ZEUIButton::funBtnHoverbackcolor),
        property("funBtnHoverforecolor", &ZEUIButton::funBtnHoverforecolor),
        property("funBtnSelectbackcolor", &ZEUIButton::funBtnSelectbackcolor),
        property("funBtnSelectforecolor", &ZEUIButton::funBtnSelectforecolor),
        property("funBtnDisablebackcolor", &ZEUIButton::funBtnDisablebackcolor),
        property("funBtnDisableforecolor", &ZEUIButton::funBtnDisableforecolor),
        property("funMoreBtnNormalbackcolor", &ZEUIButton::funMoreBtnNormalbackcolor),
        property("funMoreBtnNormalforecolor", &ZEUIButton::funMoreBtnNormalforecolor),
        property("crBtnNormalbackcolor", &ZEUIButton::crBtnNormalbackcolor),
        property("crBtnNormalforecolor", &ZEUIButton::crBtnNormalforecolor),
        property("crBtnSelectbackcolor", &ZEUIButton::crBtnSelectbackcolor),
        property("crBtnSelectforecolor", &ZEUIButton::crBtnSelectforecolor),
        property("closeBtnNormalbackcolor", &ZEUIButton::closeBtnNormalbackcolor),
        property("closeBtnNormalforecolor", &ZEUIButton::closeBtnNormalforecolor),
        property("closeBtnHoverbackcolor", &ZEUIButton::closeBtnHoverbackcolor),
        property("closeBtnHoverforecolor", &ZEUIButton::closeBtnHoverforecolor),
        property("hovered", &ZEUIButton::isHovered, &ZEUIButton::setHovered),
        property("rcTitle", &ZEUIButton::rcTitle),
        property("rcClose", &ZEUIButton::rcClose),
        property("rcMenuButton", &ZEUIButton::rcMenuButton),
        property("highlightCloseButton", &ZEUIButton::highlightCloseButton),
        property("needDrawCloseButton", &ZEUIButton::needDrawCloseButton),
        property("mouseDownPoint", &ZEUIButton::mouseDownPoint),
        method("setEnabled:", &ZEUIButton::setEnabled),
        method("isSelected", &ZEUIButton::isSelected),
        method("doClickAction", &ZEUIButton::doClickAction),
        method("menuClickItemForJs:withData:withScript:", &ZEUIButton::menuClickItemForJs),
        method("updateButtonStatusWhenAnimation", &ZEUIButton::updateButtonStatusWhenAnimation),
        method("calcSize", &ZEUIButton::calcSize),
        method("slideRect", &ZEUIButton::slideRect),
        method("lineSlideRect", &ZEUIButton::lineSlideRect),
        method("getButtonCellRect", &ZEUIButton::getButtonCellRect),
    });
}

namespace {

// The leading decimal number of a text, 0 without one.
std::optional<int64_t> leadingNumber(const std::string& text) {
    // Blank text yields no value, so the caller can tell it from a zero: " 12px" gives 12, "px"
    // gives 0 and "  " gives nothing.
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::nullopt;
    const std::string t = text.substr(b);
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    return end == t.c_str() ? 0 : static_cast<int64_t>(v);
}

}  // namespace

// Sets the defaults that page attributes may then replace. pushdownbackcolor, pushdownforecolor
// and verLineColor stay unset here, so code reading them must handle a missing colour.
ZEUIButton::ZEUIButton() {
    setTagname(std::string("button"));
    enabled = true;
    acceptmousemove = true;
    auto& a = appearance();
    a.ellipsis = true;
    // The font and the colours behind a test keep a value that is already there; backcolor is
    // overwritten regardless.
    if (!a.font) a.font = platform::Font::fontWithName("Helvetica Neue", 14);
    a.backcolor = Color::fromRGB255(240, 240, 240);
    if (!a.forecolor) a.forecolor = Color::blackColor();
    if (!a.disabledbackcolor) a.disabledbackcolor = Color::fromRGB255(142, 142, 147);
    if (!a.disabledforecolor) a.disabledforecolor = Color(0, 0, 0, 0.25);
    hoverbackcolor = Color::fromRGB255(90, 129, 210);
    hoverforecolor = Color::whiteColor();
    selectbackcolor = Color::fromRGB255(90, 129, 210);
    selectforecolor = Color::whiteColor();
    funBtnNormalbackcolor = Color::fromRGB255(240, 240, 240);
    funBtnNormalforecolor = Color::fromRGB255(142, 142, 147);
    funBtnHoverbackcolor = Color::fromRGB255(216, 35, 35);
    funBtnHoverforecolor = Color::fromRGB255(182, 182, 182);
    funBtnSelectbackcolor = Color::fromRGB255(216, 35, 35);
    funBtnSelectforecolor = Color::fromRGB255(182, 182, 182);
    funBtnDisablebackcolor = Color::fromRGB255(78, 78, 78);
    funBtnDisableforecolor = Color::fromRGB255(102, 102, 102);
    funMoreBtnNormalbackcolor = Color::fromRGB255(157, 157, 157);
    funMoreBtnNormalforecolor = Color::blackColor();
    crBtnNormalbackcolor = Color::whiteColor();
    crBtnNormalforecolor = Color::fromRGB255(178, 178, 178);
    crBtnSelectbackcolor = Color::fromRGB255(65, 155, 255);
    crBtnSelectforecolor = Color::whiteColor();
    closeBtnNormalbackcolor = Color::fromRGB255(170, 170, 170);
    closeBtnNormalforecolor = Color::whiteColor();
    closeBtnHoverbackcolor = Color::redColor();
    closeBtnHoverforecolor = Color::whiteColor();
}

ZEUIButton::~ZEUIButton() {
    imagePicture_.reset();
    allImages_.clear();
}

// ---- model

void ZEUIButton::setImage(const Text& list) {
    // An empty list leaves the present pictures in place, and an unchanged one returns before
    // anything is loaded again.
    if (!list || list->empty() || list == image_) return;
    image_ = list;
    allImages_.clear();
    const std::vector<std::string> parts = cells::separatedByString(*list, ",", false, false);
    for (const std::string& part : parts) {
        // Parts that are not picture files are skipped, so positions in allImages_ count pictures
        // only: of "a.png,home,b.png", b.png lands at index 1, not 2.
        if (!cells::isPictureFileName(part)) continue;
        auto picture = std::make_shared<widgets::ZEImage>();
        picture->setIsLocalImage(isLocalImage_);
        // The picture takes the scale as it is now; assigning imageScale later does not by itself
        // reach pictures already built.
        picture->setScaleType(imageScale);
        picture->load(part, sharedView());
        if (imageSize.width != 0 || imageSize.height != 0) picture->setImageSize(imageSize);
        allImages_.push_back(std::move(picture));
    }
    // One picture file is enough to make this a picture list and drop the icon names. Only a list
    // without any keeps all its parts as named icons.
    if (!allImages_.empty()) {
        imagePicture_ = allImages_.front();
        allIcons_.clear();
    } else {
        allIcons_ = parts;
    }
    if (!isHidden()) setNeedsDisplay(true);
}

void ZEUIButton::setIsLocalImage(bool on) {
    if (on == isLocalImage_) return;
    isLocalImage_ = on;
    if (image_ && !image_->empty()) {
        // The text is copied and image_ cleared first, because setImage returns at once for a list
        // equal to the stored one and the pictures would keep the old flag.
        Text old = image_;
        image_.reset();
        setImage(old);
    }
}

void ZEUIButton::setTitle(const Text& title) {
    title_ = title;
    if (!isHidden()) setNeedsDisplay(true);
}

void ZEUIButton::setPaddings(const Text& text) {
    paddings_ = text;
    if (!text || text->empty()) return;
    const std::vector<std::string> parts = cells::separatedByString(*text, ",", false, false);
    // Same order as the text: "6,2" sets left to 6 and up to 2 and leaves right and down as they
    // were. Parts after the fourth are ignored.
    int64_t* sides[] = {&paddingLeft, &paddingUp, &paddingRight, &paddingDown};
    for (size_t i = 0; i < parts.size() && i < 4; ++i)
        if (auto v = leadingNumber(parts[i])) *sides[i] = *v;
    flashLayout();
}

void ZEUIButton::setSelected(bool on) {
    // A push button (type 0) cannot stay selected, so the toggle in doMouseAction still ends at
    // false for it.
    selected_ = (type == 1 || type == 2 || type == 3) ? on : false;
    setNeedsDisplay(true);
}

void ZEUIButton::setEnabled(bool on) {
    setAttribute("enabled", enabled, on);
    setNeedsDisplay(true);
}

void ZEUIButton::setFrame(const Rect& frame) {
    ZEUIView::setFrame(frame);
    flashLayout();
}

void ZEUIButton::addTarget(const std::shared_ptr<platform::Object>& target, const std::string& action) {
    // The target is held weakly: once its owners drop it, target() returns null and doMouseAction
    // skips the action. Whether the method exists is checked at click time, not here.
    target_ = target;
    action_ = action;
}

bool ZEUIButton::inToolBar() const {
    // Looks at the direct parent only; a button nested deeper inside a toolbar counts as outside
    // it and toggles its own selection.
    auto parent = superview();
    return parent && parent->isKindOfClass("ZEUIToolBarView");
}

void ZEUIButton::onInitialize() {
    ZEUIView::onInitialize();
    // The element's attributes may have set the frame before the type, position or close that the
    // layout depends on.
    flashLayout();
    // The image attribute may have been read before imageSize, so the current picture is given the
    // size again.
    if (imagePicture_ && (imageSize.width != 0 || imageSize.height != 0))
        imagePicture_->setImageSize(imageSize);
}

void ZEUIButton::reloadCurrentImage() {
    if (imagePicture_ && !imagePicture_->imageName().empty()) imagePicture_->reload();
}

void ZEUIButton::viewDidSetFrameStyle() {
    reloadCurrentImage();
    ZEUIView::viewDidSetFrameStyle();
}

void ZEUIButton::viewDidHide() {
    // Replaces the base's hide handling on purpose: a button has no requests or timer to stop.
    hovered_ = false;
}

// ---- mouse

void ZEUIButton::mouseDown(const Event& e) {
    // Stored even for a disabled button, since mouseDragged measures from here and does not check
    // enabled.
    mouseDownPoint = e.locationInWindow;
    if (!enabled) return;
    bmousedown = true;
    setNeedsDisplay(true);
}

void ZEUIButton::mouseUp(const Event& e) {
    mouseDownPoint = Point{};
    if (!enabled) return;
    bmousedown = false;
    // The release must land on the button: a drag out and release elsewhere runs nothing.
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    // Hover is taken from the release point, so it follows a drag that ended outside. A button
    // hidden since the press runs nothing.
    hovered_ = platform::pointInRectInclusive(p, bounds()) && !isHidden();
    if (hovered_) doMouseAction(e);
    setNeedsDisplay(true);
}

void ZEUIButton::mouseEntered(const Event& e) {
    (void)e;
    hovered_ = true;
    // The highlight starts off and is left to mouseMoved, which tests the pointer against rcClose.
    if (showClose) {
        needDrawCloseButton = true;
        highlightCloseButton = false;
    }
    // A button clipped fully out of view is not announced. mouseExited has no such test, so the
    // host can get an out without a matching in.
    if (auto d = buttonDelegate(); d && !visibleRect().isEmpty()) d->mouseInSubButton(*this);
    setNeedsDisplay(true);
}

void ZEUIButton::mouseExited(const Event& e) {
    (void)e;
    hovered_ = false;
    needDrawCloseButton = false;
    highlightCloseButton = false;
    if (auto d = buttonDelegate()) d->mouseOutSubButton(*this);
    setNeedsDisplay(true);
}

void ZEUIButton::mouseMoved(const Event& e) {
    if (!showClose) return;
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    const bool inClose = rcClose.contains(p);
    // Redraws only when the pointer crosses the edge of rcClose, not on each move. doMouseAction
    // reads the flag to tell a close click from an ordinary one.
    if (inClose == highlightCloseButton) return;
    highlightCloseButton = inClose;
    setNeedsDisplay(true);
}

void ZEUIButton::mouseDragged(const Event& e) {
    auto d = buttonDelegate();
    if (!d) return;
    const double dx = e.locationInWindow.x - mouseDownPoint.x, dy = e.locationInWindow.y - mouseDownPoint.y;
    // A drag counts only beyond 5 units from the press: 3 across and 4 down is exactly 5 and stays
    // quiet, 4 and 4 is about 5.66 and is reported. Each further event past that distance calls
    // the host again, so it must cope with repeats.
    if (std::sqrt(dx * dx + dy * dy) > 5) d->dragButton(*this, e);
}

// ---- the click road

void ZEUIButton::doMouseAction(const Event& e) {
    // The button must be owned by a shared_ptr, or shared_from_this throws. The reference is the
    // argument for the target's action and also holds the object until this function returns.
    auto self = std::static_pointer_cast<ZEUIButton>(shared_from_this());
    auto delegate = buttonDelegate();
    // The order matters, as the first case that applies ends the click: menu, then close
    // sub-button, then the ordinary click.
    if (xmlNode()) {
        bool bodyClick = false;
        if (menutButtonType == "segment") {
            const Point p = convertPointFromView(e.locationInWindow, nullptr);
            // A segment button has two halves: rcMenuButton opens the menu and the rest is the
            // body. A body click on an entry the host already has selected is dropped whole, so
            // not even the click script runs.
            bodyClick = !rcMenuButton.contains(p);
            if (bodyClick && ownerButtonData && delegate && delegate->buttonSelected(*ownerButtonData))
                return;
        }
        // For other button types bodyClick stays false, so a node that yields a menu opens it here
        // and the action, selection and click script are skipped. Without a menu the click goes on
        // below, also from a segment's arrow.
        if (!bodyClick) {
            if (auto menu = menuFromNode(xmlNode())) {
                // The menu is placed 4 units past the button's height: a button 24 high opens it
                // at y 28.
                menu->popUpMenuPositioningItem(nullptr, Point{0, bounds().size.height + 4}, sharedView());
                setMenu(nullptr);
                return;
            }
        }
    }
    if (showClose && highlightCloseButton) {
        // The close script runs before the host is told to delete the button. If the host refuses,
        // or there is none, the click is still used up and nothing below runs.
        if (delegate && delegate->shouldDelete(*this)) {
            if (close && !close->empty()) executeScript(*close);
            delegate->deleteOneButton(*this);
        }
        return;
    }
    // A target that is gone, an empty name or a method the target lacks skips only this step. The
    // target is called before the toggle below, so it still sees the old selection, while the
    // "default" action and the click script see the new one.
    if (auto t = target(); t && !action_.empty() && t->respondsToSelector(action_)) {
        const Value arg(std::static_pointer_cast<platform::Object>(self));
        t->performSelector(action_, std::span<const Value>(&arg, 1));
    }
    // The toolbar decides selection for its own items, so toggling here would compete with it.
    if (!inToolBar()) setSelected(!selected_);
    sendActionForEvent(std::string("default"));
    doClickAction();
}

void ZEUIButton::doClickAction() {
    const Text& s = script(widgets::ZEScript::click);
    if (!s || s->empty()) return;
    // The script runs in the form addParamForScript returns; when that is missing or empty,
    // nothing runs.
    if (Text full = addParamForScript(s); full && !full->empty()) executeScript(*full);
}

// ---- menus

void ZEUIButton::menuUpdateUI(const std::shared_ptr<platform::MenuItem>& item) {
    ZEUIView::menuUpdateUI(item);
    // Marks the entry for the current choice by comparing its name, not its shown title, with the
    // button's title. Items of another class are left as the base handled them.
    if (auto* zi = dynamic_cast<widgets::ZEMenuItem*>(item.get()); zi && title_ && zi->name == *title_)
        item->setState(1);
}

void ZEUIButton::menuClickItem(const std::shared_ptr<platform::MenuItem>& item) {
    ZEUIView::menuClickItem(item);
    auto* zi = dynamic_cast<widgets::ZEMenuItem*>(item.get());
    // Items without data, and buttons without menuchangetitle, stop after the base handling: the
    // title and ownerButtonData stay as they were and the host is not told.
    if (!zi || zi->data.empty() || !menuchangetitle) return;
    setTitle(item->title());
    ownerButtonData = zi->ownerButtonData;
    // Comes last because the host saves the title and data set just above.
    if (auto d = buttonDelegate()) d->updateSerializeInfo(item, *this);
}

void ZEUIButton::menuClickItemForJs(const Text& title, const Text& data, const Text& script) {
    // All three must be present but may be empty; with empty data the item still gets the base
    // handling but leaves the title unchanged. Building an item lets a script's choice take the
    // same path as a real menu click.
    if (!title || !data || !script) return;
    auto item = std::make_shared<widgets::ZEMenuItem>();
    item->setTitle(*title);
    item->data = *data;
    item->actionScript = *script;
    menuClickItem(item);
}

// ---- toolbar animation and the user-action log

void ZEUIButton::updateButtonStatusWhenAnimation() {
    if (!showClose) return;
    Point p{};
    // No event comes with this call, so the pointer's present position is asked for; an animated
    // button can move under a pointer that stands still.
    if (window()) p = convertPointFromScreen(platform::Application::shared().mouseLocation());
    needDrawCloseButton = platform::pointInRectInclusive(p, bounds());
    setNeedsDisplay(true);
}

std::optional<std::string> ZEUIButton::userActionRecord(const Event& e) {
    const std::string t = title_.value_or("");
    HXLOG("{}, {}", static_cast<unsigned long>(e.type), t);
    switch (e.type) {
        case EventType::kLeftMouseDown: {
            // The toolbar's function buttons are logged with fixed texts by type: 1 add, 2 slide
            // left, 5 slide right, 6 more. Other types go on to the texts that carry the title.
            switch (funcationButtonType) {
                case 1:
                    return std::string("点击工具栏添加按钮");
                case 2:
                    return std::string("点击工具栏向左滑动按钮");
                case 5:
                    return std::string("点击工具栏向右滑动按钮");
                case 6:
                    return std::string("点击工具栏更多按钮");
                default:
                    break;
            }
            const Point p = convertPointFromView(e.locationInWindow, nullptr);
            // Tested before the general text, or a press on the close area would be logged as an
            // ordinary one. The text is made on the press, so a click later dragged away is
            // recorded too.
            if (rcClose.contains(p)) return fmt::format("点击关闭按钮:{}", t);
            return fmt::format("点击{}按钮", t);
        }
        case EventType::kScrollWheel:
            return std::string("在工具栏使用滚动功能");
        case EventType::kKeyDown:
            return fmt::format("键盘按键:{}", e.characters);
        default:
            return std::nullopt;
    }
}

}  // namespace controls
