/*
 * Turns coordinates back into values, works out value grids, and makes texts and colours from
 * numbers and colour words. For a grid, ScaleElement gives the factor that turns a range into
 * whole units, SearchScaleStep starts from FirstScaleStep and tries steps of 1, 2 and 5 times a
 * power of ten, and ScaleTopValue places the top line. Steps and top values are in units, so they
 * must be divided by that factor to become values. The functions keep no state of their own, but
 * UnmapValue and WidenEqualRange write to their arguments.
 */
#include "chart/ChartScale.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "chart/XChartViewColor.h"

namespace chart {

// Reverses the logarithmic and linear formulas of MapValue, without the snapping to half points.
// Linear example: minimum 10, maximum 20, origin 0 and length 100 turn p = 25 into 12.5.
double UnmapValue(XChartLineObjectScale& s, const ScaleMapping& m, double p) {
    if (s.coordinateType == 1 && s.dLogScaleDiv != 0)
        return std::exp(std::log(s.dGrpMin) + (p - m.origin) / s.dLogScaleDiv);
    s.coordinateType = 0;
    if (m.length == 0) return s.dGrpMin;
    return s.dGrpMin + (s.dGrpMax - s.dGrpMin) * (p - m.origin) / m.length;
}

void WidenEqualRange(double& max, double& min) {
    if (max != min) return;
    const double v = max;
    if (v == 0) {
        max = 1;
        min = -1;
    } else {
        max = v + std::fabs(v) * 0.1;
        min = v - std::fabs(v) * 0.1;
    }
}

// Each turn divides e by ten and multiplies the threshold by ten, so range times e stays below
// about 21,000 until e reaches 1. A range of 50 passes 0.021, 0.21, 2.1 and 21, stops at 210 and
// gives 100, which makes 5,000 units.
double ScaleElement(double range) {
    double e = 1000000, threshold = 0.021;
    for (int i = 0; i < 6 && !(threshold > range); ++i) {
        e /= 10;
        threshold *= 10;
    }
    return e;
}

int64_t FirstScaleStep(int64_t b) {
    if (b < 11) return 1;
    if (b < 110) return 10;
    if (b < 2000) return 100;
    if (b < 20000) return 1000;
    if (b < 200000) return 10000;
    if (b < 2000000) return 100000;
    return 1000000;
}

ScaleStep SearchScaleStep(int64_t b, double grpMax, double element, double minSpacing,
                          const std::function<double(double)>& coord) {
    int64_t d = FirstScaleStep(b);
    const double B = minSpacing;
    auto choose = [](int64_t step, int64_t rounding) {
        // A step of 0 (a fallback below one unit) would draw no grid at all.
        return ScaleStep{step < 1 ? 1 : step, rounding};
    };
    for (int pass = 0; pass < 20; ++pass) {
        // Spacing is measured from a multiple of d near half the maximum, because on a logarithmic
        // scale the distance of one step depends on where it is taken.
        int64_t t = static_cast<int64_t>(grpMax * element * 0.5);
        t -= t % d;
        const double base = coord(static_cast<double>(t) / element);
        auto spacing = [&](int64_t s) {
            return std::fabs(base - std::trunc(coord(static_cast<double>(t + s) / element)));
        };
        const bool last = pass == 19;
        if (spacing(d) > B) {
            // With minSpacing 20 and about 60 points for d = 100, half the step still has 30
            // points but a fifth only 12, so the result is step 50 with rounding 5.
            if (spacing(d / 2) <= B) return choose(d, 0);
            if (spacing(d / 5) <= B) return choose(d / 2, 5);
            // The margin of 3 points, here and in the move upwards, keeps d from swinging between
            // two powers of ten. The last pass allows neither move, so it has to return a step.
            if (!last && spacing(d / 10) > B + 3 && d > 1) {
                d /= 10;
                continue;
            }
            return choose(d / 5, 2);
        }
        if (spacing(2 * d) >= B) return choose(d, 0);
        if (spacing(5 * d) >= B) return choose(2 * d, 5);
        if (!last && spacing(10 * d) < B - 3 && d > 1) {
            d *= 10;
            continue;
        }
        return choose(5 * d, 2);
    }
    return choose(d, 2);
}

// Before rounding, the result lies above the maximum even if that is itself a multiple of the
// step. For grpMax 12.34, element 100 and step 50, (1234 + 50) / 50 is cut to 25, giving 1250
// units or the value 12.5.
double ScaleTopValue(double grpMax, double element, const ScaleStep& s) {
    const double raw = std::trunc((grpMax * element + s.step) / s.step) * s.step;
    // Casting to int64_t is undefined beyond about 9.22e18, so such results, and NaN, are returned
    // unrounded.
    if (s.rounding <= 0 || !(std::fabs(raw) < 9e18)) return raw;
    const int64_t top = static_cast<int64_t>(raw);
    return static_cast<double>(top - top % s.rounding);
}

// Raises r tenfold until the quotient divided by r is at most 1,000,000: dataMax 5e8 with element
// 100 is 5,000,000 and gives 10. NaN gives 1.
int64_t CoordinateX10(double dataMax, double element) {
    if (element == 0) return 1;
    const double q = dataMax / element;
    if (!(q > 1000000)) return 1;
    int64_t r = 1;
    for (int i = 0; i < 10 && std::fabs(q / 1000000 / static_cast<double>(r)) > 1; ++i) r *= 10;
    return r;
}

int StepDecimals(double step) {
    step = std::fabs(step);
    if (!(step > 0 && step < 1e20)) return 0;
    for (int d = 0; d < 8; ++d) {
        const double scaled = step * std::pow(10.0, d);
        // The tolerance is relative because a fixed one would take a step of 0.0000001 for a whole
        // number at d = 0. A step of 0.25 fails as 0.25 and 2.5, passes as 25 and gives 2.
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) return d;
    }
    return 8;
}

