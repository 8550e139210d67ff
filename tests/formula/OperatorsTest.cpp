/*
 * Runs the formula operators on small hand-made operands and compares the results exactly, item by
 * item. A scalar pair writes its result to a node and to the left operand, which lets calls be
 * chained; a series call writes into a result series, which may be the left series itself.
 * Expected values include items outside the operands' ranges, since what happens to those depends
 * on the operator. The last test looks up constants by id, some of them read from the chart input.
 */
#include "formula/Operators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "formula/HHExpressions_Data.h"
#include "formula/HHExpressions_Node.h"
#include "formula/originalData.h"

namespace {

// An ordinary finite double, not a NaN, so it equals itself and whole vectors holding it can be
// compared with EXPECT_EQ.
constexpr double X = formula::kInvalidValue;

// Both bounds are inclusive and stored unchecked: 0 to -1 makes an empty range, and a range may
// reach past the values on purpose. nInvalid goes back to 0 because series are filled again after
// a case has set it to -1.
void Fill(formula::HHExpressions_Data* s, const std::vector<double>& values, int begin, int end) {
    s->New(static_cast<int>(values.size()), 0, 0);
    for (size_t i = 0; i < values.size(); ++i) s->pdData[i] = values[i];
    s->nBegin = begin;
    s->nEnd = end;
    s->nInvalid = 0;
}

// Copies the full nSize items rather than nBegin to nEnd, so a write outside the range shows up in
// the comparison.
std::vector<double> Values(const formula::HHExpressions_Data& s) {
    return std::vector<double>(s.pdData, s.pdData + s.nSize);
}

}  // namespace

TEST(Operators, InvalidValueAndExtremesHaveTheirBits) {
    uint64_t bits;
    // memcpy exposes the stored bits, so a constant that is off in its last place fails. The
    // maximum lies 0xF6 - 0x66 = 144 such places above the invalid value, and the minimum is the
    // maximum with the sign bit set.
    std::memcpy(&bits, &formula::kInvalidValue, 8);
    EXPECT_EQ(bits, 0x42A2309CE53FFF66u);
    std::memcpy(&bits, &formula::kMaxDisplayValue, 8);
    EXPECT_EQ(bits, 0x42A2309CE53FFFF6u);
    std::memcpy(&bits, &formula::kMinDisplayValue, 8);
    EXPECT_EQ(bits, 0xC2A2309CE53FFFF6u);
}

TEST(Operators, ScalarWithScalar) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kUnchanged = 42;  // nothing computed: the node and the running operand keep their values
    // An expected value of 42 is read as "nothing computed", so a row whose true result is 42
    // needs another kUnchanged.
    struct Case {
        double a;
        int code;
        double x, expected;
    };
    const Case cases[] = {
        {7, formula::kOpAdd, 2, 9},
        {7, formula::kOpSub, 2, 5},
        {7, formula::kOpMul, 2, 14},
        {7, formula::kOpDiv, 2, 3.5},
        {7, formula::kOpGreater, 2, 1},
        {7, formula::kOpLess, 2, 0},
        {2, formula::kOpEqual, 2, 1},
        {2, formula::kOpGreaterEqual, 2, 1},
        {3, formula::kOpLessEqual, 2, 0},
        {3, formula::kOpNotEqual, 2, 1},
        {1, formula::kOpAnd, 0, 0},
        {1, formula::kOpOr, 0, 1},
        // A missing operand on either side, a NaN included, gives a missing result.
        {7, formula::kOpAdd, X, X},
        {X, formula::kOpAdd, 7, X},
        {X, formula::kOpGreater, 1, X},
        {7, formula::kOpGreater, X, X},
        {kNaN, formula::kOpSub, 1, X},
        {1, formula::kOpAnd, X, X},
        {X, formula::kOpOr, 1, X},
        // "=" and "<>" still compare: a missing value equals only another missing value.
        {X, formula::kOpEqual, X, 1},
        {X, formula::kOpNotEqual, 3, 1},
        {kNaN, formula::kOpEqual, X, 1},
        {X, formula::kOpEqual, 0, 0},
        // Division by zero has no result.
        {5, formula::kOpDiv, 0, X},
        {0, formula::kOpDiv, 0, X},
        {5, 13, 1, kUnchanged},
        {5, formula::kOpNone, 1, kUnchanged},
    };
    for (const Case& c : cases) {
        formula::HHExpressions_Node node;
        node.dValue = kUnchanged;
        double left = c.a;
        EXPECT_EQ(formula::EvalScalarOperator(&node, c.code, &left, c.x), 23);
        // For code 13 with operands 5 and 1 the node must still hold 42 and left must still be 5;
        // otherwise both hold the result.
        const double running = c.expected == kUnchanged ? c.a : c.expected;
        EXPECT_EQ(node.dValue, c.expected) << c.a << " " << c.code << " " << c.x;
        if (running == running) {
            EXPECT_EQ(left, running) << c.a << " " << c.code << " " << c.x;
        } else {
            EXPECT_NE(left, left);
        }
    }
}

