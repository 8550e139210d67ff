// Rebuilding widgets of a loaded page from page XML (with a new key, or in place when the template
// type changes), and the relayout helpers shared with template creation.
#include "data/ZEDataProvider.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEPageConstraints.h"
#include "page/ZETemplateView.h"
#include "platform/AppLog.h"
#include "platform/layout/LayoutConstraint.h"
#include "widgets/PropertySetting.h"

namespace page {

using platform::XMLElement;
using widgets::ZEBindManager;
using widgets::ZEUIView;

namespace {

// Gives null when the view has no page or when its page is not a ZEUIPage, so callers test the
// result before using it.
ZEUIPage* pageOfLayoutLoaderReload(ZEUIView& view) { return dynamic_cast<ZEUIPage*>(view.page().get()); }

void applyAttributes(ZEUIView& view, const XMLElement& element) {
    for (const auto& [name, text] : element.attributes())
        if (name != "key") widgets::setPropertyValue(view, platform::Value(text), name);
}

// A pugi node is a handle, so the children go from the element's own document, not from a copy.
// The first child is fetched anew on each round because the removed one is no longer usable.
void removeAllChildren(const XMLElement& element) {
    pugi::xml_node node(element.internalObject());
    while (pugi::xml_node child = node.first_child()) node.remove_child(child);
}

// Takes the subviews out of the page and off the tree, with the constraints they take part in.
void dropSubviews(ZEUIView& view) {
    // Constraints go first, while the subviews can still be reached through the view.
    ZEPageConstraints::removeConstraints(&view);
    view.removeChildView(true);
}

}  // namespace

// ---- ZEWidgetLoader

bool ZELayoutLoader::reloadView(ZEUIView& view) {
    // A template without dynamicreload takes the path that can show an already built child again.
    // Plain views, and templates with dynamicreload set, go through the full rebuild in
    // reloadViewImp.
    auto* t = dynamic_cast<ZEUIViewTemplate*>(&view);
    if (t && !view.dynamicreload) return reloadTemplate(t);
    return reloadViewImp(&view);
}

void ZELayoutLoader::reloadViewKey(ZEUIView& view, const std::string& key) { reloadViewWithKey(&view, key); }

// ---- key reload

bool ZELayoutLoader::reloadViewWithKey(ZEUIView* view, const std::string& key) {
    // Nothing is rebuilt for a null view, an empty key or the key the element already has. A view
    // without an element passes the key test, but reloadViews then skips it.
    if (!view || key.empty()) return false;
    const XMLElement& element = view->xmlNode();
    if (element && element.attribute("key") == key) return false;
    auto self = std::static_pointer_cast<ZEUIView>(view->sharedView());
    return reloadViews(pageOfLayoutLoaderReload(*view), {self}, {key});
}

bool ZELayoutLoader::reloadViews(ZEUIPage* page, const std::vector<std::shared_ptr<ZEUIView>>& views,
                                 const std::vector<std::string>& keys) {
    // Views and keys are paired by index, so the two lists must have equal length.
    if (!page || views.size() != keys.size() || views.empty()) return false;
    // The definitions are fetched once for the whole batch, before a view is touched: if there are
    // none, the page stays as it was.
    std::vector<ZEElementTableRef> definitions = getCssDocArray(getCSSPaths(page->url.value_or(""), page->document.get()));
    if (definitions.empty()) return false;
    for (size_t i = 0; i < views.size(); ++i) {
        const std::shared_ptr<ZEUIView>& w = views[i];
        XMLElement x = w ? w->xmlNode() : XMLElement();
        // A widget without its element has nothing to rebuild from.
        if (!x) continue;
        // The new key must be on the element before mergeCssToMain, which gets nothing but the
        // definitions and this element to work from.
        x.setAttribute("key", keys[i]);
        // Walks the subviews, so it has to run before dropSubviews takes them away.
        removeSDB(w.get());
        // Old child elements left here would be turned into widgets again by the loop below,
        // beside the merged ones.
        removeAllChildren(x);
        mergeCssToMain(&definitions, x);
        dropSubviews(*w);
        for (XMLElement child = x.firstChild(); child; child = child.nextSibling()) {
            // A fresh slot per child, so that whatever a handler leaves in it does not carry over
            // to the next sibling.
            Slot slot = w;
            createWidgetsFromXml(child, slot);
        }
        // Applied after the merge, so that attributes the merge puts on the element reach the view
        // too.
        applyAttributes(*w, x);
        processConstraints(*w);
        ZEPageServices::current().fillWidgetsJSContext(*page, *w);
        onInitPage(w.get());
        doRequest(w.get());
        relayoutscrollView(w.get());
        relayoutView(w.get());
    }
    return false;
}

// ---- in-place rebuilds

bool ZELayoutLoader::reloadTemplate(ZEUIViewTemplate* t) {
    if (!t) return false;
    ZEUIPage* page = pageOfLayoutLoaderReload(*t);
    HXLOG("Page reloadSelf page_total_bind_count={}", page ? page->bindInfos.size() : 0);
    // Asks for the child of the current type without offering a new one. If a ZEUIView comes back,
    // only its bindings are filled; otherwise the content is built again from the definition.
    std::shared_ptr<platform::View> child = t->changeTemplateChildType(t->templatetype.value_or(""), nullptr);
    if (auto* c = dynamic_cast<ZEUIView*>(child.get())) {
        t->bindManager().fillDestBindInfo(c->identify.value_or(""));
    } else {
        if (XMLElement definition = templateDefinition(*t)) {
            // Holds the template's ref on the loader's stack while its children are created, so
            // that a nested use of the same template is recognised by templateBeingExpanded.
            ExpandingScope expanding(*this, *t->ref);
            for (XMLElement e = definition.firstChild(); e; e = e.nextSibling()) {
                Slot slot = t->sharedView();
                createWidgetsFromXml(e, slot);
            }
        }
        t->fillBindInfo();
        processConstraints(*t);
        if (page) ZEPageServices::current().unSerializeForView(*t, page->serializePath.value_or(""));
        onInitPage(t);
    }
    doRequest(t);
    relayoutscrollView(t);
    relayoutView(t);
    return true;
}

// Rebuilds in a fixed order: bindings out, old children out, new children in, bindings back, then
// constraints, script context and requests, which need the new widgets in place.
bool ZELayoutLoader::reloadViewImp(ZEUIView* w) {
    if (!w) return false;
    ZEUIPage* page = pageOfLayoutLoaderReload(*w);
    auto* t = dynamic_cast<ZEUIViewTemplate*>(w);
    if (page) ZEBindManager::removeSrcBindInfo(page->bindInfos, w->name().value_or(""), page);
    if (t) t->bindManager().removeSrcBindInfo(w->identify.value_or(""));
    if (!t) {
        // Needs the old subviews still attached, as does removeSDB after it; dropSubviews comes
        // later.
        if (page) ZEBindManager::removeChildrenBindInfo(page->bindInfos, w);
        removeSDB(w);
        w->clearDataProviders();
    }
    HXLOG("Page reloadSelf page_total_bind_count={}", page ? page->bindInfos.size() : 0);
    XMLElement x = w->xmlNode();
    // From here a plain view gets child elements only from the merge below, so without a page or
    // definitions it ends up with no children. A template is rebuilt from its definition instead.
    if (x) removeAllChildren(x);
    if (t) {
        // The template's child cache decides what shows; detached cached children stay cached.
        w->removeChildView(false);
        std::shared_ptr<platform::View> child =
            t->changeTemplateChildTypeDynamic(t->templatetype.value_or(""), nullptr);
        if (XMLElement definition = templateDefinition(*t)) {
            ExpandingScope expanding(*this, *t->ref);
            for (XMLElement e = definition.firstChild(); e; e = e.nextSibling()) {
                // With a child already chosen, the definition's widgets are not created a second
                // time; only its bind elements are processed.
                if (child && e.name() != "bind") continue;
                Slot slot = t->sharedView();
                createWidgetsFromXml(e, slot);
            }
        }
        t->fillBindInfo();
    } else {
        // The old subviews leave the tree too, so the rebuilt children do not stand beside them.
        dropSubviews(*w);
        if (page && x) {
            std::vector<ZEElementTableRef> definitions =
                getCssDocArray(getCSSPaths(page->url.value_or(""), page->document.get()));
            if (!definitions.empty()) mergeCssToMain(&definitions, x);
        }
        if (x) {
            applyAttributes(*w, x);
            for (XMLElement child = x.firstChild(); child; child = child.nextSibling()) {
                Slot slot = w->sharedView();
                createWidgetsFromXml(child, slot);
            }
        }
    }
    // Filled under the same name that was used for the removal above, now that the rebuilt widgets
    // exist.
    if (page) ZEBindManager::fillSrcBindInfo(page->bindInfos, w->name().value_or(""), page);
    if (t) t->bindManager().fillSrcBindInfo(w->name().value_or(""));
    else if (page) ZEBindManager::fillChildrenBindInfo(page->bindInfos, w);
    processConstraints(*w);
    // Only the rebuilt template's state: the rest of the page keeps what the user changed since.
    if (t && page) ZEPageServices::current().unSerializeForView(*t, page->serializePath.value_or(""));
    if (page) ZEPageServices::current().fillWidgetsJSContext(*page, *w);
    onInitPage(w);
    doRequest(w);
    relayoutscrollView(w);
    relayoutView(w);
    return true;
}

// ---- relayout and descendant walks

void ZELayoutLoader::relayoutView(platform::View* view) {
    if (!view) return;
    auto* w = dynamic_cast<ZEUIView*>(view);
    if (auto super = view->superview(); super && w) {
        // Iterates over a copy of the list, so a change to the superview's constraints during the
        // loop does not disturb it.
        for (const auto& c : platform::LayoutConstraints(super->constraints())) {
            if (c->firstItem().get() != view) continue;
            double m = c->multiplier();
            // Multipliers between 0 and 1, such as 0.5, mark a proportional size whose constant is
            // left alone, as are negative ones.
            if (!(m == 0 || m >= 1)) continue;
            // A height of 120 sets the constant to 120, while 0 or 1 leaves the constraint as it
            // is; width works the same way.
            if (c->firstAttribute() == platform::LayoutAttribute::kHeight && w->height >= 2) c->setConstant(double(w->height));
            if (c->firstAttribute() == platform::LayoutAttribute::kWidth && w->width >= 2) c->setConstant(double(w->width));
        }
    }
    // The size is read again on each round, so the list may change while children are laid out.
    for (size_t i = 0; i < view->subviews().size(); ++i) relayoutView(view->subviews()[i].get());
}

void ZELayoutLoader::relayoutscrollView(platform::View* view) {
    // Starts at the view itself and stops at the nearest scroll view; scroll views further out are
    // not resized. The current size is passed as the old size.
    for (platform::View* v = view; v; v = v->superview().get())
        if (v->isKindOfClass("ZEUIScrollView")) {
            v->resizeSubviewsWithOldSize(v->bounds().size);
            return;
        }
}

void ZELayoutLoader::removeSDB(platform::View* view) {
    if (!view) return;
    // The copied list keeps the subviews alive and the loop valid if removeSDB changes the tree.
    // The view passed in is not handled itself, only what lies below it.
    for (const auto& sub : std::vector<std::shared_ptr<platform::View>>(view->subviews())) {
        if (auto* w = dynamic_cast<ZEUIView*>(sub.get())) w->removeSDB();
        removeSDB(sub.get());
    }
}

void ZELayoutLoader::doRequest(platform::View* view) {
    if (!view) return;
    // Parents start their requests before their children, and the starting view is left out. The
    // copy guards the loop against subviews added or removed by a request.
    for (const auto& sub : std::vector<std::shared_ptr<platform::View>>(view->subviews())) {
        if (auto* w = dynamic_cast<ZEUIView*>(sub.get())) w->startRequest();
        doRequest(sub.get());
    }
}

// Depth-first search in which only templates can supply a result: other views are searched through
// but their own names are not compared. A template without a match is not descended into here, and
// the search goes on with its next sibling.
std::shared_ptr<ZEUIView> ZELayoutLoader::getWidgetFromChild(platform::View* view, const std::string& name) {
    if (!view) return nullptr;
    for (const auto& sub : view->subviews()) {
        if (auto* t = dynamic_cast<ZEUIViewTemplate*>(sub.get())) {
            if (auto found = t->getWidgets(name)) return found;
            continue;
        }
        if (auto found = getWidgetFromChild(sub.get(), name)) return found;
    }
    return nullptr;
}

}  // namespace page
