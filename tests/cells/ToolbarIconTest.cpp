// The toolbar, layout and special icons: each variant's shapes at their coordinates on the recording
// context, defaults from the factory, and that no clip or transform outlives an icon.
#include <gtest/gtest.h>

#include <cmath>

#include "cells/ZEToolbarIcons.h"
#include "tests/cells/CellTestKit.h"
#include "widgets/PropertySetting.h"

namespace cells {
namespace {

using platform::Color;
using platform::DrawCall;
using platform::Point;
using platform::Rect;
using testing::Recording;
using Points = std::vector<Point>;

Points points(const DrawCall& call) {
    return cells::testing::pathPoints(call);
}

// A failed ASSERT on the size leaves only this helper, and the calling test goes on. It has to
// come first because the loop indexes both lists.
void expectPoints(const Points& got, const Points& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << what << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << what << " point " << i;
    }
}

void expectRect(const Rect& got, const Rect& want, const std::string& what) {
    EXPECT_NEAR(got.x(), want.x(), 1e-9) << what;
    EXPECT_NEAR(got.y(), want.y(), 1e-9) << what;
    EXPECT_NEAR(got.width(), want.width(), 1e-9) << what;
    EXPECT_NEAR(got.height(), want.height(), 1e-9) << what;
}

std::shared_ptr<ZEIconBase> make(const char* type,
                                 std::initializer_list<std::pair<const char*, const char*>> props) {
    auto icon = ZEIconBase::iconWithType(type);
    if (!icon) return nullptr;
    // The properties go in as text, in the order given, so a test using this also runs the
    // conversion to numbers and colours, as with a linewidth of "3".
    for (const auto& [k, v] : props) widgets::setPropertyValue(*icon, platform::Value(std::string(v)), k);
    return icon;
}

TEST(ToolbarIconTest, FactoryMakesEachClassWithItsDefaults) {
    // A null icontype stands for an unset one, which is compared as nullopt and so is not the same
    // as an empty string.
    const struct {
        const char* type;
        const char* className;
        double linewidth, borderoutspace, borderinspace;
        const char* icontype;  // none: unset
    } cases[] = {
        {"userStockTBar", "ZEIconUserStockTBar", 1, 0, 1, "frame01"},
        {"toolbar", "ZEIconToolbar", 1, 0, 1, nullptr},
        {"font", "ZEIconFont", 1, 0, 1, nullptr},
        {"graph", "ZEIconGraph", 2, 2, 1, nullptr},
        {"operation", "ZEIconOperation", 2, 2, 1, "add"},
        {"thumbtackNormal", "ZEIconThumbtackNormal", 1, 0, 1, nullptr},
        {"thumbtackSelect", "ZEIconThumbtackSelect", 1, 0, 1, nullptr},
        {"decimal", "ZEIconDecimal", 1, 0, 1, nullptr},
        {"period", "ZEIconPeriod", 1, 0, 1, nullptr},
        {"misc", "ZEIconMisc", 1, 0, 1, "default"},
    };
    for (const auto& c : cases) {
        auto icon = ZEIconBase::iconWithType(c.type);
        ASSERT_TRUE(icon) << c.type;
        EXPECT_EQ(icon->className(), c.className);
        EXPECT_EQ(icon->linewidth, c.linewidth) << c.type;
        EXPECT_EQ(icon->borderoutspace(), c.borderoutspace) << c.type;
        EXPECT_EQ(icon->borderinspace(), c.borderinspace) << c.type;
        EXPECT_EQ(icon->icontype, c.icontype ? std::optional<std::string>(c.icontype) : std::nullopt)
            << c.type;
    }
    // These two bring colours of their own, which is why the glyph test below does not set theirs.
    EXPECT_EQ(ZEIconBase::iconWithType("graph")->forecolor, Color::fromRGB255(120, 170, 230));
    EXPECT_EQ(ZEIconBase::iconWithType("operation")->forecolor, Color::fromRGB255(10, 10, 10));
    EXPECT_EQ(ZEIconBase::iconWithType("operation")->borderwidth, 0);
}

TEST(ToolbarIconTest, SizesReadExactlyTwoNumbers) {
    // The text counts only with exactly two parts, so "5,6,7" and "12" give 0 throughout. Within
    // two parts each is read by itself: "a" gives 0 and leaves the 7 beside it, "3x" gives 3, and
    // 1e400, too large for a double, gives 0 and not infinity.
    const struct {
        const char* text;  // none: unset
        double i0, i1, i2;
    } cases[] = {
        {"5,6", 5, 6, 0},   {"5,6,7", 0, 0, 0}, {"12", 0, 0, 0},        {"", 0, 0, 0},
        {nullptr, 0, 0, 0}, {"a,7", 0, 7, 0},   {"7.5, 3x", 7.5, 3, 0}, {"1e400,2", 0, 2, 0},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> t = c.text ? std::optional<std::string>(c.text) : std::nullopt;
        EXPECT_EQ(ZEIconToolbar::size(0, t), c.i0) << (c.text ? c.text : "none");
        EXPECT_EQ(ZEIconToolbar::size(1, t), c.i1) << (c.text ? c.text : "none");
        EXPECT_EQ(ZEIconToolbar::size(2, t), c.i2) << (c.text ? c.text : "none");
        EXPECT_EQ(ZEIconToolbar::size(-1, t), 0);
    }
}

TEST(ToolbarIconTest, ToolbarPlusBoxAndBars) {
    const Color fore = Color::redColor(), back = Color::blueColor();
    // In the first row the box lies at 100 + (20 - 12) / 2 = 104, and the 7 long bar round the
    // middle at 110 starts at 106.5, with its thickness of 1 from 9.5 to 10.5. In the last row the
    // shorter side is 4, so the bars are 4 - 2 = 2 long and start at 9.
    const struct {
        const char* bordersize;
        const char* addsize;
        Rect rect;
        Rect back;        // the box filled with the back colour
        Rect horizontal;  // the plus's bars
        Rect vertical;
    } cases[] = {
        // A box of the border size centred in the rect, bars of the add size.
        {"12,12", "7,7", {100, 0, 20, 20}, {104, 4, 12, 12}, {106.5, 9.5, 7, 1}, {109.5, 6.5, 1, 7}},
        // No add size: the full rect, bars as long as the inner box allows.
        {"12,12", "", {0, 0, 20, 20}, {0, 0, 20, 20}, {2, 9.5, 16, 1}, {9.5, 2, 1, 16}},
        // Neither: the drawer's plus (bars as long as the inner box less 2).
        {"", "", {0, 0, 20, 20}, {0, 0, 20, 20}, {2, 9.5, 16, 1}, {9.5, 2, 1, 16}},
        // An add size taller than wide: the shorter side less 2.
        {"", "9,4", {0, 0, 20, 20}, {0, 0, 20, 20}, {9, 9.5, 2, 1}, {9.5, 9, 1, 2}},
    };
    for (const auto& c : cases) {
        Recording rec;
        auto icon =
            make("toolbar", {{"icontype", "ADD"}, {"bordersize", c.bordersize}, {"addsize", c.addsize}});
        icon->forecolor = fore;
        icon->backcolor = back;
        icon->drawIcon(c.rect);
        const auto fills = rec.fills();
        ASSERT_EQ(fills.size(), 3u) << c.bordersize << "/" << c.addsize;
        EXPECT_EQ(fills[0].color, back);
        expectRect(fills[0].bounds, c.back, "back");
        expectRect(fills[1].bounds, c.horizontal, std::string("bar ") + c.bordersize + "/" + c.addsize);
        expectRect(fills[2].bounds, c.vertical, std::string("bar ") + c.bordersize + "/" + c.addsize);
    }
    // Arrows and "more" draw in the fore colour inside the box; an unknown variant only its back.
    for (const char* variant : {"left", "Right", "UP", "down", "more", "plus"}) {
        Recording rec;
        // A border size of 16 in a rect of 20 puts the box at 2 to 18. The glyph may reach one
        // unit further on each side, which is the 1 to 19 tested below.
        auto icon = make("toolbar", {{"icontype", variant}, {"bordersize", "16,16"}, {"addsize", "1,1"}});
        icon->forecolor = fore;
        icon->backcolor = back;
        icon->drawIcon({0, 0, 20, 20});
        const auto& calls = rec.ctx.calls();
        ASSERT_FALSE(calls.empty()) << variant;
        expectRect(calls[0].bounds, {2, 2, 16, 16}, variant);
        bool foreSeen = false;
        for (size_t i = 1; i < calls.size(); ++i) {
            foreSeen |= calls[i].color == fore;
            EXPECT_TRUE(Rect(1, 1, 18, 18).contains(calls[i].bounds)) << variant;
        }
        EXPECT_EQ(foreSeen, std::string(variant) != "plus") << variant;
    }
}

TEST(ToolbarIconTest, LayoutFramesDrawTheirDivisionsClippedToTheRect) {
    const Rect r(0, 0, 30, 24);
    // The points come in pairs, the two ends of each line. With a rect of 30 by 24, frame01 has a
    // line across at 24 / 3 = 8 and one down from it at 30 / 2 + 0.5 = 15.5; FRAME02 adds two
    // short ones above at 10 and 20, the thirds of the width.
    const struct {
        const char* variant;
        Points lines;
        const char* label;
    } cases[] = {
        {"frame01", {{0, 8}, {30, 8}, {15.5, 8}, {15.5, 24}}, nullptr},
        {"FRAME02", {{0, 8}, {30, 8}, {15.5, 8}, {15.5, 24}, {10, 0}, {10, 8}, {20, 0}, {20, 8}}, nullptr},
        {"frame03", {{10, 0}, {10, 24}, {10, 12}, {30, 12}}, nullptr},
        {"frame04", {{7.5, 0}, {7.5, 24}, {22.5, 0}, {22.5, 24}}, "1"},
        {"Frame05", {{7.5, 0}, {7.5, 24}, {22.5, 0}, {22.5, 24}}, "2"},
        {"frame06", {{12, 0}, {12, 24}, {12, 12}, {30, 12}, {20.5, 0}, {20.5, 24}}, nullptr},
        {"frame08", {{12, 0}, {12, 24}, {0, 12}, {30, 12}, {20.5, 0}, {20.5, 12}}, nullptr},
        {"frame07", {}, nullptr},
    };
    const Color fore = Color::redColor();
    for (const auto& c : cases) {
        Recording rec;
        rec.ctx.save();
        // The shift tells two kinds of coordinates apart: the path's points stay in the icon's
        // own, while the clip is reported in the context's, so the rect at 0, 0 shows up at 40,
        // 40.
        rec.ctx.translate(40, 40);
        auto icon = make("userStockTBar", {{"icontype", c.variant}});
        icon->forecolor = fore;
        icon->backcolor = Color::blueColor();
        icon->drawIcon(r);
        const auto strokes = rec.strokes();
        if (c.lines.empty()) {
            EXPECT_TRUE(strokes.empty()) << c.variant;
            EXPECT_EQ(rec.ctx.calls().size(), 1u) << "only the back: " << c.variant;
        } else {
            ASSERT_EQ(strokes.size(), 1u) << c.variant;
            expectPoints(points(strokes[0]), c.lines, c.variant);
            EXPECT_EQ(strokes[0].lineWidth, 1);
            EXPECT_EQ(strokes[0].clip, Rect(40, 40, 30, 24)) << c.variant;
        }
        const auto texts = rec.ctx.texts();
        EXPECT_EQ(texts.size(), c.label ? 1u : 0u) << c.variant;
        if (c.label && !texts.empty()) {
            EXPECT_EQ(texts[0], c.label);
        }
        // Drawing after the icon is not clipped to it.
        rec.ctx.fillRect({-40, -40, 400, 400});
        // The fill starts at -40 in shifted coordinates, which is 0 in the context. Its clip must
        // be the whole context again and not the icon's 30 by 24.
        EXPECT_EQ(rec.fills().back().clip, Rect(0, 0, 400, 400)) << c.variant;
        rec.ctx.restore();
        // The depth is 0 only if the icon restored as often as it saved, since the test's own pair
        // is closed by now.
        EXPECT_EQ(rec.ctx.saveDepth(), 0);
    }
}

TEST(ToolbarIconTest, FontGraphOperationAndMiscGlyphs) {
    const Color fore = Color::redColor();
    struct Case {
        const char* type;
        const char* variant;  // none: left as made
        Rect rect;
        std::vector<Points> strokes;
        std::vector<Rect> fills;  // after the back
    };
    // An unknown font variant draws nothing, nor do operation and misc names in another case,
    // while font takes ZoomIn in mixed case. An add arrow is 5 wide and centred, 26 / 2 - 2.5 =
    // 10.5; addall sets two of them 6 apart, 11 wide together, from 13 - 5.5 = 7.5. In the 12 wide
    // rect they start at 3 and run to 14.
    const Case cases[] = {
        {"font", "ZoomIn", {0, 0, 20, 20}, {{{10, 9}, {18, 9}, {14, 5}, {14, 13}}}, {{0, 0, 20, 20}}},
        {"font", "zoomout", {0, 0, 20, 20}, {{{10, 9}, {18, 9}}}, {{0, 0, 20, 20}}},
        {"font", "zoom", {0, 0, 20, 20}, {}, {}},
        {"graph", nullptr, {0, 0, 20, 20}, {}, {{3, 14, 2, 4}, {6, 11, 3, 7}, {10, 8, 3, 10}}},
        {"operation", nullptr, {0, 0, 26, 16}, {{{10.5, 3}, {15.5, 8}, {10.5, 13}}}, {}},
        {"operation",
         "addall",
         {0, 0, 26, 16},
         {{{7.5, 3}, {12.5, 8}, {7.5, 13}, {13.5, 3}, {18.5, 8}, {13.5, 13}}},
         {}},
        {"operation", "delete", {0, 0, 26, 16}, {{{15.5, 3}, {10.5, 8}, {15.5, 13}}}, {}},
        {"operation",
         "deleteall",
         {0, 0, 26, 16},
         {{{12.5, 3}, {7.5, 8}, {12.5, 13}, {18.5, 3}, {13.5, 8}, {18.5, 13}}},
         {}},
        // Narrower than high: no shift to the middle.
        {"operation", "addall", {0, 0, 12, 16}, {{{3, 3}, {8, 8}, {3, 13}, {9, 3}, {14, 8}, {9, 13}}}, {}},
        {"operation", "Add", {0, 0, 26, 16}, {}, {}},
        {"misc", "homeico", {0, 0, 13, 13}, {}, {{1, 1, 11, 11}}},
        {"misc",
         "messageplus",
         {0, 0, 20, 17},
         {{{2, 4},
           {4, 4},
           {6, 4},
           {18, 4},
           {2, 9},
           {4, 9},
           {6, 9},
           {15, 9},
           {2, 14},
           {4, 14},
           {6, 14},
           {18, 14}}},
         {}},
        {"misc", "default", {0, 0, 20, 20}, {}, {}},
        {"misc", "HOMEICO", {0, 0, 20, 20}, {}, {}},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.type) + "/" + (c.variant ? c.variant : "-");
        Recording rec;
        auto icon = ZEIconBase::iconWithType(c.type);
        if (c.variant) icon->icontype = c.variant;
        if (std::string(c.type) != "graph" && std::string(c.type) != "operation") icon->forecolor = fore;
        icon->drawIcon(c.rect);
        const auto strokes = rec.strokes();
        ASSERT_EQ(strokes.size(), c.strokes.size()) << what;
        for (size_t i = 0; i < strokes.size(); ++i) expectPoints(points(strokes[i]), c.strokes[i], what);
        const auto fills = rec.fills();
        ASSERT_EQ(fills.size(), c.fills.size()) << what;
        for (size_t i = 0; i < fills.size(); ++i) expectRect(fills[i].bounds, c.fills[i], what);
    }
    {
        // Graph bars grow with the line width: 3x6, 4x10 and 4x14, one point apart.
        Recording rec;
        // The bars stand on one line two units above the bottom: 22 + 6, 18 + 10 and 14 + 14 are
        // all 28. The second starts at 3 + 3 + 1 = 7 and the third at 7 + 4 + 1 = 12.
        auto graph = make("graph", {{"linewidth", "3"}});
        graph->drawIcon({0, 0, 30, 30});
        const auto f = rec.fills();
        ASSERT_EQ(f.size(), 3u);
        expectRect(f[0].bounds, {3, 22, 3, 6}, "bar 1");
        expectRect(f[1].bounds, {7, 18, 4, 10}, "bar 2");
        expectRect(f[2].bounds, {12, 14, 4, 14}, "bar 3");
    }
    {
        // The house's eave on a glyph rect 11 high lies 5 below its top.
        Recording rec;
        auto home = make("misc", {{"icontype", "homeico"}});
        home->forecolor = fore;
        home->drawIcon({0, 0, 13, 13});
        // The rect of 13 less the inner space of 1 on each side leaves a glyph 11 wide and high,
        // from 1 to 12. The outline starts at the roof's top in the middle, 6.5, and the eave lies
        // at 1 + 5 = 6; the last point is not followed by the first again.
        const Points p = points(rec.fills()[0]);
        expectPoints(p,
                     {{6.5, 1},
                      {12, 6},
                      {10, 6},
                      {10, 12},
                      {8.5, 12},
                      {8.5, 6},
                      {4.5, 6},
                      {4.5, 12},
                      {3, 12},
                      {3, 6},
                      {1, 6}},
                     "house");
    }
}

