/*
 * Judges renderings for the graphics tests, against a stored PNG or by counting pixels that differ
 * from a background, and encodes JPEG samples for the decoding test. Both judgements reduce a pair
 * of pixels to its largest channel gap and count the pairs above a threshold, so faint differences
 * cost nothing however many there are.
 */
#include "tests/platform/graphics/GoldenImage.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <filesystem>

namespace platform::testing {

namespace {
// Takes the largest gap of the four bytes, alpha included, not their sum: 0xFFFFFFFF against
// 0xFFC8C8C8 gives 55.
int channelDiff(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift = 0; shift < 32; shift += 8)
        d = std::max(d, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return d;
}
}  // namespace

::testing::AssertionResult matchesGolden(const Bitmap& actual, const std::string& goldenDir,
                                         const std::string& name, double maxDifferentFraction) {
    std::filesystem::path golden = std::filesystem::path(goldenDir) / (name + ".png");
    // Tested before the golden is read, so a missing golden can be created this way. Values other
    // than exactly "1" leave the comparison on.
    if (const char* update = std::getenv("HX_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        if (!actual.writePNG(golden)) return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess() << "rewrote " << golden;
    }
    auto expected = Bitmap::readPNG(golden);
    if (!expected) return ::testing::AssertionFailure() << "missing golden image " << golden;
    // Called only while building a failure message, so a passing comparison writes no file.
    auto dumpActual = [&] {
        auto out = std::filesystem::temp_directory_path() / ("hx-golden-actual-" + name + ".png");
        actual.writePNG(out);
        return out.string();
    };
    // Must precede the pixel loop, which uses the rendering's size to index both bitmaps.
    if (expected->width() != actual.width() || expected->height() != actual.height())
        return ::testing::AssertionFailure() << name << ": size " << actual.width() << "x" << actual.height()
                                             << " differs from the golden's " << expected->width() << "x"
                                             << expected->height() << "; rendering in " << dumpActual();
    int different = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (channelDiff(actual.pixel(x, y), expected->pixel(x, y)) > 64) ++different;
    double fraction = double(different) / (actual.width() * actual.height());
    // Exactly the allowed fraction still passes: at 0.01, a 200x100 image may have 200 differing
    // pixels, and 201 fail.
    if (fraction > maxDifferentFraction)
        return ::testing::AssertionFailure() << name << ": " << different << " pixels (" << fraction * 100
                                             << "%) differ from the golden; rendering in " << dumpActual();
    return ::testing::AssertionSuccess();
}

int inkPixels(const Bitmap& bitmap, int x0, int y0, int w, int h, uint32_t background, int tolerance) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (channelDiff(bitmap.pixel(x, y), background) > tolerance) ++n;
    return n;
}

// The pixbuf has no alpha channel, so the low byte of `rgba` has no effect.
std::string jpegBytes(int w, int h, uint32_t rgba) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    gdk_pixbuf_fill(pixbuf, rgba);
    gchar* bytes = nullptr;
    gsize size = 0;
    std::string out;
    // The first null declines error details and the second ends the option list. If encoding
    // fails, the result stays empty, which callers can test.
    if (gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, "jpeg", nullptr, nullptr)) out.assign(bytes, size);
    g_free(bytes);
    g_object_unref(pixbuf);
    return out;
}

}  // namespace platform::testing

// Fontconfig keeps its parsed configuration for the life of the process; not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
