/*
 * Builds pieces of script source from plain text: one function quotes any text as a string
 * literal, the other tests whether a name can stand bare.
 */
#include "widgets/ZEScriptText.h"
#include "platform/Text.h"

#include "platform/foundation/Json.h"

namespace widgets {

std::string scriptStringLiteral(std::string_view text) {
    std::string out = platform::jsonText(platform::Json(std::string(text)));
    // Older script engines end a literal at these line terminators.
    out = platform::replaceAll(std::move(out), "\u2028", "\\u2028");
    out = platform::replaceAll(std::move(out), "\u2029", "\\u2029");
    return out;
}

bool isScriptIdentifier(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (unsigned char c : name) {
        bool ascii = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
        // Bytes from 0x80 up pass without being decoded; only ASCII punctuation, spaces and
        // control characters are refused.
        if (!ascii && c < 0x80) return false;
    }
    return true;
}

}  // namespace widgets
