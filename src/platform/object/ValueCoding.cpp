/*
 * Turns attribute texts into boxed values and typed graphics values, and turns such values back
 * into texts. Two ways of splitting carry the readers: forEachPiece, the forgiving piece rule
 * behind colours and plain geometry, and numberList, which refuses the whole text over one bad
 * token and serves braced geometry and transforms. number tries a plain integer first and leaves
 * other texts to generalNumber, which also knows words and colour forms. On the way out,
 * attributeText picks the writer by the value's type. The functions share no state, so they can be
 * called in any order.
 */
#include "platform/object/ValueCoding.h"

#include <spdlog/spdlog.h>

#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "platform/Text.h"
#include "platform/object/Dictionary.h"

namespace platform::coding {

namespace {

// Only blanks and tabs go; a newline stays in the piece. The result is a view into the caller's
// text and must not outlive it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The first four pieces of the piece rule and how many there are: colours and geometry read at most
// four, and setting an attribute should not allocate to find them.
struct Pieces {
    std::array<std::string_view, 4> first;
    // Counts pieces past the fourth too, so five pieces can be told from four. An index must
    // therefore stay below the array's size as well as below count.
    size_t count = 0;
};

// One comma anywhere makes the comma the separator, and only then are pieces trimmed; otherwise
// blanks separate. Empty pieces are dropped. "1, 2 3" gives "1" and "2 3", "1  2" gives "1" and
// "2", and a tab without a comma separates nothing.
template <class F>
void forEachPiece(std::string_view text, F take) {
    const char sep = text.find(',') != std::string_view::npos ? ',' : ' ';
    size_t start = 0;
    // The last piece ends at text.size(), which puts start one past it and ends the loop. A start
    // equal to the size, after a trailing separator, gives an empty piece that is dropped.
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (sep == ',') piece = trimmed(piece);
        if (!piece.empty()) take(piece);
        start = end + 1;
    }
}

Pieces piecesOf(std::string_view text) {
    Pieces out;
    forEachPiece(text, [&out](std::string_view piece) {
        if (out.count < out.first.size()) out.first[out.count] = piece;
        ++out.count;
    });
    return out;
}

// "nan", "inf" and "infinity", signed or not, in any letter case: texts of non-finite numbers, which
// the lenient reading would take for 0.
bool namesNonFinite(std::string_view text) {
    text = trimmed(text);
    // One sign comes off, so "-inf" is recognised and "--inf" is not.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    return asciiEqualsIgnoreCase(text, "nan") || asciiEqualsIgnoreCase(text, "inf") ||
           asciiEqualsIgnoreCase(text, "infinity");
}

// A point (two numbers) or a rectangle (four); nothing for another count or a non-finite number.
std::optional<Value> geometry(std::string_view text) {
    if (isNoValueText(text)) return std::nullopt;
    std::string_view t = trimmed(text);
    std::array<double, 4> n{};
    size_t count = 0;
    // numberList treats braces and commas alike as separators, so "{{1, 2}, {3, 4}}" gives four
    // numbers and becomes the rectangle at 1, 2 with size 3 by 4. The nesting itself is not
    // checked.
    if (!t.empty() && t.front() == '{') {
        // The platform's braced form.
        auto numbers = numberList(t);
        if (!numbers || (numbers->size() != 2 && numbers->size() != 4)) return std::nullopt;
        count = numbers->size();
        for (size_t i = 0; i < count; ++i) {
            // At single precision, as the other form reads its pieces.
            const double d = static_cast<float>((*numbers)[i]);
            // A finite double can lie beyond single precision: "{1e300, 0}" passes numberList,
            // turns infinite in the cast and is refused here.
            if (!std::isfinite(d)) return std::nullopt;
            n[i] = d;
        }
    } else {
        const Pieces pieces = piecesOf(text);
        // The exact count also keeps the loop below inside the four stored pieces.
        if (pieces.count != 2 && pieces.count != 4) return std::nullopt;
        count = pieces.count;
        for (size_t i = 0; i < count; ++i) {
            auto d = singleNumber(pieces.first[i]);
            if (!d) return std::nullopt;
            n[i] = *d;
        }
    }
    // Two numbers come out as a Point whatever the caller wanted, so callers test the type of the
    // result.
    if (count == 4) return Value(Rect(n[0], n[1], n[2], n[3]));
    return Value(Point{n[0], n[1]});
}

// An integer text read whole as an unsigned 64-bit number (digits only, saturating).
std::optional<uint64_t> unsignedInteger(std::string_view t) {
    uint64_t n = 0;
    size_t i = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        const uint64_t digit = static_cast<uint64_t>(t[i] - '0');
        // Tested before multiplying, since the product itself could wrap. With n at
        // 1844674407370955161 a last digit 5 still fits and gives UINT64_MAX, while a 6 lowers the
        // limit to 1844674407370955160 and saturates.
        if (n > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        n = n * 10 + digit;
        ++i;
    }
    // A text without a leading digit, such as "-5", gives nothing, which sends integerReading on
    // to the signed reading. Digits followed by something else count as far as they go: "12px"
    // gives 12.
    if (i == 0) return std::nullopt;
    return n;
}

Value integerReading(std::string_view t, bool unsignedWide) {
    if (unsignedWide)
        if (auto n = unsignedInteger(t)) return Value(*n);
    return Value(longLongValue(t));
}

// Red lies in the lowest byte and alpha in the highest, so opaque red packs to 0xff0000ff. Each
// byte is widened to unsigned before its shift, because alpha moved up by 24 reaches the sign bit
// of an int.
uint32_t packed(const Color& c) {
    return static_cast<uint32_t>(colorByte(c.red())) | static_cast<uint32_t>(colorByte(c.green())) << 8 |
           static_cast<uint32_t>(colorByte(c.blue())) << 16 |
           static_cast<uint32_t>(colorByte(c.alpha())) << 24;
}

// A missing key, a value that is not a number and a non-finite number all look the same to the
// caller. A text holding digits is not converted.
std::optional<double> field(const Dictionary& d, std::string_view key) {
    const Value* v = d.find(key);
    if (!v || !v->isNumber() || !std::isfinite(v->doubleValue())) return std::nullopt;
    return v->doubleValue();
}

}  // namespace

