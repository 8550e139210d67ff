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
#include "formula/run/RunFamilies.h"
#include "formula/run/RunFormula.h"

namespace {

constexpr double I = kInvalidValue;
constexpr int kAny = -99;
const double kInf = std::numeric_limits<double>::infinity();

struct Arg {
    int kind;  // 0 scalar, 1 series, 2 text
    std::vector<double> values;
    int begin = 0;
    double scalar = 0;
    const char* text = "";
};
Arg S(std::vector<double> v, int begin = 0) { return {1, std::move(v), begin}; }
Arg K(double x) { return {0, {}, 0, x}; }
Arg T(const char* t) { return {2, {}, 0, 0, t}; }

struct Case {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    std::vector<double> items;  // expected items 0..L-1 (empty: not checked)
    int begin = kAny, end = kAny;
    int kind = 0;
    double out = 0;
    int length = 0;                        // L when more than the arguments' items
    int statBegin = -1, statEnd = -1;      // a statistics box
};

struct Outcome {
    HHExpressions_Data result;
    int kind = 0;
    double out = 0;
};

std::unique_ptr<Outcome> Evaluate(const Case& c) {
    std::vector<std::unique_ptr<HHExpressions_Data>> owned;
    HHExpressions_Data* series[32] = {};
    double scalars[32] = {};
    signed char kinds[32];
    char texts[32][formula_run::kTextSlotSize] = {};
    std::memset(kinds, -1, sizeof kinds);
    int length = c.length;
    for (size_t i = 0; i < c.args.size(); ++i) {
        const Arg& a = c.args[i];
        kinds[i] = static_cast<signed char>(a.kind);
        scalars[i] = a.scalar;
        std::strncpy(texts[i], a.text, formula_run::kTextSlotSize - 1);
        if (a.kind != 1) continue;
        auto s = std::make_unique<HHExpressions_Data>();
        const int n = static_cast<int>(a.values.size());
        s->New(n, 0, 0);
        std::copy(a.values.begin(), a.values.end(), s->pdData);
        s->nBegin = a.begin;
        length = std::max(length, n);
        series[i] = s.get();
        owned.push_back(std::move(s));
    }
    scaleXData axis{};
    axis.nTotalItems = length;
    axis.nEnd = length - 1;
    originalData data{};
    data.pScaleX = &axis;
    alignas(8) char box[8] = {};
    if (c.statBegin >= 0) {
        data.pScaleStatBox = reinterpret_cast<chartGraphicStatBox*>(box);
        data.nStatBeginIndex = c.statBegin;
        data.nStatEndIndex = c.statEnd;
    }
    auto o = std::make_unique<Outcome>();
    o->result.New(length, 0, 0);
    const int32_t id = HHKeyId(c.id);
    const formula_run::FamilyCall call{id, &o->result, &data, series, scalars, kinds};
    switch (c.id & 0x8000FF00u) {
        case 0x80000500u:
            o->kind = EvalReferenceFunction(id, &o->result, &data, series, scalars, kinds);
            break;
        case 0x80000600u:
            o->kind = formula_run::EvalLogicFunction(call, texts, &o->out);
            break;
        default:
            o->kind = formula_run::EvalMathFunction(call, &o->out);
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
        {"MA over a gap", 0x80000510, {S({1, 2, I, 4, 5}), K(2)}, {I, 1.5, I, 2.5, 4.5}, 1},
        {"MA too few valid", 0x80000510, {S({1, I, I}), K(2)}, {I, I, I}, 3, 2},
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
        {"COUNT(X,3)", 0x80000521, {S({1, 0, I, 1, 1}), K(3)}, {I, I, I, 2, 3}, 3},
        {"COUNT with N -1 is running", 0x80000521, {S({1, 0, 2}), S({-1, -1, -1})}, {1, 1, 2}, 0},
    });
}

TEST(FunctionFamilies, ShiftsFillsAndFilters) {
    Check({
        {"REF(X,1)", 0x80000517, {S({5, 6, 7}), K(1)}, {0, 5, 6}, 1, 2},
        {"REF(X,0) repeats the first", 0x80000517, {S({5, 6, 7}), K(0)}, {5, 5, 5}, 0},
        {"REF(X,-2) keeps the range at 0", 0x80000517, {S({5, 6, 7}), K(-2)}, {I, I, I}, 0},
        {"REF by a series", 0x80000517, {S({1, 2, 3, 4}), S({2, 2, 2, 2})}, {1, 1, 1, 2}},
        {"REF2 from a series", 0x80000518, {S({1, 2, 3, 4}), K(2), S({9, 8, 7, 6})}, {9, 8, 1, 2}},
        {"REF2 from a real", 0x80000518, {S({1, 2, 3, 4}), K(2), K(7)}, {7, 7, 1, 2}},
        {"REF2 period 0", 0x80000518, {S({1, 2, 3, 4}), K(0), K(7)}, {7, 7, 7, 7}},
        {"REFX(X,1)", 0x80000519, {S({1, 2, 3}), K(1)}, {2, 3, I}, 0, 1},
        {"REFX(X,0) is REFX(X,1)", 0x80000519, {S({1, 2, 3}), K(0)}, {2, 3, I}, 0, 1},
        {"CLEARDATA", 0x8000051A, {S({10, 11, 12, 13, 14, 15}), S({0, 0, 1, 1, 1, 0}), S({20, 21, 22, I, 24, 25})},
         {10, 11, 22, 22, 24, 15}},
        {"CLEARDATA from an earlier B", 0x8000051A,
         {S({10, 11, 12, 13, 14, 15}), S({0, 0, 1, 1, 1, 0}), S({20, 21, I, I, 24, 25})}, {10, 11, 21, 21, 24, 15}},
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
        {"LONGCROSS(A,B,3)", 0x80000607, {S({0, 1, 0, 0, 0, 1}), S({.5, .5, .5, .5, .5, .5}), K(3)},
         {I, I, I, I, I, 1}, 3},
        {"LONGCROSS voided", 0x80000607, {S({0, 0, 1, 0, 0, 1}), S({.5, .5, .5, .5, .5, .5}), K(3)},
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
        {"IFF(X,1,0)", 0x80000608, {S({1, 0, I}), K(1), K(0)}, {1, 0, 1}},
        {"IFF(X,A,B)", 0x80000608, {S({1, 0}), S({7, 7}), S({8, 8})}, {7, 8}},
        {"IFF(x,a,b)", 0x80000608, {K(0), K(1), K(2)}, {}, kAny, kAny, 23, 2},
    });
}

TEST(FunctionFamilies, IffWithTexts) {
    for (double condition : {1.0, 2.0, -1.0}) {
        auto o = Evaluate({"IFF(x,'up','down')", 0x80000608, {K(condition), T("up"), T("down")}, {}, kAny, kAny, 0, 0, 2});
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
        {"CEILING(3.3)", 0x80000703, {K(3.3)}, {I, I}, kAny, kAny, 0, 0, 2},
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
