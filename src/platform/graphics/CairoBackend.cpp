// The Cairo backend of GraphicsContext: every drawing call of a bitmap or PDF page goes to Cairo, except
// where a cheaper way gives the same pixels on an image surface.
// Sections: helpers (Cairo colours, matrices, gradients; the opaque pixel and Cairo's blend); the kept
// shape coverage (per thread, bounded); CairoBackend: state and clipping, fills (whole-pixel boxes written
// straight in), strokes (lone axis-aligned segments and boxes, shapes drawn again from kept coverage,
// thin lines), gradients, images, glyphs, blur and layers; text layouts drawn glyph by glyph.
#include "platform/graphics/CairoBackend.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/CairoSupport.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextSystem.h"
#include "platform/graphics/ThinLineRaster.h"
#include "platform/graphics/ThinLines.h"

namespace platform::detail {

namespace {

void setSource(cairo_t* cr, const Color& c, double alpha) {
    cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha() * alpha);
}

cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

void addStops(cairo_pattern_t* pattern, const Gradient& g, double alpha) {
    for (size_t i = 0; i < g.numberOfColorStops(); ++i) {
        const Color& c = g.colors()[i];
        cairo_pattern_add_color_stop_rgba(pattern, g.locations()[i], c.red(), c.green(), c.blue(), c.alpha() * alpha);
    }
}

// The opaque pixel Cairo makes of a colour: each channel to 16 bits, then its high byte.
uint32_t opaquePixel(const Color& c) {
    auto channel = [](double v) {
        return static_cast<uint32_t>(static_cast<uint16_t>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5) >> 8);
    };
    return 0xFF000000u | channel(c.red()) << 16 | channel(c.green()) << 8 | channel(c.blue());
}

// The premultiplied pixel Cairo makes of a colour for Pixman: each channel times the alpha to 16 bits,
// then its high byte.
uint32_t premultipliedPixel(const Color& c) {
    auto channel = [](double v) {
        return static_cast<uint32_t>(static_cast<uint16_t>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5) >> 8);
    };
    const double a = std::clamp(c.alpha(), 0.0, 1.0);
    return channel(a) << 24 | channel(c.red() * a) << 16 | channel(c.green() * a) << 8 | channel(c.blue() * a);
}

// a * b / 255 for 8-bit values, rounded as Pixman rounds it.
inline uint32_t MulUn8(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 0x80;
    return ((t >> 8) + t) >> 8;
}

// An opaque colour at coverage a over a pixel, as Cairo's image compositor blends a span of it: each
// channel pair weighted and rounded on its own, halves rounded down (where pixman rounds them up).
inline uint32_t cairoLerp(uint32_t src, uint32_t a, uint32_t dst) {
    auto weigh = [](uint32_t x, uint32_t w) {
        const uint32_t t = (x & 0x00FF00FFu) * w + 0x007F007Fu;
        return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    };
    const uint32_t rest = 255 - a;
    return (weigh(src, a) + weigh(dst, rest)) | (weigh(src >> 8, a) + weigh(dst >> 8, rest)) << 8;
}

// The coverage Cairo gives a shape, rendered once where the shape sits within the pixel grid. A shape
// moved by whole pixels covers the same pixels moved alike: Cairo turns the path into fixed point in
// device space, where a whole-pixel move is exact, and both its filling and its stroking then work on
// differences of those points only.
struct ShapeCoverage {
    bool rendered = false;  // seen once only: a shape drawn once is left to Cairo
    int x = 0, y = 0;       // the covered box from the shape's whole-pixel origin
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;
};

// Kept per thread, keyed by the shape's device points from its whole-pixel origin and how it is drawn.
class ShapeCoverageCache {
  public:
    ShapeCoverage& at(const std::string& key) {
        if (shapes_.size() >= kMaxShapes || bytes_ >= kMaxBytes) {
            shapes_.clear();
            bytes_ = 0;
        }
        return shapes_[key];
    }
    void added(size_t bytes) { bytes_ += bytes; }

  private:
    static constexpr size_t kMaxShapes = 1024, kMaxBytes = size_t(8) << 20;
    std::unordered_map<std::string, ShapeCoverage> shapes_;
    size_t bytes_ = 0;
};

class CairoBackend final : public GraphicsBackend {
public:
    CairoBackend(cairo_surface_t* surface, bool owns) : cr_(cairo_create(surface)), owned_(owns ? surface : nullptr) {
        cairo_set_line_width(cr_, 1.0);
    }
    ~CairoBackend() override {
        cairo_destroy(cr_);
        if (owned_) {
            cairo_surface_finish(owned_);
            cairo_surface_destroy(owned_);
        }
    }

    void save() override {
        cairo_save(cr_);
        clipAtSave_.push_back(clipSerial_);
    }
    void restore() override {
        cairo_restore(cr_);
        // The clip returns to what it was at the save: its listed rects stay good when nothing clipped
        // in between (a text drawn mirrored saves and restores without clipping).
        if (clipAtSave_.empty()) {
            clipSerial_ = ++clipSerials_;
        } else {
            clipSerial_ = clipAtSave_.back();
            clipAtSave_.pop_back();
        }
    }

    void concat(const AffineTransform& t) override {
        cairo_matrix_t m = toCairo(t);
        cairo_transform(cr_, &m);
    }
    AffineTransform transform() const override {
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    }
    void setTransform(const AffineTransform& t) override {
        cairo_matrix_t m = toCairo(t);
        cairo_set_matrix(cr_, &m);
    }

