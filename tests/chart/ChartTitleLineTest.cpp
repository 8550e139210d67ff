// The title line of an indicator (identifier, parameters, each line's label, value and arrow at the
// cursor) and the chart's title line of TITLE and TITLEIF records, seen through a recording context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chart/ChartDrawText.h"
#include "chart/ChartScale.h"
#include "chart/ChartTitleLine.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartTitleBoxView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHMarkOutput.h"
#include "platform/graphics/RecordingContext.h"

namespace charttest {
namespace {

using namespace chart;
using platform::DrawCall;

char* TitleText(const char* t) {
    char* out = new char[std::strlen(t) + 1];
    std::strcpy(out, t);
    return out;
}

class TitleLines : public ::testing::Test {
  protected:
    void SetUp() override {
        SetChartColorScheme(0);
        colors = DefaultChartViewColor();
        std::strcpy(colors.chScaleYFontName, "Helvetica Neue");
        colors.pointScaleYFontSize = 12;
        std::strcpy(colors.chTitleFontName, "Helvetica Neue");
        colors.pointTitleFontSize = 12;
        scaleX.nTotalItems = 5;
        scaleX.nSize = 5;
        scaleX.nEnd = 4;
        o = XChartLineObject::initWithXChartView(nullptr, &colors, nullptr, &scaleX);
    }
    // An output line n with values over items 0..4 and a label template.
    void Line(int n, const char* code, std::vector<double> values, int64_t color = 0xFF0000FF) {
        o->m_Prop.n_Lines = std::max(o->m_Prop.n_Lines, n + 1);
        std::strcpy(o->m_Prop.lines[n].szCode, code);
        o->m_Param.b_DrawFlag[n] = 1;
        o->m_Param.lineColor[n] = color;
        auto& r = *formula::AddMarkOutput(&o->orgDataRef(), 0);
        auto* v = static_cast<double*>(std::malloc(sizeof(double) * values.size()));
        std::copy(values.begin(), values.end(), v);
        r.Data.BaseLine = {n, 2, 0, static_cast<int32_t>(values.size()) - 1, kInvalidValue, v};
    }
    std::vector<DrawCall> Draw(int64_t index) {
        platform::RecordingContext ctx({600, 100});
        platform::GraphicsContext::Scope scope(ctx);
        o->drawLineValueAtIndex(index, {10, 0, 580, 60});
        return ctx.calls();
    }
    static std::vector<std::string> Texts(const std::vector<DrawCall>& calls) {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.kind == DrawCall::Kind::kText) out.push_back(c.text);
        return out;
    }
    static int Fills(const std::vector<DrawCall>& calls, uint32_t color) {
        int n = 0;
        for (const auto& c : calls) n += c.kind == DrawCall::Kind::kFill && c.color.toInt() == color;
        return n;
    }

