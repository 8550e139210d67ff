#pragma once

// Independent Python oracles of the formula functions: the input series (the data server's daily
// K-lines and random series with gaps) written to a temporary file, the oracle's output read back
// and compared item by item.
//
// Input lines: "name,v0,v1,..." (numbers as %.17g). Output lines: "name,function,begin,v0,..."
// with the items from begin on ("I" for the invalid value); a function's own commas are allowed
// when its parentheses balance.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formula/HHExpressionsKey.h"
#include "formula/HHExpressions_Data.h"
#include "formula/Operators.h"
#include "formula/run/RunFamilies.h"
#include "formula/run/RunFormula.h"
#include "tests/formula/MarketFixture.h"

namespace formula_test {

using Values = std::vector<double>;

struct Named {
    std::string name;
    Values values;
};

inline std::vector<Named> MarketSeries() {
    std::string source, code;
    Named close{"close", {}}, high{"high", {}}, volume{"volume", {}};
    for (const Bar& b : DailyBars(&source, &code)) {
        close.values.push_back(b.close);
        high.values.push_back(b.high);
        volume.values.push_back(static_cast<double>(b.volume));
    }
    return {close, high, volume};
}

// Random walks with invalid items scattered through them (and leading ones), and some zeros.
inline std::vector<Named> RandomSeries() {
    std::vector<Named> out;
    std::mt19937_64 random(20240607);
    std::uniform_real_distribution<double> step(-1, 1), unit(0, 1);
    for (int s = 0; s < 4; ++s) {
        Named series{"random" + std::to_string(s), {}};
        double v = 50;
        const int lead = s * 7;
        for (int i = 0; i < 600; ++i) {
            v = std::max(1.0, v + step(random));
            const double draw = unit(random);
            series.values.push_back(i < lead || draw < 0.08 * s ? formula::kInvalidValue
                                    : draw < 0.1                ? 0
                                                                : v);
        }
        out.push_back(series);
    }
    return out;
}

inline std::unique_ptr<formula::HHExpressions_Data> MakeSeries(const Values& values) {
    auto s = std::make_unique<formula::HHExpressions_Data>();
    s->New(static_cast<int>(values.size()), 0, 0);
    std::copy(values.begin(), values.end(), s->pdData);
    return s;
}

// One function of the reference, logic, statistics, covariance or time family over prepared series and
// scalars, with `times` as the x axis's bar times.
inline std::unique_ptr<formula::HHExpressions_Data> Call(uint32_t id,
                                                         std::vector<formula::HHExpressions_Data*> in,
                                                         std::vector<double> numbers,
                                                         std::vector<int64_t> times = {}) {
    formula::HHExpressions_Data* series[32] = {};
    double scalars[32] = {};
    signed char kinds[32];
    std::fill(std::begin(kinds), std::end(kinds), static_cast<signed char>(-1));
    int length = static_cast<int>(times.size()), slot = 0;
    for (formula::HHExpressions_Data* s : in) {
        series[slot] = s;
        kinds[slot++] = 1;
        length = std::max(length, s->nEnd + 1);
    }
    for (double n : numbers) {
        scalars[slot] = n;
        kinds[slot++] = 0;
    }
    formula::scaleXData axis{};
    axis.nTotalItems = length;
    axis.nSize = length;
    axis.piData = times.empty() ? nullptr : times.data();
    formula::originalData data{};
    data.pScaleX = &axis;
    auto result = std::make_unique<formula::HHExpressions_Data>();
    result->New(length, 0, 0);
    const formula::formula_run::FamilyCall call{
        formula::HHKeyId(id), result.get(), &data, series, scalars, kinds};
    char texts[32][formula::formula_run::kTextSlotSize] = {};
    double out = 0;
    switch (id & 0x8000FF00u) {
        case 0x80000400u: formula::formula_run::EvalTimeFunction(call); break;
        case 0x80000600u: formula::formula_run::EvalLogicFunction(call, texts, &out); break;
        case 0x80000800u: formula::formula_run::EvalStatFunction(call); break;
        case 0x80000D00u: formula::formula_run::EvalCovarianceFunction(call); break;
        default: formula::EvalReferenceFunction(call.id, result.get(), &data, series, scalars, kinds); break;
    }
    return result;
}

// The oracle's input, removed when the test ends.
struct OracleInput {
    std::filesystem::path path;
    explicit OracleInput(const std::vector<Named>& all)
        : path(std::filesystem::path(testing::TempDir()) /
               ("functions-oracle-" + std::to_string(getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".csv")) {
        std::ofstream out(path);
        char buffer[40];
        for (const Named& s : all) {
            out << s.name;
            for (double v : s.values) {
                std::snprintf(buffer, sizeof buffer, ",%.17g", v);
                out << buffer;
            }
            out << '\n';
        }
    }
    ~OracleInput() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    OracleInput(const OracleInput&) = delete;
    OracleInput& operator=(const OracleInput&) = delete;
};

inline std::string RunOracle(const char* script, const std::filesystem::path& input) {
    const std::string command = std::string("/usr/bin/python3 ") + script + " " + input.string();
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << "the oracle failed (python3-pandas is installed by scripts/install-deps)";
    return output;
}

// (series name, function) -> our result, or null for a function the test does not know.
using Evaluator = std::function<std::unique_ptr<formula::HHExpressions_Data>(const std::string& name,
                                                                             const std::string& function)>;

// Compares every line of the oracle's output within 1e-9 relative; the number of lines compared.
inline int CompareWithOracle(const char* script, const std::vector<Named>& all, const Evaluator& evaluate) {
    const OracleInput input(all);
    std::istringstream lines(RunOracle(script, input.path));
    std::string line;
    int compared = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream parts(line);
        while (std::getline(parts, field, ',')) fields.push_back(field);
        EXPECT_GE(fields.size(), 3u) << line;
        if (fields.size() < 3) return compared;
        // A function's own comma-separated arguments were split too; rejoin them.
        size_t at = 2;
        std::string function = fields[1];
        while (std::count(function.begin(), function.end(), '(') != std::count(function.begin(), function.end(), ')') &&
               at < fields.size()) {
            function += "," + fields[at++];
        }
        SCOPED_TRACE(fields[0] + " " + function);
        auto result = evaluate(fields[0], function);
        EXPECT_NE(result, nullptr);
        if (result == nullptr) return compared;
        const int begin = std::stoi(fields[at++]);
        EXPECT_EQ(result->nBegin, begin);
        bool same = true;
        for (int i = begin; at < fields.size() && same; ++i, ++at) {
            const double got = i < result->nSize ? result->pdData[i] : formula::kInvalidValue;
            if (fields[at] == "?") continue;  // a near tie: either answer is right
            if (fields[at] == "I") {
                EXPECT_EQ(got, formula::kInvalidValue) << "item " << i;
                same = got == formula::kInvalidValue;
                continue;
            }
            const double want = std::stod(fields[at]);
            same = std::fabs(got - want) <= 1e-9 * std::max({std::fabs(got), std::fabs(want), 1.0});
            EXPECT_TRUE(same) << "item " << i << ": " << got << " against " << want;
        }
        ++compared;
    }
    return compared;
}

}  // namespace formula_test
