// The quote simulator: seeded moves inside the daily limits, and the changes it reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "MarketGenerator.h"
#include "MarketTestSupport.h"
#include "QueryExecutor.h"
#include "QuoteSimulator.h"

namespace dataserver {
namespace {

// Two stores built the same way and two simulators with the same seed run in step. Equal change
// counts are asserted on each tick, so a divergence stops the test at the tick where it appears
// rather than after the whole run.
TEST(QuoteSimulator, SameSeedSameMoves) {
    auto a = test::openGenerated(), b = test::openGenerated();
    QuoteSimulator sa(*a, 5), sb(*b, 5);
    for (int i = 0; i < 20; ++i) {
        auto ca = sa.tick(), cb = sb.tick();
        ASSERT_EQ(ca.size(), cb.size());
    }
    for (size_t i = 0; i < a->securities().size(); ++i) {
        // Exact equality, with no tolerance: the same seed must repeat the same arithmetic, not
        // merely land close.
        EXPECT_EQ(a->quote(i).match, b->quote(i).match);
        EXPECT_EQ(a->quote(i).volume, b->quote(i).volume);
    }
}

// Takes a snapshot of the quotes on both sides of a tick and compares the real differences with
// the reported masks, so both a missed change and a false report fail.
TEST(QuoteSimulator, ReportsExactlyWhatChanged) {
    auto store = test::openGenerated();
    QuoteSimulator sim(*store, 3);
    for (int t = 0; t < 5; ++t) {
        std::vector<Quote> before = store->quotes();
        // A tick must raise the version by exactly one, however many quotes it moves.
        uint64_t version = store->quoteVersion();
        std::vector<QuoteSimulator::Change> changes = sim.tick();
        EXPECT_EQ(store->quoteVersion(), version + 1);
        std::vector<Quote> after = store->quotes();
        // Securities absent from the report keep a mask of 0, so the loop below also proves that
        // an unreported quote did not change in the compared fields.
        std::vector<uint32_t> reported(after.size(), 0), members(after.size(), 0);
        for (const auto& c : changes) {
            reported[static_cast<size_t>(c.index)] = c.cells;
            members[static_cast<size_t>(c.index)] = c.members;
        }
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(members[i], QuoteInputsChanged(after[i], before[i])) << i;
            EXPECT_EQ(after[i].match != before[i].match, (reported[i] & QuoteSimulator::kCellMatch) != 0)
                << i;
            EXPECT_EQ(after[i].volume != before[i].volume, (reported[i] & QuoteSimulator::kCellVolume) != 0)
                << i;
            EXPECT_EQ(after[i].high != before[i].high, (reported[i] & QuoteSimulator::kCellHigh) != 0) << i;
            // Volume accumulates, so a tick may leave it alone or raise it but not lower it.
            EXPECT_GE(after[i].volume, before[i].volume);
        }
    }
}

TEST(QuoteSimulator, PricesStayInsideTheDailyLimits) {
    auto store = test::openGenerated();
    QuoteSimulator sim(*store, 17);
    sim.setActivity(1.0);
    // A long run at activity 1.0 gives the walk many chances to press against its bounds.
    for (int t = 0; t < 3000; ++t) sim.tick();
    std::vector<Quote> q = store->quotes();
    for (size_t i = 0; i < q.size(); ++i) {
        const Security& s = store->securities()[i];
        double limit = MarketGenerator::priceLimit(s);
        // With a preclose of 10 and a limit of 0.1, for example, match must stay within 9 to 11.
        // The 1e-9 only absorbs floating-point rounding.
        EXPECT_LE(q[i].match, q[i].preclose * (1 + limit) + 1e-9) << s.zelkcode;
        EXPECT_GE(q[i].match, q[i].preclose * (1 - limit) - 1e-9) << s.zelkcode;
        EXPECT_LE(q[i].low, q[i].match);
        EXPECT_GE(q[i].high, q[i].match);
        if (s.typeText == "EQA") {
            // Rounding to two decimals must give the price back, so 10.23 passes and 10.234 fails.
            // Only this security type is held to that step.
            EXPECT_NEAR(std::round(q[i].match * 100) / 100, q[i].match, 1e-9) << "in cents";
        }
    }
    // The trading clock stops at the close.
    for (int t = 0; t < 20000; ++t) sim.tick();
    EXPECT_EQ(store->quote(10).time, 150000);
}

// Quotes read from a file may hold anything: a price or close that is not a positive number, or one
// beyond any price, is not traded (no overflow, no NaN spread to the volumes); the others still are.
TEST(QuoteSimulator, QuotesThatAreNoPricesAreNotTraded) {
    auto store = test::openGenerated();
    QuoteSimulator sim(*store, 9);
    sim.setActivity(1.0);
    const struct {
        double preclose, match;
    } kCases[] = {{NAN, 10}, {10, NAN}, {1e300, 1e300}, {INFINITY, 10}, {10, -INFINITY}, {-5, 10}};
    const size_t n = std::size(kCases);
    // Guards the indexing below: the cases overwrite the first n quotes, and index n must still
    // exist as an untouched control.
    ASSERT_GT(store->securities().size(), n);
    store->updateQuotes([&](std::vector<Quote>& quotes) {
        for (size_t i = 0; i < n; ++i) {
            quotes[i].preclose = kCases[i].preclose;
            quotes[i].match = kCases[i].match;
        }
    });
    // Taken after the bad values are written, so the comparison shows only what the ticks did.
    const std::vector<Quote> before = store->quotes();
    std::vector<bool> changed(before.size(), false);
    for (int t = 0; t < 3; ++t)
        for (const auto& c : sim.tick()) changed[static_cast<size_t>(c.index)] = true;
    const std::vector<Quote> after = store->quotes();
    for (size_t i = 0; i < n; ++i) {
        EXPECT_FALSE(changed[i]) << i;
        EXPECT_EQ(after[i].volume, before[i].volume) << i;
        // Compares bytes because a NaN is unequal to itself, and a plain comparison would fail on
        // an unchanged NaN amount.
        EXPECT_EQ(std::memcmp(&after[i].amount, &before[i].amount, sizeof(double)), 0) << i;
    }
    // The control security must trade, otherwise the checks above would also pass for a simulator
    // that did nothing.
    EXPECT_TRUE(changed[n]);
}

TEST(QuoteSimulator, AdvanceTicksWholeSecondsAndCarriesTheRest) {
    auto store = test::openGenerated();
    QuoteSimulator sim(*store, 1);
    sim.setActivity(1.0);
    // 1500 ms gives one tick and leaves 500 ms over. Adding 499 makes 999, still short of a
    // second; adding 1001 makes 2000, which gives two more ticks and a total of 3.
    sim.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(sim.ticks(), 1);
    sim.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(sim.ticks(), 1);
    auto merged = sim.advance(std::chrono::milliseconds(1001));
    EXPECT_EQ(sim.ticks(), 3);
    // The call covers two ticks, yet its changes are merged by security instead of being listed
    // once per tick.
    EXPECT_EQ(merged.size(), store->securities().size());  // each security once
    // An hour would be 3600 ticks, but the second argument limits this call to 10.
    sim.advance(std::chrono::hours(1), 10);
    EXPECT_EQ(sim.ticks(), 13);  // capped
    // Negative elapsed time reports no changes.
    EXPECT_TRUE(sim.advance(std::chrono::milliseconds(-5000)).empty());
}

// The walk's cheap draws: steps of a normal's mean and spread with bounded tails, and bounded draws
// that cover their range and stay in it.
TEST(SeededRandom, QuickDrawsHaveTheirShape) {
    // The fixed seed makes these statistical checks repeatable.
    SeededRandom r(11);
    constexpr int kDraws = 200000;
    double sum = 0, squares = 0, widest = 0;
    for (int i = 0; i < kDraws; ++i) {
        const double x = r.quickNormal();
        sum += x;
        squares += x * x;
        widest = std::max(widest, std::abs(x));
    }
    // The standard error of the mean over 200000 unit-variance draws is about 0.0022, so 0.01
    // leaves room for sampling noise while still catching a biased generator.
    EXPECT_NEAR(sum / kDraws, 0, 0.01);
    EXPECT_NEAR(squares / kDraws, 1, 0.02);
    // A true normal would pass 3.5 in size roughly 90 times in this many draws, so the tails must
    // reach that far, while 4.9 is the hard bound.
    EXPECT_GT(widest, 3.5);
    EXPECT_LE(widest, 4.9);
    for (uint64_t n : {1u, 5u, 60u, 20000u}) {
        std::vector<int> seen(n, 0);
        // Fifty draws per possible value make missing one by chance negligible, about e to the
        // power of -50 for large n. A range of 1 can only yield 0.
        for (uint64_t i = 0; i < 50 * n; ++i) {
            const uint64_t v = r.bounded(n);
            // Has to be an assert, since v indexes the vector on the next line.
            ASSERT_LT(v, n);
            ++seen[v];
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0) << n;
    }
}

TEST(QuoteSimulator, FieldNamesOfTheCells) {
    auto names = QuoteSimulator::fieldNames(QuoteSimulator::kCellMatch | QuoteSimulator::kCellVolume);
    // The comparison covers order as well as content: two cell bits expand to these nine names in
    // this sequence, and a mask of 0 gives none.
    EXPECT_EQ(names, (std::vector<std::string>{"match", "change", "changerange", "avgprice", "speed", "pe", "volume",
                                               "curvolume", "turnoverrate"}));
    EXPECT_TRUE(QuoteSimulator::fieldNames(0).empty());
}

}  // namespace
}  // namespace dataserver
