// Formula texts, numbers, marks, icons, last-value flags and title lines drawn by a line object made
// in code, seen through a recording context: placement by alignment and offset, number precision,
// glyph boxes and emoji, hover tips of marks, and the label templates of title lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <optional>

#include "chart/ChartMarks.h"
#include "chart/ChartScale.h"
#include "chart/ChartTipHook.h"
#include "chart/ChartTitleLine.h"
#include "chart/XChartView.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartViewColor.h"
#include "formula/CHHExpressionsEngine.h"
#include "formula/HHMarkOutput.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/kit/StandIn.h"

namespace charttest {
namespace {

using namespace chart;
using platform::DrawCall;
using platform::Rect;

// Feeds hand-made output records to a line object and checks the calls that drawing leaves in a
// recording context, so neither a formula nor a server takes part. In the fixture tests SetUp
// fixes the geometry, Add appends a record to the object's own run data, Draw replays it and Of
// picks out texts or fills. Hit rectangles are written while drawing, so tips can be asked for
// after a Draw. Rules that need no line object, such as alignment and number format, are called
// directly, and the last test follows a tip from the chart view to the installed hook.
char* Text(const char* t) {
    char* out = new char[std::strlen(t) + 1];
    std::strcpy(out, t);
    return out;
}

// Absolute tolerance, for coordinates that come out of floating-point scaling. It returns a bool
// so that several sides of a rectangle can be joined in one expectation.
bool Close(double a, double b) {
    return std::abs(a - b) < 0.01;
}

// A line object over 20 items in a 400 x 200 value rectangle at (50, 20) with values 0 to 100:
// item i stands at x = 50 + 1 + 20 i + 10, value v at y = 20 + 2 v.
class Marks : public ::testing::Test {
  protected:
    // With no chart view passed in, nothing lays the object out, so both rectangles, the value
    // range and the item window are set by hand. The colours and the x-scale are filled before
    // their addresses are handed to the object.
    void SetUp() override {
        SetChartColorScheme(0);
        colors = DefaultChartViewColor();
        std::strcpy(colors.chScaleYFontName, "Helvetica Neue");
        colors.pointScaleYFontSize = 12;
        scaleX.nTotalItems = 20;
        scaleX.nSize = 20;
        scaleX.nEnd = 19;
        o = XChartLineObject::initWithXChartView(nullptr, &colors, nullptr, &scaleX);
        o->rectChart = {50, 10, 400, 220};
        o->rectGrp = {50, 20, 400, 200};
        o->scaleY.dGrpMax = 100;
        o->scaleY.dGrpMin = 0;
        o->beginIndex = 0;
        o->endIndex = 19;
        // 400 units over 20 items gives 20 each. Item 5 then stands at 50 + 1 + 100 + 10 = 161,
        // and value 50 at 20 + 100 = 120; larger values have larger y.
        o->dItemWidth = 20;
    }
    double X(int i) const { return o->getScaleXFromIndex(i); }
    double Y(double v) const { return o->getScaleYFromValue(v); }
    // The record belongs to the line object's run data, so what a test writes through the
    // reference is what the next Draw finds.
    formula::tagMarkOutput& Add(int type) { return *formula::AddMarkOutput(&o->orgDataRef(), type); }
    // The scope makes the recording context the current one for this block, and the calls are
    // returned by value because the context ends with it. Last-value flags are tested through
    // drawLast, the other records through drawLines.
    std::vector<DrawCall> Draw(bool last = false) {
        platform::RecordingContext ctx({500, 260});
        platform::GraphicsContext::Scope scope(ctx);
        if (last)
            o->drawLast();
        else
            o->drawLines();
        return ctx.calls();
    }
    // Keeps the drawing order, which lets tests speak of the first or the last fill.
    static std::vector<DrawCall> Of(const std::vector<DrawCall>& calls, DrawCall::Kind kind) {
        std::vector<DrawCall> out;
        for (const auto& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }

    // The line object is given pointers to the colours and the x-scale. Declared before it, they
    // are destroyed after it.
    XChartViewColor colors;
    formula::scaleXData scaleX{};
    std::shared_ptr<XChartLineObject> o;
};

// The low hex digit shifts left by half (1) or the full (2) width, the high one shifts down by
// half or the full height, and the offset is added to y. For 0x11 with offset 20, x is 100 - 20 =
// 80 and y is 50 - 5 + 20 = 65.
TEST(ChartMarkRules, AlignmentPlacesTheBoxAroundThePointAndTheOffsetMovesItUp) {
    struct Case {
        int8_t align;
        int32_t offset;
        Rect expected;
    } cases[] = {
        {0x00, 0, {100, 50, 40, 10}}, {0x01, 0, {80, 50, 40, 10}},  {0x02, 0, {60, 50, 40, 10}},
        {0x10, 0, {100, 45, 40, 10}}, {0x20, 0, {100, 40, 40, 10}}, {0x11, 20, {80, 65, 40, 10}},
        {0x22, -5, {60, 35, 40, 10}},
    };
    for (const auto& c : cases) {
        const Rect r = GetAlignRect(c.align, c.offset, {100, 50, 40, 10});
        EXPECT_EQ(r, c.expected) << int(c.align) << " " << c.offset;
    }
}

TEST(ChartMarkRules, NumbersByPrecisionEmojiAndLabelTemplates) {
    EXPECT_EQ(FormatNumberPrecision(3.14159, 2), "3.14");
    EXPECT_EQ(FormatNumberPrecision(3.14159, 0), "3");
    EXPECT_EQ(FormatNumberPrecision(-2.5, 7), "-2.5000000");
    // The precision sits above the two low bits: 2 << 2 | 1 is 9, and the low 1 must not disturb
    // the 2 that is read back.
    EXPECT_EQ(NumberPrecision(int8_t(2 << 2 | 1)), 2);

    // The types probe both sides of the gap from 17 to 23, the end after 40, and zero and negative
    // values. Types 36 and 38 share one emoji.
    struct Emoji {
        int type;
        const char* expected;
    } emoji[] = {{1, "😊"},  {16, "😨"}, {17, nullptr}, {23, nullptr}, {24, "❤️"}, {36, "🌈"},
                 {38, "🌈"}, {40, "🌻"}, {41, nullptr}, {0, nullptr},  {-1, nullptr}};
    for (const auto& e : emoji) {
        const char* got = EmojiForKChartIcon(e.type);
        if (!e.expected)
            EXPECT_EQ(got, nullptr) << e.type;
        else
            EXPECT_STREQ(got, e.expected) << e.type;
    }

    // The kind tells which argument, if any, goes before the value. A pattern whose conversions
    // don't fit that must come back unchanged, since handing printf the wrong arguments is
    // undefined behaviour.
    struct Label {
        const char* pattern;
        LabelParam kind;
        const char* expected;
    } labels[] = {
        {"DIF=%.4f", LabelParam::kNone, "DIF=3.1416"},
        {"MA(%ld)=%.2f", LabelParam::kInteger, "MA(5)=3.14"},
        {"%s:%.1f", LabelParam::kText, "abc:3.1"},
        {"up%%=%.1f", LabelParam::kNone, "up%=3.1"},
        {"%s%n", LabelParam::kNone, "%s%n"},           // no value conversion: literal
        {"%s=%.2f", LabelParam::kInteger, "%s=%.2f"},  // text conversion for a number
        {"%d=%.2f", LabelParam::kNone, "%d=%.2f"},     // one conversion too many
        {"%.2f%.2f", LabelParam::kNone, "%.2f%.2f"},
        {"%999999f", LabelParam::kNone, "%999999f"},  // widths are bounded
        {"plain", LabelParam::kNone, "plain"},
    };
    // Every row gets the same text, integer and value; the kind alone decides whether "abc" or 5
    // is used.
    for (const auto& l : labels)
        EXPECT_EQ(FormatLineLabel(l.pattern, l.kind, "abc", 5, 3.14159), l.expected) << l.pattern;
}

TEST_F(Marks, TextsStandAtTheirItemByAlignmentAndOffsetAndOneItemPastTheRange) {
    // The window ends at item 19. Item 20 is still drawn, one past the end, while item 21 is
    // dropped, so three records give two texts.
    auto& t = Add(6);
    t.Data.Text.nCount = 3;
    t.Data.Text.pItems =
        new formula::tagMarkText[3]{{5, 20, 50.0, 0xFF0000FF, -1, Text("centred"), 0x11, 0, 0, 12},
                                    {20, 0, 10.0, 0xFF000000, -1, Text("past"), 0, 0, 0, 12},
                                    {21, 0, 10.0, 0xFF000000, -1, Text("beyond"), 0, 0, 0, 12}};
    const auto calls = Draw();
    const auto texts = Of(calls, DrawCall::Kind::kText);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "centred");
    // Alignment 0x11 centres the box both ways, so its middle is compared, not a corner: x 161,
    // and y 120 plus the offset of 20.
    EXPECT_NEAR(texts[0].bounds.midX(), X(5), 1.0);
    EXPECT_NEAR(texts[0].bounds.midY(), Y(50) + 20, 1.0);
    EXPECT_EQ(texts[1].text, "past");
}

TEST_F(Marks, NumbersShowTheirPrecisionWithBackgroundAndDatesTheirFormat) {
    auto& n = Add(14);
    // The precision byte 2 << 2 asks for two decimals, turning 3.14159 into 3.14. The second
    // colour is the background, expected as the last fill recorded.
    n.Data.Number = {
        1, new formula::tagMarkNumber[1]{{3, 40.0, 3.14159}}, 0xFF000000, 0xFF00FFFF, 0, 0, int8_t(2 << 2), 0,
        12};
    const auto calls = Draw();
    const auto texts = Of(calls, DrawCall::Kind::kText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "3.14");
    EXPECT_NEAR(texts[0].bounds.minX(), X(3), 1.0);
    const auto fills = Of(calls, DrawCall::Kind::kFill);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.back().color.toInt(), 0xFF00FFFFu);
}

TEST_F(Marks, ALastValueFlagStandsBesideItsItemOrAtTheGraphsRightEdge) {
    // Flags 1 and 11 put the value before the text, flag 2 shows the text alone and adds a dot,
    // which is recorded as a second fill.
    struct Case {
        int8_t flag;
        const char* text;
        double anchor;  // the flag's tip x
        bool dot;
    } cases[] = {
        {1, "1 last", 0, false},
        {11, "1 last", 1, false},
        {2, "last", 0, true},
    };
    for (const auto& c : cases) {
        // Without this the flag of the previous case would be drawn again and the single-text
        // check would fail.
        formula::ReleaseMarkOutputs(&o->orgDataRef());
        auto& f = Add(11);
        f.Data.LastFlag.pFlag =
            new formula::tagMarkLastFlag{10, 1.0, 0xFF000000, 0xFF00FF00, 0, 0, Text("last"), c.flag, 0, 0};
        const auto calls = Draw(true);
        const auto texts = Of(calls, DrawCall::Kind::kText);
        ASSERT_EQ(texts.size(), 1u) << int(c.flag);
        EXPECT_EQ(texts[0].text, c.text);
        // The anchor serves as a switch: nonzero expects the graph's right edge, 450, and zero a
        // tip past the item by half its width plus 2, so 261 + 10 + 2 = 273.
        const double tip = c.anchor ? o->rectGrp.maxX() : X(10) + 20 / 2 + 2;
        const auto fills = Of(calls, DrawCall::Kind::kFill);
        ASSERT_FALSE(fills.empty());
        EXPECT_NEAR(fills[0].bounds.minX(), tip, 0.01) << int(c.flag);
        EXPECT_EQ(fills.size(), c.dot ? 2u : 1u);
    }
}

TEST_F(Marks, IconsAreGlyphsInAnEightPointBoxOrEmojiInTheChartsTextColour) {
    auto& icons = Add(12);
    // Of these five, type -1 gives the one filled glyph and types 36 and 38 give emoji texts. Type
    // 17 has no emoji and -24 draws nothing, and neither does the type 0 in the record added
    // below.
    icons.Data.Icon = {5, new formula::tagMarkIcon[5]{{2, 30.0, -1, 0, 0xFF0000FF, 0},
                                             {3, 30.0, 36, 0, 0xFF00FF00, 0},
                                             {4, 30.0, 38, 0, 0xFF00FF00, 0},
                                             {5, 30.0, 17, 0, 0xFF00FF00, 0},
                                             {6, 30.0, -24, 0, 0xFF00FF00, 0}}};
    auto& none = Add(12);
    none.Data.Icon = {1, new formula::tagMarkIcon[1]{{7, 30.0, 0, 0, 0xFF0000FF, 0}}};
    const auto calls = Draw();
    const auto fills = Of(calls, DrawCall::Kind::kFill);
    const auto texts = Of(calls, DrawCall::Kind::kText);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].color.toInt(), 0xFF0000FFu);
    // The box starts at the item's point, x 50 + 1 + 40 + 10 = 101 and y 20 + 60 = 80, and reaches
    // 8 units each way from there.
    EXPECT_TRUE(Close(fills[0].bounds.minX(), X(2)) && Close(fills[0].bounds.minY(), Y(30)));
    EXPECT_TRUE(Close(fills[0].bounds.width(), 8) && Close(fills[0].bounds.height(), 8));
    ASSERT_EQ(texts.size(), 2u);
    for (const auto& t : texts) {
        EXPECT_EQ(t.text, "🌈");
        // The icons ask for green, yet emoji take the chart's text colour, made fully opaque.
        EXPECT_EQ(t.color.toInt(), platform::Color::fromInt(uint32_t(colors.colorText)).withAlpha(1).toInt());
    }
}

