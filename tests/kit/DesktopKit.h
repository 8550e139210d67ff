// The desktop test kit: the terminal at a real window. An Xvfb of the kit's own (1600 x 1000), input
// only through the X server's test extension (so it travels X -> SDL -> the run loop as a user's
// does), screen captures written as PNG under build/test-output/desktop/<journey>/, and waits on what
// the screen shows, each with a deadline (stretched in a sanitized build: tests/kit/Deadlines.h).
//
// Two modes:
//   Desktop         out of process: the loopback data server and the real terminal program.
//   InProcessDesktop the SDL backend started through frame::StartUp on the kit's display; the journey
//                   runs on a thread of its own (a menu or a dialog runs a nested loop on the main
//                   thread) and reaches widgets through onMain.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "tests/kit/Deadlines.h"

typedef struct _XDisplay Display;

namespace kit {
class PageKit;
}
namespace frame {
class AppDelegate;
}

namespace kit::desktop {

using platform::Point;
using platform::Rect;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;

// A screen capture, 0xRRGGBB per pixel.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;

    uint32_t at(int x, int y) const;
    // The smallest rect holding every pixel of this colour inside `within` (the whole screen when
    // empty), or none.
    std::optional<Rect> find(uint32_t color, Rect within = {}) const;
    size_t count(uint32_t color, Rect within = {}) const;
    // Pixels that differ from the other capture inside `within`.
    size_t differing(const Shot& other, Rect within = {}) const;
    bool writePNG(const std::filesystem::path& path) const;
};

// The window manager on the kit's display: a Linux desktop's (openbox) unless the journey asks for a
// bare X display, or HX_DESKTOP_WM=none in the environment makes bare the default (the suite runs
// every journey both ways). A journey that needs one mode asks for it by name.
enum class WindowManager { kDefault, kNone, kOpenbox };
// What kDefault stands for in this run.
WindowManager chosenWindowManager(WindowManager asked);

// The kit's own X server on a display number it picks itself (-displayfd), with its window manager.
class Xvfb {
  public:
    Xvfb() = default;
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    bool start(std::string& error, WindowManager wm = WindowManager::kDefault);
    const std::string& display() const { return display_; }
    bool underWindowManager() const { return wmPid_ > 0; }

  private:
    bool startWindowManager(std::string& error);
    int pid_ = -1;
    int wmPid_ = -1;
    std::string display_;
};

// A top-level window as the X server and its window manager see it.
struct TopWindow {
    unsigned long id = 0;
    std::string name;        // _NET_WM_NAME
    std::string legacyName;  // WM_NAME
    std::string instance, className;  // WM_CLASS
    std::vector<std::string> types, states;  // _NET_WM_WINDOW_TYPE, _NET_WM_STATE
    unsigned long transientFor = 0;
    Rect frame;  // the window's own area on the screen
    std::vector<int> frameExtents;  // _NET_FRAME_EXTENTS: left, right, top, bottom
    std::vector<int> iconSizes;  // the widths of _NET_WM_ICON's icons
    bool overrideRedirect = false;
    bool shown = false;
    // WM_NORMAL_HINTS: zero where none is given.
    platform::Size minSize, maxSize;
    bool has(const std::string& state) const;
};

// A client of the X server that makes input through XTest and captures the screen. One thread only.
class XInput {
  public:
    // A hand's click: the pointer rests this long between the press and the release.
    static constexpr int kHandGapMs = 120;

    explicit XInput(const std::string& display);
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;
    bool ok() const { return dpy_ != nullptr; }

    void move(Point p);
    void press(int button = 1);
    void release(int button = 1);
    // Moves there, presses and releases `gapMs` later (0: in the same instant, as a tool does).
    void click(Point p, int gapMs = kHandGapMs, int button = 1);
    // Two clicks the program reads together (within the double-click time whatever the load).
    void doubleClick(Point p);
    // Wheel clicks at the point: positive scrolls up, negative down.
    void wheel(Point p, int clicks);
    // A key by its X name ("Return", "F5", "a", "Page_Down") with modifiers held ("Control_L",
    // "Shift_L", "Alt_L").
    void key(const std::string& name, const std::vector<std::string>& modifiers = {});
    // Types ASCII text key by key (Shift for the characters that need it).
    void type(const std::string& text);
    Shot capture();
    // The windows the window manager manages (_NET_CLIENT_LIST), back to front.
    std::vector<TopWindow> managedWindows();
    // Every shown top-level window of the programs (managed or not, pop-ups included), back to front.
    std::vector<TopWindow> shownWindows();
    TopWindow describe(unsigned long id);
    // The screen's work area (_NET_WORKAREA), the whole screen without a window manager.
    Rect workArea();
    // Asks the window manager, as wmctrl does: a state added or removed ("_NET_WM_STATE_MAXIMIZED_VERT"
    // with "..._HORZ"), a new frame, an iconify.
    void changeState(unsigned long id, bool add, const std::string& state, const std::string& state2 = {});
    void moveResize(unsigned long id, Rect frame);
    void iconify(unsigned long id);
    void activate(unsigned long id);
    // Another program's window over the screen: a block of one colour at that place (the window
    // manager leaves it where it is), and its end.
    unsigned long showBlock(Rect at, uint32_t rgb);
    void closeBlock(unsigned long id);
    // Which window of the X server has the keyboard ("none", "the root", or its id, size and place):
    // printed when a wait on the screen ends without what it waited for.
    std::string keyboardFocus();

  private:
    void sync();
    Display* dpy_ = nullptr;
};

