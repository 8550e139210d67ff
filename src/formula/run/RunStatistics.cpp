// Statistics functions: deviations, variances, the median and the least-squares line over the
// last N bars.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "formula/run/RunFamilies.h"

namespace formula {

namespace formula_run {
namespace {

constexpr uint32_t kAvedev = 0x80000800u;
constexpr uint32_t kDevsq = 0x80000801u;
constexpr uint32_t kForcast = 0x80000802u;
constexpr uint32_t kSlope = 0x80000803u;
constexpr uint32_t kStd = 0x80000804u;
constexpr uint32_t kStdp = 0x80000805u;
constexpr uint32_t kVar = 0x80000806u;
constexpr uint32_t kVarp = 0x80000807u;
constexpr uint32_t kMedian = 0x80000808u;

// The middle value of the window (the mean of the two middle ones for an even count).
double Median(const double* w, int n, std::vector<double>* scratch) {
    scratch->assign(w, w + n);
    const auto middle = scratch->begin() + n / 2;
    std::nth_element(scratch->begin(), middle, scratch->end());
    if (n % 2 == 1) return *middle;
    return (*std::max_element(scratch->begin(), middle) + *middle) / 2;
}

double Statistic(uint32_t id, const double* w, int n) {
    double sum = 0;
    for (int k = 0; k < n; ++k) sum += w[k];
    const double mean = sum / n;
    if (id == kForcast || id == kSlope) {
        // x = 1 .. n, oldest first; centred so that long windows keep their precision.
        const double xMean = (n + 1) / 2.0;
        double sxy = 0, sxx = 0;
        for (int k = 0; k < n; ++k) {
            const double dx = k + 1 - xMean;
            sxy += dx * (w[k] - mean);
            sxx += dx * dx;
        }
        const double b = sxy / sxx;
        return id == kSlope ? b : mean + b * (n - xMean);
    }
    double deviation = 0;
    for (int k = 0; k < n; ++k) {
        const double d = w[k] - mean;
        deviation += id == kAvedev ? std::fabs(d) : d * d;
    }
    switch (id) {
        case kAvedev: return deviation / n;
        case kStd: return std::sqrt(deviation / (n - 1));
        case kStdp: return std::sqrt(deviation / n);
        case kVar: return deviation / (n - 1);
        case kVarp: return deviation / n;
        default: return deviation;  // DEVSQ
    }
}

}  // namespace

int EvalStatFunction(const FamilyCall& c) {
    const uint32_t id = static_cast<uint32_t>(c.id);
    if (id < kAvedev || id > kMedian || !c.IsSeries(0) || !c.IsScalar(1) || c.result->pdData == nullptr) return 0;
    const HHExpressions_Data& x = *c.series[0];
    Range r = Prepared(c.result);
    r.Intersect(x);
    r.begin = std::max(r.begin, 0);
    r.end = std::min({r.end, Items(x) - 1, c.result->nSize - 1});
    r.AdvanceToValid(x, r.end);
    // A window below its least size counts as that size; the sample forms of one item have no value.
    const int least = id == kForcast || id == kSlope ? 3 : 1;
    const int N = std::max(c.Int(1), least);
    const bool sample = id == kStd || id == kVar;
    const int64_t first = int64_t{r.begin} + N - 1;
    r.begin = static_cast<int>(std::min<int64_t>(first, INT32_MAX));
    if (r.begin < 0 || r.end < 0) return 0;
    Store(c.result, r);
    if (r.begin > r.end) return 0;
    // A window that holds an invalid item has no value: the invalid marker is not a price.
    int invalid = 0;
    std::vector<double> scratch;
    for (int k = r.begin - N + 1; k < r.begin; ++k) invalid += !IsValid(x.pdData[k]);
    for (int i = r.begin; i <= r.end; ++i) {
        invalid += !IsValid(x.pdData[i]);
        const double* window = x.pdData + (i - N + 1);
        if (invalid == 0 && !(sample && N < 2))
            c.result->pdData[i] = id == kMedian ? Median(window, N, &scratch) : Statistic(id, window, N);
        invalid -= !IsValid(window[0]);
    }
    return 0;
}

}  // namespace formula_run

}  // namespace formula
