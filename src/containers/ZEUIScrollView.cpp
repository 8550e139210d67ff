/*
 * Scrolling here is one offset, position_: zero at the start and negative as the content moves on.
 * onInitialize collects the children, reads their sizes and adds the two bars; the resize pass
 * then compares the needed size with the frame, shows or hides the bars, rescales the offset and
 * gives the children their frames. Wheel, click and drag handlers clamp a new offset, hand it to
 * the bar's scroller and call layoutSubViews, which shifts origins without resizing. Sizes and
 * children are paired by index, so their counts must agree before anything is laid out.
 */
#include "containers/ZEUIScrollView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/SystemLog.h"
#include "page/ZEUIPage.h"
#include "platform/Text.h"
#include "platform/object/Class.h"
#include "platform/object/ValueCoding.h"
#include "platform/ui/Event.h"
#include "xbase/XScroller.h"

namespace containers {

using platform::Point;
using platform::Rect;
using platform::Size;

HX_CLASS(ZEUIScrollerBarPrivate) {}

HX_CLASS(ZEUIScrollView) {
    c.declare({
        property("type", &ZEUIScrollView::type),
        property("subViewMinSize", &ZEUIScrollView::subViewMinSize),
        property("userDefineHeighAndWidth", &ZEUIScrollView::userDefineHeighAndWidth),
        property("dynamicSizeWidget", &ZEUIScrollView::dynamicSizeWidget),
        property("showScrollBar", &ZEUIScrollView::showScrollBar),
        readonly("currentScrollBarPosition",
                 [](const ZEUIScrollView& v) { return v.currentScrollBarPosition(); }),
        method("upDateLayoutInfo:andMinSize:", &ZEUIScrollView::upDateLayoutInfo),
        method("layoutSubViews", &ZEUIScrollView::layoutSubViews),
        method("calcNeedSize", &ZEUIScrollView::calcNeedSize),
        method("updateScrollBarStatus", &ZEUIScrollView::updateScrollBarStatus),
    });
}

// ---- the bar

ZEUIScrollerBarPrivate::ZEUIScrollerBarPrivate() : scrollerBar_(std::make_shared<xbase::XScroller>()) {
    setAttachedValue(platform::Value(true), "nostyle");
}

ZEUIScrollerBarPrivate::~ZEUIScrollerBarPrivate() = default;

void ZEUIScrollerBarPrivate::drawRect(const Rect& dirty) {
    (void)dirty;
    // drawScrollView gates the knob's drawing alone; a bar that isn't drawn is still in place and
    // still takes mouse events.
    if (drawScrollView) scrollerBar_->drawKnob();
}

void ZEUIScrollerBarPrivate::mouseEntered(const platform::Event& e) {
    (void)e;
    scrollerBar_->setMouseOn(true);
}

void ZEUIScrollerBarPrivate::mouseExited(const platform::Event& e) {
    (void)e;
    // The pointer may slip off the bar in the middle of a knob drag, so the highlight stays until
    // mouseUp settles it.
    if (!scrollerBar_->isDraggingScrollerKnob) scrollerBar_->setMouseOn(false);
}

void ZEUIScrollerBarPrivate::mouseDown(const platform::Event& e) {
    // The event is passed on unchanged: it carries a window location, which the scroll view
    // converts to its own coordinates. The back reference is weak, so a bar that outlives its
    // scroll view drops the event.
    if (auto v = scrollView.lock()) v->mouseDown(e);
}

void ZEUIScrollerBarPrivate::mouseDragged(const platform::Event& e) {
    if (auto v = scrollView.lock()) v->mouseDragged(e);
}

void ZEUIScrollerBarPrivate::mouseMoved(const platform::Event& e) {
    if (auto v = scrollView.lock()) v->mouseMoved(e);
}

void ZEUIScrollerBarPrivate::mouseUp(const platform::Event& e) {
    auto v = scrollView.lock();
    if (!v) return;
    // The point goes from window to scroll view to bar coordinates. A release outside the bar
    // clears the highlight here, because mouseExited skipped that while the drag flag was set.
    const Point q = v->convertPointFromView(e.locationInWindow, nullptr);
    const Point inBar = convertPointFromView(q, v.get());
    if (!bounds().contains(inBar)) scrollerBar_->setMouseOn(false);
    v->mouseUp(e);
}

// ---- the scroll view

ZEUIScrollView::ZEUIScrollView() { acceptmousemove = true; }
ZEUIScrollView::~ZEUIScrollView() = default;

// Commas separate entries and a space separates the two numbers of one entry. With both set, "200
// 30" gives {200, 30}. Otherwise the single number is the size along the stacking axis and -1
// marks the other axis as not given: "100,50" read vertically gives {-1, 100} and {-1, 50}. Text
// that strtod can't read counts as 0.
std::vector<Size> ZEUIScrollView::parseMinSizes(const std::string& text, bool vertical, bool both) {
    std::vector<Size> out;
    for (const std::string& entry : platform::coding::separatedByString(text, ",")) {
        const std::vector<std::string> numbers = platform::coding::separatedByString(entry, " ");
        if (numbers.empty()) continue;
        const double u = std::strtod(numbers[0].c_str(), nullptr);
        double v = 0;
        if (numbers.size() > 1)
            v = std::strtod(numbers[1].c_str(), nullptr);
        else if (both)
            data::ZESystemLog("scrollview: minimum size entry \"" + entry +
                              "\" lacks its second number; 0 taken");
        if (both)
            out.push_back({u, v});
        else
            out.push_back(vertical ? Size{-1, u} : Size{u, -1});
    }
    return out;
}

void ZEUIScrollView::onInitialize() {
    // A second run would add another pair of bars, so the flag set at the end of buildLayoutInfo
    // blocks it.
    if (initialized_) return;
    buildLayoutInfo();
}

// Takes a snapshot of the page widgets among the subviews; a child added later is not scrolled
// until upDateLayoutInfo rebuilds the list. Bars are filtered out so that they don't move with the
// content.
void ZEUIScrollView::buildLayoutInfo() {
    childView_.clear();
    for (const auto& v : subviews())
        if (auto w = std::dynamic_pointer_cast<widgets::ZEUIView>(v);
            w && !dynamic_cast<ZEUIScrollerBarPrivate*>(w.get()))
            childView_.push_back(w);
    buildBars();
    allDynamicSizeWidget_.clear();
    allDynamicSizeWidget_ = platform::coding::separatedByString(dynamicSizeWidget.value_or(""), ",");
    // The stacking mode is applied while parsing, so a later change of type or
    // userDefineHeighAndWidth doesn't alter the stored sizes until the next rebuild.
    subViewMinSizeNumber_ = parseMinSizes(subViewMinSize.value_or(""), type == 1, userDefineHeighAndWidth);
    initialized_ = true;
}

void ZEUIScrollView::buildBars() {
    auto self = std::dynamic_pointer_cast<ZEUIScrollView>(shared_from_this());
    for (bool vertical : {true, false}) {
        // The members hold the bars weakly: after this loop a bar lives through its place among
        // the subviews, and removing it there is enough to let it go.
        auto bar = std::make_shared<ZEUIScrollerBarPrivate>();
        (vertical ? vScrollBar_ : hScrollBar_) = bar;
        bar->setWantsLayer(true);
        addSubview(bar);
        bar->scrollView = self;
        // With 1 the knob is drawn from the start. With 0 it starts undrawn and
        // updateScrollBarStatus switches it as the mouse comes and goes; other values leave it
        // undrawn.
        bar->drawScrollView = showScrollBar == 1;
        const auto& s = bar->scrollerBar();
        s->setDelegate(self);
        s->setScrollView(bar);
        if (!vertical) s->scrollerType = xbase::XScroller::kHorizontal;
    }
    placeBars();
}

// Both bars run the full length of their edge, so they overlap in the bottom right corner. A 300
// by 200 frame gives {286, 0, 14, 200} and {0, 186, 300, 14}.
void ZEUIScrollView::placeBars() {
    const Size f = frame().size;
    if (auto v = vScrollBar()) v->setFrame({f.width - kBarWidth, 0, kBarWidth, f.height});
    if (auto h = hScrollBar()) h->setFrame({0, f.height - kBarWidth, f.width, kBarWidth});
}

void ZEUIScrollView::upDateLayoutInfo(const std::string& dynamicNames, const std::string& minSizes) {
    // Before the first build the call is ignored, and the new strings are not stored.
    if (!initialized_) return;
    dynamicSizeWidget = dynamicNames;
    subViewMinSize = minSizes;
    childView_.clear();
    subViewMinSizeNumber_.clear();
    allDynamicSizeWidget_.clear();
    position_ = {};
    // The old bars must leave the view before buildLayoutInfo adds new ones, or both pairs would
    // stay among the subviews.
    for (auto bar : {vScrollBar(), hScrollBar()})
        if (bar) bar->removeFromSuperview();
    vScrollBar_.reset();
    hScrollBar_.reset();
    initialized_ = false;
    buildLayoutInfo();
    // An old size of zero makes the resize pass skip the proportional rescaling and use the offset
    // just reset.
    resizeSubviewsWithOldSize({0, 0});
}

// The match is exact, including case. A child without a name is looked up as the empty string.
bool ZEUIScrollView::isDynamic(const widgets::ZEUIView& child) const {
    const std::string n = child.name().value_or("");
    return std::find(allDynamicSizeWidget_.begin(), allDynamicSizeWidget_.end(), n) != allDynamicSizeWidget_.end();
}

// Adds up sizes along the stacking axis. Across it the result is the frame's own size, so that
// axis can't overflow, unless userDefineHeighAndWidth asks for the largest entry instead. In a 300
// wide frame, type 1 with heights 100 and 50 needs 300 by 150.
Size ZEUIScrollView::calcNeedSize() const {
    Size n;
    // Without one size per child the pairing by index has no meaning, so the sum is left at its
    // starting value.
    if (subViewMinSizeNumber_.size() != childView_.size()) return n;
    for (size_t i = 0; i < childView_.size(); ++i) {
        const Size m = subViewMinSizeNumber_[i];
        const bool dyn = isDynamic(*childView_[i]);
        if (type == 1) {
            n.width = userDefineHeighAndWidth ? std::max(n.width, m.width) : frame().width();
            // A dynamic child's own height is read anew on each call, so a change to it counts
            // from the next layout on.
            n.height += dyn ? double(childView_[i]->height) : m.height;
        } else {
            n.height = userDefineHeighAndWidth ? std::max(n.height, m.height) : frame().height();
            n.width += dyn ? double(childView_[i]->width) : m.width;
        }
    }
    return n;
}

// Expects content longer than the frame, which makes the lower limit negative; the wheel and click
// handlers ask for a visible bar first. With a frame of 200 and content of 500 the range is -300
// to 0, so -350 becomes -300 and 20 becomes 0.
double ZEUIScrollView::clampY(double y) const {
    if (y > 0) return 0;
    const double low = frame().height() - calcNeedSize().height;
    return y < low ? low : y;
}

double ZEUIScrollView::clampX(double x) const {
    if (x > 0) return 0;
    const double low = frame().width() - calcNeedSize().width;
    return x < low ? low : x;
}

void ZEUIScrollView::resizeSubviewsWithOldSize(const Size& oldSize) {
    ZEUIView::resizeSubviewsWithOldSize(oldSize);
    const Size F = frame().size;
    // An empty frame would spoil the ratios below, so the offset and the children's frames are
    // left as they are.
    if (F.width <= 0 || F.height <= 0) return;
    placeBars();
    auto vbar = vScrollBar();
    auto hbar = hScrollBar();
    const Size N = calcNeedSize();
    // Content exactly as long as the frame fits and needs no bar.
    const bool needW = N.width > F.width, needH = N.height > F.height;
    auto show = [](const std::shared_ptr<ZEUIScrollerBarPrivate>& b, bool on) {
        if (b) b->setHidden(!on);
    };
    if (needW && needH) {
        show(hbar, true), show(vbar, true);
    } else if (needW) {
        show(hbar, true), show(vbar, false);
    } else {
        show(hbar, false);
        show(vbar, needH);
        // With nothing to scroll on either axis the content returns to the start; otherwise an old
        // offset would leave it shifted with no bar to bring it back.
        if (!needH) position_ = {};
    }
    if (hbar) hbar->scrollerBar()->setFrame({0, 0, F.width, kBarWidth});
    if (vbar) vbar->scrollerBar()->setFrame({0, 0, kBarWidth, F.height});
    // True for a change from one non-empty size to a different one. A first or forced layout goes
    // to the else branch, which takes the offset as it stands.
    const bool resized = oldSize.width > 0 && oldSize.height > 0 && !(oldSize == F);
    if (resized) {
        if (vbar && !vbar->isHidden()) {
            const double d = oldSize.height - N.height;
            // Keeps the same fraction scrolled. With content 500, an old height of 300, a new one
            // of 200 and an offset of -100, that is -100 / -200 * -300 = -150, still halfway. A d
            // of zero means the old frame had no scroll range, so the division is skipped; the min
            // stops a positive result.
            if (d != 0) position_.y = std::min(0.0, position_.y / d * (F.height - N.height));
            vbar->scrollerBar()->setKnobProportion(N.height, position_.y);
        }
        if (hbar && !hbar->isHidden()) {
            const double d = oldSize.width - N.width;
            if (d != 0) position_.x = std::min(0.0, position_.x / d * (F.width - N.width));
            hbar->scrollerBar()->setKnobProportion(N.width, position_.x);
        }
    } else {
        if (vbar) vbar->scrollerBar()->setKnobProportion(N.height, position_.y);
        if (hbar) hbar->scrollerBar()->setKnobProportion(N.width, position_.x);
    }
    if (childView_.size() != subViewMinSizeNumber_.size()) return;
    // Starting the cursor at the offset is what shifts the whole stack.
    Point cursor = position_;
    double accH = 0, accW = 0;
    const Rect b = bounds();
    for (size_t i = 0; i < childView_.size(); ++i) {
        const auto& child = childView_[i];
        const Size m = subViewMinSizeNumber_[i];
        const bool dyn = isDynamic(*child);
        const bool last = i + 1 == childView_.size();
        if (type == 1) {
            const double w = userDefineHeighAndWidth ? m.width : F.width;
            double h = dyn ? double(child->height) : m.height;
            // A last child with no size of its own fills what is left: after 100 and 50 in bounds
            // of 300 it gets 150.
            if (h <= 0 && last && b.height() > accH) h = b.height() - accH;
            child->setFrame({cursor.x, cursor.y, w, h});
            cursor.y += h;
        } else {
            double w = dyn ? double(child->width) : m.width;
            const double h = userDefineHeighAndWidth ? m.height : F.height;
            if (w <= 0 && last && b.width() > accW) w = b.width() - accW;
            child->setFrame({cursor.x, cursor.y, w, h});
            cursor.x += w;
        }
        // The running sums drop fractions after each child, so two heights of 10.6 count as 20.
        // They feed the fill of the last child; the cursor keeps the exact values.
        accH = std::trunc(accH + (dyn ? double(child->height) : m.height));
        accW = std::trunc(accW + (dyn ? double(child->width) : m.width));
    }
}

// Moves origins and keeps the sizes from the last resize pass. Stepping by the child's actual
// frame also counts a last child that was stretched to fill.
void ZEUIScrollView::layoutSubViews() {
    Point cursor = position_;
    for (const auto& child : childView_) {
        child->setFrameOrigin(cursor);
        if (type == 1)
            cursor.y += child->frame().height();
        else
            cursor.x += child->frame().width();
        child->setNeedsDisplay(true);
    }
    setNeedsDisplay(true);
}

void ZEUIScrollView::updateScrollBarStatus() {
    // For other values the choice made in buildBars stands, whatever the mouse does.
    if (showScrollBar != 0) return;
    for (auto bar : {vScrollBar(), hScrollBar()})
        if (bar) {
            bar->drawScrollView = mouseIn_;
            bar->setNeedsDisplay(true);
        }
}

void ZEUIScrollView::viewDidSetFrameStyle() {
    auto host = std::dynamic_pointer_cast<page::ZEUIPage>(page());
    // host keeps the page alive through the loop, so the raw sheet pointer can be used there. It
    // is null when the page is of another type.
    const widgets::ZEWStyleSheet* sheet = host ? host->wstylesheet.get() : nullptr;
    for (auto bar : {vScrollBar(), hScrollBar()})
        if (bar) bar->scrollerBar()->applyStyle(sheet);
}

void ZEUIScrollView::drawRect(const Rect& dirty) {
    ZEUIView::drawRect(dirty);
    for (auto bar : {vScrollBar(), hScrollBar()})
        if (bar) bar->setNeedsDisplay(true);
}

void ZEUIScrollView::mouseDown(const platform::Event& e) {
    const Point q = convertPointFromView(e.locationInWindow, nullptr);
    if (auto bar = vScrollBar(); bar && !bar->isHidden() && bar->frame().contains(q)) {
        const Rect k = bar->scrollerBar()->getScrollerKnob();
        // The knob is given in bar coordinates, while q and the bars' frames are in those of the
        // scroll view.
        const Rect knob(convertPointFromView(k.origin, bar.get()), k.size);
        if (knob.contains(q)) {
            // horizontalDrag_ has three states: 1 for the vertical knob, 0 for the horizontal one
            // and -1 for no drag.
            horizontalDrag_ = 1;
        } else {
            // A click past the knob moves on by a page, one before it moves back: from -100 the
            // offset becomes -140 or -60, then is clamped.
            const double step = q.y > knob.y() + knob.height() ? -kVerticalPage : kVerticalPage;
            position_.y = clampY(position_.y + step);
            bar->scrollerBar()->setKnobPosition(position_.y);
            bar->setNeedsDisplay(true);
            layoutSubViews();
        }
    }
    if (auto bar = hScrollBar(); bar && !bar->isHidden() && bar->frame().contains(q)) {
        const Rect k = bar->scrollerBar()->getScrollerKnob();
        const Rect knob(convertPointFromView(k.origin, bar.get()), k.size);
        if (knob.contains(q)) {
            horizontalDrag_ = 0;
        } else {
            const double step = q.x > knob.x() + knob.width() ? -kHorizontalPage : kHorizontalPage;
            position_.x = clampX(position_.x + step);
            bar->scrollerBar()->setKnobPosition(position_.x);
            bar->setNeedsDisplay(true);
            layoutSubViews();
        }
    }
    // Recorded after any page step, so a drag is measured from the offset now on screen.
    startDragPoint_ = q;
    startDragPosition_ = position_;
    ZEUIView::mouseDown(e);
}

void ZEUIScrollView::mouseDragged(const platform::Event& e) {
    const Point q = convertPointFromView(e.locationInWindow, nullptr);
    const Size N = calcNeedSize();
    if (horizontalDrag_ == 1) {
        auto bar = vScrollBar();
        if (!bar || bounds().height() <= 0) return;
        const double dy = q.y - startDragPoint_.y;
        // Measured from the start of the drag instead of the last event, so clamping at an end
        // doesn't add up to an error. With bounds 200 high and content 500, moving 20 points down
        // from -100 gives -100 - 20 / 200 * 500 = -150.
        position_.y = clampY(startDragPosition_.y - dy / bounds().height() * N.height);
        // While this flag is set, the bar keeps its highlight even if the pointer leaves it.
        bar->scrollerBar()->isDraggingScrollerKnob = true;
        bar->scrollerBar()->setKnobPosition(position_.y);
        bar->setNeedsDisplay(true);
        layoutSubViews();
    } else if (horizontalDrag_ == 0) {
        auto bar = hScrollBar();
        if (!bar || frame().width() <= 0) return;
        const double dx = q.x - startDragPoint_.x;
        position_.x = clampX(startDragPosition_.x - dx / frame().width() * N.width);
        bar->scrollerBar()->isDraggingScrollerKnob = true;
        bar->scrollerBar()->setKnobPosition(position_.x);
        bar->setNeedsDisplay(true);
        layoutSubViews();
    }
}

void ZEUIScrollView::mouseUp(const platform::Event& e) {
    for (auto bar : {vScrollBar(), hScrollBar()})
        if (bar) bar->scrollerBar()->isDraggingScrollerKnob = false;
    horizontalDrag_ = -1;
    ZEUIView::mouseUp(e);
}

void ZEUIScrollView::scrollWheel(const platform::Event& e) {
    // A hidden bar means that axis had nothing to scroll at the last resize, so its delta is
    // ignored.
    if (auto bar = hScrollBar(); e.scrollingDeltaX != 0 && bar && !bar->isHidden()) {
        position_.x = clampX(position_.x + e.scrollingDeltaX);
        bar->scrollerBar()->setKnobPosition(position_.x);
        bar->setNeedsDisplay(true);
    }
    if (auto bar = vScrollBar(); e.scrollingDeltaY != 0 && bar && !bar->isHidden()) {
        position_.y = clampY(position_.y + e.scrollingDeltaY);
        bar->scrollerBar()->setKnobPosition(position_.y);
        bar->setNeedsDisplay(true);
    }
    // One pass applies the changes of both axes.
    layoutSubViews();
    ZEUIView::scrollWheel(e);
}

void ZEUIScrollView::mouseEntered(const platform::Event& e) {
    ZEUIView::mouseEntered(e);
    mouseIn_ = bounds().contains(convertPointFromView(e.locationInWindow, nullptr));
    updateScrollBarStatus();
}

void ZEUIScrollView::mouseExited(const platform::Event& e) {
    ZEUIView::mouseExited(e);
    mouseIn_ = false;
    updateScrollBarStatus();
}

void ZEUIScrollView::mouseMoved(const platform::Event& e) {
    ZEUIView::mouseMoved(e);
    // Once set, the flag holds until mouseExited clears it, so further moves skip the conversion.
    if (!mouseIn_) mouseIn_ = bounds().contains(convertPointFromView(e.locationInWindow, nullptr));
    updateScrollBarStatus();
}

}  // namespace containers
