// The reference, logic and math functions called directly with prepared arguments, as tables.

#include <gtest/gtest.h>

#include <cmath>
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

namespace {

constexpr double I = formula::kInvalidValue;
constexpr int kAny = -99;
const double kInf = std::numeric_limits<double>::infinity();

struct Arg {
    int kind;  // 0 scalar, 1 series, 2 text
    std::vector<double> values;
    int begin = 0;
    double scalar = 0;
    const char* text = "";
    int end = -1;  // -1: the last item
};
Arg S(std::vector<double> v, int begin = 0, int end = -1) {
    return {1, std::move(v), begin, 0, "", end};
}
Arg K(double x) {
    return {0, {}, 0, x};
}
Arg T(const char* t) {
    return {2, {}, 0, 0, t};
}

struct Case {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    std::vector<double> items;  // expected items 0..L-1 (empty: not checked)
    int begin = kAny, end = kAny;
    int kind = 0;
    double out = 0;
    int length = 0;                    // L when more than the arguments' items
    int statBegin = -1, statEnd = -1;  // a statistics box
    std::vector<int64_t> times = {};   // the x axis's bar times (empty: none)
    const char* text = nullptr;        // the expected text of kind 33
};

struct Outcome {
    formula::HHExpressions_Data result;
    int kind = 0;
    double out = 0;
    std::string text;
};

std::unique_ptr<Outcome> Evaluate(const Case& c) {
    std::vector<std::unique_ptr<formula::HHExpressions_Data>> owned;
    formula::HHExpressions_Data* series[32] = {};
    double scalars[32] = {};
    signed char kinds[32];
    char texts[32][formula::formula_run::kTextSlotSize] = {};
    std::memset(kinds, -1, sizeof kinds);
    int length = c.length;
    for (size_t i = 0; i < c.args.size(); ++i) {
        const Arg& a = c.args[i];
        kinds[i] = static_cast<signed char>(a.kind);
        scalars[i] = a.scalar;
        std::strncpy(texts[i], a.text, formula::formula_run::kTextSlotSize - 1);
        if (a.kind != 1) continue;
        auto s = std::make_unique<formula::HHExpressions_Data>();
        const int n = static_cast<int>(a.values.size());
        s->New(n, 0, 0);
        std::copy(a.values.begin(), a.values.end(), s->pdData);
        s->nBegin = a.begin;
        if (a.end >= 0) s->nEnd = a.end;
        length = std::max(length, n);
        series[i] = s.get();
        owned.push_back(std::move(s));
    }
    std::vector<int64_t> times = c.times;
    formula::scaleXData axis{};
    axis.nTotalItems = length;
    axis.nEnd = length - 1;
    axis.nSize = static_cast<int32_t>(times.size());
    axis.piData = times.empty() ? nullptr : times.data();
    formula::originalData data{};
    data.pScaleX = &axis;
    alignas(8) char box[8] = {};
    if (c.statBegin >= 0) {
        data.pScaleStatBox = reinterpret_cast<formula::chartGraphicStatBox*>(box);
        data.nStatBeginIndex = c.statBegin;
        data.nStatEndIndex = c.statEnd;
    }
    auto o = std::make_unique<Outcome>();
    o->result.New(length, 0, 0);
    const int32_t id = formula::HHKeyId(c.id);
    const formula::formula_run::FamilyCall call{id, &o->result, &data, series, scalars, kinds};
    switch (c.id & 0x8000FF00u) {
        case 0x80000500u:
            o->kind = formula::EvalReferenceFunction(id, &o->result, &data, series, scalars, kinds);
            break;
        case 0x80000600u:
            o->kind = formula::formula_run::EvalLogicFunction(call, texts, &o->out);
            break;
        case 0x80000400u:
            o->kind = formula::formula_run::EvalTimeFunction(call);
            break;
        case 0x80000800u:
            o->kind = formula::formula_run::EvalStatFunction(call);
            break;
        case 0x80000A00u:
            o->kind = formula::formula_run::EvalIndicatorFunction(call);
            break;
        case 0x80000C00u:
        case 0x80001600u:
            o->kind = formula::formula_run::EvalStringFunction(call, texts, &o->out, &o->text);
            break;
        case 0x80000D00u:
            o->kind = formula::formula_run::EvalCovarianceFunction(call);
            break;
        case 0x80001200u:
            o->kind = formula::formula_run::EvalColorFunction(call, &o->out);
            break;
        default:
            o->kind = formula::formula_run::EvalMathFunction(call, &o->out);
            break;
    }
    data.pScaleStatBox = nullptr;
    return o;
}

bool Same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b)) return a == b;
    return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b));
}

void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = Evaluate(c);
        ASSERT_EQ(o->kind, c.kind);
        if (c.kind == 33) {
            EXPECT_EQ(o->text, c.text);
            continue;
        }
        if (c.kind == 23) {
            EXPECT_TRUE(Same(o->out, c.out)) << o->out;
            continue;
        }
        if (c.begin != kAny) {
            EXPECT_EQ(o->result.nBegin, c.begin);
        }
        if (c.end != kAny) {
            EXPECT_EQ(o->result.nEnd, c.end);
        }
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_TRUE(Same(o->result.pdData[i], c.items[i])) << "item " << i << ": " << o->result.pdData[i];
        }
    }
}

}  // namespace

TEST(FunctionFamilies, AveragesSumsAndCounts) {
    Check({
        {"MA(X,3)", 0x80000510, {S({1, 2, 3, 4}), K(3)}, {I, I, 2, 3}, 2, 3},
        {"MA(X,0) is empty", 0x80000510, {S({1, 2, 3}), K(0)}, {0, 0, 0}, 3, 2},
        {"MA period 2.9 is 2", 0x80000510, {S({1, 2, 3, 4}), K(2.9)}, {I, 1.5, 2.5, 3.5}, 1},
        {"MA over a gap: the last two valid items",
         0x80000510,
         {S({1, 2, I, 4, 5}), K(2)},
         {I, 1.5, I, 3, 4.5},
         1},
        {"MA too few valid", 0x80000510, {S({1, I, I}), K(2)}, {I, I, I}, 3, 2},
        // A window reaching back before item 0 stops there, whatever X's begin says.
        {"MA window series, X begun before 0",
         0x80000510,
         {S({1, 2, 3, 4}, -2), S({3, 3, 3, 3})},
         {1, 1.5, 2, 3},
         0},
        {"EMA(X,2)", 0x80000515, {S({1, 4, 7, 10}), K(2)}, {1, 3, 17.0 / 3, 77.0 / 9}, 2},
        {"EMA negative period keeps the range at the seed", 0x80000515, {S({1, 2}), K(-5)}, {}, 0},
        {"SMA(X,3,1)", 0x80000511, {S({3, 6, 9}), K(3), K(1)}, {3, 4, 17.0 / 3}, 1},
        {"SMA with M = N is empty", 0x80000511, {S({3, 6, 9}), K(2), K(2)}, {0, 0, 0}, 3},
        {"WMA(X,3)", 0x80000513, {S({1, 2, 3, 4, 5}), K(3)}, {I, I, I, 20.0 / 6, 26.0 / 6}, 3},
        {"DMA(X,1) is empty", 0x80000514, {S({1, 2}), K(1.0)}, {0, 0}, 2},
        {"DMA(X,0.5)", 0x80000514, {S({2, 4, 8}), K(0.5)}, {2, 3, 5.5}, 0},
        {"DMA with A of 1 is X", 0x80000514, {S({2, 4, 8}), S({1, 1, 1})}, {2, 4, 8}, 0, 2},
        {"TMA(X,1,1)", 0x80000516, {S({1, 1, 1}), K(1), K(1)}, {1, 2, 3}, 1},
        {"TMA truncates weights", 0x80000516, {S({1, 1, 1}), K(0.9), K(0.1)}, {0, 0, 0}, 1},
        {"SUM(X,0) running", 0x80000512, {S({1, I, 2, 3}), K(0)}, {1, 1, 3, 6}, 0},
        {"SUM(X,3)", 0x80000512, {S({1, 2, 3, 4, 5}), K(3)}, {I, I, 6, 9, 12}, 2},
        {"SUM with N -1 is 0", 0x80000512, {S({1, 2, 3}), S({-1, -1, -1})}, {0, 0, 0}, 0},
        {"SUM in a statistics box", 0x80000512, {S({1, 2, 3, 4}), K(0)}, {I, 2, 5, I}, 1, 2, 0, 0, 0, 1, 2},
        // A missing item is not counted; a window of missing items has no count.
        {"COUNT(X,3)", 0x80000521, {S({1, 0, I, 1, 1}), K(3)}, {I, I, I, 1, 2}, 3},
        {"COUNT over missing items", 0x80000521, {S({1, 0, I, I, 0}), K(2)}, {I, I, 0, I, 0}, 2},
        {"COUNT with N -1 is running", 0x80000521, {S({1, 0, 2}), S({-1, -1, -1})}, {1, 1, 2}, 0},
    });
}

