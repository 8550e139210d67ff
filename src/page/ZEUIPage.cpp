/*
 * Keeps a loaded page's named objects and answers lookups for them, first from its own registries
 * and then, depending on the kind, from shared services, the view tree or template views below it.
 * Registering a provider, data source or dataset also publishes it as a script global through
 * ZEPageServices, which carries out the script and saved-state work as well. The load steps are
 * thin calls that a loader drives from outside. The query engine is made on first demand and held
 * weakly, with the allow-request flag kept in step with it. closePage takes these parts down in a
 * fixed order.
 */
#include "page/ZEUIPage.h"

#include <fmt/format.h>

#include "connect/SDBQueryEngine.h"
#include "connect/SDBQueryEngineHost.h"
#include "connect/ZHFCConnectStatus.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Window.h"
#include "widgets/InterfaceCast.h"
#include "widgets/ZEStyleResources.h"
#include "widgets/ZEViewExtensions.h"

namespace page {

using widgets::ZEUIView;

// The names and selectors by which the page's fields and methods are reached dynamically.
// Overloaded methods go through lambdas that fix the argument type, since a bare member pointer
// would be ambiguous. pageState is read through a 32-bit getter and widened again, while its
// setter takes the full 64 bits and may run a script.
HX_CLASS(ZEUIPage) {
    c.declare({
        property("isAllowRequest", &ZEUIPage::isAllowRequest, &ZEUIPage::setIsAllowRequest),
        property("canSerialize", &ZEUIPage::canSerialize),
        property("canCacheUrl", &ZEUIPage::canCacheUrl),
        property(
            "inheritwstylesheet", [](const ZEUIPage& p) { return p.inheritwstylesheet; },
            &ZEUIPage::setInheritwstylesheet),
        property("isInCache", &ZEUIPage::isInCache),
        property("url", &ZEUIPage::url),
        property("filePath", &ZEUIPage::filePath),
        property("pageType", &ZEUIPage::pageType),
        property("pageName", &ZEUIPage::pageName),
        property("caption", &ZEUIPage::caption, &ZEUIPage::setCaption),
        property("zelkcode", &ZEUIPage::zelkcode, &ZEUIPage::setZelkcode),
        property("zelktype", &ZEUIPage::zelktype, &ZEUIPage::setZelktype),
        property("latency", &ZEUIPage::latency, &ZEUIPage::setLatency),
        property("serializePath", &ZEUIPage::serializePath),
        property(
            "pageState", [](const ZEUIPage& p) { return static_cast<uint64_t>(p.pageState()); },
            [](ZEUIPage& p, uint64_t state) { p.setPageState(state); }),
        property("stylechanged", &ZEUIPage::stylechanged).script(),
        property("pageVersion", &ZEUIPage::pageVersion),
        property("defaultFocusWidget", &ZEUIPage::defaultFocusWidget),
        property(
            "tabOrderNames", [](const ZEUIPage& p) { return p.tabOrderNames; }, &ZEUIPage::setTabOrderNames),
        readonly("tabOrders",
                 [](const ZEUIPage& p) {
                     // A new array is built on each read, so changing the result does not alter
                     // the page's tab order.
                     platform::Value::Array names;
                     for (const std::string& n : p.tabOrders) names.emplace_back(n);
                     return names;
                 }),
        property("defaultButton", &ZEUIPage::defaultButton),
        property("returnCode", &ZEUIPage::returnCode),
        readonly("dataBinding", &ZEUIPage::dataBinding),
        property("wstylesheet", &ZEUIPage::wstylesheet),
        property("indexChangeWidget", &ZEUIPage::indexChangeWidget),
        property("changeCycleParameters", &ZEUIPage::changeCycleParameters),
        property("sectorid", &ZEUIPage::sectorid),
        method("getWidgets:", [](ZEUIPage& p, const std::string& n) { return p.getWidgets(n); }),
        method("getSdb:", [](ZEUIPage& p, const std::string& n) { return p.getSdb(n); }),
        method("getDataSource:", &ZEUIPage::getDataSource),
        method("getDataSet:", &ZEUIPage::getDataSet),
        method("removeSDB:", [](ZEUIPage& p, const std::string& n) { p.removeSDB(n); }),
        method("removeDataSource:", [](ZEUIPage& p, const std::string& n) { p.removeDataSource(n); }),
        method("removeFromPage:",
               [](ZEUIPage& p, const std::shared_ptr<ZEUIView>& v) {
                   // The method takes a reference, so a null argument has to stop here.
                   if (v) p.removeFromPage(*v);
               }),
        method("setPageState:", &ZEUIPage::setPageState),
        method("getWindowID", &ZEUIPage::getWindowID),
        method("getMainUrl", &ZEUIPage::getMainUrl),
        method("closePage", &ZEUIPage::closePage),
        method("close:", &ZEUIPage::close),
    });
}

ZETemplateScope* nearestTemplate(platform::View* view) {
    // Asked for every provider and data source a page reads: the view types that are no template are
    // remembered, and the walk up takes no references.
    for (platform::View* v = view; v; v = v->superviewPointer())
        if (auto* t = widgets::interfaceOf<ZETemplateScope>(v)) return t;
    return nullptr;
}

// The data binding must exist from the start, because fillDataBind and closePage use it without a
// null check. The sheet is created before its change handler is installed, and the frame's sheet
// becomes its parent only when there is one.
ZEUIPage::ZEUIPage() {
    setTagname("page");
    dataBinding = std::make_shared<widgets::ZEDataBinding>();
    wstylesheet = widgets::ZEWStyleSheet::create();
    if (auto frame = widgets::ZEStyleResources::current().frameWSStyle()) wstylesheet->setParentWSS(frame.get());
    installStyleChanged();
}

// Covers a page destroyed without closePage, which would have removed the engine and reset the
// pointer already. The weak pointer also yields nothing when the engine is gone.
ZEUIPage::~ZEUIPage() {
    if (auto engine = queryEngine_.lock())
        if (auto* manager =
                dynamic_cast<connection::ZHFCConnectStatus*>(connection::SDBQueryEngineHost::instance()))
            manager->removeQueryEngine(engine);
    // A page can be destroyed while the process shuts down, after logging has stopped.
    if (platform::AppLog::isRunning())
        HXLOG("name={} caption={}", name().value_or("(null)"), caption_.value_or("(null)"));
}

// ---- registration

bool ZEUIPage::addToPage(const std::string& name, const std::shared_ptr<View>& widget) {
    if (!widget) return false;
    // The page's own entry does not keep the page alive (that would be a cycle).
    if (widget.get() == this) return dictAllWidgets_.add(name, std::shared_ptr<View>(std::shared_ptr<View>(), this));
    return dictAllWidgets_.add(name, widget);
}

// The page's own entry has a pointer but no ownership, so a caller keeping it could be left with a
// dangling pointer. It is exchanged here for a real shared reference; other entries already own
// their widget.
std::shared_ptr<ZEUIView> ZEUIPage::owned(const std::shared_ptr<View>& entry) {
    if (entry.get() == this) return std::static_pointer_cast<View>(sharedView());
    return entry;
}

// The tests run left to right and the registry has the last word, so a refused name never
// overwrites the script global of the object that already holds it.
bool ZEUIPage::addToPage(const std::string& name, const std::shared_ptr<data::ZEDataProvider>& provider) {
    if (!provider || name.empty() || !dictSDB_.add(name, provider)) return false;
    ZEPageServices::current().setScriptGlobal(*this, name, provider);
    return true;
}

bool ZEUIPage::addToPage(const std::string& name, const std::shared_ptr<data::ZEDataSource>& dataSource) {
    if (!dataSource || name.empty() || !dictDS_.add(name, dataSource)) return false;
    ZEPageServices::current().setScriptGlobal(*this, name, dataSource);
    return true;
}

bool ZEUIPage::addToPage(const std::string& name, const std::shared_ptr<data::ZEDataSet>& dataSet) {
    if (!dataSet || name.empty() || !dictDataSet_.add(name, dataSet)) return false;
    ZEPageServices::current().setScriptGlobal(*this, name, dataSet);
    return true;
}

void ZEUIPage::removeSDB(const std::string& name) { dictSDB_.remove(name); }

void ZEUIPage::removeDataSource(const std::string& name) { dictDS_.remove(name); }

void ZEUIPage::removeFromPage(View& view) {
    // Walking down from the page itself would unregister every widget in it.
    if (&view == this) return;
    removeFromPageRecursive(view);
}

void ZEUIPage::removeFromPageRecursive(platform::View& view) {
    // By index, the count read again each time: a removal may change the subviews.
    for (size_t i = 0; i < view.subviews().size(); ++i) {
        // A strong reference, so the child survives its own recursion even if it is detached
        // meanwhile.
        std::shared_ptr<platform::View> sub = view.subviews()[i];
        removeFromPageRecursive(*sub);
    }
    auto* widget = dynamic_cast<View*>(&view);
    // Plain views and unnamed widgets have no entry of their own, but their children have been
    // handled by now.
    if (!widget || !widget->name()) return;
    const std::string& name = *widget->name();
    // This reference also keeps the widget alive after its registry entry goes, while its name is
    // still needed to withdraw the script global.
    auto held = dictAllWidgets_.get(name);
    if (held.get() != widget) return;
    dictAllWidgets_.remove(name);
    ZEPageServices::current().removeScriptGlobal(*this, name);
}

// ---- lookups

std::shared_ptr<ZEUIView> ZEUIPage::getWidgets(const std::string& name) {
    // Three places are asked in turn: the registry, the view tree by name, then the template views
    // below. A page with nothing registered answers null at once, without searching its tree.
    if (name.empty() || dictAllWidgets_.empty()) return nullptr;
    if (auto w = dictAllWidgets_.get(name)) return owned(w);
    if (auto v = std::dynamic_pointer_cast<ZEUIView>(widgets::viewWithName(*this, name))) return v;
    return getWidgetFromChild(this, name);
}

namespace {

// The first answer of a template view's own registry, searching the views below in order; a template
// view's subviews are reached only through its registry.
template <class T, class Ask>
std::shared_ptr<T> askTemplatesBelow(platform::View* view, const Ask& ask) {
    // Depth first. When a template view has no answer the search goes on with its next sibling,
    // not into its subviews; a view that is no template is searched through its children. The
    // first hit ends everything.
    if (!view) return nullptr;
    for (size_t i = 0; i < view->subviews().size(); ++i) {
        std::shared_ptr<platform::View> sub = view->subviews()[i];
        auto* scope = dynamic_cast<ZETemplateScope*>(sub.get());
        if (auto hit = scope ? ask(*scope) : askTemplatesBelow<T>(sub.get(), ask)) return hit;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<ZEUIView> ZEUIPage::getWidgetFromChild(platform::View* view, const std::string& name) {
    return askTemplatesBelow<ZEUIView>(view, [&](ZETemplateScope& t) { return t.templateWidget(name); });
}

std::shared_ptr<data::ZEDataProvider> ZEUIPage::getSdbFromChild(platform::View* view,
                                                                const std::string& name) {
    return askTemplatesBelow<data::ZEDataProvider>(view,
                                                   [&](ZETemplateScope& t) { return t.templateSdb(name); });
}

// The page's own provider wins, then one known to the page services, and only then a template's. A
// template provider is therefore hidden here by a same-named one in either of the first two
// places.
std::shared_ptr<data::ZEDataProvider> ZEUIPage::getSdb(const std::string& name) {
    if (name.empty()) return nullptr;
    if (auto p = dictSDB_.get(name)) return p;
    if (auto p = ZEPageServices::current().dataProviderForKey(name)) return p;
    return getSdbFromChild(this, name);
}

std::shared_ptr<data::ZESourceDataProvider> ZEUIPage::getSdb(std::string_view name) {
    // The explicit std::string selects the other overload; passing the view on unchanged would
    // call this one again without end.
    return getSdb(std::string(name));
}

std::shared_ptr<data::ZEDataSource> ZEUIPage::getDataSource(const std::string& name) {
    if (name.empty()) return nullptr;
    return dictDS_.get(name);
}

std::shared_ptr<data::ZEDataSet> ZEUIPage::getDataSet(const std::string& name) {
    if (name.empty()) return nullptr;
    // Template views are not searched for datasets, unlike providers in getSdb. Code that needs a
    // template's dataset goes through the template or a dotted serialize id.
    if (auto d = dictDataSet_.get(name)) return d;
    return ZEPageServices::current().dataSetForKey(name);
}

std::shared_ptr<ZEUIView> ZEUIPage::getWidgetWithView(const std::string& name, View& view) {
    // Inside a template view the answer is the template's alone: a null from it is not retried on
    // the page here.
    if (ZETemplateScope* t = nearestTemplate(&view)) return t->templateWidget(name);
    return getWidgets(name);
}

std::shared_ptr<ZEUIView> ZEUIPage::getWidgetWithViewType(const std::string& name, View& view, const std::string& type) {
    // The template view's typed lookup belongs to the template view class; the page ignores the type.
    (void)type;
    return getWidgetWithView(name, view);
}

std::shared_ptr<data::ZEDataSet> ZEUIPage::getDataSetWithSerializeId(const std::string& serializeId,
                                                                     View& view) {
    // Resolves a dotted path relative to the view. For "panel.list.prices" the walk moves to the
    // widget "panel", then to "list" as seen from there, and finally asks for the dataset
    // "prices".
    if (serializeId.empty()) return nullptr;
    // Without a dot the id is a plain dataset name, and the view plays no part.
    if (serializeId.find('.') == std::string::npos) return getDataSet(serializeId);
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t dot = serializeId.find('.', start);
        // For "a.b" the first pass takes one character from 0, giving "a"; the second starts at 2,
        // finds no dot and takes the rest, "b". The list therefore always has at least one part.
        parts.push_back(serializeId.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    std::shared_ptr<View> current = std::static_pointer_cast<View>(view.shared_from_this());
    // The last part is tried as a widget too, although it names the dataset. A part that matches
    // nothing leaves the position unchanged instead of failing the lookup.
    for (const std::string& part : parts) {
        // Read again at each step, because the widget just reached may belong to an inner page
        // with registries of its own.
        auto p = std::dynamic_pointer_cast<ZEUIPage>(current->page());
        if (!p) break;
        if (auto w = p->getWidgetWithView(part, *current)) current = w;
    }
    const std::string& setName = parts.back();
    // A walk that ends on a template view asks that template only; otherwise the page of the final
    // widget answers.
    if (auto* t = dynamic_cast<ZETemplateScope*>(current.get())) return t->templateDataSet(setName);
    auto p = std::dynamic_pointer_cast<ZEUIPage>(current->page());
    return p ? p->getDataSet(setName) : nullptr;
}

std::vector<std::shared_ptr<data::ZEDataSet>> ZEUIPage::findDataSet(const std::string& owner) const {
    std::vector<std::shared_ptr<data::ZEDataSet>> out;
    for (const auto& [name, set] : dictDataSet_.items())
        if (set->belongTo() && *set->belongTo() == owner) out.push_back(set);
    return out;
}

std::vector<std::shared_ptr<ZEUIView>> ZEUIPage::findWidgetsWithClass(std::string_view className) const {
    return findWidgetsWithClassAndAncestor(className, nullptr);
}

std::vector<std::shared_ptr<ZEUIView>> ZEUIPage::findWidgetsWithClassAndAncestor(std::string_view className,
                                                                              const platform::View* ancestor) const {
    std::vector<std::shared_ptr<ZEUIView>> out;
    // Results come in registration order. A null ancestor means no restriction by position.
    for (const auto& [name, w] : dictAllWidgets_.items()) {
        if (w->objectClass().name() != className) continue;
        if (ancestor && !isDescendantOfView(w.get(), ancestor)) continue;
        // The const_cast is needed because owned is not const; it changes nothing in the page.
        out.push_back(const_cast<ZEUIPage*>(this)->owned(w));
    }
    return out;
}

// A view does not count as its own descendant, since the walk starts at its superview. Null on
// either side gives false.
bool ZEUIPage::isDescendantOfView(const platform::View* view, const platform::View* ancestor) {
    if (!view || !ancestor) return false;
    for (auto v = view->superview(); v; v = v->superview())
        if (v.get() == ancestor) return true;
    return false;
}

std::vector<std::shared_ptr<ZEUIView>> ZEUIPage::getWidgetsByKeyName(std::string_view key) const {
    std::vector<std::shared_ptr<ZEUIView>> out;
    if (key.empty() || dictAllWidgets_.empty()) return out;
    // "$price" and "price" therefore find the same widgets. Several can match, as key names need
    // not be unique the way registry names are.
    if (key.front() == '$') key.remove_prefix(1);
    for (const auto& [name, w] : dictAllWidgets_.items())
        if (w->keyname && platform::asciiEqualsIgnoreCase(*w->keyname, key))
            out.push_back(const_cast<ZEUIPage*>(this)->owned(w));
    return out;
}

std::shared_ptr<platform::View> ZEUIPage::findWidgets(const platform::Point& point,
                                                      const std::shared_ptr<platform::View>& parentView) {
    if (!parentView || parentView->isHidden()) return nullptr;
    // The bounds are converted into page coordinates before the test. A point outside the parent
    // ends the branch, so a child that sticks out of its parent is not found there.
    if (!convertRectFromView(parentView->bounds(), parentView.get()).contains(point)) return nullptr;
    // Subviews are tried in list order and the first hit wins, even when a later sibling also
    // covers the point.
    for (size_t i = 0; i < parentView->subviews().size(); ++i)
        if (auto hit = findWidgets(point, parentView->subviews()[i])) return hit;
    return parentView;
}

std::shared_ptr<platform::View> ZEUIPage::findWidgetsSelfview(const platform::Point& point, View* selfview) {
    // A copy: the registry may change while views answer.
    const auto items = dictAllWidgets_.items();
    // With a selfview, the pass looks for a hit carrying the same name; without one, the first hit
    // on any registered widget is the answer.
    for (const auto& [name, registered] : items) {
        // Looking the name up again turns the page's own entry into an owning reference and takes
        // account of changes made since the copy.
        auto w = getWidgets(name);
        if (!w || w->isHidden()) continue;
        auto hit = std::dynamic_pointer_cast<ZEUIView>(findWidgets(point, w));
        if (!hit) continue;
        if (!selfview) return hit;
        // Names are compared, not pointers, yet it is the asking view itself that is returned.
        if (hit->name() == selfview->name()) return std::static_pointer_cast<ZEUIView>(selfview->shared_from_this());
    }
    // The asking view was not hit, so a second pass takes whatever lies under the point. It runs
    // with a null selfview and so cannot recurse further.
    return selfview ? findWidgetsSelfview(point, nullptr) : nullptr;
}

// ---- state, caption, identity

void ZEUIPage::setPageState(uint64_t state) {
    // Stored before the script runs, so onpageactive already sees the new state. Setting the shown
    // state again runs the script again.
    pageState_ = state;
    if (state == kStateShown && ZEPageServices::current().hasScriptFunction(*this, "onpageactive"))
        if (auto script = addParamForScript(std::string("onpageactive();"))) executeScript(*script);
}

void ZEUIPage::setCaption(const Text& caption) {
    // The code is appended unless the caption already ends with it: with code "A1", "Chart"
    // becomes "ChartA1", and setting "ChartA1" leaves it as it is. The size comparison must come
    // first, as the subtraction would wrap for a caption shorter than the code. An absent or empty
    // caption stays so.
    Text result = caption;
    if (result && !result->empty() && zelkcode_ && !zelkcode_->empty() &&
        !(result->size() >= zelkcode_->size() &&
          result->compare(result->size() - zelkcode_->size(), zelkcode_->size(), *zelkcode_) == 0))
        *result += *zelkcode_;
    caption_ = result;
    pageCaptionChange(nullptr, caption_.value_or(""));
}

void ZEUIPage::pageCaptionChange(platform::Object* sender, const std::string& caption) {
    (void)sender;
    HXLOG("====changecaption:{}", caption);
    // A page that is hidden, itself or through an ancestor, keeps its new caption but does not
    // tell the delegate.
    if (isHiddenOrHasHiddenAncestor()) return;
    if (auto delegate = pageDelegate.lock()) delegate->pageCaptionChange(this, caption);
}

void ZEUIPage::setZelkcode(Text code) {
    // Only the field and the page info change. The caption picks up a new code at the next
    // setCaption, so the code should be set before the caption.
    zelkcode_ = std::move(code);
    if (auto info = pageInfo.lock()) info->setParameterValue(zelkcode_.value_or(""), "zelkcode");
}

void ZEUIPage::setZelktype(Text type) {
    zelktype_ = std::move(type);
    if (auto info = pageInfo.lock()) info->setParameterValue(zelktype_.value_or(""), "zelktype");
}

std::optional<std::string> ZEUIPage::getWindowID() const { return ZEPageServices::current().windowID(*this); }

std::string ZEUIPage::getMainUrl() {
    // Climbs to the main page host, remembering the outermost page met so far. With page A inside
    // page B inside the host, B is the candidate, and its page info's main URL is preferred over
    // its own url.
    ZEUIPage* candidate = this;
    for (std::shared_ptr<platform::View> v = superview(); v; v = v->superview()) {
        if (auto* p = dynamic_cast<ZEUIPage*>(v.get())) candidate = p;
        if (ZEPageServices::current().isMainPageHost(*v)) {
            if (auto info = candidate->pageInfo.lock(); info && !info->mainUrl().empty()) return info->mainUrl();
            return candidate->url.value_or("");
        }
    }
    // No main page host above: the outermost page's url is used, or this page's when it has no
    // page above it.
    return candidate->url.value_or("");
}

std::string ZEUIPage::description() const { return fmt::format("url:{} \n{}", url.value_or("(null)"), View::description()); }

void ZEUIPage::onInitialize() { View::onInitialize(); }

void ZEUIPage::removeViewConstraints(platform::View& view) {
    for (size_t i = 0; i < view.subviews().size(); ++i) removeViewConstraints(*view.subviews()[i]);
    // A copy, so that the list being removed cannot shrink while it is being read.
    const auto held = view.constraints();
    view.removeConstraints(held);
}

// ---- load steps

void ZEUIPage::fillBindInfo() { widgets::ZEBindManager::fillBindInfo(bindInfos, this); }

void ZEUIPage::fillDataBind() { dataBinding->fillDataBind(*this); }

void ZEUIPage::fillJSContext() { ZEPageServices::current().fillJSContext(*this); }

void ZEUIPage::loadScript(const std::vector<ZEScriptNode>& scripts) { ZEPageServices::current().loadScript(*this, scripts); }

void ZEUIPage::applyFrameStyle() {
    if (wstylesheet) wstylesheet->setWSSForView(this);
}

void ZEUIPage::unSerialize() { ZEPageServices::current().unSerializeForView(*this, serializePath.value_or("")); }

// ---- closing

void ZEUIPage::closePage() {
    // Browsers, script data and bindings are released first, while the registries and widgets they
    // may refer to are still filled.
    ZEPageServices& services = ZEPageServices::current();
    services.closeBrowsers(*this);
    services.unfillJSData(*this);
    widgets::ZEBindManager::unLoadBindInfo(bindInfos, this);
    dataBinding->unfillDataBind();
    dictSDB_.clear();
    dictDS_.clear();
    // Has to precede the clearing of the widget registry, which is what the loop walks to find the
    // widgets to take off the timer.
    if (auto* timer = widgets::ZEWidgetTimer::instance())
        for (const auto& [name, w] : dictAllWidgets_.items())
            if (w->updateflash()) timer->removeObject(w.get());
    dictAllWidgets_.clear();
    // Must come before the engine is let go below, because the flag reaches the engine through
    // queryEngine_.
    setIsAllowRequest(false);
    // Keeps the page alive through its own removal.
    auto self = shared_from_this();
    removeFromSuperview();
    if (auto engine = queryEngine_.lock()) {
        if (auto* manager =
                dynamic_cast<connection::ZHFCConnectStatus*>(connection::SDBQueryEngineHost::instance()))
            manager->removeQueryEngine(engine);
        queryEngine_.reset();
        // The raw pointer is valid only as long as the weak one, so both are reset together.
        engineInPlace_ = nullptr;
    }
    HXLOG("closePage....{}", caption_.value_or("(null)"));
}

void ZEUIPage::close(int64_t code) {
    // Set before the window closes, so that code running during the close can read it. The whole
    // window is closed, not just this page; without a window only the code is kept.
    returnCode = code;
    if (auto w = window()) w->close();
}

// ---- what widgets ask

void ZEUIPage::setIsAllowRequest(bool allow) {
    // Kept even when no engine exists yet: queryEngine hands the value to the engine it creates
    // later.
    isAllowRequest_ = allow;
    if (auto engine = queryEngine_.lock()) engine->enableCommit(allow);
}

void ZEUIPage::CommitPageGroupRequest() {
    // Permission is given first, so the engine is enabled by the time it is asked to commit.
    setIsAllowRequest(true);
    if (auto engine = queryEngine_.lock()) engine->commit();
}

bool ZEUIPage::setWSSForView(platform::View& view) {
    // False tells the caller that no sheet was there to apply.
    if (!wstylesheet) return false;
    wstylesheet->setWSSForView(&view);
    return true;
}

void ZEUIPage::executeScript(View& view, const std::string& script) {
    (void)view;
    if (script.empty()) return;
    ZEPageServices::current().evaluateScript(*this, script);
}

std::shared_ptr<connection::SDBQueryEngine> ZEUIPage::queryEngine() {
    // The page does not keep the engine alive. Once it has expired, the next call creates another,
    // and a failed creation is likewise tried again next time.
    if (auto engine = queryEngine_.lock()) return engine;
    connection::SDBQueryEngineHost* host = connection::SDBQueryEngineHost::instance();
    if (!host) return nullptr;
    auto engine = host->createQueryEngine(fmt::format("page-{}", name().value_or("")), "page");
    // Passes on a flag that may have been set before there was an engine to receive it.
    if (engine) engine->enableCommit(isAllowRequest_);
    queryEngine_ = engine;
    engineInPlace_ = engine.get();
    return engine;
}

void ZEUIPage::removeBindInfo(const std::string& name) { widgets::ZEBindManager::removeBindInfo(bindInfos, name, this); }

}  // namespace page
