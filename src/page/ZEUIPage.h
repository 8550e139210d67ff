// The root view of a loaded page: the page's registries of widgets, data providers, data sources and
// datasets by name, its bindings, style sheet, tab order and lifecycle state. Its script context,
// saved state and hosts are reached through ZEPageServices.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/ZEDataSource.h"
#include "page/ZEPageServices.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/script/ScriptContext.h"
#include "widgets/ZEBindManager.h"
#include "widgets/ZEDataBinding.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWStyleSheet.h"
#include "widgets/ZEWidgetDataPage.h"
#include "widgets/ZEWidgetServices.h"

namespace data {
class ZEDataProvider;
class ZEDataSet;
}  // namespace data
namespace connection {
class SDBQueryEngine;
class SDBQueryDataPacket;
}  // namespace connection
namespace data { class ZEScriptSDBAdapter; }


namespace platform {
class Window;
}

namespace page {

class ZEPageHost;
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
                 public data::ZEDataSourceOwner {
    HX_OBJECT(widgets::ZEUIView)
    using Text = std::optional<std::string>;
    using View = widgets::ZEUIView;

    // Page states.
    static constexpr uint64_t kStateNew = 0, kStateLoaded = 2, kStateShown = 8, kStateReplaced = 22;

    ZEUIPage();
    ~ZEUIPage() override;

    // ---- registration: false when refused (missing object or name, or a name already taken)
    bool addToPage(const std::string& name, const std::shared_ptr<View>& widget);
    bool addToPage(const std::string& name, const std::shared_ptr<data::ZEDataProvider>& provider);
    bool addToPage(const std::string& name, const std::shared_ptr<data::ZEDataSource>& dataSource);
    bool addToPage(const std::string& name, const std::shared_ptr<data::ZEDataSet>& dataSet);
    void removeSDB(const std::string& name) override;
    using View::removeSDB;
    void removeDataSource(const std::string& name) override;
    // Unregisters the view and everything below it: a registry entry (and its script global) goes
    // only when the view itself holds it, so removing a same-named twin leaves the registered one.
    void removeFromPage(View& view) override;

    // ---- lookups
    std::shared_ptr<View> getWidgets(const std::string& name) override;
    std::shared_ptr<data::ZEDataProvider> getSdb(const std::string& name) override;
    std::shared_ptr<data::ZESourceDataProvider> getSdb(std::string_view name) override;
    std::shared_ptr<data::ZEDataProvider> getSdb(const char* name) { return getSdb(std::string(name)); }
    std::shared_ptr<data::ZEDataSource> getDataSource(const std::string& name) override;
    std::shared_ptr<data::ZEDataSet> getDataSet(const std::string& name) override;
    std::shared_ptr<View> getWidgetFromChild(platform::View* view, const std::string& name);
    std::shared_ptr<data::ZEDataProvider> getSdbFromChild(platform::View* view, const std::string& name);
    std::shared_ptr<View> getWidgetWithView(const std::string& name, View& view) override;
    std::shared_ptr<View> getWidgetWithViewType(const std::string& name, View& view, const std::string& type) override;
    std::shared_ptr<data::ZEDataSet> getDataSetWithSerializeId(const std::string& serializeId, View& view);
    std::vector<std::shared_ptr<data::ZEDataSet>> findDataSet(const std::string& owner) const;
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
    // The widget side asks with itself as the selfview.
    std::shared_ptr<View> findWidgets(const platform::Point& point, View& asking) override {
        return std::dynamic_pointer_cast<View>(findWidgetsSelfview(point, &asking));
    }

    const ZENamedRegistry<View>& widgetRegistry() const { return dictAllWidgets_; }
    const ZENamedRegistry<data::ZEDataProvider>& sdbRegistry() const { return dictSDB_; }
    const ZENamedRegistry<data::ZEDataSource>& dataSourceRegistry() const { return dictDS_; }
    const ZENamedRegistry<data::ZEDataSet>& dataSetRegistry() const { return dictDataSet_; }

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
    std::shared_ptr<connection::SDBQueryEngine> queryEngine() override;
    void removeBindInfo(const std::string& name) override;
    int64_t latency() const override { return latency_; }
    void setLatency(int64_t latency) { latency_ = latency; }

    // ---- script context (ZEUIPageScript.cpp): made on first use, with "cpage" and the common globals
    platform::ScriptContext* scriptobj() override;
    // Whether the context was made and not dropped: no script of the page has run otherwise.
    bool hasScriptContext() const { return script_ && !script_->isReleased(); }
    // Sets a global of the context, now or when the context is made; withdrawing removes it.
    void publishGlobal(const std::string& name, platform::Value value);
    void withdrawGlobal(const std::string& name);
    void fillWidgetsJSContext(platform::View* view);
    void unfillWidgetsJSContext(platform::View* view);
    // Sets the global and calls the page's function "set" + Key with the value, when it has one.
    void setScriptValue(const platform::Value& value, const std::string& key);
    platform::Value getScriptValue(const std::string& key);
    // Drops the context for good: later scripts of the page do nothing.
    void unfillJSData();
    // A lifecycle script ("onpageload()", ...) runs only when the page defines the function it calls:
    // a page without one has nothing to run and nothing to log.
    void runLifecycleScript(const std::string& function, const std::string& script);
    std::shared_ptr<data::ZEScriptSDBAdapter> scriptSDB();
    // The page's "text/javascript" records as one text: file scripts and inline scripts in order.
    std::string pageScriptText(const std::vector<ZEScriptNode>& scripts);
    // The script console: the page's scripts gathered into a debug page that a web view of its own
    // loads, with the web engine's inspector opened on it. Said (log line and alert) when the engine
    // cannot run here.
    void showWebDebugTool();
    // Writes the debug page of the script records into the user's etc/debug_script folder (the page
    // file as pageDebug.xml, the scripts' files beside it); its path, or "" when it could not be written.
    std::string initWebViewScript(const std::vector<ZEScriptNode>& scripts);
    std::string saveDebugHTML(const std::string& html, const std::vector<std::string>& files);
    // The console's web view, once opened.
    const std::shared_ptr<platform::View>& webInspector() const { return webInspector_; }
    void rightMouseDown(const platform::Event& e) override;
    std::vector<ZEScriptNode> srcScriptArray;
  private:
    std::shared_ptr<platform::View> webInspector_;
    std::shared_ptr<platform::Window> webInspectorWindow_;

  public:

    // ---- bindings, URL parameters and the style-sheet chain (ZEUIPageBindings.cpp)
    std::shared_ptr<widgets::ZEPropertyBindInfo> addBindInfo(const Text& src, const Text& srcProp, const Text& dest,
                                                            const Text& destProp);
    void fillBindInfo(const std::string& name);
    void fillChildrenBindInfo(platform::View* view);
    void removeChildrenBindInfo(platform::View* view);
    void removeDestBindInfoDelete(const std::string& name, bool remove);
    void unLoadBindInfo();
    void unfillDataBind();
    void doLoadPageParams();
    // Whether the page file lies in a folder of the trusted page library.
    bool pageFromTrustedLibrary() const;
    widgets::ZEWStyleSheet* getParentWStyleSheet();
    void setInheritwstylesheet(bool inherit);
    void resetParentWStyleSheet();
    void viewDidMoveToSuperview() override;
    void viewDidSetFrameStyle() override;
    // The sheet's change handler: once loaded, a change re-styles the page and re-selects its
    // constraints.
    void installStyleChanged();

    // ---- focus and tab order (ZEUIPageFocus.cpp)
    void setTabOrderNames(const Text& names);
    void resetTabOrders();
    void keyDown(const platform::Event& e) override;
    bool switchFocus(int64_t direction);
    std::shared_ptr<View> nextFocusView(int64_t direction);
    bool focusFirstFocusView(int64_t direction);
    bool focusForSuperPage(int64_t direction);
    bool skipFocusView(const std::string& name, int64_t direction);
    std::shared_ptr<ZEUIPage> supperPage() const;
    void setDefaultFocusWidget(const Text& name);
    bool setPageDefaultFocusWidget();
    // A page shown by its host takes the keyboard: its remembered widget, else, when no shown view of
    // its window holds the focus, its first focusable widget in tab order (inner pages included).
    // `onlyWhenFree`: nothing at all while a shown view holds the focus.
    bool takeKeyboardFocus(bool onlyWhenFree = false);
    void subviewDidFocused(View& view) override;
    void subviewDidUnFocused(View& view) override;
    void layerForView(View& view, const std::optional<std::string>& data) override;
    void enableBrowserLayer();
    void disEnableBrowserLayer();
    // The inner page host the page stands in directly, or null.
    ZEPageHost* pageHost() const;

    // ---- queries, view cache, floating widgets, list zoom (ZEUIPageQueries.cpp)
    int64_t createQuery(const std::string& name, const std::string& remark,
                        const std::shared_ptr<platform::Object>& target);
    std::shared_ptr<connection::SDBQueryDataPacket> getQueryWithName(const std::string& name);
    std::shared_ptr<connection::SDBQueryDataPacket> getQueryWithIndex(int64_t index);
    // The same query without a reference taken on it or the engine, for a caller that runs nothing
    // which could close the engine or remove the query while it uses it.
    connection::SDBQueryDataPacket* queryInPlace(int64_t index) const;
    int64_t removeQuery(const std::shared_ptr<connection::SDBQueryDataPacket>& query);
    std::shared_ptr<connection::SDBQueryEngine> getQueryEngine() const { return queryEngine_.lock(); }
    void pausePageGroupRequest();
    void willDisplayAllSubViews();
    void didDisplayAllSubViews();
    void willUnDisplayAllSubViews();
    void didUnDisplayAllSubViews();
    void addToCache(const std::string& key, const std::shared_ptr<platform::View>& view);
    void removeFromCache(const std::string& key);
    bool isViewCached(const std::string& key) const;
    std::shared_ptr<platform::View> getViewCached(const std::string& key) const;
    void addSubFloatWidget(const std::shared_ptr<platform::View>& view, const Text& name);
    bool subFloatWidgetExist(const Text& name) const;
    void removeSubFloatWidget(const Text& name);
    void registerLiveResizeWidgets(const std::shared_ptr<platform::View>& widget);
    void unregisterLiveResizeWidgets(const std::shared_ptr<platform::View>& widget);
    void zoomtoListView(int64_t step);
    void adjustRowspaceListView(int64_t rowspace);
    void setF9NewestPriceShowStatus(bool shown);
    bool findF9NewestPriceShowStatus() const;
    std::shared_ptr<platform::View> findF9NewestPrice() const;
    void resetF9NewestPrice(const std::shared_ptr<platform::View>& dialog);
    bool bStopRequest = false;
    std::shared_ptr<platform::View> f9NewestPrice;
    std::vector<std::string> arrFloatWidgets;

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
    // The page as its own context holds it: the page owns the context, so it must not own the page.
    std::shared_ptr<platform::Object> unownedSelf();
    void removeFromPageRecursive(platform::View& view);
    // A registry entry as callers may keep it (the page's own entry does not own the page).
    std::shared_ptr<View> owned(const std::shared_ptr<View>& entry);

    ZENamedRegistry<View> dictAllWidgets_;
    ZENamedRegistry<data::ZEDataProvider> dictSDB_;
    ZENamedRegistry<data::ZEDataSource> dictDS_;
    ZENamedRegistry<data::ZEDataSet> dictDataSet_;
    std::weak_ptr<connection::SDBQueryEngine> queryEngine_;
    // What queryEngine_ points to, read only while it has not expired.
    connection::SDBQueryEngine* engineInPlace_ = nullptr;
    bool isAllowRequest_ = false;
    uint64_t pageState_ = kStateNew;
    int64_t latency_ = 500;
    Text caption_, zelkcode_, zelktype_;
    std::map<std::string, std::shared_ptr<platform::View>> cacheViewDic_;
    std::shared_ptr<data::ZEScriptSDBAdapter> scriptSDB_;
    bool scriptDropped_ = false;
    // Globals set before the context was made (the context is made when a script first needs it: a
    // page without scripts never pays for one); they are set, in any order, when it is made.
    std::unordered_map<std::string, platform::Value> pendingGlobals_;
    // Lets the sheet's handler, which may outlive the page, know that the page is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last: it goes first, before the widgets its globals name.
    std::unique_ptr<platform::ScriptContext> script_;
};

// The nearest template view at or above the view (the view itself included), or null.
ZETemplateScope* nearestTemplate(platform::View* view);

}  // namespace page
