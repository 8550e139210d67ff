// A main window headless against the loopback server: the design panel and the dock-tree tab opened
// from the window menu, the panel's mode badge switched by clicks on its tab, query-bound views of a
// panel driving each other with the market's data in run mode, and the dock tree drawn as boxes.
#include <gtest/gtest.h>

#include <functional>

#include "connect/SDBQueryDataPacket.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDesignMainView.h"
#include "dock/ZEUIDockDataView.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockTabView.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "shell/ShellState.h"
#include "shell/ZEAppSession.h"
#include "tests/dock/DockTestSupport.h"
#include "tests/kit/MainWindows.h"
#include "tests/kit/PageKit.h"
#include "xbase/XActionPacket.h"
#include "xbase/XView.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace docktest {

// The designer's canvas stand-in: it covers the panel in blue and takes the clicks in edit mode.
class BlueCanvas : public platform::View {
    HX_OBJECT(platform::View)
    void drawRect(const platform::Rect&) override {
        if (auto* ctx = platform::GraphicsContext::current()) {
            ctx->setFillColor(platform::Color::blueColor());
            ctx->fillRect(bounds());
        }
    }
    void mouseDown(const platform::Event&) override { ++clicks; }
    int clicks = 0;
};

// A query-bound view of the market's quote for the code its key/value entry holds; a click sends its
// own code to the views linked to its click action.
class QuoteProbe : public xbase::XView {
    HX_OBJECT(xbase::XView)
    QuoteProbe() {
        registerReciveXAction(xbase::kXActionKeyValue,
                              std::make_shared<xbase::XActionPacket_StringForKey>(std::nullopt, "ZelkCode"),
                              "代码");
        click = registerSendXAction(
            xbase::kXActionKeyValue,
            std::make_shared<xbase::XActionPacket_StringForKey>("600000.SH", "ZelkCode"), "代码");
    }
    void initSql() override {
        initQueryPacket(std::string("select zelkcode, match from md.quote where zelkcode = '{ZelkCode}'"),
                        "qp", "qp");
        setActionAfterQuery("answered", sharedView());
    }
    void mouseDown(const platform::Event&) override { sendXAction(click); }
    void answered() { ++answers; }
    std::shared_ptr<xbase::XActionPacket> click;
    int answers = 0;
};

HX_CLASS_NAMED(BlueCanvas, "DockTestBlueCanvas") {}
HX_CLASS_NAMED(QuoteProbe, "DockTestQuoteProbe") {
    c.declare({
        method("answered", &QuoteProbe::answered),
    });
}

namespace {

using frame::ZEUIMainWindow;
using platform::Point;
using platform::Rect;

uint32_t opaque(const platform::Color& c) {
    return c.toInt() | 0xFF000000u;
}

struct WindowFixture {
    kit::PageKit kit;
    std::shared_ptr<ZEUIMainWindow> window;

    WindowFixture() {
        window = kit::openMainWindow({60, 40, 1000, 720}, true);
    }
    ~WindowFixture() {
        if (window) window->close();
    }
    // Sends the action of a window-menu item, as choosing it does.
    void choose(long submenu, const std::string& title) {
        auto item = window->menu()->itemWithTag(submenu)->submenu()->itemWithTitle(title);
        ASSERT_TRUE(item) << title;
        ASSERT_TRUE(platform::Application::shared().sendAction(item->action(), nullptr, item)) << title;
    }
    uint32_t pixel(const platform::View& view, Point p) { return kit::opaquePixel(*window, view, p); }
    void click(const platform::View& view, Point p) {
        kit.backend().click(*window, view.convertPointToView(p, nullptr));
    }
    void render(const std::string& name) { kit::snapshot(*window, name); }
};

TEST(DesignPanelWindow, TheBadgeOnThePanelsTabSwitchesBetweenEditAndRun) {
    WindowFixture f;
    f.choose(800, "设计板");
    auto current = dock::DockShellState::instance().currentTabViewInfo();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->key(), "DesignedPanel1");
    EXPECT_EQ(current->title(), "💻设计板1");
    auto panel = std::dynamic_pointer_cast<dock::ZEUIDesignMainView>(current->getAppView(true));
    ASSERT_TRUE(panel);
    auto canvas = std::make_shared<BlueCanvas>();
    canvas->setFrame(dock::ZEUIDesignMainView::canvasFrame());
    panel->setDesignView(canvas);
    f.window->mainView()->reflashViews();
    EXPECT_EQ(panel->subviews().back(), canvas);

