/*
 * Drives the terminal's user interface on a private X display and checks it by its pixels and
 * window properties. Desktop runs the data server and the terminal as child processes, while
 * InProcessDesktop runs the application on the test's main thread and the script on a second one.
 * Both start the display first, then connect an XInput to it, then give that to a Journey, which
 * captures Shots and polls them until a condition holds. A step that fails during set-up leaves
 * its reason in problem_, and startTerminal and launch then return at once.
 */
#include "DesktopKit.h"

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "PageLibrary.h"
#include "frame/AppDelegate.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "tests/kit/PageKit.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// POSIX leaves the declaration of this variable to the program; the spawn calls below build the
// children's environments from it.
extern char** environ;

namespace kit::desktop {

namespace {

using DesktopClock = std::chrono::steady_clock;

// Counts from the steady clock, so a change of the system time neither shortens nor stretches a
// deadline. The value is good for differences, not as a date.
int64_t desktopNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(DesktopClock::now().time_since_epoch()).count();
}

void pauseMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The random number keeps runs of the same journey apart, also when they run at the same time.
std::filesystem::path desktopFreshFolder(const std::string& journey) {
    static std::mt19937_64 rng{std::random_device{}()};
    auto folder = std::filesystem::temp_directory_path() / ("hx-desktop-" + journey + "-" + std::to_string(rng()));
    std::filesystem::create_directories(folder);
    return folder;
}

// An empty rectangle stands for the whole picture; another one is cut to the picture. The loops in
// find, count and differing rely on this, as they index rgb without a check of their own.
Rect clampToShot(const Shot& shot, Rect r) {
    if (r.isEmpty()) return Rect(0, 0, shot.width, shot.height);
    return r.intersection(Rect(0, 0, shot.width, shot.height));
}

}  // namespace

// ---- Shot

uint32_t Shot::at(int x, int y) const {
    // A point outside the picture reads as 0, which is also the value of a black pixel.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return rgb[size_t(y) * width + x];
}

