// Template elements: template views and their expansion (own view or inline), property overrides,
// bind properties and the cached children chosen by template type.
#include <fmt/format.h>

#include <pugixml.hpp>

#include "data/SystemLog.h"
#include "page/ZELayoutLoader.h"
#include "page/ZERegisterWidgets.h"
#include "page/ZETemplateView.h"
#include "platform/AppLog.h"
#include "platform/object/Class.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEViewExtensions.h"

namespace page {

using platform::XMLElement;
using widgets::ZEUIView;

namespace {

// Compares byte by byte. The cast to unsigned char is required because tolower is undefined for
// negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// An empty text counts as not set, the same as a missing one.
bool isSet(const std::optional<std::string>& text) {
    return text && !text->empty();
}

void setAllAttributes(ZEUIView& view, const XMLElement& element) {
    // "define" and "key" name the template and a merged definition: no properties of the view.
    for (const auto& [name, text] : element.attributes())
        if (name != "define" && name != "key") widgets::setPropertyValue(view, platform::Value(text), name);
}

// Resolves the alias to a registered class name and that to a class. An unknown alias, or a class
// not derived from ZEUIView, gives false, so such elements are not counted as widgets.
bool isWidgetAlias(std::string_view alias) {
    std::string className = ZERegisterWidgets::getInstance().getWidgetsClassWithAlias(alias);
    const platform::Class* cls = className.empty() ? nullptr : platform::Class::named(className);
    return cls && cls->isSubclassOf(ZEUIView::staticClass());
}

void dispatchChildren(ZELayoutLoader& loader, const XMLElement& parent,
                      const std::shared_ptr<platform::View>& view) {
    // Sibling by sibling: a handler may add elements after the current one.
    for (XMLElement child = parent.firstChild(); child; child = child.nextSibling()) {
        // A new slot each time: a handler that replaces its slot must not redirect the siblings
        // that follow.
        ZELayoutLoader::Slot slot = view;
        loader.createWidgetsFromXml(child, slot);
    }
}

// If an attribute name occurs twice, the later value replaces the earlier one.
std::map<std::string, std::string> attributeTable(const XMLElement& element) {
    std::map<std::string, std::string> table;
    for (const auto& [name, text] : element.attributes()) table[name] = text;
    return table;
}

// ---- inline expansion: identities are rewritten on the tree, never in text

struct InlineRewrite {
    // The definition's widget is known as inner and is to be known as target. The flags tell
    // whether the template has an identify of its own, and whether the match is turned into a name
    // or keeps its identify with a new value.
    std::string inner, target;
    bool named = false, renameToName = false, rewriteIdentify = false;
};

// Every element below the node, parents before children, without recursion (definitions come from
// files and may nest deeply).
template <typename Visit>
void forEachElementBelow(pugi::xml_node node, Visit visit) {
    // Children are pushed last to first, so they are popped in document order. For a holding b,
    // followed by c, the stack starts as c, a; visiting a pushes b, and the order becomes a, b, c.
    std::vector<pugi::xml_node> work;
    for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling())
        work.push_back(child);
    while (!work.empty()) {
        pugi::xml_node child = work.back();
        work.pop_back();
        // Text and comment nodes are dropped here and do not reach the visitor.
        if (child.type() != pugi::node_element) continue;
        visit(child);
        // Children are collected after the visit, so the walk follows the element as the visitor
        // left it.
        for (pugi::xml_node c = child.last_child(); c; c = c.previous_sibling()) work.push_back(c);
    }
}

void rewriteTree(pugi::xml_node node, const InlineRewrite& r) {
    forEachElementBelow(node, [&](pugi::xml_node child) {
        // With inner "title" and target "head", identify="title" becomes name="head" when
        // renameToName is set; an existing name takes the value and identify is removed, so the
        // element does not get two name attributes. With rewriteIdentify alone it becomes
        // identify="head".
        if (pugi::xml_attribute a = child.attribute("identify"); a && r.inner == a.value()) {
            if (r.renameToName && !child.attribute("name")) {
                a.set_name("name");
                a.set_value(r.target.c_str());
            } else if (r.renameToName) {
                child.attribute("name").set_value(r.target.c_str());
                child.remove_attribute(a);
            } else if (r.rewriteIdentify) {
                a.set_value(r.target.c_str());
            }
        }
        for (const char* key : {"srcobj", "destobj"})
            if (pugi::xml_attribute a = child.attribute(key)) {
                // References to the inner widget must follow its rename, or bindings would point
                // at an identity that is gone. In an unnamed template the literal "template" is
                // replaced by the target as well.
                if (r.inner == a.value() || (!r.named && std::string_view(a.value()) == "template"))
                    a.set_value(r.target.c_str());
            }
        // In an unnamed template an sdb element is known by name: its identify value moves there,
        // replacing a name it already had.
        if (!r.named && std::string_view(child.name()) == "sdb")
            if (pugi::xml_attribute a = child.attribute("identify")) {
                if (pugi::xml_attribute n = child.attribute("name")) {
                    n.set_value(a.value());
                    child.remove_attribute(a);
                } else {
                    a.set_name("name");
                }
            }
    });
}

// A comma list or a visual format: each whole name equal to the inner identify becomes the target.
std::string renameTokens(std::string_view text, const std::string& from, const std::string& to) {
    // Underscore and dollar belong to a name, so "title_2" is one token and is not hit by a rename
    // of "title".
    auto isNameChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    };
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (!isNameChar(text[i])) {
            out += text[i++];
            continue;
        }
        // Takes the longest run of name characters. Renaming title to head turns
        // "H:|-[title]-10-[title_2]" into "H:|-[head]-10-[title_2]", with the punctuation copied
        // unchanged.
        size_t end = i;
        while (end < text.size() && isNameChar(text[end])) ++end;
        std::string_view token = text.substr(i, end - i);
        out += token == from ? std::string_view(to) : token;
        i = end;
    }
    return out;
}

