/*
 * Checks and converts text encodings, compares and replaces text, and reads or writes small
 * formats such as numbers, versions, placeholders and CSV fields. Text from outside goes through
 * serverText, which keeps valid UTF-8 and decodes the rest as GB18030; toGb18030 goes the other
 * way. The number readers skip leading blanks, stop at the first character that doesn't fit and
 * give 0 when there is no number, so they report no errors. Case is folded for ASCII letters only,
 * which leaves multi-byte characters intact. The functions keep no state between calls.
 */
#include "platform/Text.h"
#include "platform/TextFields.h"

#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform {

// The lead byte tells the length and each later byte carries six bits: U+00E9 becomes C3 A9. cp
// must be a real character value, since surrogates and numbers past U+10FFFF would come out as
// bytes that isValidUtf8 rejects.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

namespace {

// The length of the UTF-8 sequence at p (1 to 4), or 0 when it is not one.
int utf8SequenceAt(const unsigned char* p, const unsigned char* end) {
    // Reads *p at once, so p must be before end.
    const unsigned char c = *p;
    if (c < 0x80) return 1;
    int len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        // A continuation byte (80 to BF) or F8 and above can't start a sequence.
        return 0;
    }
    // Checked before the loop, which would otherwise read past the end of a cut-off sequence.
    if (end - p < len) return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        // E4 B8 AD gives 4, then 138, then 4E2D in hex.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        // C0 80, for example, decodes to 0 in two bytes, and ED A0 80 to the surrogate D800.
        return 0;
    }
    return len;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Eight ASCII bytes at a time: code and long texts are mostly ASCII.
        uint64_t eight;
        // The mask picks the top bit of each byte, which ASCII never sets. memcpy is used because
        // p may not be aligned for a 64-bit read.
        if (end - p >= 8 && (std::memcpy(&eight, p, 8), (eight & 0x8080808080808080ULL) == 0)) {
            p += 8;
            continue;
        }
        const int len = utf8SequenceAt(p, end);
        if (len == 0) return false;
        p += len;
    }
    return true;
}

// Unlike isValidUtf8, this also objects to NUL, which is valid UTF-8: NUL bytes are dropped, while
// bad bytes become U+FFFD.
std::string repairedUtf8(std::string_view text) {
    if (isValidUtf8(text) && text.find('\0') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const int len = utf8SequenceAt(p, end);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte only, so a valid character right after a bad byte is kept. A
            // cut-off E4 B8 therefore gives two replacement characters.
            ++p;
            continue;
        }
        if (*p != 0) out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
        p += len;
    }
    return out;
}

namespace {

// Runs iconv over the whole input; an undecodable byte becomes `replacement` and decoding goes on.
std::string convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    bool* ok) {
    *ok = true;
    iconv_t cd = iconv_open(to, from);
    // When iconv doesn't know the pair of encodings the result is empty and ok is false.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *ok = false;
        return {};
    }
    std::string out;
    out.reserve(in.size() * 3 / 2 + 8);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[4096];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Appended before the error check, because iconv may have converted part of the input
        // before it stopped.
        out.append(buf, dst - buf);
        if (r == static_cast<size_t>(-1)) {
            // The buffer is full, which is no error: src and srcLeft have already moved on, so the
            // next round continues from there.
            if (errno == E2BIG) continue;
            // EILSEQ or a truncated sequence at the end: replace one byte and go on.
            *ok = false;
            out.append(replacement);
            ++src;
            --srcLeft;
        }
    }
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    // A call without input writes out what is needed to return to the initial shift state, for
    // encodings that have one.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, dst - buf);
    iconv_close(cd);
    return out;
}

// Line breaks are not blanks, so a number after a newline reads as 0.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The longest prefix of `s` (after blanks) that is a decimal number; `allowFraction` admits a point
// and an exponent.
std::string_view numberPrefix(std::string_view s, bool allowFraction) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (allowFraction) {
        if (i < s.size() && s[i] == '.') {
            size_t j = i + 1;
            size_t frac = 0;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++frac;
            // A point needs a digit on at least one side: "5." and ".5" are taken, "." is not.
            if (digits + frac > 0) {
                i = j;
                digits += frac;
            }
        }
        if (digits > 0 && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            size_t j = i + 1;
            if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
            size_t exp = 0;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++exp;
            // An exponent without digits is left out, so "2e+" gives "2".
            if (exp > 0) i = j;
        }
    }
    // Also covers a lone sign and words such as "inf", which from_chars would otherwise accept.
    if (digits == 0) return {};
    return s.substr(start, i - start);
}

// One pass (attribute texts are set by name in bulk): blanks, a sign, then digits up to the first
// other character; no digits read as 0.
template <typename T>
T integerValue(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate towards the sign so that the most negative value is reachable.
    T value = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        int d = text[i] - '0';
        if (negative) {
            // Tests before multiplying, as signed overflow is undefined. For a 32-bit int at
            // -214748364, a digit 8 still fits and gives the minimum, while 9 returns the minimum
            // at once.
            if (value < (std::numeric_limits<T>::min() + d) / 10) return std::numeric_limits<T>::min();
            value = value * 10 - d;
        } else {
            // The same test upwards: at 214748364 a 7 reaches the 32-bit maximum and an 8
            // saturates to it.
            if (value > (std::numeric_limits<T>::max() - d) / 10) return std::numeric_limits<T>::max();
            value = value * 10 + d;
        }
    }
    return value;
}

}  // namespace

std::string serverText(std::string_view bytes) {
    // Tried first because GB18030 text rarely passes as UTF-8: D6 D0 fails, since D0 is no
    // continuation byte, and is then decoded as U+4E2D.
    if (isValidUtf8(bytes)) return std::string(bytes);
    bool ok;
    return convert("UTF-8", "GB18030", bytes, "\xEF\xBF\xBD", &ok);
}

