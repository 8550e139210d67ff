/*
 * Turns encoded picture bytes, or the pixels of a bitmap, into a cairo surface owned by an Image,
 * and places that image in a rect for drawing. A file is read whole and takes the same path as
 * bytes in memory: the header picks the decoder and settles the size limits, then JPEG data goes
 * to decodeJpeg and the other formats to GdkPixbuf, whose pixels are rewritten in cairo's layout.
 * The GdkPixbuf functions are reached through a table filled on first use, which has to be found
 * usable before a loader is made. A reason for refusing goes to the caller's error string when one
 * is given.
 */
#include "platform/graphics/Image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/AppLog.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/SystemLibrary.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageHeader.h"
#include "platform/graphics/JpegDecoder.h"

namespace platform {

namespace {

// Larger images are refused rather than allocating gigabytes for a corrupt header.
constexpr int kMaxSide = 16384;

// The image decoders (GdkPixbuf) as a table of their functions, opened by the first image decoded
// instead of at exec: a start-up that decodes no image (the login window) never maps them, nor the
// JPEG library they bring. Opened by its fixed name (platform/foundation/SystemLibrary.h).
#define HX_PIXBUF_FUNCTIONS(X)                                                                               \
    X(gdk_pixbuf_loader_new_with_type) X(gdk_pixbuf_loader_write) X(gdk_pixbuf_loader_close)                 \
    X(gdk_pixbuf_loader_get_pixbuf) X(gdk_pixbuf_get_width) X(gdk_pixbuf_get_height)                         \
    X(gdk_pixbuf_get_n_channels) X(gdk_pixbuf_get_has_alpha) X(gdk_pixbuf_get_rowstride)                     \
    X(gdk_pixbuf_read_pixels)

// One pointer for each name in the list above. They are fit to call only while problem is empty,
// which loaderFor checks before it makes a loader.
struct Pixbuf {
// decltype takes the type from the library's own header without referring to the function itself,
// so the program needs no link to the library.
#define HX_PIXBUF_MEMBER(f) decltype(&::f) f = nullptr;
    HX_PIXBUF_FUNCTIONS(HX_PIXBUF_MEMBER)
#undef HX_PIXBUF_MEMBER
    std::string problem;
};

// The table, opened once; its problem says why when the decoders cannot be opened.
const Pixbuf& decoders() {
    // A local static is initialised once even when several threads arrive together; the later ones
    // wait for the filled table.
    static const Pixbuf once = [] {
        Pixbuf p;
        SystemLibrary library = SystemLibrary::open("libgdk_pixbuf-2.0.so.0");
// The member, its type and the symbol looked up all come from the same token, so they cannot drift
// apart.
#define HX_PIXBUF_RESOLVE(f) p.f = reinterpret_cast<decltype(&::f)>(library.function(#f));
        HX_PIXBUF_FUNCTIONS(HX_PIXBUF_RESOLVE)
#undef HX_PIXBUF_RESOLVE
        if (!library.problem().empty()) {
            p.problem = "the image decoders cannot be loaded: " + library.problem();
            // Once, where a missing linked library used to stop the program: every image is then missing.
            HXLOG_AS("Image", nullptr, "{}", p.problem);
        }
        return p;
    }();
    return once;
}

// GdkPixbufLoader hands the decoder the bytes; the header already said which decoder.
GdkPixbufLoader* loaderFor(const std::string& format, std::string* error) {
    // The gate for the whole table: the pixbuf helpers below run only on what a loader from here
    // produced.
    if (const std::string& problem = decoders().problem; !problem.empty()) {
        if (error) *error = problem;
        return nullptr;
    }
    GError* gerr = nullptr;
    GdkPixbufLoader* loader = decoders().gdk_pixbuf_loader_new_with_type(format.c_str(), &gerr);
    // The message is copied into the string before the GError that holds it is freed.
    if (!loader && error) *error = gerr ? gerr->message : "no decoder for " + format;
    if (gerr) g_error_free(gerr);
    return loader;
}

// Copies 8-bit RGB or RGBA rows, whose colours are not multiplied by alpha, into cairo's
// premultiplied 32-bit pixels. The caller owns the surface returned; the pixbuf stays with its
// owner.
cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pixbuf) {
    int w = decoders().gdk_pixbuf_get_width(pixbuf), h = decoders().gdk_pixbuf_get_height(pixbuf);
    int channels = decoders().gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = decoders().gdk_pixbuf_get_has_alpha(pixbuf);
    int srcStride = decoders().gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* src = decoders().gdk_pixbuf_read_pixels(pixbuf);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    // Cairo wants a flush before its pixels are touched directly and a mark_dirty afterwards, or
    // it may work from stale contents.
    cairo_surface_flush(surface);
    uint8_t* dst = cairo_image_surface_get_data(surface);
    int dstStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        // Rows can be padded at the end, so each start is found from the stride in bytes, not from
        // the width.
        const guchar* s = src + static_cast<size_t>(y) * srcStride;
        auto* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
        for (int x = 0; x < w; ++x, s += channels) {
            // Without alpha a pixel has just three bytes, and s[3] would belong to the next one.
            uint32_t a = alpha ? s[3] : 255;
            // Adding 127 rounds to the nearest value: a colour of 150 at alpha 100 gives 15127 /
            // 255 = 59, where plain division gives 58. Alpha 255 leaves the colour unchanged and
            // alpha 0 makes it 0.
            uint32_t r = (s[0] * a + 127) / 255, g = (s[1] * a + 127) / 255, b = (s[2] * a + 127) / 255;
            d[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

// Takes over the caller's reference to the surface, which the destructor gives back.
Image::Image(cairo_surface_t* surface)
    : surface_(surface),
      width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)) {}

Image::~Image() {
    cairo_surface_destroy(surface_);
}

namespace {
// The constructor of Image is private, so this free function gets a maker from fromData, a member
// that may call it.
std::shared_ptr<Image> fromPixbufImpl(GdkPixbuf* pixbuf, std::string* error,
                                      std::shared_ptr<Image> (*make)(cairo_surface_t*)) {
    // No reason is written here; fromData adds it when there is no pixbuf.
    if (!pixbuf) return nullptr;
    int w = decoders().gdk_pixbuf_get_width(pixbuf), h = decoders().gdk_pixbuf_get_height(pixbuf);
    // Checks the size the decoder really produced; the earlier check knew just the one the header
    // declared.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        if (error) *error = "image too large";
        return nullptr;
    }
    return make(surfaceFromPixbuf(pixbuf));
}
}  // namespace

// The named file alone decides between an image and null. The denser file beside it is an extra:
// if it cannot be used, that is logged and the plain image is still returned.
std::shared_ptr<Image> Image::fromFile(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        if (error) *error = "no such image file: " + path.string();
        return nullptr;
    }
    std::string readError;
    auto bytes = readWholeFile(path, kMaxFileBytes, &readError);
    if (!bytes) {
        if (error) *error = readError;
        return nullptr;
    }
    auto image = fromData(*bytes, error);
    const std::string stem = path.stem().string();
    // A file asked for by its "@2x" name is taken as it is, with no search for a denser one.
    if (!image || stem.ends_with("@2x")) return image;
    const std::filesystem::path denser = path.parent_path() / (stem + "@2x" + path.extension().string());
    if (!std::filesystem::is_regular_file(denser, ec)) return image;
    std::string why;
    auto bytes2 = readWholeFile(denser, kMaxFileBytes, &why);
    // After a failed read, why already holds the reason; otherwise fromData fills it in.
    auto two = bytes2 ? fromData(*bytes2, &why) : nullptr;
    // Only a true double of the image stands in for it.
    if (two && std::abs(two->width_ - 2 * image->width_) <= 1 && std::abs(two->height_ - 2 * image->height_) <= 1)
        image->doubleDensity_ = std::move(two);
    else
        HXLOG_AS("Image", nullptr, "{} is no double of {}: {}", denser.string(), path.string(),
                 two ? std::to_string(two->width_) + "x" + std::to_string(two->height_) + " pixels" : why);
    return image;
}