// SUM(X,N) by the plain rule: from the bar N - 1 after the first valid item (or the last bar) on,
// the total of the valid items among the last N bars; none for a window without one, or whose
// infinities have both signs.
std::vector<double> PlainSum(const std::vector<double>& x, size_t n, int* begin) {
    std::vector<double> out(x.size(), I);
    size_t first = 0;
    while (first < x.size() && x[first] == I) ++first;
    *begin = kAny;
    if (first == x.size()) return out;
    *begin = static_cast<int>(std::min(first + n - 1, x.size() - 1));
    for (size_t i = static_cast<size_t>(*begin); i < x.size(); ++i) {
        double total = 0;
        bool any = false;
        for (size_t k = i + 1 - std::min(i + 1, n); k <= i; ++k) {
            if (x[k] == I) continue;
            total += x[k];
            any = true;
        }
        if (any && total == total) out[i] = total;
    }
    return out;
}

// Gap patterns (leading, trailing, all, runs longer than the window, at its edge), infinities
// entering and leaving the window, and a series long enough for the running total's blocks.
TEST(FunctionFamilies, SumOverAWindowIsThePlainTotal) {
    std::vector<double> blocks(3000);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = i % 7 == 3 ? I : static_cast<double>(i % 17) - 8;
    blocks[1020] = kInf;
    blocks[1030] = -kInf;
    blocks[2047] = kInf;
    const std::vector<std::pair<const char*, std::vector<double>>> patterns = {
        {"no gaps", {1, 2, 3, 4, 5, 6, 7}},
        {"leading gaps", {I, I, I, 4, 5, 6, 7, 8}},
        {"all gaps", {I, I, I, I}},
        {"gap runs", {1, I, I, I, I, I, 2, 3, I, 4, I, I}},
        {"one item", {5}},
        {"an infinity", {1, kInf, 2, 3, 4, 5, 6}},
        {"both infinities", {1, kInf, -kInf, 2, 3, I, 4, 5, 6}},
        {"infinities and gaps", {-kInf, I, 3, kInf, 4, 5, I, 7, 8, -kInf, 1}},
        {"blocks", blocks},
    };
    std::vector<Case> cases;
    std::vector<std::string> names;
    for (const auto& [what, x] : patterns) {
        for (size_t n : {1, 2, 3, 5, 40}) names.push_back(std::string(what) + ", N " + std::to_string(n));
    }
    size_t name = 0;
    for (const auto& [what, x] : patterns) {
        for (size_t n : {1, 2, 3, 5, 40}) {
            int begin = kAny;
            std::vector<double> expected = PlainSum(x, n, &begin);
            cases.push_back({names[name++].c_str(), 0x80000512, {S(x), K(static_cast<double>(n))}, expected, begin});
        }
    }
    Check(cases);
}

TEST(FunctionFamilies, ShiftsFillsAndFilters) {
    Check({
        {"REF(X,1)", 0x80000517, {S({5, 6, 7}), K(1)}, {0, 5, 6}, 1, 2},
        {"REF(X,0) is X", 0x80000517, {S({5, 6, 7}), K(0)}, {5, 6, 7}, 0},
        {"REF(X,-2) keeps the range at 0", 0x80000517, {S({5, 6, 7}), K(-2)}, {I, I, I}, 0},
        {"REF by a series", 0x80000517, {S({1, 2, 3, 4}), S({2, 2, 2, 2})}, {1, 1, 1, 2}},
        {"REF2 from a series", 0x80000518, {S({1, 2, 3, 4}), K(2), S({9, 8, 7, 6})}, {9, 8, 1, 2}},
        {"REF2 from a real", 0x80000518, {S({1, 2, 3, 4}), K(2), K(7)}, {7, 7, 1, 2}},
        {"REF2 period 0", 0x80000518, {S({1, 2, 3, 4}), K(0), K(7)}, {7, 7, 7, 7}},
        {"REFX(X,1)", 0x80000519, {S({1, 2, 3}), K(1)}, {2, 3, I}, 0, 1},
        {"REFX(X,0) is REFX(X,1)", 0x80000519, {S({1, 2, 3}), K(0)}, {2, 3, I}, 0, 1},
        {"CLEARDATA",
         0x8000051A,
         {S({10, 11, 12, 13, 14, 15}), S({0, 0, 1, 1, 1, 0}), S({20, 21, 22, I, 24, 25})},
         {10, 11, 22, 22, 24, 15}},
        {"CLEARDATA from an earlier B",
         0x8000051A,
         {S({10, 11, 12, 13, 14, 15}), S({0, 0, 1, 1, 1, 0}), S({20, 21, I, I, 24, 25})},
         {10, 11, 21, 21, 24, 15}},
        {"BACKSET(X,2)", 0x80000520, {S({0, 0, 0, 0, 1, 0}), K(2)}, {I, I, 1, I, I, I}},
        {"FILTER(X,3)", 0x80000522, {S({1, 1, 1, 1, 1, 1}), K(3)}, {1, 0, 0, 0, 1, 0}},
        {"FILTER(X,0)", 0x80000522, {S({0, 1, 1}), K(0)}, {0, 1, 0}},
        {"FILTERX(X,2)", 0x80000526, {S({0, 0, 0, 1, 0, 1, 0}), K(2)}, {0, 0, 0, 0, 0, 1, 0}},
        {"BARSTATUS one item", 0x8000053A, {}, {2}, 0, 0, 0, 0, 1},
        {"CURRBARSCOUNT", 0x8000053B, {}, {2, 1, 0}, 0, 2, 0, 0, 3},
        {"BARPOS", 0x80000539, {}, {1, 2, 3}, kAny, kAny, 0, 0, 3},
        {"TOTALBARSCOUNT is a value", 0x8000053D, {}, {3, 3, 3}, 0, 2, 0, 0, 3},
        {"CONST(X)", 0x8000053C, {S({5, 6, 7})}, {7, 7, 7, I}, 0, 3, 0, 0, 4},
        {"CONST(4)", 0x8000053C, {K(4)}, {4, 4}, 0, 1, 0, 0, 2},
    });
}

