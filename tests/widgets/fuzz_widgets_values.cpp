// Attribute texts of every value type, on the two ways a text reaches a property: the attribute
// setting of pages, style sheets and saved state, and setValue:forKey: of scripts and bindings. The
// first byte picks the property, the rest is the text. Both ways must store the same value, no number
// or geometry property ever holds a non-finite number, an enum only its declared values, and a
// property's written text reads back to itself.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "ValueRoadKit.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEBaseDefine.h"
#include "widgets/ZEIcon.h"

namespace fuzzvalues {

// Not a widget: the widget base loads fonts, whose library caches read as leaks here.
class Values : public platform::Object {
    HX_OBJECT(platform::Object)
    bool flag = false;
    int8_t letter = 0;
    int32_t count = 0;
    uint64_t mask = 0;
    float ratio = 0;
    double price = 0;
    std::optional<std::string> label;
    std::optional<platform::Color> tint;
    platform::Rect area;
    platform::Point origin;
    platform::Size extent;
    platform::Value::Array colors;
    widgets::testkit::RowMode mode = widgets::testkit::RowMode::plain;
    std::shared_ptr<widgets::ZETextAlignType> align;
    std::shared_ptr<widgets::ZEBordertype> border;
    std::shared_ptr<widgets::ZEPaddingType> padding;
    std::shared_ptr<widgets::ZEUIStateType> state;
    std::shared_ptr<widgets::ZEIcon> icon;
};

}  // namespace fuzzvalues

using fuzzvalues::Values;

HX_CLASS(Values) {
    c.declare({
        property("flag", &Values::flag),
        property("letter", &Values::letter),
        property("count", &Values::count),
        property("mask", &Values::mask),
        property("ratio", &Values::ratio),
        property("price", &Values::price),
        property("label", &Values::label),
        property("tint", &Values::tint),
        property("area", &Values::area),
        property("origin", &Values::origin),
        property("extent", &Values::extent),
        property("colors", &Values::colors),
        property("mode", &Values::mode),
        property("align", &Values::align),
        property("border", &Values::border),
        property("padding", &Values::padding),
        property("state", &Values::state),
        property("icon", &Values::icon),
    });
}

namespace {

constexpr const char* kNames[] = {"flag",  "letter", "count",  "mask",    "ratio",  "price",
                                  "label", "tint",   "area",   "origin",  "extent", "colors",
                                  "mode",  "align",  "border", "padding", "state",  "icon"};

bool finite(const platform::Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

void check(bool ok) {
    if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* name = kNames[data[0] % std::size(kNames)];
    const platform::Value text(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

    auto byAttribute = std::make_shared<Values>();
    auto byKey = std::make_shared<Values>();
    widgets::setPropertyValue(*byAttribute, text, name);
    byKey->setValue(text, name);
    const platform::Value written = widgets::getPropertyValueForName(*byAttribute, name);
    check(written == widgets::getPropertyValueForName(*byKey, name));

    check(std::isfinite(byAttribute->ratio) && std::isfinite(byAttribute->price));
    check(finite(byAttribute->area) && finite({byAttribute->origin, byAttribute->extent}));
    const auto mode = static_cast<int>(byAttribute->mode);
    check(mode >= 0 && mode <= 2);

    // What a property writes reads back to the same text (saved state and bindings rely on it); a
    // one-byte number above 1 is written as its character and border sides none are set as the empty
    // text, neither of which the page format reads back.
    if (written.isString() && !written.string().empty() && std::string_view(name) != "letter") {
        auto again = std::make_shared<Values>();
        widgets::setPropertyValue(*again, written, name);
        check(widgets::getPropertyValueForName(*again, name) == written);
    }
    return 0;
}
