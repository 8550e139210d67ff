/*
 * Runs a real client against a loopback server inside one process, with time under the control of
 * the test. CoreFixture starts the server, builds the client for its port and offers connect, open
 * and advance, normally used in that order. TestClient stores each callback it receives in a list,
 * and the tests wait on the size of these lists with WaitFor. Network traffic runs on real
 * threads, but time-outs move only when advance is called.
 */
#pragma once
// A client core on a hand-driven clock and timer, and the loopback data server on the same clock.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "DataServer.h"
#include "LinkTestUtil.h"
#include "net/ClientConfig.h"
#include "net/GlobalTimer.h"
#include "net/IHalvexBaseClient.h"
#include "net/TClientService.h"
#include "net/VConnManagerImpl.h"
#include "net/VConnection.h"

namespace nettest {

// Callbacks come from client threads as well as from the test thread, so the lists share one
// mutex. Tests should read them through get and count, which take it.
class TestClient : public HalvexBase::IHalvexBaseClient {
  public:
    struct VConnEvent {
        std::shared_ptr<HalvexBase::VConnection> connection;
        bool ok = false;
        bool write = false;
        std::string resName;
        short code = 0;
        std::string text;
    };
    struct Lost {
        uint64_t vconnId;
        bool write;
        std::string resName;
    };

    TestClient(std::shared_ptr<HalvexBase::IClientConfig> config, Options options)
        : IHalvexBaseClient(std::move(config), std::move(options)) {}
    ~TestClient() override {
        // Threads that call back into this object end before its members go.
        Shutdown();
    }

    void OnVConnEvent(std::shared_ptr<HalvexBase::VConnection>& c, bool ok, bool write, std::string name,
                      short code, std::string text) override {
        add(vconnEvents, VConnEvent{c, ok, write, name, code, text});
    }
    void OnVConnDisconnect(uint64_t id, bool write, std::string name) override {
        add(lost, Lost{id, write, name});
    }
    void SetConnectInfo(const std::string& text) override { add(infos, text); }
    void OnConnected(const HalvexBase::ExAddress& address, bool) override { add(connected, address); }
    void OnDisconnected(int code, const std::string&) override { add(disconnected, code); }
    void OnMessage(std::shared_ptr<HalvexBase::CMSMessage>& m) override { add(messages, m); }
    void OnPushMessage(std::shared_ptr<HalvexBase::CMSMessage>& m) override { add(pushes, m); }

    // Returns a copy, so a test can walk through it while callbacks go on adding to the list.
    template <typename T>
    std::vector<T> get(std::vector<T>& list) {
        std::lock_guard<std::mutex> lock(mutex);
        return list;
    }
    template <typename T>
    size_t count(std::vector<T>& list) {
        std::lock_guard<std::mutex> lock(mutex);
        return list.size();
    }
    HalvexBase::VConnManagerImpl* manager() {
        // The cast is unchecked and holds only as long as the client's manager is a
        // VConnManagerImpl.
        return static_cast<HalvexBase::VConnManagerImpl*>(GetVConnManager());
    }

    std::mutex mutex;
    std::vector<VConnEvent> vconnEvents;
    std::vector<Lost> lost;
    std::vector<std::string> infos;
    std::vector<HalvexBase::ExAddress> connected;
    std::vector<int> disconnected;
    std::vector<std::shared_ptr<HalvexBase::CMSMessage>> messages;
    std::vector<std::shared_ptr<HalvexBase::CMSMessage>> pushes;

  private:
    template <typename T>
    void add(std::vector<T>& list, T value) {
        std::lock_guard<std::mutex> lock(mutex);
        list.push_back(std::move(value));
    }
};

// Server and client share one fake clock; the client's timer ticks only when the test says so.
struct CoreFixture {
    explicit CoreFixture(dataserver::ServerOptions options = {}, int threads = 1) : timer(clock.fn(), false) {
        options.clock = clock.fn();
        // This period is in real time. Keeping it short lets the server notice a jump of the fake
        // clock soon.
        options.tickPeriod = std::chrono::milliseconds(5);
        server = std::make_unique<dataserver::DataServer>(options);
        std::string error;
        started = server->start(error);
        // An ASSERT macro cannot be used in a constructor, so a failed start is recorded and the
        // construction goes on.
        EXPECT_TRUE(started) << error;
        HalvexBase::IHalvexBaseClient::Options o;
        o.service.scheduleGapCheck = false;
        o.connectorTiming = FastTiming(clock);
        o.timer = &timer;
        o.clock = clock.fn();
        o.registry = &registry;
        // The port is known only once the server has started, so the configuration has to be made
        // after that.
        auto config = HalvexBase::CreateClientConfig("127.0.0.1", server->port());
        config->SetThreadCounts(threads, 1, threads, false);
        client = std::make_unique<TestClient>(config, o);
    }
    ~CoreFixture() {
        // The client goes first, while the server, the timer and the registry it works with still
        // exist.
        client.reset();
        server.reset();
    }
    bool connect() {
        std::string text;
        if (!client->Connect(text, 5)) return false;
        // Both the event and the service state are awaited, as they may change at different
        // moments. The count must be exactly one, so this suits only the first connection of a
        // fixture.
        return WaitFor(
            [&] { return client->count(client->connected) == 1 && client->service()->isConnected(); });
    }
    // Creates the connection and waits for its event; empty on failure.
    std::shared_ptr<HalvexBase::VConnection> open(const std::string& name, bool write = false,
                                                  uint64_t uid = 0) {
        // Counted before the call because the event may already come during it. The last event is
        // then taken as the result, so only one creation should run at a time.
        size_t before = client->count(client->vconnEvents);
        client->CreateVConnAsync(write, uid, name.c_str());
        if (!WaitFor([&] { return client->count(client->vconnEvents) > before; })) return nullptr;
        auto e = client->get(client->vconnEvents).back();
        return e.ok ? e.connection : nullptr;
    }
    void advance(uint32_t seconds) {
        // The clock moves before the tick, so the timer's work sees the new time. advance(8) is
        // one jump with one tick, not eight steps of a second.
        clock.advance(seconds);
        timer.Tick();
    }

    // The client gets pointers to the timer and the registry, and the timer reads the clock.
    // Members are destroyed in reverse order, so these three must stay declared above the client.
    FakeClock clock;
    HalvexBase::GlobalTimer timer;
    HalvexBase::AsyncMsgManager registry;
    std::unique_ptr<dataserver::DataServer> server;
    std::unique_ptr<TestClient> client;
    bool started = false;
};

}  // namespace nettest
