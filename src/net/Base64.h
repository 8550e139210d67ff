#pragma once

#include <cstddef>
#include <string>

namespace HalvexBase {

// Standard alphabet with "=" padding. lineBreaks: a CR LF after every 76 characters of full groups.
std::string Base64Encode(const void* data, size_t length, bool lineBreaks = true);

}  // namespace HalvexBase