// Only the attributes that hold view names are touched; a constant or a relation that happens to
// equal the name stays as it is.
void rewriteConstraints(pugi::xml_node node, const std::string& from, const std::string& to) {
    forEachElementBelow(node, [&](pugi::xml_node child) {
        for (pugi::xml_attribute a : child.attributes()) {
            std::string_view key = a.name();
            if (key == "firstItem" || key == "secondItem" || key == "views" || key == "format")
                a.set_value(renameTokens(a.value(), from, to).c_str());
        }
    });
}

}  // namespace

// ---- ZELoaderExtensions defaults: the loader's own template handling

void ZELoaderExtensions::processTemplateBindPropertiesNode(const XMLElement& element,
                                                           platform::View* widget) {
    ZELayoutLoader::defaultLayoutLoader().processTemplateBindPropertiesNode(element, widget);
}

void ZELoaderExtensions::processTemplateChildNode(const XMLElement& element, platform::View* widget) {
    ZELayoutLoader::defaultLayoutLoader().processTemplateChildNode(element, widget);
}

void ZELoaderExtensions::processTemplateViewNode(const XMLElement& element,
                                                 std::shared_ptr<platform::View>& slot,
                                                 bool processConstraints) {
    ZELayoutLoader::defaultLayoutLoader().processTemplateViewNode(element, slot, processConstraints);
}

void ZELoaderExtensions::setTemplateSubViewProperty(ZEUIView& widget, const std::string& identify) {
    ZELayoutLoader::setTemplateSubViewProperty(&widget, identify);
}

// ---- template views

ZELayoutLoader::ExpandingScope::ExpandingScope(ZELayoutLoader& loader, std::string ref) : loader_(loader) {
    // Pushes on construction and pops on destruction, so the stack is restored on early returns
    // and exceptions too. The destructor removes the last entry, whichever it is, so scopes must
    // end in the reverse order of their creation.
    loader_.expanding_.push_back(std::move(ref));
}

ZELayoutLoader::ExpandingScope::~ExpandingScope() {
    loader_.expanding_.pop_back();
}

