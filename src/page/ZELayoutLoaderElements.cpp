// The special elements that attach data, bindings, actions, styles and links to the current widget.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include <pugixml.hpp>

#include "data/SystemLog.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEPageServices.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "widgets/PropValueCoding.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEAction.h"
#include "widgets/ZEStyleResources.h"

namespace page {

using widgets::ZEUIView;

namespace {

// Null when the widget is null or its page object is not a ZEUIPage; callers must test for that.
// The result is a raw pointer and keeps nothing alive.
ZEUIPage* owningPage(ZEUIView* widget) {
    return widget ? dynamic_cast<ZEUIPage*>(widget->page().get()) : nullptr;
}

// The prefix test is case-sensitive but the whole path is lowered: "selection.Name" becomes
// "selection.name", while "Selection.Name" and "list.Name" come back unchanged.
std::string lowerSelectionPath(std::string path) {
    return path.starts_with("selection.") ? platform::asciiLowercase(path) : path;
}

// "a/b.xml" gives "a"; a bare "b.xml" gives an empty string, which confineLinkPath takes as no
// page folder.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// ---- bindings

void ZELayoutLoader::processBindNode(const platform::XMLElement& element, platform::View* widget) {
    // A widget that is no ZEUIView leaves both pointers null. The handlers accept that: a databind
    // is read and then dropped, a propertybind returns at once. Tag names must match exactly here,
    // unlike in processNodeBindInfo.
    auto* view = dynamic_cast<ZEUIView*>(widget);
    ZEUIPage* page = owningPage(view);
    for (platform::XMLElement child = element.firstChild(); child; child = child.nextSibling()) {
        const std::string name = child.name();
        if (name == "databind")
            processDataBindNode(child, page);
        else if (name == "propertybind")
            processPropBindNode(child, view);
    }
}

// An unknown attribute is logged and skipped; the binding is still built from the others. Both
// paths go through lowerSelectionPath so that they are spelled alike.
void ZELayoutLoader::processDataBindNode(const platform::XMLElement& element, ZEUIPage* page) {
    auto info = std::make_shared<widgets::ZEDataBindInfo>();
    for (auto& [name, text] : element.attributes()) {
        if (name == "datasource")
            info->dataSource = text;
        else if (name == "datapath")
            info->datapath = lowerSelectionPath(text);
        else if (name == "destobj")
            info->destObj = text;
        else if (name == "destpath")
            info->destPathText = lowerSelectionPath(text);
        else if (name == "prefix")
            info->prefix = text;
        else if (name == "subfix")
            info->subfix = text;
        else
            data::ZESystemLog(fmt::format("undefine data binding symbol {}", name));
    }
    // The page is tested only here, so unknown attributes are logged even when there is no page to
    // hold the binding.
    if (page) page->dataBinding->addBindInfos(info);
}

// Binds every source object to every destination object with the same pair of properties: srcobj
// "a;b" and destobj "c;d" make four bindings. Object names are resolved against the page before
// they are split at the semicolons.
void ZELayoutLoader::processPropBindNode(const platform::XMLElement& element, platform::View* widget) {
    auto* view = dynamic_cast<ZEUIView*>(widget);
    ZEUIPage* page = owningPage(view);
    if (!page) return;
    std::optional<std::string> srcObj, srcProp, destObj, destProp, twoWay;
    for (auto& [name, text] : element.attributes()) {
        if (name == "srcobj")
            srcObj = getActualObjName(text, page);
        else if (name == "srcprop")
            srcProp = text;
        else if (name == "destobj")
            destObj = getActualObjName(text, page);
        else if (name == "destprop")
            destProp = text;
        else if (name == "twoway")
            twoWay = text;
        else
            data::ZESystemLog(fmt::format("undefine prop binding symbol {}", name));
    }
    const auto sources = widgets::separatedByString(srcObj.value_or(""), ";");
    const auto destinations = widgets::separatedByString(destObj.value_or(""), ";");
    // Inside a template the bindings go to that template's own manager, otherwise into the page's
    // list.
    ZETemplateScope* scope = nearestTemplate(view);
    for (const std::string& src : sources) {
        for (const std::string& dest : destinations) {
            auto info =
                scope ? scope->templateBindManager().addBindInfo(src, srcProp, dest, destProp)
                      : widgets::ZEBindManager::addBindInfo(page->bindInfos, src, srcProp, dest, destProp);
            // addBindInfo may return nothing. A missing or empty twoway leaves the binding's own
            // default instead of forcing it to false.
            if (info && twoWay && !twoWay->empty()) info->setTwoWay(platform::boolValue(*twoWay));
        }
    }
}

// Handles bindings nested in a data element, as bind elements holding propertybind children; other
// children, databind included, are passed over. Tag names are compared without regard to case.
void ZELayoutLoader::processNodeBindInfo(const platform::XMLElement& sdb, platform::View* widget) {
    if (!sdb || !dynamic_cast<ZEUIView*>(widget)) return;
    for (platform::XMLElement bind = sdb.firstChild(); bind; bind = bind.nextSibling()) {
        if (!platform::asciiEqualsIgnoreCase(bind.name(), "bind")) continue;
        for (platform::XMLElement prop = bind.firstChild(); prop; prop = prop.nextSibling())
            if (platform::asciiEqualsIgnoreCase(prop.name(), "propertybind"))
                processPropBindNode(prop, widget);
    }
}

// ---- data

void ZELayoutLoader::processSdbsNode(const platform::XMLElement& element, platform::View* widget) {
    // A page is required even when a template scope will take the data, so without one nothing is
    // registered.
    auto* view = dynamic_cast<ZEUIView*>(widget);
    ZEUIPage* page = owningPage(view);
    if (!element || !page) return;
    ZETemplateScope* scope = nearestTemplate(view);
    for (platform::XMLElement child = element.firstChild(); child; child = child.nextSibling()) {
        if (!platform::asciiEqualsIgnoreCase(child.name(), "sdb")) continue;
        // With datatype "xml" the element itself carries the data and becomes a data set; any
        // other sdb becomes a provider. This branch ends in continue, so bind children of such an
        // element are not processed.
        if (child.attribute("datatype") == "xml") {
            auto set = std::make_shared<data::ZEDataSet>();
            for (const auto& [name, text] : child.attributes()) {
                // "datatype" is the loader's; the names are texts the set keeps as they are.
                if (name == "datatype") continue;
                if (name == "name") set->setName(text);
                else if (name == "identify") set->setIdentify(text);
                else widgets::setPropertyValue(*set, platform::Value(text), name);
            }
            // Loaded after the attributes, so the set already has its name and properties when its
            // content is read.
            set->loadFromXmlNode(child);
            // The key differs by scope: a template prefers identify and falls back to name, while
            // the page uses name alone. With identify "a" and name "b", the set is found as "a" in
            // a template and as "b" on a page.
            if (scope)
                scope->addToTemplate(set->identify().value_or(set->name().value_or("")), set);
            else
                page->addToPage(set->name().value_or(""), set);
            continue;
        }
        auto provider = std::make_shared<data::ZEDataProvider>();
        // A provider that fails to load is neither given to the view nor registered, yet the
        // bindings nested in its element are still processed below.
        if (provider->loadFromXML(child)) {
            view->addDataProvider(provider);
            if (scope)
                scope->addToTemplate(provider->identify.value_or(provider->name()), provider);
            else
                page->addToPage(provider->name(), provider);
        }
        processNodeBindInfo(child, view);
    }
}

void ZELayoutLoader::processDataSourceNode(const platform::XMLElement& element, platform::View* widget) {
    auto* view = dynamic_cast<ZEUIView*>(widget);
    if (!element || !view) return;
    std::string type = element.attribute("type");
    if (type.empty()) type = "dataSource";
    // The type name goes through the general widget factory, so the cast rejects anything that is
    // not a data source. Returning here leaves the view untouched.
    auto source = std::dynamic_pointer_cast<data::ZEDataSource>(createWidgets(type));
    if (!source) return;
    auto self = std::static_pointer_cast<ZEUIView>(view->sharedView());
    // The link is made both ways: the view gets the source, and the source gets the view as its
    // callback.
    view->setDataSource(source);
    source->setCallback(self);
    if (std::string name = element.attribute("name"); !name.empty()) source->name = name;
    if (std::string fixed = element.attribute("fixedField"); !fixed.empty())
        source->fixedField = platform::boolValue(fixed);
    if (std::string filter = element.attribute("filterExp"); !filter.empty()) source->setFilterExp(filter);

    ZETemplateScope* scope = nearestTemplate(view);
    ZEUIPage* page = owningPage(view);
    // Lookup order is template provider, page provider, template data set, page data set. A
    // provider on the page therefore wins over a data set of the same name in the template. When
    // none matches, dataProviderName stays unset.
    if (std::string providerName = element.attribute("dataProviderName"); !providerName.empty()) {
        std::shared_ptr<data::ZEDataProvider> provider = scope ? scope->templateSdb(providerName) : nullptr;
        if (!provider && page) provider = page->getSdb(providerName);
        if (provider) {
            source->dataProviderName = providerName;
            source->setDataProvider(provider);
        } else {
            std::shared_ptr<data::ZEDataSet> set = scope ? scope->templateDataSet(providerName) : nullptr;
            if (!set && page) set = page->getDataSet(providerName);
            if (set) {
                source->setDataSet(set);
                source->dataProviderName = providerName;
            }
        }
    }
    if (scope) {
        // Registered under source->name, so the name attribute has to be applied before this
        // point. The owner is the enclosing template, set only if it can act as a data source
        // owner.
        scope->addToTemplate(source->name, source);
        if (auto owner = std::dynamic_pointer_cast<data::ZEDataSourceOwner>(
                getAncestorKindOfClass("ZEUIViewTemplate", view)))
            source->setOwner(owner);
    } else if (page) {
        page->addToPage(source->name, source);
        // The widget's lookups of providers are its page's.
        source->setOwner(std::dynamic_pointer_cast<data::ZEDataSourceOwner>(page->sharedView()));
    }
    // "type" chose the class above; it is kept as read.
    if (element.hasAttribute("type")) source->type = element.attribute("type");
    // The remaining attributes go through the generic property setter. Those skipped were handled
    // above; filterExp is not skipped, so it is applied here a second time.
    for (const auto& [name, text] : element.attributes())
        if (name != "name" && name != "fixedField" && name != "dataProviderName" && name != "type")
            widgets::setPropertyValue(*source, platform::Value(text), name);
    for (platform::XMLElement field = element.firstChild("field"); field; field = field.nextSibling("field"))
        if (std::string name = field.attribute("name"); !name.empty()) source->appendFieldWithName(name);
    // The source keeps its element as a document of its own, copied node by node (not printed and read).
    auto copy = std::make_shared<platform::XMLDocument>();
    // The new root starts with the name only; attributes and children are then copied in separate
    // steps. pugixml nodes are handles into their document, so a mere reference to the element
    // would dangle once the page document is freed.
    platform::XMLElement root = copy->setRoot(element.name());
    pugi::xml_node copied(root.internalObject());
    for (pugi::xml_attribute a : pugi::xml_node(element.internalObject()).attributes()) copied.append_copy(a);
    root.appendCopiesOfChildren(element);
    source->xmlnode = std::move(copy);
}

// ---- actions, styles, links, scripts

void ZELayoutLoader::processActionsNode(const platform::XMLElement& element, platform::View* widget) {
    if (!element || !widget) return;
    // shared_from_this needs a widget already held by a shared_ptr, so actions cannot be attached
    // to one still under construction.
    widgets::addConnectionActions(widget->shared_from_this(), element);
}

void ZELayoutLoader::processStyleNode(const platform::XMLElement& element, platform::View* widget) {
    // The styles go into the page's sheet, not the widget's, whichever widget the element sits
    // under.
    ZEUIPage* page = owningPage(dynamic_cast<ZEUIView*>(widget));
    if (page && page->wstylesheet) page->wstylesheet->loadFrameStyleWithXMLNode(element);
}

void ZELayoutLoader::processLinkNode(const platform::XMLElement& element, platform::View* widget) {
    ZEUIPage* page = owningPage(dynamic_cast<ZEUIView*>(widget));
    if (!element || !page) return;
    const std::string type = element.attribute("type");
    const std::string href = element.attribute("href");
    // Other link types are ignored here; "text/wss" links are collected by getCSSPaths.
    if (href.empty() || (type != "text/style" && type != "text/tmp")) return;
    std::optional<std::string> path = confineLinkPath(href, folderOf(currentPagePath_.value_or("")));
    if (!path) return;
    if (type == "text/style") {
        if (page->wstylesheet) page->wstylesheet->loadFrameStyleWithFile(*path, true);
    } else {
        // The templates join the loader's cache, where getTemplateXmlFromDoc and
        // templateDefinition look names up.
        loadTemplateWithFile(*path);
    }
}

// Only records the script in scriptList_; nothing is run here. An absent attribute leaves its
// field at the default.
void ZELayoutLoader::processScriptNode(const platform::XMLElement& element) {
    ZEScriptNode node;
    if (element.hasAttribute("type")) node.type = element.attribute("type");
    if (element.hasAttribute("href")) node.href = element.attribute("href");
    node.cdata = textContent(element);
    scriptList_.push_back(std::move(node));
}

// Turns a link into a path under the page folder or the resource folder, or returns nothing after
// logging a refusal. The check works on the text, and a returned path need not exist.
std::optional<std::string> ZELayoutLoader::confineLinkPath(std::string reference,
                                                           const std::string& pageFolder) {
    // Done first, so that "a\..\b" is split into the same segments as "a/../b".
    std::replace(reference.begin(), reference.end(), '\\', '/');
    for (size_t start = 0; start <= reference.size();) {
        size_t slash = reference.find('/', start);
        size_t end = slash == std::string::npos ? reference.size() : slash;
        // Only a whole segment counts: "a/../b" is refused at its second segment, while "a..b"
        // passes.
        if (reference.compare(start, end - start, "..") == 0) {
            data::ZESystemLog(fmt::format("link href {} refused: it leaves the page library", reference));
            return std::nullopt;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // A bare name is placed beside the page without checking that it exists. An empty reference
    // also leaves here, which keeps front() below from being called on an empty string.
    if (reference.find('/') == std::string::npos)
        return pageFolder.empty() ? reference : pageFolder + "/" + reference;
    const std::string resources = widgets::ZEStyleResources::current().resourceFolderPath();
    if (reference.front() == '/') {
        auto inside = [&](const std::string& folder) {
            // The added slash stops "/res" from matching "/resold/a.xml". An empty folder must be
            // excluded, since its prefix would be "/" and would match every absolute path.
            return !folder.empty() && reference.starts_with(folder + "/");
        };
        if (inside(pageFolder) || inside(resources)) return reference;
        data::ZESystemLog(fmt::format("link href {} refused: it leaves the page library", reference));
        return std::nullopt;
    }
    // A folder part: beside the page when there, else among the resources (never the working folder).
    if (!pageFolder.empty() && std::filesystem::exists(pageFolder + "/" + reference))
        return pageFolder + "/" + reference;
    if (!resources.empty()) return resources + "/" + reference;
    return reference;
}

}  // namespace page
