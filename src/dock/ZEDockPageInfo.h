// A page docked along one edge of a tab-group view (a side page loaded from a page URL, or the group's
// own tab strip at the top), and the side value that page files and scripts name as text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/object/Object.h"
#include "platform/object/Value.h"

namespace platform {
class View;
}

namespace dock {

class ZEDockPositionType : public platform::Object {
    HX_OBJECT(platform::Object)
    enum : uint8_t { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

    ZEDockPositionType() = default;
    explicit ZEDockPositionType(uint8_t flag) : dockFlag_(flag) {}

    bool dockLeft() const { return dockFlag_ == kLeft; }
    bool dockTop() const { return dockFlag_ == kTop; }
    bool dockRight() const { return dockFlag_ == kRight; }
    bool dockBottom() const { return dockFlag_ == kBottom; }
    uint8_t dockFlag() const { return dockFlag_; }

    // "top"/"1", "right"/"2", "bottom"/"3" in any letter case; anything else, and no text, is left.
    static platform::Value objectWithPropVal(std::string_view text);
    static std::shared_ptr<ZEDockPositionType> fromText(std::string_view text);
    // "top", "right", "bottom" or "left"; "nil" for no value; none for an object of another kind.
    static std::optional<std::string> stringWithPropVal(const platform::Value& value);

  private:
    uint8_t dockFlag_ = kLeft;
};

class ZEDockPageInfo : public platform::Object {
    HX_OBJECT(platform::Object)

    ZEDockPageInfo() : dockpos(std::make_shared<ZEDockPositionType>()) {}

    std::shared_ptr<ZEDockPositionType> dockpos;
    // Extent across the side: width at the left or right, height at the top or bottom.
    double docksize = 140.0;
    // The extent the page file asked for.
    double lastDocksize = 140.0;
    std::shared_ptr<platform::View> page;
    std::optional<std::string> url;

    // The script name of an operation: its selector up to the first ":".
    static std::optional<std::string> webScriptNameForSelector(const std::optional<std::string>& selector);
    static bool isSelectorExcludedFromWebScript(std::string_view) { return false; }
};

}  // namespace dock
