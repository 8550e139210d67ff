/*
 * Decodes column descriptions and offers small helpers for field types and strings. The decoder
 * walks the input with one pointer: two flag bytes, then name, type and width, then the optional
 * items whose bits are set in the first flag byte. Each read is checked against the end before the
 * pointer moves. The string helpers work independently of the decoder.
 */
#include "tables/ColFieldInfo.h"

#include <cstdlib>
#include <cstring>

#include "zsql/codec.h"

namespace tables {

int DecodeColFieldInfo(const uint8_t* bytes, size_t length, ColTableFieldInfo* out) {
    if (!bytes || !out || length < 2) return -1;
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    uint8_t presence = *p++;
    uint8_t second = *p++;

    uint32_t len = 0;
    int n = zsql::DecodeUIntVar(p, end, &len);
    if (!n || static_cast<size_t>(end - p - n) < len) return -1;
    p += n;
    // A long name is cut to the array, yet p still skips all of it so that the next item is found.
    // A name that fills the array has no terminating zero.
    size_t keep = len < sizeof out->name ? len : sizeof out->name;
    memcpy(out->name, p, keep);
    memset(out->name + keep, 0, sizeof out->name - keep);
    p += len;

    int32_t i32 = 0;
    uint32_t u32 = 0;
    if (!(n = zsql::DecodeIntVar(p, end, &i32))) return -1;
    out->type = i32;
    p += n;
    if (!(n = zsql::DecodeIntVar(p, end, &i32))) return -1;
    out->width = i32;
    p += n;
    // The optional items come in the order of their bits, from 0x80 down to 0x01.
    if (presence & 0x80) {
        if (!(n = zsql::DecodeIntVar(p, end, &i32))) return -1;
        out->word32_1 = i32;
        p += n;
    }
    // On the wire the third 16-bit word comes before the second.
    struct {
        uint8_t bit;
        uint16_t* target;
    } const words[] = {{0x40, &out->word16_1}, {0x20, &out->word16_3}, {0x10, &out->word16_2}};
    for (const auto& w : words) {
        if (!(presence & w.bit)) continue;
        if (!(n = zsql::DecodeUIntVar(p, end, &u32))) return -1;
        *w.target = static_cast<uint16_t>(u32);
        p += n;
    }
    if (presence & 0x08) {
        if (!(n = zsql::DecodeIntVar(p, end, &i32))) return -1;
        out->word16_4 = static_cast<int16_t>(i32);
        p += n;
    }
    const uint8_t* text = nullptr;
    uint32_t text_len = 0;
    if (presence & 0x04) {
        if (!(n = zsql::DecodeUIntVar(p, end, &text_len)) || static_cast<size_t>(end - p - n) < text_len)
            return -1;
        // Only the position in the input is remembered here; the copy is made once all later items
        // have been read.
        text = p + n;
        p += n + text_len;
    }
    if (presence & 0x02) {
        if (p >= end) return -1;
        out->has_flags = *p++;
    }
    if (presence & 0x01) {
        if (!(n = zsql::DecodeUIntVar(p, end, &u32))) return -1;
        out->word32_2 = u32;
        p += n;
    }
    if (text) {
        // Allocated last, so that a broken description leaves nothing to free.
        char* copy = static_cast<char*>(malloc(static_cast<size_t>(text_len) + 1));
        if (!copy) return -1;
        memcpy(copy, text, text_len);
        copy[text_len] = 0;
        // The old text is freed, so out->text must be null or malloc'ed on entry.
        free(out->text);
        out->text = copy;
    }
    out->flag2 = (second & 0x80) ? 1 : 0;
    return static_cast<int>(p - bytes);
}

// One of the three type bits is enough, and so is a leading underscore.
bool IsMergeKeptField(const TableFieldBaseInfo& field) {
    return (field.type & (0x10000 | 0x20000 | 0x1000000)) != 0 || field.name[0] == '_';
}

namespace HalvexClient {
namespace {
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

char* LeftTrim(char* text) {
    if (!text) return text;
    size_t skip = 0;
    while (text[skip] && IsBlank(text[skip])) ++skip;
    // The ranges overlap, hence memmove; the + 1 takes the terminating zero along.
    if (skip) memmove(text, text + skip, strlen(text + skip) + 1);
    return text;
}

char* RightTrim(char* text) {
    if (!text) return text;
    size_t n = strlen(text);
    while (n > 0 && IsBlank(text[n - 1])) --n;
    text[n] = 0;
    return text;
}

char* Trim(char* text) {
    // The right end goes first so that fewer bytes are moved. The pointer returned is the one
    // passed in, so a malloc'ed text can still be freed through it.
    return LeftTrim(RightTrim(text));
}

std::string& Trim(std::string& text) {
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    size_t begin = 0;
    while (begin < end && IsBlank(text[begin])) ++begin;
    text = text.substr(begin, end - begin);
    return text;
}

// "a,,b" split at "," gives "a", "" and "b". An empty delimiter yields the whole text as one
// piece, and an empty text yields one empty piece.
std::vector<std::string> Split(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    size_t start = 0;
    for (size_t at; (at = text.find(delimiter, start)) != std::string::npos; start = at + delimiter.size())
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}
}  // namespace HalvexClient

}  // namespace tables