std::shared_ptr<Image> Image::fromData(std::string_view bytes, std::string* error) {
    if (bytes.empty()) {
        if (error) *error = "empty image data";
        return nullptr;
    }
    // The size comes from the header before any decoding: a small file may declare gigabytes.
    const std::optional<ImageHeader> header = readImageHeader(bytes);
    if (!header) {
        if (error) *error = "no PNG, JPEG or GIF image";
        return nullptr;
    }
    // Both limits are needed. A single frame of 16384x1024 is exactly kMaxPixels and passes,
    // 16384x2048 has too many pixels, and 20000x10 has few but is refused for its side.
    if (header->pixels() > kMaxPixels || header->width > kMaxSide || header->height > kMaxSide) {
        if (error)
            *error =
                "image too large: " + std::to_string(header->width) + "x" + std::to_string(header->height) +
                (header->frames > 1 ? " in " + std::to_string(header->frames) + " frames" : std::string()) +
                " (at most " + std::to_string(kMaxPixels) + " pixels)";
        return nullptr;
    }
    // JPEG has its own decoder with limits on pixels, scans and time, so it does not open the
    // GdkPixbuf table.
    if (header->format == "jpeg") {
        cairo_surface_t* surface = decodeJpeg(bytes, {kMaxPixels, kMaxJpegScans, kMaxDecodeMilliseconds}, error);
        if (!surface) return nullptr;
        auto image = std::shared_ptr<Image>(new Image(surface));
        image->storedOpaque_ = true;  // every pixel written opaque, its unused byte too
        return image;
    }
    GdkPixbufLoader* loader = loaderFor(header->format, error);
    if (!loader) return nullptr;
    GError* gerr = nullptr;
    bool ok = decoders().gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                                 bytes.size(), &gerr);
    // A loader must be closed before its last reference goes, even after a failed write, so the
    // call stands before the && and is not skipped. A failed write has already set gerr, which
    // must not be set twice, hence the null.
    ok = decoders().gdk_pixbuf_loader_close(loader, ok ? &gerr : nullptr) && ok;
    std::shared_ptr<Image> image;
    if (ok) {
        // The first frame of an animation.
        GdkPixbuf* pixbuf = decoders().gdk_pixbuf_loader_get_pixbuf(loader);
        image = fromPixbufImpl(pixbuf, error,
                               [](cairo_surface_t* s) { return std::shared_ptr<Image>(new Image(s)); });
        if (!pixbuf && error) *error = "no image in data";
    } else if (error) {
        *error = gerr ? gerr->message : "unreadable image data";
    }
    if (gerr) g_error_free(gerr);
    // The loader owns the pixbuf, so it is released after the pixels have been copied to the
    // surface.
    g_object_unref(loader);
    return image;
}

