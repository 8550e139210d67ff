#include <lz4.h>

#include <cstdlib>
#include <cstring>

#include "tables/TableCodec.h"

uint8_t* CompressDataLz4(const uint8_t* data, uint32_t length, uint32_t* out_size) {
    *out_size = 0;
    if (length > static_cast<uint32_t>(LZ4_MAX_INPUT_SIZE)) return nullptr;
    const int bound = LZ4_compressBound(static_cast<int>(length));
    auto* block = static_cast<uint8_t*>(malloc(static_cast<size_t>(bound) + 4));
    if (!block) return nullptr;
    const int32_t prefix = static_cast<int32_t>(length);
    memcpy(block, &prefix, 4);
    int n = LZ4_compress_default(reinterpret_cast<const char*>(data), reinterpret_cast<char*>(block + 4),
                                 static_cast<int>(length), bound);
    *out_size = static_cast<uint32_t>(n > 0 ? n : 0) + 4;
    return block;
}

uint8_t* DecompressDataLz4(const uint8_t* block, uint32_t block_size, uint32_t* out_size) {
    *out_size = 0;
    if (!block || block_size < 5) return nullptr;
    int32_t length;
    memcpy(&length, block, 4);
    const uint64_t compressed = block_size - 4;
    // LZ4 cannot expand a block by more than 255 to 1; a larger prefix is a lie.
    if (length < 0 || static_cast<uint64_t>(length) > compressed * 255 + 16 || length > LZ4_MAX_INPUT_SIZE)
        return nullptr;
    auto* out = static_cast<uint8_t*>(malloc(static_cast<size_t>(length) + 1));
    if (!out) return nullptr;
    int n = LZ4_decompress_safe(reinterpret_cast<const char*>(block + 4), reinterpret_cast<char*>(out),
                                static_cast<int>(compressed), length);
    if (n != length) {
        free(out);
        return nullptr;
    }
    out[length] = 0;
    *out_size = static_cast<uint32_t>(length);
    return out;
}
