/*
 * Gives event listeners a common base with a virtual destructor.
 */
#pragma once

namespace HalvexBase {

class IEventListener {
  public:
    virtual ~IEventListener() = default;
};

}  // namespace HalvexBase
