#pragma once

#include <pthread.h>

namespace HalvexBase {

// A POSIX read-write lock (not recursive).
class CSRWLock {
  public:
    CSRWLock();
    virtual ~CSRWLock();
    CSRWLock(const CSRWLock&) = delete;
    CSRWLock& operator=(const CSRWLock&) = delete;

    // read: shared when true, exclusive when false. Returns the pthread result.
    int Lock(bool read);
    int Unlock(bool read);

  private:
    pthread_rwlock_t m_lock;
};

}  // namespace HalvexBase
