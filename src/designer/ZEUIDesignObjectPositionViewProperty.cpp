// The Position page: frame rows, placement, and the anchor editor with its eight value fields.
#include "designer/ZEUIDesignObjectPositionViewProperty.h"

#include <fmt/format.h>

#include <cstdlib>

#include "designer/DesignAnchorEditor.h"
#include "designer/DesignRowInput.h"
#include "designer/DesignViewColor.h"
#include "designer/ZEUIDesignPanView.h"
#include "platform/AppLog.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace designer {

using platform::Rect;

// The name registered here has to be the same text that the constructor gives to setAction.
// Otherwise confirming an anchor field would not reach doSetEdges.
HX_CLASS(ZEUIDesignObjectPositionViewProperty) {
    c.declare({
        method("doSetEdges:", [](ZEUIDesignObjectPositionViewProperty& v,
                                 std::shared_ptr<platform::Object> s) { v.doSetEdges(s); }),
    });
}

ZEUIDesignObjectPositionViewProperty::ZEUIDesignObjectPositionViewProperty() {
    labelWidth = 60;
    const double y0 = static_cast<double>(setY);
    addEditFloat("X", "X", {8, y0, 120, 20});
    addEditFloat("Y", "Y", {136, y0, 120, 20});
    addEditFloat("Width", "Width", {8, y0 + 28, 120, 20});
    addEditFloat("Height", "Height", {136, y0 + 28, 120, 20});
    addPopUp("PositionView", "Position View",
             {"None", "Fill Container Horizontally", "Fill Container Vertically",
              "Center Horizontally in Container", "Center Vertically in Container"},
             {8, y0 + 56, 256, 22});
    // The same rectangle places the value fields, is hit-tested in clickEditor and is painted in
    // drawRect. Moving one of these without the others would make clicks miss what is drawn.
    rectEdge_ = {32, y0 + 92, 224, 180};
    rectInEdge_ = xbase::ZEUIDesignObjectPacket::getRectInEdge(rectEdge_);
    // Index i names the same anchor here and in the packet's edge calls, so the order of editEdge_
    // matters. The fields start hidden and locked until setObject knows which anchors are on.
    for (int64_t i = 0; i < 8; ++i) {
        auto f = std::make_shared<platform::TextField>(
            xbase::ZEUIDesignObjectPacket::getRectEditResize(i, rectEdge_));
        f->setFont(platform::Font::systemFont(10));
        f->setAction("doSetEdges:");
        f->setHidden(true);
        f->setEditable(false);
        addControl(f);
        editEdge_[static_cast<size_t>(i)] = f;
    }
    // The page ends at the editor's right edge, 32 + 224 = 256, and 16 below its bottom, which is
    // y0 + 92 + 180 + 16 = y0 + 288.
    calcViewSize({bounds().x(), bounds().y(), rectEdge_.x() + rectEdge_.width(),
                  rectEdge_.y() + rectEdge_.height() + 16});
}

void ZEUIDesignObjectPositionViewProperty::setObject(const Packet& packet) {
    ZEUIDesignObjectView::setObject(packet);
    // The targets are set here and not in the constructor, because shared_from_this needs a
    // shared_ptr that already owns the page.
    for (auto& f : editEdge_) f->setTarget(shared_from_this());
    if (!packet) return;
    const Rect f = packet->getRectFrame();
    setFloatValue(f.x(), "X");
    setFloatValue(f.y(), "Y");
    setFloatValue(f.width(), "Width");
    setFloatValue(f.height(), "Height");
    for (int64_t i = 0; i < 8; ++i) {
        // The packet works out the anchor's value first, and getEdgeValueAtStyle then reads it for
        // the field.
        packet->calcEdgeValueAtStyle(i);
        auto& field = editEdge_[static_cast<size_t>(i)];
        // Editable and visible are kept in step with the anchor's mask. doSetEdges relies on this
        // when it takes isEditable as the mask.
        const bool on = packet->getEdgeStyleMasksAtStyle(i);
        field->setStringValue(fmt::format("{}", packet->getEdgeValueAtStyle(i)));
        field->setEditable(on);
        field->setHidden(!on);
    }
    setNeedsDisplay(true);
}

// The canvas is held weakly, so without one, or after it has gone, this does nothing.
void ZEUIDesignObjectPositionViewProperty::refreshCanvas() {
    if (auto canvas = designView_.lock()) canvas->reflashView();
}

