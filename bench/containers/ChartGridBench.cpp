// A row step of a 3 x 3 "kline" chart grid against the loopback server (six charts rotate, the three of
// the new row query and are answered) against giving all nine charts new codes (nine queries answered).
// Goal: at most 0.5 times the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "bench/containers/BenchKit.h"
#include "chart/XChartView.h"
#include "containers/ZEUISameSubView.h"
#include "page/ZEUIPage.h"
#include "tests/containers/KlineGridPage.h"
#include "tests/kit/PageKit.h"

namespace {

constexpr int kRecords = 30;

kit::PageKit& chartKit() { return containersbench::benchKit(); }

struct ChartGridScene;
ChartGridScene& scene();

struct ChartGridScene {
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<containers::ZEUISameSubView> grid;
    bool forward = true;
    int round = 0;

    ChartGridScene() {
        page = chartKit().load(klinegrid::page("benchklinegrid", kRecords, 600, 450));
        if (page) grid = std::dynamic_pointer_cast<containers::ZEUISameSubView>(page->getWidgets("grid"));
        if (!grid) return;
        chartKit().show(page, {600, 450});
        chartKit().waitUntil(
            [&] {
                if (grid->allBindData().size() != size_t(kRecords) || charts().size() != 9) return false;
                for (const auto& c : charts())
                    if (!c || c->answers < 1) return false;
                return true;
            },
            20000);
    }
    std::vector<std::shared_ptr<chart::XChartView>> charts() const { return klinegrid::charts(*grid); }
    bool ready() const {
        if (!grid || charts().size() != 9) return false;
        for (const auto& c : charts())
            if (!c || c->answers < 1) return false;
        return true;
    }
    int64_t answers() const {
        int64_t n = 0;
        for (const auto& c : charts()) n += c ? c->answers : 0;
        return n;
    }
    // Waits until `more` further answers arrived.
    void settle(int64_t before, int64_t more) {
        chartKit().waitUntil([&] { return answers() >= before + more; }, 10000);
    }
    // Down to the last row, then back up: every step brings one new row. Answered unless `wait` is off.
    void rowStep(bool wait = true) {
        const int64_t before = answers();
        const int64_t first = grid->firstVisibleViewIndex;
        grid->nextOrPreviousRow(std::string(forward ? "nextRow" : "previousRow"), 1);
        if (grid->firstVisibleViewIndex == first) {
            forward = !forward;
            grid->nextOrPreviousRow(std::string(forward ? "nextRow" : "previousRow"), 1);
        }
        pending = {before, 3};
        if (wait) settle();
    }
    // All nine charts take the codes of another page of records.
    void rebuildAll(bool wait = true) {
        const int64_t before = answers();
        round = (round + 1) % (kRecords / 9);
        const auto all = charts();
        int64_t changed = 0;  // a chart given the code it shows asks for nothing
        for (size_t i = 0; i < all.size(); ++i) {
            const auto& code = grid->allBindData()[size_t(round * 9) + i].at("zelkcode");
            changed += all[i]->zelkcode() != code;
            all[i]->setZelkcode(code);
        }
        pending = {before, changed};
        if (wait) settle();
    }
    // Waits for the answers the last step asked for.
    void settle() { settle(pending.first, pending.second); }
    std::pair<int64_t, int64_t> pending{0, 0};
};

// Seconds of one run of `step`, the answers it asked for awaited after it, outside the timing.
template <typename Step>
double SecondsSettled(Step step) {
    const double t0 = bench::ThreadSeconds();
    step();
    const double seconds = bench::ThreadSeconds() - t0;
    scene().settle();
    return seconds;
}

// Never destroyed: its page would close its queries after the packet layer's statics went down.
ChartGridScene& scene() {
    static ChartGridScene* s = new ChartGridScene;
    return *s;
}

void BM_ChartGridRowStep(benchmark::State& state) {
    if (!scene().ready()) return state.SkipWithError("the chart grid did not come up");
    for (auto _ : state) scene().rowStep();
}
BENCHMARK(BM_ChartGridRowStep)->Unit(benchmark::kMillisecond);

void BM_ChartGridRebuildAll(benchmark::State& state) {
    if (!scene().ready()) return state.SkipWithError("the chart grid did not come up");
    for (auto _ : state) scene().rebuildAll();
}
BENCHMARK(BM_ChartGridRebuildAll)->Unit(benchmark::kMillisecond);

void BM_ChartGridRowStepVsRebuildRatio(benchmark::State& state) {
    for (auto _ : state) {
        if (!scene().ready()) {
            state.SkipWithError("the chart grid did not come up");
            return;
        }
        // The main thread's work of each (the rotation, the layout and the commits); the answers are
        // awaited after each run, outside the timing.
        // Run by run the two alternate, each going first in turn, so that a burst of load on a busy
        // machine falls on both rather than on one side's half of the round.
        std::vector<double> ratios;
        for (int r = 0; r < 11; ++r) {
            double a = 0, b = 0;
            for (int i = 0; i < 10; ++i) {
                if (i % 2 == 0) {
                    a += SecondsSettled([] { scene().rowStep(false); });
                    b += SecondsSettled([] { scene().rebuildAll(false); });
                } else {
                    b += SecondsSettled([] { scene().rebuildAll(false); });
                    a += SecondsSettled([] { scene().rowStep(false); });
                }
            }
            ratios.push_back(a / std::max(b, 1e-12));
        }
        bench::Report("kline grid row step, 3 x 3 charts: six rotate, the new row's three query",
                      "the nine charts each given a new code (answers awaited outside the timing of both)",
                      bench::RatioOf(ratios), bench::AtMost(0.5));
    }
}
BENCHMARK(BM_ChartGridRowStepVsRebuildRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
