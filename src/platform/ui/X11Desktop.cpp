/*
 * Talks to the X server through Xlib functions looked up at run time, to set window properties and
 * send requests that SDL does not cover. A Handle from handleOf is the way in: it is non-empty
 * only for an X11 window with Xlib loaded, so functions taking one test just the handle, while
 * those taking a bare display check api().ok themselves. Properties are written directly on the
 * window, whereas move, resize and activation requests go as client messages to the root window.
 */
#include "platform/ui/X11Desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>

#include "platform/foundation/SystemLibrary.h"
#include "platform/ui/SdlApi.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::x11 {

namespace {

// The one list of Xlib functions used: it is expanded once to declare the pointers and once to
// look them up, so a new function is added here alone.
#define HX_X11_FUNCTIONS(X) \
    X(XInternAtom) X(XChangeProperty) X(XDeleteProperty) X(XGetWindowProperty) X(XFree) X(XSendEvent) X(XFlush) \
    X(XResourceManagerString) X(XUngrabPointer) X(XOpenDisplay) X(XCloseDisplay) X(XQueryPointer)

struct Api {
#define HX_X11_MEMBER(f) decltype(&::f) f = nullptr;
    HX_X11_FUNCTIONS(HX_X11_MEMBER)
#undef HX_X11_MEMBER
    bool ok = false;
};

// Opened once; cairo (and SDL's X11 driver) have mapped the library already.
const Api& api() {
    static const Api once = [] {
        Api a;
        SystemLibrary library = SystemLibrary::open("libX11.so.6");
#define HX_X11_RESOLVE(f) a.f = reinterpret_cast<decltype(&::f)>(library.function(#f));
        HX_X11_FUNCTIONS(HX_X11_RESOLVE)
#undef HX_X11_RESOLVE
        a.ok = library.problem().empty();
        return a;
    }();
    return once;
}

Display* dpy(void* d) { return static_cast<Display*>(d); }

// False for only_if_exists makes the server create a name it does not know yet.
Atom atom(Display* d, const char* name) { return api().XInternAtom(d, name, False); }

// The property's values as longs (32-bit formats come as longs in Xlib), at most `max`.
std::vector<unsigned long> longs(Display* d, ::Window w, const char* name, Atom type, long max) {
    // Stays empty on failure, on a missing property or on a format other than 32, so callers need
    // only test for emptiness.
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (api().XGetWindowProperty(d, w, atom(d, name), 0, max, False, type, &actual, &format, &count, &after,
                                 &data) == Success &&
        data && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        out.assign(values, values + count);
    }
    // Xlib can hand back memory even when the format does not match, so it is freed outside the
    // check.
    if (data) api().XFree(data);
    return out;
}

void clientMessage(Display* d, ::Window w, const char* type, const long (&data)[5]) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom(d, type);
    e.xclient.format = 32;
    for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = data[i];
    // Window managers listen on the root window with these substructure masks; the event's window
    // field says which window is meant.
    api().XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    api().XFlush(d);
}

}  // namespace

Handle handleOf(SDL_Window* window) {
    Handle h;
    SDL_SysWMinfo info;
    // SDL requires the version to be filled in before the call and fails without it.
    SDL_VERSION(&info.version);
    static const auto getInfo = reinterpret_cast<decltype(&::SDL_GetWindowWMInfo)>(sdl::symbol("SDL_GetWindowWMInfo"));
    if (!window || !getInfo || !getInfo(window, &info) || !api().ok) return h;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        h.display = info.info.x11.display;
        h.window = info.info.x11.window;
    }
#endif
    return h;
}

