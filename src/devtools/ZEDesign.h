// The design service: the registry of editable style keys, the design-mode switch that turns the
// overlay layer of a page host into a widget picker, and the widget being designed. The application
// service makes the one instance. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/object/Object.h"
#include "widgets/ZEWSStyleInfo.h"

namespace platform {
class View;
}

namespace widgets {
class ZEWStyleSheet;
}

namespace browser {
class ZEUIBrowserLayer;
class ZEUIInnerBrowser;
}  // namespace browser

namespace devtools {

class ZEDesign : public platform::Object {
    HX_OBJECT(platform::Object)

    // Fills the registry.
    ZEDesign();

    // The one service the application service made (held weakly here); none before.
    static std::shared_ptr<ZEDesign> shared();
    static void setShared(const std::shared_ptr<ZEDesign>& design);
    // The application's frame sheet, which the frame-style design edits.
    std::shared_ptr<widgets::ZEWStyleSheet> frameWSStyle() const { return frameWSStyle_.lock(); }
    void setFrameWSStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) { frameWSStyle_ = sheet; }

    // The page host of the active main window (installed by the shell at start-up).
    using BrowserProvider = std::function<std::shared_ptr<browser::ZEUIInnerBrowser>()>;
    static void setCurrentBrowserProvider(BrowserProvider provider);
    static const BrowserProvider& currentBrowserProvider();

    // A different object is stored and handed to the design panel.
    void setDesignObject(const std::shared_ptr<platform::View>& object);
    std::shared_ptr<platform::View> designObject() const { return designObject_.lock(); }
    // On a change of the flag: the design panel (else the layer of the current page host, kept as the
    // panel from then on, framing the page's default focus widget) follows it; off without a panel
    // forgets the layer again.
    void setEnableDesign(bool on);
    bool enableDesign() const { return enabled_; }
    std::shared_ptr<browser::ZEUIBrowserLayer> designPanel() const { return designPanel_.lock(); }
    void setDesignPanel(const std::shared_ptr<browser::ZEUIBrowserLayer>& panel) { designPanel_ = panel; }

    const widgets::ZEWSStyleInfo& wsstyleinfo() const { return wsstyleinfo_; }
    // Registers the editable style keys with their captions and editing kinds.
    void registerStyleInfo();

    // Bound changes (the context is a binding record); an echo of this side's own write is dropped.
    void observeValueForKeyPath(const std::string& keyPath, platform::Object* object,
                                const platform::KeyValueChange& change, void* context) override;

  private:
    std::weak_ptr<platform::View> designObject_;
    std::weak_ptr<browser::ZEUIBrowserLayer> designPanel_;
    bool enabled_ = false;
    widgets::ZEWSStyleInfo wsstyleinfo_;
    std::weak_ptr<widgets::ZEWStyleSheet> frameWSStyle_;
};

}  // namespace devtools
