#include "widgets/ZEScriptText.h"

#include "platform/foundation/Json.h"

namespace widgets {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string scriptStringLiteral(std::string_view text) {
    std::string out = platform::jsonText(platform::Json(std::string(text)));
    // Older script engines end a literal at these line terminators.
    replaceAll(out, "\u2028", "\\u2028");
    replaceAll(out, "\u2029", "\\u2029");
    return out;
}

bool isScriptIdentifier(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (unsigned char c : name) {
        bool ascii = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
        if (!ascii && c < 0x80) return false;
    }
    return true;
}

}  // namespace widgets
