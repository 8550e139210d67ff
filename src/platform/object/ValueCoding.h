#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/Value.h"

namespace platform {

// Attribute texts to the typed values properties declare, and back, in one place: page attributes,
// style sheets, saved state, bindings and scripts all read a text through these, so one text gives
// one value whichever way it came.
//
//   number      "yes"/"true"/"no"/"false"; "#..." or three or more pieces: a packed colour number;
//               a text with "." or "e": a double; else the leading integer (0 when there is none)
//   point, size two pieces ("5 6", "5, 6"), or the braced form "{5, 6}"
//   rect        four pieces ("1 2 3 4", "1, 2, 3, 4"), or the braced form "{{1, 2}, {3, 4}}"
//   colour      "#RGB", "#ARGB", "#RRGGBB", "#AARRGGBB" (alpha first); three or four decimal bytes
//               "r g b [a]" or "r, g, b[, a]"
//   colour list colours separated by ";" (pieces that are no colour are left out)
//   font        "Helvetica-Bold 12", "PingFang SC,14", "Menlo" (13 points)
//   transform   "[a b c d tx ty]"
//
// Pieces: at commas (trimmed of blanks and tabs) when the text has one, else at single blanks; empty
// pieces dropped. Numbers inside texts are read leniently (the longest leading number, else 0), but a
// non-finite number ("1e400", "nan", "inf") is never a value.
namespace coding {

// The texts that mean no value: the empty text, "nil" and "null" in any letter case.
bool isNoValueText(std::string_view text);
// The piece rule above.
std::vector<std::string> separatedPieces(std::string_view text);
// The same pieces handed to `take` in order, uncopied: for readers that only look at each once.
void forEachSeparatedPiece(std::string_view text, const std::function<void(std::string_view)>& take);
// Splits at a separator, dropping empty pieces and trimming blanks and tabs.
std::vector<std::string> separatedByString(std::string_view text, std::string_view separator);

// The common attribute text, a sign and up to 18 decimal digits and nothing else: it can neither
// overflow nor be a word, a colour or a fraction, and reads as that integer under number(). Inline, as
// the integer properties' conversion reads it before anything else.
inline bool plainInteger(std::string_view text, int64_t& out) {
    if (text.empty() || text.size() > 19) return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size() || text.size() - i > 18) return false;
    int64_t n = 0;
    for (; i < text.size(); ++i) {
        const unsigned d = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
        if (d > 9) return false;
        n = n * 10 + static_cast<int64_t>(d);
    }
    out = text[0] == '-' ? -n : n;
    return true;
}

// Each gives nothing for a no-value text and for a text not of its form. `unsignedWide` reads a plain
// integer as an unsigned 64-bit number (for properties of that width).
std::optional<Value> number(std::string_view text, bool unsignedWide = false);
std::optional<Point> point(std::string_view text);
std::optional<Size> size(std::string_view text);
std::optional<Rect> rect(std::string_view text);
std::optional<Color> color(std::string_view text);
// The colour list of a text; nothing for a no-value text.
std::optional<Value::Array> colorList(std::string_view text);
std::optional<Font> font(std::string_view text);
std::optional<AffineTransform> transform(std::string_view text);
// A piece of a text read leniently as a single-precision number (geometry, paddings, icon frames);
// nothing when it is not finite.
std::optional<double> singleNumber(std::string_view piece);
// A whole decimal or "0x" hexadecimal integer, sign allowed; nothing for anything else.
std::optional<int64_t> integer(std::string_view text);
// The numbers of a text made of numbers, blanks, commas and brackets; nothing when anything else is
// in it.
std::optional<std::vector<double>> numberList(std::string_view text);

// The hexadecimal colour forms alone ("#" signs anywhere are dropped); a text of another length is
// logged to the console.
std::optional<Color> colorWithHexString(std::string_view text);
// The hexadecimal digits at [start, start + length) as a component from 0 to 1; one digit is doubled.
double colorComponentFrom(std::string_view text, size_t start, size_t length);
// A colour's components as bytes: times 255, truncated, low 8 bits.
int colorByte(double component);
std::string colorToHexString(const Color& c);  // "#aarrggbb"
std::string getHexValue(const Color& c);       // "rrggbbaa"

// The attribute text of a typed value, so that it reads back to the same value: numbers in decimal
// ("YES"/"NO" for booleans), geometry as "x y [w h]", colours as "r g b a", colour lists joined by
// ";", fonts and transforms in their forms above, texts as they are. Empty for values without a text
// form (objects, dictionaries).
std::string attributeText(const Value& value);
// The same for one kind, as a property of that kind writes its value: "nil" for no value, nothing
// for a value of another kind.
std::optional<std::string> numberText(const Value& value);
std::optional<std::string> geometryText(const Value& value);
std::optional<std::string> colorText(const Value& value);
std::optional<std::string> colorListText(const Value& value);

// The numbers of a list value (a script's [x, y, w, h]), when every element is a finite number.
std::optional<std::vector<double>> numberList(const Value& list);
// A script's record of named numbers ({x, y, width, height}, {red, green, blue, alpha}) as geometry
// or a colour, when it has exactly the fields of one.
std::optional<Value> fromFields(const Value& record);

}  // namespace coding

}  // namespace platform
