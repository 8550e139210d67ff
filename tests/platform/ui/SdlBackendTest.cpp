#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "platform/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SdlBackend.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/platform/support/Xvfb.h"

extern char** environ;

namespace platform {
namespace {

using testing::Xvfb;

class Recorder : public View {
public:
    using View::View;
    std::vector<Event> events;
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(const Event*) override { return true; }
    void mouseDown(const Event& e) override { events.push_back(e); }
    void keyDown(const Event& e) override { events.push_back(e); }
    void scrollWheel(const Event& e) override { events.push_back(e); }
    void drawRect(const Rect&) override {
        GraphicsContext::current()->setFillColor(Color::fromRGB255(0, 128, 255));
        GraphicsContext::current()->fillRect(bounds());
    }
};

// A press opens a modal run (as a menu or a dialog does) that only a key typed during it ends.
class ModalOpener : public View {
public:
    using View::View;
    int code = 0;
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(const Event*) override { return true; }
    void mouseDown(const Event&) override {
        // Should the key never arrive, the run ends anyway, with -1.
        auto guard = RunLoop::main().after(3000, [] { RunLoop::main().stopModal(-1); });
        code = RunLoop::main().runModal(kEventTrackingRunLoopMode);
        guard->invalidate();
    }
    void keyDown(const Event& e) override {
        if (RunLoop::main().modalDepth() > 0) RunLoop::main().stopModal(e.keyCode);
    }
};

SDL_Event keyDown(Uint32 window, SDL_Scancode code, SDL_Keycode sym, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

// Each test on a virtual screen of its own; skipped without Xvfb.
class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed (/usr/bin/Xvfb)";
        ASSERT_TRUE(xvfb.start()) << "could not start Xvfb";
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    Xvfb xvfb;
};

TEST_F(SdlBackendTest, ShowsWindowsAndTranslatesEventsUnderXvfb) {
    std::string error;
    auto backend = SdlBackend::create(&error);
    ASSERT_TRUE(backend) << error;
    auto& app = Application::shared();
    app.reset();
    app.setBackend(backend);
    EXPECT_EQ(Screen::mainScreen().frame, Rect(0, 0, 800, 600));

    auto window = Window::create(Rect(20, 20, 160, 100));
    window->setTitle("sdl test");
    auto view = std::make_shared<Recorder>(Rect(10, 10, 100, 60));
    window->contentView()->addSubview(view);
    window->makeKeyAndOrderFront();
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(backend->wakesOnDisplayFd());

    // The rendered pixels reach the SDL window's surface.
    SDL_Window* sdl = nullptr;
    for (Uint32 id = 1; id < 16 && !sdl; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && std::string(SDL_GetWindowTitle(w)) == "sdl test") sdl = w;
    ASSERT_TRUE(sdl);
    window->display();
    SDL_Surface* surface = SDL_GetWindowSurface(sdl);
    ASSERT_TRUE(surface);
    SDL_LockSurface(surface);
    Uint32 pixel = static_cast<Uint32*>(surface->pixels)[30 * surface->pitch / 4 + 30];
    SDL_UnlockSurface(surface);
    Uint8 r, g, b;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 255);

