// MA(C,5); MA(C,10); MA(C,20) run as a formula over 1,000,000 daily bars, against a hand-written
// loop computing the same three averages from the same chart table (reading the closes out of its
// row records, then three running sums): "ratio" is formula time / loop time. "plain ratio" compares
// with the three running sums alone over a ready array of closes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "formula/run/RunFormula.h"
#include "tests/formula/RunFixture.h"

namespace {

constexpr int kBars = 1000000;

std::vector<formula_test::Bar> Bars() {
    std::vector<formula_test::Bar> bars(kBars);
    double price = 10;
    for (int i = 0; i < kBars; ++i) {
        price += ((i % 13) * 7 % 13 - 6) * 0.01;
        bars[static_cast<size_t>(i)] = {20240102, price, price + 0.1, price - 0.1, price, 1000};
    }
    return bars;
}

// The same bars with 1% of the closes missing (NaN cells), at positions a fixed generator picks.
std::vector<formula_test::Bar> BarsWithGaps() {
    std::vector<formula_test::Bar> bars = Bars();
    uint64_t state = 88172645463325252ull;
    for (auto& b : bars) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        if (state % 100 == 0) b.close = std::numeric_limits<double>::quiet_NaN();
    }
    return bars;
}

// Three simple moving averages, each a running sum, into arrays the size of the data.
void HandMovingAverages(const std::vector<double>& close, std::vector<double>* out) {
    const int periods[3] = {5, 10, 20};
    for (int k = 0; k < 3; ++k) {
        int n = periods[k];
        std::vector<double>& ma = out[k];
        double sum = 0;
        for (size_t i = 0; i < close.size(); ++i) {
            sum += close[i];
            if (i >= static_cast<size_t>(n)) sum -= close[i - static_cast<size_t>(n)];
            ma[i] = i + 1 >= static_cast<size_t>(n) ? sum / n : 9999999999999.7;
        }
    }
}

void MovingAverages(benchmark::State& state) {
    static const std::vector<formula_test::Bar> bars = Bars();
    formula_test::ChartTable table(bars);
    formula_test::FormulaRun run(&table.table, "MA(C,5);MA(C,10);MA(C,20);");
    if (run.object == nullptr) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    // The hand loop starts from the closes as a plain array, as a hand-written indicator would.
    std::vector<double> close(bars.size());
    for (size_t i = 0; i < bars.size(); ++i) close[i] = bars[i].close;
    std::vector<double> out[3] = {std::vector<double>(close.size()), std::vector<double>(close.size()),
                                  std::vector<double>(close.size())};
    // The chart builds its x axis when data arrives; the runs measured reuse it.
    run.Execute(true);
    const formula::tableData& t = table.table;
    const connection::DBTableField& closeField = t.pTbField[4];
    std::vector<double> fromRows(bars.size());
    double formulaSeconds = 0, handSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        run.Execute(false);
        auto t1 = std::chrono::steady_clock::now();
        for (int r = 0; r < t.nTbRows; ++r) {
            std::memcpy(&fromRows[static_cast<size_t>(r)],
                        t.pTbData + static_cast<size_t>(r) * static_cast<size_t>(t.nTbRecordSize) +
                            static_cast<size_t>(closeField.offset),
                        sizeof(double));
        }
        HandMovingAverages(fromRows, out);
        benchmark::DoNotOptimize(out[2].data());
        auto t2 = std::chrono::steady_clock::now();
        HandMovingAverages(close, out);
        benchmark::DoNotOptimize(out[2].data());
        auto t3 = std::chrono::steady_clock::now();
        formulaSeconds += std::chrono::duration<double>(t1 - t0).count();
        handSeconds += std::chrono::duration<double>(t2 - t1).count();
        plainSeconds += std::chrono::duration<double>(t3 - t2).count();
        if (run.data.nOutputs != 3) state.SkipWithError("the formula made no lines");
    }
    double n = static_cast<double>(state.iterations());
    state.counters["formula ms"] = formulaSeconds * 1000 / n;
    state.counters["loop ms"] = handSeconds * 1000 / n;
    state.counters["ratio"] = handSeconds > 0 ? formulaSeconds / handSeconds : 0;
    state.counters["plain ratio"] = plainSeconds > 0 ? formulaSeconds / plainSeconds : 0;
}

// A column of the table's row records as a plain array.
void ReadColumn(const formula::tableData& t, int field, std::vector<double>* out) {
    const size_t offset = static_cast<size_t>(t.pTbField[field].offset);
    for (int r = 0; r < t.nTbRows; ++r) {
        std::memcpy(&(*out)[static_cast<size_t>(r)],
                    t.pTbData + static_cast<size_t>(r) * static_cast<size_t>(t.nTbRecordSize) + offset,
                    sizeof(double));
    }
}

void Ema(const std::vector<double>& x, int n, std::vector<double>* y) {
    (*y)[0] = x[0];
    for (size_t i = 1; i < x.size(); ++i) (*y)[i] = (*y)[i - 1] + 2 * (x[i] - (*y)[i - 1]) / (n + 1);
}

