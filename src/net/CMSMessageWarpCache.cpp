/*
 * Recycles message wrappers through a concurrent queue: taking one allocates only when the queue
 * yields none, and a timer task deletes the surplus.
 */
#include "net/CMSMessageWarpCache.h"

#include "net/GlobalTimer.h"

namespace HalvexBase {

CMSMessageWarpCache& CMSMessageWarpCache::getInstance() {
    static CMSMessageWarpCache cache;
    return cache;
}

CMSMessageWarpCache::CMSMessageWarpCache(bool scheduleTrim) : m_free(kInitialCapacity) {
    if (scheduleTrim)
        m_trimTask = AddGlobalTimerTask(kTrimPeriod, &CMSMessageWarpCache::TrimTask, this, false);
}

CMSMessageWarpCache::~CMSMessageWarpCache() {
    // The task holds a pointer to this pool, so it is cancelled before the queue is drained.
    if (m_trimTask) CancelGlobalTimerTask(m_trimTask);
    CMSMessageWarpObject* w = nullptr;
    while (m_free.try_dequeue(w)) delete w;
}

void CMSMessageWarpCache::TrimTask(void* arg) {
    static_cast<CMSMessageWarpCache*>(arg)->shrink();
}

CMSMessageWarpObject* CMSMessageWarpCache::getWarpObject() {
    CMSMessageWarpObject* w = nullptr;
    if (m_free.try_dequeue(w)) return w;
    return new CMSMessageWarpObject();
}

void CMSMessageWarpCache::putWarpObject(CMSMessageWarpObject* wrapper) {
    if (!wrapper) return;
    // Resetting before queueing releases the carried messages now and hands the next taker an
    // empty wrapper.
    wrapper->reset();
    // A wrapper the queue cannot take back must not reach anyone again.
    if (!m_free.enqueue(wrapper)) delete wrapper;
}

size_t CMSMessageWarpCache::shrink() {
    // The size is an estimate, so the loop also stops when the queue yields nothing. With 3200
    // idle, 200 are deleted; with 3000, none.
    size_t idle = m_free.size_approx();
    if (idle <= kMaxIdle) return 0;
    size_t excess = idle - kMaxIdle, deleted = 0;
    CMSMessageWarpObject* w = nullptr;
    while (deleted < excess && m_free.try_dequeue(w)) {
        w->reset();
        delete w;
        ++deleted;
    }
    return deleted;
}

}  // namespace HalvexBase
