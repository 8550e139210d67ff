// What the allocator keeps for the data server is bounded: a burst freed on a thread goes back beyond the
// top an arena keeps, the holes between blocks that live on go back when trimmed, and the server trims
// after its pushes at most as often as it is told.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DataServer.h"
#include "HeapBound.h"
#include "market/KeptRoom.h"
#include "ServerTestUtil.h"

using namespace std::chrono_literals;

namespace {

// This process's resident set in MiB.
double ResidentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// `count` blocks of `size` bytes, each touched, allocated on the calling thread.
std::vector<char*> Blocks(size_t count, size_t size) {
    std::vector<char*> blocks;
    blocks.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        blocks.push_back(new char[size]);
        for (size_t at = 0; at < size; at += 4096) blocks.back()[at] = 1;
    }
    return blocks;
}

constexpr size_t kBlock = 48 << 10;
constexpr size_t kBurst = 1024;  // 48 MiB of blocks

}  // namespace

TEST(HeapBoundTest, ABufferUsedAgainKeepsTheRoomOfItsLastUsesNotOfItsLargest) {
    std::vector<uint8_t> buffer;
    size_t blocks = 0;  // blocks it was given
    const uint8_t* block = nullptr;
    // A spike of 4 MB among uses of 40 to 120 KB, as a tick that moved most rows among ordinary ticks.
    for (size_t use : {40000, 120000, 4000000, 60000, 40000, 120000, 50000, 110000}) {
        buffer.clear();
        dataserver::KeepRoomFor(buffer, use);
        buffer.resize(use);
        if (buffer.data() != block) ++blocks;
        block = buffer.data();
        EXPECT_LE(buffer.capacity(), std::max<size_t>(4 * use + dataserver::kKeptRoomSlack, 2 * 4000000))
            << use;
    }
    // After the spike the next use lets its block go; uses that vary within four times keep theirs.
    EXPECT_LE(buffer.capacity(), 4 * 110000 + dataserver::kKeptRoomSlack);
    EXPECT_LE(blocks, 5u);
    // What it holds stays when the block goes.
    std::vector<int> held(100000, 7);
    held.resize(10);
    EXPECT_TRUE(dataserver::KeepRoomFor(held, 10));
    EXPECT_EQ(held, std::vector<int>(10, 7));
}

// Under the address sanitizer its own allocator holds freed blocks in quarantine: resident memory says
// nothing about glibc's arenas there.
#if !defined(__SANITIZE_ADDRESS__)

TEST(HeapBoundTest, AnArenaKeepsWhatAFirstAnswerNeedsAndGivesBackABurstBeyondIt) {
    dataserver::BoundHeap();
    constexpr double kKeptMb = dataserver::kArenaTopKept / double(1 << 20);
    struct Case {
        size_t blocks;
        double leastKept, mostKept;  // MiB resident after the blocks went
    };
    // 6 MiB stay for the next answers; of 48 MiB no more than the kept top does (the burst may take up
    // the arena the thread before left, and give back what that kept).
    for (const Case& c : {Case{128, 4, kKeptMb}, Case{kBurst, -kKeptMb, kKeptMb + 2}}) {
        double before = 0, peak = 0, after = 0;
        // A thread of its own: an arena of its own, as each of the server's answer threads has.
        std::thread([&] {
            before = ResidentMb();
            std::vector<char*> blocks = Blocks(c.blocks, kBlock);
            peak = ResidentMb();
            for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) delete[] *it;
            after = ResidentMb();
        }).join();
        ASSERT_GT(peak - before, c.blocks * kBlock / double(1 << 20) * 0.8) << "the blocks were not resident";
        EXPECT_GE(after - before, c.leastKept) << c.blocks << " blocks";
        EXPECT_LE(after - before, c.mostKept) << c.blocks << " blocks: kept " << after - before << " of "
                                              << peak - before << " MiB";
    }
}

TEST(HeapBoundTest, HolesBetweenBlocksThatLiveOnGoBackWhenTrimmed) {
    dataserver::BoundHeap();
    std::vector<char*> kept;
    double before = 0, holes = 0, trimmed = 0;
    std::thread([&] {
        before = ResidentMb();
        std::vector<char*> blocks = Blocks(kBurst, kBlock);
        // One block in eight lives on (the last among them): the free ones between are holes that no
        // bound on the arena's top reaches.
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (i % 8 == 0 || i + 1 == blocks.size())
                kept.push_back(blocks[i]);
            else
                delete[] blocks[i];
        }
        holes = ResidentMb();
        dataserver::TrimHeap();
        trimmed = ResidentMb();
    }).join();
    for (char* b : kept) delete[] b;
    // 42 of the 48 MiB were freed; nearly all of it goes back (what stays is the blocks that live on).
    ASSERT_GT(holes - before, 40) << "the holes did not stay resident until the trim";
    EXPECT_GT(holes - trimmed, 34) << holes - before << " MiB before the trim, " << trimmed - before << " after";
}

#endif

TEST(HeapBoundTest, TheServerTrimsAfterItsPushesAtMostAsOftenAsItIsTold) {
    struct Case {
        std::chrono::milliseconds every;
        bool spaced;  // the pushes 30 ms apart
        uint64_t least, most;
    };
    for (const Case& c : {Case{0ms, true, 0, 0}, Case{1h, true, 1, 1}, Case{5ms, true, 3, 5}}) {
        dataserver::ServerOptions options;
        options.market = true;
        options.generateMarket = true;
        options.generatedStocks = 40;
        options.simPeriod = 0ms;
        options.heapTrimEvery = c.every;
        dataserver::DataServer server(options);
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        for (int i = 0; i < 5; ++i) {
            server.simulatorTick();
            // The trim runs on an answer thread: done before the next push may ask again.
            servertest::WaitFor([&] { return server.stats().heapTrims.load() >= std::min<uint64_t>(i + 1, c.least); });
            if (c.spaced) std::this_thread::sleep_for(30ms);
        }
        servertest::WaitFor([&] { return server.stats().heapTrims.load() >= c.least; });
        const uint64_t trims = server.stats().heapTrims.load();
        EXPECT_GE(trims, c.least) << "every " << c.every.count() << " ms";
        EXPECT_LE(trims, c.most) << "every " << c.every.count() << " ms";
        server.stop();
    }
}
