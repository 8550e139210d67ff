// MD5 digests of page, formula and user files as 32 lower-case hexadecimal characters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace browser {

// The digest text of `length` bytes (null bytes or a length of 0 or below: the digest of no bytes).
// `out` receives a new zero-terminated array of 33 bytes, `outLength` 32. False when none was made.
bool md5HexOfBuffer(const void* bytes, int32_t length, std::unique_ptr<char[]>* out, int32_t* outLength);

struct ZEMD5Generator {
    // The 32-character digest of the bytes.
    static std::string generatorMD5(std::string_view bytes);
};

}  // namespace browser
