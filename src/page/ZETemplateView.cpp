// The template view's registries, lookups, child cache and type switches.
#include "page/ZETemplateView.h"

#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEViewExtensions.h"

namespace page {

using widgets::ZEUIView;

// The strings are the names under which the members are declared to the class system, so they have
// to keep their spelling, "processContraints" included, even if a C++ member is renamed.
HX_CLASS(ZEUIViewTemplate) {
    c.declare({
        property("embedScript", &ZEUIViewTemplate::embedScript, &ZEUIViewTemplate::setEmbedScript),
        property("processContraints", &ZEUIViewTemplate::processContraints,
                 &ZEUIViewTemplate::setProcessContraints),
        method("addbindProperty:", &ZEUIViewTemplate::addbindProperty),
        method("unInitialize", &ZEUIViewTemplate::unInitialize),
    });
}

namespace {

// Does nothing without a page or a name. An object added before the template is on a page
// therefore gets no script global at that moment; fillJSContext makes up for it for providers.
void publish(ZEUIPage* page, const std::string& name, const std::shared_ptr<platform::Object>& object) {
    if (page && !name.empty()) ZEPageServices::current().setScriptGlobal(*page, name, object);
}

// Has the same guard as publish, so a name that could not be published is not withdrawn either.
void withdraw(ZEUIPage* page, const std::string& name) {
    if (page && !name.empty()) ZEPageServices::current().removeScriptGlobal(*page, name);
}

// Collects shared pointers before the caller acts on them, so the templates stay alive even if
// unloading changes the view tree.
template <class T>
std::vector<std::shared_ptr<ZEUIViewTemplate>> templatesBelow(T& view) {
    std::vector<std::shared_ptr<ZEUIViewTemplate>> out;
    for (const auto& v : widgets::allSubViews(view))
        if (auto t = std::dynamic_pointer_cast<ZEUIViewTemplate>(v)) out.push_back(t);
    return out;
}

}  // namespace

ZEUIViewTemplate::ZEUIViewTemplate() {
    setTagname(std::string("viewtemplate"));
}

ZEUIViewTemplate::~ZEUIViewTemplate() {
    // A view may be destroyed late in shutdown, when the log has already stopped.
    if (platform::AppLog::isRunning()) HXLOG("dealloc {}", name().value_or("(null)"));
}

// Null when there is no page or it is not a ZEUIPage. The pointer does not own the page, so use it
// at once and do not store it.
ZEUIPage* ZEUIViewTemplate::ownPage() {
    return dynamic_cast<ZEUIPage*>(page().get());
}

// Made on first use because it needs the shared pointer to this view, which does not exist yet
// while the constructor runs.
widgets::ZEBindManager& ZEUIViewTemplate::bindManager() {
    if (!bindManager_)
        bindManager_ =
            std::make_shared<widgets::ZEBindManager>(std::static_pointer_cast<ZEUIView>(sharedView()));
    return *bindManager_;
}

// ---- registries

bool ZEUIViewTemplate::addToTemplate(const std::string& name,
                                     const std::shared_ptr<data::ZEDataProvider>& provider) {
    // A refused registration publishes nothing, so the script global of an object registered
    // earlier is left alone.
    if (!provider || name.empty() || !dictSDB.add(name, provider)) return false;
    // The registry key and the script name may differ: getSdb finds the provider by the key, while
    // scripts see it under the provider's own name. unInitialize has to withdraw that same name.
    publish(ownPage(), provider->name(), provider);
    return true;
}

bool ZEUIViewTemplate::addToTemplate(const std::string& name,
                                     const std::shared_ptr<data::ZEDataSet>& dataSet) {
    if (!dataSet || name.empty() || !dictDataSet.add(name, dataSet)) return false;
    publish(ownPage(), dataSet->name().value_or(""), dataSet);
    return true;
}

bool ZEUIViewTemplate::addToTemplate(const std::string& name,
                                     const std::shared_ptr<data::ZEDataSource>& dataSource) {
    if (!dataSource || name.empty() || !dictDS.add(name, dataSource)) return false;
    // A data source is published under its registry key, unlike providers and data sets, which use
    // their own names.
    publish(ownPage(), name, dataSource);
    return true;
}

std::shared_ptr<data::ZEDataProvider> ZEUIViewTemplate::getSdb(const std::string& name) {
    if (name.empty()) return nullptr;
    // The template's own provider hides one the page services know under the same key.
    if (auto own = dictSDB.get(name)) return own;
    return ZEPageServices::current().dataProviderForKey(name);
}

std::shared_ptr<data::ZEDataSet> ZEUIViewTemplate::getDataSet(const std::string& name) {
    if (name.empty()) return nullptr;
    if (auto own = dictDataSet.get(name)) return own;
    return ZEPageServices::current().dataSetForKey(name);
}

// Looks in this template only; there is no fallback to the page services as for providers and data
// sets.
std::shared_ptr<data::ZEDataSource> ZEUIViewTemplate::getDataSource(const std::string& name) {
    return name.empty() ? nullptr : dictDS.get(name);
}

// ---- script context and bindings

void ZEUIViewTemplate::fillJSContext() {
    ZEUIPage* p = ownPage();
    if (!p) return;
    ZEPageServices::current().fillWidgetsJSContext(*p, *this);
    // Runs once there is a page, so providers whose publish was skipped earlier get their script
    // global now.
    for (const auto& [key, provider] : dictSDB.items()) publish(p, provider->name(), provider);
}

// Unloads this template's bindings and then those of every template below it, since each template
// has a bind manager of its own.
void ZEUIViewTemplate::unLoadBindInfo() {
    bindManager().unLoadBindInfo();
    for (const auto& t : templatesBelow(*this)) t->bindManager().unLoadBindInfo();
}

// The same walk with the delete flag off, for a view that is swapped out and may be shown again
// from the cache.
void ZEUIViewTemplate::unLoadBindInfoNotDelete() {
    bindManager().unLoadBindInfoDelete(false);
    for (const auto& t : templatesBelow(*this)) t->bindManager().unLoadBindInfoDelete(false);
}

void ZEUIViewTemplate::addbindProperty(const std::string& property) {
    setBindDictionaryInfo(platform::Value(std::string()), property);
}

// Takes the template out of the page's script context and empties it. Bindings go first, while the
// objects they join are still registered; globals go next, because their names are read from the
// registries cleared afterwards. A second call finds the registries empty, so repeating it is
// harmless to them.
void ZEUIViewTemplate::unInitialize() {
    unLoadBindInfo();
    ZEUIPage* p = ownPage();
    for (const auto& v : widgets::allSubViews(*this))
        if (auto* w = dynamic_cast<ZEUIView*>(v.get()); w && w->name()) withdraw(p, *w->name());
    for (const auto& [key, provider] : dictSDB.items()) withdraw(p, provider->name());
    for (const auto& [key, set] : dictDataSet.items()) withdraw(p, set->name().value_or(""));
    // The key is the name addToTemplate published for a data source.
    for (const auto& [key, source] : dictDS.items()) withdraw(p, key);
    dictSDB.clear();
    dictDataSet.clear();
    dictDS.clear();
    // Nested template views are reached more than once; the later calls find empty registries.
    for (const auto& v : widgets::allSubViews(*this)) {
        // A nested template clears its own registries through this same method; an ordinary widget
        // only gives up its providers.
        if (auto t = std::dynamic_pointer_cast<ZEUIViewTemplate>(v))
            t->unInitialize();
        else if (auto* w = dynamic_cast<ZEUIView*>(v.get()))
            w->removeSDB();
    }
}

// ---- lookups

std::shared_ptr<ZEUIView> ZEUIViewTemplate::getWidgets(const std::string& name) {
    if (name.empty()) return nullptr;
    // Besides the fixed word "template", the view answers to its name and its identify. An unset
    // name or identify equals no string, so it cannot match by accident.
    if (name == "template" || name == this->name() || name == identify)
        return std::static_pointer_cast<ZEUIView>(sharedView());
    return getChildView(name, *this);
}

std::shared_ptr<ZEUIView> ZEUIViewTemplate::getWidgets(const std::string& name, const std::string& type) {
    if (name.empty()) return nullptr;
    if (templatetype == type && (name == "template" || name == this->name() || name == identify))
        return std::static_pointer_cast<ZEUIView>(sharedView());
    return getChildView(name, *this);
}

// Searches depth first in subview order and returns the first match. If the first subview contains
// a widget X and the second subview is itself called X, the inner one is returned. The starting
// view is matched by name only, subviews by identify or name.
std::shared_ptr<ZEUIView> ZEUIViewTemplate::getChildView(const std::string& name, platform::View& parent) {
    if (name.empty()) return nullptr;
    auto* self = dynamic_cast<ZEUIView*>(&parent);
    if (self && self->name() == name) return std::static_pointer_cast<ZEUIView>(parent.sharedView());
    for (const auto& sub : parent.subviews()) {
        if (auto* w = dynamic_cast<ZEUIView*>(sub.get()); w && (w->identify == name || w->name() == name))
            return std::static_pointer_cast<ZEUIView>(sub);
        // Plain platform views cannot match but are still searched, so widgets inside them are
        // found.
        if (auto found = getChildView(name, *sub)) return found;
    }
    return nullptr;
}

std::shared_ptr<ZEUIView> ZEUIViewTemplate::getChildView(const std::string& name, platform::View& parent,
                                                         const std::string& type) {
    if (name.empty()) return nullptr;
    auto* self = dynamic_cast<ZEUIView*>(&parent);
    if (self && self->templatetype == type && self->name() == name)
        return std::static_pointer_cast<ZEUIView>(parent.sharedView());
    for (const auto& sub : parent.subviews()) {
        auto* w = dynamic_cast<ZEUIView*>(sub.get());
        if (w && w->templatetype == type) {
            if (w->identify == name || w->name() == name) return std::static_pointer_cast<ZEUIView>(sub);
            // A view of the wanted type with another name closes its branch; the search goes
            // deeper only through views of other types.
            continue;
        }
        if (auto found = getChildView(name, *sub, type)) return found;
    }
    return nullptr;
}

// ---- child cache

void ZEUIViewTemplate::addToCache(const std::string& key, const std::shared_ptr<platform::View>& view) {
    // Keeps at most one entry per key. A template that is replaced has its bindings unloaded
    // before it leaves the cache.
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->first == key) {
            if (auto t = std::dynamic_pointer_cast<ZEUIViewTemplate>(it->second)) t->unLoadBindInfo();
            cache_.erase(it);
            // The erase invalidates the iterator, so the loop must end here.
            break;
        }
    // A null view stores nothing, so calling with null just drops the entry for the key.
    if (view && !key.empty()) cache_.emplace_back(key, view);
}

