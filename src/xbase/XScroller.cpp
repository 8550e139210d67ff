/*
 * Turns a scroll offset into a knob rectangle, and a pointer position back into an offset.
 * drawKnob works from the frame, content length and offset, and leaves the knob's rectangle and
 * length behind; the mouse methods test and scale against those, so a press or drag depends on an
 * earlier draw. A drag does not move the stored offset: the request goes out, and the knob moves
 * once the host sets a new position. Two timers drive the thickness, a one-shot that starts the
 * animation and a repeating one that steps it, and drawing uses the thickness reached so far.
 */
#include "xbase/XScroller.h"

#include <algorithm>

#include "platform/RunLoop.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEWStyleSheet.h"
#include "xbase/XShellServices.h"

namespace xbase {

namespace {

// Serves both as the tag attached to the object and as the style sheet section applyStyle reads,
// so the two must stay equal.
constexpr const char* kTagName = "scroller";

void perform(platform::Object& target, const char* selector, std::span<const platform::Value> args = {}) {
    target.performSelector(selector, args);
}

}  // namespace

// These strings are lookup keys: applyStyle finds a property by the name a style sheet entry
// carries, so a renamed string no longer matches existing entries.
HX_CLASS(XScroller) {
    c.declare({
        property("scrollerType", &XScroller::scrollerType),
        property("hidden", &XScroller::hidden),
        property("animationMaxSize", &XScroller::animationMaxSize),
        property("knobcolor", &XScroller::knobcolor),
        property("activeknobcolor", &XScroller::activeknobcolor),
        property("activebackcolor", &XScroller::activebackcolor),
        property("activebordercolor", &XScroller::activebordercolor),
        method("setKnobProportion:andPosition:", &XScroller::setKnobProportion),
        method("setKnobPosition:", &XScroller::setKnobPosition),
        method("knobPos", &XScroller::knobPos),
        method("mouseOn", &XScroller::mouseOn),
        method("setMouseOn:", &XScroller::setMouseOn),
        method("drawKnob", &XScroller::drawKnob),
    });
}

XScroller::XScroller() {
    setAttachedValue(platform::Value(kTagName), "tagname");
}

// The timer callbacks hold the scroller weakly and would do nothing after this; invalidating ends
// the repeating one instead of leaving it to tick for nobody.
XScroller::~XScroller() {
    if (timerScheduled_) timerScheduled_->invalidate();
    if (timerAnimation_) timerAnimation_->invalidate();
}

void XScroller::setScrollView(const std::shared_ptr<platform::View>& host) {
    scrollView_ = host;
    animationSize_ = kRestingSize;
}

void XScroller::setKnobProportion(double contentLength, double position) {
    knobProportion_ = contentLength;
    knobPos_ = position;
}

// Asks the delegate once, here, which messages it answers. A null delegate clears all three flags,
// which sends the requests to the host.
void XScroller::setDelegate(const std::shared_ptr<platform::Object>& delegate) {
    delegate_ = delegate;
    delegateFlags_.didPreviousPage = delegate && delegate->respondsToSelector("didPreviousPage:");
    delegateFlags_.didNextPage = delegate && delegate->respondsToSelector("didNextPage:");
    delegateFlags_.didScrollKnob = delegate && delegate->respondsToSelector("didScrollKnob:toPos:");
}

// ---- drawing

void XScroller::drawKnob() {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const platform::Rect& area = rectScroller_;
    const double x = area.x(), y = area.y(), w = area.width(), h = area.height();
    const double s = animationSize_;
    const bool vertical = scrollerType == kVertical;
    if (!vertical && scrollerType != kHorizontal) return;
    const platform::Rect strip =
        vertical ? platform::Rect(x + w - s, y, s, h) : platform::Rect(x, y + h - s, w, s);
    const double track = vertical ? h : w;
    const double content = knobProportion_;
    // Content that fits (and a track of no length) has no bar.
    if (track <= 0 || content <= track) return;

    // The knob takes the share of the track that the track takes of the content: track 200 and
    // content 800 give 50. Content 4000 would give 10, which is raised to 24 so it can still be
    // grabbed.
    const double k = std::max(kMinKnobLength, track / content * track);
    knobHeight_ = k;
    const double start = vertical ? y : x;
    // Offsets are zero or negative, so subtracting moves the knob forward. With track 200, content
    // 800, knob 50 and offset -300 the knob starts at 150 * 300 / 600 = 75. The division relies on
    // the early return above for content that fits.
    double a = start - (track - k) * knobPos_ / (content - track);
    const bool isActive = active();
    double across = vertical ? strip.x() : strip.y();
    if (isActive) {
        ctx->setFillColor(activebackcolor);
        ctx->fillRect(strip);
        ctx->setStrokeColor(activebordercolor);
        ctx->setLineWidth(1);
        if (vertical)
            ctx->strokeLine({x + w - s, y}, {x + w - s, y + h});
        else
            ctx->strokeLine({x, y + h - s}, {x + w, y + h - s});
        across += 1;
    }
    double length = k;
    // Stored before the cut below, so hit testing and the grab distance use the full knob even
    // when an overshoot draws it shorter.
    rectScrollerKnob_ =
        vertical ? platform::Rect(across, a, s - 2, length) : platform::Rect(a, across, length, s - 2);

    // Cut to the track: an offset past either end shortens the knob there.
    const double end = start + track;
    if (a + length > end) {
        length = end - a;
    } else if (a < start) {
        // An offset of +40 in the same example puts the knob at -10; it is drawn from 0 with
        // length 40.
        length -= start - a;
        a = start;
    }
    const platform::Rect knob =
        vertical ? platform::Rect(across, a, s - 2, length) : platform::Rect(a, across, length, s - 2);
    const double radius = (s - 2) / 2;
    ctx->setFillColor(isActive ? activeknobcolor : knobcolor);
    ctx->fillPath(platform::BezierPath::roundedRect(knob, radius, radius));
}

void XScroller::setNeedsDisplay(bool needs) {
    (void)needs;
    if (auto host = scrollView_.lock())
        host->setNeedsDisplayInRect(
            {rectScroller_.x() - 1, rectScroller_.y(), rectScroller_.width() + 1, rectScroller_.height()});
}

// ---- pointer

void XScroller::mouseDownAtPoint(const platform::Point& p) {
    isDraggingScrollerKnob = false;
    const platform::Rect& knob = rectScrollerKnob_;
    const bool vertical = scrollerType == kVertical;
    if (pointInRectInclusive(p, knob)) {
        isDraggingScrollerKnob = true;
        // Remembers where on the knob it was grabbed, so the drag keeps that point under the
        // pointer instead of jumping to the knob's edge.
        posDelta_ = vertical ? p.y - knob.y() : p.x - knob.x();
        return;
    }
    auto delegate = delegate_.lock();
    auto host = scrollView_.lock();
    const platform::Value self(shared_from_this());
    const std::span<const platform::Value> arg(&self, 1);
    // Only the position along the axis counts: a point level with the knob but off to its side is
    // not before it and asks for the next page. Without an answering delegate, a horizontal bar
    // asks nobody.
    const bool before = vertical ? p.y < knob.y() : p.x < knob.x();
    if (before) {
        if (delegate && delegateFlags_.didPreviousPage)
            perform(*delegate, "didPreviousPage:", arg);
        else if (vertical && host)
            perform(*host, "doAction_GotoPreviousPage");
    } else {
        if (delegate && delegateFlags_.didNextPage)
            perform(*delegate, "didNextPage:", arg);
        else if (vertical && host)
            perform(*host, "doAction_GotoNextPage");
    }
}

void XScroller::mouseDraggedAtPoint(const platform::Point& p) {
    if (!isDraggingScrollerKnob) return;
    const bool vertical = scrollerType == kVertical;
    const double travel =
        vertical ? p.y - rectScroller_.y() - posDelta_ : p.x - rectScroller_.x() - posDelta_;
    const double track = vertical ? rectScroller_.height() : rectScroller_.width();
    // A track no longer than its knob leaves the knob nowhere to go.
    const double room = track - knobHeight_;
    if (room <= 0) return;
    // The inverse of the placement in drawKnob: 75 points of travel in a room of 150, with 600
    // points of content beyond the track, request -300. The result is not clamped, so a drag past
    // either end requests an offset out of range.
    const double requested = (knobProportion_ - track) * (-travel / room);
    const platform::Value args[] = {platform::Value(shared_from_this()), platform::Value(requested)};
    if (auto delegate = delegate_.lock(); delegate && delegateFlags_.didScrollKnob)
        perform(*delegate, "didScrollKnob:toPos:", args);
    else if (auto host = scrollView_.lock())
        perform(*host, "scrollKnob:toPos:", args);
}

void XScroller::setHover(bool on) {
    if (bMouseOn_ == on) return;
    bMouseOn_ = on;
    setNeedsDisplay(true);
}

void XScroller::mouseEntered(const platform::Event& e) {
    (void)e;
    setHover(true);
}

void XScroller::mouseMoved(const platform::Event& e) {
    (void)e;
    setHover(true);
}

void XScroller::mouseExited(const platform::Event& e) {
    (void)e;
    setHover(false);
}

// ---- the thickness animation

void XScroller::setMouseOn(bool on) {
    // A repeated call with the same state returns here, so it does not restart a running
    // animation.
    if (bMouseOn_ == on) return;
    bMouseOn_ = on;
    stopAnimation();
    if (timerScheduled_) return;
    std::weak_ptr<platform::Object> weak = weak_from_this();
    timerScheduled_ = platform::RunLoop::main().addTimer(
        kAnimationStepMs, false,
        [weak](platform::Timer&) {
            if (auto self = std::static_pointer_cast<XScroller>(weak.lock())) self->startAnimation();
        },
        platform::kCommonRunLoopModes);
    // The first step runs at once; the timer may be dropped inside it, so fire a held copy.
    auto first = timerScheduled_;
    first->fire();
}

void XScroller::startAnimation() {
    if (timerScheduled_) {
        timerScheduled_->invalidate();
        timerScheduled_.reset();
    }
    stopAnimation();
    std::weak_ptr<platform::Object> weak = weak_from_this();
    timerAnimation_ = platform::RunLoop::main().addTimer(
        kAnimationStepMs, true,
        [weak](platform::Timer&) {
            if (auto self = std::static_pointer_cast<XScroller>(weak.lock())) self->animationDoing();
        },
        platform::kCommonRunLoopModes);
    // The first step may already reach the final thickness and drop timerAnimation_, so the timer
    // is fired through a copy that keeps it alive.
    auto first = timerAnimation_;
    first->fire();
}

// Moves two points a step and stops at the limit: 9, 11, 13, then 14 when growing to 14, and 14,
// 12, 10, then 9 when shrinking. A reversal halfway carries on from the current thickness.
void XScroller::animationDoing() {
    const double largest = static_cast<double>(animationMaxSize);
    if (bMouseOn_) {
        animationSize_ += 2;
        if (animationSize_ >= largest) {
            animationSize_ = largest;
            stopAnimation();
        }
    } else {
        animationSize_ -= 2;
        if (animationSize_ <= kRestingSize) {
            animationSize_ = kRestingSize;
            stopAnimation();
        }
    }
    setNeedsDisplay(true);
    if (auto host = scrollView_.lock()) host->setNeedsDisplay(true);
}

void XScroller::stopAnimation() {
    if (!timerAnimation_) return;
    timerAnimation_->invalidate();
    timerAnimation_.reset();
}

// ---- styling

void XScroller::applyStyle(const widgets::ZEWStyleSheet* sheet) {
    // Without a sheet, or without a section for the tag, the colours and sizes already set stay.
    if (!sheet) return;
    auto entries = sheet->wssDictionaryForName(kTagName);
    if (!entries) return;
    for (const auto& [key, value] : *entries) widgets::setPropertyValue(*this, platform::Value(value), key);
}

}  // namespace xbase
