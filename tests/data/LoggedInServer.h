// A data server in the test's own folder and the terminal started through its start-up routine and
// logged in to it as demo (the page kit). Tests of providers and widgets against the server derive
// from it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/RunLoop.h"
#include "tests/kit/PageKit.h"

namespace datatest {

class LoggedInServer : public ::testing::Test {
  protected:
    void SetUp() override {
        kit = std::make_unique<kit::PageKit>();
        if (HasFailure()) return;
        folder = kit->folder;
        manager = &kit->connection();
        server = &kit->server();
        port = kit->loopback().port();
    }
    void TearDown() override { kit.reset(); }
    // The server goes away (its stores stay in the folder) and comes back on the port given.
    void stopServer() {
        kit->loopback().stop();
        server = nullptr;
    }
    void startServer(uint16_t atPort) {
        kit->loopback().options().port = atPort;
        std::string error;
        ASSERT_TRUE(kit->loopback().start(error)) << error;
        server = &kit->server();
        port = kit->loopback().port();
    }
    bool runUntil(const std::function<bool()>& done) { return kit->waitUntil(done); }
    int connected() const { return kit->connectedCount(); }
    nettest::FakeClock& clock() { return kit->clock(); }

    std::unique_ptr<kit::PageKit> kit;
    std::filesystem::path folder;
    connection::ZHFCConnectStatus* manager = nullptr;
    dataserver::DataServer* server = nullptr;
    uint16_t port = 0;
};

}  // namespace datatest
