/*
 * Keeps the windows, their front-to-back order, the key and main window and a stack of modal runs,
 * and routes events and actions among them. An event passes the local monitors, a tracked menu, a
 * running drag, the modal check and the sheet check before its window gets it; global monitors see
 * it last. windows_ owns the windows, while order, key, main and modal entries are weak. Modal
 * runs nest: runModalForWindow pushes an entry and blocks in a run loop, and stopModalWithCode
 * ends the innermost.
 */
#include "platform/ui/Application.h"

#include <algorithm>

#include "platform/RunLoop.h"
#include "platform/ui/DraggingSession.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/TextInputClient.h"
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

void Application::sendEvent(const Event& original) {
    auto window = original.window.lock();
    // An event whose window is gone or closed is dropped before any monitor sees it.
    if (!window || window->isClosed()) return;
    // Noted before the monitors run, so a press that one of them swallows still counts as the user
    // acting.
    if (original.type == EventType::kLeftMouseDown || original.type == EventType::kRightMouseDown ||
        original.type == EventType::kOtherMouseDown || original.type == EventType::kKeyDown)
        lastUserActionMs_ = RunLoop::main().nowMs();
    std::optional<Event> monitored = runLocalMonitors(original);
    // A swallowed event is not dispatched, but global monitors still get it in its original form.
    if (!monitored) return runGlobalMonitors(original);
    const Event& event = *monitored;
    // The destructor covers every return below. Being declared before restore, it runs after it,
    // so global monitors already find current_ set back to the outer event.
    struct AfterDispatch {
        Application& app;
        const Event& event;
        ~AfterDispatch() { app.runGlobalMonitors(event); }
    } after{*this, event};
    // Nested sends (an event handler injecting another event) restore the outer event afterwards.
    std::optional<Event> outer = current_;
    current_ = event;
    struct Restore {
        std::optional<Event>& slot;
        std::optional<Event>& value;
        ~Restore() { slot = std::move(value); }
    } restore{current_, outer};
    // A menu being tracked takes every event.
    if (auto* tracker = MenuTracker::active(); tracker && tracker->handleEvent(event)) return;
    // So does a drag: it follows the pointer across windows until the button goes up.
    if (auto drag = drag_) {
        if (event.isMouseEvent() && event.type != EventType::kMouseEntered && event.type != EventType::kMouseExited) {
            Point screen = window->convertPointToScreen(event.locationInWindow);
            bool up = event.type == EventType::kLeftMouseUp || event.type == EventType::kRightMouseUp ||
                      event.type == EventType::kOtherMouseUp;
            if (up) {
                // Cleared before the drop, so code the drop runs finds no drag in progress.
                drag_.reset();
                drag->drop(screen);
                // The window that took the press learns the button is up.
                for (auto& w : windows_) w->resetMouseState();
            } else {
                drag->moveTo(screen);
            }
            return;
        }
        if (event.type == EventType::kKeyDown && event.keyCode == kVK_Escape) {
            drag_.reset();
            drag->cancel();
            for (auto& w : windows_) w->resetMouseState();
            return;
        }
    }
    if (!modal_.empty() && !acceptsEventDuringModal(*window, event)) return;
    // A window with a sheet waits for it: no clicks or keys (the pointer still moves over it).
    if (window->attachedSheet() && event.type != EventType::kMouseMoved && event.type != EventType::kMouseEntered &&
        event.type != EventType::kMouseExited && event.type != EventType::kScrollWheel)
        return;
    window->sendEvent(event);
}

// The stamp starts at INT64_MIN / 2, so before the first press the difference is huge yet does not
// overflow. A press at 1000 still counts at 1200 when ms is 200.
bool Application::userActedWithin(int64_t ms) const {
    return RunLoop::main().nowMs() - lastUserActionMs_ <= ms;
}

bool Application::acceptsEventDuringModal(const Window& window, const Event& event) const {
    switch (event.type) {
        case EventType::kMouseMoved:
        case EventType::kMouseEntered:
        case EventType::kMouseExited:
        case EventType::kCursorUpdate:
        case EventType::kFlagsChanged:
            return true;
        default:
            break;
    }
    auto modal = modalWindow();
    // With no live, unstopped modal window nothing is held back, even if a run is still unwinding.
    if (!modal) return true;
    if (window.worksWhenModal() || window.level() >= kPopUpMenuWindowLevel) return true;
    // Climbs from the event's window through its parents, so a child or grandchild of the modal
    // window gets its events too.
    for (auto w = std::static_pointer_cast<const Window>(window.shared_from_this()); w; w = w->parentWindow())
        if (w == modal) return true;
    return false;
}

void Application::insertText(Window& window, const std::string& text) {
    // The cast gives null for a missing first responder or one that takes no text, and the text is
    // then dropped.
    if (auto* client = dynamic_cast<TextInputClient*>(window.firstResponder().get())) client->insertText(text);
}

void Application::setMarkedText(Window& window, const std::string& text, int cursor) {
    if (auto* client = dynamic_cast<TextInputClient*>(window.firstResponder().get())) client->setMarkedText(text, cursor);
}

std::shared_ptr<Window> Application::modalWindow() const {
    // Newest first, skipping stopped and vanished entries: once an inner run is stopped, the outer
    // run's window is the modal one again.
    for (auto it = modal_.rbegin(); it != modal_.rend(); ++it)
        if (auto w = it->window.lock(); w && !it->stopped) return w;
    return nullptr;
}

