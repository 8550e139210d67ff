/*
 * Lets callers and scripts treat plain views and widgets alike when they look views up by name,
 * read view settings or send layout and style hooks. A lookup or hook asks whether the view is a
 * ZEUIView: a widget answers from its own members, another view from attached values or a platform
 * default. Name searches run depth first below a given view, and ViewNameIndex answers them from
 * sorted tables built in one walk. Dotted identifiers go step by step through the page service of
 * the nearest widget.
 */
#include "widgets/ZEViewExtensions.h"

#include <algorithm>

#include "platform/layer/Layer.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/PropValueCoding.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWidgetServices.h"

namespace widgets {

using platform::Value;
using platform::View;

namespace {

// Told by the class record: a cast across the widget's several bases costs ten times more, and
// names are asked of every view of a page.
ZEUIView* asWidgetViewExtensions(View& v) {
    // The class test has to come first: static_cast checks nothing at run time, so a view of
    // another class must leave here as null.
    return v.isKindOfClass(ZEUIView::staticClass()) ? static_cast<ZEUIView*>(&v) : nullptr;
}
const ZEUIView* asWidgetViewExtensions(const View& v) {
    return v.isKindOfClass(ZEUIView::staticClass()) ? static_cast<const ZEUIView*>(&v) : nullptr;
}

// A widget is judged by its own name alone, even if a "name" value is attached to it. An unnamed
// widget matches nothing, not even an empty name, and an attached value that is not a string does
// not match either.
bool hasName(const View& v, std::string_view name) {
    if (const ZEUIView* w = asWidgetViewExtensions(v)) return w->name() && *w->name() == name;
    Value n = v.attachedValue("name");
    return n.isString() && n.string() == name;
}

// Finishes the whole subtree of one subview before it looks at the next. With subviews A and B, a
// match deep inside A wins over B itself.
std::shared_ptr<View> findNamedBelow(const View& view, std::string_view name) {
    for (const auto& sub : view.subviews()) {
        if (hasName(*sub, name)) return sub;
        if (auto hit = findNamedBelow(*sub, name)) return hit;
    }
    return nullptr;
}

// The page of the nearest widget, the view itself included.
ZEWidgetPage* pageOfViewExtensions(View& view) {
    // The first widget met decides: if its pageService() is null the result is null, and widgets
    // further up are not asked.
    for (View* v = &view; v; v = v->superview().get())
        if (ZEUIView* w = asWidgetViewExtensions(*v)) return w->pageService();
    return nullptr;
}

// Keeps "never set" apart from a stored 0. For the resize sides, a stored 0 means no handles while
// an unset value reads as 15.
int64_t attachedInt(const View& v, std::string_view key, int64_t unset) {
    Value value = v.attachedValue(key);
    return value.isNil() ? unset : value.longLongValue();
}

}  // namespace

ZEWidgetTemplate* nearestTemplate(View& view) {
    for (View* v = &view; v; v = v->superview().get())
        if (auto* t = dynamic_cast<ZEWidgetTemplate*>(v)) return t;
    return nullptr;
}

// The view settings as attributes of every view, and the lookups as operations scripts call.
// Widgets do not write canResize at construction: unset already reads no, and a widget should not
// pay for side storage it does not use.
HX_EXTENSION(platform::View, ViewExtensions) {
    c.declare({
        property("canFocus", &canFocus, &setCanFocus),
        property("focusBorderType", &focusBorderType, &setFocusBorderType),
        property("canResize", &canResize, &setCanResize),
        property("resizeBorders", &resizeBorders, &setResizeBorders),
        property("resizeBordersType", &resizeBordersType, &setResizeBordersType),
        method("viewWithName:", [](View& v, const std::string& name) { return viewWithName(v, name); }),
        method("viewWithSerializeId:",
               [](View& v, const std::string& id) { return viewWithSerializeId(v, id); }),
        method("findRootView", [](View& v) { return findRootView(v); }),
        method("viewWithNameFromRoot:",
               [](View& v, const std::string& name) { return viewWithNameFromRoot(v, name); }),
        method("allSubViews",
               [](View& v) {
                   Value::Array out;
                   for (auto& sub : allSubViews(v)) out.emplace_back(std::move(sub));
                   return out;
               }),
    });
}

// A widget finds its children by name under a name of its own.
HX_EXTENSION(ZEUIView, WidgetLookups) {
    // Goes through viewWithName, so the widget itself is the answer when it carries the name.
    c.declare({
        method("findView:", [](ZEUIView& w, const std::string& name) { return viewWithName(w, name); }),
    });
}

std::optional<std::string> viewName(const View& view) {
    if (const ZEUIView* w = asWidgetViewExtensions(view)) return w->name();
    Value n = view.attachedValue("name");
    if (!n.isString()) return std::nullopt;
    return n.string();
}

std::shared_ptr<View> viewWithName(View& view, std::string_view name) {
    if (hasName(view, name)) return view.sharedView();
    return findNamedBelow(view, name);
}

// Walks the tree with a stack of its own instead of recursion and gives each view a place in
// depth-first order. For a root with subviews A (holding C) and B the places are root 0, A 1, C 2,
// B 3, and the ends are A 3, C 3, B 4, root 4. A subtree is thus the range from a view's place up
// to its end.
ViewNameIndex::ViewNameIndex(View& root) {
    struct Step {
        // A view gives two steps: one to enter it, where `place` is not used yet, and one to leave
        // it, where `view` is null and `place` says whose end to fill in.
        std::shared_ptr<View> view;
        size_t place;
        bool leaving;
    };
    std::vector<Step> work;
    work.push_back({root.sharedView(), 0, false});
    while (!work.empty()) {
        Step step = std::move(work.back());
        work.pop_back();
        if (step.leaving) {
            // By now the subviews pushed above this step are done, so the present size of `order_`
            // is one past the last view below this one.
            order_[step.place].end = order_.size();
            continue;
        }
        View& v = *step.view;
        const size_t place = order_.size();
        places_.emplace_back(&v, place);
        if (const ZEUIView* w = asWidgetViewExtensions(v)) {
            if (w->name()) byHash_.emplace_back(std::hash<std::string_view>{}(*w->name()), place);
        } else if (Value n = v.attachedValue("name"); n.isString()) {
            byHash_.emplace_back(std::hash<std::string_view>{}(n.string()), place);
        }
        const auto& subs = v.subviews();
        // The pointer moves into `order_`, which from here on keeps the view alive; `v` still
        // refers to the same object.
        order_.push_back({std::move(step.view), 0});
        work.push_back({nullptr, place, true});
        // Pushed in reverse because the stack gives back the last one first: the first subview
        // must get the next place, or the order would differ from that of viewWithName.
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) work.push_back({*it, 0, false});
    }
    std::sort(places_.begin(), places_.end());
    // Equal hashes stay in tree order: the first view of a name is met first.
    std::sort(byHash_.begin(), byHash_.end());
}

