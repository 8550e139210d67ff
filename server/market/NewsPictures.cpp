/*
 * Draws the news pictures in memory with cairo and hands them out as PNG bytes by key. The first
 * NewsPicture call runs draw for each scene and keeps the strings as long as the process lives, so
 * later calls are lookups. PicturesOf scans the rows and fixed rows of a result for picture keys
 * and copies the matching bytes into a map.
 */
#include "NewsPictures.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "SeededRandom.h"
#include "tables/TableRecords.h"

namespace dataserver {

namespace {

constexpr int kWidth = 120, kHeight = 80;

struct Scene {
    double sky[3];     // top colour of the background
    double ground[3];  // bottom colour
    double line[3];    // the price line
    bool rising;
};

// Scene i belongs to key i + 1. The random seed and the side of the sun follow the index too, so
// moving a scene changes its picture.
const Scene kScenes[kNewsPictureCount] = {
    {{0.20, 0.45, 0.85}, {0.75, 0.88, 1.00}, {0.90, 0.15, 0.15}, true},
    {{0.10, 0.55, 0.45}, {0.80, 0.95, 0.85}, {0.05, 0.45, 0.15}, false},
    {{0.95, 0.55, 0.20}, {1.00, 0.90, 0.70}, {0.70, 0.10, 0.10}, true},
    {{0.35, 0.25, 0.60}, {0.85, 0.80, 0.95}, {0.95, 0.85, 0.20}, true},
    {{0.15, 0.20, 0.30}, {0.45, 0.55, 0.65}, {0.30, 0.90, 0.40}, false},
    {{0.85, 0.30, 0.35}, {1.00, 0.85, 0.85}, {0.20, 0.20, 0.60}, true},
};

// cairo may call this several times for one picture, so the bytes are appended; closure is the png
// string of draw.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string draw(int index) {
    const Scene& s = kScenes[index];
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kHeight);
    cairo_pattern_add_color_stop_rgb(sky, 0, s.sky[0], s.sky[1], s.sky[2]);
    cairo_pattern_add_color_stop_rgb(sky, 1, s.ground[0], s.ground[1], s.ground[2]);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    // A sun in the upper corner.
    cairo_set_source_rgba(cr, 1, 0.95, 0.6, 0.85);
    cairo_arc(cr, index % 2 ? 22 : kWidth - 22, 18, 10, 0, 2 * M_PI);
    cairo_fill(cr);
    SeededRandom random(SeededRandom::hash("news picture", static_cast<uint64_t>(index)));
    // Volume bars along the bottom.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
    for (int x = 4; x < kWidth - 4; x += 8) {
        const double h = random.uniform(4, 18);
        cairo_rectangle(cr, x, kHeight - h, 5, h);
    }
    cairo_fill(cr);
    // A price line drifting up or down.
    double y = s.rising ? 58 : 28;
    cairo_move_to(cr, 0, y);
    for (int x = 6; x <= kWidth; x += 6) {
        // y grows downwards, so a rising line subtracts 1.5 a step. The clamp below keeps it
        // between 10 and 68 of the 80 pixels.
        y += (s.rising ? -1.5 : 1.5) + random.uniform(-5, 5);
        y = std::clamp(y, 10.0, kHeight - 12.0);
        cairo_line_to(cr, x, y);
    }
    cairo_set_source_rgb(cr, s.line[0], s.line[1], s.line[2]);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_destroy(cr);
    std::string png;
    // A failed write leaves an empty string rather than part of a PNG, and PicturesOf skips it.
    if (cairo_surface_write_to_png_stream(surface, appendBytes, &png) != CAIRO_STATUS_SUCCESS) png.clear();
    cairo_surface_destroy(surface);
    return png;
}

}  // namespace

const std::string& NewsPicture(int64_t key) {
    static const std::array<std::string, kNewsPictureCount> pictures = [] {
        std::array<std::string, kNewsPictureCount> all;
        for (int i = 0; i < kNewsPictureCount; ++i) all[static_cast<size_t>(i)] = draw(i);
        return all;
    }();
    static const std::string none;
    // The empty string is static too, so the returned reference stays valid after the call.
    return key >= 1 && key <= kNewsPictureCount ? pictures[static_cast<size_t>(key - 1)] : none;
}

std::map<int64_t, std::string> PicturesOf(const MarketResult& result) {
    std::map<int64_t, std::string> out;
    for (size_t f = 0; f < result.fields.size(); ++f) {
        if (tables::FieldTypeCode(result.fields[f].type) != tables::kFieldDictIndex) continue;
        for (const auto* rows : {&result.rows, &result.fixedRows})
            for (const auto& row : *rows) {
                // A row too short for the field, or a cell that holds no integer, gives null and
                // is skipped.
                const auto* key = f < row.size() ? std::get_if<int64_t>(&row[f]) : nullptr;
                if (!key || out.count(*key)) continue;
                if (const std::string& png = NewsPicture(*key); !png.empty()) out.emplace(*key, png);
            }
    }
    return out;
}

}  // namespace dataserver