int Application::runModalForWindow(const std::shared_ptr<Window>& window) {
    if (!window || window->isClosed()) return kModalResponseAbort;
    modal_.push_back({window});
    window->makeKeyAndOrderFront();
    // Blocks until the run is stopped; the entry pushed above must be there first, as
    // stopModalWithCode marks the last one.
    int code = RunLoop::main().runModal(kModalPanelRunLoopMode);
    modal_.pop_back();
    // An outer modal window that closed while this one ran ends its own run now.
    if (!modal_.empty()) {
        // removeWindow looks at the innermost run only, so an outer window that closed meanwhile
        // is noticed here, after the pop made its run the innermost.
        auto outer = modal_.back().window.lock();
        if ((!outer || outer->isClosed()) && !modal_.back().stopped) {
            modal_.back().stopped = true;
            RunLoop::main().stopModal(kModalResponseAbort);
        }
    }
    return code;
}

void Application::stopModalWithCode(int code) {
    // Only the first stop of a run counts, so a second one cannot end the loop around it.
    if (modal_.empty() || modal_.back().stopped) return;
    modal_.back().stopped = true;
    if (auto* tracker = MenuTracker::active()) {
        // The menu's loop is the inner one: let it close first.
        tracker->cancel();
        RunLoop::main().post([code] { RunLoop::main().stopModal(code); });
        return;
    }
    RunLoop::main().stopModal(code);
}

Point Application::mouseLocation() { return backend().mouseLocation(); }

void Application::reset() {
    // A copy, since closing a window may change windows_ during the loop.
    auto all = windows_;
    for (auto& w : all) w->close();
    windows_.clear();
    order_.clear();
    key_.reset();
    main_.reset();
    current_.reset();
    mainMenu_.reset();
    if (auto d = std::move(drag_)) d->cancel();
    backend_.reset();
    monitors_.clear();
    delegate_.reset();
    active_ = launched_ = terminating_ = false;
    hiddenOnDeactivate_.clear();
    terminateHandler_ = nullptr;
}

void Application::addWindow(const std::shared_ptr<Window>& window) { windows_.push_back(window); }

void Application::removeWindow(Window* window) {
    // A modal window that goes away without stopping its run would leave the loop running for ever.
    if (!modal_.empty() && !modal_.back().stopped) {
        auto w = modal_.back().window.lock();
        // An expired entry counts as well: its window is gone and nothing else would end the run.
        if (!w || w.get() == window) stopModalWithCode(kModalResponseAbort);
    }
    unorderWindow(window);
    if (key_.lock().get() == window) key_.reset();
    if (main_.lock().get() == window) main_.reset();
    // Last, because this list may hold the final owner and the pointer must not be used
    // afterwards.
    std::erase_if(windows_, [&](const std::shared_ptr<Window>& w) { return w.get() == window; });
}

void Application::unorderWindow(Window* window) {
    // Expired entries go too. orderWindow relies on this when it reads the level of each locked
    // entry.
    std::erase_if(order_, [&](const std::weak_ptr<Window>& w) { return w.expired() || w.lock().get() == window; });
}

void Application::orderWindow(Window* window, bool front) {
    auto shared = find(window);
    if (!shared) return;
    unorderWindow(window);
    auto parent = window->parentWindow();
    size_t index = order_.size();
    // Inserting at the parent's index pushes the parent one place back, which puts the child just
    // in front of it; the front flag plays no part here.
    if (parent && parent->isVisible()) {
        // Child windows sit directly above their parent.
        for (size_t i = 0; i < order_.size(); ++i)
            if (order_[i].lock() == parent) index = i;
    } else {
        // Front: before the first window of the same or a lower level. Back: after the last of the
        // same or a higher level.
        int level = window->level();
        // With levels 8, 3, 0 on screen and a new window of level 3, front gives index 1, before
        // the other 3, and back gives index 2, after it.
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
    // Recorded before either window is told, so both callbacks see the new key window. A window
    // not in windows_ leaves none.
    key_ = next;
    if (old) old->resignKeyWindow();
    if (next) next->becomeKeyWindow();
}

void Application::setMainWindow(Window* window) {
    auto old = main_.lock();
    if (old.get() == window) return;
    auto next = find(window);
    // Same order as in setKeyWindow: record first, then tell the old window, then the new.
    main_ = next;
    if (old) old->resignMainWindow();
    if (next) next->becomeMainWindow();
}

void Application::chooseNewKeyWindow(Window* leaving) {
    // Only the roles the leaving window holds are passed on; another window's role is left alone.
    bool wasKey = key_.lock().get() == leaving, wasMain = main_.lock().get() == leaving;
    // Walks a copy from the front, so a window may reorder itself on becoming key. The two roles
    // can go to different windows.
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
    // Nobody could take the role, so it is cleared.
    if (wasKey) setKeyWindow(nullptr);
    if (wasMain) setMainWindow(nullptr);
}

bool Application::sendAction(const std::string& action, const std::shared_ptr<Object>& target,
                             const std::shared_ptr<Object>& sender) {
    if (action.empty()) return false;
    Value arg(sender);
    if (target) {
        // A given target is the only candidate: its refusal does not pass the action on to the
        // responder chain.
        if (!target->respondsToSelector(action)) return false;
        target->performSelector(action, std::span<const Value>(&arg, 1));
        return true;
    }
    auto key = keyWindow();
    for (std::shared_ptr<Responder> r = key ? key->firstResponder() : nullptr; r; r = r->nextResponder()) {
        if (r->respondsToSelector(action)) {
            r->performSelector(action, std::span<const Value>(&arg, 1));
            return true;
        }
    }
    return false;
}

}  // namespace platform