    void clipToPath(const BezierPath& path) override {
        setCairoPath(cr_, path);
        cairo_clip(cr_);
        clipSerial_ = ++clipSerials_;
    }
    void clipToRects(std::span<const Rect> rects) override {
        cairo_new_path(cr_);
        // A view's clip inside its ancestors' (each drawn view clips to its part of the dirty area):
        // a rect that holds the whole clip leaves it as it is, and Cairo's clip is not cut again.
        if (rects.size() == 1 && holdsClip(rects.front())) return;
        clipSerial_ = ++clipSerials_;
        for (const Rect& r : rects) cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr_);
    }
    Rect clipBoundingBox() const override {
        double x0, y0, x1, y1;
        cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
        return {x0, y0, x1 - x0, y1 - y0};
    }
    void setShouldAntialias(bool on) override {
        cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    }

    // A colour nothing of shows, drawn over what is there, changes no pixel (a shadow would still show).
    static bool showsNothing(const Color& colour, const DrawState& state) {
        return !state.shadow && (colour.alpha() <= 0 || state.alpha <= 0);
    }

    void fillPath(const BezierPath& path, const DrawState& state) override {
        if (showsNothing(state.fill, state)) return;
        if (writeAligned(path, state) || drawKeptCoverage(path, state, false)) return;
        fill([&] { setCairoPath(cr_, path); }, state);
    }

    void fillRect(const Rect& r, const DrawState& state) override {
        if (showsNothing(state.fill, state)) return;
        if (auto box = planBox(r, state.fill, state)) return writeBox(*box, state.fill);
        fill(
            [&] {
                cairo_new_path(cr_);
                cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
            },
            state);
    }

    // The image surface drawn into when it is the context's own target (no group), of 32-bit pixels,
    // unscaled and unshifted, so pixels can be written straight in; null otherwise.
    cairo_surface_t* plainImageTarget() {
        cairo_surface_t* target = cairo_get_target(cr_);
        if (cairo_get_group_target(cr_) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
            return nullptr;
        const cairo_format_t format = cairo_image_surface_get_format(target);
        if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return nullptr;
        double ox, oy, sx, sy;
        cairo_surface_get_device_offset(target, &ox, &oy);
        cairo_surface_get_device_scale(target, &sx, &sy);
        if (ox != 0 || oy != 0 || sx != 1 || sy != 1) return nullptr;
        return target;
    }

    // A path of rects only (as appendRect makes them, all turning one way), on whole device pixels in
    // an opaque colour, is written straight into an image surface's pixels as Cairo's fill would set
    // them (writeAlignedBoxes). False (nothing drawn) when the path, colour, transform, clip or target
    // need Cairo's fill.
    bool writeAligned(const BezierPath& path, const DrawState& state) {
        const auto& elements = path.elements();
        if (!writeAlignedRectsDirectly || elements.size() < 5 || elements.size() % 5 != 0 ||
            path.windingRule() != WindingRule::kNonZero)
            return false;
        std::vector<UserBox>& boxes = userBoxes_;
        boxes.clear();
        using Op = BezierPath::Op;
        for (size_t i = 0; i < elements.size(); i += 5) {
            const BezierPath::Element* e = &elements[i];
            const Point a = e[0].p[0], b = e[2].p[0];
            if (e[0].op != Op::kMove || e[1].op != Op::kLine || e[2].op != Op::kLine || e[3].op != Op::kLine ||
                e[4].op != Op::kClose || e[1].p[0].x != b.x || e[1].p[0].y != a.y || e[3].p[0].x != a.x ||
                e[3].p[0].y != b.y || !(a.x <= b.x) || !(a.y <= b.y))
                return false;
            boxes.push_back({a.x, a.y, b.x, b.y});
        }
        return writeAlignedBoxes(boxes, state);
    }

    // The same for rects, with the corners a path of them has.
    void fillRects(std::span<const Rect> rects, const DrawState& state) override {
        if (showsNothing(state.fill, state)) return;
        if (writeAlignedRectsDirectly) {
            std::vector<UserBox>& boxes = userBoxes_;
            boxes.clear();
            for (const Rect& r : rects) boxes.push_back({r.minX(), r.minY(), r.maxX(), r.maxY()});
            if (writeAlignedBoxes(boxes, state)) return;
        }
        GraphicsBackend::fillRects(rects, state);
    }

    // Boxes in user space (x0 <= x1, y0 <= y1), all on whole device pixels, in an opaque colour, written
    // straight into an image surface's pixels as Cairo's fill of them would set them: a chart fills
    // thousands of one-pixel columns a frame, which Cairo tessellates into a quarter-million strips.
    struct UserBox {
        double x0, y0, x1, y1;
    };
    bool writeAlignedBoxes(std::span<const UserBox> userBoxes, const DrawState& state) {
        const Color& c = state.fill;
        if (state.shadow || state.alpha != 1 || c.alpha() != 1 || cairo_get_operator(cr_) != CAIRO_OPERATOR_OVER)
            return false;
        cairo_surface_t* target = plainImageTarget();
        if (!target) return false;
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        auto whole = [](double v) {
            return std::fabs(v) < 1e9 && v == static_cast<double>(static_cast<int64_t>(v));
        };
        // Any axis-aligned scale (a denser screen's too): the boxes' device corners decide below.
        if (m.xy != 0 || m.yx != 0 || m.xx == 0 || m.yy == 0 || !std::isfinite(m.xx) || !std::isfinite(m.yy) ||
            !whole(m.x0) || !whole(m.y0))
            return false;
        // The device boxes, all on whole pixels, or Cairo fills them all.
        using Box = UserBox;
        std::vector<Box>& boxes = deviceBoxes_;
        boxes.clear();
        for (const UserBox& u : userBoxes) {
            const double ax = m.xx * u.x0 + m.x0, bx = m.xx * u.x1 + m.x0;
            const double ay = m.yy * u.y0 + m.y0, by = m.yy * u.y1 + m.y0;
            if (!whole(ax) || !whole(bx) || !whole(ay) || !whole(by)) return false;
            if (ax != bx && ay != by)
                boxes.push_back({std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)});
        }
        // The clip in device pixels; a clip that is no set of whole-pixel rects goes to Cairo.
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr_);
        cairo_restore(cr_);
        if (clip->status != CAIRO_STATUS_SUCCESS) {
            cairo_rectangle_list_destroy(clip);
            return false;
        }
        const double width = cairo_image_surface_get_width(target),
                     height = cairo_image_surface_get_height(target);
        std::vector<Box> clips;
        for (int i = 0; i < clip->num_rectangles; ++i) {
            const cairo_rectangle_t& r = clip->rectangles[i];
            const Box b{std::max(r.x, 0.0), std::max(r.y, 0.0), std::min(r.x + r.width, width),
                        std::min(r.y + r.height, height)};
            if (!whole(b.x0) || !whole(b.y0) || !whole(b.x1) || !whole(b.y1)) {
                cairo_rectangle_list_destroy(clip);
                return false;
            }
            if (b.x0 < b.x1 && b.y0 < b.y1) clips.push_back(b);
        }
        cairo_rectangle_list_destroy(clip);
        const uint32_t pixel = opaquePixel(c);
        cairo_surface_flush(target);
        unsigned char* data = cairo_image_surface_get_data(target);
        const int stride = cairo_image_surface_get_stride(target);
        if (!data) return false;
        Box dirty{width, height, 0, 0};
        for (const Box& b : boxes)
            for (const Box& k : clips) {
                const int x0 = static_cast<int>(std::max(b.x0, k.x0)),
                          x1 = static_cast<int>(std::min(b.x1, k.x1));
                const int y0 = static_cast<int>(std::max(b.y0, k.y0)),
                          y1 = static_cast<int>(std::min(b.y1, k.y1));
                if (x0 >= x1 || y0 >= y1) continue;
                unsigned char* row = data + static_cast<ptrdiff_t>(y0) * stride + static_cast<ptrdiff_t>(x0) * 4;
                if (x1 - x0 == 1) {  // a column
                    for (int y = y0; y < y1; ++y, row += stride) *reinterpret_cast<uint32_t*>(row) = pixel;
                } else {
                    for (int y = y0; y < y1; ++y, row += stride)
                        fillRow(reinterpret_cast<uint32_t*>(row), x1 - x0, pixel);
                }
                dirty = {std::min<double>(dirty.x0, x0), std::min<double>(dirty.y0, y0),
                         std::max<double>(dirty.x1, x1), std::max<double>(dirty.y1, y1)};
            }
        if (dirty.x0 < dirty.x1)
            cairo_surface_mark_dirty_rectangle(target, static_cast<int>(dirty.x0), static_cast<int>(dirty.y0),
                                               static_cast<int>(dirty.x1 - dirty.x0),
                                               static_cast<int>(dirty.y1 - dirty.y0));
        return true;
    }

    // Fills the path `makePath` sets, under its shadow when the state has one.
    template <class MakePath>
    void fill(const MakePath& makePath, const DrawState& state) {
        auto shape = [&] {
            makePath();
            cairo_fill(cr_);
        };
        if (state.shadow) {
            const Shadow sh = *state.shadow;
            cairo_save(cr_);
            drawBlurred(sh.blurRadius, [&] {
                cairo_translate(cr_, sh.offset.width, sh.offset.height);
                setSource(cr_, sh.color, state.alpha);
                shape();
            });
            cairo_restore(cr_);
        }
        setSource(cr_, state.fill, state.alpha);
        shape();
    }

    void strokePath(const BezierPath& path, const DrawState& state) override {
        if (showsNothing(state.stroke, state)) return;
        if (state.shadow) {
            const Shadow sh = *state.shadow;
            DrawState shadowState = state;
            shadowState.shadow.reset();
            shadowState.stroke = sh.color;
            cairo_save(cr_);
            drawBlurred(sh.blurRadius, [&] {
                cairo_translate(cr_, sh.offset.width, sh.offset.height);
                strokePath(path, shadowState);
            });
            cairo_restore(cr_);
        }
        if (ThinLinesScope::active() && strokeThin(path, state)) return;
        if (snapToFractionalPixels(path, state)) return;
        if (fillAxisSegment(path, state) || fillAxisRing(path, state)) return;
        if (drawKeptCoverage(path, state, true)) return;
        setCairoPath(cr_, path);
        setSource(cr_, state.stroke, state.alpha);
        setStrokeStyle(cr_, path);
        const auto& dash = path.lineDash();
        // Cairo rejects negative or all-zero dash patterns; draw those solid.
        bool dashOk = !dash.empty();
        double total = 0;
        for (double d : dash) {
            if (d < 0) dashOk = false;
            total += d;
        }
        if (dashOk && total > 0)
            cairo_set_dash(cr_, dash.data(), static_cast<int>(dash.size()), path.lineDashPhase());
        else
            cairo_set_dash(cr_, nullptr, 0, 0);
        cairo_stroke(cr_);
        cairo_set_dash(cr_, nullptr, 0, 0);
    }

    // On a screen of a fractional density (1.25, 1.5 device pixels a point) a one-point line would
    // straddle device pixels and show as two faint rows: solid thin axis-aligned segments and rect
    // outlines are snapped to whole device pixels there, each at least one pixel wide. Whole densities
    // (1, 2) put such lines on whole pixels already and are left to the paths below. False (nothing
    // drawn) for any other stroke.
    bool snapToFractionalPixels(const BezierPath& path, const DrawState& state) {
        using Op = BezierPath::Op;
        const auto& e = path.elements();
        if (e.empty() || e.size() > 64 || path.lineCap() == LineCap::kRound || state.shadow) return false;
        const auto& dash = path.lineDash();
        if (std::any_of(dash.begin(), dash.end(), [](double d) { return d != 0; })) return false;
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        const auto whole = [](double v) { return v == std::floor(v); };
        if (m.xy != 0 || m.yx != 0 || m.xx == 0 || m.yy == 0 || !std::isfinite(m.xx) || !std::isfinite(m.yy) ||
            (whole(m.xx) && whole(m.yy)))
            return false;
        const double width = path.lineWidth() > 0 ? path.lineWidth() : 1.0;
        const double pixels = std::max(1.0, std::floor(std::max(std::fabs(m.xx), std::fabs(m.yy)) * width + 0.5));
        if (!(pixels <= 6)) return false;
        // The segments: move-line pairs, or a rect's outline (a move, three lines and a close), whose
        // sides reach over the corners as its mitres do.
        std::vector<std::pair<Point, Point>>& segments = snapSegments_;
        segments.clear();
        bool ring = false;
        if (e.size() == 5 && e[0].op == Op::kMove && e[1].op == Op::kLine && e[2].op == Op::kLine &&
            e[3].op == Op::kLine && e[4].op == Op::kClose) {
            ring = true;
            for (int i = 0; i < 4; ++i) segments.push_back({e[i].p[0], e[(i + 1) % 4].p[0]});
        } else {
            if (e.size() % 2 != 0) return false;
            for (size_t i = 0; i < e.size(); i += 2) {
                if (e[i].op != Op::kMove || e[i + 1].op != Op::kLine) return false;
                segments.push_back({e[i].p[0], e[i + 1].p[0]});
            }
        }
        const bool reachOver = ring || path.lineCap() == LineCap::kSquare;
        // The pixels a line across the axis at device place d covers: `pixels` of them, centred on d as
        // nearly as the grid allows.
        const auto across = [&](double d) { return std::floor(d - pixels / 2 + 0.5); };
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        cairo_new_path(cr_);
        for (const auto& [a, b] : segments) {
            const double ax = m.xx * a.x + m.x0, ay = m.yy * a.y + m.y0;
            const double bx = m.xx * b.x + m.x0, by = m.yy * b.y + m.y0;
            const bool horizontal = ay == by && ax != bx, vertical = ax == bx && ay != by;
            if (!horizontal && !vertical) {
                cairo_new_path(cr_);
                cairo_restore(cr_);
                return false;
            }
            const double c = horizontal ? ay : ax;
            const double lo = std::min(horizontal ? ax : ay, horizontal ? bx : by);
            const double hi = std::max(horizontal ? ax : ay, horizontal ? bx : by);
            const double c0 = across(c);
            double l0 = reachOver ? across(lo) : std::floor(lo + 0.5);
            double l1 = reachOver ? across(hi) + pixels : std::floor(hi + 0.5);
            if (l1 <= l0) l1 = l0 + 1;
            if (horizontal)
                cairo_rectangle(cr_, l0, c0, l1 - l0, pixels);
            else
                cairo_rectangle(cr_, c0, l0, pixels, l1 - l0);
        }
        // Overlapping corners are filled once.
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        setSource(cr_, state.stroke, state.alpha);
        cairo_fill(cr_);
        cairo_restore(cr_);
        return true;
    }

    // An undashed stroke under a transform (given in `m`) that only moves or flips whole units: its boxes
    // are the pixels Cairo would cover.
    bool solidOnUnitAxes(const BezierPath& path, cairo_matrix_t& m) const {
        const auto& dash = path.lineDash();
        if (std::any_of(dash.begin(), dash.end(), [](double d) { return d != 0; })) return false;
        cairo_get_matrix(cr_, &m);
        return m.xy == 0 && m.yx == 0 && std::fabs(m.xx) == 1 && std::fabs(m.yy) == 1;
    }

    // Solid segments along an axis, each a subpath of its own, with butt or square ends: Cairo strokes each
    // as one box and composites them as it composites the same boxes filled, so they are filled instead,
    // without the stroker's set-up (a strip's border lines and separators, a list's grid). The boxes are
    // made as Cairo's stroker makes them: from the ends in device space rounded to its fixed point, widened
    // by the half pen so rounded. Several boxes only when no pixel holds two; written straight into the
    // pixels only when all can be. False (nothing drawn) otherwise.
    bool fillAxisSegment(const BezierPath& path, const DrawState& state) {
        using Op = BezierPath::Op;
        const auto& e = path.elements();
        // Cairo strokes as boxes only with mitred joins that reach the corners, whatever the path's bends.
        if (!fillAxisSegments || e.empty() || e.size() % 2 != 0 || e.size() > 64 ||
            path.lineCap() == LineCap::kRound || path.lineJoin() != LineJoin::kMiter ||
            !(path.miterLimit() >= M_SQRT2) || state.shadow)
            return false;
        cairo_matrix_t m;
        if (!solidOnUnitAxes(path, m)) return false;
        const double half = (path.lineWidth() > 0 ? path.lineWidth() : 1.0) / 2;
        const double cap = path.lineCap() == LineCap::kSquare ? half : 0;
        auto onGrid = [](double v) { return std::fabs(v) < 1e6 && v * 256 == std::nearbyint(v * 256); };
        if (!onGrid(half)) return false;
        const auto fixedHalf = static_cast<int64_t>(half * 256), fixedCap = static_cast<int64_t>(cap * 256);
        // Each segment's box in user space (for Cairo's own rect fill when it cannot be written) and in
        // device fixed point.
        struct UserBox {
            double x0, y0, x1, y1;
        };
        UserBox boxes[32];
        int64_t fixedBoxes[32][4];
        bool userOnGrid = onGrid(m.x0) && onGrid(m.y0);
        const size_t n = e.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            if (e[2 * i].op != Op::kMove || e[2 * i + 1].op != Op::kLine) return false;
            const Point a = e[2 * i].p[0], b = e[2 * i + 1].p[0];
            int64_t fa[2], fb[2];
            for (int k = 0; k < 2; ++k) {
                double x = k ? b.x : a.x, y = k ? b.y : a.y;
                cairo_user_to_device(cr_, &x, &y);
                if (!(std::fabs(x) < 1e6 && std::fabs(y) < 1e6)) return false;
                int64_t* f = k ? fb : fa;
                f[0] = static_cast<int64_t>(std::nearbyint(x * 256));
                f[1] = static_cast<int64_t>(std::nearbyint(y * 256));
            }
            // Along an axis once in fixed point, as Cairo sees it.
            const bool horizontal = fa[1] == fb[1] && fa[0] != fb[0], vertical = fa[0] == fb[0] && fa[1] != fb[1];
            if (!horizontal && !vertical) return false;
            int64_t* f = fixedBoxes[i];
            f[0] = std::min(fa[0], fb[0]), f[1] = std::min(fa[1], fb[1]);
            f[2] = std::max(fa[0], fb[0]), f[3] = std::max(fa[1], fb[1]);
            if (horizontal)
                f[0] -= fixedCap, f[2] += fixedCap, f[1] -= fixedHalf, f[3] += fixedHalf;
            else
                f[1] -= fixedCap, f[3] += fixedCap, f[0] -= fixedHalf, f[2] += fixedHalf;
            UserBox& u = boxes[i];
            u = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
            if (a.y == b.y)
                u.x0 -= cap, u.x1 += cap, u.y0 -= half, u.y1 += half;
            else
                u.y0 -= cap, u.y1 += cap, u.x0 -= half, u.x1 += half;
            for (double v : {a.x, a.y, b.x, b.y, u.x0, u.x1, u.y0, u.y1}) userOnGrid = userOnGrid && onGrid(v);
        }
        if (n == 1) {
            if (auto box = planDeviceBox(fixedBoxes[0], state.stroke, state))
                return writeBox(*box, state.stroke), true;
            // Cairo's rect fill gives the stroke's box only when no rounding comes between.
            if (!userOnGrid) return false;
            cairo_new_path(cr_);
            cairo_rectangle(cr_, boxes[0].x0, boxes[0].y0, boxes[0].x1 - boxes[0].x0, boxes[0].y1 - boxes[0].y0);
            setSource(cr_, state.stroke, state.alpha);
            cairo_fill(cr_);
            return true;
        }
        DeviceBox planned[32];
        for (size_t i = 0; i < n; ++i) {
            auto box = planDeviceBox(fixedBoxes[i], state.stroke, state);
            if (!box) return false;
            planned[i] = *box;
            for (size_t k = 0; k < i; ++k)
                if (planned[k].px0 < box->px1 && box->px0 < planned[k].px1 && planned[k].py0 < box->py1 &&
                    box->py0 < planned[k].py1)
                    return false;
        }
        for (size_t i = 0; i < n; ++i) writeBox(planned[i], state.stroke);
        return true;
    }

    // The mitred outline of an axis-aligned rectangle (a move, three lines and a close, as strokeRect
    // makes it): where every edge of the stroke falls on whole pixels Cairo covers the ring between the
    // outer and the inner box wholly, so the ring is written as four boxes, without the stroker's set-up
    // (a scale strip's frame). False (nothing drawn) otherwise.
    bool fillAxisRing(const BezierPath& path, const DrawState& state) {
        using Op = BezierPath::Op;
        const auto& e = path.elements();
        if (!fillAxisSegments || e.size() != 5 || e[0].op != Op::kMove || e[1].op != Op::kLine ||
            e[2].op != Op::kLine || e[3].op != Op::kLine || e[4].op != Op::kClose ||
            path.lineJoin() != LineJoin::kMiter || !(path.miterLimit() >= M_SQRT2) || state.shadow)
            return false;
        cairo_matrix_t m;
        if (!solidOnUnitAxes(path, m)) return false;
        auto whole = [](double v) { return std::fabs(v) < 1e6 && v == std::floor(v); };
        const double half = (path.lineWidth() > 0 ? path.lineWidth() : 1.0) / 2;
        if (!(half * 256 == std::nearbyint(half * 256)) || half > 1e4) return false;
        const auto fixedHalf = static_cast<int64_t>(half * 256);
        int64_t fx[4], fy[4];
        for (int i = 0; i < 4; ++i) {
            double x = e[i].p[0].x, y = e[i].p[0].y;
            cairo_user_to_device(cr_, &x, &y);
            if (!(std::fabs(x) < 1e6 && std::fabs(y) < 1e6)) return false;
            fx[i] = static_cast<int64_t>(std::nearbyint(x * 256));
            fy[i] = static_cast<int64_t>(std::nearbyint(y * 256));
        }
        // The sides turn from along one axis to along the other, as Cairo sees them in fixed point.
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            const bool horizontal = fy[i] == fy[j] && fx[i] != fx[j],
                       vertical = fx[i] == fx[j] && fy[i] != fy[j];
            const bool firstHorizontal = fy[0] == fy[1];
            if (!(i % 2 == 0 ? (firstHorizontal ? horizontal : vertical)
                             : (firstHorizontal ? vertical : horizontal)))
                return false;
        }
        const int64_t x0 = std::min(fx[0], fx[2]), x1 = std::max(fx[0], fx[2]);
        const int64_t y0 = std::min(fy[0], fy[2]), y1 = std::max(fy[0], fy[2]);
        if (x1 - x0 <= 2 * fixedHalf || y1 - y0 <= 2 * fixedHalf) return false;  // no inner box
        const int64_t ox0 = x0 - fixedHalf, oy0 = y0 - fixedHalf, ox1 = x1 + fixedHalf, oy1 = y1 + fixedHalf;
        const int64_t ix0 = x0 + fixedHalf, iy0 = y0 + fixedHalf, ix1 = x1 - fixedHalf, iy1 = y1 - fixedHalf;
        for (int64_t v : {ox0, oy0, ox1, oy1, ix0, iy0, ix1, iy1})
            if (v % 256 != 0) return false;
        const int64_t sides[4][4] = {
            {ox0, oy0, ox1, iy0}, {ox0, iy1, ox1, oy1}, {ox0, iy0, ix0, iy1}, {ix1, iy0, ox1, iy1}};
        // Under a clip of several whole-pixel rects (a cross-hair move's bands) the boxes are written
        // as a fill of whole-pixel rects is.
        if (whole(m.x0) && whole(m.y0)) {
            BezierPath boxes;
            for (const auto& f : sides) {
                const double ux0 = (double(f[0]) / 256 - m.x0) / m.xx,
                             ux1 = (double(f[2]) / 256 - m.x0) / m.xx;
                const double uy0 = (double(f[1]) / 256 - m.y0) / m.yy,
                             uy1 = (double(f[3]) / 256 - m.y0) / m.yy;
                boxes.appendRect(
                    {std::min(ux0, ux1), std::min(uy0, uy1), std::fabs(ux1 - ux0), std::fabs(uy1 - uy0)});
            }
            DrawState asFill = state;
            asFill.fill = state.stroke;
            if (writeAligned(boxes, asFill)) return boxWrites += 4, true;
        }
        DeviceBox planned[4];
        for (int i = 0; i < 4; ++i) {
            auto box = planDeviceBox(sides[i], state.stroke, state);
            if (!box) return false;
            planned[i] = *box;
        }
        for (const DeviceBox& box : planned) writeBox(box, state.stroke);
        return true;
    }

    // A box in device space: its edges in Cairo's fixed point and the pixels it touches.
    struct DeviceBox {
        int64_t f[4];  // x0, y0, x1, y1
        int px0, py0, px1, py1;
    };

    // A rect in user space, unturned, in an opaque colour into an image surface inside one clip rect, can be
    // written from the coverage of its ends (writeBox); none otherwise. Its box in fixed point is the one
    // Cairo's rectangle path makes: the corner rounded to the grid, then the size rounded and added.
    std::optional<DeviceBox> planBox(const Rect& r, const Color& c, const DrawState& state) {
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        if (m.xy != 0 || m.yx != 0) return std::nullopt;
        double ax = r.x(), ay = r.y(), dx = r.width(), dy = r.height();
        cairo_user_to_device(cr_, &ax, &ay);
        cairo_user_to_device_distance(cr_, &dx, &dy);
        int64_t fixed[4];
        const double v[4] = {ax, ay, dx, dy};
        for (int i = 0; i < 4; ++i) {
            if (!(std::fabs(v[i]) < 1e6)) return std::nullopt;
            fixed[i] = static_cast<int64_t>(std::nearbyint(v[i] * 256));  // to even on a tie, as Cairo rounds
        }
        const int64_t f[4] = {std::min(fixed[0], fixed[0] + fixed[2]), std::min(fixed[1], fixed[1] + fixed[3]),
                              std::max(fixed[0], fixed[0] + fixed[2]), std::max(fixed[1], fixed[1] + fixed[3])};
        return planDeviceBox(f, c, state);
    }

    // The same for a box already in device fixed point (x0, y0, x1, y1).
    std::optional<DeviceBox> planDeviceBox(const int64_t (&f)[4], const Color& c, const DrawState& state) {
        if (!reuseShapeCoverage || state.shadow || state.alpha != 1 || c.alpha() != 1 ||
            cairo_get_operator(cr_) != CAIRO_OPERATOR_OVER || cairo_get_antialias(cr_) != CAIRO_ANTIALIAS_DEFAULT)
            return std::nullopt;
        cairo_surface_t* target = plainImageTarget();
        if (!target || cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) return std::nullopt;
        DeviceBox box;
        std::copy(f, f + 4, box.f);
        if (box.f[0] >= box.f[2] || box.f[1] >= box.f[3]) return std::nullopt;
        auto floorPixel = [](int64_t x) { return int(x >= 0 ? x / 256 : -((-x + 255) / 256)); };
        auto place = [&] {
            box.px0 = floorPixel(box.f[0]), box.py0 = floorPixel(box.f[1]);
            box.px1 = floorPixel(box.f[2] + 255), box.py1 = floorPixel(box.f[3] + 255);
        };
        place();
        if (!clipHolds(box.px0, box.py0, box.px1, box.py1)) {
            // Through a clip of one whole-pixel rect a box sets the pixels of its part inside that rect
            // alone, as that part filled unclipped would (a tab strip reaching past its group).
            const std::vector<cairo_rectangle_t>& clip = listedClip();
            if (clip.size() != 1) return std::nullopt;
            const cairo_rectangle_t& r = clip.front();
            if (r.x != std::floor(r.x) || r.y != std::floor(r.y) || r.width != std::floor(r.width) ||
                r.height != std::floor(r.height))
                return std::nullopt;
            const int64_t c[4] = {int64_t(r.x) * 256, int64_t(r.y) * 256, int64_t(r.x + r.width) * 256,
                                  int64_t(r.y + r.height) * 256};
            box.f[0] = std::max(box.f[0], c[0]), box.f[1] = std::max(box.f[1], c[1]);
            box.f[2] = std::min(box.f[2], c[2]), box.f[3] = std::min(box.f[3], c[3]);
            if (box.f[0] >= box.f[2] || box.f[1] >= box.f[3]) return std::nullopt;
            place();
        }
        if (box.px0 < 0 || box.py0 < 0 || box.px1 > cairo_image_surface_get_width(target) ||
            box.py1 > cairo_image_surface_get_height(target))
            return std::nullopt;
        return box;
    }

    // Cairo covers each pixel of a box's row alike but at its two ends, and each row alike but the first
    // and last. So the coverage Cairo gives the box cut down to two columns and rows at each end (kept per
    // thread for the edges' places within their pixels) is spread over the box and blended as Cairo
    // blends it.
    void writeBox(const DeviceBox& box, const Color& c) {
        cairo_surface_t* target = cairo_get_target(cr_);
        const int px0 = box.px0, py0 = box.py0, w = box.px1 - box.px0, h = box.py1 - box.py0;
        const int cw = std::min(w, 4), ch = std::min(h, 4);
        const int64_t cx0 = box.f[0] - int64_t(px0) * 256, cy0 = box.f[1] - int64_t(py0) * 256;
        const int64_t cx1 = box.f[2] - int64_t(box.px1 - cw) * 256, cy1 = box.f[3] - int64_t(box.py1 - ch) * 256;
        const uint64_t key = uint64_t(cx0) | uint64_t(cy0) << 8 | uint64_t(cx1) << 16 | uint64_t(cy1) << 28;
        static thread_local std::unordered_map<uint64_t, std::vector<uint8_t>> kept;
        if (kept.size() > 4096) kept.clear();
        auto [it, fresh] = kept.try_emplace(key);
        std::vector<uint8_t>& cover = it->second;
        if (fresh) {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, cw, ch);
            cairo_t* cr = cairo_create(surface);
            cairo_rectangle(cr, cx0 / 256.0, cy0 / 256.0, (cx1 - cx0) / 256.0, (cy1 - cy0) / 256.0);
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
            cairo_fill(cr);
            cairo_destroy(cr);
            cairo_surface_flush(surface);
            const unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            cover.assign(size_t(cw) * size_t(ch), 0);
            for (int y = 0; data && y < ch; ++y)
                std::memcpy(&cover[size_t(y) * size_t(cw)], data + y * stride, size_t(cw));
            cairo_surface_destroy(surface);
        }
        // Each row of the cut-down box spread to the box's width: its inner column stands for all.
        static thread_local std::vector<uint8_t> rows;
        rows.resize(size_t(ch) * size_t(w));
        for (int y = 0; y < ch; ++y) {
            const uint8_t* from = &cover[size_t(y) * size_t(cw)];
            uint8_t* to = &rows[size_t(y) * size_t(w)];
            if (w == cw) {
                std::memcpy(to, from, size_t(w));
            } else {
                to[0] = from[0], to[1] = from[1];
                std::memset(to + 2, from[1], size_t(w - 4));
                to[w - 2] = from[2], to[w - 1] = from[3];
            }
        }
        unsigned char* data = cairo_image_surface_get_data(target);
        if (!data) return;
        cairo_surface_flush(target);
        const int stride = cairo_image_surface_get_stride(target);
        const uint32_t pixel = opaquePixel(c);
        // Whether each kept row covers the box's width whole, decided once for all the rows it stands for.
        bool full[4];
        for (int y = 0; y < ch; ++y) {
            const uint8_t* a = &rows[size_t(y) * size_t(w)];
            full[y] = std::all_of(a, a + std::min(w, 2), [](uint8_t v) { return v == 255; }) && a[w - 1] == 255;
        }
        auto rowAt = [&](int y) { return reinterpret_cast<uint32_t*>(data + ptrdiff_t(py0 + y) * stride) + px0; };
        auto writeRow = [&](int y, int from) {
            uint32_t* d = rowAt(y);
            const uint8_t* a = &rows[size_t(from) * size_t(w)];
            if (full[from]) {
                fillRow(d, w, pixel);
            } else if (w == cw) {
                blendRow(a, d, w, pixel);
            } else {
                // The inner columns share one coverage: blended with the colour's part weighed once.
                blendRow(a, d, 2, pixel);
                blendSpan(a[2], d + 2, w - 4, pixel);
                blendRow(a + w - 2, d + w - 2, 2, pixel);
            }
        };
        if (h == ch) {
            for (int y = 0; y < h; ++y) writeRow(y, y);
        } else {
            // Two rows at each end of their own; the inner rows all as the second.
            writeRow(0, 0), writeRow(1, 1);
            if (full[1])
                fillRows(rowAt(2), stride / int(sizeof(uint32_t)), w, h - 4, pixel);
            else
                for (int y = 2; y < h - 2; ++y) writeRow(y, 1);
            writeRow(h - 2, ch - 2), writeRow(h - 1, ch - 1);
        }
        cairo_surface_mark_dirty_rectangle(target, px0, py0, w, h);
        ++boxWrites;
    }

    static void setStrokeStyle(cairo_t* cr, const BezierPath& path) {
        static const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
        static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                                  CAIRO_LINE_JOIN_BEVEL};
        cairo_set_line_width(cr, path.lineWidth() > 0 ? path.lineWidth() : 1.0);
        cairo_set_line_cap(cr, caps[static_cast<int>(path.lineCap())]);
        cairo_set_line_join(cr, joins[static_cast<int>(path.lineJoin())]);
        cairo_set_miter_limit(cr, path.miterLimit());
    }

    // Whether one whole-pixel rect of the clip holds the device box [x0, x1) x [y0, y1).
    // The clip's device rects; none when Cairo cannot list it as rects. Cairo's list is copied out, so
    // it is kept until the clip may have changed.
    const std::vector<cairo_rectangle_t>& listedClip() {
        if (clipListed_ != clipSerial_) {
            cairo_save(cr_);
            cairo_identity_matrix(cr_);
            cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr_);
            cairo_restore(cr_);
            clipRects_.clear();
            if (clip->status == CAIRO_STATUS_SUCCESS)
                clipRects_.assign(clip->rectangles, clip->rectangles + clip->num_rectangles);
            cairo_rectangle_list_destroy(clip);
            clipListed_ = clipSerial_;
        }
        return clipRects_;
    }

    // Every box written straight in asks this.
    bool clipHolds(int x0, int y0, int x1, int y1) {
        for (const cairo_rectangle_t& r : listedClip())
            if (r.x <= x0 && r.y <= y0 && r.x + r.width >= x1 && r.y + r.height >= y1) return true;
        return false;
    }

    // Whether a user-space rect, unturned, holds every rect of a clip listed as rects.
    bool holdsClip(const Rect& u) {
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        if (m.xy != 0 || m.yx != 0) return false;
        double x0 = u.x(), y0 = u.y(), x1 = u.maxX(), y1 = u.maxY();
        cairo_user_to_device(cr_, &x0, &y0);
        cairo_user_to_device(cr_, &x1, &y1);
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        const std::vector<cairo_rectangle_t>& clip = listedClip();
        if (clip.empty()) return false;
        for (const cairo_rectangle_t& r : clip)
            if (!(x0 <= r.x && y0 <= r.y && r.x + r.width <= x1 && r.y + r.height <= y1)) return false;
        return true;
    }

    // A small shape filled (or stroked, solid, unscaled and unturned) in an opaque or see-through colour
    // into an image surface, inside one clip rect, drawn a second time or more: its coverage as Cairo
    // rendered it is blended in where the shape lands now. That gives the pixels of Cairo's own fill or
    // stroke at a small part of its cost (a calendar's round day marks, a list's separators, a window's
    // button rims). False (nothing drawn) when Cairo must draw it.
    bool drawKeptCoverage(const BezierPath& path, const DrawState& state, bool stroke) {
        using Op = BezierPath::Op;
        const Color& c = stroke ? state.stroke : state.fill;
        const auto& elements = path.elements();
        if (!reuseShapeCoverage || elements.empty() || elements.size() > 64 || state.shadow || state.alpha != 1 ||
            !(c.alpha() > 0 && c.alpha() <= 1) || cairo_get_operator(cr_) != CAIRO_OPERATOR_OVER ||
            cairo_get_antialias(cr_) != CAIRO_ANTIALIAS_DEFAULT)
            return false;
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        const double lineWidth = path.lineWidth() > 0 ? path.lineWidth() : 1.0;
        if (stroke) {
            // A stroke's pen follows the transform's scale and turn; flips only mirror it.
            const auto& dash = path.lineDash();
            if (std::fabs(m.xx) != 1 || std::fabs(m.yy) != 1 || m.xy != 0 || m.yx != 0 ||
                std::any_of(dash.begin(), dash.end(), [](double d) { return d != 0; }) ||
                !(lineWidth <= 16) || !(path.miterLimit() <= 16))
                return false;
        }
        cairo_surface_t* target = plainImageTarget();
        if (!target || cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) return false;
        // The device points in Cairo's fixed point (a 256th of a pixel, rounded half to even as Cairo
        // rounds), and their box.
        std::vector<int32_t>& pts = points();
        pts.clear();
        int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
        for (const auto& e : elements) {
            const int n = e.op == Op::kCurve ? 3 : e.op == Op::kClose ? 0 : 1;
            for (int i = 0; i < n; ++i) {
                double x = e.p[i].x, y = e.p[i].y;
                cairo_user_to_device(cr_, &x, &y);
                if (!(std::fabs(x) < 1e6 && std::fabs(y) < 1e6)) return false;
                const auto fx = static_cast<int32_t>(std::nearbyint(x * 256)),
                           fy = static_cast<int32_t>(std::nearbyint(y * 256));
                pts.push_back(fx);
                pts.push_back(fy);
                x0 = std::min<int64_t>(x0, fx), y0 = std::min<int64_t>(y0, fy);
                x1 = std::max<int64_t>(x1, fx), y1 = std::max<int64_t>(y1, fy);
            }
        }
        if (pts.empty()) return false;
        // A stroke whose every step runs along an axis (a tab's open outline) is kept shortened: Cairo
        // strokes it as boxes, but their union still costs a tessellation, while the pixels of a long
        // straight stretch are all alike across it. Such fills are boxes Cairo fills faster.
        const bool alongAxes = rectilinear(elements, pts);
        if (alongAxes && !stroke) return false;
        // The box Cairo may cover: a stroke reaches past its points by at most its mitres (where segments
        // join) or its square ends.
        const bool joins = std::adjacent_find(elements.begin(), elements.end(), [](const auto& a, const auto& b) {
                               return a.op != Op::kMove && b.op != Op::kMove;
                           }) != elements.end();
        const double spread = joins && path.lineJoin() == LineJoin::kMiter ? std::max(path.miterLimit(), 1.5) : 1.5;
        const int reach = stroke ? int(std::ceil(lineWidth / 2 * spread)) + 1 : 1;
        auto floorPixel = [](int64_t f) { return int(f >= 0 ? f / 256 : -((-f + 255) / 256)); };
        const int ox = floorPixel(x0) - reach, oy = floorPixel(y0) - reach;
        const int boxW = floorPixel(x1 + 255) + reach - ox, boxH = floorPixel(y1 + 255) + reach - oy;
        if ((!alongAxes && int64_t(boxW) * boxH > 65536) || boxW > 2048 || boxH > 2048) return false;
        // Only a shape whose covered pixels lie inside the bitmap and one clip rect: its coverage then needs
        // no cutting. The box above is a bound; once the shape is rendered, its covered part is known (a
        // view's round button fills its bounds, which clip it, while its bound reaches a pixel past them).
        const int targetW = cairo_image_surface_get_width(target), targetH = cairo_image_surface_get_height(target);
        auto inside = [&](int bx0, int by0, int bx1, int by1) {
            return bx0 >= 0 && by0 >= 0 && bx1 <= targetW && by1 <= targetH && clipHolds(bx0, by0, bx1, by1);
        };
        const bool boundInside = inside(ox, oy, ox + boxW, oy + boxH);
        // A shape whose points already leave them is cut for sure: left to Cairo, and not kept.
        if (!boundInside && !inside(ox + reach, oy + reach, ox + boxW - reach, oy + boxH - reach)) return false;

        // The key: how the shape is drawn, its steps and its points from the box's corner.
        char bytes[40 + 64 + 64 * 3 * 8];
        size_t size = 0;
        auto put = [&](const auto& v) {
            std::memcpy(bytes + size, &v, sizeof v);
            size += sizeof v;
        };
        put(stroke);
        if (stroke) {
            put(static_cast<int8_t>(m.xx));
            put(static_cast<int8_t>(m.yy));
            put(lineWidth);
            put(static_cast<int8_t>(path.lineCap()));
            put(static_cast<int8_t>(path.lineJoin()));
            put(path.miterLimit());
        } else {
            put(static_cast<int8_t>(path.windingRule()));
        }
        for (const auto& e : elements) put(static_cast<int8_t>(e.op));
        for (size_t i = 0; i < pts.size(); i += 2) {
            pts[i] -= ox * 256;
            pts[i + 1] -= oy * 256;
        }
        // How many times each column and row of the kept (shortened) coverage is laid down.
        std::vector<int>& columns = repeats(0);
        std::vector<int>& rows = repeats(1);
        int keptW = boxW, keptH = boxH;
        if (alongAxes) {
            // Along the axes, no join or end reaches past the half pen (a turn's mitre is square).
            const int near = int(std::ceil(lineWidth / 2)) + 1;
            keptW = shorten(pts, 0, near, boxW, columns);
            keptH = shorten(pts, 1, near, boxH, rows);
            if (int64_t(keptW) * keptH > 65536) return false;
        }
        for (size_t i = 0; i < pts.size(); i += 2) {
            put(pts[i]);
            put(pts[i + 1]);
        }
        static thread_local std::string key;
        key.assign(bytes, size);
        static thread_local ShapeCoverageCache cache;
        ShapeCoverage& shape = cache.at(key);
        if (!shape.rendered) {
            if (shape.width == 0) {  // first sight: Cairo draws it
                shape.width = -1;
                return false;
            }
            render(shape, path, stroke, stroke ? m.xx : 1, stroke ? m.yy : 1, keptW, keptH);
            cache.added(shape.alpha.size());
        }
        if (alongAxes) {
            if (shape.width <= 0) return true;  // covers nothing
            // The covered box laid out at full length.
            auto laidOut = [](const std::vector<int>& n, int from, int count) {
                int start = 0, length = 0;
                for (int i = 0; i < from; ++i) start += n[size_t(i)];
                for (int i = from; i < from + count; ++i) length += n[size_t(i)];
                return std::pair{start, length};
            };
            const auto [sx, sw] = laidOut(columns, shape.x, shape.width);
            const auto [sy, sh] = laidOut(rows, shape.y, shape.height);
            if (!boundInside && !inside(ox + sx, oy + sy, ox + sx + sw, oy + sy + sh)) return false;
            if (c.alpha() != 1) return false;
            blendRepeated(target, shape, columns, rows, ox + sx, oy + sy, sw, opaquePixel(c));
            ++keptCoverageDraws;
            return true;
        }
        if (!boundInside && (shape.width <= 0 || !inside(ox + shape.x, oy + shape.y, ox + shape.x + shape.width,
                                                         oy + shape.y + shape.height)))
            return false;
        if (c.alpha() == 1)
            blend(target, shape, ox, oy, opaquePixel(c));
        else
            blendTranslucent(target, shape, ox, oy, premultipliedPixel(c));
        ++keptCoverageDraws;
        return true;
    }

    static std::vector<int>& repeats(int axis) {
        static thread_local std::vector<int> kept[2];
        return kept[axis];
    }

    // Shortens the long stretches of an axis-aligned shape along one axis (0: x, 1: y) of its fixed
    // points (from the box's corner): where no point lies within `reach` pixels, the whole pixels between
    // are alike across the shape, so all but two are taken out and the points beyond moved back by whole
    // pixels, which keeps every edge at its place within its pixel. `times` gets how many times each pixel
    // of the shortened extent stands; returns that extent.
    static int shorten(std::vector<int32_t>& pts, int axis, int reach, int extent, std::vector<int>& times) {
        static thread_local std::vector<int32_t> places;
        places.clear();
        for (size_t i = size_t(axis); i < pts.size(); i += 2) places.push_back(pts[i]);
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        times.assign(size_t(extent), 1);
        // Each gap's first whole pixel past the reach of the point before it, and how many are taken.
        int taken = 0;
        static thread_local std::vector<std::pair<int32_t, int>> cuts;  // (place from which on, pixels)
        cuts.clear();
        for (size_t i = 0; i + 1 < places.size(); ++i) {
            const int first = (places[i] + 255) / 256 + reach, last = places[i + 1] / 256 - reach;  // [first, last)
            const int alike = last - first;
            if (alike <= 2) continue;
            const int cut = alike - 2;
            times[size_t(first)] += cut;
            for (int k = 1; k <= cut; ++k) times[size_t(first + k)] = 0;
            cuts.emplace_back(places[i + 1], cut);
            taken += cut;
        }
        if (!taken) return extent;
        // The pixels taken out counted on the one that stands for them.
        times.erase(std::remove(times.begin(), times.end(), 0), times.end());
        for (size_t i = size_t(axis); i < pts.size(); i += 2) {
            int32_t back = 0;
            for (const auto& [from, pixels] : cuts)
                if (pts[i] >= from) back += pixels * 256;
            pts[i] -= back;
        }
        return extent - taken;
    }

    // Blends a shortened coverage laid out at full length (each column and row repeated as many times as
    // it stands for), its covered box's corner at (x, y) and `width` wide there, pixel for pixel as
    // blend() would: a repeated column is one run under one coverage, and a row's covered runs are
    // listed once for all the rows it stands for.
    static void blendRepeated(cairo_surface_t* target, const ShapeCoverage& shape, const std::vector<int>& columns,
                              const std::vector<int>& rows, int x, int y, int width, uint32_t pixel) {
        unsigned char* data = cairo_image_surface_get_data(target);
        if (!data) return;
        cairo_surface_flush(target);
        const int stride = cairo_image_surface_get_stride(target);
        const int* times = columns.data() + shape.x;
        struct Run {
            int at, length;
            uint8_t alpha;
        };
        static thread_local std::vector<Run> runs;
        int dy = y;
        for (int r = 0; r < shape.height; ++r) {
            const uint8_t* a = &shape.alpha[size_t(r) * size_t(shape.width)];
            runs.clear();
            for (int c = 0, at = 0; c < shape.width; at += times[c], ++c)
                if (a[c]) runs.push_back({at, times[c], a[c]});
            for (int n = rows[size_t(shape.y + r)]; n > 0; --n, ++dy) {
                uint32_t* d = reinterpret_cast<uint32_t*>(data + ptrdiff_t(dy) * stride) + x;
                for (const Run& run : runs) {
                    if (run.length == 1)
                        d[run.at] = run.alpha == 255 ? pixel : cairoLerp(pixel, run.alpha, d[run.at]);
                    else
                        blendSpan(run.alpha, d + run.at, run.length, pixel);
                }
            }
        }
        cairo_surface_mark_dirty_rectangle(target, x, y, width, dy - y);
    }

    // Whether every step of the path runs along an axis (in fixed device points): Cairo fills and strokes
    // such a path as boxes, faster than a kept coverage is blended.
    static bool rectilinear(const std::vector<BezierPath::Element>& elements, const std::vector<int32_t>& pts) {
        using Op = BezierPath::Op;
        size_t k = 0, start = 0;
        bool any = false;
        auto along = [&](size_t a, size_t b) { return pts[a] == pts[b] || pts[a + 1] == pts[b + 1]; };
        for (const auto& e : elements) {
            if (e.op == Op::kCurve) return false;
            if (e.op == Op::kMove) {
                start = k;
                k += 2;
            } else if (e.op == Op::kLine) {
                if (k > 0 && !along(k - 2, k)) return false;
                any = true;
                k += 2;
            } else if (k > 0 && !along(k - 2, start)) {
                return false;
            }
        }
        return any;
    }

    // Renders the shape (its fixed points from the box's corner in points()) with Cairo into an alpha
    // surface, and keeps the part that is covered at all.
    static void render(ShapeCoverage& shape, const BezierPath& path, bool stroke, double flipX, double flipY,
                       int width, int height) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
        cairo_t* cr = cairo_create(surface);
        // A flipped stroke is drawn flipped alike, each point given so that it lands exactly on its own.
        cairo_matrix_t flip;
        cairo_matrix_init(&flip, flipX, 0, 0, flipY, 0, 0);
        cairo_set_matrix(cr, &flip);
        cairo_new_path(cr);
        const std::vector<int32_t>& pts = points();
        size_t k = 0;
        auto next = [&] {
            const double x = flipX * pts[k] / 256.0, y = flipY * pts[k + 1] / 256.0;
            k += 2;
            return std::pair{x, y};
        };
        using Op = BezierPath::Op;
        for (const auto& e : path.elements()) {
            if (e.op == Op::kMove) {
                auto [x, y] = next();
                cairo_move_to(cr, x, y);
            } else if (e.op == Op::kLine) {
                auto [x, y] = next();
                cairo_line_to(cr, x, y);
            } else if (e.op == Op::kCurve) {
                auto [ax, ay] = next();
                auto [bx, by] = next();
                auto [cx, cy] = next();
                cairo_curve_to(cr, ax, ay, bx, by, cx, cy);
            } else {
                cairo_close_path(cr);
            }
        }
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        if (stroke) {
            setStrokeStyle(cr, path);
            cairo_stroke(cr);
        } else {
            cairo_set_fill_rule(cr, path.windingRule() == WindingRule::kEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                                  : CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        auto alpha = [&](int x, int y) { return data[y * stride + x]; };
        int bx0 = width, by0 = height, bx1 = 0, by1 = 0;
        for (int y = 0; data && y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (alpha(x, y)) {
                    bx0 = std::min(bx0, x), by0 = std::min(by0, y);
                    bx1 = std::max(bx1, x + 1), by1 = std::max(by1, y + 1);
                }
        shape.rendered = true;
        shape.width = shape.height = 0;
        if (bx0 < bx1) {
            shape.x = bx0, shape.y = by0, shape.width = bx1 - bx0, shape.height = by1 - by0;
            shape.alpha.resize(size_t(shape.width) * size_t(shape.height));
            for (int y = 0; y < shape.height; ++y)
                for (int x = 0; x < shape.width; ++x)
                    shape.alpha[size_t(y) * size_t(shape.width) + size_t(x)] = alpha(bx0 + x, by0 + y);
        }
        cairo_surface_destroy(surface);
    }
    static std::vector<int32_t>& points() {
        static thread_local std::vector<int32_t> kept;
        return kept;
    }

    // One row of coverage blended in the opaque pixel. The blend needs no branch: full coverage gives the
    // pixel and none leaves the target as it was, so four pixels go at once where the processor can.
    static void blendRow(const uint8_t* a, uint32_t* d, int width, uint32_t pixel) {
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(0x7F);
        const __m128i src = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(pixel)), zero);
        // x * w / 255 per 16-bit channel, rounded as cairoLerp rounds it.
        auto weigh = [&](__m128i v, __m128i w) {
            const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, w), half);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        auto lerp = [&](__m128i dst, __m128i w) {
            return _mm_add_epi16(weigh(src, w), weigh(dst, _mm_sub_epi16(full, w)));
        };
        for (; x + 4 <= width; x += 4) {
            int32_t four;
            std::memcpy(&four, a + x, sizeof four);
            if (four == 0) continue;
            // Whole coverage gives the pixel itself (the inside of a round mark).
            if (four == -1) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_set1_epi32(static_cast<int>(pixel)));
                continue;
            }
            // Each pixel's coverage in its four channels.
            __m128i w = _mm_cvtsi32_si128(four);
            w = _mm_unpacklo_epi8(w, w);
            w = _mm_unpacklo_epi16(w, w);
            const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
            const __m128i lo = lerp(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(w, zero));
            const __m128i hi = lerp(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(w, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; x < width; ++x) {
            if (a[x] == 255)
                d[x] = pixel;
            else if (a[x])
                d[x] = cairoLerp(pixel, a[x], d[x]);
        }
    }

    // A run of pixels under one coverage, blended exactly as blendRow blends each of them.
    static void blendSpan(uint8_t alpha, uint32_t* d, int width, uint32_t pixel) {
        if (alpha == 0) return;
        if (alpha == 255) return fillRow(d, width, pixel);
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x7F);
        auto weigh = [&](__m128i v, __m128i w) {
            const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, w), half);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        const __m128i srcPart =
            weigh(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(pixel)), zero), _mm_set1_epi16(alpha));
        const __m128i rest = _mm_set1_epi16(static_cast<int16_t>(255 - alpha));
        for (; x + 4 <= width; x += 4) {
            const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
            const __m128i lo = _mm_add_epi16(srcPart, weigh(_mm_unpacklo_epi8(dst, zero), rest));
            const __m128i hi = _mm_add_epi16(srcPart, weigh(_mm_unpackhi_epi8(dst, zero), rest));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; x < width; ++x) d[x] = cairoLerp(pixel, alpha, d[x]);
    }

    static void fillRow(uint32_t* d, int width, uint32_t pixel) {
        // A long row by the C library's wide fill, which takes the processor's widest stores (a pane's
        // background row in a third of the time of four pixels a store).
        static_assert(sizeof(wchar_t) == sizeof(uint32_t));
        if (width >= 32) {
            wmemset(reinterpret_cast<wchar_t*>(d), static_cast<wchar_t>(pixel), size_t(width));
            return;
        }
        int x = 0;
#if defined(__SSE2__)
        const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
        for (; x + 4 <= width; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), four);
