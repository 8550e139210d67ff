// Attribute texts that widgets paste into script text: any text becomes one double-quoted literal
// that reads back as a string (the same string for ASCII), with no raw line break or quote inside
// that could end it; a name is only taken as an identifier when it has no script punctuation.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "widgets/ZEScriptText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string literal = widgets::scriptStringLiteral(text);
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') std::abort();
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        char c = literal[i];
        if (c == '\n' || c == '\r') std::abort();
        if (c == '"' && literal[i - 1] != '\\') std::abort();
    }
    if (literal.find("\u2028") != std::string::npos || literal.find("\u2029") != std::string::npos) std::abort();
    auto parsed = platform::parseJson(literal);
    if (!parsed || !parsed->is_string()) std::abort();
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    if (ascii && parsed->get<std::string>() != text) std::abort();

    if (widgets::isScriptIdentifier(text))
        for (unsigned char c : text)
            if (c < 0x80 && !(std::isalnum(c) || c == '_' || c == '$')) std::abort();
    return 0;
}
