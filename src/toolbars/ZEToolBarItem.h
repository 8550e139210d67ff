// One entry of the view toolbar before its button exists: the name, widget alias, label, image, button
// type, image position and size of the button to make, further attributes to set on it by name, and
// the page element it came from.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/XMLElement.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace toolbars {

class ZEToolBarItem : public platform::Object {
    HX_OBJECT(platform::Object)
    using Text = std::optional<std::string>;

    // A fresh item carries a name unique in the process ("__ZEToolBarItem" and a counter).
    ZEToolBarItem();

    std::string itemName;
    std::string itemIdentifier = "button";
    std::string itemText;
    std::string itemImage;
    std::string itemType = "1";
    std::string tagname;
    uint64_t displayType = 0;
    platform::Size imageSize;
    platform::XMLElement xmlNode;
    // Further attributes, set on the button one by one by property name (in key order).
    std::optional<std::map<std::string, std::string>> itemParams;

    // Stores the pair only when both are present.
    void addItemParam(const Text& value, const Text& key);
    Text hasItemParam(const Text& key) const;
};

}  // namespace toolbars
