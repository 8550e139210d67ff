// The shell's text helpers that the query packets use to split key texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace connection::NSStringZE {

// The parts between separators; optionally without empty parts and with each part trimmed of white
// space (trimming happens first, so a part of blanks counts as empty).
std::vector<std::string> separatedByString(std::string_view text, std::string_view separator,
                                           bool deleteEmpty, bool trimSpace);
// The text before the first separator; "" when it does not occur or the separator is missing.
std::string getLeft(std::string_view text, const char* separator);
// The text after the last separator; "" when it does not occur or the separator is missing.
std::string getRight(std::string_view text, const char* separator);

}  // namespace connection::NSStringZE
