// Named vector icons and the fixed glyphs: exact paths on the recording context, the factory, and the
// named-icon entry over a style-sheet fixture.
#include <gtest/gtest.h>

#include "cells/CellSupport.h"
#include "cells/ZEDrawer.h"
#include "cells/ZEIconBase.h"
#include "tests/cells/CellTestKit.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEIconManager.h"

namespace cells {
namespace {

using platform::Color;
using platform::DrawCall;
using platform::Point;
using platform::Rect;
using testing::fixtureSheet;
using testing::hex;
using testing::Recording;

// Takes the first stored point of each element in drawing order and leaves out close operations,
// so a path of moves and lines is described in full.
std::vector<Point> points(const DrawCall& call) {
    std::vector<Point> out;
    for (const auto& e : call.path->elements())
        if (e.op != platform::BezierPath::Op::kClose) out.push_back(e.p[0]);
    return out;
}

// Both entry points must give the same answer for a type. The case of the first letter is ignored
// and the full class name is accepted, but the rest is matched exactly: "arcAdd" works and
// "arcadd" does not. "ZEIconManager" names a class that is no icon and gives an empty result.
TEST(IconFactoryTest, TypesNameOnlyDrawnIconClasses) {
    const struct {
        const char* type;
        const char* className;  // none: no icon
    } cases[] = {
        {"add", "ZEIconAdd"},       {"Add", "ZEIconAdd"},       {"ZEIconAdd", "ZEIconAdd"},
        {"arcAdd", "ZEIconArcAdd"}, {"check", "ZEIconCheck"},   {"directionArrow", "ZEIconDirectionArrow"},
        {"arcadd", nullptr},        {"ADD", nullptr},           {"", nullptr},
        {"manager", nullptr},       {"ZEIconManager", nullptr},
    };
    for (const auto& c : cases) {
        auto icon = ZEIconBase::iconWithType(c.type);
        auto viaManager = widgets::ZEIconManager::iconWithType(c.type);
        if (!c.className) {
            EXPECT_FALSE(icon) << c.type;
            EXPECT_FALSE(viaManager) << c.type;
            continue;
        }
        ASSERT_TRUE(icon) << c.type;
        EXPECT_EQ(icon->className(), c.className);
        ASSERT_TRUE(viaManager) << c.type;
        EXPECT_EQ(viaManager->className(), c.className);
    }
    auto frame = ZEIconBase::iconWithType("frameAdd");
    EXPECT_EQ(frame->linewidth, 3);
    EXPECT_EQ(frame->borderoutspace(), 1);
    EXPECT_EQ(frame->paddingin->top, 3);
    // borderinspace is one number for the inner padding, so setting it changes paddingin->left.
    widgets::setPropertyValue(*frame, platform::Value("2.5"), "borderinspace");
    EXPECT_EQ(frame->paddingin->left, 2.5);
    widgets::setPropertyValue(*frame, platform::Value("1 2 3 4"), "paddingin");
    // 2.5 is both the number set before and the mean of the new sides, (1 + 2 + 3 + 4) / 4. The
    // fourth number of the text is the bottom side.
    EXPECT_EQ(frame->borderinspace(), 2.5);
    EXPECT_EQ(frame->paddingin->bottom, 4);
}

// Plain glyphs stay 1 point inside the 16-point box, so a bar runs from 1 to 15 at the middle, 8.
// Frame glyphs stay 4 inside, which agrees with the outer space of 1 plus the padding of 3 checked
// above. A cross is one path with two lines, hence four points in a single stroke.
TEST(IconClassTest, GlyphClassesDrawTheirPaths) {
    const Rect r(0, 0, 16, 16);
    const Color fore = Color::redColor();
    const struct {
        const char* type;
        std::vector<std::vector<Point>> strokes;  // the points of each stroked path, in order
    } cases[] = {
        {"add", {{{1, 8}, {15, 8}, {8, 1}, {8, 15}}}},
        {"delete", {{{1, 1}, {15, 15}, {15, 1}, {1, 15}}}},
        {"subtract", {{{1, 8}, {15, 8}}}},
        {"arcSubtract", {{{1, 8}, {15, 8}}}},
        {"frameSubtract", {{{4, 8}, {12, 8}}}},
        {"frameAdd", {{{4, 8}, {12, 8}, {8, 4}, {8, 12}}}},
    };
    for (const auto& c : cases) {
        // Drawing is given no context, so the recording must exist before drawIcon is called. A
        // new one for each case keeps earlier strokes out of the counts.
        Recording rec;
        auto icon = ZEIconBase::iconWithType(c.type);
        icon->forecolor = fore;
        icon->drawIcon(r);
        const auto strokes = rec.strokes();
        ASSERT_EQ(strokes.size(), c.strokes.size()) << c.type;
        for (size_t i = 0; i < strokes.size(); ++i) {
            EXPECT_EQ(points(strokes[i]), c.strokes[i]) << c.type;
            EXPECT_EQ(strokes[i].color, fore);
        }
        EXPECT_TRUE(rec.fills().empty()) << c.type;
    }
    // Without a fore colour only the back is drawn.
    Recording rec;
    auto add = ZEIconBase::iconWithType("add");
    add->backcolor = Color::blueColor();
    add->drawIcon(r);
    ASSERT_EQ(rec.ctx.calls().size(), 1u);
    EXPECT_EQ(rec.fills()[0].bounds, r);
}

TEST(IconClassTest, BackgroundArrowCheckAndChevron) {
    {
        Recording rec;
        ZEIconBase icon;
        // An outer padding of 2 puts the border at (2, 2) with 20 - 2 x 2 = 16 points a side. The
        // returned rectangle lies 2 further inside, which leaves 16 - 2 x 2 = 12.
        icon.paddingout = std::make_shared<widgets::ZEPaddingType>("2");
        icon.bordercolor = Color::blackColor();
        icon.borderwidth = 1.5;
        EXPECT_EQ(icon.drawBackground({0, 0, 20, 20}), Rect(4, 4, 12, 12));
        ASSERT_EQ(rec.strokes().size(), 1u);
        EXPECT_EQ(rec.strokes()[0].path->bounds(), Rect(2, 2, 16, 16));
    }
    // "CHECK" shows that an upper-case name is accepted. "checked" is not a known state, so
    // nothing is stroked, not even the border, although both colours are set.
    const struct {
        const char* state;
        size_t strokes;
    } checks[] = {{"CHECK", 2}, {"uncheck", 1}, {"block", 1}, {"checked", 0}};
    for (const auto& c : checks) {
        Recording rec;
        ZEIconCheck icon;
        icon.state = c.state;
        icon.bordercolor = Color::grayColor();
        icon.forecolor = Color::whiteColor();
        icon.drawIcon({0, 0, 12, 12});
        EXPECT_EQ(rec.strokes().size(), c.strokes) << c.state;
    }
    {
        Recording rec;
        ZEIconArrow arrow;
        arrow.forecolor = Color::redColor();
        arrow.icontype = "Default";
        arrow.drawIcon({0, 0, 12, 12});
        // This comes before the second drawing because both go to the same recording: the single
        // fill counted later has to belong to "type1".
        EXPECT_TRUE(rec.ctx.calls().empty());
        arrow.icontype = "type1";
        widgets::setPropertyValue(arrow, platform::Value("down"), "direction");
        arrow.drawIcon({0, 0, 12, 12});
        ASSERT_EQ(rec.fills().size(), 1u);
        const auto p = points(rec.fills()[0]);
        EXPECT_EQ(p.back().y, std::max({p[0].y, p[1].y, p[2].y}));  // apex at the bottom
        EXPECT_EQ(p.back().x, 6);
    }
    {
        Recording rec;
        ZEIconDirectionArrow chevron;
        chevron.forecolor = Color::redColor();
        chevron.isDouble = true;
        chevron.drawIcon({0, 0, 20, 20});
        ASSERT_EQ(rec.strokes().size(), 1u);
        const auto p = points(rec.strokes()[0]);
        // Three points for each half of the double chevron. Points 0 and 3 start the halves, so
        // their distance in x is the shift between them.
        ASSERT_EQ(p.size(), 6u);
        EXPECT_NEAR(p[3].x - p[0].x, 6, 1e-9);
        widgets::setPropertyValue(chevron, platform::Value("right"), "direction");
        // Without clearing, the stroke of the first drawing would still be there. With the
        // direction "right" the double chevron must add none.
        rec.ctx.clear();
        chevron.drawIcon({0, 0, 20, 20});
        EXPECT_TRUE(rec.strokes().empty());
    }
}

TEST(DrawerTest, FixedGlyphsDrawTheirShapes) {
    const Color back = Color::blueColor(), fore = Color::whiteColor();
    {
        Recording rec;
        // Direction 2 puts the base at y = 6 and the apex at (5, 0), so it points up. Direction 4
        // draws nothing, so two calls leave one fill.
        ZEDrawer::drawArrow({0, 0, 10, 6}, 2, fore);
        ZEDrawer::drawArrow({0, 0, 10, 6}, 4, fore);
        ASSERT_EQ(rec.fills().size(), 1u);
        EXPECT_EQ(points(rec.fills()[0]), (std::vector<Point>{{0, 6}, {10, 6}, {5, 0}}));
    }
    {
        Recording rec;
        // drawAdd needs the back colour and draws nothing without it, while drawDel still draws.
        // The order matters, since the first check needs the shared recording to be empty.
        ZEDrawer::drawAdd({0, 0, 20, 20}, std::nullopt, fore);
        EXPECT_TRUE(rec.ctx.calls().empty());
        ZEDrawer::drawDel({0, 0, 20, 20}, std::nullopt, fore);
        EXPECT_FALSE(rec.ctx.calls().empty());
    }
    {
        Recording rec;
        ZEDrawer::drawFrameAdd({0, 0, 16, 16}, std::nullopt, fore, Color::blackColor());
        ASSERT_EQ(rec.strokes().size(), 1u);
        EXPECT_EQ(rec.strokes()[0].path->bounds(), Rect(1, 1, 14, 14));
        const auto fills = rec.fills();
        ASSERT_EQ(fills.size(), 2u);
        // The bars are 12 long, 1 thick and centred on 8, so the thin side starts at 8 - 0.5 =
        // 7.5.
        EXPECT_EQ(fills[0].bounds, Rect(2, 7.5, 12, 1));
        EXPECT_EQ(fills[1].bounds, Rect(7.5, 2, 1, 12));
    }
    {
        Recording rec;
        ZEDrawer::drawCheckRadioIcon({0, 0, 12, 12}, back, fore);
        const auto fills = rec.fills();
        // The back disc must be filled first, or it would cover the smaller fore disc.
        ASSERT_EQ(fills.size(), 2u);
        const struct {
            Rect bounds;
        } circles[] = {{{0, 0, 12, 12}}, {{4, 4, 4, 4}}};  // radius 6 and 2 about (6, 6)
        for (size_t i = 0; i < 2; ++i) {
            const Rect b = fills[i].path->bounds();
            EXPECT_NEAR(b.x(), circles[i].bounds.x(), 1e-9);
            EXPECT_NEAR(b.y(), circles[i].bounds.y(), 1e-9);
            EXPECT_NEAR(b.width(), circles[i].bounds.width(), 1e-9);
            EXPECT_NEAR(b.height(), circles[i].bounds.height(), 1e-9);
        }
        EXPECT_EQ(fills[0].color, back);
        EXPECT_EQ(fills[1].color, fore);
    }
    {
        Recording rec;
        // Kinds 7 and 0 draw nothing even with both colours; kind 1 and the up arrow draw nothing
        // without the colour left out here. One check covers the four calls because they share a
        // recording.
        ZEDrawer::drawToolBarFuncationButton(7, {0, 0, 16, 16}, back, fore);
        ZEDrawer::drawToolBarFuncationButton(0, {0, 0, 16, 16}, back, fore);
        ZEDrawer::drawToolBarFuncationButton(1, {0, 0, 16, 16}, back, std::nullopt);
        ZEDrawer::drawToolBarUpArrow({0, 0, 16, 16}, back, std::nullopt, back);
        EXPECT_TRUE(rec.ctx.calls().empty());
    }
}

TEST(DrawerTest, NamedIconsDrawFromTheSheetAndAreKept) {
    auto sheet = fixtureSheet();
    Recording rec;
    // Each refusal returns false and draws nothing. They come first, so that the recording is
    // still empty when it is checked.
    EXPECT_FALSE(ZEDrawer::drawIcon({0, 0, 16, 16}, "", sheet.get()));
    EXPECT_FALSE(ZEDrawer::drawIcon({0, 0, 0, 16}, "check", sheet.get()));
    EXPECT_FALSE(ZEDrawer::drawIcon({0, 0, 16, 16}, "nosuchalias", sheet.get()));
    EXPECT_FALSE(ZEDrawer::drawIcon({0, 0, 16, 16}, "nosuchtype", sheet.get()));
    EXPECT_TRUE(rec.ctx.calls().empty());

    EXPECT_TRUE(ZEDrawer::drawIcon({0, 0, 16, 16}, "treenode_collapse", sheet.get()));
    const auto strokes = rec.strokes();
    ASSERT_FALSE(strokes.empty());
    EXPECT_EQ(strokes.back().color, hex("#112233"));

    // Built once per sheet and alias; a changed sheet builds afresh.
    auto& icons = widgets::ZEIconManager::defaultInstance();
    auto first = icons.iconForSheet(*sheet, "treenode_collapse");
    EXPECT_EQ(icons.iconForSheet(*sheet, "treenode_collapse"), first);
    // Nothing in the sheet is altered; the notice of a change is enough to make the manager give
    // out another icon for the same name.
    sheet->styleDidChanged();
    EXPECT_NE(icons.iconForSheet(*sheet, "treenode_collapse"), first);
}

}  // namespace
}  // namespace cells

