// The data server's market pushes end to end: one simulator second after another at full speed, each
// pushing the changed cells of a 5,000-row quote list to a client over loopback, where the group
// decodes them. Reports changed cells delivered per second (also a row of the closing table), and the
// row of one server tick (move the quotes, keep the client's statement, push its changes) in processor
// time of the server's loop thread, which the load of other programs on the machine does not stretch.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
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

// A market server of 5,000 quote rows that ticks by hand (or every `period` when given), and a client
// holding `statement`.
struct TickSetup {
    explicit TickSetup(const char* statement = kQuoteList,
                       std::chrono::milliseconds period = std::chrono::milliseconds(0)) {
        halvex::log4z::ILog4zManager::getInstance().setLoggerDisplay(0, false);
        dataserver::ServerOptions options;
        options.market = true;
        options.generateMarket = true;
        options.generatedStocks = 4995;  // with the indices, 5,000 rows
        options.simPeriod = period;
        server = std::make_unique<dataserver::DataServer>(options);
        if (!server->start(error)) return;
        client = std::make_unique<PushClient>(HalvexBase::CreateClientConfig("127.0.0.1", server->port()));
        if (!(error = client->openQuoteLink()).empty()) return;
        group = tables::CreateSqlEngineClientGroup(10, 0);
        group->SetQuery(0, statement);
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
            tables::ReleaseSqlEngineClientGroup(group);
        }
        client.reset();
        server.reset();
    }
    // One tick pushed to the client and decoded there.
    bool tick() { return server->simulatorTick() == 1 && client->feed(group, kChannel); }
    // The processor time of the server's loop thread so far, which other programs do not stretch.
    double loopCpuMs() {
        if (!loopClock) server->runInLoop([&] { pthread_getcpuclockid(pthread_self(), &*(loopClock = clockid_t{})); });
        timespec t{};
        clock_gettime(*loopClock, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }
    std::optional<clockid_t> loopClock;

    std::string error;
    std::unique_ptr<dataserver::DataServer> server;
    std::unique_ptr<PushClient> client;
    tables::CSqlEngineClientGroup* group = nullptr;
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
    auto cpuMs = [&] { return s.loopCpuMs(); };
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
        const std::string rows = std::to_string(s.server->market()->securities().size());
        const bench::Ratio tick = bench::RatioOf(perTick);
        bench::Report("server tick (ms of loop-thread CPU), " + rows + " rows, 1 client", "1 ms", tick,
                      bench::AtMost(1));
        // Changed cells delivered and decoded per second of wall time.
        bench::Report("pushed cells delivered and decoded (M cells/s), " + rows + " rows, 1 client",
                      "1 M cells/s", bench::RatioOf(cellRates), bench::AtLeast(3));
        state.counters["tick_cpu_ms"] = tick.median;
    }
}
BENCHMARK(BM_ServerTick)->Iterations(1)->Unit(benchmark::kMillisecond);

