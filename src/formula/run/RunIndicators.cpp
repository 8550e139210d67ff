// Indicator functions: the zigzag (ZIG) with its peaks and troughs, and the parabolic
// stop-and-reverse line (SAR) with its turn markers.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "formula/run/RunFamilies.h"

namespace formula_run {
namespace {

constexpr uint32_t kSarTurn = 0x80000A05u;
constexpr uint32_t kSar = 0x80000A07u;
constexpr uint32_t kZig = 0x80000A08u;
constexpr uint32_t kPeak = 0x80000A0Au;
constexpr uint32_t kPeakBars = 0x80000A0Bu;
constexpr uint32_t kTrough = 0x80000A0Cu;
constexpr uint32_t kTroughBars = 0x80000A0Du;

// Percentage turns need positive prices.
bool InZigRange(double v) {
    return v >= 0.001 && v <= 99999999;
}

struct TurningPoints {
    std::vector<int> bar;
    std::vector<double> value;
    int firstDirection = 0;
    int lastBar = -1;  // the last valid bar looked at

    int Last() const { return static_cast<int>(bar.size()) - 1; }
};

// False when a price leaves the range the percentage rule works in. Items without a value are
// passed over: they neither turn the line nor end it.
bool ZigTurningPoints(const HHExpressions_Data& x, double percent, TurningPoints* t) {
    const int last = Items(x) - 1;
    int begin = x.nBegin;
    while (begin <= last && !IsValid(x.pdData[begin])) ++begin;
    if (begin > last || !InZigRange(x.pdData[begin])) return false;
    const double th = percent / 100;
    auto add = [&](int j) {
        t->bar.push_back(j);
        t->value.push_back(x.pdData[j]);
    };
    add(begin);
    double ref = x.pdData[begin], lo = ref, hi = ref;
    int loIdx = begin, hiIdx = begin, direction = 0;
    t->lastBar = begin;
    for (int j = begin + 1; j <= last; ++j) {
        const double v = x.pdData[j];
        if (!IsValid(v)) continue;
        if (!InZigRange(ref) || !InZigRange(v)) return false;
        t->lastBar = j;
        const double up = (v - ref) / ref, down = (ref - v) / ref;
        const int k = t->Last();
        if (direction == 0) {
            if (up >= th) {
                add(j);
                direction = 1;
            } else if (down >= th) {
                add(j);
                direction = -1;
            } else if ((v - lo) / lo >= th) {
                add(loIdx);
                add(j);
                direction = 1;
            } else if ((hi - v) / hi >= th) {
                add(hiIdx);
                add(j);
                direction = -1;
            } else if (v > hi) {
                hi = v;
                hiIdx = j;
            } else if (v < lo) {
                lo = v;
                loIdx = j;
            }
        } else if ((direction == 1 && up > 0) || (direction == -1 && down > 0)) {
            t->bar[k] = j;
            t->value[k] = v;
        } else if ((direction == 1 && down >= th) || (direction == -1 && up >= th)) {
            add(j);
            direction = -direction;
        }
        ref = t->value.back();
        if (direction != 0 && t->firstDirection == 0) t->firstDirection = direction;
    }
    return true;
}

void Line(double* out, int size, int from, double a, int to, double b) {
    for (int i = std::max(from, 0); i <= to && i < size; ++i)
        out[i] = to == from ? b : a + (i - from) * (b - a) / (to - from);
}

void Zig(const FamilyCall& c) {
    TurningPoints t;
    if (!ZigTurningPoints(*c.series[0], c.scalars[1], &t) || t.Last() < 1) return;
    double* out = c.result->pdData;
    const int size = c.result->nSize;
    for (int p = 0; p < t.Last(); ++p) Line(out, size, t.bar[p], t.value[p], t.bar[p + 1], t.value[p + 1]);
    const int k = t.Last();
    if (t.bar[k] < t.lastBar) Line(out, size, t.bar[k], t.value[k], t.lastBar, c.series[0]->pdData[t.lastBar]);
}

// The M-th last peak (or trough) at every bar: its value, or with `bars` the bars since it.
void PeakOrTrough(const FamilyCall& c, bool peak, bool bars) {
    const int M = c.Int(2);
    TurningPoints t;
    if (M < 1 || !ZigTurningPoints(*c.series[0], c.scalars[1], &t)) return;
    const int k = t.Last();
    int64_t q = int64_t{2} * M + (t.firstDirection == (peak ? 1 : -1) ? 1 : 0);
    const int last = std::min(Items(*c.series[0]), c.result->nSize) - 1;
    for (int i = 0; i <= last; ++i) {
        // The selection reaches a point of the table once the line has turned often enough.
        const int64_t p = q - int64_t{2} * M;
        if (p >= 0 && p <= k) {
            if (!bars) {
                c.result->pdData[i] = t.value[static_cast<size_t>(p)];
            } else if (t.bar[static_cast<size_t>(p)] <= i) {
                c.result->pdData[i] = i - t.bar[static_cast<size_t>(p)];
            }
        }
        if (q < k && t.bar[static_cast<size_t>(q)] <= i) q += 2;
    }
}

// The stop-and-reverse walk; `mark` gets each bar's stop, or the turn markers with `turns`.
void Sar(const FamilyCall& c, bool turns) {
    const HHExpressions_Data &match = *c.series[2], &high = *c.series[3], &low = *c.series[4];
    const int S = c.Int(0);
    const double M = c.scalars[1];
    const int bars = c.data != nullptr && c.data->pScaleX != nullptr ? c.data->pScaleX->nTotalItems : 0;
    const int begin = std::max({match.nBegin, high.nBegin, low.nBegin});
    const int end = std::min({bars - 1, match.nEnd, high.nEnd, low.nEnd, Items(match) - 1, Items(high) - 1,
                              Items(low) - 1});
    Store(c.result, Range{begin, end});
    if (begin > end) return;
    auto valid = [&](int i) { return IsValid(match.pdData[i]) && IsValid(high.pdData[i]) && IsValid(low.pdData[i]); };
    // The start's direction: the mean of the next three closes (as many as there are) against
    // the first bar's range.
    double sum = 0;
    int terms = 0;
    for (int i = begin + 1; i <= begin + 3 && i <= end; ++i) {
        if (!IsValid(match.pdData[i])) continue;
        sum += match.pdData[i];
        ++terms;
    }
    const double a = terms > 0 ? sum / terms : match.pdData[begin];
    bool rising = a > high.pdData[begin] ||
                  (!(a < low.pdData[begin]) && begin + 1 <= end && match.pdData[begin] < match.pdData[begin + 1]);
    double sar = rising ? low.pdData[begin] : high.pdData[begin];
    double risingExtreme = high.pdData[begin], fallingExtreme = low.pdData[begin], af = 0;
    bool firstBar = true;
    double* out = c.result->pdData;
    for (int i = begin; i <= end; ++i) {
        if (!valid(i)) continue;
        const double close = match.pdData[i], h = high.pdData[i], l = low.pdData[i];
        if (rising && close < sar) {
            rising = false;
            sar = risingExtreme;
            fallingExtreme = l;
            firstBar = true;
        } else if (!rising && close > sar) {
            rising = true;
            sar = fallingExtreme;
            risingExtreme = h;
            firstBar = true;
        } else {
            if (firstBar && turns) out[i] = rising ? -1 : 1;
            if (rising) {
                if (firstBar) {
                    af = S;
                    risingExtreme = h;
                } else if (h > risingExtreme) {
                    af = std::min(af + S, M);
                    risingExtreme = h;
                }
                sar += af * (h - sar) / 1000;
                if (sar > l) sar = l;
            } else {
                if (firstBar) {
                    af = S;
                    fallingExtreme = l;
                } else if (l < fallingExtreme) {
                    af = std::min(af + S, M);
                    fallingExtreme = l;
                }
                sar -= af * (sar - l) / 1000;
                if (sar < h) sar = h;
            }
            firstBar = false;
        }
        // The stop that applies to the next bar.
        if (!turns && i + 1 < c.result->nSize) out[i + 1] = sar;
    }
}

}  // namespace

int EvalIndicatorFunction(const FamilyCall& c) {
    if (c.result->pdData == nullptr) return 0;
    const uint32_t id = static_cast<uint32_t>(c.id);
    switch (id) {
        case kZig:
            if (c.IsSeries(0) && c.IsScalar(1)) Zig(c);
            break;
        case kPeak:
        case kTrough:
        case kPeakBars:
        case kTroughBars:
            if (c.IsSeries(0) && c.IsScalar(1) && c.IsScalar(2))
                PeakOrTrough(c, id == kPeak || id == kPeakBars, id == kPeakBars || id == kTroughBars);
            break;
        case kSar:
        case kSarTurn:
            if (c.IsScalar(0) && c.IsScalar(1) && c.IsSeries(2) && c.IsSeries(3) && c.IsSeries(4)) Sar(c, id == kSarTurn);
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace formula_run
