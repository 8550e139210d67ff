/*
 * Checks how a scroll view lays out its parts and moves its document, with 10,000 rows in a 300 by
 * 200 window. Input enters through the backend or through scrollRectToVisible(), and the result is
 * read back as the clip view's bounds origin. The scroll view sits inside a recording view, whose
 * log shows which wheel events were passed on. The last tests compare drawn pixels, both in the
 * window and in a bitmap made without it.
 */
#include "platform/ui/ScrollView.h"

#include "UiTestSupport.h"
#include "graphics/GoldenImage.h"
#include "support/RowsView.h"

using namespace platform;
using namespace platform::testing;

namespace {

class ScrollViewTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        window = makeWindow(Rect(100, 50, 300, 200));
        outer = std::make_shared<RecordingView>("outer", Rect(0, 0, 300, 200), &log);
        window->contentView()->addSubview(outer);
        scroll = std::make_shared<ScrollView>(Rect(0, 0, 300, 200));
        scroll->setHasVerticalScroller(true);
        scroll->setAutohidesScrollers(true);
        outer->addSubview(scroll);
        // 284 is the 300 points of the scroll view less the 16 of the scroller, so the rows fill
        // the clip view exactly.
        rows = std::make_shared<RowsView>(10'000, 284);
        scroll->setDocumentView(rows);
    }
    // The document's y coordinate at the clip view's upper edge; 0 means scrolled fully up.
    double top() { return scroll->contentView()->bounds().y(); }

    std::shared_ptr<Window> window;
    std::vector<std::string> log;
    std::shared_ptr<RecordingView> outer;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<RowsView> rows;
};

}  // namespace

