// The drawing arithmetic of the chart without a server: value ranges and grid steps, mappings,
// value texts and colour words; the time axis's label dots; value-axis labels seen by a recording
// context; the layout of panes, the cached image and the window's zoom and move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "chart/ChartDottedLines.h"
#include "chart/ChartDrawText.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartScaleYView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHMarkOutput.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoBackend.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/formula/RunFixture.h"
#include "tests/xbase/XBaseTestViews.h"
#include "xbase/XActionPacket.h"
#include "xbase/XChartButton.h"

namespace charttest {
namespace {

using namespace chart;

// Pure arithmetic, so no view or drawing context is needed. Each table holds inputs beside wanted
// results and is run by the loop after it; the value streamed after a check names the row that
// failed.
TEST(ChartScale, RangesStepsMappingsTextsAndColours) {
    struct Range {
        // A range whose ends are equal would make later mappings divide by zero. The rows want a
        // tenth of the size on both sides: 100.5 gives 90.45 to 110.55, and -5 gives -5.5 to -4.5,
        // where the sign must not swap the ends. Zero has no tenth and becomes -1 to 1; 3 and 1
        // already differ and stay.
        double max, min, wantMax, wantMin;
    } ranges[] = {{100.5, 100.5, 110.55, 90.45}, {0, 0, 1, -1}, {-5, -5, -4.5, -5.5}, {3, 1, 3, 1}};
    for (const auto& r : ranges) {
        double max = r.max, min = r.min;
        WidenEqualRange(max, min);
        EXPECT_NEAR(max, r.wantMax, 1e-9) << r.max;
        EXPECT_NEAR(min, r.wantMin, 1e-9) << r.min;
        EXPECT_GT(max, min);
    }
    // Steps are searched in whole numbers, so a range is first multiplied by an element that grows
    // as the range shrinks: a range of 5 takes 1000 and becomes 5000, one of 0.001 takes 1000000,
    // and one of 5000000 needs none.
    EXPECT_EQ(ScaleElement(5), 1000);
    EXPECT_EQ(FirstScaleStep(5000), 1000);
    EXPECT_EQ(ScaleElement(0.001), 1000000);
    EXPECT_EQ(ScaleElement(5000000), 1);

    // A range of 10..15 mapped onto 300 and onto 100 points with a minimum spacing of 60.
    struct Step {
        // Steps and top value are in element units, here thousandths: step 1000 means 1.0. On 300
        // points a range of 5 gives 60 points per 1.0, exactly the minimum spacing, so 1000 is
        // kept; on 100 points the same step gives only 20 and a coarser one is wanted.
        double length;
        int64_t step, rounding;
        double top;
    } steps[] = {{300, 1000, 0, 16000}, {100, 2000, 5, 16000}};
    for (const auto& s : steps) {
        XChartLineObjectScale scale;
        scale.dGrpMax = 15;
        scale.dGrpMin = 10;
        // The mapping starts at 0, so a mapped value is directly its distance in points from the
        // lower edge, and the search can compare it with the spacing of 60.
        const ScaleMapping map{0, s.length};
        const ScaleStep got =
            SearchScaleStep(5000, 15, 1000, 60, [&](double v) { return MapValue(scale, map, v); });
        EXPECT_EQ(got.step, s.step) << s.length;
        EXPECT_EQ(got.rounding, s.rounding) << s.length;
        // The first grid value is a step multiple at or above the range's top: 15 is 15000 in
        // element units, and both 1000 and 2000 reach 16000.
        EXPECT_EQ(ScaleTopValue(15, 1000, got), s.top) << s.length;
    }

    // This is not rounding to the nearest half. 10.26 lies nearer to 10.5 yet goes to 10.0, and
    // -3.3 goes to -3.0 rather than -3.5, while 10.99 does reach 11.0.
    struct Snap {
        double in, out;
    } snaps[] = {{10.26, 10.0}, {10.99, 11.0}, {10.55, 10.5}, {-3.3, -3.0}};
    for (const auto& s : snaps) EXPECT_EQ(SnapHalfPoint(s.in), s.out) << s.in;

    // The two scales differ in range and coordinate type only, so the table below can send the
    // same mapping through the linear and the logarithmic branch.
    XChartLineObjectScale linear;
    linear.dGrpMax = 20;
    linear.dGrpMin = 10;
    XChartLineObjectScale log = linear;
    log.dGrpMax = 100;
    log.dGrpMin = 1;
    log.coordinateType = 1;
    // Points per unit of natural logarithm: 100 points over ln(100/1). The value 10 then lands at
    // ln 10 times this, which is 50, half way up.
    log.dLogScaleDiv = 100 / std::log(100.0);
    // Percent mapping with the base 10 and a range from -50 to 50 percent. 15 is +50 percent and
    // maps to the top, 100; the base itself is 0 percent and maps to the middle, 50.
    ScaleMapping percent{0, 100, 1, 10, 50, -50};
    // The two edge constants stand for the graph's ends and not for amounts, so they give 0 and
    // 100 whatever the range is. Zero has no logarithm, yet must give a finite place below the
    // graph, -9.5.
    struct Map {
        const XChartLineObjectScale* scale;
        ScaleMapping map;
        double value, y;
    } maps[] = {{&linear, {0, 100}, 15, 50},
                {&linear, {20, 100}, 20, 120},
                {&linear, {0, 100}, kBottomEdgeValue, 0},
                {&linear, {0, 100}, kTopEdgeValue, 100},
                {&log, {0, 100}, 10, 50},
                {&log, {0, 100}, 0, -9.5},
                {&linear, percent, 15, 100},
                {&linear, percent, 10, 50}};
    for (const auto& m : maps) EXPECT_EQ(MapValue(*m.scale, m.map, m.value), m.y) << m.value;
    XChartLineObjectScale spanningZero = log;
    // A logarithmic scale without a usable divisor falls back to linear: 50 of 100 points over 1
    // to 100 is 1 + 0.5 * 99 = 50.5. The call also writes the fallback into the scale, so its
    // coordinateType is 0 afterwards.
    spanningZero.dLogScaleDiv = 0;
    EXPECT_NEAR(UnmapValue(spanningZero, {0, 100}, 50), 50.5, 1e-9);
    EXPECT_EQ(spanningZero.coordinateType, 0);

    // The value is divided first and then written with at most dec decimals. Without keep,
    // trailing zeros after the point go, but those of a whole number stay: 120 must not become 12.
    // 1e21 is too large to print and gives an empty text.
    struct Text {
        double value, divisor;
        int dec;
        bool keep;
        const char* text;
    } texts[] = {{12.5, 1, 2, false, "12.5"},         {12, 1, 2, false, "12"},
                 {120, 1, 0, false, "120"},           {12.5, 1, 2, true, "12.50"},
                 {25000000, 10000, 2, false, "2500"}, {1e21, 1, 2, false, ""},
                 {3.14159, 1, 3, false, "3.142"}};
    for (const auto& t : texts)
        EXPECT_EQ(FormatScaleValue(t.value, t.divisor, t.dec, t.keep), t.text) << t.value;
    // The decimals needed to write a step exactly. The sign does not matter, a step of 0 needs
    // none, and the count stops at 8, so 1e-12 cannot ask for twelve.
    struct Decimals {
        double step;
        int decimals;
    } stepDecimals[] = {{5, 0},     {1, 0},    {0.5, 1},   {0.2, 1}, {0.05, 2},
                        {0.001, 3}, {-0.5, 1}, {1e-12, 8}, {0, 0}};
    for (const auto& t : stepDecimals) EXPECT_EQ(StepDecimals(t.step), t.decimals) << t.step;
    // Percent texts keep four digits by giving up decimals as the number grows, which holds the
    // label's width nearly constant.
    EXPECT_EQ(FormatPercent(20), "20.00%");
    EXPECT_EQ(FormatPercent(150), "150.0%");
    EXPECT_EQ(FormatPercent(1500), "1500%");
    // The divisor for large values: 25000000 takes 100, while 900000 is still short enough to be
    // written undivided.
    EXPECT_EQ(CoordinateX10(25000000, 1), 100);
    EXPECT_EQ(CoordinateX10(900000, 1), 1);

    XChartViewColor colors;
    colors.colorUp = 0xFF0000EE;
    colors.graphBackground = 0xFF102030;
    colors.lineColor[2] = 0xFF00AA00;
    // Bit 63 marks a value as a theme colour whose slot number sits from bit 40 up. Without that
    // bit the low 32 bits are the colour itself, as in the first row of the table.
    const int64_t theme = int64_t(0x8000000000000000ull);
    auto slot = [&](int64_t index) { return theme | (index << 40); };
    // Bit 61 replaces the alpha with the byte at bit 48: 0xFF0000EE becomes 0x800000EE. Bit 62
    // prefers the low 32 bits, but only when they are not 0. Slot 0 gives the graph background
    // with alpha 0, slot 43 is lineColor[2], and slot 35 falls back to the low bits.
    struct Colour {
        int64_t value;
        uint32_t resolved;
    } colours[] = {{0x11223344, 0x11223344},
                   {slot(29), 0xFF0000EE},
                   {slot(29) | (int64_t{1} << 61) | (int64_t{0x80} << 48), 0x800000EE},
                   {slot(29) | (int64_t{1} << 62) | 0xFF0000FF, 0xFF0000FF},
                   {slot(29) | (int64_t{1} << 62), 0xFF0000EE},
                   {slot(0), 0x00102030},
                   {slot(43), 0xFF00AA00},
                   {slot(35) | 0x12345678, 0x12345678}};
    for (const auto& c : colours)
        EXPECT_EQ(ResolveChartColor(c.value, colors), c.resolved) << std::hex << c.value;
    // A line's colour, type, expend and width share one integer: colour in the low 32 bits, type
    // from bit 32, expend from bit 38 and width from bit 52. Different numbers in the fields show
    // any reader that takes a neighbour's bits.
    const int64_t packed = 0x000000FF | (int64_t{3} << 32) | (int64_t{2} << 38) | (int64_t{5} << 52);
    EXPECT_EQ(ChartLineType(packed), 3);
    EXPECT_EQ(ChartLineExpend(packed), 2);
    EXPECT_EQ(ChartLineWidth(packed), 5);

    // Half way from 10 to 20 is 15. With the logarithmic flag the middle of 1 and 100 is their
    // geometric mean, 10.
    EXPECT_EQ(InterpolateChartValue(0, 10, 5, 2, false, 10, 20), 15);
    EXPECT_NEAR(InterpolateChartValue(0, 2, 1, 2, true, 1, 100), 10, 1e-9);
    // Neither a start value of 0, which has no logarithm, nor a span of no length, which would
    // divide by zero, is interpolated: both return the start value.
    EXPECT_EQ(InterpolateChartValue(0, 2, 1, 2, true, 0, 100), 0);
    EXPECT_EQ(InterpolateChartValue(3, 3, 1, 2, false, 7, 9), 7);
}

// ---- the time axis

int64_t Stamp(int y, int mo, int d, int h = 0, int mi = 0) {
    // The remaining fields stay zero, so a stamp falls on the whole minute. tm counts years from
    // 1900 and months from 0, hence the two subtractions.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    // timegm reads the fields as UTC, so the stamps and the labels wanted from them do not depend
    // on the time zone of the machine. The cast comes before the multiplication to keep the
    // milliseconds in 64 bits.
    return int64_t(timegm(&tm)) * 1000;
}

// A time axis with the data it reads. The axis keeps pointers to color and record, and record
// points into stamps and split, so an Axis must stay where it was made. Fill the vectors first,
// call lay, then read dots or draw.
struct Axis {
    XChartViewColor color;
    std::vector<int64_t> stamps, split;
    formula::scaleXData record{};
    XChartScaleXView axis{nullptr, &color};

