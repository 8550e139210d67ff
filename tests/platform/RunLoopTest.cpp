#include "platform/RunLoop.h"

#include <glib.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "tests/kit/ModalDeadline.h"

using namespace platform;

namespace {

class RunLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock_ = std::make_shared<ManualClock>(1000);
        RunLoop::main().setClock(clock_);
        RunLoop::main().runUntilIdle();
    }
    void TearDown() override {
        RunLoop::main().runUntilIdle();
        RunLoop::main().setClock(nullptr);
    }
    RunLoop& loop() { return RunLoop::main(); }
    std::shared_ptr<ManualClock> clock_;
};

TEST_F(RunLoopTest, PostsFromManyThreadsArriveInOrderPerThreadOnTheLoopThread) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> offThread{0};
    int done = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                loop().post([&, t, i] {
                    if (!loop().isLoopThread()) offThread++;
                    seen[t].push_back(i);
                    if (i == kPerThread - 1) ++done;
                });
            }
        });
    }
    ASSERT_TRUE(loop().runUntil([&] { return done == kThreads; }, 20000));
    for (auto& th : threads) th.join();
    EXPECT_EQ(offThread.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST_F(RunLoopTest, OneShotAndRepeatingTimersFollowTheClock) {
    int once = 0, repeated = 0;
    loop().after(100, [&] { ++once; });
    auto rep = loop().addTimer(30, true, [&](Timer&) { ++repeated; });

    loop().runUntilIdle();
    EXPECT_EQ(once, 0);
    for (int i = 0; i < 3; ++i) {
        clock_->advance(33);
        loop().runUntilIdle();
    }
    EXPECT_EQ(once, 0);
    EXPECT_EQ(repeated, 3);  // 30, 60, 90
    clock_->advance(1);
    loop().runUntilIdle();
    EXPECT_EQ(once, 1);

    // A long stall fires a repeating timer once, not once per missed interval.
    clock_->advance(1000);
    loop().runUntilIdle();
    EXPECT_EQ(repeated, 4);

    rep->invalidate();
    clock_->advance(1000);
    loop().runUntilIdle();
    EXPECT_EQ(repeated, 4);
    EXPECT_EQ(once, 1);
}

TEST_F(RunLoopTest, TimerInvalidatedFromItsOwnCallbackStops) {
    int fired = 0;
    loop().addTimer(10, true, [&](Timer& t) {
        if (++fired == 2) t.invalidate();
    });
    for (int i = 0; i < 5; ++i) {
        clock_->advance(10);
        loop().runUntilIdle();
    }
    EXPECT_EQ(fired, 2);
}

TEST_F(RunLoopTest, TimersFireOnlyInTheirModesAndANestedModalLoopReturnsItsCode) {
    std::vector<std::string> log;
    auto defaultOnly = loop().addTimer(10, true, [&](Timer&) { log.push_back("default"); });
    auto common = loop().addTimer(
        10, true, [&](Timer&) { log.push_back("common"); }, kCommonRunLoopModes);
    auto modalOnly = loop().addTimer(
        10, true, [&](Timer&) { log.push_back("modal"); }, kModalPanelRunLoopMode);

    int code = -1;
    loop().post([&] {
        EXPECT_EQ(loop().currentMode(), kDefaultRunLoopMode);
        // Inside the modal loop: advance time twice, then end it from a posted closure.
        loop().post([&] {
            EXPECT_EQ(loop().currentMode(), kModalPanelRunLoopMode);
            EXPECT_EQ(loop().modalDepth(), 1);
            clock_->advance(10);
            loop().post([&] { loop().stopModal(42); });
        });
        code = loop().runModal();
        EXPECT_EQ(loop().currentMode(), kDefaultRunLoopMode);
    });
    loop().runUntilIdle();
    EXPECT_EQ(code, 42);
    // In the modal loop the modal and common timers fired; the default one waited until the loop
    // was back in the default mode.
    EXPECT_EQ(log, (std::vector<std::string>{"common", "modal", "default"}));

    // Back in the default mode, the default timer fires again and the modal one does not.
    log.clear();
    clock_->advance(10);
    loop().runUntilIdle();
    EXPECT_EQ(std::count(log.begin(), log.end(), "default"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "common"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "modal"), 0);
    defaultOnly->invalidate();
    common->invalidate();
    modalOnly->invalidate();
}

TEST_F(RunLoopTest, PostsQueuedBehindAModalLoopRunInsideItInOrder) {
    std::vector<int> order;
    loop().post([&] {
        order.push_back(1);
        loop().post([&] { loop().stopModal(0); });
        loop().runModal();
        order.push_back(4);
    });
    loop().post([&] { order.push_back(2); });
    loop().post([&] { order.push_back(3); });
    loop().runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(RunLoopTest, StopEndsTheInnermostFrameOnly) {
    int code = -1;
    loop().post([&] {
        loop().post([&] { loop().stop(); });
        code = loop().runModal(kEventTrackingRunLoopMode);
        loop().post([&] { loop().stop(); });
    });
    loop().run();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(loop().modalDepth(), 0);
}

TEST(RunLoopRealTimeTest, RealClockTimerWakesABlockedLoop) {
    RunLoop& loop = RunLoop::main();
    bool fired = false;
    loop.after(20, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 5000));
}

// The loop's own posts do not wake it: a blocking iteration must still find them, both one posted
// outside any iteration and one posted by a closure while it runs. A helper wakes the loop after a while,
// so that a missed post shows as a slow iteration rather than a hang.
TEST(RunLoopRealTimeTest, PostsOnTheLoopThreadRunOnTheNextBlockingIterationWithoutWaiting) {
    RunLoop& loop = RunLoop::main();
    loop.runUntilIdle();
    std::atomic<bool> finished{false};
    std::thread rescue([&] {
        for (int i = 0; i < 300 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        g_main_context_wakeup(loop.context());
    });
    int ran = 0;
    loop.post([&] {
        ++ran;
        loop.post([&] { ++ran; });
    });
    const auto start = std::chrono::steady_clock::now();
    for (int expected = 1; expected <= 2; ++expected) {
        while (ran < expected && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            loop.iterate(true);
        EXPECT_EQ(ran, expected);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    finished = true;
    rescue.join();
}

// The deadline tests put on runs they cannot end themselves: a run nobody ends ends there, failing.
// (Before the termination test: after a termination every run of the process ends at once.)
TEST(RunLoopRealTimeTest, ARunNobodyEndsEndsAtItsDeadlineWithAFailure) {
    static int code = -1;
    EXPECT_NONFATAL_FAILURE(
        {
            kit::ModalDeadline deadline(50, "the lonely run");
            code = RunLoop::main().runModal();
        },
        "the lonely run did not end within 50 ms");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(RunLoop::main().modalDepth(), 0);
}

// A terminal told to quit by the system ends its loop, so that its way out (saving what it holds) runs;
// without the watch the signal would end the process here.
TEST(RunLoopRealTimeTest, TerminationSignalsEndTheRunsInsteadOfTheProcess) {
    RunLoop& loop = RunLoop::main();
    loop.stopOnTermination();
    bool modalEnded = false;
    loop.post([&] {
        loop.post([] { raise(SIGTERM); });
        loop.runModal();
        modalEnded = true;
    });
    {
        kit::ModalDeadline deadline(10000, "the runs a SIGTERM should end");
        loop.run();
    }
    EXPECT_TRUE(loop.terminationRequested());
    EXPECT_TRUE(modalEnded);
    EXPECT_EQ(loop.modalDepth(), 0);
}

}  // namespace
