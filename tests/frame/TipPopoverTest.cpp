// The shared tip popover against the loopback data server: text and list tips at a rectangle of a
// view, one popover for all, closed when the pointer leaves the tip.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "connect/ZHFCTableBasePacket.h"
#include "chart/XChartView.h"
#include "frame/ZEUITipInfoView.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Panel.h"
#include "tests/kit/PageKit.h"
#include "xviews/XListView.h"

namespace {

using platform::Rect;

TEST(TipPopover, TextAndListTipsShareOnePopoverAndCloseWhenThePointerLeaves) {
    kit::PageKit kit;
    auto page = kit.load("<page name=\"p\"><view name=\"v\"/></page>");
    kit.show(page, {400, 300});
    const Rect at(40, 40, 30, 20);

    // Without content only the target and rectangle are kept.
    frame::ShowTipPopover(0, page, std::nullopt, platform::RectEdge::kMaxY, 0, 0, at);
    auto popover = frame::SharedTipPopover();
    auto tip = frame::SharedTipView();
    ASSERT_TRUE(popover && tip);
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(tip->target(), page);
    EXPECT_EQ(tip->rectRelative(), at);

    // A text tip: the text's size plus 16 each way, whatever size was asked for.
    frame::ShowTipPopoverWithCString(0, page, "abc", platform::RectEdge::kMaxY, 500, 500, at);
    ASSERT_TRUE(popover->isShown());
    EXPECT_EQ(tip->tipType(), frame::ZEUITipInfoView::kTextTip);
    EXPECT_GT(tip->getTextSize().width, 16);
    EXPECT_EQ(popover->contentSize(), tip->getTextSize());
    // Bytes that are not UTF-8 show nothing new.
    frame::ShowTipPopoverWithCString(0, page, "\xff\xfe", platform::RectEdge::kMaxY, 0, 0, at);
    EXPECT_EQ(tip->tipInfo(), "abc");

    // A list tip of the asked size runs its query; the same popover serves it.
    frame::ShowTipPopover(1, page,
                          std::string("select row 1 to 10 stroke, name from rd.elf/code search '600'"),
                          platform::RectEdge::kMaxY, 300, 200, at);
    EXPECT_EQ(frame::SharedTipPopover(), popover);
    EXPECT_EQ(popover->contentSize(), platform::Size(300, 200));
    auto list = tip->listView();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->frame(), Rect(4, 4, 292, 192));
    EXPECT_EQ(list->listPointFontSize, 10);
    EXPECT_FALSE(list->isHidden());
    EXPECT_TRUE(kit.waitUntil([&] {
        auto t = list->getTablePacket();
        return t && t->tbRows > 0;
    }));

    // A text tip hides the list; the next list tip shows it again with its new query.
    frame::ShowTipPopover(0, page, std::string("x"), platform::RectEdge::kMaxY, 0, 0, at);
    EXPECT_TRUE(list->isHidden());
    frame::ShowTipPopover(1, page,
                          std::string("select row 1 to 10 stroke, name from rd.elf/code search '000'"),
                          platform::RectEdge::kMaxY, 300, 200, at);
    EXPECT_EQ(tip->listView(), list);
    EXPECT_FALSE(list->isHidden());
    const auto png = std::filesystem::path(HX_KIT_OUTPUT_DIR) / "keyboardgenius" / "listtip.png";
    std::filesystem::create_directories(png.parent_path());
    EXPECT_TRUE(kit.waitUntil([&] {
        auto t = list->getTablePacket();
        return t && t->tbRows > 0 && t->getDataStringAtRow(0, "STROKE", nullptr).value_or("").rfind("000", 0) == 0;
    }));
    EXPECT_TRUE(platform::HeadlessBackend::snapshot(*popover->window(), png));

    // Moving within the popover keeps it; moving out of the list onto the view closes it.
    kit.backend().moveMouse(*popover->window(), {2, 2});
    EXPECT_TRUE(popover->isShown());
    const platform::Point outside = list->convertPointToView({-50, -50}, nullptr);
    list->mouseMoved(platform::Event::mouse(platform::EventType::kMouseMoved, outside));
    EXPECT_FALSE(popover->isShown());
    frame::CloseTipPopover();
}

// A chart's formula tips open in the same shared popover once the terminal has started.
TEST(TipPopover, ChartTipsOpenInTheSharedPopover) {
    kit::PageKit kit;
    auto page = kit.load("<page name=\"p\"><view name=\"v\"/></page>");
    kit.show(page, {400, 300});
    auto chartView = std::make_shared<chart::XChartView>();
    chartView->viewDidLoad();
    chartView->setFrame({0, 0, 400, 300});
    page->addSubview(chartView);
    chartView->showLineTip({"MA5: 10.2\n\rMA10: 9.8", {40, 40, 8, 8}, false, 0, 0});
    auto popover = frame::SharedTipPopover();
    ASSERT_TRUE(popover && popover->isShown());
    EXPECT_EQ(frame::SharedTipView()->tipInfo(), "MA5: 10.2\nMA10: 9.8");
    EXPECT_EQ(frame::SharedTipView()->target(), chartView);
    const auto png = std::filesystem::path(HX_KIT_OUTPUT_DIR) / "keyboardgenius" / "charttip.png";
    std::filesystem::create_directories(png.parent_path());
    // Both lines are drawn at (8, 8) of the tip. (The shared popover's window belongs to the first
    // test's display; the PNG shows the tip when this test runs alone.)
    {
        platform::RecordingContext ctx(frame::SharedTipView()->bounds().size);
        platform::GraphicsContext::Scope scope(ctx);
        frame::SharedTipView()->drawRect(frame::SharedTipView()->bounds());
        const auto texts = ctx.calls(platform::DrawCall::Kind::kText);
        std::string drawn;
        for (const auto& t : texts) drawn += t.text + "|";
        EXPECT_NE(drawn.find("MA5: 10.2"), std::string::npos) << drawn;
        EXPECT_NE(drawn.find("MA10: 9.8"), std::string::npos) << drawn;
    }
    platform::HeadlessBackend::snapshot(*popover->window(), png);
    chartView->showLineTip({"select row 1 to 5 stroke, name from rd.elf/code search '600'", {60, 40, 8, 8}, true, 240, 160});
    EXPECT_EQ(popover->contentSize(), platform::Size(240, 160));
    ASSERT_TRUE(frame::SharedTipView()->listView());
    EXPECT_FALSE(frame::SharedTipView()->listView()->isHidden());
    chartView->closeLineTip();
    EXPECT_FALSE(popover->isShown());
}

}  // namespace
