/*
 * Copies text while replacing three-byte punctuation sequences with an apostrophe. The public
 * functions differ in what they accept: two refuse invalid UTF-8, the third converts it first.
 */
#include "connect/FoldingQuotes.h"

#include <cstring>

#include "platform/Text.h"

namespace connection {

namespace {

std::string Fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The third byte is not examined: E2 80 99 becomes one apostrophe, while E2 82 AC is
        // copied unchanged.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            out.push_back('\'');
            i += 3;
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> CopyUTF8FoldingQuotes(const char* text) {
    if (text == nullptr) return std::nullopt;
    std::string_view view(text, std::strlen(text));
    if (!platform::isValidUtf8(view)) return std::nullopt;
    return Fold(view);
}

std::optional<std::string> CopyUTF8FoldingQuotesForPhase(const char* text) {
    return CopyUTF8FoldingQuotes(text);
}

std::optional<std::string> CopyCStringFoldingQuotes(const char* text) {
    if (text == nullptr) return std::nullopt;
    // Conversion must come before folding, since in GB18030 the bytes E2 80 can be one character.
    return Fold(platform::serverText(std::string_view(text, std::strlen(text))));
}

}  // namespace connection
