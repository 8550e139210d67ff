// The title view of a main window: fills itself with the window-title colour and offers four drawn
// dock toggles (left, bottom, right dock and the side bar). Dragging it moves the window and lets the
// window manager show where the window would dock. Top-down. Main thread only.
#pragma once

#include "platform/graphics/KeptPictures.h"
#include "platform/ui/View.h"

namespace frame {

class ZEUIFrameWindowTitleView : public platform::View {
    HX_OBJECT(platform::View)

    ZEUIFrameWindowTitleView();
    explicit ZEUIFrameWindowTitleView(const platform::Rect& frame);

    // Set by the button drawings; empty until they ran.
    platform::Rect rectRightDock, rectLeftDock, rectBottomDock, rectMoreDock;
    // The last press was taken by a dock button.
    bool messageDone = false;

    void drawRect(const platform::Rect& dirty) override;
    platform::Rect opaqueRect() override;
    void drawLeftDock();
    void drawBottomDock();
    void drawRightDock();
    void drawRightMoreDock();
    // The side-bar button on the screen; empty without a window.
    platform::Rect dockButtonRect() const;

    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void rightMouseDown(const platform::Event& e) override;
    bool acceptsFirstMouse(const platform::Event*) override { return true; }
    std::string description() const override;

  private:
    void paint();
    void placeButtons();
    void placeLeftDock();
    void placeBottomDock();
    void placeRightDock();
    void placeRightMoreDock();
    // The view as last drawn: it is drawn at every step of a live resize.
    platform::KeptPictures picture_{2};
    bool dragging_ = false;
    platform::Point startMouse_;
    platform::Point startOrigin_;
};

}  // namespace frame
