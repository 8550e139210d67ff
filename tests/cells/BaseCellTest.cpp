// The base cell: style codes to colours, value flags, flash, invalid and no-permission drawing, the
// box model and click areas, on a recording context.
#include <gtest/gtest.h>

#include "cells/CellSupport.h"
#include "cells/ZEBaseCell.h"
#include "cells/ZETextCell.h"
#include "tests/cells/CellTestKit.h"
#include "widgets/ZEStyleResources.h"
#include "widgets/ZEWStyleSheet.h"

namespace cells {
namespace {

using platform::Color;
using platform::DrawCall;
using platform::Rect;
using testing::fixtureSheet;
using testing::formatValue;
using testing::hex;
using testing::Recording;

// Properties reach the new cell by name whatever type they come in: the text "7" must arrive as
// the number 7 in paddingleft, while remindMode comes as an integer. The name no cell has is
// passed on purpose, and must neither stop the creation nor disturb the other two. An unknown or
// empty alias gives a null cell, so callers have to check the result.
TEST(BaseCellTest, EveryCoveredAliasCreatesItsClassAndTakesPropertiesByName) {
    const struct {
        const char* alias;
        const char* className;
    } cases[] = {{"text", "ZETextCell"},      {"treenode", "ZETreeNodeCell"},
                 {"check", "ZECheckCell"},    {"delivery", "ZEDeliveryNameCell"},
                 {"link", "ZELinkCell"},      {"style", "ZEStyleCell"},
                 {"widgets", "ZEControlCell"}};
    for (const auto& c : cases) {
        auto cell = ZEBaseCell::cellWithType(c.alias, {{"paddingleft", platform::Value("7")},
                                                       {"remindMode", platform::Value(int64_t{2})},
                                                       {"nosuchproperty", platform::Value("x")}});
        ASSERT_TRUE(cell) << c.alias;
        EXPECT_EQ(cell->className(), c.className);
        EXPECT_EQ(cell->paddingleft, 7) << c.alias;
        EXPECT_EQ(cell->remindMode, 2u) << c.alias;
    }
    EXPECT_FALSE(ZEBaseCell::cellWithType("nosuchcell"));
    EXPECT_FALSE(ZEBaseCell::cellWithType(""));
}

// The integer is laid out as alpha, blue, green, red from the top byte down, the reverse of a
// "#RRGGBB" text. So 0x80402010 is alpha 0x80, blue 0x40, green 0x20 and red 0x10.
TEST(BaseCellTest, ColourIntegersRoundTripWithRedInTheLowByte) {
    EXPECT_EQ(colorFromInt(0xFF0000FF), Color(1, 0, 0, 1));
    // Channels such as 0x80 and 0x7F are not exact as fractions of 255, so the way back has to
    // round to the nearest byte; cutting the fraction off could lose one.
    for (uint64_t v : {0x00000000ull, 0xFF000000ull, 0x80402010ull, 0xFFFFFFFFull, 0x01FE7F80ull})
        EXPECT_EQ(colorToInt(colorFromInt(v)), v);
    // No colour and fully transparent black share the integer 0, which is why 0 can stand for
    // "nothing set" in the cells' colour fields.
    EXPECT_EQ(colorToInt(std::nullopt), 0u);
}

TEST(BaseCellTest, StyleCodesPickColoursFromTheSheet) {
    auto sheet = fixtureSheet();
    // A value that the sheet does not hold, so that a kept background can be told from one the
    // style has set.
    const uint64_t hostBack = 0xFF123456;
    const struct {
        const char* style;  // none: no style text at all
        uint64_t fore, back, link, icon;
    } cases[] = {
        {"{'fc':2}", colorToInt(hex("#00A000")), 0, 0, 0},  // "negative_num"
        {"{'fc':9}", colorToInt(hex("#101010")), 0, 0, 0},  // unknown code: "forecolor"
        {"{\"fc\":\"2\"}", 0xFF000000, hostBack, 5, 0},     // a code as text: refused whole
        {"{'bc':1,'link':3,'icon':6}", colorToInt(hex("#101010")), colorToInt(hex("#202040")), 3, 6},
        {"{'bc':7}", colorToInt(hex("#101010")), 0, 0, 0},
        {nullptr, 0xFF000000, hostBack, 5, 0},  // the host's values stay
        {"[1,2]", 0xFF000000, hostBack, 5, 0},  // a list: logged, ignored
        {"not json", 0xFF000000, hostBack, 5, 0},
    };
    // A style that parses to a dictionary of numbers replaces all four fields, and a key it lacks
    // resets its field: {'fc':2} turns hyperlink from 5 to 0 and the background to 0. In the
    // fourth row there is no 'fc', so the text takes "forecolor" #101010, 'bc' 1 picks
    // "row_header" #202040, and 3 and 6 are copied as they are. A style that is absent or refused
    // leaves every field as the host set it.
    for (const auto& c : cases) {
        ZEBaseCell cell;
        cell.backcolor = hostBack;
        cell.hyperlink = 5;
        // Skipping the call for the null row checks applyStyle on a cell that never had a style,
        // which is a different case from one given a text that does not parse.
        if (c.style) cell.setStyle(std::string(c.style));
        cell.applyStyle(sheet);
        EXPECT_EQ(cell.forecolor, c.fore) << (c.style ? c.style : "none");
        EXPECT_EQ(cell.backcolor, c.back) << (c.style ? c.style : "none");
        EXPECT_EQ(cell.hyperlink, c.link) << (c.style ? c.style : "none");
        EXPECT_EQ(cell.icontype, c.icon) << (c.style ? c.style : "none");
    }
}

// The cell kinds in the table look up different colour names, and each must fall back to its own
// starting colour when the lookup finds nothing.
TEST(BaseCellTest, ASheetWithoutTheColourKeepsTheCellsOwnTextColour) {
    // A page's sheet chain without a "basecell" object: no colour is found, and the text must not turn
    // transparent.
    auto empty = std::make_shared<widgets::ZEWStyleSheet>();
    // Nor a frame sheet behind it with one (put back afterwards).
    auto frame = widgets::ZEStyleResources::current().frameWSStyle();
    // The name has to be read before the sheet is cleared, because it is what the sheet is
    // reloaded by at the end.
    const std::string look = frame ? frame->styleName() : std::string();
    if (frame) frame->clearFrameStyle();
    // The frame sheet is shared with other tests, so the reload sits in a destructor: a failing
    // ASSERT returns from the test at once and would skip a plain statement at its end. Without a
    // frame sheet or a style name there is nothing to reload.
    struct Restore {
        std::shared_ptr<widgets::ZEWStyleSheet> frame;
        std::string look;
        ~Restore() {
            if (frame && !look.empty()) frame->loadFrameStyle(look);
        }
    } restore{frame, look};
    const struct {
        const char* kind;
        const char* style;  // none: no style text
        bool disabled;
    } cases[] = {
        {"text", "{'bc':1}", false},  // undecided: "forecolor"
        {"text", "{'fc':2}", false},  // "negative_num"
        {"text", "{'bc':1}", true},   // "disabledforecolor"
        {"link", nullptr, false},     // "link_text"
        {"link", "{'bc':1}", false},
        {"style", nullptr, false},  // "forecolor" of a style cell without a style
    };
    for (const auto& c : cases) {
        auto cell = ZEBaseCell::cellWithType(c.kind);
        ASSERT_TRUE(cell) << c.kind;
        // Taken before any style is applied, since the starting colour may differ from kind to
        // kind.
        const uint64_t own = cell->forecolor;
        // A missing colour converts to 0, so a cell that began at 0 would pass the comparison
        // below without proving anything.
        ASSERT_NE(own, 0u) << c.kind;
        cell->disable = c.disabled;
        if (c.style) cell->setStyle(std::string(c.style));
        cell->applyStyle(empty);
        EXPECT_EQ(cell->forecolor, own) << c.kind << " " << (c.style ? c.style : "none");
    }
    // A sheet that has the key still decides.
    auto link = ZEBaseCell::cellWithType("link");
    // The fixture's "link_text" #0000C8 must win here, which shows that the fallback applies just
    // when the sheet has no answer.
    link->applyStyle(fixtureSheet());
    EXPECT_NE(link->forecolor, 0xFF000000u);
}

// With field flag 2, data flag 1 takes "up_fore", 2 takes "down_fore" and 0 takes "hold_fore". A
// rise and fall setting of 1 exchanges the first two, so flag 1 turns from #FF0000 to #00FF00.
// Data flag 3 gives the invalid colour even with field flag 0.
TEST(BaseCellTest, ValueFlagsColourTheTextByDirectionAndSetting) {
    auto sheet = fixtureSheet();
    struct Swapped final : CellUserSettings {
        int64_t riseFallColorType() const override { return 1; }
        int64_t languageType() const override { return 0; }
    };
    const struct {
        int64_t dataFlag, fieldFlag;
        bool swapped;
        const char* fore;
    } cases[] = {
        {1, 2, false, "#FF0000"}, {2, 2, false, "#00FF00"}, {0, 2, false, "#FFFFFF"},
        {1, 2, true, "#00FF00"},  {2, 2, true, "#FF0000"},  {3, 0, false, "#777777"},  // invalid
    };
    for (const auto& c : cases) {
        // The settings are global, so each round installs its own; null stands for no user
        // settings, under which the colours are not swapped.
        installCellUserSettings(c.swapped ? std::make_shared<Swapped>() : nullptr);
        ZEBaseCell cell;
        auto value = formatValue("1", c.dataFlag, c.fieldFlag);
        cell.setData(platform::Value(value));
        cell.applyStyle(sheet);
        EXPECT_EQ(cell.forecolor, colorToInt(hex(c.fore))) << c.dataFlag << " " << c.swapped;
    }
    // Clears the swapped settings for the tests that follow in the same process. The locale is
    // then read with no settings installed and has to fall back to "zh_CN".
    installCellUserSettings(nullptr);
    EXPECT_EQ(localeIdentifier(), "zh_CN");
}

// The counter is halved to a step, rounding down, and step n takes flash colour n - 1: 9 and 8
// give step 4 and the third colour, 7 gives the second, 5 the first, and 3 gives step 1, which
// shows nothing. Mode 2 fills with the "flash_bkgnd" colours, mode 1 strokes a frame with the
// "flash_border" ones, and mode 0 ignores the counter.
TEST(BaseCellTest, FlashStepsFillOrFrameInTheFlashColours) {
    auto sheet = fixtureSheet();
    const struct {
        int8_t counter;
        uint64_t remindMode;
        const char* colour;  // none: nothing flashes
    } cases[] = {
        {9, 2, "#030000"}, {8, 2, "#030000"}, {7, 2, "#020000"}, {5, 2, "#010000"}, {3, 2, nullptr},
        {9, 1, "#000300"}, {6, 1, "#000200"}, {4, 1, "#000100"}, {9, 0, nullptr},
    };
    for (const auto& c : cases) {
        // A fresh context in each round keeps the calls of earlier rounds out of the counts, and
        // it must exist before draw, which takes no context and uses the current one.
        Recording rec;
        ZEBaseCell cell;
        cell.remindMode = c.remindMode;
        auto value = formatValue("1", 0, 0, c.counter);
        cell.setData(platform::Value(value));
        cell.applyStyle(sheet);
        cell.setBbox({10, 20, 100, 30});
        cell.draw();
        const auto fills = rec.fills();
        const auto strokes = rec.strokes();
        if (!c.colour) {
            // The value's text is still drawn when nothing flashes, so only fills and strokes are
            // required to be absent.
            EXPECT_TRUE(fills.empty() && strokes.empty()) << int(c.counter) << " mode " << c.remindMode;
            continue;
        }
        if (c.remindMode == 2) {
            ASSERT_EQ(fills.size(), 1u) << int(c.counter);
            EXPECT_EQ(fills[0].color, hex(c.colour));
            EXPECT_EQ(fills[0].bounds, Rect(10, 20, 100, 30));
        } else {
            ASSERT_EQ(strokes.size(), 1u) << int(c.counter);
            EXPECT_EQ(strokes[0].color, hex(c.colour));
            EXPECT_EQ(strokes[0].path->bounds(), Rect(11, 21, 98, 28));  // inset by the border paddings
            EXPECT_EQ(strokes[0].lineWidth, 1);
        }
    }
}

// The value "12.5" is set each time and must not show up: data flag 3 puts a mark in its place,
// and flag 12 a drawn shape with no text at all.
TEST(BaseCellTest, InvalidAndNoPermissionValuesDrawTheirMarks) {
    auto sheet = fixtureSheet();
    {
        Recording rec;
        ZEBaseCell cell;
        auto value = formatValue("12.5", 3);
        cell.setData(platform::Value(value));
        cell.applyStyle(sheet);
        cell.setBbox({0, 0, 80, 20});
        cell.draw();
        ASSERT_EQ(rec.ctx.texts(), std::vector<std::string>{"-"});
        EXPECT_EQ(rec.texts()[0].color, hex("#777777"));
        // The middle of the 80 wide box is 40; the tolerance leaves room for the measured width of
        // the text.
        EXPECT_NEAR(rec.texts()[0].bounds.midX(), 40, 1.5);  // centred
    }
    {
        Recording rec;
        ZEBaseCell cell;
        auto value = formatValue("12.5", 3);
        // The value's own invalid text takes precedence over the default "-".
        value->dataInvalid = "--";
        cell.setData(platform::Value(value));
        cell.setBbox({0, 0, 80, 20});
        cell.draw();
        EXPECT_EQ(rec.ctx.texts(), std::vector<std::string>{"--"});
    }
    {
        Recording rec;
        ZEBaseCell cell;
        auto value = formatValue("12.5", 12);
        cell.setData(platform::Value(value));
        cell.setBbox({0, 0, 80, 20});
        cell.draw();
        EXPECT_TRUE(rec.ctx.texts().empty());
        const auto strokes = rec.strokes();
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].color, colorFromInt(0xFFAAAAAA));
        // The line is a sixth of the shape's side, and the side is 16 in this box.
        EXPECT_EQ(strokes[0].lineWidth, 16.0 / 6);
        EXPECT_EQ(strokes[0].path->bounds(), Rect(32, 2, 16, 16));  // side 20 - 4, centred, 2 down
    }
}

