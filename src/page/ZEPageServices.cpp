/*
 * Keeps the two replaceable service objects that pages and the loader call, with some of their
 * default methods. Each sits in a slot that starts with a default object; install swaps it,
 * current and held read it. The defaults hand their work to the serializer, the shared data
 * manager, the listener code and the constraint module.
 */
#include "page/ZEPageServices.h"

#include <pugixml.hpp>

#include "data/ZESDBManager.h"
#include "page/ZEListener.h"
#include "page/ZEPageConstraints.h"
#include "widgets/ZESerialize.h"
#include "widgets/ZEUIView.h"

namespace page {

namespace {
// The slot is allocated once and never deleted, so it stays usable while other statics are
// destroyed at exit.
std::shared_ptr<ZEPageServices>& installedServices() {
    static auto* s = new std::shared_ptr<ZEPageServices>(std::make_shared<ZEPageServices>());
    return *s;
}
std::shared_ptr<ZELoaderExtensions>& installedExtensions() {
    static auto* s = new std::shared_ptr<ZELoaderExtensions>(std::make_shared<ZELoaderExtensions>());
    return *s;
}
}  // namespace

// The reference lasts only until the next install, unless a pointer from held keeps the object
// alive.
ZEPageServices& ZEPageServices::current() { return *installedServices(); }

std::shared_ptr<ZEPageServices> ZEPageServices::held() { return installedServices(); }

void ZEPageServices::install(std::shared_ptr<ZEPageServices> services) {
    // Null installs a fresh default, so current can dereference the slot unchecked.
    installedServices() = services ? std::move(services) : std::make_shared<ZEPageServices>();
}

void ZEPageServices::unSerializeForView(platform::View& view, const std::string& serializePath) {
    widgets::ZESerialize::unSerializeForView(view, serializePath);
}

std::shared_ptr<data::ZEDataProvider> ZEPageServices::dataProviderForKey(const std::string& key) {
    return data::ZESDBManager::getSDBManager()->dataProviderForKey(key);
}

std::shared_ptr<data::ZEDataSet> ZEPageServices::dataSetForKey(const std::string& key) {
    return data::ZESDBManager::getSDBManager()->dataSetForKey(key);
}

void ZELoaderExtensions::processListenerNode(const platform::XMLElement& element, widgets::ZEUIView& widget) {
    ZEListener::processListenerNode(element, widget);
}

ZELoaderExtensions& ZELoaderExtensions::current() { return *installedExtensions(); }

std::shared_ptr<ZELoaderExtensions> ZELoaderExtensions::held() { return installedExtensions(); }

void ZELoaderExtensions::install(std::shared_ptr<ZELoaderExtensions> extensions) {
    installedExtensions() = extensions ? std::move(extensions) : std::make_shared<ZELoaderExtensions>();
}

void ZELoaderExtensions::processConstraints(widgets::ZEUIView& root,
                                            const std::map<std::string, platform::XMLElement>& constraints) {
    ZEConstraintTable table;
    // The handles point into the same document; an element without a node becomes an empty handle,
    // which the pass skips.
    for (const auto& [name, element] : constraints) table.emplace(name, pugi::xml_node(element.internalObject()));
    ZEPageConstraints::processConstraints(table, &root);
}

}  // namespace page
