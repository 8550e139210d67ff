// TSNO ordering per (resource, peer) key, the resource-id registry and the counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "LinkTestUtil.h"
#include "net/AppMessageHandler.h"
#include "net/CMSMessageP81.h"
#include "net/IClientConfig.h"
#include "net/SequenceMsgSortModule.h"
#include "net/SortedMsgManager.h"
#include "net/TClientService.h"
#include "net/TSnoGeneraterImpl.h"
#include "net/TopAppThreadStatusManager.h"
#include "tests/kit/LogCapture.h"

using namespace HalvexBase;
using namespace nettest;

namespace {

// Builds a message marked as sequenced. The resource id and the source address together make the
// key it is ordered under, and tsno is its place within that key.
std::shared_ptr<CMSMessage> SeqMsg(uint32_t resId, uint32_t peer, uint32_t tsno) {
    auto m = std::make_shared<CMSMessageP81>();
    m->setSequenceMsg(true);
    m->setTempResNameID(resId);
    m->setSrcAddr(peer);
    m->setTSNO(tsno);
    return m;
}

// Status and buffer without threads: reposted messages land in a list.
struct Ordering {
    // The sorter is given the status object and the clock, so both must be declared, and thereby
    // constructed, before it. A gap may last 30 units of the fake clock.
    Ordering() : sorted(&status, clock.fn(), 30) {
        status.setSlotCount(4);
        status.setRepostFunction([this](std::shared_ptr<CMSMessage>& m) {
            posted.push_back(m->getTSNO());
            return 0;
        });
    }
    // Puts a message; a released one is handled and finished at once, with its successors.
    void arrive(uint32_t tsno, uint32_t resId = 5, uint32_t peer = 0x10000001) {
        // The second value tells whether the first may run now; it is false for a message that was
        // buffered or discarded.
        auto r = sorted.putAndTakeNext(SeqMsg(resId, peer, tsno));
        if (r.second) run(r.first);
    }
    // Plays the application thread. setCurrentMsg marks the key busy and reposts the message,
    // finishMsg records its number as handled, and only then can takeNext release the successor.
    // With 2 buffered, the arrival of 1 posts 1, finishes it, takes 2 out and posts that as well.
    void run(std::shared_ptr<CMSMessage> m) {
        while (m) {
            SequenceKey key = SequenceKeyOf(*m);
            status.setCurrentMsg(m, key, m->getTSNO(), false);
            status.finishMsg(key);
            auto next = sorted.takeNext(key);
            m = next.second ? next.first : nullptr;
        }
    }
    FakeClock clock;
    TopAppThreadStatusManager status;
    SortedMsgManager sorted;
    std::vector<uint32_t> posted;
};

}  // namespace

TEST(SequenceOrderingTest, ReleasesInTsnoOrderOnAFreshKey) {
    Ordering o;
    // A fresh key starts at 1, so 2 has to wait.
    o.arrive(2);
    EXPECT_TRUE(o.posted.empty());
    o.arrive(1);
    EXPECT_EQ(o.posted, (std::vector<uint32_t>{1, 2}));
}

