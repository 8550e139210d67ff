// The load pipeline, the element dispatch and widget creation.
#include "page/ZELayoutLoader.h"
#include "page/ZEPageActions.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "data/SystemLog.h"
#include "page/ZEPageServices.h"
#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "page/WidgetOf.h"
#include "platform/AppLog.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/ReadingPlace.h"
#include "platform/object/Class.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEViewExtensions.h"

namespace page {

using widgets::ZEUIView;

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Whether a page's text may define a page variable: an attribute named "var_..." (names are written
// out, never spelled through references). A page that defines none has nothing substituted.
bool mayNameVariables(std::string_view text) {
    return text.find("var_") != std::string_view::npos;
}

// The widget and its subviews below it, each initialised once; a loaded page met below is left as
// it is.
void initWidgetTree(ZEUIView& widget) {
    if (ZEUIPage* page = pageOf(&widget); page && page->pageState() >= ZEUIPage::kStateLoaded) return;
    widget.onInitialize();
    if (const auto& script = widget.script(widgets::ZEScript::oninit); script && !script->empty())
        widget.executeScript(*script);
    // A copy: initialisation may change the subviews.
    const auto subviews = widget.subviews();
    for (const auto& sub : subviews)
        if (ZEUIView* child = widgetOf(sub.get())) initWidgetTree(*child);
}

// The child elements widget classes (and their subclasses) read from their own element; the loader
// builds nothing for them.
struct WidgetOwnChildren {
    const char* className;
    std::array<std::string_view, 2> elements;  // empty entries unused
};
const WidgetOwnChildren kWidgetOwnChildren[] = {
    {"ZEUIListView", {"datamodels", "Field"}},
    {"XChartView", {"chartindex"}},
    {"ZEUIToolBarView", {"toolbarItem"}},
    {"ZEUINewToolBarView", {"toolbarItem"}},
    {"ZEUIContainer", {"template", "parameter"}},
    {"ZEUISameSubViewBase", {"template", "parameter"}},
    {"XTableView", {"tr", "table_template"}},
};

bool widgetReadsOwnChild(const ZEUIView& parent, std::string_view alias) {
    for (const WidgetOwnChildren& entry : kWidgetOwnChildren)
        if (!alias.empty() && parent.isKindOfClass(entry.className) &&
            std::find(entry.elements.begin(), entry.elements.end(), alias) != entry.elements.end())
            return true;
    return false;
}

// An element no widget is registered for: said (unless the widget above reads it itself).
void sayUnknownElement(const platform::XMLElement& element, std::shared_ptr<platform::View>& slot) {
    const std::string alias = element.name();
    // Elements the widget above reads from its own element (its columns, items, indexes) are no mistake.
    ZEUIView* parent = widgetOf(slot.get());
    if (parent && widgetReadsOwnChild(*parent, alias)) return;
    platform::ReadingPlace::say(
        "ZELayoutLoader", &element, "createWidgetsWithXml",
        fmt::format("unknown widget alias <{}>: a view saying so keeps its place, its content is skipped", alias));
    // In a page being read an empty widget keeps its place and name, so that the constraints naming it
    // still place its neighbours; the rest of the page loads as written.
    if (!slot || !platform::ReadingPlace::active()) return;
    auto placeholder = std::make_shared<ZEUIView>();
    if (std::string name = element.attribute("name"); !name.empty()) placeholder->setName(name);
    slot->addSubview(placeholder);
    placeholder->noteMistake(fmt::format("未知元件 <{}>", alias));
    if (parent)
        if (auto parentPage = parent->page()) placeholder->setPage(parentPage);
}

}  // namespace

ZELayoutLoader& ZELayoutLoader::defaultLayoutLoader() {
    static ZELayoutLoader* loader = [] {
        auto* l = new ZELayoutLoader;
        widgets::ZEWidgetLoader::setInstance(l);
        return l;
    }();
    return *loader;
}

ZELayoutLoader::ZELayoutLoader() {
    initGlobalRes();
    installConstraintHooks();
}

void ZELayoutLoader::clearLoadTables() {
    _constraintDic.clear();
    constraintOwners_.clear();
    scriptList_.clear();
}

// ---- page files

std::shared_ptr<ZEUIPage> ZELayoutLoader::loadPage(const std::string& pagePath, const std::string& serializePath) {
    HXLOG("页面加载：pagePath={}, serializePath={}", pagePath, serializePath);
    // Each mistake of the page is said once, with its place, until the page is loaded.
    platform::ReadingPlace::Reading reading(pagePath);
    clearLoadTables();
    return runLoadSteps(createPage(pagePath), pagePath, serializePath);
}

