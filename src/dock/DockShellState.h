// What the dock reads of the application shell, which lives in a higher layer and installs its answer
// at start-up: the process-wide current and hovered tab, the tab-dragging switch, the "onlytab" and
// close-button-on-left settings, the split-line and drop-preview colours, the home toolbar that follows
// the shown page, and the main view's new tab. Without an installed answer the defaults below hold.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"

namespace platform {
class View;
class Window;
}  // namespace platform

namespace dock {

class ZEUIDockView;
class ZEUIDockViewInfo;

class DockShellState {
  public:
    virtual ~DockShellState() = default;

    // The tab the user last worked in; its strip draws it focused.
    std::shared_ptr<ZEUIDockViewInfo> currentTabViewInfo() const { return current_.lock(); }
    void setCurrentTabViewInfo(const std::shared_ptr<ZEUIDockViewInfo>& info) { current_ = info; }
    // What is under the mouse: the tab strip, its tab record and a toolbar.
    std::shared_ptr<platform::View> hoverTabView() const { return hoverTabView_.lock(); }
    void setHoverTabView(const std::shared_ptr<platform::View>& view) { hoverTabView_ = view; }
    std::shared_ptr<ZEUIDockViewInfo> hoverViewInfo() const { return hoverViewInfo_.lock(); }
    void setHoverViewInfo(const std::shared_ptr<ZEUIDockViewInfo>& info) { hoverViewInfo_ = info; }
    std::shared_ptr<platform::View> hoverToolBar() const { return hoverToolBar_.lock(); }
    void setHoverToolBar(const std::shared_ptr<platform::View>& view) { hoverToolBar_ = view; }
    void clearHover();

    // Colour integers, red in the low byte and alpha in the high byte; the shell's scheme sets them.
    uint32_t splitLineColor = 0xFFBFBFBF;
    uint32_t dropPreviewFill = 0x30FF0000;
    uint32_t dropPreviewStroke = 0x90FF6666;
    // The general background the dock-tree view fills with.
    uint32_t generalBackground = 0xFFF0F0F0;

    // The tab-dragging switch, off at start.
    virtual bool tabDragging() const { return tabDragging_; }
    virtual void setTabDragging(bool on) { tabDragging_ = on; }
    // The session setting "onlytab" (missing counts as false).
    virtual bool onlyTab() const { return false; }
    virtual bool closeButtonOnLeft() const { return false; }
    // The window's home toolbar follows the page a tab shows.
    virtual void setHomeToolbarDataByUrl(const std::string& url, platform::Window* window) {
        (void)url;
        (void)window;
    }
    // The main view that holds a tab-group view adds a new page-host tab, activates it and answers its
    // record; null when the view does not lie in a main view.
    virtual std::shared_ptr<ZEUIDockViewInfo> addNewTab(ZEUIDockView& groupView) {
        (void)groupView;
        return nullptr;
    }
    // A group shows another tab than it showed before (its content made and on screen).
    virtual void activeTabShown(ZEUIDockView& groupView, const std::shared_ptr<ZEUIDockViewInfo>& tab) {
        (void)groupView;
        (void)tab;
    }
    // The main view that holds a tab-group view shows a page file in a new page-host tab; false when
    // the view does not lie in a main view.
    virtual bool openPageFileInNewTab(ZEUIDockView& groupView, const std::string& path) {
        (void)groupView;
        (void)path;
        return false;
    }
    // A tab leaves its window for a new main window with that frame (screen coordinates, top-down);
    // with `follow` the new window then follows the mouse until the button goes up. False when no
    // window was made.
    virtual bool moveTabToNewWindow(const std::shared_ptr<ZEUIDockViewInfo>& tab, platform::Window* from,
                                    const platform::Rect& frame, bool follow) {
        (void)tab;
        (void)from;
        (void)frame;
        (void)follow;
        return false;
    }
    // Whether a window made by dragging a tab out still exists.
    virtual bool tabDragOutUnderway() const { return false; }
    // The page a new tab loads.
    virtual std::string defaultPageUrl() const { return {}; }

    // The installed state, or the built-in default.
    static DockShellState& instance();
    // The installed state itself (none: the built-in one), for a stand-in to put back.
    static DockShellState* held();
    static void setInstance(DockShellState* state);

  private:
    std::weak_ptr<ZEUIDockViewInfo> current_;
    std::weak_ptr<platform::View> hoverTabView_;
    std::weak_ptr<ZEUIDockViewInfo> hoverViewInfo_;
    std::weak_ptr<platform::View> hoverToolBar_;
    bool tabDragging_ = false;
};

}  // namespace dock
