// The check, multi-column, multi-row, delivery, style, link and control cells.
#include <gtest/gtest.h>

#include "cells/CellSupport.h"
#include "cells/ZECheckCell.h"
#include "cells/ZELinkCell.h"
#include "cells/ZEStyleCell.h"
#include "tests/cells/CellTestKit.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEUIView.h"

namespace cells {
namespace {

using platform::Color;
using platform::Rect;
using platform::Value;
using testing::fixtureSheet;
using testing::formatValue;
using testing::hex;
using testing::Recording;

// Feeds the small cells text, styles, state and widgets, and pins the boxes, fonts, colours and
// strokes that come out. The usual path is to set the properties, give the cell its box with
// setBbox, then call calcItemBox when only the geometry matters or draw when the output does. What
// is drawn lands in a Recording created before the draw call and is read back as strokes and
// texts. Where a style sheet counts, applyStyle runs against the fixture sheet before the data is
// set or the cell is drawn.
TEST(CheckCellTest, StatesDrawBoxesBeforeTheText) {
    const struct {
        uint8_t state;
        size_t strokes;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}};
    for (const auto& c : cases) {
        Recording rec;
        ZECheckCell cell;
        cell.checkState = c.state;
        cell.setStrText("选择");
        cell.setBbox({0, 0, 100, 20});
        cell.draw();
        EXPECT_EQ(rec.strokes().size(), c.strokes) << int(c.state);
        // The 12 by 12 box sits behind a left padding of 3 and is centred in the height: (20 - 12)
        // / 2 = 4. State 0 keeps the same box although it draws no stroke.
        EXPECT_EQ(cell.iconBox(), Rect(3, 4, 12, 12));
        EXPECT_EQ(cell.textBox().x(), 3 + 12 + 3);  // shifted by the icon and paddingleft in every state
        EXPECT_EQ(rec.ctx.texts(), std::vector<std::string>{"选择"});
    }
    ZECheckCell cell;
    // Clearing leaves state 1, not 0, so a cleared cell falls in the one-stroke case above.
    cell.clearData();
    EXPECT_EQ(cell.checkState, 1);
    auto invalid = formatValue("1", 3);
    cell.setData(Value(invalid));
    cell.setBbox({0, 0, 100, 20});
    Recording rec;
    cell.draw();
    EXPECT_EQ(rec.ctx.texts(), std::vector<std::string>{"1"});  // its text, no invalid-value text
    EXPECT_TRUE(cell.pointInCheckBox({5, 10}));
}

TEST(MultiPartCellTest, ColumnsByWeightAndLinesBySize) {
    // A column gets its weight's share of the width: weights 1 and 3 give 100 * 1 / 4 = 25 and 75.
    // A part without a colon, or with nothing after it, is dropped and takes no share, so A alone
    // gets the full 100.
    const struct {
        const char* text;
        std::vector<std::string> texts, widths;
    } cases[] = {
        {"A:1;B:3", {"A", "B"}, {"25", "75"}},
        {"A:1; skipped ;C:", {"A"}, {"100"}},
        {"A:0;B:0", {"A", "B"}, {"0", "0"}},  // all 0: the weights stay as widths
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        ZEMultiColTextCell cell;
        cell.paddingleft = cell.paddingright = 0;
        cell.setStrText(c.text);
        cell.setBbox({0, 0, 100, 20});
        cell.calcItemBox();
        EXPECT_EQ(cell.columnTexts(), c.texts) << c.text;
        EXPECT_EQ(cell.columnWidths(), c.widths) << c.text;
    }
    Recording rec;
    ZEMultiColTextCell cols;
    cols.showadd = true;
    cols.setStrText("A:1;B:3");
    cols.setBbox({0, 0, 106, 20});
    cols.draw();
    const auto texts = rec.texts();
    ASSERT_EQ(texts.size(), 2u);
    // The second column is drawn smaller, at 0.85 of 14, which is 11.9. The expected family is
    // read from a font made here, so the check holds whatever name the platform reports for
    // Tahoma.
    EXPECT_EQ(texts[1].font->familyName(), platform::Font("Tahoma", 11.9).familyName());
    EXPECT_NEAR(texts[1].font->pointSize(), 0.85 * 14, 1e-9);
    // The icon ends 2 short of the right edge: 106 - 2 - 12 = 92.
    EXPECT_EQ(cols.getRightIconArea(), Rect(92, 4, 12, 12));

    Recording rows;
    ZEMultiRowTextCell multi;
    // The first line carries its own size after the colon; the second has none and comes out at
    // 20.
    multi.setStrText("one:16;two");
    multi.setBbox({0, 0, 200, 80});
    multi.draw();
    const auto lines = rows.texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].font->pointSize(), 16);
    EXPECT_EQ(lines[1].font->pointSize(), 20);
    EXPECT_EQ(multi.leftStartPosition, 3);
}

