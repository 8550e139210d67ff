#pragma once

namespace HalvexBase {

// Thread-to-processor binding; on this platform threads are left where the scheduler puts them.
class CPU {
  public:
    virtual ~CPU() = default;
    static bool BindToFirstCpu();
    static bool BindToOtherCpu();
};

}  // namespace HalvexBase