TEST(BaseCellTest, BordersBoxesAndRecalculation) {
    {
        Recording rec;
        ZEBaseCell cell;
        // All four sides together are stroked as one path, while the block below gets one stroke
        // for each side.
        cell.borderFlag = 15;
        cell.borderlinetype = 2;
        cell.borderwidth = 2;
        cell.borderdeflate = 3;
        cell.bordercolor = 0xFF0000FF;
        cell.paddingleft = 4;
        cell.paddingtop = 1;
        cell.paddingright = 2;
        cell.paddingbottom = 5;
        cell.setBbox({10, 10, 50, 30});
        cell.draw();
        ASSERT_EQ(rec.strokes().size(), 1u);
        // The origin moves in by 1, and each size shrinks by the deflation: 50 - 3 = 47 and 30 - 3
        // = 27.
        EXPECT_EQ(rec.strokes()[0].path->bounds(), Rect(11, 11, 47, 27));
        EXPECT_TRUE(rec.strokes()[0].path->lineDash().empty());
        // Paddings plus the deflation once per axis.
        EXPECT_EQ(cell.itemBox(), Rect(17, 14, 41, 21));
    }
    {
        Recording rec;
        ZEBaseCell cell;
        // The value 5 is 1 + 4, two side bits, and both lines come out vertical: the left and
        // right sides. Line type 1 is dashed, whereas type 2 above is solid.
        cell.borderFlag = 5;
        cell.borderlinetype = 1;
        cell.borderwidth = 1;
        cell.setBbox({0, 0, 40, 20});
        cell.draw();
        const auto strokes = rec.strokes();
        ASSERT_EQ(strokes.size(), 2u);
        for (const auto& s : strokes) {
            EXPECT_FALSE(s.path->lineDash().empty());
            EXPECT_EQ(s.path->bounds().width(), 0);  // vertical
        }
    }
    ZEBaseCell cell;
    auto value = formatValue("1");
    cell.setData(platform::Value(value));
    cell.setBbox({0, 0, 10, 10});
    cell.draw();
    // Drawing does the pending layout and clears the flag, so the checks after it start from a
    // known state.
    EXPECT_FALSE(cell.needcalc);
    // The same value and an equal box must keep the finished layout, or every repaint would
    // calculate again. One unit more in width is enough to ask for a new one.
    cell.setData(platform::Value(value));
    cell.setBbox({0, 0, 10, 10});
    EXPECT_FALSE(cell.needcalc);
    cell.setBbox({0, 0, 11, 10});
    EXPECT_TRUE(cell.needcalc);
    // The point lies inside the box, yet the base cell has set up no click area, so it hits
    // nothing and the index stays -1.
    EXPECT_FALSE(cell.pointInClickArea({1, 1}));
    EXPECT_EQ(cell.clickAreaIndex(), -1);
}

