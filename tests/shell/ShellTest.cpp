// The shared timer on an injected clock, the string helpers and the login server list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/RunLoop.h"
#include "shell/ShellStrings.h"
#include "shell/ZELoginServers.h"
#include "shell/ZETimer.h"
#include "tests/platform/foundation/TempFolder.h"

using platform::ManualClock;
using platform::RunLoop;

namespace {

struct Counter {
    int a = 0, b = 0;
    void tickA() { ++a; }
    void tickB() { ++b; }
};

// Runs the timer on the main loop with a clock that moves only when a test moves it, so each tick
// falls at a known time.
class SharedTimer : public ::testing::Test {
  protected:
    void SetUp() override {
        clock = std::make_shared<ManualClock>(1'000'000);
        RunLoop::main().setClock(clock);
        // Clears work left on the shared loop by earlier tests before the timer is made.
        RunLoop::main().runUntilIdle();
        timer = std::make_unique<shell::ZETimer>(RunLoop::main());
    }
    void TearDown() override {
        // The timer goes first, while the manual clock is still set; the loop is then drained
        // before it gets its usual clock back.
        timer.reset();
        RunLoop::main().runUntilIdle();
        RunLoop::main().setClock(nullptr);
    }
    // Moves the clock, then lets the loop tick.
    void advance(int64_t ms) {
        clock->advance(ms);
        RunLoop::main().runUntilIdle();
    }
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<shell::ZETimer> timer;
};

TEST_F(SharedTimer, FirstCallbackOfAnObjectRunsAtTheLastInterval) {
    auto c = std::make_shared<Counter>();
    timer->addObjectCallback(c, &Counter::tickA, 1000);
    // The second registration adds no object, but its 200 ms replaces the 1000 ms for the object
    // as a whole, and tickA stays the callback that runs.
    timer->addObjectCallback(c, &Counter::tickB, 200);
    EXPECT_EQ(timer->count(), 1u);
    advance(50);
    EXPECT_EQ(c->a, 1);  // the first accepted tick after registering
    // The first call came at 50 ms; four more steps of 50 ms reach 250 ms, exactly 200 ms later.
    for (int i = 0; i < 4; ++i) advance(50);
    EXPECT_EQ(c->a, 2);  // 200 ms later
    EXPECT_EQ(c->b, 0);

    timer->removeObject(c.get());
    timer->removeObject(c.get());  // not registered: nothing
    advance(1000);
    EXPECT_EQ(c->a, 2);
}

TEST_F(SharedTimer, ReleasedObjectsAreNotCalledAndBunchedTicksAreIgnored) {
    int calls = 0;
    {
        auto gone = std::make_shared<int>(0);
        // The timer does not keep the object alive: it is released at the end of this block,
        // before any tick.
        timer->addObjectCallback(gone, "x", [&](void*) { ++calls; }, 0);
    }
    advance(50);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(timer->count(), 1u);  // the registration stays

    auto c = std::make_shared<Counter>();
    timer->addObjectCallback(c, &Counter::tickA, 0);
    advance(50);
    EXPECT_EQ(c->a, 1);
    // Moves the clock without running the loop, so the direct call below is the only tick. It
    // comes too soon after the last one and is ignored, even with an interval of 0.
    clock->advance(30);
    timer->timerFireMethod();  // 30 ms after the last accepted tick
    EXPECT_EQ(c->a, 1);
}

TEST_F(SharedTimer, KeepsTickingDuringAModalRun) {
    auto c = std::make_shared<Counter>();
    timer->addObjectCallback(c, &Counter::tickA, 100);
    // Stays -1 if the innermost task never runs, which fails the check at the end.
    int seenInModal = -1;
    RunLoop::main().post([&] {
        // Posted before runModal, so it runs inside the modal loop. Each nested post hands control
        // back to the loop, which can tick after each 100 ms step; two steps give the two calls
        // expected.
        RunLoop::main().post([&] {
            clock->advance(100);
            RunLoop::main().post([&] {
                clock->advance(100);
                RunLoop::main().post([&] {
                    seenInModal = c->a;
                    // Without this the modal run would not return and the test would hang.
                    RunLoop::main().stopModal(0);
                });
            });
        });
        RunLoop::main().runModal();
    });
    RunLoop::main().runUntilIdle();
    EXPECT_GE(seenInModal, 2);
}

TEST(ShellStrings, CasesOfTheTextHelpers) {
    // Short text is filled with zeros on the left, and the first pair lands in the lowest byte:
    // 0000FF becomes FFFF0000, and 102030 below becomes FF302010.
    EXPECT_EQ(shell::NSStringZE::strToColor("FF"), 0xFFFF0000u);  // read as 0000FF: blue
    EXPECT_EQ(shell::NSStringZE::strToColor("102030"), 0xFF302010u);
    // Each pair is read by itself: 1G gives 01, while 20 and 30 are unaffected.
    EXPECT_EQ(shell::NSStringZE::strToColor("1G2030"), 0xFF302001u);  // as far as the digits go
    EXPECT_EQ(shell::NSStringZE::trim(" \t a b \r\n"), "a b");
    // The break follows each semicolon, and the blank after the first one is dropped.
    EXPECT_EQ(shell::NSStringZE::AddBreak("a; b;c"), "a;\r\nb;\r\nc");
    EXPECT_EQ(shell::NSStringZE::AddBreak("abc"), "abc");
    EXPECT_TRUE(shell::NSStringZE::hasString("xabcx", "ABC"));
    EXPECT_FALSE(shell::NSStringZE::hasString("xabx", "ABC"));
    EXPECT_EQ(connection::CopyCStringFoldingQuotes("it\xE2\x80\x99s"), "it's");
}

TEST(LoginServers, LeadingEntriesChooseAutomaticallyAndNamelessEntriesAreSkipped) {
    TempFolder folder("servers");
    auto path = folder.path / "ZELKSERVERS.xml";
    {
        // The stream is closed at the end of this block, so the whole text is on disk before the
        // list loads it.
        std::ofstream out(path);
        out << "<servers num=\"3\">\n"
               " <s ID=\"1\" cnName=\"电信一\" enName=\"T1\" Name=\"t1\" isp=\"ct\" ip=\"10.0.0.1\" port=\"8001\"/>\n"
               " <s ID=\"2\" cnName=\"电信二\" enName=\"T2\" isp=\"ct\" ip=\"10.0.0.2\" port=\"8002\"/>\n"
               " <!-- a comment -->\n"
               " <s ID=\"3\" cnName=\"联通\" Name=\"u1\" ip=\"10.0.0.3\" port=\"8003\"/>\n"
               " <s ID=\"4\" Name=\"u2\"/><s ID=\"5\" Name=\"u3\"/><s ID=\"6\" Name=\"u4\"/>\n"
               "</servers>\n";
    }
    shell::ZELoginServers list;
    list.loadFile(path.string());
    // Equals the num attribute, not the five entries that are kept.
    EXPECT_EQ(list.getAutoSelectServerCount(), 3);
    // Six entries less the one without a Name, leaving t1, u1, u2, u3 and u4 at positions 0 to 4;
    // ID 6 is therefore at 4.
    ASSERT_EQ(list.getCount(), 5);
    EXPECT_EQ(list.getLoginServerItemForIndex(1)->serverName, "u1");  // the nameless one is skipped
    EXPECT_EQ(list.getLoginServerItemForIndex(1)->enName, "");
    EXPECT_EQ(list.getIndexOfItemWithName("u1"), 1);
    // Names are matched with their case, and an unknown one gives -1.
    EXPECT_EQ(list.getIndexOfItemWithName("U1"), -1);
    EXPECT_EQ(list.getIndexOfItemWithID("6"), 4);
    EXPECT_EQ(list.getIndexOfItemWithDisplayName("联通"), 1);
    // With five entries the last position is 4; 5 and -1 both give null.
    EXPECT_FALSE(list.getLoginServerItemForIndex(5));
    EXPECT_FALSE(list.getLoginServerItemForIndex(-1));
    shell::ZELoginServers none;
    none.loadFile("/nonexistent/servers.xml");
    EXPECT_EQ(none.getCount(), 0);
}

}  // namespace
