// The storm row of the ratio table: the storm of Storm.h (1,000 malformed links, idle and half-sent
// huge-frame clients, clients that never read with and without a login, the server under a
// 128-descriptor limit) while a valid login is timed again and again; its 95th percentile and the
// server's peak RSS against their goals.
#include <benchmark/benchmark.h>

#include "Storm.h"
#include "bench/Ratio.h"

namespace {

void BM_ServerStorm(benchmark::State& state) {
    for (auto _ : state) {
        benchserver::StormResult r;
        std::string error;
        if (!benchserver::RunStorm(HX_DATASERVER_PATH, r, error)) return state.SkipWithError(error.c_str());
        state.counters["login_p95_ms"] = r.loginP95Ms;
        state.counters["peak_rss_mb"] = r.peakRssMb;
        state.counters["failed_logins"] = r.failedLogins;
        bench::Report("valid-login p95 (ms) in a storm of 1,000 hostile links", "1 ms",
                      {r.loginP95Ms, r.loginP95Ms}, bench::AtMost(benchserver::StormResult::kP95GoalMs));
        bench::Report("data server peak RSS (MB) in that storm", "1 MB", {r.peakRssMb, r.peakRssMb},
                      bench::AtMost(benchserver::StormResult::kPeakGoalMb));
    }
}
BENCHMARK(BM_ServerStorm)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