// Each result goes back into acc, so the next call starts from it: 1 + 2 = 3, then 3 + 3 = 6.
TEST(Operators, FoldsContinueFromTheRunningOperand) {
    formula::HHExpressions_Node node;
    double acc = 1;
    formula::EvalScalarOperator(&node, formula::kOpAdd, &acc, 2);
    formula::EvalScalarOperator(&node, formula::kOpAdd, &acc, 3);
    EXPECT_EQ(acc, 6);
    acc = 1;
    formula::EvalScalarOperator(&node, formula::kOpAnd, &acc, 1);
    formula::EvalScalarOperator(&node, formula::kOpAnd, &acc, 0);
    EXPECT_EQ(node.dValue, 0);
}

TEST(Operators, ScalarWithSeries) {
    formula::HHExpressions_Data b, r;
    Fill(&b, {1, 0, 2}, 0, 2);
    Fill(&r, {0, 0, 0}, 0, 0);
    formula::EvalScalarSeriesOperator(&r, formula::kOpDiv, &b, 6);
    EXPECT_EQ(Values(r), (std::vector<double>{6, X, 3}));  // a zero divisor has no result

    Fill(&b, {1, X, 3, std::numeric_limits<double>::quiet_NaN()}, 1, 3);
    // The 9s mark items the call leaves alone: item 0 lies before b's range of 1 to 3 and keeps
    // its 9, while r takes over that range.
    Fill(&r, {9, 9, 9, 9}, 0, 0);
    formula::EvalScalarSeriesOperator(&r, formula::kOpAdd, &b, 10);
    EXPECT_EQ(Values(r), (std::vector<double>{9, X, 13, X}));  // missing items, NaN too, stay missing
    EXPECT_EQ(r.nBegin, 1);
    EXPECT_EQ(r.nEnd, 3);

    Fill(&r, {9, 9, 9, 9}, 0, 0);
    formula::EvalScalarSeriesOperator(&r, formula::kOpEqual, &b, X);
    EXPECT_EQ(Values(r), (std::vector<double>{9, 1, 0, 1}));  // "=" sees the missing items

    Fill(&r, {9, 9, 9, 9}, 0, 0);
    formula::EvalScalarSeriesOperator(&r, formula::kOpAdd, &b, X);
    EXPECT_EQ(Values(r), (std::vector<double>{9, X, X, X}));  // a missing scalar: every item missing

    Fill(&b, {1, X, 3, 4}, 1, 3);
    Fill(&r, {9, 9, 9, 9}, 0, 0);
    // AND writes 0 before the range, where the addition above left the 9.
    formula::EvalScalarSeriesOperator(&r, formula::kOpAnd, &b, 1);
    EXPECT_EQ(Values(r), (std::vector<double>{0, X, 1, 1}));

    Fill(&r, {9, 9, 9, 9}, 0, 1);
    // A series flagged -1 makes the result missing over its range, even where its items are valid
    // numbers, and the flag passes on to the result.
    b.nInvalid = -1;
    formula::EvalScalarSeriesOperator(&r, formula::kOpAdd, &b, 1);
    EXPECT_EQ(Values(r), (std::vector<double>{9, X, X, X}));
    EXPECT_EQ(r.nInvalid, -1);

    Fill(&b, {1, 2}, 0, 1);
    Fill(&r, {0, 0}, 0, 0);
    formula::EvalScalarSeriesOperator(&r, formula::kOpOr, &b, 0);
    EXPECT_EQ(r.nBegin, 0);
    EXPECT_EQ(r.nEnd, 1);
}

