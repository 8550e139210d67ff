// The self-drawn tab strip of a tab group: equal-width tabs with overflow, the active and focused tab,
// pins, the close, plus and drop-down buttons, in the colours of the frame colour record. Top-down.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "dock/ZEUIDockInfo.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/KeptPictures.h"
#include "platform/ui/DraggingSession.h"
#include "platform/ui/View.h"
#include "xbase/MainFrameColor.h"
#include "xbase/XChartButtonManager.h"

namespace platform {
class BezierPath;
class Menu;
class MenuItem;
}  // namespace platform

namespace dock {

class ZEUIDockNode;

class ZEUIDockTabView : public platform::View, public platform::DraggingDestination {
    HX_OBJECT(platform::View)

    ZEUIDockTabView();

    void setShowPlus(bool on) { showPlus = on; }
    void setPlusButtonAction(const std::string& action, const std::shared_ptr<platform::Object>& target);
    void setAction(const std::string& select, const std::string& close,
                   const std::shared_ptr<platform::Object>& target, bool allowDragOut, bool useSystemColors);
    void setDockHead(const std::shared_ptr<ZEUIDockNode>& head, const std::shared_ptr<TabList>& tabs);
    void setActIndex(int64_t index) { actIndex = index; }
    void setTabViewPosition(int64_t position) { tabViewPosition = position; }
    void setTabViewHeight(int64_t height) { tabViewHeight = height; }
    void setDockTabColor(const xbase::MainFrameColor& colors) { dockTabColor = colors; }

    size_t tabNumber() const { return tabs_ ? tabs_->size() : 0; }
    std::shared_ptr<ZEUIDockViewInfo> getDockViewInfoByTabIndex(int64_t index) const;
    std::shared_ptr<platform::View> getViewByTabIndex(int64_t index) const;
    std::shared_ptr<ZEUIDockNode> nodeHead() const { return nodeHead_.lock(); }
    const std::shared_ptr<TabList>& tabs() const { return tabs_; }
    std::string description() const override;

    // Decides the visible tabs and their width for the strip's bounds (as every draw does); answers the
    // tab width.
    double layoutTabs();
    void drawRect(const platform::Rect& dirty) override;
    platform::Rect opaqueRect() override;

