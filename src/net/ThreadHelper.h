#pragma once

#include <thread>

namespace halvex::log4z {

// Runs the virtual run() on one thread.
class ThreadHelper {
  public:
    virtual ~ThreadHelper() = default;
    bool start();
    bool wait();

  protected:
    virtual void run() = 0;

  private:
    std::thread m_thread;
};

}  // namespace halvex::log4z
