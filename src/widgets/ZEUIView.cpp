/*
 * The base widget's working code: it publishes properties and methods by name, gives the widget
 * its name and serialize id, finds its page, and ties it to the loader, the flash timer, its data
 * source and the page's styling. Page lookups climb the superview chain and are cached, and most
 * contact with the page goes through pageService(). Hiding stops requests and the timer, and
 * showing starts them again. The page, the loader and the timer may each be missing, and the steps
 * that need them are then skipped.
 */
#include "widgets/ZEUIView.h"

#include <fmt/format.h>

#include <typeinfo>

#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSetDelegate.h"
#include "data/ZESourceDataProvider.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Window.h"
#include "widgets/ZEBaseDefine.h"
#include "widgets/ZEMarketInfo.h"
#include "widgets/ZEStyleConfigure.h"
#include "widgets/ZEWidgetServices.h"

namespace widgets {

using Text = ZEUIView::Text;

namespace {

// The ZEScript value is the index into this table, so the order must follow the enum. The assert
// below catches a wrong count but not two swapped names.
constexpr const char* kScriptNames[] = {
    "mousedown",    "mouseup",     "rightmousedown", "rightmouseup",  "mousemoved",   "scrollwheel",
    "mouseentered", "mouseexited", "click",          "dbclick",       "enter",        "f5",
    "oninit",       "onhidden",    "onstartrequest", "onstoprequest", "menuupdateui", "menuclickitem"};
static_assert(std::size(kScriptNames) == static_cast<size_t>(ZEScript::count));

// The identify "templateview" counts as none, so such widgets are identified by their name. An
// empty identify still counts as one.
bool hasNoIdentify(const ZEUIView& v) {
    return !v.identify || *v.identify == "templateview";
}

}  // namespace

HX_CLASS(ZEUIView) {
    c.declare({
        property("name", &ZEUIView::name, &ZEUIView::setName).saved(),
        property("tagname", &ZEUIView::tagname, &ZEUIView::setTagname),
        attribute("identify", &ZEUIView::identify),
        attribute("ref", &ZEUIView::ref),
        readonly("serializeId", &ZEUIView::serializeId),
        readonly("xmlNode",
                 [](ZEUIView& v) {
                     return v.xmlNode() ? platform::Value::xml(v.xmlNode().toString(false))
                                        : platform::Value();
                 }),
        // A page script's "cpage" does not own its page: the link keeps the page's own owner instead, or
        // it would be gone at once.
        property("page", &ZEUIView::page,
                 [](ZEUIView& v, const std::shared_ptr<ZEUIView>& p) {
                     v.setPage(p ? std::dynamic_pointer_cast<ZEUIView>(p->weak_from_this().lock()) : nullptr);
                 }),
        attribute("desc", &ZEUIView::desc),
        attribute("text", &ZEUIView::text),
        attribute("data", &ZEUIView::data),
        attribute("keyname", &ZEUIView::keyname),
        attribute("offsettext", &ZEUIView::offsettext),
        attribute("userDefineController", &ZEUIView::userDefineController),
        attribute("enabled", &ZEUIView::enabled),
        attribute("width", &ZEUIView::width),
        attribute("height", &ZEUIView::height),
        attribute("version", &ZEUIView::version),
        attribute("isSerialize", &ZEUIView::isSerialize),
        attribute("disableUnSerialize", &ZEUIView::disableUnSerialize),
        attribute("addtotemplatecache", &ZEUIView::addtotemplatecache),
        attribute("dynamicreload", &ZEUIView::dynamicreload),
        attribute("templatetype", &ZEUIView::templatetype),
        property("templatetypedefault", &ZEUIView::templatetypedefault, &ZEUIView::setTemplatetypedefault),
        attribute("templateview", &ZEUIView::templateview),
        attribute("dataSource", &ZEUIView::dataSource),
        readonly("dataProvider", &ZEUIView::dataProvider),
        readonly("dataSet", &ZEUIView::dataSet),
        attribute("dataInvalidFlag", &ZEUIView::dataInvalidFlag),
        attribute("listeners", &ZEUIView::listeners),
    });
    for (size_t i = 0; i < std::size(kScriptNames); ++i) {
        // Captured by value in both accessors, because they are kept after the loop variable is
        // gone.
        auto which = static_cast<ZEScript>(i);
        c.declare({property(
            kScriptNames[i], [which](ZEUIView& v) { return v.script(which); },
            [which](ZEUIView& v, Text script) { v.setScript(which, std::move(script)); })
                         .script()});
    }
    c.declare({
        attribute("acceptmousemove", &ZEUIView::acceptmousemove),
        property("updateflash", &ZEUIView::updateflash, &ZEUIView::setUpdateflash),
        property("flashtime", &ZEUIView::flashtime, &ZEUIView::setFlashtime),
    });
    declareAppearanceProperties(c);
    c.declare({
        readonly("constraintArray",
                 [](ZEUIView& v) {
                     // A widget without the array answers null, while one with an empty array
                     // answers an empty list.
                     if (!v.constraintArray) return platform::Value();
                     platform::Value::Array list;
                     for (const auto& e : *v.constraintArray)
                         list.push_back(platform::Value::xml(e.toString(false)));
                     return platform::Value(std::move(list));
                 }),
        attribute("hiddenViewWhenDone", &ZEUIView::hiddenViewWhenDone),
        property(
            "needSlideShowView", [](ZEUIView& v) { return v.needSlideShowView.lock(); },
            [](ZEUIView& v, const std::shared_ptr<ZEUIView>& w) { v.needSlideShowView = w; }),
        property(
            "needSlideHiddenView", [](ZEUIView& v) { return v.needSlideHiddenView.lock(); },
            [](ZEUIView& v, const std::shared_ptr<ZEUIView>& w) { v.needSlideHiddenView = w; }),
        method("getName", &ZEUIView::getName),
        method("getSerializeId", &ZEUIView::getSerializeId),
        method("calcSerializeId", &ZEUIView::calcSerializeId),
        method("calcSubviewsSerializeId", &ZEUIView::calcSubviewsSerializeId),
        method("getSerializePropertyArray",
               [](ZEUIView& v) {
                   platform::Value::Array names;
                   for (const std::string& n : v.getSerializePropertyArray()) names.emplace_back(n);
                   return names;
               }),
        method("viewDidLoad", &ZEUIView::viewDidLoad),
        method("onInitialize", &ZEUIView::onInitialize),
        method("reload:", &ZEUIView::reload),
        method("reloadData", &ZEUIView::reloadData),
        method("flashLayout", &ZEUIView::flashLayout),
        method("viewDidSetFrameStyle", &ZEUIView::viewDidSetFrameStyle),
        method("drawBorder", &ZEUIView::drawBorder),
        method("removeChildView:", &ZEUIView::removeChildView),
        method("RegisterTimer", &ZEUIView::RegisterTimer),
        method("OnTimerFlash", &ZEUIView::OnTimerFlash),
        method("changeTemplateType:withType:", &ZEUIView::changeTemplateType),
        method("setVisible:", &ZEUIView::setVisible),
        method("isVisible", &ZEUIView::isVisible),
        method("isVisibleOrHasInvisibleAncestor", &ZEUIView::isVisibleOrHasInvisibleAncestor),
        method("invalidate", &ZEUIView::invalidate),
        method("viewRect", &ZEUIView::viewRect),
        method("viewParentWindow", &ZEUIView::viewParentWindow),
    });
}

ZEUIView::ZEUIView(const platform::Rect& frame) : View(frame), version(1) {}

// The appearance made once in place: the "default" font at 14 points, border width 1.
ZEUIView::ZEUIView() : View(platform::Rect()), version(1), appearance_() {
    // Two unique names are owed but not drawn yet. name() draws both when first asked and keeps
    // the second; setName() only moves the counter past them.
    namesToDraw_ = 2;
    tagname_ = "view";
    enabled = true;
    offsettext = "";
    acceptmousemove = true;
    dynamicreload = true;
    flashtime_ = 500;
    dataInvalidFlag = "-";
    actions_.emplace();
    registerSizeChangeNotifications();
    // Layer backing needs the widget shared, so it follows when the widget enters a tree.
    layerBackedAtInit_ = true;
}

ZEUIView::~ZEUIView() {
    unregisterSizeChangeNotifications();
    // The timer is told by raw pointer, since no shared pointer to this widget can be had any more
    // once its destructor runs.
    if (updateflash_)
        if (ZEWidgetTimer* timer = ZEWidgetTimer::instance()) timer->removeObject(this);
    if (dataSource) {
        // The page's registry and the provider and dataset lists would otherwise keep feeding a
        // data source nobody shows.
        if (ZEWidgetPage* p = pageService()) p->removeDataSource(dataSource->name);
        // The provider and the dataset are reached through the data source, so both must be told
        // before the reset below.
        if (auto provider = dataSource->dataProvider()) provider->removeDataSource(dataSource);
        if (auto set = dataSource->dataSet()) set->removeDataSource(dataSource);
        dataSource.reset();
    }
    dataProviders_.clear();
    if (platform::AppLog::isRunning()) {
        // The class remembered when the name was settled is preferred, because virtual calls in a
        // destructor no longer reach the derived class. The name is read from the field, as name()
        // could draw a new one just for this line.
        std::string cls = namedClass_ ? namedClass_->name() : className();
        platform::AppLog::write(cls, this, "dealloc",
                                fmt::format("###################{}: {} desc: {} dealloc ...", cls,
                                            name_.value_or("(null)"), desc.value_or("(null)")));
    }
}

// Runs from the const getter, so the fields it fills are caches. Each round overwrites name_, and
// the last name drawn stays.
void ZEUIView::drawName() const {
    namedClass_ = &objectClass();
    for (; namesToDraw_ > 0; --namesToDraw_) name_ = getUniViewID(namedClass_->name());
}

const Text& ZEUIView::name() const {
    if (namesToDraw_) drawName();
    return name_;
}

void ZEUIView::setName(Text name) {
    // The unique names it would have drawn are replaced at once: only the counter moves on.
    if (namesToDraw_) {
        namedClass_ = &objectClass();
        skipUniViewIDs(namedClass_->name(), namesToDraw_);
        // With two names owed, the counter moves on by two and nothing stays owed. Were this left
        // at 2, the next name() would replace the name set here with a drawn one.
        namesToDraw_ = 0;
    }
    changeProperty("name", name_, std::move(name));
}

// Only scripts that have been set hold an entry, so a short search replaces a field for each kind.
// The static empty text lets a missing script be returned by reference.
const Text& ZEUIView::script(ZEScript which) const {
    static const Text kNone;
    for (const auto& [kind, text] : scripts_)
        if (kind == which) return text;
    return kNone;
}

std::vector<std::string> ZEUIView::getSerializePropertyArray() const {
    std::vector<std::string> names;
    for (const platform::Property* p : objectClass().savedProperties(*this)) names.push_back(p->name);
    return names;
}

void ZEUIView::setScript(ZEScript which, Text text) {
    const char* key = kScriptNames[static_cast<size_t>(which)];
    // A known kind is changed in place, also when the new text is null: the entry then stays and
    // holds no text.
    for (auto& [kind, held] : scripts_)
        if (kind == which) return (void)changeProperty(key, held, std::move(text));
    // Clearing a script that was never set adds no entry and reports no change.
    if (!text) return;
    // The entry starts out null so that changeProperty sees "no script" as the old value.
    scripts_.emplace_back(which, std::nullopt);
    changeProperty(key, scripts_.back().second, std::move(text));
}

// The id is the path of identifies from the outermost ancestor down to this widget. For a widget
// "price" in "grid" in "main", the segments are collected as grid, main and read backwards, which
// gives "main.grid.price". It reads the ancestors' identify and not their stored ids, so they need
// not be calculated first. The result is a snapshot: after a move or a changed identify it must be
// calculated again.
void ZEUIView::calcSerializeId() {
    if (hasNoIdentify(*this)) {
        serializeId_ = name();
    } else if (!superview()) {
        serializeId_ = identify;
    } else {
        std::vector<std::string> segments;  // nearest ancestor first
        for (auto v = superview(); v; v = v->superview()) {
            // Plain views between widgets (clip and scroll views) carry no identity.
            auto* w = dynamic_cast<ZEUIView*>(v.get());
            if (!w) continue;
            // An ancestor without an identify ends the path: its name becomes the outermost
            // segment and nothing above it counts.
            if (hasNoIdentify(*w)) {
                segments.push_back(w->name().value_or(""));
                break;
            }
            // The template type is part of the segment, so the same child gets a different id
            // under each type: identify "body" with type "a" gives "body---a".
            if (w->templatetype && w->isKindOfClass("ZEUIViewTemplate"))
                segments.push_back(*w->identify + "---" + *w->templatetype);
            else
                segments.push_back(*w->identify);
        }
        std::string id;
        for (auto it = segments.rbegin(); it != segments.rend(); ++it) id += *it + ".";
        serializeId_ = id + *identify;
    }
    HXLOG("view name={} identify = {}, serialId = {}", name().value_or("(null)"), identify.value_or("(null)"),
          serializeId_.value_or("(null)"));
}

void ZEUIView::calcSubviewsSerializeId() {
    calcSerializeId();
    for (const auto& sub : subviews())
        if (auto* w = dynamic_cast<ZEUIView*>(sub.get())) w->calcSubviewsSerializeId();
}

std::string ZEUIView::description() const {
    // The mark is 'h' when the widget itself is hidden, 'H' when only its page is, and blank
    // otherwise. Only the remembered page is asked, so a widget that has not looked its page up
    // yet shows a blank.
    char mark = ' ';
    if (isHidden()) {
        mark = 'h';
    } else if (auto p = page_.lock(); p && p->isHidden()) {
        mark = 'H';
    }
    const platform::Rect& f = frame();
    return fmt::format("{}, {}<{}>:{} {{{{{:g}, {:g}}}, {{{:g}, {:g}}}}}", mark, className(),
                       static_cast<const void*>(this), name().value_or("(null)"), f.x(), f.y(), f.width(),
                       f.height());
}

namespace {

// The view as a widget, or null. Whether the cast succeeds is fixed by the view's type (a view holds
// one View), so the answer is remembered per type: a page lookup casts every container above a view.
ZEUIView* widgetOrNone(platform::View& v) {
    constexpr size_t kKept = 8;
    struct Kept {
        const std::type_info* type = nullptr;
        bool widget = false;
    };
    thread_local Kept kept[kKept];
    thread_local size_t next = 0;
    const std::type_info* type = &typeid(v);
    // Addresses are compared, not type contents. Should one type have two type_info objects, that
    // costs a second cast and a second slot but gives no wrong answer. Unused slots hold null and
    // match nothing.
    for (const Kept& k : kept)
        if (k.type == type) return k.widget ? static_cast<ZEUIView*>(&v) : nullptr;
    auto* widget = dynamic_cast<ZEUIView*>(&v);
    // The slots are overwritten in turn: the ninth new type has next at 8, and 8 % 8 puts it in
    // slot 0 again.
    kept[next++ % kKept] = {type, widget != nullptr};
    return widget;
}

}  // namespace

// The link is weak, so a child does not keep its page alive. Once found, the page is returned
// without a walk.
std::shared_ptr<ZEUIView> ZEUIView::page() {
    if (auto p = page_.lock()) return p;
    // Walked without taking references: nothing on the way runs code that could free a view.
    for (platform::View* v = superviewPointer(); v; v = v->superviewPointer()) {
        // The first widget above asks its own ancestors, so its answer is final.
        if (auto* w = widgetOrNone(*v)) {
            // The recursion lets each widget on the way up remember the page too, so its other
            // children find it in one step. A null answer is not stored, so a widget asked before
            // it joins a page is looked up again later.
            auto p = w->page();
            if (p) page_ = p;
            return p;
        }
    }
    return nullptr;
}

ZEWidgetPage* ZEUIView::pageService() {
    std::shared_ptr<ZEUIView> p = page();
    if (!p) return nullptr;
    // Asked for every subview a page adds, and the cast to the page's services is a cross cast: the
    // last page's answer is kept while that same page lives.
    thread_local std::weak_ptr<ZEUIView> lastPage;
    thread_local const ZEUIView* lastRaw = nullptr;
    thread_local ZEWidgetPage* lastService = nullptr;
    // The address alone is not enough, since a new page may be given the memory of a freed one.
    // Neither pointer ordering before the other means both share one owner, hence the same living
    // page. A null service is remembered as well, for a page that offers none.
    if (lastRaw == p.get() && !lastPage.owner_before(p) && !p.owner_before(lastPage) && !lastPage.expired())
        return lastService;
    lastService = dynamic_cast<ZEWidgetPage*>(p.get());
    lastPage = p;
    lastRaw = p.get();
    return lastService;
}

void ZEUIView::onInitialize() {
    RegisterTimer();
    appearance_.applyCornerRadius(*this);
}

void ZEUIView::reload(const std::string& key) {
    // Order matters: the loader rebuilds the widget first, viewDidLoad then works on the result,
    // and the page's style goes on last so that it covers what both have made.
    if (ZEWidgetLoader* loader = ZEWidgetLoader::instance()) loader->reloadViewKey(*this, key);
    viewDidLoad();
    if (ZEWidgetPage* p = pageService()) p->setWSSForView(*this);
    invalidate();
}

void ZEUIView::viewDidSetFrameStyle() {
    ZEWidgetAppearance::viewDidSetFrameStyle(*this);
}

void ZEUIView::drawRect(const platform::Rect& dirtyRect) {
    // The background is painted before the base class draws, so that it lies underneath. Without a
    // current context only the background is left out.
    if (auto* ctx = platform::GraphicsContext::current()) appearance_.drawBackground(*this, *ctx);
    View::drawRect(dirtyRect);
}

void ZEUIView::drawBorder() {
    if (auto* ctx = platform::GraphicsContext::current()) appearance_.drawBorder(bounds(), *ctx);
}

std::shared_ptr<data::ZEDataProvider> ZEUIView::dataProvider() const {
    if (!dataSource) return nullptr;
    // Null also when the source has a provider of another type, so callers must test the result
    // even if a data source is set.
    return std::dynamic_pointer_cast<data::ZEDataProvider>(dataSource->dataProvider());
}

std::shared_ptr<data::ZEDataSet> ZEUIView::dataSet() const {
    if (!dataSource) return nullptr;
    return std::dynamic_pointer_cast<data::ZEDataSet>(dataSource->dataSet());
}

void ZEUIView::removeChildView(bool removeFromTree) {
    // A copy, because removing a child changes the list of subviews while this loop runs.
    auto children = subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        // A child leaves the page while it is still in the tree, as finding its page may need the
        // superview chain. With removeFromTree false the children leave the page but stay where
        // they are.
        if (auto* w = dynamic_cast<ZEUIView*>(it->get()))
            if (ZEWidgetPage* p = w->pageService()) p->removeFromPage(*w);
        if (removeFromTree) (*it)->removeFromSuperview();
    }
}

