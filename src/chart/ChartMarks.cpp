/*
 * Turns chart values into the small texts and boxes a chart draws: aligned rectangles, numbers,
 * icon emoji and labels. A label template comes from formula text, so it is split into literals
 * and conversions and checked against its arguments before a conversion reaches snprintf; a
 * refused template comes back as plain text. Title numbers lose their unit directive first and
 * then go through Fixed, directly or by way of Grouped. The functions share no changing state.
 */
#include "chart/ChartMarks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace chart {

// On entry r.origin is the anchor point; nibble values other than 1 and 2 leave their axis there.
// With align 0x21, offset 3 and a 40 by 10 box at (100, 50), h is 1 and v is 2, so the origin
// becomes (80, 43).
platform::Rect GetAlignRect(int8_t align, int32_t offset, const platform::Rect& r) {
    platform::Rect out = r;
    const int h = align & 0x0F, v = (static_cast<uint8_t>(align) >> 4) & 0x0F;
    if (h == 1) out.origin.x -= r.size.width / 2;
    if (h == 2) out.origin.x -= r.size.width;
    if (v == 1) out.origin.y -= r.size.height / 2;
    if (v == 2) out.origin.y -= r.size.height;
    out.origin.y += offset;
    return out;
}

std::string FormatNumberPrecision(double value, int precision) {
    static const char* const kFormats[] = {"%1.0f", "%2.1f", "%4.2f", "%4.3f",
                                           "%5.4f", "%6.5f", "%7.6f", "%8.7f"};
    if (precision < 0 || precision > 7) precision = 0;
    // Below 1e20 a number has at most 20 integer digits, so with sign, point, 7 decimals and
    // terminator it needs 30 bytes and fits the buffer. Larger values, infinities and NaN give an
    // empty string.
    if (!std::isfinite(value) || std::fabs(value) >= 1e20) return {};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, kFormats[precision], value);
    return buffer;
}

const char* EmojiForKChartIcon(int32_t type) {
    static const char* const kEmoji[] = {
        "😊",      "😄", "😏", "😮", "😛",     "😎",     "😡",     "😙",     "😳",     "😟",     "😂",      "😐",
        "😇",      "😁", "😃", "😨", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 17 to 23
        "❤️", "💔", "👍", "👎", "🐱",     "🐶",     "🐌",     "🐂",     "🌛",     "✨",     "☀️", "🌧",
        "🌈",      "👌", "🌈", "🌹", "🌻"};
    // Types count from 1 and the table from 0. The upper bound must equal the table's 40 entries,
    // or the lookup would read past its end.
    if (type < 1 || type > 40) return nullptr;
    return kEmoji[type - 1];
}

namespace {

// One printf conversion of a template: its flags, width and precision, and its letter.
struct Conversion {
    std::string spec;  // from '%' to the letter
    char letter = 0;
};

// Splits a template into literal pieces and conversions; false when a '%' does not start a
// conversion of the kinds a label may hold.
bool ParseTemplate(const std::string& t, std::vector<std::string>& literals,
                   std::vector<Conversion>& conversions) {
    // On success there is one literal more than there are conversions: "%5.2f元" gives "" and "元"
    // around "%5.2f". On false the output vectors may be partly filled.
    std::string literal;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') {
            literal += t[i];
            continue;
        }
        if (i + 1 < t.size() && t[i + 1] == '%') {
            literal += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < t.size() && std::strchr("-+ #0", t[j])) ++j;
        // Width and precision take at most two digits, which bounds both at 99. In "%100f" the
        // third digit stands where the letter is expected, so the template is refused.
        size_t digits = 0;
        while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])) && digits < 2) ++j, ++digits;
        if (j < t.size() && t[j] == '.') {
            ++j;
            digits = 0;
            while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])) && digits < 2)
                ++j, ++digits;
        }
        // Length modifiers of integers ("%ld", "%lld") are accepted and dropped.
        while (j < t.size() && t[j] == 'l') ++j;
        if (j >= t.size()) return false;
        const char c = t[j];
        if (!std::strchr("sdifgeExX", c)) return false;
        std::string spec = t.substr(i, j - i);
        // Apply puts its own "ll" into integer conversions, so a modifier left here would be
        // doubled.
        spec.erase(std::remove(spec.begin(), spec.end(), 'l'), spec.end());
        literals.push_back(literal);
        literal.clear();
        conversions.push_back({spec + c, c});
        i = j;
    }
    literals.push_back(literal);
    return true;
}

bool IsFloating(char c) {
    return c == 'f' || c == 'g' || c == 'e' || c == 'E';
}
bool IsInteger(char c) {
    return c == 'd' || c == 'i' || c == 'x' || c == 'X';
}

