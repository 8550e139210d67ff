#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/object/Object.h"

namespace widgets {

class ZEWStyleSheet;

// Drawn icons built from style entries ("icon.<name>": a "type" naming the icon class, and further
// attributes set on the icon by name). Main thread only.
class ZEIconManager {
  public:
    static ZEIconManager& defaultInstance();

    std::shared_ptr<platform::Object> findIcon(std::string_view name) const;
    // The registered icon of the name, else a new icon of the entry's "type" with the other attributes
    // set on it; none without a type that names an icon class. A built icon is not entered: sheets of
    // different pages may define one name differently, and the caller knows which sheet it read.
    std::shared_ptr<platform::Object> registerIcon(
        std::string_view name, const std::map<std::string, std::string, std::less<>>& attributes);
    void setIcon(std::shared_ptr<platform::Object> icon, std::string_view name);
    void clear() {
        dictIcons_.clear();
        sheetIcons_.clear();
    }

    // The icon the sheet's entry "icon.<name>" (merged up its chain) makes, built once and kept until the
    // sheet changes, is renamed or ends: hosts draw the same icons on every row. None is kept too.
    std::shared_ptr<platform::Object> iconForSheet(const ZEWStyleSheet& sheet, std::string_view name);
    // Drops the icons kept for the sheet (it changed or ends).
    void clearWithWss(const ZEWStyleSheet& sheet);

    // The icon factory: "ZEIcon" + the type with its first letter upper-cased (unless it already starts
    // with "ZEIcon"), made by class name; none unless that names a drawn icon class (a kind of
    // "ZEIconBase"), so no type makes another object of the prefix.
    static std::shared_ptr<platform::Object> iconWithType(std::string_view type);

  private:
    std::map<std::string, std::shared_ptr<platform::Object>, std::less<>> dictIcons_;
    struct SheetIcons {
        std::string styleName, resName;
        std::map<std::string, std::shared_ptr<platform::Object>, std::less<>> icons;
    };
    std::map<uint64_t, SheetIcons> sheetIcons_;
};

}  // namespace widgets
