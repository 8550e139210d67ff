#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "formula/HHExpressionsKey.h"
#include "formula/HHExpressions_Data.h"
#include "formula/originalData.h"
#include "formula/run/RunHelpers.h"

namespace formula {

// What the function families share: the call's argument block and the range steps of a result.
namespace formula_run {

struct FamilyCall {
    int32_t id;
    HHExpressions_Data* result;
    originalData* data;
    HHExpressions_Data** series;
    const double* scalars;
    const signed char* kinds;

    // Argument i is a series with items, its range starting within them; any other series
    // matches no form and leaves the prepared result.
    bool IsSeries(int i) const {
        const HHExpressions_Data* s = series[i];
        return kinds[i] == 1 && s != nullptr && s->pdData != nullptr && s->nSize > 0 && s->nBegin >= 0 &&
               s->nEnd < s->nSize;
    }
    bool IsScalar(int i) const { return kinds[i] == 0; }
    // The x axis's bar count; 0 without an axis.
    int Bars() const { return data != nullptr && data->pScaleX != nullptr ? data->pScaleX->nTotalItems : 0; }
    int Int(int i) const { return ToInt32(scalars[i]); }
};

// Item k of a series, the invalid value outside its items.
inline double At(const HHExpressions_Data& s, int64_t k) {
    return k >= 0 && k < s.nSize ? s.pdData[k] : kInvalidValue;
}

// Items of a series that may be read: one past X.end, within its array.
inline int Items(const HHExpressions_Data& s) {
    return std::max(0, std::min(s.nEnd + 1, s.nSize));
}

// The begin and end of a result being worked out.
struct Range {
    int begin, end;

    void Take(const HHExpressions_Data& x) {
        begin = x.nBegin;
        end = x.nEnd;
    }
    void Intersect(const HHExpressions_Data& x) {
        begin = std::max(begin, x.nBegin);
        end = std::min(end, x.nEnd);
    }
    void ClipToStatistics(const originalData* data) {
        if (data == nullptr || data->pScaleStatBox == nullptr) return;
        begin = std::max(begin, data->nStatBeginIndex);
        end = std::min(end, data->nStatEndIndex);
    }
    // begin := the first valid x from begin up to `bound`; stays when there is none.
    void AdvanceToValid(const HHExpressions_Data& x, int bound) {
        for (int i = std::max(begin, 0); i <= bound && i < x.nSize; ++i) {
            if (IsValid(x.pdData[i])) {
                begin = i;
                return;
            }
        }
    }
    bool Usable() const { return begin >= 0 && end >= 0; }
    bool NonEmpty() const { return Usable() && begin <= end; }
};

// X's range within its items, clipped to the statistics interval of `statistics` (null: none),
// advanced to the first valid X.
inline Range SeriesRange(const HHExpressions_Data& x, const originalData* statistics) {
    Range r{x.nBegin, std::min(x.nEnd, Items(x) - 1)};
    r.ClipToStatistics(statistics);
    r.AdvanceToValid(x, r.end);
    return r;
}

inline Range Prepared(const HHExpressions_Data* result) {
    return Range{result->nBegin, result->nEnd};
}

inline void Store(HHExpressions_Data* result, const Range& r) {
    result->nBegin = r.begin;
    result->nEnd = r.end;
}

// Writes item i when it lies in the result's items.
inline void Put(HHExpressions_Data* result, int64_t i, double v) {
    if (i >= 0 && i < result->nSize) result->pdData[i] = v;
}

// Items 0 to x.end set to 0 and a range that holds nothing.
inline void EmptyResult(HHExpressions_Data* result, const HHExpressions_Data& x) {
    for (int i = 0; i <= x.nEnd && i < result->nSize; ++i) result->pdData[i] = 0;
    result->nBegin = result->nEnd + 1;
}

// Item k of a series, the invalid value outside its range's end and its items.
inline double Item(const HHExpressions_Data& s, int64_t k) {
    return k >= 0 && k <= s.nEnd && k < s.nSize ? s.pdData[k] : kInvalidValue;
}

inline bool TrueValid(double v) {
    return v != 0 && IsValid(v);
}

// False when a scalar period, window or step of the call is outside the values its function takes
// (missing, NaN, or a value whose arithmetic would grow a number from nothing): the call then has
// no result at all (NoResult).
bool ParametersInRange(const FamilyCall& call);
// Every slot of the result invalid, its range as prepared.
void NoResult(HHExpressions_Data* result);
// A window or period series' value at i; none where it is missing or NaN.
std::optional<double> WindowAt(const HHExpressions_Data& w, int64_t i);

// Family routines; each returns the result kind, or -2 for an id that is not theirs.
int EvalReferenceRoutines(const FamilyCall& call);
// A call whose routine writes every slot of its result itself, so that the result may come unfilled.
bool FillsOwnResult(int32_t id, HHExpressions_Data* const* series, const signed char* kinds);
int EvalAverages(const FamilyCall& call);
int EvalShifts(const FamilyCall& call);
int EvalExtremes(const FamilyCall& call);
// Logic and math; a scalar result goes to `out` with kind 23.
constexpr int kTextSlotSize = 128;
int EvalLogicFunction(const FamilyCall& call, const char (*texts)[kTextSlotSize], double* out);
int EvalMathFunction(const FamilyCall& call, double* out);
int EvalTimeFunction(const FamilyCall& call);
int EvalStatFunction(const FamilyCall& call);
int EvalIndicatorFunction(const FamilyCall& call);
int EvalCovarianceFunction(const FamilyCall& call);
// Colours are a scalar in `out` (kind 23).
int EvalColorFunction(const FamilyCall& call, double* out);
// Strings and the data table's names: a text in `text` (kind 33) or a number in `out` (kind 23).
int EvalStringFunction(const FamilyCall& call, const char (*texts)[kTextSlotSize], double* out, std::string* text);
// The display area: MIDVALUE (kind 23) and SETMIDVALUE (kind 91), the value in `out`.
int EvalAreaValue(const FamilyCall& call, double* out);
// A position of the visible chart region by selector (1 cursor, 2 first, 3 last bar, 4 and 5 the
// display area's top and bottom markers).
double EvalChartInfo(int selector, const originalData* data);

}  // namespace formula_run

}  // namespace formula
