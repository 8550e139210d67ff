// One check over everything a user can press: the main window's menus, the buttons of its title page,
// every action of every shipped page (its buttons', toolbars', lists' and menus' scripts), the keys the
// main view binds to command items, the quick-command bar's items and the context menus made in code.
// Each control's action must resolve to a method; the test names each that does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/ToolLineKinds.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartToolLine.h"
#include "chart/XChartToolLineButtons.h"
#include "chart/XChartView.h"
#include "dock/ZEUIDockTabView.h"
#include "frame/ZEItemCommand.h"
#include "frame/ZEUIMainWindow.h"
#include "page/ZEPageActions.h"
#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/Class.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "tests/frame/ShellWindowTest.h"
#include "tests/kit/LogCapture.h"

namespace frame {
namespace {

namespace fs = std::filesystem;

// A page address of the library ("etc/pages/f5/quote.xml?x=1") as the shipped file it names.
bool shippedPageExists(std::string url) {
    url = url.substr(0, url.find('?'));
    if (url.empty()) return false;
    for (const char* folder : {"pages", "resources"})
        if (fs::exists(fs::path(HX_SOURCE_DIR) / folder / url)) return true;
    return false;
}

std::vector<fs::path> shippedPageFiles() {
    std::vector<fs::path> pages;
    for (const char* folder : {"pages", "resources"})
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(HX_SOURCE_DIR) / folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
            auto document = platform::XMLDocument::load(entry.path());
            if (!document) continue;
            const platform::Class* cls =
                page::ZERegisterWidgets::getInstance().widgetClassWithAlias(document->root().name());
            // Data read through a page root (style pages) hold no actions.
            if (cls && cls->isSubclassOf(page::ZEUIPage::staticClass()) && !document->root().children("sdb").size())
                pages.push_back(entry.path());
        }
    std::sort(pages.begin(), pages.end());
    return pages;
}

class ActionCheck : public ShellWindowTest {};

TEST_F(ActionCheck, EveryItemOfTheMainWindowsMenusResolves) {
    auto menu = first->menu();
    ASSERT_TRUE(menu);
    ASSERT_GE(menu->numberOfItems(), 6);
    EXPECT_EQ(menu->unresolvedItems(first.get()), std::vector<std::string>{});
}

TEST_F(ActionCheck, EveryActionOfEveryShippedPageResolves) {
    const std::vector<fs::path> pages = shippedPageFiles();
    ASSERT_GE(pages.size(), 15u);
    size_t names = 0;
    std::vector<std::string> dead;
    for (const fs::path& path : pages) {
        kit::LogCapture log("hx-action-check");
        auto page = kit.loadFile(path.string());
        ASSERT_TRUE(page) << path;
        for (const std::string& line : log.lines("unresolved action")) dead.push_back(line);
        const page::ActionCheckResult again = page::checkPageActions(*page);
        names += again.names;
        kit.close(page);
    }
    EXPECT_EQ(dead, std::vector<std::string>{});
    // The check saw the pages' actions: their buttons', menus' and toolbars' scripts.
    EXPECT_GE(names, 100u);
}

TEST_F(ActionCheck, EveryKeyTheMainViewBindsOpensAShippedPage) {
    auto commands = ZEItemCommand::getInstance();
    ASSERT_TRUE(commands);
    for (const char* key : {"F1", "F3", "F4", "F5", "F6", "F9"}) {
        const std::string url = commands->getUrlByShortcut(std::string(key));
        EXPECT_TRUE(shippedPageExists(url)) << key << " opens " << (url.empty() ? "nothing" : url);
    }
    // The key left of 1: the quote list's command.
    EXPECT_TRUE(shippedPageExists(commands->geturl(21372))) << commands->geturl(21372);
}

TEST_F(ActionCheck, EveryQuickCommandOpensAShippedPage) {
    auto catalogue = platform::XMLDocument::load(fs::path(HX_SOURCE_DIR) / "resources/etc/pages/library/systemwss.xml");
    ASSERT_TRUE(catalogue);
    std::map<std::string, std::string> urls;
    std::vector<std::string> defaults;
    for (const auto& sdb : catalogue->root().children("sdb")) {
        if (sdb.attribute("name") == "rainbowmenu")
            for (const auto& group : sdb.children())
                for (const auto& entry : group.children()) urls[entry.attribute("data")] = entry.attribute("url");
        if (sdb.attribute("name") == "rainbowmenu_def")
            for (const auto& entry : sdb.children()) defaults.push_back(entry.attribute("data"));
    }
    ASSERT_FALSE(defaults.empty());
    for (const auto& [id, url] : urls) EXPECT_TRUE(shippedPageExists(url)) << id << " opens " << url;
    for (const std::string& id : defaults) EXPECT_TRUE(urls.count(id)) << "quick command " << id << " is in no group";
}

TEST_F(ActionCheck, EveryContextMenuMadeInCodeResolves) {
    // The K-line of the library with a drawn line: its page menu, the tool box's group menus, the
    // line's own menu.
    auto page = kit.loadFile((fs::path(HX_SOURCE_DIR) / "pages/etc/pages/chart/kline.xml").string());
    ASSERT_TRUE(page);
    kit.show(page, {1000, 640});
    auto chart = std::dynamic_pointer_cast<chart::XChartView>(page->getWidgets("k"));
    ASSERT_TRUE(chart);
    ASSERT_TRUE(kit.waitUntil([&] { return chart->answers >= 1 && chart->dataLinesReady; }));
    auto pageMenu = chart->contextMenuAtPoint({chart->rectGraph.midX(), chart->rectGraph.midY()});
    ASSERT_TRUE(pageMenu);
    EXPECT_EQ(pageMenu->unresolvedItems(chart.get()), std::vector<std::string>{});
    std::vector<std::string> groups;
    for (const auto& kind : chart::ToolLineKindTable())
        if (groups.empty() || groups.back() != kind.group) groups.push_back(kind.group);
    for (const std::string& group : groups) {
        auto menu = chart::BuildToolLineGroupMenu(group, "doDrawToolLine:", chart);
        ASSERT_GT(menu->numberOfItems(), 0) << group;
        EXPECT_EQ(menu->unresolvedItems(), std::vector<std::string>{}) << group;
    }
    auto main = chart->arrayCharts[0]->getLineObjectAtIndex(0);
    auto line = main->createToolLine(11, {chart->rectGraph.midX(), chart->rectGraph.midY()}, "600000.SH");
    ASSERT_TRUE(line);
    for (bool locked : {false, true}) {
        line->lock(locked);
        EXPECT_EQ(line->createContextMenu()->unresolvedItems(), std::vector<std::string>{}) << locked;
    }
    kit.close(page);

    // The tab strip's menus.
    auto& tabs = strip();
    EXPECT_EQ(tabs.dropDownMenu()->unresolvedItems(), std::vector<std::string>{});
    if (auto menu = tabs.contextMenuAtPoint({tabs.bounds().midX(), tabs.bounds().midY()})) {
        EXPECT_EQ(menu->unresolvedItems(), std::vector<std::string>{});
    }

    // Whatever was made meanwhile, menus shown and buttons wired: nothing said dead.
    EXPECT_EQ(platform::deadActionsSaid(), std::vector<std::string>{});
}

}  // namespace
}  // namespace frame
