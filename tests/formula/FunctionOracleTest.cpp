// The moving averages, sums, counts, extremes, shifts, crossings and standard deviations against
// an independent pandas oracle (oracle/functions_oracle.py), over the data server's daily K-lines
// and random series with gaps.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formula/HHExpressionsKey.h"
#include "formula/Operators.h"
#include "formula/run/RunFamilies.h"
#include "formula/run/RunFormula.h"
#include "tests/formula/OracleFixture.h"

namespace {

using formula_test::Call;
using formula_test::Named;

// Turns a function's name as the oracle spells it into a real call on x. The caller owns the
// returned series, while x is only borrowed and must outlive the call.
std::unique_ptr<formula::HHExpressions_Data> Evaluate(const std::string& function,
                                                      formula::HHExpressions_Data* x) {
    // Each entry pairs a function id with its scalar arguments: SUM(X,10) becomes id 0x80000512
    // with the single scalar 10. The name is matched character by character, so a changed space or
    // digit misses the entry.
    static const std::map<std::string, std::pair<uint32_t, std::vector<double>>> kCalls = {
        {"MA(X,5)", {0x80000510, {5}}},      {"MA(X,20)", {0x80000510, {20}}},     {"EMA(X,12)", {0x80000515, {12}}},
        {"SMA(X,6,1)", {0x80000511, {6, 1}}}, {"DMA(X,0.2)", {0x80000514, {0.2}}}, {"WMA(X,5)", {0x80000513, {5}}},
        {"SUM(X,10)", {0x80000512, {10}}},   {"SUM(X,0)", {0x80000512, {0}}},      {"COUNT(X,5)", {0x80000521, {5}}},
        {"HHV(X,20)", {0x80000523, {20}}},   {"LLV(X,20)", {0x80000530, {20}}},    {"HHV(X,0)", {0x80000523, {0}}},
        {"REF(X,3)", {0x80000517, {3}}},     {"STD(X,20)", {0x80000804, {20}}},    {"STD(X,5)", {0x80000804, {5}}}};
    // The one nested formula cannot be a table entry, since its arguments are themselves computed
    // series. Both averages stay owned here until the outer call has returned.
    if (function == "CROSS(MA(X,5),MA(X,10))") {
        auto fast = Call(0x80000510, {x}, {5}), slow = Call(0x80000510, {x}, {10});
        return Call(0x80000606, {fast.get(), slow.get()}, {});
    }
    auto it = kCalls.find(function);
    if (it == kCalls.end()) return nullptr;
    return Call(it->second.first, {x}, it->second.second);
}

}  // namespace

TEST(FunctionOracle, MatchesPandasOverKLinesAndRandomSeriesWithGaps) {
    std::vector<Named> all = formula_test::MarketSeries();
    ASSERT_GT(all.front().values.size(), 100u);
    for (Named& s : formula_test::RandomSeries()) all.push_back(std::move(s));
    // The map owns one input per series, so Evaluate can borrow the same object for each function.
    // It has to outlive the comparison below.
    std::map<std::string, std::unique_ptr<formula::HHExpressions_Data>> inputs;
    for (const Named& s : all) inputs[s.name] = formula_test::MakeSeries(s.values);
    const int compared = formula_test::CompareWithOracle(
        HX_FUNCTIONS_ORACLE, all,
        [&](const std::string& name, const std::string& function) { return Evaluate(function, inputs.at(name).get()); });
    // Without a lower bound the test would also pass if the oracle's results matched nothing by
    // name and no comparison took place.
    EXPECT_GE(compared, 100);
}