void ZEUIView::viewWillMoveToSuperview(platform::View* newSuperview) {
    View::viewWillMoveToSuperview(newSuperview);
    // Null means the widget is leaving its parent, and the steps below are only for entering one.
    if (!newSuperview) return;
    (void)name();
    if (layerBackedAtInit_) {
        // Cleared before the call, so the layer is requested once and later moves do not ask
        // again.
        layerBackedAtInit_ = false;
        setWantsLayer(true);
    }
}

void ZEUIView::removeFromSuperview() {
    // Hidden while still attached, so that the work of viewDidHide can still find the page through
    // the superviews. The widget stays hidden afterwards: code that adds it again must also show
    // it.
    if (superview()) setHidden(true);
    View::removeFromSuperview();
}

void ZEUIView::viewDidHide() {
    View::viewDidHide();
    stopRequest();
    if (updateflash_)
        if (ZEWidgetTimer* timer = ZEWidgetTimer::instance()) timer->removeObject(this);
    // The script runs after requests and the timer have stopped, and before the page hears of the
    // hiding.
    if (const Text& s = script(ZEScript::onhidden); s && !s->empty()) executeScript(*s);
    if (ZEWidgetPage* p = pageService()) p->subviewDidHide(*this);
}

void ZEUIView::viewDidUnhide() {
    View::viewDidUnhide();
    startRequest();
    // Needed because hiding took the widget off the timer. RegisterTimer itself checks whether
    // flashing is on and whether an ancestor is still hidden.
    RegisterTimer();
    if (ZEWidgetPage* p = pageService()) p->subviewDidUnHide(*this);
    invalidate();
}

