// Moving averages, window sums and counts of the reference family, and the routing of the
// family's other ids.

#include <algorithm>
#include <cstdint>

#include "formula/run/RunFamilies.h"
#include "formula/run/RunFormula.h"

namespace formula_run {
namespace {

constexpr int32_t kSma = HHKeyId(0x80000511u);
constexpr int32_t kSum = HHKeyId(0x80000512u);
constexpr int32_t kWma = HHKeyId(0x80000513u);
constexpr int32_t kDma = HHKeyId(0x80000514u);
constexpr int32_t kEma = HHKeyId(0x80000515u);
constexpr int32_t kTma = HHKeyId(0x80000516u);
constexpr int32_t kCount = HHKeyId(0x80000521u);

// begin := the first valid X from X.begin; false when there is none to start from.
bool SeedAt(const HHExpressions_Data& x, int n, int* begin) {
    Range r{x.nBegin, 0};
    if (r.begin < 0) return false;
    r.AdvanceToValid(x, n - 1);
    *begin = r.begin;
    return r.begin >= 0 && r.begin < n;
}

void Sma(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    int N = c.Int(1), M = c.Int(2), n = Items(x), begin = 0;
    if (!(M < N && N != 0)) {
        EmptyResult(c.result, x);
        return;
    }
    if (!SeedAt(x, n, &begin)) return;
    double* item = c.result->pdData;
    const double* xs = x.pdData;
    const double weight = static_cast<double>(int64_t{N} - M);
    item[begin] = xs[begin];
    for (int i = begin + 1; i < n; ++i) item[i] = (M * xs[i] + weight * item[i - 1]) / N;
    c.result->nBegin = begin + 1;
}

void Ema(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    int n = Items(x), begin = 0;
    double* item = c.result->pdData;
    // The form over a number of items gets its result unfilled: what it does not compute is
    // made invalid here.
    const int slots = c.result->nSize + 2;
    const bool selfFilled = c.IsScalar(1);
    if (!SeedAt(x, n, &begin)) {
        if (selfFilled) std::fill(item, item + slots, kInvalidValue);
        return;
    }
    if (selfFilled) {
        std::fill(item, item + begin, kInvalidValue);
        std::fill(item + n, item + slots, kInvalidValue);
    }
    const double* xs = x.pdData;
    // The running value stays in a register rather than being read back from the item just stored.
    double last = xs[begin];
    item[begin] = last;
    int64_t shift = 0;
    if (c.IsScalar(1)) {
        const int N = c.Int(1);
        const double divisor = static_cast<double>(int64_t{N} + 1);
        for (int i = begin + 1; i < n; ++i) item[i] = last = last + 2 * (xs[i] - last) / divisor;
        shift = N;
    } else {
        const HHExpressions_Data& w = *c.series[1];
        for (int i = begin + 1; i < n; ++i) item[i] = last = last + 2 * (xs[i] - last) / (At(w, i) + 1);
        shift = w.nBegin;
    }
    // A negative period would start the range before the seed, even before position 0.
    c.result->nBegin = static_cast<int>(std::clamp<int64_t>(begin + shift, begin, INT32_MAX));
}

void Wma(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    int n = Items(x), begin = 0;
    double* item = c.result->pdData;
    const double* xs = x.pdData;
    if (c.IsScalar(1)) {
        const int N = c.Int(1);
        if (N < 1) {
            EmptyResult(c.result, x);
            return;
        }
        if (!SeedAt(x, n, &begin) || int64_t{begin} + N >= n) return;
        begin += N;
        const double weights = static_cast<double>(int64_t{N} * (int64_t{N} + 1) / 2);
        for (int i = begin; i < n; ++i) {
            double sum = 0;
            for (int k = i - N + 1; k <= i; ++k) sum += static_cast<double>(N - (i - k)) * xs[k];
            item[i] = sum / weights;
        }
        c.result->nBegin = begin;
        return;
    }
    const HHExpressions_Data& w = *c.series[1];
    if (!SeedAt(x, n, &begin)) return;
    int rangeBegin = begin;
    for (int i = begin; i < n; ++i) {
        const int width = ToInt32(At(w, i));
        if (width < 1) {
            if (i > 0) item[i] = item[i - 1];
            if (rangeBegin == x.nBegin) rangeBegin = i;
            continue;
        }
        double sum = 0, weights = 0;
        for (int k = i; k >= 0 && k > int64_t{i} - width; --k) {
            const double weight = static_cast<double>(width - (i - k));
            sum += weight * xs[k];
            weights += weight;
        }
        item[i] = sum / weights;
    }
    c.result->nBegin = rangeBegin;
}

void Dma(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    int n = Items(x);
    double* item = c.result->pdData;
    const double* xs = x.pdData;
    if (c.IsScalar(1)) {
        const double A = c.scalars[1];
        Range r{x.nBegin, c.result->nEnd};
        if (A >= 1 || r.end < r.begin) {
            EmptyResult(c.result, x);
            return;
        }
        if (r.begin < 0) return;
        r.AdvanceToValid(x, n - 1);
        c.result->nBegin = r.begin;
        if (r.begin >= n) return;
        item[r.begin] = xs[r.begin];
        for (int i = r.begin + 1; i < n; ++i)
            item[i] = A >= 0 ? A * xs[i] + (1 - A) * item[i - 1] : item[i - 1];
        return;
    }
    const HHExpressions_Data& a = *c.series[1];
    Range r{std::max(x.nBegin, a.nBegin), std::min({x.nEnd, a.nEnd, n - 1, a.nSize - 1})};
    r.AdvanceToValid(x, r.end);
    Store(c.result, r);
    if (!r.NonEmpty()) return;
    item[r.begin] = xs[r.begin];
    for (int i = r.begin + 1; i <= r.end; ++i) {
        const double w = a.pdData[i];
        item[i] = w >= 1 ? xs[i] : w >= 0 ? w * xs[i] + (1 - w) * item[i - 1] : item[i - 1];
    }
}

void Tma(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    int n = Items(x), begin = x.nBegin;
    const double N = c.Int(1), M = c.Int(2);
    if (begin >= 0 && begin < n) {
        SeedAt(x, n, &begin);
        double* item = c.result->pdData;
        item[begin] = M * x.pdData[begin];
        for (int i = begin + 1; i < n; ++i) item[i] = N * item[i - 1] + M * x.pdData[i];
    }
    c.result->nBegin = begin + 1;
}

// The range SUM and COUNT share; false when it holds nothing.
bool WindowRange(const FamilyCall& c, int validBound, Range* r) {
    const HHExpressions_Data& x = *c.series[0];
    *r = Prepared(c.result);
    r->Intersect(x);
    if (c.IsSeries(1)) r->Intersect(*c.series[1]);
    r->end = std::min(r->end, Items(x) - 1);
    r->ClipToStatistics(c.data);
    r->AdvanceToValid(x, validBound < 0 ? r->end : validBound);
    return r->NonEmpty();
}

void Sum(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    if (c.IsScalar(1)) c.result->cDec = x.cDec;
    Range r{};
    if (!WindowRange(c, -1, &r)) return;
    double* item = c.result->pdData;
    const double* xs = x.pdData;
    if (c.IsScalar(1)) {
        // The total of the valid items in the window; a window without one has no total.
        double acc = 0;
        int valid = 0;
        auto add = [&](double v) {
            if (!IsValid(v)) return;
            acc = valid++ == 0 ? v : acc + v;
        };
        auto total = [&] { return valid > 0 ? acc : kInvalidValue; };
        const int N = c.Int(1);
        if (N < 1) {
            for (int i = r.begin; i <= r.end; ++i) {
                add(xs[i]);
                item[i] = total();
            }
        } else {
            int i = r.begin;
            for (int taken = 0; taken < N && i <= r.end; ++taken, ++i) add(xs[i]);
            r.begin = i - 1;
            item[r.begin] = total();
            for (; i <= r.end; ++i) {
                const double in = xs[i], out = xs[i - N];
                if (IsValid(out)) {
                    // The entering item is added before the leaving one is taken off.
                    acc = IsValid(in) ? acc + in - out : acc - out;
                    if (!IsValid(in)) --valid;
                } else {
                    add(in);
                }
                item[i] = total();
            }
        }
        Store(c.result, r);
        return;
    }
    const HHExpressions_Data& w = *c.series[1];
    double total = 0;
    int m = x.nBegin;
    for (int i = r.begin; i <= r.end; ++i) {
        const double width = At(w, i);
        if (width != 0) {
            double sum = 0;
            int taken = 0, valid = 0;
            for (int k = i; k >= x.nBegin && taken < width; --k, ++taken) {
                if (IsValid(xs[k])) {
                    sum += xs[k];
                    ++valid;
                }
            }
            // A window of items none of which is valid has no total; one of no items totals 0.
            item[i] = taken > 0 && valid == 0 ? kInvalidValue : sum;
        } else {
            for (; m <= i; ++m) {
                if (IsValid(xs[m])) total += xs[m];
            }
            item[i] = total;
        }
    }
    Store(c.result, r);
}

void Count(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    c.result->cDec = 0;
    Range r{};
    if (!WindowRange(c, c.IsScalar(1) ? x.nEnd : -1, &r)) return;
    double* item = c.result->pdData;
    const double* xs = x.pdData;
    if (c.IsScalar(1)) {
        const int N = c.Int(1);
        int count = 0;
        if (N < 1) {
            for (int i = r.begin; i <= r.end; ++i) item[i] = count += xs[i] != 0;
        } else {
            int i = r.begin;
            for (int taken = 0; taken < N && i <= r.end; ++taken, ++i) count += xs[i] != 0;
            r.begin = i;
            for (; i <= r.end; ++i) item[i] = count += (xs[i] != 0) - (xs[i - N] != 0);
        }
        Store(c.result, r);
        return;
    }
    const HHExpressions_Data& w = *c.series[1];
    int total = 0, m = x.nBegin;
    for (int i = r.begin; i <= r.end; ++i) {
        const double width = At(w, i);
        if (width <= 0) {
            for (; m <= i; ++m) total += xs[m] != 0;
            item[i] = total;
        } else {
            int count = 0, taken = 0;
            for (int k = i; k >= x.nBegin && !(taken >= width); --k, ++taken) count += xs[k] != 0;
            item[i] = count;
        }
    }
    Store(c.result, r);
}

}  // namespace

int EvalAverages(const FamilyCall& c) {
    const bool x = c.IsSeries(0), scalar1 = x && c.IsScalar(1), series1 = x && c.IsSeries(1);
    switch (c.id) {
        case kSma:
            if (scalar1 && c.IsScalar(2)) Sma(c);
            return 0;
        case kTma:
            if (scalar1 && c.IsScalar(2)) Tma(c);
            return 0;
        case kEma:
            if (scalar1 || series1) Ema(c);
            return 0;
        case kWma:
            if (scalar1 || series1) Wma(c);
            return 0;
        case kDma:
            if (scalar1 || series1) Dma(c);
            return 0;
        case kSum:
            if (scalar1 || series1) Sum(c);
            return 0;
        case kCount:
            if (scalar1 || series1) Count(c);
            return 0;
        default:
            return -2;
    }
}

bool FillsOwnResult(int32_t id, HHExpressions_Data* const* series, const signed char* kinds) {
    return id == kEma && kinds[0] == 1 && series[0] != nullptr && series[0]->pdData != nullptr &&
           series[0]->nSize > 0 && kinds[1] == 0;
}

int EvalReferenceRoutines(const FamilyCall& c) {
    if (c.result->pdData == nullptr) return 0;
    for (int (*routine)(const FamilyCall&) : {EvalAverages, EvalShifts, EvalExtremes}) {
        int kind = routine(c);
        if (kind != -2) return kind;
    }
    return 0;
}

}  // namespace formula_run