std::string toGb18030(std::string_view utf8) {
    if (!isValidUtf8(utf8)) return {};
    bool ok;
    std::string out = convert("GB18030", "UTF-8", utf8, "", &ok);
    // All or nothing: one failed character empties the result, so callers can't tell a failure
    // from empty input by the result alone.
    return ok ? out : std::string();
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

std::string asciiLowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

std::string asciiUppercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiUpper(c);
    return out;
}

int asciiCompareIgnoreCase(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned bytes, so that non-ASCII bytes sort after ASCII whether or not char
        // is signed.
        unsigned char x = static_cast<unsigned char>(asciiLower(a[i]));
        unsigned char y = static_cast<unsigned char>(asciiLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With equal beginnings the shorter text comes first: "ab" before "ABC".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool asciiEqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && asciiCompareIgnoreCase(a, b) == 0;
}

bool asciiStartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && asciiEqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

int intValue(std::string_view text) { return integerValue<int>(text); }
int64_t longLongValue(std::string_view text) { return integerValue<int64_t>(text); }

double doubleValue(std::string_view text) {
    std::string_view num = numberPrefix(text, true);
    if (num.empty()) return 0.0;
    // from_chars accepts a minus sign but no plus.
    if (num[0] == '+') num.remove_prefix(1);
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on range errors; strtod gives the saturated value.
        std::string copy(num);
        // The copy supplies the terminating NUL that strtod needs; "1e999" comes back as infinity.
        return std::strtod(copy.c_str(), nullptr);
    }
    (void)ptr;
    return value;
}

float floatValue(std::string_view text) { return static_cast<float>(doubleValue(text)); }

bool boolValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool versionsCompatible(std::string_view a, std::string_view b) {
    auto numbers = [](std::string_view v, long long out[3]) {
        int n = 0;
        for (size_t start = 0;; ++n) {
            size_t dot = v.find('.', start);
            // Stops a fourth part before it is written past out[2].
            if (n == 3) return false;
            out[n] = longLongValue(v.substr(start, dot == std::string_view::npos ? v.npos : dot - start));
            // Exactly three parts are required. An empty or non-numeric part reads as 0, so "1..3"
            // counts as 1.0.3.
            if (dot == std::string_view::npos) return n == 2;
            start = dot + 1;
        }
    };
    long long x[3], y[3];
    if (a.empty() || b.empty() || !numbers(a, x) || !numbers(b, y)) return false;
    // The first two numbers must match and the third may differ by up to 5: 2.4.10 goes with
    // 2.4.15 but not with 2.4.16.
    return x[0] == y[0] && x[1] == y[1] && std::llabs(x[2] - y[2]) <= 5;
}

std::optional<std::vector<std::string>> placeholderNames(std::string_view text) {
    std::vector<std::string> names;
    size_t pos = 0;
    while (names.size() < kMaxPlaceholders && (pos = text.find('{', pos)) != std::string_view::npos) {
        const size_t close = text.find('}', pos + 1);
        if (close == std::string_view::npos) break;
        const size_t length = close - pos - 1;
        // Empty and overlong names are skipped, and the search goes on after their closing brace.
        // A name may contain "{": "{a{b}" gives "a{b".
        if (length > 0 && length <= kMaxPlaceholderName) names.emplace_back(text.substr(pos + 1, length));
        pos = close + 1;
    }
    if (names.empty()) return std::nullopt;
    return names;
}

// Both build the result in one pass: replacing in place would move the tail once per occurrence.
std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
    // An empty pattern matches everywhere without moving from, so the loop would not end.
    if (what.empty()) return text;
    size_t at = text.find(what);
    if (at == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (; at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from).append(with);
        // Continues after the match in the source text, so inserted text is not searched again:
        // "aa" to "b" turns "aaa" into "ba".
        from = at + what.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::string replaceAllIgnoreCase(std::string text, std::string_view what, std::string_view with) {
    if (what.empty() || what.size() > text.size()) return text;
    std::string out;
    size_t from = 0;
    for (size_t at = 0; at + what.size() <= text.size();) {
        if (asciiEqualsIgnoreCase(std::string_view(text).substr(at, what.size()), what)) {
            if (out.empty()) out.reserve(text.size());
            out.append(text, from, at - from).append(with);
            at += what.size();
            from = at;
        } else {
            ++at;
        }
    }
    // A match always moves from past 0, as the pattern isn't empty, so 0 means nothing was
    // replaced.
    if (from == 0) return text;
    out.append(text, from, std::string::npos);
    return out;
}

namespace {

// Tells amounts such as "-1,234.50" or "+5%" from formulas such as "-A1"; a sign without a digit
// doesn't count as a number.
bool csvSignedNumber(std::string_view value) {
    if (value.size() < 2 || (value[0] != '-' && value[0] != '+')) return false;
    bool digit = false;
    for (char c : value.substr(1)) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.' && c != ',' && c != '%')
            return false;
    }
    return digit;
}

}  // namespace

void appendCsvField(std::string& out, std::string_view value) {
    // Declared outside the branch because value may point into it until the end.
    std::string guarded;
    // A spreadsheet may take a field that starts with one of these characters as a formula. The
    // apostrophe makes it text, so "=A1" is written as "'=A1", while "-5" stays a number.
    if (!value.empty() && std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos &&
        !csvSignedNumber(value)) {
        guarded = "'" + std::string(value);
        value = guarded;
    }
    // Checked after the apostrophe is added, so both steps can apply. A number with a comma is
    // quoted as well: -1,234 becomes "-1,234".
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += value;
        return;
    }
    out += '"';
    for (char c : value) {
        // A quote inside a quoted field is written twice.
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace platform
