/*
 * Draws and drives single toolbar entries and lays them out in a horizontal strip. The strip
 * measures each entry through getSize, hides those that do not fit and stretches the rest across
 * its width. An entry tracks hover, press and close-box state from mouse events; a release either
 * closes it through its toolbar or runs doAction, which calls the target and then the script.
 * Target and scripts are read from the toolbar item on the first click or close, so loadItemData
 * has to run before they are used. Selection by data goes from the strip to the entries through
 * setIsSelected.
 */
#include "toolbars/ZEUIToolBarItemsView.h"

#include <cmath>
#include <cstdio>

#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "toolbars/ZEToolBarItem.h"
#include "toolbars/ZEUIToolBarView.h"
#include "widgets/ZEWidgetServices.h"

namespace toolbars {

using platform::Point;
using platform::Rect;
using platform::Size;
using platform::Value;
using Text = std::optional<std::string>;

HX_CLASS(ZEUIToolBarItemView) {
    c.declare({
        property("isSelected", &ZEUIToolBarItemView::isSelected, &ZEUIToolBarItemView::setIsSelected),
        property("displayType", &ZEUIToolBarItemView::displayType, &ZEUIToolBarItemView::setDisplayType),
        property("imageName", &ZEUIToolBarItemView::imageName, &ZEUIToolBarItemView::setImageName),
        property("labelText", &ZEUIToolBarItemView::labelText, &ZEUIToolBarItemView::setLabelText),
        property("fixedWidth", &ZEUIToolBarItemView::fixedWidth),
        property("itemType", &ZEUIToolBarItemView::itemType),
        property("showClose", &ZEUIToolBarItemView::showClose),
        method("testAction:",
               [](ZEUIToolBarItemView& v, std::shared_ptr<platform::Object> s) { v.testAction(s); }),
    });
}

HX_CLASS(ZEUIToolBarItemsView) {
    // itemSpace and allowsMultipleSelection are bound as plain fields without a setter of this
    // class, so a new gap takes effect at the next flashLayout, while isItemWidthAutoSize and
    // itemWidth lay out at once.
    c.declare({
        property("allowsMultipleSelection", &ZEUIToolBarItemsView::allowsMultipleSelection),
        property("isItemWidthAutoSize", &ZEUIToolBarItemsView::isItemWidthAutoSize,
                 &ZEUIToolBarItemsView::setIsItemWidthAutoSize),
        property("itemWidth", &ZEUIToolBarItemsView::itemWidth, &ZEUIToolBarItemsView::setItemWidth),
        property("itemSpace", &ZEUIToolBarItemsView::itemSpace),
        property("firstVisibleIndex", &ZEUIToolBarItemsView::firstVisibleIndex,
                 &ZEUIToolBarItemsView::setFirstVisibleIndex),
        property("currentData", &ZEUIToolBarItemsView::currentData, &ZEUIToolBarItemsView::setCurrentData),
        method("calcAllSize", &ZEUIToolBarItemsView::calcAllSize),
    });
}

// ---- the item view

ZEUIToolBarItemView::ZEUIToolBarItemView() {
    cell_->setTitle(std::string());
    cell_->setImage(std::string("png_ico (1).png"));
    // Matches the initial displayType_ of 0. setDisplayType skips equal values, so the cell has to
    // start in step with that field.
    cell_->position = 0;
    cell_->autoFit = true;
}

// What the caller asks for is filtered by itemType: types 0 and 2 cannot hold a selection and end
// up unselected even for true, types 1 and 3 take the value, and an unknown type is left as it was
// without a redraw.
void ZEUIToolBarItemView::setIsSelected(bool on) {
    if (on == selected_) return;
    switch (itemType) {
        case 0:
        case 2:
            selected_ = false;
            break;
        case 1:
        case 3:
            selected_ = on;
            break;
        default:
            return;
    }
    setNeedsDisplay(true);
}

void ZEUIToolBarItemView::setDisplayType(uint64_t type) {
    if (type == displayType_) return;
    displayType_ = type;
    cell_->position = type;
    layoutChilds();
}

void ZEUIToolBarItemView::setImageName(const Text& name) {
    imageName_ = name;
    cell_->setImage(name);
}

void ZEUIToolBarItemView::setLabelText(const Text& text) {
    labelText_ = text;
    cell_->setTitle(text);
}

// The close box and the cell are placed from the view's own geometry, so the base class has to
// store the new frame first.
void ZEUIToolBarItemView::setFrame(const Rect& frame) {
    ZEUIView::setFrame(frame);
    layoutChilds();
}

// Only a weak reference to the target is kept. When the target is gone, doAction skips the call. A
// target and action named by the toolbar item can later replace these in loadItemData.
void ZEUIToolBarItemView::addTarget(const std::shared_ptr<platform::View>& target,
                                    const std::string& action) {
    target_ = target;
    action_ = action;
}

Size ZEUIToolBarItemView::getSize() {
    // A fixedWidth of 0 counts as fixed; the default of -1 asks for measuring instead. The height
    // is the parent's, cut to whole points, or 22 while the entry has no parent.
    if (fixedWidth >= 0) {
        auto parent = superview();
        return {double(fixedWidth), parent ? std::trunc(parent->bounds().size.height) : 22.0};
    }
    return getAutoFitSize();
}

Size ZEUIToolBarItemView::getAutoFitSize() {
    if (auto parent = superview()) cell_->frame = parent->bounds();
    return {};
}

// Centres an 11-point box vertically and uses the same gap as its right margin. With bounds of 100
// x 22 at the origin, y is (22 - 11) / 2 = 5.5 and x is 100 - 11 - 5.5 = 83.5.
void ZEUIToolBarItemView::layoutClose() {
    const Rect b = bounds();
    const double y = b.origin.y + (b.size.height - 11) / 2;
    rectClose = {b.origin.x + b.size.width - 11 - y, y, 11, 11};
}

// Recomputes everything that depends on the entry's size or display type, then asks for a redraw.
void ZEUIToolBarItemView::layoutChilds() {
    layoutClose();
    cell_->calcDrawInfo(frame());
    setNeedsDisplay(true);
}

void ZEUIToolBarItemView::drawRect(const Rect&) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    // Selection wins over hover, so a selected entry keeps its colour under the pointer.
    bkColor = selected_ ? bkSelectedColor : (isMouseHover ? bkHoverColor : bkDefColor);
    cell_->textColor = selected_ ? platform::Color::whiteColor() : platform::Color::blackColor();
    ctx->setFillColor(bkColor);
    ctx->fillRect(b);
    // The cell gets 2 points of air on each side and gives up a square of the entry's height to
    // the close box. An entry of 100 x 22 with showClose leaves 100 - 4 - 22 = 74 points for image
    // and label.
    const double width = b.size.width - 4 - (showClose ? b.size.height : 0);
    cell_->drawWithFrame({b.origin.x + 2, b.origin.y, width, b.size.height}, this);
    if (auto t = toolbar.lock(); t && t->appearance().bordercolor) {
        // The toolbar's border colour is stored in bdColor because drawDeleteButtonInRect uses it
        // as well, so this has to happen before the close box is drawn. Without a toolbar or a
        // border colour, bdColor keeps its previous value and no border is drawn.
        bdColor = *t->appearance().bordercolor;
        ctx->setStrokeColor(bdColor);
        ctx->strokePath(platform::BezierPath::rect(b));
    }
    if (needDrawClose) drawDeleteButtonInRect(rectClose, hoverClose);
}

