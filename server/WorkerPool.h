#pragma once
// A few threads that share out the tasks of one call at a time with the thread that calls it (the data
// server's loop thread, for the per-tick work of its statements).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dataserver {

// The processors this process may run on (its affinity, as taskset sets it), at least one.
size_t UsableCores();

class WorkerPool {
  public:
    // `helpers` threads besides the caller's (none: run() runs every task itself).
    explicit WorkerPool(size_t helpers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // task(i) for every i below `tasks`, taken in turn by the helpers and the caller; returns when all
    // are done. One call at a time.
    void run(size_t tasks, const std::function<void(size_t)>& task);
    size_t helpers() const { return m_threads.size(); }

  private:
    void work(const std::function<void(size_t)>& task, size_t tasks);

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    const std::function<void(size_t)>* m_task = nullptr;
    size_t m_tasks = 0;
    std::atomic<size_t> m_next{0};
    size_t m_busy = 0;         // helpers still in the current call
    uint64_t m_call = 0;       // counts the calls, so that a helper takes each once
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

}  // namespace dataserver
