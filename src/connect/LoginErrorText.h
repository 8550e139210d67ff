#pragma once
// User-visible texts of the login and connection failure codes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace connection {

constexpr size_t kLoginErrorTextSize = 256;

// Writes the NUL-terminated UTF-8 text of the code into a buffer of kLoginErrorTextSize bytes; a code
// without a text gives the empty text.
void LoginErrorText(uint32_t code, char* buffer);
std::string LoginErrorText(uint32_t code);
// The text a refused login shows: the code's own text, or the server's where the code has none or
// stands for an unknown error (the server says why, e.g. that an account's attempts are throttled).
std::string LoginFailureText(uint32_t code, const std::string& serverText);

}  // namespace connection
