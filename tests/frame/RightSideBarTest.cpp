// The main window's right side bar: floating under the tab strip, hidden by a focus loss without the
// same click opening it again, docked along the right edge and floating again.
#include <gtest/gtest.h>

#include <filesystem>

#include "containers/ZEUIDialog.h"
#include "frame/WindowHelpers.h"
#include "list/ZEUIListView.h"
#include "frame/ZEUIFrameWindowTitleView.h"
#include "page/ZEUIPage.h"
#include "platform/ui/HeadlessBackend.h"
#include "tests/frame/ShellWindowTest.h"

namespace frame {
namespace {

namespace fs = std::filesystem;

std::string text(const platform::Rect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

class RightSideBar : public ShellWindowTest {
  protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        first->setFrame({100, 100, 1200, 700});
        ASSERT_TRUE(kit.waitUntil([&] { return main().sideBarRect().has_value(); }));
    }
    ZEUIMainView& main() { return *first->mainView(); }
    bool shown() const { return (first->mainView()->hideDockStatus & ZEUIMainView::kSideBarShown) != 0; }
    bool panelVisible() {
        auto bar = main().rightMoreView();
        return bar && bar->panel() && bar->panel()->isVisible();
    }
    // The side-bar button of the frame title view, clicked as the user does.
    void clickSideBarButton() {
        first->displayIfNeeded();
        auto title = first->titleView();
        ASSERT_TRUE(title);
        const platform::Rect r = title->convertRectToView(title->rectMoreDock, nullptr);
        ASSERT_GT(r.width(), 0);
        kit.backend().click(*first, {r.x() + r.width() / 2, r.y() + r.height() / 2});
    }
    std::shared_ptr<page::ZEUIPage> barPage() {
        std::shared_ptr<page::ZEUIPage> page;
        kit.waitUntil([&] {
            auto bar = main().rightMoreView();
            page = bar ? bar->curPage() : nullptr;
            return page != nullptr;
        });
        return page;
    }
};

TEST_F(RightSideBar, FloatsUnderTheTabStripAlongTheRightEdge) {
    const platform::Rect view = main().bounds();
    ASSERT_EQ(view.width(), 1200);
    const auto place = main().sideBarRect();
    ASSERT_TRUE(place);
    ASSERT_GT(main().tabHeight, 0);
    EXPECT_EQ(place->x(), 750);
    EXPECT_EQ(place->x() + place->width(), 1200);
    EXPECT_EQ(place->y(), main().tabHeight);
    EXPECT_EQ(place->height(), view.height() - main().tabHeight - main().getStatusBarHeight());

    main().toggleDock(3, {});
    EXPECT_TRUE(shown());
    ASSERT_TRUE(panelVisible());
    // It slides in from a 60-point strip at the right edge to its full width.
    const platform::Rect target = first->convertRectToScreen(main().convertRectToView(*place, nullptr));
    EXPECT_TRUE(kit.waitUntil([&] { return main().rightMoreView()->panel()->frame() == target; }))
        << text(main().rightMoreView()->panel()->frame()) << " vs " << text(target);
    auto page = barPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->name(), ZEUIMainView::kSideBarPageName);
    kit::snapshot(*main().rightMoreView()->panel(), "side-bar-floating.png");

    // Closing it by the toggle clears the bit.
    main().toggleDock(3, {});
    EXPECT_FALSE(shown());
    EXPECT_FALSE(panelVisible());
}

TEST_F(RightSideBar, TheClickThatHidItDoesNotOpenItAgain) {
    clickSideBarButton();
    ASSERT_TRUE(shown());
    ASSERT_TRUE(panelVisible());
    // The click on the button takes the focus from the bar, which hides it; the toggle of that click
    // is ignored.
    clickSideBarButton();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(panelVisible());
    clickSideBarButton();
    EXPECT_TRUE(shown());
    EXPECT_TRUE(panelVisible());
    // A focus loss elsewhere hides it too; the next toggle opens it.
    kit.backend().moveMouse(*first, {20, 400});
    first->makeKeyAndOrderFront();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(panelVisible());
    main().toggleDock(3, {});
    EXPECT_TRUE(shown());
}

TEST_F(RightSideBar, DocksAlongTheRightEdgeAndFloatsAgain) {
    main().toggleDock(3, {});
    auto page = barPage();
    ASSERT_TRUE(page);
    auto dialogPanel = main().rightMoreView()->panel();
    const double dockWidth = main().dockHead ? main().rectFrame.width() : 0;

    dockSlideBar(page);
    EXPECT_TRUE(main().rightSlideBarDock());
    ASSERT_EQ(main().dockedSideBarPage(), page);
    EXPECT_FALSE(dialogPanel->isVisible());
    const platform::Rect view = main().bounds();
    EXPECT_EQ(page->frame(), (platform::Rect{view.width() - 450, 28, 450, view.height() - 28 - main().getStatusBarHeight()}));
    EXPECT_EQ(main().rectFrame.width(), dockWidth - 450);
    EXPECT_EQ(page->appearance().borderwidth, 0.5);
    // Docked, the toggle changes nothing.
    const int64_t status = main().hideDockStatus;
    main().toggleDock(3, {});
    EXPECT_EQ(main().hideDockStatus, status);
    // Docked, its news list shows its rows again.
    auto news = std::dynamic_pointer_cast<list::ZEUIListView>(page->getWidgets("sidenews"));
    ASSERT_TRUE(news);
    EXPECT_TRUE(kit.waitUntil([&] { return news->numberOfRows() > 0; }));
    kit::snapshot(*first, "side-bar-docked.png");

    // A view of the docked bar floats it again, in a new dialog showing the same page.
    dockSlideBar(page);
    EXPECT_FALSE(main().rightSlideBarDock());
    EXPECT_FALSE(main().dockedSideBarPage());
    EXPECT_EQ(main().rectFrame.width(), dockWidth);
    ASSERT_TRUE(main().rightMoreView());
    EXPECT_NE(main().rightMoreView()->panel(), dialogPanel);
    EXPECT_EQ(main().rightMoreView()->curPage(), page);
    EXPECT_TRUE(panelVisible());
    EXPECT_FALSE(page->appearance().bordered);
}

TEST_F(RightSideBar, ShowSlideBarActsOnMainWindowsOnly) {
    showSlideBar(nullptr);
    EXPECT_FALSE(shown());
    showSlideBar(first);
    EXPECT_TRUE(shown());
}

}  // namespace
}  // namespace frame