// In a box 10 wide and 20 high the head takes the upper half and the shaft runs from 0.3 to 0.7 of
// the width, here 3 to 7. The down arrow is the same outline mirrored top to bottom, with its
// points in the same order.
TEST(GlyphTest, GlyphsDrawTheirExactShapes) {
    Recording rec;
    DrawUpArrowGlyph(0xFF0000FF, 0, 0, 10, 20);
    DrawDownArrowGlyph(0xFF00FF00, 0, 0, 10, 20);
    const auto fills = rec.fills();
    // The count is asserted rather than expected because the lines below index both fills.
    ASSERT_EQ(fills.size(), 2u);
    const std::vector<platform::Point> up = {{5, 0}, {0, 10}, {3, 10}, {3, 20}, {7, 20}, {7, 10}, {10, 10}};
    const std::vector<platform::Point> down = {{5, 20}, {0, 10}, {3, 10}, {3, 0}, {7, 0}, {7, 10}, {10, 10}};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_NEAR(fills[0].path->elements()[i].p[0].x, up[i].x, 1e-9);
        EXPECT_NEAR(fills[0].path->elements()[i].p[0].y, up[i].y, 1e-9);
        EXPECT_NEAR(fills[1].path->elements()[i].p[0].x, down[i].x, 1e-9);
        EXPECT_NEAR(fills[1].path->elements()[i].p[0].y, down[i].y, 1e-9);
    }
    EXPECT_EQ(fills[0].color, Color(1, 0, 0));
}