// Gives the box around all pixels of exactly this colour, whether or not they touch. Matches at
// (10,5) and (19,8) alone give x 10, y 5, width 10, height 4.
std::optional<Rect> Shot::find(uint32_t color, Rect within) const {
    const Rect r = clampToShot(*this, within);
    int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
    for (int y = int(r.y()); y < int(r.maxY()); ++y)
        for (int x = int(r.x()); x < int(r.maxX()); ++x)
            if (rgb[size_t(y) * width + x] == color) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    // maxX still holds its start value when no pixel matched, since a match sets it to 0 or more.
    if (maxX < 0) return std::nullopt;
    return Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

size_t Shot::count(uint32_t color, Rect within) const {
    const Rect r = clampToShot(*this, within);
    size_t n = 0;
    for (int y = int(r.y()); y < int(r.maxY()); ++y)
        for (int x = int(r.x()); x < int(r.maxX()); ++x) n += rgb[size_t(y) * width + x] == color;
    return n;
}

size_t Shot::differing(const Shot& other, Rect within) const {
    // Pictures of different sizes count as wholly different, whatever region was asked for. This
    // also keeps the index below valid for both pictures, as they then share one width and height.
    if (other.width != width || other.height != height) return size_t(width) * height;
    const Rect r = clampToShot(*this, within);
    size_t n = 0;
    for (int y = int(r.y()); y < int(r.maxY()); ++y)
        for (int x = int(r.x()); x < int(r.maxX()); ++x)
            n += rgb[size_t(y) * width + x] != other.rgb[size_t(y) * width + x];
    return n;
}

bool Shot::writePNG(const std::filesystem::path& path) const {
    // An empty Shot, such as the one capture returns when the server gives no image, is not
    // written.
    if (width <= 0 || height <= 0) return false;
    std::filesystem::create_directories(path.parent_path());
    // RGB24 keeps a pixel in 32 bits with the top 8 unused, the same layout as the 0xRRGGBB values
    // in rgb, so rows can be copied as they are.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards;
    // otherwise it may work from stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo chooses the row length in bytes, which may be more than width * 4, so the copy goes
    // row by row.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        std::memcpy(data + size_t(y) * stride, &rgb[size_t(y) * width], size_t(width) * 4);
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// ---- the window manager

WindowManager chosenWindowManager(WindowManager asked) {
    // An explicit choice wins; the environment variable is read just for kDefault. There only the
    // exact value "none" turns the manager off, and an unset variable or another value means
    // openbox.
    if (asked != WindowManager::kDefault) return asked;
    const char* wm = std::getenv("HX_DESKTOP_WM");
    return wm && std::string(wm) == "none" ? WindowManager::kNone : WindowManager::kOpenbox;
}

namespace {

// A window property's 32-bit values (longs in Xlib).
std::vector<unsigned long> longProperty(Display* d, ::Window w, const char* name, Atom type, long max = 1 << 16) {
    // The result is empty when the property is missing, has another type or is not in 32-bit
    // format. Xlib returns such values as an array of C longs, 8 bytes each on 64-bit Linux, so
    // the cast is to unsigned long and not to a 32-bit type. Values past max are cut off.
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, max, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32)
        out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    // Freed outside the test above, because Xlib may hand out a buffer even when the format is not
    // the wanted one.
    if (data) XFree(data);
    return out;
}

// Takes the length from count instead of stopping at a NUL, so the two strings inside WM_CLASS
// both survive for describe to split.
std::string textProperty(Display* d, ::Window w, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        out.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return out;
}

bool windowManagerUp(Display* d) {
    // The root names a check window, and that window must carry the same property. The second look
    // rejects a root property left behind by a manager that has ended.
    const auto check = longProperty(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    return !check.empty() && !longProperty(d, check.front(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).empty();
}

// Takes at most five values, the room in a client message of format 32; those not given stay 0
// through the memset.
void rootMessage(Display* d, ::Window w, const char* type, std::initializer_list<long> values) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, type, False);
    e.xclient.format = 32;
    int i = 0;
    for (long v : values) e.xclient.data.l[i++] = v;
    // The message goes to the root with the substructure masks, which is where a window manager
    // listens; the window it concerns is named inside. With no manager running, nothing acts on
    // it.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
}

}  // namespace

// Looks in the names that describe read at one moment, so a later change of state needs a new
// TopWindow.
bool TopWindow::has(const std::string& state) const {
    return std::find(states.begin(), states.end(), state) != states.end();
}

bool Xvfb::startWindowManager(std::string& error) {
    if (!std::filesystem::exists("/usr/bin/openbox")) {
        error = "openbox is not installed (scripts/install-deps installs it)";
        return false;
    }
    // Its own settings folder: the user's (autostart, key bindings) stays out of the journeys.
    const std::string config = std::filesystem::exists("/etc/xdg/openbox/rc.xml") ? "/etc/xdg/openbox/rc.xml" : "";
    std::vector<std::string> args = {"/usr/bin/openbox", "--sm-disable"};
    if (!config.empty()) args.insert(args.end(), {"--config-file", config});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The inherited DISPLAY is dropped before the new one is added, because a lookup in a list
    // with two entries would usually find the first.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) environment.push_back(*e);
    environment.push_back("DISPLAY=" + display_);
    std::vector<char*> envp;
    // The pointers lead into the strings of environment, so that vector must not change from here
    // until the spawn.
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, with 0 for success.
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        error = "openbox did not start";
        return false;
    }
    // Kept before the waiting starts, so the destructor ends openbox also when this method reports
    // a failure further down.
    wmPid_ = pid;
    // Up once it names itself on the root window.
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) {
        error = "no connection to " + display_;
        return false;
    }
    // A started process is not yet a working manager: windows mapped before it takes over would
    // meet a display without one. The display is therefore polled every 20 ms until the manager
    // shows its check window.
    const int64_t deadline = desktopNowMs() + scaledMs(10000);
    bool up = false;
    while (!(up = windowManagerUp(d)) && desktopNowMs() < deadline) pauseMs(20);
    XCloseDisplay(d);
    if (!up) error = "openbox did not take the display within 10 s";
    return up;
}

// ---- Xvfb

bool Xvfb::start(std::string& error, WindowManager wm) {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) {
        error = "Xvfb is not installed (/usr/bin/Xvfb)";
        return false;
    }
    // Xvfb picks a free display number and writes it into this pipe, so displays of tests running
    // side by side do not collide.
    int fds[2];
    if (pipe(fds) != 0) {
        error = "no pipe for -displayfd";
        return false;
    }
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                          "-nolisten", "tcp", "+extension", "XTEST", "-noreset", nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The child keeps the write end, whose number is on its command line, and drops the read end
    // that belongs to this process.
    posix_spawn_file_actions_addclose(&files, fds[0]);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&files);
    // The parent's copy of the write end has to go. While it is open, the read below would get no
    // end of file if Xvfb died, and the loop would run to its deadline.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        error = "Xvfb did not start";
        return false;
    }
    // From here the destructor stops the server, whichever of the later steps fails.
    pid_ = pid;
    // The server writes its display number and a newline once it takes connections.
    std::string number;
    const int64_t deadline = desktopNowMs() + 10000;
    while (desktopNowMs() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits in slices of 100 ms, so the deadline is checked even when no byte arrives.
        if (poll(&p, 1, 100) <= 0) continue;
        // Read byte by byte up to the newline: "12" and a newline give the display ":12". An end
        // of file stops the loop as well.
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        error = "Xvfb gave no display number within 10 s";
        return false;
    }
    display_ = ":" + number;
    if (chosenWindowManager(wm) == WindowManager::kOpenbox) return startWindowManager(error);
    return true;
}

