// The benchmark table's rule for a row, and how its rounds are timed (bench/Ratio.h).
#include "bench/Ratio.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BenchVerdictTest, MedianDecidesUnlessWideRoundsHoldTheGoal) {
    struct Case {
        bench::Ratio ratio;  // median, least, middle half, rounds
        bench::Goal goal;
        std::string verdict;
    };
    const Case cases[] = {
        // Tight rounds: the median decides, even right at the goal.
        {{1.29, 1.2, 1.27, 1.31, 11}, bench::AtMost(1.3), "pass"},
        {{1.31, 1.2, 1.29, 1.33, 11}, bench::AtMost(1.3), "FAIL"},
        {{1.3, 1.2, 1.29, 1.31, 11}, bench::AtMost(1.3), "pass"},
        {{0.69, 0.6, 0.68, 0.71, 11}, bench::AtLeast(0.7), "FAIL"},
        // Wide rounds (middle half over a tenth of the median) holding the goal: either way by chance.
        {{1.25, 1.0, 1.1, 1.4, 11}, bench::AtMost(1.3), "noisy"},
        {{0.5, 0.3, 0.4, 1.0, 11}, bench::AtLeast(0.7), "noisy"},
        // Wide rounds clear of the goal still decide.
        {{2.0, 1.0, 1.5, 2.5, 11}, bench::AtMost(3), "pass"},
        {{6.0, 5.0, 5.0, 8.0, 11}, bench::AtMost(3), "FAIL"},
        // A figure taken once has no spread.
        {{571.0, 571.0, 571.0, 571.0, 0}, bench::AtMost(100), "FAIL"},
        {{0.0, 0.0, 0.0, 0.0, 0}, bench::AtMost(0), "pass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ratio.median) + " against " + std::to_string(c.goal.limit));
        EXPECT_EQ(bench::Verdict(c.ratio, c.goal), c.verdict);
    }
}

// Figure and reference alternate within each round, so that a burst of load lands on both.
TEST(BenchVerdictTest, RoundsAlternateFigureAndReferenceInBlocks) {
    std::string order;
    auto spin = [] {
        const double t0 = bench::ThreadSeconds();
        while (bench::ThreadSeconds() - t0 < 20e-6) {
        }
    };
    const bench::Ratio r = bench::Measure(
        [&] {
            spin();
            order += 'F';
        },
        [&] {
            spin();
            order += 'R';
        },
        5, 0.004);
    EXPECT_EQ(r.rounds, 5);
    EXPECT_NEAR(r.median, 1.0, 0.5);
    size_t switches = 0;
    for (size_t i = 1; i < order.size(); ++i) switches += order[i] != order[i - 1];
    // Two runs to size the rounds, then each round's blocks in turns of figure and reference.
    EXPECT_GE(switches, static_cast<size_t>(5 * bench::detail::kBlocksPerRound));
}

// Rounds of a fixed count of runs: each side's settle follows each of its own runs, untimed, and the
// sides take turns going first in blocks of the asked size.
TEST(BenchVerdictTest, MeasuredRoundsSettleBothSidesAndTakeTurnsInBlocks) {
    auto spin = [](double seconds) {
        const double t0 = bench::ThreadSeconds();
        while (bench::ThreadSeconds() - t0 < seconds) {
        }
    };
    std::string order;
    const bench::Rounds rounds = bench::MeasureRounds(
        [&] {
            spin(20e-6);
            order += 'F';
        },
        [&] {
            spin(200e-6);  // a settle ten times the run: were it timed, the ratio would be far from 1
            order += 'f';
        },
        [&] {
            spin(20e-6);
            order += 'R';
        },
        [&] { order += 'r'; }, 4, 5, 2);
    ASSERT_EQ(rounds.figure.size(), 5u);
    ASSERT_EQ(rounds.reference.size(), 5u);
    EXPECT_EQ(order.substr(0, 16), "FfFfRrRrRrRrFfFf");
    EXPECT_EQ(order.size(), 5u * 16);
    EXPECT_NEAR(bench::RatioOf(rounds).median, 1.0, 0.5);

    // Without settling, each block's runs are timed together.
    order.clear();
    bench::MeasureRounds([&] { order += 'F'; }, [&] { order += 'R'; }, 6, 5, 3);
    EXPECT_EQ(order.substr(0, 12), "FFFRRRRRRFFF");
}

}  // namespace
