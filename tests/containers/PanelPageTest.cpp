// The rolling row of report tables and the shrink panel on pages, driven with injected events.
#include <gtest/gtest.h>

#include <string>

#include "containers/ZEUIIndexContainer.h"
#include "containers/ZEUIShrinkView.h"
#include "page/ZEUIPage.h"
#include "platform/layer/Layer.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEViewExtensions.h"

namespace {

using containers::ZEUIIndexContainer;
using containers::ZEUIShrinkView;

using kit::widget;

// ---- rolling container

std::string rollPage(int width, int flexible) {
    // The three tables ask for 100 points each, so 300 in all, and the callers choose widths on
    // either side of that. The long rollTime leaves rolling to the tests, which call
    // timerFunction() themselves.
    return R"(<page name="roll">
  <containerequalandlastroll name="row" layoutType="indexContainerLayout" subViewWidth="100 100 100"
      spaceType="0" rollTime="600000" baseWidth="9999" flexibleWidth=")" +
           std::to_string(flexible) + R"(">
    <table name="t1" backcolor="#F0C0C0"/>
    <table name="t2" backcolor="#C0F0C0"/>
    <table name="t3" backcolor="#C0C0F0"/>
  </containerequalandlastroll>
  <constraints>
    <vfl format="H:|-(0)-[row()" + std::to_string(width) + R"()]" views="row"/>
    <vfl format="V:|-(0)-[row(60)]" views="row"/>
  </constraints>
</page>)";
}

// Names come in subview order, which a roll changes, so comparing the result checks both which
// tables show and their sequence. A view without a name appears as "?".
std::vector<std::string> visibleNames(const ZEUIIndexContainer& row) {
    std::vector<std::string> out;
    for (const auto& v : row.subviews())
        if (!v->isHidden()) out.push_back(widgets::viewName(*v).value_or("?"));
    return out;
}

// Hidden tables are included here, which shows where a rolled-out table ends up in the queue.
std::vector<std::string> order(const ZEUIIndexContainer& row) {
    std::vector<std::string> out;
    for (const auto& v : row.subviews()) out.push_back(widgets::viewName(*v).value_or("?"));
    return out;
}

