#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/CPU.h"
#include "net/CSRWLock.h"
#include "net/FIFOQueue.h"
#include "net/StringUtil.h"

using namespace HalvexBase;
using namespace std::chrono_literals;

namespace {
int g_items[4];

// Stops the queue when the test ends, however it ends: a pusher or popper thread it left waiting ends
// with it instead of holding the test in its future's end.
struct StopAtEnd {
    FIFOQueue& q;
    ~StopAtEnd() { q.Stop(); }
};

// The thread's answer once it came within the deadline.
template <typename T>
std::optional<T> within(std::future<T>& f, std::chrono::seconds limit = 10s) {
    if (f.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return f.get();
}
}  // namespace

TEST(FIFOQueueTest, FullQueueBlocksPushUntilPop) {
    FIFOQueue q(1);
    ASSERT_EQ(q.Push(&g_items[0]), 0);
    auto pusher = std::async(std::launch::async, [&] {
        int r;
        while ((r = q.Push(&g_items[1])) == FIFOQueue::kRetry) {
        }
        return r;
    });
    StopAtEnd stop{q};
    EXPECT_EQ(pusher.wait_for(20ms), std::future_status::timeout);
    void* out = nullptr;
    ASSERT_EQ(q.Pop(out), 0);
    EXPECT_EQ(out, &g_items[0]);
    EXPECT_EQ(within(pusher), 0) << "the push did not end within 10 s of the pop";
    ASSERT_EQ(q.Pop(out), 0);
    EXPECT_EQ(out, &g_items[1]);
}

TEST(FIFOQueueTest, BulkPushWaitsForRoomAndKeepsOrder) {
    FIFOQueue q(2);
    void* items[] = {&g_items[0], &g_items[1], &g_items[2], &g_items[3]};
    auto pusher = std::async(std::launch::async, [&] { return q.PushBulk(items, 4); });
    StopAtEnd stop{q};
    EXPECT_EQ(pusher.wait_for(20ms), std::future_status::timeout);
    std::vector<void*> out;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (out.size() < 4 && std::chrono::steady_clock::now() < deadline) {
        void* e = nullptr;
        if (q.Pop(e) == 0) out.push_back(e);
    }
    ASSERT_EQ(out.size(), 4u) << "the four elements did not come out within 10 s";
    EXPECT_EQ(within(pusher), 4u) << "the bulk push did not end within 10 s";
    EXPECT_EQ(out, std::vector<void*>(std::begin(items), std::end(items)));
}

// An element standing for several messages counts them against the capacity; one heavier than the whole
// capacity still goes in, alone, once the queue is empty.
TEST(FIFOQueueTest, WeightedElementsCountAgainstTheCapacity) {
    FIFOQueue q(4);
    ASSERT_EQ(q.Push(&g_items[0], 3), 0);
    EXPECT_EQ(q.Size(), 3u);
    auto heavy = std::async(std::launch::async, [&] {
        int r;
        while ((r = q.Push(&g_items[1], 9)) == FIFOQueue::kRetry) {
        }
        return r;
    });
    StopAtEnd stop{q};
    EXPECT_EQ(heavy.wait_for(20ms), std::future_status::timeout);
    void* out = nullptr;
    ASSERT_EQ(q.Pop(out), 0);
    EXPECT_EQ(out, &g_items[0]);
    EXPECT_EQ(within(heavy), 0) << "the heavy push did not end within 10 s of the pop";
    EXPECT_EQ(q.Size(), 9u);
    ASSERT_EQ(q.Pop(out), 0);
    EXPECT_EQ(out, &g_items[1]);
    EXPECT_EQ(q.Size(), 0u);
}

TEST(FIFOQueueTest, BulkPushEndsWithTheQueue) {
    FIFOQueue q(1);
    void* items[] = {&g_items[0], &g_items[1], &g_items[2]};
    auto pusher = std::async(std::launch::async, [&] { return q.PushBulk(items, 3); });
    // Stop only once the first element is in, however late the pusher's thread starts.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (q.Size() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    if (q.Size() == 0) {
        q.Stop();  // the pusher ends with it
        FAIL() << "the pusher put nothing in within 10 s";
    }
    EXPECT_EQ(pusher.wait_for(20ms), std::future_status::timeout);
    q.Stop();
    EXPECT_EQ(within(pusher), 1u) << "the bulk push did not end within 10 s of the stop";
}

