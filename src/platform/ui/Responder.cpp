/*
 * Passes events along the responder chain and turns an event's type into a call of the matching
 * virtual handler. dispatchEvent is the way in: it picks the handler, and a subclass's override
 * runs if there is one. A handler that is not overridden looks up nextResponder() and calls the
 * same handler there, so the walk goes on until an override keeps the event or the chain ends,
 * where the event is dropped.
 */
#include "platform/ui/Responder.h"
#include "platform/object/ClassBuilder.h"

namespace platform {

HX_CLASS(Responder) {
    c.declare({
        readonly("acceptsFirstResponder", &Responder::acceptsFirstResponder),
        readonly("nextResponder", &Responder::nextResponder),
    });
}

// The local strong pointer keeps the next responder alive until its handler returns, even if the
// handler drops other references to it.
#define HX_FORWARD(method)                                         \
    void Responder::method(const Event& e) {                       \
        if (auto next = nextResponder()) next->method(e);          \
    }

HX_FORWARD(mouseDown)
HX_FORWARD(mouseUp)
HX_FORWARD(mouseDragged)
HX_FORWARD(rightMouseDown)
HX_FORWARD(rightMouseUp)
HX_FORWARD(rightMouseDragged)
HX_FORWARD(otherMouseDown)
HX_FORWARD(otherMouseUp)
HX_FORWARD(otherMouseDragged)
HX_FORWARD(mouseMoved)
HX_FORWARD(mouseEntered)
HX_FORWARD(mouseExited)
HX_FORWARD(scrollWheel)
HX_FORWARD(keyDown)
HX_FORWARD(keyUp)
HX_FORWARD(flagsChanged)
HX_FORWARD(cursorUpdate)

#undef HX_FORWARD

void Responder::dispatchEvent(const Event& e) {
    // There is no default case, so a type not listed here reaches no handler.
    switch (e.type) {
        case EventType::kLeftMouseDown: return mouseDown(e);
        case EventType::kLeftMouseUp: return mouseUp(e);
        case EventType::kLeftMouseDragged: return mouseDragged(e);
        case EventType::kRightMouseDown: return rightMouseDown(e);
        case EventType::kRightMouseUp: return rightMouseUp(e);
        case EventType::kRightMouseDragged: return rightMouseDragged(e);
        case EventType::kOtherMouseDown: return otherMouseDown(e);
        case EventType::kOtherMouseUp: return otherMouseUp(e);
        case EventType::kOtherMouseDragged: return otherMouseDragged(e);
        case EventType::kMouseMoved: return mouseMoved(e);
        case EventType::kMouseEntered: return mouseEntered(e);
        case EventType::kMouseExited: return mouseExited(e);
        case EventType::kScrollWheel: return scrollWheel(e);
        case EventType::kKeyDown: return keyDown(e);
        case EventType::kKeyUp: return keyUp(e);
        case EventType::kFlagsChanged: return flagsChanged(e);
        case EventType::kCursorUpdate: return cursorUpdate(e);
    }
}

}  // namespace platform
