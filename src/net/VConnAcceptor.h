#pragma once

#include <cstdint>

namespace HalvexBase {

// The service side that accepted a peer's virtual connection; told when that connection ends.
class VConnAcceptor {
  public:
    virtual ~VConnAcceptor() = default;
    virtual void onVConnDisconnected(uint64_t peer, uint64_t vconnId) = 0;
};

}  // namespace HalvexBase
