/*
 * Builds tab records and the groups that hold them, and makes content views on demand. A record
 * keeps its key, title and window id in a design-object packet, and getAppView creates its view on
 * first request and then hands back the same one. A group keeps its records in a shared list that
 * appears with the first tab, plus an active index that clampActIndex corrects before
 * getActiveViewInfo reads the list.
 */
#include "dock/ZEUIDockInfo.h"

#include <algorithm>

#include "browser/ZEUIBrowser.h"
#include "dock/ZEUIDockView.h"
#include "platform/graphics/Image.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace dock {

HX_CLASS(ZEUIDockViewInfo) {
    // The strings are the names used for lookup at run time; a trailing colon marks a method that
    // takes an argument, so renaming a C++ member leaves its registered name as it was.
    c.declare({
        property("objectPacket", &ZEUIDockViewInfo::objectPacket),
        property("isDockLocked", &ZEUIDockViewInfo::isDockLocked),
        property("isHideTitle", &ZEUIDockViewInfo::isHideTitle),
        property("showClose", &ZEUIDockViewInfo::showClose),
        property("dynamicLoad", &ZEUIDockViewInfo::dynamicLoad),
        property("dynamicLoaded", &ZEUIDockViewInfo::dynamicLoaded),
        property("titleWidth", &ZEUIDockViewInfo::titleWidth),
        property("widthOfAuxiliaryMainTab", &ZEUIDockViewInfo::widthOfAuxiliaryMainTab),
        property("pageFilePath", &ZEUIDockViewInfo::pageFilePath),
        property("rectView", &ZEUIDockViewInfo::rectView),
        property("rectTabItem", &ZEUIDockViewInfo::rectTabItem),
        method("getAppView:", &ZEUIDockViewInfo::getAppView),
    });
}

HX_CLASS(ZEUIDockInfo) {
    c.declare({
        property("isAllowDragOut", &ZEUIDockInfo::isAllowDragOut),
        property("useSystemColorScheme", &ZEUIDockInfo::useSystemColorScheme),
        property("actIndex", &ZEUIDockInfo::actIndex),
        method("addViewInfo:", &ZEUIDockInfo::addViewInfo),
        method("getActiveViewInfo", &ZEUIDockInfo::getActiveViewInfo),
    });
}

std::shared_ptr<ZEUIDockViewInfo> ZEUIDockViewInfo::create(const platform::Class* appClass,
                                                           const std::string& key, const std::string& title,
                                                           const std::optional<std::string>& windowID) {
    auto info = std::make_shared<ZEUIDockViewInfo>();
    info->appClass_ = appClass;
    info->objectPacket = std::make_shared<xbase::ZEUIDesignObjectPacket>();
    // The packet is linked back to the record through a shared pointer, which is why records are
    // built by this factory and not by a constructor.
    info->objectPacket->setObject(info);
    info->objectPacket->stringObjectID = key;
    info->objectPacket->stringObjectName = title;
    // Without a window id the packet keeps its own initial value.
    if (windowID) info->objectPacket->windowID = windowID;
    return info;
}

// A missing packet and a missing id both give an empty string, so callers can't tell the two
// apart.
std::string ZEUIDockViewInfo::key() const {
    return objectPacket ? objectPacket->stringObjectID.value_or("") : std::string();
}
std::string ZEUIDockViewInfo::title() const {
    return objectPacket ? objectPacket->stringObjectName.value_or("") : std::string();
}
std::string ZEUIDockViewInfo::windowID() const {
    return objectPacket ? objectPacket->windowID.value_or("") : std::string();
}

std::shared_ptr<platform::View> ZEUIDockViewInfo::getAppView(bool onlyIfExists) {
    // With onlyIfExists true a view not made yet comes back as null, which lets searches run
    // without creating content.
    if (appView_ || onlyIfExists || !appClass_) return appView_;
    std::shared_ptr<platform::View> view;
    if (appClass_->isSubclassOf(browser::ZEUIBrowser::staticClass())) {
        // Whatever derived class was named, the host is a plain page host of the tab.
        view = std::make_shared<browser::ZEUIBrowser>(key(), windowID());
    } else if (appClass_->canCreate()) {
        view = std::dynamic_pointer_cast<platform::View>(appClass_->create());
    }
    // A class that can't be created, or whose object is not a view, gives null; nothing is stored,
    // so the next call tries again.
    if (!view) return nullptr;
    // The hook runs before appView_ is set, so getAppView(true) still returns null while it
    // executes.
    if (view->respondsToSelector("afterInitWithInfo:")) {
        const platform::Value arg(shared_from_this());
        view->performSelector("afterInitWithInfo:", std::span<const platform::Value>(&arg, 1));
    }
    appView_ = view;
    return appView_;
}

ZEUIDockInfo::ZEUIDockInfo(const std::shared_ptr<ZEUIDockViewInfo>& info, bool allowDragOut,
                           bool useSystemColors)
    : isAllowDragOut(allowDragOut), useSystemColorScheme(useSystemColors) {
    // A null record gives a group with no list at all, which count() reports as 0.
    if (info) addViewInfo(info);
}

void ZEUIDockInfo::initDockViewInView(platform::View& container) {
    if (!dockView) dockView = std::make_shared<ZEUIDockView>();
    // Layout calls this on each pass; the superview test stops the same view from being added
    // again.
    if (dockView->superview().get() != &container) container.addSubview(dockView);
}

void ZEUIDockInfo::addViewInfo(const std::shared_ptr<ZEUIDockViewInfo>& info) {
    if (!viewInfos) viewInfos = std::make_shared<TabList>();
    viewInfos->push_back(info);
}

void ZEUIDockInfo::insertViewInfo(const std::shared_ptr<ZEUIDockViewInfo>& info,
                                  const std::shared_ptr<ZEUIDockViewInfo>& after) {
    const int64_t at = indexOf(after.get());
    // A result of -1 also covers a null neighbour and a missing list, so the insert below can rely
    // on viewInfos. With the neighbour at 1, the new tab lands at 2.
    if (at < 0) return addViewInfo(info);
    viewInfos->insert(viewInfos->begin() + at + 1, info);
}

bool ZEUIDockInfo::hasViewInfo(const ZEUIDockViewInfo* info) const {
    return indexOf(info) >= 0;
}

// Compares addresses, not keys: two records with equal keys are different tabs here.
int64_t ZEUIDockInfo::indexOf(const ZEUIDockViewInfo* info) const {
    if (!viewInfos || !info) return -1;
    for (size_t i = 0; i < viewInfos->size(); ++i)
        if ((*viewInfos)[i].get() == info) return static_cast<int64_t>(i);
    return -1;
}

void ZEUIDockInfo::clampActIndex() {
    // The count is made signed first, so n - 1 is -1 for an empty group and is raised to 0 instead
    // of wrapping. Index 5 among 3 tabs becomes 2.
    const int64_t n = static_cast<int64_t>(count());
    if (actIndex <= 0)
        actIndex = 0;
    else if (actIndex >= n)
        actIndex = std::max<int64_t>(n - 1, 0);
}

std::shared_ptr<ZEUIDockViewInfo> ZEUIDockInfo::getActiveViewInfo() {
    // Stores the corrected index in the group, so this getter can change state.
    clampActIndex();
    if (count() == 0) return nullptr;
    return (*viewInfos)[static_cast<size_t>(actIndex)];
}

}  // namespace dock