// The number is read at single precision and then widened, so a piece may differ slightly from
// what a double reading of the same digits would give.
std::optional<double> singleNumber(std::string_view piece) {
    if (namesNonFinite(piece)) return std::nullopt;
    const double d = floatValue(piece);
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// The comparison ignores letter case but does not trim, so " nil" with a leading blank is not a
// no-value text here.
bool isNoValueText(std::string_view text) {
    return text.empty() || asciiEqualsIgnoreCase(text, "nil") || asciiEqualsIgnoreCase(text, "null");
}

// Copies each piece, so the result may outlive the text.
std::vector<std::string> separatedPieces(std::string_view text) {
    std::vector<std::string> out;
    forEachPiece(text, [&out](std::string_view piece) { out.emplace_back(piece); });
    return out;
}

// The views handed to take point into text, so take must copy what it wants to keep.
void forEachSeparatedPiece(std::string_view text, const std::function<void(std::string_view)>& take) {
    forEachPiece(text, [&take](std::string_view piece) { take(piece); });
}

// Unlike the piece rule, the separator is matched as a whole string and pieces are always trimmed:
// " a ; ;b" split at ";" gives "a" and "b".
std::vector<std::string> separatedByString(std::string_view text, std::string_view separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = separator.empty() ? std::string_view::npos : text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = trimmed(text.substr(start, end - start));
        if (!piece.empty()) out.emplace_back(piece);
        // The step of at least one matters for an empty separator, where the whole text is one
        // piece: without it start would stay at text.size() and the loop would never end.
        start = end + std::max<size_t>(separator.size(), 1);
    }
    return out;
}

