// Covariance functions (the regression of one series' bar-to-bar changes on another's) and the
// colour functions.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "formula/OutputAttributes.h"
#include "formula/run/RunFamilies.h"

namespace formula {

namespace formula_run {
namespace {

// These ids are compared with c.id as unsigned words, because each has bit 31 set. The four
// covariance ids are handled by EvalCovarianceFunction and the three colour ids by
// EvalColorFunction.
constexpr uint32_t kAlpha2 = 0x80000D01u;
constexpr uint32_t kBeta2 = 0x80000D07u;
constexpr uint32_t kCovar = 0x80000D11u;
constexpr uint32_t kRelate = 0x80000D12u;
constexpr uint32_t kRgb = 0x80001200u;
constexpr uint32_t kRgba = 0x80001202u;
constexpr uint32_t kColorAlpha = 0x80001203u;
// Regression falls back to this window when argument 2 is not a number or is below 1.
constexpr int kDefaultWindow = 9;

// Percentage change at i; 0 at the first bar, after a price too small to divide by, and next to
// an item without a value.
double Change(const HHExpressions_Data& a, int i) {
    // The first bar has no earlier price, and reading a[-1] would leave the array.
    if (i < 1) return 0;
    const double before = a.pdData[i - 1], now = a.pdData[i];
    // The negated comparison also turns away zero and negative prices, which would give a
    // meaningless sign or a division by zero.
    if (!IsValid(before) || !IsValid(now) || !(before > 0.00001)) return 0;
    // A move from 10 to 10.5 gives 5.
    return 100 * (now - before) / before;
}

// Fits the changes of the first series against those of the second over N bars. Beta is the slope,
// cov / v, and alpha is the intercept, m1 - beta * m2. Both sums are left undivided because N
// cancels in the ratio.
void Regression(const FamilyCall& c, bool beta) {
    const HHExpressions_Data &x1 = *c.series[0], &x2 = *c.series[1];
    Range r{};
    r.Take(x1);
    r.Intersect(x2);
    // Cuts the end to the last slot of both inputs and of the result, so the loops below index all
    // three arrays without further checks.
    r.end = std::min({r.end, Items(x1) - 1, Items(x2) - 1, c.result->nSize - 1});
    // Runs before the window checks, so a return below leaves the result as Store made it.
    Store(c.result, r);
    int N = c.IsScalar(2) ? c.Int(2) : 0;
    if (N < 1) N = kDefaultWindow;
    // One full window has to fit behind the first bar: with begin 3 and N 9 the end must be at
    // least 12. The sum is made in 64 bits so that a huge N cannot wrap.
    if (r.begin < 0 || r.end < 0 || N > r.end || int64_t{r.begin} + N > r.end) return;
    std::vector<double> p1(static_cast<size_t>(r.end) + 1, 0), p2(static_cast<size_t>(r.end) + 1, 0);
    for (int i = r.begin; i <= r.end; ++i) {
        p1[static_cast<size_t>(i)] = Change(x1, i);
        p2[static_cast<size_t>(i)] = Change(x2, i);
    }
    // Running sums of the N changes before the first output bar; the main loop then adds the
    // entering change and takes off the leaving one.
    double s1 = 0, s2 = 0;
    for (int i = r.begin; i < r.begin + N; ++i) {
        s1 += p1[static_cast<size_t>(i)];
        s2 += p2[static_cast<size_t>(i)];
    }
    double* out = c.result->pdData;
    // Bars up to the end read 0 unless the loop below writes them, and the result's begin moves to
    // the first computed bar. With begin 0 and N 9 that is bar 9, whose window is bars 1 to 9 and
    // so leaves out the fixed 0 change of bar 0.
    std::fill(out, out + r.end + 1, 0.0);
    c.result->nBegin = r.begin + N;
    for (int i = r.begin + N; i <= r.end; ++i) {
        s1 += p1[static_cast<size_t>(i)] - p1[static_cast<size_t>(i - N)];
        s2 += p2[static_cast<size_t>(i)] - p2[static_cast<size_t>(i - N)];
        const double m1 = s1 / N, m2 = s2 / N;
        double v = 0, cov = 0;
        // The squared and crossed deviations depend on the window's means, which move with each
        // bar, so they are summed afresh.
        for (int j = i - N + 1; j <= i; ++j) {
            const double d2 = p2[static_cast<size_t>(j)] - m2;
            v += d2 * d2;
            cov += (p1[static_cast<size_t>(j)] - m1) * d2;
        }
        // When the second series' changes do not vary there is no slope to compute: beta is then 1
        // and alpha is m1 - m2.
        const double b = v != 0 ? cov / v : 1;
        out[i] = beta ? b : m1 - m2 * b;
    }
}

// COVAR (population covariance) and RELATE (correlation coefficient) of the last N bars of two
// series; a window holding an invalid item, or RELATE over a flat window, has no value.
void Moving(const FamilyCall& c, bool correlation) {
    const HHExpressions_Data &x = *c.series[0], &y = *c.series[1];
    const int N = c.Int(2);
    // Correlation needs two bars, since a single one has no variation.
    if (N < (correlation ? 2 : 1)) return;
    Range r{};
    r.Take(x);
    r.Intersect(y);
    r.end = std::min({r.end, Items(x) - 1, Items(y) - 1, c.result->nSize - 1});
    while (r.begin <= r.end && !(IsValid(x.pdData[r.begin]) && IsValid(y.pdData[r.begin]))) ++r.begin;
    // The first output is N - 1 bars after the first bar where both inputs are valid: bar 4 with N
    // 5 gives bar 8. The cap keeps an oversized N from wrapping and leaves an empty range instead.
    r.begin = static_cast<int>(std::min<int64_t>(int64_t{r.begin} + N - 1, INT32_MAX));
    Store(c.result, r);
    for (int i = r.begin; i <= r.end; ++i) {
        // Both pointers start at the oldest bar of the window, so k = N - 1 is bar i.
        const double *a = x.pdData + (i - N + 1), *b = y.pdData + (i - N + 1);
        double ma = 0, mb = 0;
        bool valid = true;
        for (int k = 0; k < N && valid; ++k) {
            valid = IsValid(a[k]) && IsValid(b[k]);
            ma += a[k];
            mb += b[k];
        }
        // The slot stays as Store left it; the next bar tries its own window from scratch.
        if (!valid) continue;
        ma /= N;
        mb /= N;
        double sab = 0, saa = 0, sbb = 0;
        for (int k = 0; k < N; ++k) {
            sab += (a[k] - ma) * (b[k] - mb);
            saa += (a[k] - ma) * (a[k] - ma);
            sbb += (b[k] - mb) * (b[k] - mb);
        }
        if (!correlation) {
            c.result->pdData[i] = sab / N;
        } else if (saa > 0 && sbb > 0) {
            // The division by N cancels between covariance and deviations, so the raw sums are
            // enough.
            c.result->pdData[i] = sab / std::sqrt(saa * sbb);
        }
    }
}

// Keeps the low eight bits and does not clamp: 256 wraps to 0 and -1 to 255.
uint32_t Byte(double v) {
    return static_cast<uint32_t>(ToInt32(v)) & 0xFFu;
}

}  // namespace

// Values go out through c.result, and the return is 0 on every path. Two series and a result array
// are required.
int EvalCovarianceFunction(const FamilyCall& c) {
    const uint32_t id = static_cast<uint32_t>(c.id);
    if (c.result->pdData == nullptr || !c.IsSeries(0) || !c.IsSeries(1)) return 0;
    if (id == kAlpha2 || id == kBeta2) Regression(c, id == kBeta2);
    // Unlike Regression, Moving has no default window, so argument 2 must be a number.
    if ((id == kCovar || id == kRelate) && c.IsScalar(2)) Moving(c, id == kRelate);
    return 0;
}

// Returns 23 when *out was written and 0, with *out untouched, for an id that is not a colour
// function.
int EvalColorFunction(const FamilyCall& c, double* out) {
    const double* s = c.scalars;
    switch (static_cast<uint32_t>(c.id)) {
        // The first argument goes in the lowest byte and the top byte is filled: 255, 128, 0 gives
        // 0xFF0080FF. A 32-bit word fits a double exactly.
        case kRgb:
            *out = Byte(s[0]) | Byte(s[1]) << 8 | Byte(s[2]) << 16 | 0xFF000000u;
            return 23;
        case kRgba:
            *out = Byte(s[0]) | Byte(s[1]) << 8 | Byte(s[2]) << 16 | Byte(s[3]) << 24;
            return 23;
        case kColorAlpha:
            *out = static_cast<double>(SetColorAlpha(ToInt64(s[0]), ToInt64(s[1])));
            return 23;
        default:
            return 0;
    }
}

}  // namespace formula_run

}  // namespace formula
