// The data server's market pushes end to end: one simulator second after another at full speed, each
// pushing the changed cells of a 5,000-row quote list to a client over loopback, where the group
// decodes them. Reports changed cells delivered per second (also a row of the closing table), and the
// row of one server tick (move the quotes, keep the client's statement, push its changes) in processor
// time of the server's loop thread, which the load of other programs on the machine does not stretch.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "BlockClient.h"
#include "DataServer.h"
#include "bench/Ratio.h"
#include "connect/HalvexClientNet.h"
#include "connect/ZsdbPacket.h"
#include "market/MarketStore.h"
#include "net/ClientConfig.h"
#include "net/ILog4zManager.h"
#include "tables/CSqlEngineClient.h"
#include "tables/CSqlEngineClientGroup.h"

namespace {

constexpr int kChannel = 30;
const char* kQuoteList =
    "select zelkcode, name, preclose, open, high, low, match, change, changerange, volume, amount, "
    "buyprice1, sellprice1 from md.quote";

using PushClient = benchserver::BlockClient;

// A market server of 5,000 quote rows that ticks by hand, and a client holding the quote list.
struct TickSetup {
    TickSetup() {
        halvex::log4z::ILog4zManager::getInstance().setLoggerDisplay(0, false);
        dataserver::ServerOptions options;
        options.market = true;
        options.generateMarket = true;
        options.generatedStocks = 4995;  // with the indices, 5,000 rows
        options.simPeriod = std::chrono::milliseconds(0);
        server = std::make_unique<dataserver::DataServer>(options);
        if (!server->start(error)) return;
        client = std::make_unique<PushClient>(HalvexBase::CreateClientConfig("127.0.0.1", server->port()));
        if (!(error = client->openQuoteLink()).empty()) return;
        group = CreateSqlEngineClientGroup(10, 0);
        group->SetQuery(0, kQuoteList);
        int sent = 0;
        if (client->CommitQuery(kChannel, group, &sent, nullptr, nullptr) != 0 ||
            !client->feed(group, kChannel) ||
            group->GetQuery(0)->GetRecordCount() != server->market()->securities().size()) {
            error = "quote list not answered";
            return;
        }
        ready = true;
    }
    ~TickSetup() {
        int sent = 0;
        if (group) {
            if (client) client->CloseQuery(kChannel, group, &sent);
            ReleaseSqlEngineClientGroup(group);
        }
        client.reset();
        server.reset();
    }
    // One tick pushed to the client and decoded there.
    bool tick() { return server->simulatorTick() == 1 && client->feed(group, kChannel); }

    std::string error;
    std::unique_ptr<dataserver::DataServer> server;
    std::unique_ptr<PushClient> client;
    CSqlEngineClientGroup* group = nullptr;
    bool ready = false;
};

void BM_SimulatorPushesToClient(benchmark::State& state) {
    TickSetup s;
    if (!s.ready) return state.SkipWithError(s.error.c_str());
    const uint64_t cellsBefore = s.server->stats().cellsPushed.load();
    for (auto _ : state) {
        if (!s.tick()) {
            state.SkipWithError("push not delivered");
            break;
        }
    }
    const double cells = static_cast<double>(s.server->stats().cellsPushed.load() - cellsBefore);
    state.counters["cells"] = benchmark::Counter(cells, benchmark::Counter::kIsRate);
    state.counters["cells_per_tick"] = cells / static_cast<double>(state.iterations());
    state.SetLabel("cells = changed cells delivered per second");
}
BENCHMARK(BM_SimulatorPushesToClient)->UseRealTime()->Unit(benchmark::kMillisecond);

// The loop thread's processor clock over rounds of 20 ticks.
void BM_ServerTick(benchmark::State& state) {
    TickSetup s;
    if (!s.ready) return state.SkipWithError(s.error.c_str());
    clockid_t loop{};
    s.server->runInLoop([&] { pthread_getcpuclockid(pthread_self(), &loop); });
    auto cpuMs = [&] {
        timespec t{};
        clock_gettime(loop, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    for (auto _ : state) {
        std::vector<double> perTick, cellRates;
        for (int round = 0; round < 11; ++round) {
            const double before = cpuMs();
            const uint64_t cellsBefore = s.server->stats().cellsPushed.load();
            const auto wallBefore = std::chrono::steady_clock::now();
            for (int t = 0; t < 20; ++t)
                if (!s.tick()) return state.SkipWithError("push not delivered");
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
            perTick.push_back((cpuMs() - before) / 20);
            cellRates.push_back(static_cast<double>(s.server->stats().cellsPushed.load() - cellsBefore) /
                                std::max(seconds, 1e-9) / 1e6);
        }
        std::sort(perTick.begin(), perTick.end());
        std::sort(cellRates.begin(), cellRates.end());
        const std::string rows = std::to_string(s.server->market()->securities().size());
        bench::Report("server tick (ms of loop-thread CPU), " + rows + " rows, 1 client", "1 ms",
                      {perTick[perTick.size() / 2], perTick.front()}, bench::AtMost(1));
        // Changed cells delivered and decoded per second of wall time; "min" is the slowest round.
        bench::Report("pushed cells delivered and decoded (M cells/s), " + rows + " rows, 1 client",
                      "1 M cells/s", {cellRates[cellRates.size() / 2], cellRates.front()}, bench::AtLeast(3));
        state.counters["tick_cpu_ms"] = perTick[perTick.size() / 2];
    }
}
BENCHMARK(BM_ServerTick)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
