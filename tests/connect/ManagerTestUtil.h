// The connection manager as the tests that run it against the loopback data server set it up: a small
// market on the server, fast client options on a fake clock, a tick timer that never fires; the
// terminal started through its start-up routine with those.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "DataServer.h"
#include "connect/ZHFCConnectStatus.h"
#include "net/AsyncMsgManager.h"
#include "net/GlobalTimer.h"
#include "net/IHalvexBaseClient.h"
#include "tests/kit/TestStartUp.h"
#include "tests/net/LinkTestUtil.h"

namespace connecttest {

// The manager's ticks come only from the test.
class ManualTimer : public connection::ZHFCConnectStatus::TickTimer {
  public:
    void start(std::function<void()>, int64_t) override {}
    void stop() override {}
};

// A small seeded market whose simulator moves only when the test ticks it.
inline dataserver::ServerOptions MarketServerOptions(uint16_t port, int stocks) {
    dataserver::ServerOptions options;
    options.port = port;
    options.tickPeriod = std::chrono::milliseconds(5);
    options.market = true;
    options.generateMarket = true;
    options.generatedStocks = stocks;
    options.simPeriod = std::chrono::milliseconds(0);
    return options;
}

// Connector timing, timer and clock all on the test's fake clock; no gap check behind the test's back.
inline HalvexBase::IHalvexBaseClient::Options FastClientOptions(nettest::FakeClock& clock,
                                                                HalvexBase::GlobalTimer& timer,
                                                                HalvexBase::AsyncMsgManager& registry) {
    HalvexBase::IHalvexBaseClient::Options o;
    o.service.scheduleGapCheck = false;
    o.connectorTiming = nettest::FastTiming(clock);
    o.timer = &timer;
    o.clock = clock.fn();
    o.registry = &registry;
    return o;
}

// The terminal started through its routine, its manager with the user folder and wall clock given
// and the local server at `port` as its only server; `session` stands in for the logged-in session.
inline std::unique_ptr<frame::StartUp> MakeManager(const HalvexBase::IHalvexBaseClient::Options& options,
                                                   const std::string& userFolder,
                                                   connection::ZHFCConnectStatus::Clock now, uint16_t port,
                                                   connection::SDBLoginSession* session = nullptr) {
    frame::StartUpOptions start = kit::testStartUpOptions(std::filesystem::path(userFolder) / "data");
    start.clientOptions = options;
    start.tickTimer = [] { return std::make_unique<ManualTimer>(); };
    start.userFolder = userFolder;
    start.clock = std::move(now);
    start.servers = {{"127.0.0.1", std::to_string(port)}};
    start.loginSession = session;
    return std::make_unique<frame::StartUp>(std::move(start));
}

// Registers the connect callbacks; they hold while the returned key lives.
template <typename... Callbacks>
std::shared_ptr<int> Listen(connection::ZHFCConnectStatus& manager, Callbacks&&... callbacks) {
    auto key = std::make_shared<int>(0);
    manager.registerConnectNotifyEvent(key, std::forward<Callbacks>(callbacks)...);
    return key;
}

}  // namespace connecttest
