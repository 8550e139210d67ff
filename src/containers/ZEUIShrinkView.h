// "shrink": a panel that collapses to a thin strip along one edge, opens again, resizes by dragging
// that edge, and may switch to a middle size in which one named child replaces the others. Sizes go
// through the superview's constraint on the panel's width or height, which the panel swaps for one
// of three it builds at initialisation. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/layout/LayoutConstraint.h"
#include "widgets/ZEUIView.h"

namespace platform {
class Layer;
}

namespace containers {

class ZEUIShrinkView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
  public:
    enum State : int64_t { kOpen = 0, kMiddle = 1, kClosed = 2 };
    enum class Direction { none, toLeft, toRight, toUp, toDown };

    ZEUIShrinkView();
    ~ZEUIShrinkView() override;

    // Page attributes.
    std::string shrinkDirection = "none";
    double shrinkheight = 12;
    double minValue = 0;
    std::optional<std::string> nextWidgetName;
    bool isclose = false;
    bool dragAble = true;
    double animationDuration = 0.5;
    std::optional<platform::Color> normalHoverColor, hoverBackColor, normalTriangleColor, hoverTriangleColor,
        normalLadderShapedColor, hoverLadderShapedColor;
    int64_t shrinkState = kOpen;

    // The open size: the open constraint's multiplier when it has a second item, else its constant.
    double val() const;
    void setVal(double v) { val_ = v; }
    void setClose(bool close);
    bool isClose() const { return shrinkState == kClosed; }
    bool hover() const { return hover_; }
    bool draging() const { return draging_; }
    Direction direction() const;
    // Collapse threshold of a drag.
    double threshold() const { return minValue > 0 ? minValue + 10 : 48; }

    // The edge strip and the handle for a size.
    void getRect(const platform::Size& size, platform::Rect* rt, platform::Rect* rc) const;
    platform::BezierPath ladderShapedPath(const platform::Size& size) const;
    platform::BezierPath trianglePath(const platform::Size& size) const;

    void didAddSubview(platform::View* subview) override;
    void onInitialize() override;
    void updateSubViewShowState(bool hide);
    void showShrink(bool close);
    void setHover(bool on);
    void resetCursorRects() override;
    void drawRect(const platform::Rect& dirty) override;
    void flashLayout() override;
    void viewDidSetFrameStyle() override;
    void resizeSubviewsWithOldSize(const platform::Size& oldSize) override;

    void mouseEntered(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;

    std::shared_ptr<platform::LayoutConstraint> selfConstraint() const;
    const std::shared_ptr<platform::LayoutConstraint>& preConstraint() const { return preConstraint_; }

  private:
    bool horizontalAxis() const;
    bool hasNext() const { return nextWidgetName && !nextWidgetName->empty(); }
    // Swaps the superview's size constraint; false (logged) when the panel has none.
    bool swapTo(const std::shared_ptr<platform::LayoutConstraint>& with);
    std::shared_ptr<platform::LayoutConstraint> sized(double constant) const;
    void setAnimatorInformation(bool on);
    void placeLayers();
    void collapse();

    double val_ = 0;
    bool hover_ = false;
    bool draging_ = false;
    bool dragged_ = false;
    std::shared_ptr<platform::LayoutConstraint> preConstraint_, secondLevelConstraint_, minConstraint_;
    std::shared_ptr<platform::Layer> userLayer_, backgroundLayer_, ladderLayer_, triangleLayer_;
    std::optional<platform::Color> ladderColor_, triangleColor_;
};

}  // namespace containers
