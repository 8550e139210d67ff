#pragma once
// Process-wide one-second clock and task scheduler of the platform.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace HalvexBase {

// Seconds of the monotonic clock, which no step of the wall clock moves: the clock of every time-out,
// heartbeat and retry. Its count starts far from 0, so that 0 ("never") lies far behind.
uint32_t MonotonicSeconds();

class GlobalTimer {
  public:
    using Callback = void (*)(void*);
    using Clock = std::function<uint32_t()>;

    static constexpr int kMaxPeriod = 32767;

    // clock: seconds source (MonotonicSeconds when empty). Without a thread, ticks come from Tick().
    explicit GlobalTimer(Clock clock = {}, bool startThread = true,
                         std::chrono::milliseconds tickInterval = std::chrono::milliseconds(100));
    // Stops and joins the thread before the table goes.
    ~GlobalTimer();
    GlobalTimer(const GlobalTimer&) = delete;
    GlobalTimer& operator=(const GlobalTimer&) = delete;

    // Returns the task id, or 0 for a period outside 1..32767 (nothing is added).
    uint32_t AddGlobalTimerTask(int period, Callback callback, void* arg, bool once);
    void CancelGlobalTimerTask(uint32_t id);
    void StopGlobalTimer();
    uint32_t GetGlobalTimerNow() const { return m_now.load(std::memory_order_relaxed); }

    // One pass of the loop: refresh now and run the tasks that are due.
    void Tick();
    size_t TaskCount() const;

  private:
    struct Task {
        bool once;
        uint32_t due;
        void* arg;
        Callback callback;
        int16_t period;
        bool active;
    };

    void GlobalTimerLoop();

    Clock m_clock;
    std::chrono::milliseconds m_tickInterval;
    std::unique_ptr<std::thread> m_thread;
    std::atomic<uint32_t> m_now{0};
    std::atomic<bool> m_stop{false};
    std::atomic<uint32_t> m_nextId{1};
    mutable std::recursive_mutex m_mutex;
    std::map<uint32_t, Task> m_tasks;
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCond;
};

// The process-wide timer; the first call builds it and starts its thread.
GlobalTimer& GetGlobalTimer();
uint32_t AddGlobalTimerTask(int period, GlobalTimer::Callback callback, void* arg, bool once);
void CancelGlobalTimerTask(uint32_t id);
void StopGlobalTimer();
uint32_t GetGlobalTimerNow();

}  // namespace HalvexBase
