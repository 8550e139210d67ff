/*
 * Checks a pool of reusable wrappers that each carry one message. The tests cover the way of a
 * wrapper out of the pool and back, the limit that a shrink leaves idle, and the one pool that all
 * threads of the process share.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "net/CMSMessageP81.h"
#include "net/CMSMessageWarpCache.h"

using namespace HalvexBase;

TEST(WarpCacheTest, WrappersAreReusedAndEmptiedOnReturn) {
    CMSMessageWarpCache cache(false);
    CMSMessageWarpObject* w = cache.getWarpObject();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->empty());
    auto msg = std::make_shared<CMSMessageP81>();
    std::weak_ptr<CMSMessage> watch = msg;
    w->setMessage(msg);
    // Leaves the wrapper as the only owner, so the weak pointer expires exactly when the wrapper
    // lets go.
    msg.reset();
    cache.putWarpObject(w);
    EXPECT_TRUE(watch.expired());  // released as soon as the wrapper went back
    EXPECT_EQ(cache.getWarpObject(), w);
    // Taken out again and not returned, so the test has to delete it.
    delete w;
}

TEST(WarpCacheTest, TakeMessageMovesItOut) {
    CMSMessageWarpObject w;
    w.setMessage(std::make_shared<CMSMessageP81>());
    auto m = w.takeMessage();
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(w.empty());
}

TEST(WarpCacheTest, ShrinkKeepsThreeThousand) {
    for (size_t idle : {3500u, 2999u}) {
        CMSMessageWarpCache cache(false);
        std::vector<CMSMessageWarpObject*> out;
        // All are taken before any goes back; returning each at once would reuse a single wrapper.
        for (size_t i = 0; i < idle; ++i) out.push_back(cache.getWarpObject());
        for (auto* w : out) cache.putWarpObject(w);
        // 3500 idle wrappers lose 500; 2999 are under the limit and lose none.
        EXPECT_EQ(cache.shrink(), idle > 3000 ? idle - 3000 : 0u) << idle;
        EXPECT_EQ(cache.idleCount(), std::min<size_t>(idle, 3000));
    }
}

TEST(WarpCacheTest, ProcessPoolIsSharedAcrossThreads) {
    CMSMessageWarpCache* seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            seen[i] = &CMSMessageWarpCache::getInstance();
            for (int k = 0; k < 1000; ++k) {
                auto* w = seen[i]->getWarpObject();
                w->setMessage(std::make_shared<CMSMessageP81>());
                auto m = w->takeMessage();
                seen[i]->putWarpObject(w);
            }
        });
    }
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, seen[0]);
}