    Axis() {
        CopyFixedText(color.chScaleXFontName, 64, "Helvetica Neue");
        // need() measures with the same font name and size; if one changes, the other must follow,
        // or the item widths derived from it no longer produce the wanted label steps.
        color.pointScaleXFontSize = 13;
        axis.ownStyleMasks = XChartView::kScaleZooming | XChartView::kScaleMoving;
    }
    // Puts the stamps on an axis of `items` slots `width` points wide each.
    void lay(int cycle, int64_t chartType, int64_t items, double width) {
        // Type 2 makes the axis read piData as time stamps. The cycle tells the bar length: the
        // tests use 2 for one-minute bars, 4 for daily and 5 for weekly ones.
        record.nScaleType = 2;
        record.nDateTimeCycle = cycle;
        record.nSize = record.nTotalItems = record.nScaleXItems = static_cast<int32_t>(stamps.size());
        record.nEnd = record.nSize - 1;
        // Points into the vector, so a stamp added after this call could move the data and leave
        // the record with a dangling pointer.
        record.piData = stamps.data();
        record.piSplit = split.empty() ? nullptr : split.data();
        axis.setChartScaleX(&record);
        axis.chartType = chartType;
        // The slots plus 2 points, because the axis keeps a margin of one point before the first
        // slot. Rectangle, chart type and window must be in place before the dots are computed
        // from them.
        axis.rectGrp = {50, 20, items * width + 2, 300};
        axis.setChartBegin(0, items, 0);
        axis.calcScaleLineDot();
    }
    std::vector<uint32_t> dots() const {
        // nScaleDotIndex is a fixed table and only its first nScaleDots entries belong to the
        // current layout.
        return {axis.nScaleDotIndex, axis.nScaleDotIndex + axis.nScaleDots};
    }
    double need() const {
        // The room one label takes along the axis: a year text and three line heights. Tests
        // divide by it to choose an item width that forces a certain step without relying on the
        // font's exact metrics.
        const platform::Size s = ChartTextSize("2020", ChartFont("Helvetica Neue", 13));
        return s.width + 3 * s.height;
    }
};

TEST(ChartTimeAxis, DotsOfDailyWeeklyMinuteAndFiveDayCharts) {
    {  // Daily bars with a month step of 2: odd months, the year at January.
        // With this width 22 slots hold 1/1.5, about 0.67, of the room a label needs, and 44 slots
        // hold about 1.33. A label at each month would be too tight, one at every second month
        // fits.
        Axis a;
        for (int64_t t = Stamp(2020, 1, 1); a.stamps.size() < 800; t += 86400000) a.stamps.push_back(t);
        a.lay(4, 0, 800, a.need() / 22 / 1.5);
        // Without any dot the loop below would check nothing and still pass.
        ASSERT_FALSE(a.dots().empty());
        // A dot packs the item's index, the kind of label and the emphasis flag into one 32-bit
        // number; dotItem and dotKind take them apart.
        for (uint32_t dot : a.dots()) {
            const StampFields f = BreakStamp(a.stamps[XChartScaleXView::dotItem(dot)]);
            // The stamps hold each calendar day, so a month's first item is always its day 1.
            // Trading data with gaps would not allow this check.
            EXPECT_EQ(f.day, 1);
            EXPECT_EQ(f.month % 2, 1) << f.month;
            EXPECT_EQ(XChartScaleXView::dotKind(dot),
                      f.month == 1 ? uint32_t(XChartScaleXView::kYear) : uint32_t(XChartScaleXView::kMonth));
            EXPECT_EQ((dot & XChartScaleXView::kEmphasis) != 0, f.month == 1);
        }
        EXPECT_EQ(FormatStamp(a.stamps[0], "YYYY-MM-dd HH:mm"), "2020-01-01 00:00");
    }
    {  // Weekly bars over twenty years with a step of 4: only years 2001, 2005, 2009 ... are labelled.
        // 1040 weeks from January 2000 end in December 2019, so 2017 is the last year the step of
        // 4 can reach. At this width 22 slots hold only 0.4 of a label's room, which leaves no
        // place for months.
        Axis a;
        for (int64_t t = Stamp(2000, 1, 3); a.stamps.size() < 1040; t += 7 * 86400000LL)
            a.stamps.push_back(t);
        a.lay(5, 0, 1040, a.need() / 22 / 2.5);
        // A set sorts the years and drops repeats, so the comparison tells which years are
        // labelled, not how many dots they have.
        std::set<int> years;
        for (uint32_t dot : a.dots()) {
            EXPECT_EQ(XChartScaleXView::dotKind(dot), uint32_t(XChartScaleXView::kYear));
            years.insert(BreakStamp(a.stamps[XChartScaleXView::dotItem(dot)]).year);
        }
        EXPECT_EQ(years, (std::set<int>{2001, 2005, 2009, 2013, 2017}));
    }
    {  // One-minute bars of two days: half hours in "HH:mm", not the last item of a day, the next
        // day's 09:30 as "MM/dd".
        Axis a;
        // A day has 121 items in the morning and 120 in the afternoon. As the afternoon starts at
        // 13:01, there is no 13:00 item, and the label after 11:30 is 13:30.
        for (int day : {2, 3}) {
            for (int m = 9 * 60 + 30; m <= 11 * 60 + 30; ++m)
                a.stamps.push_back(Stamp(2024, 1, day, m / 60, m % 60));
            for (int m = 13 * 60 + 1; m <= 15 * 60; ++m)
                a.stamps.push_back(Stamp(2024, 1, day, m / 60, m % 60));
        }
        // Half hours lie 30 slots of 3 points, 90 points, apart, enough to label them all. The
        // 15:00 of the first day gives way to the next day's label, while the 15:00 that ends the
        // data is kept.
        a.lay(2, 0, int64_t(a.stamps.size()), 3);
        std::vector<std::string> labels;
        for (uint32_t dot : a.dots())
            labels.push_back(FormatStamp(
                a.stamps[XChartScaleXView::dotItem(dot)],
                XChartScaleXView::dotKind(dot) == XChartScaleXView::kMonthDay ? "MM/dd" : "HH:mm"));
        EXPECT_EQ(labels, (std::vector<std::string>{"09:30", "10:00", "10:30", "11:00", "11:30", "13:30",
                                                    "14:00", "14:30", "01/03", "10:00", "10:30", "11:00",
                                                    "11:30", "13:30", "14:00", "14:30", "15:00"}));
    }
    {  // Five trading days on an intraday chart: four day labels, then half hours of the last day only;
        // the 11:30 half hour is labelled at the 13:01 item after the break.
        Axis a;
        // split runs parallel to stamps and gives for each item the midnight of its trading day;
        // this is how the axis can tell where a day starts.
        for (int day = 6; day <= 10; ++day) {
            for (int m = 9 * 60 + 30; m <= 11 * 60 + 30; ++m) {
                a.stamps.push_back(Stamp(2024, 5, day, m / 60, m % 60));
                a.split.push_back(Stamp(2024, 5, day));
            }
            for (int m = 13 * 60 + 1; m <= 15 * 60; ++m) {
                a.stamps.push_back(Stamp(2024, 5, day, m / 60, m % 60));
                a.split.push_back(Stamp(2024, 5, day));
            }
        }
        a.lay(2, 1, int64_t(a.stamps.size()), 2);
        const auto dots = a.dots();
        // The loop treats the first four dots as days and the rest as half hours; more than four
        // are needed for the second half to be tested at all.
        ASSERT_GT(dots.size(), 4u);
        // The first item of the fifth day: four days of 241 items, 964.
        const int64_t lastDay = 4 * 241;
        for (size_t k = 0; k < dots.size(); ++k) {
            const int64_t item = XChartScaleXView::dotItem(dots[k]);
            if (k < 4) {
                EXPECT_TRUE(dots[k] & XChartScaleXView::kEmphasis);
                // Day labels sit on the day's first item: 0, 241, 482 and 723.
                EXPECT_EQ(item, int64_t(k) * 241);
            } else {
                EXPECT_FALSE(dots[k] & XChartScaleXView::kEmphasis);
                EXPECT_EQ(XChartScaleXView::dotKind(dots[k]), uint32_t(XChartScaleXView::kHourMinute));
                EXPECT_GE(item, lastDay);
            }
        }
        std::set<std::string> times;
        for (size_t k = 4; k < dots.size(); ++k)
            times.insert(FormatStamp(a.stamps[XChartScaleXView::dotItem(dots[k])], "HH:mm"));
        EXPECT_TRUE(times.count("13:01"));
        EXPECT_FALSE(times.count("11:30"));
    }
    {  // Monthly labels over forty years on a wide axis: the table holds 128 dots and drops the rest.
        // 14600 days hold about 480 month starts, and at 20 points an item there is room for each
        // one. Only the size of the table limits the count, and writing past it would corrupt the
        // axis.
        Axis a;
        for (int64_t t = Stamp(1980, 1, 1); a.stamps.size() < 14600; t += 86400000) a.stamps.push_back(t);
        a.lay(4, 0, 14600, 20);
        EXPECT_EQ(a.axis.nScaleDots, XChartScaleXView::kMaxDots);
    }
    // 150 slots of 7 points and the 2 extra points make the width of 1052. Item 103 is the fourth
    // in the window: 50 + 1 + 3 * 7 and half a slot of 3.5 give 75.5, and the way back must return
    // the same item.
    Axis g;
    g.axis.rectGrp = {50, 0, 1052, 100};
    g.axis.setChartBegin(100, 150, 0);
    g.axis.dItemWidth = 7;
    EXPECT_EQ(g.axis.getScaleXFromIndex(103), 75.5);
    EXPECT_EQ(g.axis.getIndexFromScaleX(75.5), 103);
    // 6 May 2024 was a Monday, which counts as 1.
    EXPECT_EQ(WeekdayOfDate(20240506), 1);
}

// The box needs three things: showCorsur, a cursor type and an index within the data. They are
// added one after another, and what was drawn is read back from a recording context.
TEST(ChartTimeAxis, CursorBoxShowsTheCursorItemsTime) {
    Axis a;
    a.stamps = {Stamp(2020, 1, 2, 9, 35), Stamp(2020, 1, 3, 10, 5), 0};
    a.lay(4, 0, 3, 20);
    a.axis.frame = {50, 0, 64, 20};
    // The scope makes the recorder the current context, which draw() looks up by itself since it
    // takes none. A new recorder for each call keeps earlier drawings out of the result.
    auto draw = [&] {
        platform::RecordingContext rec({300, 100});
        platform::GraphicsContext::Scope scope(rec);
        a.axis.draw();
        return rec.calls();
    };
    // The text drawn after the 86-point grey box; "none" without a box.
    auto box = [](const std::vector<platform::DrawCall>& calls) {
        // The width of 86 is what tells the box from other fills. The search for the text starts
        // at the box, so axis labels drawn before it are not taken for the cursor's time.
        auto fill = std::find_if(calls.begin(), calls.end(), [](const platform::DrawCall& call) {
            return call.kind == platform::DrawCall::Kind::kFill && call.bounds.size.width == 86;
        });
        if (fill == calls.end()) return std::string("none");
        auto text = std::find_if(fill, calls.end(), [](const platform::DrawCall& call) {
            return call.kind == platform::DrawCall::Kind::kText;
        });
        return text == calls.end() ? std::string() : text->text;
    };
    EXPECT_EQ(box(draw()), "none");  // not asked for
    a.axis.showCorsur(true);
    EXPECT_EQ(box(draw()), "none");  // no cursor type
    // Chart type 0 shows hours, minutes and seconds without a leading zero; type 1 shows only
    // minutes and seconds, so 10:05:00 reads 5:00. A stamp of 0 keeps the box but leaves it empty,
    // and index 3, one past the last item, draws no box.
    struct Case {
        int64_t chartType, index;
        const char* text;
    } cases[] = {{0, 0, "9:35:00"}, {1, 1, "5:00"}, {0, 2, ""}, {0, 3, "none"}};
    for (const auto& c : cases) {
        a.axis.chartType = c.chartType;
        a.axis.setChartCursorIndex(c.index, 1);
        EXPECT_EQ(box(draw()), c.text) << c.index;
    }
}

// ---- the time axis as a vertical strip (axes swapped)

// Lays the stamps along y: slots `width` points high from y 20, the strip 90 points wide at the left.
void LaySwapped(Axis& a, int cycle, int64_t chartType, double width, double stripWidth = 90) {
    // The switch is set before anything is laid out. lay fills the record with a throwaway width
    // of 1; the rectangle is then replaced by one that is long in y, and setChartBegin runs again
    // so that the window follows the new rectangle.
    a.axis.ownStyleMasks |= XChartView::kXYSwitching;
    a.lay(cycle, chartType, int64_t(a.stamps.size()), 1);
    a.axis.rectGrp = {100, 20, 400, double(a.stamps.size()) * width + 2};
    a.axis.frame = {0, 20, stripWidth, a.axis.rectGrp.size.height};
    a.axis.setChartBegin(0, int64_t(a.stamps.size()), 0);
}

// Each label as its text, with "*" when emphasised.
std::vector<std::string> SwappedTexts(XChartScaleXView& axis) {
    // The labels come from the placing step alone, without drawing, so text and emphasis can be
    // compared as plain strings in the order they were placed.
    std::vector<std::string> texts;
    for (const auto& l : axis.placeSwappedDateTime().labels)
        texts.push_back(l.text + (l.emphasis ? "*" : ""));
    return texts;
}

TEST(ChartTimeAxis, SwappedStripLabelsOfDailyMinuteAndFiveDayCharts) {
    // Daily bars from 2020-11-01: every month starts a label (one step at this width); the first item
    // is never labelled; a new year is emphasised; a narrow strip drops the day.
    struct DailyCase {
        // 120 days from 1 November end on 28 February, so three months begin after the first item.
        // The same labels are wanted at both widths; only their form changes when 60 points cannot
        // hold a full date.
        double stripWidth;
        std::vector<std::string> texts;
    } daily[] = {{90, {"2020/12/01", "2021/01/01*", "2021/02/01"}}, {60, {"2020/12", "2021/01*", "2021/02"}}};
    for (const auto& c : daily) {
        Axis a;
        for (int64_t t = Stamp(2020, 11, 1); a.stamps.size() < 120; t += 86400000) a.stamps.push_back(t);
        // Three points a day make a month about 90 points high, so no month has to be skipped.
        LaySwapped(a, 4, 0, 3, c.stripWidth);
        EXPECT_EQ(SwappedTexts(a.axis), c.texts) << c.stripWidth;
    }
    {  // One-minute bars of two days: half hours, not the last item of a day, the next day as "MM/dd".
        Axis a;
        for (int day : {2, 3}) {
            for (int m = 9 * 60 + 30; m <= 11 * 60 + 30; ++m)
                a.stamps.push_back(Stamp(2024, 1, day, m / 60, m % 60));
            for (int m = 13 * 60 + 1; m <= 15 * 60; ++m)
                a.stamps.push_back(Stamp(2024, 1, day, m / 60, m % 60));
        }
        // One point an item puts the half hours 30 points apart. Unlike the horizontal axis, the
        // strip leaves out the first 09:30, because the first item gets no label here.
        LaySwapped(a, 2, 0, 1);
        EXPECT_EQ(SwappedTexts(a.axis),
                  (std::vector<std::string>{"10:00", "10:30", "11:00", "11:30", "13:30", "14:00", "14:30",
                                            "01/03*", "10:00", "10:30", "11:00", "11:30", "13:30", "14:00",
                                            "14:30", "15:00"}));
    }
    // Five trading days on an intraday chart: four day labels by the day's height, then the last day's
    // half hours; 11:30, before the break, gets a tick and no label.
    struct DaysCase {
        // The width is the height of one item. At 2 points a day is 482 points high and has room
        // for the full date; at 0.1 it is about 24 points and only the day of the month fits.
        double width;
        std::vector<std::string> texts;
        // Four days and eight half hours make 12 labels; the unlabelled 11:30 adds the thirteenth
        // tick. The 4 of the thin row is not checked.
        size_t ticks;
    } days[] = {{2,
                 {"2024-05-06*", "2024-05-07*", "2024-05-08*", "2024-05-09*", "09:30", "10:00", "10:30",
                  "11:00", "13:30", "14:00", "14:30", "15:00"},
                 13},
                {0.1, {"06*", "07*", "08*", "09*"}, 4}};
    for (const auto& c : days) {
        Axis a;
        for (int day = 6; day <= 10; ++day) {
            for (int m = 9 * 60 + 30; m <= 11 * 60 + 30; ++m) {
                a.stamps.push_back(Stamp(2024, 5, day, m / 60, m % 60));
                a.split.push_back(Stamp(2024, 5, day));
            }
            for (int m = 13 * 60 + 1; m <= 15 * 60; ++m) {
                a.stamps.push_back(Stamp(2024, 5, day, m / 60, m % 60));
                a.split.push_back(Stamp(2024, 5, day));
            }
        }
        LaySwapped(a, 2, 1, c.width);
        const auto strip = a.axis.placeSwappedDateTime();
        std::vector<std::string> texts;
        for (const auto& l : strip.labels) texts.push_back(l.text + (l.emphasis ? "*" : ""));
        // The smaller of the two sizes is taken because resize to a fixed 4 would fill a short
        // list with empty strings.
        if (c.width < 1) texts.resize(std::min<size_t>(texts.size(), 4));  // half hours crowd a thin day
        EXPECT_EQ(texts, c.texts) << c.width;
        if (c.width >= 1) {
            EXPECT_EQ(strip.ticks.size(), c.ticks);
        }
        // Labels start at the strip's left edge and must end within its 90 points, or they would
        // run into the graph.
        for (const auto& l : strip.labels) {
            EXPECT_EQ(l.box.origin.x, 0);
            EXPECT_LE(l.box.origin.x + l.box.size.width, 90);
        }
    }
}

TEST(ChartTimeAxis, SwappedStripDrawsTextsApartAndNothingForValues) {
    Axis a;
    std::vector<std::string> names;
    for (char c = 'A'; c <= 'J'; ++c) names.push_back(std::string(1, c));
    // The record wants an array of char pointers. They are taken only after names is complete,
    // since a growing vector would move its strings and leave the pointers behind.
    std::vector<char*> texts;
    for (auto& n : names) texts.push_back(n.data());
    XChartLineObject object;
    // The texts are numbered from 0, so 9 is the last of the ten.
    object.scaleX.dGrpMax = 9;
    // The object lives on the stack, so the shared pointer gets a deleter that does nothing; the
    // usual one would delete memory that was never allocated.
    a.axis.setLineObject(std::shared_ptr<XChartLineObject>(&object, [](XChartLineObject*) {}));
    // Only the number of stamps matters here, as it sets the item count in lay; the labels come
    // from the texts.
    a.stamps.assign(names.size(), 0);
    LaySwapped(a, 0, 0, 10);
    auto drawn = [&](int32_t kind) {
        // The axis reads the record through the pointer it got in lay, so changing the kind here
        // is enough and no new layout is needed.
        a.record.nScaleType = kind;
        a.record.ppchText = texts.data();
        platform::RecordingContext rec({600, 200});
        platform::GraphicsContext::Scope scope(rec);
        a.axis.draw();
        std::string out;
        for (const auto& call : rec.calls())
            if (call.kind == platform::DrawCall::Kind::kText) out += call.text;
        return out;
    };
    // Slots 10 points apart, a label needs its own height: every second text.
    EXPECT_EQ(drawn(3), "ACEGI");
    // Type 1 stands for plain values. The text pointers are still set, so it is the type alone
    // that keeps the strip empty.
    EXPECT_EQ(drawn(1), "");
}

// ---- a chart made in code

std::shared_ptr<XChartView> DrawnChart(platform::Size size) {
    // The colour scheme is global, so it is set here rather than left to whichever test ran
    // before. viewDidLoad comes before setFrame so that the view is set up when its size arrives.
    SetChartColorScheme(0);
    auto view = std::make_shared<XChartView>();
    view->viewDidLoad();
    view->setFrame({{0, 0}, size});
    return view;
}

TEST(ChartLayout, SplitsMaximisedPaneCaptureAndTheCapturePass) {
    auto view = DrawnChart({600, 400});
    ASSERT_EQ(view->arrayCharts.size(), 3u);
    const platform::Rect G = view->rectGraph;
    // Chart y runs up, so a frame's origin is its lower edge and the top is origin plus height.
    // Pane 0 is the uppermost.
    auto top = [&](int i) {
        return view->arrayCharts[i]->frame.origin.y + view->arrayCharts[i]->frame.size.height;
    };
    // Boundaries at 60 % and 80 % of the graph height from the top.
    const double cut0 = std::trunc(G.origin.y + (1 - 0.6f) * G.size.height);
    // The fractions are float like the view's split values. With double constants the product
    // could fall on the other side of a whole number and truncate to a different point.
    const double cut1 = std::trunc(G.origin.y + (1 - 0.8f) * G.size.height);
    EXPECT_EQ(top(0), std::trunc(G.origin.y + G.size.height));
    EXPECT_EQ(view->arrayCharts[0]->frame.origin.y, cut0);
    EXPECT_EQ(top(1), cut0);
    EXPECT_EQ(view->arrayCharts[1]->frame.origin.y, cut1);
    EXPECT_EQ(top(2), cut1);
    EXPECT_EQ(view->arrayCharts[2]->frame.origin.y, G.origin.y);
    EXPECT_EQ(view->arrayCharts[0]->leftScaleView->frame.size.width, double(view->leftScaleWidth));

    view->btnMaxLineView = std::make_shared<xbase::XChartButton>(0, std::string(), std::nullopt, nullptr);
    // State 1 of the button switches the layout to a maximised pane; setSubViewsPos then reads
    // both the button and the chosen pane, so it has to run after each change.
    view->btnMaxLineView->setState(1);
    view->setMaximisedPane(view->arrayCharts[1]);
    view->setSubViewsPos();
    EXPECT_EQ(view->arrayCharts[0]->frame.origin.y, cut0);
    // A maximised lower pane takes the room of the lower panes and leaves pane 0 in place; pane 2
    // shrinks to height 0. Maximising pane 0 itself hands it the whole graph.
    EXPECT_EQ(view->arrayCharts[1]->frame.origin.y, G.origin.y);
    EXPECT_EQ(top(1), view->arrayCharts[0]->frame.origin.y);
    EXPECT_EQ(view->arrayCharts[2]->frame.size.height, 0);
    view->setMaximisedPane(view->arrayCharts[0]);
    view->setSubViewsPos();
    EXPECT_EQ(view->arrayCharts[0]->frame, G);
    view->btnMaxLineView->setState(0);

    // A boundary stops at limits instead of refusing: 0 becomes 0.05 for the first. The second
    // must stay 0.03 below that, so it becomes 0.08, and pushing the first to 0.99 brings it back
    // to 0.08 - 0.03 = 0.05.
    EXPECT_TRUE(view->setSplitValue(0, 0));
    EXPECT_FLOAT_EQ(view->splitValue[1][0], 0.05f);
    EXPECT_TRUE(view->setSplitValue(0, 1));
    EXPECT_FLOAT_EQ(view->splitValue[1][1], 0.08f);
    EXPECT_TRUE(view->setSplitValue(0.99, 0));
    EXPECT_FLOAT_EQ(view->splitValue[1][0], 0.05f);
    // Three panes have two boundaries, 0 and 1, so an index outside them is turned down with
    // false.
    EXPECT_FALSE(view->setSplitValue(0.5, 2));
    EXPECT_FALSE(view->setSplitValue(0.5, -1));

    // 600 x 400 caches its graph; 400 x 400 paints directly.
    view->captureView();
    EXPECT_TRUE(view->hasCapturedView());
    // The cached image is dropped so that the recordings below see the panes being painted, not an
    // image being copied.
    view->clearCapturedView(false);
    auto small = DrawnChart({400, 400});
    small->captureView();
    EXPECT_FALSE(small->hasCapturedView());

    // A capture pass paints the panes and stops: no axes, labels or border in the cached image.
    platform::RecordingContext rec({600, 400});
    {
        platform::GraphicsContext::Scope scope(rec);
        // The flag is set by hand to run the pass into a recorder. It must be cleared again, or
        // the second drawing would also stop after the panes.
        view->isCapturingView = true;
        view->drawRect(view->bounds());
        view->isCapturingView = false;
    }
    EXPECT_TRUE(rec.texts().empty());
    // The capture pass leaves early, so this makes sure it still restores each graphics state it
    // saved.
    EXPECT_EQ(rec.saveDepth(), 0);
    rec.clear();
    {
        platform::GraphicsContext::Scope scope(rec);
        view->drawRect(view->bounds());
    }
    EXPECT_EQ(rec.saveDepth(), 0);
    int axisLabels = 0;
    // Axis labels are recognised by their font size of 13, the same size the default colours give
    // the axis.
    for (const auto& call : rec.calls(platform::DrawCall::Kind::kText))
        if (call.font && call.font->pointSize() == 13) ++axisLabels;
    EXPECT_GT(axisLabels, 0);
}

TEST(ChartValueAxis, MidValueLabelsMultiplierMarkAndPercentLabels) {
    auto view = DrawnChart({600, 400});
    auto pane = view->arrayCharts[0];
    // The axes read their range and format from this line object, so the cases below set its
    // fields directly instead of loading data, and draw one axis at a time.
    auto lo = pane->getLineObjectAtIndex(0);
    pane->setFrame({55, 0, 490, 200}, 55, 55);
    // A graph 200 points high with the lower edge at 0 puts the middle at y 100, and the range of
    // 9 to 11 set below makes a point worth 0.01.
    lo->rectGrp = {55, 0, 490, 200};
    auto draw = [&](XChartScaleYView& axis) {
        platform::RecordingContext rec({600, 400});
        platform::GraphicsContext::Scope scope(rec);
        axis.draw(0);
        return rec.calls(platform::DrawCall::Kind::kText);
    };
    // Mid-value rows 30 points apart around 10.00 at y 100.
    lo->isMinuteChart = 1;
    lo->chartType = 1;
    lo->chartDec = 2;
    lo->orgDataRef().bMidValue = true;
    lo->orgDataRef().dMidValue = 10;
    lo->scaleY.dGrpMax = 11;
    lo->scaleY.dGrpMin = 9;
    lo->scaleY.dCoordDelta = 30;
    auto left = draw(*pane->leftScaleView);
    // The checks below index into the list, so a wrong count has to end the test here.
    ASSERT_EQ(left.size(), 9u);
    EXPECT_EQ(left[0].text, "10.00");
    EXPECT_EQ(left[0].color.toInt(), static_cast<uint32_t>(view->xChartViewColor.scaleValueColor));
    // The middle label is drawn first, then the rows below it, then those above: index 1 already
    // has the colour for falling values and index 5 the one for rising.
    EXPECT_EQ(left[1].color.toInt(), static_cast<uint32_t>(view->xChartViewColor.scaleValueDownColor));
    EXPECT_EQ(left[5].color.toInt(), static_cast<uint32_t>(view->xChartViewColor.scaleValueUpColor));
    auto right = draw(*pane->rightScaleView);
    ASSERT_FALSE(right.empty());
    EXPECT_EQ(right[0].text, "0.00%");
    // One row down is 30 of 200 points, that is 0.3 of the range of 2. Measured against the middle
    // value 10, this is -3 percent.
    EXPECT_EQ(right[1].text, "-3.00%");

    // Period labels: 25,000,000 with the divisor 10,000 reads 2500 and the mark x10000 is drawn.
    lo->isMinuteChart = 0;
    lo->chartType = 0;
    lo->orgDataRef().bMidValue = false;
    // A new scale record clears what the previous case left behind, so each case depends only on
    // the fields it sets.
    lo->scaleY = {};
    lo->scaleY.dGrpMax = 30000000;
    lo->scaleY.dGrpMin = 20000000;
    lo->scaleY.dCoordTopVal = 30000000;
    lo->scaleY.dCoordDelta = 5000000;
    lo->scaleY.iX10 = 10000;
    std::vector<std::string> texts;
    for (const auto& call : draw(*pane->leftScaleView)) texts.push_back(call.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "2500"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "x10000"), texts.end());
    // Overlay in percent of the base 10.
    lo->scaleY = {};
    lo->scaleY.dGrpMax = 30;
    lo->scaleY.dGrpMin = 5;
    // The first label is 27, which is 170 percent above 10; the next is 27 - 15 = 12, or 20
    // percent. The one after, -3, lies below the range's lower end of 5 and is left out.
    lo->scaleY.dCoordTopVal = 27;
    lo->scaleY.dCoordDelta = 15;
    pane->leftScaleView->setOverlieType(1, 10);
    texts.clear();
    for (const auto& call : draw(*pane->leftScaleView)) texts.push_back(call.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"170.0%", "20.00%"}));
    // Whole-number data with half steps: the labels take the step's decimals, all of them, and differ.
    lo->chartDec = 0;
    lo->scaleY = {};
    lo->scaleY.dGrpMax = 11.2;
    lo->scaleY.dGrpMin = 9.6;
    // Top value and step are in units of a tenth: 110 is 11.0 and 5 is 0.5. The labels are 11.0,
    // 10.5 and 10.0, and 9.5 falls below 9.6. With the data's 0 decimals neighbouring rows could
    // read the same.
    lo->scaleY.dElement = 10;
    lo->scaleY.dCoordTopVal = 110;
    lo->scaleY.dCoordDelta = 5;
    // Percent mode stays on the axis until it is switched off, and would otherwise turn these
    // labels into percents.
    pane->leftScaleView->setOverlieType(0, 0);
    texts.clear();
    for (const auto& call : draw(*pane->leftScaleView)) texts.push_back(call.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"11.0", "10.5", "10.0"}));
}

