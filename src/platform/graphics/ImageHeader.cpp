#include "platform/graphics/ImageHeader.h"

#include <algorithm>

namespace platform {

namespace {

uint32_t bigEndian(std::string_view b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

uint32_t littleEndian16(std::string_view b, size_t at) {
    return static_cast<uint8_t>(b[at]) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8);
}

std::optional<ImageHeader> sized(const char* format, int64_t width, int64_t height, int64_t frames = 1) {
    if (width <= 0 || height <= 0) return std::nullopt;
    return ImageHeader{format, width, height, frames};
}

// The signature, then the first chunk, which must be IHDR: width and height as 32-bit big-endian.
std::optional<ImageHeader> png(std::string_view b) {
    if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
    return sized("png", bigEndian(b, 16, 4), bigEndian(b, 20, 4));
}

// Markers up to the first frame header (SOF0 to SOF15 but DHT, JPG and DAC), whose height and width
// follow a length and a precision byte. The decoder takes the first frame header as well.
std::optional<ImageHeader> jpeg(std::string_view b) {
    size_t at = 2;
    while (at < b.size()) {
        if (static_cast<uint8_t>(b[at]) != 0xFF) return std::nullopt;
        while (at < b.size() && static_cast<uint8_t>(b[at]) == 0xFF) ++at;  // fill bytes
        if (at >= b.size()) return std::nullopt;
        const uint8_t marker = static_cast<uint8_t>(b[at++]);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;           // end or scan before a frame
        if (at + 2 > b.size()) return std::nullopt;
        const uint32_t length = bigEndian(b, at, 2);
        if (length < 2 || at + length > b.size()) return std::nullopt;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (length < 7) return std::nullopt;
            return sized("jpeg", bigEndian(b, at + 5, 2), bigEndian(b, at + 3, 2));
        }
        at += length;
    }
    return std::nullopt;
}

// Skips data sub-blocks (a length byte, that many bytes, until a length of 0); false when cut short.
bool skipSubBlocks(std::string_view b, size_t& at) {
    for (;;) {
        if (at >= b.size()) return false;
        const size_t n = static_cast<uint8_t>(b[at++]);
        if (n == 0) return true;
        at += n;
    }
}

// The logical screen, then every block: the canvas a decoder makes covers the screen and every image
// on it, once per image.
std::optional<ImageHeader> gif(std::string_view b) {
    if (b.size() < 13) return std::nullopt;
    int64_t width = littleEndian16(b, 6), height = littleEndian16(b, 8);
    const uint8_t flags = static_cast<uint8_t>(b[10]);
    size_t at = 13;
    if (flags & 0x80) at += size_t{3} << ((flags & 7) + 1);
    int64_t frames = 0;
    while (at < b.size()) {
        const uint8_t block = static_cast<uint8_t>(b[at++]);
        if (block == 0x3B) break;  // trailer
        if (block == 0x21) {       // extension: label, then sub-blocks
            if (++at > b.size() || !skipSubBlocks(b, at)) return std::nullopt;
        } else if (block == 0x2C) {  // image: position, size, flags, colours, code size, data
            if (at + 9 > b.size()) return std::nullopt;
            width = std::max<int64_t>(width, littleEndian16(b, at) + int64_t{littleEndian16(b, at + 4)});
            height =
                std::max<int64_t>(height, littleEndian16(b, at + 2) + int64_t{littleEndian16(b, at + 6)});
            const uint8_t imageFlags = static_cast<uint8_t>(b[at + 8]);
            at += 9;
            if (imageFlags & 0x80) at += size_t{3} << ((imageFlags & 7) + 1);
            if (++at > b.size() || !skipSubBlocks(b, at)) return std::nullopt;
            ++frames;
        } else {
            return std::nullopt;
        }
    }
    return sized("gif", width, height, std::max<int64_t>(frames, 1));
}

}  // namespace

std::optional<ImageHeader> readImageHeader(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return png(bytes);
    if (bytes.size() >= 3 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
        static_cast<uint8_t>(bytes[1]) == 0xD8 && static_cast<uint8_t>(bytes[2]) == 0xFF)
        return jpeg(bytes);
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return gif(bytes);
    return std::nullopt;
}

}  // namespace platform