// Looks through the whole stack, not just its top, so that a cycle over several templates is
// found: with A expanding B, a use of A inside B is reported.
bool ZELayoutLoader::templateBeingExpanded(const std::string& ref) const {
    if (std::find(expanding_.begin(), expanding_.end(), ref) == expanding_.end()) return false;
    data::ZESystemLog(
        fmt::format("template {} is already being expanded: not expanded again inside itself", ref));
    return true;
}

// The element itself is not counted, and elements that are not widgets are not searched. If view
// and label are widget aliases, a view holding a label counts 2 and a lone label counts 1, which
// decides in processTemplateViewNode whether the template gets its own view.
int64_t ZELayoutLoader::calcTemplateViewSubViewCount(const XMLElement& element) {
    if (!element) return 0;
    // Widgets below widgets, without recursion: a definition may nest deeply.
    int64_t count = 0;
    std::vector<XMLElement> work{element};
    while (!work.empty()) {
        XMLElement e = work.back();
        work.pop_back();
        for (XMLElement child = e.firstChild(); child; child = child.nextSibling())
            if (isWidgetAlias(child.name())) {
                ++count;
                work.push_back(child);
            }
    }
    return count;
}

// Gives an empty string when the attribute is missing.
std::string ZELayoutLoader::parseViewTemplateType(const XMLElement& element) {
    std::string type;
    for (const auto& [name, text] : element.attributes())
        if (name == "templatetype") type = text;
    return type;
}

void ZELayoutLoader::processTemplateViewNode(const XMLElement& element, Slot& slot, bool processConstraints) {
    // The slot must already hold a ZEUIView, which becomes the parent; otherwise nothing is
    // created.
    auto* parent = dynamic_cast<ZEUIView*>(slot.get());
    if (!element || !parent || element.name().empty()) return;
    const std::string parentName = parent->name().value_or("(null)");
    HXLOG("processTemplateViewNode createWidgets name={} viewname={}", element.name(), parentName);
    auto t = std::dynamic_pointer_cast<ZEUIViewTemplate>(createWidgets("templateview"));
    if (!t) return;
    // The element's attributes come first because identify and ref are needed to look up the
    // definition. The definition's attributes are set afterwards, so where both carry the same
    // name, the definition's value is set last.
    setAllAttributes(*t, element);
    if (!t->identify) {
        HXLOG("processTemplateViewNode createTemplateView name={} identify = nil", parentName);
        // Without an identify the tag name serves, and ref in turn falls back to identify. After
        // this both are set, which the dereferences below rely on.
        t->setIdentify(element.name());
    }
    if (!t->ref) t->setRef(t->identify);
    t->setProcessContraints(processConstraints);
    XMLElement definition = templateDefinition(*t);
    // Templates that contain each other would grow without end: one inside itself stays empty.
    if (definition && templateBeingExpanded(*t->ref)) definition = {};
    if (!definition)
        HXLOG("processTemplateViewNode createTemplateView name={} viewname={} failed", *t->identify,
              parentName);
    else
        setAllAttributes(*t, definition);

    // One of three things is enough for a view of its own: a default template type, a script, or
    // at least two widgets. Otherwise the template view stays off the tree and its single widget
    // is created straight in the parent's slot.
    const bool ownView = isSet(t->templatetypedefault()) || (definition && definition.firstChild("script")) ||
                         calcTemplateViewSubViewCount(definition) >= 2;
    // Attached before its content is created, so that a walk up the superviews from inside also
    // reaches the outer templates.
    if (ownView) slot->addSubview(t);
    std::shared_ptr<ZEUIView> pagePtr = parent->page();
    t->setPage(pagePtr);
    auto* page = dynamic_cast<ZEUIPage*>(pagePtr.get());
    // An inline template is registered under a combined name: identify "head" without a name gives
    // "head_(null)". With its own view it would be plain "head".
    std::string registered =
        ownView ? t->name().value_or(t->identify.value_or(""))
                : fmt::format("{}_{}", t->identify.value_or("(null)"), t->name().value_or("(null)"));
    if (page && page->addToPage(registered, std::static_pointer_cast<ZEUIView>(t))) {
        if (ZERegisterWidgets::getInstance().getWidgetTabOrderWithClassName(t->objectClass().name()) >= 0)
            page->tabOrders.push_back(registered);
    }
    // The overrides have to be stored before the children are created, since
    // setTemplateSubViewProperty looks them up by identify.
    processTemplateChildNodeAttributes(element, *t, parent, ownView);
    t->viewDidLoad();
    if (definition) {
        // Covers only the creation of the children, so a sibling that uses the same template later
        // is expanded normally.
        ExpandingScope expanding(*this, *t->ref);
        if (ownView) {
            dispatchChildren(*this, definition, t);
        } else {
            createChildNodeForTemplate(definition, *t, slot);
        }
    }
    // Keeps the element that uses the template, not the definition; the definition is looked up
    // separately when the template is rebuilt.
    t->setXmlNode(element);
    t->fillBindInfo();
    if (page) page->setWSSForView(*t);
    t->fillJSContext();
    // The glue script is evaluated after the children exist and fillJSContext has run. Without a
    // page there is nothing to evaluate it on, but the template is still marked as having a
    // script.
    std::optional<std::string> glue = definition ? createTemplateJSCall(*t, definition) : std::nullopt;
    data::ZESystemLog(fmt::format("js_call_str = {}", glue.value_or("(null)")));
    if (glue && !glue->empty()) {
        if (page) ZEPageServices::current().evaluateScript(*page, *glue);
        t->setEmbedScript(true);
    }
    if (processConstraints) ZELoaderExtensions::current().processConstraints(*t, liveConstraints());
    // A type other than the default means the content shown has changed, so it is initialised,
    // requested and laid out at once. A missing type and an empty one compare as equal.
    if (t->templatetype.value_or("") != t->templatetypedefault().value_or("")) {
        onInitPage(t.get());
        doRequest(t.get());
        relayoutscrollView(t.get());
        relayoutView(t.get());
    }
}

