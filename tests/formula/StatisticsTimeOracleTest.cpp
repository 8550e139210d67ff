// The statistics functions, covariance and correlation against Python's statistics module and the time functions against its
// datetime (oracle/statistics_oracle.py, oracle/time_oracle.py).

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formula/run/DateArithmetic.h"
#include "tests/formula/OracleFixture.h"

using formula_test::Call;
using formula_test::Named;

// Each series goes through eleven one-input calls and two calls that pair it with its own
// reversal, which gives the two-input functions a second series of equal length.
TEST(StatisticsOracle, MatchesPythonStatisticsOverKLinesAndRandomSeriesWithGaps) {
    std::vector<Named> all = formula_test::MarketSeries();
    // Checked before the random series are added, so it speaks for the market data alone: an empty
    // or very short series would leave the windows of 10 little to compare.
    ASSERT_GT(all.front().values.size(), 100u);
    for (Named& s : formula_test::RandomSeries()) all.push_back(std::move(s));
    std::map<std::string, std::unique_ptr<formula::HHExpressions_Data>> inputs, reversed;
    for (const Named& s : all) {
        inputs[s.name] = formula_test::MakeSeries(s.values);
        reversed[s.name] = formula_test::MakeSeries(formula_test::Values(s.values.rbegin(), s.values.rend()));
    }
    // Maps the function text used by the oracle to the function's code and its window length. STD
    // and MEDIAN4 appear twice, to cover the smallest window used here, 2, and an odd window
    // beside the even one.
    static const std::map<std::string, std::pair<uint32_t, double>> kCalls = {
        {"AVEDEV(X,10)", {0x80000800, 10}}, {"DEVSQ(X,10)", {0x80000801, 10}}, {"FORCAST(X,10)", {0x80000802, 10}},
        {"SLOPE(X,10)", {0x80000803, 10}},  {"STD(X,10)", {0x80000804, 10}},   {"STDP(X,10)", {0x80000805, 10}},
        {"VAR(X,10)", {0x80000806, 10}},    {"VARP(X,10)", {0x80000807, 10}},  {"STD(X,2)", {0x80000804, 2}},
        {"MEDIAN4(X,10)", {0x80000808, 10}}, {"MEDIAN4(X,5)", {0x80000808, 5}}};
    const int compared = formula_test::CompareWithOracle(
        HX_STATISTICS_ORACLE, all,
        [&](const std::string& name,
            const std::string& function) -> std::unique_ptr<formula::HHExpressions_Data> {
            // The first letter is enough to tell the two names apart, as the condition has already
            // limited the choice to COVAR and RELATE.
            if (function == "COVAR(X,REVERSED,10)" || function == "RELATE(X,REVERSED,10)")
                return Call(function[0] == 'C' ? 0x80000D11 : 0x80000D12, {inputs.at(name).get(), reversed.at(name).get()}, {10});
            auto it = kCalls.find(function);
            if (it == kCalls.end()) return nullptr;
            return Call(it->second.first, {inputs.at(name).get()}, {it->second.second});
        });
    // Guards against a run that passes because it compared too little: every series must have been
    // compared 11 + 2 = 13 times.
    EXPECT_EQ(compared, static_cast<int>(all.size() * (kCalls.size() + 2)));
}

