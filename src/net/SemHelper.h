#pragma once

#include <condition_variable>
#include <mutex>

namespace halvex::log4z {

// A counting semaphore with a timed wait.
class SemHelper {
  public:
    bool create(int initcount);
    // Waits at most timeoutMicros microseconds; true when signalled.
    bool wait(int timeoutMicros);
    bool post();

  private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_count = 0;
};

}  // namespace halvex::log4z