// With highlight the box is filled red under a white cross. Otherwise it is outlined in the border
// colour, and the cross turns white just on a selected entry, where it must stand out from the
// selection background.
void ZEUIToolBarItemView::drawDeleteButtonInRect(const Rect& r, bool highlight) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const platform::BezierPath box = platform::BezierPath::roundedRect(r, 2, 2);
    if (highlight) {
        ctx->setFillColor(platform::Color(1, 0, 0));
        ctx->fillPath(box);
    } else {
        ctx->setStrokeColor(bdColor);
        ctx->strokePath(box);
    }
    platform::BezierPath cross;
    // The cross keeps 3 points away from the edges, so in the 11-point box its strokes run between
    // 3 and 8.
    cross.moveTo({r.origin.x + 3, r.origin.y + 3});
    cross.lineTo({r.origin.x + r.size.width - 3, r.origin.y + r.size.height - 3});
    cross.moveTo({r.origin.x + 3, r.origin.y + r.size.height - 3});
    cross.lineTo({r.origin.x + r.size.width - 3, r.origin.y + 3});
    cross.setLineWidth(2);
    ctx->setStrokeColor(highlight || selected_ ? platform::Color::whiteColor() : bdColor);
    ctx->strokePath(cross);
}

void ZEUIToolBarItemView::mouseEntered(const platform::Event&) {
    isMouseHover = true;
    if (showClose) {
        needDrawClose = true;
        // The box appears unlit even if the pointer came in right over it; the next move event
        // sets hoverClose from the real position.
        hoverClose = false;
    }
    setNeedsDisplay(true);
}

