/*
 * Gives one view class two roles. As a root it owns a tree of nodes in dockHead and hands its
 * bounds to it; as a tab group it gets a dockInfo from setNodeHead, builds its strip and shows the
 * active tab's view. A choice in the strip comes back through named actions to
 * activeViewInfoInTabAtIndex, which swaps the views, lays the group out through setAppViewRect and
 * records the index in the memento. Closing drops the record from the tree and then lays the whole
 * tree out again from the root. Pages docked at the sides share the layout list with the strip.
 */
#include "dock/ZEUIDockView.h"

#include <algorithm>
#include <cmath>

#include "browser/ZEUIBrowser.h"
#include "browser/ZEUIInnerBrowser.h"
#include "connect/ZHFCConnectStatus.h"
#include "dock/DockShellState.h"
#include "dock/ZETabMemento.h"
#include "dock/ZEUIDesignMainView.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockSplitView.h"
#include "dock/ZEUIDockTabView.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/Layer.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/ScrollView.h"
#include "shell/ShellState.h"
#include "xbase/MainFrameColor.h"
#include "xbase/XSQLDataDelegate.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace dock {

// The method names are what actions are sent by: setNodeHead gives the strip "onSelectTab:",
// "onCloseTab:andNode:" and "onAddNewTab:" as plain strings, so a name changed here must change
// there too.
HX_CLASS(ZEUIDockView) {
    c.declare({
        property("useSystemColorScheme", &ZEUIDockView::useSystemColorScheme),
        property("hideViewTab", &ZEUIDockView::hideViewTab),
        property("background", &ZEUIDockView::background),
        property("gridColor", &ZEUIDockView::gridColor),
        property("tabViewHeight", &ZEUIDockView::tabViewHeight),
        property("tabPadding", &ZEUIDockView::tabPadding),
        property("tabGapsize", &ZEUIDockView::tabGapsize),
        property("tabViewWidth", &ZEUIDockView::tabViewWidth),
        property("tabViewPosition", &ZEUIDockView::tabViewPosition),
        property("hideDockStatus", &ZEUIDockView::hideDockStatus),
        method("reflashViews", &ZEUIDockView::reflashViews),
        method("setAppViewRect", &ZEUIDockView::setAppViewRect),
        method("activeViewInfoInTabAtIndex:", &ZEUIDockView::activeViewInfoInTabAtIndex),
        method("onSelectTab:", &ZEUIDockView::onSelectTab),
        method("onCloseTab:andNode:", &ZEUIDockView::onCloseTab),
        method("onAddNewTab:", &ZEUIDockView::onAddNewTab),
        method("positionTab:nearByTab:", &ZEUIDockView::positionTab),
        method("closeOtherTabForTab:andNode:", &ZEUIDockView::closeOtherTabForTab),
        method("closeAllTab:", &ZEUIDockView::closeAllTab),
        method("nextTabForTab:", &ZEUIDockView::nextTabForTab),
        method("preTabForTab:", &ZEUIDockView::preTabForTab),
        method("goNextTabforTab:andType:", &ZEUIDockView::goNextTabforTab),
        method("getCurTab", &ZEUIDockView::getCurTab),
        method("goBack", &ZEUIDockView::goBack),
        method("goForward", &ZEUIDockView::goForward),
        method("cacheTab:", &ZEUIDockView::cacheTab),
        method("dockPage:withShowState:withSize:", &ZEUIDockView::dockPage),
    });
}

namespace {

// Colours are kept as 64-bit integers but only the low 32 bits count, so -1 becomes 0xFFFFFFFF.
platform::Color colourDockView(int64_t v) {
    return platform::Color::fromInt(static_cast<uint32_t>(v));
}

// A null view gives false, since dynamic_cast of a null pointer is null; callers pass views
// without a check of their own.
bool isPageHost(const platform::View* view) {
    return dynamic_cast<const browser::ZEUIBrowser*>(view) != nullptr;
}

// Tested by class name rather than by type, so this code needs no declaration of the web view;
// null gives false.
bool isWebPage(const platform::View* view) {
    return view && view->isKindOfClass("ZEUIWebBrowser");
}

}  // namespace

// The memento lives as long as the view, which is why goBack, cacheTab and closeRecord use it
// without a null check.
ZEUIDockView::ZEUIDockView() : memento_(std::make_unique<ZETabMemento>()) {}

// Takes the view's query engine off the shared connection, when both exist, so that the connection
// doesn't keep an engine whose view is gone. Inside a destructor typeid names this class even when
// the object was of a derived one.
ZEUIDockView::~ZEUIDockView() {
    if (auto engine = getQueryEngine())
        if (connection::ZHFCConnectStatus* connection = shell::state().SharedConnectStatus)
            connection->removeQueryEngine(engine);
    HXLOG("###################{}: {} desc: {} dealloc ...", platform::AppLog::className(typeid(*this)),
          name().value_or(""), desc.value_or(""));
}

std::string ZEUIDockView::description() const {
    return "tab:" + (viewTab ? viewTab->description() : std::string("(null)")) + " " +
           ZEUIView::description();
}

