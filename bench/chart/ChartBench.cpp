// A 2,500-bar daily answer taken by a chart with five indicators (MA, VOL, MACD, KDJ, RSI): from the
// answer in the chart data table to every output ready, against running the same compiled objects
// through the formula interface over the same table; likewise for a pushed change of the last bar.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "formula/HHFormulaInterface.h"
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
        originalData data{};
        uint8_t* object = nullptr;
        int32_t length = 0;
        analysis_Paramete param{};
    };
    std::vector<std::unique_ptr<Direct>> direct;
    scaleXData scale{};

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
            HHFormulaInterface compiler;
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
            HHFormulaInterface::releaseOrgData(&d->data);
        }
        HHFormulaInterface::releaseScaleX(&scale);
    }
    void runDirect() {
        for (size_t i = 0; i < direct.size(); ++i) {
            HHFormulaInterface runner;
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

BENCHMARK(FullAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(PushedLastBar)->Unit(benchmark::kMillisecond);

}  // namespace
