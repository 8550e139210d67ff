// The mouse over the list as time goes: scroller knob drags thinned out by a timer, the end of key
// scrolling after the last key release, zooming while the zoom key is held, the body's tracking area
// and the scrollers that show only while the mouse is over the body.
#include "list/ListPointTests.h"
#include "list/ZEUIListView.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

namespace list {

using platform::Point;

xbase::XScroller* ZEUIListView::draggingScroller() const {
    if (verticalScroller_->isDraggingScrollerKnob) return verticalScroller_.get();
    if (horizontalScroller_->isDraggingScrollerKnob) return horizontalScroller_.get();
    return nullptr;
}

void ZEUIListView::mouseDragged(const platform::Event& e) {
    xbase::XScroller* scroller = draggingScroller();
    if (!scroller) {
        if (!startRowDrag(e)) ZEUIView::mouseDragged(e);
        return;
    }
    const bool vertical = scroller == verticalScroller_.get();
    if (!timerScrollKnob_) {
        std::weak_ptr<ZEUIListView> weak = std::static_pointer_cast<ZEUIListView>(shared_from_this());
        timerScrollKnob_ = platform::RunLoop::main().addTimer(
            int64_t(ZEListKnobDrag::kTimerSeconds * 1000), true,
            [weak](platform::Timer&) {
                if (auto self = weak.lock()) self->timerScrollKnob();
            },
            platform::kCommonRunLoopModes);
        timerScrollKnob_->fire();
    }
    const double offset = vertical ? offsetY_ : double(headerOwner_->offsetX());
    if (!knobDrag_.drag(e.timestamp, offset, e.locationInWindow)) {
        ZEUIView::mouseDragged(e);
        return;
    }
    scroller->mouseDraggedAtPoint(convertPointFromView(e.locationInWindow, nullptr));
}

void ZEUIListView::timerScrollKnob() {
    xbase::XScroller* scroller = draggingScroller();
    auto w = window();
    if (!scroller || !w) return;
    const Point mouse = w->mouseLocationOutsideOfEventStream();
    if (knobDrag_.tick(mouse, scroller == verticalScroller_.get()))
        scroller->mouseDraggedAtPoint(convertPointFromView(mouse, nullptr));
}

void ZEUIListView::keyUp(const platform::Event& e) {
    ZEUIView::keyUp(e);
    if (mouseIn_ || !scrolling_) return;
    keyupTick_ = platform::RunLoop::main().nowMs() / 1000.0;
    std::weak_ptr<ZEUIListView> weak = std::static_pointer_cast<ZEUIListView>(shared_from_this());
    // Each later release moves the tick on, so only the last release's check ends the scrolling.
    platform::RunLoop::main().after(1000, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (platform::RunLoop::main().nowMs() / 1000.0 - self->keyupTick_ >= 1.0) {
            self->scrolling_ = false;
            self->setNeedsDisplayInRect(self->rectList_);
        }
    });
}

void ZEUIListView::flagsChanged(const platform::Event& e) {
    ZEUIView::flagsChanged(e);
    if (commandHeld(e)) {
        if (canZoom()) isZooming = true;
        return;
    }
    isZooming = false;
    zoomOffsetY_ = 0;
    zoomFirstRow_ = 0;
}

void ZEUIListView::updateTrackingAreas() {
    ZEUIView::updateTrackingAreas();
    const bool sliding = sliderowMode && !sliderowMode->isNone();
    // Auto-hidden scrollers must learn that the mouse came in too, or their knobs would never show.
    // The area's owner is held weakly, so only a shared list can own one.
    if ((!sliding && !allowedit && !autohidescroll) || weak_from_this().expired()) return;
    if (listTrackingArea_) removeTrackingArea(listTrackingArea_);
    using TA = platform::TrackingArea;
    listTrackingArea_ = std::make_shared<TA>(
        bounds(), TA::kMouseEnteredAndExited | TA::kMouseMoved | TA::kActiveAlways | TA::kInVisibleRect,
        std::static_pointer_cast<platform::Responder>(sharedView()));
    addTrackingArea(listTrackingArea_);
}

void ZEUIListView::mouseEntered(const platform::Event& e) {
    ZEUIView::mouseEntered(e);
    mouseIn_ = true;
    refreshScrollbarStatus();
}

void ZEUIListView::refreshScrollbarStatus() {
    if (!autohidescroll) return;
    if (!mouseIn_)
        if (auto w = window())
            mouseIn_ = rectList_.contains(convertPointFromView(
                w->convertPointFromScreen(platform::Application::shared().mouseLocation()), nullptr));
    verticalScroller_->hidden = horizontalScroller_->hidden = !mouseIn_;
    if (!verticalScroller_->frame().isEmpty() || !horizontalScroller_->frame().isEmpty())
        setNeedsDisplayInRect(rectList_);
}

}  // namespace list