// The item is 16 square and the gap is 2. On the left of the wide area it sits at y = (40 - 16) /
// 2 = 12, and the rest starts at 16 + 2 = 18 with a width of 82. A corner cuts the rest along the
// longer side, so position 5 leaves the right part of the wide area but the lower part of the tall
// one. Position 0 centres the item and leaves the whole area, and the unknown position 9 puts it
// at the top left, also leaving the whole.
TEST(CommonFunctionTest, PlacementPutsTheItemAndGivesTheRest) {
    const Rect wide(0, 0, 100, 40), tall(0, 0, 40, 100);
    const struct {
        Rect area;
        uint8_t pos;
        Rect item, other;
    } cases[] = {
        {wide, 0, {42, 12, 16, 16}, wide},
        {wide, 1, {0, 12, 16, 16}, {18, 0, 82, 40}},
        {wide, 2, {42, 0, 16, 16}, {0, 18, 100, 22}},
        {wide, 3, {84, 12, 16, 16}, {0, 0, 82, 40}},
        {wide, 4, {42, 24, 16, 16}, {0, 0, 100, 22}},
        {wide, 5, {0, 0, 16, 16}, {18, 0, 82, 40}},
        {tall, 5, {0, 0, 16, 16}, {0, 18, 40, 82}},
        {wide, 8, {84, 24, 16, 16}, {0, 0, 82, 40}},
        {tall, 8, {24, 84, 16, 16}, {0, 0, 40, 82}},
        {wide, 9, {0, 0, 16, 16}, wide},
    };
    for (const auto& c : cases) {
        Rect item, other;
        ZECommonFunction::calcPositionInArea(c.area, {16, 16}, c.pos, 2, &item, &other);
        EXPECT_EQ(item, c.item) << int(c.pos);
        EXPECT_EQ(other, c.other) << int(c.pos);
    }
}

// The first flag drops empty pieces and the second trims. Trimming comes first: " a ; ;b;" splits
// into " a ", " ", "b" and "", and the blank second piece is dropped only because it has been
// trimmed to nothing. With dropping off, the same kind of piece stays as an empty string.
TEST(CommonFunctionTest, SplittingDropsAndTrimsAsAsked) {
    EXPECT_EQ(separatedByString(" a ; ;b;", ";", true, true), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(separatedByString("a;;b", ";", false, false), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(separatedByString(" a ; ", ";", false, true), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(separatedByString("a  b", " ", true, true), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace cells
