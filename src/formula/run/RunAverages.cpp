// Moving averages, window sums and counts of the reference family, and the routing of the
// family's other ids.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "formula/run/RunFamilies.h"
#include "formula/run/RunFormula.h"

namespace formula {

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
    return r.begin >= 0 && r.begin < n && IsValid(x.pdData[r.begin]);
}

// A recursion Y = step(i, X[i], Y') from item[begin] = seed to item n - 1. An item of X that is
// missing (or that `valid` refuses) gets no result and leaves Y' as it was: the line goes on after
// a gap from its last value, and no placeholder ever enters the arithmetic.
template <class Valid, class Step>
void Carry(const double* xs, double* item, int begin, int n, double seed, Valid valid, Step step) {
    double last = seed;
    item[begin] = last;
    for (int i = begin + 1; i < n; ++i) {
        const double v = xs[i];
        const bool ok = valid(i, v);
        const double next = step(i, v, last);
        last = ok ? next : last;
        item[i] = ok ? last : kInvalidValue;
    }
}

bool ValidItem(int, double v) {
    return IsValid(v);
}

void Sma(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    int N = c.Int(1), M = c.Int(2), n = Items(x), begin = 0;
    if (!(M < N && N != 0)) {
        EmptyResult(c.result, x);
        return;
    }
    if (!SeedAt(x, n, &begin)) return;
    const double weight = static_cast<double>(int64_t{N} - M);
    Carry(x.pdData, c.result->pdData, begin, n, x.pdData[begin], ValidItem,
          [&](int, double v, double last) { return (M * v + weight * last) / N; });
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
    int64_t shift = 0;
    if (c.IsScalar(1)) {
        const int N = c.Int(1);
        const double divisor = static_cast<double>(int64_t{N} + 1);
        Carry(xs, item, begin, n, xs[begin], ValidItem,
              [divisor](int, double v, double last) { return last + 2 * (v - last) / divisor; });
        shift = N;
    } else {
        // A missing period, or one below a bar, is a missing item, the seed's too.
        const HHExpressions_Data& w = *c.series[1];
        auto period = [&w](int i) { return WindowAt(w, i).value_or(0) >= 1; };
        while (begin < n && !(IsValid(xs[begin]) && period(begin))) ++begin;
        if (begin >= n) return;
        Carry(
            xs, item, begin, n, xs[begin], [&](int i, double v) { return IsValid(v) && period(i); },
            [&w](int i, double v, double last) { return last + 2 * (v - last) / (At(w, i) + 1); });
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
        // Weights 1 for the oldest to N for the newest of the last N valid items, kept in a ring;
        // a missing item has no mean and is not one of them.
        std::vector<double> ring(static_cast<size_t>(N));
        int held = 0, next = 0;
        const double weights = static_cast<double>(int64_t{N} * (int64_t{N} + 1) / 2);
        for (int i = begin; i < n; ++i) {
            if (!IsValid(xs[i])) continue;
            ring[static_cast<size_t>(next)] = xs[i];
            next = next + 1 == N ? 0 : next + 1;
            held = std::min(held + 1, N);
            if (i < begin + N || held < N) continue;
            double sum = 0;
            for (int k = 0, j = next; k < N; ++k, j = j + 1 == N ? 0 : j + 1)
                sum += static_cast<double>(k + 1) * ring[static_cast<size_t>(j)];
            item[i] = sum / weights;
        }
        c.result->nBegin = begin + N;
        return;
    }
    const HHExpressions_Data& w = *c.series[1];
    if (!SeedAt(x, n, &begin)) return;
    int rangeBegin = begin;
    double last = kInvalidValue;
    for (int i = begin; i < n; ++i) {
        const auto window = WindowAt(w, i);
        if (!window) continue;  // a missing window has no mean
        const int width = ToInt32(*window);
        if (width < 1) {
            if (i > 0) item[i] = last;
            if (rangeBegin == x.nBegin) rangeBegin = i;
            continue;
        }
        if (!IsValid(xs[i])) continue;
        // The last `width` valid items (fewer near X's start), newest first.
        int taken = 0;
        double sum = 0, weights = 0;
        for (int k = i; k >= 0 && taken < width; --k) {
            if (!IsValid(xs[k])) continue;
            const double weight = static_cast<double>(width - taken++);
            sum += weight * xs[k];
            weights += weight;
        }
        item[i] = last = sum / weights;
    }
    c.result->nBegin = rangeBegin;
}

