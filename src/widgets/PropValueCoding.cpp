/*
 * Turns attribute texts into typed values and back, through pairs of functions kept in a registry
 * under a class name. The built-in pairs are registered during static initialization, and a caller
 * looks one up by name and calls its reader or writer. The readers share one notion of "no value"
 * and one way of splitting text into pieces, and the number and list readers fall back on the
 * colour parser for colour forms. A reader answers unusable text with a nil value or a default,
 * while a writer returns no text for a value of a kind it does not handle.
 */
#include "widgets/PropValueCoding.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/Text.h"
#include "platform/object/Dictionary.h"

namespace widgets {

using platform::Color;
using platform::PropertyType;

namespace {

std::map<std::string, ValueClass, std::less<>>& registry() {
    // Built on first use, so a registration from another file's static initializer finds it ready
    // whatever the order. It is not deleted, which keeps pointers from valueClassNamed usable
    // during shutdown.
    static auto* classes = new std::map<std::string, ValueClass, std::less<>>;
    return *classes;
}

// Strips spaces and tabs but no line breaks. The result is a view into the caller's text and must
// not outlive it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The pieces separatedPieces gives, as views: the first four and how many there are. Colours and
// geometry read at most four, and attribute setting should not allocate to find them.
struct PieceViews {
    std::array<std::string_view, 4> first;
    // Can exceed 4: further pieces are counted but not stored, so check it before reading first.
    size_t count = 0;
};

// The separator rule of separatedPieces, handing each piece to `take`.
template <class F>
void forEachSeparatedPiece(std::string_view text, F take) {
    // One comma anywhere makes the comma the separator, so "1 2,3" gives "1 2" and "3". Without a
    // comma, spaces separate and tabs stay inside a piece.
    const char sep = text.find(',') != std::string_view::npos ? ',' : ' ';
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (sep == ',') piece = trimmed(piece);
        // Dropping empty pieces lets runs of spaces act as one separator; "1,,2" likewise gives
        // two pieces.
        if (!piece.empty()) take(piece);
        // After the last piece end is the text's size, so start passes it and the loop ends.
        start = end + 1;
    }
}

PieceViews separatedPieceViews(std::string_view text) {
    PieceViews out;
    forEachSeparatedPiece(text, [&out](std::string_view piece) {
        if (out.count < out.first.size()) out.first[out.count] = piece;
        ++out.count;
    });
    return out;
}

// A colour component as a byte: times 255, truncated, low 8 bits.
int byteOf(double component) { return static_cast<int>(static_cast<int64_t>(component * 255.0) & 0xff); }

// ---- base pair: the text itself, and the description back

Value baseFromText(std::string_view text, PropertyType) {
    if (isNoValueText(text)) return Value();
    return Value(text);
}

std::optional<std::string> baseToText(const Value& v) {
    // Written as a word that isNoValueText recognizes, so a nil value reads back as nil.
    if (v.isNil()) return std::string("nil");
    return v.description();
}

// ---- numbers

// An unsigned 64-bit field keeps all 64 bits: its text is read as unsigned.
Value integerAtWidth(std::string_view text, PropertyType declared) {
    if (declared == PropertyType::UInt64) {
        std::string_view t = trimmed(text);
        uint64_t n = 0;
        size_t i = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            uint64_t next = n * 10 + static_cast<uint64_t>(t[i] - '0');
            // Wrapping makes the division miss n, and the result is then held at the maximum: for
            // 18446744073709551616 the last digit wraps next to 0, and 0 / 10 is not n.
            if (next / 10 != n) return Value(UINT64_MAX);
            n = next;
            ++i;
        }
        // Text without a leading digit, such as "-5", falls through to the signed reading.
        if (i > 0) return Value(n);
    }
    return Value(platform::longLongValue(text));
}

Value numberFromText(std::string_view text, PropertyType declared) {
    std::string_view t = trimmed(text);
    // A plain number, the common case, cannot be a word, a no-value text or a colour form (those
    // start with a letter or "#", or have three pieces).
    auto numberStart = [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; };
    if (!t.empty() && numberStart(t.front())) {
        bool separated = false, fraction = false;
        // One pass settles both questions: a separator sends the text on to the colour check, a
        // point or exponent makes it a double. So "12" is an integer, "1e3" a double, and
        // "255,0,0" goes on.
        for (char c : t) {
            separated |= c == ',' || c == ' ';
            fraction |= c == '.' || c == 'e' || c == 'E';
        }
        if (!separated) return fraction ? Value(platform::doubleValue(t)) : integerAtWidth(t, declared);
    }
    if (isNoValueText(text)) return Value();
    if (platform::asciiEqualsIgnoreCase(t, "yes") || platform::asciiEqualsIgnoreCase(t, "true")) return Value(true);
    if (platform::asciiEqualsIgnoreCase(t, "no") || platform::asciiEqualsIgnoreCase(t, "false")) return Value(false);
    if (!t.empty() && t.front() == '#') {
        if (auto c = colorWithHexString(t)) return Value(static_cast<uint64_t>(c->toInt()));
    }
    // Three or more pieces are read as a colour and packed with red in the lowest byte and alpha
    // in the highest. "255,0,0" has no alpha piece, so alpha is 255 and the number is 0xFF0000FF.
    if (separatedPieceViews(t).count >= 3) {
        if (auto c = colorFromText(t)) {
            uint32_t packed = static_cast<uint32_t>(byteOf(c->red())) | static_cast<uint32_t>(byteOf(c->green())) << 8 |
                              static_cast<uint32_t>(byteOf(c->blue())) << 16 |
                              static_cast<uint32_t>(byteOf(c->alpha())) << 24;
            return Value(static_cast<uint64_t>(packed));
        }
    }
    // Reached by text that is neither a plain number, a word nor a colour, such as "1.5 2" with
    // its two pieces.
    if (t.find_first_of(".eE") != std::string_view::npos) return Value(platform::doubleValue(t));
    return integerAtWidth(t, declared);
}

