// Text copies that fold typographic punctuation to an ASCII apostrophe before a text reaches the
// statement parser: pages and users paste statements with curly quotes, which ZSQL does not know.
#pragma once

#include <optional>
#include <string>

namespace connection {

// A copy of a UTF-8 text in which every three-byte sequence starting 0xE2 0x80 (U+2000 to U+203F:
// typographic quotes, dashes, ellipsis, special spaces) becomes one "'". Nothing for a missing text
// or one that is not valid UTF-8.
std::optional<std::string> CopyUTF8FoldingQuotes(const char* text);
// The copy the statement editor uses; behaves exactly like CopyUTF8FoldingQuotes.
std::optional<std::string> CopyUTF8FoldingQuotesForPhase(const char* text);
// The shell's copy: UTF-8 when valid, else the text read as GB18030, then folded.
std::optional<std::string> CopyCStringFoldingQuotes(const char* text);

}  // namespace connection
