// A line object in a pane that overlays series on one percentage scale: the base date-time of the
// pane's base kind, the base value of its own first output line at that date, and its value range as
// percentages of the base.
#include <algorithm>
#include <chrono>

#include "chart/ChartScale.h"
#include "chart/ChartShowFlags.h"
#include "chart/XChartLineObject.h"
#include "formula/HHMarkOutput.h"

namespace chart {

namespace {

// Keeps the low 48 bits of a stamp, so two stamps that differ only in higher bits count as the
// same time.
constexpr int64_t kStampMaskLineObjectOverlay = 0xFFFFFFFFFFFFLL;

// The three constants are markers stored in place of a number. Letting one through would corrupt
// an extreme or a percentage base.
bool Counted(double v) {
    return v != kInvalidValue && v != kTopEdgeValue && v != kBottomEdgeValue;
}

}  // namespace

// Records the kind and relation before any early return, because getBaseValueAtBaseDateTime later
// reads baseDateType to pick its source. It only returns the date; setOverlieType is what stores
// it in baseDateTime, so this call comes first.
int64_t XChartLineObject::calcBaseDateTime(int64_t type, int64_t dateTime, int64_t relate) {
    baseDateType = type;
    // Kept for the base marker's caption ("最近:N").
    baseDateRelate = relate;
    const formula::scaleXData* s = m_pScaleXData;
    if (!s || !s->piData || s->nTotalItems <= 0) return dateTime;
    // The axis may announce more items than its buffer holds. With 300 in total and 256 in the
    // buffer, indexes are clamped to 0..255.
    const int64_t n = std::min<int64_t>(s->nTotalItems, s->nSize);
    auto stampAt = [&](int64_t i) { return s->piData[std::clamp<int64_t>(i, 0, n - 1)]; };
    switch (type) {
        case 0:
        case 6:
            return stampAt(beginIndex);
        case 1: {
            // Midnight UTC on January 1 of the current year, in milliseconds, taken from the
            // system clock and not from the axis.
            const auto now = std::chrono::system_clock::now();
            const auto days = std::chrono::floor<std::chrono::days>(now);
            const std::chrono::year_month_day ymd{days};
            const std::chrono::sys_days jan1{ymd.year() / std::chrono::January / 1};
            return std::chrono::duration_cast<std::chrono::milliseconds>(jan1.time_since_epoch()).count();
        }
        case 2:
            // Counts back from the last item: with 100 items, relate 0 gives index 99 and relate 5
            // gives 94. A relation outside the data falls back to the oldest item.
            return relate >= 0 && relate < n ? stampAt(n - relate - 1) : stampAt(0);
        case 4:
        case 5: {
            double value = 0;
            const int64_t index = calcMaxMinIndexInGraph(type == 4, &value);
            return stampAt(index < 0 ? 0 : index);
        }
        default:
            return dateTime;
    }
}

// Two attempts. The first trusts the extreme index already recorded on an output whose line
// carries the max or min flag; the second scans the visible values of the type-0 outputs. A result
// of -1 means nothing was found, and then *value stays kInvalidValue.
int64_t XChartLineObject::calcMaxMinIndexInGraph(bool high, double* value) const {
    *value = kInvalidValue;
    const formula::originalData& d = orgData;
    if (d.nOutputs <= 0 || !d.pOutputs) return -1;
    const int32_t wanted = high ? kShowMax : kShowMin;
    for (int r = 0; r < d.nOutputs; ++r) {
        const formula::tagMarkOutput& out = d.pOutputs[r];
        if (out.nType != 0) continue;
        const int k = out.Data.BaseLine.nLine;
        if (k < 0 || k > 15 || !(m_Prop.lines[k].nFlags & wanted)) continue;
        const int64_t index = high ? out.nMaxIndex : out.nMinIndex;
        // A flagged line without a recorded extreme ends this pass, and the scan below decides
        // instead of the next flagged line.
        if (index == -1) break;
        if (out.Data.BaseLine.pValues && index >= 0 && index <= out.Data.BaseLine.nEnd)
            *value = out.Data.BaseLine.pValues[index];
        return index;
    }
    int64_t found = -1;
    for (int r = 0; r < d.nOutputs; ++r) {
        const formula::tagMarkOutput& out = d.pOutputs[r];
        const formula::BaseLineDefine& line = out.Data.BaseLine;
        if (out.nType != 0 || !line.pValues) continue;
        const int64_t to = std::min<int64_t>(line.nEnd, endIndex);
        for (int64_t i = std::max<int64_t>(beginIndex, 0); i <= to; ++i) {
            const double v = line.pValues[i];
            if (!Counted(v)) continue;
            // The strict comparison keeps the first of equal extremes: for 12, 15, 15 the high is
            // the middle item, and on a tie between outputs the earlier output wins.
            if (found < 0 || (high ? v > *value : v < *value)) {
                found = i;
                *value = v;
            }
        }
    }
    return found;
}

// The base comes from the mid value on a chart of type 1, from the visible extreme for kinds 4 and
// 5, and otherwise from the first type-0 output that has values. As a side effect baseValueIndex
// names the item used, or -1 if the value belongs to no item.
double XChartLineObject::getBaseValueAtBaseDateTime(int64_t t) {
    if (chartType == 1 && orgData.bMidValue) {
        baseValueIndex = -1;
        return orgData.dMidValue;
    }
    if (baseDateType == 4 || baseDateType == 5) {
        double value = kInvalidValue;
        baseValueIndex = calcMaxMinIndexInGraph(baseDateType == 4, &value);
        return value;
    }
    baseValueIndex = -1;
    const formula::originalData& d = orgData;
    const formula::scaleXData* s = m_pScaleXData;
    // Tests the member baseDateTime while the search uses t, so the member must be stored first,
    // as setOverlieType does.
    if (baseDateTime == -1 || d.nOutputs <= 0 || !d.pOutputs || !s || !s->piData) return kInvalidValue;
    const formula::BaseLineDefine* line = nullptr;
    for (int r = 0; r < d.nOutputs && !line; ++r)
        if (d.pOutputs[r].nType == 0 && d.pOutputs[r].Data.BaseLine.pValues)
            line = &d.pOutputs[r].Data.BaseLine;
    const int64_t n = std::min<int64_t>(s->nTotalItems, s->nSize);
    if (!line || line->nEnd < line->nBegin || line->nBegin >= n) return kInvalidValue;
    const int64_t target = t & kStampMaskLineObjectOverlay;
    double kept = kInvalidValue;
    int64_t keptIndex = -1;
    // Relies on rising stamps. With stamps 10, 20, 30 and a target of 25, the value at 20 is kept
    // and the loop stops at 30. If 10 and 20 hold no real value, the one at 30 is taken.
    for (int64_t i = std::max<int32_t>(line->nBegin, 0); i <= line->nEnd && i < n; ++i) {
        // Masked, -1 would become the largest possible time and pass for an item after the base
        // date, ending the search too early.
        if (s->piData[i] == -1) continue;
        const double v = line->pValues[i];
        if ((s->piData[i] & kStampMaskLineObjectOverlay) <= target) {
            if (Counted(v)) {
                kept = v;
                keptIndex = i;
            }
            continue;
        }
        // The first item after the base date: the value kept before it, or the first valid from here.
        if (keptIndex < 0 && Counted(v)) {
            kept = v;
            keptIndex = i;
        }
        if (keptIndex >= 0) break;
    }
    baseValueIndex = keptIndex;
    return kept;
}

double XChartLineObject::setOverlieType(int64_t type, int64_t dateTime) {
    overlieType = type;
    baseDateTime = dateTime;
    baseValue = getBaseValueAtBaseDateTime(dateTime);
    return baseValue;
}

// Takes a base value the caller already has, so no search runs and baseValueIndex keeps its
// earlier content.
void XChartLineObject::setOverlieType(int64_t type, int64_t dateTime, double value) {
    overlieType = type;
    baseDateTime = dateTime;
    baseValue = value;
}

// With a base of 50 and a group range of 45 to 60 the result is -10 and 20 percent.
void XChartLineObject::getOverlieMaxPercent(double* max, double* min) const {
    // A base of 0 or none has no percentages: the range stays 0.
    const bool usable = baseValue != 0 && Counted(baseValue);
    *max = usable ? (scaleY.dGrpMax - baseValue) * 100 / baseValue : 0;
    *min = usable ? (scaleY.dGrpMin - baseValue) * 100 / baseValue : 0;
}

// The inverse of getOverlieMaxPercent: 20 percent on a base of 50 gives (20 + 100) * 50 / 100 =
// 60. This lets objects with different bases share one percentage range.
void XChartLineObject::setOverlieMaxPercent(double max, double min) {
    maxPercent = max;
    minPercent = min;
    if (baseValue != 0 && Counted(baseValue)) {
        scaleY.dGrpMax = (max + 100) * baseValue / 100;
        scaleY.dGrpMin = (min + 100) * baseValue / 100;
    }
    // The grid steps derive from the group range, so they are recomputed after it changes.
    calcScaleMaxMin();
}

}  // namespace chart
