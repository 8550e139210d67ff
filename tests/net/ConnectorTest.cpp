// The client link against the loopback data server: handshake, heartbeats, closes, connect styles.
#include <event2/buffer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "DataServer.h"
#include "FrameTestUtil.h"
#include "LinkTestUtil.h"
#include "net/AppMessageHandler.h"
#include "net/ClientConfig.h"
#include "net/ClientSession.h"
#include "net/IMsgModule.h"
#include "net/LESTcpConnector.h"
#include "net/TClientConnector.h"
#include "net/TClientService.h"

using namespace HalvexBase;
using namespace nettest;

namespace {

AbstractClientService::Options ConnectorQuietOptions() {
    AbstractClientService::Options o;
    o.scheduleGapCheck = false;
    return o;
}

struct Server {
    explicit Server(dataserver::ServerOptions options = {}, uint16_t port = 0) {
        options.port = port;
        options.tickPeriod = 10ms;
        server = std::make_unique<dataserver::DataServer>(options);
        std::string error;
        EXPECT_TRUE(server->start(error)) << error;
    }
    std::string endpoint() const { return server->endpoint(); }
    std::unique_ptr<dataserver::DataServer> server;
};

// A client service with a recording listener, fast timing and a hand-driven clock.
struct Client {
    explicit Client(const std::vector<std::string>& servers) : service(ConnectorQuietOptions()) {
        service.setConnectorTiming(FastTiming(clock));
        service.setConfig(CreateClientConfig(servers));
        service.addEventListener(listener);
    }
    bool connectAsync(int timeout = 5) {
        std::string text;
        bool ok = service.connect(text, timeout);
        EXPECT_TRUE(ok) << text;
        return ok;
    }
    FakeClock clock;
    TClientService service;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

// A listener whose queue is full: connects to it hang in SYN_SENT until given up.
struct BlackHole {
    BlackHole() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
        listen(fd, 0);
        socklen_t len = sizeof(sin);
        getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
        port = ntohs(sin.sin_port);
        // Fill the accept queue; later SYNs are dropped.
        for (int i = 0; i < 3; ++i) {
            int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(c, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
            fillers.push_back(c);
        }
        std::this_thread::sleep_for(20ms);
    }
    ~BlackHole() {
        for (int c : fillers) close(c);
        close(fd);
    }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port); }
    int fd;
    uint16_t port;
    std::vector<int> fillers;
};

// Accepts one connection and writes the given bytes to it.
struct RawServer {
    explicit RawServer(std::string bytes) {
        fd = LoopbackListener(port);
        thread = std::thread([this, bytes] {
            peer = accept(fd, nullptr, nullptr);
            if (peer >= 0) (void)!write(peer, bytes.data(), bytes.size());
        });
    }
    ~RawServer() {
        shutdown(fd, SHUT_RDWR);
        thread.join();
        if (peer >= 0) close(peer);
        close(fd);
    }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port); }
    int fd;
    std::atomic<int> peer{-1};
    uint16_t port;
    std::thread thread;
};

}  // namespace

TEST(ConnectorTest, HandshakeAssignsAddressAndModeInBothModes) {
    for (bool clientMode : {true, false}) {
        dataserver::ServerOptions options;
        options.clientMode = clientMode;
        Server server(options);
        Client client({server.endpoint()});
        client.connectAsync();
        RecordingListener::Event handshake;
        ASSERT_TRUE(client.listener->waitFor("handshake", &handshake));
        EXPECT_EQ(handshake.flag, clientMode);
        EXPECT_NE(handshake.address, 0u);
        EXPECT_EQ(handshake.address & ~0x1FFFFull, dataserver::DataServer::kAddressBase);
        RecordingListener::Event connected;
        ASSERT_TRUE(client.listener->waitFor("connected", &connected));
        EXPECT_EQ(connected.address, handshake.address);
        ASSERT_TRUE(WaitFor([&] { return client.service.getConnector()->isAsyncConnectOk(); }));
        EXPECT_TRUE(client.service.isConnected());
        EXPECT_EQ(client.service.getLocalAddress(), handshake.address);
        ASSERT_NE(client.service.getSession(), nullptr);
        EXPECT_EQ(client.service.getSession()->getAddress(), handshake.address);
        auto events = client.listener->events();
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events[0].kind, "server");
        EXPECT_EQ(events[0].text, server.endpoint());
    }
}

