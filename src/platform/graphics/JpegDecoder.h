// JPEG bytes from outside decoded with libjpeg under bounds of our own: the pixel budget, a cap on the
// scans of a progressive image and a time budget, both watched by libjpeg's progress monitor while it
// works. A small file may declare a canvas at the budget and a long run of scans over it: libjpeg
// then works through every scan (such a 173-byte file kept a decoder for minutes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

struct JpegLimits {
    int64_t maxPixels = 0;
    int maxScans = 100;
    int64_t maxMilliseconds = 500;
};

// A new ARGB32 surface of the image, or null with a reason in *error.
cairo_surface_t* decodeJpeg(std::string_view bytes, const JpegLimits& limits, std::string* error);

}  // namespace platform
