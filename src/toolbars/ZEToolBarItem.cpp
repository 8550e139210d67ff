/*
 * Describes a toolbar entry by named properties and carries optional extra attributes as text
 * pairs. addItemParam() stores them and hasItemParam() looks them up, both also callable by
 * selector name.
 */
#include "toolbars/ZEToolBarItem.h"

#include "platform/object/ClassBuilder.h"
#include "widgets/ZEWidgetServices.h"

namespace toolbars {

using Text = std::optional<std::string>;

HX_CLASS(ZEToolBarItem) {
    c.declare({
        property("itemName", &ZEToolBarItem::itemName),
        property("itemIdentifier", &ZEToolBarItem::itemIdentifier),
        property("itemText", &ZEToolBarItem::itemText),
        property("itemImage", &ZEToolBarItem::itemImage),
        property("itemType", &ZEToolBarItem::itemType),
        property("displayType", &ZEToolBarItem::displayType),
        property("imageSize", &ZEToolBarItem::imageSize),
        method("addItemParam:forKey:", [](ZEToolBarItem& i, Text v, Text k) { i.addItemParam(v, k); }),
        method("hasItemParam:", [](ZEToolBarItem& i, Text k) { return i.hasItemParam(k); }),
    });
}

ZEToolBarItem::ZEToolBarItem() : itemName(widgets::getUniViewID("ZEToolBarItem")) {}

// A repeated key replaces the earlier value. The map itself is created only when the first
// complete pair arrives.
void ZEToolBarItem::addItemParam(const Text& value, const Text& key) {
    if (!value || !key) return;
    if (!itemParams) itemParams.emplace();
    (*itemParams)[*key] = *value;
}

// Returns the stored value, not a flag; an empty string still counts as found.
ZEToolBarItem::Text ZEToolBarItem::hasItemParam(const Text& key) const {
    if (!key || !itemParams) return std::nullopt;
    auto it = itemParams->find(*key);
    if (it == itemParams->end()) return std::nullopt;
    return it->second;
}

}  // namespace toolbars
