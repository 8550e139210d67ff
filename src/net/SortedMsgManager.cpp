/*
 * Releases sequence messages in TSNO order for each key. putAndTakeNext() buffers an arrival and
 * returns the message now due, takeNext() looks again without an arrival, and checkGapTimeouts()
 * skips TSNOs that stayed missing too long. Waiting messages sit in a Buffer per key, while
 * topAppStatus records which TSNO was handed out last. bufferMutex guards the map of buffers, the
 * key's inner lock a buffer's contents, and tableMutex the expected values and flags; bufferMutex
 * is released before an inner lock is taken.
 */
#include "net/SortedMsgManager.h"

#include <vector>

#include "net/GlobalTimer.h"
#include "net/NetLog.h"

namespace HalvexBase {

namespace {

// TSNOs wrap: a is not after b when the signed distance is not positive.
bool NotAfter(uint32_t a, uint32_t b) {
    // Unsigned subtraction wraps: for a = 0xFFFFFFFF and b = 1 the distance is -2, so a counts as
    // earlier. Equal TSNOs give 0 and count as not after.
    return static_cast<int32_t>(a - b) <= 0;
}

// Holds the lock until the end of the scope, so early returns and the continues in
// checkGapTimeouts() release it.
class WriteLocked {
  public:
    explicit WriteLocked(CSRWLock& lock) : m_lock(lock) { m_lock.Lock(false); }
    ~WriteLocked() { m_lock.Unlock(false); }

  private:
    CSRWLock& m_lock;
};

}  // namespace

// Without a clock the global timer's time is used. gapTimeout must be in the clock's unit, which
// the gap warning prints as seconds.
SortedMsgManager::SortedMsgManager(TopAppThreadStatusManager* status, Clock clock, uint32_t gapTimeout)
    : topAppStatus(status),
      m_clock(clock ? std::move(clock) : Clock([] { return GetGlobalTimerNow(); })),
      m_gapTimeout(gapTimeout) {
    buffers.max_load_factor(1.0f);
}

SortedMsgManager::~SortedMsgManager() = default;

// The shared pointer keeps a buffer alive for its user even after dropBuffered() or dropAll() has
// removed it from the map.
std::shared_ptr<SortedMsgManager::Buffer> SortedMsgManager::findBuffer(SequenceKey key, bool create) {
    std::lock_guard<std::mutex> lock(bufferMutex);
    auto it = buffers.find(key);
    if (it != buffers.end()) return it->second;
    if (!create) return nullptr;
    auto buffer = std::make_shared<Buffer>();
    buffers.emplace(key, buffer);
    return buffer;
}

// The caller must hold the key's lock. Only the TSNO after the last one is released, or 1 for an
// unknown key: with last 7 and entries 6, 7, 8 and 10, it erases 6 and 7, returns 8 if canRunMsg()
// agrees, and leaves 10.
SortedMsgManager::Released SortedMsgManager::takeLocked(SequenceKey key, Buffer& buffer) {
    uint32_t last = 0;
    bool finished = false;
    bool known = topAppStatus->getState(key, last, finished);
    if (known) {
        for (auto it = buffer.entries.begin(); it != buffer.entries.end();) {
            it = NotAfter(it->first, last) ? buffer.entries.erase(it) : std::next(it);
        }
    }
    uint32_t next = known ? last + 1 : 1;
    auto it = buffer.entries.find(next);
    // A message that may not run yet stays buffered for a later attempt.
    if (it == buffer.entries.end() || !topAppStatus->canRunMsg(key, next, false)) return {nullptr, false};
    auto message = std::move(it->second);
    buffer.entries.erase(it);
    // The wait for the following TSNO is timed from here.
    buffer.waitingSince = m_clock();
    // Still under the key's lock: a copy arriving before setCurrentMsg must find the TSNO taken.
    topAppStatus->markHandedOut(key, next);
    return {std::move(message), true};
}

SortedMsgManager::Released SortedMsgManager::putAndTakeNext(const std::shared_ptr<CMSMessage>& message) {
    if (!message) return {nullptr, false};
    SequenceKey key = SequenceKeyOf(*message);
    uint32_t tsno = message->getTSNO();
    auto buffer = findBuffer(key, true);
    WriteLocked lock(innerLocks.getLock(key));
    uint32_t last = 0;
    bool finished = false;
    if (topAppStatus->getState(key, last, finished) && NotAfter(tsno, last)) {
        // Already handed to the application: a late duplicate would block the key for good.
        HXNET_LOG_DEBUG("drop the sequence message(TSNO:%u) of %s: the last TSNO handed out is %u", tsno,
                        SequenceKeyText(key).c_str(), last);
        return {nullptr, false};
    }
    // An empty buffer was waiting for nothing, so its gap time starts with this arrival and not at
    // an older stamp.
    if (buffer->entries.empty()) buffer->waitingSince = m_clock();
    // emplace keeps the copy already buffered; the call still goes on, since that copy may be due
    // now.
    if (!buffer->entries.emplace(tsno, message).second) {
        HXNET_LOG_DEBUG("drop the duplicate sequence message(TSNO:%u) of %s", tsno,
                        SequenceKeyText(key).c_str());
    }
    return takeLocked(key, *buffer);
}

SortedMsgManager::Released SortedMsgManager::takeNext(SequenceKey key) {
    auto buffer = findBuffer(key, false);
    if (!buffer) return {nullptr, false};
    WriteLocked lock(innerLocks.getLock(key));
    return takeLocked(key, *buffer);
}

std::shared_ptr<CMSMessage> SortedMsgManager::takeByTsno(uint32_t resId, uint64_t address, uint32_t tsno) {
    SequenceKey key = MakeSequenceKey(resId, address);
    auto buffer = findBuffer(key, false);
    if (!buffer) return nullptr;
    WriteLocked lock(innerLocks.getLock(key));
    // The lookup is for the TSNO after the one passed: 4 takes out entry 5. The state in
    // topAppStatus is not consulted or changed.
    auto it = buffer->entries.find(tsno + 1);
    if (it == buffer->entries.end()) return nullptr;
    auto message = std::move(it->second);
    buffer->entries.erase(it);
    return message;
}

void SortedMsgManager::setExpected(uint32_t resId, uint64_t address, int value) {
    SequenceKey key = MakeSequenceKey(resId, address);
    std::lock_guard<std::mutex> lock(tableMutex);
    expected[key] = value;
    expectFlag[key] = false;
}

// With lock false the caller must already hold tableMutex; locking it again in the same thread
// would be an error, as std::mutex is not recursive.
void SortedMsgManager::setExpectFlag(bool lock, uint32_t resId, uint64_t address, bool value) {
    SequenceKey key = MakeSequenceKey(resId, address);
    if (lock) {
        std::lock_guard<std::mutex> guard(tableMutex);
        expectFlag[key] = value;
    } else {
        expectFlag[key] = value;
    }
}

// A key without an entry reads as {0, true}, whereas setExpected() leaves its flag false.
std::pair<int, bool> SortedMsgManager::getExpected(SequenceKey key) {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = expected.find(key);
    if (it == expected.end()) return {0, true};
    auto flag = expectFlag.find(key);
    return {it->second, flag == expectFlag.end() ? true : flag->second};
}

// Clears what is buffered and expected for the key, but unlike dropAll() leaves its state in
// topAppStatus alone.
void SortedMsgManager::dropBuffered(uint32_t resId, uint64_t address) {
    SequenceKey key = MakeSequenceKey(resId, address);
    HXNET_LOG_DEBUG("【时序消息缓存】开始清除虚拟链接上可能残留的消息，源信息：%s",
                    SequenceKeyText(key).c_str());
    std::shared_ptr<Buffer> buffer;
    {
        std::lock_guard<std::mutex> lock(bufferMutex);
        auto it = buffers.find(key);
        if (it != buffers.end()) {
            buffer = std::move(it->second);
            buffers.erase(it);
        }
    }
    if (buffer) {
        // A thread still holding the buffer sees it empty.
        WriteLocked lock(innerLocks.getLock(key));
        buffer->entries.clear();
    }
    std::lock_guard<std::mutex> lock(tableMutex);
    expected.erase(key);
    expectFlag.erase(key);
}

void SortedMsgManager::dropAll() {
    std::unordered_map<SequenceKey, std::shared_ptr<Buffer>> old;
    {
        std::lock_guard<std::mutex> lock(bufferMutex);
        // The map is emptied in one step, so bufferMutex is not held while the loop below waits
        // for each key's lock.
        old.swap(buffers);
    }
    for (auto& [key, buffer] : old) {
        WriteLocked lock(innerLocks.getLock(key));
        buffer->entries.clear();
    }
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        expected.clear();
        expectFlag.clear();
    }
    topAppStatus->resetAllSeqStates();
}