Xvfb::~Xvfb() {
    // The manager is a client of the X server, so it is ended and reaped first, while its display
    // still exists.
    if (wmPid_ > 0) {
        kill(wmPid_, SIGTERM);
        waitpid(wmPid_, nullptr, 0);
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// ---- XInput

XInput::XInput(const std::string& display) {
    // A window the kit asks about may be gone by the time it asks (a menu closed, a program ended):
    // the question then answers nothing instead of Xlib ending the test program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    dpy_ = XOpenDisplay(display.c_str());
    int event, error, major, minor;
    // A server without the XTest extension cannot take input from here, so the connection is
    // closed and dpy_ is null, just as after a failed open.
    if (dpy_ && !XTestQueryExtension(dpy_, &event, &error, &major, &minor)) {
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
    }
}

XInput::~XInput() {
    if (dpy_) XCloseDisplay(dpy_);
}

// Returns once the X server has handled the requests sent so far. The program under test may not
// have read the resulting events yet, so a check of its reaction still has to wait.
void XInput::sync() {
    XSync(dpy_, False);
}

// The point is in pixels of the root window, with fractions cut off; -1 means the screen the
// pointer is on.
void XInput::move(Point p) {
    XTestFakeMotionEvent(dpy_, -1, int(p.x), int(p.y), CurrentTime);
    sync();
}

// The button stays down until release is called with the same number, so a drag is press, one or
// more moves, then release.
void XInput::press(int button) {
    XTestFakeButtonEvent(dpy_, unsigned(button), True, CurrentTime);
    sync();
}

void XInput::release(int button) {
    XTestFakeButtonEvent(dpy_, unsigned(button), False, CurrentTime);
    sync();
}

// A gap of 0 or less sends the release right after the press; a larger one holds the button down
// for that long.
void XInput::click(Point p, int gapMs, int button) {
    move(p);
    press(button);
    if (gapMs > 0) pauseMs(gapMs);
    release(button);
}

void XInput::doubleClick(Point p) {
    move(p);
    // The four events go to the X server in one batch, with no gap for this thread to lose under load
    // (a pause here once took longer than the double-click time): the program reads them together,
    // two clicks in the same instant, which is within the double-click time whatever the load.
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
    }
    sync();
}

// X reports the wheel as buttons, 4 for up and 5 for down, with a press and a release per notch.
// So -3 sends button 5 three times, and 0 just moves the pointer.
void XInput::wheel(Point p, int clicks) {
    move(p);
    const unsigned button = clicks > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(clicks); ++i) {
        XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
        XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
        sync();
        pauseMs(20);
    }
}

void XInput::key(const std::string& name, const std::vector<std::string>& modifiers) {
    // Turns a keysym name such as "Return" or "Shift_L" into a key code of this server. The result
    // is 0 both for an unknown name and for a symbol that no key carries.
    auto code = [&](const std::string& n) -> unsigned {
        const KeySym sym = XStringToKeysym(n.c_str());
        return sym == NoSymbol ? 0 : XKeysymToKeycode(dpy_, sym);
    };
    const unsigned k = code(name);
    if (!k) {
        ADD_FAILURE() << "no key named " << name << " on the X server";
        return;
    }
    // Modifiers go down in the given order before the key and come up in reverse order after it,
    // so they are held for the whole stroke.
    for (const auto& m : modifiers) XTestFakeKeyEvent(dpy_, code(m), True, CurrentTime);
    XTestFakeKeyEvent(dpy_, k, True, CurrentTime);
    sync();
    pauseMs(15);
    XTestFakeKeyEvent(dpy_, k, False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(dpy_, code(*it), False, CurrentTime);
    sync();
    pauseMs(15);
}

void XInput::type(const std::string& text) {
    // Characters whose keysym name is not the character itself; letters and digits name
    // themselves.
    static const std::map<char, std::string> names = {
        {' ', "space"}, {'.', "period"}, {'-', "minus"}, {'@', "at"}, {'_', "underscore"}, {',', "comma"}};
    // "a_B" becomes the key a, then underscore with Shift, then b with Shift. A key code stands
    // for the key and not for its shifted symbol, so Shift has to be held explicitly. A character
    // outside the known set adds a test failure and typing goes on with the next.
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isupper(u)) key(std::string(1, char(std::tolower(u))), {"Shift_L"});
        else if (std::isalnum(u)) key(std::string(1, c));
        else if (names.count(c)) key(names.at(c), c == '@' || c == '_' ? std::vector<std::string>{"Shift_L"}
                                                                        : std::vector<std::string>{});
        else ADD_FAILURE() << "the kit types no '" << c << "'";
    }
}

