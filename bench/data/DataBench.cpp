// Formatting prices and volumes with control strings, against plain snprintf("%.2f") of the same
// values in the same run; the counter "ratio" is the first time over the second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "data/ZEFormater.h"

namespace {

// Formats a million mixed prices and volumes with ZEFormater, then prints the same values with
// snprintf, reading the clock before, between and after the two loops. The times add up over the
// iterations and become counters at the end.
constexpr int kValues = 1000000;

std::vector<double> Values() {
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> price(1, 3000);
    std::uniform_real_distribution<double> volume(0, 5e9);
    std::vector<double> v(kValues);
    // Even places hold prices and odd ones volumes. The loop below picks its control string by the
    // same parity, so prices get "k" and volumes "2W S股".
    for (int i = 0; i < kValues; ++i) v[i] = i % 2 ? volume(rng) : price(rng);
    return v;
}

void BM_FormatWithControlStrings(benchmark::State& state) {
    const std::vector<double> values = Values();
    data::ZEFormater& f = data::ZEFormater::defaultFormater();
    const std::string controls[] = {"k", "2W S股"};
    double formatSeconds = 0, printfSeconds = 0;
    size_t sink = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kValues; ++i) sink += f.formatNumber(values[i], controls[i % 2], 2).size();
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kValues; ++i) {
            char buf[64];
            sink += static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.2f", values[i]));
        }
        auto t2 = std::chrono::steady_clock::now();
        formatSeconds += std::chrono::duration<double>(t1 - t0).count();
        printfSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ratio"] = formatSeconds / printfSeconds;
    // Divides by all values formatted: 0.3 seconds over 3 iterations of a million values gives 100
    // ns.
    state.counters["ns/value"] = formatSeconds * 1e9 / (static_cast<double>(state.iterations()) * kValues);
}
BENCHMARK(BM_FormatWithControlStrings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