// A drag starting inside the graph pans the range; one starting outside it stretches the range
// from the lower edge. Before moving is enabled, the pane must leave the mouse to others.
TEST(ChartPane, MovingChartDragsPanStretchAndKeepTheRangeAtZeroHeight) {
    auto view = DrawnChart({600, 400});
    auto pane = view->arrayCharts[0];
    EXPECT_FALSE(pane->mouseDown({10, 10}));
    pane->enableMovingChart(true);
    // Pan: 10 of 100 points over a range of 10 shift both ends by 1. Stretch: the distance from
    // the lower edge halves from 150 to 75, so the range doubles to 200 and the value under the
    // pointer stays there. A target at the edge or a graph of height 0 would divide by zero, so
    // the range is kept.
    struct Drag {
        platform::Rect grap;
        double max, min;
        platform::Point down, to;
        bool moved;
        double wantMax, wantMin;
    } drags[] = {
        {{0, 0, 100, 100}, 20, 10, {50, 50}, {50, 60}, true, 19, 9},      // pan: up by 10 points
        {{0, 0, 100, 100}, 100, 0, {150, 150}, {150, 75}, true, 200, 0},  // stretch from above
        {{0, 0, 100, 100}, 20, 10, {50, 50}, {50, 50}, false, 20, 10},    // no movement
        {{0, 0, 100, 100}, 100, 0, {150, 150}, {150, 0}, false, 100, 0},  // stretch at the lower edge
        {{0, 0, 100, 0}, 20, 10, {50, 0}, {50, 30}, false, 20, 10},       // a graph of height 0
    };
    for (const auto& d : drags) {
        pane->rectGrap = d.grap;
        pane->dMovingMaxData = d.max;
        pane->dMovingMinData = d.min;
        // The press is accepted even for a graph of height 0; only the drag after it reports that
        // nothing moved.
        EXPECT_TRUE(pane->mouseDown(d.down));
        EXPECT_EQ(pane->mouseDragged(d.to), d.moved) << d.to.y;
        EXPECT_NEAR(pane->dMovingMaxData, d.wantMax, 1e-9) << d.to.y;
        EXPECT_NEAR(pane->dMovingMinData, d.wantMin, 1e-9) << d.to.y;
        EXPECT_TRUE(std::isfinite(pane->dMovingMaxData));
    }
}

