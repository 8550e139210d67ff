#pragma once

#include <cstdint>

namespace HalvexBase {

// A transport end point of the platform.
class INode {
  public:
    virtual ~INode() {}
    virtual void closeClientByHandleID(int32_t handleId);
};

}  // namespace HalvexBase