TEST(FunctionFamilies, ExtremesRanksAndBarCounts) {
    Check({
        {"HHV(X,3)", 0x80000523, {S({5, 3, 4, 1, 2}), K(3)}, {5, 5, 5, 4, 4}, 0},
        {"HHV(X,0)", 0x80000523, {S({5, 3, 4, 1, 6}), K(0)}, {5, 5, 5, 5, 6}},
        {"HHV over a gap", 0x80000523, {S({5, I, 4, 1, 2}), K(2)}, {5, 5, 4, 4, 2}},
        {"HHV by a series", 0x80000523, {S({5, 3, 4, 1, 2}), S({2, 2, 2, 2, 2})}, {5, 5, 4, 4, 2}},
        {"LLV(X,2)", 0x80000530, {S({5, 3, 4, 1, 2}), K(2)}, {5, 3, 3, 1, 1}},
        {"HOD(X,0)", 0x80000524, {S({3, 1, 2}), K(0)}, {1, 3, 2}},
        {"LOD(X,1)", 0x80000525, {S({3, 1, 2}), K(1)}, {1, 1, 2}},
        {"HHVBARS(X,0) first of a tie", 0x80000531, {S({1, 3, 3, 2}), K(0)}, {1, 1, 2, 3}, 1},
        {"HHVBARS(X,3) latest of a tie", 0x80000531, {S({1, 5, 5, 2}), K(3)}, {I, I, 1, 2}, 2},
        {"BARSCOUNT", 0x80000533, {S({I, 1, 2}, 1)}, {I, 1, 2}, 1},
        {"BARSLAST", 0x80000534, {S({0, 0, 1, 0, 0})}, {I, I, 1, 2, 3}},
        {"BARSSINCE(X,5)", 0x80000538, {S({0, 0, 1, 0, 0, 0, 0, 0}), K(5)}, {I, I, 0, 1, 2, 3, 4, I}},
        {"BARSSINCE earliest signal", 0x80000538, {S({1, 1, 0, 1}), K(3)}, {0, 1, 2, 2}},
        {"BARSSINCE(X) alone", 0x80000538, {S({1, 1})}, {I, I}},
        {"SUMBARS(X,10)", 0x80000535, {S({4, 4, 4, 4}), K(10)}, {I, I, 3, 3}, 2},
        {"MARKUP(X,1)", 0x80000500, {S({10, 11, 0}), K(1)}, {I, 10, I}, 1},
        {"MARKUP2(X,2,10)", 0x80000501, {S({20, 20, 22}), K(2), K(10)}, {50, 50, 10}},
        {"SWING(H,L,0)", 0x80000502, {S({11, 12}), S({10, 9}), K(0)}, {10, 300.0 / 9}},
    });
}

TEST(FunctionFamilies, Logic) {
    Check({
        {"CROSS(A,10)", 0x80000606, {S({9, 11}), K(10)}, {I, 1}, 1},
        {"CROSS(10,B)", 0x80000606, {K(10), S({11, 9})}, {I, 1}, 1},
        {"CROSS after equal values", 0x80000606, {S({1, 2, 3}), S({2, 2, 2})}, {I, I, I}, 1},
        {"CROSS from a begin at the int limit", 0x80000606, {S({9, 11}, INT32_MAX), K(10)}, {I, I}},
        {"LONGCROSS(A,B,3)",
         0x80000607,
         {S({0, 1, 0, 0, 0, 1}), S({.5, .5, .5, .5, .5, .5}), K(3)},
         {I, I, I, I, I, 1},
         3},
        {"LONGCROSS voided",
         0x80000607,
         {S({0, 0, 1, 0, 0, 1}), S({.5, .5, .5, .5, .5, .5}), K(3)},
         {I, I, I, I, I, 0}},
        {"NOT", 0x80000600, {S({0, I, 2})}, {1, 0, 0}},
        {"NOT(0)", 0x80000600, {K(0)}, {}, kAny, kAny, 23, 1},
        {"ALL(X,3)", 0x80000602, {S({1, 1, 1, 0, 1}), K(3)}, {I, I, 1, I, I}},
        {"ALL(X,0)", 0x80000602, {S({1, 1, 0, 1}), K(0)}, {1, 1, I, I}},
        {"ALL by a series", 0x80000602, {S({1, 1, 0, 1}), S({2, 2, 2, 0})}, {1, 1, 0, 0}},
        {"ANY(X,2)", 0x80000601, {S({0, 1, 0, 0}), K(2)}, {I, 1, 1, 0}},
        {"ANY by a series", 0x80000601, {S({0, 1, 0, 0}), S({1, 1, 2, 0})}, {0, 1, 1, 1}},
        {"LAST(X,3,0)", 0x80000603, {S({1, 1, 1, 1}), K(3), K(0)}, {I, I, I, 1}, 3, 3},
        {"ISLASTBAR", 0x80000613, {S({3, 4, 5})}, {I, I, 1}},
        {"BETWEEN(5,1,10)", 0x80000605, {K(5), K(1), K(10)}, {1, 1, 1}, kAny, kAny, 0, 0, 3},
        {"BETWEEN(5,10,1)", 0x80000605, {K(5), K(10), K(1)}, {0, 0, 0}, kAny, kAny, 0, 0, 3},
        {"BETWEEN(A,10,1)", 0x80000605, {S({5, 5}), K(10), K(1)}, {1, 1}},
        {"RANGE(A,B,0)", 0x80000604, {S({5, 5}), S({1, 1}), K(0)}, {I, I}, 0, 1},
        {"RANGE(A,B,C)", 0x80000604, {S({5, 1, 5}), S({1, 1, 1}), S({9, 9, 5})}, {1, I, I}},
        {"IFF(X,1,0)", 0x80000608, {S({1, 0, I}), K(1), K(0)}, {1, 0, I}},
        {"IFF(X,A,B)", 0x80000608, {S({1, 0}), S({7, 7}), S({8, 8})}, {7, 8}},
        {"IFF(x,a,b)", 0x80000608, {K(0), K(1), K(2)}, {}, kAny, kAny, 23, 2},
    });
}

// LAST(X,A,B): 1 where the last A items, the position itself included, are all true and valid, from
// b (A items past X's begin, moved on to a valid item) on; with B = 0, b also when the A items
// before it are. B below A only moves where the count starts, before b.
TEST(FunctionFamilies, LastOverItsWindow) {
    Check({
        {"LAST(X,3,1)", 0x80000603, {S({1, 1, 1, 1, 0, 1, 1, 1}), K(3), K(1)}, {I, I, I, 1, I, I, I, 1}, 3, 7},
        {"LAST(X,5,2)",
         0x80000603,
         {S({1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}), K(5), K(2)},
         {I, I, I, I, I, 1, I, I, I, I, I, 1},
         5},
        {"LAST(X,3,0) at b by the items before it", 0x80000603, {S({1, 1, 1, 0}), K(3), K(0)}, {I, I, I, 1}, 3},
        {"LAST(X,3,1) at b by its own window only", 0x80000603, {S({1, 1, 1, 0}), K(3), K(1)}, {I, I, I, I}, 3},
        {"LAST with A = B marks nothing", 0x80000603, {S({1, 1, 1, 1, 1}), K(3), K(3)}, {I, I, I, I, I}, 3, 4},
        {"LAST with B > A marks nothing", 0x80000603, {S({1, 1, 1, 1}), K(2), K(3)}, {I, I, I, I}, 2},
        {"LAST with B < 0 marks nothing", 0x80000603, {S({1, 1, 1, 1}), K(2), K(-1)}, {I, I, I, I}, 2},
        {"LAST window before the first bar", 0x80000603, {S({1, 1, 1, 1}), K(5), K(1)}, {I, I, I, I}, 5, 3},
        {"LAST over X begun later", 0x80000603, {S({0, 0, 1, 1, 1, 1}, 2), K(2), K(1)}, {I, I, I, I, 1, 1}, 4, 5},
        {"LAST over a missing item", 0x80000603, {S({1, 1, I, 1, 1, 1}), K(2), K(1)}, {I, I, I, I, 1, 1}, 3, 5},
        {"LAST over missing X", 0x80000603, {S({I, I, I, I}), K(2), K(1)}, {I, I, I, I}},
    });
}