#endif
        for (; x < width; ++x) d[x] = pixel;
    }

    // `count` rows of `width` pixels, `pitch` pixels apart. A narrow column (a split bar, a window's edge)
    // costs a few stores a row, not a call.
    static void fillRows(uint32_t* d, ptrdiff_t pitch, int width, int count, uint32_t pixel) {
        if (width >= 32) {
            for (int y = 0; y < count; ++y, d += pitch) fillRow(d, width, pixel);
            return;
        }
        switch (width) {
            case 1:
                for (int y = 0; y < count; ++y, d += pitch) d[0] = pixel;
                return;
            case 2:
                for (int y = 0; y < count; ++y, d += pitch) d[0] = d[1] = pixel;
                return;
            case 3:
                for (int y = 0; y < count; ++y, d += pitch) d[0] = d[1] = d[2] = pixel;
                return;
            default:
                for (int y = 0; y < count; ++y, d += pitch) fillRow(d, width, pixel);
        }
    }

    // Blends the kept coverage in the opaque pixel, the shape's box at (ox, oy) inside the target, as
    // Cairo blends an opaque colour's spans.
    static void blend(cairo_surface_t* target, const ShapeCoverage& shape, int ox, int oy, uint32_t pixel) {
        unsigned char* data = cairo_image_surface_get_data(target);
        if (shape.width <= 0 || !data) return;
        cairo_surface_flush(target);
        const int stride = cairo_image_surface_get_stride(target);
        const int sx = ox + shape.x, sy = oy + shape.y;
        for (int y = 0; y < shape.height; ++y)
            blendRow(&shape.alpha[size_t(y) * size_t(shape.width)],
                     reinterpret_cast<uint32_t*>(data + ptrdiff_t(sy + y) * stride) + sx, shape.width, pixel);
        cairo_surface_mark_dirty_rectangle(target, sx, sy, shape.width, shape.height);
    }

    // Blends the kept coverage in a see-through colour (its premultiplied pixel) as Pixman composites a
    // solid colour through a coverage mask: each channel of the colour weighed by the coverage, over the
    // target weighed by what that leaves of its alpha, both rounded as Pixman rounds them.
    static void blendTranslucent(cairo_surface_t* target, const ShapeCoverage& shape, int ox, int oy,
                                 uint32_t pixel) {
        unsigned char* data = cairo_image_surface_get_data(target);
        if (shape.width <= 0 || !data) return;
        cairo_surface_flush(target);
        const int stride = cairo_image_surface_get_stride(target);
        const int sx = ox + shape.x, sy = oy + shape.y;
        const auto mul = MulUn8;
        const uint32_t alpha = pixel >> 24;
        for (int y = 0; y < shape.height; ++y) {
            const uint8_t* a = &shape.alpha[size_t(y) * size_t(shape.width)];
            uint32_t* d = reinterpret_cast<uint32_t*>(data + ptrdiff_t(sy + y) * stride) + sx;
            for (int x = 0; x < shape.width; ++x) {
                if (!a[x]) continue;
                const uint32_t rest = 255 - mul(alpha, a[x]);
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    out |= std::min<uint32_t>(255, mul((pixel >> shift) & 0xFF, a[x]) +
                                                       mul((d[x] >> shift) & 0xFF, rest))
                           << shift;
                d[x] = out;
            }
        }
        cairo_surface_mark_dirty_rectangle(target, sx, sy, shape.width, shape.height);
    }

    // A solid polyline in an opaque colour into an image surface under a whole-pixel clip rect, drawn by
    // the thin-line rasteriser; false (nothing drawn) when it needs Cairo's stroke.
    bool strokeThin(const BezierPath& path, const DrawState& state) {
        const Color& c = state.stroke;
        const auto& dash = path.lineDash();
        const bool dashed = std::any_of(dash.begin(), dash.end(), [](double d) { return d > 0; });
        if (state.shadow || state.alpha != 1 || c.alpha() != 1 || path.lineCap() != LineCap::kButt ||
            path.lineJoin() != LineJoin::kMiter || dashed || cairo_get_operator(cr_) != CAIRO_OPERATOR_OVER ||
            cairo_get_antialias(cr_) != CAIRO_ANTIALIAS_DEFAULT)
            return false;
        cairo_surface_t* target = plainImageTarget();
        if (!target) return false;
        // Scaled alike both ways (flips allowed), so the pen stays round.
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        if (m.xy != 0 || m.yx != 0 || std::fabs(m.xx) != std::fabs(m.yy) || m.xx == 0) return false;
        const double width = (path.lineWidth() > 0 ? path.lineWidth() : 1.0) * std::fabs(m.xx);
        // Thin lines only: the rasteriser's coordinates stay well within int, and a wide pen is Cairo's.
        if (!(width <= 16)) return false;
        // One whole-pixel clip rect.
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr_);
        cairo_restore(cr_);
        const bool oneRect = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles == 1;
        const cairo_rectangle_t r = oneRect ? clip->rectangles[0] : cairo_rectangle_t{};
        cairo_rectangle_list_destroy(clip);
        auto whole = [](double v) { return std::fabs(v) < 1e9 && v == std::floor(v); };
        if (!oneRect || !whole(r.x) || !whole(r.y) || !whole(r.width) || !whole(r.height)) return false;
        unsigned char* data = cairo_image_surface_get_data(target);
        if (!data) return false;
        static thread_local ThinLineRaster raster;
        static thread_local std::vector<ThinLineRaster::Pt> points;
        const uint32_t pixel = opaquePixel(c);
        cairo_surface_flush(target);
        raster.begin(data, cairo_image_surface_get_stride(target), cairo_image_surface_get_width(target),
                     cairo_image_surface_get_height(target),
                     {int(r.x), int(r.y), int(r.x + r.width), int(r.y + r.height)}, pixel);
        // Every subpath is cut into pieces before any pixel changes.
        using Op = BezierPath::Op;
        const auto& elements = path.elements();
        points.clear();
        auto flush = [&] { return raster.addSubpath(points, width, path.miterLimit()); };
        for (const auto& e : elements) {
            if (e.op == Op::kCurve || e.op == Op::kClose) return false;
            if (e.op == Op::kMove) {
                if (!flush()) return false;
                points.clear();
            }
            points.push_back({m.xx * e.p[0].x + m.x0, m.yy * e.p[0].y + m.y0});
        }
        if (!flush()) return false;
        raster.draw();
        const ThinLineRaster::Box dirty = raster.finish();
        if (dirty.x0 < dirty.x1)
            cairo_surface_mark_dirty_rectangle(target, dirty.x0, dirty.y0, dirty.x1 - dirty.x0,
                                               dirty.y1 - dirty.y0);
        return true;
    }

    void clearRect(const Rect& r) override {
        cairo_save(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
        cairo_new_path(cr_);
        cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
        cairo_fill(cr_);
        cairo_restore(cr_);
    }

    void drawLinearGradient(const Gradient& g, const Point& start, const Point& end, bool extendBefore,
                            bool extendAfter, const DrawState& state) override {
        cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
        addStops(pattern, g, state.alpha);
        // Cairo extends both ends or neither; a missing side is masked off with a clip on the far half-plane.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_save(cr_);
        if (!extendBefore || !extendAfter) {
            double dx = end.x - start.x, dy = end.y - start.y;
            double len = std::hypot(dx, dy);
            if (len > 0) {
                double ux = dx / len, uy = dy / len, big = 1e5;
                double from = extendBefore ? -big : 0, to = extendAfter ? len + big : len;
                Point a{start.x + ux * from, start.y + uy * from}, b{start.x + ux * to, start.y + uy * to};
                double nx = -uy * big, ny = ux * big;
                cairo_new_path(cr_);
                cairo_move_to(cr_, a.x + nx, a.y + ny);
                cairo_line_to(cr_, b.x + nx, b.y + ny);
                cairo_line_to(cr_, b.x - nx, b.y - ny);
                cairo_line_to(cr_, a.x - nx, a.y - ny);
                cairo_close_path(cr_);
                cairo_clip(cr_);
            }
        }
        cairo_set_source(cr_, pattern);
        cairo_paint(cr_);
        cairo_restore(cr_);
        cairo_pattern_destroy(pattern);
    }

    void drawRadialGradient(const Gradient& g, const Point& startCenter, double startRadius, const Point& endCenter,
                            double endRadius, const DrawState& state) override {
        cairo_pattern_t* pattern = cairo_pattern_create_radial(startCenter.x, startCenter.y, startRadius,
                                                               endCenter.x, endCenter.y, endRadius);
        addStops(pattern, g, state.alpha);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_save(cr_);
        cairo_set_source(cr_, pattern);
        cairo_paint(cr_);
        cairo_restore(cr_);
        cairo_pattern_destroy(pattern);
    }

    void drawImage(const Image& image, const Rect& dest, const Rect& source, double alpha,
                   const DrawState& state) override {
        if (copyImagesDirectly && alpha * state.alpha >= 1 && copyImage(image, dest, source)) return;
        cairo_save(cr_);
        cairo_new_path(cr_);
        cairo_rectangle(cr_, dest.x(), dest.y(), dest.width(), dest.height());
        cairo_clip(cr_);
        cairo_translate(cr_, dest.x(), dest.y());
        cairo_scale(cr_, dest.width() / source.width(), dest.height() / source.height());
        cairo_set_source_surface(cr_, image.surface(), -source.x(), -source.y());
        cairo_pattern_t* pattern = cairo_get_source(cr_);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        // A 1:1 copy at whole device pixels needs no filter: pixman then takes its plain blit.
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        const bool whole = m.xy == 0 && m.yx == 0 && std::fabs(m.xx) == 1 && std::fabs(m.yy) == 1 &&
                           m.x0 == std::floor(m.x0) && m.y0 == std::floor(m.y0) &&
                           source.x() == std::floor(source.x()) && source.y() == std::floor(source.y());
        cairo_pattern_set_filter(pattern, whole ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        // An image without alpha copied 1:1 onto whole pixels replaces what is under it: the copy
        // leaves the same pixels as blending over, without the blend (a chart's cached graph under a
        // cross-hair move).
        const bool opaque = cairo_image_surface_get_format(image.surface()) == CAIRO_FORMAT_RGB24;
        if (opaque && whole && alpha * state.alpha >= 1 && cairo_get_operator(cr_) == CAIRO_OPERATOR_OVER)
            cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        if (alpha * state.alpha >= 1)
            cairo_paint(cr_);
        else
            cairo_paint_with_alpha(cr_, alpha * state.alpha);
        cairo_restore(cr_);
    }

    // An image copied 1:1 onto whole device pixels (a dotted grid line's run of dashes) written straight
    // into an image target's pixels as Pixman composites it: an opaque image replaces what is under it,
    // a translucent pixel is blended over it, a clear one leaves it. Through Cairo every copy cost a
    // clip, a pattern and a composite of the whole run. False (nothing drawn) where Cairo must draw it.
    bool copyImage(const Image& image, const Rect& dest, const Rect& source) {
        cairo_surface_t* from = image.surface();
        if (!from || cairo_surface_get_type(from) != CAIRO_SURFACE_TYPE_IMAGE ||
            cairo_get_operator(cr_) != CAIRO_OPERATOR_OVER)
            return false;
        const cairo_format_t format = cairo_image_surface_get_format(from);
        if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
        cairo_surface_t* target = plainImageTarget();
        if (!target || cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) return false;
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        auto whole = [](double v) { return std::fabs(v) < 1e6 && v == std::floor(v); };
        if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || !whole(m.x0) || !whole(m.y0)) return false;
        const int iw = cairo_image_surface_get_width(from), ih = cairo_image_surface_get_height(from);
        // The source inside the image (Cairo pads beyond its edge) and the same size as the destination.
        if (!whole(dest.x()) || !whole(dest.y()) || !whole(source.x()) || !whole(source.y()) ||
            !whole(source.width()) || !whole(source.height()) || dest.width() != source.width() ||
            dest.height() != source.height() || source.x() < 0 || source.y() < 0 ||
            source.maxX() > iw || source.maxY() > ih)
            return false;
        const auto& clip = listedClip();
        if (clip.empty()) return false;
        for (const cairo_rectangle_t& r : clip)
            if (!whole(r.x) || !whole(r.y) || !whole(r.width) || !whole(r.height)) return false;
        cairo_surface_flush(from);
        cairo_surface_flush(target);
        const unsigned char* src = cairo_image_surface_get_data(from);
        unsigned char* data = cairo_image_surface_get_data(target);
        if (!src || !data) return false;
        const int srcStride = cairo_image_surface_get_stride(from), stride = cairo_image_surface_get_stride(target);
        const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
        const int dx = int(m.x0 + dest.x()), dy = int(m.y0 + dest.y());
        const int sx = int(source.x()), sy = int(source.y()), w = int(source.width()), h = int(source.height());
        const bool opaque = format == CAIRO_FORMAT_RGB24;
        for (const cairo_rectangle_t& r : clip) {
            const int x0 = std::max({dx, int(r.x), 0}), x1 = std::min({dx + w, int(r.x + r.width), tw});
            const int y0 = std::max({dy, int(r.y), 0}), y1 = std::min({dy + h, int(r.y + r.height), th});
            if (x0 >= x1 || y0 >= y1) continue;
            for (int y = y0; y < y1; ++y) {
                const uint32_t* s =
                    reinterpret_cast<const uint32_t*>(src + ptrdiff_t(sy + y - dy) * srcStride) + (sx + x0 - dx);
                uint32_t* d = reinterpret_cast<uint32_t*>(data + ptrdiff_t(y) * stride) + x0;
                if (image.storedOpaque()) {
                    std::memcpy(d, s, size_t(x1 - x0) * sizeof(uint32_t));
                    continue;
                }
                if (opaque) {
                    copyOpaqueRow(s, d, x1 - x0);
                    continue;
                }
                overRow(s, d, x1 - x0);
            }
            cairo_surface_mark_dirty_rectangle(target, x0, y0, x1 - x0, y1 - y0);
        }
        ++imageCopies;
        return true;
    }

    // Pixels without alpha as opaque ones, four at a time (the loop alone is not vectorised: the rows
    // might overlap).
    static void copyOpaqueRow(const uint32_t* s, uint32_t* d, int n) {
        int x = 0;
#if defined(__SSE2__)
        const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
        for (; x + 4 <= n; x += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                             _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)), alpha));