void Dma(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    int n = Items(x);
    const double* xs = x.pdData;
    if (c.IsScalar(1)) {
        const double A = c.scalars[1];
        if (A >= 1 || c.result->nEnd < x.nBegin) {
            EmptyResult(c.result, x);
            return;
        }
        int begin = 0;
        if (!SeedAt(x, n, &begin)) {
            if (x.nBegin >= 0) c.result->nBegin = x.nBegin;
            return;
        }
        c.result->nBegin = begin;
        Carry(xs, c.result->pdData, begin, n, xs[begin], ValidItem,
              [A](int, double v, double last) { return A >= 0 ? A * v + (1 - A) * last : last; });
        return;
    }
    const HHExpressions_Data& a = *c.series[1];
    Range r{std::max(x.nBegin, a.nBegin), std::min({x.nEnd, a.nEnd, n - 1, a.nSize - 1})};
    // The seed is the first item with a value and a weight: a missing weight is a missing item.
    if (r.Usable()) {
        while (r.begin <= r.end && !(IsValid(xs[r.begin]) && IsValid(a.pdData[r.begin]))) ++r.begin;
    }
    Store(c.result, r);
    if (!r.NonEmpty()) return;
    // A missing weight is a missing item.
    Carry(
        xs, c.result->pdData, r.begin, r.end + 1, xs[r.begin],
        [&a](int i, double v) { return IsValid(v) && IsValid(a.pdData[i]); },
        [&a](int i, double v, double last) {
            const double w = a.pdData[i];
            return w >= 1 ? v : w >= 0 ? w * v + (1 - w) * last : last;
        });
}

void Tma(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    int n = Items(x), begin = x.nBegin;
    const double N = c.Int(1), M = c.Int(2);
    if (begin >= 0 && begin < n && SeedAt(x, n, &begin)) {
        Carry(x.pdData, c.result->pdData, begin, n, M * x.pdData[begin], ValidItem,
              [N, M](int, double v, double last) { return N * last + M * v; });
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

// Slots [0, from) and (to, the last slot] of the result invalid: the rest of what a routine that
// fills its own result does not write.
void InvalidateOutside(HHExpressions_Data* result, int from, int to) {
    double* item = result->pdData;
    const int slots = result->nSize + 2;
    std::fill(item, item + std::clamp(from, 0, slots), kInvalidValue);
    std::fill(item + std::clamp(to + 1, 0, slots), item + slots, kInvalidValue);
}

// True when some of values[0, n) is an infinity; two values to a compare where the processor
// has them.
bool AnyInfinite(const double* values, int n) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    int i = 0;
#if defined(__SSE2__)
    const __m128d inf = _mm_set1_pd(kInf), magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
    __m128d any = _mm_setzero_pd();
    for (; i + 4 <= n; i += 4) {
        const __m128d a = _mm_and_pd(_mm_loadu_pd(values + i), magnitude);
        const __m128d b = _mm_and_pd(_mm_loadu_pd(values + i + 2), magnitude);
        any = _mm_or_pd(any, _mm_or_pd(_mm_cmpeq_pd(a, inf), _mm_cmpeq_pd(b, inf)));
    }
    if (_mm_movemask_pd(any) != 0) return true;
#endif
    for (; i < n; ++i) {
        if (std::fabs(values[i]) == kInf) return true;
    }
    return false;
}

// The total of the valid items of a window as it moves; a window without one has no total.
// Infinite items are counted apart from the finite total: taken off a running total, one would
// leave inf - inf (NaN) there for good.
struct WindowTotal {
    double sum = 0;
    int finite = 0, up = 0, down = 0;

    static bool Finite(double v) { return std::fabs(v) <= std::numeric_limits<double>::max(); }
    void Add(double v) {
        if (!IsValid(v)) return;
        if (Finite(v)) {
            sum = finite++ == 0 ? v : sum + v;
        } else {
            ++(v > 0 ? up : down);
        }
    }
    void Take(double v) {
        if (!IsValid(v)) return;
        if (Finite(v)) {
            sum -= v;
            --finite;
        } else {
            --(v > 0 ? up : down);
        }
    }
    // Infinities of both signs total NaN, which is no total: the result holds no NaN.
    double Shown() const {
        if (up > 0 || down > 0) return up > 0 && down > 0 ? kInvalidValue : up > 0 ? kInf : -kInf;
        return finite > 0 && sum == sum ? sum : kInvalidValue;
    }
    static constexpr double kInf = std::numeric_limits<double>::infinity();
};

void Sum(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    // The form over a number of items gets its result unfilled (see FillsOwnResult).
    const bool selfFilled = c.IsScalar(1);
    if (c.IsScalar(1)) c.result->cDec = x.cDec;
    Range r{};
    if (!WindowRange(c, -1, &r)) {
        if (selfFilled) InvalidateOutside(c.result, 0, -1);
        return;
    }
    double* item = c.result->pdData;
    const double* xs = x.pdData;
    if (c.IsScalar(1)) {
        const int N = c.Int(1);
        WindowTotal t;
        if (N < 1) {
            for (int i = r.begin; i <= r.end; ++i) {
                t.Add(xs[i]);
                item[i] = t.Shown();
            }
        } else {
            int i = r.begin;
            for (int taken = 0; taken < N && i <= r.end; ++taken, ++i) t.Add(xs[i]);
            r.begin = i - 1;
            item[r.begin] = t.Shown();
            // Block by block: while no infinity is in the window, the running total alone, in
            // plain locals that the loop keeps in registers. The block's items are looked at for
            // one after it, from the cache, so that the scan does not wait on memory.
            constexpr int kBlock = 1024;
            while (i <= r.end) {
                const int from = i, to = std::min(r.end + 1, i + kBlock);
                if (t.up == 0 && t.down == 0) {
                    double sum = t.sum;
                    int held = t.finite;
                    for (; i < to; ++i) {
                        // The entering item is added before the leaving one is taken off (which
                        // was counted, so the window is not empty when it goes).
                        const double in = xs[i], out = xs[i - N];
                        if (IsValid(in)) [[likely]] sum = held++ == 0 ? in : sum + in;
                        if (IsValid(out)) {
                            sum -= out;
                            --held;
                        }
                        item[i] = held > 0 ? sum : kInvalidValue;
                    }
                    if (!AnyInfinite(xs + from, to - from)) {
                        t.sum = sum;
                        t.finite = held;
                        continue;
                    }
                    i = from;  // an infinity entered: the block again, with it counted apart
                }
                for (; i < to; ++i) {
                    t.Add(xs[i]);
                    t.Take(xs[i - N]);
                    item[i] = t.Shown();
                }
            }
        }
        InvalidateOutside(c.result, r.begin, r.end);
        Store(c.result, r);
        c.result->cNoNaN = 1;
        return;
    }
    const HHExpressions_Data& w = *c.series[1];
    double total = 0;
    int m = x.nBegin, totalValid = 0;
    for (int i = r.begin; i <= r.end; ++i) {
        // A window that is itself missing has no total (the item stays invalid).
        const auto window = WindowAt(w, i);
        if (!window) continue;
        const double width = *window;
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
                if (IsValid(xs[m])) {
                    total += xs[m];
                    ++totalValid;
                }
            }
            item[i] = totalValid > 0 ? total : kInvalidValue;
        }
    }
    Store(c.result, r);
}

