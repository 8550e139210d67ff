// A window of three tab groups of library pages in page hosts, rendered off-screen in the light and
// in a dark colour scheme: split bars, strips and the active tabs in the scheme's colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockView.h"
#include "page/ZEUIPage.h"
#include "platform/layer/Layer.h"
#include "platform/ui/Window.h"
#include "shell/ZEAppSession.h"
#include "tests/kit/PageKit.h"
#include "xbase/MainFrameColor.h"

namespace {

using dock::ZEUIDockViewInfo;

std::shared_ptr<ZEUIDockViewInfo> hostTab(const std::string& key, const std::string& title) {
    return ZEUIDockViewInfo::create(&browser::ZEUIBrowser::staticClass(), key, title, std::string("1"));
}

struct Scheme {
    int64_t number;
    uint32_t splitLine;
    const char* png;
};

TEST(DockWindow, ThreeGroupsOfLibraryPagesInTheSchemesColours) {
    kit::PageKit kit;
    shell::ZEAppSession::defaultSession().setSessionItem("onlytab", "NO", false);
    const std::string quote =
        kit.write("pages/library/quote.xml", R"(<page name="quote"><label text="行情"/></page>)");
    const std::string news =
        kit.write("pages/library/news.xml", R"(<page name="news"><label text="资讯"/></page>)");
    const std::string f10 =
        kit.write("pages/library/f10.xml", R"(<page name="f10"><label text="F10"/></page>)");
    auto blank = kit.load(R"(<page name="blank"/>)");
    platform::Window& window = kit.show(blank, {1000, 600});

    auto root = std::make_shared<dock::ZEUIDockView>();
    root->setFrame({0, 0, 1000, 600});
    window.contentView()->addSubview(root);
    auto a0 = hostTab("Tab1", "行情报价"), a1 = hostTab("Tab2", "个股资讯"), a2 = hostTab("Tab3", "新标签页");
    auto b0 = hostTab("Tab4", "F10");
    auto c0 = hostTab("Tab5", "自选股");
    root->addViewInfo(a0);
    root->dockHead->tabViewInfo(a1, a0.get());
    root->dockHead->tabViewInfo(a2, a0.get());
    root->dockHead->dockViewInfo(b0, a0.get(), dock::kDockRight, 0.3);
    root->dockHead->dockViewInfo(c0, a0.get(), dock::kDockBottom, 0.4);
    root->activeDockViewInfo(a1.get());
    const std::pair<std::shared_ptr<ZEUIDockViewInfo>, std::string> shown[] = {
        {a1, quote}, {b0, f10}, {c0, news}};
    for (const auto& [info, file] : shown) {
        auto* host = dynamic_cast<browser::ZEUIBrowser*>(info->getAppView(true).get());
        ASSERT_TRUE(host) << info->key();
        host->showPage(kit.loadFile(file));
    }

    // The pointer rests on the first group's third tab: its hover body and close button show.
    dock::DockShellState::instance().setHoverViewInfo(a2);
    const Scheme schemes[] = {{0, 0xFFBFBFBF, "dock-three-groups-0.png"},
                              {12, 0xFF505050, "dock-three-groups-12.png"}};
    for (const Scheme& s : schemes) {
        SCOPED_TRACE(s.number);
        xbase::SetFrameColorScheme(s.number, 0);
        dock::DockShellState::instance().splitLineColor = s.splitLine;
        root->reflashViews();
        root->setNeedsDisplay(true);
        for (const auto& sub : root->subviews()) sub->setNeedsDisplay(true);
        const xbase::MainFrameColor& c = xbase::gMainFrameColor;
        // The layout: the first group (0, 0, 700, 360), the third below it, the second at the right.
        EXPECT_EQ(a0->rectView, platform::Rect(0, 0, 700, 360));
        EXPECT_EQ(c0->rectView, platform::Rect(0, 361, 700, 239));
        EXPECT_EQ(b0->rectView, platform::Rect(701, 0, 299, 600));
        kit.render(s.png);
        EXPECT_EQ(kit.pixel(700, 300), s.splitLine) << "the right-hand split bar";
        EXPECT_EQ(kit.pixel(300, 360), s.splitLine) << "the bottom split bar";
        EXPECT_EQ(kit.pixel(600, 10), uint32_t(c.tabBackground)) << "the strip beyond the tabs";
        EXPECT_EQ(kit.pixel(80, 6), uint32_t(c.tabBackground)) << "a tab at rest";
        EXPECT_EQ(kit.pixel(168, 6), uint32_t(c.tabActBackground)) << "the first group's active tab";
        // Each layout shows every group's active tab; the last one shown is the current tab.
        EXPECT_EQ(dock::DockShellState::instance().currentTabViewInfo(), b0);
        EXPECT_EQ(kit.pixel(709, 6), uint32_t(c.tabFocusBackground)) << "the current tab";
        EXPECT_EQ(kit.pixel(1, 368), uint32_t(c.tabFocusMarkColor)) << "the third group's active mark";
        // The light scheme's hover fill is translucent: it tints the strip.
        EXPECT_NE(kit.pixel(324, 20), uint32_t(c.tabBackground)) << "the hovered tab";
    }
    dock::DockShellState::instance().splitLineColor = 0xFFBFBFBF;
    dock::DockShellState::instance().clearHover();
}

}  // namespace