#endif
        for (; x < n; ++x) d[x] = s[x] | 0xFF000000u;
    }

    // Premultiplied pixels over a row; runs of clear or opaque pixels (most of a run of dashes) a few
    // at a time.
    static void overRow(const uint32_t* s, uint32_t* d, int n) {
        auto one = [&](int x) {
            const uint32_t p = s[x];
            if (p >> 24 == 255)
                d[x] = p;
            else if (p != 0)
                d[x] = pixmanOver(p, d[x]);
        };
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), alpha = _mm_set1_epi32(int(0xFF000000u));
        auto load = [&](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at)); };
        for (; x + 4 <= n; x += 4) {
            const __m128i p = load(x);
            const __m128i isClear = _mm_cmpeq_epi32(p, zero);
            const __m128i isOpaque = _mm_cmpeq_epi32(_mm_and_si128(p, alpha), alpha);
            const int kinds = _mm_movemask_epi8(_mm_or_si128(isClear, isOpaque));
            if (_mm_movemask_epi8(isClear) == 0xFFFF) continue;
            __m128i* to = reinterpret_cast<__m128i*>(d + x);
            if (kinds == 0xFFFF) {
                // Clear and opaque pixels only (a run of dashes on whole pixels): the opaque ones replace.
                const __m128i dst = _mm_loadu_si128(to);
                _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(isOpaque, p), _mm_andnot_si128(isOpaque, dst)));
            } else {
                // pixmanOver on four pixels (a clear one leaves its destination, an opaque one replaces it).
                __m128i rest = _mm_srli_epi32(p, 24);
                rest = _mm_sub_epi16(_mm_set1_epi16(255), _mm_or_si128(rest, _mm_slli_epi32(rest, 16)));
                const __m128i dst = _mm_loadu_si128(to), half = _mm_set1_epi16(0x80);
                auto weigh = [&](__m128i v, __m128i w) {
                    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, w), half);
                    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
                };
                const __m128i lo = weigh(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi32(rest, rest));
                const __m128i hi = weigh(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi32(rest, rest));
                _mm_storeu_si128(to, _mm_adds_epu8(_mm_packus_epi16(lo, hi), p));
            }
        }
