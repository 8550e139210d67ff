#pragma once

#include <cstdint>

namespace HalvexBase {

// Thread-to-processor binding; on this platform threads are left where the scheduler puts them.
class CPU {
  public:
    virtual ~CPU() = default;
    static bool BindToFirstCpu();
    static bool BindToOtherCpu();
    // For a thread that waits for events and handles each in a short burst (a link's loop, a hand-on
    // queue's thread): asks the scheduler for a short time slice. On Linux 6.12 and later a waking
    // thread whose slice is shorter than the running program's takes the processor at once when its
    // share allows, instead of waiting for that program's slice to end (several milliseconds on a busy
    // machine, at every hand-on). Its share of the processor, its nice value and its scheduling class
    // stay as they were; a thread of another class than the normal one is left alone. A shorter slice
    // the thread has already is kept. The least the kernel takes is 0.1 ms.
    static constexpr uint64_t kPromptSliceNs = 500'000;
    static void WakePromptly(uint64_t sliceNs = kPromptSliceNs);
    // The calling thread's time slice as the scheduler tells it, in nanoseconds; 0 where it does not.
    static uint64_t TimeSliceNs();
};

}  // namespace HalvexBase
