// The menu toolbar (alias "menutoolbar") and its menu button (alias "menubutton"): a view toolbar whose
// buttons act like the titles of a menu bar. A click pops the button's menu below the strip; while a
// menu is open, the pointer on another menu button switches to that button's menu. All menus also go
// into one menu for the application menu. In touch-bar mode the strip shows one coloured button per
// key function instead, and a click runs the function's shortcut.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "controls/ZEUIButton.h"
#include "platform/RunLoop.h"
#include "platform/ui/MenuDelegate.h"
#include "toolbars/ZEUIToolBarView.h"
#include "widgets/ZEMenu.h"

namespace toolbars {

class ZEUIMenuToolBar;

class ZEUIMenuToolBarButton : public controls::ZEUIButton {
    HX_OBJECT(controls::ZEUIButton)

    std::shared_ptr<ZEUIMenuToolBar> menutoolbar() const { return menutoolbar_.lock(); }
    std::optional<platform::Color> defBackColor, defForeColor;
    Text shorCut;

    void onInitialize() override;
    void viewDidSetFrameStyle() override;
    void viewDidMoveToSuperview() override;
    void doMouseAction(const platform::Event& e) override;
    // Pressed (or hovered) colours on, or the colours the style gave back.
    void highlight(bool on);
    void hovered(bool on);
    // A chosen item's command opens in a new tab.
    void menuClickItem(const std::shared_ptr<platform::MenuItem>& item) override;
    // The button's menu, built for it from its node; none without a menu node.
    std::shared_ptr<widgets::ZEMenu> buildMenu();

    // The address a picked command opens: the command's URL asking for a new tab.
    static std::string newTabUrl(const std::string& url);

  private:
    void showColors(const std::optional<platform::Color>& back, const std::optional<platform::Color>& fore);
    std::weak_ptr<ZEUIMenuToolBar> menutoolbar_;
};

class ZEUIMenuToolBar : public ZEUIToolBarView, public platform::MenuDelegate {
    HX_OBJECT(ZEUIToolBarView)

    static constexpr int64_t kScanIntervalMs = 50;

    ZEUIMenuToolBar();
    ~ZEUIMenuToolBar() override;

    bool useTouchBar() const { return useTouchBar_; }
    void setUseTouchBar(bool on);
    bool autoPopMenu = false;

    std::shared_ptr<widgets::ZEMenu> oldMenu() const { return oldMenu_.lock(); }
    std::shared_ptr<ZEUIMenuToolBarButton> oldBtn() const { return oldBtn_.lock(); }
    std::shared_ptr<ZEUIMenuToolBarButton> oldHoverBtn() const { return oldHoverBtn_.lock(); }
    bool scanning() const { return scanning_; }

    void onInitialize() override;
    void menuButtonClick(const std::shared_ptr<ZEUIMenuToolBarButton>& sender);
    void popMenuWithButton(const std::shared_ptr<ZEUIMenuToolBarButton>& button);
    void startScan();
    void stopScan();
    void scanPopMenu1();
    void menuDidClose(platform::Menu& menu) override;

    // The first visible menu button whose frame holds the point (left and top edges in, right and
    // bottom out), in the strip's coordinates.
    std::shared_ptr<ZEUIMenuToolBarButton> buttonAtLocalPoint(platform::Point p) const;
    // The same for a screen point, converted through the strip's own place in its window; none
    // outside the window.
    std::shared_ptr<ZEUIMenuToolBarButton> mouseAtSubButton(platform::Point screenPoint) const;
    bool pointIsInWindow(platform::Point screenPoint) const;

    void mouseMoved(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;

    // Every visible menu button as an item (tag 2000) with its menu as submenu.
    std::shared_ptr<widgets::ZEMenu> allButtonMenu();
    // One button per key function from entry 1 on, coloured from the frame palette.
    void loadTouchBarData();

  private:
    std::shared_ptr<ZEUIMenuToolBar> selfBar();
    void hoverButton(const std::shared_ptr<ZEUIMenuToolBarButton>& button);
    std::shared_ptr<platform::Timer> timer1_;
    std::weak_ptr<widgets::ZEMenu> oldMenu_;
    std::weak_ptr<ZEUIMenuToolBarButton> oldBtn_, oldHoverBtn_;
    bool useTouchBar_ = false;
    bool scanning_ = false;
};

}  // namespace toolbars
