#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// A text from outside as one log line: control bytes become \xNN and a long text is cut after
// maxBytes (at a character boundary) with "...", so a hostile name can neither forge nor flood log
// lines.
std::string printableText(std::string_view text, size_t maxBytes = 256);

}  // namespace platform