int SortedMsgManager::checkGapTimeouts(bool trace) {
    std::vector<std::pair<SequenceKey, std::shared_ptr<Buffer>>> all;
    {
        std::lock_guard<std::mutex> lock(bufferMutex);
        // Works on a copy, so other threads can add or drop buffers during the pass; the shared
        // pointers keep the copied buffers alive.
        all.assign(buffers.begin(), buffers.end());
    }
    int released = 0;
    uint32_t now = m_clock();
    for (auto& [key, buffer] : all) {
        Released next{nullptr, false};
        uint32_t tsno = 0;
        {
            WriteLocked lock(innerLocks.getLock(key));
            if (buffer->entries.empty() || now - buffer->waitingSince < m_gapTimeout) continue;
            uint32_t last = 0;
            bool finished = false;
            bool known = topAppStatus->getState(key, last, finished);
            // A message still on an application thread is no gap: the key is just busy.
            if ((known && !finished) || topAppStatus->isWorking(key)) continue;
            uint32_t best = 0;
            bool have = false;
            for (auto& [n, message] : buffer->entries) {
                if (known && NotAfter(n, last)) continue;
                // The smallest unsigned distance from last wins, also across the wrap: with last
                // 0xFFFFFFFE, entries 1 and 5 lie 3 and 7 away, so 1 is chosen.
                if (!have || n - last < best - last) best = n;
                have = true;
            }
            if (!have) continue;
            HXNET_LOG_WARN("sequence messages of %s waited %u s for TSNO %u; skipping to TSNO %u",
                           SequenceKeyText(key).c_str(), now - buffer->waitingSince, known ? last + 1 : 1u,
                           best);
            // Moving the state to just before best makes best the TSNO that takeLocked() looks
            // for. With last 7 and only 10 buffered, the state becomes 9, and 8 and 9 are given
            // up: should they still arrive, putAndTakeNext() drops them.
            topAppStatus->resetSeqState(key, best - 1, false);
            next = takeLocked(key, *buffer);
            tsno = best;
        }
        if (next.second) {
            // Runs after the key's lock is released; takeLocked() has already marked the TSNO as
            // handed out, so a copy arriving in between is refused.
            topAppStatus->setCurrentMsg(std::move(next.first), key, tsno, trace);
            ++released;
        }
    }
    return released;
}

// The count may be out of date once the lock is released.
size_t SortedMsgManager::bufferedCount(SequenceKey key) {
    auto buffer = findBuffer(key, false);
    if (!buffer) return 0;
    WriteLocked lock(innerLocks.getLock(key));
    return buffer->entries.size();
}

}  // namespace HalvexBase
