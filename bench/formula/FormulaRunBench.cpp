// MA(C,5); MA(C,10); MA(C,20) run as a formula over 1,000,000 daily bars, against a hand-written
// loop computing the same three averages from the same chart table (reading the closes out of its
// row records, then three running sums): "ratio" is formula time / loop time. "plain ratio" compares
// with the three running sums alone over a ready array of closes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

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
    const tableData& t = table.table;
    const DBTableField& closeField = t.pTbField[4];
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

}  // namespace

BENCHMARK(MovingAverages)->Unit(benchmark::kMillisecond)->Iterations(30);
