/*
 * Wraps raw LZ4 blocks with a 4-byte uncompressed length in the machine's byte order, and unwraps
 * them. Decompression checks that prefix before it allocates or writes. The prepend functions put
 * plain bytes in front of an existing block by rewriting only its first sequence's head, so
 * nothing is compressed again.
 */
#include <lz4.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tables/TableCodec.h"

namespace tables {

uint8_t* CompressDataLz4(const uint8_t* data, uint32_t length, uint32_t* out_size) {
    *out_size = 0;
    // LZ4 takes int sizes, so a longer input is refused before the casts; *out_size is then 0.
    if (length > static_cast<uint32_t>(LZ4_MAX_INPUT_SIZE)) return nullptr;
    const int bound = LZ4_compressBound(static_cast<int>(length));
    auto* block = static_cast<uint8_t*>(malloc(static_cast<size_t>(bound) + 4));
    if (!block) return nullptr;
    const int32_t prefix = static_cast<int32_t>(length);
    memcpy(block, &prefix, 4);
    // The buffer has LZ4's worst-case size, so lack of room cannot stop the compression. Should it
    // still yield nothing, the size is 4, which Lz4InflatedLength refuses.
    int n = LZ4_compress_default(reinterpret_cast<const char*>(data), reinterpret_cast<char*>(block + 4),
                                 static_cast<int>(length), bound);
    *out_size = static_cast<uint32_t>(n > 0 ? n : 0) + 4;
    return block;
}

int64_t Lz4InflatedLength(const uint8_t* block, uint32_t block_size) {
    // Five bytes are the minimum: the prefix and one token, which is what empty input compresses
    // to.
    if (!block || block_size < 5) return -1;
    int32_t length;
    memcpy(&length, block, 4);
    // For a block of 14 bytes this is 10, so a prefix up to 10 * 255 + 16 = 2566 is accepted.
    const uint64_t compressed = block_size - 4;
    // LZ4 cannot expand a block by more than 255 to 1; a larger prefix is a lie.
    if (length < 0 || static_cast<uint64_t>(length) > compressed * 255 + 16 || length > LZ4_MAX_INPUT_SIZE)
        return -1;
    return length;
}

bool DecompressDataLz4Into(const uint8_t* block, uint32_t block_size, uint8_t* out, uint32_t length) {
    // The caller sizes out by length, so a prefix that disagrees ends the call before anything is
    // written.
    if (Lz4InflatedLength(block, block_size) != static_cast<int64_t>(length)) return false;
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(block + 4), reinterpret_cast<char*>(out),
                                      static_cast<int>(block_size - 4), static_cast<int>(length));
    // A negative result or a shorter output both fail; out may already be partly written then.
    return n == static_cast<int>(length);
}

uint8_t* DecompressDataLz4(const uint8_t* block, uint32_t block_size, uint32_t* out_size) {
    *out_size = 0;
    const int64_t length = Lz4InflatedLength(block, block_size);
    if (length < 0) return nullptr;
    // The extra byte holds a terminating 0 that *out_size does not count, and it keeps the
    // allocation non-empty for length 0.
    auto* out = static_cast<uint8_t*>(malloc(static_cast<size_t>(length) + 1));
    if (!out) return nullptr;
    if (!DecompressDataLz4Into(block, block_size, out, static_cast<uint32_t>(length))) {
        free(out);
        return nullptr;
    }
    out[length] = 0;
    *out_size = static_cast<uint32_t>(length);
    return out;
}

bool PrependLz4Literals(const uint8_t* prefix, size_t prefix_length, const uint8_t* block, size_t block_size,
                        std::vector<uint8_t>* out) {
    // Room for the whole at once: the head's count of literal-length bytes is at most this.
    if (block) out->reserve(out->size() + 6 + (prefix_length + block_size) / 255 + prefix_length + block_size);
    const size_t rest = PrependLz4Head(prefix, prefix_length, block, block_size, out);
    // A successful head always returns at least 5 (prefix and token), so 0 can mean failure, and
    // *out has gained no bytes then. Neither input may point into *out, which can reallocate.
    if (rest == 0) return false;
    out->insert(out->end(), block + rest, block + block_size);
    return true;
}

size_t PrependLz4Head(const uint8_t* prefix, size_t prefix_length, const uint8_t* block, size_t block_size,
                      std::vector<uint8_t>* out) {
    if (!block || block_size < 5) return 0;
    int32_t length;
    memcpy(&length, block, 4);
    if (length < 0 || prefix_length > static_cast<size_t>(LZ4_MAX_INPUT_SIZE - length)) return 0;
    const uint8_t* p = block + 4;
    const uint8_t* end = block + block_size;
    // The first sequence's token and literal length; its literals, match and the rest stay as they are
    // (matches look back by distance, which the prefix in front does not change).
    const uint8_t token = *p++;
    size_t literals = token >> 4;
    // A nibble of 15 means that length bytes follow, and each 255 announces another: 15 then 10
    // gives 25 literals.
    if (literals == 15) {
        uint8_t more;
        do {
            if (p >= end) return 0;
            more = *p++;
            literals += more;
        } while (more == 255);
    }
    const size_t total = literals + prefix_length;
    const int32_t whole = length + static_cast<int32_t>(prefix_length);
    uint8_t head[4];
    memcpy(head, &whole, 4);
    out->reserve(out->size() + 4 + 1 + total / 255 + 1 + prefix_length);
    out->insert(out->end(), head, head + 4);
    // The low four bits code the length of the match after the literals and must survive
    // unchanged.
    out->push_back(static_cast<uint8_t>((std::min<size_t>(total, 15) << 4) | (token & 0x0F)));
    // With 25 old literals and a prefix of 300 the total is 325: the nibble is 15 and the
    // remaining 310 become 255 and 55. A total of exactly 15 still needs one 0 byte.
    if (total >= 15) {
        size_t n = total - 15;
        for (; n >= 255; n -= 255) out->push_back(255);
        out->push_back(static_cast<uint8_t>(n));
    }
    out->insert(out->end(), prefix, prefix + prefix_length);
    // Offset of the first old literal; the caller must append the block from here to its end to
    // complete the output.
    return static_cast<size_t>(p - block);
}

}  // namespace tables
