/*
 * Computes the binary operators of formulas over two scalars, a scalar and a series, or two
 * series, and looks up built-in constants. The series entry points settle which items the operands
 * cover, and templated loops then apply one operator to that range, giving the invalid value where
 * an operand has no result. Equality and inequality are the exception and compare missing items as
 * well. The result series may be one of the operands, so ranges are taken before anything is
 * written.
 */
#include "formula/Operators.h"

#include <algorithm>

#include "formula/HHExpressionsKey.h"
#include "formula/HHExpressions_Data.h"
#include "formula/HHExpressions_Node.h"
#include "formula/originalData.h"

namespace formula {

namespace {

bool IsComparisonOfMissing(int code) {
    return code == kOpEqual || code == kOpNotEqual;
}

// A NaN compares as the invalid value does.
double Canonical(double v) {
    // Only a NaN differs from itself, so no other value is changed.
    return v != v ? kInvalidValue : v;
}

// "=" and "<>" over operands that may lack a result.
double Compare(int code, double a, double x) {
    // Both sides are mapped first, because a NaN would otherwise be unequal even to another NaN.
    const bool equal = Canonical(a) == Canonical(x);
    return code == kOpEqual ? equal : !equal;
}

// a op x for operands that hold results; false for an unknown code.
bool Apply(int code, double a, double x, double* out) {
    switch (code) {
        case kOpAdd:
            *out = a + x;
            return true;
        case kOpSub:
            *out = a - x;
            return true;
        case kOpMul:
            *out = a * x;
            return true;
        case kOpDiv:
            *out = x == 0 ? kInvalidValue : a / x;
            return true;
        case kOpGreater:
            *out = a > x;
            return true;
        case kOpLess:
            *out = a < x;
            return true;
        case kOpEqual:
            *out = a == x;
            return true;
        case kOpGreaterEqual:
            *out = a >= x;
            return true;
        case kOpLessEqual:
            *out = a <= x;
            return true;
        case kOpNotEqual:
            *out = a != x;
            return true;
        case kOpAnd:
            *out = a != 0 && x != 0;
            return true;
        case kOpOr:
            *out = a != 0 || x != 0;
            return true;
        default:
            return false;
    }
}

// r[i] = op(x(i), y(i)) over [from, to), the invalid value where an operand has no result.
// Written as a select over every item so that the loop needs no branch.
template <class X, class Y, class Op>
void CombineValid(double* r, int from, int to, X x, Y y, Op op) {
    for (int i = from; i < to; ++i) {
        // Both operands are read before the store, so r may be the array behind x or y. A missing
        // operand wins over the logic: 0 AND missing is invalid, not 0.
        const double a = x(i), b = y(i);
        r[i] = IsMissingValue(a) || IsMissingValue(b) ? kInvalidValue : op(a, b);
    }
}

// r[i] = a "=" or "<>" b over [from, to), every item compared.
template <class X, class Y>
void CompareAll(int code, double* r, int from, int to, X x, Y y) {
    for (int i = from; i < to; ++i) r[i] = Compare(code, x(i), y(i));
}

// The operator of `code` over [from, to), chosen once for the whole range; false for an unknown
// code, which computes nothing.
template <class X, class Y>
bool CombineByCode(int code, double* r, int from, int to, X x, Y y) {
    // The generic lambda gives each operator its own copy of the loop, so the switch is not
    // repeated per item.
    auto run = [&](auto op) {
        CombineValid(r, from, to, x, y, op);
        return true;
    };
    switch (code) {
        case kOpAdd:
            return run([](double a, double b) { return a + b; });
        case kOpSub:
            return run([](double a, double b) { return a - b; });
        case kOpMul:
            return run([](double a, double b) { return a * b; });
        case kOpDiv:
            return run([](double a, double b) { return b == 0 ? kInvalidValue : a / b; });
        case kOpGreater:
            return run([](double a, double b) { return static_cast<double>(a > b); });
        case kOpLess:
            return run([](double a, double b) { return static_cast<double>(a < b); });
        case kOpEqual:
        case kOpNotEqual:
            CompareAll(code, r, from, to, x, y);
            return true;
        case kOpGreaterEqual:
            return run([](double a, double b) { return static_cast<double>(a >= b); });
        case kOpLessEqual:
            return run([](double a, double b) { return static_cast<double>(a <= b); });
        case kOpAnd:
            return run([](double a, double b) { return static_cast<double>(a != 0 && b != 0); });
        case kOpOr:
            return run([](double a, double b) { return static_cast<double>(a != 0 || b != 0); });
        default:
            return false;
    }
}

int Items(const HHExpressions_Data* s) {
    return s != nullptr && s->pdData != nullptr ? s->nSize : 0;
}

// Series with a scalar on either side; `series` is the operand whose range is walked.
void EvalWithScalar(HHExpressions_Data* r, int code, const HHExpressions_Data* series, double scalar,
                    bool scalarOnLeft) {
    if (series == nullptr || series->pdData == nullptr || r == nullptr) return;
    int count = std::min(Items(r), series->nSize);
    int begin = series->nBegin, end = series->nEnd;
    if (begin >= 0 && end >= 0) {
        // A series flagged as invalid makes its whole range invalid in the result for every
        // operator, "=" and "<>" included, without a look at its items.
        if (series->nInvalid == -1) {
            for (int i = begin; i <= end && i < count; ++i) r->pdData[i] = kInvalidValue;
            r->nInvalid = -1;
        } else {
            // Before the series begins an AND counts as false, while other operators leave those
            // items of the result as they are.
            if (code == kOpAnd) {
                for (int i = 0; i < begin && i < Items(r); ++i) r->pdData[i] = 0;
            }
            const double* items = series->pdData;
            // The end is inclusive, hence the one added: a range 5 to 9 over 8 items is walked
            // from 5 up to, not including, 8.
            const int to = std::min(end + 1, count);
            if (begin < to) {
                if (scalarOnLeft) {
                    CombineByCode(
                        code, r->pdData, begin, to, [scalar](int) { return scalar; },
                        [items](int i) { return items[i]; });
                } else {
                    CombineByCode(
                        code, r->pdData, begin, to, [items](int i) { return items[i]; },
                        [scalar](int) { return scalar; });
                }
            }
        }
    }
    // For OR the result keeps its begin and its end only grows: ending at 40, it moves to 49 for a
    // series that ends at 49.
    if (code == kOpOr) {
        if (end > r->nEnd) r->nEnd = end;
    } else {
        r->nBegin = begin;
        r->nEnd = end;
    }
}

}  // namespace

// Folds two scalars: the result replaces the value behind `left` and is also kept in the node when
// one is given. The return value is 23 in every case, so it does not tell whether anything was
// computed.
int EvalScalarOperator(HHExpressions_Node* node, int code, double* left, double right) {
    if (left == nullptr) return 23;
    double a = *left, x = right, result = 0;
    bool computed = false;
    if (IsComparisonOfMissing(code)) {
        result = Compare(code, a, x);
        computed = true;
    } else if (IsMissingValue(a) || IsMissingValue(x)) {
        result = kInvalidValue;
        // The range test stands in for a list of operators, so known codes must lie from kOpAdd to
        // kOpOr; another code leaves the left value as it was.
        computed = code >= kOpAdd && code <= kOpOr;
    } else {
        computed = Apply(code, a, x, &result);
        if (IsMissingValue(result)) result = kInvalidValue;
    }
    if (computed) {
        if (node != nullptr) node->dValue = result;
        *left = result;
    }
    return 23;
}

int EvalScalarSeriesOperator(HHExpressions_Data* result, int code, const HHExpressions_Data* right,
                             double left) {
    EvalWithScalar(result, code, right, left, true);
    return 0;
}

int EvalSeriesScalarOperator(HHExpressions_Data* result, int code, const HHExpressions_Data* left,
                             double right) {
    EvalWithScalar(result, code, left, right, false);
    return 0;
}

int EvalSeriesOperator(HHExpressions_Data* r, int code, const HHExpressions_Data* a,
                       const HHExpressions_Data* b) {
    if (r == nullptr || a == nullptr || b == nullptr || a->pdData == nullptr || b->pdData == nullptr)
        return 0;
    // The common range starts where the later series starts and ends where the earlier one ends.
    // For 5 to 49 and 10 to 39 that is 10 to 39; for 0 to 9 and 20 to 29 it is 20 to 9, which is
    // empty.
    int n = std::max(a->nBegin, b->nBegin);
    int e = std::min(a->nEnd, b->nEnd);
    int count = Items(r);
    if (n < 0 || e < 0) {
        r->nBegin = n;
        r->nEnd = e;
        return 0;
    }
    if (a->nInvalid == -1 || b->nInvalid == -1) {
        for (int j = n; j <= e && j < count; ++j) r->pdData[j] = kInvalidValue;
        r->nInvalid = -1;
        r->nBegin = n;
        r->nEnd = e;
        return 0;
    }

    // Items only one series covers: the result may be that very series (in-place folding), so each
    // item is read before it is overwritten.
    auto coveredValue = [&](int j, double* out) {
        // Outside the common range at most one series covers an item, so the order of the two does
        // not matter.
        for (const HHExpressions_Data* s : {a, b}) {
            if (j >= s->nBegin && j <= s->nEnd && j < s->nSize) {
                double item = s->pdData[j];
                if (IsMissingValue(item)) return false;
                *out = item != 0;
                return true;
            }
        }
        return false;
    };

    // With 5 to 49 and 10 to 39, OR takes items 5 to 9 from the first series as 0 or 1 and makes 0
    // to 4 invalid; AND sets 0 to 9 to 0.
    for (int j = 0; j < n && j < count; ++j) {
        double value;
        if (code == kOpOr && coveredValue(j, &value)) {
            r->pdData[j] = value;
        } else {
            r->pdData[j] = code == kOpAnd ? 0 : kInvalidValue;
        }
    }
    // A range may reach past a buffer, so the loop stops at the shortest of the three.
    int limit = std::min({count, a->nSize, b->nSize});
    const double* xs = a->pdData;
    const double* ys = b->pdData;
    const int to = std::min(e + 1, limit);
    if (n < to) {
        CombineByCode(
            code, r->pdData, n, to, [xs](int j) { return xs[j]; }, [ys](int j) { return ys[j]; });
    }
    if (code == kOpOr) {
        int last = std::max(a->nEnd, b->nEnd);
        for (int j = e + 1; j <= last && j < count; ++j) {
            double value;
            r->pdData[j] = coveredValue(j, &value) ? value : kInvalidValue;
        }
        // For the same two series the OR range becomes 5 to 49, or 5 to 44 when the result holds
        // 45 items.
        r->nBegin = std::min(a->nBegin, b->nBegin);
        r->nEnd = std::min(last, count - 1);
    } else {
        r->nBegin = n;
        r->nEnd = e;
    }
    return 0;
}

double GetConstantValue(int32_t id, const originalData* input) {
    uint32_t key = static_cast<uint32_t>(id);
    switch (key) {
        case 0x80000B05u:
            return input != nullptr && input->pScaleX != nullptr ? input->pScaleX->nTotalItems : 0;
        case 0x80001434u:
            return kInvalidValue;
        case 0x80001441u:
            // An unsigned value stays positive as a double: this one is returned as 4278190080.
            return 0xFF000000u;
        case 0x80001442u:
            return 0xFFFF0000u;
        case 0x80001443u:
            return 0xFF888800u;
        case 0x80001444u:
            return 0xFFFFFF00u;
        case 0x80001445u:
            return 0xFF777777u;
        case 0x80001446u:
            return 0xFF00FF00u;
        case 0x80001447u:
            return 0xFFFF00FFu;
        case 0x80001448u:
            return 0xFF0000FFu;
        case 0x80001449u:
            return 0xFFFFFFFFu;
        case 0x8000144Au:
            return 0xFF00FFFFu;
        case 0x80006000u:
            return kMaxDisplayValue;
        case 0x80006001u:
            return kMinDisplayValue;
        case 0x80006002u:
            return input != nullptr ? input->dMidValue : 0;
        default:
            break;
    }
    // These 101 ids take their default from the key table. An id without an entry gets 2^63 plus
    // its distance from the first one shifted left by 40 bits, so 0x80001453 gives
    // 0x8000030000000000, which a double holds exactly.
    if (key >= 0x80001450u && key <= 0x800014B4u) {
        if (const HHExpressionsKey* k = FindKeyById(id)) return static_cast<double>(k->lDefault);
        return static_cast<double>(0x8000000000000000ull + (static_cast<uint64_t>(key - 0x80001450u) << 40));
    }
    return 0;
}

// Only the item count is answered here; every other id, the constants above included, gives 0.
double EvalCommonValue(int32_t id, const originalData* input) {
    if (static_cast<uint32_t>(id) == 0x80000B05u) return GetConstantValue(id, input);
    return 0;
}

}  // namespace formula
