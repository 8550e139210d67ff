// A 2,500-bar daily answer taken by a chart with five indicators (MA, VOL, MACD, KDJ, RSI): from the
// answer in the chart data table to every output ready, against running the same compiled objects
// through the formula interface over the same table; likewise for a pushed change of the last bar. Frames,
// in milliseconds: the chart with its default indicators (K-lines with MA, VOL, MACD) at 1,600 x 1,000
// from 150 to 5,000 bars shown, a pan and a zoom step at 800 bars, and a pan step and a cross-hair move
// of the chart shown in a window with the pointer over it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHFormulaInterface.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "tests/formula/RunFixture.h"

namespace {

constexpr int kBars = 2500;

const std::pair<const char*, const char*> kIndicators[] = {
    {"MA", "MA5:MA(CLOSE,5);MA10:MA(CLOSE,10);MA30:MA(CLOSE,30);"},
    {"VOL", "V:VOL;MAV5:MA(VOL,5);MAV10:MA(VOL,10);"},
    {"MACD", "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;"},
    {"KDJ", "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;"},
    {"RSI", "LC:=REF(CLOSE,1);RSI1:SMA(MAX(CLOSE-LC,0),6,1)/SMA(ABS(CLOSE-LC),6,1)*100;"},
};

// The chart with its five panes over the table, and the same compiled objects run directly.
struct Setup {
    formula_test::ChartTable table{formula_test::MakeBars(kBars)};
    std::shared_ptr<chart::XChartView> view = std::make_shared<chart::XChartView>();
    struct Direct {
        formula::originalData data{};
        uint8_t* object = nullptr;
        int32_t length = 0;
        formula::analysis_Paramete param{};
    };
    std::vector<std::unique_ptr<Direct>> direct;
    formula::scaleXData scale{};

    Setup() {
        view->sdbData = table.table;
        for (const auto& [name, formula] : kIndicators) {
            auto pane = view->newPane(static_cast<int64_t>(view->arrayCharts.size()));
            pane->name = name;
            pane->setFormula(std::string(formula), std::string(), 0, std::string(name), false);
            view->arrayCharts.push_back(pane);
            auto d = std::make_unique<Direct>();
            d->data.pSdbData = &table.table;
            d->data.pScaleX = &scale;
            formula::HHFormulaInterface compiler;
            d->object = compiler.Compiler(pane->getLineObjectAtIndex(0)->getFormula().c_str(), &d->data,
                                          &d->length, nullptr);
            for (int i = 0; i < 16; ++i) {
                d->data.Paramete[i].value = d->data.Prop.params[i].value;
                d->param.js_Param.b_DrawFlag[i] = d->data.Prop.lines[i].bShow;
                d->param.hx_Def.lineType[i] = d->data.Prop.lines[i].lineType;
                d->param.hx_Def.lineMask[i] = d->data.Prop.lines[i].lineMask;
            }
            d->data.pParam = &d->param;
            direct.push_back(std::move(d));
        }
        view->setChartNumber(static_cast<int64_t>(view->arrayCharts.size()));
    }
    ~Setup() {
        for (auto& d : direct) {
            std::free(d->object);
            d->data.pScaleX = nullptr;
            formula::HHFormulaInterface::releaseOrgData(&d->data);
        }
        formula::HHFormulaInterface::releaseScaleX(&scale);
    }
    void runDirect() {
        for (size_t i = 0; i < direct.size(); ++i) {
            formula::HHFormulaInterface runner;
            runner.Run(direct[i]->object, direct[i]->length, &direct[i]->data, i == 0);
        }
    }
    // A pushed change: the last bar's close moves.
    void moveLastBar() {
        uint8_t* last = table.rows.data() + (kBars - 1) * formula_test::ChartTable::kRecord + 28;
        double close;
        std::memcpy(&close, last, 8);
        close += 0.01;
        std::memcpy(last, &close, 8);
    }
};

// Google Benchmark calls each function more than once; the ratio is measured on the first call.
bool FirstCall(bool& called) {
    const bool first = !called;
    called = true;
    return first;
}

void FullAnswer(benchmark::State& state) {
    Setup s;
    for (auto _ : state) s.view->applyAnswer(1);
    for (const auto& pane : s.view->arrayCharts)
        if (pane->getLineObjectAtIndex(0)->getOrgData().nOutputs == 0)
            state.SkipWithError("an indicator made no output");
    static bool called = false;
    if (FirstCall(called))
        bench::Report("2,500-bar answer into a chart with MA, VOL, MACD, KDJ, RSI",
                      "the same compiled objects through the formula interface",
                      bench::Measure([&] { s.view->applyAnswer(1); }, [&] { s.runDirect(); }, 21),
                      bench::AtMost(1.2));
}

void PushedLastBar(benchmark::State& state) {
    Setup s;
    s.view->applyAnswer(1);
    for (auto _ : state) {
        s.moveLastBar();
        s.view->applyAnswer(2);
    }
    static bool called = false;
    if (FirstCall(called))
        bench::Report("pushed change of the last bar into the same chart",
                      "the same compiled objects through the formula interface",
                      bench::Measure(
                          [&] {
                              s.moveLastBar();
                              s.view->applyAnswer(2);
                          },
                          [&] {
                              s.moveLastBar();
                              s.runDirect();
                          },
                          21),
                      bench::AtMost(1.2));
}

// ---- frames: the chart with its default indicators (K-lines with MA, VOL, MACD) drawn into a
// 1,600 x 1,000 bitmap, in milliseconds, at the numbers of bars a user zooms through

constexpr int kFrameWidth = 1600, kFrameHeight = 1000;
constexpr int kFrameBars = 5000;

const std::pair<const char*, const char*> kFramePanes[] = {
    {"MA", "DRAWKLINE(OPEN,HIGH,LOW,CLOSE);MA5:MA(CLOSE,5);MA10:MA(CLOSE,10);MA30:MA(CLOSE,30);"},
    {"VOL", "V:VOL,VOLSTICK;MAV5:MA(VOL,5);MAV10:MA(VOL,10);"},
    {"MACD", "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;"},
};

// Daily bars of a stock: a seeded random walk of about 2% a day, wicks beyond the body, volumes that
// swing from day to day.
std::vector<formula_test::Bar> WalkBars(int count) {
    std::vector<formula_test::Bar> bars = formula_test::MakeBars(count);
    std::mt19937_64 random(20240102);
    std::normal_distribution<double> step(0, 0.02), wick(0, 0.008), swing(0, 0.5);
    double price = 12;
    for (auto& b : bars) {
        const double open = price;
        price = std::max(0.5, price * (1 + step(random)));
        b.open = open;
        b.close = price;
        b.high = std::max(open, price) * (1 + std::fabs(wick(random)));
        b.low = std::min(open, price) * (1 - std::fabs(wick(random)));
        b.volume = static_cast<int64_t>(2e6 * std::exp(swing(random)));
    }
    return bars;
}

struct FrameSetup {
    formula_test::ChartTable table;
    std::shared_ptr<chart::XChartView> view = std::make_shared<chart::XChartView>();
    platform::Bitmap bitmap{kFrameWidth, kFrameHeight};
    int64_t step = 0;

