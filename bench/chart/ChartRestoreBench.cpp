// A saved chart state of 10 panes with 20 indicators restored onto a chart without panes (panes made,
// line objects named, their formulas taken from the formula store and compiled), against compiling
// the same 20 formulas through the formula interface alone.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/ZEFormulas.h"
#include "formula/HHFormulaInterface.h"
#include "formula/originalData.h"
#include "platform/foundation/XMLDocument.h"
#include "tests/formula/RunFixture.h"

namespace {

// Composes a saved state of ten index elements with two line objects each, puts a formula into the
// store under each object's name, and times setSerialdata turning that state into a view. Setup
// has to be complete first, because it both fills the store and parses the document. It also keeps
// the plain texts, which compileAlone feeds straight to the compiler as the reference.
const char* const kFormulas[] = {
    "MA5:MA(CLOSE,5);MA10:MA(CLOSE,10);MA30:MA(CLOSE,30);",
    "V:VOL;MAV5:MA(VOL,5);MAV10:MA(VOL,10);",
    "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;",
    "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;",
    "LC:=REF(CLOSE,1);RSI1:SMA(MAX(CLOSE-LC,0),6,1)/SMA(ABS(CLOSE-LC),6,1)*100;",
};

struct Setup {
    // The fields the formulas name come from the chart's table.
    formula_test::ChartTable table{formula_test::MakeBars(300)};
    std::vector<std::string> ids, texts;
    // Empty until the end of the constructor, since the text can be parsed only when all panes are
    // in it.
    std::optional<platform::XMLDocument> state;

    Setup() {
        auto store = chart::ZEFormulas::instance();
        std::string xml = "<chart version='1'><indexs>";
        for (int p = 0; p < 10; ++p) {
            xml += "<index name='P" + std::to_string(p) + "' overlietype='0' basedatetime='0' basedatetype='0' "
                   "basedaterelate='0'>";
            for (int k = 0; k < 2; ++k) {
                // Numbers the objects 0 to 19 across the panes. Pane 3 with k = 1 gives n = 7: id
                // BENCH.I7, base text kFormulas[2] and the added output X7:CLOSE*8.
                const int n = p * 2 + k;
                const std::string id = "BENCH.I" + std::to_string(n);
                // Twenty different texts, so that nothing is shared between compiles.
                const std::string text = std::string(kFormulas[n % 5]) + "X" + std::to_string(n) + ":CLOSE*" +
                                         std::to_string(n + 1) + ";";
                // Assignment by key replaces an existing entry, so another Setup in the same
                // process stores the same twenty formulas over the old ones.
                store->dicFormula[id] = {{"formula", text}, {"manual", ""}};
                ids.push_back(id);
                texts.push_back(text);
                xml += "<lineobject name='" + id + "'/>";
            }
            xml += "</index>";
        }
        xml += "</indexs></chart>";
        state = platform::XMLDocument::parse(xml);
    }

    void compileAlone() {
        for (const std::string& text : texts) {
            formula::originalData data{};
            data.pSdbData = &table.table;
            int32_t length = 0;
            formula::HHFormulaInterface compiler;
            uint8_t* object = compiler.Compiler(text.c_str(), &data, &length, nullptr);
            std::free(object);
            // The table is only borrowed from the setup and the next formula needs it again, so it
            // is detached before the record is released.
            data.pSdbData = nullptr;
            formula::HHFormulaInterface::releaseOrgData(&data);
        }
    }
};

bool FirstCall(bool& called) {
    const bool first = !called;
    called = true;
    return first;
}

void RestoreState(benchmark::State& state) {
    Setup s;
    auto restore = [&] {
        auto view = std::make_shared<chart::XChartView>();
        // The table goes in before the state, because the restore compiles formulas that name
        // fields such as CLOSE and VOL.
        view->sdbData = s.table.table;
        view->setSerialdata(s.state->root());
        return view;
    };
    for (auto _ : state) benchmark::DoNotOptimize(restore());
    {
        auto view = restore();
        size_t compiled = 0;
        // Panes alone do not prove a restore: with the formulas missing there could be 10 panes
        // and 0 compiled objects, which the check below turns into an error.
        for (const auto& pane : view->arrayCharts)
            for (const auto& object : pane->arrayLineObjects) compiled += object->hasCompiledObject() ? 1 : 0;
        if (view->arrayCharts.size() != 10 || compiled != 20) state.SkipWithError("the state was not restored");
    }
    static bool called = false;
    if (FirstCall(called)) {
        // Holds the restored view beyond the restore closure, so that tearing it down falls to the
        // separate reset closure.
        std::shared_ptr<chart::XChartView> made;
        bench::Report("restore of a saved chart state: 10 panes, 20 indicators compiled",
                      "compiling the same 20 formulas alone",
                      bench::MeasureSettled([&] { made = restore(); }, [&] { s.compileAlone(); },
                                            [&] { made.reset(); }, 11),
                      bench::AtMost(1.3));
    }
}

}  // namespace

BENCHMARK(RestoreState)->Unit(benchmark::kMillisecond);
