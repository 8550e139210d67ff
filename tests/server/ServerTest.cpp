// The loopback data server's link layer, seen from a raw socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "DataServer.h"
#include "ServerTestUtil.h"
#include "net/ClientHandshakeMsg.h"
#include "net/ClientHeartbeatMsg.h"
#include "net/HeartbeatMsg.h"

using namespace std::chrono_literals;
using namespace HalvexBase;

namespace {

using rawlink::Be32;
using rawlink::Wire;
using servertest::Fast;
using servertest::FakeClock;
using servertest::WaitFor;

// A plain socket client that sees the server's raw bytes. Call handshake first: it takes exactly
// 26 bytes off the stream, so the next read starts at the frame after it.
class RawClient {
  public:
    // Returns once the kernel has made the connection, which may be before the server handles it.
    // A failure is only recorded, as gtest's ASSERT macros can't be used in a constructor.
    explicit RawClient(uint16_t port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port);
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)), 0);
    }
    ~RawClient() { close(fd); }
    void send(const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the test process. A partial send fails the assertion too.
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Exactly n bytes, or what came before the peer closed or the time ran out.
    std::string read(size_t n, std::chrono::milliseconds limit = 3000ms) {
        std::string out;
        auto end = std::chrono::steady_clock::now() + limit;
        while (out.size() < n && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char buf[256];
            // Asks for no more than is still missing, so bytes of a following frame stay in the
            // socket for the next read.
            ssize_t got = recv(fd, buf, std::min(sizeof(buf), n - out.size()), 0);
            // Zero is an orderly close and a negative result an error such as a reset; both count
            // as closed.
            if (got <= 0) {
                closed = true;
                break;
            }
            out.append(buf, size_t(got));
        }
        return out;
    }
    bool waitClosed(std::chrono::milliseconds limit = 3000ms) {
        // Asks for 1 MiB, far more than these tests expect, so the read goes on past stray frames
        // until the peer closes or time runs out.
        read(1 << 20, limit);
        return closed;
    }
    // The 26-byte handshake answer: address and client-mode flag.
    void handshake(uint64_t& address, bool& clientMode) {
        std::string h = read(26);
        ASSERT_EQ(h.size(), 26u);
        EXPECT_EQ(uint8_t(h[0]), 0xB0);
        EXPECT_EQ(uint8_t(h[1]) >> 6, 0);  // NoAddr
        EXPECT_EQ(h[2], 0x01);
        EXPECT_EQ(Be32(h, 3), 26u);
        EXPECT_EQ(h[13], 0);  // HBHeader version 0
        address = (uint64_t(Be32(h, 16)) << 32) | Be32(h, 20);
        clientMode = h[24] != 0;
        EXPECT_EQ(uint8_t(h[25]), 0xE0);
    }
    int fd;
    bool closed = false;
};

// Declare it after the FakeClock it uses: the options hold a reference to the clock, and reverse
// destruction then takes the server down first.
struct Running {
    explicit Running(dataserver::ServerOptions options) : server(options) {
        std::string error;
        EXPECT_TRUE(server.start(error)) << error;
    }
    dataserver::DataServer server;
};

}  // namespace

TEST(ServerTest, SpeaksFirstWithADistinctNonZeroAddressPerClient) {
    for (bool clientMode : {true, false}) {
        FakeClock clock;
        auto options = Fast(clock);
        options.clientMode = clientMode;
        Running r(options);
        std::set<uint64_t> addresses;
        // Keeps all five connections open for the final count. Pointers matter here, since copying
        // a RawClient would close one descriptor twice.
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 5; ++i) {
            clients.push_back(std::make_unique<RawClient>(r.server.port()));
            uint64_t address = 0;
            // Starts as the opposite, so a handshake that leaves it unset fails the comparison.
            bool mode = !clientMode;
            clients.back()->handshake(address, mode);
            EXPECT_NE(address & 0x1FFFF, 0u);
            EXPECT_EQ(mode, clientMode);
            addresses.insert(address);
        }
        EXPECT_EQ(addresses.size(), 5u);
        EXPECT_TRUE(WaitFor([&] { return r.server.clientCount() == 5; }));
    }
}