// A formula against a hand loop over the same table, both timed in one run: "ratio" is formula
// time / loop time. The loop reads its column out of the row records, as the formula does. With a
// goal, the ratio is also measured in interleaved rounds (median) and printed as a RATIO line.
void AgainstLoop(benchmark::State& state, const char* formula, int lines,
                 const std::function<void(const formula::tableData&)>& loop,
                 std::optional<bench::Goal> goal = {}, bool gaps = false) {
    static const std::vector<formula_test::Bar> plain = Bars();
    static const std::vector<formula_test::Bar> withGaps = BarsWithGaps();
    const std::vector<formula_test::Bar>& bars = gaps ? withGaps : plain;
    formula_test::ChartTable table(bars);
    formula_test::FormulaRun run(&table.table, formula);
    if (run.object == nullptr) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    run.Execute(true);
    double formulaSeconds = 0, handSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        run.Execute(false);
        auto t1 = std::chrono::steady_clock::now();
        loop(table.table);
        auto t2 = std::chrono::steady_clock::now();
        formulaSeconds += std::chrono::duration<double>(t1 - t0).count();
        handSeconds += std::chrono::duration<double>(t2 - t1).count();
        if (run.data.nOutputs != lines) state.SkipWithError("the formula made other lines");
    }
    double n = static_cast<double>(state.iterations());
    state.counters["formula ms"] = formulaSeconds * 1000 / n;
    state.counters["loop ms"] = handSeconds * 1000 / n;
    state.counters["ratio"] = handSeconds > 0 ? formulaSeconds / handSeconds : 0;
    if (goal) {
        bench::Report(std::string(formula) + " over 1,000,000 bars" + (gaps ? " with 1% gaps" : ""),
                      "hand-written loop",
                      bench::Measure([&] { run.Execute(false); }, [&] { loop(table.table); }, 21), *goal);
    }
}

void ExponentialAverage(benchmark::State& state) {
    std::vector<double> close(kBars), ema(kBars);
    AgainstLoop(state, "EMA(C,12);", 1, [&](const formula::tableData& t) {
        ReadColumn(t, 4, &close);
        Ema(close, 12, &ema);
        benchmark::DoNotOptimize(ema.data());
    });
}

void Macd(benchmark::State& state) {
    std::vector<double> close(kBars), fast(kBars), slow(kBars), dif(kBars), dea(kBars), bars(kBars);
    AgainstLoop(
        state, "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2;", 3,
        [&](const formula::tableData& t) {
            ReadColumn(t, 4, &close);
            Ema(close, 12, &fast);
            Ema(close, 26, &slow);
            for (size_t i = 0; i < close.size(); ++i) dif[i] = fast[i] - slow[i];
            Ema(dif, 9, &dea);
            for (size_t i = 0; i < close.size(); ++i) bars[i] = (dif[i] - dea[i]) * 2;
            benchmark::DoNotOptimize(bars.data());
        },
        bench::AtMost(1.5));
}

// Window sums and averages over closes of which 1% are missing, against hand loops with the same
// rule: SUM totals the valid items of the last 20 bars (none when there is none), MA averages the
// last 20 valid items and has no value where the close is missing.
void SumWithGaps(benchmark::State& state) {
    std::vector<double> close(kBars), sum(kBars);
    AgainstLoop(
        state, "SUM(C,20);", 1,
        [&](const formula::tableData& t) {
            ReadColumn(t, 4, &close);
            double total = 0;
            int valid = 0;
            for (size_t i = 0; i < close.size(); ++i) {
                const double in = close[i];
                if (in == in) {
                    total = valid++ == 0 ? in : total + in;
                }
                if (i >= 20 && close[i - 20] == close[i - 20]) {
                    total -= close[i - 20];
                    --valid;
                }
                sum[i] = i >= 19 && valid > 0 ? total : 9999999999999.7;
            }
            benchmark::DoNotOptimize(sum.data());
        },
        bench::AtMost(1.5), true);
}

void MaWithGaps(benchmark::State& state) {
    std::vector<double> close(kBars), ma(kBars);
    AgainstLoop(
        state, "MA(C,20);", 1,
        [&](const formula::tableData& t) {
            ReadColumn(t, 4, &close);
            double total = 0;
            int counted = 0;
            size_t oldest = 0;
            while (oldest < close.size() && close[oldest] != close[oldest]) ++oldest;
            for (size_t i = 0; i < close.size(); ++i) {
                const double in = close[i];
                if (in != in) {
                    ma[i] = 9999999999999.7;
                    continue;
                }
                if (counted < 20) {
                    total += in;
                    ma[i] = ++counted == 20 ? total / 20 : 9999999999999.7;
                    continue;
                }
                total = total + in - close[oldest];
                do {
                    ++oldest;
                } while (close[oldest] != close[oldest]);
                ma[i] = total / 20;
            }
            benchmark::DoNotOptimize(ma.data());
        },
        bench::AtMost(1.5), true);
}

// The hand loop keeps a monotonic queue of window candidates.
void HighestHigh(benchmark::State& state) {
    std::vector<double> high(kBars), hhv(kBars);
    std::deque<size_t> window;
    AgainstLoop(state, "HHV(HIGH,250);", 1, [&](const formula::tableData& t) {
        ReadColumn(t, 2, &high);
        window.clear();
        for (size_t i = 0; i < high.size(); ++i) {
            while (!window.empty() && high[window.back()] <= high[i]) window.pop_back();
            window.push_back(i);
            if (window.front() + 250 <= i) window.pop_front();
            hhv[i] = high[window.front()];
        }
        benchmark::DoNotOptimize(hhv.data());
    });
}

}  // namespace

BENCHMARK(MovingAverages)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(ExponentialAverage)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Macd)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(HighestHigh)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(SumWithGaps)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(MaWithGaps)->Unit(benchmark::kMillisecond)->Iterations(20);
