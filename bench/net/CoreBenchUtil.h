/*
 * Sets up a server and a client in one process and turns the client's asynchronous callbacks into
 * calls a benchmark can wait on. Connection callbacks change state under one mutex and signal one
 * condition variable, and the waiting helpers test that state. Messages and pushes bypass the
 * mutex and go straight to handlers that the benchmark installs.
 */
#pragma once
// A client core connected to an in-process data server, for the benchmarks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "DataServer.h"
#include "net/CMSMessage.h"
#include "net/ClientConfig.h"
#include "net/GlobalTimer.h"
#include "net/IHalvexBaseClient.h"
#include "net/TClientService.h"
#include "net/VConnection.h"

namespace corebench {

class BenchClient : public HalvexBase::IHalvexBaseClient {
  public:
    using IHalvexBaseClient::IHalvexBaseClient;
    // Shuts down here, not in the base class, because the callbacks use the mutex and handlers of
    // this class, which are already destroyed when the base destructor runs.
    ~BenchClient() override { Shutdown(); }

    void OnVConnEvent(std::shared_ptr<HalvexBase::VConnection>& c, bool ok, bool, std::string, short,
                      std::string) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (ok) connection = c;
        // Counts failures as well, so a refused open wakes its waiter at once and need not run
        // into the timeout.
        ++events;
        cond.notify_all();
    }
    void OnVConnDisconnect(uint64_t, bool, std::string) override {}
    void SetConnectInfo(const std::string&) override {}
    void OnConnected(const HalvexBase::ExAddress&, bool) override {
        std::lock_guard<std::mutex> lock(mutex);
        connected = true;
        cond.notify_all();
    }
    void OnDisconnected(int, const std::string&) override {}
    void OnMessage(std::shared_ptr<HalvexBase::CMSMessage>& m) override {
        if (onMessage) onMessage(m);
    }
    void OnPushMessage(std::shared_ptr<HalvexBase::CMSMessage>& m) override {
        if (onPush) onPush(m);
    }

    // The predicate runs with the mutex held, so it must not lock it again. Returns false if it
    // still fails after five seconds.
    bool waitFor(const std::function<bool()>& pred) {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::seconds(5), pred);
    }
    std::shared_ptr<HalvexBase::VConnection> open(const char* name) {
        // Taken before the request, so an answer that arrives before the wait begins still counts:
        // 0 here and 1 afterwards ends the wait immediately.
        int before = events;
        CreateVConnAsync(false, 0, name);
        waitFor([&] { return events > before; });
        std::lock_guard<std::mutex> lock(mutex);
        return connection;
    }

    std::function<void(std::shared_ptr<HalvexBase::CMSMessage>&)> onMessage;
    std::function<void(std::shared_ptr<HalvexBase::CMSMessage>&)> onPush;
    std::mutex mutex;
    std::condition_variable cond;
    bool connected = false;
    int events = 0;
    std::shared_ptr<HalvexBase::VConnection> connection;
};

// The client is given raw pointers to the timer and registry, so both are declared before it and
// outlive it.
struct CoreRig {
    CoreRig() : timer({}, false) {
        server.start(error);
        HalvexBase::IHalvexBaseClient::Options o;
        o.service.scheduleGapCheck = false;
        o.timer = &timer;
        o.registry = &registry;
        client = std::make_unique<BenchClient>(HalvexBase::CreateClientConfig("127.0.0.1", server.port()), o);
        std::string text;
        client->Connect(text, 5);
        client->waitFor([&] { return client->connected; });
        // The service may still be finishing its side of the handshake.
        for (int i = 0; i < 500 && !client->service()->isConnected(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~CoreRig() {
        // The client goes first, while the server, timer and registry it works with still exist.
        client.reset();
        server.stop();
    }

    std::string error;
    HalvexBase::GlobalTimer timer;
    HalvexBase::AsyncMsgManager registry;
    dataserver::DataServer server;
    std::unique_ptr<BenchClient> client;
};

}  // namespace corebench