TEST(ServerTest, AnswersClientHeartbeatsAndAcceptsNodeHeartbeats) {
    FakeClock clock;
    Running r(Fast(clock));
    RawClient c(r.server.port());
    uint64_t address = 0;
    bool mode = false;
    c.handshake(address, mode);

    ClientHeartbeatMsg heartbeat;
    heartbeat.setSrcAddr(address);
    // Clears the low 17 bits: 0x30005 would become 0x20000.
    heartbeat.setDestAddr(address & ~0x1FFFFull);
    c.send(Wire(heartbeat));
    std::string reply = c.read(25);
    ASSERT_EQ(reply.size(), 25u);
    EXPECT_EQ(uint8_t(reply[1]) >> 6, 1);  // Int32Addr
    EXPECT_EQ(reply[2], 0x01);
    EXPECT_EQ(Be32(reply, 13), uint32_t(address & ~0x1FFFFull));  // swapped
    EXPECT_EQ(Be32(reply, 17), uint32_t(address));

    HeartbeatMsg node;
    node.setSrcAddr(address);
    c.send(Wire(node));
    // The counter shows that the frame was handled, so the silence checked next isn't just a late
    // server. A close would also give an empty read, hence the separate check of closed.
    EXPECT_TRUE(WaitFor([&] { return r.server.stats().nodeHeartbeats.load() == 1; }));
    EXPECT_EQ(c.read(1, 50ms), "");  // no answer
    EXPECT_FALSE(c.closed);
}

TEST(ServerTest, SendsItsOwnHeartbeatsAndClosesIdleClients) {
    FakeClock clock;
    auto options = Fast(clock);
    options.heartbeatInterval = 10;
    options.idleTimeout = 60;
    Running r(options);
    RawClient c(r.server.port());
    uint64_t address = 0;
    bool mode = false;
    c.handshake(address, mode);
    // The fake clock stands still at 5000, so no heartbeat falls due during these 50 real
    // milliseconds.
    EXPECT_EQ(c.read(1, 50ms), "");
    clock.now += 10;
    std::string beat = c.read(25);
    ASSERT_EQ(beat.size(), 25u);
    EXPECT_EQ(beat[2], 0x01);
    EXPECT_EQ(Be32(beat, 17), uint32_t(address));
    // The clock goes from 5010 to 5061, and the client has sent nothing since it connected at
    // 5000.
    clock.now += 51;  // 61 s since the client's last frame
    EXPECT_TRUE(c.waitClosed());
    EXPECT_EQ(r.server.stats().closedIdle.load(), 1u);
}

TEST(ServerTest, ClosesAClientOnAFramingError) {
    // The second case gives its length of 10 because the literal holds zero bytes. Its size field
    // reads 0x7FFFFFFF, and the close must come without the rest of such a frame. The third is a
    // whole frame with only its last byte changed.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bad start byte", std::string(12, '\x11')},
        {"too large", std::string("\xB0\x50\x01\x7F\xFF\xFF\xFF\x00\x00\x00", 10)},
        {"bad end byte",
         [] {
             ClientHeartbeatMsg m;
             std::string w = Wire(m);
             w.back() = '\xE1';
             return w;
         }()},
    };
    for (auto& k : cases) {
        // A new server per case keeps closedFraming at exactly 1.
        FakeClock clock;
        Running r(Fast(clock));
        RawClient c(r.server.port());
        uint64_t address = 0;
        bool mode = false;
        c.handshake(address, mode);
        c.send(k.bytes);
        EXPECT_TRUE(c.waitClosed()) << k.name;
        EXPECT_EQ(r.server.stats().closedFraming.load(), 1u) << k.name;
        EXPECT_TRUE(WaitFor([&] { return r.server.clientCount() == 0; }));
    }
}

TEST(ServerTest, BusyPortIsReportedAndStopIsIdempotent) {
    FakeClock clock;
    Running first(Fast(clock));
    auto options = Fast(clock);
    options.port = first.server.port();
    dataserver::DataServer second(options);
    std::string error;
    // SO_REUSEADDR alone does not allow two listeners on one port.
    EXPECT_FALSE(second.start(error));
    EXPECT_NE(error.find("can't listen"), std::string::npos);
    first.server.stop();
    first.server.stop();
}