TEST_F(Marks, MarksKeepTheirHitRectanglesAndHoverTipsJoinDifferentTexts) {
    auto& m = Add(10);
    m.Data.Mark.nCount = 4;
    m.Data.Mark.pItems =
        new formula::tagMarkMark[4]{{4, 50.0, 0xFF0000FF, -1, -1, 0, nullptr, Text("A"), 0, 0, 0, 12, 0},
                           {4, 50.0, 0xFF0000FF, -1, -1, 0, nullptr, Text("B"), 0, 0, 0, 12, 0},
                           {4, 50.0, 0xFF0000FF, -1, -1, 0, nullptr, Text("A"), 0, 0, 0, 12, 0},
                           {30, 50.0, 0xFF0000FF, -1, -1, 0, nullptr, Text("far"), 0, 0, 0, 12, 0}};
    // Called for its side effect: drawing fills in the hit rectangles that the tip lookup reads.
    Draw();
    const formula::MarkHitRect& hit = m.Data.Mark.pItems[0].rcHit;
    EXPECT_TRUE(Close(hit.x, X(4)) && Close(hit.y, Y(50)) && hit.width == 8 && hit.height == 8);
    const auto tip = o->hitTestLineTip({hit.x + 4, hit.y + 4});
    ASSERT_TRUE(tip);
    // Three marks share the place with texts A, B and A. The repeated A is left out and the rest
    // are joined in record order.
    EXPECT_EQ(tip->text, "A\n\rB");
    EXPECT_FALSE(o->hitTestLineTip({hit.x + 40, hit.y + 4}));
    // A mark of an item outside the shown window gives no tip even where its old rectangle was.
    m.Data.Mark.pItems[3].rcHit = {300, 100, 8, 8};
    // The point lies inside the rectangle just planted, so it is the item index, 30 against a
    // window ending at 19, that rules the tip out.
    EXPECT_FALSE(o->hitTestLineTip({304, 104}));
}

