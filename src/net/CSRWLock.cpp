/*
 * Wraps a pthread read-write lock; Unlock ignores its mode because pthreads releases both kinds
 * with one call.
 */
#include "net/CSRWLock.h"

namespace HalvexBase {

CSRWLock::CSRWLock() {
    pthread_rwlock_init(&m_lock, nullptr);
}

CSRWLock::~CSRWLock() {
    pthread_rwlock_destroy(&m_lock);
}

int CSRWLock::Lock(bool read) {
    return read ? pthread_rwlock_rdlock(&m_lock) : pthread_rwlock_wrlock(&m_lock);
}

int CSRWLock::Unlock(bool /*read*/) {
    return pthread_rwlock_unlock(&m_lock);
}

}  // namespace HalvexBase
