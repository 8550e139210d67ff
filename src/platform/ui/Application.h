#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Event.h"
#include "platform/ui/WindowBackend.h"

namespace platform {

class Window;

// The application's windows, key and main window, current event and window system. Main thread only.
class Application {
public:
    static Application& shared();

    // The window system. Until one is set, a headless backend is made on first use, so tests and tools
    // never need a display.
    void setBackend(std::shared_ptr<WindowBackend> backend);
    WindowBackend& backend();
    bool hasBackend() const { return backend_ != nullptr; }

    // Open windows, and the visible ones front to back.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::vector<std::shared_ptr<Window>> orderedWindows() const;
    std::shared_ptr<Window> windowWithNumber(int number) const;
    std::shared_ptr<Window> keyWindow() const { return key_.lock(); }
    std::shared_ptr<Window> mainWindow() const { return main_.lock(); }

    // Routes an event to its window (backends and tests both come through here).
    void sendEvent(const Event& event);
    const Event* currentEvent() const { return current_ ? &*current_ : nullptr; }
    Point mouseLocation();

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
    Application() = default;
    std::shared_ptr<Window> find(Window* window) const;

    std::shared_ptr<WindowBackend> backend_;
    std::vector<std::shared_ptr<Window>> windows_;
    std::vector<std::weak_ptr<Window>> order_;  // visible windows, front first
    std::weak_ptr<Window> key_;
    std::weak_ptr<Window> main_;
    std::optional<Event> current_;
    int nextNumber_ = 1;
};

}  // namespace platform
