// Whole formulas compiled through the facade, as a chart line compiles them: MACD and KDJ per second,
// and the editor's candlestick example as a long formula.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "formula/HHFormulaInterface.h"
#include "tests/formula/FormulaFixture.h"

namespace {

const char* const kMacd =
    "INPUT:SHORT(12,2,200,2,'长周期'), LONG(26,2,200,2,'短周期'), MID(9,2,200,2,'移动平均周期');\n"
    "DIF:EMA(MATCH,SHORT)-EMA(MATCH,LONG);\n"
    "DEA:EMA(DIF,MID);\n"
    "MACD:(DIF-DEA)*2,COLORSTICK;";

const char* const kKdj =
    "INPUT:N(9,1,100,1,'随机指标周期'), M1(3,1,100,2,'K'), M2(3,1,100,1,'D');\n"
    "RSV:=(MATCH-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;\n"
    "K:SMA(RSV,M1,1);\n"
    "D:SMA(K,M2,1);\n"
    "J:3*K-2*D;";

void CompileFormula(benchmark::State& state, const char* formula) {
    formula_test::ChartInput input;
    for (auto _ : state) {
        HHFormulaInterface facade;
        int32_t length = 0;
        uint8_t* object = facade.Compiler(formula, &input.data, &length, nullptr);
        if (object == nullptr) state.SkipWithError(facade.getErrInfo());
        benchmark::DoNotOptimize(object);
        std::free(object);
    }
    state.SetItemsProcessed(state.iterations());
}

void CompileExample(benchmark::State& state) {
    int count = 0;
    CompileFormula(state, HHFormulaInterface::getExamples(&count)[0].formula);
}

}  // namespace

BENCHMARK_CAPTURE(CompileFormula, Macd, kMacd);
BENCHMARK_CAPTURE(CompileFormula, Kdj, kKdj);
BENCHMARK(CompileExample);