// With the system colours in use, background is overwritten from the shared colour record at each
// draw, so a value set by hand lasts only while useSystemColorScheme is off. After this step
// background equals groundColour(), the colour by which opaqueRect made its promise.
void ZEUIDockView::drawRect(const platform::Rect& dirty) {
    ZEUIView::drawRect(dirty);
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    if (useSystemColorScheme) background = xbase::gMainFrameColor.dockViewBackground;
    // A group on the ground of the dock view it lies in leaves its ground to that view, which fills it
    // with its neighbours' in whole rows.
    if (groundFromSuperview()) return;
    ctx->setFillColor(colourDockView(background));
    // Under the shown page and the groups, which paint their parts opaquely, the ground shows nowhere.
    fillUnderSubviews(*ctx, bounds());
}

// Answers the colour the next drawRect will use without waiting for that draw to refresh
// background. The tests for opacity and for a shared ground rest on it and so agree with what is
// drawn.
int64_t ZEUIDockView::groundColour() const {
    return useSystemColorScheme ? xbase::gMainFrameColor.dockViewBackground : background;
}

// True when the direct superview is a dock view whose ground has the same colour and is fully
// opaque, so that its fill can stand in for this one. A translucent ground stays with each view,
// because leaving one layer out would change the blend.
bool ZEUIDockView::groundFromSuperview() const {
    const auto* super = dynamic_cast<const ZEUIDockView*>(superviewPointer());
    // A layer that fades, moves or rounds the group keeps the ground with the group.
    return super && !isHidden() && (!layer() || layer()->keepsContentInPlace()) &&
           super->groundColour() == groundColour() &&
           colourDockView(groundColour()).alpha() >= 1;
}

platform::Rect ZEUIDockView::opaqueRect() {
    // The ground the coming drawRect fills (where no subview paints over it): opaque or not at all.
    if (groundFromSuperview()) return {};
    return colourDockView(groundColour()).alpha() >= 1 ? bounds() : platform::Rect();
}

// The size is compared before the base class stores the new frame, after which the difference
// would be lost. A root then passes the new bounds down its tree, while a group lays out its own
// strip and content; both happen on a mere move as well.
void ZEUIDockView::setFrame(const platform::Rect& frame) {
    const bool resized = frame.size != this->frame().size;
    ZEUIView::setFrame(frame);
    if (resized && !arrayObjects_.empty()) refitObjects();
    if (dockHead)
        reflashViews();
    else
        setAppViewRect();
}

// Places a group and shows its active tab with as few layouts as possible. It calls the base
// setFrame rather than its own, which would lay the group out once for the old tabs before
// setNodeHead brings the new ones.
void ZEUIDockView::placeGroup(const std::shared_ptr<ZEUIDockNode>& head, const std::shared_ptr<ZEUIDockInfo>& group,
                              ZEUIDockView* root, const platform::Rect& frame) {
    // The rectangle first: showing the active tab lays the group out, and that layout is then the last.
    const bool resized = frame.size != this->frame().size;
    ZEUIView::setFrame(frame);
    if (resized && !arrayObjects_.empty()) refitObjects();
    // A restored tab loads its page when first shown, after that layout: the group is laid out again then.
    bool loads = false;
    // Must be read before setNodeHead, which loads the active tab and sets its dynamicLoaded,
    // hiding that a load took place. Any tab still waiting to load sets the flag, not just the
    // active one.
    if (group && group->viewInfos)
        for (const auto& tab : *group->viewInfos) loads = loads || (tab->dynamicLoad && !tab->dynamicLoaded);
    // setAppViewRect raises layouts_ at each call, so an unchanged count after setNodeHead means
    // that no layout ran, as with a null group or an active tab that has no view. The layout is
    // then made up for below.
    const uint64_t before = layouts_;
    setNodeHead(head, group, root);
    setHidden(false);
    if (layouts_ == before || loads) setAppViewRect();
}

// goBack runs only for the two keys, because && stops at a false left side. When there is nothing
// to go back to, the key goes on to the base class like any other.
void ZEUIDockView::keyDown(const platform::Event& e) {
    if ((e.keyCode == platform::kVK_Escape || e.keyCode == platform::kVK_ANSI_KeypadClear) && goBack())
        return;
    ZEUIView::keyDown(e);
}

// ---- root role

void ZEUIDockView::addViewInfo(const std::shared_ptr<ZEUIDockViewInfo>& info) {
    // Serves an empty root only: once there is a tree, further records have to come in through
    // addNodeView, and a call here does nothing.
    if (dockHead || !info) return;
    dockHead = ZEUIDockNode::withViewInfo(info, 1.0, true, true);
    if (auto group = dockHead->getDockInfo(0); group && group->dockView) addSubview(group->dockView);
}

// Answers whether the tree held the record. The tree may be left with a head that only wraps
// another node, which is undone here.
bool ZEUIDockView::removeViewInfo(const ZEUIDockViewInfo* info) {
    if (!dockHead) return false;
    const bool removed = dockHead->removeViewInfo(info);
    // When the second half is empty and the first holds no tab list, the head has at most a
    // subnode at 0. That subnode becomes the head and loses its parent link; if there is none,
    // dockHead turns null and the root is empty again.
    if (!dockHead->halfOccupied(1) && !dockHead->getDockInfo(1) && !dockHead->getSubNode(1) &&
        !(dockHead->getDockInfo(0) && dockHead->getDockInfo(0)->viewInfos)) {
        dockHead = dockHead->getSubNode(0);
        if (dockHead) dockHead->setParentNode(nullptr);
    }
    return removed;
}

