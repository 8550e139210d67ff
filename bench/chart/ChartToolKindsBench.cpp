// One tool line of each of the 53 kinds on one pane of 2,000 bars with high, low and close series,
// drawn into a 1,600 x 1,000 bitmap, against plain Cairo and Pango drawing the same segments, arcs and
// label texts (the calls the tool lines made, recorded once).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/Ratio.h"
#include "bench/chart/PlainDrawing.h"
#include "bench/chart/ToolLinePane.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"

namespace {

using toolbench::kHeight;
using toolbench::kWidth;

// One line of each kind, anchors 12 bars apart.
struct Pane : toolbench::Pane {
    Pane() {
        int n = 0;
        for (const chart::ToolLineKind& k : chart::ToolLineKindTable()) {
            const int64_t at = 1000000 + 100 + 30 * n;
            add(k.id, n++, [at](int a) { return chart::ToolLinePos{at + 12 * a, 0, 40.0 + (a % 2 ? 15 : 0) + a}; });
        }
    }
};

void ToolLineKindsDraw(benchmark::State& state) {
    Pane pane;
    static bool reported = false;
    toolbench::DrawAgainstPlain(state, pane, reported, "one tool line of each of the 53 kinds drawn on a pane",
                                "plain Cairo and Pango drawing the same segments, arcs and label texts");
}

}  // namespace

BENCHMARK(ToolLineKindsDraw)->Unit(benchmark::kMillisecond);
