#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ServerParse.h"
#include "net/InnerMsg.h"

struct bufferevent;

namespace dataserver {

class DataServer;

// One connected client, owned by the server's loop thread.
struct ServerClient {
    DataServer* server = nullptr;
    uint64_t id = 0;
    HalvexBase::ExAddress address = 0;
    std::string peer;
    bufferevent* bev = nullptr;
    std::unique_ptr<ServerParse> parser;
    uint32_t lastReceived = 0;  // seconds
    uint32_t lastHeartbeatSent = 0;
};

}  // namespace dataserver
