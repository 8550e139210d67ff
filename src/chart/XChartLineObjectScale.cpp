// A line object's value range, grid steps, mappings between values and points, and value texts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chart/ChartDrawText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHFormulaInterface.h"

namespace chart {

using platform::Rect;

// The rectangles are set before calcMaxMin because it copies rectChart into the formula's region
// and sizes the grid rows from rectGrp. Either output pointer may be null. The result tells
// whether the formula side delivered a range.
bool XChartLineObject::calcMax(double* max, double* min, const Rect& rect, const Rect& extRect) {
    rectChart = rect;
    rectRange = extRect;
    rectGrp = Rect{rect.origin.x, rect.origin.y + 1, rect.size.width, rect.size.height - 2};
    auto chart = chartView();
    if (chart && chart->scaleXView) chartType = chart->scaleXView->chartType;
    if (chartType == 0) {
        // Both edges are read as they stand before calcMaxMin runs: nEdgeX comes off the top,
        // nEdgeY off the bottom.
        rectGrp.origin.y += orgData.ScaleYMaxMin.nEdgeX;
        rectGrp.size.height -= orgData.ScaleYMaxMin.nEdgeX + orgData.ScaleYMaxMin.nEdgeY;
    }
    calcMaxMin();
    if (max) *max = scaleY.dGrpMax;
    if (min) *min = scaleY.dGrpMin;
    return isValidedMaxMin;
}

void XChartLineObject::setChartBeginAndEndIndex() {
    auto chart = chartView();
    if (!chart || !chart->scaleXView) return;
    const XChartScaleXView& axis = *chart->scaleXView;
    dItemWidth = axis.dItemWidth;
    axisOffsetX = axis.offsetX;
    beginIndex = axis.beginIndex;
    // endIndex is inclusive: 50 items from index 100 end at 149.
    endIndex = axis.beginIndex + axis.chartItems - 1;
}

// Brings the value range up to date in three stages: the formula side computes the data range, a
// group range for display is derived from it, and calcScaleMaxMin turns that into grid steps. The
// first two are skipped while the visible items are unchanged and nobody has set
// isNeedsCalcMaxMin.
void XChartLineObject::calcMaxMin() {
    auto chart = chartView();
    const XChartScaleXView* axis = chart ? chart->scaleXView.get() : nullptr;
    if (axis && axis->beginIndex == beginIndex && axis->beginIndex + axis->chartItems == endIndex + 1 &&
        !isNeedsCalcMaxMin) {
        // Item width and offset can change while the visible items stay the same, so they are
        // refreshed even on this short path.
        dItemWidth = axis->dItemWidth;
        axisOffsetX = axis->offsetX;
        // The rectangle may have been resized since the last call, which changes the number of
        // grid rows but not the values.
        if (isNeedsReAdjustGrpMaxMin) calcScaleMaxMin();
        return;
    }
    isNeedsReAdjustGrpMaxMin = true;
    if (axis) {
        chartType = axis->chartType;
        setChartBeginAndEndIndex();
    }
    orgData.chartRgn.nBegin = static_cast<int32_t>(beginIndex);
    orgData.chartRgn.nEnd = static_cast<int32_t>(endIndex);
    orgData.chartRgn.dX = rectChart.origin.x;
    orgData.chartRgn.dY = rectChart.origin.y;
    orgData.chartRgn.dWidth = rectChart.size.width;
    orgData.chartRgn.dHeight = rectChart.size.height;
    // Cleared first, so that bit 0 below can only come from this run. If the calculation is
    // skipped, the range counts as not valid.
    orgData.nCalcMaxMinFlag = 0;
    if (hasCompiledObject() && orgData.pScaleX) formula::HHFormulaInterface().calcChartMaxMin(&orgData);
    isValidedMaxMin = (orgData.nCalcMaxMinFlag & 1) != 0;
    // Missing and non-finite limits become 0, which is how the type-1 branch below recognizes a
    // chart without data.
    auto valid = [](double v) { return v == kInvalidValue || !std::isfinite(v) ? 0.0 : v; };
    scaleY.dDataMax = valid(orgData.ScaleYMaxMin.dMax);
    scaleY.dDataMin = valid(orgData.ScaleYMaxMin.dMin);
    scaleX.dDataMax = valid(orgData.ScaleXMaxMin.dMax);
    scaleX.dDataMin = valid(orgData.ScaleXMaxMin.dMin);
    isNeedsCalcMaxMin = false;

    if (orgData.bMidValue) {
        double m = orgData.dMidValue;
        // No data yet: the chart still gets a range of 5 percent around the mid value. Without a
        // mid value, 8 is used, giving 7.6 to 8.4; it is written back to orgData because
        // calcValueOfScaleYForMinute reads it from there.
        if (chartType == 1 && scaleY.dDataMax == 0 && scaleY.dDataMin == 0) {
            if (m == 0 || m == kInvalidValue) orgData.dMidValue = m = 8;
            scaleY.dGrpMax = scaleY.dDataMax = m * 1.05;
            scaleY.dGrpMin = scaleY.dDataMin = m * 0.95;
            chartDec = 2;
        } else {
            // The larger distance is used on both sides so the mid value stays in the center: mid
            // 10 with data from 9.8 to 10.6 gives d = 0.6 and a range of 9.4 to 10.6.
            double d = std::max(std::fabs(scaleY.dDataMax - m), std::fabs(scaleY.dDataMin - m));
            // Data lying flat on the mid value would give d = 0 and an empty range.
            if (scaleY.dDataMax == m && scaleY.dDataMin == m) d = std::fabs(m * 0.05);
            scaleY.dGrpMax = m + d;
            scaleY.dGrpMin = m - d;
        }
    } else {
        for (XChartLineObjectScale* s : {&scaleY, &scaleX}) {
            WidenEqualRange(s->dDataMax, s->dDataMin);
            s->dGrpMax = s->dDataMax;
            s->dGrpMin = s->dDataMin;
        }
        const formula::chartGraphicMaxMin& ym = orgData.ScaleYMaxMin;
        if ((ym.nFlags & 8) && pxChartViewColor) {
            // u is one step of the last decimal, for example 0.01 for nDec 2. k is the range
            // counted in such steps and rows is how many grid rows fit.
            const double u = std::pow(10.0, -ym.nDec);
            const double rows = (rectGrp.size.height - ym.nEdgeX - ym.nEdgeY) /
                                ((ChartFontSize(pxChartViewColor->pointScaleXFontSize) + 2) * 4);
            const double k = (scaleY.dGrpMax - scaleY.dGrpMin) / u;
            // With more rows than steps, neighboring rows would show the same rounded value, so
            // both ends move out by the difference: 10 rows over 4 steps adds 6 steps at each end,
            // 16 in all.
            if (rows > k) {
                scaleY.dGrpMax += (rows - k) * u;
                scaleY.dGrpMin -= (rows - k) * u;
                // Makes the short path above leave the steps alone until the next full
                // calculation.
                isNeedsReAdjustGrpMaxMin = false;
            }
        }
    }
    calcScaleMaxMin();
}

// Sets data and group range together but not the grid steps; those follow only when
// calcScaleMaxMin runs.
void XChartLineObject::setScaleYMax(double max, double min) {
    scaleY.dGrpMax = scaleY.dDataMax = max;
    scaleY.dGrpMin = scaleY.dDataMin = min;
}

// Lays the grid out symmetrically around the mid value and widens the range if a row would cover
// less than one unit of the last decimal. Example: mid 10, maximum 10.02, two decimals, height
// 320. Then rows = 5, step = 0 and unit = 1, so the range becomes 9.95 to 10.05.
void XChartLineObject::calcValueOfScaleYForMinute(XChartLineObjectScale& s) {
    const double P = std::trunc(std::pow(10.0, chartDec));
    const double g = 5 / P / 10;
    const double m = orgData.dMidValue;
    s.dDataDiv = 1;
    const double half = rectGrp.size.height * 0.5;
    // Rows in one half, 32 high each; at least one, because both divisions by rows below need it.
    const double rows = std::max(1.0, std::trunc(half * 0.03125));
    const double step = std::trunc(((s.dGrpMax - m) * 0.5 / rows + g) * P);
    const double unit = std::trunc(2 * g * P);
    // Held in units of the last decimal, not as a price: 10.00 with two decimals is stored as
    // 1000. g is half a unit and makes the truncation round.
    s.dGrpMid = std::trunc((g + m) * P);
    if (unit > step) {
        s.dGrpMax = (unit * rows + s.dGrpMid) / P;
        s.dGrpMin = (s.dGrpMid - unit * rows) / P;
    }
    // A distance along the rectangle here, 160 / 5 = 32 in the example, whereas the fixed types in
    // calcScaleMaxMin store a difference in values.
    s.dCoordDelta = half / rows;
    s.dCoordTopVal = s.dGrpMax;
    s.dElement = s.dEnlarge = s.dEg = 1;
    s.iX10 = CoordinateX10(s.dDataMax, s.dElement);
}

// Counts the range in units of the element E and lets SearchScaleStep choose a step, giving it the
// text height and the value-to-position mapping so that it can judge the spacing.
void XChartLineObject::calcAutoScale(XChartLineObjectScale& s, bool yAxis) {
    const double E = ScaleElement(s.dGrpMax - s.dGrpMin);
    const double units = std::fabs(s.dGrpMax * E - s.dGrpMin * E);
    // Converting a double too large for int64_t is undefined, so the count is capped first. NaN
    // fails the comparison and ends up at the cap too.
    const int64_t b = units < 9e18 ? static_cast<int64_t>(units) : int64_t{9000000000000000000};
    const double fontSize = ChartFontSize(pxChartViewColor ? pxChartViewColor->pointScaleXFontSize : 0);
    const ScaleMapping map = yAxis ? mappingY() : mappingX();
    auto coord = [&](double v) { return MapValue(s, map, v); };
    const ScaleStep step = SearchScaleStep(b, s.dGrpMax, E, (fontSize + 2) * 4, coord);
    s.dDataDiv = 1;
    // The step carries the direction of the range: negative when the minimum lies above the
    // maximum.
    s.dCoordDelta = s.dGrpMin > s.dGrpMax ? -double(step.step) : double(step.step);
    s.dCoordTopVal = ScaleTopValue(s.dGrpMax, E, step);
    s.dElement = E;
    s.dEnlarge = s.dEg = 1;
    s.iX10 = CoordinateX10(s.dDataMax, s.dElement);
}

// Derives the grid steps and logarithm factors from the group range and rectGrp, without touching
// the data range. The x scale takes part only when the axis record holds values (nScaleType 1).
void XChartLineObject::calcScaleMaxMin() {
    // Restores the chosen type on each run, since the branch below may have forced it to 1.
    scaleY.scaleType = scaleYType;
    const bool xValues = m_pScaleXData && m_pScaleXData->nScaleType == 1;
    for (int axis = 0; axis < (xValues ? 2 : 1); ++axis) {
        XChartLineObjectScale& s = axis == 0 ? scaleY : scaleX;
        const bool yAxis = axis == 0;
        if (yAxis && chartType == 1 && orgData.bMidValue) {
            s.scaleType = 1;
            calcValueOfScaleYForMinute(s);
        } else if (s.scaleType >= 1 && s.scaleType <= 3) {
            // The y scale runs along the width on a swapped chart, the x scale on an unswapped
            // one; in both cases the two flags are equal.
            const bool alongX = yAxis == swapped();
            const double length = alongX ? rectGrp.size.width : rectGrp.size.height;
            // A rectangle lower than one row still gets one row rather than a division by zero.
            const int64_t rows = std::max<int64_t>(1, static_cast<int64_t>(length) / 32);
            // A height of 198 gives 6 rows, so a range of 12 has a step of 2.
            s.dCoordDelta = (s.dGrpMax - s.dGrpMin) / static_cast<double>(rows);
            s.dCoordTopVal = s.dGrpMax;
            s.dElement = s.dEnlarge = s.dEg = 1;
            s.iX10 = CoordinateX10(s.dDataMax, s.dElement);
        } else {
            calcAutoScale(s, yAxis);
        }
    }
    // Length per unit of natural logarithm: 200 over a range of 10 to 100 gives about 86.9. The
    // factor is 0 where a logarithm is undefined or the range is flat, which avoids dividing by
    // zero.
    auto logDiv = [](const XChartLineObjectScale& s, double length) {
        return s.dGrpMax > 0 && s.dGrpMin > 0 && s.dGrpMax != s.dGrpMin
                   ? length / (std::log(s.dGrpMax) - std::log(s.dGrpMin))
                   : 0.0;
    };
    scaleY.dLogScaleDiv = logDiv(scaleY, swapped() ? rectGrp.size.width : rectGrp.size.height);
    scaleX.dLogScaleDiv = logDiv(scaleX, rectGrp.size.width);
}

// Built anew on each call, so a changed rectangle, base or percentage range takes effect at once
// in both directions of the mapping.
ScaleMapping XChartLineObject::mappingY() const {
    ScaleMapping m;
    m.origin = swapped() ? rectGrp.origin.x : rectGrp.origin.y;
    m.length = swapped() ? rectGrp.size.width : rectGrp.size.height;
    // An overlay without a usable base or range maps plain values (percentages would divide by 0).
    const bool percent =
        overlieType == 1 && baseValue != 0 && baseValue != kInvalidValue && maxPercent != minPercent;
    m.overlieType = percent ? 1 : 0;
    m.baseValue = baseValue;
    m.maxPercent = maxPercent;
    m.minPercent = minPercent;
    return m;
}

// Sets only origin and length; the overlay percentages concern the y scale alone.
ScaleMapping XChartLineObject::mappingX() const {
    ScaleMapping m;
    m.origin = rectGrp.origin.x;
    m.length = rectGrp.size.width;
    return m;
}

double XChartLineObject::getScaleYFromValue(double v) const {
    return MapValue(scaleY, mappingY(), v);
}
double XChartLineObject::getScaleXFromValue(double v) const {
    return MapValue(scaleX, mappingX(), v);
}
double XChartLineObject::getScaleYValueFromY(double y) {
    return UnmapValue(scaleY, mappingY(), y);
}
double XChartLineObject::getScaleXValueFromX(double x) {
    return UnmapValue(scaleX, mappingX(), x);
}

// An axis of values maps the stored value of the item. Otherwise the result is the center of the
// item's slot: with width 8, first index 100, and offset and origin 0, index 102 lies at 16 + 1 +
// 4 = 21.
double XChartLineObject::getScaleXFromIndex(int64_t index) const {
    const formula::scaleXData* record = m_pScaleXData;
    if (index >= 0 && record && record->nScaleType == 1) {
        if (index >= record->nSize) return 0;
        if (record->pdData) return getScaleXFromValue(record->pdData[index]);
        if (record->piData) return getScaleXFromValue(static_cast<double>(record->piData[index]));
        return 0;
    }
    const double origin = swapped() ? rectGrp.origin.y : rectGrp.origin.x;
    // On an axis without values, -1 stands for the leading edge of the plot and not for an item.
    if (index == -1) return origin;
    return static_cast<double>(index - beginIndex) * dItemWidth + axisOffsetX + origin + 1 + dItemWidth / 2;
}

// Inverts the slot formula of getScaleXFromIndex; adding 0.5 before the cut picks the nearest
// center, so with its example numbers x = 24 gives 102 and x = 25 gives 103. The result is not
// clamped, so it can lie outside the visible items or the data.
int64_t XChartLineObject::getIndexFromScaleX(double x) const {
    if (dItemWidth == 0) return beginIndex;
    const double origin = swapped() ? rectGrp.origin.y : rectGrp.origin.x;
    return static_cast<int64_t>((x - (dItemWidth / 2 + axisOffsetX + origin + 1)) / dItemWidth +
                                static_cast<double>(beginIndex) + 0.5);
}

// Maps the value along the height even on a swapped chart, which is why origin and length from
// mappingY are replaced.
platform::Point XChartLineObject::getCoordinateFromIndex(int64_t index, double value) const {
    const double y = MapValue(
        scaleY,
        [&] {
            ScaleMapping m = mappingY();
            m.origin = rectGrp.origin.y;
            m.length = rectGrp.size.height;
            return m;
        }(),
        value);
    return {getScaleXFromIndex(index), y};
}

// Measures one sample label chosen to stand for the widest one in view, instead of measuring each
// label.
platform::Size XChartLineObject::getScaleSizeWithAttributes(const platform::Font& font) const {
    const formula::scaleXData* s = m_pScaleXData;
    std::string sample;
    if (s) {
        const int64_t from = std::max<int64_t>(beginIndex, 0);
        const int64_t to = std::min<int64_t>(endIndex, int64_t{s->nSize} - 1);
        if (s->nScaleType == 3 && s->ppchText) {
            for (int64_t i = from; i <= to; ++i)
                if (s->ppchText[i] && std::strlen(s->ppchText[i]) > sample.size()) sample = s->ppchText[i];
        } else if (s->nScaleType == 1 && (s->pdData || s->piData)) {
            bool any = false;
            double largest = 0;
            for (int64_t i = from; i <= to; ++i) {
                const double v = s->pdData ? s->pdData[i] : static_cast<double>(s->piData[i]);
                // The flag lets the first value in even if it is negative; starting from 0 alone
                // would report 0 for -5 and -3.
                if (!any || v > largest) largest = v;
                any = true;
            }
            if (any) {
                char text[64];
                // Two decimals below 100, none from there on: 99.5 becomes "99.50" and 1234.6
                // becomes "1235".
                std::snprintf(text, sizeof text, largest < 100 ? "%4.2f" : "%4.0f", largest);
                sample = text;
            }
        } else if (s->nScaleType == 0) {
            sample = std::to_string(endIndex);
        }
    }
    // Date axes and empty ranges arrive here without a sample and get the width of a full date.
    if (sample.empty()) sample = "2018/08/08";
    platform::Size size = ChartTextSize(sample, font);
    // Text labels on an unswapped chart report their size turned by a quarter, with the text
    // length as the height.
    if (s && s->nScaleType == 3 && !swapped()) std::swap(size.width, size.height);
    return size;
}

std::string XChartLineObject::getScaleValueStr(double value, double divisor, int minDecimals) const {
    // Prices keep their decimals ("9.00", "8.50"): a trader reads the tick size off the axis; values
    // shown in a multiple (volumes "x100") stay whole.
    return FormatScaleValue(value, divisor, std::max(chartDec, minDecimals), divisor <= 1);
}

// On the right scale the mid value takes precedence over the overlay base: 10.5 against a mid
// value of 10 is 5 percent. With neither available, the plain value text is used.
std::string XChartLineObject::getScaleYStringFromValue(bool rightScale, double v) const {
    if (rightScale) {
        if (orgData.bMidValue && orgData.dMidValue > 0.001)
            return FormatPercent((v - orgData.dMidValue) * 100 / orgData.dMidValue);
        if (overlieType == 1 && baseValue != 0) return FormatPercent((v - baseValue) * 100 / baseValue);
    }
    return getScaleYStringFromValue(v);
}

std::optional<std::string> XChartLineObject::getDateTimeStringAtIndex(int64_t index) const {
    const formula::scaleXData* s = m_pScaleXData;
    if (!s || !s->piData || index < 0 || index >= s->nSize) return std::nullopt;
    const int64_t stamp = s->piData[index];
    if (chartType == 1) {
        // When the first and last split entries differ, the time alone would be ambiguous, so the
        // date goes in front.
        const bool days = s->piSplit && s->nTotalItems > 0 && s->piSplit[0] != s->piSplit[s->nTotalItems - 1];
        return FormatStamp(stamp, days ? "yy/MM/dd HH:mm" : "HH:mm");
    }
    if (BreakStamp(stamp).date() <= 0 || stamp == -1) return std::nullopt;
    // The data kind decides the precision: seconds for 6 and 7, the date alone for 1 and 2,
    // minutes for the rest.
    if (s->nSDBType == 6 || s->nSDBType == 7) return FormatStamp(stamp, "yy/MM/dd HH:mm:ss(EEEEE)");
    if (s->nSDBType == 1 || s->nSDBType == 2) return FormatStamp(stamp, "yyyy/MM/dd(EEEEE)");
    return FormatStamp(stamp, "yy/MM/dd HH:mm(EEEEE)");
}

// Without a color table the value itself is taken as the color, cut to 32 bits.
uint32_t XChartLineObject::getChartLineColor(int64_t value) const {
    return pxChartViewColor ? ResolveChartColor(value, *pxChartViewColor) : static_cast<uint32_t>(value);
}

}  // namespace chart
