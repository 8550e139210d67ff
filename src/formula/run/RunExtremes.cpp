// Extremes, ranks, bar counts and percentage changes of the reference family.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "formula/run/RunFamilies.h"

namespace formula {

namespace formula_run {
namespace {

constexpr int32_t kMarkup = HHKeyId(0x80000500u);
constexpr int32_t kMarkup2 = HHKeyId(0x80000501u);
constexpr int32_t kSwing = HHKeyId(0x80000502u);
constexpr int32_t kHhv = HHKeyId(0x80000523u);
constexpr int32_t kHod = HHKeyId(0x80000524u);
constexpr int32_t kLod = HHKeyId(0x80000525u);
constexpr int32_t kLlv = HHKeyId(0x80000530u);
constexpr int32_t kHhvBars = HHKeyId(0x80000531u);
constexpr int32_t kLlvBars = HHKeyId(0x80000532u);
constexpr int32_t kBarsCount = HHKeyId(0x80000533u);
constexpr int32_t kBarsLast = HHKeyId(0x80000534u);
constexpr int32_t kSumBars = HHKeyId(0x80000535u);
constexpr int32_t kBarsSince = HHKeyId(0x80000538u);

// m := v when v is valid and beats m (or m is invalid); ties keep m.
inline void Update(double& m, double v, bool highest) {
    if (IsValid(v) && (!IsValid(m) || (highest ? v > m : v < m))) m = v;
}

// X's range clipped to the statistics interval and advanced to the first valid X.
Range XRangeRunExtremes(const FamilyCall& c, int beginShift = 0) {
    const HHExpressions_Data& x = *c.series[0];
    Range r{static_cast<int>(std::min<int64_t>(int64_t{x.nBegin} + beginShift, INT32_MAX)),
            std::min(x.nEnd, Items(x) - 1)};
    r.ClipToStatistics(c.data);
    r.AdvanceToValid(x, r.end);
    return r;
}

void Extreme(const FamilyCall& c, bool highest) {
    const HHExpressions_Data& x = *c.series[0];
    Range r = XRangeRunExtremes(c);
    if (!r.NonEmpty()) return;
    Store(c.result, r);
    double* item = c.result->pdData;
    const double* xs = x.pdData;
    if (c.IsSeries(1)) {
        const HHExpressions_Data& w = *c.series[1];
        for (int i = r.begin; i <= r.end; ++i) {
            // A window that is itself missing has no extreme, not that of the whole history.
            const auto window = WindowAt(w, i);
            if (!window) continue;
            const int width = ToInt32(*window);
            double m = xs[i];
            for (int64_t q = i - 1; q >= r.begin && (width < 1 || q > int64_t{i} - width); --q)
                Update(m, xs[q], highest);
            item[i] = m;
        }
        return;
    }
    // The latest position of the extreme is kept, so that the window is rescanned only when that
    // position leaves it; the values are those of a rescan whenever the leaving item ties the extreme.
    const int N = c.Int(1);
    double m = xs[r.begin];
    int at = r.begin;
    auto take = [&](int q) {
        if (IsValid(xs[q]) && (!IsValid(m) || (highest ? xs[q] >= m : xs[q] <= m))) {
            m = xs[q];
            at = q;
        }
    };
    item[r.begin] = m;
    for (int i = r.begin + 1; i <= r.end; ++i) {
        if (N >= 1 && i - N >= at) {
            const int j = i - N;
            m = xs[j + 1];
            at = j + 1;
            for (int q = j + 2; q <= i; ++q) take(q);
        } else {
            take(i);
        }
        item[i] = m;
    }
}

// Orders P[lo..hi] by the values they name, partitioning as the ranks expect; the smaller side
// recurses so the depth stays logarithmic.
void SortIndexes(std::vector<int>& P, const double* xs, int lo, int hi, bool descending) {
    auto before = [&](double a, double b) { return descending ? a > b : a < b; };
    while (lo < hi) {
        const double pivot = xs[P[lo + (hi - lo) / 2]];
        int i = lo, j = hi;
        do {
            while (i < hi && before(xs[P[i]], pivot)) ++i;
            while (j > lo && before(pivot, xs[P[j]])) --j;
            if (i <= j) std::swap(P[i++], P[j--]);
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j) SortIndexes(P, xs, lo, j, descending);
            lo = i;
        } else {
            if (i < hi) SortIndexes(P, xs, i, hi, descending);
            hi = j;
        }
    }
}

void Rank(const FamilyCall& c, bool highest) {
    const HHExpressions_Data& x = *c.series[0];
    Range r = XRangeRunExtremes(c);
    if (!r.Usable()) return;
    Store(c.result, r);
    double* item = c.result->pdData;
    const int N = c.Int(1);
    if (r.begin < r.end) {
        // Only items with values are ranked, from 1: a missing item has no rank and takes no
        // place (its stand-in value would outrank every price).
        const double* xs = x.pdData;
        std::vector<int> P(static_cast<size_t>(r.end) + 1);
        auto gather = [&](int from, int to) {  // the valid positions of [from, to] into P from `from`
            int m = from;
            for (int k = from; k <= to; ++k) {
                if (IsValid(xs[k])) P[m++] = k;
            }
            return m - 1;
        };
        if (N < 1 || N >= r.end - r.begin + 1) {
            const int lo = r.begin, hi = gather(lo, r.end);
            SortIndexes(P, xs, lo, hi, highest);
            for (int k = lo; k <= hi; ++k) item[P[k]] = k - lo + 1;
        } else {
            for (int i = r.begin; i <= r.end; ++i) {
                if (!IsValid(xs[i])) continue;
                const int s = std::max(i - N, r.begin), hi = gather(s, i);
                SortIndexes(P, xs, s, hi, highest);
                for (int k = s; k <= hi; ++k) {
                    if (P[k] == i) item[i] = k - s + 1;
                }
            }
        }
    } else if (x.nEnd >= 0 && x.nEnd == x.nBegin && x.nEnd < c.result->nSize && IsValid(x.pdData[x.nEnd])) {
        item[x.nEnd] = 1;
    }
}

void ExtremeBars(const FamilyCall& c, bool highest) {
    const HHExpressions_Data& x = *c.series[0];
    const int N = c.Int(1);
    Range r = XRangeRunExtremes(c, N < 1 ? 1 : N - 1);
    if (!r.NonEmpty()) return;
    Store(c.result, r);
    double* item = c.result->pdData;
    const double* xs = x.pdData;
    if (N < 1) {
        if (x.nBegin < 0) return;
        int h = x.nBegin;
        double m = xs[h];
        for (int i = x.nBegin; i <= r.end; ++i) {
            if (IsValid(xs[i]) && (!IsValid(m) || (highest ? xs[i] > m : xs[i] < m))) {
                m = xs[i];
                h = i;
            }
            // No count before there is an extreme to count from.
            if (IsValid(m)) item[i] = i - h + 1;
        }
        return;
    }
    for (int i = r.begin; i <= r.end; ++i) {
        double m = xs[i];
        int h = i;
        for (int64_t q = i - 1; q > int64_t{i} - N && q >= 0; --q) {
            if (IsValid(xs[q]) && (!IsValid(m) || (highest ? xs[q] > m : xs[q] < m))) {
                m = xs[q];
                h = static_cast<int>(q);
            }
        }
        // A window without a valid item has no extreme to count from.
        if (IsValid(m)) item[i] = i - h + 1;
    }
}

void BarCounts(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    double* item = c.result->pdData;
    const double* xs = x.pdData;
    if (c.id == kBarsCount) {
        Range r{};
        r.Take(x);
        r.end = std::min(r.end, Items(x) - 1);
        r.ClipToStatistics(c.data);
        if (!r.Usable()) return;
        Store(c.result, r);
        for (int i = r.begin; i <= r.end; ++i) item[i] = i - r.begin + 1;
        return;
    }
    Range r = XRangeRunExtremes(c);
    if (!r.Usable()) return;
    Store(c.result, r);
    if (c.id == kBarsLast) {
        int remembered = -1;
        for (int i = r.begin; i <= r.end; ++i) {
            if (TrueValid(xs[i])) remembered = i;
            if (remembered >= 0) item[i] = i - remembered + 1;
        }
        return;
    }
    // Each position takes the distance to the earliest signal among the N positions up to it.
    const int N = c.Int(1), last = Items(x) - 1;
    int covered = -1;
    for (int i = std::max(x.nBegin, 0); i <= last; ++i) {
        if (!TrueValid(xs[i])) continue;
        for (int64_t k = std::max<int64_t>(0, covered + 1 - int64_t{i}); k < N && i + k <= last; ++k) {
            if (!IsValid(item[i + k])) item[i + k] = static_cast<double>(k);
        }
        covered = std::max<int64_t>(covered, std::min<int64_t>(int64_t{i} + N - 1, last));
    }
}

// Bars back from i until the valid X from i downward add up to `target`; one past `floor` when
// they never do.
double BarsToSum(const double* xs, int i, int floor, double target) {
    double sum = 0;
    int j = i;
    for (; j >= floor; --j) {
        if (IsValid(xs[j])) sum += xs[j];
        if (!(sum < target)) break;
    }
    return i - j + 1;
}

void SumBars(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    double* item = c.result->pdData;
    const double* xs = x.pdData;
    if (c.IsSeries(1)) {
        const HHExpressions_Data& a = *c.series[1];
        Range r{std::max(x.nBegin, a.nBegin), std::min({x.nEnd, a.nEnd, Items(x) - 1, a.nSize - 1})};
        r.ClipToStatistics(c.data);
        bool found = false;
        for (int i = std::max(r.begin, 0); i <= r.end && !found; ++i) {
            found = IsValid(xs[i]) && IsValid(a.pdData[i]);
            if (found) r.begin = i;
        }
        // Without a bar where both have values there is nothing to count back over.
        if (!found || !r.Usable()) return;
        Store(c.result, r);
        for (int i = r.end; i >= r.begin; --i) {
            // A missing target has no bar count.
            if (const auto target = WindowAt(a, i)) item[i] = BarsToSum(xs, i, r.begin, *target);
        }
        return;
    }
    const double A = c.scalars[1];
    Range r = XRangeRunExtremes(c);
    if (!r.Usable()) return;
    const int b0 = r.begin;
    double sum = 0;
    int p = b0;
    for (; p <= r.end; ++p) {
        sum += xs[p];
        if (sum >= A) break;
    }
    if (p > r.end) return;
    r.begin = p;
    Store(c.result, r);
    for (int i = p; i <= r.end; ++i) item[i] = BarsToSum(xs, i, b0, A);
}

bool Positive(double v) {
    return IsValid(v) && v > 0;
}

void Markup(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    const int N = std::max(c.Int(1), 1);
    c.result->cDec = 2;
    Range r{};
    r.Take(x);
    r.end = std::min(r.end, Items(x) - 1);
    double* item = c.result->pdData;
    const double* xs = x.pdData;
    if (c.id == kMarkup) {
        if (!r.NonEmpty()) return;
        r.begin = static_cast<int>(std::min<int64_t>(int64_t{r.begin} + N, INT32_MAX));
        Store(c.result, r);
        for (int i = r.begin; i <= r.end; ++i)
            item[i] = Positive(xs[i]) && Positive(xs[i - N]) ? (xs[i] - xs[i - N]) * 100 / xs[i - N]
                                                             : kInvalidValue;
        return;
    }
    if (!r.Usable()) return;
    Store(c.result, r);
    const HHExpressions_Data* base = c.IsSeries(2) ? c.series[2] : nullptr;
    for (int i = r.begin; i <= r.end; ++i) {
        const double v = xs[i];
        double out = kInvalidValue;
        if (i >= N) {
            const double before = xs[i - N];
            if (Positive(v) && Positive(before)) out = (v - before) * 100 / (base != nullptr ? v : before);
        } else if (base != nullptr) {
            const double b = At(*base, i);
            if (Positive(v) && Positive(b)) out = (v - b) * 100 / b;
        } else if (Positive(v)) {
            out = (v - c.scalars[2]) * 100 / v;
        }
        item[i] = out;
    }
}

void Swing(const FamilyCall& c) {
    const HHExpressions_Data& a = *c.series[0];
    const HHExpressions_Data& b = *c.series[1];
    c.result->cDec = 2;
    Range r = Prepared(c.result);
    r.Intersect(a);
    r.Intersect(b);
    r.end = std::min({r.end, Items(a) - 1, Items(b) - 1});
    if (!r.NonEmpty()) return;
    Store(c.result, r);
    // SWING(VAR1, VAR2, N): the window is the third argument.
    const int N = c.Int(2);
    const double* u = a.pdData;
    const double* v = b.pdData;
    double* item = c.result->pdData;
    // Items without a result take no part: they never raise the high nor lower the low.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    auto high = [&](int q) { return std::max(IsValid(u[q]) ? u[q] : -kInf, IsValid(v[q]) ? v[q] : -kInf); };
    auto low = [&](int q) { return std::min(IsValid(u[q]) ? u[q] : kInf, IsValid(v[q]) ? v[q] : kInf); };
    auto swing = [](double hi, double lo, double before) {
        if (lo == kInf) return kInvalidValue;  // nothing valid in the window
        return lo != 0 ? (hi - lo) * 100 / lo : before;
    };
    double hi = high(r.begin), lo = low(r.begin);
    item[r.begin] = swing(hi, lo, kInvalidValue);
    for (int i = r.begin + 1; i <= r.end; ++i) {
        if (N < 1 || int64_t{i} - r.begin < N) {
            hi = std::max(hi, high(i));
            lo = std::min(lo, low(i));
        } else {
            const int j = i - N;
            if (hi > high(j)) {
                hi = std::max(hi, high(i));
            } else {
                hi = high(j + 1);
                for (int q = j + 2; q <= i; ++q) hi = std::max(hi, high(q));
            }
            if (lo < low(j)) {
                lo = std::min(lo, low(i));
            } else {
                lo = low(j + 1);
                for (int q = j + 2; q <= i; ++q) lo = std::min(lo, low(q));
            }
        }
        item[i] = swing(hi, lo, item[i - 1]);
    }
}

}  // namespace

int EvalExtremes(const FamilyCall& c) {
    const bool x = c.IsSeries(0), int1 = x && c.IsScalar(1), either1 = int1 || (x && c.IsSeries(1));
    switch (c.id) {
        case kHhv:
        case kLlv:
            if (either1) Extreme(c, c.id == kHhv);
            return 0;
        case kHod:
        case kLod:
            if (int1) Rank(c, c.id == kHod);
            return 0;
        case kHhvBars:
        case kLlvBars:
            if (int1) ExtremeBars(c, c.id == kHhvBars);
            return 0;
        case kBarsCount:
        case kBarsLast:
            if (x) BarCounts(c);
            return 0;
        case kBarsSince:
            if (int1) BarCounts(c);
            return 0;
        case kSumBars:
            if (either1) SumBars(c);
            return 0;
        case kMarkup:
            if (int1) Markup(c);
            return 0;
        case kMarkup2:
            if (int1 && (c.IsScalar(2) || c.IsSeries(2))) Markup(c);
            return 0;
        case kSwing:
            if (x && c.IsSeries(1) && c.IsScalar(2)) Swing(c);
            return 0;
        default:
            return -2;
    }
}

}  // namespace formula_run

}  // namespace formula