// Only forgets the entry: bindings, registries and the view's place in the tree stay as they are,
// unlike in evict.
void ZEUIViewTemplate::removeFromCache(const std::string& key) {
    if (key.empty()) return;
    std::erase_if(cache_, [&](const CacheEntry& e) { return e.first == key; });
}

// Compares by address and removes the first entry that holds the view.
void ZEUIViewTemplate::removeFromCacheByView(const platform::View& view) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->second.get() == &view) {
            cache_.erase(it);
            return;
        }
}

bool ZEUIViewTemplate::isViewCached(const platform::View& view) const {
    for (const auto& e : cache_)
        if (e.second.get() == &view) return true;
    return false;
}

std::shared_ptr<platform::View> ZEUIViewTemplate::getViewCached(const std::string& key) const {
    if (key.empty()) return nullptr;
    for (const auto& e : cache_)
        if (e.first == key) return e.second;
    return nullptr;
}

// With dynamicreload set, name "quote" and type "stock" give "quote|stock"; otherwise ref takes
// the place of the name, and an unset one is written as "(null)". Store and look up with the same
// dynamicreload setting, or the keys will not meet.
std::string ZEUIViewTemplate::childCacheKey(const std::string& type) const {
    const Text& owner = dynamicreload ? name() : ref;
    return owner.value_or("(null)") + "|" + type;
}