// The letter decides which argument is read, so the caller must have matched them. Integers are
// passed as long long, with "ll" put before the letter: "%5d" becomes "%5lld". A result over 127
// bytes is cut.
std::string Apply(const Conversion& c, const std::string* text, int64_t integer, double value) {
    char buffer[128];
    if (c.letter == 's')
        std::snprintf(buffer, sizeof buffer, c.spec.c_str(), text ? text->c_str() : "");
    else if (IsInteger(c.letter))
        std::snprintf(buffer, sizeof buffer, (c.spec.substr(0, c.spec.size() - 1) + "ll" + c.letter).c_str(),
                      static_cast<long long>(integer));
    else
        std::snprintf(buffer, sizeof buffer, c.spec.c_str(), value);
    return buffer;
}

}  // namespace

std::string FormatLineLabel(const std::string& pattern, LabelParam kind, const std::string& textParam,
                            int64_t intParam, double value) {
    std::string t;
    for (size_t i = 0; i < pattern.size(); ++i) {
        t += pattern[i];
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') ++i;
    }
    std::vector<std::string> literals;
    std::vector<Conversion> conversions;
    if (!ParseTemplate(pattern, literals, conversions)) return t;
    // snprintf cannot detect a mismatch, so count and letters must fit the arguments exactly.
    // "MA%d: %.2f" with kInteger, 5 and 12.346 gives "MA5: 12.35"; with kNone it has one
    // conversion too many and is returned as text.
    const size_t want = kind == LabelParam::kNone ? 1 : 2;
    if (conversions.size() != want || !IsFloating(conversions.back().letter)) return t;
    if (kind == LabelParam::kText && conversions[0].letter != 's') return t;
    if (kind == LabelParam::kInteger && !IsInteger(conversions[0].letter)) return t;
    std::string out = literals[0];
    for (size_t k = 0; k < conversions.size(); ++k) {
        const bool last = k + 1 == conversions.size();
        out += last ? Apply(conversions[k], nullptr, 0, value)
                    : Apply(conversions[k], &textParam, intParam, value);
        out += literals[k + 1];
    }
    return out;
}

namespace {

std::string Fixed(double v, int dec) {
    char buffer[64];
    if (!std::isfinite(v) || std::fabs(v) >= 1e20) return "---";
    std::snprintf(buffer, sizeof buffer, "%.*f", dec, v);
    return buffer;
}

std::string Grouped(double v, int dec) {
    std::string s = Fixed(v, dec);
    const size_t start = (s[0] == '-') ? 1 : 0;
    size_t point = s.find('.');
    if (point == std::string::npos) point = s.size();
    // Working leftwards from the point keeps the remaining positions valid after an insertion, and
    // start prevents a comma right after the sign: "-1234567.89" becomes "-1,234,567.89".
    for (size_t i = point; i > start + 3; i -= 3) s.insert(i - 3, ",");
    return s;
}

}  // namespace

TitleNumber FormatTitleNumber(double value, const std::string& format, int defaultDec) {
    TitleNumber out;
    out.rest = format;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        size_t j = i + 1;
        while (j < format.size() && (std::isdigit(static_cast<unsigned char>(format[j])) || format[j] == '.'))
            ++j;
        if (j >= format.size() || !std::strchr("KWk", format[j])) continue;
        const std::string number = format.substr(i + 1, j - i - 1);
        int dec = 2;
        if (!number.empty()) {
            const double tenfold = std::atof(number.c_str()) * 10;
            // The first decimal of the number is the count of places: ".1" gives 1 and "0.2" gives
            // 2. From 0.3 up, a whole "2" included, the result is 2.
            dec = tenfold < 3 ? static_cast<int>(tenfold) : 2;
        }
        const char unit = format[j];
        out.rest = format.substr(0, i) + format.substr(j + 1);
        const double a = std::fabs(value);
        // For 12345 with one decimal, k gives "12,345.0", K gives "12.3K" and W gives "1.2万".
        if (unit == 'k') {
            out.value = Grouped(value, dec);
        } else if (unit == 'K') {
            if (a >= 1e9)
                out.value = Fixed(value / 1e9, dec) + "B";
            else if (a >= 1e6)
                out.value = Fixed(value / 1e6, dec) + "M";
            else if (a >= 1e3)
                out.value = Fixed(value / 1e3, dec) + "K";
            else
                out.value = Fixed(value, dec);
        } else {
            if (a >= 1e8)
                out.value = Fixed(value / 1e8, dec) + "亿";
            else if (a >= 1e4)
                out.value = Fixed(value / 1e4, dec) + "万";
            else
                out.value = Fixed(value, dec);
        }
        return out;
    }
    out.value = Fixed(value, defaultDec >= 0 && defaultDec <= 8 ? defaultDec : 2);
    return out;
}

}  // namespace chart