TEST(ChartLayout, MeasuredAxisSizesTakeTheWidestTextOfTheWindow) {
    auto view = DrawnChart({600, 400});
    auto lo = view->arrayCharts[0]->getLineObjectAtIndex(0);
    const platform::Font& font = ChartFont("Helvetica Neue", 13);
    // The last text and the last value are wider than the others but lie outside the window, so a
    // measurement that went over all the data would fail here.
    const char* texts[] = {"a", "abcd", "xy", "far beyond the window"};
    double values[] = {5, 12.5, 7, 9999};
    int64_t stamps[] = {0, 0, 0, 0};
    formula::scaleXData& x = view->scaleX;
    x.nSize = x.nTotalItems = 4;
    lo->beginIndex = 0;
    // The end index is included: the window holds items 0, 1 and 2 of the four.
    lo->endIndex = 2;
    // The kinds are 3 for texts, 1 for values, 0 for item numbers and 2 for stamps. Values are
    // measured with two decimals when one has a fraction, item numbers by the largest in the
    // window, and stamps by a fixed sample date, as the stamps here are 0.
    struct Case {
        int32_t kind;
        const char* sample;
        bool upright;
    } cases[] = {{3, "abcd", true}, {1, "12.50", false}, {0, "2", false}, {2, "2018/08/08", false}};
    for (const auto& c : cases) {
        x.nScaleType = c.kind;
        x.ppchText = c.kind == 3 ? const_cast<char**>(texts) : nullptr;
        x.pdData = c.kind == 1 ? values : nullptr;
        x.piData = c.kind == 2 ? stamps : nullptr;
        platform::Size want = ChartTextSize(c.sample, font);
        // Texts stand upright on the axis, so the text's length becomes the height the axis must
        // reserve.
        if (c.upright) std::swap(want.width, want.height);
        EXPECT_EQ(lo->getScaleSizeWithAttributes(font), want) << c.sample;
    }
    // With only whole numbers left in the window the decimals go, and the sample gets a leading
    // space that is part of the measured width.
    values[1] = 150;
    x.nScaleType = 1;
    x.pdData = values;
    EXPECT_EQ(lo->getScaleSizeWithAttributes(font), ChartTextSize(" 150", font));
    // x is the view's own record and points to the local arrays above, which go out of scope
    // before the view does.
    x = formula::scaleXData{};
}

