/*
 * Shows vector map files in a view, converts between map and view coordinates, and lets the
 * pointer pan, zoom and pick polygons. Opening a file replaces the front slot, recomputes the map
 * box and fits it to the bounds; the scale and start in draw then drive every conversion, while
 * viewBox decides which records are drawn. A cached bitmap links events to painting: while it is
 * null the maps are drawn from their records, otherwise the picture is painted with the
 * coordinates and a cross on top. Code that changes the map, the scale or the start must therefore
 * drop the bitmap and ask for a redraw.
 */
#include "xviews/XMapView.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "formula/HHFormulaInterface.h"
#include "platform/AppLog.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/Window.h"
#include "xviews/XDataCell.h"

namespace xviews {

using platform::Point;
using platform::Rect;

// The method names are the action strings that contextMenu gives its items, so the two must stay
// in step.
HX_CLASS(XMapView) {
    c.declare({
        property("renderType", &XMapView::renderType),
        method("doOpenMapFile:", [](XMapView& v, std::shared_ptr<platform::Object>) { v.doOpenMapFile(); }),
        method("doSaveToXChartMapFile:",
               [](XMapView& v, std::shared_ptr<platform::Object> sender) {
                   // A sender that is null or not a menu item yields tag 0, which saves with
                   // accuracy 0.
                   auto* item = dynamic_cast<platform::MenuItem*>(sender.get());
                   v.doSaveToXChartMapFile(item ? item->tag() : 0);
               }),
    });
}

namespace {

// Widening from unsigned keeps a value with its top bit set positive: 0xFF000000 arrives as
// 4278190080, not as a negative number.
platform::Color ColorOf(uint32_t c) { return colorFromInteger(static_cast<int64_t>(c)); }

// The records of a polyline or polygon map that hold points.
bool Drawable(const formula::MapPolygon& r) {
    // After this check callers index points up to nPoints without testing again, so a record whose
    // count exceeds its stored points is skipped whole.
    return r.nPoints > 0 && static_cast<size_t>(r.nPoints) <= r.points.size();
}

// Where part k of the record ends (exclusive).
int32_t PartEnd(const formula::MapPolygon& r, int32_t k) {
    // A part ends where the next one starts, and the last ends at nPoints. With nPoints 10 and
    // parts {0, 4}, part 0 ends at 4 and part 1 at 10. Clamping keeps bad offsets from the record
    // inside the point array.
    const int32_t end = k + 1 < r.nParts && static_cast<size_t>(k + 1) < r.parts.size() ? r.parts[k + 1] : r.nPoints;
    return std::clamp(end, 0, r.nPoints);
}

// A part with no stored offset starts at 0, so a record without a parts table is read as one run
// of all its points.
int32_t PartStart(const formula::MapPolygon& r, int32_t k) {
    return static_cast<size_t>(k) < r.parts.size() ? std::clamp(r.parts[k], 0, r.nPoints) : 0;
}

}  // namespace

// The single empty slot matters: opening and saving call front() on m_ppMap, which needs at least
// one element.
XMapView::XMapView() : m_ppMap(1) {
    calcExtent();
    viewBox = box;
}

// Adds 0.5 and truncates to a multiple of 0.5 in integer steps: 3.3 gives 38, then 38 / 5 = 7,
// then 3.5; 3.7 gives 42, then 8, then 4.0. Nearby points thus collapse onto equal values, which
// the path builders compare exactly.
double XMapView::snap(double v) {
    const int32_t tenth = static_cast<int32_t>(10 * (v + 0.5));
    return static_cast<double>(tenth / 5) * 0.5;
}

// A scale of zero, as from a fit to empty bounds, would divide by zero; such points go to the
// origin instead.
Point XMapView::viewPointOf(const formula::MapPoint& p) const {
    if (draw.dScale == 0) return {0, 0};
    return {(p.dX - draw.dStartX) / draw.dScale, (p.dY - draw.dStartY) / draw.dScale};
}

Point XMapView::viewOf(const formula::MapPoint& p) const {
    const Point v = viewPointOf(p);
    return {snap(v.x), snap(v.y)};
}

// Inverts viewPointOf, not viewOf, so no snapping error enters the map coordinates of the pointer.
formula::MapPoint XMapView::mapPointOf(const Point& v) const {
    return {v.x * draw.dScale + draw.dStartX, v.y * draw.dScale + draw.dStartY};
}

// The box is seeded from the first drawable record rather than from zero, which would otherwise
// stretch it to the origin. Dot maps and hidden slots add nothing, and if no record qualifies box
// keeps its previous value.
void XMapView::calcExtent() {
    bool first = true;
    for (const XMapSlot& s : m_ppMap) {
        if (!s.file || !s.shown || (s.file->nShapeType != 5 && s.file->nShapeType != 3)) continue;
        for (const formula::MapPolygon& r : s.file->polygons) {
            if (!Drawable(r)) continue;
            if (first) {
                box = r.box;
                first = false;
                continue;
            }
            box.dLeft = std::min(box.dLeft, r.box.dLeft);
            box.dTop = std::min(box.dTop, r.box.dTop);
            box.dRight = std::max(box.dRight, r.box.dRight);
            box.dBottom = std::max(box.dBottom, r.box.dBottom);
        }
    }
    boxExtent = box;
}

// Fits the map into rect at one scale for both axes, in map units per view unit. The larger ratio
// wins so that both sides fit, and the other axis is centred. An extent of 100 by 50 in a 200 by
// 200 view gives ratios 0.5 and 0.25, so the scale is 0.5 and the vertical start lies 0.5 * (200 *
// 0.5 - 50) = 25 above the box top. Run calcExtent first, since this reads box and boxExtent.
void XMapView::calcDrawParameter(const Rect& rect) {
    draw.dScreenWidth = rect.width() * dZoomScale;
    draw.dScreenHeigh = rect.height() * dZoomScale;
    const double w = std::fabs(boxExtent.dRight - boxExtent.dLeft);
    const double h = std::fabs(boxExtent.dBottom - boxExtent.dTop);
    // An empty side gives ratio 0 instead of a division by zero.
    const double sx = draw.dScreenWidth > 0 ? w / draw.dScreenWidth : 0;
    const double sy = draw.dScreenHeigh > 0 ? h / draw.dScreenHeigh : 0;
    if (sx > sy) {
        draw.dScale = sx;
        draw.dStartX = box.dLeft;
        draw.dStartY = box.dTop - 0.5 * (draw.dScreenHeigh * sx - h);
    } else {
        draw.dScale = sy;
        draw.dStartY = box.dTop;
        draw.dStartX = box.dLeft - 0.5 * (draw.dScreenWidth * sy - w);
    }
    viewBox = box;
}

// Maps the corners of the bounds through the current scale and start. It must follow any change of
// these while panning or zooming, because records outside viewBox are not drawn.
void XMapView::setViewBox() {
    const Rect b = bounds();
    viewBox = {draw.dStartX, draw.dStartY, (b.x() + b.width()) * draw.dScale + draw.dStartX,
               (b.y() + b.height()) * draw.dScale + draw.dStartY};
}

// The old picture goes first, so a view less than one unit wide or high is left with no bitmap at
// all.
void XMapView::saveView() {
    bitmap.reset();
    const Rect b = bounds();
    if (b.width() < 1 || b.height() < 1) return;
    bitmap = bitmapImageRepForCachingDisplayInRect(b);
}

// A picture taken at the old size is useless after a resize, so it is dropped before the base
// class acts. The coordinate strip is then placed at the high end of y, 20 high and inset 8 on
// each side.
void XMapView::setFrame(const Rect& frame) {
    bitmap.reset();
    XView::setFrame(frame);
    const Rect b = bounds();
    rectCoordinate = Rect(8, b.y() + b.height() - 20, b.width() - 16, 20);
    // The first frame alone fits the map; later ones leave the user's scale and start as they are.
    if (!bInit) {
        calcDrawParameter(b);
        bInit = true;
    }
}

// ---- drawing

void XMapView::drawRect(const Rect& dirtyRect) {
    XView::drawRect(dirtyRect);
    if (m_ppMap.empty()) return;
    if (!bitmap)
        drawMaps();
    else
        drawOverlay();
}

void XMapView::drawMaps() {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    ctx->setFillColor(ColorOf(background));
    ctx->fillRect(bounds());
    // Later slots paint over earlier ones, which is why mouseUp searches them from the back.
    for (const XMapSlot& s : m_ppMap) {
        if (!s.file || !s.shown) continue;
        switch (s.file->nShapeType) {
            case 5: drawPolygons(s); break;
            case 3: drawPolylines(s); break;
            case 1: drawPoints(s); break;
            default: break;
        }
    }
    drawBackground();
}

void XMapView::drawBackground() {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    const double x = b.x(), y = b.y();
    platform::BezierPath clip = platform::BezierPath::polyline(
        {{x, y + 10}, {x + 10, 26}, {x + 20, 96}, {x + 30, 86}, {x + 40, 56}, {x + 50, 76}, {x + 60, 76},
         {x + 60, y + 10}, {x, y + 10}},
        true);
    // The saved state confines the clip to this gradient, so nothing drawn afterwards is cut to
    // the shape.
    ctx->save();
    ctx->clipToPath(clip);
    const platform::Gradient gradient(platform::Color(1, 0, 0, 0.5), platform::Color(0.8, 0.8, 0.8, 0.5));
    ctx->drawLinearGradient(gradient, {x, 0}, {x, b.height()}, false, false);
    ctx->restore();
}

void XMapView::drawPoints(const XMapSlot& s) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || renderType != 0 || s.file->dots.empty()) return;
    ctx->setFillColor(ColorOf(s.pointColor));
    for (const formula::MapDotPoint& d : s.file->dots) {
        if (!isPointIn(d.point)) continue;
        const Point v = viewOf(d.point);
        // A radius of 3 on a 6 by 6 rectangle makes a round dot centred on the snapped point.
        platform::BezierPath::roundedRect(Rect(v.x - 3, v.y - 3, 6, 6), 3, 3).fill(*ctx);
    }
}

