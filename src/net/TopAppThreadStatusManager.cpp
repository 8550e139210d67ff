/*
 * Decides when the next message of a sequence key may run, so that messages of one key run one at
 * a time and in TSNO order. setCurrentMsg records the TSNO as handed out, takes a slot and reposts
 * the message; finishMsg marks it finished and frees the slot; canRunMsg then admits the next
 * number. The states map remembers the last TSNO per key, while the slots show which keys are
 * being worked on. One mutex guards both.
 */
#include "net/TopAppThreadStatusManager.h"

#include "net/NetCatClient.h"
#include "net/NetLog.h"
#include "net/StringUtil.h"

namespace HalvexBase {

namespace {

constexpr uint64_t kFinished = 1;

// A state holds the TSNO in the upper 32 bits and the finished mark in the low 16: TSNO 7 is
// 0x0000000700000000 when handed out and 0x0000000700000001 when finished.
uint32_t TsnoOf(uint64_t state) {
    return static_cast<uint32_t>(state >> 32);
}
bool FinishedOf(uint64_t state) {
    return (state & 0xFFFF) == kFinished;
}

}  // namespace

TopAppThreadStatusManager::TopAppThreadStatusManager() {
    states.max_load_factor(1.0f);
}

TopAppThreadStatusManager::~TopAppThreadStatusManager() = default;

void TopAppThreadStatusManager::setSlotCount(int n) {
    std::lock_guard<std::mutex> lock(mutex);
    // Until a positive count has been set there are no slots, and setCurrentMsg returns false
    // although it records the state and reposts.
    if (slotsReady || n <= 0) return;
    slotCount = n;
    slots = std::make_unique<Slot[]>(static_cast<size_t>(n));
    slotsReady = true;
}

bool TopAppThreadStatusManager::setCurrentMsg(std::shared_ptr<CMSMessage> message, SequenceKey key,
                                              uint32_t tsno, bool trace) {
    bool gotSlot = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        states[key] = static_cast<uint64_t>(tsno) << 32;
        for (int i = 0; i < slotCount; ++i) {
            // Key 0 marks a free slot, so a real sequence key must not be 0.
            if (slots[i].key.load() == 0) {
                slots[i].key.exchange(key);
                slots[i].tsno.exchange(static_cast<int32_t>(tsno));
                gotSlot = true;
                break;
            }
        }
    }
    // These fields are read before the repost, because m_repost takes the pointer by reference and
    // may change it.
    uint32_t psno = message ? message->getPSNO() : 0;
    uint32_t type = message ? message->getMsgType() : 0;
    std::string src = message ? message->getSrcAddrText() : std::string();
    // The repost runs after the mutex is released; under it, a callback that called finishMsg or
    // canRunMsg would deadlock.
    int ret = m_repost ? m_repost(message) : -1;
    NetCatClient& relay = GetNetCatClient();
    if (trace && relay.IsEnabled()) {
        relay.SendText(FormatString("SID:%s,setCurrentMsg,MT:P%02x, PSNO:%d, TSNO:%d,OK:%s,ret:%d, SAddr:%s ",
                                    SequenceKeyText(key).c_str(), type, static_cast<int>(psno),
                                    static_cast<int>(tsno), gotSlot ? "True" : "false", ret, src.c_str()));
    }
    return gotSlot;
}

bool TopAppThreadStatusManager::finishMsg(SequenceKey key) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = states.find(key);
    // Clearing the low 16 bits and setting the mark keeps the TSNO, which canRunMsg compares with
    // the next one.
    if (it != states.end()) it->second = (it->second & ~0xFFFFull) | kFinished;
    for (int i = 0; i < slotCount; ++i) {
        if (slots[i].key.load() == key) {
            slots[i].key.exchange(0);
            slots[i].tsno.exchange(0);
            return true;
        }
    }
    return false;
}

bool TopAppThreadStatusManager::canRunMsg(SequenceKey key, uint32_t n, bool trace) {
    NetCatClient& relay = GetNetCatClient();
    bool idle = false;
    bool working = false;
    bool known = false;
    uint32_t m = 0;
    bool answer = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = 0; i < slotCount; ++i) {
            uint64_t k = slots[i].key.load();
            if (k == 0) idle = true;
            if (k == key) working = true;
        }
        if (trace && relay.IsEnabled()) {
            relay.SendText(FormatString("%s,haveIdleThread:%s,isWorking:%s", SequenceKeyText(key).c_str(),
                                        idle ? "true" : "false", working ? "true" : "false"));
        }
        // While a slot holds the key the answer stays false, whatever the recorded state says.
        if (!working) {
            auto it = states.find(key);
            if (it != states.end()) {
                known = true;
                m = TsnoOf(it->second);
                // The difference is taken in unsigned arithmetic, so the series goes on over the
                // wrap: after 0xFFFFFFFF the next number is 0. With 5 finished, 6 may run, while 5
                // and 7 may not.
                answer = (n - m) == 1u && FinishedOf(it->second);
            } else {
                // A key without a state begins its series at 1, the value new counters in
                // TSnoGeneraterImpl start from.
                answer = n == 1;
            }
        }
    }
    if (trace && relay.IsEnabled()) {
        relay.SendText(FormatString("%s,last tsno:%d(%s),NextTsno:%d", SequenceKeyText(key).c_str(),
                                    static_cast<int>(known ? m : 0), answer ? "Finished" : "Waiting",
                                    static_cast<int>(n)));
    }
    return answer;
}

bool TopAppThreadStatusManager::resetSeqState(SequenceKey key, uint32_t tsno, bool clear) {
    std::lock_guard<std::mutex> lock(mutex);
    if (clear) {
        HXNET_LOG_DEBUG("【状态机】清除资源:%s上可能存在的时序消息状态", SequenceKeyText(key).c_str());
        states.erase(key);
    } else {
        HXNET_LOG_DEBUG("【状态机】复位资源:%s上的时序消息状态，设定当前的时序流水号为:%d",
                        SequenceKeyText(key).c_str(), static_cast<int>(tsno));
        // Recording the number as finished makes its successor the next to run: after a reset to
        // 5, canRunMsg admits 6.
        states[key] = (static_cast<uint64_t>(tsno) << 32) | kFinished;
    }
    return true;
}

void TopAppThreadStatusManager::resetAllSeqStates() {
    std::lock_guard<std::mutex> lock(mutex);
    HXNET_LOG_WARN("【状态机】复位所有资源上的时序消息状态，通常在物理链接断开的情况下发生");
    states.clear();
}

uint32_t TopAppThreadStatusManager::getLastTsno(SequenceKey key) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = states.find(key);
    return it == states.end() ? 0 : TsnoOf(it->second);
}

bool TopAppThreadStatusManager::getState(SequenceKey key, uint32_t& lastTsno, bool& finished) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = states.find(key);
    if (it == states.end()) return false;
    lastTsno = TsnoOf(it->second);
    finished = FinishedOf(it->second);
    return true;
}

void TopAppThreadStatusManager::markHandedOut(SequenceKey key, uint32_t tsno) {
    std::lock_guard<std::mutex> lock(mutex);
    states[key] = static_cast<uint64_t>(tsno) << 32;
}

bool TopAppThreadStatusManager::isWorking(SequenceKey key) {
    std::lock_guard<std::mutex> lock(mutex);
    for (int i = 0; i < slotCount; ++i) {
        if (slots[i].key.load() == key) return true;
    }
    return false;
}

}  // namespace HalvexBase
