// 200 drawn tool lines of the straight, shape and pattern kinds on one pane of 2,000 bars: drawn into a
// 1,600 x 1,000 bitmap against plain Cairo drawing the same segments, rectangles and ellipses (the
// calls the tool lines made, recorded once); and one hit test of all of them at a point none is under.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/Ratio.h"
#include "bench/chart/PlainDrawing.h"
#include "bench/chart/ToolLinePane.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"

namespace {

constexpr int kLines = 200;
using toolbench::kHeight;
using toolbench::kWidth;

// 200 lines of the straight, shape and pattern kinds at scattered anchors.
struct Pane : toolbench::Pane {
    Pane() {
        static const int32_t kKinds[] = {11, 12, 13, 14, 15, 121, 122, 123, 124, 125, 127, 128, 180, 183, 186};
        uint32_t seed = 7;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % uint32_t(n));
        };
        for (int i = 0; i < kLines; ++i) {
            add(kKinds[i % std::size(kKinds)], i,
                [&](int) { return chart::ToolLinePos{1000000 + 100 + next(1800), 0, 5.0 + next(90)}; });
        }
    }
    int hitAll() {
        int hits = 0;
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) hits += (*it)->hitTestAtPoint({1599, 999}, rect, rect);
        return hits;
    }
};

bool FirstCall(bool& called) {
    const bool first = !called;
    called = true;
    return first;
}

void ToolLinesDraw(benchmark::State& state) {
    Pane pane;
    static bool reported = false;
    toolbench::DrawAgainstPlain(state, pane, reported, "200 tool lines (lines, shapes, patterns) drawn on a pane",
                                "plain Cairo drawing the same segments, rectangles and ellipses");
}

void ToolLinesHitTest(benchmark::State& state) {
    Pane pane;
    for (auto _ : state) benchmark::DoNotOptimize(pane.hitAll());
    static bool called = false;
    if (FirstCall(called)) {
        bench::Report("hit test of 200 tool lines (ms)", "1 ms",
                      bench::Millis([&] { benchmark::DoNotOptimize(pane.hitAll()); }, 7, 40), bench::AtMost(0.2));
    }
}

}  // namespace

BENCHMARK(ToolLinesDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(ToolLinesHitTest)->Unit(benchmark::kMicrosecond);