// Stores the property overrides written inside the element, one table per entry, keyed by
// identify. With its own view the template keeps them itself; an inline one hands them to the
// nearest template at or above the parent, and without such a template they are dropped.
void ZELayoutLoader::processTemplateChildNodeAttributes(const XMLElement& element, ZEUIViewTemplate& t,
                                                        platform::View* parent, bool ownView) {
    if (!element || !parent) return;
    for (XMLElement props = element.firstChild("properties"); props; props = props.nextSibling("properties"))
        for (XMLElement entry = props.firstChild(); entry; entry = entry.nextSibling()) {
            if (!entry.hasAttribute("identify")) continue;
            auto table = attributeTable(entry);
            std::string key = table["identify"];
            // Inline, the inner widget takes over the template's identify, so the override must be
            // filed under that and not under the inner one. Several entries then share one key and
            // the last one stands.
            if (!ownView) table["identify"] = key = t.identify.value_or("");
            if (ownView) {
                t.cacheProperty()[key] = std::move(table);
            } else if (auto outer = std::dynamic_pointer_cast<ZEUIViewTemplate>(
                           getAncestorKindOfClass("ZEUIViewTemplate", parent))) {
                outer->cacheProperty()[key] = std::move(table);
            }
        }
}

const std::map<std::string, std::string>* ZELayoutLoader::getAncestorTemplateCacheOfProperty(
    platform::View* view, const std::string& key) {
    // The search starts at the view itself, and the nearest template holding the key wins over
    // outer ones. The pointer leads into that template's table, so it is valid only as long as the
    // entry stays there.
    for (platform::View* v = view; v; v = v->superview().get())
        if (auto* t = dynamic_cast<ZEUIViewTemplate*>(v)) {
            auto it = t->cacheProperty().find(key);
            if (it != t->cacheProperty().end()) return &it->second;
        }
    return nullptr;
}

void ZELayoutLoader::setTemplateSubViewProperty(ZEUIView* widget, const std::string& key) {
    if (!widget) return;
    const auto* entry = getAncestorTemplateCacheOfProperty(widget, key);
    if (!entry) return;
    // A copy: a property setter may reach the table.
    const std::map<std::string, std::string> properties = *entry;
    for (const auto& [name, text] : properties)
        widgets::setPropertyValue(*widget, platform::Value(text), name);
}

