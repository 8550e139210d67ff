// The answer to an image request of a data server: a status text, three texts not used, and image
// records, lengths as 32-bit little-endian numbers. Every length is checked against the answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace frame {

struct ImageAnswer {
    std::string status;
    std::vector<std::string_view> images;  // the bytes of each record, in order (views into the answer)
};

// None for a short or malformed answer (a length past the end, a count the answer cannot hold).
std::optional<ImageAnswer> parseImageAnswer(std::string_view bytes);

// The image request's address: "http:/" made into "http://" and the server's address, the session id
// appended; empty when the result would not be on that server.
std::string imageRequestUrl(const std::string& url, const std::string& serverAddress, const std::string& sessionId);

// The dialog that shows an image of that size.
platform::Size imageDialogSize(platform::Size image);

}  // namespace frame
