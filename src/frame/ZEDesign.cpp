/*
 * Switches design mode on and off through a browser layer that serves as the panel, and passes it
 * the picked view. Panel and view are held weakly, so neither is kept alive and each use locks
 * them first.
 */
#include "frame/ZEDesign.h"

#include "browser/ZEUIBrowserLayer.h"
#include "browser/ZEUIInnerBrowser.h"
#include "page/ZEUIPage.h"
#include "platform/object/ClassBuilder.h"

HX_CLASS(ZEDesign) {
    c.method("enableDesign", &ZEDesign::enableDesign);
}

void ZEDesign::setDesignObject(const std::shared_ptr<platform::View>& object) {
    if (object == designObject_.lock()) return;
    designObject_ = object;
    if (auto panel = designPanel_.lock()) panel->setCurrentDesignView(object);
}

void ZEDesign::setEnableDesign(bool on, const std::shared_ptr<ZEUIInnerBrowser>& current) {
    if (on == enabled_) return;
    enabled_ = on;
    // A live panel takes the switch and `current` is ignored; only without one is the layer of
    // `current` taken.
    if (auto panel = designPanel_.lock()) {
        panel->setEnabledDesign(on);
    } else if (current) {
        if (auto layer = current->getBrowserLayer()) {
            layer->setEnabledDesign(on);
            designPanel_ = layer;
            std::shared_ptr<platform::View> first;
            if (auto page = current->curPage(); page && page->defaultFocusWidget)
                first = page->getWidgets(*page->defaultFocusWidget);
            layer->setCurrentDesignView(first);
            layer->setNeedsDisplay(true);
        }
    }
    if (!on) designPanel_.reset();
}
