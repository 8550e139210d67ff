/*
 * Sends a control's action and exposes its state to the object system under string names. Both
 * declared methods end in the sendAction without arguments, which tries the handler first and
 * otherwise passes selector and target to the shared Application. Each setter of the pair runs
 * checkAction if the target is alive, so the two may be called in either order.
 */
#include "platform/ui/Control.h"
#include "platform/ui/Actions.h"

#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"

namespace platform {

HX_CLASS(Control) {
    c.declare({
        property("enabled", &Control::isEnabled, &Control::setEnabled).design("Enable", "Enable"),
        property("tag", &Control::tag, &Control::setTag),
        property("action", &Control::action, &Control::setAction),
        property("target", &Control::target, &Control::setTarget),
        method("sendAction", [](Control& self) { return self.sendAction(); }),
        method("performClick:", [](Control& self, const Value&) { self.sendAction(); }),
    });
}

void Control::setAction(std::string selector) {
    action_ = std::move(selector);
    if (auto t = target_.lock()) checkAction(className(), t.get(), action_);
}

void Control::setTarget(const std::shared_ptr<Object>& t) {
    target_ = t;
    if (t) checkAction(className(), t.get(), action_);
}

bool Control::sendAction(const std::string& action, const std::shared_ptr<Object>& target) {
    return Application::shared().sendAction(action, target, sharedView());
}

bool Control::sendAction() {
    if (!enabled_) return false;
    auto keep = sharedView();  // the action may remove the control
    // A handler replaces the target/action pair entirely and counts as sent, whatever it did.
    if (handler_) {
        handler_(*this);
        return true;
    }
    if (action_.empty()) return false;
    return sendAction(action_, target());
}

}  // namespace platform