    // The tab under a point of the superview's coordinates (updating the hover state of the plus and
    // drop-down buttons), or null.
    std::shared_ptr<ZEUIDockViewInfo> mouseAtPoint(const platform::Point& p);
    // The tab under a click; a tab that is not active is selected through the select action.
    std::shared_ptr<ZEUIDockViewInfo> activeViewInfoAtPoint(const platform::Point& p);
    // ---- interaction (points in the strip's own coordinates unless said otherwise)
    void mouseMoved(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void rightMouseDown(const platform::Event& e) override;
    void scrollWheel(const platform::Event& e) override;
    unsigned draggingUpdated(platform::DraggingSession& info) override;
    // An item dragged over the strip at a point, at a time (seconds): a tab held still under it for
    // more than half a second is selected. The strip never takes the drop.
    unsigned draggingUpdatedAt(const platform::Point& local, double now);
    // The context menu for a point (what a right click shows).
    std::shared_ptr<platform::Menu> contextMenuAtPoint(const platform::Point& local);
    // The list of every tab, the active one checked.
    std::shared_ptr<platform::Menu> dropDownMenu();
    // One drag step: the active tab moves at most one place towards the point.
    void adjustTabItemOrder(const platform::Point& local);
    // Moves a tab opened from `source` right after it and the pinned tabs that follow it.
    void positionDockInfo(const std::shared_ptr<ZEUIDockViewInfo>& info,
                          const std::shared_ptr<ZEUIDockViewInfo>& source);
    // Menu actions; each does nothing unless the item carries a tab record.
    void closeTabForMenuItem(const std::shared_ptr<platform::Object>& item);
    void popupTabForItem(const std::shared_ptr<platform::Object>& item);
    void closeOtherTabForMenuItem(const std::shared_ptr<platform::Object>& item);
    void preTabForMenuItem(const std::shared_ptr<platform::Object>& item) { navTabForMenuItem(item, 1); }
    void nextTabForMenuItem(const std::shared_ptr<platform::Object>& item) { navTabForMenuItem(item, 0); }
    void navTabForMenuItem(const std::shared_ptr<platform::Object>& item, int64_t type);
    void changeTabPageStatusForMenuItem(const std::shared_ptr<platform::Object>& item);
    void popupMenuForItem(const std::shared_ptr<platform::Object>& item);
    void closeAllTab();
    // Pins or unpins a tab, keeping the pinned tabs first.
    void changeTabPageStatus(const std::shared_ptr<ZEUIDockViewInfo>& info);

    // Fits the font to the rectangle (enlarging or shrinking) and remembers the size chosen.
    platform::TextAttributes& calcAutosizeFontAttr(const std::string& text, platform::TextAttributes& attrs,
                                                   const platform::Font& font, const platform::Rect& rect);

    // The drawn close button, made on first use and the only button of the manager.
    xbase::XChartButton& closeButton();
    xbase::XChartButtonManager buttonsManager;
    std::shared_ptr<xbase::XChartButton> btnDelDockView;

    bool isAllowDragOut = false;
    int64_t actIndex = 0;
    double fontSizeAtPoint = 0;
    bool isSelectTabOnMousedown = false;
    bool bMouseOnPlus = false;
    platform::Rect plusRect;
    platform::Color plusColor;
    int64_t firstTabIndex = 0;
    int64_t showTabCount = 0;
    bool mouseOnDropDown = false;
    bool showDropDown = false;
    platform::Rect dropDownRect;
    platform::Color dropDownColor;
    bool useSystemColorScheme = true;
    bool showPlus = false;
    int64_t tabViewPosition = 0;
    int64_t tabViewHeight = 24;
    xbase::MainFrameColor dockTabColor{};

  private:
    std::shared_ptr<ZEUIDockViewInfo> tabAt(const platform::Point& local) const;
    void send(const std::string& action, std::span<const platform::Value> args);
    void sendSelect(const std::shared_ptr<ZEUIDockViewInfo>& info);
    void sendClose(const std::shared_ptr<ZEUIDockViewInfo>& info);
    int64_t indexOf(const ZEUIDockViewInfo* info) const;
    void moveTab(int64_t from, int64_t to);
    platform::Point localPoint(const platform::Event& e) const;
    bool dragOutRefused() const;
    std::shared_ptr<platform::MenuItem> menuItem(const std::string& title, const std::string& action,
                                                 const std::shared_ptr<ZEUIDockViewInfo>& info);

    platform::Point ptDragging_{-1e9, -1e9};
    bool isEnterActive_ = false;
    double timeEnterActive_ = 0;

    // The root view owns the tree; the strip only refers to it (the tree owns the strip's view).
    std::weak_ptr<ZEUIDockNode> nodeHead_;
    std::shared_ptr<TabList> tabs_;
    std::string selector_, closeTab_, plusSel_;
    std::weak_ptr<platform::Object> target_, plusTarget_;
    double tabWidth_ = 0;
    struct TitleText {
        std::string title;
        uint32_t colour = 0;
        platform::AttributedString text;
    };
    // The titles drawn last time, by tab record.
    std::unordered_map<const ZEUIDockViewInfo*, TitleText> titles_;
    std::optional<platform::Font> font_;
    std::string fontName_;
    double fontSize_ = 0;
    // Lays the tabs out and, given a context, draws them; without one only the layout is done.
    void paintStrip(platform::GraphicsContext* g);
    // paintStrip's layers: one tab's body, its close button, and what goes over all the tabs.
    void placeCloseButton(platform::GraphicsContext* g, int64_t i, const platform::Rect& tab, const platform::Rect& box,
                          const platform::Rect& titleRect, const platform::Color& fill, bool isActive);
    platform::Color paintTabBody(platform::GraphicsContext* g, const platform::Rect& tab, const platform::Rect& box,
                                 bool isActive, bool isHover, bool isCurrent, platform::BezierPath& separators);
    void paintStripEnd(platform::GraphicsContext* g, const platform::BezierPath& separators,
                       const std::optional<platform::Rect>& active, const platform::Rect& last);
    std::string lookKey(const platform::GraphicsContext& ctx);
    // Where the tabs, the plus button and what they draw end, on whole device pixels at a scale, or the
    // width where that moves with the width (squeezed tabs, the drop-down, a strip on a side).
    double tabRunEnd(double scale) const;
    double runEnd_ = 0;
    // The look of the last draw, and the picture of it once drawn twice alike.
    std::string lastLook_;
    platform::KeptPictures picture_{1, 4096};
    // The tab font's line height, measured once per font.
    double titleHeight_ = -1;
};

}  // namespace dock
