// The drawn main menu bar: its three areas, the overflow of key-function buttons into the more-menu,
// collapsing the category row, and the function buttons in a main window.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/ZEUIBrowser.h"
#include "frame/ZEUIMainMenuBarView.h"
#include "page/ZEUIPage.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Menu.h"
#include "tests/frame/ShellWindowTest.h"
#include "xbase/MainFrameColor.h"
#include "xbase/XChartButton.h"
#include "xbase/XChartButtonManager.h"

namespace frame {
namespace {

namespace fs = std::filesystem;
using xbase::XChartButton;

// Each title is split into a key, padded with a tab and spaces, and a label. In the last row the
// key takes the 15 bytes A to O and the label starts at byte 16, counted from 0, so P at byte 15
// is in neither.
TEST(KeyFunctionTitle, KeysArePaddedSoThatLabelsLineUp) {
    const struct {
        const char* title;
        const char* key;
        const char* label;
    } cases[] = {
        {" 首页", "\t   ", "首页"},
        {"A 全部", "A\t  ", "全部"},
        {"F5 个股", "F5\t ", "个股"},
        {"F10 资料", "F10 ", "资料"},
        {"CTRL+5 行情", "CTRL+5", "行情"},
        {"ABCDEFGHIJKLMNOPQ 长", "ABCDEFGHIJKLMNO", "Q 长"},  // the label from byte 16
    };
    for (const auto& c : cases) {
        const auto [key, label] = splitKeyFunctionTitle(c.title);
        EXPECT_EQ(key, c.key) << c.title;
        EXPECT_EQ(label, c.label) << c.title;
    }
}

class MainMenuBar : public ShellWindowTest {
  protected:
    // The key functions are filled in before the bar is created, because the bar makes its buttons
    // from that list. With the home entry at index 0 there are ten entries, 0 to 9.
    void SetUp() override {
        ShellWindowTest::SetUp();
        xbase::SetFrameColorScheme(0, 0);
        keyFunctions() = {{"F6", "home", "首页", true}};
        for (int i = 1; i <= 9; ++i) keyFunctions().push_back({"F" + std::to_string(i), "", "功能" + std::to_string(i), false});
        bar = ZEUIMainMenuBarView::create();
    }
    // The list is shared by the whole process, so it is emptied for the tests that follow.
    void TearDown() override {
        keyFunctions().clear();
        ShellWindowTest::TearDown();
    }
    // Leaves out the first and last buttons of the row, which are the collapse and more buttons.
    // The row must hold at least those two.
    std::vector<std::shared_ptr<XChartButton>> keyButtons() const {
        auto all = bar->buttonsBar()->arrayButtons();
        return {all.begin() + 1, all.end() - 1};
    }
    std::shared_ptr<ZEUIMainMenuBarView> bar;
};

TEST_F(MainMenuBar, LaysOutItsAreasAndHidesKeyFunctionsThatDoNotFit) {
    ASSERT_EQ(bar->buttonsMenu()->arrayButtons().size(), 12u);
    ASSERT_EQ(keyButtons().size(), 9u);  // entry 0, home, has no button
    EXPECT_EQ(keyButtons()[0]->title(), "F1 功能1");
    EXPECT_EQ(bar->buttonsFunc()->arrayButtons().size(), 3u);

    // From a bar with plenty of room down to a very narrow one. The same bar is laid out again, so
    // buttons hidden at one width must follow the rule at the next.
    for (double width : {1600.0, 900.0, 700.0, 400.0}) {
        SCOPED_TRACE(width);
        bar->setFrame({0, 0, width, ZEUIMainMenuBarView::kHeight});
        bar->calcPos();
        for (const auto& b : bar->buttonsMenu()->arrayButtons()) EXPECT_FALSE(b->isHidden());
        // Hidden exactly when the right edge passes w - 111; once one is hidden so are the rest.
        std::vector<std::string> hidden;
        bool hiding = false;
        for (const auto& b : keyButtons()) {
            const platform::Rect f = b->getFrame();
            // At width 900 the limit is 789: a button ending at 789 stays and one ending beyond it
            // is hidden.
            EXPECT_EQ(b->isHidden(), f.x() + f.width() > width - 111) << b->title();
            if (hiding) {
                EXPECT_TRUE(b->isHidden()) << b->title();
            }
            hiding = hiding || b->isHidden();
            if (b->isHidden()) hidden.push_back(b->title());
        }
        // The more button stays visible even when nothing is hidden.
        EXPECT_FALSE(bar->btnMore()->isHidden());
        // The more-menu lists the hidden ones in bar order, tagged with their index.
        auto menu = bar->moreMenu();
        ASSERT_EQ(menu->items().size(), hidden.size());
        for (size_t i = 0; i < hidden.size(); ++i) {
            const auto [key, label] = splitKeyFunctionTitle(hidden[i]);
            EXPECT_EQ(menu->items()[i]->title(), key + "\t" + label);
            // The hidden buttons are the last of the ten entries. With three hidden the tags are
            // 10 - 3 + 0 = 7, then 8 and 9, the indexes in the key-function list.
            EXPECT_EQ(menu->items()[i]->tag(), static_cast<long>(10 - hidden.size() + i));
        }
        // The function area is the last 90 points of the bar. Its buttons start 84, 58 and 32
        // points before the right edge and are 20 wide.
        EXPECT_EQ(bar->rectFunc, (platform::Rect{width - 90, 0, 90, ZEUIMainMenuBarView::kHeight}));
        for (size_t j = 0; j < 3; ++j)
            EXPECT_EQ(bar->buttonsFunc()->arrayButtons()[j]->getFrame(),
                      (platform::Rect{width - 90 + 6 + 26.0 * static_cast<double>(j), 3, 20, ZEUIMainMenuBarView::kHeight - 6}));
    }
    // Key-function colours by data mod 8: index 9 takes slot 1.
    EXPECT_EQ(keyButtons()[8]->data(), 9);
    EXPECT_EQ(keyButtons()[8]->foreground(), xbase::gMainFrameColor.rainbowBarItemForeground[1]);
    EXPECT_EQ(keyButtons()[8]->background(), xbase::gMainFrameColor.rainbowBarItemBackground[1]);
}

// Collapsing and expanding are the same command. It changes the state, and calcPos then moves the
// areas, so positions are read after that call.
TEST_F(MainMenuBar, CollapsingKeepsTheFirstCategory) {
    bar->setFrame({0, 0, 1400, ZEUIMainMenuBarView::kHeight});
    bar->calcPos();
    const double expandedEdge = bar->rectMenu.width();
    bar->doShrinkMenuBar(nullptr);
    bar->calcPos();
    EXPECT_EQ(bar->btnShrink()->type(), XChartButton::kShrinkRight);
    const auto& categories = bar->buttonsMenu()->arrayButtons();
    EXPECT_FALSE(categories[0]->isHidden());
    for (size_t i = 1; i < categories.size(); ++i) EXPECT_TRUE(categories[i]->isHidden());
    EXPECT_LT(bar->rectMenu.width(), expandedEdge);
    // The collapse button begins 8 points before the right edge of the category area, and the key
    // functions begin at that edge, so both must follow when the area shrinks.
    EXPECT_EQ(bar->btnShrink()->getFrame().x(), bar->rectMenu.x() + bar->rectMenu.width() - 8);
    EXPECT_EQ(bar->rectBar.x(), bar->rectMenu.x() + bar->rectMenu.width());
    bar->doShrinkMenuBar(nullptr);
    bar->calcPos();
    EXPECT_EQ(bar->btnShrink()->type(), XChartButton::kShrinkLeft);
    EXPECT_FALSE(categories[11]->isHidden());
}

TEST_F(MainMenuBar, AnEmptyKeyFunctionListLeavesCollapseAndMore) {
    // The home entry has no button of its own, so a list with nothing else counts as empty.
    keyFunctions() = {{"F6", "home", "首页", true}};
    auto empty = ZEUIMainMenuBarView::create();
    empty->setFrame({0, 0, 900, ZEUIMainMenuBarView::kHeight});
    ASSERT_EQ(empty->buttonsBar()->arrayButtons().size(), 2u);
    EXPECT_TRUE(empty->moreMenu()->items().empty());
}

TEST_F(MainMenuBar, ShownFromTheViewMenuItsButtonsActInTheWindow) {
    // The command switches the bar on when hidden and off when shown; it is used both ways here.
    first->doShowMainMenuBar();
    auto shown = first->mainMenuBar();
    ASSERT_TRUE(shown);
    EXPECT_EQ(first->mainView()->frame().y(), first->titleBarHeight() + ZEUIMainMenuBarView::kHeight);
    // Drawn first, so that the function buttons have their places before they are clicked.
    first->displayIfNeeded();
    kit::snapshot(*first, "main-menu-bar.png");

    // The message button toggles the side bar.
    auto clickFunc = [&](size_t j) {
        const platform::Rect f = shown->buttonsFunc()->arrayButtons()[j]->getFrame();
        // The button's frame is in the bar's coordinates, while the click needs the window's.
        const platform::Rect inWindow = shown->convertRectToView(f, nullptr);
        kit.backend().click(*first, {inWindow.x() + inWindow.width() / 2, inWindow.y() + inWindow.height() / 2});
    };
    clickFunc(2);
    EXPECT_EQ(first->mainView()->getToggleDockStatus(3), 1);
    // Closes the side bar again, so the next click starts from the plain window.
    first->mainView()->toggleDock(3, {});
    // Home runs key function 0: the command item of its shortcut.
    frame::ZECommonFunction::getInstance().navigate(std::string("etc/pages/f5/quotelist.xml"));
    // The tab was first sent to another page, so arriving at monitor_06 must be the work of this
    // click.
    clickFunc(1);
    // The page loads after the click, and host or page can be null in the meantime.
    EXPECT_TRUE(kit.waitUntil([&] {
        auto host =
            std::dynamic_pointer_cast<browser::ZEUIBrowser>(strip().getViewByTabIndex(strip().actIndex));
        auto page = host ? host->curPage() : nullptr;
        return page && page->name() == "monitor_06";
    }));
    // The View menu item hides it again.
    first->doShowMainMenuBar();
    EXPECT_TRUE(shown->isHidden());
    EXPECT_EQ(first->mainView()->frame().y(), first->titleBarHeight());
}

}  // namespace
}  // namespace frame
