// The inspector's Position page: the selected object's frame (X, Y, Width, Height), a placement choice
// that fills or centres it in its container, and the anchor editor with one value field per anchor.
// Each change goes straight into the designed view and refreshes the canvas. Main thread only.
#pragma once

#include <array>
#include <memory>

#include "designer/ZEUIDesignObjectView.h"

namespace platform {
class TextField;
}

namespace designer {

class ZEUIDesignPanView;

class ZEUIDesignObjectPositionViewProperty : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    ZEUIDesignObjectPositionViewProperty();

    void setDesignView(const std::shared_ptr<ZEUIDesignPanView>& canvas) { designView_ = canvas; }
    void setObject(const Packet& packet) override;
    Row doSetProperty(const std::shared_ptr<platform::Object>& sender) override;
    // An anchor value field was confirmed.
    void doSetEdges(const std::shared_ptr<platform::Object>& field);
    void mouseDown(const platform::Event& e) override;
    // A click at a point of the page on the anchor editor.
    void clickEditor(const platform::Point& p);
    void drawRect(const platform::Rect& dirty) override;

    const platform::Rect& rectEdge() const { return rectEdge_; }
    const std::array<std::shared_ptr<platform::TextField>, 8>& editEdge() const { return editEdge_; }

  private:
    void refreshCanvas();

    std::weak_ptr<ZEUIDesignPanView> designView_;
    platform::Rect rectEdge_;
    platform::Rect rectInEdge_;
    std::array<std::shared_ptr<platform::TextField>, 8> editEdge_;
};

}  // namespace designer
