#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {

// A view that acts: it keeps a weak target and an action selector and sends the action when the user
// acts on it. With no target the action goes to the first responder of the key window and up its
// chain, as menu items send theirs. Enabled state and tag live here for every control.
class Control : public View {
    HX_OBJECT(View)

    Control() = default;
    explicit Control(const Rect& frame) : View(frame) {}

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { changeProperty("enabled", enabled_, on); }
    long tag() const override { return tag_; }
    void setTag(long t) { changeProperty("tag", tag_, t); }

    const std::string& action() const { return action_; }
    // Whichever of the two comes second looks the action up on the target (platform/ui/Actions.h).
    void setAction(std::string selector);
    std::shared_ptr<Object> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<Object>& t);

    // Sends `action` with this control as the argument to `target`, or up the responder chain when
    // the target is empty; false when nobody took it.
    bool sendAction(const std::string& action, const std::shared_ptr<Object>& target);
    // Sends the control's own action: the platform's own callback when one is set, else the
    // target/action pair. Disabled controls send nothing.
    bool sendAction();

    // For the platform's own panels (alerts): a callback run instead of the target/action pair.
    using Handler = std::function<void(Control&)>;
    void setHandler(Handler h) { handler_ = std::move(h); }

  private:
    std::string action_;
    std::weak_ptr<Object> target_;
    Handler handler_;
    long tag_ = 0;
    bool enabled_ = true;
};

}  // namespace platform