#endif
        for (; x < n; ++x) one(x);
    }

    // A premultiplied pixel over another as Pixman's OVER sets it: the destination weighed by what the
    // source leaves, rounded, plus the source, each channel saturated.
    static uint32_t pixmanOver(uint32_t src, uint32_t dst) {
        const uint32_t rest = 255 - (src >> 24);
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t v = MulUn8((dst >> shift) & 0xFF, rest) + ((src >> shift) & 0xFF);
            out |= std::min<uint32_t>(v, 255) << shift;
        }
        return out;
    }

    void drawTextLayout(const TextLayoutRun& run, const DrawState& state) override;

    void drawGlyphRun(const GlyphRun& run, const DrawState& state) override {
        static_assert(sizeof(Glyph) == sizeof(cairo_glyph_t));
        cairo_save(cr_);
        setSource(cr_, run.color, state.alpha);
        cairo_set_scaled_font(cr_, run.scaledFont);
        cairo_show_glyphs(cr_, reinterpret_cast<const cairo_glyph_t*>(run.glyphs.data()),
                          static_cast<int>(run.glyphs.size()));
        cairo_restore(cr_);
    }

    void drawBlurred(double radius, const std::function<void()>& draw) override {
        cairo_push_group(cr_);
        draw();
        cairo_pattern_t* layer = cairo_pop_group(cr_);
        clipSerial_ = ++clipSerials_;
        if (radius <= 0.5) {
            cairo_set_source(cr_, layer);
            cairo_paint(cr_);
        } else {
            // A 5x5 box of offset copies, each a 25th as strong: a soft edge about `radius` wide.
            const int steps = 2;
            const double weight = 1.0 / ((2 * steps + 1) * (2 * steps + 1));
            for (int dy = -steps; dy <= steps; ++dy)
                for (int dx = -steps; dx <= steps; ++dx) {
                    cairo_save(cr_);
                    cairo_translate(cr_, dx * radius / (2 * steps), dy * radius / (2 * steps));
                    cairo_set_source(cr_, layer);
                    cairo_paint_with_alpha(cr_, weight);
                    cairo_restore(cr_);
                }
        }
        cairo_pattern_destroy(layer);
    }

    void beginTransparencyLayer(double alpha) override {
        cairo_push_group(cr_);
        clipSerial_ = ++clipSerials_;
        groupAlphas_.push_back(alpha);
    }
    void endTransparencyLayer() override {
        if (groupAlphas_.empty()) return;
        double a = groupAlphas_.back();
        groupAlphas_.pop_back();
        cairo_pop_group_to_source(cr_);
        clipSerial_ = ++clipSerials_;
        cairo_paint_with_alpha(cr_, a);
    }

