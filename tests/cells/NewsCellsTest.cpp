// The live and finance news cells: timeline steps, the three finance layouts, row heights and click
// areas.
#include <gtest/gtest.h>

#include "platform/graphics/ImageDecoding.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cells/CellSupport.h"
#include "cells/ZENewsCells.h"
#include "platform/graphics/Bitmap.h"
#include "tests/cells/CellTestKit.h"

namespace cells {
namespace {

using platform::Color;
using platform::Rect;
using platform::Value;
using testing::Recording;

// Makes a plain PNG of the given size and returns its bytes. The bitmap is written to a path, so
// the bytes go through a temporary file, which is removed again.
Value png(int w, int h) {
    platform::Bitmap bitmap(w, h);
    bitmap.fill(Color(1, 0, 0));
    const auto path = std::filesystem::temp_directory_path() /
                      ("news_cell_" + std::to_string(w) + "x" + std::to_string(h) + ".png");
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(bitmap.writePNG(path));
    std::ifstream in(path, std::ios::binary);
    // The extra brackets around the first iterator keep the line from being read as the
    // declaration of a function.
    Value::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return Value::bytes(bytes);
}

TEST(LiveNewsCellTest, TimelineStepsAndHeights) {
    for (int64_t row : {0, 1}) {
        ZELiveNewsCell cell;
        cell.rowIndex = row;
        cell.strDateTime = "09:30";
        cell.setStrText("快讯");
        cell.setBbox({0, 0, 300, 60});
        Recording rec;
        cell.draw();
        EXPECT_EQ(rec.strokes().size(), row == 0 ? 1u : 2u)
            << "a connector from the row above only below row 0";
        const auto fills = rec.fills();
        ASSERT_EQ(fills.size(), 2u);
        // Opacity can sit in the call or in the colour, so the product of the two is checked.
        EXPECT_NEAR(fills[1].alpha * fills[1].color.alpha(), 0.3, 1e-6);  // the halo over the dot
        EXPECT_EQ(rec.ctx.texts(), (std::vector<std::string>{"09:30", "快讯"}));
    }
    ZELiveNewsCell empty;
    empty.setBbox({0, 0, 300, 60});
    // 34 is the height of a cell without text. The argument 100 would raise it if it were applied
    // as a minimum.
    EXPECT_EQ(empty.estimateHeight(100), 34) << "the minimum is not applied";
    Recording none;
    empty.draw();
    EXPECT_TRUE(none.strokes().empty());

    ZELiveNewsCell important;
    important.important = 1;
    important.setStrText("重要");
    important.setBbox({0, 0, 300, 60});
    // The recording "none" is still alive here. The newest recording receives the calls, so the
    // count belongs to this cell alone.
    Recording rec;
    important.draw();
    ASSERT_EQ(rec.texts().size(), 1u) << "no time, and its band is still kept";
    EXPECT_EQ(rec.texts()[0].color, Color::fromRGB255(0, 168, 255));
    EXPECT_GT(important.estimateHeight(0), 34);
}

// The flag chooses the layout: 0 is the list row, 1 the card and 2 the timeline. Tests that change
// the cell afterwards call draw or calcItemBox before they read a rectangle.
std::shared_ptr<ZEFinanceNewsCell> finance(int64_t flag) {
    auto c = std::make_shared<ZEFinanceNewsCell>();
    c->setShowflag(flag);
    c->setStrText("标题");
    c->strDateTime = "09-30";
    c->setBbox({0, 0, 400, 120});
    return c;
}

// The row draws the time and the abstract, not the title. The site follows in full-width brackets,
// except when it is missing, empty or "Zelk资讯".
TEST(FinanceNewsCellTest, ListRowTextWithTheSite) {
    const struct {
        std::optional<std::string> site;
        const char* shown;
    } cases[] = {{std::nullopt, "摘要"}, {"", "摘要"}, {"Zelk资讯", "摘要"}, {"财经台", "摘要（财经台）"}};
    for (const auto& c : cases) {
        auto cell = finance(0);
        cell->abstract = "摘要";
        cell->sitename = c.site;
        Recording rec;
        cell->draw();
        EXPECT_EQ(rec.ctx.texts(), (std::vector<std::string>{"09-30", c.shown})) << c.shown;
        EXPECT_EQ(rec.strokes().size(), 1u) << "the bottom separator";
        EXPECT_EQ(cell->rcDatetime().y(), cell->rcTitle().y()) << "a text as tall as the time lifts it";
    }
    auto tall = finance(0);
    tall->strDateTime = "09-30 很长的时间说明文字会换行";  // taller than the one-line text
    tall->calcItemBox();
    EXPECT_DOUBLE_EQ(tall->rcDatetime().y(), (120 - tall->rcDatetime().height()) / 2)
        << "centred in the cell";
}

TEST(FinanceNewsCellTest, PicturesHeightsAndClickAreas) {
    auto row = finance(0);
    row->setImageSmall(png(40, 20));
    row->setImageLarge(png(60, 30));
    platform::finishImageDecoding();  // pictures arrive from the decoding thread
    // The layout needs the decoded sizes, so it is computed after decoding has finished. The
    // picture row is 30 high, like the large picture, and the small one grows to it: 40 x 30 / 20
    // = 60 wide.
    row->calcItemBox();
    EXPECT_EQ(row->calcImageHeight(), 30);
    EXPECT_DOUBLE_EQ(row->rcImage().height(), 30);
    EXPECT_DOUBLE_EQ(row->rcImage().width(), 60);  // the small picture scaled to the row height
    EXPECT_DOUBLE_EQ(row->rcImage2().height(), 30);
    EXPECT_DOUBLE_EQ(row->rcImage2().x(), row->rcImage().maxX() + 3);
    EXPECT_EQ(row->estimateHeight(0), static_cast<int64_t>(row->rcImage().maxY()) + 16);
    EXPECT_EQ(row->getCursorRect()->size(), 2u);
    const struct {
        platform::Point p;
        bool in;
        int64_t index;
    } clicks[] = {{{row->rcImage().midX(), row->rcImage().midY()}, true, 0},
                  {{row->rcImage2().midX(), row->rcImage2().midY()}, true, 1},
                  {{390, 5}, true, 100},
                  {{500, 5}, false, -1}};
    for (const auto& c : clicks) {
        // clickAreaIndex reports on the point tested last, so pointInClickArea has to be called
        // first. The pictures give 0 and 1, the rest of the cell 100, and a point outside -1.
        EXPECT_EQ(row->pointInClickArea(c.p), c.in);
        EXPECT_EQ(row->clickAreaIndex(), c.index);
    }

    auto card = finance(1);
    card->setImageLarge(png(290, 100));
    card->setImageSmall(Value("not a picture"));
    platform::finishImageDecoding();
    card->calcItemBox();
    // The card halves the 290 x 100 picture to 145 x 50. The height checked below is that 50 plus
    // 16 above and 16 below.
    EXPECT_EQ(card->rcImage(), Rect(20, 16, 145, 50));
    EXPECT_TRUE(card->rcImage2().isEmpty()) << "a card shows one picture";
    EXPECT_EQ(card->estimateHeight(0), 50 + 32);
    card->setImageLarge(Value());
    card->abstract = std::string(200, 'a');  // too long for one line: two, never more
    card->calcItemBox();
    const double line = card->getTextArea("a", card->textfont()).height;
    EXPECT_DOUBLE_EQ(card->rcAbstract().height(), 2 * line);
    EXPECT_EQ(card->estimateHeight(0), static_cast<int64_t>(card->rcDatetime().maxY()) + 16);
}

TEST(FinanceNewsCellTest, TimelineAndOtherLayouts) {
    auto line = finance(2);
    EXPECT_EQ(line->separatorLinecolor, Color::fromRGB255(255, 120, 30));
    Recording rec;
    line->draw();
    EXPECT_EQ(line->rcLine().width(), 12);
    EXPECT_EQ(rec.fills().size(), 2u) << "the marker and its centre";
    EXPECT_EQ(rec.strokes().size(), 1u) << "the timeline, no bottom separator";
    // Choosing flag 2 also sets the separator colour, and going back to 0 does not undo it.
    line->setShowflag(0);
    EXPECT_EQ(line->separatorLinecolor, Color::fromRGB255(255, 120, 30)) << "the orange stays";

    // An unknown flag has no layout, so neither text nor line is drawn.
    auto other = finance(7);
    Recording none;
    other->draw();
    EXPECT_TRUE(none.ctx.texts().empty());
    EXPECT_TRUE(none.strokes().empty());
}

}  // namespace
}  // namespace cells