// ---- type switching

size_t ZEUIViewTemplate::calcChildViewSdbCount(const platform::View& view) {
    size_t count = 0;
    if (auto* w = dynamic_cast<const ZEUIView*>(&view)) count += w->getDataProviders().size();
    for (const auto& sub : view.subviews()) count += calcChildViewSdbCount(*sub);
    return count;
}

size_t ZEUIViewTemplate::calcPageSdbCountWithoutView(const platform::View* child) {
    auto p = page();
    size_t count = p ? calcChildViewSdbCount(*p) : 0;
    // A dynamic switch takes the old view out of the tree, so cached views have to be added to the
    // page's count. A page with 30 providers and a cached view with 8 give 38. The child is left
    // out because it is already counted as part of the page.
    if (dynamicreload)
        for (const auto& [key, view] : cache_)
            if (view.get() != child) count += calcChildViewSdbCount(*view);
    return count;
}

// Empties the cache apart from the view to keep and views marked addtotemplatecache; it does not
// stop once the count is back under the limit.
void ZEUIViewTemplate::evict(const platform::View* keep, bool dynamic) {
    // Key and view of one entry go together; order has no visible effect, every candidate goes.
    for (size_t i = cache_.size(); i-- > 0;) {
        // This copy keeps the view alive after its cache entry is erased, as it is still used
        // below.
        std::shared_ptr<platform::View> view = cache_[i].second;
        auto* w = dynamic_cast<ZEUIView*>(view.get());
        if (view.get() == keep || (w && w->addtotemplatecache)) continue;
        if (!dynamic && w && w->identify) bindManager().removeBindInfo(*w->identify);
        cache_.erase(cache_.begin() + static_cast<std::ptrdiff_t>(i));
        // unInitialize looks up the page to withdraw script globals, so it runs before the view is
        // taken out of the tree.
        if (auto t = std::dynamic_pointer_cast<ZEUIViewTemplate>(view)) t->unInitialize();
        if (w) w->clearDataProviders();
        // Dynamic switching has already taken the replaced views out of the tree and off the page;
        // the static way leaves them in place as hidden subviews, so they are detached below.
        if (dynamic) continue;
        view->removeFromSuperview();
        if (ZEUIPage* p = ownPage(); p && w) p->removeFromPage(*w);
    }
}

