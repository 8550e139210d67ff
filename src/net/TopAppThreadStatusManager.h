#pragma once
// Per sequence key: the last TSNO handed to the application, whether it is finished, and which keys
// have a message on an application thread now.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "net/SequenceKey.h"

namespace HalvexBase {

class TopAppThreadStatusManager {
  public:
    using RepostFunction = std::function<int(std::shared_ptr<CMSMessage>&)>;

    TopAppThreadStatusManager();
    virtual ~TopAppThreadStatusManager();
    TopAppThreadStatusManager(const TopAppThreadStatusManager&) = delete;
    TopAppThreadStatusManager& operator=(const TopAppThreadStatusManager&) = delete;

    void setRepostFunction(RepostFunction repost) { m_repost = std::move(repost); }
    // Only the first call has an effect.
    void setSlotCount(int n);
    // Marks the key busy with TSNO t and reposts the message; false when no slot was free.
    bool setCurrentMsg(std::shared_ptr<CMSMessage> message, SequenceKey key, uint32_t tsno, bool trace);
    bool finishMsg(SequenceKey key);
    bool canRunMsg(SequenceKey key, uint32_t tsno, bool trace);
    // clear: forget the key (next TSNO must be 1); else t counts as handed out and finished.
    bool resetSeqState(SequenceKey key, uint32_t tsno, bool clear);
    void resetAllSeqStates();
    uint32_t getLastTsno(SequenceKey key);
    // The key's state: false when it has none.
    bool getState(SequenceKey key, uint32_t& lastTsno, bool& finished);
    // The key's TSNO t is handed out (not finished), before the message reaches setCurrentMsg.
    void markHandedOut(SequenceKey key, uint32_t tsno);
    // True while some slot holds the key.
    bool isWorking(SequenceKey key);

  private:
    struct Slot {
        std::atomic<uint64_t> key{0};
        std::atomic<int32_t> tsno{0};
    };

    bool slotsReady = false;
    int slotCount = 0;
    std::unique_ptr<Slot[]> slots;
    std::mutex mutex;
    std::unordered_map<SequenceKey, uint64_t> states;
    RepostFunction m_repost;
};

}  // namespace HalvexBase