std::shared_ptr<ZEUIPage> ZELayoutLoader::loadPageFromText(std::string_view text, const std::string& pagePath,
                                                           const std::string& serializePath) {
    platform::ReadingPlace::Reading reading(pagePath);
    clearLoadTables();
    return runLoadSteps(createPageFromText(text, pagePath), pagePath, serializePath);
}

std::shared_ptr<ZEUIPage> ZELayoutLoader::runLoadSteps(const std::shared_ptr<platform::View>& root,
                                                       const std::string& pagePath,
                                                       const std::string& serializePath) {
    auto page = std::dynamic_pointer_cast<ZEUIPage>(root);
    if (!page) {
        clearLoadTables();
        return nullptr;
    }
    page->filePath = pagePath;
    page->serializePath = serializePath;
    processConstraints(*page);
    if (page->canSerialize) page->unSerialize();
    page->fillBindInfo();
    page->fillDataBind();
    page->fillJSContext();
    // Taken out before any page script runs: a load started from a script starts with its own tables.
    std::vector<ZEScriptNode> scripts = std::move(scriptList_);
    scriptList_.clear();
    page->loadScript(scripts);
    onInitPage(page.get());
    checkPageActions(*page);
    page->setPageState(ZEUIPage::kStateLoaded);
    page->runLifecycleScript("onpageload", "onpageload()");
    page->applyFrameStyle();
    clearLoadTables();
    return page;
}

std::shared_ptr<platform::View> ZELayoutLoader::createPage(const std::string& pagePath) {
    if (pagePath.empty()) return nullptr;
    // The same cap as every other file the terminal reads whole.
    std::string error;
    std::optional<std::string> bytes = platform::readWholeFile(pagePath, platform::kMaxFileBytes, &error);
    if (!bytes) {
        data::ZESystemLog(fmt::format("xml文件 {} 解析错误:{}", pagePath, error));
        return nullptr;
    }
    return createPageFromText(*bytes, pagePath);
}

std::shared_ptr<platform::View> ZELayoutLoader::createPageFromText(std::string_view text, const std::string& pagePath) {
    std::string error;
    std::optional<platform::XMLDocument> parsed = platform::XMLDocument::parse(text, &error);
    if (!parsed) {
        data::ZESystemLog(fmt::format("xml文件 {} 解析错误:{}", pagePath, error));
        return nullptr;
    }
    std::optional<platform::ReadingPlace::Reading> reading;
    if (!platform::ReadingPlace::reads(pagePath)) reading.emplace(pagePath);
    platform::ReadingPlace::setDocument(text, parsed->root());
    return buildTree(std::make_shared<platform::XMLDocument>(std::move(*parsed)), pagePath,
                     mayNameVariables(text));
}

std::shared_ptr<platform::View> ZELayoutLoader::buildTree(std::shared_ptr<platform::XMLDocument> document,
                                                          const std::string& pagePath,
                                                          bool variablesPossible) {
    platform::XMLElement root = document->root();
    if (!root) return nullptr;
    std::vector<ZEElementTableRef> definitions = getCssDocArray(getCSSPaths(pagePath, document.get()));
    mergeCssToMain(&definitions, root, variablesPossible);
    currentPagePath_ = pagePath;
    Slot slot;
    createWidgetsFromXml(root, slot);
    auto page = std::dynamic_pointer_cast<ZEUIPage>(slot);
    if (!page) {
        // The load steps are page operations, and a tree without a page would have nothing keeping
        // the document its widgets' elements live in.
        if (slot) data::ZESystemLog(fmt::format("xml文件 {} 的根元素 {} 不是页面", pagePath, root.name()));
        return nullptr;
    }
    page->document = std::move(document);
    page->filePath = pagePath;
    return page;
}

// Constraint processing: the constraint module applies _constraintDic to the finished tree here.
void ZELayoutLoader::processConstraints(ZEUIView& root) {
    ZELoaderExtensions::current().processConstraints(root, liveConstraints());
}

const std::map<std::string, platform::XMLElement>& ZELayoutLoader::liveConstraints() {
    for (auto it = _constraintDic.begin(); it != _constraintDic.end();) {
        auto owner = constraintOwners_.find(it->first);
        if (owner == constraintOwners_.end() || owner->second.expired()) {
            if (owner != constraintOwners_.end()) constraintOwners_.erase(owner);
            it = _constraintDic.erase(it);
        } else {
            ++it;
        }
    }
    return _constraintDic;
}

// ---- element dispatch

