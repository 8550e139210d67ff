#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LoginThrottle.h"
#include "QueryGroupMirror.h"
#include "UploadMirror.h"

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
    bool loggedIn = false;     // a login on this link succeeded
    uint32_t lastRequest = 0;  // seconds: its accept or its last request on a virtual connection
    uint32_t requestsBeforeLogin = 0;
    LoginThrottle::Link loginFailures;
    bool loginWaiting = false;  // an attempt of this link waits for its turn
    // Set while its input is parsed: the link is closed, for this reason, once the parser let go.
    const char* closing = nullptr;
    // Its place among the links the server may close to make room: those without a login by their last
    // frame, the logged-in ones by their last request (quietest first).
    std::list<ServerClient*>::iterator quietPlace;
    bool readPaused = false;  // too much output waits for it: its requests wait too
    uint32_t outputFullSince = 0;
    uint32_t lastDrained = 0;  // seconds: when the kernel last took some of its output

    // Virtual connections of this client; the tunnel exists while there is one.
    struct VConn {
        std::string resName;
        uint32_t resId = 0;  // the client's id of the resource
        uint8_t rwMode = 0;
        uint64_t uid = 0;
    };
    std::map<uint64_t, VConn> vconns;       // by VConnID
    std::map<uint32_t, uint32_t> lastTsno;  // by resource id: the last TSNO of its one series
    uint32_t lastTunnelHeartbeatSent = 0;
    uint32_t lastTunnelReceived = 0;
    // Query groups by (VConnID, channel); they go with their virtual connections.
    std::map<std::pair<uint64_t, int32_t>, std::unique_ptr<QueryGroupMirror>> groups;
    // Upload engines by (VConnID, channel); they go with their virtual connections.
    std::map<std::pair<uint64_t, int32_t>, UploadMirror> uploads;
    // Sessions its logins registered in the market store; they end with the link.
    std::vector<std::string> sessions;
    // The user logged in over this link (0: none) and what its queries may read: its own user
    // tables and sessions. Queries and uploads wait for a login.
    int32_t userId = 0;
    std::string loginName;  // of its last successful login
    QueryExecutor::Viewer viewer;

    void dropVConns() {
        vconns.clear();
        lastTsno.clear();
        groups.clear();
        uploads.clear();
    }
};

}  // namespace dataserver