namespace {

// Every text but a plain integer one; out of line, so that number()'s common reading sets up no more
// than it needs.
[[gnu::noinline]] std::optional<Value> generalNumber(std::string_view text, bool unsignedWide) {
    const std::string_view t = trimmed(text);
    // Only a text starting with a letter, or a sign, can name one; a digit first is the common case.
    if (!t.empty() && !(t.front() >= '0' && t.front() <= '9') && namesNonFinite(t)) return std::nullopt;
    // A plain number, the common case, cannot be a word, a no-value text or a colour form (those start
    // with a letter or "#", or have three pieces).
    auto numberStart = [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; };
    // The first character only makes the text a candidate; a comma or blank further in takes that
    // back, so "255 0 0" still reaches the colour reading.
    bool plain = !t.empty() && numberStart(t.front());
    bool fraction = false;
    if (plain) {
        for (char c : t) {
            if (c == ',' || c == ' ') plain = false;
            fraction |= c == '.' || c == 'e' || c == 'E';
        }
    }
    if (!plain) {
        if (isNoValueText(text)) return std::nullopt;
        if (asciiEqualsIgnoreCase(t, "yes") || asciiEqualsIgnoreCase(t, "true")) return Value(true);
        if (asciiEqualsIgnoreCase(t, "no") || asciiEqualsIgnoreCase(t, "false")) return Value(false);
        // A "#" text that is no valid colour is not refused at this point; it goes on to the
        // readings below.
        if (!t.empty() && t.front() == '#')
            if (auto c = colorWithHexString(t)) return Value(static_cast<uint64_t>(packed(*c)));
        // Three or more pieces are tried as a colour and give its packed number: "255 0 0" has
        // alpha 1 by default and gives 0xff0000ff, boxed as unsigned.
        if (piecesOf(t).count >= 3)
            if (auto c = color(t)) return Value(static_cast<uint64_t>(packed(*c)));
        // Searched again because texts that do not start like a number skipped the loop above.
        fraction = t.find_first_of(".eE") != std::string_view::npos;
    }
    // Whole numbers stay out of double, which cannot hold every integer above 2^53 exactly.
    if (!fraction) return integerReading(t, unsignedWide);
    const double d = doubleValue(t);
    if (!std::isfinite(d)) return std::nullopt;
    return Value(d);
}

}  // namespace

// The kind of the result depends on the text: "yes" gives a Boolean, "1.5" a Double, "12" an Int.
// With unsignedWide, "12" gives a UInt while "+12" stays an Int.
std::optional<Value> number(std::string_view text, bool unsignedWide) {
    if (int64_t n; plainInteger(text, n)) {
        // Made in place: a Value moved into the optional costs as much as the reading. Only an
        // unsigned text reads as an unsigned number, as in the general reading.
        if (unsignedWide && text[0] != '-' && text[0] != '+')
            return std::optional<Value>(std::in_place, static_cast<uint64_t>(n));
        return std::optional<Value>(std::in_place, n);
    }
    return generalNumber(text, unsignedWide);
}

std::optional<Point> point(std::string_view text) {
    auto g = geometry(text);
    if (!g || g->type() != Value::Type::Point) return std::nullopt;
    return g->point();
}

std::optional<Size> size(std::string_view text) {
    auto g = geometry(text);
    if (!g || g->type() != Value::Type::Point) return std::nullopt;
    return g->size();
}

std::optional<Rect> rect(std::string_view text) {
    auto g = geometry(text);
    if (!g || g->type() != Value::Type::Rect) return std::nullopt;
    return g->rect();
}

