// The arithmetic of a chart's value scales, colours and item slots, free of any view: range widening,
// the grid-step search, value-to-point mappings, value texts and the 64-bit colour words of formula
// outputs. The line objects, axes and panes draw through these.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace chart {

struct XChartViewColor;

// The formula engine's invalid value and the sentinels of the value rectangle's bottom and top edge.
constexpr double kInvalidValue = 9999999999999.7;
constexpr double kBottomEdgeValue = -9999999999999.98;
constexpr double kTopEdgeValue = 9999999999999.98;

// One value scale of a line object (one for y, one for a value x axis).
struct XChartLineObjectScale {
    int64_t scaleType = 0;       // 0 automatic steps; 1..3 rows of 32 points
    int64_t coordinateType = 0;  // 1 logarithmic
    double dDataDiv = 1;
    double dGrpMax = 0, dGrpMin = 0;
    double dGrpMid = 0;
    double dDataMax = 0, dDataMin = 0;
    double dLogScaleDiv = 0;
    double dCoordDelta = 0;
    double dCoordTopVal = 0;
    double dElement = 1;
    double dEnlarge = 1, dEg = 1;
    int64_t iX10 = 1;
};

// What a mapping needs besides the scale: the rectangle's origin and length along the value axis, and
// the overlay (percent of a base value) state of the line object.
struct ScaleMapping {
    double origin = 0;
    double length = 0;
    int64_t overlieType = 0;
    double baseValue = 0;
    double maxPercent = 0, minPercent = 0;
};

// Positions fall on half points: trunc(v * 10 + 0.5) / 5 (truncated) * 0.5.
inline double SnapHalfPoint(double v) {
    const double scaled = v * 10 + 0.5;
    // Out-of-range values would be undefined as 32-bit integers: keep them as they are.
    if (!(scaled > -2147483648.0 && scaled < 2147483647.0)) return v;
    const int32_t whole = static_cast<int32_t>(scaled);
    return (whole / 5) * 0.5;
}
// Value to coordinate (logarithmic, overlay percent or linear), snapped; the edge sentinels map to the
// rectangle's ends unsnapped. Inline: a dense frame maps some thirty thousand values.
inline double MapValue(const XChartLineObjectScale& s, const ScaleMapping& m, double v) {
    const double o = m.origin, L = m.length;
    if (v == kBottomEdgeValue) return o;
    if (v == kTopEdgeValue) return o + L;
    double y;
    if (s.coordinateType == 1 && s.dLogScaleDiv != 0) {
        y = v > 0 ? o + s.dLogScaleDiv * (std::log(v) - std::log(s.dGrpMin)) : -10;
    } else if (m.overlieType == 1) {
        const double span = m.maxPercent - m.minPercent;
        y = span != 0 && m.baseValue != 0
                ? o + L * (((v - m.baseValue) * 100 / m.baseValue) - m.minPercent) / span
                : o + L / 2;
    } else {
        const double span = s.dGrpMax - s.dGrpMin;
        // An empty range has no slope: everything sits in the middle instead of at infinity.
        y = span != 0 ? o + L + (v - s.dGrpMax) * L / span : o + L / 2;
    }
    return SnapHalfPoint(y);
}
// Coordinate to value; a logarithmic scale without a usable log factor turns linear for good.
double UnmapValue(XChartLineObjectScale& s, const ScaleMapping& m, double p);

// An equal range made presentable: 0 gives 1..-1, v gives v x 1.1 .. v x 0.9 for a positive v and
// v + |v| x 0.1 .. v - |v| x 0.1 for a negative one, so that the maximum stays above the minimum.
void WidenEqualRange(double& max, double& min);

// The grid factor E (1,000,000 down to 1) of a range.
double ScaleElement(double range);
// The first step of the search for a range of b units.
int64_t FirstScaleStep(int64_t b);
struct ScaleStep {
    int64_t step = 1;
    int64_t rounding = 0;
};
// The step search: `coord` maps a value (units / E) to a coordinate; `minSpacing` is the least
// distance between grid lines in points.
ScaleStep SearchScaleStep(int64_t b, double grpMax, double element, double minSpacing,
                          const std::function<double(double)>& coord);
// The first grid value for a step and rounding.
double ScaleTopValue(double grpMax, double element, const ScaleStep& s);
// The divisor of value texts: 1 or a power of ten, at most 10^10.
int64_t CoordinateX10(double dataMax, double element);

// Value text of value / divisor with `dec` decimals; trailing zeros and point dropped unless `keepZeros`
// or dec <= 0. Empty outside +-1e20.
std::string FormatScaleValue(double value, double divisor, int dec, bool keepZeros);
// The decimals that show a grid step exactly (0 for whole steps, at most 8), so that neighbouring
// grid labels never read alike.
int StepDecimals(double step);
// "20.00%", "150.0%", "1500%".
std::string FormatPercent(double p);

// Colour words of formula outputs: a plain 0xAABBGGRR colour or a theme slot (bit 63) with alpha and
// override bits. The result is 0xAABBGGRR.
uint32_t ResolveChartColor(int64_t value, const XChartViewColor& colors);
// A record slot colour (0xAABBGGRR in the low 32 bits) as a device colour; `opaque` forces alpha 1.
platform::Color DeviceColor(uint64_t abgr, bool opaque = false);
// The chart's pointer tests: a point on any edge of the rectangle is inside it.
inline bool Holds(const platform::Rect& r, platform::Point p) {
    return p.x >= r.origin.x && p.x <= r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y <= r.origin.y + r.size.height;
}
inline int64_t ChartLineType(int64_t v) {
    return (v >> 32) & 0x3F;
}
inline int64_t ChartLineExpend(int64_t v) {
    return (v >> 38) & 0x3;
}
inline int64_t ChartLineWidth(int64_t v) {
    return (v >> 52) & 0xF;
}

// Interpolation between two anchors, linear or logarithmic.
double InterpolateChartValue(int64_t i1, int64_t i2, int64_t i, int mode, bool logarithmic, double y1,
                             double y2);

}  // namespace chart
