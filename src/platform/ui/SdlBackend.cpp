#include "platform/ui/SdlBackend.h"

#include <SDL.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/foundation/StartedThread.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/foundation/SystemLibrary.h"
#include "platform/ui/SdlApi.h"
#include "platform/ui/SdlDisplayFd.h"
#include "platform/ui/ScreenScale.h"
#include "platform/ui/SdlKeyMap.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowTitleArea.h"
#include "platform/ui/X11Desktop.h"
#include "platform/ui/X11Selections.h"

namespace platform {

namespace sdl {

namespace {

struct Loaded {
    Api api;
    SystemLibrary library;
    std::string problem;
};

// Opened once, by the first backend or question (a function-local static's initialisation runs once).
const Loaded& loaded() {
    static const Loaded once = [] {
        Loaded l;
        l.library = SystemLibrary::open("libSDL2-2.0.so.0");
#define HX_SDL_RESOLVE(f) l.api.f = reinterpret_cast<decltype(&::SDL_##f)>(l.library.function("SDL_" #f));
        HX_SDL_FUNCTIONS(HX_SDL_RESOLVE)
#undef HX_SDL_RESOLVE
        if (!l.library.problem().empty()) l.problem = "SDL cannot be loaded: " + l.library.problem();
        return l;
    }();
    return once;
}

// The library opened on a thread of its own (SdlBackend::startLoading); the first question waits for it.
struct EarlyLoad {
    std::mutex mutex;  // guards the one start
    StartedThread worker;
    std::atomic<bool> pending{false};
    void join() {
        if (!pending.load(std::memory_order_acquire)) return;
        pending.store(false, std::memory_order_release);
        worker.join();
    }
};

EarlyLoad& earlyLoad() {
    static EarlyLoad early;
    return early;
}

}  // namespace

const Api* load(std::string* why) {
    earlyLoad().join();
    const Loaded& l = loaded();
    if (l.problem.empty()) return &l.api;
    if (why) *why = l.problem;
    return nullptr;
}

const Api& api() {
    // An early load still running finishes the library's opening first (the static's initialisation).
    return loaded().api;
}

void* symbol(const char* name) {
    if (!load()) return nullptr;
    SystemLibrary library = loaded().library;
    return library.function(name);
}

}  // namespace sdl

namespace {

struct SdlSource {
    GSource base;
    SdlBackend* backend;
};

bool sdlHasEvents() {
    sdl::api().PumpEvents();
    return sdl::api().PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

gboolean sourcePrepare(GSource* source, gint* timeout) {
    auto* s = reinterpret_cast<SdlSource*>(source);
    // Without a display descriptor to wait on, look again shortly.
    *timeout = s->backend->wakesOnDisplayFd() ? -1 : 10;
    return sdlHasEvents();
}

gboolean sourceCheck(GSource*) {
    return sdlHasEvents();
}

gboolean sourceDispatch(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<SdlSource*>(source)->backend->processEvents();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs sourceFuncs = {sourcePrepare, sourceCheck, sourceDispatch, nullptr, nullptr, nullptr};

// The application's icon for the window manager (_NET_WM_ICON): the icon file at the sizes task bars
// and switchers ask for, each as width, height and ARGB pixels. Read once.
const std::vector<unsigned long>& iconCardinals() {
    static std::vector<unsigned long> icons;
    static std::string loadedFrom;
    const std::string& file = Application::shared().iconFile();
    if (file.empty() || file == loadedFrom) return icons;
    loadedFrom = file;
    icons.clear();
    auto bitmap = Bitmap::readPNG(file);
    auto source = bitmap ? Image::fromBitmap(*bitmap) : nullptr;
    if (!source) return icons;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        Bitmap scaled(size, size);
        {
            GraphicsContext ctx(scaled);
            ctx.drawImage(*source, Rect(0, 0, size, size), Rect({0, 0}, source->size()));
        }
        icons.push_back(unsigned(size));
        icons.push_back(unsigned(size));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const uint32_t p = scaled.pixel(x, y);  // red in the low byte
                const unsigned long a = p >> 24, r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
                icons.push_back(a << 24 | r << 16 | g << 8 | b);
            }
    }
    return icons;
}


class SdlWindow : public NativeWindow {
  public:
    // The X window is made when first shown, at the frame, title, size limits and kind the window has
    // by then: each change to a hidden window made earlier is an X round trip or more (a move or resize
    // waits for the server to answer), and a window's kind is often set after it is made.
    SdlWindow(SdlBackend& backend, Window& window) : backend_(backend), window_(window) {}
    ~SdlWindow() override { destroy(); }

