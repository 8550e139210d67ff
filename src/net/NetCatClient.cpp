/*
 * Sends text as UDP datagrams to a loopback port while its enabled flag is set. Timer tasks count
 * the sockets bound to that port in the kernel's tables and update the flag, which SendText()
 * tests before sending. GetNetCatClient() builds the shared instance on first use, with the
 * default port and the checks scheduled.
 */
#include "net/NetCatClient.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/GlobalTimer.h"

namespace HalvexBase {

NetCatClient::NetCatClient(uint16_t port, bool scheduleChecks) : m_port(port) {
    m_socket = socket(AF_INET, SOCK_DGRAM, 0);
    m_socketUsable = m_socket >= 0;
    m_dest.sin_family = AF_INET;
    m_dest.sin_port = htons(port);
    m_dest.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (scheduleChecks) {
        m_checkTask = AddGlobalTimerTask(60, &NetCatClient::CheckListener, this, false);
        m_firstCheckTask = AddGlobalTimerTask(2, &NetCatClient::CheckListener, this, true);
    }
}

NetCatClient::~NetCatClient() {
    // The tasks hold this object's address as their argument, so they are cancelled before it goes
    // away.
    if (m_checkTask) CancelGlobalTimerTask(m_checkTask);
    if (m_firstCheckTask) CancelGlobalTimerTask(m_firstCheckTask);
    if (m_socketUsable) close(m_socket);
}

// Does not wait for buffer space: MSG_DONTWAIT makes the send fail instead, and the result is
// ignored, so a dump may be lost.
void NetCatClient::SendText(const std::string& text) {
    if (!m_enabled || !m_socketUsable) return;
    (void)sendto(m_socket, text.data(), text.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&m_dest),
                 sizeof(m_dest));
}

void NetCatClient::CheckListener(void* arg) {
    static_cast<NetCatClient*>(arg)->CheckListenerNow();
}

void NetCatClient::CheckListenerNow() {
    int v4 = CountUdpListeners("/proc/net/udp", m_port);
    int v6 = CountUdpListeners("/proc/net/udp6", m_port);
    if (v4 < 0 && v6 < 0) return;
    // When just one table is unreadable, its -1 counts as no listener and the other table decides.
    m_enabled = (v4 > 0) || (v6 > 0);
}

int NetCatClient::CountUdpListeners(const char* procTable, uint16_t port) {
    FILE* f = fopen(procTable, "r");
    if (!f) return -1;
    char line[512];
    int count = 0;
    bool header = true;
    while (fgets(line, sizeof(line), f)) {
        if (header) {
            header = false;
            continue;
        }
        char local[128];
        if (sscanf(line, "%*s %127s", local) != 1) continue;
        const char* colon = strrchr(local, ':');
        if (!colon) continue;
        // The second field holds the local address and port in hex: 0100007F:20FD gives 0x20FD,
        // which is 8445.
        if (strtoul(colon + 1, nullptr, 16) == port) ++count;
    }
    fclose(f);
    return count;
}

NetCatClient& GetNetCatClient() {
    static NetCatClient client;
    return client;
}

}  // namespace HalvexBase
