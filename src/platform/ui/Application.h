#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Event.h"
#include "platform/ui/WindowBackend.h"

#include "platform/object/Object.h"

namespace platform {

class Window;
class Menu;
class DraggingSession;

// Codes of modal runs.
enum ModalResponse : int {
    kModalResponseCancel = 0,
    kModalResponseOK = 1,
    kModalResponseStop = -1000,
    kModalResponseAbort = -1001,
    kModalResponseContinue = -1002,
};

// The application's windows, key and main window, current event and window system. Main thread only.
class Application {
public:
    static Application& shared();

    // The window system. Until one is set, a headless backend is made on first use, so tests and tools
    // never need a display.
    void setBackend(std::shared_ptr<WindowBackend> backend);
    WindowBackend& backend();
    bool hasBackend() const { return backend_ != nullptr; }
    // The application's icon (a PNG file): the window system shows it for every window.
    void setIconFile(const std::string& path) { iconFile_ = path; }
    const std::string& iconFile() const { return iconFile_; }

    // Open windows, and the visible ones front to back.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::vector<std::shared_ptr<Window>> orderedWindows() const;
    std::shared_ptr<Window> windowWithNumber(int number) const;
    std::shared_ptr<Window> keyWindow() const { return key_.lock(); }
    // Sends an action selector with the sender as its argument: to the target when there is one (false
    // when it does not answer the selector), else to the first responder of the key window and up its
    // chain. False when nobody took it.
    bool sendAction(const std::string& action, const std::shared_ptr<Object>& target,
                    const std::shared_ptr<Object>& sender);
    std::shared_ptr<Window> mainWindow() const { return main_.lock(); }

    // Routes an event to its window (backends and tests both come through here).
    void sendEvent(const Event& event);
    const Event* currentEvent() const { return current_ ? &*current_ : nullptr; }
    // Whether the user pressed a mouse button or a key in a window within the last `ms` milliseconds of
    // the run loop's clock: input from the window system (or a test's injected input), never a script's.
    bool userActedWithin(int64_t ms) const;
    Point mouseLocation();

    // Text from the window system's input method, for the window's first responder when it takes text.
    void insertText(Window& window, const std::string& text);
    void setMarkedText(Window& window, const std::string& text, int cursor);

    // Modal windows: runModalForWindow shows the window and runs a nested loop in the modal-panel
    // mode until stopModal; while it runs, clicks and keys for other windows (except child windows,
    // menus and panels that work when modal) are dropped. A modal window that closes without
    // stopModal ends its run with kModalResponseAbort rather than leaving the loop running.
    int runModalForWindow(const std::shared_ptr<Window>& window);
    void stopModal() { stopModalWithCode(kModalResponseStop); }
    void stopModalWithCode(int code);
    void abortModal() { stopModalWithCode(kModalResponseAbort); }
    std::shared_ptr<Window> modalWindow() const;

    // The menu whose key equivalents every window answers after its own.
    void setMainMenu(const std::shared_ptr<Menu>& menu) { mainMenu_ = menu; }
    std::shared_ptr<Menu> mainMenu() const { return mainMenu_; }

    // The drag in progress, if any (started by View::beginDraggingSession).
    std::shared_ptr<DraggingSession> currentDraggingSession() const { return drag_; }
    void setDraggingSession(std::shared_ptr<DraggingSession> session) { drag_ = std::move(session); }

    // Event monitors. A local monitor sees the events of its mask before they are dispatched and may
    // change them or swallow them (by answering nullopt). An application-wide monitor sees every event
    // of its mask after it was handled, including those a modal run or a menu took, and changes nothing.
    using LocalEventMonitor = std::function<std::optional<Event>(const Event&)>;
    using GlobalEventMonitor = std::function<void(const Event&)>;
    int addLocalMonitorForEventsMatchingMask(uint64_t mask, LocalEventMonitor handler);
    int addGlobalMonitorForEventsMatchingMask(uint64_t mask, GlobalEventMonitor handler);
    void removeMonitor(int token);

    // The delegate and the application's life: launching, becoming and resigning active (windows
    // that hide on deactivate leave the screen meanwhile), screen changes and termination. Each step
    // also posts its notice in the default notification centre.
    void setDelegate(const std::shared_ptr<ApplicationDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }
    void finishLaunching();
    bool isActive() const { return active_; }
    void activateIgnoringOtherApps(bool flag = true);
    void deactivate();
    // From the window system: whether one of our windows has the focus now. Losing it is confirmed a
    // moment later, so the focus moving between our own windows does not deactivate the application.
    void windowSystemFocusChanged(bool ourWindowHasFocus);
    void screenParametersChanged();
    // Asks the delegate, then tells everyone, closes the windows and runs the terminate handler (by
    // default: stops the main run loop, so the application's main returns).
    void terminate();
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    void setTerminateHandler(std::function<void()> handler) { terminateHandler_ = std::move(handler); }

    // Closes every window and drops the backend (tests call this between cases).
    void reset();

    // Internal, for windows.
    void addWindow(const std::shared_ptr<Window>& window);
    void removeWindow(Window* window);
    void orderWindow(Window* window, bool front);
    void unorderWindow(Window* window);
    void setKeyWindow(Window* window);
    void setMainWindow(Window* window);
    // After the key window leaves the screen: the frontmost visible window that can take its place.
    void chooseNewKeyWindow(Window* leaving);
    int nextWindowNumber() { return nextNumber_++; }

private:
    std::string iconFile_;
    Application() = default;
    std::shared_ptr<Window> find(Window* window) const;
    bool acceptsEventDuringModal(const Window& window, const Event& event) const;

    std::shared_ptr<WindowBackend> backend_;
    std::vector<std::shared_ptr<Window>> windows_;
    std::vector<std::weak_ptr<Window>> order_;  // visible windows, front first
    std::weak_ptr<Window> key_;
    std::weak_ptr<Window> main_;
    std::optional<Event> current_;
    int64_t lastUserActionMs_ = INT64_MIN / 2;
    int nextNumber_ = 1;
    struct ModalRun {
        std::weak_ptr<Window> window;
        bool stopped = false;
    };
    std::vector<ModalRun> modal_;
    std::shared_ptr<Menu> mainMenu_;
    std::shared_ptr<DraggingSession> drag_;

    std::optional<Event> runLocalMonitors(const Event& event);
    void runGlobalMonitors(const Event& event);
    void reallyTerminate();
    struct Monitor {
        int token;
        uint64_t mask;
        LocalEventMonitor local;
        GlobalEventMonitor global;
    };
    std::vector<Monitor> monitors_;
    int nextMonitor_ = 1;
    std::weak_ptr<ApplicationDelegate> delegate_;
    bool active_ = false;
    bool launched_ = false;
    bool terminating_ = false;
    uint64_t focusGeneration_ = 0;
    std::vector<std::weak_ptr<Window>> hiddenOnDeactivate_;
    std::function<void()> terminateHandler_;
};

}  // namespace platform
