// The moving averages, sums, counts, extremes, shifts and crossings against an independent pandas
// oracle (oracle/functions_oracle.py), over the data server's daily K-lines and random series
// with gaps.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formula/HHExpressionsKey.h"
#include "formula/Operators.h"
#include "formula/run/RunFamilies.h"
#include "formula/run/RunFormula.h"
#include "tests/formula/MarketFixture.h"

namespace {

using Values = std::vector<double>;

struct Named {
    std::string name;
    Values values;
};

std::vector<Named> MarketSeries() {
    std::string source, code;
    Named close{"close", {}}, high{"high", {}}, volume{"volume", {}};
    for (const formula_test::Bar& b : formula_test::DailyBars(&source, &code)) {
        close.values.push_back(b.close);
        high.values.push_back(b.high);
        volume.values.push_back(static_cast<double>(b.volume));
    }
    return {close, high, volume};
}

// Random walks with invalid items scattered through them (and leading ones), and some zeros.
std::vector<Named> RandomSeries() {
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
            series.values.push_back(i < lead || draw < 0.08 * s ? kInvalidValue : draw < 0.1 ? 0 : v);
        }
        out.push_back(series);
    }
    return out;
}

std::unique_ptr<HHExpressions_Data> MakeSeries(const Values& values) {
    auto s = std::make_unique<HHExpressions_Data>();
    s->New(static_cast<int>(values.size()), 0, 0);
    std::copy(values.begin(), values.end(), s->pdData);
    return s;
}

// One reference or logic function over prepared series and scalars.
std::unique_ptr<HHExpressions_Data> Call(uint32_t id, std::vector<HHExpressions_Data*> in, std::vector<double> numbers) {
    HHExpressions_Data* series[32] = {};
    double scalars[32] = {};
    signed char kinds[32];
    std::fill(std::begin(kinds), std::end(kinds), static_cast<signed char>(-1));
    int length = 0, slot = 0;
    for (HHExpressions_Data* s : in) {
        series[slot] = s;
        kinds[slot++] = 1;
        length = std::max(length, s->nEnd + 1);
    }
    for (double n : numbers) {
        scalars[slot] = n;
        kinds[slot++] = 0;
    }
    scaleXData axis{};
    axis.nTotalItems = length;
    originalData data{};
    data.pScaleX = &axis;
    auto result = std::make_unique<HHExpressions_Data>();
    result->New(length, 0, 0);
    const int32_t key = HHKeyId(id);
    if ((id & 0x8000FF00u) == 0x80000600u) {
        char texts[32][formula_run::kTextSlotSize] = {};
        double out = 0;
        formula_run::EvalLogicFunction({key, result.get(), &data, series, scalars, kinds}, texts, &out);
    } else {
        EvalReferenceFunction(key, result.get(), &data, series, scalars, kinds);
    }
    return result;
}

std::unique_ptr<HHExpressions_Data> Evaluate(const std::string& function, HHExpressions_Data* x) {
    static const std::map<std::string, std::pair<uint32_t, std::vector<double>>> kCalls = {
        {"MA(X,5)", {0x80000510, {5}}},      {"MA(X,20)", {0x80000510, {20}}},     {"EMA(X,12)", {0x80000515, {12}}},
        {"SMA(X,6,1)", {0x80000511, {6, 1}}}, {"DMA(X,0.2)", {0x80000514, {0.2}}}, {"WMA(X,5)", {0x80000513, {5}}},
        {"SUM(X,10)", {0x80000512, {10}}},   {"SUM(X,0)", {0x80000512, {0}}},      {"COUNT(X,5)", {0x80000521, {5}}},
        {"HHV(X,20)", {0x80000523, {20}}},   {"LLV(X,20)", {0x80000530, {20}}},    {"HHV(X,0)", {0x80000523, {0}}},
        {"REF(X,3)", {0x80000517, {3}}}};
    if (function == "CROSS(MA(X,5),MA(X,10))") {
        auto fast = Call(0x80000510, {x}, {5}), slow = Call(0x80000510, {x}, {10});
        return Call(0x80000606, {fast.get(), slow.get()}, {});
    }
    auto it = kCalls.find(function);
    if (it == kCalls.end()) return nullptr;
    return Call(it->second.first, {x}, it->second.second);
}

// The oracle's input, removed when the test ends.
struct InputFile {
    std::filesystem::path path;
    explicit InputFile(const std::vector<Named>& all)
        : path(std::filesystem::path(testing::TempDir()) / ("functions-oracle-" + std::to_string(getpid()) + ".csv")) {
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
    ~InputFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

std::string RunOracle(const std::filesystem::path& input) {
    const std::string command = std::string("/usr/bin/python3 ") + HX_FUNCTIONS_ORACLE + " " + input.string();
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << "the oracle failed (python3-pandas is installed by scripts/install-deps)";
    return output;
}

}  // namespace

TEST(FunctionOracle, MatchesPandasOverKLinesAndRandomSeriesWithGaps) {
    std::vector<Named> all = MarketSeries();
    ASSERT_GT(all.front().values.size(), 100u);
    for (Named& s : RandomSeries()) all.push_back(std::move(s));
    std::map<std::string, std::unique_ptr<HHExpressions_Data>> inputs;
    for (const Named& s : all) inputs[s.name] = MakeSeries(s.values);

    const InputFile input(all);
    std::istringstream lines(RunOracle(input.path));
    std::string line;
    int compared = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream parts(line);
        while (std::getline(parts, field, ',')) fields.push_back(field);
        ASSERT_GE(fields.size(), 3u) << line;
        // The crossing's own comma-separated arguments were split too; rejoin the function name.
        size_t at = 2;
        std::string function = fields[1];
        while (function.find('(') != std::string::npos &&
               std::count(function.begin(), function.end(), '(') != std::count(function.begin(), function.end(), ')')) {
            function += "," + fields[at++];
        }
        SCOPED_TRACE(fields[0] + " " + function);
        auto result = Evaluate(function, inputs.at(fields[0]).get());
        ASSERT_NE(result, nullptr);
        const int begin = std::stoi(fields[at++]);
        EXPECT_EQ(result->nBegin, begin);
        for (int i = begin; at < fields.size(); ++i, ++at) {
            const double got = result->pdData[i];
            if (fields[at] == "I") {
                ASSERT_EQ(got, kInvalidValue) << "item " << i;
                continue;
            }
            const double want = std::stod(fields[at]);
            ASSERT_LE(std::fabs(got - want), 1e-9 * std::max({std::fabs(got), std::fabs(want), 1.0})) << "item " << i;
        }
        ++compared;
    }
    EXPECT_GE(compared, 90);
}
