/*
 * Runs callbacks at whole-second due times from one table of tasks. Adding a task stores its due
 * second, and each pass of the loop thread, or a direct call to Tick, runs what has come due and
 * erases what is finished. One recursive mutex guards the table, while a separate mutex and
 * condition serve only the loop's sleep and its stop.
 */
#include "net/GlobalTimer.h"

#include <ctime>
#include <vector>

#include "net/NetLog.h"
#include "net/NamedThread.h"

namespace HalvexBase {

uint32_t MonotonicSeconds() {
    constexpr uint32_t kOffset = 1u << 24;
    return kOffset + static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count());
}

GlobalTimer::GlobalTimer(Clock clock, bool startThread, std::chrono::milliseconds tickInterval)
    : m_clock(clock ? std::move(clock) : Clock(MonotonicSeconds)),
      m_tickInterval(tickInterval) {
    // The logger must outlive the loop, which logs when it ends.
    halvex::log4z::ILog4zManager::getInstance();
    m_now = m_clock();
    if (startThread)
        m_thread = std::make_unique<std::thread>(NamedThread("timer", [this] { GlobalTimerLoop(); }));
}

GlobalTimer::~GlobalTimer() {
    StopGlobalTimer();
}

uint32_t GlobalTimer::AddGlobalTimerTask(int period, Callback callback, void* arg, bool once) {
    // The upper bound keeps the period within the int16_t it is stored in.
    if (period <= 0 || period > kMaxPeriod) return 0;
    Task task{once, m_clock() + static_cast<uint32_t>(period), arg, callback, static_cast<int16_t>(period),
              true};
    uint32_t id = m_nextId.fetch_add(1);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_tasks.emplace(id, task);
    return id;
}

void GlobalTimer::CancelGlobalTimerTask(uint32_t id) {
    if (id == 0) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_tasks.find(id);
    // Only marked here, since a callback may cancel while Tick walks the map; the entry stays
    // counted until its due second, when Tick erases it.
    if (it != m_tasks.end()) it->second.active = false;
}

void GlobalTimer::StopGlobalTimer() {
    {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        // Set under the sleep mutex, so the loop cannot miss the notify between testing the flag
        // and going to sleep.
        m_stop = true;
    }
    m_sleepCond.notify_all();
    if (m_thread) {
        if (m_thread->get_id() == std::this_thread::get_id()) return;  // a task stopping its own timer
        // Waits for a running pass to end, so the caller must hold no lock that a callback needs.
        m_thread->join();
        m_thread.reset();
    }
}

void GlobalTimer::Tick() {
    uint32_t now = m_clock();
    m_now = now;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<uint32_t> done;
    for (auto& [id, task] : m_tasks) {
        if (now < task.due) continue;
        if (task.active) {
            // Counted from the old due time, so late passes cause no drift: with period 5, due 100
            // and now 112, three passes run it, moving due to 105, 110 and 115.
            task.due += static_cast<uint32_t>(task.period);
            task.callback(task.arg);
        }
        if (task.once) {
            task.active = false;
            done.push_back(id);
        } else if (!task.active) {
            done.push_back(id);
        }
    }
    for (uint32_t id : done) m_tasks.erase(id);
}

size_t GlobalTimer::TaskCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_tasks.size();
}

void GlobalTimer::GlobalTimerLoop() {
    HXNET_LOG_DEBUG("Start global timer event loop");
    while (!m_stop) {
        {
            std::unique_lock<std::mutex> lock(m_sleepMutex);
            if (m_sleepCond.wait_for(lock, m_tickInterval, [this] { return m_stop.load(); })) break;
        }
        Tick();
    }
    HXNET_LOG_DEBUG("Stop  global timer event loop");
}

GlobalTimer& GetGlobalTimer() {
    static GlobalTimer timer;
    return timer;
}

uint32_t AddGlobalTimerTask(int period, GlobalTimer::Callback callback, void* arg, bool once) {
    return GetGlobalTimer().AddGlobalTimerTask(period, callback, arg, once);
}

void CancelGlobalTimerTask(uint32_t id) {
    GetGlobalTimer().CancelGlobalTimerTask(id);
}

void StopGlobalTimer() {
    GetGlobalTimer().StopGlobalTimer();
}

uint32_t GetGlobalTimerNow() {
    return GetGlobalTimer().GetGlobalTimerNow();
}

}  // namespace HalvexBase