void XMapView::drawPolylines(const XMapSlot& s) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || renderType != 0) return;
    ctx->setStrokeColor(ColorOf(s.lineColor));
    ctx->setLineWidth(0.5);
    for (const formula::MapPolygon& r : s.file->polygons) {
        // The box test drops whole records outside the view before their points are converted.
        if (!Drawable(r) || !isInsercet(r.box, viewBox)) continue;
        platform::BezierPath path;
        path.setLineWidth(0.5);
        bool started = false;
        Point last{};
        for (int32_t i = 0; i < r.nPoints; ++i) {
            const Point v = viewOf(r.points[static_cast<size_t>(i)]);
            // Points that snap to the same place as the previous one add no visible segment. Exact
            // comparison works because both values come from snap; at small zoom this shortens the
            // path considerably.
            if (started && v.x == last.x && v.y == last.y) continue;
            if (started)
                path.lineTo(v);
            else
                path.moveTo(v);
            started = true;
            last = v;
        }
        path.stroke(*ctx);
    }
}

void XMapView::drawPolygons(const XMapSlot& s) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || renderType != 0) return;
    for (const formula::MapPolygon& r : s.file->polygons) {
        if (!Drawable(r) || !isInsercet(r.box, viewBox)) continue;
        // Every part, filled even-odd: holes stay open, as the hit test sees them.
        platform::BezierPath path;
        path.setWindingRule(platform::WindingRule::kEvenOdd);
        path.setLineWidth(0.5);
        // A part count of zero still gives one pass, so a record without parts is drawn as a
        // single ring.
        const int32_t parts = std::max<int32_t>(1, r.nParts);
        for (int32_t k = 0; k < parts; ++k) {
            bool started = false;
            Point last{};
            for (int32_t i = PartStart(r, k); i < PartEnd(r, k); ++i) {
                const Point v = viewOf(r.points[static_cast<size_t>(i)]);
                if (started && v.x == last.x && v.y == last.y) continue;
                if (started)
                    path.lineTo(v);
                else
                    path.moveTo(v);
                started = true;
                last = v;
            }
            // An empty part never issued a moveTo, so there is no subpath to close.
            if (started) path.close();
        }
        // Filling comes before stroking, so the translucent red does not cover the inner half of
        // the yellow outline.
        ctx->setFillColor(platform::Color(1, 0, 0, 0.5333));
        path.fill(*ctx);
        ctx->setStrokeColor(platform::Color(1, 1, 0, 1));
        path.stroke(*ctx);
    }
}