TEST(TimeOracle, MatchesPythonDatetime) {
    // A fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937_64 random(20261212);
    const int n = 500;
    Named times{"times", {}}, dates{"dates", {}}, dates2{"dates2", {}}, days{"days", {}}, seconds{"seconds", {}},
        clock{"clock", {}};
    // Bar times up to 2100 with marks in the high bits (kept below 2^53 so that doubles carry them),
    // some without a time, and the first and last millisecond of days.
    std::uniform_int_distribution<int64_t> millis(0, formula::DateToMillis(21001231) + 86399999), mark(0, 31);
    std::uniform_int_distribution<int> day(0, formula::DateDaysBetween32(19000101, 20991231)), unit(0, 9);
    for (int i = 0; i < n; ++i) {
        int64_t t = millis(random);
        // Ten of the 500 times are cut down to midnight, and ten more are moved to 23:59:59.999,
        // where an error of one millisecond would change the date.
        if (i % 50 == 1) t = t / formula::formula_run::kDayMillis * formula::formula_run::kDayMillis;
        if (i % 50 == 2)
            t = t / formula::formula_run::kDayMillis * formula::formula_run::kDayMillis +
                formula::formula_run::kDayMillis - 1;
        // The shift binds tighter than the OR. A time up to 2100 needs fewer than 42 bits, so a
        // mark at bit 48 never touches it, and the largest mark, 31, ends at bit 52. About one bar
        // in ten gets -1 instead.
        times.values.push_back(unit(random) == 0 ? -1 : static_cast<double>(t | mark(random) << 48));
        dates.values.push_back(formula::DateAddDays(19000101, day(random)));
        dates2.values.push_back(formula::DateAddDays(19000101, day(random)));
        // Derived from the date in the same row, so both directions of the conversion are tested
        // on matching days.
        days.values.push_back(
            formula::DateDaysBetween32(19700101, static_cast<int32_t>(dates.values.back())));
        const int second = day(random) % 86400;
        // Adds 0, 0.25, 0.5 or 0.75, so fractional seconds are converted as well.
        seconds.values.push_back(second + 0.25 * (i % 4));
        // Packs hours, minutes and seconds into decimal digits: second 45296 gives 12, 34 and 56,
        // hence 123456.
        clock.values.push_back(second / 3600 * 10000 + second / 60 % 60 * 100 + second % 60);
    }
    // The casts lose nothing, since each value is a whole number below 2^53.
    std::vector<int64_t> axis;
    for (double t : times.values) axis.push_back(static_cast<int64_t>(t));
    std::map<std::string, std::unique_ptr<formula::HHExpressions_Data>> inputs;
    // The times series is left out because the bar functions read it as the axis. Asking for it as
    // an ordinary input would throw from at().
    for (const Named* s : {&dates, &dates2, &days, &seconds, &clock}) inputs[s->name] = formula_test::MakeSeries(s->values);
    static const std::map<std::string, uint32_t> kBarFunctions = {
        {"OPENMINUTES", 0x80000403}, {"DATE", 0x80000410},   {"TIME", 0x80000411},  {"YEAR", 0x80000412},
        {"SEASON", 0x80000413},      {"MONTH", 0x80000414},  {"WEEKDAY", 0x80000415}, {"DAY", 0x80000416},
        {"HOUR", 0x80000417},        {"MINUTE", 0x80000418}, {"TIME0", 0x80000419}, {"DAYS1970", 0x80000422}};
    static const std::map<std::string, uint32_t> kConversions = {
        {"DATETOD1970", 0x80000420}, {"D1970TODATE", 0x80000421}, {"T0TOTIME", 0x80000404}, {"TIMETOT0", 0x80000405}};
    const int compared = formula_test::CompareWithOracle(
        HX_TIME_ORACLE, {times, dates, dates2, days, seconds, clock},
        [&](const std::string& name,
            const std::string& function) -> std::unique_ptr<formula::HHExpressions_Data> {
            // Bar functions take neither a series nor a parameter; their result depends on the
            // axis alone.
            if (auto bar = kBarFunctions.find(function); bar != kBarFunctions.end())
                return Call(bar->second, {}, {}, axis);
            if (function == "DATEDIFF(X,dates2)")
                return Call(0x8000041A, {inputs.at(name).get(), inputs.at("dates2").get()}, {});
            if (auto conversion = kConversions.find(function); conversion != kConversions.end())
                return Call(conversion->second, {inputs.at(name).get()}, {});
            return nullptr;
        });
    // Here each function is compared on a single series: 12 bar functions, 4 conversions and the
    // date difference make 17.
    EXPECT_EQ(compared, static_cast<int>(kBarFunctions.size() + kConversions.size() + 1));
}