// A one-pane chart made in code over `bars` bars of the formula fixture, drawn into a bitmap.
struct OnePaneChart {
    // Declared first and therefore destroyed last, so the bars outlive the view and the pane that
    // work on them.
    formula_test::ChartTable table;
    std::shared_ptr<XChartView> view = std::make_shared<XChartView>();
    std::shared_ptr<chart::XChartLineView> pane;
    platform::Bitmap bitmap;

    OnePaneChart(int bars, const std::string& formula, platform::Size size)
        : table{formula_test::MakeBars(bars)}, bitmap(int(size.width), int(size.height)) {
        // Data, pane and formula have to be in place before the size and the answer are applied,
        // and only the first draw computes the outputs. Tests can therefore read outputs as soon
        // as the constructor returns.
        SetChartColorScheme(0);
        view->xChartViewColor = DefaultChartViewColor();
        view->sdbData = table.table;
        pane = view->newPane(0);
        pane->setFormula(formula, std::string(), 0, std::string("P"), false);
        view->arrayCharts.push_back(pane);
        view->setChartNumber(1);
        view->setFrame({{0, 0}, size});
        view->applyAnswer(1);
        draw();  // runs the formula
    }
    // Draws with y up, bitmap row 0 at the top.
    void draw() {
        platform::GraphicsContext ctx(bitmap);
        platform::GraphicsContext::Scope scope(ctx);
        // The two calls turn y into height - y. A test that looks up a chart point in the bitmap
        // has to read row height - 1 - y.
        ctx.translate(0, bitmap.height());
        ctx.scale(1, -1);
        view->drawRect(view->bounds());
    }
};