std::optional<Color> color(std::string_view text) {
    // This also refuses the empty text, so front() below has a character to read.
    if (isNoValueText(text)) return std::nullopt;
    // Not trimmed: a text that starts with a blank is read as numbers.
    if (text.front() == '#') return colorWithHexString(text);
    const Pieces pieces = piecesOf(text);
    if (pieces.count < 3) return std::nullopt;
    // Pieces are whole numbers on a scale of 0 to 255, not clamped here: "255 51 0" gives 1.0, 0.2
    // and 0. A fifth piece and later ones are ignored.
    auto n = [&](size_t i) { return static_cast<double>(longLongValue(pieces.first[i])) / 255.0; };
    return Color(n(0), n(1), n(2), pieces.count > 3 ? n(3) : 1.0);
}

std::optional<Value::Array> colorList(std::string_view text) {
    if (isNoValueText(text)) return std::nullopt;
    Value::Array colors;
    // Pieces that are no colour are dropped, so "255 0 0;oops;#00f" gives two colours. If none can
    // be read the result is an empty list, which differs from the nullopt of a no-value text.
    for (const std::string& piece : separatedByString(text, ";"))
        if (auto c = color(piece)) colors.emplace_back(*c);
    return colors;
}

// Brackets only separate and need not match. A text with no token at all gives an empty list, not
// nullopt, so callers check the count.
std::optional<std::vector<double>> numberList(std::string_view text) {
    auto isSeparator = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '{' || c == '}' ||
               c == '[' || c == ']' || c == '(' || c == ')';
    };
    std::vector<double> out;
    size_t i = 0;
    while (i < text.size()) {
        if (isSeparator(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !isSeparator(text[end])) ++end;
        std::string_view token = text.substr(i, end - i);
        // std::from_chars accepts a leading minus but no plus. A lone "+" leaves an empty token,
        // which it refuses.
        if (token.front() == '+') token.remove_prefix(1);
        double d = 0;
        auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
        // The end pointer test refuses "12px", and the finite test is needed because
        // std::from_chars reads "inf" and "nan" as numbers.
        if (ec != std::errc() || ptr != token.data() + token.size() || !std::isfinite(d)) return std::nullopt;
        out.push_back(d);
        i = end;
    }
    return out;
}

// The elements must already be boxed numbers; one text among them refuses the whole list.
std::optional<std::vector<double>> numberList(const Value& list) {
    if (!list.isArray()) return std::nullopt;
    std::vector<double> out;
    for (const Value& v : list.array()) {
        if (!v.isNumber() || !std::isfinite(v.doubleValue())) return std::nullopt;
        out.push_back(v.doubleValue());
    }
    return out;
}

std::optional<Value> fromFields(const Value& record) {
    const Value plain = record.isDictionary() ? record : record.plainValue();
    if (!plain.isDictionary()) return std::nullopt;
    // A reference into plain, which is a local copy for this reason and must live until the last
    // attempt below.
    const Dictionary& d = plain.dictionary();
    auto all = [&](std::initializer_list<std::string_view> keys, std::array<double, 4>& out) {
        // The exact size means an extra key refuses the match, so a record with x, y, width and
        // height can never pass for a point, whatever the order of the attempts.
        if (d.size() != keys.size()) return false;
        size_t i = 0;
        for (std::string_view key : keys) {
            auto v = field(d, key);
            if (!v) return false;
            out[i++] = *v;
        }
        return true;
    };
    // Shared by the attempts: a failed one may leave numbers behind, but a successful one has
    // written every slot it uses.
    std::array<double, 4> n{};
    if (all({"x", "y", "width", "height"}, n)) return Value(Rect(n[0], n[1], n[2], n[3]));
    if (all({"x", "y"}, n)) return Value(Point{n[0], n[1]});
    if (all({"width", "height"}, n)) return Value(Size{n[0], n[1]});
    // Components are fractions here, passed on as they are, while the text form divides by 255.
    if (all({"red", "green", "blue", "alpha"}, n)) return Value(Color(n[0], n[1], n[2], n[3]));
    return std::nullopt;
}

// Needs exactly six numbers; the "[1 0 0 1 10 20]" form that attributeText writes reads back, as
// brackets are separators to numberList.
std::optional<AffineTransform> transform(std::string_view text) {
    auto n = numberList(text);
    if (!n || n->size() != 6) return std::nullopt;
    const auto& m = *n;
    return AffineTransform{m[0], m[1], m[2], m[3], m[4], m[5]};
}