// The label carries the hemisphere, so the sign is removed from the number: (-12.5, 30) becomes
// 西经:12.500000, 北纬:30.000000. Zero counts as east and north.
std::string XMapView::coordinateText(const formula::MapPoint& p) {
    const double x = p.dX, y = p.dY;
    if (x >= 0 && y >= 0) return fmt::format("东经:{:f}, 北纬:{:f}", x, y);
    if (x >= 0) return fmt::format("东经:{:f}, 南纬:{:f}", x, -y);
    if (y >= 0) return fmt::format("西经:{:f}, 北纬:{:f}", -x, y);
    return fmt::format("西经:{:f}, 南纬:{:f}", -x, -y);
}

// Needs a bitmap, which it dereferences; drawRect calls it only when there is one.
void XMapView::drawOverlay() {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    if (!bitmapImage_ || bitmapImageOf_ != bitmap.get()) {
        bitmapImage_ = platform::Image::fromBitmap(*bitmap);
        bitmapImageOf_ = bitmap.get();
    }
    // The picture is at the window's density: all of it fills the bounds.
    if (bitmapImage_) ctx->drawImage(*bitmapImage_, b, Rect({0, 0}, bitmapImage_->size()));
    platform::TextAttributes attrs;
    attrs.font = platform::Font::fontWithName("Helvetica Neue", 12);
    attrs.foreground = platform::Color(0, 0, 0, 1);
    attrs.paragraph.alignment = platform::TextAlignment::kCenter;
    platform::AttributedString(coordinateText(cursurMapPoint), attrs).drawInRect(*ctx, rectCoordinate);
    const Point v = viewPointOf(cursurMapPoint);
    // The 32-unit square is centred on the snapped pointer position and holds the cross.
    // mouseMoved computes the same rectangle to invalidate it, so the two formulas must agree: x =
    // 100 snaps to 100.5 and spans 84.5 to 116.5.
    rectCursor = Rect(snap(v.x) - 16, snap(v.y) - 16, 32, 32);
    ctx->setStrokeColor(platform::Color(1, 0, 0, 1));
    platform::BezierPath cross;
    cross.moveTo({rectCursor.x(), rectCursor.midY()});
    cross.lineTo({rectCursor.maxX(), rectCursor.midY()});
    cross.moveTo({rectCursor.midX(), rectCursor.y()});
    cross.lineTo({rectCursor.midX(), rectCursor.maxY()});
    cross.stroke(*ctx);
    attrs.paragraph.alignment = platform::TextAlignment::kLeft;
    platform::AttributedString(fmt::format("{:f}-{:f}, {:f}-{:f}", viewBox.dLeft, viewBox.dRight, viewBox.dTop,
                                           viewBox.dBottom),
                               attrs)
        .drawInRect(*ctx, rectCoordinate);
}

