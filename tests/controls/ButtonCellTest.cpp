// The toolbar item cell: layout by picture position, check and radio boxes beside the title, function
// glyphs, pictures resolved by name, automatic fit.
#include <gtest/gtest.h>

#include "controls/ZEUIButtonCell.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/controls/LayerItemTestKit.h"

namespace controls {
namespace {

using platform::DrawCall;
using platform::Rect;
using platform::Size;

TEST(ButtonCellTest, LayoutByPositionIn40By20) {
    // The third is rounded to float before it is widened, so the expected rects hold the
    // single-precision 6.6666665 and not the double 6.666666666666667. The two thirds are doubled
    // in float as well, which keeps them exactly twice the third.
    const double third = static_cast<float>(20.0 / 3), twoThirds = static_cast<float>(20.0 / 3) * 2.0f;
    const Rect zero;
    const struct {
        uint64_t position;
        Rect image, title;  // the title before it is centred
    } cases[] = {
        {0, zero, {5, 7, 40, 20}},
        {1, {5, 7, 40, 20}, zero},
        {2, {5, 7, 20, 20}, {25, 7, 20, 20}},
        {3, {25, 7, 20, 20}, {5, 7, 20, 20}},
        {4, {5, 7 + third, 40, twoThirds}, {5, 7, 40, third}},
        {5, {5, 7, 40, twoThirds}, {5, 7 + twoThirds, 40, third}},
        {6, {5, 7, 40, 20}, {5, 7, 40, 20}},
        {7, zero, zero},
    };
    for (const auto& c : cases) {
        // A fresh cell per row keeps one position's rects and layout from carrying over into the
        // next.
        ZEUIButtonCell cell;
        cell.setTitle(std::string("行情"));
        cell.position = c.position;
        cell.calcDrawInfo({5, 7, 40, 20});
        const double h = cell.calcTextSize().height;
        EXPECT_EQ(cell.rectImage, c.image) << c.position;
        // The title rect keeps its size and moves by half the spare height. With a text 14 high in
        // a 20 high area, the top goes from 7 to 10. A text taller than its area gives a negative
        // shift, and the rows with a zero title rect therefore expect it at minus half the text
        // height, not at zero.
        EXPECT_EQ(cell.rectTitle, c.title.offsetBy(0, (c.title.height() - h) / 2)) << c.position;
    }
}

TEST(ButtonCellTest, LaysOutOnceForTheSameRectAndKeepsItsType) {
    ZEUIButtonCell cell;
    platform::RecordingContext rec({100, 40});
    platform::GraphicsContext::Scope scope(rec);
    cell.drawWithFrame({0, 0, 40, 20}, nullptr);
    // The same rect a second time must reuse the first layout, so the count stays at 1. One point
    // more width is enough to lay out again.
    cell.drawWithFrame({0, 0, 40, 20}, nullptr);
    EXPECT_EQ(cell.layoutCount(), 1);
    cell.drawWithFrame({0, 0, 41, 20}, nullptr);
    EXPECT_EQ(cell.layoutCount(), 2);
    // These values are refused without an error and the type stays at its initial 0. The next step
    // shows that a refused value does not reset an accepted one either: 2 after 4 leaves 4.
    for (int64_t t : {2, 0, 5}) {
        cell.setType(t);
        EXPECT_EQ(cell.type(), 0) << t;
    }
    cell.setType(4);
    cell.setType(2);
    EXPECT_EQ(cell.type(), 4);
    EXPECT_EQ(cell.tagname, "buttoncell");
}

TEST(ButtonCellTest, CheckAndRadioBoxesStandLeftOfTheTitle) {
    const struct {
        int64_t type;
        bool selected;
    } cases[] = {{3, true}, {3, false}, {4, true}, {4, false}};
    for (const auto& c : cases) {
        ZEUIButtonCell cell;
        cell.setTitle(std::string("选择"));
        cell.position = 2;
        cell.setType(c.type);
        cell.selected = c.selected;
        platform::RecordingContext rec({100, 40});
        platform::GraphicsContext::Scope scope(rec);
        cell.drawWithFrame({5, 0, 40, 20}, nullptr);
        // The box can be worked out only after the draw, which lays the title out. It is 12
        // square, centred on the title's height, and starts 14 left of it. In the frame at x 5,
        // position 2 gives the picture a 20 wide square, so the title starts at 25 and the box at
        // 11.
        const Rect box(cell.rectTitle.x() - 14, cell.rectTitle.y() + cell.rectTitle.height() / 2 - 6, 12, 12);
        EXPECT_EQ(cell.rectImage, box) << c.type << c.selected;
        EXPECT_EQ(cell.rectImage.x(), 25 - 14);
        bool boxDrawn = false;
        for (const auto& call : rec.calls())
            if (call.kind != DrawCall::Kind::kText) {
                // Whatever is drawn besides the text may reach one point past the 12 point box on
                // each side, hence the 14 point square.
                EXPECT_TRUE(Rect(box.x() - 1, box.y() - 1, 14, 14).contains(call.bounds))
                    << c.type << c.selected;
                // Without this flag the loop would also pass on a recording in which no box was
                // drawn at all.
                boxDrawn = true;
            }
        EXPECT_TRUE(boxDrawn);
        EXPECT_EQ(rec.texts(), (std::vector<std::string>{"选择"}));
    }
}

TEST(ButtonCellTest, FunctionGlyphsPicturesAndIcons) {
    {
        // A function button draws its glyph only, never the title.
        ZEUIButtonCell cell;
        cell.setTitle(std::string("x"));
        cell.funcationButtonType = 1;
        platform::RecordingContext rec({100, 40});
        platform::GraphicsContext::Scope scope(rec);
        cell.drawWithFrame({0, 0, 20, 20}, nullptr);
        EXPECT_FALSE(rec.calls().empty());
        EXPECT_TRUE(rec.texts().empty());
    }
    {
        // A name without an extension is a named icon, drawn in the picture area.
        auto page = std::make_shared<page::ZEUIPage>();
        // The sheet has to be on the page before the draw, because the icon is drawn with this
        // page passed in.
        page->wstylesheet = testing::itemSheet();
        ZEUIButtonCell cell;
        cell.setImage(std::string("toolbaradd"));
        cell.position = 1;
        platform::RecordingContext rec({100, 40});
        platform::GraphicsContext::Scope scope(rec);
        cell.drawWithFrame({0, 0, 20, 20}, page.get());
        ASSERT_FALSE(rec.calls().empty());
        EXPECT_EQ(rec.calls().back().color, platform::Color::fromRGB255(0, 0, 0xA0));
        // A picture file that cannot be found draws nothing and fits to nothing.
        cell.setImage(std::string("no_such_picture.png"));
        // The icon's calls are still in the recording, so it is emptied before checking that the
        // missing picture adds none.
        rec.clear();
        cell.drawWithFrame({0, 0, 20, 20}, nullptr);
        EXPECT_TRUE(rec.calls().empty());
        // With no picture to measure, a side that was given comes back as it is and a side passed
        // as 0 stays 0, so no size is made up from proportions.
        EXPECT_EQ(cell.calcImageSize(0, 10), Size(0, 10));
        EXPECT_EQ(cell.calcImageSize(10, 0), Size(10, 0));
        EXPECT_EQ(cell.calcImageSize(0, 0), Size());
    }
    // The title measures 1.6 times its width.
    ZEUIButtonCell a, b;
    a.setTitle(std::string("abc"));
    b.setTitle(std::string("abcabc"));
    // Twice the letters should come out near twice the width. The bound of 1.5 leaves room for
    // rounding in the measurement.
    EXPECT_GT(b.calcTextSize().width, a.calcTextSize().width * 1.5);
}

}  // namespace
}  // namespace controls
