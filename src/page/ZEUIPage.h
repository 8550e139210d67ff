// The root view of a loaded page: the page's registries of widgets, data providers, data sources and
// datasets by name, its bindings, style sheet, tab order and lifecycle state. Its script context,
// saved state and hosts are reached through ZEPageServices.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/ZEDataSource.h"
#include "page/ZEPageServices.h"
#include "platform/foundation/XMLDocument.h"
#include "widgets/ZEBindManager.h"
#include "widgets/ZEDataBinding.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWStyleSheet.h"
#include "widgets/ZEWidgetDataPage.h"
#include "widgets/ZEWidgetServices.h"

class ZEDataProvider;
class ZEDataSet;
class SDBQueryEngine;

namespace page {

class ZEPageInfo;
class ZEUIPageDelegate;

// Objects by name in registration order. The first object registered under a name keeps it.
template <class T>
class ZENamedRegistry {
  public:
    bool add(const std::string& name, std::shared_ptr<T> object) {
        if (!index_.emplace(name, items_.size()).second) return false;
        items_.emplace_back(name, std::move(object));
        return true;
    }
    std::shared_ptr<T> get(const std::string& name) const {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : items_[it->second].second;
    }
    bool remove(const std::string& name) {
        auto it = index_.find(name);
        if (it == index_.end()) return false;
        size_t at = it->second;
        index_.erase(it);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
        for (size_t i = at; i < items_.size(); ++i) index_[items_[i].first] = i;
        return true;
    }
    void clear() {
        items_.clear();
        index_.clear();
    }
    bool empty() const { return items_.empty(); }
    size_t size() const { return items_.size(); }
    const std::vector<std::pair<std::string, std::shared_ptr<T>>>& items() const { return items_; }

