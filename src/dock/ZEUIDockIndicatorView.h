// The floating drop-target panel shown while a window or tab is dragged: squares for the edges of the
// target window and for the sides and centre of the tab group under the pointer, a preview of the area
// a drop would take, and the dock type the pointer answers. Also the screen-snap overlay. Bottom-up.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Panel.h"
#include "platform/ui/View.h"

namespace dock {

class ZEUIDockNode;
class ZEUIDockViewInfo;

class ZEUIDockIndicatorView : public platform::View {
    HX_OBJECT(platform::View)

    ZEUIDockIndicatorView() = default;
    bool isFlipped() const override { return false; }

    // The head is the target window's dock tree (its root dock view's dockHead).
    int64_t hittestDock(const platform::Point& p, const std::shared_ptr<platform::Object>& window,
                        const std::shared_ptr<ZEUIDockNode>& head, const std::optional<std::string>& title);
    bool isDockedOnView() const { return hitDockIndex > 3; }
    std::shared_ptr<ZEUIDockViewInfo> getDockViewInfo() const { return dockViewInfo; }
    void reset();
    void dockToScreen(const platform::Rect& rect);
    bool undockToScreen();
    // Lays out the outer set over the bounds and, for a group larger than 36 x 36, the inner set.
    void layoutIndicators();
    void drawRect(const platform::Rect& dirty) override;

    platform::Rect rectDockedTab;
    std::array<platform::Rect, 10> rectDocked{};
    std::array<platform::Rect, 10> rectDockIndicatorMain{};
    std::array<int64_t, 10> dockIndicatorType{};
    std::array<int64_t, 10> dockType{};
    int64_t hitDockIndex = -1;
    platform::Rect rectDockedView;
    std::shared_ptr<platform::Object> window;
    std::shared_ptr<ZEUIDockViewInfo> dockViewInfo;
    platform::Rect rectDockedScreen;
    int64_t tabItems = 0;
    double tabHeight = 0;
    double tabWidth = 0;
    std::optional<std::string> tabTitle;
    int64_t dockIndicatorDockType = -1;

  private:
    void layoutSet(int base, const platform::Rect& area);
    void drawSet(int base) const;
    // Inner squares count only while the inner set is shown.
    bool innerShown() const { return rectDockedView.width() > 36 && rectDockedView.height() > 36; }
};

// The panel that holds the indicator view.
class ZUEIDockIndicatorWindow : public platform::Panel {
    HX_OBJECT(platform::Panel)

    // Borderless, at the given content rectangle, with its indicator view.
    static std::shared_ptr<ZUEIDockIndicatorWindow> create(const platform::Rect& contentRect);
    void initContentView();
    std::shared_ptr<ZEUIDockIndicatorView> indicatorView() const;
    // A screen point, made relative to the panel, then as the view's hit test.
    int64_t hittestDock(const platform::Point& screenPoint, const std::shared_ptr<platform::Object>& target,
                        const std::shared_ptr<ZEUIDockNode>& head, const std::optional<std::string>& title);
    void dockToScreen(const platform::Rect& rect);
    bool isDockedOnView() const;
    void reset();
    std::shared_ptr<ZEUIDockViewInfo> getDockViewInfo() const;
    bool undockToScreen();
    int64_t getDockIndicatorDockType() const;

  protected:
    using platform::Panel::Panel;
};

}  // namespace dock
