// A data server on loopback generating a market of the given size, its stores in a folder, and the
// start-up's connection manager logged in to it as demo (the user's folder laid out, as after a
// login). Any failure stops the benchmark with the reason.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "DataServer.h"
#include "connect/ZHFCConnectStatus.h"
#include "frame/StartUp.h"
#include "platform/RunLoop.h"

namespace bench {

class LoopbackMarket {
  public:
    LoopbackMarket(frame::StartUp& startUp, const std::filesystem::path& folder, int stocks, const char* who)
        : who_(who) {
        dataserver::ServerOptions options;
        options.market = true;
        options.generateMarket = true;
        options.generatedStocks = stocks;
        options.simPeriod = std::chrono::milliseconds(0);
        options.dataDir = (folder / "server").string();
        std::filesystem::create_directories(options.dataDir);
        server_ = std::make_unique<dataserver::DataServer>(options);
        std::string error;
        if (!server_->start(error)) fail(error.c_str());
        connection::ZHFCConnectStatus& connection = startUp.connection();
        connection.setServerList({{"127.0.0.1", std::to_string(server_->port())}}, 1);
        connection.registerConnectNotifyEvent(
            listener_, [this] { connected_ = true; }, [](int32_t, const std::string&) {});
        connection.setAccount("demo", "demo", 0, "", "", "");
        connection.beginLogin();
        connection.connectFromIndex(-1);
        if (!runUntil([&] { return connected_; })) fail("no login as demo");
        startUp.didLogIn();
    }
    ~LoopbackMarket() { server_->stop(); }
    LoopbackMarket(const LoopbackMarket&) = delete;
    LoopbackMarket& operator=(const LoopbackMarket&) = delete;

    dataserver::DataServer& server() { return *server_; }

    // Runs the main loop until done; false after two minutes.
    static bool runUntil(const std::function<bool()>& done) {
        return platform::RunLoop::main().runUntil(done, 120000);
    }
    [[noreturn]] void fail(const char* what) const {
        std::fprintf(stderr, "%s: %s\n", who_, what);
        std::abort();
    }

  private:
    const char* who_;
    std::unique_ptr<dataserver::DataServer> server_;
    std::shared_ptr<int> listener_ = std::make_shared<int>(0);  // keeps the login listener registered
    bool connected_ = false;
};

}  // namespace bench
