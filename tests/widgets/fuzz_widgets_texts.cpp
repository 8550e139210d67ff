// Attribute texts from page files, style sheets and saved state, and the market configuration file:
// any text either converts or is refused, reading back never fails, an icon holds finite numbers only
// and its written text reads back to the same text, and any market file loads and answers lookups.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/object/ClassBuilder.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEBaseDefine.h"
#include "widgets/ZEIcon.h"
#include "widgets/ZEMarketInfo.h"
#include "widgets/ZEViewExtensions.h"

namespace {

// Not a widget: the widget base loads fonts, whose library caches read as leaks here.
class FuzzWidget : public platform::Object {
    HX_OBJECT(platform::Object)
    int32_t number = 0;
    uint64_t mask = 0;
    double ratio = 0;
    platform::Rect area;
    std::optional<platform::Color> color;
    platform::Value::Array colors;
    std::shared_ptr<widgets::ZEPaddingType> padding;
    std::shared_ptr<widgets::ZEUIStateType> state;
    std::shared_ptr<widgets::ZEIcon> icon;
    std::shared_ptr<widgets::ZETextAlignType> align;
    std::shared_ptr<widgets::ZEBordertype> border;
    bool flag = false;
};

}  // namespace

HX_CLASS(FuzzWidget) {
    c.declare({
        property("number", &FuzzWidget::number),
        property("mask", &FuzzWidget::mask),
        property("ratio", &FuzzWidget::ratio),
        property("area", &FuzzWidget::area),
        property("color", &FuzzWidget::color),
        property("colors", &FuzzWidget::colors),
        property("padding", &FuzzWidget::padding),
        property("state", &FuzzWidget::state),
        property("icon", &FuzzWidget::icon),
        property("align", &FuzzWidget::align),
        property("border", &FuzzWidget::border),
        property("flag", &FuzzWidget::flag),
    });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    static auto widget = std::make_shared<FuzzWidget>();
    static const char* const kNames[] = {"number", "mask",    "ratio", "area",         "color",
                                         "colors", "padding", "state", "icon",         "align",
                                         "border", "flag",    "name",  "resizeBorders"};
    static auto view = std::make_shared<platform::View>();
    switch (data[0] % 3) {
        case 0: {
            const char* name = kNames[(data[0] / 3) % std::size(kNames)];
            platform::Object& target =
                std::string_view(name) == "resizeBorders" ? static_cast<platform::Object&>(*view) : *widget;
            widgets::setPropertyValue(target, platform::Value(std::string(text)), name);
            (void)widgets::getPropertyValueForName(target, name);
            break;
        }
        case 1: {
            auto icon = std::make_shared<widgets::ZEIcon>(text);
            auto written = widgets::ZEIcon::stringWithPropVal(platform::Value(icon));
            // Numbers beyond single precision are no numbers: an icon never holds an infinity.
            const platform::Rect& r = icon->source;
            for (double v :
                 {r.x(), r.y(), r.width(), r.height(), icon->sizeIcon.width, icon->sizeIcon.height})
                if (!std::isfinite(v)) abort();
            auto again = widgets::ZEIcon::objectWithPropVal(*written);
            if (widgets::ZEIcon::stringWithPropVal(again) != written) abort();
            break;
        }
        default: {
            auto& info = widgets::ZEMarketInfo::getInstance();
            info.loadMarketInfoXML(text);
            auto market = info.getMarketItemByCode("600000.SH|A");
            (void)info.getF5PageUrl(market, 1);
            (void)info.getF9PageUrl(market);
            (void)info.getButtonDes("f10");
            break;
        }
    }
    return 0;
}
