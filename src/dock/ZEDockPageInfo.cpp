/*
 * Converts the docking side of a page between text and object, and declares the side and the page
 * record for scripts. The text coding pair registered for ZEDockPositionType does the conversion:
 * objectWithPropVal parses through fromText, and stringWithPropVal writes the side's name. A page
 * record holds its side as such an object, beside its size, page and url.
 */
#include "dock/ZEDockPageInfo.h"

#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"

namespace dock {

HX_CLASS(ZEDockPositionType) {
    c.textCoding(&ZEDockPositionType::objectWithPropVal, &ZEDockPositionType::stringWithPropVal);
    c.declare({
        method("dockLeft", &ZEDockPositionType::dockLeft),
        method("dockTop", &ZEDockPositionType::dockTop),
        method("dockRight", &ZEDockPositionType::dockRight),
        method("dockBottom", &ZEDockPositionType::dockBottom),
    });
}

HX_CLASS(ZEDockPageInfo) {
    c.declare({
        property("dockpos", &ZEDockPageInfo::dockpos),
        property("docksize", &ZEDockPageInfo::docksize),
        property("lastDocksize", &ZEDockPageInfo::lastDocksize),
        property("page", &ZEDockPageInfo::page),
        property("url", &ZEDockPageInfo::url),
    });
}

// The digits match only as whole strings: "2" gives right, while "02" falls through to left. There
// is no failure result, so a caller cannot tell a misspelt side from "left".
std::shared_ptr<ZEDockPositionType> ZEDockPositionType::fromText(std::string_view text) {
    uint8_t flag = kLeft;
    if (platform::asciiEqualsIgnoreCase(text, "top") || text == "1")
        flag = kTop;
    else if (platform::asciiEqualsIgnoreCase(text, "right") || text == "2")
        flag = kRight;
    else if (platform::asciiEqualsIgnoreCase(text, "bottom") || text == "3")
        flag = kBottom;
    return std::make_shared<ZEDockPositionType>(flag);
}

platform::Value ZEDockPositionType::objectWithPropVal(std::string_view text) {
    return platform::Value(fromText(text));
}

// The numeric form is not kept: "3" is parsed to kBottom and written back as "bottom".
std::optional<std::string> ZEDockPositionType::stringWithPropVal(const platform::Value& value) {
    if (value.isNil()) return std::string("nil");
    auto pos = value.objectAs<ZEDockPositionType>();
    if (!pos) return std::nullopt;
    switch (pos->dockFlag()) {
        case kTop:
            return std::string("top");
        case kRight:
            return std::string("right");
        case kBottom:
            return std::string("bottom");
        default:
            return std::string("left");
    }
}

std::optional<std::string> ZEDockPageInfo::webScriptNameForSelector(
    const std::optional<std::string>& selector) {
    if (!selector) return std::nullopt;
    // With no colon, find answers npos and substr keeps the whole selector; "setUrl:size:" gives
    // "setUrl".
    return selector->substr(0, selector->find(':'));
}

}  // namespace dock