TEST(ConnectorTest, ClientModeHeartbeatsAfterSilenceAndClosesWhenIdle) {
    dataserver::ServerOptions options;
    options.sendHeartbeats = false;
    options.answerHeartbeats = false;
    Server server(options);
    Client client({server.endpoint()});
    client.connectAsync();
    ASSERT_TRUE(client.listener->waitFor("handshake"));
    ASSERT_TRUE(WaitFor([&] { return client.service.getConnector()->isAsyncConnectOk(); }));

    client.clock.advance(14);
    std::this_thread::sleep_for(60ms);  // several heartbeat ticks
    EXPECT_EQ(server.server->stats().clientHeartbeats.load(), 0u);

    client.clock.advance(1);  // 15 s without a frame
    ASSERT_TRUE(WaitFor([&] { return server.server->stats().clientHeartbeats.load() >= 1; }));
    EXPECT_EQ(client.listener->count("disconnected"), 0);

    client.clock.advance(16);  // 31 s without a frame
    RecordingListener::Event gone;
    ASSERT_TRUE(client.listener->waitFor("disconnected", &gone));
    EXPECT_EQ(gone.code, 1);
    EXPECT_EQ(gone.text, "Rev disconnect command (No Heartbeat)");
    EXPECT_FALSE(client.service.isConnected());
    EXPECT_FALSE(client.service.getConnector()->isAsyncConnectOk());
}

TEST(ConnectorTest, ServerHeartbeatsKeepAClientModeLinkAlive) {
    FakeClock serverClock;
    dataserver::ServerOptions options;
    options.clock = serverClock.fn();
    options.heartbeatInterval = 10;
    Server server(options);
    Client client({server.endpoint()});
    client.connectAsync();
    ASSERT_TRUE(WaitFor([&] { return client.service.getConnector()->isAsyncConnectOk(); }));
    for (int i = 0; i < 4; ++i) {
        uint64_t sent = server.server->stats().heartbeatsSent.load();
        serverClock.advance(10);
        ASSERT_TRUE(WaitFor([&] { return server.server->stats().heartbeatsSent.load() > sent; }));
        std::this_thread::sleep_for(20ms);  // the frame reaches the client
        client.clock.advance(10);
    }
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(client.listener->count("disconnected"), 0);
    EXPECT_TRUE(client.service.isConnected());
}

TEST(ConnectorTest, NodeModeSendsHeartbeatsEveryFifthTickAndNeverClosesForIdleness) {
    dataserver::ServerOptions options;
    options.clientMode = false;
    options.sendHeartbeats = false;
    Server server(options);
    Client client({server.endpoint()});
    client.connectAsync();
    ASSERT_TRUE(WaitFor([&] { return client.service.getConnector()->isAsyncConnectOk(); }));
    ASSERT_TRUE(WaitFor([&] { return server.server->stats().nodeHeartbeats.load() >= 3; }));
    EXPECT_EQ(server.server->stats().clientHeartbeats.load(), 0u);
    client.clock.advance(1000);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(client.listener->count("disconnected"), 0);
}

TEST(ConnectorTest, FramingErrorClosesTheLinkAndKeepsTheAddress) {
    ClientHandshakeMsg answer;
    answer.writeUInt64(0x10080007);
    answer.writeBool(true);
    std::string bytes = SerializeNet(answer);
    bytes += std::string(12, '\x42');  // not a frame start
    RawServer raw(bytes);
    Client client({raw.endpoint()});
    client.connectAsync();
    RecordingListener::Event gone;
    ASSERT_TRUE(client.listener->waitFor("disconnected", &gone));
    EXPECT_EQ(gone.code, 0);
    EXPECT_EQ(gone.text, "concinnous close from server ");
    EXPECT_EQ(gone.address, 0x10080007u);
    EXPECT_EQ(client.service.getConnector()->address(), 0x10080007u);
    EXPECT_FALSE(client.service.isConnected());
}