// Joins a tree of nodes to this root. The type and the target decide how: as new tabs of the
// target's group, beside the target, or against the tree as a whole.
void ZEUIDockView::addNodeView(const std::shared_ptr<ZEUIDockNode>& node, const ZEUIDockViewInfo* target,
                               uint64_t type, double rate) {
    if (!node) return;
    if (!dockHead) {
        // An empty root takes the tree whole.
        dockHead = node;
        node->setParentNode(nullptr);
        return;
    }
    // Tabs dropped into no group in particular join the window's first group.
    if (!target && type == kDockTab) target = dockHead->getFirstViewInfo().get();
    // Without a target the node is docked against the whole tree, and the answer becomes the new
    // head. This also takes a tab drop when the tree has no first record. With a target and the
    // tab type, records are taken out of the node one at a time until it hands out none, and each
    // joins the target's group.
    if (!target) {
        dockHead = dockHead->dockNode(node, type, rate);
    } else if (type == kDockTab) {
        while (auto tab = node->removeViewInfoAndClear()) dockHead->tabViewInfo(tab, target);
    } else {
        dockHead->dockNode(node, target, type, rate);
    }
}

// Writes the group's actIndex directly and then lays out the whole tree, instead of calling the
// group's own activation. A record that is not in the tree gives null and leaves the layout alone.
std::shared_ptr<ZEUIDockView> ZEUIDockView::activeDockViewInfo(const ZEUIDockViewInfo* info) {
    auto packet = dockHead ? dockHead->getDockNodePacket(info) : nullptr;
    if (!packet) return nullptr;
    const int64_t k = packet->info->indexOf(info);
    if (k >= 0) packet->info->actIndex = k;
    reflashViews();
    return packet->info->dockView;
}

// Without a tree only rectFrame is refreshed, so a call on a plain group moves nothing.
void ZEUIDockView::reflashViews() {
    rectFrame = bounds();
    if (dockHead) dockHead->setFrame(rectFrame, dockHead, *this, hideDockStatus);
}

std::shared_ptr<ZEUIDockView> ZEUIDockView::getDockViewFromPoint(const platform::Point& p) const {
    return dockHead ? dockHead->pointIsInDockView(p) : nullptr;
}

std::shared_ptr<ZEUIDockSplitView> ZEUIDockView::getSplitViewFromPoint(const platform::Point& p) const {
    return dockHead ? dockHead->getSplitViewFromPoint(p) : nullptr;
}

// ---- tab-group role

void ZEUIDockView::setNodeHead(const std::shared_ptr<ZEUIDockNode>& head,
                               const std::shared_ptr<ZEUIDockInfo>& group, ZEUIDockView* root) {
    // May be called many times for one view, as placeGroup does at each placing. The group and
    // root are replaced every time, while the strip is built once.
    dockInfo_ = group;
    root_ = root ? std::static_pointer_cast<ZEUIDockView>(root->sharedView()) : nullptr;
    // The strip's actions point back at this view, and its drag-out and colour settings come from
    // the group given in this first call.
    if (!viewTab) {
        viewTab = std::make_shared<ZEUIDockTabView>();
        viewTab->setShowPlus(true);
        auto self = sharedView();
        viewTab->setPlusButtonAction("onAddNewTab:", self);
        viewTab->setAction("onSelectTab:", "onCloseTab:andNode:", self, group && group->isAllowDragOut,
                           group && group->useSystemColorScheme);
        addSubview(viewTab);
        auto strip = std::make_shared<ZEDockPageInfo>();
        strip->page = viewTab;
        strip->dockpos = std::make_shared<ZEDockPositionType>(ZEDockPositionType::kTop);
        strip->docksize = static_cast<double>(tabViewHeight);
        // The strip goes to the front because constraintsPage hands out edges in list order: it
        // takes its edge first and docked pages fit inside what remains. Its record has no url, so
        // a search by url passes over it.
        dockPages_.insert(dockPages_.begin(), strip);
    }
    if (!group) return;
    viewTab->setDockHead(head, group->viewInfos);
    // Tabs may have gone since the index was stored, so it is brought into range before it picks a
    // tab. The activation that follows also does the layout when the tab has a view.
    group->clampActIndex();
    activeViewInfoInTabAtIndex(group->actIndex);
}

