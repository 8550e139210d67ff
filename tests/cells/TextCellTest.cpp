// The text cell: texts from values, the rise and fall arrow, the lift, shrink-to-fit, wrapping,
// bold by stroke and the invalid text.
#include <gtest/gtest.h>

#include "cells/CellSupport.h"
#include "cells/ZETextCell.h"
#include "tests/cells/CellTestKit.h"

namespace cells {
namespace {

using platform::Rect;
using platform::Value;
using testing::fixtureSheet;
using testing::formatValue;
using testing::hex;
using testing::Recording;

TEST(TextCellTest, ValuesGiveTheirTexts) {
    ZETextCell cell;
    cell.setData(Value("abc"));
    EXPECT_EQ(cell.strText, "abc");
    cell.setData(Value(int64_t{42}));
    EXPECT_EQ(cell.strText, "42");
    auto value = formatValue("3.14");
    cell.setData(Value(value));
    EXPECT_EQ(cell.strText, "3.14");
    cell.setData(Value(platform::Point{1, 2}));
    EXPECT_EQ(cell.strText, "3.14");  // another kind keeps the text
    EXPECT_EQ(cell.flagwidth, 8);
    EXPECT_EQ(cell.flagheight, 11);
}

TEST(TextCellTest, ArrowsPointByDirectionOnlyForArrowFields) {
    auto sheet = fixtureSheet();
    // An arrow needs both a data flag that gives a direction and a field flag that allows one. The
    // last two rows each leave out one of them, and the text must then be drawn without a mark.
    const struct {
        int64_t dataFlag, fieldFlag;
        bool arrow;
        bool up;
        const char* colour;
    } cases[] = {
        {4, 1, true, true, "#FF0000"},   // direction -1: up arrow in "up_fore"
        {8, 1, true, false, "#00FF00"},  // +1: down arrow in "down_fore"
        {0, 1, false, false, nullptr},
        {4, 0, false, false, nullptr},  // no arrow field
    };
    for (const auto& c : cases) {
        Recording rec;
        ZETextCell cell;
        auto value = formatValue("10.5", c.dataFlag, c.fieldFlag);
        cell.setData(Value(value));
        cell.applyStyle(sheet);
        cell.setBbox({0, 0, 100, 24});
        cell.draw();
        const auto fills = rec.fills();
        ASSERT_EQ(fills.size(), c.arrow ? 1u : 0u) << c.dataFlag << "/" << c.fieldFlag;
        EXPECT_EQ(rec.ctx.texts(), std::vector<std::string>{"10.5"});
        if (!c.arrow) continue;
        EXPECT_EQ(fills[0].color, hex(c.colour));
        // Right edge of the inner box (100 - 3 padding), the 8 x 11 mark box centred.
        EXPECT_EQ(fills[0].path->bounds(), Rect(89, 6.5, 8, 11));
        // The path starts at the tip. The mark's box runs from (24 - 11) / 2 = 6.5 down to 17.5,
        // so an up arrow starts at its upper edge and a down arrow at its lower.
        EXPECT_EQ(fills[0].path->elements()[0].p[0].y, c.up ? 6.5 : 17.5);  // the tip
    }
}

TEST(TextCellTest, TextIsLiftedFromSevenPointsAndBoldIsAStroke) {
    // 7.0 is in the list because the limit itself belongs to the lifted sizes, while 6.0 lies
    // below it. Y grows downwards, so a lifted text has a smaller y than textrect.
    for (double size : {6.0, 7.0, 14.0}) {
        Recording rec;
        ZETextCell cell;
        cell.setFontsize(size);
        cell.setStrText("Ab");
        cell.bold = 1;
        cell.setBbox({0, 0, 100, 30});
        cell.draw();
        ASSERT_EQ(rec.texts().size(), 1u);
        const double lift = size >= 7 ? 1.5 : 0;
        EXPECT_NEAR(cell.textrect.y() - rec.texts()[0].bounds.y(), lift, 0.01) << size;
        EXPECT_EQ(cell.buffstring().attributes().strokeWidth, -5.0);
    }
    ZETextCell cell;
    // notbold wins over bold: the built text has no stroke even with bold at 3.
    cell.bold = 3;
    cell.notbold = true;
    cell.setStrText("Ab");
    cell.setBbox({0, 0, 100, 30});
    Recording rec;
    cell.draw();
    EXPECT_EQ(cell.buffstring().attributes().strokeWidth, 0);
}

// A cell keeps its built text between draws; a new text, alone or with a new colour or a raised part,
// draws as a cell given that text from the start.
TEST(TextCellTest, ANewTextDrawsAsAFreshCellWould) {
    // The rows change one digit, the length and script of the text, the colour along with the
    // text, and the text beside a raised part. A secondColour of 0 leaves the cell's colour alone.
    const struct {
        const char* first;
        const char* second;
        uint64_t secondColour;
        const char* raised;
    } cases[] = {
        {"6000", "6001", 0, nullptr},
        {"600000", "浦发银行", 0, nullptr},
        {"6000", "6001", 0xff0000ff, nullptr},
        {"6000", "6001", 0, "x"},
    };
    for (const auto& c : cases) {
        // Both cells get the same settings, so a difference in their drawings can only come from
        // what the kept cell holds from its first draw.
        auto setUp = [&](ZETextCell& cell) {
            cell.horalign = 2;
            if (c.raised) cell.superscript = std::string(c.raised);
            cell.setBbox({0, 0, 120, 24});
        };
        ZETextCell kept;
        setUp(kept);
        kept.setStrText(c.first);
        {
            // The first draw has a recording of its own, so the later one holds the second draw
            // alone and its single text can be compared.
            Recording rec;
            kept.draw();
        }
        kept.setStrText(c.second);
        if (c.secondColour) kept.forecolor = c.secondColour;
        Recording a;
        kept.draw();
        ZETextCell fresh;
        setUp(fresh);
        fresh.setStrText(c.second);
        if (c.secondColour) fresh.forecolor = c.secondColour;
        Recording b;
        fresh.draw();
        ASSERT_EQ(a.texts().size(), 1u) << c.second;
        ASSERT_EQ(b.texts().size(), 1u) << c.second;
        EXPECT_EQ(a.texts()[0].text, b.texts()[0].text) << c.second;
        EXPECT_EQ(a.texts()[0].bounds, b.texts()[0].bounds) << c.second;
        EXPECT_EQ(a.texts()[0].color, b.texts()[0].color) << c.second;
        EXPECT_EQ(a.texts()[0].font, b.texts()[0].font) << c.second;
        // What reached the context is not enough: the built string and its measured size must not
        // be left from the first text either.
        EXPECT_EQ(kept.buffstring().string(), fresh.buffstring().string()) << c.second;
        EXPECT_EQ(kept.buffstring().size(), fresh.buffstring().size()) << c.second;
    }
}

TEST(TextCellTest, ShrinkToFitAndWrapping) {
    // autofit 2 shrinks a long text but does not grow a short one, 1 grows it, and 0 keeps the
    // size whatever the width. Sizes are held against the default of 14, so a row with both flags
    // false asks for exactly 14.
    const struct {
        uint8_t autofit;
        const char* text;
        double width;
        bool smaller, larger;
    } cases[] = {
        {2, "1", 200, false, false},
        {2, "123456789012345678901234567890", 60, true, false},
        {1, "1", 200, false, true},
        {0, "123456789012345678901234567890", 60, false, false},
    };
    for (const auto& c : cases) {
        Recording rec;
        ZETextCell cell;
        cell.autofit = c.autofit;
        cell.setStrText(c.text);
        cell.setBbox({0, 0, c.width, 40});
        cell.draw();
        ASSERT_EQ(rec.texts().size(), 1u);
        const double size = rec.texts()[0].font->pointSize();
        EXPECT_EQ(size < 14, c.smaller) << c.text << " autofit " << int(c.autofit);
        EXPECT_EQ(size > 14, c.larger) << c.text << " autofit " << int(c.autofit);
    }
    ZETextCell wrapped;
    wrapped.multiline = true;
    wrapped.setStrText("many words in a narrow cell wrap over several lines");
    wrapped.setBbox({0, 0, 60, 20});
    // The estimate must exceed 40, twice the height of the box, so it has to measure the wrapped
    // lines and not the box the cell was given.
    EXPECT_GT(wrapped.estimateHeight(20), 40);
    wrapped.ellipsis = true;
    Recording rec;
    wrapped.draw();
    EXPECT_EQ(wrapped.buffstring().attributes().paragraph.lineBreakMode,
              platform::LineBreakMode::kTruncatingTail);
}

TEST(TextCellTest, StyleAlignmentAndInvalidText) {
    auto sheet = fixtureSheet();
    ZETextCell cell;
    cell.horalign = 2;
    cell.applyStyle(sheet);
    EXPECT_EQ(cell.horalign, 2);  // no style text: the host's alignment
    // A style text without 'a' still decides the alignment: the host's 2 gives way to 0.
    cell.setStyle(std::string("{'b':1,'u':1}"));
    cell.applyStyle(sheet);
    EXPECT_EQ(cell.horalign, 0);
    EXPECT_TRUE(cell.underline);
    // No applyStyle follows: setStyle itself brings the alignment over, and the style's 2 becomes
    // horalign 1.
    cell.setStyle(std::string("{'a':2}"));
    EXPECT_EQ(cell.horalign, 1);

    Recording rec;
    ZETextCell invalid;
    invalid.underline = true;
    // The data flag 3 makes the value invalid, so its text "1" is replaced by a dash.
    auto value = formatValue("1", 3);
    invalid.setData(Value(value));
    invalid.applyStyle(sheet);
    invalid.setBbox({0, 0, 60, 20});
    invalid.draw();
    ASSERT_EQ(rec.ctx.texts(), std::vector<std::string>{"-"});
    EXPECT_EQ(rec.texts()[0].color, hex("#FFFFFF"));  // "hold_fore"
    // The invalid text is built without an underline, but the cell's own setting stays, so it is
    // still there for a later value.
    EXPECT_FALSE(invalid.buffstring().attributes().underline);
    EXPECT_TRUE(invalid.underline);
}

}  // namespace
}  // namespace cells
