// A top-level window of the terminal: a borderless window that draws its own title area (the title
// page in a bar view, the standard buttons and the menu bar on top of it, resize edges around it)
// above one main view. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/ui/Window.h"

namespace frame {

class ZEUIStatusBar;
class ZEUIFrameWindowTitleView;

}  // namespace frame

namespace platform {
class View;
class Menu;
class MenuItem;
class MenuBarView;
}  // namespace platform

namespace dock {
class ZEUIDockViewInfo;
}

namespace frame {

class ZEUIMainView;
class ZEUIMainMenuBarView;

class ZEUIMainWindow : public platform::Window {
    HX_OBJECT(platform::Window)

    // A new window gets the next window id of the run ("1", "2", ...; never reused). The rect is the
    // main view's area; the title area is added above it when the title-bar height is set.
    static std::shared_ptr<ZEUIMainWindow> create(const platform::Rect& contentRect);
    ~ZEUIMainWindow() override;

    const std::string& windID() const { return windID_; }
    // The application's first main window.
    bool isMainWindow() const { return isMainWindow_; }
    void setIsMainWindow(bool on) { isMainWindow_ = on; }
    // The system title-bar height; a custom one is never lower.
    static double defaultTitleBarHeight();
    // The window's title until its title page gives one.
    static constexpr const char* kDefaultTitle = "行情终端";
    // The height the window description gives the title area.
    static constexpr double kDescriptionTitleBarHeight = 38;
    double titleBarHeight() const { return titleBarHeight_; }
    // At least the default; the window grows or shrinks at the bottom by the change, so the main
    // view keeps its size.
    void setTitleBarHeight(double h);

    // A new main view becomes the content (below the title area).
    void createContentView();
    std::shared_ptr<ZEUIMainView> mainView() const;
    // The title area: bar view with the title page, standard buttons, layout.
    void buildTitleBar();
    void layoutTitleBar();
    std::shared_ptr<ZEUIStatusBar> titleBarContentView() const { return titleBarContentView_; }
    // The view that holds the title page and the standard buttons.
    std::shared_ptr<platform::View> titleBarView() const;
    // Close, miniaturise, zoom.
    const std::vector<std::shared_ptr<platform::View>>& standardButtons() const { return standardButtons_; }
    std::shared_ptr<platform::MenuBarView> menuBarView() const { return menuBarView_; }
    std::shared_ptr<ZEUIFrameWindowTitleView> titleView() const { return titleView_; }
    void setTitleView(const std::shared_ptr<ZEUIFrameWindowTitleView>& view);
    // No menu bar is ever shown over a full-screen window here.
    bool isFullScreenWithMenu() const { return false; }
    // The main view's extra top offset in full screen; always 0, as no menu bar slides over it.
    double contentViewOffsetY() const { return contentViewOffsetY_; }
    double themeContainerWidth() const { return themeContainerWidth_; }

    // Fills every widget family's default colours for the current scheme, then the frame sheet.
    void initColorScheme();
    void setToSystemScheme_Default();
    void setToSystemScheme_Dark_Y();
    // Applies the frame style sheet's frame sections to this window and the frame colour record.
    void switchAPPFrameColor();
    // Nothing for an empty text or one that does not parse.
    static std::optional<platform::Color> colorForString(const std::string& text);
    void refreshAllWindowsView();
    // Light or dark look (the system schemes set it on every main window).
    bool isDarkAppearance() const { return darkAppearance_; }
    void setDarkAppearance(bool dark);

    // Menu items shown or hidden at launch.
    void doShowToolMenuItem(bool show);
    void showCheckVersionMenuItem();
    // The window's menu, built in code around the fixed tags.
    static std::shared_ptr<platform::Menu> makeWindowMenu();

    // Commands of the window's menu (also reached through the responder chain by selector).
    // 新建窗口: a new main window with the default layout, in the window order (the delegate's).
    std::shared_ptr<ZEUIMainWindow> doCreateWindow();
    void doNewTabView();
    void doNextTab();
    void doPreveTab();
    void doCloseCurrentTab();
    void doCanDraggingTab(const std::shared_ptr<platform::MenuItem>& sender);
    void doEnterFullScreen();
    void doFrameColorScheme(const std::shared_ptr<platform::MenuItem>& sender);
    // The settings dialogs, the statistics pages in a new tab, the query log and feedback pages (a new
    // window while "onlytab" is on, else the current tab), and printing the designer's object.
    void doSystemSettings();
    void doRainbowSettings();
    void doUserStatistics();
    void doUserActionStatistics();
    void doQueryLogView();
    void doUserFeedbackView();
    void doPrintDesignView();

