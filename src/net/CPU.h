#pragma once

namespace HalvexBase {

// Thread-to-processor binding; on this platform threads are left where the scheduler puts them.
class CPU {
  public:
    virtual ~CPU() = default;
    static bool BindToFirstCpu();
    static bool BindToOtherCpu();
    // Asks the scheduler to give the calling thread short turns on a processor, for a thread woken for
    // a little work at a time: on a busy machine it then runs soon after it is woken, instead of after
    // the running program's whole slice (milliseconds). Its share of the processor stays the same.
    // False where the kernel refuses; a real-time or batch policy the user gave the thread stays.
    static bool AskForShortTurns();
};

}  // namespace HalvexBase