std::string FormatScaleValue(double value, double divisor, int dec, bool keepZeros) {
    const double v = divisor != 0 ? value / divisor : value;
    // The bound also turns NaN away and keeps the longest text, about 30 characters, well inside
    // the buffer.
    if (!(v > -1e20 && v < 1e20)) return {};
    const char* format;
    switch (dec) {
        case 0:
            format = "%1.0f";
            break;
        case 1:
            format = "%3.1f";
            break;
        case 3:
            format = "%5.3f";
            break;
        case 4:
            format = "%6.4f";
            break;
        case 5:
            format = "%7.5f";
            break;
        case 6:
            format = "%8.6f";
            break;
        case 7:
            format = "%9.7f";
            break;
        case 8:
            format = "%10.8f";
            break;
        default:
            format = "%3.2f";
            break;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    std::string text(buffer);
    if (!keepZeros && dec > 0 && text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

std::string FormatPercent(double p) {
    char buffer[64];
    const double a = std::fabs(p);
    std::snprintf(buffer, sizeof buffer, a > 999.99 ? "%4.0f%%" : a > 99.99 ? "%4.1f%%" : "%4.2f%%", p);
    return buffer;
}

namespace {

// The index comes from bits 40 to 47 of a colour word, so renumbering a case changes the colour
// that existing words select.
std::optional<int64_t> ThemeSlot(int index, const XChartViewColor& c) {
    switch (index) {
        case 0:
            return c.graphBackground & ~int64_t{0xFF000000};
        case 1:
            return c.scaleBackground;
        case 2:
            return c.scaleValueColor;
        case 3:
            return c.scaleValueUpColor;
        case 4:
            return c.scaleValueDownColor;
        case 5:
            return c.scaleTimeColor1;
        case 6:
            return c.scaleTimeColor2;
        case 7:
            return c.graphBackground;
        case 8:
            return c.graphBorderColor;
        case 9:
            return c.borderColor;
        case 10:
            return c.scaleLineColor;
        case 11:
            return c.scaleLineColor1;
        case 12:
            return c.scaleCrossXColor;
        case 13:
            return c.scaleCrossYColor;
        case 14:
            return c.scaleColor;
        case 15:
            return c.cursorLineColor;
        case 16:
            return c.cursorForeground;
        case 17:
            return c.cursorBackground;
        case 18:
            return c.baseIndicatorColor;
        case 19:
            return c.baseIndicatorFillColor;
        case 20:
            return c.viewForeground;
        case 21:
            return c.viewBackground;
        case 22:
            return c.viewBorderColor;
        case 23:
            return c.titleBackground;
        case 24:
            return c.titleForeground;
        case 25:
            return c.colorName;
        case 26:
            return c.colorText;
        case 27:
            return c.colorShine;
        case 28:
            return c.colorShade;
        case 29:
            return c.colorUp;
        case 30:
            return c.colorDown;
        case 31:
            return c.colorHold;
        default:
            break;
    }
    if (index >= 41 && index <= 52) return c.lineColor[index - 41];
    return std::nullopt;
}

}  // namespace

uint32_t ResolveChartColor(int64_t value, const XChartViewColor& colors) {
    const uint64_t v = static_cast<uint64_t>(value);
    const uint32_t low = static_cast<uint32_t>(v & 0xFFFFFFFFu);
    if ((v >> 63) == 0) return low;
    const auto slot = ThemeSlot(static_cast<int>((v >> 40) & 0xFF), colors);
    uint32_t t = slot ? static_cast<uint32_t>(*slot & 0xFFFFFFFF) : low;
    // Bit 61 swaps the alpha for bits 48 to 55: a slot colour 0xFF0000FF with 0x80 there becomes
    // 0x800000FF.
    if (v & (uint64_t{1} << 61)) t = (t & 0x00FFFFFFu) | (static_cast<uint32_t>((v >> 48) & 0xFF) << 24);
    // Bit 62 lets a non-zero low word win over both the slot and the alpha above; a low word of 0
    // keeps the slot colour.
    if ((v & (uint64_t{1} << 62)) && low != 0) return low;
    return t;
}

platform::Color DeviceColor(uint64_t abgr, bool opaque) {
    const platform::Color c = platform::Color::fromInt(static_cast<uint32_t>(abgr & 0xFFFFFFFFu));
    return opaque ? c.withAlpha(1.0) : c;
}

double InterpolateChartValue(int64_t i1, int64_t i2, int64_t i, int mode, bool logarithmic, double y1,
                             double y2) {
    // The mode matters when both anchors share one index: 0 picks y1 and 1 picks y2. It also
    // returns a non-positive anchor as it is, where the logarithmic branch would give 0.
    if (i == i1 && mode == 0) return y1;
    if (i == i2 && mode == 1) return y2;
    if (i2 == i1) return y1;
    if (y1 == y2) return y2;
    // Not limited to 0..1, so an index outside the anchors extrapolates. Halfway from 10 to 1000
    // the logarithmic branch gives 100, the linear one 505.
    const double t = static_cast<double>(i - i1) / static_cast<double>(i2 - i1);
    if (logarithmic) {
        if (y1 <= 0 || y2 <= 0) return 0;
        return std::exp(std::log(y1) + t * (std::log(y2) - std::log(y1)));
    }
    return y1 + (y2 - y1) * t;
}

}  // namespace chart
