// The business-chart plug-ins: a gradient band, stacked lines, areas and bars, grouped bars, pies,
// bubbles and candlesticks. Data objects are made by calc and freed only by release.
// Sections: argument helpers; GradientRgn; stacks (lines, areas, bars); Bar; Pie; Bubble; DrawKLine;
// drawing (each plug-in's draw); RegisterChartPlugins.
#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chart/ChartDrawText.h"
#include "chart/ChartPluginsImpl.h"
#include "chart/XChartViewColor.h"
#include "formula/HHExpressionsKey.h"
#include "formula/HHMarkOutput.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"

namespace chart {

using platform::BezierPath;
using platform::Point;
using platform::Rect;
using namespace plugin;

namespace {

// The entry points receive the helper table as an untyped pointer. The cast is unchecked and a
// null stays null, which is why the modifiers that parse lists and colours test t before they use
// it.
const formula::ExtensionHelperTable* TableChartPluginsCharts(const void* helpers) {
    return static_cast<const formula::ExtensionHelperTable*>(helpers);
}

// Bundles the raw calc arguments so that every calc reads them through one object. The count is
// kept within 0..32, so loops up to a.count read at most 32 arguments, and a negative count
// becomes 0, which fails the minimum-count check at the top of each calc.
Args MakeArgs(formula::HHExpressions_Data** series, double* values, char* texts, int32_t stride,
              signed char* kinds, int32_t count, const void* helpers) {
    return {series, values, texts, stride, kinds, std::clamp(count, 0, 32), TableChartPluginsCharts(helpers)};
}

// Option names compare without regard to case, so "colorset" matches "ColorSet". A null name
// matches nothing; key must not be null.
bool Is(const char* name, const char* key) {
    return name && strcasecmp(name, key) == 0;
}
// A text shorter than the prefix does not match, because the comparison stops at its terminator:
// "Val" fails against "Value", while "value2" passes.
bool StartsWith(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Window first..last kept within 0..items-1.
bool Window(int32_t& first, int32_t& last, int64_t items) {
    // Both bounds are changed in the caller, which then loops over them. With 10 items, -3..25
    // becomes 0..9 and returns true, while 12..25 becomes 12..9 and returns false. With no items,
    // last becomes -1, so the result is false and callers never index an empty vector.
    first = std::max(first, 0);
    last = static_cast<int32_t>(std::min<int64_t>(last, items - 1));
    return first <= last;
}

// The options stacks, bars and pies read alike: the colour set, legend names, the legend label, and the
// label's position and colour (its third item, value or percentage, is each chart's own). False for
// any other option.
template <typename D>
bool ReadSharedOption(D* d, const char* name, const char* value, const std::vector<std::string>& items,
                      const formula::ExtensionHelperTable* t) {
    // The items argument is value already split into its list. Colour sets and legend names take
    // the unsplit value instead, since their read parses it through the helper table.
    if (Is(name, "ColorSet")) {
        d->colours.read(t, value);
    } else if (Is(name, "LegendName")) {
        d->legendNames.read(t, value);
    } else if (Is(name, "LabelLegend")) {
        // The position is what turns the legend label on: an empty list changes nothing, and a
        // list with only a position keeps the colour set before.
        if (items.size() > 0) {
            d->labelLegendPosition = Number(items[0]);
            d->labelLegend = 1;
        }
        if (items.size() > 1) d->labelLegendColor = ListColour(t, items[1]);
    } else if (Is(name, "Label")) {
        // Missing items keep their earlier settings, so Label(0.5) moves the label without
        // touching its colour.
        if (items.size() > 0) d->labelPosition = Number(items[0]);
        if (items.size() > 1) d->labelColor = ListColour(t, items[1]);
        // The first two items are already stored when false is returned. Callers therefore have to
        // test for "Label" again after the call to tell this case from an unknown option.
        return false;  // the caller reads the third item
    } else {
        return false;
    }
    return true;
}

// A label's "Value<n>" item: values shown with n decimals (0 to 15).
template <typename D>
void ReadValueLabel(D* d, const std::vector<std::string>& items) {
    // The digits are read right after the five letters of "Value": "Value2" gives 2 decimals, a
    // bare "Value" gives 0 because atoi finds no digits, and "Value20" is cut to 15. Any other
    // third item leaves the value display as it was.
    if (items.size() > 2 && StartsWith(items[2], "Value")) {
        d->showValue = 1;
        d->valueDec = static_cast<int8_t>(std::clamp(std::atoi(items[2].c_str() + 5), 0, 15));
    }
}

// Rectangles built from a base towards a smaller coordinate have a negative width or height. The
// origin moves to the other edge and the size changes sign, so the covered area stays the same: x
// 10 with width -4 becomes x 6 with width 4.
Rect PositiveChartPluginsCharts(Rect r) {
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

// The first value sets both bounds, so whatever the caller's max and min held before is ignored;
// later values only push them apart. For 5, 3, 8 the bounds go 5/5, 5/3, 8/3. While found is still
// false the bounds have not been written, so callers must return 0 in that case.
void Widen(bool& found, double& max, double& min, double v) {
    if (!found) {
        max = min = v;
        found = true;
        return;
    }
    max = std::max(max, v);
    min = std::min(min, v);
}

// ============================== GradientRgn

struct GradientData {
    // The range first..last spans the items where price1 has a value and is set from price1 alone.
    // The defaults, 0 and -1, describe an empty range.
    int32_t items = 0, first = 0, last = -1;
    int64_t color1 = 0, color2 = 0;
    // Both arrays are indexed by item up to items - 1, also when the argument was a plain number,
    // so the drawing and scaling loops need no separate case for constants.
    std::vector<double> price1, price2;
    char firstValue[32] = {};
};

// Takes two prices and two colours. Each price may be a series or a number; a number is spread
// over all items. The arguments are copied into the new object, which the caller owns until it
// passes it to GradientRgnRelease.
void* GradientRgnCalc(int32_t, int32_t total, formula::HHExpressions_Data** series, double* values,
                      char* texts, int32_t stride, signed char* kinds, int32_t count, int32_t,
                      const void* helpers) {
    const Args a = MakeArgs(series, values, texts, stride, kinds, count, helpers);
    // Checked before the allocation, so a refused call leaves nothing to release. The other
    // functions accept the resulting null as data.
    if (a.count < 4 || total <= 0) return nullptr;
    auto* d = new GradientData;
    d->items = total;
    // Here an item has a value unless it holds the invalid value itself.
    if (const auto* s = a.s(0)) {
        d->price1 = CopyPadded(s, total, s->nSize);
        const int64_t limit = std::min<int64_t>(s->nSize, total);
        // Starts one past the scanned items and stays there if none has a value. For five items
        // holding gap, gap, 7, 8, gap the result is first 2 and last 3; for five gaps it is first
        // 5 and last 4, an empty range that drawRect rejects.
        d->first = static_cast<int32_t>(limit);
        for (int64_t i = 0; i < limit; ++i)
            if (d->price1[i] != kInvalidValue) {
                d->first = static_cast<int32_t>(i);
                break;
            }
        d->last = total - 1;
        for (int64_t i = total - 1; i >= 0; --i)
            if (d->price1[i] != kInvalidValue) {
                d->last = static_cast<int32_t>(i);
                break;
            }
    } else {
        // A constant price has a value at every item, so the range is the whole chart.
        d->price1.assign(total, a.number(0));
        d->first = 0;
        d->last = total - 1;
    }
    if (const auto* s = a.s(1))
        d->price2 = CopyPadded(s, total, s->nSize);
    else
        d->price2.assign(total, a.number(1));
    // Colours arrive as numbers like any other argument and are stored as integers; they are
    // turned into drawable colours only in drawRect.
    d->color1 = static_cast<int64_t>(a.number(2));
    d->color2 = static_cast<int64_t>(a.number(3));
    return d;
}

int32_t GradientRgnModifier(void* data, const char* name, const char* value, const void*) {
    auto* d = static_cast<GradientData*>(data);
    if (d && Is(name, "FirstValue") && value) {
        // strncpy writes no terminator when the text has 31 characters or more, so the last of the
        // 32 bytes is set by hand; longer text is cut.
        std::strncpy(d->firstValue, value, 31);
        d->firstValue[31] = 0;
    }
    return 0;
}

// Returns 1 when max and min were written and 0 when no item in the window has a usable price; in
// that case both are left untouched.
int32_t GradientRgnCalcMaxMin(void* data, int32_t first, int32_t last, double* max, double* min,
                              formula::MapBox*) {
    auto* d = static_cast<GradientData*>(data);
    if (!d) return 0;
    // Items before the first price1 value are not drawn, so their price2 values must not stretch
    // the scale either.
    first = std::max(first, d->first);
    if (!Window(first, last, d->items)) return 0;
    bool found = false;
    for (int32_t i = first; i <= last; ++i) {
        if (Valid(d->price1[i])) Widen(found, *max, *min, d->price1[i]);
        if (Valid(d->price2[i])) Widen(found, *max, *min, d->price2[i]);
    }
    return found ? 1 : 0;
}

// The object holds only its own memory, so the helper table is not needed here, unlike in the
// releases that free a colour set. Deleting null is harmless.
void GradientRgnRelease(void* data, const void*) {
    delete static_cast<GradientData*>(data);
}

// ============================== stacks

struct StackData {
    // One object serves the stacked lines, areas and bars: they share calc, modifier, scaling and
    // release, and differ only in how they draw.
    int32_t items = 0;
    int32_t b100 = 0;
    // Share of an item's width that a bar fills; lines and areas do not read it.
    double width = 0.9;
    int64_t border = -1;
    // After calc these are no longer the input values. Each entry is the running total up to and
    // including its series, or with b100 that total as a percentage. Subtract the nearest valid
    // series below to get a single share back.
    std::vector<std::vector<double>> series;
    ColourSet colours;
    double labelPosition = 0;
    int64_t labelColor = 0;
    int8_t showValue = 0, valueDec = 0;
    int8_t labelLegend = 0;
    double labelLegendPosition = 0;
    int64_t labelLegendColor = 0;
    TextList legendNames;
};

// The first argument picks the mode, the rest are the data. The stacking is done once here, so
// scaling and drawing work on finished totals and never add anything up themselves.
void* BarStackCalc(int32_t, int32_t total, formula::HHExpressions_Data** series, double* values, char* texts,
                   int32_t stride, signed char* kinds, int32_t count, int32_t, const void* helpers) {
    const Args a = MakeArgs(series, values, texts, stride, kinds, count, helpers);
    if (a.count < 1 || total <= 0) return nullptr;
    auto* d = new StackData;
    d->items = total;
    // Only an argument of kind 0 with a non-zero number turns the percentage mode on; any other
    // kind leaves plain totals.
    d->b100 = a.kinds[0] == 0 && a.number(0) != 0 ? 1 : 0;
    // Arguments for which s gives no series are skipped, so a series index counts series and not
    // arguments: in BarStack(0, A, 5, B), B is series 1 and takes the second colour.
    for (int i = 1; i < a.count; ++i)
        if (const auto* s = a.s(i)) d->series.push_back(CopyPadded(s, total));
    // Running totals: a value that counts adds the total of the series below it; a gap below counts as 0.
    const size_t n = d->series.size();
    for (int32_t i = 0; i < total && n > 0; ++i) {
        double running = 0;
        for (size_t j = 0; j < n; ++j) {
            double& v = d->series[j][i];
            // A gap stays a gap and leaves the running total alone. Values 10, gap, 5 become 10,
            // gap, 15.
            if (v == kInvalidValue) continue;
            v += running;
            running = v;
        }
        // Shares need the finished total of the item, so they are worked out in a second pass
        // after the loop above. For totals 10, gap, 15 the shares are 66.67, gap, 100.
        if (!d->b100) continue;
        // Shares of the topmost series: where it is 0 or missing the item has no shares.
        const double top = d->series[n - 1][i];
        for (size_t j = 0; j < n; ++j) {
            double& v = d->series[j][i];
            if (top == kInvalidValue || top == 0 || !std::isfinite(top))
                v = kInvalidValue;
            else if (v != kInvalidValue)
                v = v * 100 / top;
        }
    }
    return d;
}

// Called once per option, with name and value. Options that are not recognised are ignored, and
// the result is 0 either way.
int32_t BarStackModifier(void* data, const char* name, const char* value, const void* helpers) {
    auto* d = static_cast<StackData*>(data);
    const formula::ExtensionHelperTable* t = TableChartPluginsCharts(helpers);
    if (!d || !name || !value || !t) return 0;
    const auto items = ListItems(t, value);
    if (Is(name, "BorderColor")) {
        d->border = ListColour(t, value);
    } else if (Is(name, "Width")) {
        // Number takes the whole value here, since the width is a single figure and not a list.
        d->width = Number(value);
    } else if (!ReadSharedOption(d, name, value, items, t) && Is(name, "Label")) {
        ReadValueLabel(d, items);
    }
    return 0;
}

// The bounds start from 0 and not from the data, because bars stand on the zero line and areas are
// filled down to it; zero therefore has to be on the scale.
int32_t BarStackCalcMaxMin(void* data, int32_t first, int32_t last, double* max, double* min,
                           formula::MapBox*) {
    auto* d = static_cast<StackData*>(data);
    if (!d || d->series.empty()) return 0;
    // Shares run up to 100 by construction, so the scale is fixed and does not move while the
    // chart is scrolled. The window is not looked at in this mode.
    if (d->b100) {
        *max = 100;
        *min = 0;
        return 1;
    }
    *max = 0;
    *min = 0;
    // An empty window still counts as a result: the bounds stay 0 and 0.
    if (!Window(first, last, d->items)) return 1;
    // The last series carries the full total of its item, so the lower series need no look of
    // their own.
    const auto& top = d->series.back();
    for (int32_t i = first; i <= last; ++i)
        if (Valid(top[i])) {
            *max = std::max(*max, top[i]);
            *min = std::min(*min, top[i]);
        }
    return 1;
}

// The colour set and the legend names are given back through the helper table they were read with.
// That has to come before the delete, since both are members of the object.
void BarStackRelease(void* data, const void* helpers) {
    auto* d = static_cast<StackData*>(data);
    if (!d) return;
    d->colours.free(TableChartPluginsCharts(helpers));
    d->legendNames.free(TableChartPluginsCharts(helpers));
    delete d;
}

// ============================== Bar

struct BarSlot {
    // Tells which of the two vectors is in use; the other stays empty. Either may be shorter than
    // the item count, so readers compare the index with its size first.
    bool text = false;
    std::vector<double> numbers;
    // An entry without a value stands for a null or empty string, and drawRect skips it.
    std::vector<std::optional<std::string>> texts;
};

struct BarData {
    int32_t items = 0;
    // The first is the share of an item's width given to the whole group of bars. The second
    // adjusts the thickness of a single bar within its slot: -0.1 makes it 0.9 of the slot, which
    // leaves a small gap between neighbours.
    double width = 0.9, offset = -0.1;
    // One flag per item; an item whose flag is 0 is neither drawn nor counted in the scale.
    std::vector<int8_t> conditions;
    // The value each bar grows from, so bars need not stand on zero.
    std::vector<double> positions;
    // The value -1 means no outline is drawn.
    int64_t border = -1;
    std::vector<BarSlot> slots;
    ColourSet colours;
    int8_t showValue = 0, valueDec = 0;
    double labelPosition = 0;
    int64_t labelColor = 0;
    int8_t labelLegend = 0;
    double labelLegendPosition = 0;
    int64_t labelLegendColor = 0;
    TextList legendNames;
    formula::FontSpec font = {};
};

// Item count, conditions and positions shared by Bar and Pie.
template <class Data>
void ReadConditionAndPosition(const Args& a, const formula::HHExpressions_Data* data1, Data& d) {
    // The item count comes from the condition series if there is one, otherwise from the first
    // data series, otherwise it is 0. nEnd is the index of the last item, so 99 gives 100 items.
    // The sum is done in 64 bits so that the largest index cannot overflow, and a negative result
    // becomes 0.
    const formula::HHExpressions_Data* cond = a.s(0);
    const int64_t items = cond ? int64_t{cond->nEnd} + 1 : data1 ? int64_t{data1->nEnd} + 1 : 0;
    d.items = static_cast<int32_t>(std::max<int64_t>(items, 0));
    d.conditions.assign(d.items, 0);
    for (int32_t i = 0; i < d.items; ++i) {
        if (cond)
            d.conditions[i] = i < cond->nSize ? ConditionByte(cond->pdData[i]) : 0;
        else
            d.conditions[i] = ConditionByte(a.number(0));
    }
    if (const auto* pos = a.s(1))
        d.positions = CopyPadded(pos, d.items);
    else
        d.positions.assign(d.items, a.number(1));
}

// The item count is taken from the series themselves, not from the total the caller passes. The
// first data argument must be a series of numbers or of texts, because it supplies the count when
// the condition is a plain number.
void* BarCalc(int32_t, int32_t, formula::HHExpressions_Data** series, double* values, char* texts,
              int32_t stride, signed char* kinds, int32_t count, int32_t, const void* helpers) {
    const Args a = MakeArgs(series, values, texts, stride, kinds, count, helpers);
    const formula::HHExpressions_Data* data1 = a.s(2) ? a.s(2) : a.textSeries(2);
    if (a.count < 3 || !data1) return nullptr;
    auto* d = new BarData;
    ReadConditionAndPosition(a, data1, *d);
    int dec = 0;
    for (int i = 2; i < a.count; ++i) {
        if (const auto* s = a.s(i)) {
            BarSlot slot;
            // Copied at its own length, not padded to the item count, so every later read has to
            // check the size. The max guards against a negative size, which would make the end
            // pointer precede the start.
            slot.numbers.assign(s->pdData, s->pdData + std::max(s->nSize, 0));
            dec = std::max(dec, int{s->cDec});
            d->slots.push_back(std::move(slot));
        } else if (const auto* t = a.textSeries(i)) {
            BarSlot slot;
            slot.text = true;
            // Limited by both the last used index and the stored size, so neither a short array
            // nor a stale tail is read.
            const int n = std::min(t->nEnd + 1, t->nSize);
            for (int k = 0; k < n; ++k) {
                const char* text = t->ppchText[k];
                // Null and empty strings are stored alike as no text, which saves the drawing a
                // second check.
                slot.texts.push_back(text && *text ? std::optional<std::string>(text) : std::nullopt);
            }
            // Arguments that are neither numbers nor texts add no slot, so the slot index that
            // picks the colour and the place in the group counts series only.
            d->slots.push_back(std::move(slot));
        }
    }
    d->valueDec = static_cast<int8_t>(dec);
    return d;
}

// Border and BarWidth are handled here, the options common to several charts in ReadSharedOption,
// and the third Label item in ReadValueLabel.
int32_t BarModifier(void* data, const char* name, const char* value, const void* helpers) {
    auto* d = static_cast<BarData*>(data);
    const formula::ExtensionHelperTable* t = TableChartPluginsCharts(helpers);
    if (!d || !name || !value || !t) return 0;
    const auto items = ListItems(t, value);
    if (Is(name, "Border")) {
        d->border = ListColour(t, value);
    } else if (Is(name, "BarWidth")) {
        // The second item is optional: BarWidth(0.8) changes the group's width and keeps the gap
        // setting.
        if (items.size() > 0) d->width = Number(items[0]);
        if (items.size() > 1) d->offset = Number(items[1]);
    } else if (!ReadSharedOption(d, name, value, items, t) && Is(name, "Label")) {
        ReadValueLabel(d, items);
    }
    return 0;
}

int32_t BarCalcMaxMin(void* data, int32_t first, int32_t last, double* max, double* min, formula::MapBox*) {
    auto* d = static_cast<BarData*>(data);
    if (!d || !Window(first, last, d->items)) return 0;
    bool numbers = false;
    // The base line only matters for scaling when some slot draws bars from it. A chart made of
    // text slots alone finds no values and returns 0.
    for (const auto& s : d->slots) numbers |= !s.text;
    bool found = false;
    for (int32_t i = first; i <= last; ++i) {
        if (!d->conditions[i]) continue;
        if (numbers && Valid(d->positions[i])) Widen(found, *max, *min, d->positions[i]);
        for (const auto& s : d->slots)
            if (!s.text && i < static_cast<int32_t>(s.numbers.size()) && Valid(s.numbers[i]))
                Widen(found, *max, *min, s.numbers[i]);
    }
    if (!found) return 0;
    int32_t result = 1;
    if (d->showValue) {
        // The result is a set of bits: 1 for bounds found, and with values shown also 8 if either
        // bound is at or above zero and 4 if either is negative. A window from -3 to 5 gives 1 + 8
        // + 4 = 13, one from 2 to 5 gives 9, and either gives 1 without value labels.
        if (*max >= 0 || *min >= 0) result |= 8;
        if (*max < 0 || *min < 0) result |= 4;
    }
    return result;
}

void BarRelease(void* data, const void* helpers) {
    auto* d = static_cast<BarData*>(data);
    if (!d) return;
    d->colours.free(TableChartPluginsCharts(helpers));
    d->legendNames.free(TableChartPluginsCharts(helpers));
    delete d;
}

// ============================== Pie

struct PieData {
    int32_t items = 0;
    // When set, the diameter follows the smaller side of the drawing rectangle; otherwise it
    // follows the width of one item.
    int8_t fit = 0;
    double size = 0.8, startAngle = 0;
    std::vector<int8_t> conditions;
    // The value at which the centre of an item's pie is placed.
    std::vector<double> positions;
    // One vector per data argument, so the slices of a pie are read across the vectors at one item
    // index. They may be shorter than the item count.
    std::vector<std::vector<double>> data;
    ColourSet colours;
    int64_t border = -1;
    int8_t showPercentage = 0, percentageDec = 0, showValue = 0, valueDec = 0;
    // Distance of the label from the centre as a multiple of the radius: 0.5 is halfway out, 1.2
    // lies outside the pie. The same holds for labelLegendPosition.
    double labelPosition = 0;
    int64_t labelColor = 0;
    int8_t labelLegend = 0;
    double labelLegendPosition = 0;
    int64_t labelLegendColor = 0;
    TextList legendNames;
    // 0 shows every label, 1 compares the threshold with a slice's percentage, 2 with its value.
    int8_t ignoreMode = 0;
    double ignoreThreshold = 0;
    int8_t linkLine = 0;
    int64_t linkLineColor = 0;
    formula::FontSpec font = {};
};

void* PieCalc(int32_t, int32_t, formula::HHExpressions_Data** series, double* values, char* texts,
              int32_t stride, signed char* kinds, int32_t count, int32_t, const void* helpers) {
    const Args a = MakeArgs(series, values, texts, stride, kinds, count, helpers);
    if (a.count < 2) return nullptr;
    // Every data argument has to be a series. Unlike the bars, which skip what they cannot use,
    // one wrong argument refuses the whole pie. The test runs before the allocation, so nothing
    // needs freeing.
    for (int i = 2; i < a.count; ++i)
        if (!a.s(i)) return nullptr;
    auto* d = new PieData;
    ReadConditionAndPosition(a, a.s(2), *d);
    for (int i = 2; i < a.count; ++i) {
        const auto* s = a.s(i);
        // The length is the used part of the series, not the item count, which is why drawRect
        // checks the size before reading an item.
        d->data.push_back(CopyPadded(s, std::min(int64_t{s->nEnd} + 1, int64_t{s->nSize})));
    }
    return d;
}

int32_t PieModifier(void* data, const char* name, const char* value, const void* helpers) {
    auto* d = static_cast<PieData*>(data);
    const formula::ExtensionHelperTable* t = TableChartPluginsCharts(helpers);
    if (!d || !name || !value || !t) return 0;
    const auto items = ListItems(t, value);
    if (Is(name, "Border")) {
        d->border = ListColour(t, value);
    } else if (Is(name, "PieSize")) {
        if (items.size() > 0) d->size = Number(items[0]);
        // The word is looked for in the last item and only when there is more than one, so
        // PieSize(0.9, Fit) sets it and PieSize(Fit) does not.
        if (items.size() > 1 && strcasecmp(items.back().c_str(), "Fit") == 0) d->fit = 1;
    } else if (Is(name, "LabelFont")) {
        // The font is parsed in place into the data object and read again when the labels are
        // drawn.
        t->parseFontSpec(value, &d->font);
    } else if (Is(name, "StartAngle")) {
        d->startAngle = Number(value);
    } else if (Is(name, "LinkLine")) {
        d->linkLine = 1;
        d->linkLineColor = ListColour(t, value);
    } else if (!ReadSharedOption(d, name, value, items, t) && Is(name, "Label")) {
        // The digits follow the ten letters of "Percentage": "Percentage1" gives one decimal, a
        // bare "Percentage" none. Anything else is offered to ReadValueLabel.
        if (items.size() > 2 && StartsWith(items[2], "Percentage")) {
            d->showPercentage = 1;
            d->percentageDec = static_cast<int8_t>(std::clamp(std::atoi(items[2].c_str() + 10), 0, 15));
        } else {
            ReadValueLabel(d, items);
        }
    } else if (Is(name, "IgnoreLabel")) {
        // An unknown first item leaves the mode as it was. IgnoreLabel(Percentage,5) hides the
        // labels of slices under 5 percent; the slices themselves are still drawn.
        if (items.size() > 0) {
            if (StartsWith(items[0], "Percentage"))
                d->ignoreMode = 1;
            else if (StartsWith(items[0], "Value"))
                d->ignoreMode = 2;
        }
        if (items.size() > 1) d->ignoreThreshold = Number(items[1]);
    }
    return 0;
}

// Only the centre positions count for the scale. Slice values are angles and not heights, so they
// have no say in it.
int32_t PieCalcMaxMin(void* data, int32_t first, int32_t last, double* max, double* min, formula::MapBox*) {
    auto* d = static_cast<PieData*>(data);
    if (!d || !Window(first, last, d->items)) return 0;
    bool found = false;
    for (int32_t i = first; i <= last; ++i)
        if (d->conditions[i] && Valid(d->positions[i])) Widen(found, *max, *min, d->positions[i]);
    return found ? 1 : 0;
}

void PieRelease(void* data, const void* helpers) {
    auto* d = static_cast<PieData*>(data);
    if (!d) return;
    d->colours.free(TableChartPluginsCharts(helpers));
    d->legendNames.free(TableChartPluginsCharts(helpers));
    delete d;
}

// ============================== Bubble

struct BubbleData {
    // Flags may be longer than this count: they are sized by the total, while positions and sizes
    // are cut to items. Loops must therefore stop at items.
    int32_t items = 0;
    std::vector<int8_t> flags;
    std::vector<double> positions;
    std::vector<double> sizes;  // empty when SizeData is no series
    // Set by BubbleCalcMaxMin for the visible window and used as the divisor in drawRect, so
    // scaling has to run before drawing for the sizes to fit the window.
    double largest = 1;
    double bubbleSize = 0.1;
    // In this field and in border, -1 means that the part is not drawn.
    int64_t color = 0x880000FF;
    int64_t border = -1;
};

void* BubbleCalc(int32_t, int32_t total, formula::HHExpressions_Data** series, double* values, char* texts,
                 int32_t stride, signed char* kinds, int32_t count, int32_t, const void* helpers) {
    const Args a = MakeArgs(series, values, texts, stride, kinds, count, helpers);
    if (a.count < 3 || total <= 0) return nullptr;
    auto* d = new BubbleData;
    d->flags.assign(total, 0);
    if (const auto* c = a.s(0)) {
        // The chart ends where the condition series ends, but never past the total. With nEnd 49
        // and a total of 100 there are 50 items.
        d->items = std::max(0, std::min(c->nEnd + 1, total));
        for (int32_t i = 0; i < total && i <= c->nEnd && i < c->nSize; ++i) {
            const double v = c->pdData[i];
            // Any non-zero value that is not the invalid one counts as met.
            d->flags[i] = v != 0 && v != kInvalidValue ? 1 : 0;
        }
    } else {
        d->items = total;
        std::fill(d->flags.begin(), d->flags.end(), ConditionByte(a.number(0)));
    }
    if (const auto* p = a.s(1))
        d->positions = CopyPadded(p, d->items);
    else
        d->positions.assign(d->items, a.number(1));
    if (const auto* s = a.s(2)) {
        // Items the size series does not reach keep size 0, which gives them a bubble without
        // extent.
        d->sizes.assign(d->items, 0);
        for (int32_t i = 0; i < d->items && i <= s->nEnd && i < s->nSize; ++i) d->sizes[i] = s->pdData[i];
    }
    return d;
}

// All three options take a single value, so the text is not split into a list first.
int32_t BubbleModifier(void* data, const char* name, const char* value, const void* helpers) {
    auto* d = static_cast<BubbleData*>(data);
    const formula::ExtensionHelperTable* t = TableChartPluginsCharts(helpers);
    if (!d || !name || !value || !t) return 0;
    if (Is(name, "Border"))
        d->border = ListColour(t, value);
    else if (Is(name, "BubbleColor"))
        d->color = ListColour(t, value);
    else if (Is(name, "BubbleSize"))
        d->bubbleSize = Number(value);
    return 0;
}

int32_t BubbleCalcMaxMin(void* data, int32_t first, int32_t last, double* max, double* min,
                         formula::MapBox*) {
    auto* d = static_cast<BubbleData*>(data);
    // With an empty window the largest size keeps the value from the previous call.
    if (!d || !Window(first, last, d->items)) return 0;
    bool found = false;
    double largest = 0;
    for (int32_t i = first; i <= last; ++i) {
        if (!d->flags[i]) continue;
        if (Valid(d->positions[i])) Widen(found, *max, *min, d->positions[i]);
        // Every visible bubble, the last one included, counts for the largest size.
        if (!d->sizes.empty() && Valid(d->sizes[i])) largest = std::max(largest, d->sizes[i]);
    }
    // Never below 1, which rules out a division by zero in drawRect. It also means that sizes
    // under 1 are not blown up: if the largest is 0.5, that bubble gets half the full diameter.
    d->largest = largest > 1 ? largest : 1;
    return found ? 1 : 0;
}

void BubbleRelease(void* data, const void*) {
    delete static_cast<BubbleData*>(data);
}

// ============================== DrawKLine

struct KLineData {
    int32_t items = 0;
    // Share of an item's width that a candle body fills.
    double width = 0.6;
    int64_t styles[3] = {0x0001000100000001, 0x0001000100000002, 0x0001000100000003};
    // The close decides whether an item exists at all: scaling and drawing both skip an item
    // without one.
    std::vector<double> open, high, low, close;
};

void* KLineCalc(int32_t, int32_t total, formula::HHExpressions_Data** series, double* values, char* texts,
                int32_t stride, signed char* kinds, int32_t count, int32_t, const void* helpers) {
    const Args a = MakeArgs(series, values, texts, stride, kinds, count, helpers);
    if (a.count < 4 || total <= 0) return nullptr;
    auto* d = new KLineData;
    d->items = total;
    // Lists the targets in the order of the arguments, so one loop fills all four; changing this
    // order changes what each argument means.
    std::vector<double>* arrays[] = {&d->open, &d->high, &d->low, &d->close};
    for (int i = 0; i < 4; ++i) {
        if (const auto* s = a.s(i))
            *arrays[i] = CopyPadded(s, total);
        else
            arrays[i]->assign(total, a.number(i));
    }
    return d;
}

int32_t KLineModifier(void* data, const char* name, const char* value, const void*) {
    auto* d = static_cast<KLineData*>(data);
    if (d && value && Is(name, "BarWidth")) d->width = Number(value);
    return 0;
}

int32_t KLineCalcMaxMin(void* data, int32_t first, int32_t last, double* max, double* min, formula::MapBox*) {
    auto* d = static_cast<KLineData*>(data);
    if (!d || !Window(first, last, d->items)) return 0;
    bool found = false;
    for (int32_t i = first; i <= last; ++i) {
        // An item without a close is not drawn, so its high and low must not stretch the scale.
        if (!Valid(d->close[i])) continue;
        if (!found) {
            *max = *min = d->close[i];
            found = true;
        }
        if (Valid(d->high[i])) *max = std::max(*max, d->high[i]);
        if (Valid(d->low[i])) *min = std::min(*min, d->low[i]);
    }
    return found ? 11 : 0;
}

void KLineRelease(void* data, const void*) {
    delete static_cast<KLineData*>(data);
}

// ============================== drawing

template <class Data>
const Data* DataOf(const formula::tagMarkOutput& record) {
    // The type is not checked. Each class must ask for the struct that its own calc created, and
    // the callers test the result for null before use.
    return static_cast<const Data*>(record.Data.ExtDraw.pData);
}

// The class holds no data of its own: the functions above are handed out as pointers, and the
// object they build comes back through the record passed to drawRect. The other plug-in classes
// follow the same pattern.
class GradientRgn : public XChartGraphicBaseClass {
  public:
    const char* className() const override { return "XChartGraphic_GradientRgn"; }
    PluginCalc getCalcFunction() const override { return GradientRgnCalc; }
    PluginRelease getReleaseFunction() const override { return GradientRgnRelease; }
    PluginMaxMin getCalcMaxMinFunction() const override { return GradientRgnCalcMaxMin; }
    PluginModifier getModifierFunction() const override { return GradientRgnModifier; }
    const char* getModifierKey() const override { return "FirstValue;"; }
    const char* getMeanings() const override { return "用渐变色填充区域"; }
    const char* getUsage() const override {
        return "GRADIENTRGN(PRICE1,PRICE2,COLOR1,COLOR2),用COLOR1到COLOR2渐变填充PRICE1到PRICE2之间的区域";
    }
    const char* getRemark() const override {
        return "GRADIENTRGN(PRICE1,PRICE2,COLOR1,COLOR2),"
               "用COLOR1到COLOR2渐变填充PRICE1到PRICE2之间的区域。\n例如："
               "GRADIENTRGN(MATCH,OPEN,RGBA(255,0,0,128),RGB(0,255,0,128)), "
               "FirstValue(Open);表示填充开盘价和收盘价之间的区域，开始颜色红色，结束颜色绿色，半透, "
               "第一个点为开盘价。";
    }
    // Builds one closed outline from price1 forwards and price2 backwards, clips to it and paints
    // a gradient over it. For items 2 to 4 the corners are price1 at 2, 3, 4 and then price2 at 4,
    // 3, 2; walking back is what keeps the outline from crossing itself between the two curves.
    void drawRect(const Rect&, const formula::tagMarkOutput& record, int64_t b, int64_t e, double,
                  formula::chartGraphicMapViewBox*) override {
        const auto* d = DataOf<GradientData>(record);
        auto* ctx = platform::GraphicsContext::current();
        if (!d || !ctx) return;
        // Starts one item before the window, so the area runs on across the left edge instead of
        // beginning at the first visible item.
        const int64_t s = std::max<int64_t>(d->first, b - 1),
                      t = std::min<int64_t>({d->last, e, d->items - 1});
        if (t < s || s < 0) return;
        std::vector<Point> points;
        // Gaps are left out and the outline runs straight from one valid neighbour to the next.
        for (int64_t i = s; i <= t; ++i)
            if (d->price1[i] != kInvalidValue)
                points.push_back({getScaleXFromIndex(i), getScaleYFromValue(d->price1[i])});
        for (int64_t i = t; i >= s; --i)
            if (d->price2[i] != kInvalidValue)
                points.push_back({getScaleXFromIndex(i), getScaleYFromValue(d->price2[i])});
        if (points.empty()) return;
        // The extent is measured on the points themselves, so the full colour range is spread over
        // the visible part of the area and shifts with it.
        double yMax = points[0].y, yMin = points[0].y;
        for (const auto& p : points) {
            yMax = std::max(yMax, p.y);
            yMin = std::min(yMin, p.y);
        }
        const Rect g = getGraphicRect();
        const double xm = g.origin.x + g.size.width / 2;
        BezierPath clip;
        clip.moveTo(points[0]);
        for (size_t k = 1; k < points.size(); ++k) clip.lineTo(points[k]);
        clip.close();
        // The clip stays in force until restore; without this pair everything drawn afterwards
        // would be cut to the area.
        ctx->save();
        ctx->clipToPath(clip);
        const platform::Gradient gradient(colorOf(getChartLineColor(d->color1)),
                                          colorOf(getChartLineColor(d->color2)));
        // Both ends share the same x, so the colour changes only along y: the first colour lies at
        // the largest y of the outline, the second at the smallest.
        ctx->drawLinearGradient(gradient, {xm, yMax}, {xm, yMin}, false, false);
        ctx->restore();
    }
};

constexpr const char* kStackModifierKeys = "Width;Border;LegendName;Label;LableLegend;Legend;LabelFont;";

// Also the base of the line and area stacks, which inherit its calc, modifier, scaling and release
// and replace only the drawing and the descriptive texts.
class BarStack : public XChartGraphicBaseClass {
  public:
    const char* className() const override { return "XChartGraphic_BarStack"; }
    PluginCalc getCalcFunction() const override { return BarStackCalc; }
    PluginRelease getReleaseFunction() const override { return BarStackRelease; }
    PluginMaxMin getCalcMaxMinFunction() const override { return BarStackCalcMaxMin; }
    PluginModifier getModifierFunction() const override { return BarStackModifier; }
    const char* getModifierKey() const override { return kStackModifierKeys; }
    const char* getMeanings() const override { return "画堆叠柱状图"; }
    const char* getUsage() const override {
        return "画堆叠柱状图，b100为1时为100%比例堆叠图，数据为Data1、Data2、Data3等，最大30个数据\nBarStack("
               "b100, Data1, "
               "Data2, Data3), ColorSet(Color1, Color2, Color3), BarWidth(0.9, Fit), "
               "LegendName('超大',‘大单’,‘中单’,‘小单’,‘小单’,‘中单’,‘大单’,‘超大’), Border(Color000000), "
               "Label(0.5, "
               "ColorBlack, Value), LabelLegend(1.2, ColorRed), LinkLine(Color1), Legend(Left);";
    }
    const char* getRemark() const override {
        return "画堆叠柱状图，b100为1时为100%比例堆叠图，数据为Data1、Data2、Data3等，最大30个数据";
    }

  protected:
    // A colour from the set wins; where the set has none for the index, the default colour of that
    // series is used, so every series can be drawn without options.
    platform::Color fillColour(const StackData& d, int i) const {
        if (auto c = d.colours.at(i)) return colorOf(getChartLineColor(*c));
        return seriesColor(i);
    }
    // The range of items a stack draws.
    static int64_t Last(const StackData& d, int64_t e) { return std::min<int64_t>(e, d.items - 1); }

  public:
    // Draws series by series, each with all its bars in one path, so that outline and fill are set
    // once per series. Since the data are running totals, a bar has to be drawn from the total
    // below it and not from zero.
    void drawRect(const Rect&, const formula::tagMarkOutput& record, int64_t b, int64_t e, double W,
                  formula::chartGraphicMapViewBox*) override {
        const auto* d = DataOf<StackData>(record);
        auto* ctx = platform::GraphicsContext::current();
        if (!d || !ctx || d->series.empty()) return;
        // W is the width of one item, so a W of 10 with the default 0.9 gives bars 9 wide, centred
        // on the item.
        const double y0 = getScaleYFromValue(0), w = W * d->width;
        for (size_t i = 0; i < d->series.size(); ++i) {
            BezierPath path;
            for (int64_t j = std::max<int64_t>(b, 0); j <= Last(*d, e); ++j) {
                const double v = d->series[i][j];
                if (v == kInvalidValue) continue;
                // A bar stands on the nearest series below that has a value there.
                double base = y0;
                // Counts down with an unsigned index: the test comes before the decrement, so for
                // series 0 the loop does not run and the bar stands on zero. For totals 10, gap,
                // 15 the third bar starts at 10.
                for (size_t k = i; k-- > 0;)
                    if (d->series[k][j] != kInvalidValue) {
                        base = getScaleYFromValue(d->series[k][j]);
                        break;
                    }
                const double y = getScaleYFromValue(v);
                // A bar can run either way from its base, so the smaller y is the origin and the
                // height is taken without sign.
                path.appendRect({getScaleXFromIndex(j) - w / 2, std::min(y, base), w, std::fabs(base - y)});
            }
            ctx->setStrokeColor(colorOf(getChartLineColor(d->border)));
            path.setLineWidth(1);
            // The outline is stroked before the fill, so the fill then covers its inner half and
            // only the outer half remains visible.
            ctx->strokePath(path);
            ctx->setFillColor(fillColour(*d, static_cast<int>(i)));
            ctx->fillPath(path);
        }
    }
};

// Draws each series as a line through its running totals. The drawing itself is in drawStack,
// which the area stack shares.
class LineStack : public BarStack {
  public:
    const char* className() const override { return "XChartGraphic_LineStack"; }
    const char* getMeanings() const override { return "画堆叠面积图"; }
    const char* getUsage() const override {
        return "LinesStack(b100, Data1, Data2, Data3), ColorSet(Color1, Color2, Color3), "
               "LegendName('超大',‘大单’,‘中单’,‘小单’,‘小单’,‘中单’,‘大单’,‘超大’), Label(0.5, ColorBlack, "
               "Value), "
               "LabelLegend(1.2, ColorRed), Legend(Left);";
    }
    const char* getRemark() const override {
        return "画堆叠面积图，b100为1时为100%"
               "比例堆叠图，数据为Data1、Data2、Data3等，最大30个数据\nLinesStack(b100, "
               "Data1, Data2, Data3), ColorSet(Color1, Color2, Color3), "
               "LegendName('超大',‘大单’,‘中单’,‘小单’,‘小单’,‘中单’,‘大单’,‘超大’), Label(0.5, ColorBlack, "
               "Value), "
               "LabelLegend(1.2, ColorRed), Legend(Left);";
    }
    // The item width is not needed, since the points sit on the item positions.
    void drawRect(const Rect&, const formula::tagMarkOutput& record, int64_t b, int64_t e, double,
                  formula::chartGraphicMapViewBox*) override {
        drawStack(record, b, e, false);
    }

  protected:
    // Draws one path per series: an open line, or with area set, a shape filled down to the zero
    // line.
    void drawStack(const formula::tagMarkOutput& record, int64_t b, int64_t e, bool area) {
        const auto* d = DataOf<StackData>(record);
        auto* ctx = platform::GraphicsContext::current();
        if (!d || !ctx || d->series.empty()) return;
        const double y0 = getScaleYFromValue(0);
        // Goes from the topmost series down. Each area is filled all the way to zero and not just
        // to the series below, so the lower ones must be painted later to cover their part; in the
        // other order the top area would hide them all.
        for (size_t i = d->series.size(); i-- > 0;) {
            BezierPath path;
            double firstX = 0, lastX = 0;
            bool any = false;
            for (int64_t j = std::max<int64_t>(b, 0); j <= Last(*d, e); ++j) {
                const double v = d->series[i][j];
                if (v == kInvalidValue) continue;
                const Point p{getScaleXFromIndex(j), getScaleYFromValue(v)};
                // The first valid item starts the path, later ones extend it, and gaps are bridged
                // by a straight line. The first and last x are kept for closing the area.
                if (!any) {
                    path.moveTo(p);
                    firstX = p.x;
                    any = true;
                } else {
                    path.lineTo(p);
                }
                lastX = p.x;
            }
            // A series without a value in the window has no path and no x range to close.
            if (!any) continue;
            path.setLineWidth(1);
            if (!area) {
                ctx->setStrokeColor(fillColour(*d, static_cast<int>(i)));
                ctx->strokePath(path);
                continue;
            }
            ctx->setStrokeColor(colorOf(getChartLineColor(d->border)));
            // Stroked while the path is still open, so the border follows the data only and not
            // the sides or the zero line.
            ctx->strokePath(path);
            // Turns the line into a closed shape: down to zero at the last point, back along zero
            // to the first x, and up again.
            path.lineTo({lastX, y0});
            path.lineTo({firstX, y0});
            path.close();
            ctx->setFillColor(fillColour(*d, static_cast<int>(i)));
            ctx->fillPath(path);
        }
    }
};

class AreaStack : public LineStack {
  public:
    const char* className() const override { return "XChartGraphic_AreaStack"; }
    const char* getUsage() const override {
        return "AreaStack(b100, Data1, Data2, Data3), ColorSet(Color1, Color2, Color3), "
               "LegendName('超大',‘大单’,‘中单’,‘小单’,‘小单’,‘中单’,‘大单’,‘超大’), Border(Color000000), "
               "Label(0.5, "
               "ColorBlack, Value), LabelLegend(1.2, ColorRed), Legend(Left);";
    }
    const char* getRemark() const override {
        return "画堆叠面积图，b100为1时为100%"
               "比例堆叠图，数据为Data1、Data2、Data3等，最大30个数据\nAreaStack(b100, "
               "Data1, Data2, Data3), ColorSet(Color1, Color2, Color3), "
               "LegendName('超大',‘大单’,‘中单’,‘小单’,‘小单’,‘中单’,‘大单’,‘超大’), Border(Color000000), "
               "Label(0.5, "
               "ColorBlack, Value), LabelLegend(1.2, ColorRed), Legend(Left);";
    }
    void drawRect(const Rect&, const formula::tagMarkOutput& record, int64_t b, int64_t e, double,
                  formula::chartGraphicMapViewBox*) override {
        drawStack(record, b, e, true);
    }
};

class Bar : public XChartGraphicBaseClass {
  public:
    const char* className() const override { return "XChartGraphic_Bar"; }
    PluginCalc getCalcFunction() const override { return BarCalc; }
    PluginRelease getReleaseFunction() const override { return BarRelease; }
    PluginMaxMin getCalcMaxMinFunction() const override { return BarCalcMaxMin; }
    PluginModifier getModifierFunction() const override { return BarModifier; }
    const char* getModifierKey() const override {
        return "BarWidth;Border;LegendName;Label;LableLegend;Legend;LabelFont;";
    }
    const char* getMeanings() const override { return "画柱状图"; }
    const char* getUsage() const override {
        return "Bar(Condition, Position, Data1, Data2, Data3), ColorSet(Color1, Color2, Color3), "
               "BarWidth(0.9, -0.1), "
               "LegendName('超大',‘大单’,‘中单’,‘小单’,‘小单’,‘中单’,‘大单’,‘超大’), Border(Color000000), "
               "Label(0.5, "
               "ColorBlack, Value), LabelLegend(1.2, ColorRed), LinkLine(Color1), Legend(Left);";
    }
    const char* getRemark() const override {
        return "当满足条件Condition时在Position画柱状图，柱状图数据为Data1、Data2、Data3等，最大30个数据\n用"
               "法: "
               "Bar(Condition, Position, Data1, Data2, Data3), ColorSet(Color1, Color2, Color3), "
               "BarWidth(0.9, -0.1), "
               "LegendName('超大',‘大单’,‘中单’,‘小单’,‘小单’,‘中单’,‘大单’,‘超大’), Border(Color000000), "
               "Label(0.5, "
               "ColorBlack, Value), LabelLegend(1.2, ColorRed), LinkLine(Color1), Legend(Left);";
    }
    // Draws slot by slot: every item of the first data series, then of the second, and so on. A
    // slot is either bars with optional value labels or texts placed at the base position.
    void drawRect(const Rect&, const formula::tagMarkOutput& record, int64_t b, int64_t e, double W,
                  formula::chartGraphicMapViewBox*) override {
        // The cast is there because the font is passed on to createFont from the non-const object;
        // all other reads go through the const reference d.
        auto* data = const_cast<BarData*>(DataOf<BarData>(record));
        auto* ctx = platform::GraphicsContext::current();
        if (!data || !ctx || data->slots.empty()) return;
        const BarData& d = *data;
        // With this bit set the chart lies on its side: the position from the item index is used
        // as y and the one from the value as x, so every rectangle below has a second form with
        // the two swapped.
        const bool switched = chartStyleMask & 0x20;
        const platform::Font& font = createFont(data->font);
        // Labels are drawn opaque, whatever alpha their colour option carries.
        const platform::Color labelColour = colorOf(getChartLineColor(d.labelColor)).withAlpha(1);
        platform::Color textColour = labelColour;
        const double w = W * d.width;
        const int k = static_cast<int>(d.slots.size());
        const int64_t last = std::min<int64_t>(e, d.items - 1);
        for (int i = 0; i < k; ++i) {
            const BarSlot& slot = d.slots[i];
            for (int64_t j = std::max<int64_t>(b, 0); j <= last; ++j) {
                if (!d.conditions[j]) continue;
                // Splits the group into k equal slots. With W 20 and width 0.9 the group is 18
                // wide; three series start at -9, -3 and +3 from the item's centre.
                const double left = getScaleXFromIndex(j) - w / 2 + i * w / k;
                const double base = getScaleYFromValue(d.positions[j]);
                if (slot.text) {
                    if (j >= static_cast<int64_t>(slot.texts.size()) || !slot.texts[j]) continue;
                    if (auto c = d.colours.at(i)) textColour = colorOf(getChartLineColor(*c));
                    const platform::Size s = ChartTextSize(*slot.texts[j], font);
                    const Rect r = switched ? Rect{base, left, s.width, w / k} : Rect{{left, base}, s};
                    DrawChartText(*ctx, *slot.texts[j], font, textColour, r);
                    continue;
                }
                if (j >= static_cast<int64_t>(slot.numbers.size()) || !Valid(slot.numbers[j])) continue;
                const double v = slot.numbers[j];
                // The thickness of one bar is its slot less the gap: with a group of 18, three
                // series and an offset of -0.1 it is 0.9 * 6 = 5.4, which leaves 0.6 free before
                // the next.
                const double t = (d.offset + 1) * w / k, top = getScaleYFromValue(v);
                Rect bar = switched ? Rect{base, left, top - base, t} : Rect{left, base, t, top - base};
                // The length is negative whenever the value maps to a smaller coordinate than the
                // base, so the rectangle is put in order before it is filled and outlined.
                bar = PositiveChartPluginsCharts(bar);
                platform::Color fill;
                // In this mode the colour depends on the sign and not on the series: index 0 for
                // values above zero, index 1 for zero and below. Otherwise the slot index picks
                // it.
                if (d.colours.mode == 2) {
                    const int slotIndex = v > 0 ? 0 : 1;
                    auto c = d.colours.at(slotIndex);
                    fill = c ? colorOf(getChartLineColor(*c)) : seriesColor(slotIndex);
                } else {
                    auto c = d.colours.at(i);
                    fill = c ? colorOf(getChartLineColor(*c)) : seriesColor(i);
                }
                ctx->setFillColor(fill);
                ctx->fillRect(bar);
                if (d.border != -1) {
                    ctx->setStrokeColor(colorOf(getChartLineColor(d.border)));
                    ctx->setLineWidth(1);
                    ctx->strokeRect(bar);
                }
                if (!d.showValue) continue;
                const std::string text = formatValue(v, d.valueDec);
                const platform::Size s = ChartTextSize(text, font);
                Point at = v >= 0 ? Point{left, top} : Point{left, top - s.height};
                // On its side, the label ends 2 before the bar's end but never starts closer than
                // 2 to the base. With base 100, text width 30 and a bar end at 160 it starts at
                // 128; with an end at 110 it starts at 102 and runs past the bar. Across the bar
                // it is centred in the slot.
                if (switched) at = {std::max(base + 2, top - 2 - s.width), left + (w / k) / 2 - s.height / 2};
                DrawChartText(*ctx, text, font, labelColour, {at, s});
            }
        }
    }
};

class Pie : public XChartGraphicBaseClass {
  public:
    const char* className() const override { return "XChartGraphic_Pie"; }
    PluginCalc getCalcFunction() const override { return PieCalc; }
    PluginRelease getReleaseFunction() const override { return PieRelease; }
    PluginMaxMin getCalcMaxMinFunction() const override { return PieCalcMaxMin; }
    PluginModifier getModifierFunction() const override { return PieModifier; }
    const char* getModifierKey() const override {
        return "PieSize;Border;LegendName;Label;LableLegend;Legend;IgnoreLabel;StartAngle;LinkLine;LabelFont;"
               "ColorSet;"
               "ColorSet1;ColorSet2;ColorSet3;";
    }
    const char* getMeanings() const override { return "画饼图"; }
    const char* getUsage() const override {
        return "Pie(Condition, Position, Data1, Data2, Data3), ColorSet(Color1, Color2, Color3), "
               "PieSize(0.9, Fit), "
               "LegendName('超大',‘大单’,‘中单’,‘小单’,‘小单’,‘中单’,‘大单’,‘超大’), Border(Color000000), "
               "Label(0.5, "
               "ColorBlack, Percentage,Value), LabelLegend(1.2, ColorRed), IgnoreLabel(Percentage,5), "
               "LinkLine(Color1), "
               "Legend(Left), StartAngle(90);";
    }
    const char* getRemark() const override {
        return "当满足条件Condition时在Position画饼图，饼图数据为Data1、Data2、Data3等，最大30个数据\n例如: "
               "Pie(Condition, "
               "Position, Data1, Data2, Data3), ColorSet(Color1, Color2, Color3), PieSize(0.9, Fit), "
               "LegendName('超大',‘大单’,‘中单’,‘小单’,‘小单’,‘中单’,‘大单’,‘超大’), Border(Color000000), "
               "Label(0.5, "
               "ColorBlack, Percentage,Value), LabelLegend(1.2, ColorRed), IgnoreLabel(Percentage,5), "
               "LinkLine(Color1), "
               "Legend(Left), StartAngle(90);";
    }
    // Draws one pie per item whose condition is met. The values are summed first, because each
    // angle needs the total, then the slices are drawn and their angles collected for drawLabels.
    void drawRect(const Rect& rect, const formula::tagMarkOutput& record, int64_t b, int64_t e, double W,
                  formula::chartGraphicMapViewBox*) override {
        auto* data = const_cast<PieData*>(DataOf<PieData>(record));
        auto* ctx = platform::GraphicsContext::current();
        if (!data || !ctx || data->data.empty()) return;
        const PieData& d = *data;
        // With a W of 10 and the default size of 0.8 the pie is 8 across; with fit set, a
        // rectangle of 300 by 200 gives 160.
        const double diameter = (d.fit ? std::min(rect.size.width, rect.size.height) : W) * d.size,
                     r = diameter / 2;
        const int64_t last = std::min<int64_t>(e, d.items - 1);
        for (int64_t p = std::max<int64_t>(b, 0); p <= last; ++p) {
            if (!d.conditions[p]) continue;
            double T = 0;
            bool any = false;
            for (const auto& s : d.data)
                if (p < static_cast<int64_t>(s.size()) && Valid(s[p])) {
                    T += s[p];
                    any = true;
                }
            // An item without any value draws nothing, which differs from a total of zero below.
            if (!any) continue;
            const Point C{getScaleXFromIndex(p), getScaleYFromValue(d.positions[p])};
            // A total of zero or less cannot be divided into angles, so a red circle marks the
            // spot. From here on T is positive, which drawLabels relies on when it divides by it.
            if (T <= 0) {
                BezierPath circle = BezierPath::oval({C.x - r, C.y - r, diameter, diameter});
                circle.setLineWidth(1);
                ctx->setStrokeColor(platform::Color::redColor());
                ctx->strokePath(circle);
                continue;
            }
            struct Slice {
                double start, end, v;
                bool valid;
            };
            std::vector<Slice> slices;
            double S = 0, start = d.startAngle;
            for (size_t j = 0; j < d.data.size(); ++j) {
                const bool valid = p < static_cast<int64_t>(d.data[j].size()) && Valid(d.data[j][p]);
                // A missing value becomes a slice of zero width but stays in the list, so that a
                // slice's index still equals its series index for colours and legend names.
                const double v = valid ? d.data[j][p] : 0;
                S += v;
                // Angles come from the running sum, so each slice starts exactly where the
                // previous one ended and the last closes the circle without added rounding. Values
                // 1 and 3 with a start of 90 give 90..180 and 180..450; angles may thus exceed
                // 360.
                const double end = S * 360 / T + d.startAngle;
                slices.push_back({start, end, v, valid});
                BezierPath path;
                path.moveTo(C);
                path.arc(C, r, start, end, false);
                path.lineTo(C);
                path.close();
                auto c = d.colours.at(static_cast<int>(j));
                ctx->setFillColor(c ? colorOf(getChartLineColor(*c)) : seriesColor(static_cast<int>(j)));
                ctx->fillPath(path);
                path.setLineWidth(1);
                ctx->setStrokeColor(colorOf(getChartLineColor(d.border)));
                ctx->strokePath(path);
                start = end;
            }
            // Only after the last slice, since a later slice would otherwise be painted over the
            // labels of earlier ones.
            drawLabels(*data, C, r, T, slices);
        }
    }

  private:
    template <class Slices>
    void drawLabels(PieData& d, Point C, double r, double T, const Slices& slices) {
        auto* ctx = platform::GraphicsContext::current();
        // Pass 1 writes percentages and values, pass 2 legend names. If both would land at the
        // same position the second is dropped and the name is appended to the text of the first,
        // so the two do not overprint.
        const bool pass1 = d.showPercentage || d.showValue;
        const bool pass2 =
            d.labelLegend && d.legendNames.count > 0 && !(pass1 && d.labelPosition == d.labelLegendPosition);
        if (!pass1 && !pass2) return;
        const platform::Font& font = createFont(d.font);
        for (int pass = 1; pass <= 2; ++pass) {
            if ((pass == 1 && !pass1) || (pass == 2 && !pass2)) continue;
            const double f = pass == 1 ? d.labelPosition : d.labelLegendPosition;
            const platform::Color colour =
                colorOf(getChartLineColor(pass == 1 ? d.labelColor : d.labelLegendColor)).withAlpha(1);
            for (size_t j = 0; j < slices.size(); ++j) {
                const auto& s = slices[j];
                // A slice without a value at the item has no share to show.
                if (!s.valid) continue;
                const double share = s.v / T * 100;
                // Compared with the raw value or the percentage, depending on the mode. The test
                // applies in both passes, so a hidden slice loses its legend name too.
                if ((d.ignoreMode == 2 && s.v < d.ignoreThreshold) ||
                    (d.ignoreMode == 1 && share < d.ignoreThreshold))
                    continue;
                std::string text;
                const char* name = d.legendNames.at(static_cast<int>(j));
                if (pass == 1) {
                    // Parts are joined by commas in a fixed order: percentage, value, then the
                    // legend name if it shares the position.
                    if (d.showPercentage) text = formatValue(share, d.percentageDec) + "%";
                    if (d.showValue) text += (text.empty() ? "" : ",") + formatValue(s.v, d.valueDec);
                    if (d.labelPosition == d.labelLegendPosition && name) text += std::string(",") + name;
                } else {
                    if (!name) continue;
                    text = name;
                }
                // The label sits on the middle of its slice. The formula reduces to a full turn
                // less m, so u is the unit vector (cos m, sin m): for m 90, phi is 1.5 times pi
                // and u is (0, 1).
                const double m = (s.start + s.end) / 2;
                const double phi = ((180 - m) / 180) * 3.1415926 + 3.1415926;
                const Point u{std::cos(phi), -std::sin(phi)};
                const platform::Size ts = ChartTextSize(text, font);
                Point at;
                // Up to here the text is centred on its point. Further out it is placed beside an
                // anchor, so that it grows away from the pie instead of back over it.
                if (f < 1.05) {
                    at = {C.x + r * f * u.x - ts.width / 2, C.y + r * f * u.y - ts.height / 2};
                } else {
                    // The anchor lies a little short of the label distance, which leaves room for
                    // the text. With r 100 and f 1.2 the link line runs from 90, just inside the
                    // rim, to 114.
                    const Point A{C.x + 0.95 * r * f * u.x, C.y + 0.95 * r * f * u.y};
                    if (d.linkLine) {
                        ctx->setStrokeColor(colorOf(getChartLineColor(d.linkLineColor)));
                        ctx->setLineWidth(1);
                        ctx->strokeLine({C.x + 0.9 * r * u.x, C.y + 0.9 * r * u.y}, A);
                    }
                    // Reduced to one turn, since the start angle can push the middle past 360: 400
                    // is treated as 40. From 86 to 264 the text ends at the anchor, elsewhere it
                    // starts there; close to 90 and 270 it is centred sideways and moved along y
                    // away from the pie.
                    const int a = static_cast<int>(m) % 360;
                    if (a >= 86 && a <= 264)
                        at = a < 95 ? Point{A.x - ts.width / 2 - 2, A.y}
                                    : Point{A.x - ts.width, A.y - ts.height / 2};
                    else if (a >= 265 && a <= 275)
                        at = {A.x - ts.width / 2, A.y - ts.height};
                    else
                        at = {A.x + 2, A.y - ts.height / 2};
                }
                DrawChartText(*ctx, text, font, colour, {at, ts});
            }
        }
    }
};

class Bubble : public XChartGraphicBaseClass {
  public:
    const char* className() const override { return "XChartGraphic_Bubble"; }
    PluginCalc getCalcFunction() const override { return BubbleCalc; }
    PluginRelease getReleaseFunction() const override { return BubbleRelease; }
    PluginMaxMin getCalcMaxMinFunction() const override { return BubbleCalcMaxMin; }
    PluginModifier getModifierFunction() const override { return BubbleModifier; }
    const char* getModifierKey() const override { return "BubbleSize;BubbleColor;Border;"; }
    const char* getMeanings() const override { return "画气泡图"; }
    const char* getUsage() const override {
        return "Bubble(Condition, Position, SizeData), BubbleSize(0.1), BubbleColor(Color0000ff88), "
               "Border(Color000000);";
    }
    const char* getRemark() const override {
        return "画气泡图\n例如:Bubble(Condition, Position, SizeData), BubbleSize(0.1), "
               "BubbleColor(Color0000ff88), "
               "Border(Color000000);"
               "\n当满足条件Condition时在位置Position处画一个气泡，气泡大小由SizeData决定";
    }
    // Collects all bubbles of the window in one path and then fills and outlines that path once.
    // Without a size series there is nothing to draw.
    void drawRect(const Rect&, const formula::tagMarkOutput& record, int64_t b, int64_t e, double W,
                  formula::chartGraphicMapViewBox*) override {
        const auto* d = DataOf<BubbleData>(record);
        auto* ctx = platform::GraphicsContext::current();
        if (!d || !ctx || d->sizes.empty()) return;
        BezierPath path;
        const int64_t last = std::min<int64_t>(e, d->items - 1);
        for (int64_t p = std::max<int64_t>(b, 0); p <= last; ++p) {
            if (!d->flags[p] || !Valid(d->positions[p]) || !Valid(d->sizes[p])) continue;
            // The size is scaled against the largest visible one, then by the option and the item
            // width. Size 50 with a largest of 200, BubbleSize 0.1 and W 8 gives 0.25 * 0.1 * 100
            // * 8 = 20; the largest bubble itself is 80 across.
            const double D = d->sizes[p] / d->largest * d->bubbleSize * 100 * W;
            const Point c{getScaleXFromIndex(p), getScaleYFromValue(d->positions[p])};
            path.appendOval({c.x - D / 2, c.y - D / 2, D, D});
        }
        if (d->color != -1) {
            ctx->setFillColor(colorOf(getChartLineColor(d->color)));
            ctx->fillPath(path);
        }
        if (d->border != -1) {
            path.setLineWidth(1);
            ctx->setStrokeColor(colorOf(getChartLineColor(d->border)));
            ctx->strokePath(path);
        }
    }
};

class KLine : public XChartGraphicBaseClass {
  public:
    const char* className() const override { return "XChartGraphic_K"; }
    PluginCalc getCalcFunction() const override { return KLineCalc; }
    PluginRelease getReleaseFunction() const override { return KLineRelease; }
    PluginMaxMin getCalcMaxMinFunction() const override { return KLineCalcMaxMin; }
    PluginModifier getModifierFunction() const override { return KLineModifier; }
    const char* getModifierKey() const override { return "BarWidth;"; }
    const char* getMeanings() const override { return "画K线图"; }
    const char* getUsage() const override { return "DrawKLine(Open, High, Low, Match), BarWidth(0.6);"; }
    const char* getRemark() const override { return "DrawKLine(Open, High, Low, Match), BarWidth(0.6);"; }
    // Candles in the chart's rising and falling colours with filled bodies, as the built-in K-lines.
    void drawRect(const Rect&, const formula::tagMarkOutput& record, int64_t b, int64_t e, double W,
                  formula::chartGraphicMapViewBox*) override {
        // Nothing is drawn until the chart's colour table exists, as both candle colours come from
        // it.
        const auto* d = DataOf<KLineData>(record);
        auto* ctx = platform::GraphicsContext::current();
        if (!d || !ctx || !pxChartViewColor) return;
        const double bw = W * d->width;
        // One pair of paths for rising candles, one for falling, so each colour is set only once.
        BezierPath wicks[2], bodies[2];
        const int64_t last = std::min<int64_t>(e, d->items - 1);
        for (int64_t a = std::max<int64_t>(b, 0); a <= last; ++a) {
            if (!Valid(d->close[a])) continue;
            // Falling only if the close is below a valid open. An equal open and close, or a
            // missing open, counts as rising.
            const int k = Valid(d->open[a]) && d->close[a] < d->open[a] ? 1 : 0;
            const double X = getScaleXFromIndex(a);
            if (Valid(d->high[a]) && Valid(d->low[a])) {
                wicks[k].moveTo({X, getScaleYFromValue(d->high[a])});
                wicks[k].lineTo({X, getScaleYFromValue(d->low[a])});
            }
            // When the body would be 1 or less wide, as with W 1.5 and width 0.6, only the wicks
            // are drawn. A close equal to the open would give a body without height, so it is kept
            // at least 1 high.
            if (bw > 1 && Valid(d->open[a])) {
                const double yo = getScaleYFromValue(d->open[a]), yc = getScaleYFromValue(d->close[a]);
                bodies[k].appendRect({X - bw / 2, std::min(yo, yc), bw, std::max(std::fabs(yc - yo), 1.0)});
            }
        }
        // The order matches k above: index 0 rising, index 1 falling.
        const int64_t colours[2] = {pxChartViewColor->colorShine, pxChartViewColor->colorShade};
        for (int k = 0; k < 2; ++k) {
            const platform::Color c = colorOf(static_cast<uint32_t>(colours[k])).withAlpha(1);
            ctx->setStrokeColor(c);
            ctx->setFillColor(c);
            wicks[k].setLineWidth(1);
            ctx->strokePath(wicks[k]);
            ctx->fillPath(bodies[k]);
        }
    }
};

// Wraps a class in a factory, so registration names the type without creating an object; each call
// builds a new one. T needs a constructor without arguments.
template <class T>
XChartGraphicManager::Factory Make() {
    return [] { return std::unique_ptr<XChartGraphicBaseClass>(new T()); };
}

}  // namespace

// Declared outside the unnamed namespace, because inside it this would name a different function,
// local to one translation unit.
std::unique_ptr<XChartGraphicBaseClass> MakeMapGraphic();

// Passes the manager a name and a factory for each plug-in; none is created here. The names are
// the ones used in formulas and can differ from className, as LinesStack does.
void RegisterChartPlugins(XChartGraphicManager& manager) {
    manager.addXChartGraph("GradientRgn", Make<GradientRgn>());
    manager.addXChartGraph("LinesStack", Make<LineStack>());
    manager.addXChartGraph("AreaStack", Make<AreaStack>());
    manager.addXChartGraph("BarStack", Make<BarStack>());
    manager.addXChartGraph("Bar", Make<Bar>());
    manager.addXChartGraph("Pie", Make<Pie>());
    manager.addXChartGraph("Bubble", Make<Bubble>());
    // The built-in DRAWKLINE keeps its name, which stored formulas call.
    manager.addXChartGraph(formula::kUserKLinePluginName, Make<KLine>());
    // The class behind this one is not visible here, so Make cannot be used and the factory calls
    // the creating function instead.
    manager.addXChartGraph("Map", [] { return MakeMapGraphic(); });
}

}  // namespace chart