TEST(FIFOQueueTest, StopWakesABlockedPop) {
    FIFOQueue q(4);
    auto popper = std::async(std::launch::async, [&] {
        void* out;
        int r;
        while ((r = q.Pop(out)) == FIFOQueue::kRetry) {
        }
        return r;
    });
    EXPECT_EQ(popper.wait_for(10ms), std::future_status::timeout);
    q.Stop();
    EXPECT_EQ(within(popper), 1) << "the pop did not end within 10 s of the stop";
}

TEST(FIFOQueueTest, StoppedQueueRefusesAndDisposesOldestFirst) {
    std::vector<void*> disposed;
    {
        FIFOQueue q(8, [&](void* e) { disposed.push_back(e); });
        for (int& item : g_items) ASSERT_EQ(q.Push(&item), 0);
        q.Stop();
        void* out = nullptr;
        EXPECT_EQ(q.Pop(out), 1);
        EXPECT_EQ(q.Push(&g_items[0]), 1);
    }
    EXPECT_EQ(disposed, (std::vector<void*>{&g_items[0], &g_items[1], &g_items[2], &g_items[3]}));
}

TEST(FIFOQueueTest, ManyProducersAndConsumersLoseNothing) {
    FIFOQueue q(16);
    constexpr int kPerProducer = 2000;
    static int values[4 * kPerProducer];
    std::atomic<long> sum{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < 4; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                int* v = &values[p * kPerProducer + i];
                *v = p * kPerProducer + i;
                while (q.Push(v) == FIFOQueue::kRetry) {
                }
            }
        });
    }
    for (int c = 0; c < 3; ++c) {
        threads.emplace_back([&] {
            void* out;
            while (true) {
                int r = q.Pop(out);
                if (r == FIFOQueue::kStopped) return;
                if (r == FIFOQueue::kOk) {
                    sum += *static_cast<int*>(out);
                    if (++taken == 4 * kPerProducer) q.Stop();
                }
            }
        });
    }
    // A lost element would keep the consumers waiting for the last one: they are stopped by a deadline.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (taken.load() < 4 * kPerProducer && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(taken.load(), 4 * kPerProducer) << "not every element was taken within 30 s";
    q.Stop();
    for (auto& t : threads) t.join();
    const long n = 4 * kPerProducer;
    EXPECT_EQ(taken.load(), n);
    EXPECT_EQ(sum.load(), n * (n - 1) / 2);
}

TEST(CSRWLockTest, SharedReadersExclusiveWriter) {
    CSRWLock lock;
    ASSERT_EQ(lock.Lock(true), 0);
    ASSERT_EQ(lock.Lock(true), 0);  // two shared holders
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        lock.Lock(false);
        wrote = true;
        lock.Unlock(false);
    });
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(wrote.load());
    lock.Unlock(true);
    lock.Unlock(true);
    writer.join();
    EXPECT_TRUE(wrote.load());
    EXPECT_TRUE(CPU::BindToFirstCpu());
    EXPECT_TRUE(CPU::BindToOtherCpu());
}