// ---- hit tests

bool XMapView::isInsercet(const formula::MapBox& a, const formula::MapBox& b) {
    return !(a.dRight < b.dLeft || a.dLeft > b.dRight || a.dBottom < b.dTop || a.dTop > b.dBottom);
}

bool XMapView::isPointInBox(const formula::MapPoint& p, const formula::MapBox& b) {
    return p.dX >= b.dLeft && p.dX <= b.dRight && p.dY >= b.dTop && p.dY <= b.dBottom;
}

bool XMapView::isPointIn(const formula::MapPoint& p) const { return isPointInBox(p, viewBox); }

// The range test limits the infinite line to the segment, then a zero cross product means
// collinear. For a = (0, 0), b = (4, 2), p = (2, 1) it is 2 * 2 - 1 * 4 = 0. The comparison is
// exact, with no tolerance.
bool XMapView::isPointInLine(const formula::MapPoint& p, const formula::MapPoint& a,
                             const formula::MapPoint& b) {
    if (p.dX < std::min(a.dX, b.dX) || p.dX > std::max(a.dX, b.dX) || p.dY < std::min(a.dY, b.dY) ||
        p.dY > std::max(a.dY, b.dY))
        return false;
    return (b.dY - a.dY) * (p.dX - a.dX) - (p.dY - a.dY) * (b.dX - a.dX) == 0;
}