// Finds the place of `under`, then reads just the entries with the name's hash that lie inside its
// range. In the tree of the constructor's example, a search under A covers places 1 and 2, so a B
// of the same name at 3 is left out.
std::shared_ptr<View> ViewNameIndex::find(View& under, std::string_view name) const {
    // Place 0 is the smallest partner an address can have, so the search lands on the view's pair
    // whatever its real place is.
    const auto at = std::lower_bound(places_.begin(), places_.end(), std::pair<const View*, size_t>(&under, 0));
    if (at == places_.end() || at->first != &under) return viewWithName(under, name);
    const size_t begin = at->second, end = order_[begin].end;
    const size_t h = std::hash<std::string_view>{}(name);
    for (auto it = std::lower_bound(byHash_.begin(), byHash_.end(), std::pair<size_t, size_t>(h, begin));
         it != byHash_.end() && it->first == h && it->second < end; ++it) {
        const std::shared_ptr<View>& v = order_[it->second].view;
        // Different names can share a hash, and a name may have changed since indexing, so the
        // name itself is compared before the view is returned.
        if (hasName(*v, name)) return v;
    }
    return nullptr;
}

// An identifier without a dot is a name search below the view, then a question to the nearest
// template. One with dots is walked segment by segment: "page3.quote---stock.list1" gives "page3",
// then type "quote" with "stock", then "list1". What comes back is the outcome of the last step,
// so a miss there gives null even when earlier steps found something.
std::shared_ptr<View> viewWithSerializeId(View& view, std::string_view serializeId) {
    if (serializeId.empty()) return nullptr;
    if (serializeId.find('.') == std::string_view::npos) {
        if (auto hit = viewWithName(view, serializeId)) return hit;
        ZEWidgetTemplate* t = nearestTemplate(view);
        return t ? t->getWidgets(std::string(serializeId)) : nullptr;
    }
    std::shared_ptr<View> current = view.sharedView();
    std::shared_ptr<View> found;
    size_t start = 0;
    while (start <= serializeId.size()) {
        size_t dot = serializeId.find('.', start);
        if (dot == std::string_view::npos) dot = serializeId.size();
        std::string segment(serializeId.substr(start, dot - start));
        start = dot + 1;
        // Asked again for each segment, since the step before may have moved `current` to a view
        // under another page. If `current` is no widget, the page is not queried and the step
        // counts as a miss.
        ZEWidgetPage* page = pageOfViewExtensions(*current);
        ZEUIView* widget = asWidgetViewExtensions(*current);
        if (size_t mark = segment.find("---"); mark != std::string::npos) {
            // A template step that finds nothing ends the lookup.
            found = page && widget ? page->getWidgetWithViewType(segment.substr(0, mark), *widget,
                                                                 segment.substr(mark + 3))
                                   : nullptr;
            if (!found) return nullptr;
        } else {
            // A plain step that finds nothing is skipped.
            found = page && widget ? page->getWidgetWithView(segment, *widget) : nullptr;
        }
        // After a plain miss `current` stays where it was, and the next segment is looked up from
        // the same view.
        if (found) current = found;
    }
    return found;
}