// Reads the root window, so the picture holds whatever is visible on the display, the manager's
// frames included. If the image cannot be read, the Shot is 0 by 0.
Shot XInput::capture() {
    Shot shot;
    const Window root = DefaultRootWindow(dpy_);
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy_, root, &attributes);
    XImage* image = XGetImage(dpy_, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                              ZPixmap);
    if (!image) return shot;
    shot.width = image->width;
    shot.height = image->height;
    shot.rgb.resize(size_t(shot.width) * shot.height);
    // XGetPixel copes with the image's byte order and depth; the mask drops what lies above the 24
    // colour bits, so values compare equal to 0xRRGGBB constants.
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            shot.rgb[size_t(y) * shot.width + x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return shot;
}

// Collects the properties in separate requests, so the window may change or go in between. What
// cannot be read keeps the default of its field.
TopWindow XInput::describe(unsigned long id) {
    TopWindow t;
    t.id = id;
    Display* d = dpy_;
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    t.name = textProperty(d, id, "_NET_WM_NAME", utf8);
    t.legacyName = textProperty(d, id, "WM_NAME", AnyPropertyType);
    // WM_CLASS is two strings, each ended by a NUL: the bytes "term", NUL, "Term", NUL give the
    // instance "term" and the class "Term".
    const std::string cls = textProperty(d, id, "WM_CLASS", XA_STRING);
    t.instance = cls.substr(0, cls.find('\0'));
    if (cls.find('\0') != std::string::npos) {
        const std::string rest = cls.substr(cls.find('\0') + 1);
        t.className = rest.substr(0, rest.find('\0'));
    }
    // Atoms are numbers given out by the server, so they are turned into names that tests can
    // compare; each name is Xlib's memory and is freed here.
    auto atomNames = [&](const char* property) {
        std::vector<std::string> out;
        for (unsigned long a : longProperty(d, id, property, XA_ATOM)) {
            char* n = XGetAtomName(d, a);
            if (n) out.emplace_back(n);
            if (n) XFree(n);
        }
        return out;
    };
    t.types = atomNames("_NET_WM_WINDOW_TYPE");
    t.states = atomNames("_NET_WM_STATE");
    if (auto transient = longProperty(d, id, "WM_TRANSIENT_FOR", XA_WINDOW, 1); !transient.empty())
        t.transientFor = transient.front();
    // The order is left, right, top, bottom, as the window manager standard defines it. Without a
    // manager the list is normally empty.
    for (unsigned long e : longProperty(d, id, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4)) t.frameExtents.push_back(int(e));
    const auto icon = longProperty(d, id, "_NET_WM_ICON", XA_CARDINAL);
    // The property is a run of icons, each a width, a height and then width * height pixels. A 16
    // by 16 icon at index 0 puts the next at 2 + 256 = 258. The loop condition makes sure that the
    // height is there to read, and a cut pixel run simply ends the loop.
    for (size_t i = 0; i + 1 < icon.size();) {
        const size_t w = icon[i], h = icon[i + 1];
        t.iconSizes.push_back(int(w));
        i += 2 + w * h;
    }
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, id, &a)) {
        t.overrideRedirect = a.override_redirect;
        // Viewable means that the window and its ancestors are mapped; a window covered by another
        // still counts as shown.
        t.shown = a.map_state == IsViewable;
        int x = 0, y = 0;
        ::Window child = 0;
        // The attributes give a position relative to the parent, which may be the manager's frame.
        // Translating the window's own origin gives its place on the screen, so frame covers the
        // content without decorations.
        XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        t.frame = Rect(x, y, a.width, a.height);
    }
    XSizeHints hints{};
    long supplied = 0;
    // A size is copied only if its flag says that the program set it; the numbers beside an unset
    // flag mean nothing.
    if (XGetWMNormalHints(d, id, &hints, &supplied)) {
        if (hints.flags & PMinSize) t.minSize = {double(hints.min_width), double(hints.min_height)};
        if (hints.flags & PMaxSize) t.maxSize = {double(hints.max_width), double(hints.max_height)};
    }
    return t;
}

// Listed from the bottom window to the top one, so the last is the front window. Without a window
// manager the property is absent and the list is empty.
std::vector<TopWindow> XInput::managedWindows() {
    std::vector<TopWindow> out;
    for (unsigned long id : longProperty(dpy_, DefaultRootWindow(dpy_), "_NET_CLIENT_LIST_STACKING", XA_WINDOW))
        out.push_back(describe(id));
    return out;
}