std::optional<std::string> numberToText(const Value& v) {
    if (v.isNil()) return std::string("nil");
    if (!v.isNumber()) return std::nullopt;
    // Booleans and chars share one form: 0 is "NO", 1 and negative values are "YES", and above 1
    // the character itself is written, so 65 gives "A".
    if (v.type() == Value::Type::Boolean || v.type() == Value::Type::Char) {
        int64_t n = v.longLongValue();
        if (n > 1) return std::string(1, static_cast<char>(n));
        return std::string(n == 0 ? "NO" : "YES");
    }
    return v.stringValue();
}

// ---- geometry

Value geometryFromText(std::string_view text, PropertyType) {
    if (isNoValueText(text)) return Value();
    PieceViews pieces = separatedPieceViews(text);
    auto f = [&](size_t i) { return static_cast<double>(platform::floatValue(pieces.first[i])); };
    // The number of pieces picks the type: four make a rect, two a point, and another count gives
    // nil.
    if (pieces.count == 4) return Value(platform::Rect(f(0), f(1), f(2), f(3)));
    if (pieces.count == 2) return Value(platform::Point{f(0), f(1)});
    return Value();
}

std::optional<std::string> geometryToText(const Value& v) {
    if (v.isNil()) return std::string("nil");
    switch (v.type()) {
        case Value::Type::Point:
            return fmt::format("{:g} {:g}", v.point().x, v.point().y);
        case Value::Type::Size:
            // Has the same form as a point, so geometryFromText reads it back as a Point. The g
            // format keeps six significant digits.
            return fmt::format("{:g} {:g}", v.size().width, v.size().height);
        case Value::Type::Rect: {
            auto r = v.rect();
            return fmt::format("{:g} {:g} {:g} {:g}", r.x(), r.y(), r.width(), r.height());
        }
        default:
            return std::nullopt;
    }
}

// ---- colours and colour lists

Value colorFromTextValue(std::string_view text, PropertyType) {
    if (isNoValueText(text)) return Value();
    auto c = colorFromText(text);
    return c ? Value(*c) : Value();
}

std::optional<std::string> colorToText(const Value& v) {
    if (v.isNil()) return std::string("nil");
    if (v.type() != Value::Type::Color) return std::nullopt;
    Color c = v.color();
    // Red, green, blue, alpha from 0 to 255, the order colorFromText reads; opaque red is "255 0 0
    // 255".
    return fmt::format("{} {} {} {}", byteOf(c.red()), byteOf(c.green()), byteOf(c.blue()), byteOf(c.alpha()));
}

Value listFromText(std::string_view text, PropertyType) {
    if (isNoValueText(text)) return Value();
    Value::Array colors;
    // Pieces that are no colour are left out, so positions in the list can differ from those in
    // the text. If none is readable the result is an empty array, not nil.
    for (const std::string& piece : separatedByString(text, ";"))
        if (auto c = colorFromText(piece)) colors.emplace_back(*c);
    return Value(std::move(colors));
}

std::optional<std::string> listToText(const Value& v) {
    if (v.isNil()) return std::string("nil");
    if (!v.isArray()) return std::nullopt;
    std::string out;
    const auto& items = v.array();
    for (size_t i = 0; i < items.size(); ++i) {
        std::optional<std::string> text =
            items[i].type() == Value::Type::Color ? colorToText(items[i]) : baseToText(items[i]);
        // Items without text are skipped. If the last one is skipped a ';' stays at the end, which
        // listFromText ignores as an empty piece.
        if (!text || text->empty()) continue;
        out += *text;
        if (i + 1 < items.size()) out += ";";
    }
    // An empty array therefore gives no text, as opposed to "nil" for a nil value.
    if (out.empty()) return std::nullopt;
    return out;
}

// The initializer of this constant does the registering, before main when the file is linked in
// statically.
const bool kRegistered = [] {
    registerValueClass({"NSObject", baseFromText, baseToText});
    registerValueClass({"NSString", baseFromText, baseToText, false});
    registerValueClass({"NSNumber", numberFromText, numberToText});
    registerValueClass({"NSValue", geometryFromText, geometryToText});
    registerValueClass({"NSColor", colorFromTextValue, colorToText});
    registerValueClass({"NSArray", listFromText, listToText});
    return true;
}();

}  // namespace

