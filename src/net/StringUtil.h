#pragma once
// String helpers of the platform's log texts and dumps.

#include <cstddef>
#include <cstdint>
#include <string>

namespace HalvexBase {

// printf-style formatting, cut at 2047 bytes like every platform log line.
std::string FormatString(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Each byte as "%02X ".
std::string HexDump(const void* bytes, size_t count);
// One byte as "%02X".
std::string ByteToHex(uint8_t byte);
std::string ToLower(std::string text);
void ToLowerInPlace(char* text);

}  // namespace HalvexBase
