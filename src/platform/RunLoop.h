#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.h"

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace platform {

// Run-loop modes. A timer is scheduled in a set of modes and fires only while the loop runs in one of
// them; closures posted from other threads run in every mode.
enum RunLoopMode : unsigned {
    kDefaultRunLoopMode = 1u << 0,
    kModalPanelRunLoopMode = 1u << 1,
    kEventTrackingRunLoopMode = 1u << 2,
    kCommonRunLoopModes = kDefaultRunLoopMode | kModalPanelRunLoopMode | kEventTrackingRunLoopMode,
};

class RunLoop;

// A one-shot or repeating timer owned by the run loop until it fires (one-shot) or is invalidated.
class Timer {
  public:
    using Callback = std::function<void(Timer&)>;

    void invalidate();
    // Runs the callback now: a one-shot timer is then invalidated, a repeating one keeps its schedule.
    void fire();
    bool isValid() const { return valid_; }
    int64_t intervalMs() const { return intervalMs_; }
    bool repeats() const { return repeats_; }
    int64_t fireTimeMs() const { return fireMs_; }
    unsigned modes() const { return modes_; }

  private:
    friend class RunLoop;
    Timer(RunLoop* loop, int64_t intervalMs, bool repeats, unsigned modes, Callback cb)
        : loop_(loop), intervalMs_(intervalMs), repeats_(repeats), modes_(modes), callback_(std::move(cb)) {}

    RunLoop* loop_;
    int64_t intervalMs_;
    bool repeats_;
    unsigned modes_;
    Callback callback_;
    int64_t fireMs_ = 0;
    bool valid_ = true;
    bool scheduled_ = false;
};

// The main thread's run loop, on GLib's default main context so that everything else that uses that
// context (script-engine timers, window-system events) shares one loop.
class RunLoop {
  public:
    // The process-wide main loop. The first call binds it to the calling thread.
    static RunLoop& main();

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Any thread: queue a closure for the loop's thread without waiting. Closures posted from one
    // thread run in the order they were posted.
    void post(std::function<void()> fn);

    // Loop thread only.
    std::shared_ptr<Timer> addTimer(int64_t intervalMs, bool repeats, Timer::Callback cb,
                                    unsigned modes = kDefaultRunLoopMode);
    // A one-shot delay fires in every common mode, so work deferred before a modal run or a menu
    // track still happens during it.
    std::shared_ptr<Timer> after(int64_t delayMs, std::function<void()> fn,
                                 unsigned modes = kCommonRunLoopModes);

    // Runs in the default mode until stop().
    void run();
    // From now on SIGTERM and SIGINT end every run of this loop (a later one returns at once) instead of
    // the process where it stands, so that what the program does on its way out still happens.
    void stopOnTermination();
    bool terminationRequested() const { return terminated_; }
    // Stops the innermost run or runModal.
    void stop();
    // Stops every run under way, the outer run and the nested ones (the program's end inside a modal
    // run); later runs go on as usual.
    void stopAll();

    // Runs a nested loop in the given mode until stopModal(); returns the code given to stopModal.
    int runModal(RunLoopMode mode = kModalPanelRunLoopMode);
    void stopModal(int code);
    int modalDepth() const;

    // Runs ready work without blocking, in the current mode, until nothing is left to do.
    void runUntilIdle();
    // Runs (blocking on events) until the predicate holds or the real-time limit passes.
    bool runUntil(const std::function<bool()>& done, int64_t timeoutMs);
    // One iteration; returns true when something was dispatched.
    bool iterate(bool mayBlock);

    RunLoopMode currentMode() const;
    bool isLoopThread() const { return std::this_thread::get_id() == owner_; }

    void setClock(std::shared_ptr<Clock> clock);
    Clock& clock() const { return *clock_; }
    int64_t nowMs() const { return clock_->nowMs(); }

    GMainContext* context() const { return context_; }

    size_t pendingPosts() const;

  private:
    friend class Timer;
    struct Frame {
        RunLoopMode mode;
        bool stopped = false;
        int code = 0;
    };

    RunLoop();
    ~RunLoop();

    void schedule(const std::shared_ptr<Timer>& t);
    void unschedule(Timer* t);
    bool hasReadyWork(int* timeoutMs);
    void dispatch();
    void wakeup();
    void runFrame(RunLoopMode mode);

    static int sourcePrepare(GSource* source, int* timeout);
    static int sourceCheck(GSource* source);
    static int sourceDispatch(GSource* source, int (*)(void*), void*);

    GMainContext* context_;
    bool terminated_ = false;
    bool terminationWatched_ = false;
    GSource* source_ = nullptr;
    std::thread::id owner_;
    std::shared_ptr<Clock> clock_;

    mutable std::mutex postMutex_;
    std::deque<std::function<void()>> posted_;

    std::multimap<int64_t, std::shared_ptr<Timer>> timers_;
    std::vector<Frame> frames_;
};

}  // namespace platform
