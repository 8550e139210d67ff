#pragma once
// Password digests for the login request, and the keyless scrambling of saved passwords.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace login {

class ZECrypt {
  public:
    static constexpr uint32_t kScrambleOffset = 47219;

    // Base64 of HashMD5: the 24-character digest the login request carries.
    static std::string MD5Encode(const std::string& text);
    // MD5 of the text's UTF-8 bytes, cut at the text's length in UTF-16 units (the servers keep their
    // digests that way). outSize must be 16.
    static void HashMD5(uint8_t* out, size_t outSize, const std::string& text);
    // The scrambling's length byte counts UTF-8 bytes up to this.
    static constexpr size_t kMaxScrambledBytes = 127;
    // Scrambled decimal groups of the text's UTF-8 bytes; no result for an empty text, one with a NUL
    // byte or one longer than kMaxScrambledBytes; a text of blanks only gives the empty text.
    static std::optional<std::string> encryptString(const std::optional<std::string>& text);
    static std::optional<std::string> decryptString(const std::optional<std::string>& text);
    // Lower-case hexadecimal MD5 of the full bytes.
    static std::string md5Hex(const std::string& bytes);
};

}  // namespace login
