#pragma once

#include <mutex>

namespace halvex::log4z {

// A recursive mutex of the logger.
class LockHelper {
  public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

  private:
    std::recursive_mutex m_mutex;
};

}  // namespace halvex::log4z
