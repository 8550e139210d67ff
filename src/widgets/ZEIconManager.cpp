/*
 * Finds or builds drawn icons. Icons entered with setIcon are shared by all sheets under their
 * name, while those built from a sheet's entry are kept per sheet id. iconForSheet is the cached
 * way in: it reads the entry, and registerIcon then prefers an entered icon to building one.
 */
#include "widgets/ZEIconManager.h"

#include <cctype>

#include "platform/object/Class.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEWStyleSheet.h"

namespace widgets {

ZEIconManager& ZEIconManager::defaultInstance() {
    static ZEIconManager* shared = new ZEIconManager();
    return *shared;
}

std::shared_ptr<platform::Object> ZEIconManager::findIcon(std::string_view name) const {
    auto it = dictIcons_.find(name);
    return it == dictIcons_.end() ? nullptr : it->second;
}

// A null icon removes the name.
void ZEIconManager::setIcon(std::shared_ptr<platform::Object> icon, std::string_view name) {
    if (icon)
        dictIcons_.insert_or_assign(std::string(name), std::move(icon));
    else if (auto it = dictIcons_.find(name); it != dictIcons_.end())
        dictIcons_.erase(it);
}

std::shared_ptr<platform::Object> ZEIconManager::iconWithType(std::string_view type) {
    if (type.empty()) return nullptr;
    std::string className;
    if (type.starts_with("ZEIcon")) {
        className = type;
    } else {
        className = "ZEIcon";
        // "arrow" gives "ZEIconArrow". The cast to unsigned char is needed because toupper is
        // undefined for negative char values.
        className += static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
        className += type.substr(1);
    }
    const platform::Class* cls = platform::Class::named(className);
    return cls && cls->isKindOf("ZEIconBase") ? cls->create() : nullptr;
}

std::shared_ptr<platform::Object> ZEIconManager::registerIcon(
    std::string_view name, const std::map<std::string, std::string, std::less<>>& attributes) {
    // An icon already entered is returned as it is; the attributes are not applied to it.
    if (auto icon = findIcon(name)) return icon;
    auto type = attributes.find("type");
    if (type == attributes.end()) return nullptr;
    auto icon = iconWithType(type->second);
    if (!icon) return nullptr;
    // Attributes are set in key order, not in the order the sheet wrote them, so an icon's setters
    // must not depend on the latter.
    for (const auto& [key, value] : attributes)
        if (key != "type" && !key.empty()) setPropertyValue(*icon, Value(value), key);
    return icon;
}

std::shared_ptr<platform::Object> ZEIconManager::iconForSheet(const ZEWStyleSheet& sheet,
                                                              std::string_view name) {
    SheetIcons& kept = sheetIcons_[sheet.sheetId()];
    std::string styleName = sheet.styleName(), resName = sheet.resName();
    // A new record starts with empty names and no icons, so this also serves the first call for a
    // sheet.
    if (kept.styleName != styleName || kept.resName != resName) {
        kept = SheetIcons{std::move(styleName), std::move(resName), {}};
    }
    if (auto it = kept.icons.find(name); it != kept.icons.end()) return it->second;
    std::shared_ptr<platform::Object> icon;
    if (auto entry = sheet.wssDictionaryForName("icon." + std::string(name)))
        icon = registerIcon(name, *entry);
    // A null result is stored too and spares the lookup next time. An icon entered later with
    // setIcon is therefore not seen for this sheet until its record is dropped.
    kept.icons.emplace(std::string(name), icon);
    return icon;
}

void ZEIconManager::clearWithWss(const ZEWStyleSheet& sheet) {
    sheetIcons_.erase(sheet.sheetId());
}

}  // namespace widgets
