// The layer item's model: properties, states, size, inner layout, hit areas and pictures; the shared
// drawing delegate.
#include "controls/ZEUILayerForButton.h"

#include "controls/ZEUIButton.h"

#include <algorithm>
#include <cmath>

#include "cells/CellSupport.h"
#include "platform/Text.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"
#include "widgets/ZEMenu.h"
#include "widgets/ZEStyleConfigure.h"
#include "widgets/ZEWidgetServices.h"

namespace controls {

using platform::Point;
using platform::Rect;
using platform::Size;

namespace {
// Declared ahead because the imageSize setter in the class table below calls it; the definition
// follows in the same unnamed namespace.
Size capped(Size s);
}  // namespace

HX_CLASS(ZEUIBaseLayerForButton) {
    c.declare({
        property("data", &ZEUIBaseLayerForButton::data),
        property("backcolor", &ZEUIBaseLayerForButton::backcolor),
        property("tagname", &ZEUIBaseLayerForButton::tagname),
        method("userDraw", &ZEUIBaseLayerForButton::userDraw),
    });
}

// Entries bound to a setter follow its rules when a page writes them: selected and buttonState are
// refused on an item of type 0, and imageSize is capped. The fontsize entry has no field of its
// own; it reads the size of textFont, or 0 without a font.
HX_CLASS(ZEUILayerForButton) {
    c.declare({
        property("label", &ZEUILayerForButton::label, &ZEUILayerForButton::setLabel),
        property("title", &ZEUILayerForButton::title),
        property("widgetName", &ZEUILayerForButton::widgetName),
        property("textFont", &ZEUILayerForButton::textFont),
        property(
            "fontsize", [](ZEUILayerForButton& l) { return l.textFont ? l.textFont->pointSize() : 0.0; },
            &ZEUILayerForButton::setFontsize),
        property("underline", &ZEUILayerForButton::underline),
        property("italic", &ZEUILayerForButton::italic),
        property("ellipsis", &ZEUILayerForButton::ellipsis),
        property("multiline", &ZEUILayerForButton::multiline),
        property("bold", &ZEUILayerForButton::bold),
        property("horalign", &ZEUILayerForButton::horalign),
        property("veralign", &ZEUILayerForButton::veralign),
        property("disabledbackcolor", &ZEUILayerForButton::disabledbackcolor),
        property("disabledforecolor", &ZEUILayerForButton::disabledforecolor),
        property("forecolor", &ZEUILayerForButton::forecolor),
        property("selectbackcolor", &ZEUILayerForButton::selectbackcolor),
        property("selectforecolor", &ZEUILayerForButton::selectforecolor),
        property("hoverbackcolor", &ZEUILayerForButton::hoverbackcolor),
        property("hoverforecolor", &ZEUILayerForButton::hoverforecolor),
        property("pushdownbackcolor", &ZEUILayerForButton::pushdownbackcolor),
        property("pushdownforecolor", &ZEUILayerForButton::pushdownforecolor),
        property("menuIconNormalbackcolor", &ZEUILayerForButton::menuIconNormalbackcolor),
        property("menuIconPushdownbackcolor", &ZEUILayerForButton::menuIconPushdownbackcolor),
        property("closeBtnNormalbackcolor", &ZEUILayerForButton::closeBtnNormalbackcolor),
        property("closeBtnNormalforecolor", &ZEUILayerForButton::closeBtnNormalforecolor),
        property("closeBtnHoverbackcolor", &ZEUILayerForButton::closeBtnHoverbackcolor),
        property("closeBtnHoverforecolor", &ZEUILayerForButton::closeBtnHoverforecolor),
        property("closeBtnPushDownbackcolor", &ZEUILayerForButton::closeBtnPushDownbackcolor),
        property("closeBtnPushDownforecolor", &ZEUILayerForButton::closeBtnPushDownforecolor),
        property("highlightCloseButton", &ZEUILayerForButton::highlightCloseButton,
                 &ZEUILayerForButton::setHighlightCloseButton),
        property("paddings", &ZEUILayerForButton::paddings),
        property("imagePosition", &ZEUILayerForButton::imagePosition),
        property("image", &ZEUILayerForButton::image, &ZEUILayerForButton::setImage),
        property("buttonType", &ZEUILayerForButton::buttonType),
        property("menutButtonType", &ZEUILayerForButton::menutButtonType),
        property("showClose", &ZEUILayerForButton::showClose),
        property("selected", &ZEUILayerForButton::isSelected, &ZEUILayerForButton::setSelected),
        property("itemWidth", &ZEUILayerForButton::itemWidth),
        property("itemHeight", &ZEUILayerForButton::itemHeight),
        property(
            "imageSize", [](ZEUILayerForButton& l) { return l.imageSize; },
            [](ZEUILayerForButton& l, Size size) { l.imageSize = capped(size); }),
        property("buttonState", &ZEUILayerForButton::buttonState, &ZEUILayerForButton::setButtonState),
        property("mouseState", &ZEUILayerForButton::mouseState, &ZEUILayerForButton::setMouseState),
        property("bordercolor", &ZEUILayerForButton::bordercolor),
        property("borderwidth", &ZEUILayerForButton::borderwidth),
        property("cornerRadiusValue", &ZEUILayerForButton::cornerRadiusValue),
        property("close", &ZEUILayerForButton::close).script(),
        property("menuchangetitle", &ZEUILayerForButton::menuchangetitle),
        property("ownerButtonData", &ZEUILayerForButton::ownerButtonData),
        property("click", &ZEUILayerForButton::click).script(),
        property("isLocalImage", &ZEUILayerForButton::isLocalImage, &ZEUILayerForButton::setIsLocalImage),
        property("isFuncBtn", &ZEUILayerForButton::isFuncBtn),
        property("type", &ZEUILayerForButton::type),
        property("isDrawCloseBtn", &ZEUILayerForButton::isDrawCloseBtn),
        property("enabled", &ZEUILayerForButton::isEnabled, &ZEUILayerForButton::setEnabled),
        property("isDrawBorder", &ZEUILayerForButton::isDrawBorder),
        property("isDraw", &ZEUILayerForButton::isDraw),
        property("verLineColor", &ZEUILayerForButton::verLineColor),
        property("verLineWidth", &ZEUILayerForButton::verLineWidth),
        property("verLinePos", &ZEUILayerForButton::verLinePos),
        property("isButtonClicked", &ZEUILayerForButton::isButtonClicked),
        property("closeButtonLoaction", &ZEUILayerForButton::closeButtonLoaction),
        property("rcImage", &ZEUILayerForButton::rcImage),
        property("rcLabel", &ZEUILayerForButton::rcLabel),
        property("rcClose", &ZEUILayerForButton::rcClose),
        property("rcMenuButton", &ZEUILayerForButton::rcMenuButton),
        property("isFirstShow", &ZEUILayerForButton::isFirstShow),
        method("calcSize", &ZEUILayerForButton::calcSize),
        method("calcSubItemRect", &ZEUILayerForButton::calcSubItemRect),
        method("padding:", &ZEUILayerForButton::padding),
        method("needMenuIcon", &ZEUILayerForButton::needMenuIcon),
        method("menutIconWidth", &ZEUILayerForButton::menutIconWidth),
        method("calcImageSize", &ZEUILayerForButton::calcImageSize),
        method("calcTextSize", &ZEUILayerForButton::calcTextSize),
        method("whichRect:withType:", [](ZEUILayerForButton& l, const ZEUILayerForButton::Text& area,
                                         Point p) { return l.whichRect(area, p); }),
        method("canSelect", &ZEUILayerForButton::canSelect),
        method("setEnabled:", &ZEUILayerForButton::setEnabled),
        method("setSelected:", &ZEUILayerForButton::setSelected),
        method("isSelected", &ZEUILayerForButton::isSelected),
        method("setButtonState:", &ZEUILayerForButton::setButtonState),
        method("setMouseState:", &ZEUILayerForButton::setMouseState),
        method("setLabel:", &ZEUILayerForButton::setLabel),
        method("setImage:", &ZEUILayerForButton::setImage),
        method("setHidden:", &ZEUILayerForButton::setHidden),
        method("setFontsize:", &ZEUILayerForButton::setFontsize),
        method("slideRect", &ZEUILayerForButton::slideRect),
        method("lineSlideRect", &ZEUILayerForButton::lineSlideRect),
        method("addItemParam:forKey:", &ZEUILayerForButton::addItemParam),
        method("menuClickItemForJs:withData:withScript:", &ZEUILayerForButton::menuClickItemForJs),
        method("getData", &ZEUILayerForButton::getData),
        method("getTitle", &ZEUILayerForButton::getTitle),
        method("viewDidSetFrameStyle", &ZEUILayerForButton::viewDidSetFrameStyle),
        method("userDraw", &ZEUILayerForButton::userDraw),
    });
}

HX_CLASS(ZEUILayerForRules) {
    c.declare({
        method("wasRulesFixRange:withFixRange:", &ZEUILayerForRules::wasRulesFixRange),
    });
}

HX_CLASS(ZEUILayerForTip) {
    c.declare({
        property("horizontal", &ZEUILayerForTip::horizontal),
    });
}

namespace {

// A missing text compares as empty, so callers can match keywords without a check of their own.
std::string lowered(const std::optional<std::string>& text) {
    return text ? platform::asciiLowercase(*text) : std::string();
}

// Sizes and paddings beyond a million points are cut to that, so that sums of them stay finite.
constexpr double kMaxExtent = 1e6;

// NaN and infinity become 0 rather than a limit, since clamping cannot bring NaN into range.
// 2000000 becomes 1000000.
double capped(double v) {
    return std::isfinite(v) ? std::clamp(v, -kMaxExtent, kMaxExtent) : 0;
}

Size capped(Size s) {
    return {capped(s.width), capped(s.height)};
}

// Left and top edges inside, right and bottom edges outside.
bool inRect(const Rect& r, Point p) {
    // With half-open edges, two areas that touch never both claim the same point.
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

}  // namespace

// ---- base

ZEUIBaseLayerForButton::ZEUIBaseLayerForButton() : tagname(std::string("view")) {}

// Sets the item's own flag along with the layer's request to display; item code should call this
// rather than setNeedsDisplay alone.
void ZEUIBaseLayerForButton::redraw() {
    needsRedraw_ = true;
    setNeedsDisplay();
}

// ---- item model

ZEUILayerForButton::ZEUILayerForButton() {
    tagname = std::string("button");
    setName(widgets::getUniViewID("ZEUILayerForButton"));
    textFont = widgets::ZEStyleConfigure::instance().fontByName("default");
}

void ZEUILayerForButton::setLabel(const Text& label) {
    if (label == label_) return;
    label_ = label;
    redraw();
}

// The test is written as a negated range so that NaN, which fails both comparisons, is refused
// too.
void ZEUILayerForButton::setFontsize(double size) {
    // No font of no size or of thousands of points: the font stays.
    if (!(size > 0 && size <= 1000)) return;
    const platform::Font base =
        textFont.value_or(widgets::ZEStyleConfigure::instance().fontByName("default"));
    textFont = base.withSize(size);
}

void ZEUILayerForButton::setHighlightCloseButton(bool on) {
    if (on == highlightCloseButton_) return;
    highlightCloseButton_ = on;
    redraw();
}

// Takes a comma-separated list. If at least one part is a picture file name, the pictures are
// loaded, the first becomes the current one and the other parts are dropped. If none is, the whole
// list is kept as icon names. An empty list leaves the present image alone.
void ZEUILayerForButton::setImage(const Text& list) {
    if (!list || list->empty()) return;
    image_ = list;
    allImages_.clear();
    const std::vector<std::string> parts = cells::separatedByString(*list, ",", false, false);
    auto delegate = buttonDelegate();
    std::shared_ptr<platform::View> host = delegate ? delegate->hostView() : nullptr;
    for (const std::string& part : parts) {
        if (!cells::isPictureFileName(part)) continue;
        auto picture = std::make_shared<widgets::ZEImage>();
        // Must precede load, which is why a later change of the flag loads the whole list again.
        picture->setIsLocalImage(isLocalImage_);
        picture->load(part, host);
        allImages_.push_back(std::move(picture));
    }
    if (!allImages_.empty())
        imagePicture_ = allImages_.front();
    else
        allIcons_ = parts;
}

void ZEUILayerForButton::setIsLocalImage(bool on) {
    if (on == isLocalImage_) return;
    isLocalImage_ = on;
    // Passes a copy because setImage takes a reference and assigns it to image_, which would
    // otherwise be its own argument.
    if (image_ && !image_->empty()) setImage(Text(image_));
}

// Refused for a disabled item and for type 0. A real change also clears isButtonClicked; repeating
// the present state leaves that mark alone.
void ZEUILayerForButton::setButtonState(int64_t state) {
    if (!enabled_ || type == 0 || state == buttonState_) return;
    isButtonClicked = false;
    buttonState_ = state;
    redraw();
}

// Unlike the button state, this may change on an item of type 0.
void ZEUILayerForButton::setMouseState(int64_t state) {
    if (!enabled_ || state == mouseState_) return;
    mouseState_ = state;
    redraw();
}

// Disabling drops a selection, as 2 is also the state that setSelected(false) sets. Enabling again
// does not bring the earlier state back.
void ZEUILayerForButton::setEnabled(bool on) {
    if (!on) {
        // The forced states go around the setters, which refuse changes of a disabled item.
        if (buttonState_ != 2) isButtonClicked = false;
        buttonState_ = 2;
        mouseState_ = 2;
    }
    enabled_ = on;
    redraw();
}

void ZEUILayerForButton::setSelected(bool on) {
    if (type == 0) return;
    // On a disabled item the setter refuses, so the selection stays as it was and only the redraw
    // below happens.
    setButtonState(on ? 1 : 2);
    redraw();
}

void ZEUILayerForButton::setHidden(bool hidden) {
    if (hidden == isHidden()) return;
    Layer::setHidden(hidden);
    // Called after the layer has changed, so that the delegate lays out with the new visibility.
    // An unchanged value returns earlier and costs no layout.
    if (auto d = buttonDelegate()) d->reLayout(*this);
}

// A later value for the same key replaces the earlier one. Nil is ignored, so it cannot be used to
// remove an entry.
void ZEUILayerForButton::addItemParam(const platform::Value& value, const Text& key) {
    if (!key || value.isNil()) return;
    itemParams_[*key] = value;
}

// Builds a menu item from script arguments and hands it to the delegate's menu click handling. All
// three texts must be present, though they may be empty.
void ZEUILayerForButton::menuClickItemForJs(const Text& title, const Text& data, const Text& script) {
    if (!title || !data || !script) return;
    auto item = std::make_shared<widgets::ZEMenuItem>();
    item->setTitle(*title);
    item->data = *data;
    item->actionScript = *script;
    // Requires the item to be owned by a shared_ptr already.
    item->parentButton = shared_from_this();
    if (auto d = buttonDelegate()) d->menuClickItem(item);
}

void ZEUILayerForButton::viewDidSetFrameStyle() {
    if (!isHidden()) redraw();
}

// ---- size and layout

std::vector<double> ZEUILayerForButton::calcPaddings() const {
    std::vector<double> out;
    if (!paddings || paddings->empty()) return out;
    for (const std::string& part : cells::separatedByString(*paddings, ",", false, false))
        out.push_back(capped(platform::doubleValue(part)));
    return out;
}

// All or nothing: with three or five values in the list every side is 0. The text is parsed anew
// on each call, so a changed paddings value takes effect at once.
double ZEUILayerForButton::padding(int64_t index) const {
    if (index < 0 || index > 3) return 0;
    const std::vector<double> p = calcPaddings();
    return p.size() == 4 ? p[static_cast<size_t>(index)] : 0;
}

// Both kinds reserve a strip 16 points wide at the right edge, which calcSubItemRect uses in place
// of the right padding.
bool ZEUILayerForButton::needMenuIcon() const {
    const std::string t = lowered(menutButtonType);
    return t == "one" || t == "segment";
}

bool ZEUILayerForButton::canSelect() const {
    const std::string t = lowered(buttonType);
    return t == "check" || t == "radio" || t == "selectable";
}

// Measures text without the extra point that calcTextSize adds, and gives a zero size, not 1 by 1,
// when text or font is missing.
Size ZEUILayerForButton::getTextArea(const Text& text, const std::optional<platform::Font>& font) {
    if (!text || text->empty() || !font) return {};
    platform::TextAttributes attrs;
    attrs.font = *font;
    const Rect r = platform::AttributedString(*text, attrs).boundingRect({0, 0});
    return r.size;
}

// One point is added each way, so an empty label counts as 1 by 1, like a text of no size.
Size ZEUILayerForButton::calcTextSize() const {
    if (!label_ || label_->empty() || !textFont) return {1, 1};
    platform::TextAttributes attrs;
    attrs.font = *textFont;
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;
    const Size s = platform::AttributedString(*label_, attrs).size();
    return {s.width + 1, s.height + 1};
}

// A fixed itemWidth or itemHeight above 0 wins. In a horizontal bar the width otherwise comes from
// the content and the height from the host; in a vertical one it is the other way round. Without a
// delegate the bar counts as horizontal with a host of no size.
Size ZEUILayerForButton::calcSize() {
    auto d = buttonDelegate();
    const bool horizontalBar = d ? d->horizontal() : true;
    const Size host = d ? d->delegateSize() : Size{};
    const Size I = imageSize, S = calcTextSize();
    const bool four = calcPaddings().size() == 4;
    // Extent of picture and text along one axis: the larger where they share it, the sum with a
    // gap of 2 where they follow each other, the picture alone for position 1.
    auto content = [&](double i, double s) {
        switch (imagePosition) {
            case 0:
            case 4:
            case 5:
            case 6:
                return std::max(i, s);
            case 2:
            case 3:
            case 7:
            case 8:
                return i + 2 + s;
            case 1:
                return i;
            default:
                return 0.0;
        }
    };
    // With paddings "5,2,5,2", picture width 16, text width 40, position 2 and a close button, the
    // width is 5 + 5 + 15 + 16 + 2 + 40 = 83. A menu icon puts 16 in place of the right padding,
    // giving 94.
    auto along = [&](int lead, int trail, double i, double s) {
        double v = 0;
        if (four) v += padding(lead) + (needMenuIcon() ? 16 : padding(trail));
        if (showClose) v += 15;
        return v + content(i, s);
    };
    if (horizontalBar) {
        const double w = itemWidth > 0 ? static_cast<double>(itemWidth) : along(0, 2, I.width, S.width);
        const double h = itemHeight > 0 ? static_cast<double>(itemHeight) : host.height;
        return {w, h};
    }
    double h;
    // The item's own height comes first, then one shared by the delegate's items, then the
    // measured content.
    if (itemHeight > 0)
        h = static_cast<double>(itemHeight);
    else if (const int64_t shared = d ? d->itemHeight() : 0; shared > 0)
        h = static_cast<double>(shared);
    else
        h = along(1, 3, I.height, S.height);
    const double w = itemWidth > 0 ? static_cast<double>(itemWidth) : host.width;
    return {w, h};
}

// Splits the bounds into label, picture, close and menu areas, so the bounds must be final before
// the call, and it must run again when sizes, paddings or positions change. Drop a call and
// whichRect tests against old rectangles. The examples below use bounds of 100 by 24, paddings
// "5,2,5,2" and no menu icon: L 5, T 2, R 5, D 2, C 20.
void ZEUILayerForButton::calcSubItemRect() {
    const double W = bounds().width(), H = bounds().height();
    double L = padding(0);
    const double T = padding(1), D = padding(3);
    const double R = needMenuIcon() ? 16 : padding(2);
    const double C = H - T - D;
    const Size I = imageSize;
    if (showClose) {
        if (lowered(closeButtonLoaction) == "leading") {
            rcClose = Rect(L, (H - 11) / 2, 11, 11);
            // Moves the left edge for everything placed afterwards: 11 for the button and 4 of
            // gap, so L goes from 5 to 20.
            L += 15;
        } else {
            // Any place other than "leading" puts the button at the right: x = 100 - 5 - 15 = 80,
            // y = (24 - 11) / 2 = 6.5.
            rcClose = Rect(W - R - 15, (H - 11) / 2, 11, 11);
        }
    }
    switch (imagePosition) {
        case 0: {
            // A leading button has already moved L, so only a trailing one takes room here. The
            // label is 100 - 5 - 5 - 15 = 75 wide and ends at 80, where the button begins.
            const double E = showClose && lowered(closeButtonLoaction) == "trailing" ? 15 : 0;
            rcLabel = Rect(L, T, W - L - R - E, C);
            break;
        }
        case 1:
            rcImage = Rect(L, T, W - L - padding(2), C);
            break;
        case 2:
            // Picture before text: with a picture width of 16 it covers 5 to 21, and the label
            // starts at 23 with a width of 72.
            rcImage = Rect(L, T, I.width, C);
            rcLabel = Rect(L + I.width + 2, T, W - (L + I.width + 2) - R, C);
            break;
        case 3:
            // Mirror of the case above: the picture starts at 100 - 5 - 16 = 79 and the label is
            // 79 - 2 - 5 = 72 wide.
            rcImage = Rect(W - R - I.width, T, I.width, C);
            rcLabel = Rect(L, T, rcImage.x() - 2 - L, C);
            break;
        case 4:
            // The picture sits against the far end of the height. At a picture height of 8 it
            // starts at 24 - 2 - 8 = 14, leaving the label a height of 14 - 2 - 2 = 10.
            rcImage = Rect(L, H - D - I.height, W - R - L, I.height);
            rcLabel = Rect(L, T, W - R - L, rcImage.y() - 2 - T);
            break;
        case 5:
            // The picture comes first along the height: with a height of 8 the label starts at 2 +
            // 8 + 2 = 12 and is 10 high.
            rcImage = Rect(L, T, W - L - R, I.height);
            rcLabel = Rect(L, T + I.height + 2, W - L - R, H - D - (T + I.height + 2));
            break;
        case 6:
            // Text is laid over the picture, in one shared rectangle.
            rcImage = Rect(L, T, W - L - R, C);
            rcLabel = rcImage;
            break;
        default:
            // Other positions leave the label and picture rectangles as the last layout set them.
            break;
    }
    if (needMenuIcon()) rcMenuButton = Rect(W - 16, T, 16, C);
}

// The point is in the item's own coordinates, and the areas are those of the last calcSubItemRect.
// "segment" and "close" answer only when the item has that part; "one" stands for the whole item
// whatever its menu type. Unknown names give false.
bool ZEUILayerForButton::whichRect(const Text& area, Point p) const {
    if (!area || area->empty()) return false;
    const std::string name = platform::asciiLowercase(*area);
    if (lowered(menutButtonType) == "segment" && name == "segment") return inRect(rcMenuButton, p);
    if (showClose && name == "close") return inRect(rcClose, p);
    if (name == "one") return inRect(bounds(), p);
    return false;
}

Rect ZEUILayerForButton::verLineCut(const Rect& r) const {
    return verLineRect(r, verLinePos, static_cast<double>(verLineWidth));
}

Rect ZEUILayerForButton::lineSlideRect() const {
    // Works on the frame, so the result is in the parent layer's coordinates, unlike the areas of
    // calcSubItemRect.
    return verLineCut(frame());
}

// ---- the shared drawing delegate

void ZELayerButtonDelegate::attach(platform::Layer& layer) {
    // The layer's handler holds the delegate weakly, so the layer does not keep it alive, and once
    // it is gone drawing does nothing. The delegate must already be owned by a shared_ptr here, or
    // the weak pointer is empty from the start.
    std::weak_ptr<ZELayerButtonDelegate> weak = weak_from_this();
    layer.setDrawHandler([weak](platform::Layer& l, platform::GraphicsContext& ctx) {
        if (auto d = weak.lock()) d->drawLayer(l, ctx);
    });
}

void ZELayerButtonDelegate::drawLayer(platform::Layer& layer, platform::GraphicsContext& ctx) {
    auto* drawn = dynamic_cast<ZEUIBaseLayerForButton*>(&layer);
    // Layers of other classes are left undrawn, without an error.
    if (!drawn) return;
    // Whatever the layer sets while drawing (clip, colours, line widths) ends with its drawing.
    ctx.save();
    {
        // Makes ctx the current context for drawing code that asks for it. The inner block ends
        // this before the saved state is restored.
        platform::GraphicsContext::Scope current(ctx);
        drawn->userDraw();
    }
    ctx.restore();
    // Reported only after userDraw has returned and the context is back in its former state.
    drawn->didDraw();
}

bool ZELayerButtonDelegate::shouldInheritContentsScale(platform::Layer& layer, double /*scale*/) {
    // Layers here draw at the scale of the context they are rendered into; only the redraw remains.
    if (auto* drawn = dynamic_cast<ZEUIBaseLayerForButton*>(&layer))
        drawn->redraw();
    else
        layer.setNeedsDisplay();
    // The answer is the same for both kinds of layer; they differ only in that an item also gets
    // its own redraw flag set.
    return true;
}

}  // namespace controls