    // Flags follow the window's kind as it is when shown: menus and combo lists are pop-up menus,
    // borderless non-activating panels are tooltips; neither shows in the task bar.
    // A window without a title has no frame of the window manager (one that draws its own title bar,
    // as the main window does, still resizes through it). An untitled panel (a menu, a popover, a combo
    // list, the code search) is a pop-up the window manager leaves alone, above everything.
    static bool drawsOwnTitleBar(const Window& window) {
        const unsigned style = window.styleMask();
        return !(style & kWindowStyleTitled) || (style & kWindowStyleFullSizeContentView);
    }
    static bool isPopUp(const Window& window) {
        const unsigned style = window.styleMask() & ~kWindowStyleFullScreen;
        return window.level() >= kPopUpMenuWindowLevel ||
               (!(style & kWindowStyleTitled) && dynamic_cast<const Panel*>(&window));
    }
    Uint32 flagsFor(const Window& window) const {
        Uint32 flags = SDL_WINDOW_HIDDEN;
        unsigned style = window.styleMask() & ~kWindowStyleFullScreen;
        const bool borderless = drawsOwnTitleBar(window);
        if (borderless) flags |= SDL_WINDOW_BORDERLESS;
        if (style & kWindowStyleResizable) flags |= SDL_WINDOW_RESIZABLE;
        if (style & kWindowStyleUtilityWindow) flags |= SDL_WINDOW_UTILITY;
        if (borderless && (style & kWindowStyleNonactivatingPanel))
            flags |= SDL_WINDOW_TOOLTIP | SDL_WINDOW_SKIP_TASKBAR;
        else if (isPopUp(window))
            flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
        else if (window.level() >= kFloatingWindowLevel)
            flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        return flags;
    }
    void create() {
        const Rect& f = window_.frame();
        // The window's pixels are its backing bitmap's.
        sdl_ = sdl::api().CreateWindow(window_.title().c_str(), backend_.toPixels(f.x()), backend_.toPixels(f.y()),
                                       window_.backingBitmap().width(), window_.backingBitmap().height(),
                                       flagsFor(window_));
        if (!sdl_) return;
        id_ = sdl::api().GetWindowID(sdl_);
        backend_.registerWindow(id_, &window_);
        backend_.watchDisplayFd(sdlDisplayFd(sdl_));
        x11_ = x11::handleOf(sdl_);
        if (x11_) {
            underWindowManager_ = x11::windowManagerRunning(x11_.display);
            x11::setClass(x11_, kWindowClass);
            x11::setIcon(x11_, iconCardinals());
            // A titled window that cannot be main is a dialog (or a utility panel, which SDL names).
            const unsigned style = window_.styleMask();
            if ((style & kWindowStyleTitled) && !window_.canBecomeMainWindow() && !(style & kWindowStyleUtilityWindow))
                x11::setWindowType(x11_, "_NET_WM_WINDOW_TYPE_DIALOG");
        }

        if (const Size& min = window_.minSize(); min.width > 1 || min.height > 1) setMinimumSize(min);
        if (window_.styleMask() & kWindowStyleFullScreen)
            sdl::api().SetWindowFullscreen(sdl_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    void destroy() {
        if (!sdl_) return;
        const bool hadKeyboard = sdl::api().GetKeyboardFocus() == sdl_;
        backend_.unregisterWindow(id_);
        sdl::api().DestroyWindow(sdl_);
        sdl_ = nullptr;
        if (hadKeyboard) keyboardBackToKeyWindow();
    }
    // A window that had the keyboard leaves: X sends the keys nowhere (no window manager hands the
    // focus on), so the key window takes it back unless it is the one leaving.
    void keyboardBackToKeyWindow() {
        auto key = Application::shared().keyWindow();
        if (!key || key.get() == &window_ || !key->isVisible()) return;
        if (auto* native = dynamic_cast<SdlWindow*>(key->nativeWindow())) native->takeKeyboard();
    }
    // Only for a window the user can resize: a fixed one's size is pinned at the window system already,
    // and SDL follows a new minimum with a resize to the same size (six X round trips).
    void setMinimumSize(const Size& size) override {
        if (!sdl_ || !(window_.styleMask() & kWindowStyleResizable)) return;
        sdl::api().SetWindowMinimumSize(sdl_, std::max(1, backend_.toPixels(size.width)),
                                        std::max(1, backend_.toPixels(size.height)));
    }
    void setFullScreen(bool on) override {
        if (sdl_) sdl::api().SetWindowFullscreen(sdl_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    void minimize() override {
        if (sdl_) sdl::api().MinimizeWindow(sdl_);
    }
    // SDL's windows have the display's default visual: their alpha never reaches the screen.
    bool blendsTranslucency() const override { return false; }
    void setFrame(const Rect& f) override {
        if (!sdl_) return;
        sdl::api().SetWindowPosition(sdl_, backend_.toPixels(f.x()), backend_.toPixels(f.y()));
        sdl::api().SetWindowSize(sdl_, backend_.toPixels(f.width()), backend_.toPixels(f.height()));
    }
    void setTitle(const std::string& title) override {
        if (sdl_) sdl::api().SetWindowTitle(sdl_, title.c_str());
    }
    void show() override {
        if (!sdl_) create();
        if (!sdl_) return;
        if (x11_ && !isPopUp(window_)) {
            // A dialog or a panel belongs to the window it was opened from, and stays above it.
            const bool dialog = !window_.canBecomeMainWindow() || Application::shared().modalWindow().get() == &window_;
            std::shared_ptr<Window> owner = window_.ownerWindow();
            if (!owner && dialog) {
                auto app = Application::shared().mainWindow();
                if (!app || app.get() == &window_ || !app->isVisible()) app = Application::shared().keyWindow();
                if (app && app.get() != &window_ && app->isVisible()) owner = app;
            }
            auto* native = owner ? dynamic_cast<SdlWindow*>(owner->nativeWindow()) : nullptr;
            const bool owned = dialog && native && native->x11_;
            x11::setTransientFor(x11_, owned ? native->x11_.window : 0);
            // An owned window is found through its owner, not in the task bar.
            x11::setInitialStates(x11_, Application::shared().modalWindow().get() == &window_, owned);
        }
        sdl::api().ShowWindow(sdl_);
        // The manager maps it later, in front of the program's pop-ups: they go back above it then.
        if (underWindowManager_ && !isPopUp(window_)) freshlyMapped_ = true;
    }
    bool takeFreshlyMapped() { return std::exchange(freshlyMapped_, false); }
    // Under a window manager the window is maximised and restored by it.
    std::optional<bool> isMaximized() const override {
        if (!sdl_ || !underWindowManager_ || !(window_.styleMask() & kWindowStyleResizable)) return std::nullopt;
        return (sdl::api().GetWindowFlags(sdl_) & SDL_WINDOW_MAXIMIZED) != 0;
    }
    bool setMaximized(bool on) override {
        if (!isMaximized()) return false;
        if (on)
            sdl::api().MaximizeWindow(sdl_);
        else
            sdl::api().RestoreWindow(sdl_);
        return true;
    }
    // A window that draws its own frame is moved and resized by the manager from its title bar and
    // edges, once the press starts to drag (a click or a double click stays the program's).
    bool beginWindowManagerDrag(unsigned edges, const Point& pressOnScreen) override {
        if (!sdl_ || !underWindowManager_ || !x11_ || !drawsOwnTitleBar(window_) || isPopUp(window_)) return false;
        using E = WindowResizeEdge;
        int direction = 8;
        if (edges == (E::kLeft | E::kTop)) direction = 0;
        else if (edges == E::kTop) direction = 1;
        else if (edges == (E::kRight | E::kTop)) direction = 2;
        else if (edges == E::kRight) direction = 3;
        else if (edges == (E::kRight | E::kBottom)) direction = 4;
        else if (edges == E::kBottom) direction = 5;
        else if (edges == (E::kLeft | E::kBottom)) direction = 6;
        else if (edges == E::kLeft) direction = 7;
        x11::beginMoveResize(x11_, int(std::lround(pressOnScreen.x * backend_.scale())),
                             int(std::lround(pressOnScreen.y * backend_.scale())), direction);
        return true;
    }
    bool underWindowManager() const { return underWindowManager_; }
    const x11::Handle& x11() const { return x11_; }
    void hide() override {
        if (!sdl_) return;
        const bool hadKeyboard = sdl::api().GetKeyboardFocus() == sdl_;
        sdl::api().HideWindow(sdl_);
        if (hadKeyboard) keyboardBackToKeyWindow();
    }
    void takeKeyboard() {
        if (sdl_ && (sdl::api().GetWindowFlags(sdl_) & SDL_WINDOW_SHOWN)) sdl::api().SetWindowInputFocus(sdl_);
    }
    void raise() override {
        if (sdl_) sdl::api().RaiseWindow(sdl_);
    }
    void focus() override {
        if (!sdl_) return;
        // It has the keyboard already (the window system's focus made it key): asking again would send
        // the window manager a late activation that takes the keyboard back from a window focused since.
        if (sdl::api().GetKeyboardFocus() == sdl_) return;
        // A window the manager maps gets the keyboard through it (it may not be mapped yet).
        if (underWindowManager_ && x11_ && !isPopUp(window_)) x11::activate(x11_);
        sdl::api().RaiseWindow(sdl_);
        // Raising does not give the keyboard back (no window manager, or a closed dialog's focus that
        // went nowhere): the key window asks for it itself.
        if (sdl::api().GetWindowFlags(sdl_) & SDL_WINDOW_SHOWN) sdl::api().SetWindowInputFocus(sdl_);
    }
    void present(const Bitmap& bitmap, const std::vector<Rect>& dirty) override {
        if (!sdl_) return;
        SDL_Surface* target = sdl::api().GetWindowSurface(sdl_);
        if (!target) return;
        SDL_Surface* src = sdl::api().CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(bitmap.data()),
                                                              bitmap.width(), bitmap.height(), 32,
                                                              bitmap.stride(), SDL_PIXELFORMAT_ARGB8888);
        if (!src) return;
        sdl::api().SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
        std::vector<SDL_Rect> rects;
        for (const Rect& d : dirty) {
            Rect r = d.integral();
            SDL_Rect sr{int(r.x()), int(r.y()), int(r.width()), int(r.height())};
            SDL_Rect dr = sr;
            sdl::api().UpperBlit(src, &sr, target, &dr);
            rects.push_back(sr);
        }
        sdl::api().FreeSurface(src);
        sdl::api().UpdateWindowSurfaceRects(sdl_, rects.data(), static_cast<int>(rects.size()));
    }

  private:
    static constexpr const char* kWindowClass = "halvex-terminal";

    SdlBackend& backend_;
    Window& window_;
    SDL_Window* sdl_ = nullptr;
    Uint32 id_ = 0;
    x11::Handle x11_;
    bool underWindowManager_ = false;
    bool freshlyMapped_ = false;
};

}  // namespace

void SdlBackend::skipFailingSessionBusStart() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
    const auto exists = [](const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    };
    // The user's bus, which D-Bus finds without an address.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && exists(std::string(runtime) + "/bus"))
        return;
    // D-Bus runs its own directory's dbus-launch, then looks for one on the path.
    if (::access("/usr/bin/dbus-launch", X_OK) == 0) return;
    if (const char* path = std::getenv("PATH")) {
        std::string_view dirs(path);
        while (!dirs.empty()) {
            const size_t colon = dirs.find(':');
            const std::string_view dir = dirs.substr(0, colon);
            if (::access((std::string(dir.empty() ? "." : dir) + "/dbus-launch").c_str(), X_OK) == 0) return;
            if (colon == std::string_view::npos) break;
            dirs.remove_prefix(colon + 1);
        }
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

void SdlBackend::startLoading() {
    sdl::EarlyLoad& early = sdl::earlyLoad();
    std::lock_guard<std::mutex> lock(early.mutex);
    static bool started = false;
    if (started) return;
    started = true;
    early.worker.start("sdl-load", [] { (void)sdl::loaded(); });
    early.pending.store(true, std::memory_order_release);
}

std::string SdlBackend::libraryProblem() {
    std::string why;
    sdl::load(&why);
    return why;
}

std::shared_ptr<SdlBackend> SdlBackend::create(std::string* error, void (*eventsUp)()) {
    if (!sdl::load(error)) return nullptr;
    sdl::api().SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    sdl::api().SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Compositions longer than SDL's fixed 32-byte event arrive whole.
    sdl::api().SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // SIGTERM and SIGINT reach the run loop's own watch; closing the last window is the window
    // delegate's decision (the first main window asks first), never a quit of SDL's.
    sdl::api().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl::api().SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Windows are drawn in memory and copied whole: the window system's shared-memory copy does that
    // without the OpenGL driver, which costs a software rasterizer (LLVM, ~90 MB, a few hundred ms) on
    // a display without a graphics card. SDL_FRAMEBUFFER_ACCELERATION in the environment still decides.
    sdl::api().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The events first, then the video (which holds the events up too until it quits).
    if (sdl::api().InitSubSystem(SDL_INIT_EVENTS) != 0) {
        if (error) *error = sdl::api().GetError();
        return nullptr;
    }
    if (eventsUp) eventsUp();
    const int video = sdl::api().InitSubSystem(SDL_INIT_VIDEO);
    sdl::api().QuitSubSystem(SDL_INIT_EVENTS);
    if (video != 0) {
        if (error) *error = sdl::api().GetError();
        return nullptr;
    }
    // The input method is on only while a text view has the keyboard, so it never eats the keys of
    // other views.
    sdl::api().StopTextInput();
    std::shared_ptr<SdlBackend> backend(new SdlBackend());
    GSource* source = g_source_new(&sourceFuncs, sizeof(SdlSource));
    reinterpret_cast<SdlSource*>(source)->backend = backend.get();
    // An event may open a modal run (a menu, a dialog, a drag) that must go on taking input.
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, RunLoop::main().context());
    backend->source_ = source;
    backend->desktopDpi_ = x11::desktopDpi();
    float diagonal = 0, horizontal = 0, vertical = 0;
    if (sdl::api().GetDisplayDPI(0, &diagonal, &horizontal, &vertical) != 0) horizontal = 0;
    backend->scale_ = scaleFromDesktop(std::getenv("GDK_SCALE"), backend->desktopDpi_, horizontal);
    return backend;
}

SdlBackend::~SdlBackend() {
    if (source_) {
        g_source_destroy(source_);
        g_source_unref(source_);
    }
    for (auto& [kind, cursor] : cursors_) sdl::api().FreeCursor(cursor);
    sdl::api().QuitSubSystem(SDL_INIT_VIDEO);
    // The last SDL user also releases SDL's process-wide state (its D-Bus connection among it).
    if (sdl::api().WasInit(0) == 0) sdl::api().Quit();
}

void SdlBackend::watchDisplayFd(int fd) {
    if (displayFd_ >= 0 || fd < 0 || !source_) return;
    displayFd_ = fd;
    fdTag_ = g_source_add_unix_fd(source_, fd, G_IO_IN);
}

std::unique_ptr<NativeWindow> SdlBackend::createWindow(Window& window) {
    return std::make_unique<SdlWindow>(*this, window);
}

void SdlBackend::registerWindow(unsigned id, Window* window) {
    windows_[id] = std::static_pointer_cast<Window>(window->shared_from_this());
}

void SdlBackend::unregisterWindow(unsigned id) {
    windows_.erase(id);
}

std::shared_ptr<Window> SdlBackend::windowFor(unsigned id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.lock();
}

// X can still address keys to a window hidden a moment ago (its focus had not moved when they were
// typed); such keys, and keys for no window of ours, go to the program's key window.
// The key window takes the keys whichever of ours the window system sent them to (its focus may lag
// behind a window made key a moment ago), so typing never splits between two windows.
std::shared_ptr<Window> SdlBackend::keyTarget(unsigned id) const {
    if (auto key = Application::shared().keyWindow(); key && key->isVisible() && !key->isClosed()) return key;
    auto w = windowFor(id);
    if (w && w->isVisible() && !w->isClosed()) return w;
    return nullptr;
}

void SdlBackend::raisePopUps() {
    const auto ordered = Application::shared().orderedWindows();  // front first
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        const Window& w = **it;
        if (!w.isVisible() || (w.level() < kFloatingWindowLevel && !SdlWindow::isPopUp(w))) continue;
        if (auto* native = w.nativeWindow()) native->raise();
    }
}

int SdlBackend::toPixels(double points) const {
    // Sizes and places both: a part of a pixel rounds up, as the backing bitmap's size does.
    return static_cast<int>(std::ceil(points * scale_ - 1e-9));
}

std::vector<Screen> SdlBackend::screens() const {
    std::vector<Screen> out;
    int n = sdl::api().GetNumVideoDisplays();
    const auto points = [this](const SDL_Rect& r) {
        return Rect(toPoints(r.x), toPoints(r.y), toPoints(r.w), toPoints(r.h));
    };
    for (int i = 0; i < n; ++i) {
        SDL_Rect b, u;
        if (sdl::api().GetDisplayBounds(i, &b) != 0) continue;
        if (sdl::api().GetDisplayUsableBounds(i, &u) != 0) u = b;
        const char* name = sdl::api().GetDisplayName(i);
        out.push_back({points(b), points(u), scale_, name ? name : ""});
    }
    return out;
}

void SdlBackend::setCursor(Cursor cursor) {
    static const SDL_SystemCursor kinds[] = {
        SDL_SYSTEM_CURSOR_ARROW,
        SDL_SYSTEM_CURSOR_IBEAM,
        SDL_SYSTEM_CURSOR_HAND,
        SDL_SYSTEM_CURSOR_HAND,
        SDL_SYSTEM_CURSOR_HAND,
        SDL_SYSTEM_CURSOR_CROSSHAIR,
        SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_NO,
        // One-sided resizing, drag badges and the vertical I-beam have no SDL shape of their own.
        SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_ARROW,
        SDL_SYSTEM_CURSOR_ARROW,
        SDL_SYSTEM_CURSOR_ARROW,
        SDL_SYSTEM_CURSOR_NO,
        SDL_SYSTEM_CURSOR_IBEAM,
        SDL_SYSTEM_CURSOR_WAITARROW,
    };
    static_assert(sizeof(kinds) / sizeof(kinds[0]) == static_cast<int>(Cursor::kWait) + 1);
    int k = static_cast<int>(cursor);
    auto& c = cursors_[k];
    if (!c) c = sdl::api().CreateSystemCursor(kinds[k]);
    if (c) sdl::api().SetCursor(c);
}

void SdlBackend::startTextInput(Window& window, const Rect& caretInWindow) {
    // The input method places its candidate list at this rect.
    SDL_Rect r{toPixels(caretInWindow.x()), toPixels(caretInWindow.y()), std::max(1, toPixels(caretInWindow.width())),
               std::max(1, toPixels(caretInWindow.height()))};
    (void)window;
    sdl::api().SetTextInputRect(&r);
    if (!sdl::api().IsTextInputActive()) sdl::api().StartTextInput();
}

void SdlBackend::stopTextInput() {
    if (sdl::api().IsTextInputActive()) sdl::api().StopTextInput();
}

X11Selections* SdlBackend::selections() const {
    if (!selectionsTried_) {
        selectionsTried_ = true;
        // SDL's clipboard on X waits for an owner a second and then empties the clipboard, takes no
        // text larger than one request and has no primary selection: X is asked directly.
        std::string why;
        if (std::getenv("DISPLAY")) selections_ = X11Selections::open(nullptr, &why);
        if (!selections_ && !why.empty()) HXLOG("clipboard: {}; SDL's clipboard is used", why);
    }
    return selections_.get();
}

void SdlBackend::setClipboardText(const std::optional<std::string>& text) {
    if (X11Selections* x = selections()) {
        if (!x->setText(X11Selections::Selection::kClipboard, text)) HXLOG("clipboard: the display refused the copy");
        return;
    }
    sdl::api().SetClipboardText(text.value_or("").c_str());
}

void SdlBackend::setSelectionText(const std::optional<std::string>& text) {
    if (X11Selections* x = selections()) {
        x->setText(X11Selections::Selection::kPrimary, text);
        return;
    }
    WindowBackend::setSelectionText(text);
}

std::optional<std::string> SdlBackend::selectionText() const {
    if (X11Selections* x = selections()) return x->text(X11Selections::Selection::kPrimary);
    return WindowBackend::selectionText();
}

std::optional<std::string> SdlBackend::clipboardText() const {
    if (X11Selections* x = selections()) return x->text(X11Selections::Selection::kClipboard);
    if (!sdl::api().HasClipboardText()) return std::nullopt;
    char* t = sdl::api().GetClipboardText();
    if (!t) return std::nullopt;
    std::string out(t);
    sdl::api().free(t);
    return out;
}

Point SdlBackend::mouseLocation() const {
    // Asked of the X server: SDL's answer is kept from XInput's raw motion, which a drag under a window
    // manager does not bring (it answered the press's place all through the drag).
    for (const auto& [id, weak] : windows_)
        if (auto w = weak.lock())
            if (auto* native = dynamic_cast<SdlWindow*>(w->nativeWindow()); native && native->x11())
                if (auto p = x11::pointerOnScreen(native->x11().display)) return {toPoints(p->first), toPoints(p->second)};
    int x = 0, y = 0;
    sdl::api().GetGlobalMouseState(&x, &y);
    return {toPoints(x), toPoints(y)};
}

int SdlBackend::processEvents() {
    int count = 0;
    SDL_Event e;
    while (sdl::api().PollEvent(&e)) {
        ++count;
        handleEvent(e);
    }
    return count;
}

void SdlBackend::handleEvent(const SDL_Event& e) {
    Application& app = Application::shared();
    auto send = [&](std::shared_ptr<Window> w, Event ev) {
        if (!w) return;
        ev.window = w;
        app.sendEvent(ev);
    };
    uint32_t mods = modifierFlagsFromSdl(sdl::api().GetModState());
    switch (e.type) {
        case SDL_QUIT:
            // The desktop ends the session: the application's end, without asking.
            app.terminate();
            break;
        case SDL_MOUSEMOTION: {
            EventType t = (e.motion.state & SDL_BUTTON_LMASK)   ? EventType::kLeftMouseDragged
                          : (e.motion.state & SDL_BUTTON_RMASK) ? EventType::kRightMouseDragged
                          : (e.motion.state & SDL_BUTTON_MMASK) ? EventType::kOtherMouseDragged
                                                                : EventType::kMouseMoved;
            send(windowFor(e.motion.windowID), Event::mouse(t, {toPoints(e.motion.x), toPoints(e.motion.y)}, mods));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            EventType t = e.button.button == SDL_BUTTON_LEFT
                              ? (down ? EventType::kLeftMouseDown : EventType::kLeftMouseUp)
                          : e.button.button == SDL_BUTTON_RIGHT
                              ? (down ? EventType::kRightMouseDown : EventType::kRightMouseUp)
                              : (down ? EventType::kOtherMouseDown : EventType::kOtherMouseUp);
            Event ev = Event::mouse(t, {toPoints(e.button.x), toPoints(e.button.y)}, mods,
                                    std::max<int>(1, e.button.clicks));
            // The middle button is number 2 (0 left, 1 right); SDL's side buttons (4, 5) follow it.
            if (t == EventType::kOtherMouseDown || t == EventType::kOtherMouseUp)
                ev.buttonNumber = e.button.button == SDL_BUTTON_MIDDLE ? 2 : e.button.button - 1;
            send(windowFor(e.button.windowID), ev);
            break;
        }
        case SDL_MOUSEWHEEL: {
            double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            // Wheels report lines; a positive x scrolls right in SDL and left in the pages' convention.
            // Fractions of a line come from touchpads: those are precise, in points, with phases.
            double dx = -e.wheel.preciseX * flip, dy = e.wheel.preciseY * flip;
            bool precise = dx != std::trunc(dx) || dy != std::trunc(dy) || scrollGesture_.inGesture();
            const Point at{toPoints(e.wheel.mouseX), toPoints(e.wheel.mouseY)};
            Event ev = precise ? Event::scroll(at, dx * 10, dy * 10, true, mods) : Event::scroll(at, dx, dy, false, mods);
            auto w = windowFor(e.wheel.windowID);
            std::weak_ptr<Window> weak = w;
            scrollGesture_.annotate(ev, [weak](Event ended) {
                if (auto w = weak.lock()) {
                    ended.window = w;
                    Application::shared().sendEvent(ended);
                }
            });
            send(w, ev);
            break;
        }
        case SDL_DISPLAYEVENT:
            app.screenParametersChanged();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            uint16_t code = keyCodeFromSdlScancode(e.key.keysym.scancode);
            if (code == kUnknownKeyCode) break;
            uint32_t flags = modifierFlagsFromSdl(e.key.keysym.mod) | keyFlagsForKeyCode(code);
            bool modifierKey = code == kVK_Command || code == kVK_RightCommand || code == kVK_Shift ||
                               code == kVK_RightShift || code == kVK_Option || code == kVK_RightOption ||
                               code == kVK_Control || code == kVK_RightControl || code == kVK_CapsLock;
            Event ev =
                Event::key(modifierKey ? EventType::kFlagsChanged
                                       : (e.type == SDL_KEYDOWN ? EventType::kKeyDown : EventType::kKeyUp),
                           code, flags, charactersForSdlKey(e.key.keysym.sym, e.key.keysym.mod));
            ev.isARepeat = e.key.repeat != 0;
            auto target = keyTarget(e.key.windowID);
            // The text a key down types follows it, even when the key made another window key (the
            // first letter opening the code search).
            if (e.type == SDL_KEYDOWN) {
                keyDownWindow_ = target;
                keyDownSdlId_ = e.key.windowID;
            }
            send(target, ev);
            break;
        }
        case SDL_TEXTINPUT: {
            auto w = e.text.windowID == keyDownSdlId_ ? keyDownWindow_.lock() : nullptr;
            if (!w || !w->isVisible() || w->isClosed()) w = keyTarget(e.text.windowID);
            if (w) app.insertText(*w, e.text.text);
            break;
        }
        case SDL_TEXTEDITING: {
            // The input method's composition (pinyin before a candidate is chosen): cursor in characters.
            auto w = keyTarget(e.edit.windowID);
            if (w) app.setMarkedText(*w, e.edit.text, std::max(0, int(e.edit.start)));
            break;
        }
        case SDL_TEXTEDITING_EXT: {
            auto w = keyTarget(e.editExt.windowID);
            if (w && e.editExt.text) app.setMarkedText(*w, e.editExt.text, std::max(0, int(e.editExt.start)));
            sdl::api().free(e.editExt.text);
            break;
        }
        case SDL_WINDOWEVENT: {
            auto w = windowFor(e.window.windowID);
            if (!w) break;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_ENTER: {
                    int x = 0, y = 0;
                    sdl::api().GetMouseState(&x, &y);
                    send(w, Event::mouse(EventType::kMouseEntered, {toPoints(x), toPoints(y)}, mods));
                    break;
                }
                case SDL_WINDOWEVENT_LEAVE:
                    send(w, Event::mouse(EventType::kMouseExited, {-1, -1}, mods));
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    app.windowSystemFocusChanged(true);
                    // The focus arrives late: a window ordered out meanwhile (a dragged-out tab's window
                    // docked into another) must not become key again.
                    if (w->canBecomeKeyWindow() && w->isVisible()) w->makeKeyWindow();
                    // The window manager raised the window it focused: the program's pop-ups and
                    // floating panels go back above it.
                    raisePopUps();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    app.windowSystemFocusChanged(false);
                    break;
                case SDL_WINDOWEVENT_MOVED:
                    w->nativeFrameChanged({{toPoints(e.window.data1), toPoints(e.window.data2)}, w->frame().size});
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    // The window manager says nothing about the drag itself: a resize lasts until the
                    // sizes stop coming.
                    w->beginLiveResize();
                    auto& timer = liveResizeTimers_[e.window.windowID];
                    if (timer) timer->invalidate();
                    std::weak_ptr<Window> weak = w;
                    timer = RunLoop::main().after(
                        250,
                        [weak] {
                            if (auto w = weak.lock()) w->endLiveResize();
                        },
                        kCommonRunLoopModes);
                    w->nativeFrameChanged({w->frame().origin, {toPoints(e.window.data1), toPoints(e.window.data2)}});
                    w->display();
                    break;
                }
                case SDL_WINDOWEVENT_EXPOSED:
                    w->display();
                    if (auto* native = dynamic_cast<SdlWindow*>(w->nativeWindow()); native && native->takeFreshlyMapped())
                        raisePopUps();
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                    // Back from the task bar (or shown again): every pixel is drawn anew at once, never
                    // what another window left there.
                    w->display();
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    w->performClose();
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace platform