// Makes one tab the shown one: finds its view, adds and lays it out, loads a restored page, takes
// the other views out and tells the shell. It runs again for a tab already active, so the steps
// meant to happen once guard themselves.
void ZEUIDockView::activeViewInfoInTabAtIndex(int64_t index) {
    if (!dockInfo() || !dockInfo()->viewInfos) return;
    DockShellState& shell = DockShellState::instance();
    // This first value decides only when the tab yields no view, since a found view sets changed
    // to true further down. In that case the toolbar is still updated, with an empty url, if the
    // index moved or is 0.
    bool changed = index == 0 || index != dockInfo()->actIndex;
    dockInfo()->actIndex = index;
    std::shared_ptr<platform::View> activeView;
    std::shared_ptr<ZEUIDockViewInfo> activeInfo;
    std::vector<std::shared_ptr<platform::View>> hide;
    // A copy keeps the loop valid should a call into a tab change the group's list.
    const TabList tabs = *dockInfo()->viewInfos;
    for (size_t k = 0; k < tabs.size(); ++k) {
        const bool wanted = static_cast<int64_t>(k) == index;
        auto view = tabs[k]->getAppView(true);
        // The second call, with false, is made for the wanted tab alone. A background tab that
        // answers null to the first call is skipped, as it has no view to hide.
        if (!view && wanted) view = tabs[k]->getAppView(false);
        if (!view) continue;
        if (wanted) {
            activeView = view;
            activeInfo = tabs[k];
        } else {
            hide.push_back(view);
        }
    }
    if (activeView) {
        if (activeView->superview().get() != this) addSubview(activeView);
        shell.setCurrentTabViewInfo(activeInfo);
        // The layout reads actIndex, set above, and comes before the view is unhidden, so the view
        // doesn't appear at its old size.
        setAppViewRect();
        activeView->setHidden(false);
        changed = true;
        // Relayouts come through here with the same tab again and again; the shell is told only
        // when the tab differs from the one shown last.
        if (lastShownTab_.lock() != activeInfo) {
            lastShownTab_ = activeInfo;
            shell.activeTabShown(*this, activeInfo);
        }
        if (activeInfo->dynamicLoad && !activeInfo->dynamicLoaded) {
            // A restored tab loads its page when it is first shown, once.
            const std::string url = activeInfo->pageFilePath.value_or("");
            if (auto* host = dynamic_cast<browser::ZEUIBrowser*>(activeView.get())) {
                if (!url.empty()) host->downLoadFile(url);
                changed = true;
            } else if (isWebPage(activeView.get()) && activeView->respondsToSelector("navigate:")) {
                const platform::Value arg(url);
                activeView->performSelector("navigate:", std::span<const platform::Value>(&arg, 1));
            }
            // Set whichever branch ran, and also when the path was empty, so that coming back to
            // the tab doesn't load it a second time.
            activeInfo->dynamicLoaded = 1;
        }
    }
    // The other views leave only after the new one is in place, so the group isn't left without
    // content in between.
    for (const auto& view : hide) {
        view->setHidden(true);
        view->removeFromSuperview();
    }
    if (changed) {
        // The record's own path comes first; if it is empty, the url of the browser inside the tab
        // is used.
        std::string url = activeInfo ? activeInfo->pageFilePath.value_or("") : std::string();
        if (url.empty())
            if (auto* host = dynamic_cast<browser::ZEUIInnerBrowser*>(activeView.get())) url = host->url();
        shell.setHomeToolbarDataByUrl(url, window().get());
    }
    cacheTab(index);
}

// A record from another group, or the tab already active, changes nothing; otherwise the full
// activation runs.
void ZEUIDockView::onSelectTab(const std::shared_ptr<ZEUIDockViewInfo>& info) {
    if (!dockInfo()) return;
    const int64_t k = dockInfo()->indexOf(info.get());
    if (k < 0 || k == dockInfo()->actIndex) return;
    activeViewInfoInTabAtIndex(k);
}

// Closes one tab's content and drops its record, without choosing a new active tab or laying
// anything out. Callers finish with afterClose, once, however many records they closed.
void ZEUIDockView::closeRecord(const std::shared_ptr<ZEUIDockViewInfo>& info,
                               const std::shared_ptr<ZEUIDockNode>& node) {
    // The memento works by index, so the index has to be looked up while the record is still in
    // the list.
    const int64_t k = dockInfo() ? dockInfo()->indexOf(info.get()) : -1;
    if (k >= 0) memento_->removeTab(k);
    if (auto view = info->getAppView(true)) {
        view->setHidden(true);
        if (auto* host = dynamic_cast<browser::ZEUIInnerBrowser*>(view.get())) {
            // The first two calls need the browser still open, so closeBrowser comes last.
            host->CommitGroupRequest();
            host->serializeBrowser();
            host->closeBrowser();
        }
        if (view->respondsToSelector("freeWeb")) view->performSelector("freeWeb");
        // A design lives in its panel only: the closed panel's views stop their queries at once, even
        // while the designer's inspector still holds one of them.
        if (auto* panel = dynamic_cast<ZEUIDesignMainView*>(view.get())) {
            if (auto canvas = panel->designView(); canvas && canvas->respondsToSelector("panelDidClose"))
                canvas->performSelector("panelDidClose");
            if (const auto* rows = panel->arrayObjectsTree())
                for (const auto& row : *rows) {
                    // liveObject hands the query object back through its argument; rows without
                    // one are passed over.
                    xbase::XSQLDataDelegate* queried = nullptr;
                    if (row && row->objectPacket && row->objectPacket->liveObject(queried) && queried)
                        queried->destroy();
                }
        }
        view->removeFromSuperview();
    }
    DockShellState& shell = DockShellState::instance();
    // The shell would otherwise go on naming a closed tab as the current or hovered one.
    if (shell.currentTabViewInfo() == info) shell.setCurrentTabViewInfo(nullptr);
    if (shell.hoverViewInfo() == info) shell.setHoverViewInfo(nullptr);
    // The root comes first because its removeViewInfo also tidies the head of the tree. The node
    // sent by the strip serves when the root is gone or doesn't hold the record, and the view's
    // own tree is the last resort.
    if (auto root = root_.lock(); root && root->dockHead && root->dockHead->getViewInfoNode(info.get()))
        root->removeViewInfo(info.get());
    else if (node)
        node->removeViewInfo(info.get());
    else if (dockHead)
        removeViewInfo(info.get());
}