    // The group that holds the panel's tab (the designer's other tabs lie in groups beside it).
    auto packet = f.window->mainView()->dockHead->getDockNodePacket(current.get());
    auto group = packet && packet->info ? packet->info->dockView : nullptr;
    ASSERT_TRUE(group && group->viewTab);
    auto& strip = *group->viewTab;
    f.window->displayIfNeeded();
    ASSERT_EQ(current->widthOfAuxiliaryMainTab, 66);
    const Rect tab = current->rectTabItem;
    // Inside the badge's left end, before its text.
    const Point badge{tab.x() + static_cast<double>(current->titleWidth) + 2,
                      strip.bounds().height() / 2 + 1};
    const Point onCanvas{250, 150};
    struct Step {
        bool running;
        uint32_t badge;
        const char* png;
    };
    const Step steps[] = {{false, opaque(platform::Color::redColor()), "design-panel-edit.png"},
                          {true, opaque(platform::Color::greenColor()), "design-panel-run.png"},
                          {false, opaque(platform::Color::redColor()), "design-panel-edit-again.png"}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) f.click(strip, badge);
        EXPECT_EQ(panel->isRunning(), steps[i].running);
        EXPECT_EQ(canvas->isHidden(), steps[i].running);
        f.render(steps[i].png);
        EXPECT_EQ(f.pixel(strip, badge), steps[i].badge);
        EXPECT_EQ(f.pixel(*panel, onCanvas) == opaque(platform::Color::blueColor()), !steps[i].running);
    }
    // A click on the tab's title leaves the mode alone.
    f.click(strip, {tab.x() + 10, strip.bounds().height() / 2});
    EXPECT_FALSE(panel->isRunning());
}

// The badge follows the mode whichever way it changed: a switch from code (the designer's own run and
// edit commands, a script) redraws it as a click on it does.
TEST(DesignPanelWindow, TheBadgeFollowsAModeSwitchedFromCode) {
    WindowFixture f;
    f.choose(800, "设计板");
    auto current = dock::DockShellState::instance().currentTabViewInfo();
    ASSERT_TRUE(current);
    auto panel = std::dynamic_pointer_cast<dock::ZEUIDesignMainView>(current->getAppView(true));
    ASSERT_TRUE(panel);
    // The group that holds the panel's tab (the designer's other tabs lie in groups beside it).
    auto packet = f.window->mainView()->dockHead->getDockNodePacket(current.get());
    auto group = packet && packet->info ? packet->info->dockView : nullptr;
    ASSERT_TRUE(group && group->viewTab);
    auto& strip = *group->viewTab;
    f.window->displayIfNeeded();
    const Point badge{current->rectTabItem.x() + static_cast<double>(current->titleWidth) + 2,
                      strip.bounds().height() / 2 + 1};
    const uint32_t red = opaque(platform::Color::redColor()), green = opaque(platform::Color::greenColor());
    ASSERT_EQ(f.pixel(strip, badge), red);
    const platform::Value nothing[] = {platform::Value()};
    struct Step {
        const char* how;
        std::function<void()> run;
        uint32_t badge;
    } const steps[] = {
        {"doRun", [&] { panel->doRun(); }, green},
        {"doEdit", [&] { panel->doEdit(); }, red},
        {"doRun: by selector", [&] { panel->performSelector("doRun:", nothing); }, green},
        {"doEdit: by selector", [&] { panel->performSelector("doEdit:", nothing); }, red},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(f.pixel(strip, badge), step.badge) << step.how;
    }
}

TEST(DesignPanelWindow, InRunModeAClickedViewDrivesAnotherWithTheMarketsQuote) {
    WindowFixture f;
    f.choose(800, "设计板");
    auto info = dock::DockShellState::instance().currentTabViewInfo();
    auto panel = std::dynamic_pointer_cast<dock::ZEUIDesignMainView>(info->getAppView(true));
    ASSERT_TRUE(panel);
    auto canvas = std::make_shared<BlueCanvas>();
    canvas->setFrame(dock::ZEUIDesignMainView::canvasFrame());
    panel->setDesignView(canvas);
    auto surface = panel->surface();
    ASSERT_TRUE(surface);
    auto sender = std::make_shared<QuoteProbe>(), receiver = std::make_shared<QuoteProbe>();
    std::vector<std::shared_ptr<xbase::ZEUIDesignObjectPacket>> packets;
    const std::pair<std::shared_ptr<QuoteProbe>, Rect> placed[] = {{sender, {20, 20, 120, 60}},
                                                                   {receiver, {200, 20, 120, 60}}};
    for (const auto& [view, frame] : placed) {
        auto p = std::make_shared<xbase::ZEUIDesignObjectPacket>();
        p->setObject(view);
        p->stringObjectID = p->stringObjectName = "probe" + std::to_string(packets.size());
        p->rectFrame = frame;
        view->setObjectPacket(p);
        surface->addObject(p);
        packets.push_back(p);
    }
    sender->click->addReceiveObject(packets[1]);
    panel->createObjectsTree();
    f.window->mainView()->reflashViews();
    receiver->initSql();

    // Edit mode: the canvas takes the click.
    f.click(*sender, {60, 30});
    EXPECT_EQ(canvas->clicks, 1);
    EXPECT_EQ(receiver->answers, 0);
    panel->doRun();
    f.click(*sender, {60, 30});
    ASSERT_TRUE(f.kit.waitUntil([&] { return receiver->answers > 0; })) << "the code came through the panel";
    auto query = receiver->getMainQueryPacket();
    ASSERT_TRUE(query);
    EXPECT_NE(query->stringQuery().value_or("").find("600000.SH"), std::string::npos);
    EXPECT_EQ(sender->answers, 0) << "never its own sender";
    ASSERT_TRUE(f.kit.waitForPushes(1, [&] { return static_cast<uint64_t>(receiver->answers); }))
        << "the market's moves update the running panel";
}

