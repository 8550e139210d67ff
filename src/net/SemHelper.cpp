/*
 * Keeps a count under a mutex: post() raises it and wakes one waiter, wait() lowers it or gives up
 * at the timeout.
 */
#include "net/SemHelper.h"

#include <chrono>

namespace halvex::log4z {

bool SemHelper::create(int initcount) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_count = initcount < 0 ? 0 : initcount;
    return true;
}

bool SemHelper::wait(int timeoutMicros) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Testing the count catches a post() made before the wait and ignores spurious wake-ups.
    if (!m_cond.wait_for(lock, std::chrono::microseconds(timeoutMicros), [this] { return m_count > 0; })) {
        return false;
    }
    --m_count;
    return true;
}

bool SemHelper::post() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
    }
    m_cond.notify_one();
    return true;
}

}  // namespace halvex::log4z
