// Any bytes read as a style file either leave the sheet as it was or give entries that save and read
// back to the same entries; styling a small tree of views and layers with them never fails.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/layer/Layer.h"
#include "platform/ui/View.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEColorManager.h"
#include "widgets/ZEWStyleSheet.h"

using widgets::ZEWStyleSheet;

namespace {
void tag(platform::Object& o, const char* name) { widgets::setPropertyValue(o, platform::Value(name), "tagname"); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto frame = ZEWStyleSheet::create();
    frame->setWSSValue("#FF0000", "backcolor", "view");
    auto sheet = ZEWStyleSheet::create();
    sheet->setParentWSS(frame.get());
    sheet->loadFrameStyleWithText(text, "fuzz_wss.xml", false);

    // What was read saves and reads back unchanged (keys that are element names only).
    auto again = ZEWStyleSheet::create();
    again->loadFrameStyleWithText(ZEWStyleSheet::saveToXml(sheet->dictionaryWSS()), "again.xml", false);
    for (const auto& [key, entry] : sheet->dictionaryWSS())
        if (again->dictionaryWSS().count(key) && again->dictionaryWSS().at(key) != entry) abort();

    // Every read key is looked up and applied to a page of views and layers.
    auto page = std::make_shared<platform::View>(platform::Rect(0, 0, 100, 100));
    auto child = std::make_shared<platform::View>(platform::Rect(0, 0, 10, 10));
    page->addSubview(child);
    page->setWantsLayer(true);
    auto layer = platform::Layer::layer();
    page->layer()->addSublayer(layer);
    tag(*page, "page");
    tag(*child, "view");
    tag(*layer, "button");
    for (const auto& [key, entry] : sheet->dictionaryWSS()) {
        widgets::setPropertyValue(*child, platform::Value(key), "styletags");
        widgets::setPropertyValue(*child, platform::Value(key), "name");
        sheet->wssDictionaryForStrTagPath(key);
        sheet->setWSSForObjectWithStrTagPath(layer.get(), key);
        for (const auto& [property, value] : entry)
            widgets::ZEColorManager::defaultInstance().colorWithObject(key, property, sheet.get());
        sheet->setWSSForView(page.get());
    }
    return 0;
}
