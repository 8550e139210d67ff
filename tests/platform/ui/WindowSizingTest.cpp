#include "UiTestSupport.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowDelegate.h"

using namespace platform;
using namespace platform::testing;

namespace {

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

}  // namespace

TEST_F(WindowSizingTest, FramesKeepWithinTheSizeLimits) {
    auto w = makeWindow(Rect(10, 10, 400, 300));
    w->setMinSize({300, 200});
    w->setMaxSize({800, 600});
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
    w->setDelegate(std::shared_ptr<WindowDelegate>(v, v.get()));
    w->beginLiveResize();
    w->beginLiveResize();
    EXPECT_TRUE(v->inLiveResize());
    w->endLiveResize();
    w->endLiveResize();
    EXPECT_FALSE(v->inLiveResize());
    EXPECT_EQ(v->log, (std::vector<std::string>{"view:start:in", "window:start", "view:end", "window:end"}));
}