namespace {

// Serves the handshake answer, a frame for each body and bytes that are no frame start, then checks
// that the bodies reach the application whole and in order and that the link is closed.
void ExpectBodiesInOrderThenClose(const std::vector<std::string>& bodies) {
    struct Pass : IMsgModule {
        bool onInMessage(std::shared_ptr<CMSMessage>&) override { return true; }
        bool onOutMessage(std::shared_ptr<CMSMessage>&, ISession*) override { return true; }
    };
    struct Collect : AppMessageHandler {
        void handleMessage(const std::shared_ptr<CMSMessage>& m) override {
            size_t n = 0;
            const auto* body = static_cast<const char*>(m->getBodyData(&n));
            std::lock_guard<std::mutex> lock(mutex);
            bodies.emplace_back(body, n);
        }
        std::mutex mutex;
        std::vector<std::string> bodies;
    };
    ClientHandshakeMsg answer;
    answer.writeUInt64(0x10080007);
    answer.writeBool(true);
    std::string bytes = SerializeNet(answer);
    for (const std::string& b : bodies) bytes += P83Frame(b);
    bytes += std::string(12, '\x42');  // not a frame start
    RawServer raw(bytes);
    Collect handler;
    Client client({raw.endpoint()});
    client.service.setAppMessageHandler(&handler);
    client.service.addMsgModule(std::make_shared<Pass>());
    client.connectAsync();
    ASSERT_TRUE(client.listener->waitFor("disconnected"));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(handler.mutex);
        return handler.bodies.size() == bodies.size();
    }));
    std::lock_guard<std::mutex> lock(handler.mutex);
    for (size_t i = 0; i < bodies.size(); ++i) ASSERT_TRUE(handler.bodies[i] == bodies[i]) << i;
    client.service.stopService();
}

}  // namespace

// Frames of many megabytes, taken from the socket in large reads over several turns of the loop, reach
// the application whole and in order, and bytes that are no frame behind them still close the link.
TEST(ConnectorTest, LargeFramesArriveWholeAndAFramingErrorBehindThemStillCloses) {
    std::vector<std::string> bodies;
    for (size_t size : {size_t{9} << 20, size_t{3}, size_t{300} << 10}) {
        std::string b(size, '\0');
        for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>(i * 131 + size);
        bodies.push_back(std::move(b));
    }
    ExpectBodiesInOrderThenClose(bodies);
}

// A burst of small frames, read in large pieces beyond the event loop's own 4 KiB reads, frames straddling
// the pieces: each arrives whole and in order, and the framing error behind them still closes the link.
TEST(ConnectorTest, ABurstOfSmallFramesArrivesWholeAndInOrder) {
    std::vector<std::string> bodies;
    // About six of the connector's largest reads, with bodies of every size up to 300 bytes.
    for (size_t bytes = 0; bytes < 6 * LESTcpConnector::kBurstRead;) {
        const size_t i = bodies.size();
        std::string b(1 + i * 37 % 300, '\0');
        for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<char>(i * 7 + k);
        bytes += P83Frame(b).size();
        bodies.push_back(std::move(b));
    }
    ExpectBodiesInOrderThenClose(bodies);
}

// Bytes sent from the caller's thread go straight to the socket only while the loop has none of its
// own under way: what a full socket did not take is the loop's to finish, and every later send (from
// the caller or posted) follows it. The peer's small window makes large sends fill the socket while it
// reads.
TEST(ConnectorTest, SendsFromTheCallerAndTheLoopReachThePeerInOrder) {
    ClientHandshakeMsg answer;
    answer.writeUInt64(0x10080007);
    answer.writeBool(true);
    const std::string handshake = SerializeNet(answer);
    std::vector<std::string> chunks;
    for (size_t size : {size_t{8} << 20, size_t{100}, size_t{50}, size_t{6} << 20, size_t{10}, size_t{300}}) {
        std::string c(size, '\0');
        for (size_t i = 0; i < size; ++i) c[i] = static_cast<char>(i * 131 + size + chunks.size());
        chunks.push_back(std::move(c));
    }
    std::string expected;
    for (const std::string& c : chunks) expected += c;
    uint16_t port = 0;
    const int listener = LoopbackListener(port);
    // A small window, so that the large sends fill the socket.
    const int window = 64 << 10;
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &window, sizeof(window));
    std::string received;
    std::thread peer([&] {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        (void)!write(fd, handshake.data(), handshake.size());
        // Waits that end, so that a stream that never matches fails rather than hangs.
        const timeval wait{0, 100'000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        std::vector<char> buffer(1 << 16);
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < until &&
               (received.size() < expected.size() ||
                received.compare(received.size() - expected.size(), expected.size(), expected) != 0)) {
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n < 0 && errno == EAGAIN) continue;
            if (n <= 0) break;
            received.append(buffer.data(), static_cast<size_t>(n));
        }
        close(fd);
    });
    {
        Client client({"127.0.0.1:" + std::to_string(port)});
        client.connectAsync();
        const bool up = WaitFor([&] { return client.service.getConnector()->isAsyncConnectOk(); });
        EXPECT_TRUE(up);
        if (!up) shutdown(listener, SHUT_RDWR);  // the peer stops waiting
        LESTcpConnector& connector = *client.service.getConnector();
        for (size_t i = 0; up && i < chunks.size(); ++i) {
            const std::string& c = chunks[i];
            if (i % 3 == 2) {
                EXPECT_TRUE(connector.postSendRawData(0, c.data(), static_cast<int>(c.size())));
            } else {
                evbuffer* buffer = evbuffer_new();
                evbuffer_add(buffer, c.data(), c.size());
                EXPECT_TRUE(connector.sendData(0, buffer, static_cast<int>(c.size())));
            }
        }
        peer.join();
    }
    close(listener);
    ASSERT_GE(received.size(), expected.size());
    EXPECT_TRUE(received.compare(received.size() - expected.size(), expected.size(), expected) == 0);
}

