// A 20-row, 8-column block of cells (tree rows, checks, quotes with arrows and flashes, styled
// numbers, links, deliveries) drawn headless into a bitmap and saved as a PNG; pixel probes at
// flash, arrow and check-box positions.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "cells/CellSupport.h"
#include "cells/ZECheckCell.h"
#include "cells/ZELinkCell.h"
#include "cells/ZEStyleCell.h"
#include "cells/ZETreeNodeCell.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "tests/cells/CellTestKit.h"

namespace cells {
namespace {

using platform::Color;
using platform::Rect;
using platform::Value;

// The bitmap is 8 * 120 = 960 wide and 20 * 22 = 440 high. The probes at the end work out their
// pixels from these sizes, so a change here moves them too.
constexpr int kRows = 20, kCols = 8, kW = 120, kH = 22;

Rect boxOf(int row, int col) {
    return {static_cast<double>(col * kW), static_cast<double>(row * kH), kW, kH};
}

// Allows about 20 of 255 in each channel for blending and rounding, and leaves alpha out. The
// closest pair of colours the flash probes must tell apart, #FFFBE0 and white, differs by 31 in
// blue, or 0.12, so it still counts as different.
bool near(const Color& a, const Color& b) {
    return std::fabs(a.red() - b.red()) < 0.08 && std::fabs(a.green() - b.green()) < 0.08 &&
           std::fabs(a.blue() - b.blue()) < 0.08;
}

// One cell object serves each column for all twenty rows, the way a table reuses its cells, so
// every row begins by clearing the data of the row before.
TEST(CellBlockRenderTest, TwentyRowsOfCellsDrawTheirFlashesArrowsAndCheckBoxes) {
    auto sheet = testing::fixtureSheet();
    sheet->setWSSValue("#FFD700", "flash_bkgnd3", "data");  // bright enough to see in the picture
    sheet->setWSSValue("#FFF3A0", "flash_bkgnd2", "data");
    sheet->setWSSValue("#FFFBE0", "flash_bkgnd1", "data");
    platform::Bitmap bitmap(kCols * kW, kRows * kH);
    bitmap.fill(Color::whiteColor());
    platform::GraphicsContext ctx(bitmap);
    // The cells take no context in draw; they paint into whichever one is current, so this scope
    // has to outlive the loop.
    platform::GraphicsContext::Scope scope(ctx);

    ZETreeNodeCell tree;
    ZECheckCell check;
    ZETextCell quote, flash, coloured;
    ZEStyleCell style;
    ZELinkCell link;
    ZEDeliveryNameCell delivery;
    flash.remindMode = 2;
    quote.horalign = coloured.horalign = 2;
    link.setImage(std::string("link_go"));
    for (int row = 0; row < kRows; ++row) {
        tree.clearData();
        tree.checkState = 1 + row % 3;
        tree.level = 1 + row % 3;
        // Every third row is a leaf without children, while expand alternates on its own, so
        // leaves are drawn in both states.
        tree.childrenCount = row % 3 == 2 ? 0 : 2;
        tree.expand = row % 2;
        tree.setStrText("节点" + std::to_string(row));
        tree.applyStyle(sheet);
        tree.setBbox(boxOf(row, 0));
        tree.calcItemBox();
        tree.draw();

        check.clearData();
        // The states run 0, 1, 2, which puts an empty box in row 1 and a ticked one in row 2, the
        // two rows probed below.
        check.checkState = row % 3;
        check.setStrText("选" + std::to_string(row));
        check.applyStyle(sheet);
        check.setBbox(boxOf(row, 1));
        check.draw();

        // Flag 4 in the odd rows draws an up arrow and flag 8 in the even rows a down arrow.
        auto arrow = testing::formatValue(std::to_string(10 + row) + ".25", row % 2 ? 4 : 8, 1);
        quote.clearData();
        quote.setData(Value(arrow));
        quote.applyStyle(sheet);
        quote.setBbox(boxOf(row, 2));
        quote.draw();

        // The cast applies to 9 - (row % 4) * 2, which gives 9, 7, 5, 3 and then starts again.
        // That is one row for each flash colour and one that shows none.
        auto changed = testing::formatValue("3,21" + std::to_string(row % 10), 0, 0,
                                            static_cast<int8_t>(9 - row % 4 * 2));
        flash.clearData();
        flash.setData(Value(changed));
        flash.applyStyle(sheet);
        flash.setBbox(boxOf(row, 3));
        flash.draw();

        auto number = std::make_shared<data::ZEStyleValue>();
        number->value = 1234.5 * (row + 1);
        // The colour code alternates between 1 and 2, so neighbouring rows ask for different text
        // colours.
        number->style = "{'type':2,'fc':" + std::to_string(1 + row % 2) + "}";
        style.clearData();
        style.applyStyle(sheet);
        style.setData(Value(number));
        style.setBbox(boxOf(row, 4));
        style.draw();

        link.clearData();
        // Odd rows count as used and have the purple set below to draw with.
        link.used = row % 2;
        link.usedForeColor = Color::fromRGB255(128, 0, 128);
        link.setStrText("公告" + std::to_string(row));
        link.applyStyle(sheet);
        link.setBbox(boxOf(row, 5));
        link.draw();

        // The direction comes from the data flag and not from the sign in the text: rows divisible
        // by three rise although their text is negative.
        auto move = testing::formatValue("-0." + std::to_string(row), row % 3 == 0 ? 1 : 2, 2);
        coloured.clearData();
        coloured.setData(Value(move));
        coloured.applyStyle(sheet);
        coloured.setBbox(boxOf(row, 6));
        coloured.draw();

        delivery.clearData();
        // Months below ten need a leading zero: row 8 gives "202409", row 9 gives "202410", and
        // row 12 starts again at "202401".
        delivery.delivery = "2024" + std::string(row % 12 < 9 ? "0" : "") + std::to_string(row % 12 + 1);
        delivery.applyStyle(sheet);
        delivery.setBbox(boxOf(row, 7));
        delivery.draw();
    }
    const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "cells-block.png";
    // The output folder may not exist on a first run, and the picture is written before the probes
    // so that it is there to look at when one of them fails.
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(bitmap.writePNG(out));

    // Flash: counters 9, 7, 5 (rows 0, 1, 2) are steps 4, 3, 2: the third, second and first flash
    // colour; counter 3 (step 1) does not flash.
    const struct {
        int row;
        Color colour;
    } flashes[] = {{0, *platform::coding::colorWithHexString("#FFD700")},
                   {1, *platform::coding::colorWithHexString("#FFF3A0")},
                   {2, *platform::coding::colorWithHexString("#FFFBE0")},
                   {3, Color::whiteColor()}};
    for (const auto& f : flashes) {
        const Rect b = boxOf(f.row, 3);
        // One pixel in from the corner lies inside the fill but clear of the text.
        EXPECT_TRUE(near(bitmap.colorAt(static_cast<int>(b.x()) + 1, static_cast<int>(b.y()) + 1), f.colour))
            << "flash row " << f.row;
    }
    // Arrows at the right edge of the quotes: the shaft's middle in the direction colour.
    for (int row : {0, 1}) {
        const Rect b = boxOf(row, 2);
        // The mark is 8 wide and 11 high, 3 in from the right edge and centred in height. In row 0
        // the box ends at 360, so the mark starts at x = 349 and y = 5.5.
        const double markX = b.maxX() - 3 - 8, markY = b.y() + (kH - 11) / 2.0;
        // The shaft is the upper half of a down arrow and the lower half of an up arrow, hence 2.5
        // or 8.5 down. Row 0 is probed at (353, 8) and row 1 at (353, 36).
        const int x = static_cast<int>(markX + 4), y = static_cast<int>(markY + (row % 2 ? 8.5 : 2.5));
        EXPECT_TRUE(near(bitmap.colorAt(x, y), *platform::coding::colorWithHexString(row % 2 ? "#FF0000" : "#00FF00")))
            << "arrow " << row;
    }
    // Check boxes: ticked (state 2, row 2) filled blue away from the tick; empty (state 1, row 1) white.
    const Rect ticked = boxOf(2, 1), empty = boxOf(1, 1);
    // The icon is 12 square, 3 in from the left and centred in height: 44 + (22 - 12) / 2 = 49 for
    // row 2. The probe at 9, 9 inside it is the pixel (132, 58).
    const int iconY = static_cast<int>(ticked.y() + (kH - 12) / 2);
    EXPECT_TRUE(near(bitmap.colorAt(static_cast<int>(ticked.x()) + 3 + 9, iconY + 9),
                     Color::fromRGB255(65, 155, 255)));
    EXPECT_TRUE(near(bitmap.colorAt(static_cast<int>(empty.x()) + 3 + 6, static_cast<int>(empty.y()) + 5 + 6),
                     Color::whiteColor()));
    // The empty box's border is grey, not white (the fill covers its inner half).
    EXPECT_FALSE(near(bitmap.colorAt(static_cast<int>(empty.x()) + 3 + 6, static_cast<int>(empty.y()) + 4),
                      Color::whiteColor()));
}

}  // namespace
}  // namespace cells
