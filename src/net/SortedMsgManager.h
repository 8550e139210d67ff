#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "net/AbstructSortedMsgManager.h"
#include "net/InnerLockManager.h"
#include "net/TopAppThreadStatusManager.h"

namespace HalvexBase {

class SortedMsgManager : public AbstructSortedMsgManager {
  public:
    using Clock = std::function<uint32_t()>;
    // A key whose next TSNO has not come for this long skips the gap.
    static constexpr uint32_t kDefaultGapTimeout = 30;

    // clock: seconds (the global timer's now when empty).
    explicit SortedMsgManager(TopAppThreadStatusManager* status, Clock clock = {},
                              uint32_t gapTimeout = kDefaultGapTimeout);
    ~SortedMsgManager() override;

    Released putAndTakeNext(const std::shared_ptr<CMSMessage>& message) override;
    std::shared_ptr<CMSMessage> takeByTsno(uint32_t resId, uint64_t address, uint32_t tsno) override;
    void setExpected(uint32_t resId, uint64_t address, int value) override;
    void setExpectFlag(bool lock, uint32_t resId, uint64_t address, bool value) override;
    void dropBuffered(uint32_t resId, uint64_t address) override;
    void dropAll() override;
    std::pair<int, bool> getExpected(SequenceKey key) override;
    Released takeNext(SequenceKey key) override;

    // Releases, past their gap, the keys whose next TSNO has been missing longer than the gap
    // time-out; each released message goes to the status manager's setCurrentMsg. Returns how many.
    int checkGapTimeouts(bool trace = false);
    size_t bufferedCount(SequenceKey key);

  private:
    struct Buffer {
        std::map<uint32_t, std::shared_ptr<CMSMessage>> entries;
        uint32_t waitingSince = 0;  // clock when the key last moved (or its first entry came)
    };

    std::shared_ptr<Buffer> findBuffer(SequenceKey key, bool create);
    // Under the key's write lock: drops entries the key has already passed and releases the next one.
    Released takeLocked(SequenceKey key, Buffer& buffer);

    InnerLockManager innerLocks;
    TopAppThreadStatusManager* topAppStatus;
    std::mutex bufferMutex;
    std::mutex tableMutex;
    std::unordered_map<SequenceKey, std::shared_ptr<Buffer>> buffers;
    std::unordered_map<SequenceKey, int> expected;
    std::unordered_map<SequenceKey, bool> expectFlag;
    Clock m_clock;
    uint32_t m_gapTimeout;
};

}  // namespace HalvexBase