// Serves the horizontal ray of isPointInPolygon. Overlapping ranges already show that the edge
// reaches the ray's height, so it remains to test whether p1 and p2 lie on opposite sides of the
// edge. Segments sharing an end point, within 1e-10, do not count.
bool XMapView::isIntersect(const formula::MapPoint& p1, const formula::MapPoint& p2,
                           const formula::MapPoint& q1, const formula::MapPoint& q2) {
    auto same = [](const formula::MapPoint& a, const formula::MapPoint& b) {
        return std::fabs(a.dX - b.dX) < 1e-10 && std::fabs(a.dY - b.dY) < 1e-10;
    };
    if (same(p1, q1) || same(p1, q2) || same(p2, q1) || same(p2, q2)) return false;
    if (std::max(p1.dX, p2.dX) < std::min(q1.dX, q2.dX) || std::max(q1.dX, q2.dX) < std::min(p1.dX, p2.dX) ||
        std::max(p1.dY, p2.dY) < std::min(q1.dY, q2.dY) || std::max(q1.dY, q2.dY) < std::min(p1.dY, p2.dY))
        return false;
    // The operands of the two cross products are in opposite order, so equal signs mean opposite
    // sides. For p from (0, 1) to (4, 1) and q from (2, 0) to (2, 2) both are -4, and the product
    // 16 reports a crossing.
    const double a = (p1.dX - q1.dX) * (q2.dY - q1.dY) - (p1.dY - q1.dY) * (q2.dX - q1.dX);
    const double b = (q2.dX - q1.dX) * (p2.dY - q1.dY) - (q2.dY - q1.dY) * (p2.dX - q1.dX);
    return a * b >= 0;
}

// Casts a ray towards larger x and counts crossings for each ring. A point on an edge, including
// the edge of a hole, counts as inside at once. Only consecutive points form edges here, so a ring
// must repeat its first point at the end to be closed.
bool XMapView::isPointInPolygon(const formula::MapPoint& p, const formula::MapPolygon& r) {
    if (!Drawable(r) || !isPointInBox(p, r.box)) return false;
    const formula::MapPoint far{std::numeric_limits<double>::max(), p.dY};
    bool inside = false;
    const int32_t parts = std::max<int32_t>(1, r.nParts);
    for (int32_t k = 0; k < parts; ++k) {
        const int32_t from = PartStart(r, k), to = PartEnd(r, k);
        if (to - from < 2) continue;
        int count = 0;
        for (int32_t i = from; i + 1 < to; ++i) {
            const formula::MapPoint& a = r.points[static_cast<size_t>(i)];
            const formula::MapPoint& b = r.points[static_cast<size_t>(i + 1)];
            if (isPointInLine(p, a, b)) return true;
            // A horizontal edge along the ray has no single crossing; its neighbours account for
            // it through the vertex rule.
            if (a.dY == b.dY) continue;
            // A vertex on the ray is counted only by edges for which it is the end with the larger
            // y. With p at y = 3 and a vertex at y = 3, neighbours at 1 and 6 give one crossing,
            // both at 1 give two, and both at 6 give none, so parity changes only where the
            // outline really passes through.
            if (a.dY == p.dY && a.dX >= p.dX) {
                count += a.dY > b.dY;
            } else if (b.dY == p.dY && b.dX >= p.dX) {
                count += b.dY > a.dY;
            } else if (isIntersect(p, far, a, b)) {
                ++count;
            }
        }
        // Even-odd over the parts: a point in a hole lies in two rings.
        if (count % 2 == 1) inside = !inside;
    }
    return inside;
}

// ---- pointer

