#include "platform/ui/Control.h"

#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"

namespace platform {

HX_CLASS(Control) {
    c.property("enabled", &Control::isEnabled, &Control::setEnabled);
    c.property("tag", &Control::tag, &Control::setTag);
    c.property("action", &Control::action, &Control::setAction);
    c.property("target", &Control::target, &Control::setTarget);
    c.method("sendAction", [](Control& self) { return self.sendAction(); });
    c.method("performClick:", [](Control& self, const Value&) { self.sendAction(); });
}

bool Control::sendAction(const std::string& action, const std::shared_ptr<Object>& target) {
    return Application::shared().sendAction(action, target, sharedView());
}

bool Control::sendAction() {
    if (!enabled_) return false;
    auto keep = sharedView();  // the action may remove the control
    if (handler_) {
        handler_(*this);
        return true;
    }
    if (action_.empty()) return false;
    return sendAction(action_, target());
}

}  // namespace platform
