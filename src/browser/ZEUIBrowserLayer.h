// The transparent view the outermost page host keeps over its page: it draws the keyboard-focus
// border (flashing it double-width when the keyboard moves the focus), lets the user drag the edges of
// widgets marked resizable by changing their size constraints, and in design mode picks the widget
// under the mouse, frames it in red and tells the designer. Away from a resizable edge and outside
// design mode every mouse event goes through to the page. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/layout/LayoutConstraint.h"
#include "widgets/ZEUIView.h"

namespace platform {
class Layer;
class TrackingArea;
}  // namespace platform

namespace browser {

class ZEUIBrowserLayer : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    // Hit types of a point against a widget's edges.
    enum HitType : int64_t { kOutside = 0, kInside = 1, kLeft = 2, kRight = 3, kTop = 4, kBottom = 5 };

    ZEUIBrowserLayer();
    ~ZEUIBrowserLayer() override;

    // ---- focus border
    void resetFocusLayerForView(const std::shared_ptr<platform::View>& view);
    void resetFocusLayerForFocusView();
    void displayFocusLayer();
    void unDisplayFocusLayer();
    void viewDidSetFrameStyle() override;
    void viewDidUnhide() override;

    // ---- resize editing
    int64_t getBorderHitType(const platform::Point& windowPoint, platform::View& view) const;
    std::shared_ptr<platform::View> getResizeView(const std::shared_ptr<platform::View>& view,
                                                  const platform::Point& windowPoint) const;
    bool pointIsInView(const platform::Point& windowPoint, platform::View& view) const {
        return getBorderHitType(windowPoint, view) != kOutside;
    }
    std::shared_ptr<platform::View> viewAtPoint(const platform::Point& windowPoint,
                                                const std::shared_ptr<platform::View>& parent) const;
    static void filteConstraintForResizeHitType(int64_t hitType, const platform::View* view,
                                                const platform::LayoutConstraints& constraints,
                                                platform::LayoutConstraints* sizes,
                                                platform::LayoutConstraints* edges);
    bool setView(const std::shared_ptr<platform::View>& view, const platform::LayoutConstraints& constraints,
                 const platform::Point& oldPoint, const platform::Point& newPoint, int64_t hitType);
    bool mouseInView(const platform::Point& windowPoint) const;

    // ---- design mode
    void setEnabledDesign(bool on);
    bool enabledDesign() const { return enabledDesign_; }
    void setCurrentDesignView(const std::shared_ptr<platform::View>& view);
    std::shared_ptr<platform::View> currentDesignView() const { return currentDesignView_.lock(); }
    // The designer told of each widget picked (installed by the application service).
    using DesignListener = std::function<void(const std::shared_ptr<platform::View>&)>;
    static void setDesignListener(DesignListener listener);
    static const DesignListener& installedDesignListener();

    // ---- events
    std::shared_ptr<platform::View> hitTest(const platform::Point& pointInSuperview) override;
    void mouseMoved(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void resetCursorRects() override;
    void updateTrackingAreas() override;
    void viewDidMoveToSuperview() override;
    void drawRect(const platform::Rect& dirtyRect) override { (void)dirtyRect; }

    // ---- state (style sheet settable where noted)
    bool enabledLayer = true;
    bool needDrawFocus = true;
    bool focusAnimation = false;
    platform::Color focusViewBorderColor = platform::Color::redColor();  // style sheet
    double focusViewBorderWidth = 0;                                     // style sheet
    const std::shared_ptr<platform::Layer>& focusLayer() const { return focusLayer_; }
    const std::shared_ptr<platform::Layer>& designLayer() const { return designLayer_; }
    std::shared_ptr<platform::View> focusView() const { return focusView_.lock(); }
    std::shared_ptr<platform::View> resizeView() const { return resizeView_.lock(); }
    int64_t resizeHitType() const { return resizeHitType_; }
    bool enableHitTest() const { return enableHitTest_; }
    double resizeMax() const { return resizeMax_; }
    double resizeMin() const { return resizeMin_; }
    std::shared_ptr<platform::LayoutConstraint> liveConstraint() const { return destCst_; }

  private:
    bool isValidView(const platform::View& view) const;
    platform::Point toLayer(const platform::Point& windowPoint) const {
        return convertPointFromView(windowPoint, nullptr);
    }

    platform::Point beginPoint_;
    double resizeMax_ = -1, resizeMin_ = -1, oldCur_ = -1, oldWidth_ = 0, oldHeight_ = 0;
    std::shared_ptr<platform::LayoutConstraint> destCst_, oldCst_;
    std::weak_ptr<platform::View> resizeView_;
    int64_t resizeHitType_ = kOutside;
    bool enableHitTest_ = false;
    std::shared_ptr<platform::TrackingArea> trackingArea_;
    std::shared_ptr<platform::Layer> focusLayer_, designLayer_;
    std::weak_ptr<platform::View> focusView_;
    bool enabledDesign_ = false;
    std::weak_ptr<platform::View> currentDesignView_;
};

}  // namespace browser