std::vector<TopWindow> XInput::shownWindows() {
    std::vector<TopWindow> out;
    // A program's window is a child of the root (a pop-up, or any window without a manager) or of a
    // frame the manager made there: the first shown one with a WM_CLASS down each branch.
    std::function<void(::Window, int)> visit = [&](::Window w, int depth) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        // Children come in stacking order, bottom first, so the result keeps that order within a
        // branch.
        if (!XQueryTree(dpy_, w, &root, &parent, &children, &n)) return;
        for (unsigned i = 0; i < n; ++i) {
            TopWindow t = describe(children[i]);
            // A hidden window is skipped together with what is inside it, since nothing below an
            // unmapped window can be seen.
            if (!t.shown) continue;
            // A window with a class is taken and its children are not visited. One without a class
            // is treated as a frame and searched, down to three levels below the root.
            if (!t.className.empty())
                out.push_back(std::move(t));
            else if (depth < 2)
                visit(children[i], depth + 1);
        }
        if (children) XFree(children);
    };
    visit(DefaultRootWindow(dpy_), 0);
    return out;
}

// The property has four numbers per virtual desktop, and the first four belong to the first one.
// Without a manager the whole screen is the work area.
Rect XInput::workArea() {
    const auto area = longProperty(dpy_, DefaultRootWindow(dpy_), "_NET_WORKAREA", XA_CARDINAL, 4);
    if (area.size() == 4) return Rect(double(area[0]), double(area[1]), double(area[2]), double(area[3]));
    return Rect(0, 0, kScreenWidth, kScreenHeight);
}

// Two states can go in one message, so a window can be maximized in both directions in a single
// step. The first value is 1 to add and 0 to remove, and the 2 marks the sender as a pager. The
// manager acts later, so the result has to be waited for.
void XInput::changeState(unsigned long id, bool add, const std::string& state, const std::string& state2) {
    rootMessage(dpy_, id, "_NET_WM_STATE",
                {add ? 1 : 0, long(XInternAtom(dpy_, state.c_str(), False)),
                 state2.empty() ? 0 : long(XInternAtom(dpy_, state2.c_str(), False)), 2, 0});
}

// Static gravity makes the position that of the content and not of the manager's frame, so it
// matches the coordinates in TopWindow::frame.
void XInput::moveResize(unsigned long id, Rect f) {
    // Gravity static, with x, y, width and height given; from a pager (source 2).
    rootMessage(dpy_, id, "_NET_MOVERESIZE_WINDOW",
                {long(10 | 1 << 8 | 1 << 9 | 1 << 10 | 1 << 11 | 2 << 12), long(f.x()), long(f.y()), long(f.width()),
                 long(f.height())});
}

// Asks the manager to minimize the window; this is a request, so the new state shows up some time
// after the call.
void XInput::iconify(unsigned long id) {
    rootMessage(dpy_, id, "WM_CHANGE_STATE", {IconicState, 0, 0, 0, 0});
}

// The leading 2 says that the request comes from a pager, that is, from a user's direct choice and
// not from an application.
void XInput::activate(unsigned long id) {
    rootMessage(dpy_, id, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0, 0});
}

