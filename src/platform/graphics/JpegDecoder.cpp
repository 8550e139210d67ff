/*
 * Decodes a JPEG held in memory into a Cairo surface, row by row, through libjpeg functions looked
 * up at run time. Each call keeps its state in a Session on its own stack, which libjpeg's
 * callbacks reach through client_data. The pixel limit is checked once the header is read, the
 * scan and time limits in the progress callback. Once decoding has begun, a refusal goes through
 * stop, which jumps back into decodeJpeg, where the decoder and any surface are released and the
 * reason is reported.
 */
#include "platform/graphics/JpegDecoder.h"

#include <cairo.h>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include <chrono>
#include <utility>
#include <vector>

#include "platform/foundation/SystemLibrary.h"

namespace platform {

namespace {

// libjpeg opened by its fixed name on first use, as the other decoders are.
#define HX_JPEG_FUNCTIONS(X)                                                                                \
    X(jpeg_std_error) X(jpeg_CreateDecompress) X(jpeg_destroy_decompress) X(jpeg_mem_src)                   \
    X(jpeg_read_header) X(jpeg_start_decompress) X(jpeg_read_scanlines) X(jpeg_finish_decompress)            \
    X(jpeg_abort_decompress)

struct Jpeg {
#define HX_JPEG_MEMBER(f) decltype(&::f) f = nullptr;
    HX_JPEG_FUNCTIONS(HX_JPEG_MEMBER)
#undef HX_JPEG_MEMBER
    std::string problem;
};

// The library is resolved once per process, at the first decode. A failed load is kept as well:
// each later call gets the same problem and does not try again.
const Jpeg& jpeg() {
    static const Jpeg once = [] {
        Jpeg j;
        SystemLibrary library = SystemLibrary::open("libjpeg.so.62");
#define HX_JPEG_RESOLVE(f) j.f = reinterpret_cast<decltype(&::f)>(library.function(#f));
        HX_JPEG_FUNCTIONS(HX_JPEG_RESOLVE)
#undef HX_JPEG_RESOLVE
        if (!library.problem().empty()) j.problem = "the JPEG decoder cannot be loaded: " + library.problem();
        return j;
    }();
    return once;
}

using SteadyClock = std::chrono::steady_clock;

struct Session {
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf escape{};
    std::string reason;
    JpegLimits limits;
    SteadyClock::time_point deadline;
    // Here, not in a local: a local changed after setjmp has no known value after the jump.
    cairo_surface_t* surface = nullptr;
};

Session& sessionOf(j_common_ptr cinfo) { return *static_cast<Session*>(cinfo->client_data); }

[[noreturn]] void stop(j_common_ptr cinfo, std::string reason) {
    Session& s = sessionOf(cinfo);
    // The first reason wins; a later one does not replace it.
    if (s.reason.empty()) s.reason = std::move(reason);
    std::longjmp(s.escape, 1);
}

// libjpeg's error_exit must not return, so this one formats the message and leaves by the jump.
[[noreturn]] void failed(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    stop(cinfo, text);
}

// Takes libjpeg's warnings and traces. Damage that libjpeg only warns about therefore does not end
// the decoding.
void quiet(j_common_ptr, int) {}

// Called by libjpeg as it works through the scans and rows: the scan count and the clock.
void watch(j_common_ptr cinfo) {
    Session& s = sessionOf(cinfo);
    // The callback's type is shared with compressors; the cast below holds only for a
    // decompressor.
    if (!cinfo->is_decompressor) return;
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    // Scans count from 1: with maxScans at 100, the start of scan 101 is refused.
    if (d->input_scan_number > s.limits.maxScans)
        stop(cinfo, "more than " + std::to_string(s.limits.maxScans) + " scans");
    if (SteadyClock::now() > s.deadline)
        stop(cinfo, "still decoding after " + std::to_string(s.limits.maxMilliseconds) + " ms");
}

}  // namespace

cairo_surface_t* decodeJpeg(std::string_view bytes, const JpegLimits& limits, std::string* error) {
    const Jpeg& j = jpeg();
    if (!j.problem.empty()) {
        if (error) *error = j.problem;
        return nullptr;
    }
    Session s;
    s.limits = limits;
    s.deadline = SteadyClock::now() + std::chrono::milliseconds(limits.maxMilliseconds);
    jpeg_decompress_struct cinfo{};
    // jpeg_std_error fills the whole table, so our two handlers go in after it. All this precedes
    // jpeg_CreateDecompress, which can already report an error.
    cinfo.err = j.jpeg_std_error(&s.errors);
    s.errors.error_exit = failed;
    s.errors.emit_message = quiet;
    cinfo.client_data = &s;
    // Everything the jump skips is plain data or freed below.
    std::vector<JSAMPLE> row;
    // Returns 0 when set and 1 when stop jumps here. Destroying is valid even if creation failed,
    // because cinfo began zeroed.
    if (setjmp(s.escape)) {
        j.jpeg_destroy_decompress(&cinfo);
        if (s.surface) cairo_surface_destroy(s.surface);
        if (error) *error = "JPEG refused: " + s.reason;
        return nullptr;
    }
    j.jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    // Set after creation, which zeroes the struct except for err and client_data.
    s.progress.progress_monitor = watch;
    cinfo.progress = &s.progress;
    j.jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    if (j.jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) stop(reinterpret_cast<j_common_ptr>(&cinfo), "no image");
    // Multiplied in 64 bits: 50000 by 50000 is 2.5 billion, more than an int holds. The check
    // comes before jpeg_start_decompress, which allocates the working buffers and reads all the
    // scans of a progressive file.
    if (int64_t{cinfo.image_width} * cinfo.image_height > limits.maxPixels)
        stop(reinterpret_cast<j_common_ptr>(&cinfo), "image too large");
    // Must stand between reading the header, which sets a default, and the start, which fixes the
    // conversion.
    cinfo.out_color_space = JCS_RGB;
    j.jpeg_start_decompress(&cinfo);
    const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
    if (cinfo.output_components != 3 || w <= 0 || h <= 0) stop(reinterpret_cast<j_common_ptr>(&cinfo), "no RGB image");
    s.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(s.surface) != CAIRO_STATUS_SUCCESS) stop(reinterpret_cast<j_common_ptr>(&cinfo), "no memory");
    cairo_surface_flush(s.surface);
    unsigned char* data = cairo_image_surface_get_data(s.surface);
    const int stride = cairo_image_surface_get_stride(s.surface);
    row.resize(static_cast<size_t>(w) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        // Taken before the read, which advances output_scanline.
        const int y = static_cast<int>(cinfo.output_scanline);
        if (j.jpeg_read_scanlines(&cinfo, rows, 1) != 1) stop(reinterpret_cast<j_common_ptr>(&cinfo), "cut short");
        // Rows are stride bytes apart, which Cairo chooses, so the step is made in bytes before
        // the cast.
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        // Samples 0x12, 0x34, 0x56 become 0xFF123456, a pixel word in the machine's own byte
        // order.
        for (int x = 0; x < w; ++x)
            out[x] = 0xFF000000u | (uint32_t{row[3 * x]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x + 2];
    }
    // This can still fail and jump, so the session keeps the surface until the return.
    j.jpeg_finish_decompress(&cinfo);
    j.jpeg_destroy_decompress(&cinfo);
    cairo_surface_mark_dirty(s.surface);
    // The caller receives the surface's one reference and must destroy it.
    return std::exchange(s.surface, nullptr);
}

}  // namespace platform
