/*
 * Checks a client that sends text as UDP datagrams to a loopback port and switches itself on or
 * off by whether something is bound there. A helper socket plays the receiving side. Two tests run
 * the check by hand, one with the socket open and one after it has closed; the third gives the
 * counting routine a handwritten table in the layout of /proc/net/udp.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "NetTestUtil.h"
#include "net/NetCatClient.h"

using HalvexBase::NetCatClient;

namespace {

// A UDP socket bound to a free loopback port.
struct UdpListener {
    UdpListener() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        // The zeroed address asked bind for port 0, so the kernel picked a free one; it is known
        // only after this call.
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        // Bounds recv to two seconds: a datagram that never comes gives an empty string and a
        // failed comparison, not a hang.
        timeval tv{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    }
    ~UdpListener() { close(fd); }
    std::string receive() {
        char buf[2048];
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
    int fd;
    uint16_t port;
};

}  // namespace

TEST(NetCatClientTest, FindsTheListenerWithoutNetstat) {
    UdpListener listener;
    NetCatClient relay(listener.port, /*scheduleChecks=*/false);
    EXPECT_FALSE(relay.IsEnabled());
    relay.SendText("lost");  // off: nothing is sent
    relay.CheckListenerNow();
    ASSERT_TRUE(relay.IsEnabled());
    relay.SendText("dump one");
    // Had "lost" been sent, it would be first in the queue and be read here instead.
    EXPECT_EQ(listener.receive(), "dump one");
}

TEST(NetCatClientTest, NoListenerSwitchesOff) {
    uint16_t port;
    {
        // Closed at the end of this scope, so only the port number is left for the check.
        UdpListener gone;
        port = gone.port;
    }
    NetCatClient relay(port, false);
    relay.SetEnabled(true);
    EXPECT_TRUE(relay.IsEnabled());
    relay.CheckListenerNow();
    EXPECT_FALSE(relay.IsEnabled());
}

TEST(NetCatClientTest, CountsBoundPortsOfAProcTable) {
    nettest::TempDir dir;
    std::string table = dir.slash() + "udp";
    {
        std::ofstream out(table);
        // Ports are hexadecimal: 20FD is 8445 and 0044 is 68. Rows 1 and 3 (IPv6 width) have 8445
        // as the local port, row 2 only as the remote one.
        out << "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
               "inode\n"
            << "   1: 0100007F:20FD 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 "
               "1\n"
            << "   2: 00000000:0044 0100007F:20FD 07 00000000:00000000 00:00000000 00000000     0        0 "
               "2\n"
            << "   3: 00000000000000000000000000000000:20FD 00000000000000000000000000000000:0000 07 0 0 0 0 "
               "0 3\n";
    }
    EXPECT_EQ(NetCatClient::CountUdpListeners(table.c_str(), 8445), 2);  // the remote 8445 does not count
    EXPECT_EQ(NetCatClient::CountUdpListeners(table.c_str(), 68), 1);
    // -1 tells a table that cannot be opened from one without a match, which would be 0.
    EXPECT_EQ(NetCatClient::CountUdpListeners((dir.slash() + "missing").c_str(), 8445), -1);
}