// A thread that asks to wake promptly keeps its class, nice value and reset-on-fork flag; a normal one
// gets a shorter slice where the scheduler tells slices, one of another class keeps its own.
TEST(CPUTest, WakePromptlyShortensTheSliceOfNormalThreadsOnly) {
    struct Case {
        int policy;
        int niceAdded;  // to the thread's own, which an unprivileged thread can only raise
    };
    for (const Case c : {Case{SCHED_OTHER, 0}, Case{SCHED_OTHER, 5}, Case{SCHED_OTHER | SCHED_RESET_ON_FORK, 0},
                         Case{SCHED_BATCH, 0}}) {
        SCOPED_TRACE("policy " + std::to_string(c.policy) + ", nice +" + std::to_string(c.niceAdded));
        std::thread([c] {
            const id_t self = static_cast<id_t>(gettid());
            sched_param none{};
            ASSERT_EQ(sched_setscheduler(0, c.policy, &none), 0);
            const int nice = std::min(getpriority(PRIO_PROCESS, self) + c.niceAdded, 19);
            ASSERT_EQ(setpriority(PRIO_PROCESS, self, nice), 0);
            const uint64_t before = CPU::TimeSliceNs();
            CPU::WakePromptly();
            EXPECT_EQ(sched_getscheduler(0), c.policy);
            EXPECT_EQ(getpriority(PRIO_PROCESS, self), nice);
            const uint64_t after = CPU::TimeSliceNs();
            if ((c.policy & ~SCHED_RESET_ON_FORK) != SCHED_OTHER) {
                EXPECT_EQ(after, before);
            } else if (before != 0) {
                EXPECT_LT(after, before);
            }
            // Asked again, the slice stays; a shorter one asked for is taken and then kept.
            CPU::WakePromptly();
            EXPECT_EQ(CPU::TimeSliceNs(), after);
            if ((c.policy & ~SCHED_RESET_ON_FORK) == SCHED_OTHER && before != 0) {
                CPU::WakePromptly(100'000);
                EXPECT_EQ(CPU::TimeSliceNs(), 100'000u);
                CPU::WakePromptly();
                EXPECT_EQ(CPU::TimeSliceNs(), 100'000u);
                EXPECT_EQ(getpriority(PRIO_PROCESS, self), nice);
            }
        }).join();
    }
}

TEST(StringUtilTest, Helpers) {
    const uint8_t bytes[] = {0x0A, 0xFF};
    EXPECT_EQ(HexDump(bytes, 2), "0A FF ");
    EXPECT_EQ(HexDump(bytes, 0), "");
    EXPECT_EQ(ByteToHex(0x81), "81");
    EXPECT_EQ(FormatString("%s", std::string(3000, 'x').c_str()).size(), 2047u);
    EXPECT_EQ(FormatString("%d-%s", 5, "a"), "5-a");
    EXPECT_EQ(ToLower("AbC\xC3\x89"), "abc\xC3\x89");
    char text[] = "MiXeD";
    ToLowerInPlace(text);
    EXPECT_STREQ(text, "mixed");
}

// Beside their count, elements may be bounded by the bytes they stand for; one larger than the whole
// byte capacity still goes in, alone, once the queue is empty.
TEST(FIFOQueueTest, ElementsCountTheirBytesAgainstTheByteCapacity) {
    FIFOQueue q(100, {}, 1000);
    ASSERT_EQ(q.Push(&g_items[0], 1, 600), 0);
    EXPECT_EQ(q.Bytes(), 600u);
    auto pushes = std::async(std::launch::async, [&] {
        int r;
        while ((r = q.Push(&g_items[1], 1, 600)) == FIFOQueue::kRetry) {
        }
        while ((r = q.Push(&g_items[2], 1, 5000)) == FIFOQueue::kRetry) {
        }
        return r;
    });
    StopAtEnd stop{q};
    EXPECT_EQ(pushes.wait_for(20ms), std::future_status::timeout);
    EXPECT_EQ(q.Size(), 1u);  // the count had room: the bytes held it back
    void* out = nullptr;
    std::vector<void*> order;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (order.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        if (q.Pop(out) == 0) order.push_back(out);
    }
    ASSERT_EQ(order.size(), 3u) << "the three elements did not come out within 10 s";
    EXPECT_EQ(within(pushes), 0) << "the pushes did not end within 10 s";
    EXPECT_EQ(order, (std::vector<void*>{&g_items[0], &g_items[1], &g_items[2]}));
    EXPECT_EQ(q.Bytes(), 0u);
}

// One producer and one consumer, as between a link's parser and its receive thread: the producer
// pushes in bursts with pauses, so that the consumer both keeps up and falls asleep, and fills the
// queue's count or bytes, so that it also waits for room. Whether the two share a CPU (the consumer
// then dozes instead of spinning) or not, every element comes out once, in order.
TEST(FIFOQueueTest, ProducerAndConsumerKeepOrderOnOneCpuOrTwo) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
    ASSERT_FALSE(cpus.empty());
    auto pin = [](int cpu) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
    };
    struct Case {
        bool shareCpu;
        uint32_t capacity;
        size_t byteCapacity;
    };
    for (const Case& c :
         {Case{true, 8, 0}, Case{true, 1000, 1000}, Case{false, 8, 0}, Case{false, 1000, 1000}}) {
        if (!c.shareCpu && cpus.size() < 2) continue;
        SCOPED_TRACE(std::string(c.shareCpu ? "one CPU" : "two CPUs") +
                     (c.byteCapacity ? ", bytes bound" : ""));
        FIFOQueue q(c.capacity, {}, c.byteCapacity);
        constexpr int kElements = 20000;
        static int values[kElements];
        std::thread producer([&] {
            if (!pin(cpus[0])) return;
            for (int i = 0; i < kElements; ++i) {
                values[i] = i;
                while (q.Push(&values[i], 1, 100) == FIFOQueue::kRetry) {
                }
                if (i % 2000 == 1999) std::this_thread::sleep_for(2ms);  // the consumer goes to sleep
            }
        });
        std::vector<int> out;
        out.reserve(kElements);
        std::thread consumer([&] {
            if (!pin(cpus[c.shareCpu ? 0 : 1])) return;
            void* element = nullptr;
            while (out.size() < kElements) {
                const int r = q.Pop(element);
                if (r == FIFOQueue::kStopped) return;
                if (r == FIFOQueue::kOk) out.push_back(*static_cast<int*>(element));
            }
        });
        producer.join();
        // A lost element or wake-up would leave the consumer waiting: it is stopped by a deadline.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (q.Size() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        q.Stop();
        consumer.join();
        ASSERT_EQ(out.size(), static_cast<size_t>(kElements));
        for (int i = 0; i < kElements; ++i)
            ASSERT_EQ(out[static_cast<size_t>(i)], i) << "out of order at " << i;
    }
}

// Each sleeping consumer is told of an element of its own: two pushed while two consumers sleep wake
// both, so the second is taken while the first one's consumer is still busy with it.
TEST(FIFOQueueTest, TwoElementsWakeTwoSleepingConsumers) {
    FIFOQueue q(8);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    std::atomic<bool> secondTaken{false};
    auto consumer = [&] {
        ++started;
        void* out = nullptr;
        int r;
        while ((r = q.Pop(out)) == FIFOQueue::kRetry) {
        }
        if (r != FIFOQueue::kOk) return;
        // The first element's consumer stays busy until the test ends: the second needs the other one.
        if (out == &g_items[0]) released.wait();
        if (out == &g_items[1]) secondTaken = true;
    };
    auto a = std::async(std::launch::async, consumer);
    auto b = std::async(std::launch::async, consumer);
    StopAtEnd stop{q};
    // Both asleep in Pop, past their spin, before the pushes.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (started.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(q.Push(&g_items[0]), FIFOQueue::kOk);
    ASSERT_EQ(q.Push(&g_items[1]), FIFOQueue::kOk);
    deadline = std::chrono::steady_clock::now() + 10s;
    while (!secondTaken.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    release.set_value();
    EXPECT_TRUE(secondTaken.load()) << "the second element was not taken within 10 s";
}
