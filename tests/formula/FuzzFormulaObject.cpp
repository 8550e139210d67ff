// libFuzzer target: the interpreter's reading of a compiled object, over hostile bytes. The input
// is [line count][variable count][offset of the line section in the body] (three little-endian
// int32) and then the body; a valid head is put in front of it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formula/CompileFormula.h"
#include "formula/HHFormulaInterface.h"
#include "formula/run/RunFormula.h"
#include "tests/formula/RunFixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12 || size > 65536) return 0;
    static const std::vector<formula_test::Bar> bars = formula_test::MakeBars(12);
    static formula_test::ChartTable table(bars);
    std::vector<uint8_t> object(static_cast<size_t>(formula::kObjectHeadSize) + size - 12, 0);
    auto put = [&](size_t at, uint32_t value) { std::memcpy(object.data() + at, &value, 4); };
    put(0, 1);
    for (int i = 0; i < 4; ++i) put(4 + 4 * static_cast<size_t>(i), formula::kObjectSignature[i]);
    put(20, formula::kObjectHeadSize);
    put(28, static_cast<uint32_t>(size - 12));
    uint32_t lines, vars, lineOffset;
    std::memcpy(&lines, data, 4);
    std::memcpy(&vars, data + 4, 4);
    std::memcpy(&lineOffset, data + 8, 4);
    put(32, lines);
    put(36, vars);
    put(40, formula::kObjectHeadSize);
    put(44, formula::kObjectHeadSize + lineOffset);
    std::memcpy(object.data() + formula::kObjectHeadSize, data + 12, size - 12);

    formula::originalData run{};
    formula::scaleXData scaleX{};
    run.pSdbData = &table.table;
    run.pScaleX = &scaleX;
    run.nDrawFlag = formula::kDrawFlagAllowed;
    formula::CHHExpressionsEngine engine;
    formula::RunFormula(&engine, &run, object.data(), static_cast<int32_t>(object.size()), 1);
    formula::HHFormulaInterface::releaseOrgData(&run);
    return 0;
}
