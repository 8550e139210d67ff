// String functions and the names of the chart's data table.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "formula/run/RunFamilies.h"

namespace formula {

namespace formula_run {
namespace {

// Compares, searches, cuts and converts strings, and reads names from the data table.
// EvalStringFunction takes its string arguments from fixed-size slots and its numbers from the
// call, and lets the helpers do the work. A numeric answer goes to *out with a return of 23;
// everything else, an unknown id included, returns 33 with the answer in *text, which is emptied
// first. Positions and lengths are counted in bytes, and case changes touch only ASCII letters.
constexpr uint32_t kUpper = 0x80000C00u;
constexpr uint32_t kLower = 0x80000C01u;
constexpr uint32_t kStrCmp = 0x80000C02u;
constexpr uint32_t kStrCaseCmp = 0x80000C03u;
constexpr uint32_t kStrFind = 0x80000C04u;
constexpr uint32_t kStrCaseFind = 0x80000C05u;
constexpr uint32_t kStrLeft = 0x80000C06u;
constexpr uint32_t kStrLen = 0x80000C07u;
constexpr uint32_t kStrMid = 0x80000C08u;
constexpr uint32_t kStrNCmp = 0x80000C09u;
constexpr uint32_t kStrRight = 0x80000C0Au;
constexpr uint32_t kStrToNum = 0x80000C0Bu;
constexpr uint32_t kLTrim = 0x80000C0Cu;
constexpr uint32_t kRTrim = 0x80000C0Du;
constexpr uint32_t kCodeMarket = 0x80000C10u;
constexpr uint32_t kCodeType = 0x80000C11u;
constexpr uint32_t kNumToStr = 0x80000C19u;
constexpr uint32_t kDbName = 0x80001601u;
constexpr uint32_t kTbName = 0x80001602u;
constexpr uint32_t kTbNameParam = 0x80001603u;

// Leaves all bytes but A to Z alone, so the bytes of a multi-byte UTF-8 character survive and the
// locale plays no part.
char Lower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Gives -1, 0 or 1. Bytes are compared as unsigned, so those from 0x80 up sort after ASCII whether
// char is signed or not. When one string begins with the other, the shorter comes first: "ab"
// against "abc" gives -1.
int CompareRunStrings(std::string_view a, std::string_view b, bool ignoreCase) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(ignoreCase ? Lower(a[i]) : a[i]);
        const unsigned char y = static_cast<unsigned char>(ignoreCase ? Lower(b[i]) : b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return Sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

// 1-based position of `what` in `s` from byte `from` (1-based) on; 0 when not found.
double Find(std::string_view s, std::string_view what, int from, bool ignoreCase) {
    // A start one past the last byte is still allowed, and only an empty `what` matches there: in
    // "abc" from 4 it gives 4. Testing from < 1 first keeps the cast from turning a negative start
    // into a huge one.
    if (from < 1 || static_cast<size_t>(from) - 1 > s.size()) return 0;
    for (size_t at = static_cast<size_t>(from) - 1; at + what.size() <= s.size(); ++at) {
        if (CompareRunStrings(s.substr(at, what.size()), what, ignoreCase) == 0) return static_cast<double>(at + 1);
    }
    return 0;
}

// UTF-8 continuation bytes have the top bits 10, that is 0x80 to 0xBF.
bool IsContinuation(char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
}

// Bytes [start, start + count) of s, clipped to s; a cut never leaves half a UTF-8 character.
std::string Piece(std::string_view s, int64_t start, int64_t count) {
    if (count <= 0 || start >= static_cast<int64_t>(s.size())) return {};
    start = std::max<int64_t>(start, 0);
    size_t from = static_cast<size_t>(start);
    // The end is taken after the start is clamped, then both ends are moved off split characters.
    // In a 4-byte string with a 2-byte character at bytes 1 and 2, the piece 0, 2 shrinks to byte
    // 0 alone, and the piece 2, 2 begins at byte 3.
    size_t to = static_cast<size_t>(std::min<int64_t>(start + count, static_cast<int64_t>(s.size())));
    while (from < to && IsContinuation(s[from])) ++from;
    // A cut into a character leaves that character out.
    while (to < s.size() && to > from && IsContinuation(s[to])) --to;
    return std::string(s.substr(from, to - from));
}

// std::from_chars accepts neither leading spaces nor a plus sign, so both are skipped by hand.
// Text after the number is ignored, so "12abc" gives 12; no number at all, an overflow, or a
// parsed infinity or NaN gives 0.
double ToNumber(std::string_view s) {
    size_t at = 0;
    while (at < s.size() && s[at] == ' ') ++at;
    if (at < s.size() && s[at] == '+') ++at;
    double v = 0;
    const auto [end, error] = std::from_chars(s.data() + at, s.data() + s.size(), v);
    (void)end;
    return error == std::errc() && std::isfinite(v) ? v : 0;
}

// The market (after '.', up to '|') or the type (after '|') of a security key; at most 7 bytes.
std::string KeyPart(std::string_view key, bool market) {
    // With the key "AB.XYZ|3" the market is "XYZ" and the type is "3". A key without the separator
    // gives an empty string.
    const size_t at = key.find(market ? '.' : '|');
    if (at == std::string_view::npos) return {};
    std::string_view part = key.substr(at + 1);
    if (market) part = part.substr(0, part.find('|'));
    // A part longer than 7 bytes is dropped whole, not cut short.
    return part.size() <= 7 ? std::string(part) : std::string();
}

std::string NumberText(double v, int decimals) {
    if (!IsValid(v)) return {};
    if (decimals < 1 || decimals > 7) decimals = 0;
    // The longest double has 309 digits before the point; with a sign, the point and 7 decimals
    // that is 318 characters, which fits.
    char buffer[400];
    // The width equals the length of the shortest possible text, such as 4 for "0.00" with 2
    // decimals, so no leading blank appears.
    std::snprintf(buffer, sizeof buffer, "%*.*f", decimals == 0 ? 1 : decimals + 2, decimals, v);
    return buffer;
}

std::string TableName(const originalData* data, uint32_t id) {
    const tableData* t = data != nullptr ? data->pSdbData : nullptr;
    if (t == nullptr) return {};
    const char* field = id == kDbName ? t->chDBName : id == kTbName ? t->chTBName : t->chTBNameParameters;
    const size_t size = id == kDbName ? sizeof t->chDBName : id == kTbName ? sizeof t->chTBName : sizeof t->chTBNameParameters;
    // The length is bounded by the array, since a name that fills its field has no terminating
    // zero.
    return std::string(field, strnlen(field, size));
}

}  // namespace

int EvalStringFunction(const FamilyCall& c, const char (*texts)[kTextSlotSize], double* out, std::string* text) {
    text->clear();
    // Bounding the length by the slot size lets a text fill its slot without a terminator. The
    // view points into `texts`, which must stay unchanged during the call.
    auto arg = [&](int k) { return std::string_view(texts[k], strnlen(texts[k], kTextSlotSize)); };
    const uint32_t id = static_cast<uint32_t>(c.id);
    const std::string_view s = arg(0);
    switch (id) {
        case kUpper:
        case kLower:
            *text = std::string(s);
            for (char& ch : *text) {
                if (id == kUpper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
                if (id == kLower) ch = Lower(ch);
            }
            return 33;
        case kStrCmp:
        case kStrCaseCmp:
            *out = CompareRunStrings(s, arg(1), id == kStrCaseCmp);
            return 23;
        case kStrNCmp: {
            // N is tested before the casts, as a negative one would become a huge size_t and
            // compare the whole strings.
            const int n = c.Int(2);
            *out = n <= 0 ? 0 : CompareRunStrings(s.substr(0, static_cast<size_t>(n)), arg(1).substr(0, static_cast<size_t>(n)), false);
            return 23;
        }
        case kStrFind:
        case kStrCaseFind:
            *out = Find(s, arg(1), c.Int(2), id == kStrCaseFind);
            return 23;
        // Counts bytes, so a 2-byte character adds 2.
        case kStrLen:
            *out = static_cast<double>(s.size());
            return 23;
        case kStrToNum:
            *out = ToNumber(s);
            return 23;
        case kStrLeft:
            *text = Piece(s, 0, c.Int(1));
            return 33;
        case kStrRight: {
            // An N above the length gives the whole string; a negative N reaches Piece as a
            // negative count and gives an empty one.
            const int64_t n = std::min<int64_t>(c.Int(1), static_cast<int64_t>(s.size()));
            *text = Piece(s, static_cast<int64_t>(s.size()) - n, n);
            return 33;
        }
        case kStrMid:
            // From the N-th byte on (1-based), M bytes.
            *text = c.Int(1) >= 1 ? Piece(s, int64_t{c.Int(1)} - 1, c.Int(2)) : std::string();
            return 33;
        // For a string of spaces only, the search returns npos; the min turns that into the size,
        // as substr would throw on a start past the end.
        case kLTrim:
            *text = std::string(s.substr(std::min(s.find_first_not_of(' '), s.size())));
            return 33;
        // For a string of spaces only, npos + 1 wraps to 0 and the result is empty.
        case kRTrim:
            *text = std::string(s.substr(0, s.find_last_not_of(' ') + 1));
            return 33;
        case kCodeMarket:
        case kCodeType: {
            // The key is the text in slot 0 unless the argument is a series that carries texts;
            // then its first text is used.
            std::string_view key = s;
            const HHExpressions_Data* series = c.series[0];
            if (c.kinds[0] == 1 && series != nullptr && series->ppchText != nullptr && series->nSize > 0 &&
                series->ppchText[0] != nullptr) {
                key = series->ppchText[0];
            }
            *text = KeyPart(key, id == kCodeMarket);
            return 33;
        }
        case kNumToStr:
            if (c.IsScalar(0)) *text = NumberText(c.scalars[0], c.Int(1));
            return 33;
        case kDbName:
        case kTbName:
        case kTbNameParam:
            *text = TableName(c.data, id);
            return 33;
        default:
            return 33;
    }
}

}  // namespace formula_run

}  // namespace formula