void ZEUIView::didAddSubview(platform::View* subview) {
    View::didAddSubview(subview);
    // From page state 2 on, a subview added late is styled here at once. A null subview skips the
    // page lookup too.
    if (ZEWidgetPage* p = subview ? pageService() : nullptr; p && p->pageState() >= 2)
        p->setWSSForView(*subview);
}

void ZEUIView::RegisterTimer() {
    if (!updateflash_ || isHiddenOrHasHiddenAncestor()) return;
    ZEWidgetTimer* timer = ZEWidgetTimer::instance();
    // Null while no shared pointer owns the widget, for instance during construction; it is then
    // not registered, and a later call has to do it.
    auto self = std::static_pointer_cast<ZEUIView>(weak_from_this().lock());
    if (timer && self) timer->addObjectCallback(self, flashtime_);
}

void ZEUIView::setFlashtime(int64_t ms) {
    changeProperty("flashtime", flashtime_, ms);
    // Registers again so that the timer gets the new interval. For a hidden widget this does
    // nothing, and viewDidUnhide passes the new value on later.
    RegisterTimer();
}

void ZEUIView::setTemplatetypedefault(Text type) {
    changeProperty("templatetypedefault", templatetypedefault_, std::move(type));
    // The default only fills a gap: a type already chosen is kept when the default changes.
    if (!templatetype) setTemplatetype(templatetypedefault_);
}