namespace {

// A value of a period, window or step that its function does not take: the call shows no value.
// `bad` are put in turn at argument `at`.
struct Parameter {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    int at;
    std::vector<double> bad;
};

bool ShowsNothing(const formula::HHExpressions_Data& r) {
    for (int i = std::max(r.nBegin, 0); i <= r.nEnd && i < r.nSize; ++i)
        if (r.pdData[i] != I) return false;
    return true;
}

}  // namespace

TEST(FunctionFamilies, ParametersOutsideTheirValuesGiveNoValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> missing = {I, nan}, negative = {I, nan, -3, -1.5}, belowOne = {I, nan, -3, 0, 0.5};
    const Arg x = S({10, 11, 12, 11, 13, 14, 12, 15, 16, 14}), cond = S({0, 1, 0, 1, 1, 0, 1, 1, 1, 1});
    const Arg high = S({11, 12, 13, 12, 14, 15, 13, 16, 17, 15}), low = S({9, 10, 11, 10, 12, 13, 11, 14, 15, 13});
    const std::vector<Parameter> table = {
        {"MARKUP N", 0x80000500, {x, K(1)}, 1, missing},
        {"MARKUP2 N", 0x80000501, {x, K(1), K(10)}, 1, missing},
        {"SWING N", 0x80000502, {high, low, K(3)}, 2, missing},
        {"MA N", 0x80000510, {x, K(3)}, 1, belowOne},
        {"SMA N", 0x80000511, {x, K(5), K(1)}, 1, belowOne},
        {"SMA M", 0x80000511, {x, K(5), K(1)}, 2, negative},
        {"SUM N", 0x80000512, {x, K(3)}, 1, missing},
        {"WMA N", 0x80000513, {x, K(3)}, 1, belowOne},
        {"DMA A", 0x80000514, {x, K(0.5)}, 1, missing},
        {"EMA N", 0x80000515, {x, K(3)}, 1, belowOne},
        {"TMA N", 0x80000516, {x, K(1), K(1)}, 1, missing},
        {"TMA M", 0x80000516, {x, K(1), K(1)}, 2, missing},
        {"REF N", 0x80000517, {x, K(1)}, 1, negative},
        {"REF2 N", 0x80000518, {x, K(1), K(7)}, 1, missing},
        {"REFX N", 0x80000519, {x, K(1)}, 1, missing},
        {"BACKSET N", 0x80000520, {cond, K(2)}, 1, negative},
        {"COUNT N", 0x80000521, {cond, K(3)}, 1, missing},
        {"FILTER N", 0x80000522, {cond, K(2)}, 1, missing},
        {"HHV N", 0x80000523, {x, K(3)}, 1, missing},
        {"HOD N", 0x80000524, {x, K(3)}, 1, missing},
        {"LOD N", 0x80000525, {x, K(3)}, 1, missing},
        {"FILTERX N", 0x80000526, {cond, K(2)}, 1, missing},
        {"LLV N", 0x80000530, {x, K(3)}, 1, missing},
        {"HHVBARS N", 0x80000531, {x, K(3)}, 1, missing},
        {"LLVBARS N", 0x80000532, {x, K(3)}, 1, missing},
        {"SUMBARS A", 0x80000535, {x, K(30)}, 1, missing},
        {"BARSSINCE N", 0x80000538, {cond, K(3)}, 1, belowOne},
        {"ANY N", 0x80000601, {cond, K(2)}, 1, missing},
        {"ALL N", 0x80000602, {cond, K(2)}, 1, missing},
        {"LAST A", 0x80000603, {cond, K(2), K(0)}, 1, missing},
        {"LAST B", 0x80000603, {cond, K(2), K(0)}, 2, negative},
        {"LONGCROSS N", 0x80000607, {x, K(12), K(2)}, 2, belowOne},
        {"ZIG N", 0x80000a08, {x, K(5)}, 1, negative},
        {"PEAK N", 0x80000a0a, {x, K(5), K(1)}, 1, negative},
        {"PEAK M", 0x80000a0a, {x, K(5), K(1)}, 2, belowOne},
        {"TROUGH N", 0x80000a0c, {x, K(5), K(1)}, 1, negative},
        {"SAR S", 0x80000a07, {K(2), K(20), x, high, low}, 0, negative},
        {"SAR M", 0x80000a07, {K(2), K(20), x, high, low}, 1, negative},
        {"SAR(N,S,M) N", 0x80000a07, {K(3), K(2), K(20), high, low}, 0, negative},
        {"SAR(N,S,M) S", 0x80000a07, {K(3), K(2), K(20), high, low}, 1, negative},
        {"SAR(N,S,M) M", 0x80000a07, {K(3), K(2), K(20), high, low}, 2, negative},
        {"SARTURN S", 0x80000a05, {K(2), K(20), x, high, low}, 0, negative},
    };
    for (const Parameter& p : table) {
        // The good value shows something, so that a bad one showing nothing says something.
        Case good{p.what, p.id, p.args, {}};
        {
            SCOPED_TRACE(std::string(p.what) + " as given");
            EXPECT_FALSE(ShowsNothing(Evaluate(good)->result));
        }
        for (double bad : p.bad) {
            Case c = good;
            c.args[static_cast<size_t>(p.at)] = K(bad);
            SCOPED_TRACE(std::string(p.what) + " = " + std::to_string(bad));
            auto o = Evaluate(c);
            EXPECT_EQ(o->kind, 0);
            EXPECT_TRUE(ShowsNothing(o->result));
        }
    }
}