namespace {

// A tab restored from the saved layout loads its page when first shown, and only then.
TEST(DockWindow, ARestoredPageHostTabLoadsItsPageOnce) {
    kit::PageKit kit;
    shell::ZEAppSession::defaultSession().setSessionItem("onlytab", "NO", false);
    // A page of the user's page library, where page hosts may read.
    const std::string etc =
        browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("etcFolderPath").value_or("");
    ASSERT_FALSE(etc.empty());
    const std::string file = (std::filesystem::path(etc) / "pages/library/restored.xml").string();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << R"(<page name="restored"/>)";
    auto blank = kit.load(R"(<page name="blank"/>)");
    platform::Window& window = kit.show(blank, {800, 500});
    auto root = std::make_shared<dock::ZEUIDockView>();
    root->setFrame({0, 0, 800, 500});
    window.contentView()->addSubview(root);
    auto first = hostTab("Tab1", "首页");
    auto restored = hostTab("Tab2", "恢复");
    restored->dynamicLoad = 1;
    restored->pageFilePath = file;
    root->addViewInfo(first);
    root->dockHead->tabViewInfo(restored, first.get());
    root->reflashViews();
    EXPECT_FALSE(restored->getAppView(true)) << "not shown yet: no host";

    root->activeDockViewInfo(restored.get());
    auto* host = dynamic_cast<browser::ZEUIBrowser*>(restored->getAppView(true).get());
    ASSERT_TRUE(host);
    EXPECT_EQ(restored->dynamicLoaded, 1);
    ASSERT_TRUE(kit.waitUntil([&] { return host->curPage() != nullptr; })) << "the page was not loaded";
    EXPECT_EQ(host->curPage()->name().value_or(""), "restored");

    // Another page shown in the host stays there when the tab is shown again.
    host->showPage(kit.load(R"(<page name="other"/>)"));
    root->activeDockViewInfo(first.get());
    root->activeDockViewInfo(restored.get());
    kit.waitUntil([] { return false; }, 200);
    EXPECT_EQ(host->curPage()->name().value_or(""), "other");

    // Closing every tab closes the hosts and their pages.
    auto group = root->dockHead->getDockInfo(0)->dockView;
    group->closeAllTab(root->dockHead);
    EXPECT_FALSE(root->dockHead);
    EXPECT_FALSE(restored->getAppView(true)->superview());
}

// A group on the ground of the dock view it lies in leaves its ground to that view, which fills it in
// whole rows with its neighbours': the group's bare part shows the ground, drawn whole or the group
// alone again. A group of its own colour, or whose layer fades it, keeps its ground.
TEST(DockWindow, AGroupLeavesItsGroundToTheDockViewItLiesIn) {
    kit::PageKit kit;
    shell::ZEAppSession::defaultSession().setSessionItem("onlytab", "NO", false);
    const xbase::MainFrameColor colours = xbase::gMainFrameColor;
    xbase::gMainFrameColor.dockViewBackground = 0xFF26282E;  // an opaque dock ground, as the dark scheme's
    auto blank = kit.load(R"(<page name="blank"/>)");
    platform::Window& window = kit.show(blank, {600, 400});
    auto root = std::make_shared<dock::ZEUIDockView>();
    root->setFrame({0, 0, 600, 400});
    window.contentView()->addSubview(root);
    auto a = hostTab("TabA", "A"), b = hostTab("TabB", "B");
    root->addViewInfo(a);
    root->dockHead->dockViewInfo(b, a.get(), dock::kDockRight, 0.5);
    root->reflashViews();
    auto groupOf = [](const std::shared_ptr<ZEUIDockViewInfo>& info) {
        return std::dynamic_pointer_cast<dock::ZEUIDockView>(info->getAppView(true)->superview());
    };
    auto ga = groupOf(a), gb = groupOf(b);
    ASSERT_TRUE(ga && gb);
    const uint32_t ground = uint32_t(xbase::gMainFrameColor.dockViewBackground);
    // A point in each group below its strip, where its empty page shows the ground.
    auto bare = [&](const std::shared_ptr<dock::ZEUIDockView>& g) {
        const platform::Rect f = g->frame();
        return platform::Point(f.x() + f.width() / 2, f.maxY() - 10);
    };
    EXPECT_TRUE(ga->groundFromSuperview());
    EXPECT_TRUE(ga->opaqueRect().isEmpty());
    EXPECT_FALSE(root->groundFromSuperview()) << "the root lies in a plain view";
    EXPECT_EQ(root->opaqueRect(), root->bounds());
    window.display();
    EXPECT_EQ(kit.pixel(int(bare(ga).x), int(bare(ga).y)), ground);
    ga->setNeedsDisplay(true);
    EXPECT_EQ(kit.pixel(int(bare(ga).x), int(bare(ga).y)), ground) << "the group drawn alone again";

    // A group of another colour paints its own.
    gb->useSystemColorScheme = false;
    gb->background = 0xFF204060;
    EXPECT_FALSE(gb->groundFromSuperview());
    EXPECT_EQ(gb->opaqueRect(), gb->bounds());
    gb->setNeedsDisplay(true);
    EXPECT_EQ(kit.pixel(int(bare(gb).x), int(bare(gb).y)), 0xFF204060u);
    // A layer that fades the group keeps the ground in the group's drawing.
    ga->setWantsLayer(true);
    ga->layer()->setOpacity(0.5);
    EXPECT_FALSE(ga->groundFromSuperview());
    xbase::gMainFrameColor = colours;
}

}  // namespace