TEST(ConnectorTest, HandshakeAnswersWithoutAnAddressFailTheAttemptAtOnce) {
    struct Case {
        const char* name;
        std::function<void(ClientHandshakeMsg&)> body;
    } cases[] = {
        {"address 0", [](ClientHandshakeMsg& m) { m.writeUInt64(0).writeBool(true); }},
        {"no flag byte", [](ClientHandshakeMsg& m) { m.writeUInt64(0x10080007); }},
        {"half an address", [](ClientHandshakeMsg& m) { m.writeUInt32(7); }},
    };
    for (auto& c : cases) {
        ClientHandshakeMsg answer;
        c.body(answer);
        RawServer raw(SerializeNet(answer));
        Client client({raw.endpoint()});
        client.connectAsync();  // the clock stands still: no time-out can end it
        RecordingListener::Event error;
        ASSERT_TRUE(client.listener->waitFor("error", &error)) << c.name;
        EXPECT_EQ(error.code, LESTcpConnector::kCodeBadHandshake) << c.name;
        EXPECT_EQ(error.text, "the handshake answer of server is malformed");
        ASSERT_TRUE(client.listener->waitFor("disconnected")) << c.name;
        EXPECT_EQ(client.listener->count("connected"), 0) << c.name;
        EXPECT_EQ(client.listener->count("handshake"), 0) << c.name;
        EXPECT_FALSE(client.service.isConnected());
        EXPECT_EQ(client.service.getSession(), nullptr) << c.name;
        auto* connector = client.service.getConnector();
        EXPECT_TRUE(WaitFor([&] { return !connector->isAsyncConnecting(); })) << c.name;
        EXPECT_FALSE(connector->isAsyncConnectOk()) << c.name;
    }
}

// Sets the flag when the thread that made it ends.
struct ThreadEndNote {
    std::shared_ptr<std::atomic<bool>> ended;
    ~ThreadEndNote() {
        if (ended) *ended = true;
    }
};

// The server answers the handshake and is gone before the attempt marks its success.
TEST(ConnectorTest, ALinkLostRightAfterTheHandshakeLeavesTheClientAbleToConnect) {
    ClientHandshakeMsg answer;
    answer.writeUInt64(0x10080007).writeBool(true);
    RawServer raw(SerializeNet(answer));
    Server good;
    FakeClock clock;
    std::mutex mutex;
    std::thread::id attemptThread;
    std::atomic<bool> sprung{false};
    auto attemptEnded = std::make_shared<std::atomic<bool>>(false);
    std::atomic<TClientService*> service{nullptr};
    auto listener = std::make_shared<RecordingListener>();
    auto attempt = std::make_shared<ConnectServerListener>();
    attempt->onServer = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        attemptThread = std::this_thread::get_id();
    };
    // The attempt thread's first look at the clock once the address is in holds it until the link's
    // loss has been handled on the loop thread.
    ConnectorTiming timing = FastTiming(clock);
    timing.clock = [&] {
        bool mine;
        {
            std::lock_guard<std::mutex> lock(mutex);
            mine = attemptThread == std::this_thread::get_id();
        }
        // Only the first attempt looks at the service: the second may still run while it goes.
        TClientService* s = mine && !sprung.load() ? service.load() : nullptr;
        if (s && s->getConnector()->address() != 0 && !sprung.exchange(true)) {
            static thread_local ThreadEndNote note;
            note.ended = attemptEnded;
            ::shutdown(raw.peer.load(), SHUT_RDWR);
            WaitFor([&] { return listener->count("disconnected") > 0; });
        }
        return clock.now.load();
    };
    TClientService client(ConnectorQuietOptions());
    client.setConnectorTiming(timing);
    client.setConfig(CreateClientConfig({raw.endpoint()}));
    client.addEventListener(listener);
    client.addEventListener(attempt);
    service = &client;
    std::string text;
    ASSERT_TRUE(client.connect(text, 5)) << text;
    ASSERT_TRUE(WaitFor([&] { return attemptEnded->load(); }));
    EXPECT_FALSE(client.getConnector()->isAsyncConnecting());
    EXPECT_FALSE(client.getConnector()->isAsyncConnectOk());

    client.setServerList({good.endpoint()});
    EXPECT_TRUE(client.connect(text, 5)) << "refused as still connected";
    EXPECT_TRUE(listener->waitFor("handshake", nullptr, 2));
}

