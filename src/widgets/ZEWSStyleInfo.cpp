/*
 * Keeps a table of styleable properties by class and property name. Registration lower-cases both
 * names, and the two lookups do the same before they search, combining a class's own items with
 * those of "default".
 */
#include "widgets/ZEWSStyleInfo.h"

#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"

namespace widgets {

HX_CLASS(ZEStyleItemInfo) {
    c.declare({
        property("name", &ZEStyleItemInfo::name),
        property("caption", &ZEStyleItemInfo::caption),
        property("desc", &ZEStyleItemInfo::desc),
        property("type", &ZEStyleItemInfo::type),
    });
}

// Registering the same class and property again replaces the earlier item.
void ZEWSStyleInfo::registerClass(std::string_view className, std::string_view propName, std::string caption,
                                  std::string desc, std::string type) {
    auto item = std::make_shared<ZEStyleItemInfo>();
    item->name = platform::asciiLowercase(propName);
    // Must come before the caption is moved on the next line, since an empty description copies
    // it.
    item->desc = desc.empty() ? caption : std::move(desc);
    item->caption = std::move(caption);
    item->type = std::move(type);
    classPropInfoDic_[platform::asciiLowercase(className)][item->name] = item;
}

std::shared_ptr<ZEStyleItemInfo> ZEWSStyleInfo::descForClass(std::string_view className,
                                                             std::string_view propName) const {
    const std::string prop = platform::asciiLowercase(propName);
    // The class's own item is tried first, so "default" answers only where the class has none.
    for (const std::string& cls : {platform::asciiLowercase(className), std::string("default")}) {
        auto c = classPropInfoDic_.find(cls);
        if (c == classPropInfoDic_.end()) continue;
        if (auto p = c->second.find(prop); p != c->second.end()) return p->second;
    }
    return nullptr;
}

std::map<std::string, std::shared_ptr<ZEStyleItemInfo>> ZEWSStyleInfo::itemsForClass(
    std::string_view className) const {
    std::map<std::string, std::shared_ptr<ZEStyleItemInfo>> out;
    // The reverse order of descForClass: defaults go in first, and the class's items then
    // overwrite those of the same name.
    for (const std::string& cls : {std::string("default"), platform::asciiLowercase(className)}) {
        if (auto c = classPropInfoDic_.find(cls); c != classPropInfoDic_.end())
            for (const auto& [name, item] : c->second) out[name] = item;
    }
    return out;
}

}  // namespace widgets
