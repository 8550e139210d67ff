#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/ui/KeyCodes.h"

namespace platform {

class Window;
class TrackingArea;

// Event types, numbered as AppKit numbers them: page scripts receive these numbers.
enum class EventType : int {
    kLeftMouseDown = 1,
    kLeftMouseUp = 2,
    kRightMouseDown = 3,
    kRightMouseUp = 4,
    kMouseMoved = 5,
    kLeftMouseDragged = 6,
    kRightMouseDragged = 7,
    kMouseEntered = 8,
    kMouseExited = 9,
    kKeyDown = 10,
    kKeyUp = 11,
    kFlagsChanged = 12,
    kCursorUpdate = 17,
    kScrollWheel = 22,
    kOtherMouseDown = 25,
    kOtherMouseUp = 26,
    kOtherMouseDragged = 27,
};

// Event masks for monitors: one bit per event type.
constexpr uint64_t eventMaskFromType(EventType type) { return uint64_t(1) << static_cast<int>(type); }
inline constexpr uint64_t kEventMaskAny = ~uint64_t(0);

// Phases of a scroll gesture (precise devices), numbered as AppKit numbers them.
enum EventPhase : unsigned {
    kEventPhaseNone = 0,
    kEventPhaseBegan = 1,
    kEventPhaseStationary = 2,
    kEventPhaseChanged = 4,
    kEventPhaseEnded = 8,
    kEventPhaseCancelled = 16,
    kEventPhaseMayBegin = 32,
};

// An input event. Mouse locations are in the window's (flipped) coordinates.
class Event {
public:
    EventType type = EventType::kMouseMoved;
    double timestamp = 0;  // seconds on the run loop's clock
    uint32_t modifierFlags = 0;
    Point locationInWindow;
    std::weak_ptr<Window> window;

    // Mouse.
    int clickCount = 0;
    int buttonNumber = 0;  // 0 left, 1 right, 2 middle
    // Scroll wheel: deltaX/Y in lines, scrollingDeltaX/Y in points when precise, else in lines.
    double deltaX = 0, deltaY = 0;
    double scrollingDeltaX = 0, scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    // The touch gesture's phase, and the phase of the inertia that follows it.
    EventPhase phase = kEventPhaseNone;
    EventPhase momentumPhase = kEventPhaseNone;

    // Keys.
    uint16_t keyCode = 0;
    std::string characters;
    std::string charactersIgnoringModifiers;
    bool isARepeat = false;

    // Entered and exited events: the area that reported them.
    std::weak_ptr<TrackingArea> trackingArea;

    bool isMouseEvent() const;
    bool isKeyEvent() const { return type == EventType::kKeyDown || type == EventType::kKeyUp; }
    bool hasModifier(uint32_t flag) const { return (modifierFlags & flag) != 0; }
    std::shared_ptr<Window> windowPtr() const { return window.lock(); }

    // Factories for the backends and for tests.
    static Event mouse(EventType type, Point locationInWindow, uint32_t modifiers = 0, int clickCount = 1);
    static Event key(EventType type, uint16_t keyCode, uint32_t modifiers = 0, std::string characters = {});
    static Event scroll(Point locationInWindow, double dx, double dy, bool precise, uint32_t modifiers = 0);

    std::string description() const;
};

// The clipboard command a key down asks for, as every text field and list takes it: "copy:" for
// Ctrl+C and Ctrl+Insert, "cut:" for Ctrl+X and Shift+Delete, "paste:" for Ctrl+V and Shift+Insert
// (Ctrl is the Command modifier on Linux); empty for any other key.
const char* editCommandForKey(const Event& event);

}  // namespace platform
