// The drawn scroll bar of the self-drawn widgets: a model object, not a view, that a host view owns (one
// per axis), draws in its own drawing pass and hands mouse points to. It keeps one axis's geometry,
// draws a thin track and a pill-shaped knob, grows from 9 to animationMaxSize points while the pointer
// is over it, and turns a click beside the knob into a page request and a knob drag into a requested
// offset. Requests go to the delegate, for each message it answers ("didPreviousPage:",
// "didNextPage:", "didScrollKnob:toPos:"), else to the host ("doAction_GotoPreviousPage",
// "doAction_GotoNextPage", "scrollKnob:toPos:"). Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace platform {
class Event;
class Timer;
class View;
}  // namespace platform

namespace widgets {
class ZEWStyleSheet;
}

namespace xbase {

class XScroller : public platform::Object {
    HX_OBJECT(platform::Object)

    enum Type : int64_t { kVertical = 0, kHorizontal = 1 };
    static constexpr double kRestingSize = 9;
    static constexpr double kMinKnobLength = 24;
    static constexpr int64_t kAnimationStepMs = 30;

    XScroller();
    ~XScroller() override;

    // Geometry, set by the host.
    const platform::Rect& frame() const { return rectScroller_; }
    void setFrame(const platform::Rect& rect) { rectScroller_ = rect; }
    std::shared_ptr<platform::View> scrollView() const { return scrollView_.lock(); }
    // Also gives the bar its resting thickness.
    void setScrollView(const std::shared_ptr<platform::View>& host);
    // The content length along the axis (a length, whatever the name says) and the offset: 0 at the
    // start, down to -(content length - track length) at the end. Neither redraws.
    void setKnobProportion(double contentLength, double position);
    void setKnobPosition(double position) { knobPos_ = position; }
    double knobProportion() const { return knobProportion_; }
    double knobPos() const { return knobPos_; }
    std::shared_ptr<platform::Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<platform::Object>& delegate);

    int64_t scrollerType = kVertical;  // any other value draws nothing
    bool hidden = false;               // for the host; the scroller itself never reads it
    bool isDraggingScrollerKnob = false;
    uint64_t animationMaxSize = 14;
    platform::Color knobcolor = platform::Color::fromRGB255(150, 150, 150, 150);
    platform::Color activeknobcolor = platform::Color::fromRGB255(50, 50, 50, 230);
    platform::Color activebackcolor = platform::Color::fromRGB255(242, 242, 242, 128);
    platform::Color activebordercolor = platform::Color::fromRGB255(230, 230, 230, 100);

    // The knob as the last draw left it, and its length.
    const platform::Rect& getScrollerKnob() const { return rectScrollerKnob_; }
    double knobHeight() const { return knobHeight_; }
    double animationSize() const { return animationSize_; }
    bool mouseOn() const { return bMouseOn_; }

    // Drawing, into the current context during the host's pass.
    void drawKnob();
    void drawRect(const platform::Rect& rect) {
        (void)rect;
        drawKnob();
    }
    // Asks the host to redraw the bar's area, one point wider to the left.
    void setNeedsDisplay(bool needs);

    // Pointer, in host coordinates.
    void mouseDownAtPoint(const platform::Point& p);
    void mouseDraggedAtPoint(const platform::Point& p);
    // Hover with the thickness animation; the event forms switch it without animation.
    void setMouseOn(bool on);
    void mouseEntered(const platform::Event& e);
    void mouseMoved(const platform::Event& e);
    void mouseExited(const platform::Event& e);

    // The style sheet's "scroller" entries, applied by property name.
    void applyStyle(const widgets::ZEWStyleSheet* sheet);

    // The animation steps, driven by the run loop's timers.
    void startAnimation();
    void animationDoing();
    void stopAnimation();

  private:
    void setHover(bool on);
    bool active() const { return bMouseOn_ || animationSize_ > kRestingSize; }

    double knobProportion_ = 0;
    double posDelta_ = 0;
    bool bMouseOn_ = false;
    platform::Rect rectScrollerKnob_;
    std::weak_ptr<platform::View> scrollView_;
    std::shared_ptr<platform::Timer> timerScheduled_;
    std::shared_ptr<platform::Timer> timerAnimation_;
    double animationSize_ = 0;
    platform::Rect rectScroller_;
    double knobHeight_ = 0;
    struct {
        bool didPreviousPage = false;
        bool didNextPage = false;
        bool didScrollKnob = false;
    } delegateFlags_;
    double knobPos_ = 0;
    std::weak_ptr<platform::Object> delegate_;
};

}  // namespace xbase
