/*
 * Keeps pending requests in a map under one lock, from registration until a response, a removal or
 * the time-out takes them out. A record leaves the map exactly once, so whoever receives it from
 * takeRecord or takeExpired is its sole owner. No callback is called here; that is left to the new
 * owner.
 */
#include "net/AsyncMsgManager.h"

#include <ctime>

#include "net/GlobalTimer.h"
#include <mutex>

namespace HalvexBase {

AsyncMsgManager::~AsyncMsgManager() {
    std::lock_guard<MutexLock> guard(lock);
    requests.clear();
}

bool AsyncMsgManager::AddAsyncRequest(uint32_t psno, std::shared_ptr<AsyncRequestContext> context,
                                      AsyncResponseCallback callback, int timeoutSeconds,
                                      uint32_t registered) {
    auto record = std::make_unique<AsyncRequestRecord>();
    record->context = std::move(context);
    record->callback = std::move(callback);
    record->registered = registered;
    record->timeout = timeoutSeconds;
    std::lock_guard<MutexLock> guard(lock);
    // emplace does not replace an entry: for a psno already waiting it returns false and the new
    // context and callback are dropped.
    return requests.emplace(psno, std::move(record)).second;
}

bool AsyncMsgManager::AddAsyncRequest(uint32_t psno, std::shared_ptr<AsyncRequestContext> context,
                                      AsyncResponseCallback callback, int timeoutSeconds) {
    // Stamps with MonotonicSeconds, so the now given to takeExpired must come from the same clock.
    return AddAsyncRequest(psno, std::move(context), std::move(callback), timeoutSeconds,
                           MonotonicSeconds());
}

void AsyncMsgManager::RemoveAsyncRequest(uint32_t psno) {
    // Declared before the guard and so destroyed after it: the context and callback are released
    // with the lock already free.
    std::unique_ptr<AsyncRequestRecord> record;
    std::lock_guard<MutexLock> guard(lock);
    auto it = requests.find(psno);
    if (it == requests.end()) return;
    record = std::move(it->second);
    requests.erase(it);
}

std::unique_ptr<AsyncRequestRecord> AsyncMsgManager::takeRecord(uint32_t psno) {
    std::lock_guard<MutexLock> guard(lock);
    auto it = requests.find(psno);
    if (it == requests.end()) return nullptr;
    auto record = std::move(it->second);
    requests.erase(it);
    return record;
}

void AsyncMsgManager::takeExpired(uint32_t now, std::vector<std::unique_ptr<AsyncRequestRecord>>& out) {
    std::lock_guard<MutexLock> guard(lock);
    for (auto it = requests.begin(); it != requests.end();) {
        const auto& r = *it->second;
        // Signed 64-bit arithmetic keeps a registration later than now negative instead of
        // wrapping to a huge age. Registered at 100 with a time-out of 5, a record expires from
        // 105 on.
        if (static_cast<int64_t>(now) - static_cast<int64_t>(r.registered) >= r.timeout) {
            out.push_back(std::move(it->second));
            it = requests.erase(it);
        } else {
            ++it;
        }
    }
}

size_t AsyncMsgManager::size() {
    std::lock_guard<MutexLock> guard(lock);
    return requests.size();
}

}  // namespace HalvexBase