TEST(Operators, SeriesWithScalar) {
    formula::HHExpressions_Data a;
    Fill(&a, {2, 4, 6}, 1, 2);
    formula::EvalSeriesScalarOperator(&a, formula::kOpDiv, &a, 0);  // in place, divided by zero
    EXPECT_EQ(Values(a), (std::vector<double>{2, X, X}));
    EXPECT_EQ(a.nBegin, 1);

    // Filled anew because the division wiped items 1 and 2. The calls below build on each other: 4
    // - 1 = 3 and 6 - 1 = 5, then 3 > 4 gives 0 and 5 > 4 gives 1.
    Fill(&a, {2, 4, 6}, 1, 2);
    formula::EvalSeriesScalarOperator(&a, formula::kOpSub, &a, 1);
    EXPECT_EQ(Values(a), (std::vector<double>{2, 3, 5}));
    formula::EvalSeriesScalarOperator(&a, formula::kOpGreater, &a, 4);
    EXPECT_EQ(Values(a), (std::vector<double>{2, 0, 1}));
    formula::EvalSeriesScalarOperator(&a, formula::kOpAdd, &a, X);  // in place: the left items do not survive
    EXPECT_EQ(Values(a), (std::vector<double>{2, X, X}));
}

TEST(Operators, SeriesWithSeries) {
    std::vector<double> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    formula::HHExpressions_Data a, b, r;
    Fill(&a, ten, 0, 9);
    Fill(&b, {0, 0, 0, 1, 1, 1, 1, 1, 0, 0}, 3, 7);
    Fill(&r, std::vector<double>(10, 50), 0, 0);
    // The ranges 0 to 9 and 3 to 7 overlap at 3 to 7, which becomes the result's range. Item 3 is
    // 4 - 1 = 3; items before the overlap turn missing, and items 8 and 9 keep their 50.
    formula::EvalSeriesOperator(&r, formula::kOpSub, &a, &b);
    EXPECT_EQ(Values(r), (std::vector<double>{X, X, X, 3, 4, 5, 6, 7, 50, 50}));
    EXPECT_EQ(r.nBegin, 3);
    EXPECT_EQ(r.nEnd, 7);

    Fill(&r, std::vector<double>(10, 50), 0, 0);
    formula::EvalSeriesOperator(&r, formula::kOpAnd, &a, &b);
    EXPECT_EQ(Values(r), (std::vector<double>{0, 0, 0, 1, 1, 1, 1, 1, 50, 50}));

    Fill(&r, std::vector<double>(10, 50), 0, 0);
    // OR reaches over the union, 0 to 9: where b has no item, the nonzero item of a gives 1 by
    // itself.
    formula::EvalSeriesOperator(&r, formula::kOpOr, &a, &b);
    EXPECT_EQ(Values(r), (std::vector<double>(10, 1)));
    EXPECT_EQ(r.nBegin, 0);
    EXPECT_EQ(r.nEnd, 9);

    // Folding in place: the left series is also the result, and OR keeps what only it covers.
    Fill(&a, {0, 2, 3, 4, 0}, 0, 4);
    Fill(&b, {0, 0, 1, 0, 0}, 2, 3);
    formula::EvalSeriesOperator(&a, formula::kOpOr, &a, &b);
    EXPECT_EQ(Values(a), (std::vector<double>{0, 1, 1, 1, 0}));

    // In place with a missing right item: the result there is missing, not the left item.
    Fill(&a, {5, 6, 7}, 0, 2);
    Fill(&b, {1, X, 1}, 0, 2);
    formula::EvalSeriesOperator(&a, formula::kOpSub, &a, &b);
    EXPECT_EQ(Values(a), (std::vector<double>{4, X, 6}));

    Fill(&a, {1, X, 3}, 0, 2);
    Fill(&b, {1, 1, X}, 0, 2);
    Fill(&r, {7, 7, 7}, 0, 0);
    formula::EvalSeriesOperator(&r, formula::kOpEqual, &a, &b);
    EXPECT_EQ(Values(r), (std::vector<double>{1, 0, 0}));  // a missing item equals no number

    Fill(&a, {4, 6, 8}, 0, 2);
    Fill(&b, {2, 0, 4}, 0, 2);
    Fill(&r, {0, 0, 0}, 0, 0);
    formula::EvalSeriesOperator(&r, formula::kOpDiv, &a, &b);
    EXPECT_EQ(Values(r), (std::vector<double>{2, X, 2}));

    Fill(&b, {1, 1, 1}, 0, -1);  // no overlap: nothing computed, the range still taken
    Fill(&r, {5, 5, 5}, 0, 2);
    formula::EvalSeriesOperator(&r, formula::kOpAdd, &a, &b);
    EXPECT_EQ(Values(r), (std::vector<double>{5, 5, 5}));
    EXPECT_EQ(r.nBegin, 0);
    EXPECT_EQ(r.nEnd, -1);

    Fill(&b, {1, 1, 1}, 0, 2);
    b.nInvalid = -1;
    // r is not filled again: it comes in with 5s and an empty range, so the missing items must
    // come from this call.
    formula::EvalSeriesOperator(&r, formula::kOpAdd, &a, &b);
    EXPECT_EQ(Values(r), (std::vector<double>{X, X, X}));
    EXPECT_EQ(r.nInvalid, -1);

    // Operands of different lengths never read or write past either series.
    Fill(&a, {1, 2, 3, 4, 5, 6}, 0, 5);
    // The range says 0 to 5 but there are two items, and r has three. The sums stop after 1 + 1
    // and 2 + 1, and r's third item stays 0.
    Fill(&b, {1, 1}, 0, 5);
    Fill(&r, {0, 0, 0}, 0, 0);
    formula::EvalSeriesOperator(&r, formula::kOpAdd, &a, &b);
    EXPECT_EQ(Values(r), (std::vector<double>{2, 3, 0}));
}

