#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "net/AppMessageHandler.h"

namespace HalvexBase {

class AsyncMsgManager;
class GlobalTimer;
class IHalvexBaseClient;

// The end of the receive path: drops sequence messages of closed virtual connections, matches
// answers to pending asynchronous requests and hands the rest to the client as messages or pushes.
class ClientAppMessageHandler : public AppMessageHandler {
  public:
    using Clock = std::function<uint32_t()>;

    // registry: the process-wide one when null; clock: seconds (MonotonicSeconds when empty).
    ClientAppMessageHandler(IHalvexBaseClient* client, AsyncMsgManager* registry = nullptr, Clock clock = {});
    // Cancels its timer task.
    ~ClientAppMessageHandler() override;

    void handleMessage(const std::shared_ptr<CMSMessage>& message) override;
    // True when the message was an asynchronous answer; it is consumed then.
    bool onAsyncResponse(const std::shared_ptr<CMSMessage>& message);
    // Global-timer task: fails the requests that waited past their time-out.
    static void checkMsgTimeout(void* handler);
    void expireRequests();

    // Registers checkMsgTimeout on the timer, every 2 seconds.
    void startTimer(GlobalTimer& timer);
    void stopTimer();
    AsyncMsgManager& registry() { return *m_registry; }
    uint32_t now() const;

  private:
    IHalvexBaseClient* client;
    uint32_t timerTaskId = 0;
    GlobalTimer* m_timer = nullptr;
    AsyncMsgManager* m_registry;
    Clock m_clock;
};

}  // namespace HalvexBase
