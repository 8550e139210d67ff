// Owned copies of page elements: a data model keeps copies of the page's column trees and the
// header builds from them long after the page's document may be gone.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/XMLDocument.h"
#include "platform/foundation/XMLElement.h"

namespace list {

using XmlDoc = std::shared_ptr<platform::XMLDocument>;

// Header levels read from a column tree; deeper "Field" elements are ignored, so hostile nesting
// costs bounded stack and work.
constexpr size_t kMaxFieldDepth = 16;

// A new document whose root is a deep copy of the element; none for an empty element.
XmlDoc copyElement(const platform::XMLElement& source);
// A new document with an empty root of that name.
XmlDoc newElement(std::string_view name);
inline platform::XMLElement rootOf(const XmlDoc& doc) {
    return doc ? doc->root() : platform::XMLElement();
}
// The element's name in lower case.
std::string lowerName(const platform::XMLElement& e);

}  // namespace list