// A window or period series that is missing, NaN (or, for EMA's period, below one bar; for REF's
// shift, a bar to come) at one bar gives no value at that bar; the next bar has one again.
TEST(FunctionFamilies, BadWindowAtABarGivesNoValueThere) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Arg x = S({10, 11, 12, 11, 13, 14, 12, 15}), cond = S({0, 1, 0, 1, 1, 0, 1, 1});
    struct Row {
        const char* what;
        uint32_t id;
        bool condition;
        std::vector<double> bad;
    } rows[] = {
        {"MA", 0x80000510, false, {I, nan}},    {"WMA", 0x80000513, false, {I, nan}},
        {"EMA", 0x80000515, false, {I, nan, 0, -3}}, {"SUM", 0x80000512, false, {I, nan}},
        {"COUNT", 0x80000521, true, {I, nan}},  {"HHV", 0x80000523, false, {I, nan}},
        {"LLV", 0x80000530, false, {I, nan}},   {"REF", 0x80000517, false, {I, nan, -2}},
        {"ANY", 0x80000601, true, {I, nan}},    {"ALL", 0x80000602, true, {I, nan}},
        {"SUMBARS", 0x80000535, false, {I, nan}},
    };
    constexpr int kBar = 5;
    for (const Row& r : rows) {
        for (double bad : r.bad) {
            std::vector<double> w(8, r.id == 0x80000535 ? 30 : 2);
            w[kBar] = bad;
            SCOPED_TRACE(std::string(r.what) + " with window " + std::to_string(bad) + " at bar 5");
            auto o = Evaluate({r.what, r.id, {r.condition ? cond : x, S(w)}, {}});
            EXPECT_EQ(o->result.pdData[kBar], I);
            EXPECT_NE(o->result.pdData[kBar + 1], I);
            EXPECT_LT(std::fabs(o->result.pdData[kBar + 1]), 1e6);
        }
    }
}