// A service whose connectors cannot make the bufferevent of their socket.
class NoBufferService : public TClientService {
  public:
    using TClientService::TClientService;
    TClientConnector* createConnector() override {
        struct Connector : TClientConnector {
            using TClientConnector::TClientConnector;
            bufferevent* newBufferEvent(int) override { return nullptr; }
        };
        return new Connector(timing);
    }
    ConnectorTiming timing;
};

TEST(ConnectorTest, ASocketThatCannotBeAttachedFailsTheAttemptAndIsClosed) {
    Server server;
    FakeClock clock;
    NoBufferService service(ConnectorQuietOptions());
    service.timing = FastTiming(clock);
    auto listener = std::make_shared<RecordingListener>();
    service.setConfig(CreateClientConfig({server.endpoint()}));
    service.addEventListener(listener);
    std::string text;
    ASSERT_TRUE(service.connect(text, 5)) << text;  // the clock stands still: no time-out can end it
    RecordingListener::Event error;
    ASSERT_TRUE(listener->waitFor("error", &error));
    EXPECT_EQ(error.code, LESTcpConnector::kCodeAttachFailed);
    EXPECT_EQ(error.text, "error constructing bufferevent!");
    EXPECT_TRUE(WaitFor([&] { return server.server->stats().accepted == 1 && server.server->clientCount() == 0; }));
    auto* connector = service.getConnector();
    EXPECT_TRUE(WaitFor([&] { return !connector->isAsyncConnecting(); }));
    EXPECT_FALSE(connector->isAsyncConnectOk());
    EXPECT_FALSE(connector->isLinkUp());
    EXPECT_TRUE(service.connect(text, 5)) << "the next attempt is taken";
    EXPECT_TRUE(listener->waitFor("error", nullptr, 2));
}

TEST(ConnectorTest, FailedAttemptsReportCodeAndText) {
    uint16_t closedPort = FreePort();
    std::string closed = "127.0.0.1:" + std::to_string(closedPort);
    struct Case {
        std::string endpoint;
        int code;
        std::string textPart;
    } cases[] = {
        {closed, ECONNREFUSED, closed},
        {"127.0.0.1", 65535, "the endpointStr(127.0.0.1) is not well-formed"},
        {"[::1]:80", 65535, "the endpointStr([::1]:80) is not well-formed"},
    };
    for (auto& c : cases) {
        Client client({c.endpoint});
        client.connectAsync();
        RecordingListener::Event error;
        ASSERT_TRUE(client.listener->waitFor("error", &error)) << c.endpoint;
        EXPECT_EQ(error.code, c.code) << c.endpoint;
        EXPECT_NE(error.text.find(c.textPart), std::string::npos) << error.text;
        EXPECT_FALSE(client.service.getConnector()->isAsyncConnecting());
    }
}

TEST(ConnectorTest, ConnectThatNeverAnswersTimesOutWith60) {
    BlackHole hole;
    Client client({hole.endpoint()});
    client.connectAsync(10);
    EXPECT_TRUE(client.service.getConnector()->isAsyncConnecting());
    std::string text;
    EXPECT_FALSE(client.service.connect(text, 10));  // one attempt at a time
    // Other threads read the clock too, so no count of reads says the attempt has taken its start
    // time: the clock keeps moving until the attempt gives up.
    for (int i = 0; i < 500 && client.listener->count("error") == 0; ++i) {
        client.clock.advance(10);
        std::this_thread::sleep_for(10ms);
    }
    RecordingListener::Event error;
    ASSERT_TRUE(client.listener->waitFor("error", &error));
    EXPECT_EQ(error.code, 60);
    EXPECT_EQ(error.text, "connect to server timeout" + hole.endpoint());
}

