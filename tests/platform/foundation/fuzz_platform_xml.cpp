// Any bytes either parse or are refused; what parses prints, and the print parses back to the same text.
#include "platform/foundation/XMLDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = platform::XMLDocument::parse(text);
    if (!doc) return 0;
    std::string printed = doc->toString();
    auto again = platform::XMLDocument::parse(printed);
    if (!again || again->toString() != printed) abort();
    return 0;
}