void ZEUIToolBarItemView::mouseExited(const platform::Event&) {
    isMouseHover = needDrawClose = hoverClose = false;
    setNeedsDisplay(true);
}

void ZEUIToolBarItemView::mouseMoved(const platform::Event& e) {
    setCloseHoverdWithPoint(e.locationInWindow);
}

void ZEUIToolBarItemView::mouseDragged(const platform::Event& e) {
    setCloseHoverdWithPoint(e.locationInWindow);
}

// Converts from window coordinates, which the null view stands for, and keeps curPoint current
// even for entries without a close box. A redraw is requested just when the pointer crosses the
// box's edge, not on each move.
void ZEUIToolBarItemView::setCloseHoverdWithPoint(Point windowPoint) {
    curPoint = convertPointFromView(windowPoint, nullptr);
    if (!showClose) return;
    const bool in = rectClose.contains(curPoint);
    if (in == hoverClose) return;
    hoverClose = in;
    setNeedsDisplay(true);
}

void ZEUIToolBarItemView::mouseDown(const platform::Event& e) {
    // A press on the close box must not change the selection or arm the entry; mouseUp does the
    // closing.
    if (showClose && hoverClose) return;
    switch (itemType) {
        case 0:
        case 2:
            selected_ = false;
            isPushed = true;
            break;
        case 1:
            // Type 1 flips on the press, so letting go outside the entry still leaves it flipped.
            // Type 3 is merely armed here, and its selection is changed through setIsSelected.
            selected_ = !selected_;
            isPushed = true;
            break;
        case 3:
            isPushed = true;
            break;
        default:
            break;
    }
    ZEUIView::mouseDown(e);
    setNeedsDisplay(true);
}

// Whether this is a close is decided by hoverClose as the last move or drag left it. Otherwise the
// action runs when the entry was armed and the pointer is still inside it.
void ZEUIToolBarItemView::mouseUp(const platform::Event& e) {
    ZEUIView::mouseUp(e);
    if (showClose && hoverClose) {
        std::fprintf(stderr, "action @ close button @ %s\n", name().value_or("").c_str());
        auto t = toolbar.lock();
        if (!t) return;
        // closeScript is filled by loadItemData, so an entry closed before it was ever clicked has
        // to load first.
        if (needLoadItemData) loadItemData();
        if (closeScript && !closeScript->empty()) executeScript(*closeScript);
        // The script runs while the entry is still in the toolbar. The shared pointer passed here
        // keeps the entry alive during the removal call, and the return avoids touching it
        // afterwards.
        t->removeItemView(std::static_pointer_cast<ZEUIToolBarItemView>(shared_from_this()));
        return;
    }
    if (isPushed && bounds().contains(convertPointFromView(e.locationInWindow, nullptr))) {
        doAction(e);
    } else if (itemType == 3 && !selected_) {
        isPushed = false;
    }
    setNeedsDisplay(true);
}

// Both routes may run for one click: first the target's selector, with this view as the sender,
// then the action script. The selector is checked beforehand, so a target that does not implement
// it is skipped.
void ZEUIToolBarItemView::doAction(const platform::Event&) {
    if (needLoadItemData) loadItemData();
    if (auto t = target(); t && !action_.empty() && t->respondsToSelector(action_)) {
        const Value arg(std::static_pointer_cast<platform::Object>(shared_from_this()));
        t->performSelector(action_, std::span<const Value>(&arg, 1));
    }
    if (actionScript && !actionScript->empty()) {
        std::fprintf(stderr, "action script %s\n", actionScript->c_str());
        executeScript(*actionScript);
    }
}

void ZEUIToolBarItemView::loadItemData() {
    // Cleared before the item is looked up, so the load is tried once even when the item is
    // already gone.
    needLoadItemData = false;
    auto it = item.lock();
    if (!it) return;
    actionScript = it->hasItemParam(std::string("script"));
    closeScript = it->hasItemParam(std::string("close"));
    const Text target = it->hasItemParam(std::string("target")),
               action = it->hasItemParam(std::string("action"));
    // The item's target and action replace those from addTarget just as a pair; if either is
    // missing or empty, the earlier ones stay.
    if (!target || !action || target->empty() || action->empty()) return;
    if (auto* p = pageService()) target_ = p->getWidgetWithView(*target, *this);
    action_ = *action;
}

// Makes the entry its own target, so that a click logs through testAction.
void ZEUIToolBarItemView::testTargetAction() {
    addTarget(sharedView(), "testAction:");
}

