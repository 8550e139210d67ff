#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/object/Object.h"

namespace widgets {

// One styleable property as the style designer offers it.
class ZEStyleItemInfo : public platform::Object {
    HX_OBJECT(platform::Object)
    std::string name;     // lower-cased attribute name
    std::string caption;
    std::string desc;     // the caption when registered without one
    std::string type;     // the editor's value type ("stylecolor", "stylefloat", ...)
};

// Styleable properties by class and property name, compared without letter case; the class
// "default" holds what every class offers.
class ZEWSStyleInfo {
  public:
    void registerClass(std::string_view className, std::string_view propName, std::string caption,
                       std::string desc, std::string type);
    std::shared_ptr<ZEStyleItemInfo> descForClass(std::string_view className, std::string_view propName) const;
    // The items a class offers, its own over the defaults, by property name.
    std::map<std::string, std::shared_ptr<ZEStyleItemInfo>> itemsForClass(std::string_view className) const;

    // Every class's own items, by lower-cased class and property name.
    const std::map<std::string, std::map<std::string, std::shared_ptr<ZEStyleItemInfo>>>& classes() const {
        return classPropInfoDic_;
    }

  private:
    std::map<std::string, std::map<std::string, std::shared_ptr<ZEStyleItemInfo>>> classPropInfoDic_;
};

}  // namespace widgets