ZELayoutLoader::DispatchScope::DispatchScope(ZELayoutLoader& loader) : loader_(loader) {
    // Each outermost dispatch (a page, a fragment, a reload) has a budget of its own.
    if (loader_.dispatchDepth_++ == 0) {
        loader_.elementBudget_ = kMaxElementsPerBuild;
        loader_.budgetLogged_ = false;
    }
}

ZELayoutLoader::DispatchScope::~DispatchScope() {
    --loader_.dispatchDepth_;
}

bool ZELayoutLoader::DispatchScope::allowed(const platform::XMLElement& element) {
    if (loader_.dispatchDepth_ > kMaxTreeDepth) {
        data::ZESystemLog(fmt::format("<{}> nested deeper than {} elements: skipped with everything below it",
                                element.name(), kMaxTreeDepth));
        return false;
    }
    if (loader_.elementBudget_ == 0) {
        if (!loader_.budgetLogged_)
            data::ZESystemLog(fmt::format("the page grows past {} elements: <{}> and the rest skipped",
                                    kMaxElementsPerBuild, element.name()));
        loader_.budgetLogged_ = true;
        return false;
    }
    --loader_.elementBudget_;
    return true;
}

void ZELayoutLoader::createWidgetsFromXml(const platform::XMLElement& element, Slot& slot) {
    if (!element) return;
    // Templates expand into further elements: nesting and size are counted as elements are met, so a
    // deep document or templates that contain each other end with a log line, not with the stack.
    DispatchScope scope(*this);
    if (!scope.allowed(element)) return;
    platform::ReadingPlace::At at(element);
    const std::string nameText = element.name();
    // Compared as a view: most names differ in length from each special element's, and cost no compare.
    const std::string_view name = nameText;
    platform::View* current = slot.get();
    ZELoaderExtensions& extensions = ZELoaderExtensions::current();
    if (name == "bind") {
        processBindNode(element, current);
    } else if (name == "bindproperties") {
        extensions.processTemplateBindPropertiesNode(element, current);
    } else if (name == "constraints") {
        if (current) {
            const std::string key = widgets::viewName(*current).value_or("");
            _constraintDic[key] = element;
            constraintOwners_[key] = slot;
        }
    } else if (name == "menu") {
        // The widget reads its menu from its own element.
    } else if (name == "sdbs") {
        processSdbsNode(element, current);
    } else if (name == "dataSource") {
        processDataSourceNode(element, current);
    } else if (name == "connections") {
        processActionsNode(element, current);
    } else if (name == "script") {
        processScriptNode(element);
    } else if (name == "style") {
        processStyleNode(element, current);
    } else if (name == "link") {
        processLinkNode(element, current);
    } else if (name == "listener") {
        if (auto* widget = dynamic_cast<ZEUIView*>(current)) extensions.processListenerNode(element, *widget);
    } else if (name == "view_templates") {
        // Nothing reads it.
    } else if (name == "templatechilds") {
        extensions.processTemplateChildNode(element, current);
    } else if (startsWith(name, "template_") || name == "templateview") {
        bool constraints = false;
        if (auto outer = getRootAncestorKindOfClass("ZEUIViewTemplate", current))
            if (auto* scope = dynamic_cast<ZETemplateScope*>(outer.get())) constraints = scope->processContraints();
        extensions.processTemplateViewNode(element, slot, constraints);
    } else {
        createWidgetsWithXml(element, slot);
    }
}

std::shared_ptr<platform::Object> ZELayoutLoader::createWidgets(std::string_view alias) {
    if (alias.empty()) return nullptr;
    const platform::Class* cls = ZERegisterWidgets::getInstance().widgetClassWithAlias(alias);
    std::shared_ptr<platform::Object> object = cls ? cls->create() : nullptr;
    if (object && object->isKindOfClass(ZEUIView::staticClass()))
        static_cast<ZEUIView&>(*object).setTagname(std::string(alias));
    return object;
}

