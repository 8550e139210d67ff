// libFuzzer target: the reference, logic and math functions over hostile arguments (ids, kinds,
// scalars, series ranges and values). Input: [category][id][count of axis items], then three
// arguments of [kind][scalar: 8 bytes][items][begin][end][items bytes, each picking a value].

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "formula/HHExpressionsKey.h"
#include "formula/Operators.h"
#include "formula/run/RunFamilies.h"
#include "formula/run/RunFormula.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const double kValues[] = {kInvalidValue, 0, 1, -1, 2.5, -3.7, 1e300, -1e300,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(), 2147483648.0, -2147483649.0,
                                     10, 11, 9, 100};
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    const uint32_t category = 0x80000500u + 0x100u * (byte() % 3);
    const int32_t id = HHKeyId(category + (byte() & 0x3F));
    int length = byte() % 80;
    HHExpressions_Data storage[3];
    HHExpressions_Data* series[32] = {};
    double scalars[32] = {};
    signed char kinds[32];
    std::memset(kinds, -1, sizeof kinds);
    char texts[32][formula_run::kTextSlotSize] = {};
    for (int i = 0; i < 3; ++i) {
        kinds[i] = static_cast<signed char>(byte() % 4) - 1;
        if (at + 8 <= size) {
            std::memcpy(&scalars[i], data + at, 8);
            at += 8;
        }
        std::strcpy(texts[i], "t");
        if (kinds[i] != 1) continue;
        const int items = byte() % 64;
        HHExpressions_Data& s = storage[i];
        s.New(items, 0, 0);
        s.nBegin = static_cast<int8_t>(byte());
        s.nEnd = std::min(static_cast<int>(static_cast<int8_t>(byte())), items - 1);
        for (int k = 0; k < items; ++k) s.pdData[k] = kValues[byte() % 16];
        series[i] = &s;
        length = std::max(length, s.nEnd + 1);
    }
    scaleXData axis{};
    axis.nTotalItems = length;
    axis.nEnd = length - 1;
    originalData run{};
    run.pScaleX = &axis;
    HHExpressions_Data result;
    result.New(length, 0, 2);
    double out = 0;
    const formula_run::FamilyCall call{id, &result, &run, series, scalars, kinds};
    if (category == 0x80000500u) {
        EvalReferenceFunction(id, &result, &run, series, scalars, kinds);
    } else if (category == 0x80000600u) {
        formula_run::EvalLogicFunction(call, texts, &out);
    } else {
        formula_run::EvalMathFunction(call, &out);
    }
    return 0;
}
