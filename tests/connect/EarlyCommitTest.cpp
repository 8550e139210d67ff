// A query committed after the login answer but before the manager reports the session connected (the
// post-login session queries still running) keeps its answer and the server's later pushes: the
// recommit on "connected" must not set its statements again on the link that already holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ConnectTestUtil.h"
#include "DataServer.h"
#include "ManagerTestUtil.h"
#include "connect/SDBLoginSession.h"
#include "connect/ZHFCConnectStatus.h"
#include "connect/ZHFCTableBasePacket.h"
#include "login/ZESession.h"
#include "market/MarketStore.h"
#include "net/GlobalTimer.h"
#include "platform/RunLoop.h"
#include "tests/net/LinkTestUtil.h"

namespace {

// Each test gets its own loopback server, start-up object and scratch folder. Nothing arrives by
// itself: callbacks and data show up while the test pumps the main run loop, so each wait goes
// through runUntil.
class EarlyCommit : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes running side by side out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() / ("earlycommit-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        server = std::make_unique<dataserver::DataServer>(connecttest::MarketServerOptions(0, 40));
        std::string error;
        // A fatal failure here skips the rest of SetUp and the test body, but TearDown still runs,
        // so it must cope with a null startUp.
        ASSERT_TRUE(server->start(error)) << error;
        startUp = connecttest::MakeManager(
            connecttest::FastClientOptions(clock, timer, registry), folder.string(),
            [] { return int64_t{3000}; }, server->port());
        manager = &startUp->connection();
        listener = connecttest::Listen(*manager, [this] { ++connected; },
                                       [this](int32_t, const std::string&) { ++failures; });
    }
    // The client side goes before the server it talks to. The run loop is drained last, while the
    // fixture's counters still exist, so that work queued for this test doesn't run in the next
    // one.
    void TearDown() override {
        startUp.reset();
        manager = nullptr;
        server.reset();
        platform::RunLoop::main().runUntilIdle();
        // With an error code passed in, a failed removal is ignored instead of throwing out of
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // Counts the answers and pushes logged for the query; the "q" in the entry is the name given
    // to createQuery in the test.
    size_t receives() const {
        return static_cast<size_t>(std::count(target->calls.begin(), target->calls.end(), "receive q"));
    }

    nettest::FakeClock clock;
    HalvexBase::GlobalTimer timer{clock.fn(), false};
    HalvexBase::AsyncMsgManager registry;
    std::filesystem::path folder;
    std::unique_ptr<dataserver::DataServer> server;
    std::unique_ptr<frame::StartUp> startUp;
    // Borrowed from startUp, so it is cleared as soon as startUp is reset.
    connection::ZHFCConnectStatus* manager = nullptr;
    std::shared_ptr<int> listener;
    std::shared_ptr<CallbackTarget> target = std::make_shared<CallbackTarget>();
    int connected = 0, failures = 0;
};

TEST_F(EarlyCommit, CommitBeforeConnectedNoticeIsAnsweredOnceTheSessionIsUp) {
    manager->setAccount("demo", "demo", 0, "", "", "");
    manager->beginLogin();
    manager->connectFromIndex(-1);
    // Logged in, the post-login session queries not yet complete.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return manager->linkState() == connection::SDBNetProcessor::kLinkLoggedIn || connected > 0; },
        5000));
    // The wait above also ends on connected, so a missed window fails here at once instead of
    // letting the test pass without an early commit.
    ASSERT_EQ(connected, 0) << "the window between the login answer and the connected notice was missed";

    auto engine = manager->createQueryEngine("quotes", "行情");
    int index = engine->createQuery("q", "", target);
    auto packet = engine->getQueryWithIndex(index);
    packet->setQuerySQL("select zelkcode, name, match, volume from md.quote");
    packet->setAnswerListener(target);
    engine->commit();

    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return connected > 0; }, 5000));
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return receives() >= 1; }, 5000))
        << "the early commit was never answered";
    packet->updateTbDataWithTimerChangeCounter(true);
    // The statement has no where clause, so the answer must hold one row for each security in the
    // server's market.
    EXPECT_EQ(packet->getTablePacket()->tbRows, static_cast<int64_t>(server->market()->securities().size()));
    // The server's pushes for the query still reach it.
    const size_t seen = receives();
    // The count was read before the tick, so only a later receipt can end the wait: with one
    // answer seen, it takes a second.
    ASSERT_EQ(server->simulatorTick(), 1u);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return receives() > seen; }, 5000))
        << "a push for the early commit was dropped";
}

}  // namespace
