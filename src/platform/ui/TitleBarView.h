#pragma once

#include "platform/ui/View.h"

namespace platform {

// A view that changes its window's frame while dragged: the press, the pointer's travel on the screen
// since the press, and the release.
class WindowFrameDragView : public View {
public:
    using View::View;
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void mouseUp(const Event& e) override;
    bool acceptsFirstMouse(const Event*) override { return true; }

protected:
    // False refuses the drag.
    virtual bool beginDrag(Window& window, const Event& e) = 0;
    virtual void dragBy(Window& window, const Point& travel) = 0;
    virtual void endDrag(Window& window) { (void)window; }

private:
    Point startMouse_;
    bool dragging_ = false;
};

// The title bar of a borderless window drawn by the window itself: dragging it moves the window,
// a double click zooms it. Subviews (buttons, tabs) take their own clicks.
class TitleBarView : public WindowFrameDragView {
public:
    using WindowFrameDragView::WindowFrameDragView;
    bool mouseDownCanMoveWindow() const override { return true; }

protected:
    bool beginDrag(Window& window, const Event& e) override;
    void dragBy(Window& window, const Point& travel) override;

private:
    Point startOrigin_;
};

// A corner grip that resizes its borderless window from the bottom right, as a live resize.
class WindowResizeGrip : public WindowFrameDragView {
public:
    using WindowFrameDragView::WindowFrameDragView;
    static constexpr double kSize = 14;
    void drawRect(const Rect& dirty) override;

protected:
    bool beginDrag(Window& window, const Event& e) override;
    void dragBy(Window& window, const Point& travel) override;
    void endDrag(Window& window) override;

private:
    Size startSize_;
};

}  // namespace platform
