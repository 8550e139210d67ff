// A figure timed against its reference in interleaved rounds of the same program, so that both see the
// same machine load. Single-thread figures are timed on the thread's processor clock, which other
// programs on a busy machine do not stretch; figures that wait on other threads or processes take the
// wall clock (MeasureWall). Each result prints one tab-separated line starting with "RATIO", which
// scripts/run-benchmarks gathers into its closing table.
#pragma once

#include <time.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <string>
#include <type_traits>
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

// The rounds' median and least, and the middle half of them (lower to upper quartile). A figure taken
// once (rounds 0) has no spread: low and high are its median.
struct Ratio {
    double median = 0;
    double min = 0;
    double low = 0, high = 0;
    int rounds = 0;
};

// Every timed row takes at least this many rounds: its median then stands for the row.
inline constexpr int kMinRounds = 5;

// The middle of the values (the upper one of an even count).
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median, least and quartiles of figures taken round by round; none for no rounds.
inline Ratio RatioOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size(), q = (n - 1) / 4;
    return {values[n / 2], values.front(), values[q], values[n - 1 - q], static_cast<int>(n)};
}

// The same figures in another unit.
inline Ratio Scaled(Ratio r, double factor) {
    r.median *= factor;
    r.min *= factor;
    r.low *= factor;
    r.high *= factor;
    return r;
}

// Seconds per run of each side, one entry per round.
struct Rounds {
    std::vector<double> figure, reference;
};

// Figure over reference, round by round.
inline Ratio RatioOf(const Rounds& rounds) {
    std::vector<double> ratios;
    for (size_t i = 0; i < rounds.figure.size(); ++i)
        ratios.push_back(rounds.figure[i] / std::max(rounds.reference[i], 1e-12));
    return RatioOf(std::move(ratios));
}

// Processor time of the calling thread, in seconds.
inline double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

enum class Clock { kThread, kWall };

namespace detail {

inline double Now(Clock clock) {
    return clock == Clock::kThread ? ThreadSeconds() : WallSeconds();
}

// Time of `runs` runs, each followed by `settle` outside the timing.
template <typename Run, typename Settle>
double SettledSeconds(Run& run, Settle& settle, int runs, Clock clock = Clock::kThread) {
    double seconds = 0;
    for (int i = 0; i < runs; ++i) {
        const double t0 = Now(clock);
        run();
        seconds += Now(clock) - t0;
        settle();
    }
    return seconds;
}

template <typename Run, typename Settle>
double SettledSecondsPerRun(Run& run, Settle& settle, int runs, Clock clock = Clock::kThread) {
    return SettledSeconds(run, settle, runs, clock) / runs;
}

template <typename Run>
double Seconds(Run& run, int runs, Clock clock) {
    const double t0 = Now(clock);
    for (int i = 0; i < runs; ++i) run();
    return Now(clock) - t0;
}

template <typename Run>
double SecondsPerRun(Run& run, int runs, Clock clock) {
    return Seconds(run, runs, clock) / runs;
}

// Enough runs to fill about `seconds`, given the time of one.
inline int RunsFor(double once, double seconds) {
    return std::clamp(static_cast<int>(seconds / std::max(once, 1e-9)), 1, 1 << 20);
}

// Runs that fill about `seconds`, from a batch long enough to time: one run of a figure of nanoseconds
// is mostly the clock's own cost, which would make its rounds a fraction of their length.
template <typename TimeRuns>
int RunsFilling(TimeRuns& timeRuns, double seconds) {
    int runs = 1;
    double t = timeRuns(runs);
    while (t < seconds / 16 && runs < (1 << 20)) {
        runs *= 8;
        t = timeRuns(runs);
    }
    // One batch stretched by a burst of load (on a virtual machine the thread's clock also counts time
    // the host took the core away) would size every round short, and too short a round cannot alternate
    // its blocks: the least of three batches sizes them.
    t = std::min({t, timeRuns(runs), timeRuns(runs)});
    return RunsFor(t / runs, seconds);
}

inline void Nothing() {}

// No settling between runs: the figure's runs are then timed together, as the reference's are. Timing
// each run alone would charge a figure of nanoseconds with two processor-clock reads per run (a system
// call on a virtual machine) that its reference does not pay.
struct NoSettle {
    void operator()() const {}
};

// A round alternates figure and reference in up to this many blocks each (figure first, then reference
// first, and so on), so that both take their share of the same moments of a busy machine: another
// program's burst, or the other hyperthread of the core, then slows both rather than one side's half
// of the round.
inline constexpr int kBlocksPerRound = 8;

// Time of `runs` runs of one side: timed together without settling, else each run alone.
template <typename Run, typename Settle>
double SideSeconds(Run& run, Settle& settle, int runs, Clock clock) {
    if constexpr (std::is_same_v<Settle, NoSettle>)
        return Seconds(run, runs, clock);
    else
        return SettledSeconds(run, settle, runs, clock);
}

// `rounds` rounds of `f` runs of the figure and `r` of the reference, each side settled by its own
// settle after every run, the two alternating in up to `blocks` blocks each (the figure first in even
// blocks, the reference first in odd ones).
template <typename Figure, typename FigureSettle, typename Reference, typename ReferenceSettle>
Rounds InterleavedRuns(Figure& figure, FigureSettle& figureSettle, Reference& reference,
                       ReferenceSettle& referenceSettle, int f, int r, int rounds, Clock clock,
                       int maxBlocks = kBlocksPerRound) {
    const int blocks = std::max(1, std::min({maxBlocks, f, r}));
    Rounds out;
    for (int i = 0; i < std::max(rounds, kMinRounds); ++i) {
        double a = 0, b = 0;
        for (int k = 0; k < blocks; ++k) {
            const int fk = f * (k + 1) / blocks - f * k / blocks;
            const int rk = r * (k + 1) / blocks - r * k / blocks;
            if (k % 2 == 0) {
                a += SideSeconds(figure, figureSettle, fk, clock);
                b += SideSeconds(reference, referenceSettle, rk, clock);
            } else {
                b += SideSeconds(reference, referenceSettle, rk, clock);
                a += SideSeconds(figure, figureSettle, fk, clock);
            }
        }
        out.figure.push_back(a / f);
        out.reference.push_back(b / r);
    }
    return out;
}

// Figure over reference, one ratio per round, the two interleaved; rounds sized to about
// `roundSeconds` of each side.
template <typename Figure, typename Reference, typename Settle>
Ratio Interleaved(Figure& figure, Reference& reference, Settle& settle, int rounds, double roundSeconds,
                  Clock clock) {
    NoSettle none;
    auto timeFigure = [&](int runs) { return SideSeconds(figure, settle, runs, clock); };
    auto timeReference = [&](int runs) { return Seconds(reference, runs, clock); };
    const int f = RunsFilling(timeFigure, roundSeconds);
    const int r = RunsFilling(timeReference, roundSeconds);
    return RatioOf(InterleavedRuns(figure, settle, reference, none, f, r, rounds, clock));
}

}  // namespace detail

