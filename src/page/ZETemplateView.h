// The template view: a sub-page inside a page with its own registries of providers, datasets and data
// sources, its own binding manager, property overrides for the widgets of its content, and a cache of
// child views, one per template type, between which it switches. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "page/ZEPageServices.h"
#include "platform/foundation/XMLDocument.h"
#include "page/ZEUIPage.h"
#include "widgets/ZEBindManager.h"
#include "widgets/ZESerialize.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWidgetServices.h"

namespace page {

class ZEUIViewTemplate : public widgets::ZEUIView,
                         public ZETemplateScope,
                         public widgets::ZEWidgetTemplate,
                         public widgets::ZESerializeTemplate {
    HX_OBJECT(widgets::ZEUIView)
    using View = widgets::ZEUIView;
    using PropertyTable = std::map<std::string, std::map<std::string, std::string>>;
    using CacheEntry = std::pair<std::string, std::shared_ptr<platform::View>>;

    // Above this many page providers a switch evicts every other unpinned cached child.
    static constexpr size_t kSdbLimit = 75, kSdbLimitDynamic = 65;

    ZEUIViewTemplate();
    ~ZEUIViewTemplate() override;

    void unInitialize();

    // ---- registries (a registration also publishes the object as a page script global)
    bool addToTemplate(const std::string& name,
                       const std::shared_ptr<data::ZEDataProvider>& provider) override;
    bool addToTemplate(const std::string& name, const std::shared_ptr<data::ZEDataSet>& dataSet) override;
    bool addToTemplate(const std::string& name,
                       const std::shared_ptr<data::ZEDataSource>& dataSource) override;
    using View::removeSDB;
    void removeSDB(const std::string& name) { dictSDB.remove(name); }
    void removeDataset(const std::string& name) { dictDataSet.remove(name); }
    void removeDataSource(const std::string& name) { dictDS.remove(name); }
    std::shared_ptr<data::ZEDataProvider> getSdb(const std::string& name) override;
    std::shared_ptr<data::ZEDataSet> getDataSet(const std::string& name) override;
    std::shared_ptr<data::ZEDataSource> getDataSource(const std::string& name) override;
    const ZENamedRegistry<data::ZEDataProvider>& getSdbs() const { return dictSDB; }
    const ZENamedRegistry<data::ZEDataSet>& getDatasets() const { return dictDataSet; }
    std::shared_ptr<data::ZEDataProvider> templateSdb(const std::string& name) override {
        return getSdb(name);
    }
    std::shared_ptr<data::ZEDataSet> templateDataSet(const std::string& name) override {
        return getDataSet(name);
    }

    // ---- script context and bindings
    void fillJSContext();
    widgets::ZEBindManager& bindManager();
    widgets::ZEBindManager& templateBindManager() override { return bindManager(); }
    void fillBindInfo() { bindManager().fillBindInfo(); }
    void unLoadBindInfo();
    void unLoadBindInfoNotDelete();
    void addbindProperty(const std::string& property);

    // ---- lookups
    std::shared_ptr<View> getWidgets(const std::string& name) override;
    std::shared_ptr<View> getWidgets(const std::string& name, const std::string& type);
    std::shared_ptr<View> templateWidget(const std::string& name) override { return getWidgets(name); }
    static std::shared_ptr<View> getChildView(const std::string& name, platform::View& parent);
    static std::shared_ptr<View> getChildView(const std::string& name, platform::View& parent, const std::string& type);

    // ---- child cache, in insertion order
    void addToCache(const std::string& key, const std::shared_ptr<platform::View>& view);
    void removeFromCache(const std::string& key);
    void removeFromCacheByView(const platform::View& view);
    bool isViewCached(const platform::View& view) const override;
    std::shared_ptr<platform::View> getViewCached(const std::string& key) const;
    const std::vector<CacheEntry>& cacheViewDic() const { return cache_; }
    // "owner|type": the owner is the name for dynamic reloads, else the ref.
    std::string childCacheKey(const std::string& type) const;

    // ---- type switching; both answer the child now shown, or null
    std::shared_ptr<platform::View> changeTemplateChildType(const std::string& type, std::shared_ptr<platform::View> child);
    std::shared_ptr<platform::View> changeTemplateChildTypeDynamic(const std::string& type,
                                                                   std::shared_ptr<platform::View> child);
    static size_t calcChildViewSdbCount(const platform::View& view);
    size_t calcPageSdbCountWithoutView(const platform::View* child);

    // ---- saved state
    void serialize(platform::XMLElement root) override { serializeCachedView(root); }
    void serializeCachedView(platform::XMLElement root);
    void disableUnSerialize(bool flag) override { disableUnSerializeForView(flag, this); }
    static void disableUnSerializeForView(bool flag, platform::View* view);

    // ---- flags and overrides
    bool embedScript() const { return embedScript_; }
    void setEmbedScript(bool on) { embedScript_ = on; }
    bool processContraints() const override { return processContraints_; }
    void setProcessContraints(bool on) { processContraints_ = on; }
    PropertyTable& cacheProperty() { return cacheProperty_; }
    // The rewritten definition an inline expansion built its widgets from (they keep its elements).
    std::shared_ptr<platform::XMLDocument> expandedDefinition;
    // The template documents its widgets were built from, kept: the file may be read again while the
    // widgets and the loader's tables still hold its elements.
    std::vector<std::shared_ptr<const void>> definitionDocuments;

  private:
    ZEUIPage* ownPage();
    // Evicts every cached child but the current one and the pinned ones.
    void evict(const platform::View* keep, bool dynamic);

    std::shared_ptr<widgets::ZEBindManager> bindManager_;
    ZENamedRegistry<data::ZEDataProvider> dictSDB;
    ZENamedRegistry<data::ZEDataSource> dictDS;
    ZENamedRegistry<data::ZEDataSet> dictDataSet;
    std::vector<CacheEntry> cache_;
    bool embedScript_ = false;
    bool processContraints_ = false;
    PropertyTable cacheProperty_;
};

}  // namespace page