    XChartViewColor colors;
    formula::scaleXData scaleX{};
    std::shared_ptr<XChartLineObject> o;
};

TEST_F(TitleLines, AnIndicatorShowsItsParametersAndEachLinesValueWithArrows) {
    std::strcpy(o->m_Prop.chID, "MACD");
    o->m_Prop.n_Params = 3;
    const int64_t params[] = {12, 26, 9};
    for (int k = 0; k < 3; ++k) o->m_Param.param[k].l_param = params[k];
    Line(0, "DIF=%.4f", {1, 2, 3, 3, 2});
    Line(1, "DEA=%.2f", {5, 4, 3, 2, 1});
    Line(2, "MACD=%.2f", {1, 1, 1, 1, 1});
    o->m_Param.lineMask[2] = 0x02;  // NOTEXT
    const auto calls = Draw(2);
    EXPECT_EQ(Texts(calls), (std::vector<std::string>{"MACD(12,26,9)", "DIF=3.0000", "DEA=3.00"}));
    const uint32_t up = static_cast<uint32_t>(colors.colorUp) | 0,
                   down = static_cast<uint32_t>(colors.colorDown);
    EXPECT_EQ(Fills(calls, platform::Color::fromInt(up).toInt()), 1);
    EXPECT_EQ(Fills(calls, platform::Color::fromInt(down).toInt()), 1);
    EXPECT_GT(o->rectTitle.size.width, 0);
}

TEST_F(TitleLines, TheCursorIsClampedAndTheFirstItemHasNoArrow) {
    Line(0, "V=%.1f", {1, 2, 3, 4, 5});
    struct Case {
        int64_t index;
        const char* text;
        int arrows;
    } cases[] = {{-5, "V=1.0", 0}, {0, "V=1.0", 0}, {3, "V=4.0", 1}, {99, "V=5.0", 1}};
    for (const auto& c : cases) {
        const auto calls = Draw(c.index);
        EXPECT_EQ(Texts(calls), (std::vector<std::string>{c.text})) << c.index;
        EXPECT_EQ(Fills(calls, platform::Color::fromInt(uint32_t(colors.colorUp)).toInt()), c.arrows)
            << c.index;
    }
}

// A line that reaches 100,000 (a volume, an amount) reads in 万 and 亿 at every item, its quiet ones
// too, as the minute chart's VOL beside the K-line's; a line that stays below (a price, an index's
// points) keeps its own decimals.
TEST_F(TitleLines, LinesOfLargeValuesShowInWanAndYiUnits) {
    Line(0, "VOL=%.2f", {11850000, 37300, 2.5e9, -3e5, 0});
    struct Case {
        int64_t index;
        const char* text;
    } cases[] = {{0, "VOL=1185.00万"}, {1, "VOL=3.73万"}, {2, "VOL=25.00亿"}, {3, "VOL=-30.00万"}, {4, "VOL=0.00"}};
    for (const auto& c : cases) EXPECT_EQ(Texts(Draw(c.index)), (std::vector<std::string>{c.text})) << c.index;
}

// A line of whole numbers (shares) reaching 10,000 reads in 万 too; a line of prices below 100,000,
// an index's points, keeps its decimals.
TEST_F(TitleLines, WholeNumberLinesFromTenThousandAndPricesBelowAHundredThousand) {
    Line(0, "VOL=%.2f", {26500, 9000, 12000, 300, 0});
    EXPECT_EQ(Texts(Draw(0)), (std::vector<std::string>{"VOL=2.65万"}));
    EXPECT_EQ(Texts(Draw(1)), (std::vector<std::string>{"VOL=9000.00"})) << "below 10,000 no unit";
    o = XChartLineObject::initWithXChartView(nullptr, &colors, nullptr, &scaleX);
    Line(0, "PRICE=%.2f", {10234.56, 99999.5, 3000, 3001, 3002});
    EXPECT_EQ(Texts(Draw(0)), (std::vector<std::string>{"PRICE=10234.56"}));
    EXPECT_EQ(Texts(Draw(1)), (std::vector<std::string>{"PRICE=99999.50"}));
}

// Past a line's last value (no cursor, or the cursor over the minutes of a session still to trade) the
// title shows that last value; a gap inside the line shows none.
TEST_F(TitleLines, PastTheLastValueTheTitleShowsTheLastValue) {
    Line(0, "V=%.1f", {1, kInvalidValue, 3, kInvalidValue, kInvalidValue});
    EXPECT_EQ(Texts(Draw(10000000)), (std::vector<std::string>{"V=3.0"}));
    EXPECT_EQ(Texts(Draw(4)), (std::vector<std::string>{"V=3.0"}));
    EXPECT_EQ(Texts(Draw(1)), (std::vector<std::string>{}));
}

TEST_F(TitleLines, LabelTemplatesThatDoNotFitTheirArgumentsShowLiterally) {
    std::strcpy(o->m_Prop.chID, "T");
    Line(0, "%s%n", {1, 2, 3, 4, 5});
    Line(1, "%d%d%d%.2f", {1, 2, 3, 4, 5});
    EXPECT_EQ(Texts(Draw(4)), (std::vector<std::string>{"T", "%s%n", "%d%d%d%.2f"}));
}

TEST_F(TitleLines, ABoundPeriodParameterAppearsInItsLinesLabel) {
    std::strcpy(o->m_Prop.chID, "MA");
    o->m_Prop.n_Params = 1;
    o->m_Prop.params[0].cBoundLine = 1;
    o->m_Param.param[0].l_param = 5;
    Line(0, "MA(%ld)=%.2f", {1, 2, 3, 4, 5.256});
    o->m_Prop.lines[0].cBoundParam = 1;
    EXPECT_EQ(Texts(Draw(4)), (std::vector<std::string>{"MA", "MA(5)=5.26"}));
}

// ---- the chart's title line

struct TitleRecord {
    int type;
    const char* name;
    const char* format;
    std::vector<char> marks;
    std::vector<double> values;
    bool splitLine = false;
};

// The records as TITLE (23) and TITLEIF (24) outputs of a run record, in blue with two decimals.
void AddTitleRecords(formula::originalData* run, const std::vector<TitleRecord>& records) {
    for (const auto& r : records) {
        auto& out = *formula::AddMarkOutput(run, r.type);
        auto* data = new formula::tagTitleData{};
        data->nCount = static_cast<int32_t>(r.marks.size());
        data->nDec = 2;
        data->pMarks = new char[r.marks.size()];
        std::copy(r.marks.begin(), r.marks.end(), data->pMarks);
        data->pValues = new double[r.values.size()];
        std::copy(r.values.begin(), r.values.end(), data->pValues);
        out.Data.Title = {TitleText(r.name), TitleText(r.format), nullptr, 0xFF0000FF, -1, 0, int8_t(r.splitLine), 0,
                          data};
    }
}

TEST_F(TitleLines, TheChartTitleShowsTitleRecordsAtTheCursorWithArrowsAndMissingValues) {
    const std::vector<TitleRecord> records = {
        {23, "成交:", "up", {1, 1, 0, 1}, {10, 11, 12, kInvalidValue}},
        {24, "比:", "arrow", {1, 2, 3, 1}, {1, 2, 3, 4}},
        {23, "幅:", "%", {1, 1, 1, 1}, {1.5, 2.5, 3.5, 4.5}},
    };
    AddTitleRecords(&o->orgDataRef(), records);
    formula::originalData main{};
    formula::scaleXData axis{};
    axis.nTotalItems = 10;  // more items than the title records hold: their own count bounds the index
    main.pScaleX = &axis;
    XChartTitleView title(nullptr, &colors);
    struct Case {
        int64_t index;
        std::vector<std::string> texts;
        uint32_t arrowColour;
    } cases[] = {
        {0, {"成交:", "10.00", "比:", "1.00", "幅:", "1.50", "%"}, uint32_t(colors.colorUp)},
        {1, {"成交:", "11.00", "比:", "2.00", "幅:", "2.50", "%"}, uint32_t(colors.colorDown)},
        {2, {"比:", "3.00", "幅:", "3.50", "%"}, 0},
        {3, {"成交:", "---", "比:", "4.00", "幅:", "4.50", "%"}, uint32_t(colors.colorUp)},
        {9, {"成交:", "---", "比:", "4.00", "幅:", "4.50", "%"}, uint32_t(colors.colorUp)},
        {-5, {"成交:", "10.00", "比:", "1.00", "幅:", "1.50", "%"}, uint32_t(colors.colorUp)},
    };
    for (const auto& c : cases) {
        platform::RecordingContext ctx({600, 40});
        platform::GraphicsContext::Scope scope(ctx);
        title.drawDataVale(&main, c.index);
        title.drawViewObjectLineText(*o, o->getOrgData(), {0, 0, 600, 30});
        EXPECT_EQ(Texts(ctx.calls()), c.texts) << c.index;
        if (c.arrowColour) {
            int arrows = 0;
            for (const auto& call : ctx.calls())
                arrows += call.kind == DrawCall::Kind::kFill &&
                          call.color.toInt() == platform::Color::fromInt(c.arrowColour).toInt();
            EXPECT_GE(arrows, 1) << c.index;
        }
    }
}

TEST_F(TitleLines, TheTitleBoxStacksTheShownRowsWithSplitLinesUnderTheirRows) {
    // Three rows, the second with the split line; at item 1 the first does not show.
    const std::vector<TitleRecord> records = {
        {23, "开:", "", {1, 0}, {10, 11}},
        {23, "高:", "", {1, 1}, {12, 13}, true},
        {23, "低:", "", {1, 1}, {8, 9}},
    };
    formula::originalData rows{};
    formula::scaleXData axis{};
    axis.nTotalItems = 2;
    rows.pScaleX = &axis;
    rows.TitleBox.borderColor = 0xFF00FF00;
    AddTitleRecords(&rows, records);
    XChartTitleBoxView box(nullptr, &colors, nullptr);
    const double hL =
        ChartTextSize("标题", ChartFont(colors.chTitleFontName, colors.pointTitleFontSize)).height;
    // The labels' tops and the split line's height at an item.
    auto draw = [&](int64_t index, std::vector<std::string>* labels) {
        platform::RecordingContext ctx({200, 200});
        platform::GraphicsContext::Scope scope(ctx);
        box.cursorIndex = index;
        box.drawViewObjectLineText(*o, rows, {0, 0, 120, 100});
        std::vector<double> tops;
        for (const auto& call : ctx.calls(DrawCall::Kind::kText))
            if (call.text.back() == ':') {
                tops.push_back(call.bounds.maxY());
                labels->push_back(call.text);
            }
        double line = 0;
        for (const auto& call : ctx.calls())
            if (call.kind == DrawCall::Kind::kStroke && call.color.toInt() == 0xFF00FF00u)
                line = call.bounds.midY();
        tops.push_back(line);
        return tops;
    };
    std::vector<std::string> labels;
    const auto all = draw(0, &labels);
    ASSERT_EQ(labels, (std::vector<std::string>{"开:", "高:", "低:"}));
    // Rows at y, y - (h - 1) and y - 2 (h - 1) - 4.
    EXPECT_NEAR(all[0] - all[1], hL - 1, 0.01);
    EXPECT_NEAR(all[1] - all[2], hL - 1 + 4, 0.01);
    // A row not shown at the item takes no room: the rows after it move up, the line stays under its row.
    labels.clear();
    const auto some = draw(1, &labels);
    ASSERT_EQ(labels, (std::vector<std::string>{"高:", "低:"}));
    EXPECT_NEAR(some[0], all[0], 0.01);
    EXPECT_NEAR(some[0] - some[1], hL - 1 + 4, 0.01);
    EXPECT_NEAR(some[0] - some[2], all[1] - all[3], 0.01);
    EXPECT_GT(all[1] - all[3], 4);
    formula::ReleaseMarkOutputs(&rows);
    rows.pScaleX = nullptr;
}

}  // namespace
}  // namespace charttest
