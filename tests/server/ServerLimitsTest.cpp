// The data server's bounds: frame sizes before and after login, output queued for slow readers, the
// number of links and accept when descriptors run out.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DataServer.h"
#include "ServerTestUtil.h"
#include "login/LoginCodec.h"

using namespace std::chrono_literals;
using rawlink::Socket;
using servertest::FakeClock;
using servertest::Fast;
using servertest::WaitFor;

namespace {

// The first 10 bytes of a message frame that announces `total` bytes.
std::string FrameHead(uint32_t total) {
    std::string h = "\xB0\x50\x81";
    for (int shift = 24; shift >= 0; shift -= 8) h += char((total >> shift) & 0xFF);
    return h + std::string(3, '\0');
}

// A heartbeat answered by the server: the link still serves this client.
bool Served(Socket& s, uint64_t address) {
    HalvexBase::ClientHeartbeatMsg heartbeat;
    heartbeat.setSrcAddr(address);
    heartbeat.setDestAddr(address & ~0x1FFFFull);
    if (!s.send(rawlink::Wire(heartbeat))) return false;
    std::string f = s.frame();
    return f.size() == 25 && f[2] == 0x01;
}

}  // namespace

TEST(ServerLimitsTest, FramesAreCappedLowBeforeLoginAndAsConfiguredAfter) {
    FakeClock clock;
    auto options = Fast(clock);
    options.maxFrameBeforeLogin = 4096;
    options.maxFrame = 1 << 20;
    dataserver::DataServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    // Before login only the head of a larger frame has to arrive for the link to close.
    Socket early;
    ASSERT_TRUE(early.connect(server.port()));
    ASSERT_NE(early.handshake(), 0u);
    ASSERT_TRUE(early.send(FrameHead(4097)));
    EXPECT_TRUE(early.waitClosed());

    Socket s;
    ASSERT_TRUE(s.connect(server.port()));
    uint64_t address = 0;
    ASSERT_EQ(rawlink::Login(s, "demo", "demo", &address), 0);
    // After login a 100 KiB request is read and answered (the login service refuses its body).
    std::vector<uint8_t> big(100 * 1024, 'x');
    ASSERT_TRUE(s.send(rawlink::Request(address, "login.loginproxy", 0x5A01, big)));
    EXPECT_FALSE(s.answer().empty());
    EXPECT_FALSE(s.closed);
    ASSERT_TRUE(s.send(FrameHead((1 << 20) + 1)));
    EXPECT_TRUE(s.waitClosed());
    EXPECT_EQ(server.stats().closedFraming.load(), 2u);
}

TEST(ServerLimitsTest, ANonReadingClientIsHeldBackThenDroppedWhileAnotherIsServed) {
    FakeClock clock;
    auto options = Fast(clock);
    options.echo = true;  // every message frame comes back: a client that does not read piles it up
    options.maxFrameBeforeLogin = 1 << 20;
    options.maxOutput = 256 * 1024;
    options.slowReaderGrace = 10;
    dataserver::DataServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    Socket other;
    ASSERT_TRUE(other.connect(server.port()));
    uint64_t otherAddress = other.handshake();
    ASSERT_NE(otherAddress, 0u);

    Socket slow;
    ASSERT_TRUE(slow.connect(server.port(), 4096));
    uint64_t address = slow.handshake();
    ASSERT_NE(address, 0u);
    std::string frame = rawlink::Request(address, "echo", 7, std::vector<uint8_t>(64 * 1024, 'e'));
    // Far more than the socket buffers hold: once its answers pile up the server stops reading it (and
    // its sends stall).
    for (int i = 0; i < 2000 && server.stats().readsPaused.load() == 0; ++i)
        if (!slow.send(frame, 2000ms)) break;
    // Held back at least once: while the kernel takes some of its answers it may be let go and held again.
    EXPECT_TRUE(WaitFor([&] { return server.stats().readsPaused.load() >= 1; }));
    EXPECT_TRUE(Served(other, otherAddress));

    clock.now += 9;
    server.runInLoop([] {});
    EXPECT_EQ(server.stats().closedSlow.load(), 0u);
    clock.now += 1;
    EXPECT_TRUE(WaitFor([&] { return server.stats().closedSlow.load() == 1; }));
    EXPECT_TRUE(slow.waitClosed(5000ms));
    EXPECT_TRUE(Served(other, otherAddress));
}

