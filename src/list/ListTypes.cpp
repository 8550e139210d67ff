/*
 * Converts the list's three small mode types between attribute text and numbers. Each class
 * registers a reader and a writer through textCoding, and the pair must agree on the same words
 * and codes. Readers ignore ASCII case; writers give lower case, "nil" for a nil value, and no
 * text for an object of another class.
 */
#include "list/ListTypes.h"

#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"

namespace list {

using platform::Value;

namespace {
// Null when the value holds an object of a different class, which the writers turn into no text.
template <class T>
std::shared_ptr<T> valueAs(const Value& v) {
    return std::dynamic_pointer_cast<T>(v.object());
}
}  // namespace

HX_CLASS(ZEDisplayMode) {
    c.textCoding(&ZEDisplayMode::objectWithPropVal, &ZEDisplayMode::stringWithPropVal);
    c.declare({
        property("model", &ZEDisplayMode::model),
    });
}

HX_CLASS(ZEListType) {
    c.textCoding(&ZEListType::objectWithPropVal, &ZEListType::stringWithPropVal);
    c.declare({
        property("type", &ZEListType::type),
    });
}

HX_CLASS(ZESlideModeType) {
    c.textCoding(&ZESlideModeType::objectWithPropVal, &ZESlideModeType::stringWithPropVal);
    c.declare({
        property("mode", &ZESlideModeType::mode),
    });
}

Value ZEDisplayMode::objectWithPropVal(std::string_view text) {
    // Unknown text keeps 0, the normal order, so reading yields an object for any input.
    uint8_t mode = 0;
    if (platform::asciiEqualsIgnoreCase(text, "push")) mode = 1;
    if (platform::asciiEqualsIgnoreCase(text, "reversepush")) mode = 2;
    return Value(std::make_shared<ZEDisplayMode>(mode));
}

std::optional<std::string> ZEDisplayMode::stringWithPropVal(const Value& v) {
    if (v.isNil()) return std::string("nil");
    auto m = valueAs<ZEDisplayMode>(v);
    if (!m) return std::nullopt;
    if (m->model == 1) return std::string("push");
    if (m->model == 2) return std::string("reversepush");
    // Mode 0 has no word of its own, so a normal order is written as no text.
    return std::nullopt;
}

Value ZEListType::objectWithPropVal(std::string_view text) {
    // As with the display mode, any other word leaves type 0, a plain list without groups.
    auto t = std::make_shared<ZEListType>();
    if (platform::asciiEqualsIgnoreCase(text, "groupcolumn")) t->type = 1;
    if (platform::asciiEqualsIgnoreCase(text, "grouprow")) t->type = 2;
    return Value(t);
}

std::optional<std::string> ZEListType::stringWithPropVal(const Value& v) {
    if (v.isNil()) return std::string("nil");
    auto t = valueAs<ZEListType>(v);
    if (!t) return std::nullopt;
    if (t->type == 1) return std::string("groupcolumn");
    if (t->type == 2) return std::string("grouprow");
    return std::nullopt;
}

Value ZESlideModeType::objectWithPropVal(std::string_view text) {
    const std::string lower = platform::asciiLowercase(text);
    static const char* kWords[] = {"none", "background", "foreground", "line"};
    // The index of the word is the mode, so "Foreground" is lowered, matches at 2 and gives mode
    // 2. The order must stay the same as in stringWithPropVal.
    for (uint8_t i = 0; i < 4; ++i)
        if (lower == kWords[i]) return Value(std::make_shared<ZESlideModeType>(i));
    return Value();
}

std::optional<std::string> ZESlideModeType::stringWithPropVal(const Value& v) {
    if (v.isNil()) return std::string("nil");
    auto m = valueAs<ZESlideModeType>(v);
    if (!m) return std::nullopt;
    static const char* kWords[] = {"none", "background", "foreground", "line"};
    // mode is a public byte that can hold up to 255; the test keeps the index inside the four
    // words.
    if (m->mode < 4) return std::string(kWords[m->mode]);
    return std::nullopt;
}

}  // namespace list
