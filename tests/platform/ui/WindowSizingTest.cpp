/*
 * Checks which size a window ends up with and what it shows after a change. Headless windows are
 * given size limits, zoomed, made full screen and put through a live resize, and their frames or
 * callback log are compared with fixed values. The last test compares two windows pixel by pixel
 * instead: one resized again and again, the other made afresh for each size.
 */
#include "UiTestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowDelegate.h"

using namespace platform;
using namespace platform::testing;

namespace {

// View and delegate are one object with one log, so the order of view callbacks relative to window
// callbacks can be checked.
class ResizeRecorder : public View, public WindowDelegate {
public:
    using View::View;
    std::vector<std::string> log;
    void viewWillStartLiveResize() override { log.push_back(std::string("view:start:") + (inLiveResize() ? "in" : "out")); }
    void viewDidEndLiveResize() override { log.push_back("view:end"); }
    void windowWillStartLiveResize(Window&) override { log.push_back("window:start"); }
    void windowDidEndLiveResize(Window&) override { log.push_back("window:end"); }
};

using WindowSizingTest = HeadlessTest;

class Painted : public View {
public:
    using View::View;
    void drawRect(const Rect&) override {
        auto& ctx = *GraphicsContext::current();
        // The fill is translucent so that leftovers show: painted twice at 0.6 with no clearing
        // between, the coverage would be 1 - 0.4 * 0.4 = 0.84.
        ctx.setFillColor(Color(0.1, 0.6, 0.2, 0.6));
        ctx.fillRect(bounds());
    }
};

}  // namespace

TEST_F(WindowSizingTest, FramesKeepWithinTheSizeLimits) {
    auto w = makeWindow(Rect(10, 10, 400, 300));
    w->setMinSize({300, 200});
    w->setMaxSize({800, 600});
    // Each side is clamped separately: width 100 rises to 300, height 1000 drops to 600.
    w->setFrame(Rect(10, 10, 100, 1000));
    EXPECT_EQ(w->frame().size, (Size{300, 600}));
    w->setMinSize({500, 200});  // the current frame grows to the new minimum
    EXPECT_EQ(w->frame().width(), 500);
}

TEST_F(WindowSizingTest, ZoomAndFullScreenToggleBackToTheUserFrame) {
    auto w = makeWindow(Rect(10, 10, 400, 300));
    Screen screen = Screen::mainScreen();
    w->zoom();
    EXPECT_TRUE(w->isZoomed());
    EXPECT_EQ(w->frame(), screen.visibleFrame);
    w->zoom();
    EXPECT_EQ(w->frame(), Rect(10, 10, 400, 300));

    w->setMaxSize({500, 500});  // a full-screen window ignores the limits
    w->toggleFullScreen();
    EXPECT_TRUE(w->isFullScreen());
    EXPECT_EQ(w->frame(), screen.frame);
    w->toggleFullScreen();
    EXPECT_FALSE(w->isFullScreen());
    EXPECT_EQ(w->frame(), Rect(10, 10, 400, 300));
}

TEST_F(WindowSizingTest, LiveResizeTellsViewsAndTheDelegateOnce) {
    auto w = makeWindow();
    auto v = std::make_shared<ResizeRecorder>(Rect(0, 0, 10, 10));
    w->contentView()->addSubview(v);
    // The aliasing constructor shares ownership with v while pointing at its WindowDelegate base.
    w->setDelegate(std::shared_ptr<WindowDelegate>(v, v.get()));
    w->beginLiveResize();
    // Begin and end are each called twice, yet the log may hold just one of each callback.
    w->beginLiveResize();
    EXPECT_TRUE(v->inLiveResize());
    w->endLiveResize();
    w->endLiveResize();
    EXPECT_FALSE(v->inLiveResize());
    EXPECT_EQ(v->log, (std::vector<std::string>{"view:start:in", "window:start", "view:end", "window:end"}));
}

// A window resized step by step keeps its pixel memory where the new size fits: each size shows what a
// fresh window of that size shows, behind an opaque background and a translucent one (nothing of an
// earlier, larger frame left behind).
TEST_F(WindowSizingTest, AResizedWindowShowsWhatAFreshOneOfItsSizeShows) {
    auto pixels = [](Window& w) {
        w.display();
        const Bitmap& b = w.backingBitmap();
        std::vector<uint32_t> out;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) out.push_back(b.pixel(x, y));
        // The size goes along with the pixels, so bitmaps of different shape but equal pixel count
        // still differ.
        return std::make_pair(b.size(), out);
    };
    auto fill = [](Window& w) {
        auto v = std::make_shared<Painted>(Rect(5, 5, 30, 20));
        v->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
        w.contentView()->addSubview(v);
        return v;
    };
    for (const Color background : {Color(0.9, 0.8, 0.7), Color(0.2, 0.4, 0.6, 0.5)}) {
        auto resized = makeWindow(Rect(0, 0, 300, 200));
        resized->setBackgroundColor(background);
        fill(*resized);
        resized->display();
        // The sizes shrink slightly, grow past the original 300x200, shrink far, then grow again
        // from 60x40.
        for (const Size size : {Size{299, 200}, Size{320, 230}, Size{200, 100}, Size{60, 40}, Size{310, 220}}) {
            SCOPED_TRACE(size.width);
            resized->setFrame(Rect({0, 0}, size));
            auto fresh = makeWindow(Rect({0, 0}, size));
            fresh->setBackgroundColor(background);
            // The fresh view takes the frame that autoresizing gave the other one, so a difference
            // can come from the pixels but not from the layout.
            fill(*fresh)->setFrame(resized->contentView()->subviews().front()->frame());
            EXPECT_EQ(pixels(*resized), pixels(*fresh));
        }
    }
}