TEST(SequenceOrderingTest, StaleAndDuplicateTsnosAreDiscardedOnArrival) {
    Ordering o;
    o.arrive(1);
    o.arrive(3);
    o.arrive(3);  // duplicate of a buffered one
    o.arrive(1);  // already handled
    SequenceKey key = MakeSequenceKey(5, 0x10000001);
    // Only one 3 is held: its duplicate and the late 1 left nothing behind.
    EXPECT_EQ(o.sorted.bufferedCount(key), 1u);
    o.arrive(2);
    EXPECT_EQ(o.posted, (std::vector<uint32_t>{1, 2, 3}));
    // 3 was the last number handled, so this 2 is stale and must not be buffered.
    o.arrive(2);
    EXPECT_EQ(o.sorted.bufferedCount(key), 0u);
    o.arrive(4);
    EXPECT_EQ(o.posted, (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST(SequenceOrderingTest, ResetsFollowTheClearFlag) {
    Ordering o;
    SequenceKey key = MakeSequenceKey(5, 0x10000001);
    o.arrive(1);
    // With the clear flag the key is fresh again and expects 1, so the 5 below waits behind a gap.
    o.status.resetSeqState(key, 0, true);
    o.arrive(5);
    EXPECT_EQ(o.posted, (std::vector<uint32_t>{1}));
    o.sorted.dropBuffered(5, 0x10000001);
    // 1 was handled before the reset and is accepted a second time, as the reset forgot it.
    o.arrive(1);
    EXPECT_EQ(o.posted, (std::vector<uint32_t>{1, 1}));
    // Without the clear flag 7 counts as the last number handled, so 8 runs at once.
    o.status.resetSeqState(key, 7, false);
    o.arrive(8);
    EXPECT_EQ(o.posted.back(), 8u);
}

TEST(SequenceOrderingTest, TsnoWrapsFromTheLastValueToZero) {
    Ordering o;
    SequenceKey key = MakeSequenceKey(5, 0x10000001);
    // The next number due is 0xFFFFFFFF. The 0 that arrives first must be held as its successor; a
    // plain "smaller than the last one" test would discard it as stale.
    o.status.resetSeqState(key, 0xFFFFFFFE, false);
    o.arrive(0);
    o.arrive(0xFFFFFFFF);
    EXPECT_EQ(o.posted, (std::vector<uint32_t>{0xFFFFFFFF, 0}));
}

TEST(SequenceOrderingTest, AGapLongerThanTheTimeOutIsSkipped) {
    Ordering o;
    o.arrive(1);
    o.arrive(3);
    o.arrive(4);
    o.clock.advance(29);
    EXPECT_EQ(o.sorted.checkGapTimeouts(), 0);
    // 29 units were too few; exactly 30 is enough for the gap to be given up.
    o.clock.advance(1);
    ASSERT_EQ(o.sorted.checkGapTimeouts(), 1);
    ASSERT_EQ(o.posted, (std::vector<uint32_t>{1, 3}));
    SequenceKey key = MakeSequenceKey(5, 0x10000001);
    // Skipping the gap reposted only 3, which now occupies the key. Nothing runs it here, so it is
    // finished by hand before 4 can be taken.
    o.status.finishMsg(key);
    auto next = o.sorted.takeNext(key);
    ASSERT_TRUE(next.second);
    EXPECT_EQ(next.first->getTSNO(), 4u);
}

TEST(SequenceOrderingTest, AKeyBusyInTheApplicationIsNoGap) {
    Ordering o;
    SequenceKey key = MakeSequenceKey(5, 0x10000001);
    auto r = o.sorted.putAndTakeNext(SeqMsg(5, 0x10000001, 1));
    ASSERT_TRUE(r.second);
    o.status.setCurrentMsg(r.first, key, 1, false);  // handed out, never finished
    o.arrive(2);
    o.clock.advance(100);
    // 2 waits for the application to finish 1, not for a missing number, so even 100 units must
    // not release it.
    EXPECT_EQ(o.sorted.checkGapTimeouts(), 0);
}

TEST(SequenceOrderingTest, OnlyFourKeysGetASlotAndTheFifthIsStillPosted) {
    TopAppThreadStatusManager status;
    status.setSlotCount(4);
    // The first count stays in force: the loop below still finds four slots, not eight.
    status.setSlotCount(8);
    int posted = 0;
    status.setRepostFunction([&](std::shared_ptr<CMSMessage>&) { return ++posted, 0; });
    // Keys 1 to 4 get a slot and true. The fifth gets false but is posted all the same, and its
    // running message is still tracked.
    for (uint32_t k = 1; k <= 5; ++k)
        EXPECT_EQ(status.setCurrentMsg(SeqMsg(k, 1, 1), MakeSequenceKey(k, 1), 1, false), k <= 4);
    EXPECT_EQ(posted, 5);
    EXPECT_FALSE(status.canRunMsg(MakeSequenceKey(5, 1), 2, false));  // not finished yet
    status.finishMsg(MakeSequenceKey(5, 1));
    EXPECT_TRUE(status.canRunMsg(MakeSequenceKey(5, 1), 2, false));
}

// Through the service: receive threads -> ordering module -> application threads, several producers.
TEST(SequenceOrderingTest, PermutedTsnosFromSeveralThreadsArriveInOrderPerKey) {
    // A service without a link: messages are pushed in through postReceivedMessage, so the address
    // and the connection state are fixed stubs.
    class Service : public AbstractClientService {
      public:
        using AbstractClientService::AbstractClientService;
        using AbstractClientService::StartServiceThreads;
        ExAddress getLocalAddress() override { return 0; }
        bool isConnected() override { return false; }
    };
    class Handler : public AppMessageHandler {
      public:
        void handleMessage(const std::shared_ptr<CMSMessage>& m) override {
            SequenceKey key = SequenceKeyOf(*m);
            {
                std::lock_guard<std::mutex> lock(mutex);
                // insert fails when another thread is handling a message of the same key at this
                // moment, which ordered delivery must rule out.
                if (!busy.insert(key).second) overlaps++;
            }
            // Runs without the lock, giving other threads the chance to step in; under the lock an
            // overlap could never be seen.
            std::this_thread::yield();
            std::lock_guard<std::mutex> lock(mutex);
            busy.erase(key);
            seen[key].push_back(m->getTSNO());
            // Raised after the number was stored, so a count that reaches the total means that the
            // lists are complete.
            ++count;
        }
        std::mutex mutex;
        std::set<SequenceKey> busy;
        std::map<SequenceKey, std::vector<uint32_t>> seen;
        std::atomic<int> count{0};
        int overlaps = 0;
    };

    constexpr uint32_t kKeys = 6, kPerKey = 300, kProducers = 3;
    AbstractClientService::Options options;
    // With the gap check on, a slow run could skip a number that is merely late and then discard
    // it.
    options.scheduleGapCheck = false;
    Service service(options);
    Handler handler;
    service.setAppMessageHandler(&handler);
    auto config = std::make_shared<IClientConfig>();
    config->SetThreadCounts(4, 1, 4, false);
    service.setConfig(config);
    service.addMsgModule(std::make_shared<SequenceMsgSortModule>(0, &service));

    // A fixed seed gives the same order of messages on each run with the same library.
    std::mt19937 rng(20240611);
    std::vector<std::vector<std::shared_ptr<CMSMessage>>> work(kProducers);
    std::vector<std::shared_ptr<CMSMessage>> all;
    for (uint32_t k = 0; k < kKeys; ++k) {
        // The six keys are three resources times two peers, so some differ in only one half: k = 1
        // is resource 11 with the first peer, k = 4 resource 11 with the second.
        for (uint32_t t = 1; t <= kPerKey; ++t) all.push_back(SeqMsg(10 + k % 3, 0x10000001 + k / 3, t));
        // Twenty random repeats per key: 6 * 320 = 1920 messages are posted and 1800 must be
        // handled.
        for (uint32_t d = 0; d < 20; ++d)
            all.push_back(SeqMsg(10 + k % 3, 0x10000001 + k / 3, 1 + rng() % kPerKey));
    }
    std::shuffle(all.begin(), all.end(), rng);
    for (size_t i = 0; i < all.size(); ++i) work[i % kProducers].push_back(all[i]);
    std::vector<std::thread> producers;
    for (auto& list : work) {
        producers.emplace_back([&service, &list] {
            for (auto& m : list) service.postReceivedMessage(m);
        });
    }
    for (auto& p : producers) p.join();
    ASSERT_TRUE(WaitFor([&] { return handler.count.load() >= static_cast<int>(kKeys * kPerKey); }, 20000ms));
    // The wait above ends at the 1800th message; this leaves time for a wrongly delivered
    // duplicate to show up in the count.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(handler.count.load(), static_cast<int>(kKeys * kPerKey));  // duplicates were discarded
    EXPECT_EQ(handler.overlaps, 0);
    std::vector<uint32_t> expected(kPerKey);
    for (uint32_t t = 0; t < kPerKey; ++t) expected[t] = t + 1;
    ASSERT_EQ(handler.seen.size(), kKeys);
    for (auto& [key, tsnos] : handler.seen) EXPECT_EQ(tsnos, expected) << SequenceKeyText(key);
}

TEST(ResourceIdRegistryTest, NamesGetStableIdsAndCountersRunFromOne) {
    TSnoGeneraterImpl registry;
    EXPECT_EQ(registry.getResID("never"), 0u);
    EXPECT_EQ(registry.getOrCreateResID("quotes"), 1u);
    EXPECT_EQ(registry.getOrCreateResID("trades"), 2u);
    EXPECT_EQ(registry.getOrCreateResID("quotes"), 1u);
    // Ids start at 1 and 0 means unknown. Looking a name up does not register it, so "never" has
    // no id even after two others were given out.
    EXPECT_EQ(registry.getResID("never"), 0u);
    EXPECT_EQ(registry.getResName(2), "trades");
    EXPECT_EQ(registry.getResName(9), "");

    // The word is changed by the call as well: its top byte must survive while the part below is
    // filled in.
    uint32_t word = 0xFF000000;
    EXPECT_EQ(registry.nextTSNO("quotes", word), 1u);
    EXPECT_EQ(word, 0xFF000001u);
    EXPECT_EQ(registry.nextTSNO("quotes", word), 2u);
    EXPECT_EQ(registry.nextTSNO("quotes", word), 3u);
    registry.resetTSNO("quotes", word);
    EXPECT_EQ(registry.nextTSNO("quotes", word), 1u);

    EXPECT_EQ(registry.nextTSNOByKey(77), 1u);
    EXPECT_EQ(registry.nextTSNOByKey(77), 2u);
    registry.resetTSNOByKey(77);
    EXPECT_EQ(registry.nextTSNOByKey(77), 1u);
}

TEST(ResourceIdRegistryTest, UnknownGroupsAreLeftAloneAndConcurrentCallsNeverRepeat) {
    TSnoGeneraterImpl registry;
    // Must exist before the call whose log line it is to catch.
    kit::PlatformLogCapture log;
    registry.resetTSNOByResID(1025);  // group 1 has no block yet
    EXPECT_NE(log.text().find("resetTSNOByResID, but the groupID is too big"), std::string::npos);

    std::vector<std::thread> threads;
    std::vector<std::vector<uint32_t>> got(4);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            // Each thread has its own word and its own list, so the registry is the only thing
            // they share.
            uint32_t word = 0;
            for (int n = 0; n < 500; ++n) got[i].push_back(registry.nextTSNO("shared", word));
        });
    }
    for (auto& t : threads) t.join();
    std::set<uint32_t> unique;
    for (auto& g : got) unique.insert(g.begin(), g.end());
    // 4 * 500 = 2000 calls with as many distinct values from 1 to 2000: none was repeated and none
    // left out.
    EXPECT_EQ(unique.size(), 2000u);
    EXPECT_EQ(*unique.begin(), 1u);
    EXPECT_EQ(*unique.rbegin(), 2000u);
}