const ValueClass* valueClassNamed(std::string_view name) {
    (void)kRegistered;
    auto& r = registry();
    auto it = r.find(name);
    // Null for an unknown name. The pointer stays good while other names are added, as map entries
    // do not move; registering the same name again changes the entry it points to.
    return it == r.end() ? nullptr : &it->second;
}

void registerValueClass(ValueClass valueClass) {
    // Copied out first because valueClass itself is moved from in the next call. A name already
    // registered is replaced.
    std::string name = valueClass.name;
    registry().insert_or_assign(std::move(name), std::move(valueClass));
}

bool isNoValueText(std::string_view text) {
    // Compares the text untrimmed, so "nil" with a blank beside it does not count as no value.
    return text.empty() || platform::asciiEqualsIgnoreCase(text, "nil") || platform::asciiEqualsIgnoreCase(text, "null");
}

std::vector<std::string> separatedByString(std::string_view text, std::string_view separator) {
    std::vector<std::string> out;
    size_t start = 0;
    // The separator must not be empty, or start would stop advancing. Pieces are trimmed and blank
    // ones dropped: "a; ;b" split at ";" gives "a" and "b".
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = trimmed(text.substr(start, end - start));
        if (!piece.empty()) out.emplace_back(piece);
        start = end + separator.size();
    }
    return out;
}

std::vector<std::string> separatedPieces(std::string_view text) {
    std::vector<std::string> out;
    forEachSeparatedPiece(text, [&out](std::string_view piece) { out.emplace_back(piece); });
    return out;
}

double colorComponentFrom(std::string_view text, size_t start, size_t length) {
    // The min keeps substr from throwing for a start past the end; the component then reads 0.
    std::string digits(text.substr(std::min(start, text.size()), length));
    // A single digit stands for a doubled one, so "F" becomes "FF" and gives 1.0, and "8" becomes
    // 0x88, 136 / 255.
    if (length == 1) digits += digits;
    // Leading hexadecimal digits count; anything else reads 0.
    unsigned value = 0;
    for (char c : digits) {
        // Accepts capital letters only; colorWithHexString raises the text to upper case
        // beforehand.
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) break;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value / 255.0;
}

std::optional<Color> colorWithHexString(std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != '#') s += platform::asciiUpper(c);
    double a = 1, r = 0, g = 0, b = 0;
    // The number of digits left after dropping '#' picks the layout, with alpha in front for 4 and
    // 8 and opaque for 3 and 6. "#80FF0000" gives alpha 128 / 255 and full red.
    switch (s.size()) {
        case 3:
            r = colorComponentFrom(s, 0, 1), g = colorComponentFrom(s, 1, 1), b = colorComponentFrom(s, 2, 1);
            break;
        case 4:
            a = colorComponentFrom(s, 0, 1), r = colorComponentFrom(s, 1, 1), g = colorComponentFrom(s, 2, 1),
            b = colorComponentFrom(s, 3, 1);
            break;
        case 6:
            r = colorComponentFrom(s, 0, 2), g = colorComponentFrom(s, 2, 2), b = colorComponentFrom(s, 4, 2);
            break;
        case 8:
            a = colorComponentFrom(s, 0, 2), r = colorComponentFrom(s, 2, 2), g = colorComponentFrom(s, 4, 2),
            b = colorComponentFrom(s, 6, 2);
            break;
        default:
            spdlog::info("Invalid color value: Color value {} is invalid.  It should be a hex value of the form "
                         "#RBG, #ARGB, #RRGGBB, or #AARRGGBB",
                         text);
            return std::nullopt;
    }
    return Color(r, g, b, a);
}

std::string colorToHexString(const Color& c) {
    // Alpha comes first, as in the eight-digit form colorWithHexString reads; opaque red is
    // "#ffff0000".
    return fmt::format("#{:02x}{:02x}{:02x}{:02x}", byteOf(c.alpha()), byteOf(c.red()), byteOf(c.green()),
                       byteOf(c.blue()));
}

std::string getHexValue(const Color& c) {
    // Alpha comes last and there is no '#', so opaque red is "ff0000ff". colorWithHexString would
    // take the first byte of this for alpha.
    return fmt::format("{:02x}{:02x}{:02x}{:02x}", byteOf(c.red()), byteOf(c.green()), byteOf(c.blue()),
                       byteOf(c.alpha()));
}

std::optional<Color> colorFromText(std::string_view text) {
    if (isNoValueText(text)) return std::nullopt;
    // front() needs a character, which the no-value check above ensures.
    if (text.front() == '#') return colorWithHexString(text);
    PieceViews pieces = separatedPieceViews(text);
    if (pieces.count < 3) return std::nullopt;
    auto n = [&](size_t i) { return static_cast<double>(platform::longLongValue(pieces.first[i])) / 255.0; };
    // Components are whole numbers on a scale of 255: "255,128,0" gives 1, about 0.502 and 0, with
    // alpha 1 as there is no fourth piece. Pieces after the fourth are ignored.
    return Color(n(0), n(1), n(2), pieces.count > 3 ? n(3) : 1.0);
}

}  // namespace widgets