// Strict, unlike the lenient readings: the whole text must be one integer. " -0x10 " gives -16,
// while "12px" and "--5" give nothing.
std::optional<int64_t> integer(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short for this branch, stays decimal and is refused at its "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    // Hexadecimal texts are bit patterns; decimal ones must fit.
    if (base == 10 && magnitude > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return std::nullopt;
    int64_t value = static_cast<int64_t>(magnitude);
    // Negated in unsigned arithmetic because the lowest int64_t has no positive counterpart:
    // "-9223372036854775808" has the magnitude 2^63, and 0 minus that gives the same bits again.
    return negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(value)) : value;
}

// "Serif Bold, 14" gives the name "Serif Bold" and size 14. Without a number at the end the whole
// text is the name, and fontWithName gets size 0.
std::optional<Font> font(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    // The size is the last blank- or comma-separated word when it is a number.
    size_t cut = text.find_last_of(" ,");
    double size = 0;
    std::string_view name = text;
    if (cut != std::string_view::npos) {
        std::string_view last = text.substr(cut + 1);
        double d = 0;
        auto [ptr, ec] = std::from_chars(last.data(), last.data() + last.size(), d);
        if (ec == std::errc() && ptr == last.data() + last.size()) {
            // Written as a negated comparison so that a NaN size is refused too; infinity fails
            // the upper bound.
            if (!(d > 0) || d > 1000) return std::nullopt;
            size = d;
            name = trimmed(text.substr(0, cut));
            while (!name.empty() && name.back() == ',') name = trimmed(name.substr(0, name.size() - 1));
        }
    }
    if (name.empty()) return std::nullopt;
    return Font::fontWithName(std::string(name), size);
}

double colorComponentFrom(std::string_view text, size_t start, size_t length) {
    // The start is clamped because substr throws when it lies past the end; a component beyond the
    // text then reads 0.
    std::string digits(text.substr(std::min(start, text.size()), length));
    // A single digit is doubled, so that "f" becomes "ff" and reaches 1.0, and "8" becomes "88",
    // which is 136 / 255.
    if (length == 1) digits += digits;
    // Leading hexadecimal digits count; anything else reads 0.
    unsigned value = 0;
    for (char c : digits) {
        c = asciiUpper(c);
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) break;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value / 255.0;
}

std::optional<Color> colorWithHexString(std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != '#') s += asciiUpper(c);
    auto at = [&](size_t start, size_t length) { return colorComponentFrom(s, start, length); };
    // The number of characters left without "#" picks the form, and in the four and eight digit
    // forms alpha comes first: "#80ff0000" is red with alpha 128 / 255.
    switch (s.size()) {
        case 3:
            return Color(at(0, 1), at(1, 1), at(2, 1));
        case 4:
            return Color(at(1, 1), at(2, 1), at(3, 1), at(0, 1));
        case 6:
            return Color(at(0, 2), at(2, 2), at(4, 2));
        case 8:
            return Color(at(2, 2), at(4, 2), at(6, 2), at(0, 2));
        default:
            spdlog::info(
                "Invalid color value: Color value {} is invalid.  It should be a hex value of the form "
                "#RBG, #ARGB, #RRGGBB, or #AARRGGBB",
                text);
            return std::nullopt;
    }
}

int colorByte(double component) {
    // Truncates, so 0.5 gives 127, and keeps the low eight bits instead of clamping, so 2.0 gives
    // 254.
    return static_cast<int>(static_cast<int64_t>(component * 255.0) & 0xff);
}

// Alpha comes first, the order in which colorWithHexString reads eight digits.
std::string colorToHexString(const Color& c) {
    return fmt::format("#{:02x}{:02x}{:02x}{:02x}", colorByte(c.alpha()), colorByte(c.red()),
                       colorByte(c.green()), colorByte(c.blue()));
}

