// libFuzzer target: the function families over hostile arguments (ids, kinds, scalars, texts,
// series ranges and values, bar times). Input: [family][id][count of axis items], then five
// arguments of [kind][scalar: 8 bytes][text length][text bytes][items][begin][end][items bytes,
// each picking a value], then bar-time bytes, each picking a time.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "formula/HHExpressionsKey.h"
#include "formula/Operators.h"
#include "formula/run/DateArithmetic.h"
#include "formula/run/RunFamilies.h"
#include "formula/run/RunFormula.h"

// Decodes the input front to back into one call and hands it to the family's evaluator. Nothing is
// compared afterwards, so a fault shows only as a crash or a sanitizer report. Changing the order
// or number of reads changes the meaning of a saved corpus.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Besides ordinary numbers, this holds the invalid marker, NaN, infinity, and the whole
    // numbers just outside the int32 range on both sides.
    static const double kValues[] = {formula::kInvalidValue, 0, 1, -1, 2.5, -3.7, 1e300, -1e300,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(), 2147483648.0, -2147483649.0,
                                     10, 11, 9, 100, 20240102, 99999999, 0.0005, 93100};
    // Keep this in step with the switch below: 0x80001300 is the one entry without a case of its
    // own and reaches the default branch.
    static const uint32_t kFamilies[] = {0x80000500u, 0x80000600u, 0x80000700u, 0x80000400u, 0x80000800u,
                                         0x80000A00u, 0x80000C00u, 0x80000D00u, 0x80001200u, 0x80001600u,
                                         0x80006000u, 0x80001300u};
    constexpr int kArgs = 5;
    constexpr size_t kValueCount = sizeof kValues / sizeof kValues[0];
    size_t at = 0;
    // Past the end this yields 0 instead of failing, so a short input still decodes into a
    // complete call.
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    const uint32_t family = kFamilies[byte() % (sizeof kFamilies / sizeof kFamilies[0])];
    // Only the low six bits count: byte 0x45 in family 0x80000500 gives key 0x80000505.
    const int32_t id = formula::HHKeyId(family + (byte() & 0x3F));
    int length = byte() % 80;
    formula::HHExpressions_Data storage[kArgs];
    formula::HHExpressions_Data* series[32] = {};
    double scalars[32] = {};
    signed char kinds[32];
    // Slots past the five decoded arguments keep kind -1, a null series, scalar 0 and an empty
    // text.
    std::memset(kinds, -1, sizeof kinds);
    char texts[32][formula::formula_run::kTextSlotSize] = {};
    for (int i = 0; i < kArgs; ++i) {
        // The remainder 0 to 3 becomes a kind from -1 to 2; only kind 1 gets a series.
        kinds[i] = static_cast<signed char>(byte() % 4) - 1;
        // The raw bytes may form any double, NaN included. With fewer than eight left, the scalar
        // stays 0 and those bytes go to the fields that follow.
        if (at + 8 <= size) {
            std::memcpy(&scalars[i], data + at, 8);
            at += 8;
        }
        // At most one less than the slot size, so the last byte keeps its initial zero and the
        // text is always terminated.
        const size_t textLength = byte() % formula::formula_run::kTextSlotSize;
        for (size_t k = 0; k < textLength && at < size; ++k) texts[i][k] = static_cast<char>(byte());
        if (kinds[i] != 1) continue;
        const int items = byte() % 64;
        formula::HHExpressions_Data& s = storage[i];
        s.New(items, byte() % 8 == 0 ? 2 : 0, 0);
        // The start is left unclamped from -128 to 127, so it may be negative or lie beyond the
        // end. The end is capped at the last item but may also be negative; an empty series gets
        // -1 at most.
        s.nBegin = static_cast<int8_t>(byte());
        s.nEnd = std::min(static_cast<int>(static_cast<int8_t>(byte())), items - 1);
        for (int k = 0; k < items && s.pdData != nullptr; ++k) s.pdData[k] = kValues[byte() % kValueCount];
        series[i] = &s;
        // The result and the axis must reach the furthest series end: length 10 with an end of 40
        // grows to 41.
        length = std::max(length, s.nEnd + 1);
    }
    // Bar times: none, -1, marked, and days from 1970 to far beyond 2100.
    std::vector<int64_t> times(static_cast<size_t>(std::max(length, 0)));
    const bool timed = byte() % 4 != 0;
    for (int64_t& t : times) {
        const uint8_t b = byte();
        // The division by three puts some times inside a day: b = 2 gives 5279 days and a third.
        // Odd bytes also set high bits, far above any real day.
        t = b == 0
                ? -1
                : int64_t{b} * 7919 * formula::formula_run::kDayMillis / 3 + (b & 1 ? int64_t{b} << 48 : 0);
    }
    formula::scaleXData axis{};
    // The remainder keeps its sign, so the total differs from the length by -2 to 2 and can fall
    // below zero.
    axis.nTotalItems = length + static_cast<int8_t>(byte()) % 3;
    axis.nSize = length;
    axis.nEnd = length - 1;
    axis.piData = timed ? times.data() : nullptr;
    formula::tableData table;
    // Fills the whole name and leaves no terminating zero in it.
    std::memset(table.chDBName, 'D', sizeof table.chDBName);
    formula::originalData run{};
    run.pScaleX = &axis;
    run.pSdbData = &table;
    run.chartRgn.nBegin = static_cast<int8_t>(byte());
    formula::HHExpressions_Data result;
    result.New(length, 0, 2);
    double out = 0;
    std::string text;
    const formula::formula_run::FamilyCall call{id, &result, &run, series, scalars, kinds};
    switch (family) {
        case 0x80000500u: formula::EvalReferenceFunction(id, &result, &run, series, scalars, kinds); break;
        case 0x80000600u: formula::formula_run::EvalLogicFunction(call, texts, &out); break;
        case 0x80000700u: formula::formula_run::EvalMathFunction(call, &out); break;
        case 0x80000400u: formula::formula_run::EvalTimeFunction(call); break;
        case 0x80000800u: formula::formula_run::EvalStatFunction(call); break;
        case 0x80000A00u: formula::formula_run::EvalIndicatorFunction(call); break;
        case 0x80000C00u:
        // Two families share this evaluator, and the id in the call tells them apart.
        case 0x80001600u: formula::formula_run::EvalStringFunction(call, texts, &out, &text); break;
        case 0x80000D00u: formula::formula_run::EvalCovarianceFunction(call); break;
        case 0x80001200u: formula::formula_run::EvalColorFunction(call, &out); break;
        case 0x80006000u: formula::formula_run::EvalAreaValue(call, &out); break;
        default:
            // Here the first scalar picks the value instead of the id, so an arbitrary double goes
            // through the int32 conversion.
            out = formula::formula_run::EvalChartInfo(formula::formula_run::ToInt32(scalars[0]), &run);
            break;
    }
    return 0;
}