TEST(ToolbarIconTest, DecimalAndPeriodDrawFromTheOrigin) {
    const Color fore = Color::redColor(), border = Color::blueColor();
    // The arrow is three lines: the shaft and two strokes that start at its tip. The tip is the
    // left end at 3.5 for down and the right end at 7.5 for UP.
    const struct {
        const char* variant;  // none: unset
        Points lines;         // the arrow, when any
        Rect bounds;          // of the whole glyph path
        size_t borderLines;
    } cases[] = {
        {"down",
         {{3.5, 6.5}, {10.5, 6.5}, {3.5, 6.5}, {6.5, 3.5}, {3.5, 6.5}, {6.5, 9.5}},
         {3.5, 3.5, 17, 13},
         2},
        {"UP",
         {{7.5, 13.5}, {1.5, 13.5}, {7.5, 13.5}, {4.5, 10.5}, {7.5, 13.5}, {4.5, 16.5}},
         {1.5, 3.5, 17, 13},
         3},
        {nullptr, {}, {17.5, 3.5, 3, 13}, 2},
    };
    for (const auto& c : cases) {
        const std::string what = c.variant ? c.variant : "none";
        Recording rec;
        auto icon = ZEIconBase::iconWithType("decimal");
        if (c.variant) icon->icontype = c.variant;
        icon->forecolor = fore;
        icon->bordercolor = border;
        icon->borderwidth = 1;
        icon->drawIcon({0, 0, 24, 20});
        const auto strokes = rec.strokes();
        ASSERT_EQ(strokes.size(), 2u) << what;
        EXPECT_EQ(strokes[0].color, border);
        EXPECT_EQ(strokes[0].lineWidth, 1.5);
        // Each border line gives two points, so UP with its 3 lines has 6 and the others 4.
        EXPECT_EQ(points(strokes[0]).size(), 2 * c.borderLines) << what;
        const Points glyph = points(strokes[1]);
        // Just the first six points, the arrow, are compared one by one; the rest of the path is
        // held by its bounds alone.
        if (!c.lines.empty()) expectPoints(Points(glyph.begin(), glyph.begin() + 6), c.lines, what);
        expectRect(strokes[1].path->bounds(), c.bounds, what);
    }
    {
        // A gradient back when both colours are set, a plain fill with the back alone.
        Recording rec;
        auto icon = make("decimal", {{"backcolor", "#FF0000"}, {"fillcolor", "#0000FF"}});
        icon->drawIcon({0, 0, 24, 20});
        ASSERT_EQ(rec.ctx.calls(DrawCall::Kind::kLinearGradient).size(), 1u);
        icon->fillcolor.reset();
        icon->drawIcon({0, 0, 24, 20});
        // The recording covers both draws, so a count of 1 also shows that the gradient draw made
        // no plain fill.
        EXPECT_EQ(rec.fills().size(), 1u);
    }
    Recording rec;
    auto period = ZEIconBase::iconWithType("period");
    period->forecolor = fore;
    // The rect starts at 50, 50 but the dots do not follow it. The first and the last lie 8 apart
    // both ways, 4 to 12 and 2 to 10, as nine dots do in three rows of three with a step of 4.
    period->drawIcon({50, 50, 20, 16});
    const auto f = rec.fills();
    ASSERT_EQ(f.size(), 9u);
    expectRect(f[0].bounds, {4, 2, 3, 3}, "first dot");
    expectRect(f[8].bounds, {12, 10, 3, 3}, "last dot");
}

