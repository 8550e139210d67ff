#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/Value.h"

namespace platform {

// Attribute texts to the typed values properties declare, in one place. Each gives nothing when the
// text is not of its form; callers log that and store nothing.
//
//   point, size   "{x, y}", "x y", "x,y"
//   rect          "{{x, y}, {w, h}}", "x y w h"
//   colour        "#RRGGBB", "#RRGGBBAA", "0xAABBGGRR", a system colour name ("controlTextColor")
//   font          "Helvetica-Bold 12", "PingFang SC,14", "Menlo" (13 points)
//   transform     "[a b c d tx ty]"
namespace coding {

// The numbers of a text made of numbers, blanks, commas and brackets; nothing when anything else is
// in it.
std::optional<std::vector<double>> numberList(std::string_view text);
std::optional<Point> point(std::string_view text);
std::optional<Size> size(std::string_view text);
std::optional<Rect> rect(std::string_view text);
std::optional<Color> color(std::string_view text);
std::optional<Font> font(std::string_view text);
std::optional<AffineTransform> transform(std::string_view text);
// A whole decimal or "0x" hexadecimal integer, sign allowed; nothing for anything else.
std::optional<int64_t> integer(std::string_view text);

// The attribute text of a typed value, in the forms above, so that it reads back to the same value;
// numbers in decimal, texts as they are. Empty for values without a text form (objects, lists).
std::string attributeText(const Value& value);

// The numbers of a list value (a script's [x, y, w, h]), when every element is a number.
std::optional<std::vector<double>> numberList(const Value& list);

}  // namespace coding

}  // namespace platform
