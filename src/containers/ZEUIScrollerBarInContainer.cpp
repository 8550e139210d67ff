/*
 * Turns mouse and wheel input on a single-axis bar into a clamped offset, which is kept in the
 * scroller's knob position and not in a field of its own. Page and knob requests arrive through
 * the methods declared below, pass through clamp and end in moveTo, which updates the scroller
 * before it calls the delegate. The content length is asked from the delegate on each use, and
 * without a delegate it is 0, which stops scrolling. hook must have run under a shared owner
 * before the scroller can send requests.
 */
#include "containers/ZEUIScrollerBarInContainer.h"

#include <algorithm>
#include <cmath>

#include "platform/object/Class.h"
#include "platform/ui/Event.h"
#include "xbase/XScroller.h"

namespace containers {

using platform::Point;

HX_CLASS(ZEUIScrollerBarInContainer) {
    // The scroller passed with each request is dropped, since the bar owns just one.
    c.declare({
        property("horizontal", &ZEUIScrollerBarInContainer::horizontal,
                 &ZEUIScrollerBarInContainer::setHorizontal),
        method("didPreviousPage:",
               [](ZEUIScrollerBarInContainer& b, std::shared_ptr<xbase::XScroller>) { b.didPreviousPage(); }),
        method("didNextPage:",
               [](ZEUIScrollerBarInContainer& b, std::shared_ptr<xbase::XScroller>) { b.didNextPage(); }),
        method("didScrollKnob:toPos:", [](ZEUIScrollerBarInContainer& b, std::shared_ptr<xbase::XScroller>,
                                          double pos) { b.didScrollKnob(pos); }),
        method("layoutScrollBar", &ZEUIScrollerBarInContainer::layoutScrollBar),
    });
}

ZEUIScrollerBarInContainer::ZEUIScrollerBarInContainer() : scrollerBar_(std::make_shared<xbase::XScroller>()) {
    scrollerBar_->scrollerType = xbase::XScroller::kHorizontal;
    acceptmousemove = true;
}

ZEUIScrollerBarInContainer::~ZEUIScrollerBarInContainer() = default;

// Runs its body once. Initialization, layout and mouse down all call it, so whichever comes first
// connects the scroller.
void ZEUIScrollerBarInContainer::hook() {
    if (hooked_) return;
    hooked_ = true;
    setWantsLayer(true);
    scrollerBar_->setDelegate(shared_from_this());
    scrollerBar_->setScrollView(std::dynamic_pointer_cast<platform::View>(shared_from_this()));
}

void ZEUIScrollerBarInContainer::onInitialize() { hook(); }

void ZEUIScrollerBarInContainer::setHorizontal(bool on) {
    horizontal_ = on;
    // The flag and the scroller's type must change together: lengths are read by the flag, while
    // changeScrollBarPostion goes by the type.
    scrollerBar_->scrollerType = on ? xbase::XScroller::kHorizontal : xbase::XScroller::kVertical;
}

double ZEUIScrollerBarInContainer::position() const { return scrollerBar_->knobPos(); }

double ZEUIScrollerBarInContainer::contentLength() const {
    auto d = delegate_.lock();
    if (!d) return 0;
    const platform::Size s = d->scrollBarRange();
    return horizontal_ ? s.width : s.height;
}

double ZEUIScrollerBarInContainer::barLength() const { return horizontal_ ? bounds().width() : bounds().height(); }

// With a bar of 200 and content of 500, -350 becomes -300. Content of 150 puts the inner limit at
// 50, and the outer min turns that into 0, so content that fits stays at the start.
double ZEUIScrollerBarInContainer::clamp(double o) const {
    return std::min(0.0, std::max(o, barLength() - contentLength()));
}

void ZEUIScrollerBarInContainer::moveTo(double o) {
    scrollerBar_->setKnobPosition(o);
    setNeedsDisplay(true);
    if (auto d = delegate_.lock()) d->positionChange(*this, o);
}

void ZEUIScrollerBarInContainer::layoutScrollBar() {
    hook();
    const platform::Rect b = bounds();
    // The negated comparisons also turn away NaN, which a plain "less than" test would let
    // through.
    if (!(b.width() > 0.0001 && b.height() > 0.0001)) return;
    const double L = contentLength();
    if (!(L > 0.0001)) return;
    // An empty scroller frame marks the first layout: there is no earlier length to scale from, so
    // the offset starts at 0.
    if (scrollerBar_->frame() == platform::Rect()) {
        scrollerBar_->setFrame(b);
        scrollerBar_->setKnobProportion(L, 0);
        return;
    }
    // Copied before setFrame replaces it, since the ratio needs the old length.
    const platform::Rect old = scrollerBar_->frame();
    scrollerBar_->setFrame(b);
    const double oldLength = horizontal_ ? old.width() : old.height();
    // The fraction scrolled is carried over: content 500, old bar 300, new bar 200 and offset -100
    // give -100 / 200 * 300 = -150.
    double o = scrollerBar_->knobPos();
    // Content as long as the old bar: there was no room to scroll, so no ratio; keep the offset.
    if (std::abs(L - oldLength) > 0.0001) o = o / (L - oldLength) * (L - barLength());
    scrollerBar_->setKnobProportion(L, clamp(o));
}

void ZEUIScrollerBarInContainer::drawRect(const platform::Rect& dirty) {
    (void)dirty;
    scrollerBar_->drawKnob();
}

void ZEUIScrollerBarInContainer::mouseEntered(const platform::Event& e) {
    (void)e;
    scrollerBar_->setMouseOn(true);
}

void ZEUIScrollerBarInContainer::mouseExited(const platform::Event& e) {
    (void)e;
    if (!scrollerBar_->isDraggingScrollerKnob) scrollerBar_->setMouseOn(false);
}

void ZEUIScrollerBarInContainer::didPreviousPage() {
    if (contentLength() <= 0) return;
    // Offsets are negative, so adding a step goes back towards the start and subtracting one goes
    // on towards the end.
    moveTo(clamp(scrollerBar_->knobPos() + kPageStep));
}

void ZEUIScrollerBarInContainer::didNextPage() {
    if (contentLength() <= 0) return;
    moveTo(clamp(scrollerBar_->knobPos() - kPageStep));
}

void ZEUIScrollerBarInContainer::didScrollKnob(double position) {
    if (contentLength() <= 0) return;
    moveTo(clamp(position));
}

void ZEUIScrollerBarInContainer::changeScrollBarPostion(const Point& q) {
    const double L = contentLength();
    if (L <= 0) return;
    const double pos = scrollerBar_->knobPos();
    double o;
    if (scrollerBar_->scrollerType == xbase::XScroller::kHorizontal) {
        const platform::Rect& knob = scrollerBar_->getScrollerKnob();
        // Any point up to the knob's far edge, the knob itself included, pages back.
        o = q.x > knob.x() + knob.width() ? pos - kPageStep : pos + kPageStep;
    } else {
        const double h = bounds().height();
        // Maps the point to the offset it would stand for: with a height of 200 and content of
        // 500, y = 100 gives -150. From -100 the step then goes to -140, from -200 to -160.
        const double t = h > 0 ? (h - L) * q.y / h : 0;
        o = t > pos ? pos + kPageStep : pos - kPageStep;
    }
    moveTo(clamp(o));
}

void ZEUIScrollerBarInContainer::mouseDown(const platform::Event& e) {
    hook();
    // The scroller itself turns a click beside the knob into one page request; a second step here
    // would page twice per click.
    scrollerBar_->mouseDownAtPoint(convertPointFromView(e.locationInWindow, nullptr));
}

void ZEUIScrollerBarInContainer::mouseDragged(const platform::Event& e) {
    scrollerBar_->mouseDraggedAtPoint(convertPointFromView(e.locationInWindow, nullptr));
}

void ZEUIScrollerBarInContainer::mouseUp(const platform::Event& e) {
    scrollerBar_->isDraggingScrollerKnob = false;
    const Point q = convertPointFromView(e.locationInWindow, nullptr);
    // An exit during the drag left the highlight on, so a release outside has to clear it.
    if (!bounds().contains(q)) scrollerBar_->setMouseOn(false);
}

void ZEUIScrollerBarInContainer::scrollWheel(const platform::Event& e) {
    if (contentLength() <= 0) return;
    const double delta = horizontal_ ? e.scrollingDeltaX : e.scrollingDeltaY;
    // Wheel movement along the other axis alone leaves the bar and its delegate untouched.
    if (delta == 0) return;
    const double o = clamp(scrollerBar_->knobPos() + delta);
    scrollerBar_->setKnobPosition(o);
    if (auto d = delegate_.lock()) d->positionChange(*this, o);
    setNeedsDisplay(true);
}

}  // namespace containers
