#pragma once
// The loopback data server: listens on 127.0.0.1, answers the link handshake and the heartbeats.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ServerClient.h"
#include "ServerOptions.h"

struct event;
struct event_base;
struct evconnlistener;
struct sockaddr;

namespace dataserver {

class DataServer {
  public:
    // First address a client gets; its low 17 bits (the A field) count the clients.
    static constexpr HalvexBase::ExAddress kAddressBase = 0x10080000;

    struct Stats {
        std::atomic<uint64_t> accepted{0};
        std::atomic<uint64_t> closedByPeer{0};
        std::atomic<uint64_t> closedFraming{0};
        std::atomic<uint64_t> closedIdle{0};
        std::atomic<uint64_t> clientHeartbeats{0};
        std::atomic<uint64_t> nodeHeartbeats{0};
        std::atomic<uint64_t> heartbeatsSent{0};
        std::atomic<uint64_t> messages{0};
    };

    explicit DataServer(ServerOptions options = {});
    ~DataServer();
    DataServer(const DataServer&) = delete;
    DataServer& operator=(const DataServer&) = delete;

    // Binds, listens and starts the loop thread.
    bool start(std::string& error);
    void stop();
    uint16_t port() const { return m_port; }
    std::string endpoint() const { return m_options.host + ":" + std::to_string(m_port); }
    size_t clientCount() const { return m_clientCount.load(); }
    const Stats& stats() const { return m_stats; }

  private:
    static void acceptcb(evconnlistener* listener, int fd, sockaddr* address, int length, void* arg);
    static void readcb(bufferevent* bev, void* arg);
    static void eventcb(bufferevent* bev, short events, void* arg);
    static void tickcb(int fd, short events, void* arg);

    uint32_t now() const;
    HalvexBase::ExAddress nextAddress();
    void onFrame(ServerClient& client, ServerParse::FrameKind kind, uint8_t* frame, uint32_t length);
    void sendHandshake(ServerClient& client);
    void sendHeartbeat(ServerClient& client);
    void closeClient(uint64_t id, const char* why);

    ServerOptions m_options;
    event_base* m_base = nullptr;
    evconnlistener* m_listener = nullptr;
    event* m_tick = nullptr;
    std::thread m_thread;
    uint16_t m_port = 0;
    std::map<uint64_t, std::unique_ptr<ServerClient>> m_clients;  // loop thread only
    std::atomic<size_t> m_clientCount{0};
    uint64_t m_nextId = 1;
    uint32_t m_nextA = 0;
    Stats m_stats;
    std::mutex m_stopMutex;
};

}  // namespace dataserver
