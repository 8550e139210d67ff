#pragma once
// Process-wide pool of message wrappers, trimmed every 10 seconds by the global timer.

#include <concurrentqueue.h>

#include <cstdint>

#include "net/CMSMessageWarpObject.h"

namespace HalvexBase {

class CMSMessageWarpCache {
  public:
    static constexpr size_t kInitialCapacity = 192;
    static constexpr size_t kMaxIdle = 3000;
    static constexpr int kTrimPeriod = 10;

    static CMSMessageWarpCache& getInstance();

    // scheduleTrim: register the periodic trim with the global timer.
    explicit CMSMessageWarpCache(bool scheduleTrim = true);
    virtual ~CMSMessageWarpCache();
    CMSMessageWarpCache(const CMSMessageWarpCache&) = delete;
    CMSMessageWarpCache& operator=(const CMSMessageWarpCache&) = delete;

    CMSMessageWarpObject* getWarpObject();
    void putWarpObject(CMSMessageWarpObject* wrapper);
    // Deletes the idle wrappers beyond 3000; returns how many went.
    size_t shrink();
    size_t idleCount() const { return m_free.size_approx(); }

  private:
    static void TrimTask(void* arg);

    moodycamel::ConcurrentQueue<CMSMessageWarpObject*> m_free;
    uint32_t m_trimTask = 0;
};

}  // namespace HalvexBase