// A group asks its root, since a change in one group can give room to its neighbours. The root
// itself, or a group without one, uses its own reflashViews.
void ZEUIDockView::relayoutTree() {
    if (auto root = root_.lock(); root && root.get() != this)
        root->reflashViews();
    else
        reflashViews();
}

// Shows the given tab if the group still has any, then lays out the tree, because the group may
// have vanished and its space must be shared out anew. An empty optional skips the activation
// only.
void ZEUIDockView::afterClose(std::optional<int64_t> activate) {
    if (activate && dockInfo() && dockInfo()->count() > 0) activeViewInfoInTabAtIndex(*activate);
    relayoutTree();
    setNeedsDisplay(true);
}

void ZEUIDockView::onCloseTab(const std::shared_ptr<ZEUIDockViewInfo>& info,
                              const std::shared_ptr<ZEUIDockNode>& node) {
    // Closing the last tab drops the group, which owns this view: both live to the end of the call.
    const auto self = sharedView();
    const auto group = dockInfo();
    // A group's only tab and a locked tab stay open.
    if (!dockInfo() || !info || dockInfo()->count() < 2 || info->isDockLocked) return;
    const int64_t k = dockInfo()->indexOf(info.get());
    if (k < 0) return;
    const int64_t a = dockInfo()->actIndex, count = static_cast<int64_t>(dockInfo()->count());
    // The active index is corrected for the gap the closed tab leaves. With tab 3 active, closing
    // 1 gives 2 and closing 4 leaves 3, the same tab both times. Closing 3 itself shows its left
    // neighbour, 2; closing an active tab 0 shows the new tab 0.
    int64_t next;
    if (a >= 0 && a < count && k < a)
        next = a - 1;
    else if (a >= 0 && a < count && k > a)
        next = a;
    else
        next = k == 0 ? 0 : k - 1;
    closeRecord(info, node);
    afterClose(next);
}

void ZEUIDockView::closeOtherTabForTab(const std::shared_ptr<ZEUIDockViewInfo>& keep,
                                       const std::shared_ptr<ZEUIDockNode>& node) {
    const auto self = sharedView();
    const auto group = dockInfo();
    if (!dockInfo() || dockInfo()->count() < 2) return;
    // closeRecord shortens the live list, so the loop walks a copy. Tabs whose showClose is off
    // survive along with the kept one.
    const TabList tabs = *dockInfo()->viewInfos;
    for (size_t k = tabs.size(); k-- > 0;)
        if (tabs[k] != keep && tabs[k]->showClose) closeRecord(tabs[k], node);
    // Looked up again after the closing, since the index has usually moved: a kept tab at 3 with
    // one unclosable tab before it ends at 1. If it is not in the group, only the layout follows.
    const int64_t at = dockInfo()->indexOf(keep.get());
    afterClose(at >= 0 ? std::optional<int64_t>(at) : std::nullopt);
}

void ZEUIDockView::closeAllTab(const std::shared_ptr<ZEUIDockNode>& node) {
    // Closing the last tab drops the group, which owns this view: both live to the end of the call.
    const auto self = sharedView();
    const auto group = dockInfo();
    if (!dockInfo() || !dockInfo()->viewInfos) return;
    const TabList tabs = *dockInfo()->viewInfos;
    std::shared_ptr<ZEUIDockViewInfo> kept;
    // The walk runs from the last tab to the first, so kept becomes the rightmost tab that can't
    // be closed. With tabs 0 and 1 unclosable and 2 and 3 closable, tab 1 is shown afterwards;
    // with none left, nothing is activated.
    for (size_t k = tabs.size(); k-- > 0;) {
        if (tabs[k]->showClose)
            closeRecord(tabs[k], node);
        else if (!kept)
            kept = tabs[k];
    }
    const int64_t at = kept ? dockInfo()->indexOf(kept.get()) : -1;
    afterClose(at >= 0 ? std::optional<int64_t>(at) : std::nullopt);
}

// Steps from the given tab, which need not be the active one, and wraps at both ends. Among three
// tabs, type 0 leads from 2 to 0 and type 1 from 0 to 2; other types do nothing.
void ZEUIDockView::goNextTabforTab(const std::shared_ptr<ZEUIDockViewInfo>& info, int64_t type) {
    if (!dockInfo() || dockInfo()->count() < 2) return;
    const int64_t k = dockInfo()->indexOf(info.get()), count = static_cast<int64_t>(dockInfo()->count());
    if (k < 0 || dockInfo()->actIndex < 0 || dockInfo()->actIndex >= count) return;
    int64_t next;
    if (type == 0)
        next = k == count - 1 ? 0 : k + 1;
    else if (type == 1)
        next = k == 0 ? count - 1 : k - 1;
    else
        return;
    activeViewInfoInTabAtIndex(next);
    relayoutTree();
    setNeedsDisplay(true);
}

// An index outside the list gives null instead of a wrong tab.
std::shared_ptr<ZEUIDockViewInfo> ZEUIDockView::getCurTab() const {
    if (!dockInfo() || dockInfo()->actIndex < 0 ||
        dockInfo()->actIndex >= static_cast<int64_t>(dockInfo()->count()))
        return nullptr;
    return (*dockInfo()->viewInfos)[static_cast<size_t>(dockInfo()->actIndex)];
}

