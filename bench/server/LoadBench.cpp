// The data server under many clients that each hold a quote list of their own. The server runs as its
// own process (a generated market of 5,000 rows, a simulator tick a second); this program is its
// clients: raw loopback links, each logged in with its own statement (the clients differ in columns,
// sort key and filter, so no two share a statement), driven by one epoll loop that reads every answer and
// push. Rows of the ratio table: with 100 clients the server's resident set and its share of a core;
// with 1,000 and 10,000 clients the clients it dropped or that missed pushes, the 99th percentile of the
// whole run's first answers (commit sent to the whole answer received; the same of five equal slices of
// the commits printed beside it), the commits spread over 5 and 20 seconds, and its resident set. The
// 10,000 clients need a server of 8 cores: it runs on 8 of the machine's processors (the clients on
// the others), and the row is skipped on a machine of fewer.
#include <benchmark/benchmark.h>
#include <sys/epoll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoadRun.h"
#include "ServerProcess.h"
#include "bench/Ratio.h"

namespace {

using namespace benchserver;
using namespace std::chrono_literals;

// The processors of a server of that many cores, the others left to its clients; empty (and the
// reason in `why`) when the machine has fewer.
constexpr size_t kServerCores = 8;
constexpr size_t kCoresFrom = 10000;  // clients that need a server of kServerCores

// A server of 5,000 quote rows ticking every second, and `clients` of this program holding the list.
void BM_ServerLoad(benchmark::State& state) {
    const size_t clients = static_cast<size_t>(state.range(0));
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < clients + 64) return state.SkipWithError("too few descriptors for the clients");
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    signal(SIGPIPE, SIG_IGN);
    const std::vector<int> allowed = benchserver::AllowedCpus();
    const bool pinned = clients >= kCoresFrom;
    if (pinned && allowed.size() < kServerCores) {
        const std::string why = "needs a server of " + std::to_string(kServerCores) + " cores; this machine gives " +
                                std::to_string(allowed.size());
        return state.SkipWithError(why.c_str());
    }
    // The clients keep off the server's processors while there are others.
    struct Pinning {
        std::vector<int> all;
        ~Pinning() {
            if (!all.empty()) benchserver::RunOn(all);
        }
    } pinning;
    for (auto _ : state) {
        TempFolder folder;
        benchserver::ServerProcess server;
        if (pinned) {
            server.cpus.assign(allowed.begin(), allowed.begin() + kServerCores);
            if (allowed.size() > kServerCores) {
                pinning.all = allowed;
                benchserver::RunOn({allowed.begin() + kServerCores, allowed.end()});
            }
        }
        // HX_LOAD_SERVER runs another build of the server (a reference kept from before a change).
        const char* program = getenv("HX_LOAD_SERVER") ? getenv("HX_LOAD_SERVER") : HX_DATASERVER_PATH;
        if (folder.path.empty() ||
            !server.start(
                program, folder.path,
                {"--generate", "4995", "--sim-period", "1000", "--max-clients", std::to_string(clients + 16),
                 "--max-links-per-user", std::to_string(clients + 16)},
                0, getenv("HX_LOAD_LOG")))  // HX_LOAD_LOG keeps the server's output
            return state.SkipWithError("the data server did not start");
        LoadRun run(server.port);
        std::string error;
        if (!run.logIn(clients, error)) return state.SkipWithError(error.c_str());
        const double cpu0 = server.cpuSeconds();
        long minor0 = 0, major0 = 0, minor1 = 0, major1 = 0;
        server.faults(minor0, major0);
        const double steal0 = StolenSeconds();
        const auto ramp = clients >= kCoresFrom ? 20s : clients >= 1000 ? 5s : 1s;
        if (!run.commitAll(ramp, error)) return state.SkipWithError(error.c_str());
        // Processor time of the server per first answer, its ticks included.
        const double stolen = StolenSeconds() - steal0;
        server.faults(minor1, major1);
        state.counters["first_cpu_ms"] = (server.cpuSeconds() - cpu0) * 1000.0 / static_cast<double>(clients);
        run.hold(2s);
        run.resetPushes();
        // Rounds of two seconds: the server's share of a core and its resident set.
        std::vector<double> cpu, rss;
        for (int round = 0; round < 5; ++round) {
            const double before = server.cpuSeconds();
            const auto t0 = Clock::now();
            run.hold(2s);
            cpu.push_back((server.cpuSeconds() - before) /
                          std::chrono::duration<double>(Clock::now() - t0).count());
            long now = 0, peak = 0;
            server.memory(now, peak);
            rss.push_back(static_cast<double>(now) / 1024.0);
        }
        std::sort(cpu.begin(), cpu.end());
        std::sort(rss.begin(), rss.end());
        const bench::Ratio cpuShare{cpu[cpu.size() / 2], cpu.front()};
        const bench::Ratio rssMb{rss[rss.size() / 2], rss.front()};
        // Ten ticks went by: a client with fewer than eight pushes fell behind or was dropped.
        const double dropped = static_cast<double>(run.dropped(8));
        const double p99 = run.firstAnswerPercentile(0.99);
        // The run's p99 is the row; that of five equal slices of the commits (a few seconds each) is
        // printed beside it, to tell a stall of the machine (whose answers make one slice slow) from a
        // server slow throughout.
        const std::vector<double> slices = run.firstAnswerPercentiles(bench::kMinRounds, 0.99);
        std::string sliceText;
        for (double v : slices) {
            char one[32];
            std::snprintf(one, sizeof one, "%s%.1f", sliceText.empty() ? "" : " ", v);
            sliceText += one;
        }
        if (p99 >= 100) {
            fprintf(stderr, "p99 of the slices of the commits: %s ms\n", sliceText.c_str());
            fprintf(stderr,
                    "over the commits: server page faults %ld minor, %ld major; machine time stolen %.3f s\n",
                    minor1 - minor0, major1 - major0, stolen);
            run.printSlowest(30);
        }
        state.counters["rss_mb"] = rssMb.median;
        state.counters["cpu_share"] = cpuShare.median;
        state.counters["first_p50_ms"] = run.firstAnswerPercentile(0.5);
        state.counters["first_p99_ms"] = p99;
        state.counters["dropped"] = dropped;
        const std::string n = std::to_string(clients);
        if (clients <= 100) {
            bench::Report("data server RSS (MB), " + n + " clients, distinct statements over 5,000 quotes",
                          "1 MB", rssMb, bench::AtMost(150));
            bench::Report("data server CPU, " + n + " clients, distinct statements, 1 s tick", "one core",
                          cpuShare, bench::AtMost(0.10));
        } else {
            const std::string on = pinned ? ", server on " + std::to_string(kServerCores) + " cores" : "";
            bench::Report("clients dropped of " + n + " with distinct statements over 5,000 quotes" + on,
                          "1 client", {dropped, dropped}, bench::AtMost(0));
            bench::Report("first answer p99 (ms), " + n + " clients, distinct statements, commits over " +
                              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(ramp).count()) +
                              " s" + on,
                          "1 ms; p99 of five slices of the commits: " + sliceText, {p99, p99}, bench::AtMost(100));
            bench::Report("data server RSS (MB), " + n + " clients, distinct statements over 5,000 quotes" + on,
                          "1 MB", rssMb, bench::AtMost(pinned ? 2048 : 1024));
        }
    }
}
BENCHMARK(BM_ServerLoad)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
