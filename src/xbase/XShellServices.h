// What query-bound views, scrollers and dialogs ask of the application shell, which lives in a higher
// layer and installs its answer at start-up: the shared timer, the shared popover and the colour-scheme
// number. Without an installed service the timer and popover do nothing and the scheme is 0 (light).
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"

namespace platform {
class Object;
class View;
}  // namespace platform

namespace xbase {

class XShellServices {
  public:
    // Sides of the anchor rectangle, numbered as the platform numbers them.
    enum class Edge : int { kMinX = 0, kMinY = 1, kMaxX = 2, kMaxY = 3 };

    virtual ~XShellServices() = default;

    // The shared 50 ms timer: performs the selector on the object every interval while the object lives
    // (held weakly); an object registered already only gets its interval changed.
    virtual void addObjectCallback(const std::shared_ptr<platform::Object>& object,
                                   const std::string& selector, int64_t intervalMs) = 0;
    virtual void removeObject(const platform::Object* object) = 0;
    // Shows the content view, sized width x height, in the shell's shared popover at the rectangle of
    // the anchor view on the preferred edge; closeSharedPopover closes it.
    virtual void showPopoverWithView(const std::shared_ptr<platform::View>& anchor,
                                     const std::shared_ptr<platform::View>& content, Edge preferredEdge,
                                     double width, double height, const platform::Rect& anchorRect) = 0;
    virtual void closeSharedPopover() = 0;
    // The current colour scheme, 0 to 12 (0 and 10 are light).
    virtual int64_t colorScheme() const = 0;

    static XShellServices* instance();
    static void setInstance(XShellServices* services);
    // The installed scheme, 0 without a service.
    static int64_t currentColorScheme();
};

}  // namespace xbase
