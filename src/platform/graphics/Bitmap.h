#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// An off-screen RGBA image to draw into (windows render into one; tests snapshot them).
class Bitmap {
public:
    // A transparent bitmap; sizes are clamped to 1..16384 pixels.
    Bitmap(int width, int height);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // The bitmap at another size (clamped as above). Its pixel memory is kept when it holds the new size,
    // so a window resized frame by frame does not fault in fresh pages each frame; the pixels are then
    // left as they were unless `clear` asks for a transparent bitmap (a fresh one always is).
    void reshape(int width, int height, bool clear);

    // Reads a PNG file; null when the file is missing or not a PNG.
    static std::unique_ptr<Bitmap> readPNG(const std::filesystem::path& path);

    int width() const { return width_; }
    int height() const { return height_; }
    Size size() const { return {double(width_), double(height_)}; }

    // The pixel as a colour integer (red in the low byte, alpha in the high byte), un-premultiplied.
    uint32_t pixel(int x, int y) const;
    Color colorAt(int x, int y) const { return Color::fromInt(pixel(x, y)); }
    void fill(const Color& c);

    // Writes a PNG; false (and nothing half-written left behind) on failure.
    bool writePNG(const std::filesystem::path& path) const;

    // Internal: the Cairo image surface (ARGB32, premultiplied).
    cairo_surface_t* surface() const { return surface_; }
    const uint8_t* data() const;
    int stride() const;
    void markDirty();

private:
    explicit Bitmap(cairo_surface_t* adopted);
    struct FreePixels {
        void operator()(uint8_t* p) const;
    };
    cairo_surface_t* surface_;
    int width_, height_;
    // Pixel memory of our own once reshaped (before, Cairo's), and its size in bytes.
    std::unique_ptr<uint8_t, FreePixels> pixels_;
    size_t capacity_ = 0;
};

}  // namespace platform
