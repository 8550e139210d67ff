#include "browser/MD5Hex.h"

#include <algorithm>
#include <cstring>

#include "net/MD5.h"

bool md5HexOfBuffer(const void* bytes, int32_t length, std::unique_ptr<char[]>* out, int32_t* outLength) {
    if (!out || !outLength) return false;
    HalvexClient::MD5 digest;
    if (bytes && length > 0) digest.update(static_cast<const unsigned char*>(bytes), static_cast<uint32_t>(length));
    digest.finalize();
    const std::string hex = digest.hexDigest();
    auto text = std::make_unique<char[]>(hex.size() + 1);
    std::memset(text.get(), 0, hex.size() + 1);
    std::memcpy(text.get(), hex.data(), hex.size());
    *out = std::move(text);
    *outLength = static_cast<int32_t>(hex.size());
    return true;
}

std::string ZEMD5Generator::generatorMD5(std::string_view bytes) {
    HalvexClient::MD5 digest;
    // Fed in pieces: the digest object counts in 32 bits.
    for (size_t at = 0; at < bytes.size(); at += 1u << 30) {
        const size_t n = std::min<size_t>(bytes.size() - at, 1u << 30);
        digest.update(reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<uint32_t>(n));
    }
    digest.finalize();
    return digest.hexDigest();
}
