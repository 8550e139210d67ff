/*
 * Checks when timer tasks run, how they are cancelled and what the background loop does. Most
 * tests use a fixture whose clock is a plain variable, so due times are exact and no test has to
 * sleep: RunUntil moves the clock, Tick runs what is due, and Record notes the clock value at each
 * run. The two thread tests let the timer run its own loop instead, and share atomics with it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "net/GlobalTimer.h"

using HalvexBase::GlobalTimer;

namespace {

// A timer driven by hand: the clock is a variable and every Tick() is one loop pass.
class GlobalTimerTest : public ::testing::Test {
  protected:
    // Declared before timer because the timer's clock function reads it through this, and members
    // are initialised in order of declaration.
    uint32_t now = 1000;
    GlobalTimer timer{[this] { return now; }, /*startThread=*/false};

    struct Recorder {
        std::vector<uint32_t> fired;
        const uint32_t* clock;
    };
    static void Record(void* arg) {
        auto* r = static_cast<Recorder*>(arg);
        r->fired.push_back(*r->clock);
    }
    // Runs the loop second by second up to `until`, ten ticks per second.
    void RunUntil(uint32_t until) {
        while (now < until) {
            ++now;
            // The clock moves before the ticks, so a task due in this second is recorded with this
            // second's value. Several ticks at an unchanged time also show that a task does not
            // run twice for one due time.
            for (int i = 0; i < 10; ++i) timer.Tick();
        }
    }
};

}  // namespace

TEST_F(GlobalTimerTest, RefusesPeriodsOutsideRange) {
    EXPECT_EQ(timer.AddGlobalTimerTask(0, &Record, nullptr, false), 0u);
    EXPECT_EQ(timer.AddGlobalTimerTask(-5, &Record, nullptr, false), 0u);
    EXPECT_EQ(timer.AddGlobalTimerTask(40000, &Record, nullptr, false), 0u);
    EXPECT_EQ(timer.TaskCount(), 0u);
    EXPECT_EQ(timer.AddGlobalTimerTask(1, &Record, nullptr, false), 1u);  // ids start at 1
}

TEST_F(GlobalTimerTest, PeriodicKeepsPhaseAndOneShotFiresOnce) {
    Recorder periodic{{}, &now}, once{{}, &now};
    timer.AddGlobalTimerTask(2, &Record, &periodic, false);
    timer.AddGlobalTimerTask(2, &Record, &once, true);
    RunUntil(1007);
    // Added at 1000 with period 2, so the due times are 1002, 1004 and 1006; the next, 1008, lies
    // beyond the end of the run.
    EXPECT_EQ(periodic.fired, (std::vector<uint32_t>{1002, 1004, 1006}));
    EXPECT_EQ(once.fired, std::vector<uint32_t>{1002});
    // Only the periodic task is still counted; the one-shot left after its single run.
    EXPECT_EQ(timer.TaskCount(), 1u);
    EXPECT_EQ(timer.GetGlobalTimerNow(), 1007u);
}

TEST_F(GlobalTimerTest, CatchesUpOncePerTickWhenBehind) {
    Recorder r{{}, &now};
    timer.AddGlobalTimerTask(1, &Record, &r, false);
    now = 1005;  // the loop fell behind by five seconds
    timer.Tick();
    timer.Tick();
    // Two ticks give two runs although five are due: a tick runs a late task once and moves its
    // due time on by one period.
    EXPECT_EQ(r.fired.size(), 2u);
    for (int i = 0; i < 10; ++i) timer.Tick();
    EXPECT_EQ(r.fired.size(), 5u);  // due 1001..1005, then ahead of now
}

TEST_F(GlobalTimerTest, CancelledTaskNeverRuns) {
    Recorder r{{}, &now};
    uint32_t id = timer.AddGlobalTimerTask(2, &Record, &r, false);
    timer.CancelGlobalTimerTask(id);
    // Neither 0, the result of a refused add, nor 999 belongs to a task here; cancelling them must
    // do no harm.
    timer.CancelGlobalTimerTask(0);
    timer.CancelGlobalTimerTask(999);
    RunUntil(1005);
    EXPECT_TRUE(r.fired.empty());
    EXPECT_EQ(timer.TaskCount(), 0u);  // removed once its due time passed
}

TEST_F(GlobalTimerTest, CallbackMayAddAndCancelTasks) {
    struct Ctx {
        GlobalTimer* timer;
        uint32_t added = 0;
        int childRuns = 0;
    } ctx{&timer};
    auto child = [](void* arg) { static_cast<Ctx*>(arg)->childRuns++; };
    // Static so that the parent lambda can use it without a capture. A lambda with captures would
    // not convert to the plain function pointer the timer takes.
    static decltype(+child) childFn = +child;
    auto parent = [](void* arg) {
        auto* c = static_cast<Ctx*>(arg);
        // The parent runs at 1001 and adds a one-shot due at 1002, which the run up to 1003
        // covers. The call re-enters the timer from its own callback, so the timer must not hold a
        // non-recursive lock while it runs one.
        if (!c->added) c->added = c->timer->AddGlobalTimerTask(1, childFn, c, true);
        c->timer->CancelGlobalTimerTask(0);
    };
    timer.AddGlobalTimerTask(1, +parent, &ctx, true);
    RunUntil(1003);
    EXPECT_NE(ctx.added, 0u);
    EXPECT_EQ(ctx.childRuns, 1);
}

TEST(GlobalTimerThreadTest, ThreadTicksAndDestructionJoins) {
    // Both are atomic because the loop thread uses them together with the test thread, and they
    // stand outside the inner scope so that they outlive the timer.
    std::atomic<uint32_t> clock{50};
    std::atomic<int> runs{0};
    {
        GlobalTimer timer([&] { return clock.load(); }, true, std::chrono::milliseconds(1));
        timer.AddGlobalTimerTask(
            1, [](void* a) { static_cast<std::atomic<int>*>(a)->fetch_add(1); }, &runs, false);
        clock = 51;
        for (int i = 0; i < 2000 && runs.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(runs.load(), 1);
        EXPECT_EQ(timer.GetGlobalTimerNow(), 51u);
        // Leaving the scope stops and joins the loop before the tasks go.
    }
    // Read once the timer is gone. The jump to 100 would make the periodic task due many times
    // over, so an unchanged count shows that no loop is left running.
    int after = runs.load();
    clock = 100;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(runs.load(), after);
}

TEST(GlobalTimerThreadTest, StoppedTimerKeepsItsLastTime) {
    std::atomic<uint32_t> clock{7};
    GlobalTimer timer([&] { return clock.load(); }, true, std::chrono::milliseconds(1));
    timer.StopGlobalTimer();
    // Read after the stop, when no further tick can change it; the later move of the clock to 9
    // must not show.
    uint32_t last = timer.GetGlobalTimerNow();
    clock = 9;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(timer.GetGlobalTimerNow(), last);
    EXPECT_NE(timer.AddGlobalTimerTask(
                  1, [](void*) {}, nullptr, false),
              0u);  // adding still works
}