// True only when the widget was rebuilt. An unknown market item and an unchanged type both give
// false, but the second still stores the type. The lookup key joins both parts, so code "A" and
// type "1" ask for "A|1".
bool ZEUIView::changeTemplateType(const std::string& code, const std::string& type) {
    bool found = false;
    auto market = ZEMarketInfo::getInstance().getMarketItemByCodeWithResult(code + "|" + type, &found);
    if (!found || !market) {
        HXLOG("changeTemplateType zelkcode = {}, zelktype = {}, not Found!", code, type);
        return false;
    }
    // Stays null when the item has no PageItem. Null differs from any text, so a widget showing
    // type "a" is then rebuilt with no type.
    Text newType;
    if (market->PageItem) newType = market->PageItem->handicaptype;
    // Compared by text: the same type shown again needs no rebuild.
    bool reload =
        templatetypedefault_ && !templatetypedefault_->empty() && templatetype && newType != templatetype;
    HXLOG("changeTemplateType zelkcode = {}, zelktype = {}, old_zelktype={}, bReload={}!", code, type,
          templatetype.value_or("(null)"), reload ? 1 : 0);
    setTemplatetype(newType);
    // With a default set, going from "a" to "b" rebuilds, while "a" to "a" stops here. So does the
    // first type of a widget that had none, or any change while the default is empty.
    if (!reload) return false;
    auto pageView = page();
    // Requests are switched off before the rebuild, and one commit is posted for a later turn of
    // the main loop. While the flag is off, another widget changing its type posts no second
    // commit.
    if (auto* p = dynamic_cast<ZEWidgetPage*>(pageView.get()); p && p->isAllowRequest()) {
        p->setIsAllowRequest(false);
        // The task holds the page weakly, because the page may be closed before the loop gets to
        // it.
        std::weak_ptr<ZEUIView> weakPage = pageView;
        platform::RunLoop::main().post([weakPage] {
            if (auto held = weakPage.lock())
                if (auto* page = dynamic_cast<ZEWidgetPage*>(held.get())) page->CommitPageGroupRequest();
        });
    }
    if (ZEWidgetLoader* loader = ZEWidgetLoader::instance()) loader->reloadView(*this);
    viewDidLoad();
    if (auto* p = dynamic_cast<ZEWidgetPage*>(pageView.get())) p->setWSSForView(*this);
    appearance_.needsClear = true;
    invalidate();
    return true;
}

std::string ZEUIView::viewRect() const {
    platform::Rect r;
    // Goes from the widget to window coordinates, which the null view stands for, and then to the
    // screen. Without a window the text is "0 0 0 0"; otherwise it is x, y, width and height
    // without decimals, so a width of 99.6 reads "100".
    if (auto w = window()) r = w->convertRectToScreen(convertRectToView(bounds(), nullptr));
    return fmt::format("{:.0f} {:.0f} {:.0f} {:.0f}", r.x(), r.y(), r.width(), r.height());
}

}  // namespace widgets
