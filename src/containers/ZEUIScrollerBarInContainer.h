// A thin bar a container lays along one edge: it owns a drawn scroller, keeps one axis's offset (0 at
// the start, negative as the content scrolls) and tells its delegate every new offset; the delegate
// says how long the content is and moves it. Main thread only.
#pragma once

#include <memory>

#include "platform/graphics/Geometry.h"
#include "widgets/ZEUIView.h"

namespace xbase {
class XScroller;
}

namespace containers {

class ZEUIScrollerBarInContainer;

class ZEScrollerBarDelegate {
  public:
    virtual ~ZEScrollerBarDelegate() = default;
    // The content size in points.
    virtual platform::Size scrollBarRange() = 0;
    // Moves the content to the bar's new offset.
    virtual void positionChange(ZEUIScrollerBarInContainer& bar, double position) = 0;
};

class ZEUIScrollerBarInContainer : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
  public:
    static constexpr double kPageStep = 40;

    ZEUIScrollerBarInContainer();
    ~ZEUIScrollerBarInContainer() override;

    bool horizontal() const { return horizontal_; }
    void setHorizontal(bool on);
    std::shared_ptr<ZEScrollerBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ZEScrollerBarDelegate>& d) { delegate_ = d; }
    const std::shared_ptr<xbase::XScroller>& scrollerBar() const { return scrollerBar_; }
    double position() const;

    // Hooks the scroller to the bar; the constructor cannot (no shared owner yet).
    void onInitialize() override;
    void flashLayout() override { layoutScrollBar(); }
    // Re-reads the content length and keeps the offset in proportion to the new length.
    void layoutScrollBar();
    void drawRect(const platform::Rect& dirty) override;

    void mouseEntered(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void scrollWheel(const platform::Event& e) override;

    // The scroller's requests.
    void didPreviousPage();
    void didNextPage();
    void didScrollKnob(double position);
    // One page towards the point (bar coordinates).
    void changeScrollBarPostion(const platform::Point& q);

  private:
    double contentLength() const;
    double barLength() const;
    double clamp(double o) const;
    // Stores, redraws and tells the delegate.
    void moveTo(double o);
    void hook();

    bool horizontal_ = true;
    bool hooked_ = false;
    std::weak_ptr<ZEScrollerBarDelegate> delegate_;
    std::shared_ptr<xbase::XScroller> scrollerBar_;
};

}  // namespace containers