// At 250 points two tables of 100 fit and t3 waits hidden at x 100, the same place as t2. A roll
// swaps it in for t2, and t2 moves to the end, giving t1, t3, t2.
TEST(RollingContainer, RollsTheHiddenTableThroughTheLastSlot) {
    kit::PageKit kit;
    auto page = kit.load(rollPage(250, 0));
    ASSERT_TRUE(page);
    auto row = widget<ZEUIIndexContainer>(page, "row");
    ASSERT_TRUE(row);
    EXPECT_DOUBLE_EQ(row->baseWidth, 9999);
    kit.show(page, {300, 80});
    kit.settle();
    // The row is checked and rolled only after it reports stopSubViewRequest().
    ASSERT_TRUE(kit.waitUntil([&] { return row->stopSubViewRequest(); }));
    kit.settle();
    EXPECT_EQ(visibleNames(*row), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_DOUBLE_EQ(page->getWidgets("t3")->frame().x(), 100);  // stacked under the last slot
    kit.render("roll-before.png");

    // Starts one roll at once instead of waiting for the row's own timer.
    row->timerFunction();
    auto t2 = page->getWidgets("t2"), t3 = page->getWidgets("t3");
    ASSERT_TRUE(t3->layer() && t2->layer());
    // The incoming and the outgoing table are animated at the same time, so both keys must be
    // present before the roll ends.
    EXPECT_TRUE(t3->layer()->animationForKey("show_animation"));
    EXPECT_TRUE(t2->layer()->animationForKey("hidden_animation"));
    ASSERT_TRUE(kit.waitUntil([&] { return row->stopAnimation(); }, 3000));
    EXPECT_EQ(visibleNames(*row), (std::vector<std::string>{"t1", "t3"}));
    EXPECT_EQ(order(*row), (std::vector<std::string>{"t1", "t3", "t2"}));
    kit.settle();
    kit.render("roll-after.png");

    // A resize while a roll runs ends it at once, in the first order.
    row->timerFunction();
    // lastShowView() is set while a roll runs. Without this check the resize below could pass with
    // no roll to interrupt.
    ASSERT_TRUE(row->lastShowView());
    // 260 points still hold only two tables, so t3 disappears because the roll is ended, not
    // because the room changed.
    row->setFrameSize({260, 60});
    row->flashLayout();
    EXPECT_FALSE(row->lastShowView());
    EXPECT_EQ(visibleNames(*row), (std::vector<std::string>{"t1", "t2"}));

    // Hidden, it does not roll.
    row->setHidden(true);
    row->timerFunction();
    EXPECT_FALSE(row->lastShowView());
}

// The tables need 300 points. A row of 275 is 25 short: flexibleWidth 30 covers that and all three
// show, while with 0 the third is hidden. A row of 320 needs no allowance.
TEST(RollingContainer, FlexibleWidthAndAllFitting) {
    struct Case {
        int width, flexible;
        std::vector<std::string> visible;
    } cases[] = {{275, 30, {"t1", "t2", "t3"}}, {275, 0, {"t1", "t2"}}, {320, 0, {"t1", "t2", "t3"}}};
    for (const auto& c : cases) {
        kit::PageKit kit;
        auto page = kit.load(rollPage(c.width, c.flexible));
        auto row = widget<ZEUIIndexContainer>(page, "row");
        kit.show(page, {340, 80});
        kit.settle();
        ASSERT_TRUE(kit.waitUntil([&] { return row->stopSubViewRequest(); }));
        kit.settle();
        EXPECT_EQ(visibleNames(*row), c.visible) << c.width << " " << c.flexible;
        if (c.visible.size() == 3) {
            // The tables are not squeezed to fit: t3 keeps its full 100 points even in the row
            // that is 25 short.
            EXPECT_DOUBLE_EQ(page->getWidgets("t3")->frame().width(), 100);
            // With no hidden table to bring in, the timer starts no roll.
            row->timerFunction();
            EXPECT_FALSE(row->lastShowView());
        }
    }
}

// ---- shrink panel

const char* kShrinkPage = R"(<page name="shrinking">
  <shrink name="side" shrinkDirection="ToLeft" normalHoverColor="#D0D0D0" hoverBackColor="#8080F0"
      normalTriangleColor="#404040" hoverTriangleColor="#FFFFFF" normalLadderShapedColor="#A0A0A0"
      hoverLadderShapedColor="#4040C0" backcolor="#EEEEEE" isSerialize="YES">
    <label name="inner" title="inside" backcolor="#C0F0C0"/>
  </shrink>
  <constraints>
    <vfl format="H:|-(0)-[side(200)]" views="side"/>
    <vfl format="V:|-(0)-[side(100)]" views="side"/>
  </constraints>
</page>)";

// The drag test below depends on the first value: its panel sets no minValue, so 150 stays above
// the threshold of 48 and 47 falls just under it.
TEST(ShrinkPanel, Thresholds) {
    ZEUIShrinkView s;
    EXPECT_DOUBLE_EQ(s.threshold(), 48);
    s.minValue = 100;
    EXPECT_DOUBLE_EQ(s.threshold(), 110);
}

TEST(ShrinkPanelPage, DragClosesAndClickReopensToTheSizeBefore) {
    kit::PageKit kit;
    auto page = kit.load(kShrinkPage, "pages/shrink.xml");
    ASSERT_TRUE(page);
    auto side = widget<ZEUIShrinkView>(page, "side");
    ASSERT_TRUE(side);
    kit.show(page, {320, 120});
    kit.settle();
    ASSERT_DOUBLE_EQ(side->frame().width(), 200);
    auto& be = kit.backend();
    // The panel spans x 0 to 200, so 194 lies 6 points inside its right edge, where the pointer
    // both hovers and grabs.
    be.moveMouse(*kit.window(), {194, 50});
    EXPECT_TRUE(side->hover());
    kit.settle();
    kit.render("shrink-hover.png");

    be.mouseDown(*kit.window(), {194, 50});
    // The width follows the pointer's position rather than the distance dragged: from 194 to 150
    // gives 150, not 200 - 44 = 156.
    be.mouseDragged(*kit.window(), {150, 50});
    kit.settle();
    EXPECT_DOUBLE_EQ(side->frame().width(), 150);
    // One point under the threshold, so the panel ends up closed instead of staying 47 wide.
    be.mouseDragged(*kit.window(), {47, 50});
    be.mouseUp(*kit.window(), {47, 50});
    kit.settle();
    EXPECT_EQ(side->shrinkState, ZEUIShrinkView::kClosed);
    EXPECT_DOUBLE_EQ(side->frame().width(), 12);
    EXPECT_DOUBLE_EQ(side->val(), 200);  // the size before the drag stays the open size
    kit.render("shrink-closed.png");

    // The closed panel is 12 points wide, so x 6 is its middle.
    be.moveMouse(*kit.window(), {6, 50});
    ASSERT_TRUE(side->hover());
    kit.click({6, 50});
    kit.settle();
    EXPECT_EQ(side->shrinkState, ZEUIShrinkView::kOpen);
    EXPECT_DOUBLE_EQ(side->frame().width(), 200);
    EXPECT_FALSE(page->getWidgets("inner")->isHidden());
}

