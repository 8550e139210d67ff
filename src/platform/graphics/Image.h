#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class GraphicsContext;
class Bitmap;

// How an image fits a destination rect; the numbers are the ones page files use.
enum class ImageScaling : int {
    kProportionallyDown = 0,      // keep the aspect ratio, shrink to fit, never enlarge; centred
    kAxesIndependently = 1,       // stretch to fill the rect exactly
    kNone = 2,                    // natural size, centred, cropped by the rect
    kProportionallyUpOrDown = 3,  // keep the aspect ratio, grow or shrink to fit; centred
};

// A decoded raster image (PNG, JPEG, GIF; the first frame of an animation). Immutable once loaded.
class Image {
  public:
    // Images come from the server: the header's size is read first and an image beyond the pixel
    // budget (all frames of an animation counted) is refused without decoding a pixel.
    static constexpr int64_t kMaxPixels = int64_t{16} << 20;
    static constexpr size_t kMaxFileBytes = size_t{32} << 20;
    // A JPEG's decoding stops past this many scans or this long (a progressive file may repeat scans
    // over its whole canvas without end). Real progressive files have about ten.
    static constexpr int kMaxJpegScans = 100;
    static constexpr int64_t kMaxDecodeMilliseconds = 500;

    // Null with a reason in *error for a missing file, bytes that are no image or an image beyond the
    // budget. Bytes from outside are decoded off the main thread (graphics/ImageDecoding.h).
    // A file "name@2x.png" beside "name.png", of twice its pixels, is its representation for denser
    // screens: the image keeps the smaller one's size and draws from the one that fits the device.
    static std::shared_ptr<Image> fromFile(const std::filesystem::path& path, std::string* error = nullptr);
    static std::shared_ptr<Image> fromData(std::string_view bytes, std::string* error = nullptr);
    // A copy of a bitmap's pixels.
    static std::shared_ptr<Image> fromBitmap(const Bitmap& bitmap);

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Size size() const { return {double(width_), double(height_)}; }
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }

    // The rect inside `dest` the image covers under a scaling mode.
    Rect fittedRect(const Rect& dest, ImageScaling scaling) const;
    // Draws clipped to `dest`.
    void drawInRect(GraphicsContext& ctx, const Rect& dest,
                    ImageScaling scaling = ImageScaling::kAxesIndependently, double alpha = 1.0) const;
    // Draws the part `source` (image pixels) stretched into `dest`.
    void drawInRect(GraphicsContext& ctx, const Rect& dest, const Rect& source, double alpha = 1.0) const;

    cairo_surface_t* surface() const { return surface_; }
    // The representation of twice the pixels, if any.
    const std::shared_ptr<Image>& doubleDensity() const { return doubleDensity_; }
    // The representation to draw where one pixel of this image covers `devicePixels` device pixels
    // (in either direction): the denser one from 1.5 on.
    const Image& representationFor(double devicePixels) const {
        return doubleDensity_ && devicePixels >= 1.5 ? *doubleDensity_ : *this;
    }
    // Every pixel is stored opaque, its unused byte too: a 1:1 copy is a plain copy of the bytes.
    bool storedOpaque() const { return storedOpaque_; }

  private:
    explicit Image(cairo_surface_t* surface);
    cairo_surface_t* surface_;
    int width_, height_;
    bool storedOpaque_ = false;
    std::shared_ptr<Image> doubleDensity_;
};

}  // namespace platform
