#pragma once

#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace platform {

class Panel;
class View;
class Window;
class Popover;

// Sides of a rect, numbered as AppKit numbers them. In flipped coordinates min Y is the top.
enum class RectEdge : int { kMinX = 0, kMinY = 1, kMaxX = 2, kMaxY = 3 };

// When a popover closes by itself: never (application defined), on any click outside it or the
// application going inactive (transient), or on a click elsewhere in the window it points into
// (semi-transient). Escape closes the last two.
enum class PopoverBehavior : int { kApplicationDefined = 0, kTransient = 1, kSemitransient = 2 };

class PopoverDelegate {
public:
    virtual ~PopoverDelegate() = default;
    virtual bool popoverShouldClose(Popover&) { return true; }
    virtual void popoverWillShow(Popover&) {}
    virtual void popoverDidShow(Popover&) {}
    virtual void popoverWillClose(Popover&) {}
    virtual void popoverDidClose(Popover&) {}
};

// A bubble with an arrow that points at a rect of a view, showing a content view in a child window of
// the view's window. It opens on the preferred side of the rect, or the opposite side when the screen
// has no room there.
class Popover : public Object {
public:
    Popover();
    ~Popover() override;

    static constexpr double kArrowLength = 10;
    static constexpr double kArrowWidth = 20;
    static constexpr double kCornerRadius = 6;

    std::shared_ptr<View> contentView() const { return content_; }
    void setContentView(const std::shared_ptr<View>& view);
    Size contentSize() const { return contentSize_; }
    void setContentSize(const Size& size);
    PopoverBehavior behavior() const { return behavior_; }
    void setBehavior(PopoverBehavior b) { behavior_ = b; }
    void setDelegate(const std::shared_ptr<PopoverDelegate>& d) { delegate_ = d; }
    void setAnimates(bool on) { animates_ = on; }  // drawn without animation; kept for callers
    bool animates() const { return animates_; }

    void showRelativeToRect(const Rect& positioningRect, const std::shared_ptr<View>& positioningView, RectEdge preferredEdge);
    bool isShown() const { return shown_; }
    // The side it opened on, the arrow's tip (screen), and the window (while shown).
    RectEdge edge() const { return edge_; }
    Point arrowTip() const { return tip_; }
    std::shared_ptr<Panel> window() const { return window_; }

    // close does not ask the delegate; performClose does.
    void close();
    void performClose();

private:
    void layOut(const Rect& anchorOnScreen);
    void uninstall();

    std::shared_ptr<View> content_;
    Size contentSize_{200, 100};
    PopoverBehavior behavior_ = PopoverBehavior::kApplicationDefined;
    std::weak_ptr<PopoverDelegate> delegate_;
    bool animates_ = true;
    bool shown_ = false;
    RectEdge edge_ = RectEdge::kMaxY;
    Point tip_;
    std::shared_ptr<Panel> window_;
    std::weak_ptr<Window> anchorWindow_;
    int monitor_ = 0;
    uint64_t resignToken_ = 0;
};

}  // namespace platform