TEST(ConnectorTest, SilentServerTimesOutTheHandshakeAndLeavesTheClientAbleToReconnect) {
    dataserver::ServerOptions silentOptions;
    silentOptions.sendHandshake = false;
    Server silent(silentOptions);
    Server good;
    Client client({silent.endpoint()});
    client.connectAsync(5);
    ASSERT_TRUE(client.listener->waitFor("server"));
    client.clock.advance(5);
    RecordingListener::Event error;
    ASSERT_TRUE(client.listener->waitFor("error", &error));
    EXPECT_EQ(error.code, 60);
    ASSERT_TRUE(WaitFor([&] { return silent.server->clientCount() == 0; }));  // the link was ended

    client.service.setServerList({good.endpoint()});
    client.connectAsync(5);
    EXPECT_TRUE(client.listener->waitFor("handshake"));
}

TEST(ConnectorTest, ANewAsyncConnectEndsAnOlderAttemptStillWaitingForItsHandshake) {
    dataserver::ServerOptions silentOptions;
    silentOptions.sendHandshake = false;
    Server silent(silentOptions);
    Server good;
    Client client({silent.endpoint()});
    // A slow poll leaves the older attempt asleep while the link drops and a new connect begins; the
    // frozen clock means its own time-out never comes.
    HalvexBase::ConnectorTiming timing = FastTiming(client.clock);
    timing.pollInterval = 300ms;
    client.service.setConnectorTiming(timing);
    client.connectAsync(5);
    ASSERT_TRUE(client.listener->waitFor("server"));
    ASSERT_TRUE(WaitFor([&] { return silent.server->clientCount() == 1; }));
    silent.server->dropClients();
    ASSERT_TRUE(WaitFor([&] { return !client.service.getConnector()->isAsyncConnecting(); }));

    client.service.setServerList({good.endpoint()});
    RunWithin([&] { client.connectAsync(5); }, 5000ms, "a second asynchronous start");
    EXPECT_TRUE(client.listener->waitFor("handshake"));
}

// A stop that comes while the attempt's socket is still on its way to the loop thread is handled there
// first; the link attached after it ends all the same.
TEST(ConnectorTest, AStopBeforeTheSocketIsAttachedEndsThatLinkToo) {
    dataserver::ServerOptions silentOptions;
    silentOptions.sendHandshake = false;
    Server silent(silentOptions);
    Client client({silent.endpoint()});
    auto stopper = std::make_shared<ConnectServerListener>();
    stopper->onServer = [&] { client.service.stopAsync(); };
    client.service.addEventListener(stopper);
    client.connectAsync(5);  // the clock stands still: no time-out can end it
    ASSERT_TRUE(WaitFor([&] { return silent.server->stats().accepted == 1; }));
    EXPECT_TRUE(WaitFor([&] {
        return silent.server->clientCount() == 0 && !client.service.getConnector()->isAsyncConnecting();
    }));
    EXPECT_FALSE(client.service.getConnector()->isAsyncConnectOk());
    EXPECT_EQ(client.listener->count("error"), 0);  // a stop is no failure
}

TEST(ConnectorTest, SecondAsyncConnectIsRefusedUntilTheLinkIsLost) {
    Server server;
    Client client({server.endpoint()});
    client.connectAsync();
    ASSERT_TRUE(WaitFor([&] { return client.service.getConnector()->isAsyncConnectOk(); }));
    std::string text;
    EXPECT_FALSE(client.service.connect(text, 5));
    client.service.stopAsync();
    RecordingListener::Event gone;
    ASSERT_TRUE(client.listener->waitFor("disconnected", &gone));
    EXPECT_EQ(gone.code, 3);
    EXPECT_EQ(gone.text, "Rev disconnect command (Called by stopAsync func) ");
    client.connectAsync();
    EXPECT_TRUE(client.listener->waitFor("handshake", nullptr, 2));
}