void ZEUIToolBarItemView::testAction(const std::shared_ptr<platform::Object>& sender) {
    if (auto* v = dynamic_cast<ZEUIToolBarItemView*>(sender.get()))
        std::fprintf(stderr, "%s(%s)->%s\n", v->name().value_or("").c_str(),
                     v->labelText().value_or("").c_str(), "ZEUIToolBarItemView::testAction");
    else
        std::fprintf(stderr, "%s->%s\n", name().value_or("").c_str(), "ZEUIToolBarItemView::testAction");
}

// ---- the strip

std::shared_ptr<ZEUIToolBarItemView> ZEUIToolBarItemsView::itemAt(size_t i) const {
    // Yields null for an index past the end and for a subview that is not a toolbar entry, so
    // callers have to check the result.
    const auto& subs = subviews();
    return i < subs.size() ? std::dynamic_pointer_cast<ZEUIToolBarItemView>(subs[i]) : nullptr;
}

void ZEUIToolBarItemsView::setIsItemWidthAutoSize(bool on) {
    if (on == autoSize_) return;
    autoSize_ = on;
    flashLayout();
}

void ZEUIToolBarItemsView::setItemWidth(int64_t width) {
    if (width == itemWidth_) return;
    itemWidth_ = width;
    flashLayout();
}

// Lays the strip out in steps: measure, show entries from firstVisibleIndex_ while they fit, pull
// in earlier ones if room is left, then share the rest in proportion to width. With a width of
// 300, six entries of 80, no gaps and first index 4, the total is 160; entry 3 makes it 240, entry
// 2 would make it 320 and stays hidden, and the first index becomes 3. The spare 60 gives each of
// the three 80 + 20 = 100.
void ZEUIToolBarItemsView::flashLayout() {
    const size_t n = subviews().size();
    const double W = bounds().size.width, H = bounds().size.height;
    if (n == 0 || W <= 0 || H <= 0) return;
    HXLOG("size:{},{},{},{}", bounds().origin.x, bounds().origin.y, W, H);
    // An itemWidth_ of 0 means an equal share of the strip. This width is used just when auto
    // sizing is off.
    const double w0 = itemWidth_ != 0 ? double(itemWidth_) : std::trunc(W / double(n));
    std::vector<double> s(n);
    for (size_t i = 0; i < n; ++i) {
        auto it = itemAt(i);
        s[i] = autoSize_ ? (it ? std::trunc(it->getSize().width) : 0) : w0;
    }
    double T = 0, S = 0;
    int64_t V = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto& v = subviews()[i];
        if (int64_t(i) < firstVisibleIndex_) {
            v->setHidden(true);
            continue;
        }
        // The total keeps growing after the first entry that does not fit, so later entries stay
        // hidden too, even a narrow one that would fit by itself. Gaps are not counted here.
        T += s[i];
        if (T > W) {
            v->setHidden(true);
        } else {
            v->setHidden(false);
            ++V;
            S += s[i];
        }
    }
    // A total below the strip's width means that nothing overflowed at the end, so entries before
    // the first index can come back, nearest first. The walk stops at the first that does not fit,
    // which keeps the visible entries adjacent.
    if (T < W && firstVisibleIndex_ > 0) {
        for (int64_t k = firstVisibleIndex_ - 1; k >= 0; --k) {
            T += s[size_t(k)];
            if (T > W) {
                subviews()[size_t(k)]->setHidden(true);
                break;
            }
            subviews()[size_t(k)]->setHidden(false);
            ++V;
            S += s[size_t(k)];
            --firstVisibleIndex_;
        }
    }
    // With no entry visible, for example when the first one is wider than the strip, no frame is
    // touched.
    if (V < 1 || size_t(V) > n) return;
    // The room left after widths and gaps. It is negative when the gaps do not fit, and the
    // entries then shrink: three of 100 with gaps of 5 in 300 give -10, so each becomes 96.
    const double E = std::trunc(W - S - double(itemSpace) * double(V - 1));
    double x = 0, lastWidth = 0;
    size_t last = size_t(firstVisibleIndex_);
    for (int64_t c = 0; c < V; ++c) {
        const size_t i = size_t(firstVisibleIndex_ + c);
        if (i >= n || subviews()[i]->isHidden()) break;
        // Items that all measure 0 keep their widths: there is nothing to share the room by.
        const double w = S > 0 ? std::trunc(float(s[i] / S * E + s[i])) : s[i];
        subviews()[i]->setFrame({x, 0, w, H});
        x += w + double(itemSpace);
        lastWidth = w;
        last = i;
    }
    // x has already moved past the last entry and its gap, so both are taken off to find its start
    // again. The last entry then takes what truncation left over: three equal entries in 100
    // points are 33, 33 and 34 wide.
    const double lastX = x - lastWidth - double(itemSpace);
    subviews()[last]->setFrame({lastX, 0, W - lastX, H});
}