    // `items` bars shown from `begin` (the last ones when negative) of `bars`.
    explicit FrameSetup(int64_t items, int bars = kFrameBars, int64_t begin = -1)
        : table(WalkBars(bars)) {
        chart::SetChartColorScheme(0);
        view->xChartViewColor = chart::DefaultChartViewColor();
        view->sdbData = table.table;
        for (const auto& [name, formula] : kFramePanes) {
            auto pane = view->newPane(static_cast<int64_t>(view->arrayCharts.size()));
            pane->name = name;
            pane->setFormula(std::string(formula), std::string(), 0, std::string(name), false);
            view->arrayCharts.push_back(pane);
        }
        view->setChartNumber(static_cast<int64_t>(view->arrayCharts.size()));
        view->setFrame({0, 0, kFrameWidth, kFrameHeight});
        view->applyAnswer(1);
        view->styleMasks |= chart::XChartView::kScaleZooming | chart::XChartView::kScaleMoving;
        view->edgeItems = 0;
        draw();  // lays out, runs the formulas
        view->setChartBegin(begin < 0 ? bars - items : begin, items);
        draw();
    }
    void draw() {
        platform::GraphicsContext ctx(bitmap);
        platform::GraphicsContext::Scope scope(ctx);
        ctx.translate(0, kFrameHeight);
        ctx.scale(1, -1);
        view->drawRect(view->bounds());
    }
    void redraw() {
        view->clearCapturedView(false);
        draw();
    }
    // A pan step (`bars` either way, alternating) or a zoom step (in by `bars`, then out again), then the
    // redraw.
    void frame(bool zoom, double bars) {
        const double sign = (step++ % 2 == 0) ? 1 : -1;
        if (zoom)
            view->zoomChart(sign * bars);
        else
            view->moveChart(sign * bars);
        redraw();
    }
};

// Google Benchmark calls each function more than once; the rows are measured on the first call.
void FrameAt(benchmark::State& state) {
    const int64_t items = state.range(0);
    FrameSetup s(items);
    for (auto _ : state) s.redraw();
    if (s.view->chartItems != items) return state.SkipWithError("the chart does not show the bars asked for");
    static std::vector<int64_t> done;
    if (std::find(done.begin(), done.end(), items) != done.end()) return;
    done.push_back(items);
    const std::string n = std::to_string(items);
    const std::string shown = items >= 1000 ? n.substr(0, n.size() - 3) + "," + n.substr(n.size() - 3) : n;
    const std::string figure = "chart frame with " + shown + " bars shown, MA, VOL, MACD at 1,600 x 1,000 (ms)";
    bench::Report(figure, "1 ms", bench::Millis([&] { s.redraw(); }, 11, 3), bench::AtMost(5));
}

// A pan step (8 bars, as a drag moves them) and a zoom step (a tenth of the bars) at 800 bars, each
// with its redraw.
void FrameStep(benchmark::State& state, bool zoom) {
    FrameSetup s(800, kFrameBars, 2000);
    const double bars = zoom ? 80 : 8;
    for (auto _ : state) s.frame(zoom, bars);
    const int64_t begin = s.view->beginIndex, items = s.view->chartItems;
    s.frame(zoom, bars);
    if (s.view->beginIndex == begin && s.view->chartItems == items)
        return state.SkipWithError("the step moved nothing");
    static bool called[2] = {false, false};
    if (FirstCall(called[zoom]))
        bench::Report(zoom ? "chart zoom step at 800 bars (80 bars in or out) and its redraw (ms)"
                           : "chart pan step at 800 bars (8 bars) and its redraw (ms)",
                      "1 ms", bench::Millis([&] { s.frame(zoom, bars); }, 11, 4), bench::AtMost(5));
}
void FramePan800(benchmark::State& state) {
    FrameStep(state, false);
}
void FrameZoom800(benchmark::State& state) {
    FrameStep(state, true);
}

// A cross-hair move over the chart: the pointer moves to the next item and the window's display pass
// draws what the move marked dirty (the cached graph image with the axes, title lines and cross-hair
// over it, clipped to the old and new cross-hair and the title lines); against a full frame of the same
// window drawn by the same display pass.
struct ShownChart {
    FrameSetup s{150, 2500};
    std::shared_ptr<platform::Window> window =
        platform::Window::create({0, 0, double(kFrameWidth), double(kFrameHeight)}, 0);
    ShownChart() {
        window->setContentView(s.view);
        s.view->setFrame({0, 0, double(kFrameWidth), double(kFrameHeight)});
        window->displayIfNeeded();
    }
    ~ShownChart() { window->close(); }
};

void CrossHairMove(benchmark::State& state) {
    ShownChart moving;
    // The full frames run on a second chart of the same window, so they leave the moving chart's
    // cached image in place.
    ShownChart full;
    FrameSetup& s = moving.s;
    const platform::Rect g = s.view->rectGraph;
    double time = 100;
    auto move = [&] {
        const double x = g.origin.x + 20 + double(s.step++ % 100) * (g.size.width - 40) / 100;
        platform::Event e =
            platform::Event::mouse(platform::EventType::kMouseMoved,
                                   s.view->convertPointToView({x, g.origin.y + g.size.height / 2}, nullptr));
        e.timestamp = time += 1;
        s.view->mouseMoved(e);
        moving.window->displayIfNeeded();
    };
    s.view->bShowCursor = true;
    move();
    for (auto _ : state) move();
    static bool called = false;
    if (FirstCall(called))
        bench::Report("chart cross-hair move over 150 of 2,500 bars (cached graph image plus overlays)",
                      "a full frame of the same window",
                      bench::Measure(
                          move,
                          [&] {
                              full.s.view->clearCapturedView(true);
                              full.window->displayIfNeeded();
                          },
                          11),
                      bench::AtMost(0.25));
}

// A pan step of the chart shown in a window with the pointer over it, as while the user drags it: three
// bars either way, then the window's display pass.
void PanStep(benchmark::State& state) {
    ShownChart shown;
    FrameSetup& s = shown.s;
    const platform::Rect g = s.view->rectGraph;
    platform::Event e = platform::Event::mouse(
        platform::EventType::kMouseMoved,
        s.view->convertPointToView({g.origin.x + g.size.width / 2, g.origin.y + g.size.height / 2}, nullptr));
    e.timestamp = 100;
    s.view->mouseMoved(e);
    shown.window->displayIfNeeded();
    auto pan = [&] {
        s.view->moveChart((s.step++ % 2 == 0) ? 3.0 : -3.0);
        shown.window->displayIfNeeded();
    };
    for (auto _ : state) pan();
    static bool called = false;
    if (FirstCall(called))
        bench::Report("chart pan step over 150 of 2,500 bars, pointer over the chart (ms)", "1 ms",
                      bench::Millis(pan, 7, 3), bench::AtMost(5));
}

BENCHMARK(FullAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(PushedLastBar)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameAt)->Arg(150)->Arg(370)->Arg(400)->Arg(800)->Arg(1300)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(FramePan800)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameZoom800)->Unit(benchmark::kMillisecond);
BENCHMARK(CrossHairMove)->Unit(benchmark::kMillisecond);
BENCHMARK(PanStep)->Unit(benchmark::kMillisecond);

}  // namespace
