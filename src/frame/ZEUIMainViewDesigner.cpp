// The main view's openers of the designer's dock tabs (the library, the objects tree and the inspector).
#include "designer/ZEUIDesignObjectTableView.h"
#include "designer/ZEUIDesignObjectsTreeView.h"
#include "designer/ZEUIDesignedUtility.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "frame/ZEUIMainView.h"

namespace frame {

// Opens the designer's dock tabs through one shared path. Each opener hands over its own kept slot
// with the class, key, title, dock side and rate. A kept tab that is still in the dock tree is
// only refreshed and returned; otherwise a new info is docked beside a target tab, or handed to
// placeTab when that fails. The result goes into the slot and into designerTabs_, where later
// calls look for their target.
std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::openDesignerTab(std::shared_ptr<dock::ZEUIDockViewInfo>& kept,
                                                                      const platform::Class* cls, const char* key,
                                                                      const char* title, uint64_t dockType,
                                                                      double rate) {
    if (kept && dockHead && dockHead->getDockNodePacket(kept.get())) {
        reflashViews();
        return kept;
    }
    auto info = dock::ZEUIDockViewInfo::create(cls, key, title, getWindowID());
    // Beside the newest designer tab still open; else beside the current tab.
    std::shared_ptr<dock::ZEUIDockViewInfo> target;
    // Entries whose tab has gone, or is no longer in the dock tree, are passed over, so the search
    // ends at the newest one still docked.
    for (auto it = designerTabs_.rbegin(); it != designerTabs_.rend() && !target; ++it)
        if (auto tab = it->lock(); tab && dockHead && dockHead->getDockNodePacket(tab.get())) target = tab;
    if (!target) target = dock::DockShellState::instance().currentTabViewInfo();
    // The current tab comes from shared dock state and may have no node under this dockHead, so it
    // is looked up here before it can serve as a target.
    if (dockHead && target && dockHead->getDockNodePacket(target.get()) &&
        dockHead->dockViewInfo(info, target.get(), dockType, rate)) {
        activeDockViewInfo(info.get());
    } else {
        placeTab(info);
    }
    // kept refers to the caller's member, so this assignment is what lets the next call take the
    // early return.
    kept = info;
    designerTabs_.push_back(info);
    reflashViews();
    return info;
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doNewDesignedLibraryView() {
    return openDesignerTab(viewInfoDesignedLibrary_, &designer::ZEUIDesignObjectScrollTableView::staticClass(),
                           "DesignedLibrary", "📚图表库", dock::kDockBottom, 0.4);
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doNewDesignedObjectsTreeView() {
    return openDesignerTab(viewInfoDesignedObjectsTree_, &designer::ZEUIDesignObjectsTreePanelView::staticClass(),
                           "DesignedObjectsTree", "🌲图表树", dock::kDockRight, 0.5);
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doNewDesignedPropertyView() {
    return openDesignerTab(viewInfoDesignedProperty_, &designer::ZEUIDesignedUtility::staticClass(), "DesignedProperty",
                           "📈图表属性", dock::kDockRight, 0.3);
}

}  // namespace frame
