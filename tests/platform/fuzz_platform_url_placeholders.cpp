// Any bytes as a URL whose placeholders are found and filled, as navigation and the web bridge do:
// the scan and every filling take one pass (a long input finishes; libFuzzer's -timeout catches a
// slow one), the names found are the ones the text holds, and a filling replaces exactly the
// occurrences a slow, obvious replacement does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Text.h"
#include "platform/TextFields.h"

namespace {

std::string slowReplace(const std::string& text, const std::string& what, const std::string& with, bool anyCase) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const std::string piece = i + what.size() <= text.size() ? text.substr(i, what.size()) : std::string();
        if (!piece.empty() && (anyCase ? platform::asciiEqualsIgnoreCase(piece, what) : piece == what)) {
            out += with;
            i += what.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto names = platform::placeholderNames(text);
    if (!names) return 0;
    if (names->size() > platform::kMaxPlaceholders) std::abort();
    size_t from = 0;
    for (const std::string& name : *names) {
        if (name.empty() || name.size() > platform::kMaxPlaceholderName || name.find('}') != std::string::npos)
            std::abort();
        // In order, each with its braces.
        const size_t at = text.find("{" + name + "}", from);
        if (at == std::string::npos) std::abort();
        from = at + name.size() + 2;
    }
    // The first name filled with a value that holds its own braces: nothing is filled twice.
    const std::string what = "{" + names->front() + "}";
    const std::string with = "<" + what + ">";
    const std::string filled = platform::replaceAllIgnoreCase(text, what, with);
    if (text.size() <= 4096 && (filled != slowReplace(text, what, with, true) ||
                                 platform::replaceAll(text, what, "") != slowReplace(text, what, "", false)))
        std::abort();
    return 0;
}
