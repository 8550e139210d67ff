/*
 * Builds input events and answers questions about them. The factories stamp each event with the
 * run loop's time and fill in the fields that suit its kind; the rest, the window among them, stay
 * at their defaults for the caller to complete. editCommandForKey then turns a finished key down
 * into the name of a clipboard command, working from the key code and modifiers and not from the
 * event's text.
 */
#include "platform/ui/Event.h"

#include <fmt/format.h>

#include "platform/RunLoop.h"
#include "platform/ui/KeyCodes.h"

namespace platform {

namespace {
// Reads the run loop's clock, not the wall clock, so a manual clock set there also governs event
// times; 1500 ms becomes 1.5.
double nowSeconds() { return RunLoop::main().nowMs() / 1000.0; }
}  // namespace

// Lists the exceptions, so scrolls, enter and exit count as mouse events, and so does a type newly
// added to the enum unless it is named here. kFlagsChanged is neither a mouse event here nor a key
// event in isKeyEvent.
bool Event::isMouseEvent() const {
    switch (type) {
        case EventType::kKeyDown:
        case EventType::kKeyUp:
        case EventType::kFlagsChanged:
            return false;
        default:
            return true;
    }
}

Event Event::mouse(EventType type, Point location, uint32_t modifiers, int clickCount) {
    Event e;
    e.type = type;
    e.timestamp = nowSeconds();
    e.locationInWindow = location;
    e.modifierFlags = modifiers;
    // Moves, crossings and scrolls carry no clicks, so the default clickCount of 1 is dropped to 0
    // for them; drags keep theirs.
    bool button = type != EventType::kMouseMoved && type != EventType::kMouseEntered &&
                  type != EventType::kMouseExited && type != EventType::kScrollWheel;
    e.clickCount = button ? clickCount : 0;
    if (type == EventType::kRightMouseDown || type == EventType::kRightMouseUp ||
        type == EventType::kRightMouseDragged)
        e.buttonNumber = 1;
    if (type == EventType::kOtherMouseDown || type == EventType::kOtherMouseUp ||
        type == EventType::kOtherMouseDragged)
        e.buttonNumber = 2;
    return e;
}

Event Event::key(EventType type, uint16_t keyCode, uint32_t modifiers, std::string characters) {
    Event e;
    e.type = type;
    e.timestamp = nowSeconds();
    e.keyCode = keyCode;
    e.modifierFlags = modifiers;
    // Copied before the next line moves the string away; the other order would leave this field
    // without the text.
    e.charactersIgnoringModifiers = characters;
    e.characters = std::move(characters);
    return e;
}

Event Event::scroll(Point location, double dx, double dy, bool precise, uint32_t modifiers) {
    Event e;
    e.type = EventType::kScrollWheel;
    e.timestamp = nowSeconds();
    e.locationInWindow = location;
    e.modifierFlags = modifiers;
    e.hasPreciseScrollingDeltas = precise;
    e.scrollingDeltaX = dx;
    e.scrollingDeltaY = dy;
    // Line deltas for code that reads deltaY: a precise delta of 10 points counts as one line.
    e.deltaX = precise ? dx / 10.0 : dx;
    e.deltaY = precise ? dy / 10.0 : dy;
    return e;
}

std::string Event::description() const {
    if (isKeyEvent())
        return fmt::format("Event type={} keyCode={} flags={:#x}", int(type), keyCode, modifierFlags);
    return fmt::format("Event type={} loc=({:.1f},{:.1f}) clicks={} flags={:#x}", int(type), locationInWindow.x,
                       locationInWindow.y, clickCount, modifierFlags);
}

const char* editCommandForKey(const Event& event) {
    if (event.type != EventType::kKeyDown) return "";
    // Drops Caps Lock and the other flags, so that the exact comparisons below still match:
    // Command with Caps Lock reduces to kModifierCommand. Command+Shift+C keeps two bits, matches
    // neither case and gives an empty string.
    const uint32_t mods = event.modifierFlags & (kModifierCommand | kModifierControl | kModifierOption | kModifierShift);
    if (mods == kModifierCommand) {
        switch (event.keyCode) {
            case kVK_ANSI_C:
            case kVK_Help:  // Insert
                return "copy:";
            case kVK_ANSI_X: return "cut:";
            case kVK_ANSI_V: return "paste:";
            default: return "";
        }
    }
    if (mods == kModifierShift) {
        if (event.keyCode == kVK_Help) return "paste:";
        if (event.keyCode == kVK_ForwardDelete) return "cut:";
    }
    return "";
}

}  // namespace platform