void ZEUIDockView::positionTab(const std::shared_ptr<ZEUIDockViewInfo>& info,
                               const std::shared_ptr<ZEUIDockViewInfo>& nearBy) {
    // The strip can do the reordering because setNodeHead gave it the group's own list, not a
    // copy.
    if (viewTab) viewTab->positionDockInfo(info, nearBy);
}

void ZEUIDockView::onAddNewTab(const std::shared_ptr<platform::Object>& sender) {
    (void)sender;
    DockShellState& shell = DockShellState::instance();
    // Read before the new tab is made, since adding it may change which tab is active; the new one
    // is to stand next to the old.
    const auto current = getCurTab();
    auto info = shell.addNewTab(*this);
    if (!info) return;
    if (current) positionTab(info, current);
    if (auto* host = dynamic_cast<browser::ZEUIBrowser*>(info->getAppView(true).get())) {
        host->allowreplace = true;
        const std::string url = shell.defaultPageUrl();
        if (!url.empty()) host->downLoadFile(url);
        relayoutTree();
    }
}

// Answers whether the history allowed a step, even if the index it gave was negative and no tab
// changed. keyDown takes true as the key being used up.
bool ZEUIDockView::goBack() {
    if (!memento_->canBackPage()) return false;
    const int64_t prev = memento_->getPrevTab();
    if (prev >= 0) {
        // The activation ends in cacheTab, which would record this step back as a fresh visit; the
        // memento is switched off around the call. goForward does the same.
        memento_->setDisable(true);
        activeViewInfoInTabAtIndex(prev);
        memento_->setDisable(false);
    }
    return true;
}

bool ZEUIDockView::goForward() {
    if (!memento_->canForwardPage()) return false;
    const int64_t next = memento_->getNextTab();
    if (next >= 0) {
        memento_->setDisable(true);
        activeViewInfoInTabAtIndex(next);
        memento_->setDisable(false);
    }
    return true;
}

void ZEUIDockView::cacheTab(int64_t index) {
    memento_->cacheTab(index);
}

// ---- layout of the tab group

void ZEUIDockView::setAppViewRect() {
    // Counted before any early return, as placeGroup compares this number to learn whether a
    // layout ran.
    ++layouts_;
    xbase::MainFrameColor& app = xbase::gMainFrameColor;
    // The limits are written back into the shared colour record, so they hold for all its readers.
    // A minimum of 30 becomes 48, and a maximum of 40 is then raised to 48. As the minimum stops
    // at 100, the cap of 320 on the maximum can't fall below it.
    app.tabMinWidth = std::clamp(app.tabMinWidth, 48.0, 100.0);
    // Only NaN differs from itself, and clamp lets it through. The negated comparisons below catch
    // NaN in the same way, as any comparison with it is false.
    if (!(app.tabMinWidth == app.tabMinWidth)) app.tabMinWidth = 48;
    if (!(app.tabMaxWidth >= app.tabMinWidth)) app.tabMaxWidth = app.tabMinWidth;
    if (app.tabMaxWidth > 320) app.tabMaxWidth = 320;
    if (!(app.tabHeight >= 12)) app.tabHeight = 12;
    tabViewHeight = static_cast<int64_t>(std::trunc(app.tabHeight));
    tabViewWidth = static_cast<int64_t>(std::trunc(app.tabMaxWidth));
    rectFrame = bounds();
    if (!dockInfo() || dockInfo()->count() == 0) return;
    dockInfo()->clampActIndex();
    auto active = dockInfo()->getActiveViewInfo();
    std::optional<platform::Rect> strip;
    const double x = rectFrame.x(), y = rectFrame.y(), w = rectFrame.width(), h = rectFrame.height();
    const double th = static_cast<double>(tabViewHeight), tw = static_cast<double>(tabViewWidth);
    if (viewTab) {
        viewTab->setActIndex(dockInfo()->actIndex);
        // A lone tab that hides its title needs no strip. The optional strip then stays empty and
        // the content gets the whole area.
        if (active->isHideTitle && dockInfo()->count() <= 1) {
            viewTab->setHidden(true);
        } else {
            viewTab->setHidden(false);
            viewTab->setTabViewHeight(tabViewHeight);
            // Positions 1, 2 and 3 are bottom, left and right, and anything else is the top. In a
            // view of 800 by 600 with a height of 24, position 1 puts the strip at y 576 and
            // leaves the content 576 high above it.
            switch (tabViewPosition) {
                case 1:
                    strip = platform::Rect(x, h - th, w, th);
                    break;
                case 2:
                    strip = platform::Rect(x, y, tw, h);
                    break;
                case 3:
                    strip = platform::Rect(w - tw, y, tw, h);
                    break;
                default:
                    strip = platform::Rect(x, y, w, th);
                    break;
            }
            viewTab->setFrame(*strip);
            setNeedsDisplay(true);
            viewTab->setTabViewPosition(tabViewPosition);
            viewTab->setNeedsDisplay(true);
        }
    }
    auto content = active->getAppView(true);
    if (!content) return;
    platform::Rect area = rectFrame;
    if (strip) {
        const platform::Rect& S = *strip;
        const platform::Rect& R = rectFrame;
        switch (tabViewPosition) {
            case 1:
                area = {S.x(), R.y(), S.width(), R.height() - S.height()};
                break;
            case 2:
                area = {tw, S.y(), R.width() - tw, S.height()};
                break;
            case 3:
                area = {R.x(), S.y(), R.width() - S.width(), S.height()};
                break;
            default:
                area = {S.x(), S.y() + S.height(), S.width(), R.height() - S.height()};
                break;
        }
    }
    // A page host is left out because constraintsPage gives it its frame below, and a first frame
    // here would only resize it twice. An equal frame isn't set again.
    if (content->frame() != area && !isPageHost(content.get())) content->setFrame(area);
    // Has to come before constraintsPage, which passes over hidden entries and so gives the
    // strip's room to the page.
    if ((DockShellState::instance().onlyTab() || hideViewTab) && viewTab) viewTab->setHidden(true);
    if (isPageHost(content.get()) || isWebPage(content.get())) constraintsPage(content);
}