TEST(ServerLimitsTest, AFullServerMakesRoomOnlyByClosingLinksThatHaveNotLoggedIn) {
    FakeClock clock;
    auto options = Fast(clock);
    options.maxClients = 2;
    dataserver::DataServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    ASSERT_EQ(server.clientLimit(), 2u);

    Socket idle, user;
    ASSERT_TRUE(idle.connect(server.port()));
    ASSERT_NE(idle.handshake(), 0u);
    uint64_t userAddress = 0;
    ASSERT_TRUE(user.connect(server.port()));
    ASSERT_EQ(rawlink::Login(user, "demo", "demo", &userAddress), 0);

    // The idle link is the one that goes; the logged-in one is kept.
    Socket next;
    ASSERT_TRUE(next.connect(server.port()));
    uint64_t nextAddress = next.handshake();
    ASSERT_NE(nextAddress, 0u);
    EXPECT_TRUE(idle.waitClosed());
    EXPECT_EQ(server.stats().closedEvicted.load(), 1u);
    ASSERT_EQ(rawlink::Login(next, "demo", "demo", &nextAddress), 0);

    // Every link logged in: a new one is refused.
    Socket refused;
    ASSERT_TRUE(refused.connect(server.port()));
    EXPECT_EQ(refused.handshake(), 0u);
    EXPECT_TRUE(refused.waitClosed());
    EXPECT_EQ(server.stats().refused.load(), 1u);
    EXPECT_TRUE(Served(user, userAddress));
    EXPECT_TRUE(Served(next, nextAddress));

    // Once the links have made no request for a while, the one quiet longest makes room: the server is
    // never full of logins nobody uses.
    ASSERT_TRUE(Served(user, userAddress));  // a heartbeat is no request
    ASSERT_TRUE(next.send(
        rawlink::Request(nextAddress, "login.loginproxy", 0x5A01, rawlink::LoginBody("demo", "demo"))));
    ASSERT_FALSE(next.answer().empty());
    clock.now += options.idleEviction;
    Socket late;
    ASSERT_TRUE(late.connect(server.port()));
    EXPECT_NE(late.handshake(), 0u);
    EXPECT_TRUE(user.waitClosed());
    EXPECT_EQ(server.stats().closedIdleLoggedIn.load(), 1u);
    EXPECT_TRUE(Served(next, nextAddress));
}

// A market server: nothing but the login is served before one.
dataserver::ServerOptions Market(FakeClock& clock) {
    auto o = Fast(clock);
    o.market = true;
    o.generateMarket = true;
    o.generatedStocks = 10;
    o.simPeriod = 0ms;
    return o;
}

TEST(ServerLimitsTest, ALinkWithoutALoginHoldsFewVirtualConnectionsAndMakesFewRequests) {
    FakeClock clock;
    auto options = Market(clock);
    dataserver::DataServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    Socket s;
    ASSERT_TRUE(s.connect(server.port()));
    uint64_t address = s.handshake();
    ASSERT_NE(address, 0u);
    // However many it asks for, it holds a few: each would be kept until the link ends.
    std::string burst;
    for (uint32_t id = 1; id <= 1000; ++id) burst += rawlink::VConnRequest(address, "q", id);
    ASSERT_TRUE(s.send(burst));
    ASSERT_TRUE(
        WaitFor([&] { return server.stats().vconnsRefused.load() == 1000 - options.maxVConnsBeforeLogin; }));
    EXPECT_EQ(server.vconnCount(), options.maxVConnsBeforeLogin);

    // Requests without a login are refused, and past a few the link is closed.
    std::string requests;
    for (int i = 0; i < 1000; ++i) requests += rawlink::Request(address, "q", 1, std::vector<uint8_t>(16, 0));
    s.send(requests);
    EXPECT_TRUE(s.waitClosed());
    EXPECT_EQ(server.stats().closedBeforeLogin.load(), 1u);
    EXPECT_EQ(server.stats().beforeLogin.load(), options.maxRequestsBeforeLogin);
    // The client may see the link end before the server's loop has let its connections go.
    EXPECT_TRUE(WaitFor([&] { return server.vconnCount() == 0; }));
}