private:
    cairo_t* cr_;
    cairo_surface_t* owned_;
    std::vector<double> groupAlphas_;
    // A number for the clip, new wherever it may change (clipping, layers) and taken back at a restore;
    // the device rects of the clip as listed at clipListed_.
    uint64_t clipSerial_ = 0, clipSerials_ = 0, clipListed_ = ~uint64_t(0);
    std::vector<uint64_t> clipAtSave_;
    std::vector<cairo_rectangle_t> clipRects_;
    // Scratch of writeAligned and fillRects, kept between calls.
    std::vector<UserBox> userBoxes_, deviceBoxes_;
    std::vector<std::pair<Point, Point>> snapSegments_;
};

// Draws the glyphs of a one-line layout where and as Pango's cairo renderer would (the same positions,
// fonts and colours), without the renderer's walk over the line.
void showLineGlyphs(cairo_t* cr, const LineGlyphs& line, PangoLayout* layout, Point origin) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);  // the line's place within the layout's width
    constexpr size_t kOnStack = 64;
    cairo_glyph_t onStack[kOnStack];
    std::vector<cairo_glyph_t> onHeap;
    cairo_save(cr);
    for (const LineGlyphs::Run& run : line.runs) {
        if (run.glyphs.empty()) continue;
        cairo_glyph_t* glyphs = onStack;
        if (run.glyphs.size() > kOnStack) {
            onHeap.resize(run.glyphs.size());
            glyphs = onHeap.data();
        }
        const double baseX = origin.x + double(logical.x + run.x) / PANGO_SCALE;
        // As the renderer places a raised run: its baseline moved in Pango units, then to points.
        const double baseY = origin.y + double(line.baseline - run.rise) / PANGO_SCALE;
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            const LineGlyphs::Glyph& g = run.glyphs[i];
            glyphs[i] = {g.index, baseX + double(g.x) / PANGO_SCALE,
                         g.y == 0 ? baseY : baseY + double(g.y) / PANGO_SCALE};
        }
        cairo_set_source_rgba(cr, run.red, run.green, run.blue, run.alpha);
        cairo_set_scaled_font(cr, run.font);
        cairo_show_glyphs(cr, glyphs, static_cast<int>(run.glyphs.size()));
    }
    cairo_restore(cr);
}

