// Formulas compiled from text and run over the daily K-lines of the data server's market store
// (the imported market when its package is cached, else the generated one).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formula/Operators.h"
#include "formula/run/DateArithmetic.h"
#include "tests/formula/MarketFixture.h"

using formula_test::DailyBars;

TEST(RunOverMarket, MovingAveragesConditionsAndTheDailyAxis) {
    std::string source, code;
    const std::vector<formula_test::Bar> bars = DailyBars(&source, &code);
    ASSERT_GT(bars.size(), 100u) << source << " " << code;
    RecordProperty("market", source + " " + code + " " + std::to_string(bars.size()) + " bars");
    formula_test::ChartTable table(bars);
    formula_test::FormulaRun run(&table.table,
                                 "MA5:MA(CLOSE,5);MA20:MA(CLOSE,20);AMP:(HIGH-LOW)/CLOSE*100;\n"
                                 "X:=0;IF CLOSE>MA(CLOSE,20) THEN X:=1;\nEND;ABOVE:X;");
    ASSERT_NE(run.object, nullptr) << run.error;
    run.Execute();
    ASSERT_EQ(run.data.nOutputs, 4) << source;
    const int n = static_cast<int>(bars.size());
    auto ma = [&](int i, int period) {
        double sum = 0;
        for (int k = i - period + 1; k <= i; ++k) sum += bars[static_cast<size_t>(k)].close;
        return sum / period;
    };
    EXPECT_EQ(run.Line(0)->nBegin, 4);
    EXPECT_EQ(run.Line(1)->nBegin, 19);
    for (int i = 0; i < n; ++i) {
        const formula_test::Bar& b = bars[static_cast<size_t>(i)];
        if (i >= 4) {
            ASSERT_NEAR(run.Value(0, i), ma(i, 5), 1e-6) << code << " item " << i;
        }
        if (i >= 19) {
            ASSERT_NEAR(run.Value(1, i), ma(i, 20), 1e-6) << i;
            // A running sum and a fresh one may round apart where the close equals its average.
            if (std::fabs(b.close - ma(i, 20)) > 1e-6) {
                ASSERT_EQ(run.Value(3, i), b.close > ma(i, 20) ? 1.0 : 0.0) << i;
            }
        }
        ASSERT_NEAR(run.Value(2, i), (b.high - b.low) / b.close * 100, 1e-9) << i;
    }
    EXPECT_EQ(run.scaleX.nScaleType, 2);
    EXPECT_EQ(run.scaleX.nDateTimeCycle, 4);
    EXPECT_EQ(run.scaleX.nTotalItems, n);
    EXPECT_EQ(formula::MillisToDate(run.scaleX.piData[n - 1]), bars.back().date);
}