namespace {

// Whether every pixel of the bitmap (premultiplied ARGB32) has full alpha.
bool AllOpaque(const Bitmap& bitmap) {
    const uint8_t* data = bitmap.data();
    if (!data || cairo_image_surface_get_format(bitmap.surface()) != CAIRO_FORMAT_ARGB32) return false;
    for (int y = 0; y < bitmap.height(); ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(bitmap.stride()));
        uint32_t all = 0xFF000000u;
        // ANDing a row keeps the top byte at FF only if every alpha in it is FF; a single FE
        // clears a bit.
        for (int x = 0; x < bitmap.width(); ++x) all &= row[x];
        if ((all & 0xFF000000u) != 0xFF000000u) return false;
    }
    return true;
}

}  // namespace

// The pixels are copied, so later drawing into the bitmap does not change the image.
std::shared_ptr<Image> Image::fromBitmap(const Bitmap& bitmap) {
    // A fully opaque copy is kept without alpha: drawn 1:1 it is then copied, not blended. Its pixels,
    // opaque bytes and all, are taken as they are.
    const bool opaque = AllOpaque(bitmap);
    const cairo_format_t format = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    cairo_surface_t* copy = cairo_image_surface_create(format, bitmap.width(), bitmap.height());
    if (opaque && cairo_surface_status(copy) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(copy);
        unsigned char* to = cairo_image_surface_get_data(copy);
        const uint8_t* from = bitmap.data();
        const int stride = cairo_image_surface_get_stride(copy);
        // RGB24 also takes four bytes a pixel, so rows copy unchanged, but the two strides may
        // differ and each row is placed by its own.
        for (int y = 0; to && y < bitmap.height(); ++y)
            std::memcpy(to + ptrdiff_t(y) * stride, from + size_t(y) * size_t(bitmap.stride()),
                        size_t(bitmap.width()) * 4);
        cairo_surface_mark_dirty(copy);
        auto image = std::shared_ptr<Image>(new Image(copy));
        image->storedOpaque_ = to != nullptr;
        return image;
    }
    cairo_t* cr = cairo_create(copy);
    // SOURCE writes the pixels with their alpha as they are, instead of blending them over the new
    // surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, bitmap.surface(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return std::shared_ptr<Image>(new Image(copy));
}

Rect Image::fittedRect(const Rect& dest, ImageScaling scaling) const {
    double w = width_, h = height_;
    switch (scaling) {
        case ImageScaling::kAxesIndependently:
            return dest;
        case ImageScaling::kNone:
            break;
        case ImageScaling::kProportionallyDown:
        case ImageScaling::kProportionallyUpOrDown: {
            // The tighter direction decides: a 200x100 image in a 100x100 rect gets min(0.5, 1) =
            // 0.5 and becomes 100x50, centred 25 below the rect's minimum y edge.
            double f = std::min(dest.width() / w, dest.height() / h);
            // A 50x25 image in that rect has a factor of 2; here it is held at 1 and keeps its
            // size.
            if (scaling == ImageScaling::kProportionallyDown) f = std::min(f, 1.0);
            w *= f;
            h *= f;
            break;
        }
    }
    // At natural size the result can reach outside dest: 200 wide in a rect from 0 to 100 starts
    // at -50. The scaling overload of drawInRect clips it.
    return {dest.midX() - w / 2, dest.midY() - h / 2, w, h};
}

void Image::drawInRect(GraphicsContext& ctx, const Rect& dest, ImageScaling scaling, double alpha) const {
    if (dest.isEmpty()) return;
    // A clip can only be narrowed, so the caller's wider one comes back through restore.
    ctx.save();
    ctx.clipToRect(dest);
    drawInRect(ctx, fittedRect(dest, scaling), Rect(0, 0, width_, height_), alpha);
    ctx.restore();
}

void Image::drawInRect(GraphicsContext& ctx, const Rect& dest, const Rect& source, double alpha) const {
    ctx.drawImage(*this, dest, source, alpha);
}

}  // namespace platform