// Override-redirect keeps the manager from framing, placing or managing the block, so it appears
// exactly at the given place and on top. The screen has 24-bit colour, so rgb serves directly as
// the pixel value. The caller passes the returned id to closeBlock to remove it.
unsigned long XInput::showBlock(Rect at, uint32_t rgb) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = rgb;
    const ::Window w = XCreateWindow(dpy_, DefaultRootWindow(dpy_), int(at.x()), int(at.y()), unsigned(at.width()),
                                     unsigned(at.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(dpy_, w);
    sync();
    return w;
}

void XInput::closeBlock(unsigned long id) {
    XDestroyWindow(dpy_, id);
    sync();
}

// Describes the focus in words for the message of a wait that ran out, where keys sent to the
// wrong window are a common cause.
std::string XInput::keyboardFocus() {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    if (focus == None) return "none (keys go nowhere)";
    if (focus == PointerRoot || focus == DefaultRootWindow(dpy_)) return "the root (keys go to the window under the pointer)";
    XWindowAttributes a{};
    // The focused window can close between the two requests; the error handler set in the
    // constructor lets the call return 0 here.
    if (!XGetWindowAttributes(dpy_, focus, &a)) return "a window that is gone";
    char text[160];
    std::snprintf(text, sizeof text, "window 0x%lx, %dx%d at %d,%d, %s%s", focus, a.width, a.height, a.x, a.y,
                  a.map_state == IsViewable ? "shown" : "not shown", a.override_redirect ? ", a pop-up" : "");
    return text;
}

// ---- Journey

Journey::Journey(const std::string& name, XInput& input)
    : input_(input), folder_(std::filesystem::path(HX_KIT_OUTPUT_DIR) / "desktop" / name) {
    // The folder has a fixed name, so pictures of an earlier run are removed first. Two journeys
    // with the same name would write into the same folder.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    std::filesystem::create_directories(folder_);
}

// The counter runs through the whole journey and is shared with the timeout pictures, so file
// names sort in the order of the steps: "01-login.png", then "02-" for the next.
Shot Journey::snap(const std::string& step) {
    last_ = input_.capture();
    char number[16];
    std::snprintf(number, sizeof number, "%02d-", ++counter_);
    last_.writePNG(folder_ / (number + step + ".png"));
    return last_;
}

bool Journey::waitFor(const std::string& what, const std::function<bool(const Shot&)>& done, int timeoutMs) {
    // The condition is tested before the deadline, so even a timeout of 0 looks at one picture.
    // The last picture stays in last_ whichever way the wait ends.
    const int64_t start = desktopNowMs(), deadline = start + scaledMs(timeoutMs);
    for (;;) {
        last_ = input_.capture();
        if (done(last_)) {
            // A wait that succeeds but takes more than 3 seconds is printed, which makes a slow
            // step visible in the log.
            if (const int64_t took = desktopNowMs() - start; took > 3000)
                std::printf("desktop: %s after %lld ms\n", what.c_str(), static_cast<long long>(took));
            return true;
        }
        if (desktopNowMs() > deadline) break;
        pauseMs(40);
    }
    std::printf("desktop: no %s within %d ms; the keyboard is with %s\n", what.c_str(), scaledMs(timeoutMs),
                input_.keyboardFocus().c_str());
    char number[16];
    std::snprintf(number, sizeof number, "%02d-", ++counter_);
    std::string file = what;
    // Characters other than letters and digits become dashes, so a slash in the description cannot
    // turn into a folder.
    for (char& c : file)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    last_.writePNG(folder_ / (std::string(number) + "timeout-" + file + ".png"));
    return false;
}

// Succeeds when strictly more than the given number of pixels differ, so 0 means that one changed
// pixel is enough. The earlier picture must have been taken before the action, or the change is
// already in it.
bool Journey::waitForChange(const std::string& what, const Shot& before, Rect region, size_t pixels, int timeoutMs) {
    return waitFor(what, [&](const Shot& s) { return s.differing(before, region) > pixels; }, timeoutMs);
}

// ---- Process

Process::~Process() {
    stop(3000);
}

// The child gets this process's environment with the entries of env put over it, so a name in env
// replaces the inherited value. The program needs a path in argv[0], since posix_spawn does not
// search PATH.
bool Process::start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                    const std::filesystem::path& log, std::string& error) {
    log_ = log;
    // Forgets the exit status of an earlier run, which wait and stop would otherwise hand back for
    // the new one.
    status_.reset();
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!env.count(name)) environment.push_back(entry);
    }
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    // The log is opened for appending, and standard error is made a copy of the same descriptor,
    // so both streams land in one file without overwriting each other.
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &files, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        error = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return false;
    }
    pid_ = pid;
    return true;
}

// Also collects the exit status, which the system hands out once. A normal end stores the exit
// code; an end by signal stores 128 plus its number, so SIGKILL (9) gives 137. pid_ is then
// cleared, because the system may give that number to another process.
bool Process::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        return false;
    }
    return true;
}

// No value means that the process is still running at the deadline, or that none was started.
std::optional<int> Process::wait(int timeoutMs) {
    const int64_t deadline = desktopNowMs() + scaledMs(timeoutMs);
    while (running()) {
        if (desktopNowMs() > deadline) return std::nullopt;
        pauseMs(20);
    }
    return status_;
}

// Returns the exit status if the process has ended already or ends after SIGTERM. If it has to be
// killed, the result is empty, so a caller can tell a forced end from a normal one. The time limit
// applies to both waits, one after the other.
std::optional<int> Process::stop(int timeoutMs) {
    if (!running()) return status_;
    kill(pid_, SIGTERM);
    if (auto status = wait(timeoutMs)) return status;
    kill(pid_, SIGKILL);
    // Reaps the killed process, so no zombie stays behind.
    wait(timeoutMs);
    return std::nullopt;
}

std::string Process::log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Rereads the whole log on each turn, so text written before the call counts too. A caller waiting
// for a second occurrence needs another way.
bool Process::waitForLog(const std::string& text, int timeoutMs) {
    const int64_t deadline = desktopNowMs() + scaledMs(timeoutMs);
    while (log().find(text) == std::string::npos) {
        // Reads the log once more before giving up: the process may have written its last lines
        // after the loop's check and then ended.
        if (desktopNowMs() > deadline || !running()) return log().find(text) != std::string::npos;
        pauseMs(30);
    }
    return true;
}