TEST_F(Marks, AMarkWithIconAndTextPutsTheTextAtTheIconsCornerAndHitsOnTheText) {
    auto& m = Add(10);
    m.Data.Mark.nCount = 1;
    m.Data.Mark.pItems = new formula::tagMarkMark[1]{
        {4, 50.0, 0xFF0000FF, -1, -2, 10, Text("hi"), Text("tip"), 0, 0, 0, 12, 0}};
    const auto calls = Draw();
    const auto texts = Of(calls, DrawCall::Kind::kText);
    ASSERT_EQ(texts.size(), 1u);
    // An icon without text was hit at Y(50) itself. Here the hit rectangle starts 20 above that,
    // at y 140, together with the text's box, so hovering the label is what finds the tip.
    const formula::MarkHitRect& hit = m.Data.Mark.pItems[0].rcHit;
    EXPECT_NEAR(hit.y, Y(50) + 20, 0.01);
    EXPECT_NEAR(texts[0].bounds.minY(), Y(50) + 20, 1.0);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// A chart's formula tips go through the hook the shell installs: text tips as kind 0, query tips as
// kind 1 with their size; the same tip again is not shown twice; closing goes through it too.
TEST(ChartTips, ShowAndCloseThroughTheInstalledHook) {
    // Declared before the hook because both callbacks write to it by reference.
    std::vector<std::string> seen;
    chart::ChartTipHook hook;
    hook.show = [&](uint64_t kind, const std::shared_ptr<platform::View>& view, const std::string& content, double w,
                    double h, const platform::Rect& r) {
        // Packs a call into one string, as kind, content, size and left edge, so that the whole
        // sequence can be compared at once. A missing view would add a suffix and fail the
        // comparison.
        seen.push_back(std::to_string(kind) + "|" + content + "|" + std::to_string(int(w)) + "x" + std::to_string(int(h)) +
                       "|" + std::to_string(int(r.x())) + (view ? "" : "|no view"));
    };
    hook.close = [&] { seen.push_back("close"); };
    std::optional<kit::StandIn<chart::ChartTipHook>> hookStandIn(std::in_place, hook);
    auto chartView = std::make_shared<chart::XChartView>();
    chartView->showLineTip({"A\n\rB", {12, 30, 8, 8}, false, 0, 0});
    chartView->showLineTip({"A\n\rB", {12, 30, 8, 8}, false, 0, 0});
    chartView->showLineTip({"select * from md.quote", {20, 30, 8, 8}, true, 300, 200});
    chartView->closeLineTip();
    hookStandIn.reset();
    EXPECT_EQ(seen, (std::vector<std::string>{"0|A\n\rB|0x0|12", "1|select * from md.quote|300x200|20", "close"}));
}

}  // namespace
}  // namespace charttest
