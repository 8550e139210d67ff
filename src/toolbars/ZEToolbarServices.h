// What the toolbars ask of the application shell, which lives in a higher layer and installs its
// answer at start-up: the application settings and the user-action log. Without an installed service
// no setting is set and nothing is recorded. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace widgets {
class ZEUIView;
}

namespace toolbars {

// The broadcast telling toolbars that the close-box side changed; its user info carries the key
// "bCloseButtonOnLeft" with "true" or "false".
inline constexpr const char* kCloseButtonSettingChanged = "settingChangeForCloseButton";
inline constexpr const char* kCloseButtonOnLeftKey = "bCloseButtonOnLeft";

class ZEToolbarServices {
  public:
    virtual ~ZEToolbarServices() = default;
    // The session store's value of a setting; none when it is not set.
    virtual std::optional<std::string> sessionItem(const std::string& name) = 0;
    // One line of the user-action log for the widget.
    virtual void pushUserActionRecord(widgets::ZEUIView& widget, int64_t eventType,
                                      const std::string& text) = 0;

    static ZEToolbarServices* instance();
    static void setInstance(ZEToolbarServices* services);
};

}  // namespace toolbars
