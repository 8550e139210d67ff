/*
 * Drives a popover through headless windows and checks its place, its closing rules and the
 * delegate's part in them. The fixture hangs a fresh popover on an anchor view inside a 400 by 300
 * window, and the tests show it relative to that anchor and then send input through the backend.
 * The delegate is shared state: it records the notices it gets and can refuse a close. Expected
 * places are in screen coordinates, so they add the window's origin to the anchor's frame.
 */
#include "platform/ui/Popover.h"

#include "UiTestSupport.h"
#include "graphics/GoldenImage.h"
#include "platform/ui/Panel.h"
#include "platform/ui/TextField.h"

using namespace platform;
using namespace platform::testing;

namespace {

struct VetoingDelegate : PopoverDelegate {
    bool allow = true;
    std::vector<std::string> log;
    bool popoverShouldClose(Popover&) override { return allow; }
    void popoverDidShow(Popover&) override { log.push_back("didShow"); }
    void popoverDidClose(Popover&) override { log.push_back("didClose"); }
};

class PopoverTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        window = makeWindow(Rect(100, 100, 400, 300));
        anchor = std::make_shared<View>(Rect(150, 20, 100, 24));
        window->contentView()->addSubview(anchor);
        popover = std::make_shared<Popover>();
        auto label = TextField::labelWithString("上证指数 3,050.12");
        auto content = std::make_shared<View>(Rect(0, 0, 180, 60));
        label->setFrame(Rect(16, 20, 160, 20));
        content->addSubview(label);
        popover->setContentView(content);
        // The fixture keeps its own reference, so a test can flip allow and read log while the
        // popover is up.
        delegate = std::make_shared<VetoingDelegate>();
        popover->setDelegate(delegate);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<View> anchor;
    std::shared_ptr<Popover> popover;
    std::shared_ptr<VetoingDelegate> delegate;
};

}  // namespace

TEST_F(PopoverTest, OpensUnderTheAnchorPointingAtIt) {
    // The empty rect stands for the whole anchor: the tip is expected at the middle of its lower
    // edge, x = 150 + 100 / 2 = 200 and y = 20 + 24 = 44 within the window.
    popover->showRelativeToRect({}, anchor, RectEdge::kMaxY);
    ASSERT_TRUE(popover->isShown());
    auto w = popover->window();
    EXPECT_EQ(popover->edge(), RectEdge::kMaxY);
    EXPECT_EQ(popover->arrowTip(), (Point{100 + 200, 100 + 44}));
    EXPECT_EQ(w->frame(), Rect(300 - 90, 144, 180, 60 + Popover::kArrowLength));
    EXPECT_EQ(w->parentWindow(), window);
    EXPECT_EQ(popover->contentView()->window(), w);
    w->display();
    EXPECT_TRUE(matchesGolden(w->backingBitmap(), HX_PLATFORM_TESTS_DIR "/ui/golden", "popover"));
    EXPECT_EQ(delegate->log, std::vector<std::string>{"didShow"});
}

TEST_F(PopoverTest, TakesTheOtherSideWhenTheScreenHasNoRoom) {
    window->setFrame(Rect(100, 1000, 400, 60));
    popover->showRelativeToRect({}, anchor, RectEdge::kMaxY);
    EXPECT_EQ(popover->edge(), RectEdge::kMinY);
    // The popover's bottom edge meets the anchor's top edge, 1000 + 20.
    EXPECT_EQ(popover->window()->frame().maxY(), 1020);
}

TEST_F(PopoverTest, ClosesByItselfAccordingToItsBehaviour) {
    auto other = makeWindow(Rect(600, 100, 200, 200));
    struct Case {
        PopoverBehavior behavior;
        bool clickInOtherWindow;
        bool closes;
    } cases[] = {
        {PopoverBehavior::kTransient, true, true},
        {PopoverBehavior::kSemitransient, true, false},
        {PopoverBehavior::kSemitransient, false, true},
        {PopoverBehavior::kApplicationDefined, false, false},
    };
    for (const Case& c : cases) {
        popover->setBehavior(c.behavior);
        popover->showRelativeToRect({}, anchor, RectEdge::kMaxY);
        backend->click(*popover->window(), {20, 30});  // inside never closes
        // The point is clear of the anchor when it falls in the popover's own window.
        backend->click(c.clickInOtherWindow ? *other : *window, {5, 200});
        EXPECT_EQ(popover->isShown(), !c.closes) << int(c.behavior);
        // Puts away a popover its case left open, so the next case starts from a closed one.
        popover->close();
    }
    // Escape closes, unless the delegate says no.
    popover->setBehavior(PopoverBehavior::kSemitransient);
    popover->showRelativeToRect({}, anchor, RectEdge::kMaxY);
    delegate->allow = false;
    backend->keyDown(*window, kVK_Escape);
    EXPECT_TRUE(popover->isShown());
    delegate->allow = true;
    backend->keyDown(*window, kVK_Escape);
    EXPECT_FALSE(popover->isShown());
    // The popover still has its window after closing; the window is hidden, not dropped.
    EXPECT_FALSE(popover->window()->isVisible());
}

TEST_F(PopoverTest, ATransientPopoverClosesWhenTheApplicationGoesInactive) {
    popover->setBehavior(PopoverBehavior::kTransient);
    // Activated first, so that deactivate() below is a real change of state.
    Application::shared().activateIgnoringOtherApps();
    popover->showRelativeToRect({}, anchor, RectEdge::kMinX);
    EXPECT_EQ(popover->edge(), RectEdge::kMinX);
    Application::shared().deactivate();
    EXPECT_FALSE(popover->isShown());
}