// Hands out the edges in list order: each visible entry takes a slice off its side, the next
// starts one unit further in, and the content gets the rest. In 800 by 600 with no padding, a top
// strip of 24 and a left page of 200 put the page at (0, 25) sized 200 by 575, and the content at
// (201, 25) sized 599 by 575.
void ZEUIDockView::constraintsPage(const std::shared_ptr<platform::View>& content) {
    const platform::Rect b = bounds();
    std::optional<platform::Rect> lastLeft, lastTop, lastRight, lastBottom;
    const auto leftEdge = [&] { return lastLeft ? lastLeft->maxX() + 1 : b.minX(); };
    const auto topEdge = [&] { return lastTop ? lastTop->maxY() + 1 : b.minY(); };
    const auto rightEdge = [&] { return lastRight ? lastRight->minX() - 1 : b.maxX(); };
    const auto bottomEdge = [&] { return lastBottom ? lastBottom->minY() - 1 : b.maxY(); };
    const double padding = xbase::gMainFrameColor.tabPadding;
    for (const auto& record : dockPages_) {
        const auto& page = record->page;
        if (!page || page->isHidden()) continue;
        const bool isStrip = page == viewTab;
        // The strip lies on the edge its position names, as high (or wide) as the layout made it.
        uint8_t side = record->dockpos ? record->dockpos->dockFlag() : uint8_t{ZEDockPositionType::kLeft};
        double size = record->docksize;
        if (isStrip) {
            constexpr uint8_t kSides[4] = {ZEDockPositionType::kTop, ZEDockPositionType::kBottom,
                                           ZEDockPositionType::kLeft, ZEDockPositionType::kRight};
            // The order of the table follows the position numbers used in setAppViewRect: 0 top, 1
            // bottom, 2 left, 3 right. The clamp keeps the index inside it.
            side = kSides[std::clamp<int64_t>(tabViewPosition, 0, 3)];
            // The strip's size is worked out afresh from the current layout, so the docksize
            // stored in its record when it was built has no effect here.
            size = (side == ZEDockPositionType::kTop || side == ZEDockPositionType::kBottom)
                       ? static_cast<double>(tabViewHeight) + padding
                       : static_cast<double>(tabViewWidth);
        }
        platform::Rect r;
        switch (side) {
            case ZEDockPositionType::kTop: {
                const double l = leftEdge() + (isStrip && !lastLeft ? padding : 0);
                const double rt = rightEdge() + (isStrip && !lastRight ? padding : 0);
                r = {l, topEdge(), rt - l, size};
                lastTop = r;
                break;
            }
            case ZEDockPositionType::kRight:
                r = {rightEdge() - size, topEdge(), size, bottomEdge() - topEdge()};
                lastRight = r;
                break;
            case ZEDockPositionType::kBottom:
                r = {leftEdge(), bottomEdge() - size, rightEdge() - leftEdge(), size};
                lastBottom = r;
                break;
            default:
                // Also serves entries that name no position, since their side defaults to the left
                // above.
                r = {leftEdge(), topEdge(), size, bottomEdge() - topEdge()};
                lastLeft = r;
                break;
        }
        page->setFrame(r);
    }
    if (!content) return;
    // The content may still sit in another view or in none; its frame is meant in this view's
    // coordinates, so it is added here first.
    if (content->superview().get() != this) addSubview(content);
    content->setFrame({leftEdge(), topEdge(), rightEdge() - leftEdge(), bottomEdge() - topEdge()});
}

// ---- side-docked pages

