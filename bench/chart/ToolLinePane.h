// The pane both tool-line benches draw on: 2,000 bars on 1,600 x 1,000 points (bar i at x = 0.8 i, value
// v at y = 10 v, bar i stamped 1,000,000 + i) with a close wave around 50 and its high and low.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/Ratio.h"
#include "bench/chart/PlainDrawing.h"
#include "chart/XChartToolLine.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"

namespace toolbench {

constexpr int kWidth = 1600, kHeight = 1000, kBars = 2000;

class PaneCoords : public chart::ToolLineCoords {
  public:
    std::vector<double> close, high, low;
    PaneCoords() {
        for (int i = 0; i < kBars; ++i) {
            const double c = 50 + 20 * std::sin(i / 40.0);
            close.push_back(c);
            high.push_back(c + 1.5);
            low.push_back(c - 1.5);
        }
    }
    int64_t toolIndexFromX(double x) const override { return std::llround(x / 0.8); }
    double toolValueFromY(double y) const override { return y / 10; }
    double toolXFromIndex(int64_t i) const override { return 0.8 * double(i); }
    double toolYFromValue(double v) const override { return v * 10; }
    int64_t toolIndexFromDateTime(int64_t t) const override {
        return t >= 1000000 && t < 1000000 + kBars ? t - 1000000 : -1;
    }
    int64_t toolDateTimeFromIndex(int64_t i) const override { return 1000000 + std::clamp<int64_t>(i, 0, kBars - 1); }
    int64_t toolBufferItems() const override { return kBars; }
    int64_t toolTotalItems() const override { return kBars; }
    int64_t toolEndIndex() const override { return kBars - 1; }
    double toolMinValue() const override { return 0; }
    double toolMaxValue() const override { return 100; }
    platform::Rect toolViewFrame() const override { return {0, 0, kWidth, kHeight}; }
    chart::ToolSeries toolSeriesNamed(const std::string& name) const override {
        if (name == "最高价") return {high.data(), 0, kBars - 1};
        if (name == "最低价") return {low.data(), 0, kBars - 1};
        return {};
    }
    chart::ToolSeries toolFirstSeries() const override { return {close.data(), 0, kBars - 1}; }
};

struct Pane {
    std::shared_ptr<PaneCoords> coords = std::make_shared<PaneCoords>();
    std::vector<std::shared_ptr<chart::XChartToolLine>> lines;
    platform::Bitmap bitmap{kWidth, kHeight};
    const platform::Rect rect{0, 0, kWidth, kHeight};

    // A line of the kind with anchor a at anchor(a), as a drawing file brings it back.
    void add(int32_t kind, int n, const std::function<chart::ToolLinePos(int)>& anchor) {
        auto line = chart::XChartToolLine::initWithId(kind, coords, n, "600000.SH");
        auto& r = line->getToolLineData();
        for (int a = 0; a < line->anchorCount(); ++a) r.pos[a] = anchor(a);
        auto bytes = line->getSaveData();
        lines.push_back(chart::XChartToolLine::initWithSaveData(bytes.data(), bytes.size(), coords));
    }
    void drawInto() {
        for (auto& l : lines) l->drawToolLine(true, 0, {-2, -2}, rect, rect);
    }
    void draw() {
        platform::GraphicsContext ctx(bitmap);
        platform::GraphicsContext::Scope scope(ctx);
        ctx.setFillColor(platform::Color(1, 1, 1));
        ctx.fillRect(rect);
        ctx.translate(0, kHeight);
        ctx.scale(1, -1);
        drawInto();
    }
};

// Internal linkage, as the plain drawing it replays with has.
namespace {

// Times drawing the pane, and once per program (`reported`) prints its ratio to plain Cairo and Pango
// replaying the calls the pane made.
void DrawAgainstPlain(benchmark::State& state, Pane& pane, bool& reported, const char* figure,
                             const char* reference) {
    platform::RecordingContext rec({kWidth, kHeight});
    {
        platform::GraphicsContext::Scope scope(rec);
        pane.drawInto();
    }
    const std::vector<platform::DrawCall> calls = rec.calls();
    PlainDrawing plain(calls, kWidth, kHeight);
    for (auto _ : state) pane.draw();
    if (reported) return;
    reported = true;
    bench::Report(figure, reference, bench::Measure([&] { pane.draw(); }, [&] { plain.draw(); }, 11),
                  bench::AtMost(2));
}

}  // namespace
}  // namespace toolbench