TEST(ConnectorTest, ServersAreTriedInListOrderAfterARandomStart) {
    Server a, b, c;
    std::vector<std::string> list = {a.endpoint(), b.endpoint(), c.endpoint()};
    Client client(list);
    std::vector<int> order;
    for (int round = 0; round < 4; ++round) {
        client.connectAsync();
        ASSERT_TRUE(WaitFor([&] { return client.service.getConnector()->isAsyncConnectOk(); }));
        order.push_back(client.service.getConnector()->serverIndex());
        client.service.stopAsync();
        ASSERT_TRUE(client.listener->waitFor("disconnected", nullptr, round + 1));
    }
    for (size_t i = 1; i < order.size(); ++i) EXPECT_EQ(order[i], (order[i - 1] + 1) % 3);
    uint64_t total = a.server->stats().accepted + b.server->stats().accepted + c.server->stats().accepted;
    EXPECT_EQ(total, 4u);
}

TEST(ConnectorTest, OneServerIsAlwaysUsedWithoutMovingTheIndex) {
    Server server;
    Client client({server.endpoint()});
    client.connectAsync();
    ASSERT_TRUE(WaitFor([&] { return client.service.getConnector()->isAsyncConnectOk(); }));
    EXPECT_EQ(client.service.getConnector()->serverIndex(), -1);
}

TEST(ConnectorTest, SynchronousStartSkipsDeadServersAndReconnectsAfterALoss) {
    uint16_t port = FreePort();
    auto first = std::make_unique<Server>(dataserver::ServerOptions{}, port);
    std::string dead = "127.0.0.1:" + std::to_string(FreePort());
    Client client({dead, first->endpoint()});
    std::string text;
    ASSERT_TRUE(client.service.connectSyn(text)) << text;
    EXPECT_TRUE(client.service.isConnected());
    EXPECT_EQ(client.listener->count("connected"), 1);

    first.reset();  // the server goes away; a new one comes up on the same port
    ASSERT_TRUE(client.listener->waitFor("disconnected"));
    Server second(dataserver::ServerOptions{}, port);
    EXPECT_TRUE(client.listener->waitFor("connected", nullptr, 2));
    EXPECT_TRUE(WaitFor([&] { return client.service.isConnected(); }));
    client.service.closeConnector();
    EXPECT_FALSE(client.service.isConnected());
}

TEST(ConnectorTest, SynchronousStartAgainstNoServerGivesUpAndCanStartAgain) {
    Server good;
    std::string dead = "127.0.0.1:" + std::to_string(FreePort());
    Client client({dead});
    bool result = true;
    std::string text;
    {
        // The clock keeps moving until the start gives up, whenever it read its deadline.
        ClockPassing passing(client.clock);
        RunWithin([&] { result = client.service.connectSyn(text); }, 60000ms, "the synchronous start");
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(text, "connect to server timeout");

    client.service.setServerList({good.endpoint()});
    EXPECT_TRUE(client.service.connectSyn(text)) << text;
}

TEST(ConnectorTest, StopEndsARetryingConnectThread) {
    FakeClock clock;
    LESTcpConnector connector(FastTiming(clock));
    connector.addServerAddress("127.0.0.1:" + std::to_string(FreePort()));
    std::thread starter([&] {
        std::string text;
        connector.start(text);
    });
    std::this_thread::sleep_for(30ms);
    connector.stop();
    // The stop must end the thread: it is waited for with a deadline.
    RunWithin([&] { starter.join(); }, 10000ms, "the connect thread after the stop");
    EXPECT_FALSE(connector.isLinkUp());
}

TEST(ConnectorTest, DestroyingALiveConnectorEndsItsLink) {
    Server server;
    {
        Client client({server.endpoint()});
        client.connectAsync();
        ASSERT_TRUE(WaitFor([&] { return server.server->clientCount() == 1; }));
        ASSERT_TRUE(client.listener->waitFor("handshake"));
    }
    EXPECT_TRUE(WaitFor([&] { return server.server->clientCount() == 0; }));
}

TEST(ConnectorTest, AddServerAddressKeepsOneCopyOfEachEndpoint) {
    FakeClock clock;
    LESTcpConnector connector(FastTiming(clock));
    connector.addServerAddress("127.0.0.1:1");
    connector.addServerAddress("127.0.0.1:2");
    connector.addServerAddress("127.0.0.1:1");
    EXPECT_EQ(connector.serverAddresses(), (std::vector<std::string>{"127.0.0.1:1", "127.0.0.1:2"}));
}
