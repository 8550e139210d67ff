// The placement and text rules of a chart's formula texts, marks and icons, free of any view: the
// alignment rectangle, number texts by precision, the emoji of picture icons and the checked use of
// label templates from formula text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"

namespace chart {

// The rectangle of a box of the given size placed at a point by an alignment byte (bits 0-3
// horizontal: 0 starts at, 1 centred on, 2 ends at the point; bits 4-7 vertical: 0 above, 1 centred,
// 2 below) and moved up by the offset.
platform::Rect GetAlignRect(int8_t align, int32_t offset, const platform::Rect& r);

// A number with 0 to 7 decimals (the precision bits 2-4 of a number record's flags).
std::string FormatNumberPrecision(double value, int precision);
inline int NumberPrecision(int8_t flags) {
    return (static_cast<uint8_t>(flags) >> 2) & 0x7;
}

// The emoji of a picture icon type, none for types without one.
const char* EmojiForKChartIcon(int32_t type);

// A line label from formula text: "%%" stands for "%", and the template may hold only the
// conversions its arguments fill (the bound parameter's text or integer first when there is one, then
// one floating conversion for the value); any other template is shown literally.
enum class LabelParam { kNone, kText, kInteger };
std::string FormatLineLabel(const std::string& pattern, LabelParam kind, const std::string& textParam,
                            int64_t intParam, double value);

// The number kept by a title's number format with its unit directive ("%" with optional decimals and
// K, W or k) cut out of the format: the value text and what remains of the format.
struct TitleNumber {
    std::string value;
    std::string rest;
};
TitleNumber FormatTitleNumber(double value, const std::string& format, int defaultDec);

}  // namespace chart