// Counts the true items; a missing item holds no condition and is not counted, and a window
// without a valid item has no count (as SUM has no total). Over a condition that leaves its false
// items invalid (CROSS, LAST, ...), those are false items of the window, not missing ones: a window
// without a crossing counts 0.
void Count(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    c.result->cDec = 0;
    Range r{};
    if (!WindowRange(c, c.IsScalar(1) ? x.nEnd : -1, &r)) return;
    double* item = c.result->pdData;
    const double* xs = x.pdData;
    const bool falseInvalid = x.cFalseInvalid != 0;
    auto held = [falseInvalid](double v) { return falseInvalid || IsValid(v) ? 1 : 0; };
    auto shown = [](int count, int valid) { return valid > 0 ? count : kInvalidValue; };
    if (c.IsScalar(1)) {
        const int N = c.Int(1);
        int count = 0, valid = 0;
        if (N < 1) {
            for (int i = r.begin; i <= r.end; ++i) {
                count += TrueValid(xs[i]);
                valid += held(xs[i]);
                item[i] = shown(count, valid);
            }
        } else {
            int i = r.begin;
            for (int taken = 0; taken < N && i <= r.end; ++taken, ++i) {
                count += TrueValid(xs[i]);
                valid += held(xs[i]);
            }
            r.begin = i;
            for (; i <= r.end; ++i) {
                count += TrueValid(xs[i]) - TrueValid(xs[i - N]);
                valid += held(xs[i]) - held(xs[i - N]);
                item[i] = shown(count, valid);
            }
        }
        Store(c.result, r);
        return;
    }
    const HHExpressions_Data& w = *c.series[1];
    int total = 0, totalValid = 0, m = x.nBegin;
    for (int i = r.begin; i <= r.end; ++i) {
        const auto window = WindowAt(w, i);
        if (!window) continue;  // a missing window has no count
        const double width = *window;
        if (width <= 0) {
            for (; m <= i; ++m) {
                total += TrueValid(xs[m]);
                totalValid += held(xs[m]);
            }
            item[i] = shown(total, totalValid);
        } else {
            int count = 0, valid = 0, taken = 0;
            for (int k = i; k >= x.nBegin && !(taken >= width); --k, ++taken) {
                count += TrueValid(xs[k]);
                valid += held(xs[k]);
            }
            item[i] = shown(count, valid);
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
    // Exactly the calls whose routine runs: EMA and SUM over a number of items.
    const FamilyCall call{id, nullptr, nullptr, const_cast<HHExpressions_Data**>(series), nullptr, kinds};
    return (id == kEma || id == kSum) && call.IsSeries(0) && call.IsScalar(1);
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

}  // namespace formula
