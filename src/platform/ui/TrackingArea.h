#pragma once

#include <any>
#include <memory>

#include "platform/graphics/Geometry.h"

namespace platform {

class Responder;

// A rect of a view that reports the mouse entering, leaving and moving inside it to its owner.
class TrackingArea {
public:
    enum Options : unsigned {
        kMouseEnteredAndExited = 0x01,
        kMouseMoved = 0x02,
        kCursorUpdate = 0x04,
        kActiveWhenFirstResponder = 0x10,
        kActiveInKeyWindow = 0x20,
        kActiveInActiveApp = 0x40,
        kActiveAlways = 0x80,
        kAssumeInside = 0x100,
        kInVisibleRect = 0x200,
        kEnabledDuringMouseDrag = 0x400,
    };

    TrackingArea(const Rect& rect, unsigned options, const std::shared_ptr<Responder>& owner, std::any userInfo = {})
        : rect_(rect), options_(options), owner_(owner), userInfo_(std::move(userInfo)),
          inside_((options & kAssumeInside) != 0) {}

    const Rect& rect() const { return rect_; }
    unsigned options() const { return options_; }
    std::shared_ptr<Responder> owner() const { return owner_.lock(); }
    const std::any& userInfo() const { return userInfo_; }

    // Whether the mouse was inside at the last report (kept by the window).
    bool isMouseInside() const { return inside_; }
    void setMouseInside(bool inside) { inside_ = inside; }

private:
    Rect rect_;
    unsigned options_;
    std::weak_ptr<Responder> owner_;
    std::any userInfo_;
    bool inside_;
};

}  // namespace platform