std::shared_ptr<platform::View> ZELayoutLoader::createWidgetsWithXml(const platform::XMLElement& element, Slot& slot) {
    if (!element) return nullptr;
    const std::string alias = element.name();
    // Only widget-base views take part as widgets (they keep their element and know their page).
    std::shared_ptr<platform::Object> made = createWidgets(alias);
    auto widget = made && made->isKindOfClass(ZEUIView::staticClass()) ? std::static_pointer_cast<ZEUIView>(made)
                                                                        : nullptr;
    if (!widget) {
        sayUnknownElement(element, slot);
        return nullptr;
    }
    widget->setXmlNode(element);
    std::optional<std::string> identify;
    // A copy: a property setter may change the element.
    for (auto& [nameText, text] : element.attributes()) {
        // Compared as a view: a length that differs costs no compare.
        const std::string_view name = nameText;
        if (name == "identify") identify = text;
        // The page's host reads the size it asks for from the file itself.
        if (!slot && name == "docksize") continue;
        // Names the element definition merged into the element before: no property of the widget.
        if (name == "key") continue;
        // Page variables were substituted into the element before: the loader's, no property either.
        if (name.starts_with("var_")) continue;
        widgets::setPropertyValue(*widget, platform::Value(std::move(text)), name);
    }
    if (slot) {
        slot->addSubview(widget);
        if (ZEUIView* parent = widgetOf(slot.get()))
            if (auto parentPage = parent->page()) widget->setPage(parentPage);
    } else {
        slot = widget;
        if (pageOf(widget.get())) widget->setPage(widget);
    }
    if (identify) ZELoaderExtensions::current().setTemplateSubViewProperty(*widget, *identify);

    ZEUIPage* page = pageOf(widget->page().get());
    if (page && widget->name() && page->addToPage(*widget->name(), widget)) {
        const std::string& className = widget->objectClass().name();
        if (ZERegisterWidgets::getInstance().getWidgetTabOrderWithClassName(className) >= 0) {
            std::erase(page->tabOrders, *widget->name());
            page->tabOrders.push_back(*widget->name());
        }
    }
    widget->viewDidLoad();

    Slot childSlot = widget;
    // Sibling by sibling: a child's handler may add elements after it.
    for (platform::XMLElement child = element.firstChild(); child; child = child.nextSibling())
        createWidgetsFromXml(child, childSlot);
    return widget;
}

void ZELayoutLoader::onInitPage(platform::View* view) {
    if (!view) return;
    if (ZEUIView* widget = widgetOf(view)) {
        initWidgetTree(*widget);
        return;
    }
    // A copy: initialisation may change the subviews.
    const auto subviews = view->subviews();
    for (const auto& sub : subviews)
        if (ZEUIView* child = widgetOf(sub.get())) initWidgetTree(*child);
}

void ZELayoutLoader::createTempalteFromXml(const platform::XMLElement& element, Slot& slot) {
    if (element) ZELoaderExtensions::current().processTemplateViewNode(element, slot, true);
}

void ZELayoutLoader::addToPage(const std::shared_ptr<platform::View>& container, const platform::XMLElement& element) {
    if (!container || !element) return;
    clearLoadTables();
    for (platform::XMLElement child = element.firstChild(); child; child = child.nextSibling()) {
        Slot slot = container;
        createWidgetsFromXml(child, slot);
    }
    if (auto* widget = dynamic_cast<ZEUIView*>(container.get()))
        if (auto* page = dynamic_cast<ZEUIPage*>(widget->page().get()))
            ZEPageServices::current().fillWidgetsJSContext(*page, *container);
}

// ---- ZEWidgetLoader (reloads: ZELayoutLoaderReload.cpp)

std::string ZELayoutLoader::getWidgetsClassWithAlias(std::string_view alias) {
    return ZERegisterWidgets::getInstance().getWidgetsClassWithAlias(alias);
}

// ---- names and ancestors

std::string ZELayoutLoader::getActualObjName(const std::string& name, ZEUIPage* page) {
    if (!startsWith(name, "$")) return name;
    std::string joined;
    if (page)
        for (const auto& w : page->getWidgetsByKeyName(name.substr(1))) {
            if (!joined.empty()) joined += ';';
            joined += w->name().value_or("");
        }
    return joined;
}

std::string ZELayoutLoader::getActualSingleObjName(const std::string& name, ZEUIPage* page) {
    if (!startsWith(name, "$")) return name;
    if (!page) return {};
    auto matches = page->getWidgetsByKeyName(name.substr(1));
    return matches.empty() ? std::string() : matches.front()->name().value_or("");
}

std::shared_ptr<platform::View> ZELayoutLoader::getAncestorKindOfClass(std::string_view className, platform::View* view) {
    for (platform::View* v = view; v; v = v->superview().get())
        if (v->isKindOfClass(className)) return v->sharedView();
    return nullptr;
}

std::shared_ptr<platform::View> ZELayoutLoader::getRootAncestorKindOfClass(std::string_view className,
                                                                         platform::View* view) {
    platform::View* found = nullptr;
    for (platform::View* v = view; v; v = v->superview().get())
        if (v->isKindOfClass(className)) found = v;
    return found ? found->sharedView() : nullptr;
}

}  // namespace page
