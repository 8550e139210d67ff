/*
 * Wraps std::mutex in a non-copyable class whose lock() and unlock() also let std::lock_guard and
 * std::unique_lock hold it.
 */
#pragma once

#include <mutex>

namespace HalvexBase {

// A plain (non-recursive) mutex.
class MutexLock {
  public:
    MutexLock() = default;
    virtual ~MutexLock() = default;
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

  private:
    std::mutex m_mutex;
};

}  // namespace HalvexBase
