// The application delegate: the launch in two steps (the modal login, the session store and the
// settings that follow from it; then the first main window, the restore of the saved windows, the
// shared popovers and auxiliary windows and the event monitors), the window-delegate events of every
// main window and the quit rule. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/WindowDelegate.h"
#include "shell/ZEAppSession.h"

namespace shell {
class ZELoginServers;
}

namespace frame {

class ZEUIMainView;
class ZEUIMainWindow;

// The colour scheme a stored "ColorScheme" item gives (missing, empty, 1, 10, 11 and anything outside
// 0..12 give 12; text that is no number reads as 0).
int64_t colorSchemeForItem(const std::optional<std::string>& item);
// The stored scheme (as colorSchemeForItem reads it) made current for the shell and the charts and stored
// back; the windows take it at their initColorScheme. Returns the scheme.
int64_t applyStoredColorScheme();

// The platform's rectangle text "{{x, y}, {w, h}}"; nothing when it does not parse, a number is not
// finite or the size is not positive.
std::optional<platform::Rect> rectFromText(const std::string& text);

// What the restore does with a saved layout, decided before any window is touched.
struct RestoreTabPlan {
    shell::ZESavedTab saved;
    bool web = false;
    std::string pagePath;  // the page file ("browser") or the address ("webbrowser")
    bool active = false;
    bool home = false;  // shown in the window's home tab, not in a new one
};
struct RestoreWindowPlan {
    bool firstWindow = false;  // id "1": the first main window; any other: a new window
    // The frame to set; nothing keeps the window's default place.
    std::optional<platform::Rect> frame;
    bool withoutHomePage = false;  // first window: a saved tab shows the home page file
    bool noChildren = false;       // the element has no tabs: default dock views again
    std::vector<RestoreTabPlan> tabs;
};
struct RestorePlan {
    static constexpr size_t kMaxWindows = 32;
    std::vector<RestoreWindowPlan> windows;
};
// `screens` are the visible frames: a saved frame that meets none of them keeps the default place.
RestorePlan planRestore(const std::vector<shell::ZESavedWindow>& layout, bool onlyTab,
                        const std::string& userFolder, const std::vector<platform::Rect>& screens);

class AppDelegate : public platform::Object,
                    public platform::WindowDelegate,
                    public platform::ApplicationDelegate {
    HX_OBJECT(platform::Object)

    AppDelegate();
    ~AppDelegate() override;

    // The modal login: non-zero logged in with the start tasks done, 0 not. runLogin by default.
    using LoginRunner = std::function<int()>;
    // The login page as a modal dialog; the compiled form when asked for (nativeLogin) or when the
    // page cannot be built.
    static int64_t runLogin(const std::shared_ptr<shell::ZELoginServers>& servers, bool nativeLogin);
    void setLoginRunner(LoginRunner runner) { loginRunner_ = std::move(runner); }
    // The run's login server list for the form (the shipped list when none).
    void setLoginServers(std::shared_ptr<shell::ZELoginServers> servers) {
        loginServers_ = std::move(servers);
    }

    // Launch step 1; false when the login did not succeed (the application ends, nothing is saved).
    bool willFinishLaunching();
    // Launch step 2.
    void applicationDidFinishLaunching() override;
    void initGlobalVar();
    // "rainbow_cur_ds" from the quick-command file, the catalogue and the default set from the system
    // style page.
    static void initRainBowDataSet();
    void initMainViewAndResize();
    void initWindowsWithAppSerialize();

    bool closeAppFromUpgrade = false;
    int64_t sysMenuType = 0;
    std::shared_ptr<ZEUIMainWindow> window;
    std::shared_ptr<ZEUIMainView> mainView;

    // Window-delegate events. The first main window does not close by itself: it runs the quit flow
    // and stays; any other main window closes.
    bool windowShouldClose(platform::Window& w) override;
    void windowWillClose(platform::Window& w) override;
    void windowWillStartLiveResize(platform::Window& w) override;
    void windowDidEndLiveResize(platform::Window& w) override;
    void windowDidResize(platform::Window& w) override;
    void windowDidBecomeMain(platform::Window& w) override;
    void windowDidResignMain(platform::Window& w) override;
    // Application events.
    void applicationDidChangeScreenParameters() override;
    // Full screen entered or left (the title-bar height follows).
    void fullScreenChanged(bool fullScreen);

    // Runs once when the program ends (after the exit task and the network's close).
    void setQuitHandler(std::function<void()> handler) { quit_ = std::move(handler); }

    // The quit flow of the first main window and the quit command: the exit task, then the quit dialog;
    // a confirm ends the program (after the pending uploads), anything else keeps it running.
    void doTerminate();
    // The quit flow after the current event's handling (a page script or a close click may be what
    // asks, and the flow may close their windows).
    void requestQuit();
    // Ends the program at once with no upload pending, else through the waiting page.
    void doNormalExitApp();
    // Every end of the program (the quit flow, the application's terminate from elsewhere, a SIGTERM or
    // SIGINT, a desktop log-out) runs the exit task once before the windows go.
    void applicationWillTerminate() override;
    // The exit task unless this end already ran it.
    void runExitTaskOnce();
    int exitTaskRuns() const { return exitTaskRuns_; }
    // The waiting page while uploads finish.
    std::shared_ptr<platform::Object> waitUploadDone;
    static constexpr const char* kQuitPage =
        "localfile://setting/systemquit/SystemQuit.xml?frame={{0,0},{460,260}}";

    // A new main window (68 points right of and one title bar below the last one).
    std::shared_ptr<ZEUIMainWindow> doCreateWindow();

    // The About page as a 450 x 270 dialog.
    static std::shared_ptr<platform::Object> doSystemAbout();
    // The first main window's content size from a window-size menu item's tag; false for other tags.
    static bool doSetWindowSize(long tag);

    static std::shared_ptr<AppDelegate> shared();
    // This delegate becomes the process's (the launch does it first).
    void becomeShared();

  private:
    std::shared_ptr<platform::WindowDelegate> windowDelegate();
    LoginRunner loginRunner_;
    std::shared_ptr<shell::ZELoginServers> loginServers_;
    std::function<void()> quit_;
    bool exitTaskDone_ = false;  // for the end under way; a cancelled quit clears it
    int exitTaskRuns_ = 0;
    bool asking_ = false;
    bool ended_ = false;
};

}  // namespace frame