// This process's resident set in KiB (0 when /proc can't say).
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

TEST(ServerLimitsTest, LinksThatNeverReadHoldLittleMemoryAndAreClosedWhileALoginIsServed) {
    FakeClock clock;
    auto options = Market(clock);
    dataserver::DataServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    // Links that send heartbeats and virtual-connection requests, 2 MB each, and never read what the
    // server answers; half of them logged in first.
    constexpr int kLinks = 20;
    std::vector<std::unique_ptr<Socket>> links;
    std::vector<uint64_t> addresses(kLinks, 0);
    for (int i = 0; i < kLinks; ++i) {
        links.push_back(std::make_unique<Socket>());
        ASSERT_TRUE(links.back()->connect(server.port(), 4096));
        if (i % 2)
            ASSERT_EQ(rawlink::Login(*links.back(), "demo", "demo", &addresses[i]), 0);
        else
            addresses[i] = links.back()->handshake();
        ASSERT_NE(addresses[i], 0u);
    }
    const long before = ResidentKb();
    std::vector<std::thread> senders;
    for (int i = 0; i < kLinks; ++i) {
        senders.emplace_back([&, i] {
            HalvexBase::ClientHeartbeatMsg heartbeat;
            heartbeat.setSrcAddr(addresses[i]);
            heartbeat.setDestAddr(addresses[i] & ~0x1FFFFull);
            std::string burst;
            for (uint32_t k = 1; burst.size() < 64 * 1024; ++k)
                burst += rawlink::Wire(heartbeat) + rawlink::VConnRequest(addresses[i], "q", k % 16 + 1);
            // Once the server stops reading the link, its sends stall and this ends.
            for (size_t sent = 0; sent < (2u << 20); sent += burst.size())
                if (!links[i]->send(burst, 1000ms)) break;
        });
    }
    for (auto& t : senders) t.join();
    // The server stops reading each of them once their answers pile up.
    EXPECT_TRUE(WaitFor([&] { return server.stats().readsPaused.load() >= kLinks; }, 30s))
        << server.stats().readsPaused.load() << " of " << kLinks << " held back";
    const long grownMb = (ResidentKb() - before) / 1024;
    // Their answers pile up some hundred KiB each at most, not the tens of MiB a chain for every answer held.
    // Under the address sanitizer freed blocks stay in its quarantine (256 MB), so resident memory says
    // nothing there; the bound on queued bytes is still checked by the pause above.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(grownMb, 64) << "the server's memory grew by " << grownMb << " MB";
#else
    (void)grownMb;
#endif

    // Meanwhile a login gets in, and the links that never read are closed once their grace ends.
    Socket user;
    ASSERT_TRUE(user.connect(server.port()));
    EXPECT_EQ(rawlink::Login(user, "demo", "demo"), 0);
    clock.now += options.slowReaderGrace;
    EXPECT_TRUE(WaitFor([&] { return server.stats().closedSlow.load() == kLinks; }))
        << server.stats().closedSlow.load() << " of " << kLinks << " closed";
    for (auto& link : links) EXPECT_TRUE(link->waitClosed(5000ms));
}