    // Events queued in SDL wake the run loop and arrive translated.
    Uint32 id = SDL_GetWindowID(sdl);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 2;
    e.button.x = 30;
    e.button.y = 40;
    SDL_PushEvent(&e);
    SDL_Event k = keyDown(id, SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL);
    SDL_PushEvent(&k);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.windowID = id;
    w.wheel.preciseY = 1.5f;
    w.wheel.mouseX = 50;
    w.wheel.mouseY = 50;
    SDL_PushEvent(&w);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return view->events.size() >= 3; }, 3000));

    const Event& down = view->events[0];
    EXPECT_EQ(down.type, EventType::kLeftMouseDown);
    EXPECT_EQ(down.clickCount, 2);
    EXPECT_EQ(down.locationInWindow, (Point{30, 40}));
    const Event& key = view->events[1];
    EXPECT_EQ(key.type, EventType::kKeyDown);
    EXPECT_EQ(key.keyCode, kVK_F5);
    EXPECT_TRUE(key.hasModifier(kModifierCommand));  // Ctrl plays Command
    const Event& wheel = view->events[2];
    EXPECT_EQ(wheel.type, EventType::kScrollWheel);
    // A fraction of a line comes from a touchpad: precise, in points, the start of a gesture.
    EXPECT_DOUBLE_EQ(wheel.deltaY, 1.5);
    EXPECT_DOUBLE_EQ(wheel.scrollingDeltaY, 15);
    EXPECT_TRUE(wheel.hasPreciseScrollingDeltas);
    EXPECT_EQ(wheel.phase, kEventPhaseBegan);

    // Text input: on only while a text view has the keyboard; compositions and committed text from
    // the input method reach the focused field.
    EXPECT_FALSE(SDL_IsTextInputActive());
    auto field = std::make_shared<TextField>(Rect(10, 75, 140, 20));
    window->contentView()->addSubview(field);
    ASSERT_TRUE(window->makeFirstResponder(field));
    EXPECT_TRUE(SDL_IsTextInputActive());
    SDL_Event edit{};
    edit.type = SDL_TEXTEDITING;
    edit.edit.windowID = id;
    std::strcpy(edit.edit.text, "zhong");
    edit.edit.start = 5;
    SDL_PushEvent(&edit);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return field->hasMarkedText(); }, 3000));
    EXPECT_EQ(field->stringValue(), "zhong");
    SDL_Event commit{};
    commit.type = SDL_TEXTINPUT;
    commit.text.windowID = id;
    std::strcpy(commit.text.text, "中");
    SDL_PushEvent(&commit);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !field->hasMarkedText(); }, 3000));
    EXPECT_EQ(field->stringValue(), "中");
    // The general pasteboard's text is the X clipboard, as another client reads it (its request is
    // served by the run loop meanwhile).
    Pasteboard::general().clearContents();
    Pasteboard::general().setString("剪贴板");
    if (std::filesystem::exists("/usr/bin/xclip")) {
        const std::string command = "DISPLAY=" + xvfb.display() + " timeout 10 /usr/bin/xclip -selection clipboard -o";
        auto read = std::async(std::launch::async, [command] {
            std::string text;
            if (FILE* p = popen(command.c_str(), "r")) {
                char buffer[256];
                for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
                pclose(p);
            }
            return text;
        });
        RunLoop::main().runUntil([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                 12000);
        EXPECT_EQ(read.get(), "剪贴板");
    }
    window->makeFirstResponder(nullptr);
    EXPECT_FALSE(SDL_IsTextInputActive());

    // Menus and combo lists are pop-up windows out of the task bar; limits and full screen reach SDL.
    auto sdlWindowTitled = [](const char* title) -> SDL_Window* {
        for (Uint32 id = 1; id < 64; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id); w && std::strcmp(SDL_GetWindowTitle(w), title) == 0) return w;
        return nullptr;
    };
    auto popup = Window::create(Rect(20, 20, 100, 80), kWindowStyleBorderless);
    popup->setTitle("popup");
    popup->setLevel(kPopUpMenuWindowLevel);
    popup->orderFront();
    SDL_Window* sdlPopup = sdlWindowTitled("popup");
    ASSERT_NE(sdlPopup, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(sdlPopup) & SDL_WINDOW_POPUP_MENU);
    EXPECT_TRUE(SDL_GetWindowFlags(sdlPopup) & SDL_WINDOW_SKIP_TASKBAR);
    popup->close();
    window->setTitle("main");
    window->setMinSize({120, 90});
    int minW = 0, minH = 0;
    SDL_GetWindowMinimumSize(sdlWindowTitled("main"), &minW, &minH);
    EXPECT_EQ(minW, 120);
    EXPECT_EQ(minH, 90);

    // Input goes on reaching the windows inside a modal run opened by an event.
    auto opener = std::make_shared<ModalOpener>(Rect(0, 0, 160, 100));
    window->contentView()->addSubview(opener);
    window->makeFirstResponder(opener);
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.windowID = id;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.clicks = 1;
    press.button.x = 5;
    press.button.y = 5;
    SDL_PushEvent(&press);
    SDL_Event escape = keyDown(id, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    SDL_PushEvent(&escape);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return opener->code != 0; }, 5000));
    EXPECT_EQ(opener->code, kVK_Escape) << "the modal run took no input";

    // A key X still addresses to a panel hidden a moment ago reaches the key window, not the hidden panel.
    auto panel = Window::create(Rect(40, 40, 120, 80));
    panel->setTitle("panel");
    panel->makeKeyAndOrderFront();
    SDL_Window* sdlPanel = sdlWindowTitled("panel");
    ASSERT_NE(sdlPanel, nullptr);
    const Uint32 panelId = SDL_GetWindowID(sdlPanel);
    panel->orderOut();
    ASSERT_TRUE(window->isKeyWindow());
    window->makeFirstResponder(view);
    const size_t seen = view->events.size();
    SDL_Event late = keyDown(panelId, SDL_SCANCODE_F5, SDLK_F5);
    SDL_PushEvent(&late);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return view->events.size() > seen; }, 3000)) << "the key was lost";
    EXPECT_EQ(view->events.back().keyCode, kVK_F5);
    panel->close();

    window->close();
    app.reset();
    backend.reset();
}