TEST(ChartDrawing, ADenseWindowFillsEveryItemsColumnWithItsCandleAndLine) {
    // 2,500 bars over about 600 points: four items per point column.
    OnePaneChart c(2500, "DRAWKLINE(OPEN,HIGH,LOW,CLOSE);MA5:MA(CLOSE,5);", {720, 300});
    auto& view = c.view;
    auto& pane = c.pane;
    auto& bitmap = c.bitmap;
    view->styleMasks |= XChartView::kScaleZooming;
    view->setChartBegin(0, 2500);
    c.draw();
    bitmap.writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) / "chart-dense.png");
    auto lo = pane->getLineObjectAtIndex(0);
    // The case is about items narrower than a point; if the layout changed and made them wider,
    // the rest would test something else.
    ASSERT_LT(lo->dItemWidth, 1);
    const formula::originalData& d = lo->getOrgData();
    const formula::tagMarkOutput *k = nullptr, *ma = nullptr;
    for (int r = 0; r < d.nOutputs; ++r) {
        // The output's type tells which part of Data is valid: 19 is read as KLine and 0 as
        // BaseLine. Reading the other part would give meaningless pointers.
        if (d.pOutputs[r].nType == 19) k = &d.pOutputs[r];
        if (d.pOutputs[r].nType == 0) ma = &d.pOutputs[r];
    }
    ASSERT_TRUE(k && ma);
    const uint32_t shine = static_cast<uint32_t>(view->xChartViewColor.colorShine),
                   shade = static_cast<uint32_t>(view->xChartViewColor.colorShade),
                   line = lo->getChartLineColor(lo->m_Param.lineColor[ma->Data.BaseLine.nLine]);
    // Bitmap rows run down from the top; chart y runs up.
    auto at = [&](double x, double y) {
        // Row 299 - y undoes the flip for the bitmap of 300 rows, and the mask leaves the alpha
        // byte out of the comparison.
        return bitmap.pixel(int(std::floor(x)), 299 - int(std::floor(y))) & 0xFFFFFF;
    };
    int candles = 0, lines = 0, items = 0;
    // Every seventh item is enough and keeps the test short. The end is limited to the output's
    // own last item, since pHigh and pLow have no values beyond it.
    for (int64_t i = lo->beginIndex; i <= std::min<int64_t>(lo->endIndex, k->Data.KLine.nEnd);
         i += 7, ++items) {
        const double x = std::trunc(lo->getScaleXFromIndex(i));
        // The middle between high and low lies within the candle whatever its open and close are.
        // The average may cross the candle there, so its colour counts as well.
        const double mid =
            (lo->getScaleYFromValue(k->Data.KLine.pHigh[i]) + lo->getScaleYFromValue(k->Data.KLine.pLow[i])) /
            2;
        const uint32_t c = at(x, mid);
        candles += c == (shine & 0xFFFFFF) || c == (shade & 0xFFFFFF) || c == (line & 0xFFFFFF);
        const double y = std::trunc(lo->getScaleYFromValue(ma->Data.BaseLine.pValues[i]));
        // MA(CLOSE,5) has its first value at item 4. Of the sampled items 0, 7, 14 and so on only
        // item 0 comes before it, hence items - 1 below.
        if (i >= 4) lines += at(x, y) == (line & 0xFFFFFF);
    }
    EXPECT_EQ(candles, items);
    EXPECT_EQ(lines, items - 1);  // all but item 0, before the first average
}

// Value-axis labels of panes of every height and range stand apart: each label's box ends before the
// next one's starts, also with a colour record that leaves the axis font size at 0.
TEST(ChartValueAxis, LabelsOfLowAndTallPanesDoNotOverlap) {
    struct Case {
        const char* formula;
        double height, fontSize;
    } cases[] = {
        {"V:VOL,VOLSTICK;", 130, 0},
        {"V:VOL,VOLSTICK;", 130, 12},
        {"M:(CLOSE-OPEN)/100;", 120, 0},
        {"DRAWKLINE(OPEN,HIGH,LOW,CLOSE);", 300, 0},
        {"DRAWKLINE(OPEN,HIGH,LOW,CLOSE);", 600, 13},
        {"R:CLOSE*1000;", 160, 9},
    };
    for (const auto& k : cases) {
        OnePaneChart c(200, k.formula, {600, k.height});
        // The constructor has already drawn with the default font. The cached image and the old
        // range are dropped so that the recorded drawing is laid out with the new size.
        c.view->xChartViewColor.pointScaleXFontSize = k.fontSize;
        c.view->clearCapturedView(false);
        c.pane->resetMaxMin();
        platform::RecordingContext rec({600, k.height});
        {
            platform::GraphicsContext::Scope scope(rec);
            // The recorder gets the same flip as the bitmap, so deviceBounds are given with y
            // running down from the top.
            rec.translate(0, k.height);
            rec.scale(1, -1);
            c.view->drawRect(c.view->bounds());
        }
        const platform::Rect g = c.view->rectGraph;
        std::vector<platform::Rect> left, right;
        for (const auto& call : rec.calls()) {
            if (call.kind != platform::DrawCall::Kind::kText) continue;
            const platform::Rect& b = call.deviceBounds;
            // The graph's lower edge in chart y is at height minus that value in device y; texts
            // from there down belong to the time axis.
            if (b.minY() >= k.height - g.minY()) continue;  // the time axis below the graph
            // Texts that end before the graph belong to the left axis and those that begin after
            // it to the right one; titles and texts inside the graph fall in neither list.
            if (b.maxX() <= g.minX()) left.push_back(b);
            if (b.minX() >= g.maxX()) right.push_back(b);
        }
        for (auto* labels : {&left, &right}) {
            // With fewer than two labels the loop below has nothing to compare, so tall panes must
            // show at least three.
            EXPECT_GE(labels->size(), k.height >= 300 ? 3u : 1u) << k.formula << " " << k.height;
            // Labels are recorded in drawing order, which need not run from top to bottom, and
            // only neighbours are compared.
            std::sort(labels->begin(), labels->end(),
                      [](const platform::Rect& a, const platform::Rect& b) { return a.minY() < b.minY(); });
            for (size_t i = 1; i < labels->size(); ++i)
                EXPECT_LE((*labels)[i - 1].maxY(), (*labels)[i].minY() + 0.5)
                    << k.formula << " " << k.height << " font " << k.fontSize << " label " << i;
        }
    }
}

// At every zoom from 50 to 5,000 bars, what is written straight into the bitmap's pixels (pixel columns,
// candles and sticks on whole pixels) equals the path fill of the same shapes: whole frames of K-lines
// with averages, volume and colour sticks, swapped axes.
TEST(ChartDrawing, FramesAtEveryZoomWrittenStraightEqualThePathFill) {
    const char* formulas[] = {
        "DRAWKLINE(OPEN,HIGH,LOW,CLOSE);MA5:MA(CLOSE,5);MA10:MA(CLOSE,10);",
        "V:VOL,VOLSTICK;MAV5:MA(VOL,5);",
        "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;",
        "CHARTSTYLE:SwitchXY(1),Scale(Left "
        "Bottom),Size(AUTO,AUTO);DRAWKLINE(OPEN,HIGH,LOW,CLOSE);MA5:MA(CLOSE,5);",
    };
    for (const char* formula : formulas) {
        OnePaneChart c(5000, formula, {1600, 500});
        c.view->styleMasks |= XChartView::kScaleZooming;
        // From about 30 points an item down to several items in one point, so that both wide
        // candles and pixel columns occur.
        for (int bars : {50, 400, 800, 1300, 2500, 5000}) {
            // The window begins so that it ends with the last bar at each zoom.
            c.view->setChartBegin(5000 - bars, bars);
            auto frame = [&](bool direct) {
                // The switch is global. It is set for this frame only and put back to true below,
                // because other drawing relies on the direct writing.
                platform::detail::writeAlignedRectsDirectly = direct;
                {
                    // Each frame on a clear bitmap (the title strip blends over what lies beneath).
                    platform::GraphicsContext clear(c.bitmap);
                    clear.clearRect({0, 0, 1600, 500});
                }
                // Without this the second frame could be copied from the image cached by the
                // first, and the two would be equal without a path ever being filled.
                c.view->clearCapturedView(false);
                c.draw();
                platform::detail::writeAlignedRectsDirectly = true;
                // Both frames use the same bitmap, so the pixels are copied out before the next
                // frame clears it.
                std::vector<uint32_t> pixels;
                for (int y = 0; y < 500; ++y)
                    for (int x = 0; x < 1600; ++x) pixels.push_back(c.bitmap.pixel(x, y));
                return pixels;
            };
            const auto direct = frame(true);
            // If the view limited the number of items, two equal frames would say nothing about
            // this zoom.
            ASSERT_EQ(c.view->chartItems, bars) << formula;
            if (formula == formulas[0])
                c.bitmap.writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) /
                                  ("chart-zoom-" + std::to_string(bars) + ".png"));
            const auto path = frame(false);
            // The vectors are compared to a bool on purpose: EXPECT_EQ would try to print vectors
            // of 800,000 pixels on a failure.
            EXPECT_TRUE(direct == path) << formula << " at " << bars << " bars";
        }
    }
}

