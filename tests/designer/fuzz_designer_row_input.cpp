// What the inspector takes from a typed row: any bytes as a number of an integer or a floating-point
// row, as a text against its bound, and as the text of a token field. An accepted number is finite,
// fits its row and reads back the same from its own decimal form; tokens are never empty, hold no comma
// and no outer space, and read back the same from their joined form.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "designer/DesignRowInput.h"
#include "platform/ui/TokenField.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool integer : {true, false}) {
        const auto v = designer::parseRowNumber(text, integer);
        if (!v) continue;
        if (!std::isfinite(*v)) std::abort();
        if (integer && (std::trunc(*v) > INT32_MAX || std::trunc(*v) < INT32_MIN)) std::abort();
        const auto again = designer::parseRowNumber(fmt::format("{}", *v), integer);
        if (!again || static_cast<float>(*again) != static_cast<float>(*v)) std::abort();
    }
    if (designer::refuseText(text, 8).has_value() != (designer::utf8Length(text) > 8)) std::abort();
    const auto tokens = platform::TokenField::tokenize(text);
    std::string joined;
    for (const auto& t : tokens) {
        if (t.empty() || t.find(',') != std::string::npos || t.front() == ' ' || t.back() == ' ') std::abort();
        joined += (joined.empty() ? "" : ", ") + t;
    }
    if (platform::TokenField::tokenize(joined) != tokens) std::abort();
    return 0;
}
