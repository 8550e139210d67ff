// The colour preference editor opened from the main window's "设计查看器" item: docked right of the
// current tab, on its frame page; its grids write into the frame and chart colour records, and every
// edit redraws the first main window in the scheme's appearance.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "browser/ZEUIBrowser.h"
#include "chart/XChartViewColor.h"
#include "containers/ZEUIPreferenceSet.h"
#include "controls/XPropertyView.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/ui/HeadlessBackend.h"
#include "shell/ShellState.h"
#include "shell/ZEAppSession.h"
#include "tests/kit/MainWindows.h"
#include "tests/kit/PageKit.h"
#include "xbase/MainFrameColor.h"
#include "xbase/ZEUIColorWell.h"
#include "xviews/XToolBar.h"

namespace fs = std::filesystem;

namespace frame {
namespace {

using controls::XProperty_Line;
using controls::XPropertyScrollView;

class PreferenceEditor : public ::testing::Test {
  protected:
    void SetUp() override {
        kit.startUp().didLogIn();
        shell::state().CurrentColorScheme = 0;
        windows.emplace(platform::Rect{100, 100, 1000, 700}, 38);
        first = windows->first;
    }
    void TearDown() override {
        shell::state().CurrentColorScheme = 0;
        windows.reset();
    }
    // The line of the page whose label cell reads the text.
    static std::shared_ptr<XProperty_Line> lineLabelled(XPropertyScrollView& page, const std::string& label) {
        for (const auto& group : page.xPropertyView()->propertyPage->arrayGroup())
            for (const auto& line : group->arrayLine())
                if (line->getCell(0) && line->getCell(0)->title == label) return line;
        return nullptr;
    }
    // Picks a colour for the line's colour cell as the grid's well hands it over.
    static void pickColor(XPropertyScrollView& page, const std::shared_ptr<XProperty_Line>& line, int64_t color) {
        auto grid = page.xPropertyView();
        grid->selectedLine = line;
        grid->selectedColumn = 1;
        grid->doActionByString(std::nullopt);
        grid->colorWell->setColor(color);
        grid->doSetColor();
    }
    void click(platform::View& view, const platform::Rect& r) {
        const platform::Point p = view.convertPointToView({r.midX(), r.midY()}, nullptr);
        kit.backend().mouseDown(*first, p);
        kit.backend().mouseUp(*first, p);
    }

    void render(const std::string& name) {
        first->displayIfNeeded();
        kit::snapshot(*first, name);
    }

    kit::PageKit kit{kit::shippedTerminal()};
    std::optional<kit::ShellWindows> windows;
    std::shared_ptr<ZEUIMainWindow> first;
};

TEST_F(PreferenceEditor, OpensDockedOnTheFramePageAndItsEditsReachTheRecordsAndTheWindow) {
    auto view = first->mainView();
    ASSERT_TRUE(kit.waitUntil([&] { return view->findHomePageViewInfo() != nullptr; }));
    auto home = view->findHomePageViewInfo();
    dock::DockShellState::instance().setCurrentTabViewInfo(home);
    first->performSelector("doSimpleDesign:", std::array<platform::Value, 1>{platform::Value()});
    auto info = view->dockHead->getDockViewInfoByTabID("Preference");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title(), "设计查看器");
    auto editor = std::dynamic_pointer_cast<containers::ZEUIPreferenceSet>(info->getAppView(true));
    ASSERT_TRUE(editor);
    first->displayIfNeeded();
    // Right of the home tab, about a fifth of the width.
    auto homeView = home->getAppView(true);
    ASSERT_TRUE(homeView);
    const double editorX = editor->convertPointToView({0, 0}, nullptr).x;
    EXPECT_GT(editorX, homeView->convertPointToView({0, 0}, nullptr).x + homeView->bounds().width() - 2);
    EXPECT_NEAR(editor->bounds().width() / (editor->bounds().width() + homeView->bounds().width()), 0.2, 0.05);

    // On the frame page, the first button selected.
    ASSERT_TRUE(editor->toolBar && editor->frameColor && editor->chartColor);
    EXPECT_EQ(editor->toolBar->activeButton, editor->toolBar->getButtonPacketAtIndex(0));
    EXPECT_FALSE(editor->frameColor->isHidden());
    EXPECT_TRUE(editor->chartColor->isHidden());
    EXPECT_EQ(editor->frameColor->frame().y(), containers::ZEUIPreferenceSet::kBarHeight);
    render("preference-editor.png");

    // The pressed menu foreground has its own line and field; the hover line keeps its own.
    auto& frameColors = xbase::gMainFrameColor;
    const int64_t hover = frameColors.menuBarMouseOnForeground;
    auto pressed = lineLabelled(*editor->frameColor, "窗口菜单按下前景");
    auto hoverLine = lineLabelled(*editor->frameColor, "窗口菜单悬停前景");
    ASSERT_TRUE(pressed && hoverLine);
    EXPECT_NE(pressed, hoverLine);
    EXPECT_EQ(hoverLine->getCell(1)->pData, &frameColors.menuBarMouseOnForeground);
    pickColor(*editor->frameColor, pressed, 0xFF123456);
    EXPECT_EQ(frameColors.menuBarMouseDownForeground & 0xFFFFFFFF, 0xFF123456);
    EXPECT_EQ(frameColors.menuBarMouseOnForeground, hover);

    // "分离标签项" ticked and cleared by clicks on its box.
    auto separated = lineLabelled(*editor->frameColor, "分离标签项");
    ASSERT_TRUE(separated);
    EXPECT_EQ(separated->getCell(0)->pData, &frameColors.tabSeparatedMode);
    frameColors.tabSeparatedMode = 0;
    auto grid = editor->frameColor->xPropertyView();
    grid->scrollRectToVisible(separated->rectLine);
    first->displayIfNeeded();
    click(*grid, separated->getCellRect(0));
    EXPECT_EQ(frameColors.tabSeparatedMode, 1);
    click(*grid, separated->getCellRect(0));
    EXPECT_EQ(frameColors.tabSeparatedMode, 0);

    // A chart colour with no chart open: the record changes and the first window redraws, light for
    // scheme 0 and dark for any other.
    editor->toolBar->activeButtonAtIndex(1);
    EXPECT_TRUE(editor->frameColor->isHidden());
    EXPECT_FALSE(editor->chartColor->isHidden());
    auto up = lineLabelled(*editor->chartColor, "上涨色(colorUp)");
    ASSERT_TRUE(up);
    first->setDarkAppearance(true);
    pickColor(*editor->chartColor, up, 0xFF0000EE);
    EXPECT_EQ(chart::DefaultChartViewColor().colorUp & 0xFFFFFFFF, 0xFF0000EE);
    EXPECT_FALSE(first->isDarkAppearance());
    shell::state().CurrentColorScheme = 3;
    pickColor(*editor->chartColor, up, 0xFF00EE00);
    EXPECT_TRUE(first->isDarkAppearance());
    render("preference-editor-chart.png");

    // The widget page: the inner page host, shown alone.
    editor->toolBar->activeButtonAtIndex(2);
    ASSERT_TRUE(editor->widgetStyle);
    EXPECT_FALSE(editor->widgetStyle->hostView()->isHidden());
    EXPECT_TRUE(editor->chartColor->isHidden());
}

}  // namespace
}  // namespace frame