TEST(DeliveryCellTest, MonthsShowAsYearAndMonth) {
    const struct {
        const char* delivery;
        const char* shown;
    } cases[] = {{"202403", "2024年03月"}, {"0", "cell"}, {"", "cell"}, {"202413", "cell"}, {"24x3", "cell"}};
    // Month 13, a letter among the digits, a plain 0 and an empty string are refused, and the
    // cell's own text shows instead of a half-formatted date.
    for (const auto& c : cases) {
        ZEDeliveryNameCell cell;
        cell.setStrText("cell");
        cell.delivery = c.delivery;
        EXPECT_EQ(cell.deliveryText(), c.shown) << c.delivery;
    }
}

TEST(StyleCellTest, NumbersFormatByTypeUnitAndDigits) {
    auto sheet = fixtureSheet();
    // The divisor is applied before formatting: 25000000 / 10000 = 2500, shown with two decimals.
    // Unit 6 appends the percent sign without multiplying by 100. Type 3 rounds to a whole number,
    // and type 4 reads the digits as year, month and day.
    const struct {
        const char* style;
        double number;
        int64_t divisor, digits;
        const char* shown;
    } cases[] = {
        {"{'unit':1}", 25000000, 10000, 2, "2,500.00"},      {"{'type':2}", 1234.5, 1, -1, "1,234.50"},
        {"{'type':2,'unit':6}", 1234.5, 1, -1, "1,234.50%"}, {"{'type':3}", 1234.9, 1, -1, "1,235"},
        {"{'type':4}", 20240315, 1, -1, "2024-03-15"},       {"{'unit':2}", 1.5, 1, 8, "1.50000000"},
    };
    for (const auto& c : cases) {
        ZEStyleCell cell;
        cell.setDivisor(c.divisor);
        cell.setDecimalDigits(c.digits);
        cell.applyStyle(sheet);
        auto value = std::make_shared<data::ZEStyleValue>();
        value->value = c.number;
        value->style = c.style;
        // Differs from the expected texts, so a cell that showed the received text instead of the
        // formatted number would fail.
        value->text = "raw";
        cell.setData(Value(value));
        EXPECT_EQ(cell.strText, c.shown) << c.style;
    }
    ZEStyleCell plain;
    plain.horalign = 2;
    plain.applyStyle(sheet);
    plain.setData(Value(formatValue("as received")));
    EXPECT_EQ(plain.strText, "as received");
    EXPECT_EQ(plain.horalign, 0);
    EXPECT_EQ(plain.forecolor, colorToInt(hex("#101010")));
    EXPECT_EQ(plain.backcolor, colorToInt(hex("#F0F0F0")));
    // A divisor of 0 is replaced by 1, which keeps the division defined; negative digits are
    // raised to 0.
    plain.setDivisor(0);
    EXPECT_EQ(plain.divisor(), 1);
    plain.setDecimalDigits(-3);
    EXPECT_EQ(plain.decimalDigits(), 0);
}