std::shared_ptr<ZEDockPageInfo> ZEUIDockView::dockPage(const std::string& url, bool show, double size) {
    // Shows or hides a page at the side, reusing the record if the url is already docked. A
    // positive size replaces the stored one of a docked page; a new page takes edge and size from
    // the dockpos and docksize attributes of its root element once loaded.
    auto record = dockPageInfoWithPageUrl(url);
    if (record) {
        if (size > 0) record->docksize = size;
    } else {
        record = std::make_shared<ZEDockPageInfo>();
        // In the list before the download starts, so the callback can find the record by url
        // however early it comes. Being last, the page lies inside those docked before it.
        dockPages_.push_back(record);
        auto host = std::make_shared<browser::ZEUIBrowser>();
        host->allowreplace = false;
        record->page = host;
        record->url = url;
        addSubview(host);
        // The callback may come after the view or the record is gone. Weak references let it
        // notice this and stop, without keeping either alive until then.
        std::weak_ptr<ZEUIDockView> weakSelf = std::static_pointer_cast<ZEUIDockView>(sharedView());
        std::weak_ptr<ZEDockPageInfo> weakRecord = record;
        host->downLoadFile(url, [weakSelf, weakRecord](const std::string& loaded) {
            auto self = weakSelf.lock();
            if (!self) return;
            // The url reported by the load is tried first, and the record made above serves when
            // that finds nothing.
            auto found = self->dockPageInfoWithPageUrl(loaded);
            if (!found) found = weakRecord.lock();
            if (!found) return;
            auto* docked = dynamic_cast<browser::ZEUIBrowser*>(found->page.get());
            auto page = docked ? docked->curPage() : nullptr;
            // An attribute that is missing leaves the record's value as it was, and the layout is
            // done again in either case. Text that doesn't start with a number makes strtod give
            // 0.
            if (page && page->xmlNode()) {
                const platform::XMLElement& root = page->xmlNode();
                if (root.hasAttribute("dockpos"))
                    found->dockpos = ZEDockPositionType::fromText(root.attribute("dockpos"));
                if (root.hasAttribute("docksize")) {
                    const double s = std::strtod(root.attribute("docksize").c_str(), nullptr);
                    found->lastDocksize = s;
                    found->docksize = s;
                }
            }
            self->setAppViewRect();
        });
    }
    // Equality here means the page is in the opposite state to the one asked for: hidden while it
    // should show, or shown while it should hide. Only then does the layout run.
    if (record->page && record->page->isHidden() == show) {
        record->page->setHidden(!show);
        setAppViewRect();
    }
    return record;
}

std::shared_ptr<ZEDockPageInfo> ZEUIDockView::dockPageInfoWithPageUrl(const std::string& url) const {
    // Matches on the end of the stored url, so "page.xml" finds "app/page.xml", and the first
    // match in docking order wins. An empty url matches the first record that has one.
    for (const auto& record : dockPages_)
        if (record->url && record->url->ends_with(url)) return record;
    return nullptr;
}

std::shared_ptr<ZEDockPageInfo> ZEUIDockView::dockPageInfoWithPage(const page::ZEUIPage* page) const {
    if (!page) return nullptr;
    // Compares the page a browser shows now, so a record stops matching once its browser moves to
    // another page. The strip's record drops out at the cast.
    for (const auto& record : dockPages_)
        if (auto* host = dynamic_cast<browser::ZEUIBrowser*>(record->page.get());
            host && host->curPage().get() == page)
            return record;
    return nullptr;
}

// ---- hover and click tests

std::shared_ptr<ZEUIDockViewInfo> ZEUIDockView::mouseDockViewInfoAtPoint(const platform::Point& p) {
    const platform::Rect f = viewTab ? viewTab->frame() : platform::Rect();
    // Asked even when the point lies outside the strip, because the call also updates the hover
    // state of the strip's plus and drop-down buttons.
    auto hit = viewTab ? viewTab->mouseAtPoint(p) : nullptr;
    DockShellState& shell = DockShellState::instance();
    // Outside the strip the search goes on through the subviews, whose finds reach the shell only;
    // the answer covers this view's own strip alone.
    if (!viewTab || !platform::pointInRectInclusive(p, f)) {
        mouseSpecialObjectInView(*this, p);
    } else if (hit) {
        shell.setHoverTabView(viewTab);
        shell.setHoverViewInfo(hit);
    }
    return hit;
}

// Follows the point down through the nested views and reports the toolbar or tab it meets to the
// shell. The first subview that contains the point is the only one tried. True means that some
// subview lay there, not that anything was found to hover.
bool ZEUIDockView::mouseSpecialObjectInView(platform::View& view, const platform::Point& p) {
    std::shared_ptr<platform::View> found;
    for (const auto& sub : view.subviews())
        if (platform::pointInRectInclusive(p, sub->frame())) {
            found = sub;
            break;
        }
    if (!found) return false;
    // Moves the point into the subview's coordinates: (120, 50) over a subview at (100, 40)
    // becomes (20, 10). A strip still gets the unshifted point, as its mouseAtPoint expects the
    // superview's coordinates.
    const platform::Point q{p.x - found->frame().x(), p.y - found->frame().y()};
    DockShellState& shell = DockShellState::instance();
    if (found->isKindOfClass("XToolBar")) {
        // An answer of -1 means no hit, and the shell's hovered toolbar stays as it was.
        const platform::Value arg(q);
        if (found->performSelector("mouseAtPoint:", std::span<const platform::Value>(&arg, 1))
                .longLongValue() != -1)
            shell.setHoverToolBar(found);
    } else if (auto strip = std::dynamic_pointer_cast<ZEUIDockTabView>(found)) {
        if (auto hit = strip->mouseAtPoint(p)) {
            shell.setHoverTabView(strip);
            shell.setHoverViewInfo(hit);
        }
    } else if (auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(found)) {
        if (auto clip = scroll->contentView()) mouseSpecialObjectInView(*clip, q);
    } else {
        mouseSpecialObjectInView(*found, q);
    }
    return true;
}

// The click side of the hover test: a tab that isn't active gets selected through the strip's
// select action, which leads back to onSelectTab. With onlyTab set the layout hides the strip, so
// a click there can't hit a tab.
std::shared_ptr<ZEUIDockViewInfo> ZEUIDockView::activeDockViewInfoAtPoint(const platform::Point& p) {
    if (DockShellState::instance().onlyTab() || !viewTab) return nullptr;
    if (!platform::pointInRectInclusive(p, viewTab->frame())) return nullptr;
    return viewTab->activeViewInfoAtPoint(p);
}

}  // namespace dock
