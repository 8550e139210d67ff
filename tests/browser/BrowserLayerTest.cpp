// The browser layer over a page host's page, drawn headless: a keyboard focus move flashes the
// double-width border, which settles to the normal width around the new widget once its move is over,
// and dragging the right edge of a resizable widget changes its equal width constraint within its
// limits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/ZEUIBrowserLayer.h"
#include "browser/ZEUIInnerBrowser.h"
#include "page/ZEUIPage.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/layer/AnimationDriver.h"
#include "platform/layer/Layer.h"
#include "platform/layout/LayoutConstraint.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"

namespace {

constexpr uint16_t kTab = 48;

class BrowserLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::PageKitOptions options;
        options.stocks = 1;
        options.logIn = false;
        kit = std::make_unique<kit::PageKit>(options);
        outer = kit->open(R"(<page name="outer">
          <iframe name="f"/>
          <constraints>
            <vfl format="H:|[f]|" views="f"/>
            <vfl format="V:|[f]|" views="f"/>
          </constraints>
        </page>)", {320, 120}, "pages/outer.xml");
        ASSERT_TRUE(outer);
        host = std::dynamic_pointer_cast<browser::ZEUIInnerBrowser>(outer->getWidgets("f"));
        ASSERT_TRUE(host);
    }
    void TearDown() override {
        platform::RunLoop::main().setClock(nullptr);
        kit.reset();
    }
    // Shows the page in the host and lays the window out.
    std::shared_ptr<page::ZEUIPage> open(const std::string& xml,
                                         const std::string& file = "pages/inner.xml") {
        host->navigateCallBack(kit->write(file, xml));
        auto page = host->curPage();
        if (page) kit->window()->layoutIfNeeded();
        return page;
    }
    bool red(int x, int y) { return (kit->pixel(x, y) & 0xFFFFFFu) == 0x0000FFu; }

    std::unique_ptr<kit::PageKit> kit;
    std::shared_ptr<page::ZEUIPage> outer;
    std::shared_ptr<browser::ZEUIInnerBrowser> host;
};

TEST_F(BrowserLayer, AKeyboardFocusMoveFlashesTheDoubleBorderThenSettles) {
    auto clock = std::make_shared<platform::ManualClock>(1'000'000);
    platform::RunLoop::main().setClock(clock);
    // a at (20, 20, 80, 40), b at (160, 20, 80, 40); the border is 2 points wide, red.
    auto page = open(R"(<page name="p" tabOrderNames="a,b">
      <style><browserlayer><focusViewBorderWidth>2</focusViewBorderWidth></browserlayer></style>
      <view name="a" canFocus="1" focusBorderType="1"/>
      <view name="b" canFocus="1" focusBorderType="1"/>
      <constraints>
        <vfl format="H:|-(20)-[a(80)]-(60)-[b(80)]" views="a,b"/>
        <vfl format="V:|-(20)-[a(40)]" views="a"/>
        <vfl format="V:|-(20)-[b(40)]" views="b"/>
      </constraints>
    </page>)");
    ASSERT_TRUE(page);
    auto layer = host->getBrowserLayer();
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->focusViewBorderWidth, 2);
    auto settle = [&] {
        clock->advance(1000);
        platform::AnimationDriver::shared().tick();
        platform::RunLoop::main().runUntilIdle();
    };
    ASSERT_TRUE(kit->window()->makeFirstResponder(page->getWidgets("a")));
    kit->backend().keyDown(*kit->window(), kTab, 0, "\t");
    ASSERT_EQ(layer->focusView(), page->getWidgets("b"));
    settle();
    EXPECT_EQ(layer->focusLayer()->borderWidth(), 2);

    kit->backend().keyDown(*kit->window(), kTab, 0, "\t");
    ASSERT_EQ(layer->focusView(), page->getWidgets("a"));
    EXPECT_EQ(layer->focusLayer()->borderWidth(), 4);
    kit->render("focus-flash.png");
    // The border starts its move from b (the clock stands still), twice as wide.
    EXPECT_TRUE(red(160, 40));
    EXPECT_TRUE(red(163, 40));
    EXPECT_FALSE(red(165, 40));

    settle();
    EXPECT_EQ(layer->focusLayer()->borderWidth(), 2);
    kit->render("focus-settled.png");
    EXPECT_TRUE(red(20, 40));
    EXPECT_TRUE(red(21, 40));
    EXPECT_FALSE(red(23, 40));
    EXPECT_FALSE(red(160, 40)) << "the border left b";
}

struct DragCase {
    const char* limit;       // a second width constraint next to the equal one of 100
    std::vector<int> steps;  // drag positions right of the press
    double width;            // the constant after the drag
};

TEST_F(BrowserLayer, DraggingTheRightEdgeChangesTheWidthWithinItsLimit) {
    const DragCase cases[] = {
        {"", {30}, 130},      {"", {10, 20, 30}, 130},  // each step measured from the press
        {"", {30, 0}, 130},                             // back on the press point: no change
        {"", {0}, 100},       {"<=120", {30}, 100},    {"<=120", {20}, 120},
        {">=90", {-20}, 100}, {">=90", {-10}, 90},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string limit =
            *c.limit ? std::string(R"(<vfl format="H:[r()") + c.limit + R"()]" views="r"/>)" : "";
        auto page = open(R"(<page name="p">
          <style><view><backcolor>#0000FF</backcolor></view></style>
          <view name="r" canResize="1" resizeBorders="right"/>
          <constraints>
            <vfl format="H:|-(20)-[r(100)]" views="r"/>
            <vfl format="V:|-(20)-[r(40)]" views="r"/>)" +
                             limit + R"(</constraints></page>)",
                         "pages/resize" + std::to_string(++n) + ".xml");
        ASSERT_TRUE(page);
        auto r = page->getWidgets("r");
        ASSERT_EQ(r->frame().size.width, 100);
        std::shared_ptr<platform::LayoutConstraint> equal;
        for (const auto& k : r->superview()->constraints())
            if (k->firstItem() == r && k->firstAttribute() == platform::LayoutAttribute::kWidth &&
                k->relation() == platform::LayoutRelation::kEqual)
                equal = k;
        ASSERT_TRUE(equal);

        auto& backend = kit->backend();
        auto& window = *kit->window();
        const platform::Point edge{120, 40};  // in the right band (119 to 123)
        backend.moveMouse(window, edge);
        auto layer = host->getBrowserLayer();
        ASSERT_EQ(layer->resizeView(), r) << c.limit << " case " << n;
        backend.mouseDown(window, edge);
        for (int dx : c.steps) backend.mouseDragged(window, {edge.x + dx, edge.y});
        backend.mouseUp(window, {edge.x + c.steps.back(), edge.y});
        window.layoutIfNeeded();
        EXPECT_EQ(equal->constant(), c.width) << c.limit << " case " << n;
        EXPECT_EQ(r->frame().size.width, c.width) << c.limit << " case " << n;
        if (n == 1) {
            kit->render("resized.png");
            EXPECT_EQ(kit->pixel(145, 40) & 0xFFFFFFu, 0xFF0000u) << "blue out to 150";
        }
    }
}

}  // namespace