  private:
    std::vector<std::pair<std::string, std::shared_ptr<T>>> items_;
    std::unordered_map<std::string, size_t> index_;
};

class ZEUIPage : public widgets::ZEUIView,
                 public widgets::ZEWidgetPage,
                 public widgets::ZEWidgetDataPage,
                 public ZEDataSourceOwner {
    HX_OBJECT(widgets::ZEUIView)
    using Text = std::optional<std::string>;
    using View = widgets::ZEUIView;

    // Page states.
    static constexpr uint64_t kStateNew = 0, kStateLoaded = 2, kStateShown = 8, kStateReplaced = 22;

    ZEUIPage();
    ~ZEUIPage() override;

    // ---- registration: false when refused (missing object or name, or a name already taken)
    bool addToPage(const std::string& name, const std::shared_ptr<View>& widget);
    bool addToPage(const std::string& name, const std::shared_ptr<ZEDataProvider>& provider);
    bool addToPage(const std::string& name, const std::shared_ptr<ZEDataSource>& dataSource);
    bool addToPage(const std::string& name, const std::shared_ptr<ZEDataSet>& dataSet);
    void removeSDB(const std::string& name) override;
    using View::removeSDB;
    void removeDataSource(const std::string& name) override;
    // Unregisters the view and everything below it: a registry entry (and its script global) goes
    // only when the view itself holds it, so removing a same-named twin leaves the registered one.
    void removeFromPage(View& view) override;

    // ---- lookups
    std::shared_ptr<View> getWidgets(const std::string& name) override;
    std::shared_ptr<ZEDataProvider> getSdb(const std::string& name) override;
    std::shared_ptr<ZESourceDataProvider> getSdb(std::string_view name) override;
    std::shared_ptr<ZEDataProvider> getSdb(const char* name) { return getSdb(std::string(name)); }
    std::shared_ptr<ZEDataSource> getDataSource(const std::string& name) const;
    std::shared_ptr<ZEDataSet> getDataSet(const std::string& name);
    std::shared_ptr<View> getWidgetFromChild(platform::View* view, const std::string& name);
    std::shared_ptr<ZEDataProvider> getSdbFromChild(platform::View* view, const std::string& name);
    std::shared_ptr<View> getWidgetWithView(const std::string& name, View& view) override;
    std::shared_ptr<View> getWidgetWithViewType(const std::string& name, View& view, const std::string& type) override;
    std::shared_ptr<ZEDataSet> getDataSetWithSerializeId(const std::string& serializeId, View& view);
    std::vector<std::shared_ptr<ZEDataSet>> findDataSet(const std::string& owner) const;
    // Registered widgets of exactly that class (not of classes derived from it).
    std::vector<std::shared_ptr<View>> findWidgetsWithClass(std::string_view className) const;
    std::vector<std::shared_ptr<View>> findWidgetsWithClassAndAncestor(std::string_view className,
                                                                      const platform::View* ancestor) const;
    static bool isDescendantOfView(const platform::View* view, const platform::View* ancestor);
    // Registered widgets whose key name equals the key (one leading "$" dropped), ignoring case.
    std::vector<std::shared_ptr<View>> getWidgetsByKeyName(std::string_view key) const;
    // The deepest visible view under a point (page coordinates) along the first matching branch.
    std::shared_ptr<platform::View> findWidgets(const platform::Point& point, const std::shared_ptr<platform::View>& parentView);
    std::shared_ptr<platform::View> findWidgetsSelfview(const platform::Point& point, View* selfview);

    const ZENamedRegistry<View>& widgetRegistry() const { return dictAllWidgets_; }
    const ZENamedRegistry<ZEDataProvider>& sdbRegistry() const { return dictSDB_; }
    const ZENamedRegistry<ZEDataSource>& dataSourceRegistry() const { return dictDS_; }
    const ZENamedRegistry<ZEDataSet>& dataSetRegistry() const { return dictDataSet_; }

    // ---- state, caption, identity
    uint32_t pageState() const override { return static_cast<uint32_t>(pageState_); }
    // Only 8 (shown) does something: it runs "onpageactive();".
    void setPageState(uint64_t state);
    const Text& caption() const { return caption_; }
    void setCaption(const Text& caption);
    void pageCaptionChange(platform::Object* sender, const std::string& caption);
    const Text& zelkcode() const { return zelkcode_; }
    void setZelkcode(Text code);
    const Text& zelktype() const { return zelktype_; }
    void setZelktype(Text type);
    std::optional<std::string> getWindowID() const;
    std::string getMainUrl();
    std::string description() const override;
    void onInitialize() override;
    void removeViewConstraints(platform::View& view);

    // ---- the load steps the loader drives (virtual: hosts and tests follow them)
    virtual void fillBindInfo();
    virtual void fillDataBind();
    virtual void fillJSContext();
    virtual void loadScript(const std::vector<ZEScriptNode>& scripts);
    virtual void applyFrameStyle();
    virtual void unSerialize();

    // ---- closing
    void closePage();
    void close(int64_t code);

    // ---- what widgets ask of their page
    bool isAllowRequest() const override { return isAllowRequest_; }
    void setIsAllowRequest(bool allow) override;
    void CommitPageGroupRequest() override;
    bool setWSSForView(platform::View& view) override;
    void executeScript(View& view, const std::string& script) override;
    using View::executeScript;
    void subviewDidHide(View& view) override { (void)view; }
    void subviewDidUnHide(View& view) override { (void)view; }
    std::shared_ptr<SDBQueryEngine> queryEngine() override;
    void removeBindInfo(const std::string& name) override;
    int64_t latency() const override { return latency_; }
    void setLatency(int64_t latency) { latency_ = latency; }

    // ---- declared fields (page attributes of the same names)
    bool canSerialize = true;
    bool canCacheUrl = true;
    bool inheritwstylesheet = true;
    bool isInCache = false;
    Text url, filePath, pageName, serializePath, stylechanged, pageVersion, defaultFocusWidget, tabOrderNames;
    Text defaultButton, indexChangeWidget, changeCycleParameters, sectorid;
    platform::Value listZelkCode;
    uint64_t pageType = 1;
    int64_t returnCode = 0;
    std::vector<std::string> tabOrders;
    widgets::ZEBindManager::List bindInfos;
    std::shared_ptr<widgets::ZEDataBinding> dataBinding;
    std::shared_ptr<widgets::ZEWStyleSheet> wstylesheet;
    std::weak_ptr<ZEPageInfo> pageInfo;
    std::weak_ptr<ZEUIPageDelegate> pageDelegate;
    // The parsed page file the widgets' elements live in.
    std::shared_ptr<platform::XMLDocument> document;

  private:
    void removeFromPageRecursive(platform::View& view);
    // A registry entry as callers may keep it (the page's own entry does not own the page).
    std::shared_ptr<View> owned(const std::shared_ptr<View>& entry);

    ZENamedRegistry<View> dictAllWidgets_;
    ZENamedRegistry<ZEDataProvider> dictSDB_;
    ZENamedRegistry<ZEDataSource> dictDS_;
    ZENamedRegistry<ZEDataSet> dictDataSet_;
    std::weak_ptr<SDBQueryEngine> queryEngine_;
    bool isAllowRequest_ = false;
    uint64_t pageState_ = kStateNew;
    int64_t latency_ = 500;
    Text caption_, zelkcode_, zelktype_;
};

// The nearest template view at or above the view (the view itself included), or null.
ZETemplateScope* nearestTemplate(platform::View* view);

}  // namespace page
