#pragma once
// Sends traffic dumps as UDP datagrams to a local debug listener while one listens.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace HalvexBase {

class NetCatClient {
  public:
    static constexpr uint16_t kDefaultPort = 8445;

    // scheduleChecks: look for the listener once after 2 s and every 60 s on the global timer.
    explicit NetCatClient(uint16_t port = kDefaultPort, bool scheduleChecks = true);
    ~NetCatClient();
    NetCatClient(const NetCatClient&) = delete;
    NetCatClient& operator=(const NetCatClient&) = delete;

    void SendText(const std::string& text);
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    // Timer callback; arg is the client to check.
    static void CheckListener(void* arg);
    // Switches the relay on when a UDP socket is bound to the port; unchanged when that cannot be told.
    void CheckListenerNow();
    // UDP sockets bound locally to the port in a /proc/net/udp style table; -1 when unreadable.
    static int CountUdpListeners(const char* procTable, uint16_t port);

  private:
    uint16_t m_port;
    uint32_t m_checkTask = 0;
    uint32_t m_firstCheckTask = 0;
    bool m_socketUsable = false;
    int m_socket = -1;
    std::atomic<bool> m_enabled{false};
    sockaddr_in m_dest{};
};

NetCatClient& GetNetCatClient();

}  // namespace HalvexBase