void XMapView::keepUnderPointer(const Point& v) {
    draw.dStartX = cursurMapPoint.dX - v.x * draw.dScale;
    draw.dStartY = cursurMapPoint.dY - v.y * draw.dScale;
    setViewBox();
    setNeedsDisplay(true);
}

void XMapView::mouseMoved(const platform::Event& e) {
    ptDown = convertPointFromView(e.locationInWindow, nullptr);
    const Rect b = bounds();
    if (ptDown.x < b.x() || ptDown.x > b.maxX() || ptDown.y < b.y() || ptDown.y > b.maxY()) return;
    // The first move after the picture was dropped makes a new one, so further moves need only the
    // overlay.
    if (!bitmap) saveView();
    cursurMapPoint = mapPointOf(ptDown);
    setNeedsDisplayInRect(rectCoordinate);
    // The old cross area is invalidated before rectCursor moves on; otherwise the previous cross
    // would stay on screen.
    setNeedsDisplayInRect(rectCursor);
    const Point v = viewPointOf(cursurMapPoint);
    rectCursor = Rect(snap(v.x) - 16, snap(v.y) - 16, 32, 32);
    setNeedsDisplayInRect(rectCursor);
}

void XMapView::mouseDown(const platform::Event& e) {
    ptDown = convertPointFromView(e.locationInWindow, nullptr);
    cursurMapPoint = mapPointOf(ptDown);
    setNeedsDisplayInRect(rectCoordinate);
}

// Leaves ptDown and cursurMapPoint as mouseDown set them, so the map point that was grabbed
// follows the pointer.
void XMapView::mouseDragged(const platform::Event& e) {
    bitmap.reset();
    keepUnderPointer(convertPointFromView(e.locationInWindow, nullptr));
}

void XMapView::mouseUp(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    // Only a release at exactly the pressed position is a click; anything else ends a drag and
    // selects nothing.
    if (p.x != ptDown.x || p.y != ptDown.y) return;
    cursurMapPoint = mapPointOf(ptDown);
    // Both loops run backwards so the topmost polygon is hit first. The test decrements after
    // comparing, which lets an unsigned index stop at zero without wrapping.
    for (size_t m = m_ppMap.size(); m-- > 0;) {
        XMapSlot& s = m_ppMap[m];
        if (!s.file || !s.shown || s.file->nShapeType != 5) continue;
        for (size_t r = s.file->polygons.size(); r-- > 0;) {
            if (!isPointInPolygon(cursurMapPoint, s.file->polygons[r])) continue;
            // Guarantees one flag per polygon before indexing; added flags start unselected.
            s.selected.resize(s.file->polygons.size(), 0);
            s.selected[r] = s.selected[r] ? 0 : 1;
            bitmap.reset();
            setNeedsDisplay(true);
            return;
        }
    }
}

void XMapView::scrollWheel(const platform::Event& e) {
    bitmap.reset();
    const double d = e.deltaY;
    // A reversal of direction within 0.25 of the last accepted event is ignored, so a brief bounce
    // of the wheel does not jerk the zoom back.
    if (((d < 0 && deltaYPre > 0) || (d > 0 && deltaYPre < 0)) && e.timestamp - delayTime < 0.25) return;
    delayTime = e.timestamp;
    deltaYPre = d;
    const double f = e.hasPreciseScrollingDeltas ? 1 : 10;
    const Point v = convertPointFromView(e.locationInWindow, nullptr);
    // This must be read with the old scale, before the next statement changes it; it is the point
    // that stays fixed while zooming.
    cursurMapPoint = mapPointOf(v);
    // A positive delta zooms in: deltaY 5 on a coarse wheel removes 5 * 10 / 500 = 10 percent of
    // the scale, and on a precise device 1 percent. Large deltas could turn the result zero or
    // negative, which the clamp prevents.
    draw.dScale = std::clamp(draw.dScale - draw.dScale * d * f / 500, kMinScale, kMaxScale);
    keepUnderPointer(v);
}

// ---- menu, open and save