TEST(Operators, NamedConstants) {
    formula::scaleXData scale;
    scale.nTotalItems = 240;
    formula::originalData input;
    input.pScaleX = &scale;
    input.dMidValue = 10.5;
    struct Case {
        uint32_t id;
        double value;
    };
    // Signedness matters in these rows: 0x8000145B goes through int64_t and becomes negative,
    // while 0x800014A0 stays unsigned and positive.
    const Case cases[] = {
        {0x80000B05, 240},
        {0x80001434, formula::kInvalidValue},
        {0x80001447, static_cast<double>(0xFFFF00FFu)},
        {0x80001444, static_cast<double>(0xFFFFFF00u)},
        {0x80001448, static_cast<double>(0xFF0000FFu)},
        {0x8000145B, static_cast<double>(static_cast<int64_t>(0x80001D0000000000ull))},
        {0x800014A0, static_cast<double>(0x8000000000000000ull + (0x50ull << 40))},
        {0x80006000, formula::kMaxDisplayValue},
        {0x80006001, formula::kMinDisplayValue},
        {0x80006002, 10.5},
        {0x80000510, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formula::GetConstantValue(static_cast<int32_t>(c.id), &input), c.value) << std::hex << c.id;
    // EvalCommonValue knows the item count but gives 0 for 0x80006002, which GetConstantValue
    // answers with dMidValue. A null input gives 0 there.
    EXPECT_EQ(formula::EvalCommonValue(static_cast<int32_t>(0x80000B05u), &input), 240);
    EXPECT_EQ(formula::EvalCommonValue(static_cast<int32_t>(0x80006002u), &input), 0);
    EXPECT_EQ(formula::GetConstantValue(static_cast<int32_t>(0x80000B05u), nullptr), 0);
}