// A sorted list of every row at a simulator tick of 1 ms, its pushes decoded by the client as they come.
// Two lags: the simulator's, the ticks due by the clock less the ticks done (a loop thread that let the
// timer's missed firings go would fall behind without end, the quotes moving slower than time); and the
// client's, how long ago the server had sent the last push the client decoded. The rows are how much
// each grows per second of a round, from the median lag of its first and last quarter of samples. (The
// lag at one moment swings by the ticks of a push simulated at once, several milliseconds on a busy
// machine; the difference of a round's two single ends took that swing twice and read it as growth.)
void BM_SortedListAt1msTick(benchmark::State& state) {
    TickSetup s("select zelkcode, name, match, change, changerange, volume, amount from md.quote "
                "order by changerange desc",
                std::chrono::milliseconds(1));
    if (!s.ready) return state.SkipWithError(s.error.c_str());
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> stop{false}, failed{false};
    std::atomic<uint64_t> decoded{0};
    std::thread reader([&] {
        while (!stop && !failed) {
            if (s.client->feed(s.group, kChannel))
                ++decoded;
            else
                failed = true;
        }
    });
    const auto& stats = s.server->stats();
    struct Sample {
        Clock::time_point at;
        uint64_t ticks, sent, decoded;
        double loopMs;
    };
    std::vector<Sample> samples;
    const Sample zero{Clock::now(), stats.simulatorTicks.load(), stats.queryPushes.load(), decoded.load(),
                      s.loopCpuMs()};
    auto take = [&] {
        samples.push_back({Clock::now(), stats.simulatorTicks.load() - zero.ticks,
                           stats.queryPushes.load() - zero.sent, decoded.load() - zero.decoded, s.loopCpuMs()});
    };
    // The first sample that saw the server send the push the client decoded last.
    auto pushLagMs = [&](const Sample& now) {
        const auto it = std::lower_bound(samples.begin(), samples.end(), now.decoded,
                                         [](const Sample& a, uint64_t n) { return a.sent < n; });
        return it == samples.end() ? 0.0 : std::chrono::duration<double, std::milli>(now.at - it->at).count();
    };
    auto tickLagMs = [&](const Sample& now) {
        return std::chrono::duration<double, std::milli>(now.at - zero.at).count() - static_cast<double>(now.ticks);
    };
    // The growth of lagMs over the samples [from, to), in ms per s: the median lag of the last quarter
    // less that of the first, over the time between their middles.
    auto growth = [&](size_t from, size_t to, auto lagMs) {
        const size_t q = std::max<size_t>((to - from) / 4, 1);
        auto medianLag = [&](size_t at) {
            std::vector<double> lags;
            for (size_t i = at; i < at + q; ++i) lags.push_back(lagMs(samples[i]));
            return bench::Median(std::move(lags));
        };
        const double seconds =
            std::chrono::duration<double>(samples[to - q + q / 2].at - samples[from + q / 2].at).count();
        return (medianLag(to - q) - medianLag(from)) / std::max(seconds, 1e-3);
    };
    std::vector<double> tickGrowth, cpuGrowth, pushGrowth;
    for (auto _ : state) {
        // The first round settles the list.
        for (int round = 0; round <= bench::kMinRounds && !failed; ++round) {
            take();
            const size_t first = samples.size() - 1;
            const Sample start = samples.back();
            for (int i = 0; i < 100; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                take();
            }
            const Sample& end = samples.back();
            if (round == 0) continue;
            tickGrowth.push_back(growth(first, samples.size(), tickLagMs));
            // The same had the loop a core of its own: the ticks its processor time would have let through
            // against the ticks that time took (below 0, it keeps up and waits for the timer).
            const double loopMs = end.loopMs - start.loopMs;
            cpuGrowth.push_back(1000 * (1 - static_cast<double>(end.ticks - start.ticks) / std::max(loopMs, 1e-3)));
            pushGrowth.push_back(growth(first, samples.size(), pushLagMs));
        }
    }
    stop = true;
    reader.join();
    if (failed) return state.SkipWithError("a push was not decoded");
    const Sample& last = samples.back();
    const double seconds = std::chrono::duration<double>(last.at - zero.at).count();
    state.counters["ticks_per_s"] = static_cast<double>(last.ticks) / seconds;
    state.counters["pushes_per_s"] = static_cast<double>(last.sent) / seconds;
    state.counters["tick_lag_ms"] = tickLagMs(last);
    state.counters["loop_ms_per_tick"] = (last.loopMs - zero.loopMs) / std::max<double>(static_cast<double>(last.ticks), 1);
    state.counters["push_lag_ms"] = pushLagMs(last);
    state.counters["loop_cpu_lag_growth"] = bench::RatioOf(cpuGrowth).median;
    bench::Report("sorted 5,000-row list at a 1 ms tick: growth of the tick lag (ms per s)", "1 ms/s",
                  bench::RatioOf(tickGrowth), bench::AtMost(5));
    bench::Report("sorted 5,000-row list at a 1 ms tick: growth of the push lag (ms per s)", "1 ms/s",
                  bench::RatioOf(pushGrowth), bench::AtMost(20));
}
BENCHMARK(BM_SortedListAt1msTick)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
