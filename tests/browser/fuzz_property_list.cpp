// The property-list reader on any bytes: a value or a refusal, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "browser/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = browser::ReadPropertyList(std::string_view(reinterpret_cast<const char*>(data), size));
    if (value && value->isNil()) std::abort();
    return 0;
}