// Shows one child and keeps the others as hidden subviews, so switching back is quick but their
// providers go on counting. Returns null, with nothing changed, when no child is given and none is
// cached for the type, or when the child is not a ZEUIView.
std::shared_ptr<platform::View> ZEUIViewTemplate::changeTemplateChildType(
    const std::string& type, std::shared_ptr<platform::View> child) {
    if (!child) child = getViewCached(childCacheKey(type));
    auto* c = dynamic_cast<ZEUIView*>(child.get());
    if (!c) return nullptr;
    c->setTemplatetype(type);
    ZEUIPage* p = ownPage();
    // Asks which view now stands in this template under the child's identify: none, the child
    // itself or another view.
    std::shared_ptr<platform::View> current =
        p ? p->getWidgetWithView(c->identify.value_or(""), *this) : getWidgets(c->identify.value_or(""));
    // Serialize ids are worked out again only when a subview was added, since hiding does not
    // change the list.
    if (!current) {
        addSubview(child);
        calcSubviewsSerializeId();
    } else if (current != child) {
        current->setHidden(true);
    }
    // Loops over a copy, so a change to the subviews during the loop cannot invalidate it. Only
    // sibling templates are hidden; other subviews stay as they are.
    for (const auto& sub : std::vector<std::shared_ptr<platform::View>>(subviews())) {
        auto t = std::dynamic_pointer_cast<ZEUIViewTemplate>(sub);
        if (!t || sub == child) continue;
        t->setHidden(true);
        bindManager().removeDestBindInfoDelete(t->identify.value_or(""), false);
    }
    child->setHidden(false);
    HXLOG("changeTemplateChildType sdb_count = {} begin", calcPageSdbCountWithoutView(child.get()));
    // The comparison is strict: a count equal to kSdbLimit evicts nothing. The count is taken
    // after the child was added, so its own providers are included.
    if (calcPageSdbCountWithoutView(child.get()) > kSdbLimit) evict(child.get(), false);
    HXLOG("changeTemplateChildType sdb_count = {} end", calcPageSdbCountWithoutView(child.get()));
    return child;
}

