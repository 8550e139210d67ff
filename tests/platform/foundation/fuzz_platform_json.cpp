// Any bytes either parse or are refused; what parses prints, and the print parses back to the same text.
#include "platform/foundation/Json.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = platform::parseJson(text);
    if (!value) return 0;
    auto again = platform::parseJson(platform::jsonText(*value));
    if (!again || platform::jsonText(*again) != platform::jsonText(*value)) abort();
    return 0;
}
