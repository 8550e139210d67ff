// A widget with a property of every value type, for the tests of the one road attribute texts take to
// properties (page attributes, style sheets, saved state, bindings, scripts).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/object/ClassBuilder.h"
#include "widgets/ZEBaseDefine.h"
#include "widgets/ZEUIView.h"

namespace widgets::testkit {
enum class RowMode { plain = 0, striped = 1, grid = 2 };
}  // namespace widgets::testkit

HX_ENUM_NAMES(widgets::testkit::RowMode, {"plain", widgets::testkit::RowMode::plain},
              {"striped", widgets::testkit::RowMode::striped}, {"grid", widgets::testkit::RowMode::grid});

namespace widgets::testkit {

// Each property starts from a value no test text gives, so that a refused text shows as the start
// value. The enum, colour and number are saved per user.
class RoadProbe : public ZEUIView {
    HX_OBJECT(ZEUIView)
    bool flag = true;
    int32_t count = 5;
    int64_t serial = 5;
    uint64_t mask = 5;
    double ratio = 2.5;
    std::optional<std::string> label = "start";
    std::optional<platform::Color> tint = platform::Color::fromRGB255(1, 2, 3);
    platform::Rect area{9, 9, 9, 9};
    platform::Point origin{9, 9};
    platform::Size extent{9, 9};
    platform::Value::Array colors{platform::Value(platform::Color::fromRGB255(1, 2, 3))};
    RowMode mode = RowMode::plain;
    std::shared_ptr<ZEPaddingType> padding = std::make_shared<ZEPaddingType>("9");
};

}  // namespace widgets::testkit
