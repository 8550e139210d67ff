/*
 * Checks typed text before it becomes a property value. A number passes one scan that fixes the
 * accepted spelling, then a conversion and range checks, and the first step that fails gives the
 * reason. The text checks return the reason itself, so an empty optional means accepted there but
 * refused in parseRowNumber. refuseStatement builds on refuseText, which measures with utf8Length.
 */
#include "designer/DesignRowInput.h"

#include <fmt/format.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "data/ZEQueryModel.h"

namespace designer {

size_t utf8Length(std::string_view text) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is C3 A9, so only
    // C3 counts.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

std::optional<double> parseRowNumber(std::string_view text, bool integer, std::string* why) {
    auto fail = [&](const char* reason) -> std::optional<double> {
        if (why) *why = reason;
        return std::nullopt;
    };
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return fail("no number");
    // Scan the plain decimal form first: from_chars alone would take "inf", "nan" and leave trailing text.
    size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '+' || negative) ++i;
    // from_chars takes no leading plus, so conversion starts after the sign and the minus is
    // applied to the result.
    const size_t start = i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++digits;
    if (digits == 0) return fail("no digits");
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const size_t expStart = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        if (j == expStart) return fail("not a number");
        i = j;
    }
    if (i != text.size()) return fail("not a number");
    double v = 0;
    const auto r = std::from_chars(text.data() + start, text.data() + i, v);
    if (r.ec == std::errc::result_out_of_range) return fail("out of range");
    if (r.ec != std::errc()) return fail("not a number");
    if (negative) v = -v;
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return fail("out of range");
    // Rounds to single precision, so 0.1 comes back as about 0.100000001.
    v = static_cast<float>(v);
    // The fraction is cut for this test only: 2.5 on an integer row passes and is returned as 2.5.
    if (integer && (std::trunc(v) > INT32_MAX || std::trunc(v) < INT32_MIN)) return fail("out of range");
    return v;
}

std::optional<std::string> refuseText(std::string_view text, size_t maxChars) {
    if (utf8Length(text) > maxChars) return fmt::format("longer than {} characters", maxChars);
    return std::nullopt;
}

std::optional<std::string> refuseStatement(std::string_view text) {
    // The length goes first, so an overlong text never reaches the parser.
    if (auto why = refuseText(text, kMaxLongTextChars)) return why;
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
    if (!data::ZEQueryModel::statementParses(std::string(text))) return std::string("statement does not parse");
    return std::nullopt;
}

}  // namespace designer