TEST(ToolbarIconTest, PushPinsFillTheirPartsAndLeaveNoTransform) {
    const Color fore = Color::redColor();
    const Rect r(0, 0, 20, 20);
    for (const char* type : {"thumbtackSelect", "thumbtackNormal"}) {
        Recording rec;
        auto pin = ZEIconBase::iconWithType(type);
        pin->forecolor = fore;
        // A back colour is set so that a fill with it would show: all four fills of the icon must
        // be in the fore colour.
        pin->backcolor = Color::blueColor();
        pin->drawIcon(r);
        const auto f = rec.fills();
        ASSERT_EQ(f.size(), 4u) << type;  // no back: head, body, collar, needle
        for (const auto& call : f) EXPECT_EQ(call.color, fore);
        // Head: the half disc below its centre (10, 3); collar: the half disc above (9.94, 11.6).
        expectRect(f[0].bounds, {6.8, 3, 6.4, 3.2}, std::string(type) + " head");
        // The body is centred on the same line as the collar, 7.44 + 5 / 2 = 9.94. The bounds are
        // the same for both pins because they are recorded before the transform, so the tilt is
        // checked by itself below.
        expectRect(f[1].bounds, {7.44, 5, 5, 6}, std::string(type) + " body");
        expectRect(f[2].bounds, {4.94, 6.6, 10, 5}, std::string(type) + " collar");
        expectPoints(points(f[3]), {{8, 10}, {10, 18}, {12, 10}}, std::string(type) + " needle");
        const bool tilted = std::string(type) == "thumbtackNormal";
        // The order matters: a shift joined with a turn is not the same as the turn joined with
        // the shift, and the difference shows in tx and ty.
        const auto want = tilted ? platform::AffineTransform::translation(4, -6).concat(
                                       platform::AffineTransform::rotation(0.5))
                                 : platform::AffineTransform::identity();
        EXPECT_NEAR(f[0].transform.a, want.a, 1e-9) << type;
        EXPECT_NEAR(f[0].transform.b, want.b, 1e-9) << type;
        EXPECT_NEAR(f[0].transform.tx, want.tx, 1e-9) << type;
        EXPECT_NEAR(f[0].transform.ty, want.ty, 1e-9) << type;
        EXPECT_EQ(rec.ctx.transform().a, 1) << type;
        EXPECT_EQ(rec.ctx.transform().tx, 0) << type;
        EXPECT_EQ(rec.ctx.saveDepth(), 0);
        // The back only when asked for.
        EXPECT_EQ(pin->drawBackground({1, 2, 3, 4}), Rect(1, 2, 3, 4));
        // Blue must come from drawBackground, because the fills before it were all in the fore
        // colour.
        EXPECT_EQ(rec.fills().back().color, Color::blueColor());
    }
}

}  // namespace
}  // namespace cells