TEST_F(ScrollViewTest, TilesScrollersAndTheRulerAroundTheClipView) {
    EXPECT_FALSE(scroll->verticalScroller()->isHidden());
    EXPECT_EQ(scroll->contentView()->frame(), Rect(0, 0, 284, 200));
    EXPECT_EQ(scroll->verticalScroller()->frame(), Rect(284, 0, 16, 200));
    // The document is 10,000 rows of 20 points, 200,000 in all, of which 200 show.
    EXPECT_NEAR(scroll->verticalScroller()->knobProportion(), 200.0 / 200'000, 1e-9);

    auto ruler = std::make_shared<View>(Rect(0, 0, 30, 10));
    scroll->setVerticalRulerView(ruler);
    scroll->setHasVerticalRuler(true);
    scroll->setRulersVisible(true);
    // The ruler keeps its own width of 30 but is stretched from 10 to the full height; the clip
    // view gives up those 30 points, 284 - 30 = 254.
    EXPECT_EQ(ruler->frame(), Rect(0, 0, 30, 200));
    EXPECT_EQ(scroll->contentView()->frame(), Rect(30, 0, 254, 200));

    // A short document needs no scroller, and the clip view takes the room.
    scroll->setRulersVisible(false);
    rows->setFrameSize({284, 150});
    EXPECT_TRUE(scroll->verticalScroller()->isHidden());
    EXPECT_EQ(scroll->contentView()->frame(), Rect(0, 0, 300, 200));
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesAsLittleAsPossible) {
    auto inDocument = std::make_shared<View>(Rect(0, 0, 10, 10));
    rows->addSubview(inDocument);
    EXPECT_EQ(inDocument->enclosingScrollView(), scroll);
    EXPECT_EQ(rows->enclosingScrollView(), scroll);
    EXPECT_EQ(outer->enclosingScrollView(), nullptr);

    // The target ends at 1020, so the top becomes 1020 - 200 = 820.
    EXPECT_TRUE(rows->scrollRectToVisible(Rect(0, 1000, 10, 20)));
    EXPECT_EQ(top(), 820);  // its bottom edge lands on the clip's bottom edge
    EXPECT_FALSE(rows->scrollRectToVisible(Rect(0, 900, 10, 20)));  // already shown
    // This target lies above the visible part, so its top edge is aligned instead of its bottom
    // one.
    EXPECT_TRUE(rows->scrollRectToVisible(Rect(0, 500, 10, 20)));
    EXPECT_EQ(top(), 500);
    rows->scrollRectToVisible(Rect(0, 1e9, 10, 20));
    EXPECT_EQ(top(), 200'000 - 200);  // never past the end
    EXPECT_NEAR(scroll->verticalScroller()->doubleValue(), 1.0, 1e-9);

    // The document shrinks under the clip view: the position follows.
    rows->setFrameSize({284, 1000});
    // The old top of 199,800 is past the new end, so it falls back to 1000 - 200.
    EXPECT_EQ(top(), 800);
}

TEST_F(ScrollViewTest, WheelScrollsInPointsOrLinesAndPassesOnAtTheEnd) {
    struct Case {
        double dy;
        bool precise;
        double expectedTop;
    } cases[] = {
        {-30, true, 30},     // precise: points
        {-3, false, 60},     // lines of 10 points
        {100, true, 0},      // clamped at the top
    };
    // The cases run on from one another: 0 + 30 = 30, then 30 + 3 * 10 = 60, then 60 - 100, which
    // is held at 0. A negative dy moves down the document.
    for (const Case& c : cases) {
        backend->scroll(*window, {100, 100}, 0, c.dy, c.precise);
        EXPECT_EQ(top(), c.expectedTop) << c.dy;
    }
    // The third event could use just 60 of its 100 points, yet it counts as handled and does not
    // reach the outer view.
    EXPECT_TRUE(log.empty());
    backend->scroll(*window, {100, 100}, 0, 5, true);  // nothing left to scroll up
    EXPECT_EQ(log, std::vector<std::string>{"outer:scrollWheel"});
}

TEST_F(ScrollViewTest, ScrollerPagesAndDragsTheKnob) {
    rows->setFrameSize({284, 1000});  // a knob of 40 points
    // The 10 points are the overlap kept between pages, so a page moves by 200 - 10 = 190.
    scroll->setVerticalPageScroll(10);
    window->displayIfNeeded();
    backend->click(*window, {292, 150});  // below the knob
    EXPECT_EQ(top(), 190);
    backend->click(*window, {292, 5});  // above it
    EXPECT_EQ(top(), 0);

    Rect knob = scroll->verticalScroller()->rectForPart(ScrollerPart::kKnob);
    backend->mouseDown(*window, {292, knob.midY()});
    // The knob has 200 - 40 = 160 points of travel, so a drag of 400 runs past the track and must
    // stop at the document's end, 1000 - 200.
    backend->mouseDragged(*window, {292, knob.midY() + 400});
    backend->mouseUp(*window, {292, knob.midY() + 400});
    EXPECT_EQ(top(), 800);
}

TEST_F(ScrollViewTest, TenThousandRowsDrawOnlyWhatShows) {
    rows->scrollRectToVisible(Rect(0, 5000 * RowsView::kRowHeight, 10, RowsView::kRowHeight));
    // Reset after the scroll, so that the count covers the display() below and nothing earlier.
    rows->rowsDrawn = 0;
    window->display();
    // Ten rows of 20 points fill the 200 visible; the limit leaves room for two more at the edges.
    EXPECT_LE(rows->rowsDrawn, 12);
    EXPECT_TRUE(matchesGolden(window->backingBitmap(), HX_PLATFORM_TESTS_DIR "/ui/golden", "scroll-view"));
}

TEST_F(ScrollViewTest, ASubtreeRendersIntoABitmapWithoutTheWindow) {
    rows->scrollRectToVisible(Rect(0, 5000 * RowsView::kRowHeight, 10, RowsView::kRowHeight));
    window->display();
    auto bitmap = scroll->bitmapImageRepForCachingDisplayInRect(scroll->bounds());
    ASSERT_EQ(bitmap->width(), 300);
    int different = 0;
    // The scroll view starts at the window's content origin, so the same x and y name the same
    // spot in both bitmaps. Every third pixel each way is enough of a sample.
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 300; x += 3) different += bitmap->pixel(x, y) != window->backingBitmap().pixel(x, y);
    EXPECT_EQ(different, 0);

    // A part of a detached view.
    auto detached = std::make_shared<RowsView>(3, 50);
    // The bitmap starts at the rect's corner, so its pixel y of 10 is y = 30 in the view, inside
    // the row from 20 to 40.
    auto part = detached->bitmapImageRepForCachingDisplayInRect(Rect(0, 20, 50, 20));
    EXPECT_EQ(part->pixel(2, 10), Color::fromRGB255(240, 244, 250).toInt());  // the second, tinted row
}
