// Formulas of realistic size through the lexer, splitter and expression compiler.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "formula/originalData.h"
#include "tests/formula/FormulaPipeline.h"

namespace {

const char* const kKLine =
    "formulaType:main;\n"
    "收盘价:MATCH, NoDraw, FixedPos;                   // 十字光标定位\n"
    "最高价:HIGH, NoDraw, ShowMax, FixedPos, colorUp;  // 显示可视区域最高大值\n"
    "最低价:LOW, NoDraw, ShowMin, FixedPos, colorDown; // 显示可视区域最高小值\n"
    "STICKLINE(MATCH>=OPEN,HIGH,LOW,1,1), COLORUp;    // K线图阳线引线\n"
    "STICKLINE(MATCH>=OPEN,OPEN,MATCH,6,1),COLORUp;   // K线图阳线\n"
    "STICKLINE(MATCH<OPEN,HIGH,LOW,1,1), COLORDown;   // K线图阴线引线\n"
    "STICKLINE(MATCH<OPEN,OPEN,MATCH,6,0),COLORDown;  // K线图阴线\n"
    "title(' 收:', Match>REF(Match,1), Match, 'up'), colorup;\n"
    "title(' 收:', Match<REF(Match,1), Match, 'down'), colordown;\n"
    "title(' 收:', Match==REF(Match,1), Match, ' '), colorhold;\n"
    "title(' 涨跌:', Match>REF(Match,1), Match-ref(Match,1), ''), precision2, colorup;\n"
    "title(' 涨跌:', Match<REF(Match,1), Match-ref(Match,1), ''), precision2, colordown;\n"
    "title(' [', Match>REF(Match,1), MarkUp(Match,1), ']'), colorup;\n"
    "title(' 量:', 1, VOLUME, ''), color6;";

const char* const kKdj =
    "INPUT:N(9,1,100,1,'随机指标周期'), M1(3,1,100,2,'K'), M2(3,1,100,1,'D');\n"
    "RSV:=(MATCH-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;\n"
    "K:SMA(RSV,M1,1);\n"
    "D:SMA(K,M2,1);\n"
    "J:3*K-2*D;";

const char* const kSar =
    "SAR1:= SAR(20, 2, 200, HIGH, LOW);\n"
    "IF MATCH>SAR1 THEN\n"
    "  BEGIN UP:=1; LEVEL:=SAR1*1.01; END\n"
    "ELSE\n"
    "  BEGIN UP:=0; LEVEL:=SAR1*0.99; END\n"
    "END;\n"
    "STICKLINE(MATCH>OPEN,OPEN,MATCH,3,1),COLORRED;\n"
    "STICKLINE(MATCH<=OPEN,MATCH,OPEN,3,0),COLORCYAN;\n"
    "X:IFF(MATCH>SAR1 AND VOLUME>MA(VOLUME,5) OR UP=1,LEVEL,DRAWNULL),CIRCLEDOT;";

struct Input {
    DBTableField fields[6];
    tableData table;
    originalData data;
    Input() {
        const char* names[] = {"MATCH", "OPEN", "HIGH", "LOW", "VOLUME", "PRECLOSE"};
        for (int i = 0; i < 6; ++i) std::strcpy(fields[i].name, names[i]);
        table.tbFields = 6;
        table.pTbField = fields;
        table.tbTotalRows = 100;
        data.pSdbData = &table;
    }
};

void CompileFormula(benchmark::State& state, const char* formula) {
    InitExpressionsKeys();
    Input input;
    size_t size = std::strlen(formula);
    for (auto _ : state) {
        HHExpressions_ErrInfo error;
        int ok = formula_pipeline::CompileFormulaText(formula, size, &error, &input.data);
        if (!ok) state.SkipWithError(error.strError.GetBuffer());
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

}  // namespace

BENCHMARK_CAPTURE(CompileFormula, KLine, kKLine);
BENCHMARK_CAPTURE(CompileFormula, Kdj, kKdj);
BENCHMARK_CAPTURE(CompileFormula, SarWithIf, kSar);
