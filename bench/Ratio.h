// A figure timed against its reference in interleaved rounds of the same program, so that both see the
// same machine load. Each result prints one tab-separated line starting with "RATIO", which
// scripts/run-benchmarks gathers into its closing table.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Goal {
    double limit;
    bool atMost;  // the ratio must stay at or below the limit; else at or above it
};
inline Goal AtMost(double limit) {
    return {limit, true};
}
inline Goal AtLeast(double limit) {
    return {limit, false};
}

struct Ratio {
    double median = 0;
    double min = 0;
};

// The middle of the values (the upper one of an even count).
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median and least of ratios taken round by round; none for no rounds.
inline Ratio RatioOf(const std::vector<double>& ratios) {
    if (ratios.empty()) return {};
    return {Median(ratios), *std::min_element(ratios.begin(), ratios.end())};
}

namespace detail {

template <typename Run>
double SecondsPerRun(Run& run, int runs) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
}

// Time per run, each run followed by `settle` outside the timing.
template <typename Run, typename Settle>
double SettledSecondsPerRun(Run& run, Settle& settle, int runs) {
    double seconds = 0;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        run();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        settle();
    }
    return seconds / runs;
}

// Enough runs to fill about `seconds`.
template <typename Run>
int Runs(Run& run, double seconds) {
    double once = std::max(SecondsPerRun(run, 1), 1e-9);
    return std::clamp(static_cast<int>(seconds / once), 1, 1 << 20);
}

}  // namespace detail

// Time per run of `figure` over time per run of `reference`, one ratio per round.
template <typename Figure, typename Reference>
Ratio Measure(Figure figure, Reference reference, int rounds = 11, double roundSeconds = 0.02) {
    const int f = detail::Runs(figure, roundSeconds);
    const int r = detail::Runs(reference, roundSeconds);
    std::vector<double> ratios;
    for (int i = 0; i < rounds; ++i) {
        double a = detail::SecondsPerRun(figure, f);
        double b = detail::SecondsPerRun(reference, r);
        ratios.push_back(a / std::max(b, 1e-12));
    }
    std::sort(ratios.begin(), ratios.end());
    return {ratios[ratios.size() / 2], ratios.front()};
}

// The same for a figure whose results must be taken down (a page it opened is closed): `settle` runs
// after each run of the figure, outside the timing.
template <typename Figure, typename Reference, typename Settle>
Ratio MeasureSettled(Figure figure, Reference reference, Settle settle, int rounds = 11,
                     double roundSeconds = 0.02) {
    auto settled = [&](int runs) { return detail::SettledSecondsPerRun(figure, settle, runs); };
    const int f = std::clamp(static_cast<int>(roundSeconds / std::max(settled(1), 1e-9)), 1, 1 << 20);
    const int r = detail::Runs(reference, roundSeconds);
    std::vector<double> ratios;
    for (int i = 0; i < rounds; ++i) {
        double a = settled(f);
        double b = detail::SecondsPerRun(reference, r);
        ratios.push_back(a / std::max(b, 1e-12));
    }
    std::sort(ratios.begin(), ratios.end());
    return {ratios[ratios.size() / 2], ratios.front()};
}

// Pass or fail goes by the median.
inline void Report(const std::string& figure, const std::string& reference, Ratio ratio, Goal goal) {
    const bool pass = goal.atMost ? ratio.median <= goal.limit : ratio.median >= goal.limit;
    std::printf("RATIO\t%s\t%s\t%.3f\t%.3f\t%s %g\t%s\n", figure.c_str(), reference.c_str(), ratio.median,
                ratio.min, goal.atMost ? "<=" : ">=", goal.limit, pass ? "pass" : "FAIL");
    std::fflush(stdout);
}

}  // namespace bench