TEST(DockTreeWindow, TheTreeIsDrawnAsBoxesFromTheRoot) {
    WindowFixture f;
    auto& main = *f.window->mainView();
    auto a = main.doNewTabView();
    f.choose(999, "停靠树");
    auto treeTab = dock::DockShellState::instance().currentTabViewInfo();
    ASSERT_TRUE(treeTab);
    EXPECT_EQ(treeTab->key(), "DockTree");
    EXPECT_EQ(treeTab->title(), "🌳停靠树");
    f.choose(999, "停靠树");
    EXPECT_EQ(dock::DockShellState::instance().currentTabViewInfo(), treeTab) << "once per window";
    auto view = std::dynamic_pointer_cast<dock::ZEUIDockDataView>(treeTab->getAppView(true));
    ASSERT_TRUE(view);

    const uint32_t grey = opaque(platform::Color::grayColor()), green = opaque(platform::Color::greenColor()),
                   yellow = opaque(platform::Color::yellowColor());
    // One group: the root box sits low, its first slot names the group by its first tab.
    double h = view->bounds().height();
    Rect box{4, h - 86, 80, 80};
    f.render("dock-tree-one-group.png");
    EXPECT_EQ(view->dockNode(), main.dockHead);
    EXPECT_EQ(f.pixel(*view, {box.x() + 6, box.y() + 6}), grey);
    EXPECT_EQ(f.pixel(*view, {box.x() + 6, box.y() + 2 + 18 + 8}), yellow);
    EXPECT_EQ(f.pixel(*view, {box.x() + 6, box.maxY() - 6}), grey) << "an empty second slot";

    // Sub nodes in both halves: the root box moves to the middle; the first half's box lies
    // above-right, the second half's below-right, each slot holding a sub node labelled green.
    auto b = tab("b"), c = tab("c"), d = tab("d");
    main.dockHead->dockViewInfo(b, a.get(), dock::kDockRight, 0.3);
    main.dockHead->dockViewInfo(c, b.get(), dock::kDockBottom, 0.5);
    main.dockHead->dockViewInfo(d, a.get(), dock::kDockBottom, 0.2);
    main.activeDockViewInfo(treeTab.get());
    main.reflashViews();
    ASSERT_TRUE(main.dockHead->getSubNode(0));
    ASSERT_TRUE(main.dockHead->getSubNode(1));
    view->setNeedsDisplay(true);
    h = view->bounds().height();
    box = {4, h / 2 - 40, 80, 80};
    ASSERT_GE(box.y() - 84, 0) << "room for the box above";
    f.render("dock-tree-two-sub-nodes.png");
    // The labels' left ends, clear of their centred texts.
    EXPECT_EQ(f.pixel(*view, {box.x() + 4, box.y() + 2 + 8}), green);
    EXPECT_EQ(f.pixel(*view, {box.x() + 4, box.maxY() - 38 + 8}), green);
    const Rect above{box.x() + 160, box.y() - 84, 80, 80}, below{box.x() + 160, box.y() + 84, 80, 80};
    for (const Rect& sub : {above, below}) {
        EXPECT_EQ(f.pixel(*view, {sub.x() + 6, sub.y() + 6}), grey);
        EXPECT_EQ(f.pixel(*view, {sub.x() + 6, sub.maxY() - 38 + 4}), grey);
        EXPECT_EQ(f.pixel(*view, {sub.x() + 4, sub.maxY() - 38 + 18 + 8}), yellow) << "a group's label";
    }
    EXPECT_EQ(f.pixel(*view, {box.x() + 100, box.y() + 40}), opaque(platform::Color::fromInt(0xFFF0F0F0)))
        << "the general background between the boxes";
}

}  // namespace
}  // namespace docktest