// ---- Desktop

namespace {

// The port of the server's whole "listening on <host> port <N>" line (its log has other lines that
// say "listening on").
std::optional<uint16_t> desktopListeningPort(const std::string& log) {
    for (size_t on = log.find("listening on"); on != std::string::npos; on = log.find("listening on", on + 1)) {
        // The line must be complete. A log that so far ends in "port 45" has no newline yet, and
        // taking 45 would be wrong if the full number is 4567.
        const size_t end = log.find('\n', on);
        const size_t at = log.find(" port ", on);
        // A " port " past the end of this line belongs to a later one, so this match is passed
        // over.
        if (end == std::string::npos || at == std::string::npos || at > end) continue;
        unsigned port = 0;
        const char* digits = log.data() + at + 6;
        const auto [last, error] = std::from_chars(digits, log.data() + end, port);
        // At least one digit and a value from 1 to 65535 are needed; otherwise the search goes on
        // with the next match.
        if (error == std::errc() && last != digits && port > 0 && port <= 65535) return uint16_t(port);
    }
    return std::nullopt;
}

}  // namespace

Desktop::Desktop(const std::string& journey, const std::map<std::string, std::string>& serverEnvironment,
                 WindowManager wm)
    : folder(desktopFreshFolder(journey)) {
    // Each step needs the one before it, so the first failure stores its reason and returns, which
    // leaves the later members unset. A test has to look at the problem before it uses them.
    std::string error;
    if (!xvfb_.start(error, wm)) {
        problem_ = error;
        return;
    }
    input_ = std::make_unique<XInput>(xvfb_.display());
    if (!input_->ok()) {
        problem_ = "no XTest on " + xvfb_.display();
        return;
    }
    journey_ = std::make_unique<Journey>(journey, *input_);
    std::filesystem::create_directories(folder / "server");
    // Port 0 lets the system choose a free port, so several journeys can run at once; the number
    // is then read from the server's log.
    if (!server_.start({HX_KIT_DATASERVER, "--port", "0", "--data", (folder / "server").string()}, serverEnvironment,
                       folder / "server.log", error)) {
        problem_ = error;
        return;
    }
    // Its "listening on ... port N" line, once the whole line is written (it may be read half-way).
    constexpr int64_t kListenSeconds = 60 * kDeadlineScale;
    const int64_t deadline = desktopNowMs() + kListenSeconds * 1000;
    std::optional<uint16_t> port;
    // Stops early if the server ends, so a crash at start is reported at once with its log and not
    // after the full wait.
    while (!(port = desktopListeningPort(server_.log())) && desktopNowMs() < deadline && server_.running())
        pauseMs(30);
    if (!port) {
        problem_ = "the data server did not listen within " + std::to_string(kListenSeconds) + " s:\n" + server_.log();
        return;
    }
    port_ = *port;
}

