// Shifts, fills, signal filters and bar positions of the reference family.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "formula/run/RunFamilies.h"

namespace formula {

namespace formula_run {
namespace {

// Moves a series along the bars, fills its gaps, thins out its signals and numbers the bars.
// EvalShifts looks at the id, checks which arguments are series and which are scalars, and passes
// the call to one function. That function writes the slots of c.result and, where it sets a range,
// does so through Store; BackSet writes through Put instead. Ref and Ref2 share ShiftRight and
// have their own steps for periods it turns down. A known id whose arguments do not fit returns 0
// with the result untouched, and an id not handled here returns -2.
constexpr int32_t kRef = HHKeyId(0x80000517u);
constexpr int32_t kRef2 = HHKeyId(0x80000518u);
constexpr int32_t kRefX = HHKeyId(0x80000519u);
constexpr int32_t kClearData = HHKeyId(0x8000051Au);
constexpr int32_t kBackSet = HHKeyId(0x80000520u);
constexpr int32_t kFilter = HHKeyId(0x80000522u);
constexpr int32_t kFilterX = HHKeyId(0x80000526u);
constexpr int32_t kBarPos = HHKeyId(0x80000539u);
constexpr int32_t kBarStatus = HHKeyId(0x8000053Au);
constexpr int32_t kCurrBarsCount = HHKeyId(0x8000053Bu);
constexpr int32_t kConst = HHKeyId(0x8000053Cu);
constexpr int32_t kTotalBarsCount = HHKeyId(0x8000053Du);

// Clamps a 64-bit position into 0 .. INT32_MAX, so the cast cannot wrap: a begin of 3 with a
// period of -5 gives 0, not -2.
int ToIndex(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, 0, INT32_MAX));
}

// X shifted right by N; the first N items from `head` (null: 0). True when it applied.
bool ShiftRight(const FamilyCall& c, int N, int from, const HHExpressions_Data* head, double fill) {
    const HHExpressions_Data& x = *c.series[0];
    const int n = Items(x);
    // A period of 0 or less, or one as long as X, is refused before the result is touched; the
    // caller then fills it in its own way.
    if (!(N > 0 && N < n)) return false;
    double* item = c.result->pdData;
    // The first N slots have no source in X. They start as 0, and only those from `from` on take
    // the head or the fill: with N = 3, from = 1 and a fill of 7 they become 0, 7, 7, and slot 3
    // takes X[0].
    for (int i = 0; i < N; ++i) item[i] = 0;
    for (int i = std::max(from, 0); i < N; ++i) {
        if (head == nullptr) {
            item[i] = fill;
        } else if (i < head->nSize) {
            item[i] = head->pdData[i];
        }
    }
    std::copy(x.pdData, x.pdData + (n - N), item + N);
    return true;
}

// Has two paths. A scalar period moves the whole series in one copy and then moves the start of
// the range by N; a series period looks up a separate source bar for each bar.
void Ref(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    const int n = Items(x);
    double* item = c.result->pdData;
    Range r = Prepared(c.result);
    if (c.IsScalar(1)) {
        const int N = c.Int(1);
        // Passing n as `from` switches the fill off, since N < n whenever the shift applies; the
        // first N slots stay 0 and the range is moved past them below.
        if (ShiftRight(c, N, n, nullptr, 0)) {
            r.AdvanceToValid(x, n - 1);
        } else {
            r.ClipToStatistics(c.data);
            if (N == 0 && r.begin >= 0) {
                // No shift: X itself, not its first item repeated.
                if (r.begin < n) std::copy(x.pdData + r.begin, x.pdData + n, item + r.begin);
            } else if (N != 0 && r.begin > 0) {
                // Here N is negative or at least n, so no copy was made; each slot from the start
                // of the range on takes the one X item just before that start.
                std::fill(item + std::min(r.begin, n), item + n, At(x, r.begin - 1));
            }
        }
        // A negative period would start the range before position 0.
        r.begin = ToIndex(int64_t{r.begin} + N);
        Store(c.result, r);
        return;
    }
    const HHExpressions_Data& w = *c.series[1];
    r.Take(x);
    if (!r.Usable()) return;
    r.ClipToStatistics(c.data);
    r.AdvanceToValid(x, x.nEnd);
    for (int i = x.nBegin; i < n; ++i) {
        // A missing period refers to no bar, nor does a negative one (a bar to come).
        const auto shift = WindowAt(w, i);
        // A skipped bar keeps the value its slot already held.
        if (!shift || *shift < 0) continue;
        // The bar is truncated after the subtraction: at bar 10 a period of 1.5 gives 8.5 and so
        // bar 8. It stays a double until both bounds are checked, because a huge period would not
        // fit an int.
        const double k = std::trunc(i - *shift);
        // Reading forward past X's end (a negative shift) finds nothing.
        item[i] = !(k >= x.nBegin) ? x.pdData[x.nBegin]
                  : k > x.nEnd     ? kInvalidValue
                                   : x.pdData[static_cast<int>(k)];
    }
    Store(c.result, r);
}

void Ref2(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    const int n = Items(x), N = c.Int(1);
    const HHExpressions_Data* head = c.IsSeries(2) ? c.series[2] : nullptr;
    double* item = c.result->pdData;
    Range r = Prepared(c.result);
    r.ClipToStatistics(c.data);
    // The test of r.begin must come first, as ShiftRight writes to the result as soon as it
    // applies. The scalar is passed even when the head is a series, since ShiftRight reads it only
    // for a null head.
    if (r.begin >= 0 && !ShiftRight(c, N, r.begin, head, c.scalars[2])) {
        for (int i = r.begin; i < n; ++i) {
            if (head == nullptr) {
                item[i] = c.scalars[2];
            } else {
                item[i] = int64_t{r.begin} + N < 0 ? At(*head, r.begin) : At(x, int64_t{r.begin} + N);
            }
        }
    }
    Store(c.result, r);
}

// Shifts X left, so that each bar reads the one N bars later; a period below 1 counts as 1. With 5
// items and N = 2, slots 0 to 2 take X[2] to X[4], and slots 3 and 4 become invalid because their
// source lies past the end.
void RefX(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    const int N = std::max(c.Int(1), 1), last = Items(x) - 1;
    double* item = c.result->pdData;
    if (N <= last) {
        std::copy(x.pdData + N, x.pdData + last + 1, item);
        std::fill(item + (last - N + 1), item + last + 1, kInvalidValue);
    }
    Range r = Prepared(c.result);
    // Both ends of the range move back with the data and stop at 0: 1 .. 4 with N = 2 becomes 0 ..
    // 2.
    r.begin = std::max(r.begin - N, 0);
    r.end = std::max(r.end - N, 0);
    Store(c.result, r);
}

// Passes A through where X is missing, 0 or past its end, and replaces it where X is set, with the
// scalar or with B. Where B has no value at such a bar, the latest valid one before it is held.
void ClearData(const FamilyCall& c) {
    const HHExpressions_Data& a = *c.series[0];
    const HHExpressions_Data& x = *c.series[1];
    const HHExpressions_Data* b = c.IsSeries(2) ? c.series[2] : nullptr;
    double* item = c.result->pdData;
    const int last = std::min(Items(a) - 1, c.result->nSize - 1);
    double remembered = kInvalidValue;
    for (int i = std::max(a.nBegin, 0); i <= last; ++i) {
        const double xi = At(x, i);
        if (!IsValid(xi) || xi == 0 || i > x.nEnd) {
            item[i] = a.pdData[i];
            // A bar without a signal ends the run, so a later run must find its own B value and
            // not reuse this one.
            remembered = kInvalidValue;
        } else if (b == nullptr) {
            item[i] = c.scalars[2];
        } else if (IsValid(At(*b, i))) {
            item[i] = remembered = b->pdData[i];
        } else {
            // Looks back only while nothing is remembered, and no further than X's start. With X =
            // 0, 1, 1 and B = 5, missing, missing, bar 1 finds the 5 at bar 0 and bar 2 reuses it
            // without a search.
            for (int j = std::min(i - 1, b->nEnd); !IsValid(remembered) && j >= x.nBegin; --j) {
                if (IsValid(At(*b, j))) remembered = b->pdData[j];
            }
            item[i] = remembered;
        }
    }
    int axisEnd = c.data != nullptr && c.data->pScaleX != nullptr ? c.data->pScaleX->nEnd : a.nEnd;
    Store(c.result, Range{a.nBegin, std::min(a.nEnd, axisEnd)});
}

void BackSet(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    const int N = c.Int(1), n = Items(x);
    // Starting at N keeps the target i - N at 0 or above. With N = 3 a signal at bar 10 marks bar
    // 7.
    for (int i = std::max(N, 0); i < n; ++i) {
        if (TrueValid(x.pdData[i])) Put(c.result, int64_t{i} - N, 1);
    }
}

// Keeps a signal as 1 and sets its neighbours within N bars to 0. Forward, the earlier signal wins
// and silences those after it; backward, the later one wins and silences those before it.
void Filter(const FamilyCall& c, bool backward) {
    const HHExpressions_Data& x = *c.series[0];
    const Range r = SeriesRange(x, c.data);
    if (!r.NonEmpty()) return;
    Store(c.result, r);
    double* item = c.result->pdData;
    const double* xs = x.pdData;
    const int N = c.Int(1);
    // A period of 0 has no limit: one signal survives in the whole range, the first one forward or
    // the last one backward.
    if (N == 0) {
        if (!backward) {
            int i = r.begin;
            for (; i <= r.end && !TrueValid(xs[i]); ++i) item[i] = 0;
            if (i <= r.end) {
                item[i] = 1;
                std::fill(item + i + 1, item + r.end + 1, 0.0);
            }
        } else {
            int i = r.end;
            for (; i >= r.begin && !TrueValid(xs[i]); --i) item[i] = 0;
            if (i >= r.begin) {
                item[i] = 1;
                std::fill(item, item + i, 0.0);
            }
        }
        return;
    }
    if (!backward) {
        // A negative period counts as 1. With N = 2 and signals at bars 3, 4, 5 and 6, bar 3 is
        // kept, 4 and 5 are cleared without being looked at, and the scan resumes at 6, which is
        // kept. The 64-bit positions keep i + skip from overflowing for a large N.
        const int64_t skip = std::max(N, 1);
        for (int64_t i = r.begin; i <= r.end;) {
            if (!TrueValid(xs[i])) {
                item[i++] = 0;
                continue;
            }
            item[i] = 1;
            for (int64_t k = i + 1; k <= i + skip && k <= r.end; ++k) item[k] = 0;
            i += skip + 1;
        }
        return;
    }
    // Runs left to right although the later signal wins, because each signal wipes the N slots
    // behind it. With N = 2 and signals at 3, 4 and 5 only 5 remains. A negative N wipes nothing.
    for (int i = 0; i <= r.end; ++i) {
        if (!TrueValid(xs[i])) {
            item[i] = 0;
            continue;
        }
        item[i] = 1;
        for (int64_t k = 1; k <= N && i - k >= 0; ++k) item[i - k] = 0;
    }
}

// Items of the x axis, within the result.
int AxisCount(const FamilyCall& c) {
    int count =
        c.data != nullptr && c.data->pScaleX != nullptr ? c.data->pScaleX->nTotalItems : c.result->nEnd + 1;
    return std::clamp(count, 0, c.result->nSize);
}

void BarPositions(const FamilyCall& c) {
    const int count = AxisCount(c);
    double* item = c.result->pdData;
    for (int i = 0; i < count; ++i) {
        switch (c.id) {
            case kBarPos:
                item[i] = i + 1;
                break;
            case kBarStatus:
                // The last bar is tested first, so a single bar gives 2 and not 1.
                item[i] = i == count - 1 ? 2 : i == 0 ? 1 : 0;
                break;
            case kCurrBarsCount:
                item[i] = count - 1 - i;
                break;
            case kTotalBarsCount:
                item[i] = count;
                break;
            case kConst:
                item[i] = c.scalars[0];
                break;
        }
    }
    // BARPOS keeps the range the result came with; an empty axis would otherwise store an end of
    // -1.
    if (c.id == kBarPos || count == 0) return;
    Store(c.result, Range{0, count - 1});
}

// A series argument is flattened to its last item: 3, 4, 9 becomes 9, 9, 9. A scalar goes through
// BarPositions, which repeats it over the axis.
void Const(const FamilyCall& c) {
    if (!c.IsSeries(0)) {
        BarPositions(c);
        return;
    }
    const HHExpressions_Data& x = *c.series[0];
    const int last = Items(x) - 1;
    // The start must not lie past the last item, or std::fill would get a reversed range.
    if (last >= 0 && x.nBegin <= last)
        std::fill(c.result->pdData + std::max(x.nBegin, 0), c.result->pdData + last + 1, x.pdData[last]);
    Store(c.result, Range{0, AxisCount(c) - 1});
}

}  // namespace

int EvalShifts(const FamilyCall& c) {
    const bool x = c.IsSeries(0), int1 = x && c.IsScalar(1);
    switch (c.id) {
        case kRef:
            if (int1 || (x && c.IsSeries(1))) Ref(c);
            return 0;
        case kRef2:
            if (int1 && (c.IsScalar(2) || c.IsSeries(2))) Ref2(c);
            return 0;
        case kRefX:
            if (int1) RefX(c);
            return 0;
        case kClearData:
            if (x && c.IsSeries(1) && (c.IsScalar(2) || c.IsSeries(2))) ClearData(c);
            return 0;
        case kBackSet:
            if (int1) BackSet(c);
            return 0;
        case kFilter:
        case kFilterX:
            if (int1) Filter(c, c.id == kFilterX);
            return 0;
        case kConst:
            Const(c);
            return 0;
        case kBarPos:
        case kBarStatus:
        case kCurrBarsCount:
        case kTotalBarsCount:
            BarPositions(c);
            return 0;
        default:
            return -2;
    }
}

}  // namespace formula_run

}  // namespace formula
