#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace dataserver {

struct ServerOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 0;             // 0: the system picks one
    bool clientMode = true;        // the heartbeat mode the handshake answer gives each client
    bool sendHandshake = true;     // false: accept and stay silent (a stuck server, for tests)
    bool sendHeartbeats = true;    // the server's own heartbeats
    bool answerHeartbeats = true;  // answer client-mode heartbeats
    bool echo = false;             // send every message frame back with its addresses swapped
    std::chrono::milliseconds tickPeriod{2000};
    uint32_t heartbeatInterval = 10;  // seconds between the server's heartbeats to one client
    uint32_t idleTimeout = 60;        // seconds without a frame before a client is closed
    std::function<uint32_t()> clock;  // whole seconds; time() when empty
};

}  // namespace dataserver