TEST(LinkCellTest, ClickAreasCoverWhatIsDrawnAndVisitedLinksChangeColour) {
    auto sheet = fixtureSheet();
    ZELinkCell text;
    text.setStrText("详情");
    text.applyStyle(sheet);
    text.setBbox({0, 0, 200, 20});
    text.calcItemBox();
    const Rect area = text.clickArea();
    // Padding 3, icon 16 and gap 2 put the text at 21. The area covers only the measured text, not
    // the rest of the 200 wide cell, so a point just past it misses.
    EXPECT_EQ(area.x(), 3 + 16 + 2);
    EXPECT_NEAR(area.width(), text.getTextArea("详情", text.textfont()).width, 1e-9);
    EXPECT_TRUE(text.pointInClickArea({area.x(), 10}));
    EXPECT_FALSE(text.pointInClickArea({area.maxX() + 1, 10}));
    EXPECT_EQ(text.forecolor, colorToInt(hex("#0000C8")));

    ZELinkCell icon;
    icon.setImage(std::string("link_go"));
    icon.setBbox({0, 0, 200, 20});
    icon.calcItemBox();
    EXPECT_EQ(icon.clickArea(), Rect(3, 2, 16, 16));

    // The visited look needs both the used flag and a visited setting: an unused link ignores the
    // ones it holds, and a used link without them keeps the normal icon and the style's colour.
    const struct {
        bool used, usedImage, usedColour;
        const char* textColour;
    } cases[] = {
        {false, true, true, "#0000C8"}, {true, false, false, "#0000C8"}, {true, true, true, "#FF00FF"}};
    for (const auto& c : cases) {
        Recording rec;
        ZELinkCell cell;
        cell.setImage(std::string("link_go"));
        if (c.usedImage) cell.setUsedImage(std::string("treenode_add"));
        if (c.usedColour) cell.usedForeColor = hex("#FF00FF");
        cell.used = c.used;
        cell.setStrText("go");
        cell.applyStyle(sheet);
        cell.setBbox({0, 0, 200, 20});
        cell.draw();
        ASSERT_EQ(rec.texts().size(), 1u);
        EXPECT_EQ(rec.texts()[0].color, hex(c.textColour));
        EXPECT_TRUE(rec.texts()[0].font.has_value());
        // The visited icon ("treenode_add" strokes) or the link icon ("link_go" fills).
        const bool visitedIcon = c.used && c.usedImage;
        EXPECT_EQ(rec.strokes().empty(), !visitedIcon);
    }
}

TEST(ControlCellTest, PlacesShowsAndHidesItsWidget) {
    auto control = std::make_shared<widgets::ZEUIView>(Rect(0, 0, 10, 10));
    ZEControlCell cell;
    cell.setControl(control);
    cell.setBbox({10, 20, 100, 24});
    cell.calcItemBox();
    EXPECT_EQ(control->frame(), Rect(10, 20, 100, 24));  // the whole cell box, paddings included
    // The numbers are left, top, right and bottom: x is 10 + 2, y is 20 + 3, the width 100 - 2 - 4
    // = 94 and the height 24 - 3 - 5 = 16.
    widgets::setPropertyValue(cell, Value("2 3 4 5"), "controlPadding");
    cell.calcItemBox();
    EXPECT_EQ(control->frame(), Rect(12, 23, 94, 16));
    cell.clearData();
    EXPECT_TRUE(control->isHidden());
    cell.setDataReady(true);
    EXPECT_FALSE(control->isHidden());

    auto shared = std::make_shared<widgets::ZEUIView>(Rect(0, 0, 10, 10));
    ZEControlCell column;
    column.sharedWidgets = true;
    column.setControl(shared);
    column.setBbox({0, 40, 80, 20});
    column.calcItemBox();
    EXPECT_EQ(shared->frame(), Rect(0, 0, 10, 10));  // shared: placed only when shown
    column.show(true);
    EXPECT_EQ(shared->frame(), Rect(0, 40, 80, 20));
    EXPECT_FALSE(shared->isHidden());
    column.show(false);
    EXPECT_TRUE(shared->isHidden());
}

}  // namespace
}  // namespace cells
