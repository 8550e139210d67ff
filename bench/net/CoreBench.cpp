// Pushes per second from the data server through the client core (tunnel, ordering, application
// handler) to the application thread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "CoreBenchUtil.h"

namespace {

// Pushes batches of one fixed body from the in-process server and spins until the client's handler
// has counted them all. Both the counter and its target are cumulative, so with a batch of 1000
// the second iteration waits for 2000.
void BM_ServerPushesThroughClientCore(benchmark::State& state) {
    corebench::CoreRig rig;
    if (!rig.client->open("quotes.push")) {
        state.SkipWithError("no virtual connection");
        return;
    }
    std::atomic<int64_t> received{0};
    rig.client->onPush = [&](std::shared_ptr<HalvexBase::CMSMessage>&) { ++received; };
    std::vector<uint8_t> body(16 + 100, 0);
    // Indexes 0 and 12 repeat the two sizes in the allocation above, 16 and 100, so change them
    // together.
    body[0] = 16;
    body[1] = 1;
    body[2] = 4;
    body[12] = 100;
    const int64_t batch = state.range(0);
    int64_t target = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < batch; ++i) rig.server.push("quotes.push", body);
        target += batch;
        while (received.load() < target) std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ServerPushesThroughClientCore)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