// Swaps the child in for the view that holds its identify instead of hiding it beside the others.
// The replaced view keeps its data only if it is in the cache, from which a later switch can bring
// it back.
std::shared_ptr<platform::View> ZEUIViewTemplate::changeTemplateChildTypeDynamic(
    const std::string& type, std::shared_ptr<platform::View> child) {
    if (!child) child = getViewCached(childCacheKey(type));
    auto c = std::dynamic_pointer_cast<ZEUIView>(child);
    if (!c) return nullptr;
    ZEUIPage* p = ownPage();
    // Binding information is filled in before the child enters the tree, from its own bind manager
    // if it is a template and from the page's bindings for its children.
    if (auto t = std::dynamic_pointer_cast<ZEUIViewTemplate>(child))
        t->bindManager().fillSrcBindInfo(t->identify.value_or(""));
    if (p) widgets::ZEBindManager::fillChildrenBindInfo(p->bindInfos, c.get());
    c->setTemplatetype(type);
    std::shared_ptr<platform::View> current =
        p ? p->getWidgetWithView(c->identify.value_or(""), *this) : getWidgets(c->identify.value_or(""));
    if (!current) {
        addSubview(child);
    } else if (current != child) {
        auto old = std::dynamic_pointer_cast<ZEUIView>(current);
        // The bindings are unloaded with the delete flag off because the old view may return from
        // the cache.
        if (auto t = std::dynamic_pointer_cast<ZEUIViewTemplate>(current)) t->unLoadBindInfoNotDelete();
        // Comes before addToPage below: if the old and the new view share a name, the other order
        // could remove the new entry.
        if (p && old) p->removeFromPage(*old);
        replaceKeepingLayoutSuperview(current, child, false);
        current->setHidden(true);
        // Nothing will bring an uncached view back through this template, so its registries,
        // script globals and providers are released now.
        if (!isViewCached(*current)) {
            if (auto t = std::dynamic_pointer_cast<ZEUIViewTemplate>(current)) t->unInitialize();
            if (old) old->clearDataProviders();
        }
    }
    calcSubviewsSerializeId();
    if (p && c->name()) p->addToPage(*c->name(), c);
    child->setHidden(false);
    // Uses its own limit, and the count covers cached views when dynamicreload is set. The true
    // flag makes evict skip the detaching, as these views are no longer in the tree.
    if (calcPageSdbCountWithoutView(child.get()) > kSdbLimitDynamic) evict(child.get(), true);
    return child;
}

// ---- saved state

void ZEUIViewTemplate::serializeCachedView(platform::XMLElement root) {
    // Works on a copy, which also holds the views, so serializing may change the cache without
    // breaking the loop.
    for (const auto& [key, view] : std::vector<CacheEntry>(cache_))
        widgets::ZESerialize::serializeForView(*view, root);
}

// Sets the flag on the view and down through its ZEUIView children. A plain platform view ends its
// branch, so widgets below one are not reached; null does nothing.
void ZEUIViewTemplate::disableUnSerializeForView(bool flag, platform::View* view) {
    auto* w = dynamic_cast<ZEUIView*>(view);
    if (!w) return;
    w->ZEUIView::disableUnSerialize = flag;
    for (const auto& sub : view->subviews())
        if (dynamic_cast<ZEUIView*>(sub.get())) disableUnSerializeForView(flag, sub.get());
}

}  // namespace page
