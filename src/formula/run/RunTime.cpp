// Time functions: calendar fields of every bar, and conversions of dates, day counts and times.

#include <algorithm>
#include <cstdint>

#include "formula/run/DateArithmetic.h"
#include "formula/run/RunFamilies.h"

namespace formula {

namespace formula_run {
namespace {

// Fills the result with calendar fields of the bars or with converted dates and times.
// EvalTimeFunction splits the ids in two: bar functions read the raw times of the x axis and break
// each into calendar parts, while conversions work on the arguments, series or scalar. Series
// arguments store their own range in the result; scalar ones and the bar functions only write
// slots. The return value is 0 in every case, an unknown id included.
constexpr uint32_t kOpenMinutes = 0x80000403u;
constexpr uint32_t kT0ToTime = 0x80000404u;
constexpr uint32_t kTimeToT0 = 0x80000405u;
constexpr uint32_t kDate = 0x80000410u;
constexpr uint32_t kDays1970 = 0x80000422u;
constexpr uint32_t kDateDiff = 0x8000041Au;
constexpr uint32_t kDateToD1970 = 0x80000420u;
constexpr uint32_t kD1970ToDate = 0x80000421u;
constexpr int kOpeningMinute = 9 * 60 + 30;

// Packs the parts into decimal digits where a date or time is wanted: 15 March 2024, 14:05:09
// gives 20240315 for the date and 140509 for the time.
double BarField(uint32_t id, const CivilTime& t) {
    switch (id) {
        case 0x80000410u: return static_cast<double>(t.year * 10000 + t.month * 100 + t.day);
        case 0x80000411u: return static_cast<double>(t.hour * 10000 + t.minute * 100 + t.second);
        case 0x80000412u: return static_cast<double>(t.year);
        // Integer division groups the months by three: July gives (7 - 1) / 3 + 1 = 3.
        case 0x80000413u: return static_cast<double>((t.month - 1) / 3 + 1);
        case 0x80000414u: return static_cast<double>(t.month);
        case 0x80000415u: return static_cast<double>(t.weekday);
        case 0x80000416u: return static_cast<double>(t.day);
        case 0x80000417u: return static_cast<double>(t.hour);
        case 0x80000418u: return static_cast<double>(t.minute);
        case 0x80000419u: return static_cast<double>(t.hour * 3600 + t.minute * 60 + t.second);
        default: return static_cast<double>(t.days);  // DAYS1970
    }
}

// The range must stop at 0x80000419, because the next id is DATEDIFF, which works on arguments and
// not on bars.
bool IsBarFunction(uint32_t id) {
    return (id >= kDate && id <= 0x80000419u) || id == kDays1970;
}

// Bars of the axis that have a slot in both the axis and the result.
int BarCount(const FamilyCall& c) {
    const scaleXData* x = c.data != nullptr ? c.data->pScaleX : nullptr;
    if (x == nullptr || x->piData == nullptr) return 0;
    return std::max(0, std::min({x->nTotalItems, x->nSize, c.result->nSize}));
}

// Turns seconds since midnight into hhmmss: 34265 has h = 9 and 571 whole minutes, so 90000 + 31 *
// 100 + 5 = 93105. With keepFraction, 34265.5 gives 93105.5.
double T0ToTime(double x, bool keepFraction) {
    if (!keepFraction) x = ToInt32(x);
    const int64_t whole = ToInt32(x), h = whole / 3600;
    return static_cast<double>(h * 10000 + (whole / 60 - h * 60) * 100) + (x - static_cast<double>(whole / 60 * 60));
}

// hhmmss, as TIME gives it, to seconds since midnight.
double TimeToT0(double x) {
    // The reverse of T0ToTime for whole seconds: 93105 splits into 9, 31 and 5, and 32400 + 1860 +
    // 5 = 34265.
    const int64_t v = ToInt32(x);
    return static_cast<double>(v / 10000 * 3600 + v / 100 % 100 * 60 + v % 100);
}

// Fractions are cut off in all conversions but T0TOTIME over a series. The default branch relies
// on the caller passing just the four conversion ids.
double Convert(uint32_t id, double x, bool fromSeries) {
    switch (id) {
        case kT0ToTime: return T0ToTime(x, fromSeries);
        case kTimeToT0: return TimeToT0(x);
        case kDateToD1970: return DateDaysBetween32(19700101, ToInt32(x));
        default: return DateAddDays(19700101, ToInt32(x));  // D1970TODATE
    }
}

// f over a series argument's range; an invalid item stays invalid rather than becoming a date.
template <typename F>
void OverSeries(const FamilyCall& c, const HHExpressions_Data& x, Range r, F f) {
    // The range is stored before the check, so an unusable one still reaches the result.
    Store(c.result, r);
    if (!r.Usable()) return;
    for (int i = r.begin; i <= r.end && i < c.result->nSize; ++i) {
        const double v = At(x, i);
        c.result->pdData[i] = IsValid(v) ? f(i) : kInvalidValue;
    }
}

// Leaves the result's range alone and stops at its last slot even if r goes further.
void Fill(const FamilyCall& c, Range r, double v) {
    if (!r.Usable()) return;
    for (int i = r.begin; i <= r.end && i < c.result->nSize; ++i) c.result->pdData[i] = v;
}

void OneArgument(const FamilyCall& c, uint32_t id) {
    if (c.IsSeries(0)) {
        const HHExpressions_Data& x = *c.series[0];
        OverSeries(c, x, Range{x.nBegin, x.nEnd}, [&](int i) { return Convert(id, x.pdData[i], true); });
    } else if (c.IsScalar(0)) {
        // The time conversions fill the prepared range, the date ones the bars.
        const Range r = id == kT0ToTime || id == kTimeToT0 ? Prepared(c.result) : Range{0, std::min(c.Bars(), c.result->nSize) - 1};
        // The scalar is converted once and the same value goes into each slot.
        Fill(c, r, Convert(id, c.scalars[0], false));
    }
}

// Takes two series, a series and a scalar, or two scalars. Two series give values only where their
// ranges overlap; with one series its range decides.
void DateDiff(const FamilyCall& c) {
    const bool s0 = c.IsSeries(0), s1 = c.IsSeries(1);
    // A scalar argument gives the same value for any i, which lets the loop mix it with a series
    // and lets the case of two scalars use diff(0).
    auto arg = [&](int k, int i) { return k == 0 ? (s0 ? At(*c.series[0], i) : c.scalars[0]) : (s1 ? At(*c.series[1], i) : c.scalars[1]); };
    auto diff = [&](int i) { return static_cast<double>(DateDaysBetween32(ToInt32(arg(0, i)), ToInt32(arg(1, i)))); };
    if (s0 || s1) {
        // The argument that is not a series must be a scalar; otherwise the function leaves before
        // it stores a range.
        if ((!s0 && !c.IsScalar(0)) || (!s1 && !c.IsScalar(1))) return;
        Range r{};
        r.Take(s0 ? *c.series[0] : *c.series[1]);
        if (s0 && s1) r.Intersect(*c.series[1]);
        Store(c.result, r);
        if (!r.Usable()) return;
        for (int i = r.begin; i <= r.end && i < c.result->nSize; ++i)
            c.result->pdData[i] = IsValid(arg(0, i)) && IsValid(arg(1, i)) ? diff(i) : kInvalidValue;
    } else if (c.IsScalar(0) && c.IsScalar(1)) {
        Fill(c, Range{0, std::min(c.Bars(), c.result->nSize) - 1}, diff(0));
    }
}

}  // namespace

int EvalTimeFunction(const FamilyCall& c) {
    if (c.result->pdData == nullptr || c.data == nullptr) return 0;
    const uint32_t id = static_cast<uint32_t>(c.id);
    if (IsBarFunction(id) || id == kOpenMinutes) {
        const int bars = BarCount(c);
        // A count above 0 means BarCount has already found the axis and its times non-null, so
        // they are read only then.
        const int64_t* times = bars > 0 ? c.data->pScaleX->piData : nullptr;
        for (int i = 0; i < bars; ++i) {
            if (id == kOpenMinutes) {
                const CivilTime t = BreakTime(times[i]);
                // Minutes since 9:30, at least 1: 10:00 gives 600 - 570 = 30, while 9:30 and
                // anything earlier give 1. A time of -1 also gives 1, and its broken-down parts
                // are not used.
                const int64_t minutes = times[i] == -1 ? 1 : t.hour * 60 + t.minute - kOpeningMinute;
                c.result->pdData[i] = static_cast<double>(std::max<int64_t>(minutes, 1));
            } else if (times[i] != -1) {
                // A bar whose time is -1 gets no field and keeps what its slot held before.
                c.result->pdData[i] = BarField(id, BreakTime(times[i]));
            }
        }
        return 0;
    }
    switch (id) {
        case kT0ToTime:
        case kTimeToT0:
        case kDateToD1970:
        case kD1970ToDate:
            OneArgument(c, id);
            break;
        case kDateDiff:
            DateDiff(c);
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace formula_run

}  // namespace formula
