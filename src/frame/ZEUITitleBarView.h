// Page widget "titlebar": a custom title bar with a centred title. Dragging it moves its main window;
// a double click zooms the window to its screen's visible frame and back when canFullScreen is on.
#pragma once

#include <string>

#include "widgets/ZEUIView.h"

namespace frame {

class ZEUITitleBarView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    ZEUITitleBarView();

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    bool canFullScreen() const { return canFullScreen_; }
    void setCanFullScreen(bool on) { canFullScreen_ = on; }
    bool canMoveWindow() const { return canMoveWindow_; }
    void setCanMoveWindow(bool on) { canMoveWindow_ = on; }
    // Zooms to the screen's visible frame, or back to the frame before.
    void performZoom();
    const platform::Rect& frameNormal() const { return frameNormal_; }

    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event& e) override;
    // Under a window manager a drag of the bar hands the move to it (not while the code search is open).
    bool mouseDownCanMoveWindow() const override;
    void mouseDragged(const platform::Event& e) override;
    // A manual resize forgets the frame to return to.
    void viewDidEndLiveResize() override;
    bool acceptsFirstMouse(const platform::Event*) override { return true; }

  private:
    // The code-search field in the bar's page keeps the drags that start over it.
    bool overCodeSearchField(const platform::Event& e) const;
    platform::Point pointMouseDown_;
    platform::Rect frameNormal_;
    bool canFullScreen_ = false;
    bool canMoveWindow_ = true;
    std::string title_;
};

}  // namespace frame
