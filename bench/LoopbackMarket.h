// A data server on loopback generating a market of the given size, its stores in a folder, and the
// start-up's connection manager logged in to it as demo. Any failure stops the benchmark with the reason.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "DataServer.h"
#include "bench/DemoLogin.h"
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
        options.dataDir = (folder / ("server-" + std::to_string(stocks))).string();
        std::filesystem::create_directories(options.dataDir);
        server_ = std::make_unique<dataserver::DataServer>(options);
        std::string error;
        if (!server_->start(error)) fail(error.c_str());
        if (!LogInAsDemo(startUp, server_->port(), listener_)) fail("no login as demo");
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
};

}  // namespace bench