// Expands a definition without a view of its own: the definition is copied, the inner widget's
// identity is replaced by the template's, and the result is created in the parent's slot.
void ZELayoutLoader::createChildNodeForTemplate(const XMLElement& definition, ZEUIViewTemplate& t,
                                                Slot& parent) {
    if (!definition || !parent) return;
    // Only direct children count. The caller comes here only with fewer than two widgets in the
    // definition, so there is at most one candidate.
    std::optional<std::string> inner;
    for (XMLElement child = definition.firstChild(); child; child = child.nextSibling())
        if (child.hasAttribute("identify") && isWidgetAlias(child.name()))
            inner = child.attribute("identify");
    if (!inner) {
        HXLOG("createChildNodeForTemplate templateSubViewIdentify = nil , xmlNode = {}",
              definition.toString(false));
        return;
    }
    InlineRewrite r;
    r.inner = *inner;
    // With identify "head" the inner widget takes identify "head". A plain templateview element
    // without identify got its tag name as identify, so it counts as unnamed: the target is then
    // the view's name, and the inner identify is turned into a name attribute.
    r.named = t.identify && *t.identify != "templateview";
    r.target = r.named ? *t.identify : t.name().value_or("");
    r.rewriteIdentify = r.named || !t.identify;
    r.renameToName = !r.named && t.identify == "templateview";

    // The copy lives as long as the template view: the widgets made from it keep its elements.
    auto doc = std::make_shared<platform::XMLDocument>();
    // The rewrite works on a copy because the definition serves other uses of the template too,
    // and those still need the original identities.
    XMLElement copy = doc->setRoot(definition.name());
    for (const auto& [name, text] : definition.attributes()) copy.setAttribute(name, text);
    copy.appendCopiesOfChildren(definition);
    pugi::xml_node root(copy.internalObject());
    rewriteTree(root, r);
    t.expandedDefinition = doc;

    for (XMLElement child = copy.firstChild(); child; child = child.nextSibling()) {
        if (child.name() == "constraints") {
            // Constraints name views inside lists and format strings, which rewriteTree does not
            // look into, so they need this second pass.
            rewriteConstraints(pugi::xml_node(child.internalObject()), r.inner, r.target);
            if (!t.processContraints()) continue;
        }
        // Children go into the parent, not into the template view, which is not part of the tree
        // in this case.
        Slot slot = parent;
        createWidgetsFromXml(child, slot);
    }
}

// ---- template children by type

void ZELayoutLoader::processTemplateChildNode(const XMLElement& element, platform::View* view) {
    auto* v = dynamic_cast<ZEUIView*>(view);
    if (!element || !v || !element.firstChild()) return;
    // Used only if no child matches the current type. With templatetype "big" and default "small",
    // a "big" child is built at once wherever it stands, and "small" only after the loop has found
    // no "big".
    XMLElement fallback;
    for (XMLElement child = element.firstChild(); child; child = child.nextSibling()) {
        if (!equalsIgnoringCase(child.name(), "template_child")) continue;
        std::string type = parseViewTemplateType(child);
        if (v->templatetypedefault() && equalsIgnoringCase(type, *v->templatetypedefault())) fallback = child;
        if (v->templatetype && equalsIgnoringCase(type, *v->templatetype)) {
            createTemplateChildView(child, view, *v->templatetype);
            return;
        }
    }
    // A fallback is found only if templatetypedefault has a value, so the dereference holds.
    if (fallback) createTemplateChildView(fallback, view, *v->templatetypedefault());
}

