// What the toolbars ask of the application shell, which lives in a higher layer and installs its
// answer at start-up: the application settings, the user-action log, navigation, the command registry,
// the key functions, the title-bar height and the user's file paths. Without an installed service no
// setting is set, nothing is recorded and no command runs. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {
class Window;
}

namespace widgets {
class ZEUIView;
}

namespace toolbars {

// The broadcast telling toolbars that the close-box side changed; its user info carries the key
// "bCloseButtonOnLeft" with "true" or "false".
inline constexpr const char* kCloseButtonSettingChanged = "settingChangeForCloseButton";
inline constexpr const char* kCloseButtonOnLeftKey = "bCloseButtonOnLeft";

class ZEToolbarServices {
  public:
    virtual ~ZEToolbarServices() = default;
    // The session store's value of a setting; none when it is not set.
    virtual std::optional<std::string> sessionItem(const std::string& name) = 0;
    // One line of the user-action log for the widget.
    virtual void pushUserActionRecord(widgets::ZEUIView& widget, int64_t eventType,
                                      const std::string& text) = 0;
    // Opens the page address (a new tab when it asks for one).
    virtual void navigate(const std::string& url) { (void)url; }
    // The command registry's page address of a command id; empty for none.
    virtual std::string commandUrl(int64_t id) {
        (void)id;
        return {};
    }
    // Runs the command the registry knows by the shortcut.
    virtual void doCommandByShortCut(const std::string& shortcut) { (void)shortcut; }
    // Label and shortcut of key function n; none outside the list.
    virtual std::optional<std::string> keyFunctionLabel(int64_t n) {
        (void)n;
        return std::nullopt;
    }
    virtual std::optional<std::string> keyFunctionShortcut(int64_t n) {
        (void)n;
        return std::nullopt;
    }
    // Height of the main window's shared title bar.
    virtual double sharedTitleBarHeight() { return 0; }
    // The user's quick-command file and the system style page; empty when unknown.
    virtual std::string quickCommandFilePath() { return {}; }
    virtual std::string systemStylePagePath() { return {}; }
    // The address of the server that accepted the login; empty before one.
    virtual std::string connectServerIP() { return {}; }
    // Whether the window is the application's first main window, whose touch-bar model the
    // quick-command bar serves.
    virtual bool isApplicationMainWindow(platform::Window* window) {
        (void)window;
        return false;
    }
    // Drops a main window's touch-bar model so that it is made again from the current rows; other
    // windows ignore it.
    virtual void resetTouchBar(platform::Window* window) { (void)window; }

    static ZEToolbarServices* instance();
    static void setInstance(ZEToolbarServices* services);
};

}  // namespace toolbars