    // Forwarded to the main view.
    void addViewInfo(const std::shared_ptr<dock::ZEUIDockViewInfo>& info);
    void toggleDock(int64_t dock, const platform::Rect& clickRect);
    int64_t getToggleDockStatus(int64_t dock) const;
    void redrawTitleBar();
    // The side-bar button of the title view on the screen; empty without a title view.
    platform::Rect slideDockRect() const;
    // The drawn main menu bar under the title bar, shown and hidden by the View menu's item.
    void doShowMainMenuBar();
    std::shared_ptr<ZEUIMainMenuBarView> mainMenuBar() const { return mainMenuBar_; }

    // Widgets told when a live resize starts and ends.
    void addMonitorLiveResizeWidget(const std::shared_ptr<platform::View>& view);
    void registerLiveResizeWidgets(const std::shared_ptr<platform::View>& view) {
        addMonitorLiveResizeWidget(view);
    }
    void unregisterLiveResizeWidgets(const platform::View* view);
    std::vector<std::shared_ptr<platform::View>> monitorLiveResizeWidgets() const;

    // The touch-bar model: one item per row of "rainbow_cur_ds", made on first use and again after a
    // reset; colours from the application's quick-command bar, whose item a selection runs. No
    // touch bar shows it here.
    struct TouchBarItem {
        std::string text;
        std::optional<platform::Color> back, fore;
    };
    const std::vector<TouchBarItem>& touchBarItems();
    void resetTouchBar() { touchBarItems_.reset(); }
    bool hasTouchBarItems() const { return touchBarItems_.has_value(); }
    int64_t numberOfItemsForScrubber() const;
    platform::Size scrubberItemSize(int64_t index);
    void scrubberDidSelectItemAtIndex(int64_t index);

    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return true; }
    void becomeKeyWindow() override;
    // Letters, digits and "." open the code search; a key that did not pass the main view goes there;
    // Return, Tab, Escape and Help go on; the rest is swallowed.
    void keyDown(const platform::Event& event) override;
    std::string description() const override;

  protected:
    explicit ZEUIMainWindow(const platform::Rect& contentRect);
    // The title area over the main view, the resize edges over everything.
    void layoutFrame();

    std::string windID_;
    bool isMainWindow_ = false;
    double titleBarHeight_ = 0;
    double themeContainerWidth_ = 0;
    double contentViewOffsetY_ = 0;
    bool darkAppearance_ = false;
    std::shared_ptr<ZEUIStatusBar> titleBarContentView_;
    std::vector<std::shared_ptr<platform::View>> standardButtons_;
    std::shared_ptr<platform::MenuBarView> menuBarView_;
    std::shared_ptr<ZEUIFrameWindowTitleView> titleView_;
    // The main view last found among the content's subviews: looked up at every layout and toolbar update.
    mutable std::weak_ptr<ZEUIMainView> mainView_;
    std::shared_ptr<ZEUIMainMenuBarView> mainMenuBar_;
    std::vector<std::weak_ptr<platform::View>> monitorLiveResizeWidgets_;
    std::optional<std::vector<TouchBarItem>> touchBarItems_;

  private:
    friend class MainWindowFrameView;
    bool offeringKeyToMainView_ = false;
};

// The frame variant the first colour setter gets with the scheme: 0 until a switch sets it.
int64_t frameColorVariant();
void setFrameColorVariant(int64_t variant);
// The colour-scheme switch of the settings: 100 and above set the variant from the hundreds (once
// less 100), below 100 the variant 12; a scheme 0 to 12 becomes current, is stored as "ColorScheme"
// and applied to the active main window. Nothing at all without an active main window.
void switchColorScheme(int64_t n);
// Opens the code-search window with the typed start for a window (installed by the code search).
void setCodeSearchOpener(std::function<void(ZEUIMainWindow&, const std::string&)> opener);
// The key window when it is a main window, else the main window (under a modal dialog such as the
// settings), else the last main window.
std::shared_ptr<ZEUIMainWindow> activeMainWindow();

}  // namespace frame