// Alpha comes last here, so colorWithHexString would take the red byte of this text for alpha; the
// two hexadecimal forms are not interchangeable.
std::string getHexValue(const Color& c) {
    return fmt::format("{:02x}{:02x}{:02x}{:02x}", colorByte(c.red()), colorByte(c.green()),
                       colorByte(c.blue()), colorByte(c.alpha()));
}

std::optional<std::string> numberText(const Value& v) {
    if (v.isNil()) return std::string("nil");
    if (!v.isNumber()) return std::nullopt;
    if (v.type() == Value::Type::Boolean || v.type() == Value::Type::Char) {
        const int64_t n = v.longLongValue();
        // A number above 1 is written as the character it stands for, so a Char of 65 gives "A".
        // Of the rest, 0 gives "NO" and 1 or a negative number gives "YES".
        if (n > 1) return std::string(1, static_cast<char>(n));
        return std::string(n == 0 ? "NO" : "YES");
    }
    return v.stringValue();
}

std::optional<std::string> geometryText(const Value& v) {
    if (v.isNil()) return std::string("nil");
    switch (v.type()) {
        case Value::Type::Point:
            // The g format keeps six significant digits: 1234567 is written as 1.23457e+06.
            return fmt::format("{:g} {:g}", v.point().x, v.point().y);
        case Value::Type::Size:
            return fmt::format("{:g} {:g}", v.size().width, v.size().height);
        case Value::Type::Rect: {
            const Rect r = v.rect();
            return fmt::format("{:g} {:g} {:g} {:g}", r.x(), r.y(), r.width(), r.height());
        }
        default:
            return std::nullopt;
    }
}

std::optional<std::string> colorText(const Value& v) {
    if (v.isNil()) return std::string("nil");
    if (v.type() != Value::Type::Color) return std::nullopt;
    const Color c = v.color();
    // Bytes separated by blanks, alpha last, which is the order color reads its pieces in.
    return fmt::format("{} {} {} {}", colorByte(c.red()), colorByte(c.green()), colorByte(c.blue()),
                       colorByte(c.alpha()));
}

std::optional<std::string> colorListText(const Value& v) {
    if (v.isNil()) return std::string("nil");
    if (!v.isArray()) return std::nullopt;
    std::string out;
    const auto& items = v.array();
    for (size_t i = 0; i < items.size(); ++i) {
        // Elements that are not colours are written by their description, and those with an empty
        // text are skipped.
        std::optional<std::string> text = items[i].type() == Value::Type::Color
                                              ? colorText(items[i])
                                              : std::optional(items[i].description());
        if (!text || text->empty()) continue;
        out += *text;
        if (i + 1 < items.size()) out += ";";
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// No value gives an empty text here, not the "nil" of the typed writers, because it ends in the
// default case and is not a number.
std::string attributeText(const Value& v) {
    switch (v.type()) {
        case Value::Type::Point:
        case Value::Type::Size:
        case Value::Type::Rect:
            // Dereferenced without a test because geometryText returns a text for each of these
            // three types; colorText does the same for a Color.
            return *geometryText(v);
        case Value::Type::Color:
            return *colorText(v);
        case Value::Type::Array:
            return colorListText(v).value_or("");
        case Value::Type::Font: {
            Font f = v.font();
            return fmt::format("{} {}", f.fontName(), f.pointSize());
        }
        case Value::Type::Transform: {
            auto t = v.transform();
            return fmt::format("[{} {} {} {} {} {}]", t.a, t.b, t.c, t.d, t.tx, t.ty);
        }
        case Value::Type::String:
            return v.string();
        case Value::Type::Xml:
            return v.xmlText();
        default:
            // numberText gives nullopt only for a value that is neither nil nor a number, so the
            // isNumber test makes the dereference valid.
            return v.isNumber() ? *numberText(v) : std::string();
    }
}

}  // namespace platform::coding