Desktop::~Desktop() {
    // The terminal is a client of the data server, so it goes first and does not see its
    // connection drop while closing.
    terminal_.stop();
    server_.stop();
    // A failed journey keeps its folder (logs, data) to be read.
    if (::testing::Test::HasFailure()) {
        std::printf("desktop: the journey's folder is kept: %s\n", folder.c_str());
        return;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

bool Desktop::startTerminal(const std::vector<std::string>& extraArguments,
                            const std::map<std::string, std::string>& environment) {
    // Can be called again after the terminal has ended: the data folder stays the same, so the new
    // run finds what the last one saved, while each start gets its own log, "terminal-1.log",
    // "terminal-2.log". It returns once the process is started, not when a window is up.
    if (!problem_.empty()) return false;
    std::vector<std::string> argv = {HX_KIT_TERMINAL, "--server", "127.0.0.1:" + std::to_string(port_),
                                     "--data-dir", dataFolder().string()};
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    std::string error;
    const auto log = folder / ("terminal-" + std::to_string(++terminalStarts_) + ".log");
    std::map<std::string, std::string> env = environment;
    // Set after the caller's entries are copied, so the terminal runs on this journey's display
    // whatever the caller passed.
    env["DISPLAY"] = xvfb_.display();
    env["SDL_VIDEODRIVER"] = "x11";
    if (!terminal_.start(argv, env, log, error)) {
        problem_ = error;
        return false;
    }
    return true;
}

// ---- InProcessDesktop

InProcessDesktop::InProcessDesktop(const std::string& journey, WindowManager wm) {
    // The journey's thread and SDL each hold a connection of their own.
    XInitThreads();
    std::string error;
    if (!xvfb_.start(error, wm)) {
        problem_ = error;
        return;
    }
    // Set before the kit and the application start, because SDL reads both variables when it opens
    // its video driver.
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    input_ = std::make_unique<XInput>(xvfb_.display());
    if (!input_->ok()) {
        problem_ = "no XTest on " + xvfb_.display();
        return;
    }
    journey_ = std::make_unique<Journey>(journey, *input_);
    PageKitOptions options;
    // The script waits in real time for the X server, another process, so the application's timers
    // have to run in real time as well.
    options.fakeClock = false;
    options.configure = [](frame::StartUpOptions& start) {
        start.windows = frame::StartUpOptions::Windows::Screen;
        start.resourceFolder = std::filesystem::path(HX_KIT_SOURCE_DIR) / "resources";
    };
    // The shipped pages, as the terminal's server serves them: a copy of the source tree's page folder.
    options.configureServer = [](dataserver::ServerOptions& server) {
        // The copy lies in the server's own data folder, so what the server writes there does not
        // reach the source tree.
        const auto library = std::filesystem::path(server.dataDir) / "pagelibrary";
        std::string seedError;
        if (!dataserver::PageLibrary::Seed(std::filesystem::path(HX_KIT_SOURCE_DIR) / "pages", library, seedError))
            ADD_FAILURE() << "the page library: " << seedError;
        server.pageLibrary = library.string();
    };
    kit_ = std::make_unique<PageKit>(options);
}

InProcessDesktop::~InProcessDesktop() {
    if (delegate_) {
        // Windows close while the delegate and the controller still exist, since closing may call
        // into them; these are released afterwards.
        for (auto& w : platform::Application::shared().windows()) w->close();
        platform::Application::shared().setDelegate(nullptr);
        delegate_.reset();
        // The windows' pages go with the test, not with the process's statics at exit.
        frame::setSharedMainController(nullptr);
    }
    // Released here and not with the members, so the kit goes while DISPLAY is still set and the X
    // server is still running.
    kit_.reset();
    unsetenv("DISPLAY");
}

std::shared_ptr<frame::AppDelegate> InProcessDesktop::launch() {
    if (!problem_.empty()) return nullptr;
    auto delegate = std::make_shared<frame::AppDelegate>();
    // The kit has logged in already.
    delegate->setLoginRunner([] { return 1; });
    // Quitting ends the main loop and leaves the test process alive to check results and clean up.
    delegate->setQuitHandler([] { platform::RunLoop::main().stopAll(); });
    platform::Application::shared().setDelegate(delegate);
    if (!delegate->willFinishLaunching()) {
        problem_ = "the launch did not finish";
        return nullptr;
    }
    delegate->applicationDidFinishLaunching();
    // Held here because the destructor uses it to tell whether there are windows and a controller
    // to take down.
    delegate_ = delegate;
    return delegate;
}

// Queues the function for the main thread and returns without waiting for it. Whatever it refers
// to must therefore still exist when the loop gets to it.
void InProcessDesktop::post(std::function<void()> fn) {
    platform::RunLoop::main().post(std::move(fn));
}

void InProcessDesktop::mainDidNotAnswer() {
    ADD_FAILURE() << "the main thread did not answer within the deadline (its loop is stuck)";
}

// Call this on the main thread: it runs the loop there while the script runs on its own thread, so
// the script can sleep and poll as the application goes on drawing and answering.
void InProcessDesktop::run(const std::function<void()>& script, int timeoutMs) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread journeyThread([&, finished] {
        script();
        finished->store(true);
        // An empty task wakes the loop, so that it tests the finished flag now and not at its next
        // event.
        platform::RunLoop::main().post([] {});
    });
    const bool ended = platform::RunLoop::main().runUntil([&] { return finished->load(); }, scaledMs(timeoutMs));
    // The failure is recorded but the thread goes on, as a running thread cannot be abandoned:
    // destroying it unjoined would end the program. The script must therefore put bounds on its
    // own waits.
    if (!ended) ADD_FAILURE() << "the journey did not end within " << scaledMs(timeoutMs) << " ms";
    // The script's last waits may still need the loop.
    while (!finished->load()) platform::RunLoop::main().runUntil([&] { return finished->load(); }, 1000);
    journeyThread.join();
}

// The condition runs on the main thread through onMain, so it can read views and other state of
// the application. The pauses are on the calling thread, which is the script's.
bool InProcessDesktop::waitUntil(const std::string& what, const std::function<bool()>& done, int timeoutMs) {
    const int64_t deadline = desktopNowMs() + scaledMs(timeoutMs);
    for (;;) {
        if (onMain(done)) return true;
        if (desktopNowMs() > deadline) break;
        pauseMs(30);
    }
    // The picture shows what was on the display when the wait ran out, under the description's own
    // words, which go into the file name unchanged.
    journey_->snap("timeout-" + what);
    return false;
}

}  // namespace kit::desktop
