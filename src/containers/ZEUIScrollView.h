// "scrollview": stacks its child widgets top to bottom (type 1) or left to right and scrolls them by
// moving their frames; two 14-point overlay bars at the right and bottom edges show and change the
// position. The children's sizes come from the page (subViewMinSize), or from the children themselves
// for those named in dynamicSizeWidget. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "widgets/ZEUIView.h"

namespace xbase {
class XScroller;
}

namespace containers {

class ZEUIScrollView;

// One drawn bar of a scroll view; the scroll view does its hit-testing.
class ZEUIScrollerBarPrivate : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
  public:
    ZEUIScrollerBarPrivate();
    ~ZEUIScrollerBarPrivate() override;
    const std::shared_ptr<xbase::XScroller>& scrollerBar() const { return scrollerBar_; }
    std::weak_ptr<ZEUIScrollView> scrollView;
    bool drawScrollView = true;

    void drawRect(const platform::Rect& dirty) override;
    void mouseEntered(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;

  private:
    std::shared_ptr<xbase::XScroller> scrollerBar_;
};

class ZEUIScrollView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
  public:
    static constexpr double kBarWidth = 14;
    static constexpr double kVerticalPage = 40, kHorizontalPage = 10;

    ZEUIScrollView();
    ~ZEUIScrollView() override;

    // Page attributes.
    int64_t type = 1;
    std::optional<std::string> subViewMinSize;
    bool userDefineHeighAndWidth = false;
    std::optional<std::string> dynamicSizeWidget;
    int64_t showScrollBar = 0;

    const std::vector<std::shared_ptr<widgets::ZEUIView>>& childView() const { return childView_; }
    const std::vector<platform::Size>& subViewMinSizeNumber() const { return subViewMinSizeNumber_; }
    const platform::Point& currentScrollBarPosition() const { return position_; }
    std::shared_ptr<ZEUIScrollerBarPrivate> vScrollBar() const { return vScrollBar_.lock(); }
    std::shared_ptr<ZEUIScrollerBarPrivate> hScrollBar() const { return hScrollBar_.lock(); }
    bool initialized() const { return initialized_; }
    bool mouseIn() const { return mouseIn_; }
    int64_t horizontalDrag() const { return horizontalDrag_; }

    // One size per entry of the text (empty entries give none), read for the stacking mode.
    static std::vector<platform::Size> parseMinSizes(const std::string& text, bool vertical, bool both);

    void onInitialize() override;
    void resizeSubviewsWithOldSize(const platform::Size& oldSize) override;
    void upDateLayoutInfo(const std::string& dynamicNames, const std::string& minSizes);
    void layoutSubViews();
    platform::Size calcNeedSize() const;
    void updateScrollBarStatus();
    void viewDidSetFrameStyle() override;
    void drawRect(const platform::Rect& dirty) override;

    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void scrollWheel(const platform::Event& e) override;
    void mouseEntered(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;

  private:
    void buildLayoutInfo();
    void buildBars();
    bool isDynamic(const widgets::ZEUIView& child) const;
    double clampY(double y) const;
    double clampX(double x) const;
    void placeBars();

    std::vector<std::shared_ptr<widgets::ZEUIView>> childView_;
    std::vector<platform::Size> subViewMinSizeNumber_;
    std::vector<std::string> allDynamicSizeWidget_;
    platform::Point position_;
    std::weak_ptr<ZEUIScrollerBarPrivate> vScrollBar_, hScrollBar_;
    int64_t horizontalDrag_ = -1;
    platform::Point startDragPoint_, startDragPosition_;
    bool initialized_ = false;
    bool mouseIn_ = false;
};

}  // namespace containers
