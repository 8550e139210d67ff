/*
 * Spreads the numbered tasks of one call over helper threads and the calling thread. run publishes
 * the task under m_mutex, wakes the helpers and works along; everyone draws indices from m_next
 * until they run out. It returns once each helper has reported back through m_busy, so calls to
 * run must not overlap.
 */
#include "WorkerPool.h"

#include <sched.h>

#include "net/CPU.h"

namespace dataserver {

size_t UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can allow fewer cores than the machine has. If it can't be read, the
    // hardware count serves, raised to 1 as it may be 0.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<size_t>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

WorkerPool::WorkerPool(size_t helpers) {
    for (size_t i = 0; i < helpers; ++i)
        m_threads.emplace_back([this] {
            // The loop thread waits for them: woken, they should not wait out a busy program's slice.
            HalvexBase::CPU::WakePromptly();
            // The last call this helper took: it makes a stray wake-up harmless and keeps a helper
            // from taking one call twice.
            uint64_t seen = 0;
            for (;;) {
                const std::function<void(size_t)>* task;
                size_t tasks;
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_wake.wait(lock, [&] { return m_stop || m_call != seen; });
                    if (m_stop) return;
                    seen = m_call;
                    task = m_task;
                    tasks = m_tasks;
                }
                work(*task, tasks);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (--m_busy == 0) m_done.notify_one();
            }
        });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void WorkerPool::work(const std::function<void(size_t)>& task, size_t tasks) {
    // Each index goes to one thread. Relaxed order is enough, as the mutex publishes the task
    // itself.
    for (size_t i; (i = m_next.fetch_add(1, std::memory_order_relaxed)) < tasks;) task(i);
}

void WorkerPool::run(size_t tasks, const std::function<void(size_t)>& task) {
    if (tasks == 0) return;
    // A call of one task, or without helpers, costs no wake-up.
    if (tasks == 1 || m_threads.empty()) {
        for (size_t i = 0; i < tasks; ++i) task(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_task = &task;
        m_tasks = tasks;
        m_next.store(0, std::memory_order_relaxed);
        // Counts every helper, even those that find no index left: 2 tasks with 3 helpers still
        // wait for 3 reports.
        m_busy = m_threads.size();
        ++m_call;
    }
    m_wake.notify_all();
    work(task, tasks);
    std::unique_lock<std::mutex> lock(m_mutex);
    // The task belongs to the caller and m_next is reset by the next call, so no helper may still
    // be in work() when this returns.
    m_done.wait(lock, [&] { return m_busy == 0; });
    m_task = nullptr;
}

}  // namespace dataserver
