// The application's event monitors, delegate, active state and termination.
#include "platform/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

void notify(const char* name) { NotificationCenter::defaultCenter().postNotificationName(name); }

}  // namespace

int Application::addLocalMonitorForEventsMatchingMask(uint64_t mask, LocalEventMonitor handler) {
    // Exactly one of the two handler slots is filled, and that is what tells local from global
    // monitors later.
    monitors_.push_back({nextMonitor_, mask, std::move(handler), nullptr});
    // Returns the token just stored and then moves on, so a removed monitor's token is not handed
    // out again.
    return nextMonitor_++;
}

int Application::addGlobalMonitorForEventsMatchingMask(uint64_t mask, GlobalEventMonitor handler) {
    monitors_.push_back({nextMonitor_, mask, nullptr, std::move(handler)});
    return nextMonitor_++;
}

void Application::removeMonitor(int token) {
    for (auto it = monitors_.begin(); it != monitors_.end(); ++it)
        if (it->token == token) {
            monitors_.erase(it);
            return;
        }
}

std::optional<Event> Application::runLocalMonitors(const Event& event) {
    std::optional<Event> current = event;
    if (monitors_.empty()) return current;
    uint64_t bit = eventMaskFromType(event.type);
    // A monitor may remove itself or add others while it runs: walk a copy of the tokens.
    std::vector<int> tokens;
    for (const Monitor& m : monitors_)
        if (m.local && (m.mask & bit)) tokens.push_back(m.token);
    for (int token : tokens) {
        // Looked up afresh for each token, so a monitor removed earlier in this pass is skipped,
        // and one added now waits for the next event.
        for (Monitor& m : monitors_) {
            if (m.token != token) continue;
            // Copied because the handler may erase its own entry while running; m is not touched
            // after the call.
            LocalEventMonitor handler = m.local;
            // Each monitor gets the event as the one before left it, though the masks were matched
            // against the original type.
            current = handler(*current);
            break;
        }
        if (!current) break;
    }
    return current;
}

void Application::runGlobalMonitors(const Event& event) {
    if (monitors_.empty()) return;
    uint64_t bit = eventMaskFromType(event.type);
    // Handlers are copied, so unlike a local monitor, one removed during the pass still gets this
    // event.
    std::vector<GlobalEventMonitor> handlers;
    for (const Monitor& m : monitors_)
        if (m.global && (m.mask & bit)) handlers.push_back(m.global);
    for (auto& h : handlers) h(event);
}

void Application::finishLaunching() {
    if (launched_) return;
    if (auto d = delegate()) d->applicationWillFinishLaunching();
    launched_ = true;
    if (auto d = delegate()) d->applicationDidFinishLaunching();
    notify(kApplicationDidFinishLaunchingNotification);
}

void Application::activateIgnoringOtherApps(bool) {
    // Raised even when already active, which voids a deactivation still waiting in the run loop.
    ++focusGeneration_;
    if (active_) return;
    active_ = true;
    // Taken out first, so showing the windows works on a list that nothing else changes.
    auto hidden = std::move(hiddenOnDeactivate_);
    hiddenOnDeactivate_.clear();
    for (auto& weak : hidden)
        if (auto w = weak.lock(); w && !w->isClosed()) w->orderFront();
    if (auto d = delegate()) d->applicationDidBecomeActive();
    notify(kApplicationDidBecomeActiveNotification);
}

void Application::deactivate() {
    if (!active_) return;
    active_ = false;
    for (auto& w : orderedWindows())
        if (w->hidesOnDeactivate() && w->isVisible()) {
            w->orderOut();
            // Only windows hidden here are remembered, so one that was already off screen does not
            // appear on activation.
            hiddenOnDeactivate_.push_back(w);
        }
    if (auto d = delegate()) d->applicationDidResignActive();
    notify(kApplicationDidResignActiveNotification);
}

void Application::windowSystemFocusChanged(bool ourWindowHasFocus) {
    if (ourWindowHasFocus) return activateIgnoringOtherApps(true);
    // Say losing focus makes this 5. If another window gains focus before the posted check runs,
    // the count is 6, and 5 no longer matches, so nothing is deactivated.
    uint64_t generation = ++focusGeneration_;
    RunLoop::main().post([this, generation] {
        if (generation == focusGeneration_) deactivate();
    });
}

void Application::screenParametersChanged() {
    for (auto& w : std::vector(windows_)) w->updateBackingScaleFactor();
    if (auto d = delegate()) d->applicationDidChangeScreenParameters();
    notify(kApplicationDidChangeScreenParametersNotification);
}

void Application::terminate() {
    if (terminating_) return;
    TerminateReply reply = TerminateReply::kTerminateNow;
    if (auto d = delegate()) reply = d->applicationShouldTerminate();
    // Cancel and later both leave terminating_ false, so a further call asks the delegate again.
    if (reply == TerminateReply::kTerminateNow) reallyTerminate();
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
    if (shouldTerminate) reallyTerminate();
}

void Application::reallyTerminate() {
    if (terminating_) return;
    // Set before anyone is told, so a terminate call from a delegate or observer returns at once.
    terminating_ = true;
    if (auto d = delegate()) d->applicationWillTerminate();
    notify(kApplicationWillTerminateNotification);
    auto all = windows_;
    for (auto& w : all) w->close();
    // A set handler replaces stopping the main loop; it does not run in addition to it.
    if (terminateHandler_) terminateHandler_();
    else RunLoop::main().stop();
}

}  // namespace platform
