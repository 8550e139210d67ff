#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/object/Object.h"

namespace platform {
class Class;
}

namespace widgets {

// Attribute texts for objects of one class (a style entry that many widgets of a class take), each
// looked up and read once, then set on every object of the class exactly as setPropertyValue sets
// it: the same property, the same typed value, the same order. A name the class has no settable
// property for takes setPropertyValue's full road on each object.
class PreparedSettings {
  public:
    explicit PreparedSettings(const platform::Class& cls) : cls_(&cls) {}
    const platform::Class& forClass() const { return *cls_; }
    void add(std::string_view name, std::string_view text);
    // `object` is of the class the settings were made for.
    void apply(platform::Object& object) const;

  private:
    struct Setting {
        const platform::Property* property;  // null: the full road by name
        platform::Value value;
        std::string name;
    };
    const platform::Class* cls_;
    std::vector<Setting> settings_;
};

}  // namespace widgets