ZEUIDesignObjectView::Row ZEUIDesignObjectPositionViewProperty::doSetProperty(
    const std::shared_ptr<platform::Object>& sender) {
    if (!objectPacket_) return nullptr;
    auto row = ZEUIDesignObjectView::doSetProperty(sender);
    if (!row) return nullptr;
    // Starts from the current frame, so an edit of one number leaves the other three as they are.
    Rect f = objectPacket_->getRectFrame();
    const std::string& key = row->key;
    if (key == "X")
        f.origin.x = getFloatValue(key);
    else if (key == "Y")
        f.origin.y = getFloatValue(key);
    else if (key == "Width")
        f.size.width = getFloatValue(key);
    else if (key == "Height")
        f.size.height = getFloatValue(key);
    else if (key == "PositionView") {
        const Rect s = objectPacket_->getObjectFrame();
        // The cases are the positions of the pop-up's titles, with 0 for None. None changes no
        // number, but the frame is still written back below.
        switch (getIntegerValue(key)) {
            case 1:
                f.origin.x = s.x();
                f.size.width = s.width();
                break;
            case 2:
                f.origin.y = s.y();
                f.size.height = s.height();
                break;
            case 3:
                // Centring keeps the size and moves only the origin. With a container 400 wide and
                // an object 100 wide, x becomes 200 - 50 = 150.
                f.origin.x = s.width() / 2 - f.width() / 2;
                break;
            case 4:
                f.origin.y = s.height() / 2 - f.height() / 2;
                break;
            default:
                break;
        }
    } else {
        // A row that is not part of the frame must not write the frame or refresh the canvas.
        return nullptr;
    }
    // Anchored edges then override the new frame.
    objectPacket_->setRectFrame(f, nullptr);
    // Runs after the frame is stored, so that the packet derives the anchor values from the new
    // frame and not from the old one.
    objectPacket_->calcEdgeValueFromFrame();
    refreshCanvas();
    return nullptr;
}

// Finds the anchor by comparing the sender with the eight fields by identity. A sender that is
// none of them changes nothing.
void ZEUIDesignObjectPositionViewProperty::doSetEdges(const std::shared_ptr<platform::Object>& field) {
    if (!objectPacket_) return;
    for (int64_t i = 0; i < 8; ++i) {
        auto& f = editEdge_[static_cast<size_t>(i)];
        if (f.get() != field.get()) continue;
        std::string why;
        const auto v = parseRowNumber(f->stringValue(), false, &why);
        if (!v) {
            // The anchor keeps its distance, and the field shows it again.
            HXLOG("refused the text typed into anchor {}: {}", i, why);
            f->setStringValue(fmt::format("{}", objectPacket_->getEdgeValueAtStyle(i)));
            return;
        }
        // Value and mask are both stored before setObjectFrame, so the frame is worked out from
        // the complete anchor. The canvas is refreshed last, when the object has its new place.
        objectPacket_->setEdgeValue(*v, i);
        objectPacket_->setEdgeStyleMasks(f->isEditable(), i);
        objectPacket_->setObjectFrame(nullptr);
        refreshCanvas();
        return;
    }
}

void ZEUIDesignObjectPositionViewProperty::mouseDown(const platform::Event& e) {
    // The event carries window coordinates, and the null view stands for the window. clickEditor
    // expects a point in the page's own coordinates, the ones rectEdge_ uses.
    clickEditor(convertPointFromView(e.locationInWindow, nullptr));
}

void ZEUIDesignObjectPositionViewProperty::clickEditor(const platform::Point& p) {
    if (!objectPacket_) return;
    // 0 means that the click is not for the editor. For 1 the fields are read again from the
    // packet, and other results switch the fields on or off as a group, with the first field's
    // visibility deciding which.
    const int64_t hit = objectPacket_->hittestInRect(rectEdge_, p);
    if (hit == 0) return;
    setNeedsDisplay(true);
    if (hit == 1) {
        for (int64_t i = 0; i < 8; ++i) {
            auto& f = editEdge_[static_cast<size_t>(i)];
            const bool on = objectPacket_->getEdgeStyleMasksAtStyle(i);
            f->setHidden(!on);
            f->setEditable(on);
            f->setStringValue(fmt::format("{}", objectPacket_->getEdgeValueAtStyle(i)));
        }
    } else if (editEdge_[0]->isHidden()) {
        // Only the first four anchors are opened, each starting from the text 0, while the branch
        // below closes all eight.
        for (size_t i = 0; i < 4; ++i) {
            editEdge_[i]->setHidden(false);
            editEdge_[i]->setEditable(true);
            editEdge_[i]->setStringValue("0");
        }
        objectPacket_->setObjectFrame(nullptr);
    } else {
        for (auto& f : editEdge_) {
            f->setHidden(true);
            f->setEditable(false);
        }
    }
    refreshCanvas();
}

void ZEUIDesignObjectPositionViewProperty::drawRect(const Rect& dirty) {
    // The base paints first, so the anchor editor lies on top of the page.
    ZEUIDesignObjectView::drawRect(dirty);
    if (objectPacket_)
        drawPositionSetInRect(*platform::GraphicsContext::current(), *objectPacket_, rectEdge_,
                              designViewColors());
}

}  // namespace designer