// The PNGs of one journey, numbered in the order they are taken, and the waits on the screen.
class Journey {
  public:
    Journey(const std::string& name, XInput& input);
    const std::filesystem::path& folder() const { return folder_; }
    // Captures the screen to NN-step.png.
    Shot snap(const std::string& step);
    // A wait's deadline unless the step names its own: long enough for a machine loaded by other
    // builds (a deadline is no speed goal; a hang still fails).
    static constexpr int kWaitMs = 30000;
    // Captures again and again until the screen satisfies `done`; past the deadline it writes
    // NN-timeout-<what>.png, prints which window had the keyboard and answers false (the caller
    // fails with `what`). A wait that took long prints its time, so slow steps show in the log.
    bool waitFor(const std::string& what, const std::function<bool(const Shot&)>& done, int timeoutMs = kWaitMs);
    // Waits until the screen inside `region` differs from `before` by more than `pixels`.
    bool waitForChange(const std::string& what, const Shot& before, Rect region, size_t pixels = 20,
                       int timeoutMs = kWaitMs);
    Shot last() const { return last_; }

  private:
    XInput& input_;
    std::filesystem::path folder_;
    int counter_ = 0;
    Shot last_;
};

// A child program with its output in a log file.
class Process {
  public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    bool start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::filesystem::path& log, std::string& error);
    bool running();
    // Waits for the end; the exit status (128 + signal for a signal), none past the deadline.
    std::optional<int> wait(int timeoutMs);
    // SIGTERM, then SIGKILL past the deadline.
    std::optional<int> stop(int timeoutMs = 5000);
    std::string log() const;
    // Waits until the log holds the text.
    bool waitForLog(const std::string& text, int timeoutMs);
    int pid() const { return pid_; }

  private:
    int pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path log_;
};

// Out of process: Xvfb, the loopback data server (the real market) and the real terminal program with
// a data folder of the journey's own, kept across restarts.
class Desktop {
  public:
    // `serverEnvironment` adds to the data server's environment.
    explicit Desktop(const std::string& journey, const std::map<std::string, std::string>& serverEnvironment = {},
                     WindowManager wm = WindowManager::kDefault);
    Desktop(const std::string& journey, WindowManager wm) : Desktop(journey, {}, wm) {}
    bool underWindowManager() const { return xvfb_.underWindowManager(); }
    ~Desktop();
    // Empty when everything started; else what did not.
    const std::string& problem() const { return problem_; }
    std::filesystem::path folder;
    std::filesystem::path dataFolder() const { return folder / "terminal"; }
    uint16_t serverPort() const { return port_; }
    // Starts the terminal (again); false with the reason in problem(). `environment` adds to or
    // replaces variables of the terminal's environment (HOME, say).
    bool startTerminal(const std::vector<std::string>& extraArguments = {},
                       const std::map<std::string, std::string>& environment = {});
    Process& terminal() { return terminal_; }
    std::string serverLog() const { return server_.log(); }
    XInput& input() { return *input_; }
    Journey& journey() { return *journey_; }
    // The kit's X display (":N"), for other X clients a journey runs beside the terminal.
    const std::string& display() const { return xvfb_.display(); }

  private:
    std::string problem_;
    Xvfb xvfb_;
    Process server_;
    Process terminal_;
    int terminalStarts_ = 0;
    uint16_t port_ = 0;
    std::unique_ptr<XInput> input_;
    std::unique_ptr<Journey> journey_;
};

// In process: the SDL backend on the kit's display through frame::StartUp (the page kit's loopback
// server and demo login, the real clocks); the journey's script runs on a thread of its own.
class InProcessDesktop {
  public:
    explicit InProcessDesktop(const std::string& journey, WindowManager wm = WindowManager::kDefault);
    bool underWindowManager() const { return xvfb_.underWindowManager(); }
    ~InProcessDesktop();
    const std::string& problem() const { return problem_; }
    PageKit& kit() { return *kit_; }
    // The launch after the login as the terminal makes it (main thread, before run): the application
    // delegate's first main window, on the screen.
    std::shared_ptr<frame::AppDelegate> launch();

    // Runs the script on its own thread while this (the main) thread runs the loop, modal runs and
    // all, until the script ends or the deadline passes (then a failure).
    void run(const std::function<void()>& script, int timeoutMs = 90000);
    // From the script: runs fn on the main thread (in whatever run is under way there) and answers
    // its result; fails and answers a default value past the deadline.
    template <class F>
    auto onMain(F fn, int timeoutMs = 5000) -> decltype(fn()) {
        using R = decltype(fn());
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto future = task->get_future();
        post([task] { (*task)(); });
        if (future.wait_for(std::chrono::milliseconds(scaledMs(timeoutMs))) != std::future_status::ready) {
            mainDidNotAnswer();
            if constexpr (std::is_void_v<R>) return;
            else return R{};
        }
        return future.get();
    }
    // From the script: polls the condition on the main thread until it holds; false past the deadline
    // (by default the screen waits' own: a first run on a fresh machine under a full suite is slow).
    bool waitUntil(const std::string& what, const std::function<bool()>& done, int timeoutMs = Journey::kWaitMs);
    XInput& input() { return *input_; }
    Journey& journey() { return *journey_; }
    const std::string& display() const { return xvfb_.display(); }

  private:
    void post(std::function<void()> fn);
    void mainDidNotAnswer();
    std::string problem_;
    Xvfb xvfb_;
    std::unique_ptr<PageKit> kit_;
    std::shared_ptr<frame::AppDelegate> delegate_;
    std::unique_ptr<XInput> input_;
    std::unique_ptr<Journey> journey_;
};

}  // namespace kit::desktop
