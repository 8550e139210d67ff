// JPEG bytes from outside: any bytes give an image of the size they declare or a refusal, within the
// decoder's scan and time bounds (a canvas kept small here so that each input is quick).
#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/graphics/JpegDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    cairo_surface_t* surface = platform::decodeJpeg(bytes, {1 << 16, 100, 500}, &error);
    if (!surface) {
        if (error.empty()) std::abort();  // every refusal says why
        return 0;
    }
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (w <= 0 || h <= 0 || int64_t{w} * h > (1 << 16)) std::abort();
    cairo_surface_destroy(surface);
    return 0;
}
