/*
 * Keeps a host view's buttons as shared pointers and passes its drawing and mouse events to them
 * in list order. Both walks run over a copy, which also keeps a button alive when it is removed
 * midway.
 */
#include "xbase/XChartButtonManager.h"

#include <algorithm>

#include "platform/object/ClassBuilder.h"

namespace xbase {

HX_CLASS(XChartButtonManager) {
    c.declare({
        method("addObject:", &XChartButtonManager::addObject),
        method("removeObject:", &XChartButtonManager::removeObject),
        method("removeAllObjects", &XChartButtonManager::removeAllObjects),
        method("draw", &XChartButtonManager::draw),
        method("mouseMoved:", &XChartButtonManager::mouseMoved),
        method("mouseDown:", &XChartButtonManager::mouseDown),
        method("mouseUp:", &XChartButtonManager::mouseUp),
        method("mouseDragged:", &XChartButtonManager::mouseDragged),
    });
}

void XChartButtonManager::addObject(const std::shared_ptr<XChartButton>& button) {
    // Null is dropped because draw and dispatch dereference entries unchecked; a list given to
    // setArrayButtons must hold none either.
    if (button) arrayButtons_.push_back(button);
}

void XChartButtonManager::removeObject(const std::shared_ptr<XChartButton>& button) {
    // Removes every entry for this button, so one added twice goes completely.
    std::erase(arrayButtons_, button);
}

void XChartButtonManager::draw() {
    for (const auto& button : Buttons(arrayButtons_)) button->draw();
}

bool XChartButtonManager::dispatch(int64_t kind, const platform::Point& point) {
    // A copy: an action may add or remove buttons (a tab strip closing its tab) while we walk.
    bool any = false;
    for (const auto& button : Buttons(arrayButtons_))
        if (button->isMouseOperate(kind, point) != 0) any = true;
    return any;
}

}  // namespace xbase
