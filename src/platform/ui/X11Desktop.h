// What the SDL backend asks of an X desktop beyond SDL: a window's class, icon, type, owner and modal
// state as the window manager reads them, whether a window manager runs at all, the activation of a
// window through it, and the resolution the desktop's settings give (Xft.dpi). Xlib is opened by its
// fixed name when first needed (cairo maps it already). In the SDL backend's own files only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SDL_Window;

namespace platform::x11 {

// An SDL window's X display and window; empty when it is not an X window (another video driver).
struct Handle {
    void* display = nullptr;
    unsigned long window = 0;
    explicit operator bool() const { return display && window; }
};
Handle handleOf(SDL_Window* window);

// An EWMH window manager runs on the display (its check window is there, and it names what it does).
bool windowManagerRunning(void* display);

// Where the pointer is on the screen, asked of the X server (none when it cannot be asked).
std::optional<std::pair<int, int>> pointerOnScreen(void* display);

// WM_CLASS: instance and class both `name`.
void setClass(const Handle& h, const std::string& name);
// _NET_WM_ICON: each icon as width, height and then ARGB pixels, one after the other.
void setIcon(const Handle& h, const std::vector<unsigned long>& icons);
// _NET_WM_WINDOW_TYPE: the atom's name ("_NET_WM_WINDOW_TYPE_DIALOG").
void setWindowType(const Handle& h, const char* type);
// WM_TRANSIENT_FOR: the owner's window, or none.
void setTransientFor(const Handle& h, unsigned long owner);
// _NET_WM_STATE_MODAL and _NET_WM_STATE_SKIP_TASKBAR on a window that is not mapped yet (the window
// manager reads them as it maps it).
void setInitialStates(const Handle& h, bool modal, bool skipTaskbar);
// Hands a press under way (button 1, the pointer at root x, y) to the window manager, which moves the
// window (direction 8) or resizes it by an edge or corner (0..7, clockwise from the top left, as
// _NET_WM_MOVERESIZE numbers them). The program gets the button's release at once, as the manager
// takes the pointer.
void beginMoveResize(const Handle& h, int rootX, int rootY, int direction);
// Asks the window manager to activate the window (raise it and give it the keyboard).
void activate(const Handle& h);

// The resolution of Xft.dpi in the display's resources; 0 when none is set.
double resourceDpi(void* display);
// The same of the display $DISPLAY names, through a connection of its own; 0 without one.
double desktopDpi();

}  // namespace platform::x11
