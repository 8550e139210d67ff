/*
 * Both functions hand their bytes to login::ZECrypt::md5Hex, so the C-style array and the
 * std::string form agree for equal input.
 */
#include "browser/MD5Hex.h"

#include <cstring>

#include "login/ZECrypt.h"

namespace browser {

bool md5HexOfBuffer(const void* bytes, int32_t length, std::unique_ptr<char[]>* out, int32_t* outLength) {
    if (!out || !outLength) return false;
    // Testing the length first keeps a negative one from turning into a huge size_t in the cast.
    const std::string hex = bytes && length > 0
                                ? login::ZECrypt::md5Hex(std::string(static_cast<const char*>(bytes),
                                                                     static_cast<size_t>(length)))
                                : login::ZECrypt::md5Hex({});
    // The extra byte holds the terminator and is not counted in outLength.
    auto text = std::make_unique<char[]>(hex.size() + 1);
    std::memset(text.get(), 0, hex.size() + 1);
    std::memcpy(text.get(), hex.data(), hex.size());
    *out = std::move(text);
    *outLength = static_cast<int32_t>(hex.size());
    return true;
}

std::string ZEMD5Generator::generatorMD5(std::string_view bytes) {
    return login::ZECrypt::md5Hex(std::string(bytes));
}

}  // namespace browser
