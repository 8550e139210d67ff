#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace HalvexBase {

// The connector's clocks and pauses. Tests shrink the periods and drive the seconds clock by hand.
struct ConnectorTiming {
    using Clock = std::function<uint32_t()>;

    Clock clock;  // whole seconds; the global timer's now when empty
    std::chrono::milliseconds heartbeatPeriod{2000};
    std::chrono::milliseconds pollInterval{200};  // waits for the server's handshake answer
    std::chrono::milliseconds waitRound{500};     // rounds of the connect and proxy waits
    std::chrono::milliseconds retryPause{1000};   // after a refused connect
    std::chrono::milliseconds proxyPause{5};      // before each proxy send and wait
    int syncTimeout = 10;                         // seconds of one attempt of the synchronous style

    // Client mode: close after this long without a frame; heartbeat after idleSend without one.
    uint32_t idleClose = 30;
    uint32_t idleSend = 15;
    uint32_t activeSend = 14;
    uint32_t nodeHeartbeatTicks = 5;
};

}  // namespace HalvexBase
