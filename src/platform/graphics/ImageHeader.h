#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What an image file declares of itself, read from its header without decoding a pixel: images come
// from the server, and a small file may declare a canvas of gigabytes.
struct ImageHeader {
    std::string format;  // "png", "jpeg" or "gif": the decoder that will read it
    int64_t width = 0, height = 0;
    int64_t frames = 1;  // a GIF's images; each costs a canvas when decoded

    // Saturates instead of wrapping: a PNG may declare 2^32 by 2^32.
    int64_t pixels() const {
        const __int128 p = static_cast<__int128>(width) * height * frames;
        return p > INT64_MAX ? INT64_MAX : static_cast<int64_t>(p);
    }
};

// The header of PNG, JPEG and GIF bytes; nothing for any other bytes, a header cut short or a
// declared size of 0. Work is linear in the bytes (a GIF is walked block by block to count its
// images).
std::optional<ImageHeader> readImageHeader(std::string_view bytes);

}  // namespace platform
