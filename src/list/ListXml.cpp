/*
 * Builds documents that own their elements, for use independently of the page's document.
 */
#include "list/ListXml.h"

#include "platform/Text.h"

namespace list {

XmlDoc copyElement(const platform::XMLElement& source) {
    if (!source) return nullptr;
    auto doc = std::make_shared<platform::XMLDocument>();
    platform::XMLElement root = doc->setRoot(source.name());
    // The root is made afresh from the name alone, so its attributes are copied here and its
    // children by the next call.
    for (const auto& [name, value] : source.attributes()) root.setAttribute(name, value);
    root.appendCopiesOfChildren(source);
    return doc;
}

XmlDoc newElement(std::string_view name) {
    auto doc = std::make_shared<platform::XMLDocument>();
    doc->setRoot(name);
    return doc;
}

std::string lowerName(const platform::XMLElement& e) {
    return platform::asciiLowercase(e.name());
}

}  // namespace list