void CairoBackend::drawTextLayout(const TextLayoutRun& run, const DrawState& state) {
    const TextAttributes& attrs = run.attributes;
    PangoLayout* layout = run.layout;
    // Surfaces that keep the text with its glyphs (PDF) take it from Pango's renderer.
    if (attrs.strokeWidth == 0 && attrs.obliqueness == 0 && state.alpha >= 1.0 &&
        !cairo_surface_has_show_text_glyphs(cairo_get_target(cr_))) {
        if (const LineGlyphs* line = lineGlyphs(layout)) return showLineGlyphs(cr_, *line, layout, run.origin);
    }
    cairo_save(cr_);
    cairo_move_to(cr_, run.origin.x, run.origin.y);
    double baseline = run.origin.y + pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    if (attrs.obliqueness != 0) {
        cairo_matrix_t shear;
        cairo_matrix_init(&shear, 1, 0, -attrs.obliqueness, 1, attrs.obliqueness * baseline, 0);
        cairo_transform(cr_, &shear);
    }
    double alpha = state.alpha;
    const Color& fg = attrs.foreground;
    setSource(cr_, fg, alpha);
    if (attrs.strokeWidth == 0) {
        if (alpha < 1.0) {
            cairo_push_group(cr_);
            pango_cairo_show_layout(cr_, layout);
            cairo_pop_group_to_source(cr_);
            cairo_paint_with_alpha(cr_, alpha);
        } else {
            pango_cairo_show_layout(cr_, layout);
        }
    } else {
        // Stroke-based text: outline the glyphs, then fill (negative width) and stroke. The glyph
        // path must not hold the background rectangles, or filling it paints them in the text colour.
        Color stroke = attrs.strokeColor.value_or(fg);
        PangoLayout* glyphs = pango_layout_copy(layout);
        PangoAttrList* plain = pango_attr_list_copy(pango_layout_get_attributes(layout));
        PangoAttrList* backgrounds = pango_attr_list_filter(
            plain,
            [](PangoAttribute* a, gpointer) -> gboolean {
                return a->klass->type == PANGO_ATTR_BACKGROUND || a->klass->type == PANGO_ATTR_BACKGROUND_ALPHA;
            },
            nullptr);
        pango_layout_set_attributes(glyphs, plain);
        pango_attr_list_unref(plain);
        if (backgrounds) {
            // Backgrounds first, with the glyphs drawn invisibly.
            PangoLayout* behind = pango_layout_copy(layout);
            PangoAttrList* list = pango_attr_list_copy(pango_layout_get_attributes(layout));
            pango_attr_list_change(list, pango_attr_foreground_alpha_new(1));
            pango_layout_set_attributes(behind, list);
            pango_attr_list_unref(list);
            cairo_save(cr_);
            pango_cairo_show_layout(cr_, behind);
            cairo_restore(cr_);
            g_object_unref(behind);
            pango_attr_list_unref(backgrounds);
        }
        pango_cairo_layout_path(cr_, glyphs);
        g_object_unref(glyphs);
        double width = std::abs(attrs.strokeWidth) * attrs.font.pointSize() / 100.0;
        if (attrs.strokeWidth < 0) {
            setSource(cr_, fg, alpha);
            cairo_fill_preserve(cr_);
        }
        setSource(cr_, stroke, alpha);
        cairo_set_line_width(cr_, width);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr_);
    }
    cairo_restore(cr_);
}

}  // namespace

std::unique_ptr<GraphicsBackend> cairoBackend(cairo_surface_t* surface, bool ownsSurface) {
    return std::make_unique<CairoBackend>(surface, ownsSurface);
}

}  // namespace platform::detail