// COUNT over a crossing: CROSS leaves its bars without a crossing at the invalid value, and in its
// range those are bars without a crossing, not bars without data: a window of them counts 0. A
// window of missing items of any other series still has no count.
TEST(FunctionFamilies, CountOverACrossing) {
    const Arg a = S({1, 3, 1, 3, 1, 1, 1, 1, 1, 1}), b = S({2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    auto cross = Evaluate({"CROSS(A,B)", 0x80000606, {a, b}, {I, 1, I, 1, I, I, I, I, I, I}, 1});
    ASSERT_EQ(cross->result.pdData[3], 1);
    formula::HHExpressions_Data* series[32] = {&cross->result};
    double scalars[32] = {0, 3};
    signed char kinds[32];
    std::memset(kinds, -1, sizeof kinds);
    kinds[0] = 1;
    kinds[1] = 0;
    formula::HHExpressions_Data result;
    result.New(10, 0, 0);
    formula::originalData data{};
    formula::EvalReferenceFunction(formula::HHKeyId(0x80000521), &result, &data, series, scalars, kinds);
    const double want[] = {I, I, I, I, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(result.nBegin, 4);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(result.pdData[i], want[i]) << "item " << i;
}

TEST(FunctionFamilies, IffWithTexts) {
    for (double condition : {1.0, 2.0, -1.0}) {
        auto o = Evaluate(
            {"IFF(x,'up','down')", 0x80000608, {K(condition), T("up"), T("down")}, {}, kAny, kAny, 0, 0, 2});
        ASSERT_EQ(o->result.cType, 3);
        EXPECT_STREQ(o->result.ppchText[0], "up") << condition;
    }
    auto zero = Evaluate({"IFF(0,...)", 0x80000608, {K(0), T("up"), T("down")}, {}, kAny, kAny, 0, 0, 2});
    EXPECT_STREQ(zero->result.ppchText[0], "down");
    auto series = Evaluate({"IFF(X,...)", 0x80000608, {S({1, 0}), T("up"), T("down")}, {}});
    ASSERT_EQ(series->result.cType, 2);
    EXPECT_STREQ(series->result.ppchText[0], "up");
    EXPECT_STREQ(series->result.ppchText[1], "down");
}

TEST(FunctionFamilies, Math) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Check({
        {"ROUND", 0x80000707, {S({2.5, -3.5, -3.7})}, {3, -4, -4}},
        {"ROUND(2.5)", 0x80000707, {K(2.5)}, {}, kAny, kAny, 23, 3},
        {"FLOOR", 0x80000704, {S({3.7, -3.2, -3.5})}, {3, -4, -4}},
        {"CEILING", 0x80000703, {S({3.3, -3.5})}, {4, -3}},
        {"CEILING(3.3)", 0x80000703, {K(3.3)}, {}, kAny, kAny, 23, 4},
        {"FLOOR(-3.5)", 0x80000704, {K(-3.5)}, {}, kAny, kAny, 23, -4},
        {"INTPART(-3.5)", 0x80000705, {K(-3.5)}, {}, kAny, kAny, 23, -3},
        {"FRACPART(-3.5)", 0x80000708, {K(-3.5)}, {}, kAny, kAny, 23, -0.5},
        {"INTPART", 0x80000705, {S({-3.5})}, {-3}},
        {"FRACPART", 0x80000708, {S({-3.5})}, {-0.5}},
        {"SGN", 0x80000725, {S({-2, 0, 5})}, {-1, 0, 1}},
        {"MOD(18,10)", 0x80000706, {K(18), K(10)}, {}, kAny, kAny, 23, 8},
        {"MOD(-7,3)", 0x80000706, {K(-7), K(3)}, {}, kAny, kAny, 23, -1},
        {"MOD(X,3)", 0x80000706, {S({7.9}), K(3)}, {1}},
        {"MOD(X,0)", 0x80000706, {S({7.9}), K(0)}, {I}},
        {"MOD(x,0)", 0x80000706, {K(7), K(0)}, {}, kAny, kAny, 23, I},
        {"POW(2,3)", 0x80000721, {K(2), K(3)}, {8, 8}, kAny, kAny, 0, 0, 2},
        {"POW(A,B)", 0x80000721, {S({2, I}), S({3, 2})}, {8, I}},
        {"MAX(C,0)", 0x80000700, {S({1, I, -1}), K(0)}, {1, I, 0}},
        {"MAX(3,5)", 0x80000700, {K(3), K(5)}, {}, kAny, kAny, 23, 5},
        {"MIN(A,B)", 0x80000701, {S({1, 5}), S({2, 2})}, {1, 2}},
        {"REVERSE(-2)", 0x80000727, {K(-2)}, {}, kAny, kAny, 23, 2},
        {"ABS keeps invalid", 0x80000702, {S({-1, I})}, {1, I}},
        {"LN(0) and SQRT(-1)", 0x80000723, {S({0})}, {-kInf}},
        {"SQRT(-1)", 0x80000720, {S({-1})}, {nan}},
    });
    Case rand;
    rand.what = "RAND(10)";
    rand.id = 0x80000726;
    rand.args = {K(10)};
    rand.kind = 23;
    EXPECT_EQ(Evaluate(rand)->out, Evaluate(rand)->out);
}

namespace {

Case Number(const char* what, uint32_t id, std::vector<Arg> args, double out) {
    Case c{what, id, std::move(args), {}};
    c.kind = 23;
    c.out = out;
    return c;
}

Case TextCase(const char* what, uint32_t id, std::vector<Arg> args, const char* text) {
    Case c{what, id, std::move(args), {}};
    c.kind = 33;
    c.text = text;
    return c;
}

Case OverBars(const char* what, uint32_t id, std::vector<Arg> args, std::vector<double> items,
              std::vector<int64_t> times, int begin = kAny, int end = kAny) {
    Case c{what, id, std::move(args), std::move(items), begin, end};
    c.length = static_cast<int>(c.items.size());
    c.times = std::move(times);
    return c;
}

int64_t At(int64_t date, int hour, int minute, int second = 0) {
    return formula::DateToMillis(date) + (hour * 3600 + minute * 60 + second) * int64_t{1000};
}

}  // namespace

TEST(FunctionFamilies, Time) {
    // 2024-01-02 09:31 carrying a mark in the high bits, a bar without a time, 2024-12-31 10:00.
    const std::vector<int64_t> bars = {At(20240102, 9, 31) | int64_t{3} << 48, -1, At(20241231, 10, 0, 7)};
    Check({
        OverBars("DATE", 0x80000410, {}, {20240102, I, 20241231}, bars),
        OverBars("TIME", 0x80000411, {}, {93100, I, 100007}, bars),
        OverBars("TIME0", 0x80000419, {}, {34260, I, 36007}, bars),
        OverBars("OPENMINUTES", 0x80000403, {K(0)}, {1, 1, 30}, bars),
        OverBars("SEASON", 0x80000413, {}, {1, I, 4}, bars),
        OverBars("WEEKDAY", 0x80000415, {}, {2, I, 2}, bars),
        OverBars("DAYS1970", 0x80000422, {}, {19724, I, 20088}, bars),
        OverBars("DATE without bar times", 0x80000410, {}, {I, I}, {}),
        OverBars("DATEDIFF(20240101,20231231)", 0x8000041A, {K(20240101), K(20231231)}, {-1, -1}, {}),
        OverBars("DATEDIFF(20231231,20240101)", 0x8000041A, {K(20231231), K(20240101)}, {1, 1}, {}),
        OverBars("DATETOD1970(19710101)", 0x80000420, {K(19710101)}, {365, 365, 365}, {}),
        OverBars("D1970TODATE(0)", 0x80000421, {K(0)}, {19700101}, {}),
        OverBars("T0TOTIME(34260)", 0x80000404, {K(34260.9)}, {93100, 93100}, {}),
        OverBars("TIMETOT0(93100)", 0x80000405, {K(93100)}, {34260}, {}),
        {"T0TOTIME of a series keeps fractions; an invalid item stays invalid",
         0x80000404,
         {S({59.5, I, 3661})},
         {59.5, I, 10101},
         0,
         2},
        {"DATEDIFF over the overlap of two ranges",
         0x8000041A,
         {S({20240101, 20240101, 20240101, 20240101, 0}, 1, 3),
          S({0, 0, 20240111, 20231231, 20240102}, 2, 4)},
         {I, I, 10, -1, I},
         2,
         3},
        {"DATETOD1970 of text writes nothing", 0x80000420, {T("19710101")}, {I}, kAny, kAny, 0, 0, 1},
    });
}

TEST(FunctionFamilies, Statistics) {
    const std::vector<double> x = {1, 2, 3, 4, 5};
    std::vector<double> late(16, I);
    for (int i = 10; i < 16; ++i) late[static_cast<size_t>(i)] = i;
    Check({
        {"DEVSQ(X,3)", 0x80000801, {S(x), K(3)}, {I, I, 2, 2, 2}, 2, 4},
        {"VAR(X,3)", 0x80000806, {S(x), K(3)}, {I, I, 1, 1, 1}, 2},
        {"VARP(X,3)", 0x80000807, {S(x), K(3)}, {I, I, 2.0 / 3, 2.0 / 3, 2.0 / 3}},
        {"STD(X,3)", 0x80000804, {S(x), K(3)}, {I, I, 1, 1, 1}},
        {"STDP(X,3)",
         0x80000805,
         {S(x), K(3)},
         {I, I, std::sqrt(2.0 / 3), std::sqrt(2.0 / 3), std::sqrt(2.0 / 3)}},
        {"AVEDEV(X,3)", 0x80000800, {S(x), K(3)}, {I, I, 2.0 / 3, 2.0 / 3, 2.0 / 3}},
        {"SLOPE(X,3)", 0x80000803, {S(x), K(3)}, {I, I, 1, 1, 1}},
        {"FORCAST(X,3)", 0x80000802, {S(x), K(3)}, {I, I, 3, 4, 5}},
        {"FORCAST of a parabola", 0x80000802, {S({0, 1, 4, 9}), K(3)}, {I, I, 11.0 / 3, 26.0 / 3}},
        {"first valid at 10, N 5", 0x80000806, {S(late), K(5)}, {}, 14, 15},
        {"DEVSQ(X,0) counts as 1", 0x80000801, {S(x), K(0)}, {0, 0, 0, 0, 0}, 0},
        {"SLOPE(X,1) counts as 3", 0x80000803, {S(x), K(1)}, {I, I, 1, 1, 1}, 2},
        {"STD(X,1) has no value", 0x80000804, {S(x), K(1)}, {I, I, I, I, I}},
        {"VAR(X,0) has no value", 0x80000806, {S(x), K(0)}, {I, I, I, I, I}},
        {"VARP(X,0) counts as 1", 0x80000807, {S(x), K(0)}, {0, 0, 0, 0, 0}},
        {"a window over a gap has no value",
         0x80000801,
         {S({1, 2, I, 4, 5, 6}), K(2)},
         {I, 0.5, I, I, 0.5, 0.5}},
        {"scalar X writes nothing", 0x80000801, {K(3), K(3)}, {I, I}, kAny, kAny, 0, 0, 2},
        {"series N writes nothing", 0x80000801, {S(x), S(x)}, {I, I, I, I, I}},
        {"MEDIAN4(X,3)", 0x80000808, {S({5, 1, 3, 2, 8}), K(3)}, {I, I, 3, 2, 3}, 2},
        {"MEDIAN4(X,4)", 0x80000808, {S({5, 1, 3, 2, 8}), K(4)}, {I, I, I, 2.5, 2.5}, 3},
    });
}

TEST(FunctionFamilies, ZigzagPeaksAndTroughs) {
    const std::vector<double> x = {10, 10.5, 12, 11, 9, 9.5, 11};
    Check({
        {"ZIG(X,10)", 0x80000A08, {S(x), K(10)}, {10, 11, 12, 10.5, 9, 10, 11}, 0, 6},
        {"PEAK(X,10,1)", 0x80000A0A, {S(x), K(10), K(1)}, {12, 12, 12, 12, 12, 12, 12}},
        {"TROUGH(X,10,1)", 0x80000A0C, {S(x), K(10), K(1)}, {10, 10, 10, 10, 10, 9, 9}},
        {"PEAKBARS(X,10,1)", 0x80000A0B, {S(x), K(10), K(1)}, {I, I, 0, 1, 2, 3, 4}},
        {"TROUGHBARS(X,10,1)", 0x80000A0D, {S(x), K(10), K(1)}, {0, 1, 2, 3, 4, 1, 2}},
        {"PEAK(X,10,0) writes nothing", 0x80000A0A, {S(x), K(10), K(0)}, {I, I, I, I, I, I, I}},
        {"a move of exactly N percent turns", 0x80000A08, {S({10, 11}), K(10)}, {10, 11}},
        {"a trough found by its low", 0x80000A08, {S({10, 9.5, 10.5}), K(10)}, {10, 9.5, 10.5}},
        {"that trough is no peak", 0x80000A0A, {S({10, 9.5, 10.5}), K(10), K(1)}, {10, 10, 10}},
        {"but a trough", 0x80000A0C, {S({10, 9.5, 10.5}), K(10), K(1)}, {9.5, 9.5, 9.5}},
        {"a peak found by its high", 0x80000A0A, {S({10, 10.5, 9.4}), K(10), K(1)}, {10.5, 10.5, 10.5}},
        {"never N percent writes nothing", 0x80000A08, {S({10, 10.5, 10.2}), K(10)}, {I, I, I}},
        {"a start at 0 writes nothing", 0x80000A08, {S({0, 5, 10}), K(10)}, {I, I, I}},
        {"a zero later ends it too", 0x80000A08, {S({10, 12, 0, 5}), K(10)}, {I, I, I, I}},
        {"a gap is drawn across", 0x80000A08, {S({10, I, 12, 9}), K(10)}, {10, 11, 12, 9}},
        {"the leg in progress ends at the last valid item",
         0x80000A08,
         {S({10, 12, 11.5, I}), K(10)},
         {10, 12, 11.5, I}},
        {"a scalar X writes nothing", 0x80000A08, {K(10), K(10)}, {I, I}, kAny, kAny, 0, 0, 2},
        {"ZIGA writes nothing", 0x80000A0E, {S(x), K(1)}, {I, I, I, I, I, I, I}},
    });
}

TEST(FunctionFamilies, ParabolicStopAndReverse) {
    // A rise (the mean of the next three closes is above the first high) that reverses at bar 4;
    // steps of 20 thousandths capped at 200.
    const Arg match = S({10, 11, 12, 11, 9, 8}), high = S({10.5, 11.5, 12.5, 12, 9.5, 8.5}),
              low = S({9.5, 10.5, 11.5, 10.8, 8.5, 7.5});
    Case sar{"SAR(20,200,C,H,L)",
             0x80000A07,
             {K(20), K(200), match, high, low},
             {I, 9.5, 9.58, 9.7552, 9.889888, 12.5, 12.4},
             0,
             5};
    sar.length = 7;
    Case turns{"SARTURN(20,200,C,H,L)", 0x80000A05, {K(20), K(200), match, high, low},
               {-1, I, I, I, I, 1, I},  0,          5};
    turns.length = 7;
    // A fall from the start: sar starts at the first high, the acceleration stops at the cap.
    // A fall from the start: sar starts at the first high and may not drop below the bar's high;
    // the acceleration stops at the cap on the second bar.
    Case falling{"SAR falling, capped",
                 0x80000A07,
                 {K(100), K(150), S({10, 9, 8, 7}), S({10.5, 9.5, 8.5, 7.5}), S({9.5, 8.5, 7.5, 6.5})},
                 {I, 10.5, 10.2, 9.795},
                 0,
                 3};
    // SAR(N,S,M,H,L) as the help writes it: steps in percent, the first stop the lowest low of the
    // first N bars, reversals when the low (or high) crosses the stop.
    Case period{"SAR(2,2,20,H,L)",
                0x80000A07,
                {K(2), K(2), K(20), high, low},
                {I, I, 9.54, 9.6584, 9.752064, 12.5, 12.4},
                1,
                5};
    period.length = 7;
    Case periodTurns{"SARTURN(2,2,20,H,L)",  0x80000A05, {K(2), K(2), K(20), high, low},
                     {I, -1, I, I, I, 1, I}, 1,          5};
    periodTurns.length = 7;
    Check(
        {sar,
         turns,
         falling,
         period,
         periodTurns,
         {"SAR(N,...) longer than the data", 0x80000A07, {K(20), K(2), K(20), high, low}, {I, I, I, I, I, I}},
         {"SAR with a text in position 3",
          0x80000A07,
          {K(20), K(200), T("C"), high, low},
          {I, I, I, I, I, I}}});
}

TEST(FunctionFamilies, CovarianceAndColours) {
    // X2 wanders; X1 moves twice as far in percent every bar.
    std::vector<double> x2 = {100, 101, 99, 102, 101, 104, 103}, x1 = {50};
    for (size_t i = 1; i < x2.size(); ++i)
        x1.push_back(x1.back() * (1 + 2 * (x2[i] - x2[i - 1]) / x2[i - 1]));
    Check({
        {"BETA2(X,X,3)", 0x80000D07, {S(x2), S(x2), K(3)}, {0, 0, 0, 1, 1, 1, 1}, 3, 6},
        {"ALPHA2(X,X,3)", 0x80000D01, {S(x2), S(x2), K(3)}, {0, 0, 0, 0, 0, 0, 0}, 3},
        {"BETA2 of twice the changes", 0x80000D07, {S(x1), S(x2), K(3)}, {0, 0, 0, 2, 2, 2, 2}},
        {"BETA2 with N 0 is nine bars", 0x80000D07, {S(x2), S(x2), K(0)}, {I, I, I, I, I, I, I}},
        {"BETA2 of equal changes is 1",
         0x80000D07,
         {S({100, 110, 121, 133.1, 146.41}), S({100, 110, 121, 133.1, 146.41}), K(2)},
         {0, 0, 1, 1, 1}},
        {"COVAR(X,Y,3)",
         0x80000D11,
         {S({1, 2, 3, 5}), S({2, 4, 6, 6}), K(3)},
         {I, I, 4.0 / 3, 8.0 / 9},
         2,
         3},
        {"RELATE(X,Y,3)",
         0x80000D12,
         {S({1, 2, 3, 4}), S({2, 4, 6, 0}), K(3)},
         {I, I, 1, -4 / std::sqrt(2 * 168.0 / 9)},
         2},
        {"RELATE over a flat window", 0x80000D12, {S({1, 2, 3}), S({5, 5, 5}), K(3)}, {I, I, I}, 2},
        {"RELATE over a gap", 0x80000D12, {S({1, 2, I, 4, 5}), S({1, 2, 3, 4, 6}), K(2)}, {I, 1, I, I, 1}, 1},
        {"RELATE(X,Y,1) writes nothing", 0x80000D12, {S({1, 2}), S({1, 2}), K(1)}, {I, I}, 0, 1},
        {"CORRTPL writes nothing", 0x80000D10, {S(x2), T("TPL"), K(3), K(1)}, {I, I, I, I, I, I, I}},
        Number("RGB(255,0,0)", 0x80001200, {K(255), K(0), K(0)}, 4278190335.0),
        Number("RGB(256,0,0)", 0x80001200, {K(256), K(0), K(0)}, 4278190080.0),
        Number("RGB(0,128.9,255)", 0x80001200, {K(0), K(128.9), K(255)}, 0xFFFF8000u),
        Number("RGBA(255,0,0,128)", 0x80001202, {K(255), K(0), K(0), K(128)}, 0x800000FFu),
        Number("COLORALPHA of a plain colour", 0x80001203, {K(0xFF0000FFu), K(0x40)}, 0x400000FFu),
        Number(
            "COLORALPHA of a theme colour", 0x80001203,
            {K(static_cast<double>(static_cast<int64_t>(uint64_t{1} << 63 | uint64_t{27} << 40))), K(0x80)},
            static_cast<double>(static_cast<int64_t>(uint64_t{1} << 63 | uint64_t{1} << 61 |
                                                     uint64_t{0x80} << 48 | uint64_t{27} << 40))),
    });
}

TEST(FunctionFamilies, Strings) {
    Check({
        Number("STRFIND from 1", 0x80000C04, {T("ABCDEF"), T("CDE"), K(1)}, 3),
        Number("STRFIND from 4", 0x80000C04, {T("ABCDEF"), T("CDE"), K(4)}, 0),
        Number("STRFIND from 0", 0x80000C04, {T("ABCDEF"), T("CDE"), K(0)}, 0),
        Number("STRFIND past the end", 0x80000C04, {T("AB"), T(""), K(9)}, 0),
        Number("STRCASEFIND", 0x80000C05, {T("abcdef"), T("CDE"), K(2)}, 3),
        Number("STRCMP", 0x80000C02, {T("abc"), T("abd")}, -1),
        Number("STRCMP of a prefix", 0x80000C02, {T("abcd"), T("abc")}, 1),
        Number("STRCASECMP", 0x80000C03, {T("ABC"), T("abc")}, 0),
        Number("STRNCMP(…,2)", 0x80000C09, {T("abc"), T("abd"), K(2)}, 0),
        Number("STRNCMP(…,-1)", 0x80000C09, {T("abc"), T("xyz"), K(-1)}, 0),
        Number("STRLEN in bytes", 0x80000C07, {T("浦发")}, 6),
        Number("STRTONUM", 0x80000C0B, {T("1.2345")}, 1.2345),
        Number("STRTONUM leading blanks and sign", 0x80000C0B, {T("  +12.5x")}, 12.5),
        Number("STRTONUM of a word", 0x80000C0B, {T("abc")}, 0),
        Number("STRTONUM is no way to NaN", 0x80000C0B, {T("nan")}, 0),
        Number("STRTONUM out of range", 0x80000C0B, {T("1e999")}, 0),
        TextCase("STRLEFT", 0x80000C06, {T("600000"), K(3)}, "600"),
        TextCase("STRLEFT longer than the text", 0x80000C06, {T("60"), K(3)}, "60"),
        TextCase("STRLEFT(-1)", 0x80000C06, {T("60"), K(-1)}, ""),
        TextCase("STRLEFT keeps whole characters", 0x80000C06, {T("浦发银行"), K(4)}, "浦"),
        TextCase("STRRIGHT longer than the text", 0x80000C0A, {T("60"), K(3)}, "60"),
        TextCase("STRRIGHT", 0x80000C0A, {T("600036"), K(2)}, "36"),
        TextCase("STRRIGHT(-5)", 0x80000C0A, {T("60"), K(-5)}, ""),
        TextCase("STRRIGHT keeps whole characters", 0x80000C0A, {T("浦发"), K(4)}, "发"),
        TextCase("STRMID(S,2,3)", 0x80000C08, {T("ABCDEF"), K(2), K(3)}, "BCD"),
        TextCase("STRMID past the end", 0x80000C08, {T("ABCDEF"), K(5), K(10)}, "EF"),
        TextCase("STRMID(S,0,3)", 0x80000C08, {T("ABCDEF"), K(0), K(3)}, ""),
        TextCase("STRMID(S,9,3)", 0x80000C08, {T("ABCDEF"), K(9), K(3)}, ""),
        TextCase("UPPERSTR", 0x80000C00, {T("abc浦z")}, "ABC浦Z"),
        TextCase("LOWERSTR", 0x80000C01, {T("ABC浦Z")}, "abc浦z"),
        TextCase("LTRIM", 0x80000C0C, {T("  SH")}, "SH"),
        TextCase("RTRIM keeps a tab", 0x80000C0D, {T("SH\t  ")}, "SH\t"),
        TextCase("RTRIM of blanks", 0x80000C0D, {T("   ")}, ""),
        TextCase("CCODEMARKET", 0x80000C10, {T("600000.SH|1")}, "SH"),
        TextCase("CCODETYPE", 0x80000C11, {T("600000.SH|1")}, "1"),
        TextCase("CCODEMARKET too long", 0x80000C10, {T("600000.ABCDEFGH")}, ""),
        TextCase("CCODETYPE without a bar", 0x80000C11, {T("600000.SH")}, ""),
        TextCase("NUMTOSTR(…,5)", 0x80000C19, {K(3.14159265), K(5)}, "3.14159"),
        TextCase("NUMTOSTR(2.5,0)", 0x80000C19, {K(2.5), K(0)}, "2"),
        TextCase("NUMTOSTR(2.5,9)", 0x80000C19, {K(2.5), K(9)}, "2"),
        TextCase("NUMTOSTR of a series", 0x80000C19, {S({1}), K(2)}, ""),
        TextCase("NUMTOSTR of DRAWNULL", 0x80000C19, {K(I), K(2)}, ""),
        TextCase("DBName without a table", 0x80001601, {}, ""),
        TextCase("READSDB", 0x80001600, {}, ""),
    });
}

TEST(FunctionFamilies, TableNamesAndTheDisplayArea) {
    formula::tableData table;
    std::memset(table.chDBName, 'D', sizeof table.chDBName);  // no terminating zero
    std::strcpy(table.chTBName, "DAYK");
    std::strcpy(table.chTBNameParameters, "600000.SH");
    formula::originalData data{};
    data.pSdbData = &table;
    formula::HHExpressions_Data* series[32] = {};
    double scalars[32] = {};
    signed char kinds[32];
    std::memset(kinds, -1, sizeof kinds);
    char texts[32][formula::formula_run::kTextSlotSize] = {};
    formula::HHExpressions_Data result;
    double out = 0;
    std::string text;
    auto call = [&](uint32_t id) {
        return formula::formula_run::FamilyCall{formula::HHKeyId(id), &result, &data, series, scalars, kinds};
    };
    EXPECT_EQ(formula::formula_run::EvalStringFunction(call(0x80001601), texts, &out, &text), 33);
    EXPECT_EQ(text, std::string(64, 'D'));
    formula::formula_run::EvalStringFunction(call(0x80001602), texts, &out, &text);
    EXPECT_EQ(text, "DAYK");
    formula::formula_run::EvalStringFunction(call(0x80001603), texts, &out, &text);
    EXPECT_EQ(text, "600000.SH");

    data.dMidValue = 7;
    EXPECT_EQ(formula::formula_run::EvalAreaValue(call(0x80006002), &out), 23);
    EXPECT_EQ(out, 7) << "MIDVALUE before SETMIDVALUE is the run record's";
    kinds[0] = 0;
    scalars[0] = 15.45;
    EXPECT_EQ(formula::formula_run::EvalAreaValue(call(0x80006003), &out), 91);
    EXPECT_EQ(out, 15.45);
    EXPECT_TRUE(data.bMidValue);
    formula::formula_run::EvalAreaValue(call(0x80006002), &out);
    EXPECT_EQ(out, 15.45);
    formula::HHExpressions_Data close;
    close.New(6, 0, 0);
    close.pdData[3] = 11.5;
    close.pdData[5] = 12;
    kinds[0] = 1;
    series[0] = &close;
    formula::formula_run::EvalAreaValue(call(0x80006003), &out);
    EXPECT_EQ(data.dMidValue, 11.5) << "the first valid item";
    kinds[0] = 2;
    formula::formula_run::EvalAreaValue(call(0x80006003), &out);
    EXPECT_EQ(data.dMidValue, 0);
    out = -3;
    EXPECT_EQ(formula::formula_run::EvalAreaValue(call(0x80006005), &out), 91);
    EXPECT_EQ(out, -3);

    formula::scaleXData axis{};
    axis.nTotalItems = 100;
    data.pScaleX = &axis;
    data.chartRgn.nBegin = 10;
    data.chartRgn.nEnd = 60;
    data.chartRgn.nCursor = 42;
    const std::vector<std::pair<int, double>> selectors = {
        {1, 42}, {2, 10}, {3, 60}, {4, formula::kMaxDisplayValue}, {5, formula::kMinDisplayValue},
        {6, 0},  {0, 0}};
    for (const auto& [selector, value] : selectors)
        EXPECT_EQ(formula::formula_run::EvalChartInfo(selector, &data), value) << selector;
    data.chartRgn.nBegin = -1;
    EXPECT_EQ(formula::formula_run::EvalChartInfo(4, &data), 0);
    EXPECT_EQ(formula::formula_run::EvalChartInfo(5, &data), 0);
}