namespace cells {
namespace {

// The frame style sheet that ships defines every colour and icon the cells read.
TEST(FrameStyleTest, ShippedFrameSheetDefinesWhatCellsRead) {
    auto sheet = widgets::ZEWStyleSheet::create();
    sheet->loadFrameStyleWithFile(std::string(HX_SOURCE_DIR) + "/resources/setting/base/style/white_wss.xml",
                                  false);
    for (const char* name : {"forecolor", "disabledforecolor", "positive_num", "negative_num", "link_text",
                             "expected_text", "current_text", "row_header", "col_header", "backcolor"})
        EXPECT_TRUE(ZECommonFunction::colorFromWss(sheet.get(), "basecell", name)) << name;
    for (const char* name :
         {"up_fore", "down_fore", "hold_fore", "invalid_fore", "flash_bkgnd1", "flash_bkgnd2", "flash_bkgnd3",
          "flash_border1", "flash_border2", "flash_border3"})
        EXPECT_TRUE(ZECommonFunction::colorFromWss(sheet.get(), "data", name)) << name;
    testing::Recording rec;
    for (const char* alias : {"treenode_collapse", "treenode_expand", "treenode_add", "treenode_subtract",
                              "treenode_naviadd", "treenode_navisubtract", "check", "uncheck", "checkblock"})
        EXPECT_TRUE(ZEDrawer::drawIcon({0, 0, 12, 12}, alias, sheet.get())) << alias;
}

// Both shipped looks draw every state of the toolbars' function buttons (without them a button
// shows only its back colour).
TEST(FrameStyleTest, ShippedSheetsDrawTheToolbarFunctionButtons) {
    // 27 names in all: 4 for the add button, 4 directions x 5 states = 20 for the arrows, such as
    // "toolbarleftarrow_hover", and 3 for the more button. Only the arrows have "_disable".
    std::vector<std::string> aliases;
    for (const char* s : {"", "_hover", "_selected", "_pushdown"})
        aliases.push_back(std::string("toolbaradd") + s);
    for (const char* d : {"left", "right", "up", "down"})
        for (const char* s : {"", "_hover", "_selected", "_disable", "_pushdown"})
            aliases.push_back(std::string("toolbar") + d + "arrow" + s);
    for (const char* s : {"", "_hover", "_selected"}) aliases.push_back(std::string("toolbarbuttonmore") + s);
    for (const char* file : {"white_wss.xml", "black_y_wss.xml"}) {
        auto sheet = widgets::ZEWStyleSheet::create();
        sheet->loadFrameStyleWithFile(std::string(HX_SOURCE_DIR) + "/resources/setting/base/style/" + file,
                                      false);
        for (const auto& alias : aliases) {
            // A new recording for each name, so that calls of the previous icon cannot hide one
            // that draws nothing.
            testing::Recording rec;
            EXPECT_TRUE(ZEDrawer::drawIcon({0, 0, 18, 18}, alias, sheet.get())) << file << " " << alias;
            EXPECT_FALSE(rec.ctx.calls().empty()) << file << " " << alias << " draws nothing";
        }
    }
}

}  // namespace
}  // namespace cells
