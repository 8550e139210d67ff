// The design panel: a tab content view of a main window that is the root of a dock tree of its own,
// whose one locked tab ("Dock") is the surface the panel's design objects lie on, with the designer's
// canvas laid over it. Edit mode shows the canvas (the designer takes the mouse), run mode hides it
// (the panel's views work); a badge on the panel's own tab in the window's strip shows and switches the
// mode. The canvas belongs to the designer, a higher layer: it is made by class name, and the panel
// works without it. Main thread only.
#pragma once

#include <memory>

#include "dock/ZEUIDockView.h"

namespace dock {

class ZEUIDesignMainView : public ZEUIDockView {
    HX_OBJECT(ZEUIDockView)

    static constexpr int64_t kTabViewHeight = 18;
    static constexpr double kAuxiliaryWidth = 66;
    // The canvas's class and its first frame.
    static constexpr const char* kCanvasClass = "ZEUIDesignPanView";
    static platform::Rect canvasFrame() { return {0, 0, 500, 300}; }
    static constexpr const char* kRunText = "▶️运行中...";
    static constexpr const char* kEditText = "✍️编辑中...";

    ZEUIDesignMainView();

    // Builds the panel for the tab record that made the view: its tree of one surface tab and the canvas.
    void afterInitWithInfo(const std::shared_ptr<ZEUIDockViewInfo>& info);
    // The tab record the panel was made for (its key and title name the panel's saved page).
    std::shared_ptr<ZEUIDockViewInfo> panelInfo() const { return panelInfo_.lock(); }
    void setFrame(const platform::Rect& frame) override;
    void reflashViews() override;
    void sendObjectToTop(const Packet& packet) override;
    // The designer's selection, passed on to the canvas.
    void setSelectedObjectPacket(const Packet& packet);

    // Run mode hides the canvas, edit mode shows it.
    void doRun(const std::shared_ptr<platform::Object>& sender = nullptr);
    void doEdit(const std::shared_ptr<platform::Object>& sender = nullptr);
    bool isRunning() const;

    // The extra area on the panel's own tab in the window's tab strip.
    double getAuxiliaryWidthOnMainTab() const { return kAuxiliaryWidth; }
    void drawAuxiliaryMainTab(const platform::Rect& rect);
    // Flips the mode; true, so that the strip redraws the badge.
    bool mouseDownOnAuxiliaryMainTab(const platform::Point& p);

    const std::shared_ptr<platform::View>& designView() const { return designView_; }
    void setDesignView(const std::shared_ptr<platform::View>& canvas);
    // The surface tab's dock view, the one the design objects lie on (made with the panel's tree).
    std::shared_ptr<ZEUIDockView> surface() const;

  private:
    // The canvas refits itself to the panel and stays the front-most subview.
    void canvasToFront();
    void modeChanged();

    std::shared_ptr<platform::View> designView_;
    std::weak_ptr<ZEUIDockViewInfo> panelInfo_;
    // The mode while there is no canvas to carry it.
    bool running_ = false;
};

}  // namespace dock