void ZEUIToolBarItemsView::setFirstVisibleIndex(int64_t index) {
    // Entries that share the strip's width equally leave nothing to scroll, so the index returns
    // to 0.
    if (!autoSize_ && itemWidth_ == 0) {
        firstVisibleIndex_ = 0;
        return;
    }
    if (index == firstVisibleIndex_) return;
    const auto& subs = subviews();
    if (subs.empty()) return;
    // Scrolling back needs a hidden first entry and scrolling forward a hidden last one; otherwise
    // that end is already in view. flashLayout may lower the accepted index again to fill the
    // strip.
    if (index < firstVisibleIndex_ && !subs.front()->isHidden()) return;
    if (index > firstVisibleIndex_ && !subs.back()->isHidden()) return;
    firstVisibleIndex_ = std::clamp<int64_t>(index, 0, int64_t(subs.size()) - 1);
    flashLayout();
}

// Does nothing for an index out of range or an entry already visible. An entry before the first
// index becomes the first one.
void ZEUIToolBarItemsView::showItem(int64_t index) {
    const int64_t n = int64_t(subviews().size());
    if (index < 0 || index >= n || !subviews()[size_t(index)]->isHidden()) return;
    if (index < firstVisibleIndex_) {
        firstVisibleIndex_ = index;
        flashLayout();
        return;
    }
    // Moves forward one entry at a time so that the target appears with the least scrolling. The
    // separate counter matters because flashLayout may lower firstVisibleIndex_ in between. The
    // loop ends without success if the entry is wider than the strip.
    for (int64_t f = std::max<int64_t>(firstVisibleIndex_, 0); f < n; ++f) {
        firstVisibleIndex_ = f;
        flashLayout();
        if (!subviews()[size_t(index)]->isHidden()) return;
    }
}

// Empty data clears the selection, while data that matches no entry leaves it as it is. In single
// selection each match deselects all the others, so of two entries with the same data the later
// one stays selected. ASCII case is ignored.
void ZEUIToolBarItemsView::setCurrentData(const Text& data) {
    currentData_ = data;
    const size_t n = subviews().size();
    if (!data || data->empty()) {
        for (size_t i = 0; i < n; ++i)
            if (auto it = itemAt(i); it && it->isSelected()) it->setIsSelected(false);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        auto it = itemAt(i);
        if (!it || !it->data || !platform::asciiEqualsIgnoreCase(*it->data, *data)) continue;
        it->setIsSelected(true);
        if (it->isHidden()) showItem(int64_t(i));
        if (!allowsMultipleSelection)
            for (size_t j = 0; j < n; ++j)
                if (auto other = itemAt(j); other && j != i && other->isSelected())
                    other->setIsSelected(false);
    }
}

// Returns the first match, ignoring ASCII case, or null when the data is empty or unknown.
std::shared_ptr<ZEUIToolBarItemView> ZEUIToolBarItemsView::findButtonWithData(const Text& data) const {
    if (!data || data->empty()) return nullptr;
    for (size_t i = 0; i < subviews().size(); ++i)
        if (auto it = itemAt(i); it && it->data && platform::asciiEqualsIgnoreCase(*it->data, *data))
            return it;
    return nullptr;
}

std::shared_ptr<ZEUIToolBarItemView> ZEUIToolBarItemsView::findButtonWithText(const Text& text) const {
    if (!text || text->empty()) return nullptr;
    for (size_t i = 0; i < subviews().size(); ++i)
        if (auto it = itemAt(i);
            it && it->labelText() && platform::asciiEqualsIgnoreCase(*it->labelText(), *text))
            return it;
    return nullptr;
}

// The width the entries ask for, regardless of the strip's own width: four entries of 50 with a
// gap of 2 need 200 + 2 * 3 = 206.
int64_t ZEUIToolBarItemsView::calcAllSize() {
    const int64_t n = int64_t(subviews().size());
    if (n == 0) return 0;
    int64_t total = 0;
    if (autoSize_) {
        for (size_t i = 0; i < size_t(n); ++i)
            if (auto it = itemAt(i)) total += int64_t(std::trunc(it->getSize().width));
    } else {
        // Equal shares have no width of their own, so there is nothing to add up.
        if (itemWidth_ == 0) return 0;
        total = n * itemWidth_;
    }
    if (itemSpace >= 1) total += itemSpace * (n - 1);
    return total;
}

}  // namespace toolbars
