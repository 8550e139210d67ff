/*
 * Keeps one premultiplied ARGB32 Cairo image surface and gives access to its pixels by drawing, by
 * direct memory and as PNG files. The pixels belong to Cairo until the first change of size, after
 * which the surface wraps a block held in pixels_. That block must outlive the surface, which sets
 * the order of release in reshape and the destructor.
 */
#include "platform/graphics/Bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace platform {

Bitmap::Bitmap(int width, int height)
    : Bitmap(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::clamp(width, 1, 16384),
                                        std::clamp(height, 1, 16384))) {}

// Takes over the caller's reference, which the destructor gives back.
Bitmap::Bitmap(cairo_surface_t* adopted)
    : surface_(adopted),
      width_(cairo_image_surface_get_width(adopted)),
      height_(cairo_image_surface_get_height(adopted)) {}

// Runs before pixels_ is freed, so the surface never points at released memory.
Bitmap::~Bitmap() { cairo_surface_destroy(surface_); }

void Bitmap::FreePixels::operator()(uint8_t* p) const { std::free(p); }

// Unless the size stays the same, the surface is replaced, so pointers from surface() or data()
// must be fetched again.
void Bitmap::reshape(int width, int height, bool clear) {
    width = std::clamp(width, 1, 16384);
    height = std::clamp(height, 1, 16384);
    if (width == width_ && height == height_) {
        if (clear) fill(Color(0, 0, 0, 0));
        return;
    }
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    // A growing window takes room to spare; one that shrank far gives the rest back.
    const bool fits = pixels_ && bytes <= capacity_ && bytes * 2 >= capacity_;
    // The old surface may point into pixels_, so it goes before that block is reused or freed.
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    if (fits) {
        if (clear) std::memset(pixels_.get(), 0, bytes);
    } else {
        pixels_.reset();
        // 1000 x 1000 needs 4,000,000 bytes and takes 5,000,000. Then 1100 x 1100 (4,840,000)
        // still fits, while 700 x 700 (1,960,000) is under half and gets a new block.
        capacity_ = bytes + bytes / 4;
        pixels_.reset(static_cast<uint8_t*>(std::calloc(capacity_, 1)));
        if (!pixels_) capacity_ = 0;
    }
    // When the allocation failed, Cairo is asked for memory of its own instead.
    surface_ = pixels_ ? cairo_image_surface_create_for_data(pixels_.get(), CAIRO_FORMAT_ARGB32, width, height, stride)
                       : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    width_ = cairo_image_surface_get_width(surface_);
    height_ = cairo_image_surface_get_height(surface_);
}

std::unique_ptr<Bitmap> Bitmap::readPNG(const std::filesystem::path& path) {
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        // Cairo returns a surface object even on failure, and it is released like any other.
        cairo_surface_destroy(png);
        return nullptr;
    }
    // Normalise to ARGB32 whatever the file's format.
    auto bitmap = std::unique_ptr<Bitmap>(new Bitmap(cairo_image_surface_get_width(png),
                                                     cairo_image_surface_get_height(png)));
    cairo_t* cr = cairo_create(bitmap->surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(png);
    return bitmap;
}

const uint8_t* Bitmap::data() const {
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

int Bitmap::stride() const { return cairo_image_surface_get_stride(surface_); }

// To be called after writing pixels directly, so that Cairo drops what it has cached of them.
void Bitmap::markDirty() { cairo_surface_mark_dirty(surface_); }

uint32_t Bitmap::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const uint8_t* row = data() + static_cast<size_t>(y) * stride();
    uint32_t argb = reinterpret_cast<const uint32_t*>(row)[x];
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
    if (a == 0) return 0;
    if (a < 255) {
        // Undoes the premultiplication, rounding to nearest: red 64 at alpha 128 gives (16320 +
        // 64) / 128 = 128.
        r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
        g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
        b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
    }
    return r | (g << 8) | (b << 16) | (a << 24);
}

void Bitmap::fill(const Color& c) {
    cairo_t* cr = cairo_create(surface_);
    // Replaces the pixels instead of blending, so a transparent colour clears them, as reshape
    // needs.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha());
    cairo_paint(cr);
    cairo_destroy(cr);
}

bool Bitmap::writePNG(const std::filesystem::path& path) const {
    // Written beside the target and renamed over it, so an existing file is not replaced by a
    // partial one.
    std::filesystem::path tmp = path;
    tmp += ".part";
    cairo_surface_flush(surface_);
    if (cairo_surface_write_to_png(surface_, tmp.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) std::filesystem::remove(tmp, ec);
    return !ec;
}

}  // namespace platform
