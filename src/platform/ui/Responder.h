#pragma once

#include <memory>
#include <string_view>

#include "platform/object/Object.h"
#include "platform/ui/Event.h"

namespace platform {

// A link of the responder chain. Every event handler passes the event to the next responder unless
// a subclass handles it, so an event a view ignores reaches its superview, then the window.
class Responder : public Object {
    HX_OBJECT(Object)

    virtual std::shared_ptr<Responder> nextResponder() const { return next_.lock(); }
    void setNextResponder(const std::shared_ptr<Responder>& r) { next_ = r; }

    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    virtual void mouseDown(const Event& e);
    virtual void mouseUp(const Event& e);
    virtual void mouseDragged(const Event& e);
    virtual void rightMouseDown(const Event& e);
    virtual void rightMouseUp(const Event& e);
    virtual void rightMouseDragged(const Event& e);
    virtual void otherMouseDown(const Event& e);
    virtual void otherMouseUp(const Event& e);
    virtual void otherMouseDragged(const Event& e);
    virtual void mouseMoved(const Event& e);
    virtual void mouseEntered(const Event& e);
    virtual void mouseExited(const Event& e);
    virtual void scrollWheel(const Event& e);
    virtual void keyDown(const Event& e);
    virtual void keyUp(const Event& e);
    virtual void flagsChanged(const Event& e);
    virtual void cursorUpdate(const Event& e);

    // Runs the handler for the event's type.
    void dispatchEvent(const Event& e);

    // A clipboard key's command ("copy:", "cut:", "paste:", editCommandForKey) for a responder that
    // takes it without a text field's own keys (a list copies its rows); false when it does not. The
    // window offers it along the responder chain for a key nobody took. No script can call it, so no
    // page pastes behind the user's back.
    virtual bool performEditCommand(std::string_view command) {
        (void)command;
        return false;
    }

protected:
    std::shared_ptr<Responder> sharedResponder() {
        return std::static_pointer_cast<Responder>(shared_from_this());
    }

private:
    std::weak_ptr<Responder> next_;
};

}  // namespace platform
