#include "platform/RunLoop.h"

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <climits>
#include <csignal>

namespace platform {

namespace {

struct LoopSource {
    GSource base;
    RunLoop* loop;
};

int64_t realNowMs() {
    return SystemClock::shared()->nowMs();
}

// Whether no other thread holds the loop's context, so none can be waiting in its poll: the next
// iteration's prepare then sees a posted closure, and a wakeup would only cost a write, a read and an
// extra pass of the loop. Asked on the loop's own thread only: another thread taking the context, even
// for a moment, would make the loop wait for it.
bool contextFreeHere(const RunLoop& loop) {
    if (!loop.isLoopThread() || !g_main_context_acquire(loop.context())) return false;
    g_main_context_release(loop.context());
    return true;
}

}  // namespace

void Timer::fire() {
    if (!valid_) return;
    Callback callback = callback_;  // the callback may invalidate the timer and drop its own copy
    callback(*this);
    if (!repeats_) invalidate();
}

void Timer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    if (scheduled_ && loop_) loop_->unschedule(this);
}

RunLoop& RunLoop::main() {
    // Never destroyed: closures may still be posted from network threads while the process exits.
    static RunLoop* loop = new RunLoop();
    return *loop;
}

RunLoop::RunLoop()
    : context_(g_main_context_default()), owner_(std::this_thread::get_id()), clock_(SystemClock::shared()) {
    static GSourceFuncs funcs = {
        [](GSource* s, gint* timeout) -> gboolean { return sourcePrepare(s, timeout); },
        [](GSource* s) -> gboolean { return sourceCheck(s); },
        [](GSource* s, GSourceFunc cb, gpointer data) -> gboolean {
            return sourceDispatch(s, reinterpret_cast<int (*)(void*)>(cb), data);
        },
        nullptr,
        nullptr,
        nullptr};
    source_ = g_source_new(&funcs, sizeof(LoopSource));
    reinterpret_cast<LoopSource*>(source_)->loop = this;
    // A closure or timer may open a modal loop that must go on dispatching this same source.
    g_source_set_can_recurse(source_, TRUE);
    g_source_attach(source_, context_);
    frames_.push_back(Frame{kDefaultRunLoopMode});
}

RunLoop::~RunLoop() {
    g_source_destroy(source_);
    g_source_unref(source_);
}

void RunLoop::post(std::function<void()> fn) {
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        wasEmpty = posted_.empty();
        posted_.push_back(std::move(fn));
    }
    // A non-empty queue has already woken the loop, and the loop's next prepare sees what is left.
    if (wasEmpty && !contextFreeHere(*this)) wakeup();
}

size_t RunLoop::pendingPosts() const {
    std::lock_guard<std::mutex> lock(postMutex_);
    return posted_.size();
}

void RunLoop::wakeup() {
    g_main_context_wakeup(context_);
}

std::shared_ptr<Timer> RunLoop::addTimer(int64_t intervalMs, bool repeats, Timer::Callback cb,
                                         unsigned modes) {
    assert(isLoopThread());
    if (intervalMs < 0) intervalMs = 0;
    // A repeating timer of 0 ms would starve the loop.
    if (repeats && intervalMs < 1) intervalMs = 1;
    std::shared_ptr<Timer> t(
        new Timer(this, intervalMs, repeats, modes ? modes : kDefaultRunLoopMode, std::move(cb)));
    t->fireMs_ = clock_->nowMs() + intervalMs;
    schedule(t);
    return t;
}

std::shared_ptr<Timer> RunLoop::after(int64_t delayMs, std::function<void()> fn, unsigned modes) {
    return addTimer(
        delayMs, false, [fn = std::move(fn)](Timer&) { fn(); }, modes);
}

void RunLoop::schedule(const std::shared_ptr<Timer>& t) {
    t->scheduled_ = true;
    timers_.emplace(t->fireMs_, t);
    wakeup();
}

void RunLoop::unschedule(Timer* t) {
    auto range = timers_.equal_range(t->fireMs_);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.get() == t) {
            t->scheduled_ = false;
            timers_.erase(it);
            return;
        }
    }
}

RunLoopMode RunLoop::currentMode() const {
    return frames_.back().mode;
}

int RunLoop::modalDepth() const {
    return static_cast<int>(std::count_if(frames_.begin(), frames_.end(),
                                          [](const Frame& f) { return f.mode != kDefaultRunLoopMode; }));
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    assert(isLoopThread());
    int64_t oldNow = clock_->nowMs();
    clock_ = clock ? std::move(clock) : SystemClock::shared();
    // Keep pending timers at the same distance from "now" on the new scale.
    int64_t shift = clock_->nowMs() - oldNow;
    std::multimap<int64_t, std::shared_ptr<Timer>> moved;
    for (auto& [when, t] : timers_) {
        t->fireMs_ = when + shift;
        moved.emplace(t->fireMs_, t);
    }
    timers_.swap(moved);
    wakeup();
}

