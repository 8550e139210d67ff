#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "platform/RunLoop.h"

using platform::RunLoop;

// Closures posted from one producer thread and run on the main loop, end to end.
static void BM_PostFromThreadToMainLoop(benchmark::State& state) {
    RunLoop& loop = RunLoop::main();
    const int64_t batch = state.range(0);
    for (auto _ : state) {
        int64_t ran = 0;
        std::thread producer([&] {
            for (int64_t i = 0; i < batch; ++i) loop.post([&ran] { ++ran; });
        });
        loop.runUntil([&] { return ran == batch; }, 60000);
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["closures/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostFromThreadToMainLoop)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Posting alone, as seen by the network thread that hands work over (the loop drains later).
static void BM_PostOnly(benchmark::State& state) {
    RunLoop& loop = RunLoop::main();
    for (auto _ : state) {
        loop.post([] {});
        if (loop.pendingPosts() > 100000) {
            state.PauseTiming();
            loop.runUntilIdle();
            state.ResumeTiming();
        }
    }
    loop.runUntilIdle();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostOnly);
