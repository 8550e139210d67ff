// The value range of a pane with five output lines over a 500-item window, in ranges per second,
// against a hand loop taking the highest and lowest of the same five windows: "ratio" is range
// time / loop time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "formula/LineObjectParam.h"
#include "formula/Operators.h"
#include "formula/run/RunFormula.h"
#include "tests/formula/RunFixture.h"

namespace {

// Compiles and runs a five-line formula over 5,000 bars, then times CalcChartMaxMin and a hand
// loop over the same output values. The run has to come first, since it makes the lines both sides
// read. The two times are summed separately and reported as counters.
void ChartValueRange(benchmark::State& state) {
    const std::vector<formula_test::Bar> bars = formula_test::MakeBars(5000);
    formula_test::ChartTable table(bars);
    formula_test::FormulaRun run(&table.table, "MA(C,5);MA(C,10);MA(C,20);HIGH;LOW;");
    if (run.object == nullptr) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    run.Execute(true);
    if (run.data.nOutputs != 5) {
        state.SkipWithError("the formula made no lines");
        return;
    }
    formula::analysis_Paramete param;
    std::fill(std::begin(param.js_Param.b_DrawFlag), std::end(param.js_Param.b_DrawFlag), 1);
    // run.data keeps only the pointer, so param has to outlive the timed calls.
    run.data.pParam = &param;
    // Both ends are included: 4499 - 4000 + 1 = 500 items. The hand loop repeats these numbers, so
    // change them together.
    run.data.chartRgn.nBegin = 4000;
    run.data.chartRgn.nEnd = 4499;
    run.data.chartRgn.dHeight = 300;
    constexpr int kCalls = 1000;
    double rangeSeconds = 0, handSeconds = 0, sink = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < kCalls; ++k) {
            formula::CalcChartMaxMin(run.data);
            benchmark::DoNotOptimize(run.data.ScaleYMaxMin.dMax);
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int k = 0; k < kCalls; ++k) {
            // The first valid value replaces both starting limits.
            double hi = -1e300, lo = 1e300;
            for (int line = 0; line < 5; ++line) {
                const double* v = run.data.pOutputs[line].Data.BaseLine.pValues;
                for (int i = 4000; i <= 4499; ++i) {
                    // Marks a missing value, which must not count as a high or low.
                    if (v[i] == formula::kInvalidValue) continue;
                    hi = std::max(hi, v[i]);
                    lo = std::min(lo, v[i]);
                }
            }
            // The running sum uses every result, so the compiler cannot drop the loop.
            benchmark::DoNotOptimize(sink += hi - lo);
        }
        auto t2 = std::chrono::steady_clock::now();
        rangeSeconds += std::chrono::duration<double>(t1 - t0).count();
        handSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // With 20 iterations this is 20,000 calls for each side.
    double calls = static_cast<double>(state.iterations()) * kCalls;
    state.counters["ranges/s"] = rangeSeconds > 0 ? calls / rangeSeconds : 0;
    state.counters["loop/s"] = handSeconds > 0 ? calls / handSeconds : 0;
    state.counters["ratio"] = handSeconds > 0 ? rangeSeconds / handSeconds : 0;
}

}  // namespace

// The time per iteration covers both loops together; only the counters tell them apart.
BENCHMARK(ChartValueRange)->Unit(benchmark::kMillisecond)->Iterations(20);