// Items less than two points apart draw a line as pixel columns: every column from the first item to the
// last holds the line (none left out between two items), each item's column holds its own height, and a
// gap in the values leaves its columns empty.
TEST(ChartDrawing, AColumnLineLeavesNoColumnOutAndMeetsEveryItem) {
    for (int bars : {800, 1000, 1400, 2500}) {
        // The formula gives no value where the bar's position modulo 300 is 281 to 299, so each
        // 300 bars have a gap of 19 items.
        OnePaneChart c(3000, "M:IF(MOD(BARPOS,300)>280,DRAWNULL,C);", {1600, 400});
        c.view->styleMasks |= XChartView::kScaleZooming;
        c.view->setChartBegin(3000 - bars, bars);
        c.view->clearCapturedView(false);
        c.draw();
        auto lo = c.pane->getLineObjectAtIndex(0);
        ASSERT_LT(lo->dItemWidth, XChartLineObject::kColumnLineItemWidth) << bars;
        const formula::originalData& d = lo->getOrgData();
        ASSERT_GE(d.nOutputs, 1);
        const formula::BaseLineDefine& line = d.pOutputs[0].Data.BaseLine;
        const uint32_t colour = lo->getChartLineColor(lo->m_Param.lineColor[line.nLine]) & 0xFFFFFF;
        // Looks for the line's colour in one column between two chart heights, both included and
        // limited to the bitmap, so callers may pass a row outside it.
        auto inked = [&](int x, int y0, int y1) {
            for (int y = std::max(0, y0); y <= std::min(399, y1); ++y)
                if ((c.bitmap.pixel(x, 399 - y) & 0xFFFFFF) == colour) return true;
            return false;
        };
        int items = 0, missed = 0, inkedInGaps = 0, gapColumns = 0;
        // lastX is -1 until the first drawn item; columns before it are not checked.
        int lastX = -1, lastY = 0;
        bool broken = false;
        for (int64_t i = lo->beginIndex; i <= std::min<int64_t>(lo->endIndex, line.nEnd); ++i) {
            const double v = line.pValues[i];
            // Values that are not finite or reach 9.9e12 count as missing. A gap matters only
            // after a drawn item, so leading missing values do not set broken.
            if (!std::isfinite(v) || v >= 9.9e12) {
                broken = lastX >= 0;
                continue;
            }
            const int x = int(std::trunc(lo->getScaleXFromIndex(i)));
            const int y = int(std::trunc(lo->getScaleYFromValue(v)));
            ++items;
            // The pixel at the item's exact height must be inked, without tolerance, so a column
            // that averaged several items would be noticed.
            missed += !inked(x, y, y);
            // Between two items every column holds the line; across a gap none does.
            for (int col = lastX + 1; lastX >= 0 && col < x; ++col) {
                if (!broken) {
                    // Between two items the line may lie anywhere between their heights; one row
                    // more on both sides allows for the truncation of the two ends.
                    missed += !inked(col, std::min(y, lastY) - 1, std::max(y, lastY) + 1);
                } else {
                    ++gapColumns;
                    // The whole height is searched, because a line wrongly drawn across the gap
                    // could pass at any height.
                    inkedInGaps += inked(col, 0, 399);
                }
            }
            lastX = x;
            lastY = y;
            broken = false;
        }
        // Proves that the loop met real items; about 281 in 300 have a value.
        EXPECT_GT(items, bars / 2) << bars;
        EXPECT_EQ(missed, 0) << bars << " bars";
        // Likewise, the finding that gaps are empty counts only if some gap was wide enough to
        // leave columns between its items.
        EXPECT_GT(gapColumns, 0) << bars;
        EXPECT_EQ(inkedInGaps, 0) << bars << " bars";
    }
}

TEST(ChartDrawing, SwappedAxesDrawTheTimeStripBesideThePanes) {
    OnePaneChart c(400,
                   "CHARTSTYLE:SwitchXY(1),Scale(Left "
                   "Bottom),Size(AUTO,AUTO);DRAWKLINE(OPEN,HIGH,LOW,CLOSE);MA5:MA(CLOSE,5);",
                   {600, 700});
    auto& view = c.view;
    // The test does not set this bit itself: it must have come from the CHARTSTYLE part of the
    // formula.
    ASSERT_TRUE(view->styleMasks & XChartView::kXYSwitching);
    view->setChartBegin(250, 150);
    c.draw();
    c.bitmap.writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) / "chart-swapped.png");
    XChartScaleXView& axis = *view->scaleXView;
    const platform::Rect strip = axis.frame;
    ASSERT_GT(strip.size.width, 20);
    // Placed again after the drawing with the same frame and window, so the boxes are where the
    // texts were drawn.
    const auto placed = axis.placeSwappedDateTime();
    ASSERT_GE(placed.labels.size(), 3u);
    const uint32_t background = static_cast<uint32_t>(view->xChartViewColor.scaleBackground);
    for (const auto& l : placed.labels) {
        SCOPED_TRACE(l.text);
        // Inside the strip, at its item's height, with ink where the text is.
        EXPECT_GE(l.box.origin.x, strip.origin.x);
        EXPECT_LE(l.box.origin.x + l.box.size.width, strip.origin.x + strip.size.width);
        // With swapped axes getScaleXFromIndex gives a height, and the label is centred on it.
        EXPECT_NEAR(l.box.origin.y + l.box.size.height / 2, axis.getScaleXFromIndex(l.item), 0.01);
        int ink = 0;
        // Counts the pixels in the label's box that differ from the strip's background, which goes
        // through DeviceColor first so that it is compared in the bitmap's form.
        for (int y = int(l.box.origin.y); y < int(l.box.origin.y + l.box.size.height); ++y)
            for (int x = int(l.box.origin.x); x < int(l.box.origin.x + l.box.size.width); ++x)
                ink +=
                    (c.bitmap.pixel(x, 699 - y) & 0xFFFFFF) != (DeviceColor(background).toInt() & 0xFFFFFF);
        EXPECT_GT(ink, 10);
    }
}

// Dotted lines copied from drawn runs give the pixels of the plain dashed stroke: lines on whole and
// half points, up and down, lengths with a part period left, runs longer than one copy, both widths, a
// see-through colour, flipped and unflipped contexts; and the chart's grid in a 150-bar frame.
TEST(ChartDrawing, CopiedDottedLinesMatchTheDashedStroke) {
    // With 1 on and 2 off a period is 3 points. The line from 20 to 250 is 230 long, 76 periods
    // and 2 points over, while 20 to 251 is exactly 77; both endings must match, and so must lines
    // drawn backwards.
    struct Case {
        double d, ty;  // the context's y scale and move
        double on, off, width;
        uint32_t color;
        std::vector<std::pair<platform::Point, platform::Point>> lines;
    } cases[] = {
        {-1,
         300,
         1,
         2,
         1,
         0xFF808080u,
         {{{10.5, 20}, {10.5, 250}}, {{20, 20}, {20, 251}}, {{30.5, 250}, {30.5, 21}}}},
        {1,
         0,
         1,
         2,
         1,
         0x80FF0000u,
         {{{5, 40.5}, {390, 40.5}}, {{5, 60}, {388, 60}}, {{390, 80.5}, {7, 80.5}}}},
        {-1, 300, 1, 2, 2, 0xFF0000FFu, {{{5, 100.5}, {394, 100.5}}, {{50.5, 5}, {50.5, 6}}}},
        {1, 0, 2, 2, 1, 0xFF00AA00u, {{{3, 3.5}, {398, 3.5}}, {{60.5, 0}, {60.5, 299}}}},
        {-1, 300, 1, 2, 1, 0xFF808080u, {{{1.5, 0}, {1.5, 300}}, {{0, 150}, {400, 150}}}},
    };
    for (const auto& c : cases) {
        auto draw = [&](bool copied) {
            // Runs kept from an earlier case are forgotten, so the result does not depend on the
            // order of the cases.
            ClearDottedRuns();
            g_copyDottedRuns = copied;
            platform::Bitmap bitmap(400, 300);
            platform::GraphicsContext ctx(bitmap);
            platform::GraphicsContext::Scope scope(ctx);
            ctx.setFillColor(platform::Color::whiteColor());
            ctx.fillRect({0, 0, 400, 300});
            ctx.translate(0, c.ty);
            ctx.scale(1, c.d);
            // The lines go into one path, so a copy has to start its pattern anew at each moveTo,
            // as the dashed stroke does.
            platform::BezierPath path;
            for (const auto& [from, to] : c.lines) {
                path.moveTo(from);
                path.lineTo(to);
            }
            StrokeDottedPath(ctx, path, c.on, c.off, c.width, platform::Color::fromInt(c.color));
            // The switch is global and is restored at once, so later tests run with copying on.
            g_copyDottedRuns = true;
            std::vector<uint32_t> pixels;
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x) pixels.push_back(bitmap.pixel(x, y));
            return pixels;
        };
        const auto plain = draw(false), copied = draw(true);
        EXPECT_EQ(copied, plain) << c.on << "/" << c.off << " width " << c.width << " d " << c.d;
        // Two empty bitmaps would also be equal; at least one pixel has to differ from the first.
        EXPECT_NE(plain, std::vector<uint32_t>(plain.size(), plain[0]));
    }
    // The same comparison for a whole chart, where the grid lines come from the layout and not
    // from a table. A new chart for each frame leaves no cached graph image to share.
    auto frame = [](bool copied) {
        ClearDottedRuns();
        g_copyDottedRuns = copied;
        OnePaneChart c(2500, "DRAWKLINE(OPEN,HIGH,LOW,CLOSE);MA5:MA(CLOSE,5);", {1000, 500});
        c.view->styleMasks |= XChartView::kScaleZooming | XChartView::kScaleMoving;
        c.view->setChartBegin(2350, 150);
        c.draw();
        g_copyDottedRuns = true;
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 1000; ++x) pixels.push_back(c.bitmap.pixel(x, y));
        return pixels;
    };
    EXPECT_TRUE(frame(true) == frame(false));
}