TEST(ServerLimitsTest, ALoginBeyondAUsersLinksClosesTheirQuietestLink) {
    FakeClock clock;
    auto options = Fast(clock);
    options.maxLinksPerUser = 2;
    dataserver::DataServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    ASSERT_TRUE(server.logins().addUser("other", "secret", 10002, error)) << error;

    Socket first, second, third, stranger;
    uint64_t a1 = 0, a2 = 0, a3 = 0, a4 = 0;
    ASSERT_TRUE(first.connect(server.port()));
    ASSERT_EQ(rawlink::Login(first, "demo", "demo", &a1), 0);
    ASSERT_TRUE(stranger.connect(server.port()));
    ASSERT_EQ(rawlink::Login(stranger, "other", "secret", &a4), 0);
    clock.now += 5;
    ASSERT_TRUE(second.connect(server.port()));
    ASSERT_EQ(rawlink::Login(second, "demo", "demo", &a2), 0);
    clock.now += 5;
    ASSERT_TRUE(third.connect(server.port()));
    ASSERT_EQ(rawlink::Login(third, "demo", "demo", &a3), 0);
    EXPECT_TRUE(first.waitClosed());
    EXPECT_EQ(server.stats().closedUserLimit.load(), 1u);
    EXPECT_TRUE(Served(second, a2));
    EXPECT_TRUE(Served(third, a3));
    EXPECT_TRUE(Served(stranger, a4));
}

TEST(ServerLimitsTest, ACommitMayNotInflateBeyondItsBound) {
    FakeClock clock;
    auto options = Market(clock);
    options.maxInflatedQuery = 1 << 20;
    dataserver::DataServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    Socket s;
    ASSERT_TRUE(s.connect(server.port()));
    uint64_t address = 0;
    ASSERT_EQ(rawlink::Login(s, "demo", "demo", &address), 0);
    ASSERT_TRUE(s.send(rawlink::VConnRequest(address, "md.quote", 7)));
    ASSERT_FALSE(s.answer().empty());

    // A few bytes that claim to inflate to 1 GiB: refused before anything is allocated for them.
    login::DataHead head;
    head.packetType = 3;
    head.flags = 1;
    head.channel = 30;
    std::vector<uint8_t> payload(64, 0);
    const uint32_t claimed = 1u << 30;
    memcpy(payload.data(), &claimed, 4);
    head.dataLen = static_cast<int32_t>(payload.size());
    std::vector<uint8_t> body(login::kHeadSize);
    login::WriteDataHead(body.data(), head);
    body.insert(body.end(), payload.begin(), payload.end());
    ASSERT_TRUE(s.send(rawlink::Request(address, "md.quote", 7, body)));
    EXPECT_TRUE(WaitFor([&] { return server.stats().queriesRefused.load() == 1; }));
    EXPECT_TRUE(Served(s, address));
}

TEST(ServerLimitsTest, OutOfDescriptorsTheListenerRestsInsteadOfSpinning) {
    FakeClock clock;
    auto options = Fast(clock);
    options.acceptPause = 1500ms;
    dataserver::DataServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    Socket c;  // its descriptor exists before they run out
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(c.fd, 0);
    std::vector<int> held;
    for (int fd; (fd = dup(c.fd)) >= 0;) held.push_back(fd);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(server.port());
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(c.fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);  // completes in the backlog

    bool paused = WaitFor([&] { return server.acceptPaused(); });
    // Many turns of the loop later, still the one failure.
    for (int i = 0; i < 20; ++i) server.runInLoop([] {});
    uint64_t errors = server.stats().acceptErrors.load();
    for (int fd : held) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(paused);
    EXPECT_EQ(errors, 1u);
    // After its rest the listener takes the waiting connection.
    EXPECT_TRUE(WaitFor([&] { return !server.acceptPaused(); }));
    EXPECT_NE(c.handshake(), 0u);
    EXPECT_EQ(server.stats().accepted.load(), 1u);
}
