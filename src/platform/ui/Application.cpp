#include "platform/ui/Application.h"

#include <algorithm>

#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"

namespace platform {

Application& Application::shared() {
    static Application* app = new Application();  // never destroyed: windows may outlive main's locals
    return *app;
}

void Application::setBackend(std::shared_ptr<WindowBackend> backend) { backend_ = std::move(backend); }

WindowBackend& Application::backend() {
    if (!backend_) backend_ = std::make_shared<HeadlessBackend>();
    return *backend_;
}

std::vector<std::shared_ptr<Window>> Application::windows() const { return windows_; }

std::vector<std::shared_ptr<Window>> Application::orderedWindows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : order_)
        if (auto s = w.lock()) out.push_back(s);
    return out;
}

std::shared_ptr<Window> Application::windowWithNumber(int number) const {
    for (auto& w : windows_)
        if (w->windowNumber() == number) return w;
    return nullptr;
}

std::shared_ptr<Window> Application::find(Window* window) const {
    for (auto& w : windows_)
        if (w.get() == window) return w;
    return nullptr;
}

void Application::sendEvent(const Event& event) {
    auto window = event.window.lock();
    if (!window || window->isClosed()) return;
    // Nested sends (an event handler injecting another event) restore the outer event afterwards.
    std::optional<Event> outer = current_;
    current_ = event;
    window->sendEvent(event);
    current_ = std::move(outer);
}

Point Application::mouseLocation() { return backend().mouseLocation(); }

void Application::reset() {
    auto all = windows_;
    for (auto& w : all) w->close();
    windows_.clear();
    order_.clear();
    key_.reset();
    main_.reset();
    current_.reset();
    backend_.reset();
}

void Application::addWindow(const std::shared_ptr<Window>& window) { windows_.push_back(window); }

void Application::removeWindow(Window* window) {
    unorderWindow(window);
    if (key_.lock().get() == window) key_.reset();
    if (main_.lock().get() == window) main_.reset();
    std::erase_if(windows_, [&](const std::shared_ptr<Window>& w) { return w.get() == window; });
}

void Application::unorderWindow(Window* window) {
    std::erase_if(order_, [&](const std::weak_ptr<Window>& w) { return w.expired() || w.lock().get() == window; });
}

void Application::orderWindow(Window* window, bool front) {
    auto shared = find(window);
    if (!shared) return;
    unorderWindow(window);
    auto parent = window->parentWindow();
    size_t index = order_.size();
    if (parent && parent->isVisible()) {
        // Child windows sit directly above their parent.
        for (size_t i = 0; i < order_.size(); ++i)
            if (order_[i].lock() == parent) index = i;
    } else {
        // Front: before the first window of the same or a lower level. Back: after the last of the
        // same or a higher level.
        int level = window->level();
        if (front) {
            index = 0;
            while (index < order_.size() && order_[index].lock()->level() > level) ++index;
        } else {
            while (index > 0 && order_[index - 1].lock()->level() < level) --index;
        }
    }
    order_.insert(order_.begin() + std::min(index, order_.size()), shared);
}

void Application::setKeyWindow(Window* window) {
    auto old = key_.lock();
    if (old.get() == window) return;
    auto next = find(window);
    key_ = next;
    if (old) old->resignKeyWindow();
    if (next) next->becomeKeyWindow();
}

void Application::setMainWindow(Window* window) {
    auto old = main_.lock();
    if (old.get() == window) return;
    auto next = find(window);
    main_ = next;
    if (old) old->resignMainWindow();
    if (next) next->becomeMainWindow();
}

void Application::chooseNewKeyWindow(Window* leaving) {
    bool wasKey = key_.lock().get() == leaving, wasMain = main_.lock().get() == leaving;
    for (auto& w : orderedWindows()) {
        if (w.get() == leaving) continue;
        if (wasMain && w->canBecomeMainWindow()) {
            setMainWindow(w.get());
            wasMain = false;
        }
        if (wasKey && w->canBecomeKeyWindow()) {
            setKeyWindow(w.get());
            wasKey = false;
        }
    }
    if (wasKey) setKeyWindow(nullptr);
    if (wasMain) setMainWindow(nullptr);
}

}  // namespace platform