std::shared_ptr<platform::Menu> XMapView::contextMenu() {
    auto menu = std::make_shared<platform::Menu>("SaveMapFile");
    auto self = std::static_pointer_cast<platform::Object>(shared_from_this());
    auto add = [&](const std::string& title, const char* action, long tag) {
        auto item = menu->addItemWithTitle(title, action);
        item->setTarget(self);
        item->setTag(tag);
    };
    add("Open ShapeFile", "doOpenMapFile:", 0);
    // Tags 1 to 9 stand for accuracies 0.1 to 0.9, since saving divides the tag by ten.
    for (int tag = 1; tag <= 9; ++tag)
        add(fmt::format("Save ShapeFile to XChartMapFile (Accuracy=0.{})", tag), "doSaveToXChartMapFile:", tag);
    add("Save ShapeFile to XChartMapFile (Orgine)", "doSaveToXChartMapFile:", 0);
    return menu;
}

void XMapView::rightMouseUp(const platform::Event& e) {
    platform::Menu::popUpContextMenu(contextMenu(), e, std::static_pointer_cast<platform::View>(shared_from_this()));
}

void XMapView::doOpenMapFile() {
    auto panel = platform::OpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(false);
    panel->setTitle("Choose a file");
    panel->setPrompt("Choose");
    // The sheet can outlive the view, so the handler holds it weakly. The panel is weak too, so
    // that a handler stored in it does not keep it alive; if it is gone, the empty path makes
    // openChosenFile return.
    std::weak_ptr<XMapView> weak = std::static_pointer_cast<XMapView>(shared_from_this());
    std::weak_ptr<platform::OpenPanel> weakPanel = panel;
    panel->beginSheetModalForWindow(window(), [weak, weakPanel](int response) {
        auto self = weak.lock();
        auto p = weakPanel.lock();
        if (self) self->openChosenFile(response, p ? p->URL().string() : std::string());
    });
}

void XMapView::openChosenFile(int response, const std::string& path) {
    if (response != platform::kModalResponseOK || path.empty()) return;
    openMapFile(path);
}

bool XMapView::openMapFile(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    // The extra byte is the terminating zero of the fixed buffer. The name is measured with its
    // extension, before it is shortened.
    if (name.size() + 1 > kNameBytes || path.size() + 1 > kPathBytes) {
        platform::AppLog::write("", nullptr, "", fmt::format("map file name or path too long, refused: {}", path));
        return false;
    }
    const size_t dot = name.rfind('.');
    // The extension is cut only when at least two characters precede the dot: "ab.shp" becomes
    // "ab", while "a.shp" stays whole.
    if (dot != std::string::npos && dot >= 2) name.resize(dot);
    // A failed open keeps the map and its name.
    auto file = formula::HHFormulaInterface::readMapShapeFile(path.c_str());
    if (!file) {
        platform::AppLog::write("", nullptr, "", fmt::format("map file {} could not be read", path));
        return false;
    }
    // Clearing the whole buffer supplies the terminator, as the copy below brings none, and
    // removes the rest of a longer earlier name.
    std::memset(m_chXMapName, 0, sizeof m_chXMapName);
    std::memcpy(m_chXMapName, name.data(), name.size());
    XMapSlot& s = m_ppMap.front();
    // A fresh slot discards the previous map's colours and selection. File and shown must be set
    // before calcExtent, which skips slots lacking either.
    s = XMapSlot{};
    s.file = std::move(file);
    s.shown = true;
    s.selected.assign(s.file->polygons.size(), 0);
    calcExtent();
    viewBox = box;
    calcDrawParameter(bounds());
    bitmap.reset();
    setNeedsDisplay(true);
    return true;
}

// The tag is in tenths, so 3 saves with accuracy 0.3. An empty name means that no open has
// succeeded yet, and the save is refused.
bool XMapView::doSaveToXChartMapFile(int64_t tag) {
    m_dAccuracy = static_cast<double>(tag) / 10;
    const XMapSlot& s = m_ppMap.front();
    if (!s.file || m_chXMapName[0] == 0) {
        platform::AppLog::write("", nullptr, "", "no map open: nothing saved");
        return false;
    }
    return formula::HHFormulaInterface::saveMapShape(*s.file, m_chXMapName, m_dAccuracy);
}

}  // namespace xviews