// The test starts with the view itself, so a page host is its own root. Without a host above, the
// topmost view is returned; the result is not null.
std::shared_ptr<View> findRootView(View& view) {
    std::shared_ptr<View> v = view.sharedView();
    while (!v->isKindOfClass("ZEUIInnerBrowser")) {
        auto up = v->superview();
        if (!up) break;
        v = std::move(up);
    }
    return v;
}

std::shared_ptr<View> viewWithNameFromRoot(View& view, std::string_view name) {
    return viewWithName(*findRootView(view), name);
}

// The list owns its views, so a caller can change the tree while going through it.
std::vector<std::shared_ptr<View>> allSubViews(const View& view) {
    std::vector<std::shared_ptr<View>> out;
    for (const auto& sub : view.subviews()) {
        out.push_back(sub);
        auto below = allSubViews(*sub);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

bool canFocus(const View& view) { return view.attachedValue("canFocus").boolValue(); }
void setCanFocus(View& view, bool on) { view.setAttachedValue(Value(on), "canFocus"); }
int64_t focusBorderType(const View& view) { return attachedInt(view, "focusBorderType", 0); }
void setFocusBorderType(View& view, int64_t type) { view.setAttachedValue(Value(type), "focusBorderType"); }
bool canResize(const View& view) { return view.attachedValue("canResize").boolValue(); }
void setCanResize(View& view, bool on) { view.setAttachedValue(Value(on), "canResize"); }
int64_t resizeBordersType(const View& view) { return attachedInt(view, "resizeBordersType", 15); }
void setResizeBordersType(View& view, int64_t bits) { view.setAttachedValue(Value(bits), "resizeBordersType"); }

std::optional<std::string> resizeBorders(const View& view) {
    Value v = view.attachedValue("resizeBorders");
    if (!v.isString()) return std::nullopt;
    return v.string();
}

// Words are taken from left to right, and "all" and "none" overwrite what came before:
// "left,bottom" gives 1 + 8 = 9, "left,none" gives 0, "none,left" gives 1. Passing no text stores
// 0 as the sides, which differs from the 15 of a view that was never set.
void setResizeBorders(View& view, std::optional<std::string> sides) {
    int64_t bits = 0;
    if (sides) {
        for (const std::string& word : separatedByString(*sides, ",")) {
            if (word == "left") bits |= 1;
            else if (word == "top") bits |= 2;
            else if (word == "right") bits |= 4;
            else if (word == "bottom") bits |= 8;
            else if (word == "all") bits = 15;
            else if (word == "none") bits = 0;
        }
    }
    // The words must be read before this line, because it moves the text out of `sides`.
    view.setAttachedValue(sides ? Value(std::move(*sides)) : Value(), "resizeBorders");
    setResizeBordersType(view, bits);
}

void viewDidLoad(View& view) {
    if (ZEUIView* w = asWidgetViewExtensions(view)) w->viewDidLoad();
}

void flashLayout(View& view) {
    if (ZEUIView* w = asWidgetViewExtensions(view)) w->flashLayout();
}

// A widget takes over completely. For another view, the view and its layer are marked separately,
// each under its own test for being hidden.
void viewDidSetFrameStyle(View& view) {
    if (ZEUIView* w = asWidgetViewExtensions(view)) return w->viewDidSetFrameStyle();
    if (!view.isHiddenOrHasHiddenAncestor()) view.setNeedsDisplay(true);
    if (auto l = view.layer(); l && !l->isHidden()) l->setNeedsDisplay();
}

platform::Rect focusRectForLayer(const View& view) {
    if (const ZEUIView* w = asWidgetViewExtensions(view)) return w->focusRectForLayer();
    return view.bounds();
}

// The alias is turned into a class name by the loader and then into a class. A null parent, no
// loader or an unknown class gives null. The parent itself is not tested, and in a deep search a
// child's subtree comes before the next child.
std::shared_ptr<View> findChildByClassName(View* parent, std::string_view alias, bool deep) {
    ZEWidgetLoader* loader = ZEWidgetLoader::instance();
    if (!parent || !loader) return nullptr;
    const platform::Class* cls = platform::Class::named(loader->getWidgetsClassWithAlias(alias));
    if (!cls) return nullptr;
    for (const auto& child : parent->subviews()) {
        if (child->isKindOfClass(*cls)) return child;
        if (deep)
            if (auto hit = findChildByClassName(child.get(), alias, true)) return hit;
    }
    return nullptr;
}

// Compares the stored address and not the weak reference, so an entry can still be removed when
// its object is already being destroyed and no longer locks.
void ZEWeakMutableArray::removeObject(const platform::Object* object) {
    std::erase_if(items_, [object](const Entry& e) { return e.identity == object; });
}

// Null means either an index past the end or an object that is gone. Entries of gone objects keep
// their index and still count until they are removed.
std::shared_ptr<platform::Object> ZEWeakMutableArray::objectAtIndex(size_t index) const {
    return index < items_.size() ? items_[index].object.lock() : nullptr;
}

}  // namespace widgets
