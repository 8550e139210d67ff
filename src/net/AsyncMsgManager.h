#pragma once
// Pending asynchronous requests keyed by the request's PSNO.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/MutexLock.h"

namespace HalvexBase {

class CMSMessage;

// What a sender keeps with its request; callers may derive their own.
struct AsyncRequestContext {
    virtual ~AsyncRequestContext() = default;
    std::shared_ptr<CMSMessage> request;
};

// (response or empty, context, success, code, text)
using AsyncResponseCallback = std::function<void(
    std::shared_ptr<CMSMessage>, std::shared_ptr<AsyncRequestContext>, bool, int16_t, const std::string&)>;

struct AsyncRequestRecord {
    std::shared_ptr<AsyncRequestContext> context;
    AsyncResponseCallback callback;
    int timeout = 5;
    uint32_t registered = 0;
};

class AsyncMsgManager {
  public:
    static constexpr int16_t kResponseTimeout = -21;

    AsyncMsgManager() = default;
    virtual ~AsyncMsgManager();
    AsyncMsgManager(const AsyncMsgManager&) = delete;
    AsyncMsgManager& operator=(const AsyncMsgManager&) = delete;

    // registered: seconds of the registration on the time-out's clock. False when the PSNO already waits (the
    // first registration stays).
    bool AddAsyncRequest(uint32_t psno, std::shared_ptr<AsyncRequestContext> context,
                         AsyncResponseCallback callback, int timeoutSeconds, uint32_t registered);
    bool AddAsyncRequest(uint32_t psno, std::shared_ptr<AsyncRequestContext> context,
                         AsyncResponseCallback callback, int timeoutSeconds);
    void RemoveAsyncRequest(uint32_t psno);
    // The record of psno leaves the map; empty when none waits.
    std::unique_ptr<AsyncRequestRecord> takeRecord(uint32_t psno);
    // Every record with now - registered >= timeout leaves the map.
    void takeExpired(uint32_t now, std::vector<std::unique_ptr<AsyncRequestRecord>>& out);
    size_t size();

  private:
    MutexLock lock;
    std::map<uint32_t, std::unique_ptr<AsyncRequestRecord>> requests;
};

}  // namespace HalvexBase
