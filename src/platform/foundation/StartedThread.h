#pragma once
// A thread started at most once, for work begun early (a library's loading) that a later question waits for.

#include <mutex>
#include <thread>
#include <utility>

namespace platform {

class StartedThread {
  public:
    StartedThread() = default;
    StartedThread(const StartedThread&) = delete;
    StartedThread& operator=(const StartedThread&) = delete;
    // A program that ends before asking still waits for the work it started.
    ~StartedThread() { join(); }

    template <class F>
    void start(F&& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        thread_ = std::thread(std::forward<F>(body));
    }
    // Waits for the thread to end; the first caller joins it, a later one finds nothing left to wait for.
    void join() {
        std::thread done;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done = std::move(thread_);
        }
        if (done.joinable()) done.join();
    }

  private:
    std::mutex mutex_;
    std::thread thread_;
};

}  // namespace platform
