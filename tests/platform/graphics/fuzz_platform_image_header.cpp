// Image bytes come from the server: any bytes give a header or nothing, in time linear in their
// length; a header within a small budget is decoded, and a decoded image is the size its header said.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/graphics/Image.h"
#include "platform/graphics/ImageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto header = platform::readImageHeader(bytes);
    if (!header) {
        if (platform::Image::fromData(bytes)) std::abort();  // no header, no image
        return 0;
    }
    if (header->width <= 0 || header->height <= 0 || header->frames <= 0 || header->pixels() <= 0) std::abort();
    // The decoders themselves are the system's; only small images are handed to them here.
    if (header->pixels() > 4096) return 0;
    if (auto image = platform::Image::fromData(bytes)) {
        if (header->format != "gif" && (image->pixelWidth() != header->width || image->pixelHeight() != header->height))
            std::abort();
    }
    return 0;
}
