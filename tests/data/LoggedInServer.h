// A data server in the test's own folder and a connection manager logged in to it as demo, with the
// session's built-ins installed for providers. Tests of providers and widgets against the server
// derive from it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "DataServer.h"
#include "connect/ZHFCConnectStatus.h"
#include "data/ZEDataProvider.h"
#include "login/ZESession.h"
#include "net/GlobalTimer.h"
#include "platform/RunLoop.h"
#include "tests/connect/ManagerTestUtil.h"
#include "tests/net/LinkTestUtil.h"

namespace datatest {

// The built-ins as the logged-in session gives them.
class ManagerSession : public ZEDataSession {
  public:
    ZHFCConnectStatus* manager = nullptr;
    std::string userInnerID() override { return manager->getUserInnerID(); }
    std::string sessionID() override { return ZESession::defaultSession().sessionID(); }
    std::string style() override { return "white"; }
    std::string pageVersion() override { return "1.0.0"; }
};

class LoggedInServer : public ::testing::Test {
  protected:
    void SetUp() override {
        ZESession::defaultSession();  // the login session of the transport
        folder = std::filesystem::temp_directory_path() /
                 ("server-session-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder / "server");
        startServer(0);
        if (HasFatalFailure()) return;
        manager = connecttest::MakeManager(connecttest::FastClientOptions(clock, timer, registry), folder.string(),
                                           [] { return int64_t{3000}; }, port);
        listener = connecttest::Listen(*manager, [this] { ++connected; }, [](int32_t, const std::string&) {});
        session.manager = manager.get();
        ZEDataSession::setInstance(&session);
        manager->setAccount("demo", "demo", 0, "", "", "");
        manager->beginLogin();
        manager->connectFromIndex(-1);
        ASSERT_TRUE(runUntil([&] { return connected > 0; }));
    }
    void TearDown() override {
        manager.reset();
        server.reset();
        ZEDataSession::setInstance(nullptr);
        platform::RunLoop::main().runUntilIdle();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void startServer(uint16_t atPort) {
        dataserver::ServerOptions options = connecttest::MarketServerOptions(atPort, 40);
        options.dataDir = (folder / "server").string();  // the user tables outlive a restart
        server = std::make_unique<dataserver::DataServer>(options);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        port = server->port();
    }
    bool runUntil(const std::function<bool()>& done) { return platform::RunLoop::main().runUntil(done, 5000); }

    nettest::FakeClock clock;
    HalvexBase::GlobalTimer timer{clock.fn(), false};
    HalvexBase::AsyncMsgManager registry;
    std::filesystem::path folder;
    std::unique_ptr<dataserver::DataServer> server;
    uint16_t port = 0;
    std::unique_ptr<ZHFCConnectStatus> manager;
    std::shared_ptr<int> listener;
    int connected = 0;
    ManagerSession session;
};

}  // namespace datatest
