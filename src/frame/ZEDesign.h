// The design-mode switch: turns the browser layer of the current page host into a design panel that
// picks widgets, and keeps the widget last picked. Main thread only.
#pragma once

#include <memory>

#include "platform/object/Object.h"

namespace platform {
class View;
}

class ZEUIBrowserLayer;
class ZEUIInnerBrowser;

class ZEDesign : public platform::Object {
    HX_OBJECT(platform::Object)

    // A different object is stored and handed to the design panel.
    void setDesignObject(const std::shared_ptr<platform::View>& object);
    std::shared_ptr<platform::View> designObject() const { return designObject_.lock(); }
    // On a change of the flag: the design panel (else the layer of `current`, kept as the panel from
    // then on, framing the page's default focus widget) follows it; off forgets the panel.
    void setEnableDesign(bool on, const std::shared_ptr<ZEUIInnerBrowser>& current = nullptr);
    bool enableDesign() const { return enabled_; }
    std::shared_ptr<ZEUIBrowserLayer> designPanel() const { return designPanel_.lock(); }

  private:
    std::weak_ptr<platform::View> designObject_;
    std::weak_ptr<ZEUIBrowserLayer> designPanel_;
    bool enabled_ = false;
};
