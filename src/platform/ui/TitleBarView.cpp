#include "platform/ui/TitleBarView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Application.h"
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

void WindowFrameDragView::mouseDown(const Event& e) {
    auto w = window();
    if (!w || w->isFullScreen() || !beginDrag(*w, e)) return;
    dragging_ = true;
    startMouse_ = screenPoint(e);
}

void WindowFrameDragView::mouseDragged(const Event&) {
    auto w = window();
    if (!w || !dragging_) return;
    // Under a window manager it moves or resizes the window, as it does every other.
    if ((windowResizeEdges() || mouseDownCanMoveWindow()) && w->beginWindowManagerDrag(windowResizeEdges(), startMouse_)) {
        dragging_ = false;
        endDrag(*w);
        return;
    }
    // Where the pointer is now: a queued drag's place in the window is stale once the window has moved
    // by the drags before it (a loaded machine left the window short of the pointer).
    dragBy(*w, Application::shared().mouseLocation() - startMouse_);
}

void WindowFrameDragView::mouseUp(const Event&) {
    if (!dragging_) return;
    dragging_ = false;
    if (auto w = window()) endDrag(*w);
}

bool TitleBarView::beginDrag(Window& window, const Event& e) {
    if (e.clickCount == 2) {
        window.zoom();
        return false;
    }
    startOrigin_ = window.frame().origin;
    return true;
}

void TitleBarView::dragBy(Window& window, const Point& travel) { window.setFrameOrigin(startOrigin_ + travel); }

void WindowResizeGrip::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    Rect b = bounds();
    ctx.setStrokeColor(Color::fromRGB255(150, 150, 150));
    ctx.setLineWidth(1);
    for (double d = 4; d <= b.width() - 2; d += 4) ctx.strokeLine({b.maxX() - d, b.maxY() - 1}, {b.maxX() - 1, b.maxY() - d});
}

bool WindowResizeGrip::beginDrag(Window& window, const Event&) {
    startSize_ = window.frame().size;
    window.beginLiveResize();
    return true;
}

void WindowResizeGrip::dragBy(Window& window, const Point& travel) {
    window.setContentSize({startSize_.width + travel.x, startSize_.height + travel.y});  // the limits apply
}

void WindowResizeGrip::endDrag(Window& window) { window.endLiveResize(); }

}  // namespace platform