bool windowManagerRunning(void* display) {
    if (!display || !api().ok) return false;
    Display* d = dpy(display);
    const auto check = longs(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    if (check.empty()) return false;
    // A check window left behind by a window manager that ended does not point at itself.
    const auto self = longs(d, check.front(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    return !self.empty() && self.front() == check.front();
}

std::optional<std::pair<int, int>> pointerOnScreen(void* display) {
    if (!display || !api().ok) return std::nullopt;
    Display* d = dpy(display);
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    // False means the pointer is on another screen. The remaining outputs are required by Xlib and
    // not used here.
    if (!api().XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask))
        return std::nullopt;
    return std::make_pair(rootX, rootY);
}

void setClass(const Handle& h, const std::string& name) {
    if (!h) return;
    // WM_CLASS is two NUL-terminated strings, and the length counts both NULs: "calc" gives 10
    // bytes.
    const std::string value = name + '\0' + name + '\0';
    api().XChangeProperty(dpy(h.display), h.window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(value.data()), int(value.size()));
}

void setIcon(const Handle& h, const std::vector<unsigned long>& icons) {
    if (!h || icons.empty()) return;
    Display* d = dpy(h.display);
    // For format 32 Xlib reads an array of longs, also where a long has 64 bits, and the count is
    // in elements: one icon of 2 by 1 pixels is 4.
    api().XChangeProperty(d, h.window, atom(d, "_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(icons.data()), int(icons.size()));
}

void setWindowType(const Handle& h, const char* type) {
    if (!h) return;
    Display* d = dpy(h.display);
    const Atom value = atom(d, type);
    api().XChangeProperty(d, h.window, atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&value), 1);
}

void setTransientFor(const Handle& h, unsigned long owner) {
    if (!h) return;
    Display* d = dpy(h.display);
    if (!owner) {
        api().XDeleteProperty(d, h.window, XA_WM_TRANSIENT_FOR);
        return;
    }
    const ::Window value = owner;
    api().XChangeProperty(d, h.window, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&value), 1);
}

// Merges instead of overwriting: present states are read, these two are taken out and added again
// as asked. A window with skip-taskbar and above, given modal only, ends with above and modal.
void setInitialStates(const Handle& h, bool modal, bool skipTaskbar) {
    if (!h) return;
    Display* d = dpy(h.display);
    const Atom property = atom(d, "_NET_WM_STATE");
    std::vector<unsigned long> states = longs(d, h.window, "_NET_WM_STATE", XA_ATOM, 32);
    const Atom modalState = atom(d, "_NET_WM_STATE_MODAL"), skip = atom(d, "_NET_WM_STATE_SKIP_TASKBAR");
    std::erase_if(states, [&](unsigned long a) { return a == modalState || a == skip; });
    if (modal) states.push_back(modalState);
    if (skipTaskbar) states.push_back(skip);
    if (states.empty()) {
        api().XDeleteProperty(d, h.window, property);
        return;
    }
    api().XChangeProperty(d, h.window, property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));
}

void beginMoveResize(const Handle& h, int rootX, int rootY, int direction) {
    if (!h) return;
    Display* d = dpy(h.display);
    // The press gave this program an implicit pointer grab; while it lasts, the window manager
    // could not grab the pointer for the drag.
    api().XUngrabPointer(d, CurrentTime);
    clientMessage(d, h.window, "_NET_WM_MOVERESIZE", {rootX, rootY, direction, Button1, 1});
    // The release goes to the manager now: the program (and SDL, which keeps the button's state) is
    // told it was let go, so the next press is a press again.
    XEvent up;
    std::memset(&up, 0, sizeof up);
    up.xbutton.type = ButtonRelease;
    up.xbutton.display = d;
    up.xbutton.window = h.window;
    up.xbutton.root = DefaultRootWindow(d);
    up.xbutton.x_root = rootX;
    up.xbutton.y_root = rootY;
    up.xbutton.state = Button1Mask;
    up.xbutton.button = Button1;
    up.xbutton.same_screen = True;
    // Sent to the program's own window, not to the root, so it arrives through the normal event
    // queue.
    api().XSendEvent(d, h.window, False, ButtonReleaseMask, &up);
    api().XFlush(d);
}

void activate(const Handle& h) {
    if (!h) return;
    // Source 2: the request stands for the user's own (a click or key in the program), which a window
    // manager's focus-stealing guard lets through.
    clientMessage(dpy(h.display), h.window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0, 0});
}

double resourceDpi(void* display) {
    if (!display || !api().ok) return 0;
    // The string belongs to Xlib and must not be freed. It holds the resources as they were when
    // the connection was opened.
    const char* resources = api().XResourceManagerString(dpy(display));
    if (!resources) return 0;
    // "Xft.dpi:\t192" on a line of its own.
    for (const char* p = std::strstr(resources, "Xft.dpi:"); p; p = std::strstr(p + 1, "Xft.dpi:")) {
        // Skips a match inside a longer line, such as a commented-out entry.
        if (p != resources && p[-1] != '\n') continue;
        // The name with its colon is 8 characters, and strtod passes over the tab. A value outside
        // 48 to 960, or text giving 0, is ignored and the search goes on.
        const double dpi = std::strtod(p + 8, nullptr);
        if (dpi >= 48 && dpi <= 960) return dpi;
    }
    return 0;
}

double desktopDpi() {
    if (!api().ok) return 0;
    // A fresh connection reads the settings as they are now, and it needs no window or SDL video
    // to exist.
    Display* d = api().XOpenDisplay(nullptr);
    if (!d) return 0;
    const double dpi = resourceDpi(d);
    api().XCloseDisplay(d);
    return dpi;
}

}  // namespace platform::x11
