#pragma once

#include "platform/ui/View.h"

namespace platform {

// The title bar of a borderless window drawn by the window itself: dragging it moves the window,
// a double click zooms it. Subviews (buttons, tabs) take their own clicks.
class TitleBarView : public View {
public:
    using View::View;
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void mouseUp(const Event& e) override;
    bool acceptsFirstMouse(const Event*) override { return true; }

private:
    Point startMouse_;
    Point startOrigin_;
    bool dragging_ = false;
};

// A corner grip that resizes its borderless window from the bottom right, as a live resize.
class WindowResizeGrip : public View {
public:
    using View::View;
    static constexpr double kSize = 14;
    void drawRect(const Rect& dirty) override;
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void mouseUp(const Event& e) override;
    bool acceptsFirstMouse(const Event*) override { return true; }

private:
    Point startMouse_;
    Size startSize_;
    bool dragging_ = false;
};

}  // namespace platform
