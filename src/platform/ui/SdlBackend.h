#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/RunLoop.h"
#include "platform/ui/ScrollGesture.h"
#include "platform/ui/WindowBackend.h"

typedef struct _GSource GSource;
struct SDL_Cursor;
union SDL_Event;

namespace platform {

class Window;
class X11Selections;

// The window system on a real display through SDL2: one SDL window per top-level window, each shown
// by copying the window's rendered bitmap to the SDL window surface. SDL events are translated and sent
// through Application::sendEvent from a source on the run loop that wakes on the display connection's
// file descriptor, so the loop sleeps while nothing happens.
class SdlBackend : public WindowBackend {
public:
    // Null with a reason when SDL cannot be loaded or its video cannot start (no display).
    // `eventsUp` runs once SDL's events are up (their D-Bus set-up opens a library) and before its video
    // starts, which opens none: the moment for a start-up to open other libraries beside it.
    static std::shared_ptr<SdlBackend> create(std::string* error = nullptr, void (*eventsUp)() = nullptr);
    // Why the SDL library cannot be loaded (it is opened on the first call), empty when it can.
    static std::string libraryProblem();
    // Starts opening the SDL library (and the forty libraries it brings) on a thread of its own, so that
    // a start-up can do what needs no window meanwhile; the first question above, or the first backend,
    // waits for what is left. No thread can start while it opens.
    static void startLoading();
    // SDL's start asks D-Bus for the session bus (for the screen saver and input methods). Without one
    // (no address given, no bus in $XDG_RUNTIME_DIR) D-Bus would start one through dbus-launch: it
    // forks the whole program and waits for the fork, a few milliseconds and a wait for the processor
    // each start-up. Where dbus-launch is not installed either that start always fails, so the address
    // is set to one that fails at once ("disabled:"), which leaves SDL, and any program this one
    // starts, with no bus as before. Changes the environment: for the start of main, before any thread.
    static void skipFailingSessionBusStart();
    ~SdlBackend() override;

    std::string name() const override { return "sdl"; }
    std::unique_ptr<NativeWindow> createWindow(Window& window) override;
    std::vector<Screen> screens() const override;
    void setCursor(Cursor cursor) override;
    Point mouseLocation() const override;
    void startTextInput(Window& window, const Rect& caretInWindow) override;
    void stopTextInput() override;
    void setClipboardText(const std::optional<std::string>& text) override;
    std::optional<std::string> clipboardText() const override;
    void setSelectionText(const std::optional<std::string>& text) override;
    std::optional<std::string> selectionText() const override;

    // Handles every SDL event that is queued now; returns how many there were.
    int processEvents();
    // Translates one SDL event (public so that tests can feed synthetic events).
    void handleEvent(const SDL_Event& event);
    // Whether the run-loop source waits on the display connection (false: it polls every 10 ms).
    bool wakesOnDisplayFd() const { return displayFd_ >= 0; }

    // Internal, for the native windows.
    void registerWindow(unsigned sdlId, Window* window);
    void unregisterWindow(unsigned sdlId);
    void watchDisplayFd(int fd);

private:
    SdlBackend() = default;
    std::shared_ptr<Window> windowFor(unsigned sdlId) const;
    // The window a key or typed text goes to (see the .cpp).
    std::shared_ptr<Window> keyTarget(unsigned sdlId) const;
    void raisePopUps();
    // The X selections, opened at the first use where there is an X display; null elsewhere.
    X11Selections* selections() const;

    std::map<unsigned, std::weak_ptr<Window>> windows_;
    std::map<int, SDL_Cursor*> cursors_;
    GSource* source_ = nullptr;
    int displayFd_ = -1;
    void* fdTag_ = nullptr;
    ScrollGesture scrollGesture_;
    std::map<unsigned, std::shared_ptr<Timer>> liveResizeTimers_;
    // Where the last key down went, and from which SDL window it came.
    std::weak_ptr<Window> keyDownWindow_;
    unsigned keyDownSdlId_ = 0;
    mutable std::unique_ptr<X11Selections> selections_;
    mutable bool selectionsTried_ = false;
    // Xft.dpi of the desktop's settings when the backend started (0: none set).
    double desktopDpi_ = 0;
    // Device pixels per point. X has one pixel space for all its screens, so the desktop has one
    // scale (the main display's), as GTK takes it on X: every SDL size, place and event is in pixels.
    double scale_ = 1;

public:
    // Internal, for the native windows and events: points to X pixels and back.
    double scale() const { return scale_; }
    int toPixels(double points) const;
    double toPoints(double pixels) const { return pixels / scale_; }
};

}  // namespace platform