// The page XML sets isSerialize but names no closed state, so the second panel can only be closed
// through what was saved. Both opens pass the same page path, and the first page is closed before
// the second is opened.
TEST(ShrinkPanelPage, SavedClosedStateReopensClosed) {
    kit::PageKit kit;
    auto page = kit.open(kShrinkPage, {320, 120}, "pages/shrink-saved.xml");
    ASSERT_TRUE(page);
    kit.settle();
    auto side = widget<ZEUIShrinkView>(page, "side");
    side->showShrink(true);
    EXPECT_EQ(side->shrinkState, ZEUIShrinkView::kClosed);
    kit.close(page);
    auto again = kit.open(kShrinkPage, {320, 120}, "pages/shrink-saved.xml");
    ASSERT_TRUE(again);
    kit.settle();
    auto reopened = widget<ZEUIShrinkView>(again, "side");
    EXPECT_EQ(reopened->shrinkState, ZEUIShrinkView::kClosed);
    EXPECT_DOUBLE_EQ(reopened->frame().width(), 12);
    kit.render("shrink-reopened.png");
}

// With minValue 40 and a named child, shrinking stops at kMiddle instead of kClosed. The name
// matches regardless of case: "Summary" finds the child "summary".
TEST(ShrinkPanelPage, MiddleStateShowsTheNamedChildAndNoConstraintStaysPut) {
    kit::PageKit kit;
    auto page = kit.open(R"(<page name="mid">
  <shrink name="up" shrinkDirection="toUp" minValue="40" nextWidgetName="Summary" backcolor="#EEEEEE">
    <label name="full" title="full" backcolor="#C0F0C0"/>
    <label name="summary" title="summary" backcolor="#F0C0C0"/>
  </shrink>
  <shrink name="loose" shrinkDirection="toLeft"/>
  <constraints>
    <vfl format="H:|-(0)-[up(200)]" views="up"/>
    <vfl format="V:|-(0)-[up(100)]" views="up"/>
    <vfl format="H:|-(210)-[loose]" views="loose"/>
  </constraints>
</page>)", {320, 140});
    ASSERT_TRUE(page);
    kit.settle();
    auto up = widget<ZEUIShrinkView>(page, "up");
    EXPECT_TRUE(page->getWidgets("summary")->isHidden());
    // The two children trade places: the named one appears and the full one hides, until
    // showShrink(false) reverses it.
    up->showShrink(true);
    kit.settle();
    EXPECT_EQ(up->shrinkState, ZEUIShrinkView::kMiddle);
    EXPECT_DOUBLE_EQ(up->frame().height(), 40);
    EXPECT_FALSE(page->getWidgets("summary")->isHidden());
    EXPECT_TRUE(page->getWidgets("full")->isHidden());
    // Under toUp the named child keeps the panel's middle height.
    EXPECT_DOUBLE_EQ(page->getWidgets("summary")->frame().height(), 40);
    kit.render("shrink-middle.png");
    up->showShrink(false);
    kit.settle();
    EXPECT_DOUBLE_EQ(up->frame().height(), 100);
    EXPECT_TRUE(page->getWidgets("summary")->isHidden());

    // This panel's only constraint places its left edge at 210 and gives no width, so there is no
    // size to shrink and it stays open.
    auto loose = widget<ZEUIShrinkView>(page, "loose");
    // Taken as a copy, so the comparison below is against the frame before the call.
    const platform::Rect before = loose->frame();
    loose->showShrink(true);
    kit.settle();
    EXPECT_EQ(loose->shrinkState, ZEUIShrinkView::kOpen);
    EXPECT_EQ(loose->frame(), before);
}

}  // namespace
