// Number texts with the K, W and k unit fields and packed-time texts with tokens, each against the
// C library doing the same values in the same run (snprintf, strftime).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "data/CommonFormat.h"

namespace {

// Times two formatters over 100,000 generated values each and holds each to at most three times
// its C library counterpart. The inputs are built before the timing, and both sides of a pair read
// the same array. The lengths of all the texts go into one sink, which keeps the compiler from
// dropping the work.
constexpr int kValues = 100000;

void BM_CommonFormatRatios(benchmark::State& state) {
    // A fixed seed gives the same inputs in every run, so ratios can be compared between runs.
    std::mt19937_64 rng(69);
    std::uniform_real_distribution<double> spread(0, 12);
    std::vector<double> numbers(kValues);
    std::vector<int64_t> times(kValues);
    for (int i = 0; i < kValues; ++i) {
        // Draws the exponent, not the number, so each power of ten from 1 up to 10^12 is equally
        // likely. A uniform draw would put about 90% of the values above 10^11.
        numbers[static_cast<size_t>(i)] = std::pow(10.0, spread(rng));
        int64_t ms = static_cast<int64_t>(rng() % 4'000'000'000'000ULL);
        // The milliseconds stay below 4 * 10^12, which fits in 42 bits, so they never touch the
        // tag in the top byte.
        times[static_cast<size_t>(i)] = (int64_t{32} << 56) | ms;
    }
    const char* units[] = {"%.2K", "%.2W", "%.2k"};
    size_t sink = 0;
    for (auto _ : state) {
        bench::Ratio numbersRatio = bench::Measure(
            [&] {
                for (int i = 0; i < kValues; ++i) {
                    // The format is passed by non-const pointer, so each call gets a fresh string;
                    // building it is part of the measured time.
                    std::string format = units[i % 3];
                    sink += data::CommonFormat::formatDataString(numbers[static_cast<size_t>(i)], &format, 2)
                                .size();
                }
            },
            [&] {
                for (int i = 0; i < kValues; ++i) {
                    char buffer[64];
                    sink += static_cast<size_t>(
                        std::snprintf(buffer, sizeof buffer, "%.2f", numbers[static_cast<size_t>(i)]));
                }
            },
            5, 0.2);
        bench::Report("100,000 numbers with K, W and k unit fields", "snprintf %.2f of the same values",
                      numbersRatio, bench::AtMost(3));
        bench::Ratio timesRatio = bench::Measure(
            [&] {
                for (int i = 0; i < kValues; ++i)
                    sink += data::CommonFormat::formatDateTimeString(times[static_cast<size_t>(i)],
                                                                     "yyyy-MM-dd hh:mm:ss")
                                .size();
            },
            [&] {
                for (int i = 0; i < kValues; ++i) {
                    // The mask keeps the low 47 bits, dropping the tag, and the division turns
                    // milliseconds into seconds: 1,500 becomes 1, or 1970-01-01 00:00:01 UTC.
                    std::time_t t = static_cast<std::time_t>(
                        (times[static_cast<size_t>(i)] & ((int64_t{1} << 47) - 1)) / 1000);
                    std::tm parts{};
                    gmtime_r(&t, &parts);
                    char buffer[64];
                    sink += std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts);
                }
            },
            5, 0.2);
        bench::Report("100,000 packed times with tokens", "gmtime_r and strftime of the same values",
                      timesRatio, bench::AtMost(3));
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_CommonFormatRatios)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
