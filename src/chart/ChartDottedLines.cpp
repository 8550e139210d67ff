#include "chart/ChartDottedLines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/RecordingContext.h"

namespace chart {

using platform::BezierPath;
using platform::Point;
using platform::Rect;

namespace {

// Runs are long enough for any line of a screen-sized chart; longer lines take several copies.
constexpr double kRunLength = 4096;

// One drawn run of dashes: `periods` whole periods along one axis from a start with the given
// sub-pixel phases, in the run image's own pixels.
struct Run {
    bool vertical;
    int direction;
    double startPhase, crossPhase, on, off, width;
    uint32_t color;
    int periods;
    double localStart, localCross;  // the run's start and centre line in the image
    int inkFrom, inkTo;             // the image's lines across the run that hold ink, [from, to)
    std::shared_ptr<platform::Image> image;
};

std::vector<std::shared_ptr<const Run>>& Runs() {
    static std::vector<std::shared_ptr<const Run>> runs;
    return runs;
}

std::shared_ptr<const Run> RunFor(bool vertical, int direction, double startPhase, double crossPhase,
                                  double on, double off, double width, const platform::Color& color) {
    auto& runs = Runs();
    const uint32_t c = color.toInt();
    for (const auto& r : runs)
        if (r->vertical == vertical && r->direction == direction && r->startPhase == startPhase &&
            r->crossPhase == crossPhase && r->on == on && r->off == off && r->width == width && r->color == c)
            return r;
    // A chart uses a handful; a changed scheme or size leaves old ones behind.
    if (runs.size() >= 32) runs.clear();
    Run r{vertical, direction, startPhase, crossPhase, on, off, width, c, 0, 0, 0, 0, 0, nullptr};
    const double period = on + off;
    r.periods = static_cast<int>(std::ceil(kRunLength / period));
    const int along = static_cast<int>(r.periods * period) + 4;
    const int cross = 2 * static_cast<int>(std::ceil(width)) + 3;
    r.localStart = direction > 0 ? 2 + startPhase : along - 3 + startPhase;
    r.localCross = 1 + std::ceil(width) + crossPhase;
    platform::Bitmap bitmap(vertical ? cross : along, vertical ? along : cross);
    {
        platform::GraphicsContext ctx(bitmap);
        BezierPath line;
        const double end = r.localStart + direction * r.periods * period;
        if (vertical) {
            line.moveTo({r.localCross, r.localStart});
            line.lineTo({r.localCross, end});
        } else {
            line.moveTo({r.localStart, r.localCross});
            line.lineTo({end, r.localCross});
        }
        line.setLineDash({on, off}, 0);
        line.setLineWidth(width);
        ctx.setStrokeColor(color);
        ctx.strokePath(line);
    }
    // Only the lines across that hold ink are copied: a clear pixel leaves what is under it, and most of
    // the image is the clear margin round the line.
    r.inkFrom = cross;
    r.inkTo = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (reinterpret_cast<const uint32_t*>(bitmap.data() + ptrdiff_t(y) * bitmap.stride())[x] != 0) {
                const int at = vertical ? x : y;
                r.inkFrom = std::min(r.inkFrom, at);
                r.inkTo = std::max(r.inkTo, at + 1);
            }
    r.image = platform::Image::fromBitmap(bitmap);
    runs.push_back(std::make_shared<const Run>(std::move(r)));
    return runs.back();
}

bool IsWhole(double v) {
    return v == std::floor(v);
}

}  // namespace

void ClearDottedRuns() {
    Runs().clear();
}

void StrokeDottedPath(platform::GraphicsContext& ctx, const BezierPath& path, double on, double off,
                      double width, const platform::Color& color) {
    auto plain = [&](BezierPath p) {
        p.setLineDash({on, off}, 0);
        p.setLineWidth(width);
        ctx.setStrokeColor(color);
        ctx.strokePath(p);
    };
    const platform::AffineTransform T = ctx.transform();
    const bool copies = g_copyDottedRuns && !dynamic_cast<platform::RecordingContext*>(&ctx) &&
                        ctx.alpha() == 1 && !ctx.shadow() && T.a == 1 && T.b == 0 && T.c == 0 &&
                        std::fabs(T.d) == 1 && IsWhole(T.tx) && IsWhole(T.ty) && on >= 1 && off >= 1 &&
                        IsWhole(on) && IsWhole(off) && width > 0 && width <= 4;
    if (!copies) return plain(path);
    const double period = on + off;
    BezierPath rest;
    struct Copy {
        std::shared_ptr<const Run> run;
        Rect dest, source;
    };
    std::vector<Copy> copiesToDraw;
    // Lines wholly outside the clip (a strip of a panned picture) copy nothing.
    const Rect clip = ctx.clipBoundingBox().insetBy(-width - 1, -width - 1);
    Point from{};
    for (const auto& e : path.elements()) {
        if (e.op == BezierPath::Op::kMove) {
            from = e.p[0];
            continue;
        }
        if (e.op != BezierPath::Op::kLine) return plain(path);
        const Point to = e.p[0];
        const Point start = from;
        from = to;
        if (std::max(start.x, to.x) < clip.minX() || std::min(start.x, to.x) > clip.maxX() ||
            std::max(start.y, to.y) < clip.minY() || std::min(start.y, to.y) > clip.maxY())
            continue;
        const bool vertical = start.x == to.x, horizontal = start.y == to.y;
        if (vertical == horizontal) {  // slanted, or a point
            rest.moveTo(start);
            rest.lineTo(to);
            continue;
        }
        // Device positions along the line and across it (the transform only moves and flips y).
        const double S = vertical ? T.d * start.y + T.ty : start.x + T.tx;
        const double E = vertical ? T.d * to.y + T.ty : to.x + T.tx;
        const double C = vertical ? start.x + T.tx : T.d * start.y + T.ty;
        const int direction = E > S ? 1 : -1;
        const double length = std::fabs(E - S);
        const int whole = static_cast<int>(std::floor(length / period));
        const double userStep =
            (vertical ? (to.y > start.y ? 1 : -1) : (to.x > start.x ? 1 : -1)) * whole * period;
        if (whole < length / period) {
            // What follows the whole periods starts a fresh dash pattern, as the stroke's would.
            rest.moveTo(vertical ? Point{start.x, start.y + userStep} : Point{start.x + userStep, start.y});
            rest.lineTo(to);
        }
        const double startFloor = std::floor(S), crossFloor = std::floor(C);
        const auto runPtr =
            RunFor(vertical, direction, S - startFloor, C - crossFloor, on, off, width, color);
        const Run& run = *runPtr;
        for (int done = 0; done < whole;) {
            const int n = std::min(whole - done, run.periods);
            // The run's pixels from its start through the last copied dash; the next dash starts a gap later.
            const double first = run.localStart, last = run.localStart + direction * ((n - 1) * period + on);
            const double lo = std::floor(std::min(first, last)), hi = std::ceil(std::max(first, last));
            const double shift = startFloor + direction * done * period - std::floor(run.localStart);
            const double crossShift = crossFloor - std::floor(run.localCross);
            if (run.inkFrom >= run.inkTo) break;  // a run that draws nothing
            const double inkFrom = run.inkFrom, inkSize = run.inkTo - run.inkFrom;
            Rect source = vertical ? Rect{inkFrom, lo, inkSize, hi - lo} : Rect{lo, inkFrom, hi - lo, inkSize};
            Rect dest = vertical ? Rect{crossShift + inkFrom, lo + shift, inkSize, hi - lo}
                                 : Rect{lo + shift, crossShift + inkFrom, hi - lo, inkSize};
            copiesToDraw.push_back({runPtr, dest, source});
            done += n;
        }
    }
    if (!copiesToDraw.empty()) {
        ctx.save();
        ctx.setTransform(platform::AffineTransform::identity());
        for (const Copy& c : copiesToDraw) ctx.drawImage(*c.run->image, c.dest, c.source);
        ctx.restore();
    }
    if (!rest.elements().empty()) plain(rest);
}

}  // namespace chart