TEST(ChartPane, OverlayTakesTheBaseValueAtTheBaseDateAndDrawsInPercentOfIt) {
    // An average over one bar is the close itself, so the output gives the test the close prices
    // by item.
    OnePaneChart c(100, "M1:MA(CLOSE,1);", {600, 300});
    auto& view = c.view;
    auto& pane = c.pane;
    auto draw = [&] { c.draw(); };
    auto lo = pane->getLineObjectAtIndex(0);
    const double* close = nullptr;
    // The output with type 0 is the line; its values belong to the line object, and the pointer is
    // used again after later drawings with an unchanged formula.
    for (int r = 0; r < lo->getOrgData().nOutputs; ++r)
        if (lo->getOrgData().pOutputs[r].nType == 0)
            close = lo->getOrgData().pOutputs[r].Data.BaseLine.pValues;
    ASSERT_TRUE(close);
    const int64_t* stamps = view->scaleX.piData;
    ASSERT_TRUE(stamps);
    // Base kinds: the item `relate` before the last, or the first item when that is beyond the data.
    EXPECT_EQ(lo->calcBaseDateTime(2, 0, 0), stamps[99]);
    // 150 back from the last of 100 items is before the data, so the first stamp is taken instead
    // of an index below 0.
    EXPECT_EQ(lo->calcBaseDateTime(2, 0, 150), stamps[0]);
    // Kind 3 uses the date it is given and does not look at the data.
    EXPECT_EQ(lo->calcBaseDateTime(3, 12345, 0), 12345);
    // A date between two items takes the earlier item's value; one before the first item the first.
    lo->baseDateType = 3;
    // An hour after item 40 is still item 40, a day before the data is item 0, and an exact match
    // with the last stamp is item 99.
    struct Base {
        int64_t stamp;
        int64_t index;
    } bases[] = {{stamps[40] + 3600000, 40}, {stamps[0] - 86400000, 0}, {stamps[99], 99}};
    for (const auto& b : bases) {
        EXPECT_EQ(lo->setOverlieType(1, b.stamp), close[b.index]) << b.index;
        EXPECT_EQ(lo->baseValueIndex, b.index);
    }
    // The pane overlaid from the window's start: its range and mapping are in percent of that base.
    pane->setOverlie(1, -1, 0, 0);
    view->setChartBegin(20, 60);
    draw();
    // Read after the draw, once the window is settled; the base follows the first visible item,
    // not the first one of the data.
    const double base = close[lo->beginIndex];
    EXPECT_EQ(lo->baseValue, base);
    EXPECT_NEAR(lo->maxPercent, (lo->scaleY.dGrpMax - base) * 100 / base, 1e-9);
    const platform::Rect& g = lo->getGraphicRect();
    // The height of 0 percent by linear interpolation. The base value must map to it, within half
    // a point for snapping.
    const double zero = g.origin.y + g.size.height * (0 - lo->minPercent) / (lo->maxPercent - lo->minPercent);
    EXPECT_NEAR(lo->getScaleYFromValue(base), zero, 0.5);
    // The right axis switches to percent while the left one keeps plain values, so both can be
    // read side by side.
    EXPECT_EQ(pane->rightScaleView->overlieType, 1);
    EXPECT_EQ(pane->rightScaleView->baseValue, base);
    EXPECT_EQ(pane->leftScaleView->overlieType, 0);
    // Back to plain values.
    pane->setOverlie(0, -1, 0, 0);
    draw();
    EXPECT_EQ(pane->rightScaleView->overlieType, 0);
    EXPECT_NEAR(lo->getScaleYFromValue(lo->scaleY.dGrpMax), g.origin.y + g.size.height, 0.5);
}

TEST(ChartWindow, ZoomAndMoveByTheirUnits) {
    auto view = DrawnChart({1052, 400});
    std::vector<int64_t> stamps;
    for (int i = 0; i < 200; ++i) stamps.push_back(Stamp(2020, 1, 1) + i * 86400000LL);
    // The view gets stamps and row count directly, without a request; zoom limits and announced
    // dates are taken from them.
    view->scaleX.nTotalItems = view->scaleX.nSize = 200;
    view->scaleX.nEnd = 199;
    view->scaleX.piData = stamps.data();
    view->sdbData.nTbRows = 200;
    // 750 points for 150 items make 5 points an item.
    view->rectGraph.size.width = 750;
    view->styleMasks |= XChartView::kScaleZooming | XChartView::kScaleMoving;
    // The packet is shared with the view, so the test sees what an announcement writes into it.
    auto range = std::dynamic_pointer_cast<xbase::XActionPacket_CursorRange>(view->actionBeginToEnd->data);
    ASSERT_TRUE(range);

    struct Zoom {
        // A positive delta shows fewer items, a negative one more: at 150 items 0.3 changes the
        // count by one and 3 by three. 10 is the fewest items, so zooming in further leaves it.
        int64_t items;
        double delta;
        int64_t after;
    } zooms[] = {{150, 0.3, 149}, {150, -0.3, 151}, {10, 1, 10}, {150, -3, 153}};
    for (const auto& z : zooms) {
        view->chartItems = z.items;
        view->beginIndex = 0;
        // The zoom keeps a running amount between calls; clearing it makes each row independent of
        // the one before.
        view->zoomCount = 0;
        view->zoomChart(z.delta);
        EXPECT_EQ(view->chartItems, z.after) << z.delta;
    }
    // 100 steps outwards would go far beyond the data; the count stops at 205, a little above the
    // 200 items.
    for (int k = 0; k < 100; ++k) view->zoomChart(-5);
    EXPECT_EQ(view->chartItems, 205);

    // A second view in the same panel, linked to the range announcement, receives it.
    auto dock = std::make_shared<xbasetest::StandInDock>();
    auto probe = std::make_shared<xbasetest::XProbeView>();
    dock->place(view, "chart");
    view->actionBeginToEnd->addReceiveObject(dock->place(probe, "probe"));

    // Items 5 points wide: 0.01 item at a time moves nothing until more than 2 items add up.
    view->chartItems = 150;
    view->setChartBegin(40, 150);
    EXPECT_EQ(probe->received, 1u);
    // A marker that is no valid stamp: as long as it is still there, no announcement has rewritten
    // the packet.
    range->begin = range->end = -7;
    ASSERT_EQ(view->beginIndex, 40);
    // 150 moves of 0.01 add up to 1.5 items, still below the threshold of 2, so neither window nor
    // packet changes. The next 0.55 brings the sum to 2.05.
    for (int k = 0; k < 150; ++k) view->moveChart(0.01);
    EXPECT_EQ(view->beginIndex, 40);
    EXPECT_EQ(range->begin, -7);
    EXPECT_EQ(probe->received, 1u);
    view->moveChart(0.55);
    EXPECT_EQ(view->beginIndex, 37);  // 40 - 2.05, truncated
    EXPECT_EQ(range->begin, stamps[37]);
    // The announced end is the begin plus the 150 items of the window: 37 + 150 = 187.
    EXPECT_EQ(range->end, stamps[187]);
    EXPECT_EQ(probe->received, 2u);
    EXPECT_EQ(probe->lastReceivedID, 0x10010001);
    // At begin 0 no range is announced.
    range->begin = -7;
    // A move far past the start stops at 0 rather than going negative.
    view->moveChart(100);
    EXPECT_EQ(view->beginIndex, 0);
    EXPECT_EQ(range->begin, -7);
    EXPECT_EQ(probe->received, 2u);
    // The stamps are a local vector that goes before the view does, so the view must not keep the
    // pointer.
    view->scaleX.piData = nullptr;
}

}  // namespace
}  // namespace charttest
