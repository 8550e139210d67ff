#include "widgets/ZEWhereFromText.h"

#include "widgets/ZEUIView.h"
#include "platform/object/Value.h"

namespace widgets {

std::string whereFromText(const std::string& pageUrl, const std::string& name, const platform::XMLElement& node) {
    if (!node) return {};
    std::string key;
    // Up through the enclosing elements; the document node has no name.
    for (platform::XMLElement e = node; e && !e.name().empty(); e = e.parent()) {
        key = e.attribute("key");
        if (!key.empty()) break;
    }
    return "地址:" + pageUrl + "\n关键字:" + key + "\n元件名:" + name +
           "\n[说明,F5页面可以根据关键字和元件名在quote/pages/f5/f5wss.xml.\n"
           "综合屏页面在quote/pages/defaultwss.xml查找对应节点.]\n\n\n";
}

std::string whereFromText(ZEUIView& widget, const platform::XMLElement& node) {
    std::string url;
    // The page's URL; a page loaded without a host has only its file.
    if (auto page = widget.page())
        for (const char* key : {"url", "filePath"})
            if (const platform::Value v = page->valueForKey(key); v.isString() && !v.string().empty()) {
                url = v.string();
                break;
            }
    return whereFromText(url, widget.name().value_or(""), node);
}

}  // namespace widgets
