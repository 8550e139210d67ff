// The page's queries in its one engine, held while the page is shown or hidden so that every
// widget's start or stop goes out in one commit; the view cache, floating widgets, live resize,
// list zoom and the host's newest-price dialog.
#include <algorithm>

#include "connect/SDBQueryEngine.h"
#include "data/ZEQueryModel.h"
#include "page/ZEPageHost.h"
#include "page/ZEUIPage.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Window.h"

namespace page {

// Groups the page's query traffic around showing and hiding, and carries view-level services for
// its widgets. The will-calls disallow requests and the matching did-calls commit what has
// gathered, so each pair must run in that order. bStopRequest records that the stops were sent and
// is cleared on the next display. List zoom and row space travel down through inner pages, while
// the newest-price dialog is found by climbing to the hosts above.
HX_EXTENSION(ZEUIPage, PageQueries) {
    c.declare({
        method("getQueryWithName:",
               [](ZEUIPage& p, std::string name) { return data::ZEQueryModel(p.getQueryWithName(name)).queryObject(); }),
        method("getQueryWithIndex:",
               [](ZEUIPage& p, int64_t index) { return data::ZEQueryModel(p.getQueryWithIndex(index)).queryObject(); }),
        method("removeQuery:",
               [](ZEUIPage& p, std::shared_ptr<platform::Object> q) {
                   return p.removeQuery(data::ZEQueryModel::fromObject(q).query());
               }),
        method("getQueryEngine", &ZEUIPage::getQueryEngine),
        method("CommitPageGroupRequest", [](ZEUIPage& p) { p.CommitPageGroupRequest(); }),
        method("pausePageGroupRequest", &ZEUIPage::pausePageGroupRequest),
        method("willDisplayAllSubViews", &ZEUIPage::willDisplayAllSubViews),
        method("didDisplayAllSubViews", &ZEUIPage::didDisplayAllSubViews),
        method("willUnDisplayAllSubViews", &ZEUIPage::willUnDisplayAllSubViews),
        method("didUnDisplayAllSubViews", &ZEUIPage::didUnDisplayAllSubViews),
        method("addToCache:withView:", &ZEUIPage::addToCache),
        method("removeFromCache:", &ZEUIPage::removeFromCache),
        method("isViewCached:", &ZEUIPage::isViewCached),
        method("getViewCached:", &ZEUIPage::getViewCached),
        method("addSubFloatWidget:withName:", &ZEUIPage::addSubFloatWidget),
        method("subFloatWidgetExist:", &ZEUIPage::subFloatWidgetExist),
        method("removeSubFloatWidget:", &ZEUIPage::removeSubFloatWidget),
        method("zoomtoListView:", &ZEUIPage::zoomtoListView),
        method("adjustRowspaceListView:", &ZEUIPage::adjustRowspaceListView),
        method("setF9NewestPriceShowStatus:", &ZEUIPage::setF9NewestPriceShowStatus),
        method("findF9NewestPriceShowStatus", &ZEUIPage::findF9NewestPriceShowStatus),
        method("findF9NewestPrice", &ZEUIPage::findF9NewestPrice),
        method("resetF9NewestPrice:", &ZEUIPage::resetF9NewestPrice),
    });
}

// ---- queries

int64_t ZEUIPage::createQuery(const std::string& name, const std::string& remark,
                              const std::shared_ptr<platform::Object>& target) {
    // Creation asks queryEngine(), while the lookups below only lock the weak handle and give null
    // once the engine is gone. Without an engine the index is -1.
    auto engine = queryEngine();
    return engine ? engine->createQuery(name, remark, target) : -1;
}

std::shared_ptr<connection::SDBQueryDataPacket> ZEUIPage::getQueryWithName(const std::string& name) {
    auto engine = queryEngine_.lock();
    return engine ? engine->getQueryWithName(name) : nullptr;
}

std::shared_ptr<connection::SDBQueryDataPacket> ZEUIPage::getQueryWithIndex(int64_t index) {
    auto engine = queryEngine_.lock();
    // Checked before narrowing: 4294967296 would become 0 in 32 bits and find an unrelated query.
    if (!engine || index < INT32_MIN || index > INT32_MAX) return nullptr;
    return engine->getQueryWithIndex(static_cast<int32_t>(index));
}

connection::SDBQueryDataPacket* ZEUIPage::queryInPlace(int64_t index) const {
    // The weak handle guards the raw engine pointer, which is read only while the engine lives.
    // The caller gets a borrowed packet without a reference and must not keep it.
    if (queryEngine_.expired() || index < INT32_MIN || index > INT32_MAX) return nullptr;
    return engineInPlace_->queryInPlace(static_cast<int32_t>(index));
}

int64_t ZEUIPage::removeQuery(const std::shared_ptr<connection::SDBQueryDataPacket>& query) {
    auto engine = queryEngine_.lock();
    // Gives 1 only when the engine reports a removal; a null query or a missing engine gives 0.
    return engine && query && engine->removeQuery(query.get()) ? 1 : 0;
}

void ZEUIPage::pausePageGroupRequest() {
    auto engine = queryEngine_.lock();
    if (!engine) return;
    // The count isn't asked for: the first null packet ends the walk. A single commit after the
    // loop covers all the pauses.
    for (int64_t i = 0;; ++i) {
        auto packet = engine->queryPacketAtIndex(i);
        if (!packet) break;
        engine->pauseQuery(packet.get());
    }
    engine->commit();
}

void ZEUIPage::willDisplayAllSubViews() { setIsAllowRequest(false); }

void ZEUIPage::didDisplayAllSubViews() {
    // Layout comes before the commit, so queries that widgets add while being laid out go out with
    // it. The show script runs last, on a laid-out page.
    layoutSubtreeIfNeeded();
    bStopRequest = false;
    CommitPageGroupRequest();
    runLifecycleScript("onpageshow", "onpageshow()");
}

void ZEUIPage::willUnDisplayAllSubViews() { setIsAllowRequest(false); }

void ZEUIPage::didUnDisplayAllSubViews() {
    // A second hiding sends nothing: the stops went out with the first.
    if (!bStopRequest) CommitPageGroupRequest();
    // Set after the test above, which needs the old value. The hide script is not bound to this
    // flag and runs on a repeated hiding too, unless the scripts were dropped.
    bStopRequest = true;
    if (!scriptDropped_) runLifecycleScript("onpagehide", "onpagehide()");
    // Comes last so that requests end up disallowed whatever the commit or the script did to the
    // setting.
    setIsAllowRequest(false);
}

// ---- view cache

void ZEUIPage::addToCache(const std::string& key, const std::shared_ptr<platform::View>& view) {
    if (auto it = cacheViewDic_.find(key); it != cacheViewDic_.end()) {
        // Keeps the replaced view alive through the unload. Its entry is erased first, so code run
        // by the unload no longer finds it under the key.
        std::shared_ptr<platform::View> old = it->second;
        cacheViewDic_.erase(it);
        if (auto* t = dynamic_cast<ZETemplateScope*>(old.get())) t->templateBindManager().unLoadBindInfo();
    }
    // A null view stores nothing, so adding null under a used key removes the old view and unloads
    // its template bindings.
    if (view && !key.empty()) cacheViewDic_[key] = view;
}

void ZEUIPage::removeFromCache(const std::string& key) {
    // Only drops the cache's reference; template bindings are not unloaded here as they are on
    // replacement.
    if (!key.empty()) cacheViewDic_.erase(key);
}

bool ZEUIPage::isViewCached(const std::string& key) const { return !key.empty() && cacheViewDic_.count(key) > 0; }

std::shared_ptr<platform::View> ZEUIPage::getViewCached(const std::string& key) const {
    if (key.empty()) return nullptr;
    auto it = cacheViewDic_.find(key);
    return it == cacheViewDic_.end() ? nullptr : it->second;
}

// ---- floating widgets

void ZEUIPage::addSubFloatWidget(const std::shared_ptr<platform::View>& view, const Text& name) {
    // The view and the name are handled separately: a null view still records the name, and an
    // unnamed view is added but can't be found by subFloatWidgetExist.
    if (view) addSubview(view);
    if (name) arrFloatWidgets.push_back(*name);
}

bool ZEUIPage::subFloatWidgetExist(const Text& name) const {
    return name && std::find(arrFloatWidgets.begin(), arrFloatWidgets.end(), *name) != arrFloatWidgets.end();
}

void ZEUIPage::removeSubFloatWidget(const Text& name) {
    // Removes every entry with this name, as adding does not check for duplicates. The view itself
    // stays in its superview.
    if (name) std::erase(arrFloatWidgets, *name);
}

// ---- live resize

void ZEUIPage::registerLiveResizeWidgets(const std::shared_ptr<platform::View>& widget) {
    // Does nothing while the page is outside a window or in one of another kind.
    auto* main = dynamic_cast<ZELiveResizeWindow*>(window().get());
    if (widget && main) main->registerLiveResizeWidgets(widget);
}

void ZEUIPage::unregisterLiveResizeWidgets(const std::shared_ptr<platform::View>& widget) {
    // The window is looked up again at each call, so a widget must be unregistered before the page
    // leaves the window it registered with.
    auto* main = dynamic_cast<ZELiveResizeWindow*>(window().get());
    if (widget && main) main->unregisterLiveResizeWidgets(widget);
}

// ---- list zoom and row space

namespace {

// Every registered widget: list views of a type-0 page get the change, pages below get the walk.
template <class Apply, class Recurse>
void walkListViews(ZEUIPage& page, const Apply& apply, const Recurse& recurse) {
    const auto items = page.widgetRegistry().items();
    for (const auto& [name, registered] : items) {
        // Fetched by name at each step, since a change applied to an earlier widget may have
        // altered the page. Names without a widget are skipped.
        auto w = page.getWidgets(name);
        if (!w) continue;
        // On a page of another type the list is left unchanged, but the walk still enters the
        // pages below. The test against the page itself prevents endless recursion if it is in its
        // own registry.
        if (auto* list = dynamic_cast<ZEZoomableList*>(w.get()); list && page.pageType == 0) {
            apply(*list);
        } else if (auto* inner = dynamic_cast<ZEUIPage*>(w.get()); inner && inner != &page) {
            recurse(*inner);
        } else if (auto* host = dynamic_cast<ZEPageHost*>(w.get())) {
            if (auto shown = host->curPage()) recurse(*shown);
        }
    }
}

// The nearest inner page host above the view, or null.
ZEPageHost* hostAbove(const platform::View* view) {
    // Starts at the superview, so a view that is itself a host is not its own answer.
    for (auto v = view ? view->superview() : nullptr; v; v = v->superview())
        if (auto* host = dynamic_cast<ZEPageHost*>(v.get())) return host;
    return nullptr;
}

ZEPageHost* secondHostAbove(const platform::View* view) {
    ZEPageHost* first = hostAbove(view);
    // The cast is needed because the climb works on views. With fewer than two hosts above, the
    // result is null.
    return first ? hostAbove(dynamic_cast<platform::View*>(first)) : nullptr;
}

}  // namespace

void ZEUIPage::zoomtoListView(int64_t step) {
    walkListViews(
        *this,
        [&](ZEZoomableList& list) {
            // The step reaches the list through this setter, not through the argument of zoom, so
            // it must be set first.
            list.setZoomstep(static_cast<double>(step));
            list.zoom(0);
        },
        [&](ZEUIPage& inner) { inner.zoomtoListView(step); });
}

void ZEUIPage::adjustRowspaceListView(int64_t rowspace) {
    walkListViews(
        *this,
        [&](ZEZoomableList& list) {
            // Stored before either refresh, so both the zoom and the plain layout use the new
            // spacing.
            list.setRowspace(rowspace);
            if (list.canZoom())
                list.zoom(0);
            else
                list.flashLayout();
        },
        [&](ZEUIPage& inner) { inner.adjustRowspaceListView(rowspace); });
}

// ---- newest-price dialog

void ZEUIPage::setF9NewestPriceShowStatus(bool shown) {
    // Written to the second host but read below from the nearest one. With host A around host B, a
    // page in B sets the status on A, and a page directly in A reads it. With one host the call
    // does nothing.
    if (ZEPageHost* second = secondHostAbove(this)) second->setF9NewestPricShowStatue(shown);
}

bool ZEUIPage::findF9NewestPriceShowStatus() const {
    ZEPageHost* host = hostAbove(this);
    return host && host->f9NewestPricShowStatue();
}

std::shared_ptr<platform::View> ZEUIPage::findF9NewestPrice() const {
    // Prefers the second host and falls back to the nearest, so a page under a single host uses
    // that host's current page. With no host the result is null.
    ZEPageHost* host = secondHostAbove(this);
    if (!host) host = hostAbove(this);
    auto shown = host ? host->curPage() : nullptr;
    return shown ? shown->f9NewestPrice : nullptr;
}

void ZEUIPage::resetF9NewestPrice(const std::shared_ptr<platform::View>& dialog) {
    // Must choose the host in the same way as findF9NewestPrice, or the dialog would be stored on
    // one page and sought on another. A null dialog clears the stored one.
    ZEPageHost* host = secondHostAbove(this);
    if (!host) host = hostAbove(this);
    if (auto shown = host ? host->curPage() : nullptr) shown->f9NewestPrice = dialog;
}

}  // namespace page
