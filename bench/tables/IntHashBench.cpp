// The query client's map of binary values against std::unordered_map doing the same work: a news
// answer's picture keys (small ids, as the data server sends) and a column table's style keys
// (spread 64-bit values), each put once and then looked up as cells draw, at the sizes an answer has.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/Ratio.h"
#include "tables/inthash.h"

namespace {

constexpr int kLookupsPerKey = 8;

std::vector<int64_t> Keys(bool spread, int n) {
    std::vector<int64_t> keys;
    std::mt19937_64 random(42);
    for (int i = 1; i <= n; ++i) keys.push_back(spread ? static_cast<int64_t>(random()) : i);
    return keys;
}

void MapVersusUnordered(benchmark::State& state, bool spread) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<int64_t> keys = Keys(spread, n);
    std::vector<int64_t> order = keys;
    std::shuffle(order.begin(), order.end(), std::mt19937_64(7));
    int tag = 0;
    for (auto _ : state) {
        bench::Report(
            std::string("inthash put and ") + std::to_string(kLookupsPerKey) + " gets of " + std::to_string(n) +
                (spread ? " spread" : " small") + " keys",
            "std::unordered_map doing the same",
            bench::Measure(
                [&] {
                    tables::inthash_map* map = tables::inthash_new();
                    for (int64_t k : keys) tables::inthash_put(map, k, &tag);
                    void* v = nullptr;
                    uintptr_t sum = 0;
                    for (int r = 0; r < kLookupsPerKey; ++r)
                        for (int64_t k : order) sum += tables::inthash_get(map, k, &v) == 0;
                    benchmark::DoNotOptimize(sum);
                    tables::inthash_free(map, nullptr, nullptr);
                },
                [&] {
                    std::unordered_map<int64_t, void*> map;
                    for (int64_t k : keys) map.emplace(k, &tag);
                    uintptr_t sum = 0;
                    for (int r = 0; r < kLookupsPerKey; ++r)
                        for (int64_t k : order) sum += map.find(k) != map.end();
                    benchmark::DoNotOptimize(sum);
                }),
            bench::AtMost(1.0));
    }
}

}  // namespace

BENCHMARK_CAPTURE(MapVersusUnordered, small, false)->Arg(200)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MapVersusUnordered, spread, true)->Arg(200)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
