// The drawn mini-buttons of one host view, in drawing and dispatch order: the host forwards every mouse
// move, press, release and drag (a point in its own coordinates) and calls draw from its drawing pass.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"
#include "xbase/XChartButton.h"

namespace xbase {

class XChartButtonManager : public platform::Object {
    HX_OBJECT(platform::Object)

    using Buttons = std::vector<std::shared_ptr<XChartButton>>;

    XChartButtonManager() = default;

    void addObject(const std::shared_ptr<XChartButton>& button);
    void removeObject(const std::shared_ptr<XChartButton>& button);
    void removeAllObjects() { arrayButtons_.clear(); }
    const Buttons& arrayButtons() const { return arrayButtons_; }
    void setArrayButtons(Buttons buttons) { arrayButtons_ = std::move(buttons); }

    void draw();
    // Each event goes to every button, also after one answered; true when any button answered 1.
    bool mouseMoved(const platform::Point& point) { return dispatch(XChartButton::kMouseMoved, point); }
    bool mouseDown(const platform::Point& point) { return dispatch(XChartButton::kMouseDown, point); }
    bool mouseUp(const platform::Point& point) { return dispatch(XChartButton::kMouseUp, point); }
    bool mouseDragged(const platform::Point& point) { return dispatch(XChartButton::kMouseDragged, point); }

  private:
    bool dispatch(int64_t kind, const platform::Point& point);

    Buttons arrayButtons_;
};

}  // namespace xbase