// Elements with an identify go through the template's cache, so switching back to a type can show
// the view built earlier. Elements without one are created directly in the parent.
void ZELayoutLoader::createTemplateChildView(const XMLElement& child, platform::View* parent,
                                             const std::string& type) {
    auto* p = dynamic_cast<ZEUIView*>(parent);
    if (!child || !p) return;
    Slot parentSlot = parent->sharedView();
    for (XMLElement x = child.firstChild(); x; x = x.nextSibling()) {
        std::string identify = x.attribute("identify");
        if (identify.empty()) {
            // During a dynamic reload these elements are skipped.
            if (!p->dynamicreload) {
                Slot slot = parentSlot;
                createWidgetsFromXml(x, slot);
            }
            continue;
        }
        // Only templates have a child cache; under other parents the element is created directly.
        auto* t = dynamic_cast<ZEUIViewTemplate*>(parent);
        if (!t) {
            Slot slot = parentSlot;
            createWidgetsFromXml(x, slot);
            continue;
        }
        std::string key = t->childCacheKey(type);
        std::shared_ptr<platform::View> cached = t->getViewCached(key);
        if (!cached) {
            // The view is built off the tree; showing it is left to the change call below, which
            // also receives views found in the cache.
            cached = createCachedView(identify, x, t->page());
            if (cached) t->addToCache(key, cached);
        }
        if (p->dynamicreload)
            t->changeTemplateChildTypeDynamic(type, cached);
        else
            t->changeTemplateChildType(type, cached);
        // No view could be built, for instance because the definition is missing or already being
        // expanded, so the element takes the ordinary route.
        if (!cached) {
            Slot slot = parentSlot;
            createWidgetsFromXml(x, slot);
        }
    }
}

// Builds the view for one element without attaching it. A template element becomes a template view
// filled from its definition; other elements become a plain view holding the element's children,
// whatever their tag. Null tells the caller to create the element directly.
std::shared_ptr<platform::View> ZELayoutLoader::createCachedView(const std::string& identify,
                                                                 const XMLElement& x,
                                                                 const std::shared_ptr<ZEUIView>& page) {
    const std::string name = x.name();
    if (name.starts_with("template_") || name == "templateview") {
        auto t = std::dynamic_pointer_cast<ZEUIViewTemplate>(createWidgets("templateview"));
        if (!t) return nullptr;
        t->setPage(page);
        setAllAttributes(*t, x);
        if (!t->identify) t->setIdentify(name);
        XMLElement definition = templateDefinition(*t);
        // The recursion test comes before children are created, so a template that contains itself
        // stops here.
        if (!definition || templateBeingExpanded(*t->ref)) return nullptr;
        // Stored under the entries' own identify, because a cached template always has its own
        // view, and filled before the children that look them up.
        for (XMLElement props = x.firstChild("properties"); props; props = props.nextSibling("properties"))
            for (XMLElement entry = props.firstChild(); entry; entry = entry.nextSibling())
                if (entry.hasAttribute("identify"))
                    t->cacheProperty()[entry.attribute("identify")] = attributeTable(entry);
        t->viewDidLoad();
        {
            // The extra block ends the expansion as soon as the children exist.
            ExpandingScope expanding(*this, *t->ref);
            dispatchChildren(*this, definition, t);
        }
        t->setXmlNode(x);
        t->fillBindInfo();
        if (auto* p = dynamic_cast<ZEUIPage*>(page.get())) p->setWSSForView(*t);
        return t;
    }
    auto container = std::dynamic_pointer_cast<ZEUIView>(createWidgets("view"));
    if (!container) return nullptr;
    // Set before the attributes, so a name attribute on the element is applied after it.
    container->setName(identify);
    container->setXmlNode(x);
    std::optional<std::string> own;
    for (const auto& [attr, text] : x.attributes()) {
        widgets::setPropertyValue(*container, platform::Value(text), attr);
        if (attr == "identify") own = text;
    }
    if (own) setTemplateSubViewProperty(container.get(), *own);
    // The page is set before viewDidLoad and before the children are created, so that both can
    // reach it through the container.
    container->setPage(page);
    container->viewDidLoad();
    dispatchChildren(*this, x, container);
    return container;
}

// Adds the value of each attribute on the bindproperty elements; the attribute names play no part.
// Views that are not templates are ignored.
void ZELayoutLoader::processTemplateBindPropertiesNode(const XMLElement& element, platform::View* view) {
    auto* t = dynamic_cast<ZEUIViewTemplate*>(view);
    if (!element || !t) return;
    for (XMLElement child = element.firstChild(); child; child = child.nextSibling())
        if (equalsIgnoringCase(child.name(), "bindproperty"))
            for (const auto& [name, text] : child.attributes()) t->addbindProperty(text);
}

}  // namespace page
