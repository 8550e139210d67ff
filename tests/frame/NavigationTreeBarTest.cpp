// The navigation bar docked beside a tab group: which URL shows it on which row of the server's
// navigation tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/ZEUIBrowser.h"
#include "cells/ZETreeNodeCell.h"
#include "data/ZEDataProvider.h"
#include "dock/ZEDockPageInfo.h"
#include "dock/ZEUIDockView.h"
#include "frame/NavigationTreeBar.h"
#include "list/ZEUIListView.h"
#include "page/ZEUIPage.h"
#include "platform/ui/HeadlessBackend.h"
#include "tests/frame/ShellWindowTest.h"

namespace frame {
namespace {

namespace fs = std::filesystem;

TEST(NavigationBarPath, ALeafPageEndsTheUrlCutAtItsFirstAmpersand) {
    const std::vector<NavbarNode> nodes = {
        {"f9/a.xml", "'f9'/'a'", "'f9'"},
        {"news/list.xml", "'x'/'list'", "'x'"},
        {"news/list.xml", "'y'/'list'", "'y'"},
        {"f5/securitypage.xml", "'quote'/'sec'", "'quote'"},
    };
    const struct {
        const char* url;
        const char* expanded;
        const char* path;
    } cases[] = {
        {"etc/pages/f9/a.xml", "", "'f9'/'a'"},
        {"etc/pages/f9/a.xml&x=2", "", "'f9'/'a'"},
        {"etc/pages/f9/a.xml?code=1", "", ""},
        {"etc/pages/f9/b.xml", "", ""},
        {"", "", ""},
        // A security page never shows the bar, even as a leaf.
        {"etc/pages/f5/securitypage.xml", "", ""},
        // The first node in list order, or the expanded folder's own.
        {"etc/pages/news/list.xml", "", "'x'/'list'"},
        {"etc/pages/news/list.xml", "'y'", "'y'/'list'"},
        {"etc/pages/f9/a.xml", "'y'", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(navigationBarPathForUrl(nodes, c.url, c.expanded), c.path) << c.url << " in " << c.expanded;
}

class NavigationTreeBar : public ShellWindowTest {
  protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        resetNavigationBarNodes();
    }
    void TearDown() override {
        resetNavigationBarNodes();
        ShellWindowTest::TearDown();
    }
    static std::string fullPathOf(const std::string& page) {
        for (const NavbarNode& n : navigationBarNodes().value_or(std::vector<NavbarNode>{}))
            if (n.pageUrl == page) return n.fullPath;
        return {};
    }
};

TEST_F(NavigationTreeBar, ShowsForTheServersLeavesAndSelectsTheirRow) {
    auto view = frame::ZECommonFunction::currentDockView();
    ASSERT_TRUE(view);
    tryShowNavigationBar(view, "etc/pages/f9/base.xml");
    std::shared_ptr<dock::ZEDockPageInfo> record;
    std::shared_ptr<list::ZEUIListView> tree;
    // The node list comes with the server's answer; the docked page loads beside it.
    ASSERT_TRUE(kit.waitUntil([&] {
        record = view->dockPageInfoWithPageUrl("pages/library/navigationBar.xml");
        auto* host = record ? dynamic_cast<browser::ZEUIBrowser*>(record->page.get()) : nullptr;
        auto page = host ? host->curPage() : nullptr;
        tree = page ? std::dynamic_pointer_cast<list::ZEUIListView>(page->getWidgets("navigationbar")) : nullptr;
        return navigationBarNodes() && tree;
    }));
    // Leaves only, each with its folder as parent; folders and the leaf without a page are left out.
    const std::string base = fullPathOf("f9/base.xml");
    ASSERT_FALSE(base.empty());
    EXPECT_TRUE(fullPathOf("").empty());
    EXPECT_EQ(navigationBarNodes()->size(), 8u);

    const struct {
        const char* url;
        const char* page;  // the row selected, none when the bar is hidden
    } steps[] = {
        {"etc/pages/f9/base.xml", "f9/base.xml"},
        {"etc/pages/f5/quotelist.xml&x=2", "f5/quotelist.xml"},
        {"etc/pages/f5/quotelist.xml?code=1", nullptr},
        {"etc/pages/f9/finance.xml", "f9/finance.xml"},
        {"etc/pages/f5/securitypage.xml?zelkcode=600000.SH", nullptr},
        {"etc/pages/unknown.xml", nullptr},
    };
    for (const auto& step : steps) {
        tryShowNavigationBar(nullptr, step.url);
        EXPECT_EQ(record->page->isHidden(), step.page == nullptr) << step.url;
        if (step.page) {
            EXPECT_EQ(tree->currentpath, fullPathOf(step.page)) << step.url;
        }
    }
    tryShowNavigationBar(view, "etc/pages/f9/base.xml");
    ASSERT_FALSE(record->page->isHidden());
    // The list asks for the row and opens its folder: the leaf's row is there.
    EXPECT_NE(tree->dataProvider()->getStringQuery().value_or("").find("LOCATE " + base), std::string::npos)
        << tree->dataProvider()->getStringQuery().value_or("");
    EXPECT_TRUE(kit.waitUntil([&] {
        for (int64_t row = 0; row < tree->numberOfRows(); ++row) {
            auto cell = std::dynamic_pointer_cast<cells::ZETreeNodeCell>(tree->getCellAtColumn(0, row));
            if (cell && (cell->fullpath == base || cell->path == base)) return true;
        }
        return false;
    }));
    first->displayIfNeeded();
    kit::snapshot(*first, "navigation-tree-bar.png");
}

TEST_F(NavigationTreeBar, PagesOfTheTreeShowItAndTheSecurityPageHidesIt) {
    auto view = frame::ZECommonFunction::currentDockView();
    auto bar = [&]() -> std::shared_ptr<platform::View> {
        auto record = view->dockPageInfoWithPageUrl("pages/library/navigationBar.xml");
        return record ? record->page : nullptr;
    };
    frame::ZECommonFunction::getInstance().navigate(std::string("etc/pages/f5/quotelist.xml"));
    // The first showing asks for the tree; its answer shows the bar on the page's row.
    ASSERT_TRUE(kit.waitUntil([&] { return bar() && !bar()->isHidden(); }));
    frame::ZECommonFunction::getInstance().navigate(
        std::string("etc/pages/f5/securitypage.xml?zelkcode=600000.SH&zelktype=EQA"));
    EXPECT_TRUE(kit.waitUntil([&] { return bar()->isHidden(); }));
}

}  // namespace
}  // namespace frame