// Time per run of `figure` over time per run of `reference`, on the thread's processor clock.
template <typename Figure, typename Reference>
Ratio Measure(Figure figure, Reference reference, int rounds = 11, double roundSeconds = 0.02) {
    detail::NoSettle none;
    return detail::Interleaved(figure, reference, none, rounds, roundSeconds, Clock::kThread);
}

// The same on the wall clock, for a figure or reference that waits on other threads or processes.
template <typename Figure, typename Reference>
Ratio MeasureWall(Figure figure, Reference reference, int rounds = 11, double roundSeconds = 0.02) {
    detail::NoSettle none;
    return detail::Interleaved(figure, reference, none, rounds, roundSeconds, Clock::kWall);
}

// The same for a figure whose results must be taken down (a page it opened is closed): `settle` runs
// after each run of the figure, outside the timing.
template <typename Figure, typename Reference, typename Settle>
Ratio MeasureSettled(Figure figure, Reference reference, Settle settle, int rounds = 11,
                     double roundSeconds = 0.02, Clock clock = Clock::kThread) {
    return detail::Interleaved(figure, reference, settle, rounds, roundSeconds, clock);
}

// The same for figures of a millisecond or less whose every run must be settled on both sides alike:
// `runs` runs of each side a round, each run followed by its side's settle outside the timing, the
// sides alternating in blocks of `perBlock` runs. A settle that takes longer than the run spreads a
// round's runs over many times their own length: short blocks keep both sides in the same moments.
// Seconds per run of both sides come back round by round.
template <typename Figure, typename FigureSettle, typename Reference, typename ReferenceSettle>
Rounds MeasureRounds(Figure figure, FigureSettle figureSettle, Reference reference, ReferenceSettle referenceSettle,
                     int runs, int rounds = 11, int perBlock = 2, Clock clock = Clock::kThread) {
    return detail::InterleavedRuns(figure, figureSettle, reference, referenceSettle, runs, runs, rounds, clock,
                                   runs / std::max(perBlock, 1));
}

// The same without settling: each side's runs of a block are timed together.
template <typename Figure, typename Reference>
Rounds MeasureRounds(Figure figure, Reference reference, int runs, int rounds = 11, int perBlock = 2,
                     Clock clock = Clock::kThread) {
    detail::NoSettle none;
    return detail::InterleavedRuns(figure, none, reference, none, runs, runs, rounds, clock,
                                   runs / std::max(perBlock, 1));
}

// Milliseconds per run of `run`, `runs` runs a round, over `rounds` rounds: a row against "1 ms".
template <typename Run>
Ratio Millis(Run run, int rounds = 11, int runs = 1, Clock clock = Clock::kThread) {
    std::vector<double> ms;
    for (int i = 0; i < std::max(rounds, kMinRounds); ++i) ms.push_back(detail::SecondsPerRun(run, runs, clock) * 1e3);
    return RatioOf(std::move(ms));
}

// Rounds whose middle half spans more than this share of their median spread widely.
inline constexpr double kWideSpread = 0.1;

// The verdict: "pass" or "FAIL" as the median meets or misses the goal, except "noisy" when the rounds
// spread widely (their middle half spans more than kWideSpread of the median) and that middle half holds
// the goal: the median could then fall on either side on another run. A figure taken once (rounds 0)
// is never noisy.
inline const char* Verdict(Ratio ratio, Goal goal) {
    const bool met = goal.atMost ? ratio.median <= goal.limit : ratio.median >= goal.limit;
    const bool wide = ratio.rounds > 0 && ratio.high - ratio.low > kWideSpread * std::abs(ratio.median);
    const bool holdsGoal = ratio.low <= goal.limit && goal.limit <= ratio.high;
    if (wide && holdsGoal) return "noisy";
    return met ? "pass" : "FAIL";
}

inline void Report(const std::string& figure, const std::string& reference, Ratio ratio, Goal goal) {
    char spread[64] = "-";
    if (ratio.rounds > 0) std::snprintf(spread, sizeof spread, "%.3f..%.3f", ratio.low, ratio.high);
    std::printf("RATIO\t%s\t%s\t%.3f\t%s\t%s %g\t%s\n", figure.c_str(), reference.c_str(), ratio.median, spread,
                goal.atMost ? "<=" : ">=", goal.limit, Verdict(ratio, goal));
    std::fflush(stdout);
}

}  // namespace bench
