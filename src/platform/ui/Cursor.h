#pragma once

namespace platform {

// The mouse pointer shapes the widgets ask for.
enum class Cursor {
    kArrow,
    kIBeam,
    kPointingHand,
    kClosedHand,
    kOpenHand,
    kCrosshair,
    kResizeLeftRight,
    kResizeUpDown,
    kOperationNotAllowed,
    kResizeLeft,
    kResizeRight,
    kResizeUp,
    kResizeDown,
    kDragCopy,
    kDragLink,
    kContextualMenu,
    kDisappearingItem,
    kIBeamVertical,
    kWait,
};

}  // namespace platform
