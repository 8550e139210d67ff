/*
 * Window passes itself to these callbacks by reference. Each notification does nothing by default
 * and windowShouldClose answers true, so an implementer overrides just the events it needs.
 */
#pragma once

namespace platform {

class Window;

// Optional observer of a window; every method has a default.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // The one method with an answer: false objects to closing.
    virtual bool windowShouldClose(Window&) { return true; }
    virtual void windowWillClose(Window&) {}
    virtual void windowDidBecomeKey(Window&) {}
    virtual void windowDidResignKey(Window&) {}
    virtual void windowDidBecomeMain(Window&) {}
    virtual void windowDidResignMain(Window&) {}
    virtual void windowDidResize(Window&) {}
    virtual void windowDidMove(Window&) {}
    virtual void windowWillStartLiveResize(Window&) {}
    virtual void windowDidEndLiveResize(Window&) {}
};

}  // namespace platform
