// Indicator functions: the zigzag (ZIG) with its peaks and troughs, and the parabolic
// stop-and-reverse line (SAR) with its turn markers.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "formula/run/RunFamilies.h"

namespace formula {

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
    int firstDirection = 0;  // 1 when point 1 is a peak, -1 when a trough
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
                // The line fell to the low first: point 1 is a trough, whatever the leg now.
                add(loIdx);
                add(j);
                direction = 1;
                t->firstDirection = -1;
            } else if ((hi - v) / hi >= th) {
                add(hiIdx);
                add(j);
                direction = -1;
                t->firstDirection = 1;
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
        // q - 2M starts at point 0 or 1 and moves two points at a time, never past the last.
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

// Where a stop-and-reverse walk starts, and what it reads. Without a close series the trend
// reverses when the low (rising) or the high (falling) crosses the stop.
struct SarWalk {
    const double *close, *high, *low;
    double step, limit;  // thousandths
    // The bars walked: those where every series read has a value. A bar without one is passed
    // over as if it were not there, so each stop lands on the next bar that has data.
    std::vector<int> bars;
    size_t first;  // the position in `bars` of the first bar walked
    int end;
    bool rising;
    double sar, risingExtreme, fallingExtreme;
};

// The items all three series have, within the axis's bars, and the bars among them with values.
bool SarRange(const FamilyCall& c, const HHExpressions_Data* match, SarWalk* w) {
    const HHExpressions_Data &high = *c.series[3], &low = *c.series[4];
    const HHExpressions_Data& m = match != nullptr ? *match : high;
    const int bars = c.Bars();
    Range r{std::max({m.nBegin, high.nBegin, low.nBegin}),
            std::min({bars - 1, m.nEnd, high.nEnd, low.nEnd, Items(m) - 1, Items(high) - 1, Items(low) - 1})};
    w->end = r.end;
    w->bars.clear();
    for (int i = std::max(r.begin, 0); i <= r.end; ++i) {
        if (IsValid(high.pdData[i]) && IsValid(low.pdData[i]) && (match == nullptr || IsValid(match->pdData[i])))
            w->bars.push_back(i);
    }
    if (!w->bars.empty()) r.begin = w->bars.front();
    Store(c.result, r);
    return !w->bars.empty();
}

// SAR(S,M,CLOSE,HIGH,LOW): steps in thousandths; the start's direction from the mean of the next
// three closes (as many as there are) against the first bar's range.
bool CloseStart(const FamilyCall& c, SarWalk* w) {
    const HHExpressions_Data &match = *c.series[2], &high = *c.series[3], &low = *c.series[4];
    if (!SarRange(c, &match, w)) return false;
    const std::vector<int>& at = w->bars;
    const int b = at[0];
    double sum = 0;
    int terms = 0;
    for (size_t k = 1; k <= 3 && k < at.size(); ++k, ++terms) sum += match.pdData[at[k]];
    const double a = terms > 0 ? sum / terms : match.pdData[b];
    w->close = match.pdData;
    w->high = high.pdData;
    w->low = low.pdData;
    w->step = c.Int(0);
    w->limit = c.scalars[1];
    w->first = 0;
    w->rising = a > high.pdData[b] || (!(a < low.pdData[b]) && at.size() > 1 && match.pdData[b] < match.pdData[at[1]]);
    w->sar = w->rising ? low.pdData[b] : high.pdData[b];
    w->risingExtreme = high.pdData[b];
    w->fallingExtreme = low.pdData[b];
    return true;
}

// SAR(N,S,M,HIGH,LOW) as the keyword's help writes it: steps in percent; the first N bars decide
// the direction (by their midpoints) and give the first stop (their lowest low or highest high).
bool PeriodStart(const FamilyCall& c, SarWalk* w) {
    const HHExpressions_Data &high = *c.series[3], &low = *c.series[4];
    if (!SarRange(c, nullptr, w)) return false;
    const size_t N = static_cast<size_t>(std::max(c.Int(0), 1));
    if (N > w->bars.size()) return false;
    w->first = N - 1;
    const int first = w->bars[0], begin = w->bars[N - 1];
    w->close = nullptr;
    w->high = high.pdData;
    w->low = low.pdData;
    w->step = c.scalars[1] * 10;
    w->limit = c.scalars[2] * 10;
    double hi = high.pdData[first], lo = low.pdData[first];
    for (size_t k = 1; k < N; ++k) {
        hi = std::max(hi, high.pdData[w->bars[k]]);
        lo = std::min(lo, low.pdData[w->bars[k]]);
    }
    w->rising = high.pdData[begin] + low.pdData[begin] >= high.pdData[first] + low.pdData[first];
    w->sar = w->rising ? lo : hi;
    w->risingExtreme = hi;
    w->fallingExtreme = lo;
    c.result->nBegin = begin;
    return true;
}

// The walk; each bar's stop goes to the next walked bar's item (past the range after the last),
// or with `turns` the first bar of every trend gets -1 (rising) or 1 (falling).
void Walk(const FamilyCall& c, SarWalk& w, bool turns) {
    bool firstBar = true;
    double af = 0;
    double* out = c.result->pdData;
    for (size_t k = w.first; k < w.bars.size(); ++k) {
        const int i = w.bars[k];
        const double h = w.high[i], l = w.low[i];
        const double close = w.close != nullptr ? w.close[i] : w.rising ? l : h;
        if (w.rising && close < w.sar) {
            w.rising = false;
            w.sar = w.risingExtreme;
            w.fallingExtreme = l;
            firstBar = true;
        } else if (!w.rising && close > w.sar) {
            w.rising = true;
            w.sar = w.fallingExtreme;
            w.risingExtreme = h;
            firstBar = true;
        } else {
            if (firstBar && turns) out[i] = w.rising ? -1 : 1;
            if (w.rising) {
                if (firstBar) {
                    af = w.step;
                    w.risingExtreme = h;
                } else if (h > w.risingExtreme) {
                    af = std::min(af + w.step, w.limit);
                    w.risingExtreme = h;
                }
                w.sar += af * (h - w.sar) / 1000;
                if (w.sar > l) w.sar = l;
            } else {
                if (firstBar) {
                    af = w.step;
                    w.fallingExtreme = l;
                } else if (l < w.fallingExtreme) {
                    af = std::min(af + w.step, w.limit);
                    w.fallingExtreme = l;
                }
                w.sar -= af * (w.sar - l) / 1000;
                if (w.sar < h) w.sar = h;
            }
            firstBar = false;
        }
        if (!turns) Put(c.result, k + 1 < w.bars.size() ? w.bars[k + 1] : int64_t{w.end} + 1, w.sar);
    }
}

void Sar(const FamilyCall& c, bool turns) {
    SarWalk w{};
    if (c.IsSeries(2) ? CloseStart(c, &w) : PeriodStart(c, &w)) Walk(c, w, turns);
}

}  // namespace

int EvalIndicatorFunction(const FamilyCall& c) {
    if (c.result->pdData == nullptr) return 0;
    if (!ParametersInRange(c)) {
        NoResult(c.result);
        return 0;
    }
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
            if (c.IsScalar(0) && c.IsScalar(1) && (c.IsSeries(2) || c.IsScalar(2)) && c.IsSeries(3) && c.IsSeries(4))
                Sar(c, id == kSarTurn);
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace formula_run

}  // namespace formula