// A start-up's hook between SDL's events and its video runs once, with the events up and the video not
// yet; when the backend goes, nothing of SDL stays initialised.
// At GDK_SCALE=2 the program works in points and X in pixels: screens, window sizes and limits are
// doubled on the way out, pointer places halved on the way in, and the pixels shown are the backing's.
TEST_F(SdlBackendTest, WorksInPointsOnADoubleDensityDesktop) {
    setenv("GDK_SCALE", "2", 1);
    std::string error;
    auto backend = SdlBackend::create(&error);
    unsetenv("GDK_SCALE");
    ASSERT_TRUE(backend) << error;
    auto& app = Application::shared();
    app.reset();
    app.setBackend(backend);
    EXPECT_EQ(Screen::mainScreen().frame, Rect(0, 0, 400, 300));
    EXPECT_EQ(Screen::mainScreen().backingScaleFactor, 2);

    auto window = Window::create(Rect(20, 20, 160, 100));
    window->setTitle("scaled");
    window->setMinSize({120, 90});
    auto view = std::make_shared<Recorder>(Rect(10, 10, 100, 60));
    window->contentView()->addSubview(view);
    window->makeKeyAndOrderFront();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(window->backingScaleFactor(), 2);
    SDL_Window* sdl = nullptr;
    for (Uint32 id = 1; id < 16 && !sdl; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && std::string(SDL_GetWindowTitle(w)) == "scaled") sdl = w;
    ASSERT_TRUE(sdl);
    int w = 0, h = 0, minW = 0, minH = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    SDL_GetWindowMinimumSize(sdl, &minW, &minH);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(minW, 240);
    EXPECT_EQ(minH, 180);

    // The view's blue starts at device pixel 20 (point 10), not 10.
    window->display();
    SDL_Surface* surface = SDL_GetWindowSurface(sdl);
    ASSERT_TRUE(surface);
    const auto rgb = [&](int x, int y) {
        SDL_LockSurface(surface);
        const Uint32 pixel = static_cast<Uint32*>(surface->pixels)[y * surface->pitch / 4 + x];
        SDL_UnlockSurface(surface);
        Uint8 r, g, b;
        SDL_GetRGB(pixel, surface->format, &r, &g, &b);
        return (r << 16) | (g << 8) | b;
    };
    EXPECT_EQ(rgb(21, 21), 0x0080FF);
    EXPECT_NE(rgb(15, 15), 0x0080FF);
    EXPECT_EQ(rgb(218, 138), 0x0080FF) << "the view's far corner, at twice its points";

    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(sdl);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    e.button.x = 60;
    e.button.y = 80;
    SDL_PushEvent(&e);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !view->events.empty(); }, 3000));
    EXPECT_EQ(view->events[0].locationInWindow, (Point{30, 40}));

    // The window manager's size arrives in pixels.
    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.windowID = SDL_GetWindowID(sdl);
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resized.window.data1 = 500;
    resized.window.data2 = 301;
    backend->handleEvent(resized);
    EXPECT_EQ(window->frame().size, (Size{250, 150.5}));
    EXPECT_EQ(window->backingBitmap().width(), 500);
    EXPECT_EQ(window->backingBitmap().height(), 301);

    window->close();
    app.reset();
    backend.reset();
}

TEST_F(SdlBackendTest, TheHookRunsBetweenEventsAndVideoAndTheEndQuitsAllOfSdl) {
    static int calls;
    static Uint32 upAtTheHook;
    std::string error;
    auto backend = SdlBackend::create(&error, [] {
        ++calls;
        upAtTheHook = SDL_WasInit(SDL_INIT_EVENTS | SDL_INIT_VIDEO);
    });
    ASSERT_TRUE(backend) << error;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(upAtTheHook, Uint32(SDL_INIT_EVENTS));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), Uint32(SDL_INIT_VIDEO));
    backend.reset();
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

}  // namespace
}  // namespace platform

// Fontconfig, Xlib and SDL keep process-wide caches that they never free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libX11.so\nleak:libSDL2\nleak:libdbus\n";
}

// The X server's input and D-Bus modules that SDL loads at run time keep two small blocks whose stacks
// cannot be symbolised, so no suppression can name them. This binary only drives SDL: it checks memory
// errors but not leaks; every other binary keeps the leak check.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
