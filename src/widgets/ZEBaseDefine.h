#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/object/Object.h"
#include "widgets/PropValueCoding.h"

namespace widgets {

// The small value types of widget attributes: one word out of a vocabulary (alignment, line style,
// sort order, direction, tree display, widget state), the border sides and the padding. Each class
// converts attribute texts itself (its text coding), so a property declared with it reads its text
// through it on every road.
#define ZE_KEYWORD_TYPE(Name, field, Type, initial, ...)                         \
    class Name : public platform::Object {                                       \
        HX_OBJECT(platform::Object)                                              \
        Name() = default;                                                        \
        explicit Name(Type code) : field(code) {}                                \
        Type field = initial;                                                    \
        static Value objectWithPropVal(std::string_view text);                   \
        static std::optional<std::string> stringWithPropVal(const Value& value); \
        __VA_ARGS__                                                              \
    }

ZE_KEYWORD_TYPE(
    ZETextAlignType, align, int8_t, 0, bool isNear() const { return align == 0; } bool isCenter() const {
        return align == 1;
    } bool isFar() const { return align == 2; });
ZE_KEYWORD_TYPE(ZEFlagPosType, posflag, uint8_t, 0);
ZE_KEYWORD_TYPE(
    ZELineType, typeflag, uint8_t, 0, bool isSoldLine() const { return typeflag == 0; });
ZE_KEYWORD_TYPE(ZESortType, sortflag, int8_t, 0);
ZE_KEYWORD_TYPE(ZEDirectionType, direction, uint8_t, 0);
ZE_KEYWORD_TYPE(
    ZETreeShownType, mode, uint8_t, 0, bool isNormal() const { return mode == 0; } bool isPlussign() const {
        return mode == 1;
    } bool isNavigation() const { return mode == 2; });
ZE_KEYWORD_TYPE(
    ZEUIStateType, state, uint8_t, 1,
    bool isDisabled() const { return state == 0; } bool isNormal() const { return state == 1; } bool isHover()
        const { return state == 2; } bool isPushed() const { return state == 3; } bool isSelected()
            const { return state == 4; } bool isSelectedHover()
                const { return state == 5; } bool isSelectedPushed() const { return state == 6; });

#undef ZE_KEYWORD_TYPE

// Border sides: four flags.
class ZEBordertype : public platform::Object {
    HX_OBJECT(platform::Object)
    bool left = false, top = false, right = false, bottom = false;
    static Value objectWithPropVal(std::string_view text);
    static std::optional<std::string> stringWithPropVal(const Value& value);
};

// Padding: "4" for all sides or "left top right bottom".
class ZEPaddingType : public platform::Object {
    HX_OBJECT(platform::Object)
    ZEPaddingType() = default;
    explicit ZEPaddingType(std::string_view format);
    double left = 0, top = 0, right = 0, bottom = 0;
    static Value objectWithPropVal(std::string_view text);
    static std::optional<std::string> stringWithPropVal(const Value& value);
};

// The dash pattern (on, off) of a line type: 1 dotted 1/1, 2 long dots 2/2, anything else solid 1/0.
void LineDashForLineType(int lineType, double dash[2]);
// Units 1 and 2 format a cell's number through its divisor.
bool IsScaledCellUnit(uint8_t unit);

// Links the widget value classes, so that properties declared with them find them by name.
void registerWidgetValueClasses();

}  // namespace widgets
