#pragma once

#include <array>
#include <cstdint>

#include "net/CSRWLock.h"

namespace HalvexBase {

// Striped read-write locks: keys share 20 locks so that different keys rarely wait on each other.
class InnerLockManager {
  public:
    static constexpr size_t kLockCount = 20;
    CSRWLock& getLock(uint64_t key) { return m_locks[key % kLockCount]; }

  private:
    std::array<CSRWLock, kLockCount> m_locks;
};

}  // namespace HalvexBase
