/*
 * Turns text into MD5 digests and into a reversible run of decimal digits. HashMD5 takes its byte
 * count from Utf16Length, while md5Hex digests the full bytes, so the two differ for non-ASCII
 * text. The scrambling and unscrambling methods share one layout and must change together: a
 * length byte, then the text, two bytes to a five-digit group.
 */
#include "login/ZECrypt.h"

#include <cctype>
#include <cstring>

#include "net/Base64.h"
#include "net/MD5.h"

namespace login {

namespace {

// UTF-16 units of a UTF-8 text; a byte that starts no valid sequence counts as one unit.
size_t Utf16Length(const std::string& s) {
    size_t units = 0;
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<uint8_t>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off by the end of the text counts byte by byte, which also keeps the loop
        // below inside the string.
        if (i + len > s.size()) len = 1;
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) {
                len = 1;
                break;
            }
        }
        // Four-byte sequences become a surrogate pair in UTF-16, hence 2 units.
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

void DigestBytes(const char* data, size_t n, uint8_t out[16]) {
    HalvexClient::MD5 md5;
    md5.update(data, static_cast<HalvexClient::MD5::size_type>(n));
    std::string hex = md5.finalize().hexDigest();
    // Two hex digits make one byte: "0f" gives 15.
    for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

void ZECrypt::HashMD5(uint8_t* out, size_t outSize, const std::string& text) {
    if (!out || outSize < 16) return;
    // Two Chinese characters of 3 bytes each are 2 units, so the digest covers only the first 2 of
    // the 6 bytes. For ASCII both counts are equal.
    size_t n = std::min(Utf16Length(text), text.size());
    DigestBytes(text.data(), n, out);
}

std::string ZECrypt::MD5Encode(const std::string& text) {
    uint8_t digest[16];
    HashMD5(digest, sizeof(digest), text);
    return HalvexBase::Base64Encode(digest, sizeof(digest), true);
}

std::string ZECrypt::md5Hex(const std::string& bytes) {
    HalvexClient::MD5 md5;
    md5.update(bytes.data(), static_cast<HalvexClient::MD5::size_type>(bytes.size()));
    return md5.finalize().hexDigest();
}

std::optional<std::string> ZECrypt::encryptString(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    bool allBlank = true;
    for (char c : *text) allBlank = allBlank && IsBlank(c);
    if (allBlank) return std::string();
    // UTF-8 bytes, so a Chinese password round-trips; ASCII scrambles exactly as before.
    size_t length = text->size();
    // decryptString stops at a NUL byte, so a text holding one could not come back whole.
    if (length > kMaxScrambledBytes || text->find('\0') != std::string::npos) return std::nullopt;
    std::string sequence(1, static_cast<char>(length));
    // Short texts repeat until at least 10 bytes follow the length byte; "abc" is written four
    // times.
    do {
        sequence += *text;
    } while (sequence.size() - 1 < 10);
    // Length byte plus text, rounded up to an even count, at least 10 bytes: 3 gives 10, 12 gives
    // 14.
    size_t n = std::max<size_t>((length + 2) & ~size_t{1}, 10);
    std::string out;
    for (size_t i = 0; i < n; i += 2) {
        // Low byte first: for "abc" the first unit is 3 + 97 * 256 = 24835, written as 72054.
        uint32_t lo = i < sequence.size() ? static_cast<uint8_t>(sequence[i]) : 0;
        uint32_t hi = i + 1 < sequence.size() ? static_cast<uint8_t>(sequence[i + 1]) : 0;
        char group[16];
        // Units of UTF-8 bytes may pass 99999 with the offset: the group then holds the value less
        // 65536, which unscrambling (modulo 65536) reads back the same; ASCII never gets there.
        uint32_t value = (lo | (hi << 8)) + kScrambleOffset;
        if (value > 99999) value -= 65536;
        snprintf(group, sizeof(group), "%05u", value);
        out += group;
    }
    return out;
}

std::optional<std::string> ZECrypt::decryptString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    size_t begin = 0, end = text->size();
    while (begin < end && IsBlank((*text)[begin])) ++begin;
    while (end > begin && IsBlank((*text)[end - 1])) --end;
    if (begin == end) return std::nullopt;
    std::string bytes;
    for (size_t i = begin; i + 5 <= end; i += 5) {
        uint32_t value = 0;
        for (size_t k = i; k < i + 5; ++k) {
            char c = (*text)[k];
            if (c < '0' || c > '9') return std::nullopt;  // not a scrambled text
            value = value * 10 + static_cast<uint32_t>(c - '0');
        }
        // The unsigned subtraction wraps, so a reduced group returns too: 40054 gives 58371.
        uint32_t unit = (value - kScrambleOffset) & 0xFFFF;
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    if (bytes.empty()) return std::nullopt;
    size_t length = static_cast<uint8_t>(bytes[0]);
    std::string out;
    // The length byte drops the repeated filling; the size check guards against a length larger
    // than the groups supply.
    for (size_t i = 1; i <= length && i < bytes.size() && bytes[i] != '\0'; ++i) out += bytes[i];
    return out;
}

}  // namespace login
