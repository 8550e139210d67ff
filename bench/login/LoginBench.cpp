// Login round trips over loopback (request encoded, sent over the login connection, checked against
// the server's account database, answer decoded), and the codec alone.
#include <benchmark/benchmark.h>

#include <atomic>

#include "bench/net/CoreBenchUtil.h"
#include "net/CompactCodec.h"
#include "login/ZESession.h"
#include "net/CMSMessageP81.h"

namespace {

// Times full login exchanges on one connection with a single request in flight and, separately,
// pack and unpack passes over 256 integers that need no server. In the login case the client
// callback copies each answer into a shared string under a mutex and then raises an atomic
// counter, on which the benchmark thread spins before decoding. The copy has to come before the
// count, or the decoder could read the previous answer.
void BM_LoginRoundTrip(benchmark::State& state) {
    corebench::CoreRig rig;
    auto connection = rig.client->open(dataserver::DataServer::kLoginResource);
    if (!connection) {
        state.SkipWithError("no login connection");
        return;
    }
    login::ZESession session;
    session.setStrLoginName("demo");
    session.setStrPassword("demo");
    std::atomic<int> answers{0};
    std::mutex mutex;
    std::string last;
    rig.client->onMessage = [&](std::shared_ptr<HalvexBase::CMSMessage>& m) {
        size_t n = 0;
        auto* p = static_cast<const char*>(m->getBodyData(&n));
        {
            std::lock_guard<std::mutex> lock(mutex);
            last.assign(p, n);
        }
        ++answers;
    };
    int expected = 0;
    for (auto _ : state) {
        auto request = session.buildLoginRequest();
        auto m = HalvexBase::CMSMessageP81::create();
        m->setBody(request.data(), static_cast<uint32_t>(request.size()));
        connection->SendMessage(m);
        ++expected;
        while (answers.load() < expected) std::this_thread::yield();
        std::string info;
        std::lock_guard<std::mutex> lock(mutex);
        if (session.loginAuthDecode(reinterpret_cast<const uint8_t*>(last.data()), last.size(), info) != 1) {
            state.SkipWithError("login refused");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoginRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CompactInt32(benchmark::State& state) {
    uint8_t buffer[5 * 256];
    int32_t values[256];
    // The product wraps modulo 2^32 and the varying shift spreads the magnitudes: i = 1 gives
    // 0x4F1BBCD8, i = 31 gives 0, and i = 32, shifted by 0, gives 0xC6EF3620, which is negative as
    // an int32_t.
    for (int i = 0; i < 256; ++i) values[i] = (i * 2654435761u) >> (i % 32);
    for (auto _ : state) {
        uint8_t* p = buffer;
        for (int32_t v : values) p += net::PackInt32(p, v);
        const uint8_t* q = buffer;
        // 64 bits wide, so 256 values of either sign cannot overflow the total.
        int64_t sum = 0;
        for (int i = 0; i < 256; ++i) {
            int32_t v = 0;
            q += net::UnpackInt32(q, v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_CompactInt32);

}  // namespace
