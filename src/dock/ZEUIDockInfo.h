// The leaves of the dock split tree: a tab group (ordered tab records with one active tab, shown by one
// dock view with one tab strip) and the tab record (content class and view, key and title, window,
// flags, and the rectangles the layout and the strip compute). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace platform {
class Class;
class Image;
class View;
}  // namespace platform

namespace xbase {
class ZEUIDesignObjectPacket;
}

namespace dock {

class ZEUIDockView;

class ZEUIDockViewInfo : public platform::Object {
    HX_OBJECT(platform::Object)

    ZEUIDockViewInfo() = default;
    // A record for a content class, key and title (and window id); its design-object record names it.
    static std::shared_ptr<ZEUIDockViewInfo> create(
        const platform::Class* appClass, const std::string& key, const std::string& title,
        const std::optional<std::string>& windowID = std::nullopt);

    const platform::Class* getAppClass() const { return appClass_; }
    // The content view; onlyIfExists false makes it on the first call (a page host of the record's key
    // and window for page-host classes).
    std::shared_ptr<platform::View> getAppView(bool onlyIfExists);

    std::shared_ptr<xbase::ZEUIDesignObjectPacket> objectPacket;
    bool isDockLocked = false;
    bool isHideTitle = false;
    uint8_t showClose = 1;
    uint8_t dynamicLoad = 0;
    uint8_t dynamicLoaded = 0;
    std::shared_ptr<platform::Image> image;
    int64_t titleWidth = 0;
    int64_t widthOfAuxiliaryMainTab = 0;
    std::optional<std::string> pageFilePath;
    platform::Rect rectView;
    platform::Rect rectTabItem;

    // The key (stringObjectID) and title (stringObjectName) of the design-object record.
    std::string key() const;
    std::string title() const;
    std::string windowID() const;

  private:
    const platform::Class* appClass_ = nullptr;
    std::shared_ptr<platform::View> appView_;
};

using TabList = std::vector<std::shared_ptr<ZEUIDockViewInfo>>;

class ZEUIDockInfo : public platform::Object {
    HX_OBJECT(platform::Object)

    ZEUIDockInfo() = default;
    ZEUIDockInfo(const std::shared_ptr<ZEUIDockViewInfo>& info, bool allowDragOut, bool useSystemColorScheme);

    // Makes the group's dock view when it has none and adds it to the container once.
    void initDockViewInView(platform::View& container);
    void addViewInfo(const std::shared_ptr<ZEUIDockViewInfo>& info);
    // Right after another record; appends when that one is not in the group.
    void insertViewInfo(const std::shared_ptr<ZEUIDockViewInfo>& info,
                        const std::shared_ptr<ZEUIDockViewInfo>& after);
    bool hasViewInfo(const ZEUIDockViewInfo* info) const;
    // Position in the group, or -1.
    int64_t indexOf(const ZEUIDockViewInfo* info) const;
    // The active tab after the index is brought into the list; null for a group without tabs.
    std::shared_ptr<ZEUIDockViewInfo> getActiveViewInfo();
    // Brings the active index into [0, count - 1] (0 for an empty group).
    void clampActIndex();
    size_t count() const { return viewInfos ? viewInfos->size() : 0; }

    bool isAllowDragOut = false;
    bool useSystemColorScheme = false;
    std::shared_ptr<ZEUIDockView> dockView;
    // Absent until the first tab; the tab strip shares the same list.
    std::shared_ptr<TabList> viewInfos;
    int64_t actIndex = 0;
};

}  // namespace dock
