// libFuzzer target: the whole compile driver, from the facade's folding of the text to the compiled
// object, over arbitrary formula text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formula/HHFormulaInterface.h"
#include "tests/formula/FormulaFixture.h"
#include "tests/formula/RunFixture.h"

namespace {
void Quiet(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Formula texts are short; very long inputs only slow the search down.
    if (size > 8192) return 0;
    // Texts never contain a zero byte: the editor hands over C strings.
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) return 0;
    formula::HHFormulaInterface::SetSystemLog(Quiet);

    formula_test::ChartInput input;
    input.data.pScaleStatBox = &input.statBox;
    // Twice on the same record: a compile must release what the one before it left.
    for (int i = 0; i < 2; ++i) {
        formula::HHFormulaInterface facade;
        int32_t length = 0;
        formula::XFormulaCompileInformatiom info;
        uint8_t* object = facade.Compiler(text.c_str(), &input.data, &length, &info);
        if (object != nullptr) {
            // Every line's records must walk to the section's end as the run reads them.
            formula_test::ObjectReader reader(object, length);
            if (!reader.walked) std::abort();
            // And what compiles runs, over a few bars.
            static const std::vector<formula_test::Bar> bars = formula_test::MakeBars(12);
            static formula_test::ChartTable table(bars);
            formula::originalData run{};
            formula::scaleXData scaleX{};
            run.pSdbData = &table.table;
            run.pScaleX = &scaleX;
            run.nDrawFlag = 1969;
            formula::chartGraphicStatBox box;
            run.pScaleStatBox = &box;
            run.nStatEndIndex = 11;
            formula::HHFormulaInterface runner;
            runner.Run(object, length, &run, true);
            // And the drawings it left have a value range over every window.
            run.chartRgn.dHeight = 200;
            for (int end : {-1, 5, 11, 40}) {
                run.chartRgn.nBegin = end < 0 ? 3 : 0;
                run.chartRgn.nEnd = end;
                runner.calcChartMaxMin(&run);
            }
            formula::HHFormulaInterface::releaseOrgData(&run);
        }
        std::free(object);
        std::free(info.pchError);
        std::free(info.pchCode);
    }
    formula::HHFormulaInterface::releaseOrgData(&input.data);
    return 0;
}
