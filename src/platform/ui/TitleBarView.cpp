#include "platform/ui/TitleBarView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Where the pointer is on the screen: the event's window may have moved since the press.
Point screenPoint(const Event& e) {
    auto w = e.windowPtr();
    return w ? w->convertPointToScreen(e.locationInWindow) : e.locationInWindow;
}

}  // namespace

void TitleBarView::mouseDown(const Event& e) {
    auto w = window();
    if (!w) return;
    if (e.clickCount == 2) {
        w->zoom();
        return;
    }
    dragging_ = true;
    startMouse_ = screenPoint(e);
    startOrigin_ = w->frame().origin;
}

void TitleBarView::mouseDragged(const Event& e) {
    auto w = window();
    if (!w || !dragging_ || w->isFullScreen()) return;
    w->setFrameOrigin(startOrigin_ + (screenPoint(e) - startMouse_));
}

void TitleBarView::mouseUp(const Event&) { dragging_ = false; }

void WindowResizeGrip::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    Rect b = bounds();
    ctx.setStrokeColor(Color::fromRGB255(150, 150, 150));
    ctx.setLineWidth(1);
    for (double d = 4; d <= b.width() - 2; d += 4) ctx.strokeLine({b.maxX() - d, b.maxY() - 1}, {b.maxX() - 1, b.maxY() - d});
}

void WindowResizeGrip::mouseDown(const Event& e) {
    auto w = window();
    if (!w || w->isFullScreen()) return;
    dragging_ = true;
    startMouse_ = screenPoint(e);
    startSize_ = w->frame().size;
    w->beginLiveResize();
}

void WindowResizeGrip::mouseDragged(const Event& e) {
    auto w = window();
    if (!w || !dragging_) return;
    Point delta = screenPoint(e) - startMouse_;
    w->setContentSize({startSize_.width + delta.x, startSize_.height + delta.y});  // the limits apply
}

void WindowResizeGrip::mouseUp(const Event&) {
    if (!dragging_) return;
    dragging_ = false;
    if (auto w = window()) w->endLiveResize();
}

}  // namespace platform