bool RunLoop::hasReadyWork(int* timeoutMs) {
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        if (!posted_.empty()) return true;
    }
    const unsigned mode = currentMode();
    const int64_t now = clock_->nowMs();
    for (auto& [when, t] : timers_) {
        if (!(t->modes_ & mode)) continue;
        if (when <= now) return true;
        if (timeoutMs && clock_->isReal()) {
            int64_t wait = std::min<int64_t>(when - now, INT_MAX);
            if (*timeoutMs < 0 || wait < *timeoutMs) *timeoutMs = static_cast<int>(wait);
        }
        break;
    }
    return false;
}

void RunLoop::dispatch() {
    // Posted closures first, one at a time, so that a closure which opens a nested loop leaves the
    // rest of the queue to that loop in the same order.
    size_t budget;
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        budget = posted_.size();
    }
    while (budget-- > 0) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(postMutex_);
            if (posted_.empty()) break;
            fn = std::move(posted_.front());
            posted_.pop_front();
        }
        fn();
    }

    // Then the timers due now in the current mode. A repeating timer is rescheduled before its callback
    // runs, so that a nested loop inside the callback does not fire it again.
    const int64_t now = clock_->nowMs();
    std::vector<std::shared_ptr<Timer>> due;
    const unsigned mode = currentMode();
    for (auto it = timers_.begin(); it != timers_.end() && it->first <= now;) {
        if (it->second->modes_ & mode) {
            due.push_back(it->second);
            it->second->scheduled_ = false;
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& t : due) {
        if (!t->valid_) continue;
        if (t->repeats_) {
            int64_t next = t->fireMs_ + t->intervalMs_;
            // Missed fires are skipped, not replayed.
            if (next <= now) next = now + t->intervalMs_;
            t->fireMs_ = next;
            schedule(t);
        } else {
            t->valid_ = false;
        }
        t->callback_(*t);
    }
}

int RunLoop::sourcePrepare(GSource* source, int* timeout) {
    RunLoop* self = reinterpret_cast<LoopSource*>(source)->loop;
    *timeout = -1;
    return self->hasReadyWork(timeout) ? TRUE : FALSE;
}

int RunLoop::sourceCheck(GSource* source) {
    RunLoop* self = reinterpret_cast<LoopSource*>(source)->loop;
    return self->hasReadyWork(nullptr) ? TRUE : FALSE;
}

int RunLoop::sourceDispatch(GSource* source, int (*)(void*), void*) {
    reinterpret_cast<LoopSource*>(source)->loop->dispatch();
    return G_SOURCE_CONTINUE;
}

bool RunLoop::iterate(bool mayBlock) {
    return g_main_context_iteration(context_, mayBlock ? TRUE : FALSE) != FALSE;
}

void RunLoop::runFrame(RunLoopMode mode) {
    frames_.push_back(Frame{mode});
    const size_t depth = frames_.size();
    while (!frames_[depth - 1].stopped && !terminated_) iterate(true);
}

void RunLoop::stopOnTermination() {
    assert(isLoopThread());
    if (terminationWatched_) return;
    terminationWatched_ = true;
    for (int signal : {SIGTERM, SIGINT}) {
        GSource* source = g_unix_signal_source_new(signal);
        g_source_set_callback(
            source,
            [](gpointer self) -> gboolean {
                static_cast<RunLoop*>(self)->terminated_ = true;
                return G_SOURCE_CONTINUE;
            },
            this, nullptr);
        g_source_attach(source, context_);
        g_source_unref(source);
    }
}

void RunLoop::run() {
    assert(isLoopThread());
    runFrame(kDefaultRunLoopMode);
    frames_.pop_back();
}

void RunLoop::stop() {
    if (frames_.size() > 1) frames_.back().stopped = true;
    wakeup();
}

void RunLoop::stopAll() {
    // Frame 0 is the loop's own base, never run.
    for (size_t i = 1; i < frames_.size(); ++i) frames_[i].stopped = true;
    wakeup();
}

int RunLoop::runModal(RunLoopMode mode) {
    assert(isLoopThread());
    runFrame(mode);
    int code = frames_.back().code;
    frames_.pop_back();
    return code;
}

void RunLoop::stopModal(int code) {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        if (it->mode != kDefaultRunLoopMode && !it->stopped) {
            it->stopped = true;
            it->code = code;
            break;
        }
    }
    wakeup();
}

void RunLoop::runUntilIdle() {
    assert(isLoopThread());
    while (iterate(false)) {
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, int64_t timeoutMs) {
    assert(isLoopThread());
    const int64_t deadline = realNowMs() + timeoutMs;
    // A short guard timer bounds each blocking iteration so the deadline is honoured.
    while (!done()) {
        int64_t left = deadline - realNowMs();
        if (left <= 0) return done();
        GSource* guard = g_timeout_source_new(static_cast<guint>(std::min<int64_t>(left, 50)));
        g_source_set_callback(
            guard, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(guard, context_);
        iterate(true);
        g_source_destroy(guard);
        g_source_unref(guard);
    }
    return true;
}

}  // namespace platform
