#pragma once
// A thread started at most once, for work begun early (a library's loading) that a later question waits for.

#include <pthread.h>

#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// A thread that carries a name for ps -L, top -H and debuggers (at most 15 bytes): set by the creator
// before it goes on, so nobody sees the thread under its creator's name, and by the thread itself.
template <class F>
std::thread namedThread(const char* name, F&& body) {
    std::thread thread([name, body = std::forward<F>(body)]() mutable {
        pthread_setname_np(pthread_self(), name);
        body();
    });
    pthread_setname_np(thread.native_handle(), name);
    return thread;
}

class StartedThread {
  public:
    StartedThread() = default;
    StartedThread(const StartedThread&) = delete;
    StartedThread& operator=(const StartedThread&) = delete;
    // A program that ends before asking still waits for the work it started.
    ~StartedThread() { join(); }

    template <class F>
    void start(const char* name, F&& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        thread_ = namedThread(name, std::forward<F>(body));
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
