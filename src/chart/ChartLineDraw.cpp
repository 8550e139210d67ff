// A line object draws its pane's background, grid and formula outputs: plain lines in every style,
// sticks, K-lines, bands, rectangles and free lines. Every item index read from an output record is
// checked against the record's arrays and the x axis before it is read.
// Sections: helpers (dashes, orientation for swapped axes, pixel column spans); drawRect and
// drawLines (one call per output record); plain output lines; sticks and candles; bands and
// rectangles; free lines; highest and lowest labels, the time range.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "chart/ChartDrawText.h"
#include "chart/ChartShowFlags.h"
#include "chart/ChartPixelGrid.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHMarkOutput.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ThinLines.h"

namespace chart {

using platform::BezierPath;
using platform::Point;
using platform::Rect;

namespace {

// Bit in a line's nFlags saying that dFirstValue is to be used; without it drawMarkBaseLine passes
// kInvalidValue and no lead-in segment is drawn.
constexpr int32_t kFirstValue = 0x1000000;

// Rejects the sentinel as well as NaN and the infinities, so that what passes can be truncated and
// compared with min and max. Zero and negative values are plotted.
bool Plotted(double v) {
    return v != kInvalidValue && std::isfinite(v);
}

// Moves the origin when a side is negative, so callers may give the corners in either order: x =
// 10 with w = -4 becomes x = 6 with w = 4. A zero side stays zero.
Rect Normalised(double x, double y, double w, double h) {
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    return Rect{x, y, w, h};
}

// Styles 1 to 4 carry a dash pattern. Every other value, 0 included, leaves the path solid, so
// drawLine can also pass its styles above 18 here.
void SetDash(BezierPath& path, int64_t style) {
    switch (style) {
        case 1:
            path.setLineDash({4, 2, 4, 2}, 0);
            break;
        case 2:
            path.setLineDash({6, 2}, 0);
            break;
        case 3:
            path.setLineDash({4, 2, 2, 2}, 0);
            break;
        case 4:
            path.setLineDash({2, 2}, 0);
            break;
        default:
            break;
    }
}

// Points and rectangles of the drawers, exchanged when the chart's axes are swapped.
struct Orient {
    // True when the items run along the vertical axis and the values along the horizontal one.
    bool swapped;
    // Drawers pass the item position first and the value position second in both orientations; the
    // exchange happens here alone, so their geometry is written once.
    Point p(double x, double y) const { return swapped ? Point{y, x} : Point{x, y}; }
    // Origin and size are exchanged together and then normalised. r(10, 50, 4, -20) gives {10, 30,
    // 4, 20} unswapped and {30, 10, 20, 4} swapped, which is why bars below the zero line may be
    // passed with a negative height.
    Rect r(double x, double y, double w, double h) const {
        return swapped ? Normalised(y, x, h, w) : Normalised(x, y, w, h);
    }
};

// Pixel columns of a dense window (several items per point): each column is one span on the pixel grid
// instead of a stroke per item, and the spans of an output are filled as one set of whole-pixel rects,
// which a bitmap takes straight into its pixels, rather than rasterising thousands of overlapping
// antialiased segments.
class ColumnSpans {
  public:
    // Takes a span list from the pool, which the destructor gives back. Two objects may be alive
    // at once, as for rising and falling items; each then owns its own list.
    explicit ColumnSpans(const Orient& o) : o_(o), rects_(TakeRects()) {}
    // A span still open at this point is dropped, so fill has to be called before the object goes
    // out of scope.
    ~ColumnSpans() { Pool().push_back(std::move(rects_)); }
    ColumnSpans(const ColumnSpans&) = delete;
    ColumnSpans& operator=(const ColumnSpans&) = delete;
    // Adds the span from a to b (any order) in the column at x.
    void add(double x, double a, double b) {
        const double lo = std::min(a, b), hi = std::max(a, b);
        // Only consecutive calls for the same column merge, so items must come in axis order;
        // returning to an earlier column would add a second rect for it. The comparison is exact,
        // so callers pass truncated positions.
        if (open_ && x == x_) {
            lo_ = std::min(lo_, lo);
            hi_ = std::max(hi_, hi);
            return;
        }
        // A new column closes the one before it, so there is one open span at most.
        flush();
        open_ = true;
        x_ = x;
        lo_ = lo;
        hi_ = hi;
    }
    void fill(platform::GraphicsContext& ctx) {
        // The last column is still open when the caller has added everything; without this flush
        // it would be missing. The caller sets the fill colour beforehand.
        flush();
        ctx.fillRects(rects_);
    }

  private:
    // The span lists keep their storage from frame to frame (a dense frame fills some twenty thousand
    // column rects). Main thread only.
    static std::vector<std::vector<Rect>>& Pool() {
        // One pool shared by all ColumnSpans objects and used without a lock, which is why it is
        // tied to one thread.
        static std::vector<std::vector<Rect>> pool;
        return pool;
    }
    static std::vector<Rect> TakeRects() {
        auto& pool = Pool();
        if (pool.empty()) return {};
        auto rects = std::move(pool.back());
        pool.pop_back();
        // Clearing drops the rects of the previous user but keeps the capacity, which is the point
        // of the pool.
        rects.clear();
        return rects;
    }
    void flush() {
        if (!open_) return;
        // The pixel rows from the lowest to the highest point, both included.
        const double lo = std::floor(lo_), hi = std::floor(hi_) + 1;
        // Heights 12 to 15 give lo = 12 and hi = 16, a rect four rows high; a single height of 12
        // still gives one row, so a flat line stays visible. The orientation is applied last, so
        // with swapped axes the columns become rows.
        rects_.push_back(o_.r(std::floor(x_), lo, 1, hi - lo));
        open_ = false;
    }
    Orient o_;
    std::vector<Rect> rects_;
    bool open_ = false;
    double x_ = 0, lo_ = 0, hi_ = 0;
};

}  // namespace

// The drawers reached from here use the current context without testing it, so this is the place
// where a missing one is caught. The index window is set before drawLines because the drawers
// limit their items by beginIndex and endIndex.
void XChartLineObject::drawRect(const Rect& rect) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    setChartBeginAndEndIndex();
    ctx->save();
    // Several drawers let lines and bars run past the window on purpose and rely on this clip to
    // cut them at the edge.
    ctx->clipToRect(rect);
    drawLines();
    ctx->restore();
}

// Paints back to front: background, then grid, then the outputs in array order, so a later output
// covers an earlier one.
void XChartLineObject::drawLines() {
    drawLineBackground();
    drawScale();
    // Tested after the background and grid, so a pane without outputs still shows those two.
    if (orgData.nOutputs <= 0 || !orgData.pOutputs) return;
    for (int r = 0; r < orgData.nOutputs; ++r) {
        const formula::tagMarkOutput& out = orgData.pOutputs[r];
        // nType decides which member of out.Data a drawer reads, so a record must go to the drawer
        // of its own type.
        switch (out.nType) {
            case 0:
                drawMarkBaseLine(out);
                break;
            case 1:
                drawMarkStickLine(out);
                break;
            case 2:
                drawMark3DStickLine(out);
                break;
            case 3:
                drawMarkPolyStickLine(out);
                break;
            case 4:
                drawMarkVertLine(out);
                break;
            case 5:
                drawMarkHoriLine(out);
                break;
            case 13:
                drawMarkMarkLine(out);
                break;
            case 16:
                drawMarkPartLine(out);
                break;
            case 17:
                drawMarkPolyLine(out);
                break;
            case 18:
                drawMarkFill(out);
                break;
            case 19:
                drawMarkKLine(out);
                break;
            case 20:
                drawMarkDrawRect(out);
                break;
            case 21:
                drawMarkDrawRectRef(out);
                break;
            default:
                // Types without a case of their own end here. Type 11 is among them, and drawLast
                // handles it once more with drawMarkLastFlag.
                drawTextOutput(orgData.pOutputs[r]);
                break;
        }
    }
}

void XChartLineObject::drawLineBackground() {
    auto* ctx = platform::GraphicsContext::current();
    const int64_t c1 = orgData.crBackground1, c2 = orgData.crBackground2;
    const int k = orgData.nMarkBackground;
    // The top byte of the first colour is its opacity. When it is zero nothing is painted,
    // whatever the second colour is.
    if (((static_cast<uint64_t>(c1) >> 24) & 0xFF) == 0) return;
    // Two equal colours need no gradient. The plain fill covers rectGrp, while the gradient below
    // covers rectChart only.
    if (k == 0 || c1 == c2) {
        ctx->setFillColor(DeviceColor(getChartLineColor(c1)));
        ctx->fillRect(rectGrp);
        return;
    }
    // Other kinds with two different colours paint nothing.
    if (k != 1 && k != 2) return;
    // The gradient takes both colours as they are, without the getChartLineColor step of the plain
    // fill.
    const platform::Gradient gradient(DeviceColor(static_cast<uint64_t>(c1)),
                                      DeviceColor(static_cast<uint64_t>(c2)));
    const Rect& r = rectChart;
    // The gradient's axis runs through the middle of the chart. y grows upwards here, so the
    // vertical gradient starts at origin.y + height, the top edge, and ends at origin.y.
    const double midX = r.origin.x + r.size.width / 2, midY = r.origin.y + r.size.height / 2;
    ctx->save();
    ctx->clipToRect(r);
    // 1 runs left to right and 2 top to bottom, as the background function documents its direction.
    if (k == 1)
        ctx->drawLinearGradient(gradient, {r.origin.x, midY}, {r.origin.x + r.size.width, midY}, false,
                                false);
    else
        ctx->drawLinearGradient(gradient, {midX, r.origin.y + r.size.height}, {midX, r.origin.y}, false,
                                false);
    ctx->restore();
}

// ---- plain output lines

void XChartLineObject::drawMarkBaseLine(const formula::tagMarkOutput& out) {
    const formula::BaseLineDefine& line = out.Data.BaseLine;
    const int n = line.nLine;
    // The per-line settings are indexed by n, which has to lie in 0 to 15, and the range test must
    // come before the draw flag is read.
    if (n < 0 || n > 15 || m_Param.b_DrawFlag[n] != 1) return;
    // Going through uint8_t keeps the low eight bits and stops a negative mask from setting the
    // higher ones.
    const int64_t mask = static_cast<uint8_t>(m_Param.lineMask[n]);
    // Either of these two bits keeps the line from being drawn. The bits 0x10 and 0x20 are passed
    // on: drawLine links the marks for the first and fills them for the second.
    if (mask & (0x01 | 0x04)) return;
    const double first = (m_Prop.lines[n].nFlags & kFirstValue) ? line.dFirstValue : kInvalidValue;
    // The range is cut to both the window and the items the record covers, since pValues is read
    // by absolute item index.
    drawLine(line.pValues, std::max<int64_t>(beginIndex, line.nBegin), std::min<int64_t>(endIndex, line.nEnd),
             m_Param.lineColor[n], m_Param.lineWidth[n], m_Param.lineType[n], mask, first);
}

// Draws items b to e of V in style s, in one of four ways: dense thin lines and dense sticks go
// through ColumnSpans and return early, while connected lines and per-item marks build a path that
// is drawn at the end. f is the value placed before item 0, or kInvalidValue for none.
void XChartLineObject::drawLine(const double* V, int64_t b, int64_t e, int64_t color, int64_t width,
                                int64_t s, int64_t mask, double f) {
    if (e < 0 || e < b) return;
    auto* ctx = platform::GraphicsContext::current();
    const Orient o{swapped()};
    // The value axis' mapping made once for the line's thousands of items.
    const ScaleMapping mapping = mappingY();
    auto yOf = [&](double v) { return MapValue(scaleY, mapping, v); };
    platform::Color current = DeviceColor(getChartLineColor(color));
    ctx->setFillColor(current);
    ctx->setStrokeColor(current);
    BezierPath P;
    // When b lies before the window the line starts one item early, so the segment entering from
    // the left is drawn: beginIndex 100 with b = 40 starts at 99, and b = 100 starts at 100.
    // Negative indexes are cut to 0.
    int64_t start = std::max<int64_t>(beginIndex > b ? beginIndex - 1 : b, 0);
    int64_t end = std::min(e, endIndex);
    // The x axis bounds every read: no item beyond its positions is read from the values.
    if (m_pScaleXData) end = std::min<int64_t>(end, int64_t{m_pScaleXData->nSize} - 1);
    // Styles up to 4 and above 18 join their items into a line; 5 to 18 put a separate mark at
    // each plotted item.
    const bool polyline = s <= 4 || s > 18;
    bool snapped = false;  // sticks set on whole pixels, filled
    // False for a null array or an empty range. The code then falls through to drawing an empty
    // path, and V is not read.
    const bool any = V && start <= end;
    const double W = dItemWidth;
    // Items less than kColumnLineItemWidth apart: a solid thin line becomes one span per pixel column,
    // from the line's height where it enters the column through every height of the column's items to
    // where it leaves (a column between two items takes its share of their segment).
    if (any && W < kColumnLineItemWidth && !drawEveryItem && width <= 1 && (s == 0 || s > 18)) {
        // A change in piSplit between two neighbouring items breaks the line there. It is looked
        // at only when the axes are not swapped.
        const int64_t* split = !o.swapped && orgData.pScaleX ? orgData.pScaleX->piSplit : nullptr;
        ColumnSpans spans(o);
        // Starting with a gap keeps the first point from being joined to the zeros in last and
        // lastX.
        bool gap = true;
        double last = 0, lastX = 0;
        for (int64_t i = start; i <= end; ++i) {
            if (!Plotted(V[i])) {
                gap = true;
                continue;
            }
            if (split && i > 0 && split[i] != split[i - 1]) gap = true;
            const double x = std::trunc(getScaleXFromIndex(i)), y = std::trunc(yOf(V[i]));
            // After a gap the column gets just its own height. Otherwise the item shares the
            // previous column or sits in the next one, and its span starts from the previous
            // height, so the line has no holes.
            if (gap || x - lastX <= 1) {
                spans.add(x, gap ? y : last, y);
            } else {
                const double run = x - lastX;
                // Going from (10, 20) to (14, 40), column 11 takes heights 20 to 25, column 12 25
                // to 30, column 13 30 to 35 and column 14 35 to 40. Each column starts where the
                // one before it ended.
                for (double c = lastX + 1; c <= x; ++c)
                    spans.add(c, last + (y - last) * (c - 1 - lastX) / run, last + (y - last) * (c - lastX) / run);
            }
            last = y;
            lastX = x;
            gap = false;
        }
        spans.fill(*ctx);
        return;
    }
    if (any && W < 1 && !drawEveryItem && (s == 6 || s == 7 || s == 8 || s == 9 || s == 13)) {
        // Sticks from the zero line: one span per column, rising and falling ones apart for colour sticks.
        const double Z = std::trunc(yOf(0.0));
        // Only style 7 uses both lists. The other styles put all sticks in the second one, which
        // is filled with the line colour set earlier. The line width plays no part, as a stick
        // takes one column here.
        ColumnSpans rise(o), fall(o);
        for (int64_t i = start; i <= end; ++i) {
            // Style 7 shows nothing for a value of zero, and style 13 leaves out items placed
            // before position 0.
            if (!Plotted(V[i]) || (s == 7 && V[i] == 0) || (s == 13 && getScaleXFromIndex(i) < 0)) continue;
            const double x = std::trunc(getScaleXFromIndex(i)), y = std::trunc(yOf(V[i]));
            (s == 7 && V[i] > 0 ? rise : fall).add(x, Z, y);
        }
        if (s == 7) {
            ctx->setFillColor(DeviceColor(pxChartViewColor->colorShine));
            // Rising sticks are filled first, so where both kinds share a column the falling ones
            // lie on top.
            rise.fill(*ctx);
            ctx->setFillColor(DeviceColor(pxChartViewColor->colorShade));
        }
        fall.fill(*ctx);
        return;
    }
    if (any && polyline) {
        SetDash(P, s);
        const int64_t* split = !o.swapped && orgData.pScaleX ? orgData.pScaleX->piSplit : nullptr;
        // The lead-in segment needs the window to start at item 0 and that item to be plotted. It
        // runs from the position of index -1 to item 0, and the loop below then begins again at
        // item 0 with a moveTo.
        if (Plotted(f) && start == 0 && Plotted(V[0]) && !o.swapped) {
            P.moveTo(o.p(getScaleXFromIndex(-1), yOf(f)));
            P.lineTo(o.p(std::trunc(getScaleXFromIndex(0)), std::trunc(yOf(V[0]))));
        }
        const Rect& rc = rectChart;
        // The far edge along the item axis, which is the vertical one when the axes are swapped.
        const double right =
            std::trunc(o.swapped ? rc.origin.y + rc.size.height : rc.origin.x + rc.size.width);
        const double left = std::trunc(o.swapped ? rc.origin.y : rc.origin.x);
        if (left <= right) {
            bool gap = true;
            for (int64_t i = start; i <= end; ++i) {
                if (!Plotted(V[i])) {
                    gap = true;
                    continue;
                }
                const double x = std::trunc(getScaleXFromIndex(i));
                double y = std::trunc(yOf(V[i]));
                // A gap lifts the pen: the next plotted item starts a new part with moveTo, so
                // missing values and splits are not bridged.
                if (split && i > 0 && split[i] != split[i - 1]) gap = true;
                if (gap) {
                    P.moveTo(o.p(x, y));
                    gap = false;
                } else {
                    // Items sharing one point column end in one segment at the last one's height.
                    int64_t j = i + 1;
                    // Items 5, 6 and 7 at x = 120 with heights 40, 55 and 48 become one lineTo at
                    // (120, 48). This keeps the path short when many items share a column.
                    while (j <= end && Plotted(V[j]) && std::trunc(getScaleXFromIndex(j)) == x) {
                        // Stops before a split so that the outer loop meets that item itself and
                        // starts a new part there.
                        if (split && split[j] != split[j - 1]) break;
                        y = std::trunc(yOf(V[j]));
                        // i is left on the last item taken, so the outer increment goes on with
                        // the first one not yet used.
                        i = j++;
                    }
                    P.lineTo(o.p(x, y));
                }
                // Tested after the point has been added, so the segment crossing the right edge is
                // still drawn before the loop stops.
                if (x > right) break;
            }
        }
    } else if (any) {
        const double Z = std::trunc(yOf(0.0));
        // Style 7 needs two colours and so two paths: positive values go here, negative ones into
        // P.
        BezierPath shine;
        // Sticks and bars land on whole pixels, filled rather than stroked.
        const PixelGrid grid(*ctx);
        // Whole-pixel drawing needs a usable pixel grid and one of the stick or bar styles.
        // Snapped shapes are outlines with area, so they are filled at the end and never stroked;
        // stroking would make them thicker.
        snapped = grid && (s == 6 || s == 7 || s == 8 || s == 9 || s == 13);
        // Decides whether a snapped bar is solid or just a frame. Without the grid the same choice
        // is made later by the fill bit of the mask.
        const bool filledBars = s == 8 || (mask & 0x20);
        for (int64_t i = start; i <= end; ++i) {
            if (!Plotted(V[i])) continue;
            const double x = std::trunc(getScaleXFromIndex(i)), y = std::trunc(yOf(V[i]));
            switch (s) {
                case 5:
                    P.appendRoundedRect(o.r(x - 1, y - 1, 1, 2), 2, 2);
                    break;
                case 6:
                    if (snapped) {
                        grid.appendLine(P, o.p(x, Z), o.p(x, y), double(width));
                        break;
                    }
                    P.moveTo(o.p(x, Z));
                    P.lineTo(o.p(x, y));
                    break;
                case 7: {
                    if (V[i] == 0) break;
                    // The sign picks the path and with it the colour; both halves start from the
                    // same zero line.
                    BezierPath& target = V[i] > 0 ? shine : P;
                    if (snapped) {
                        grid.appendLine(target, o.p(x, Z), o.p(x, y), double(width));
                        break;
                    }
                    target.moveTo(o.p(x, Z));
                    target.lineTo(o.p(x, y));
                    break;
                }
                case 8:
                case 9:
                case 13:
                    if (s == 13 && x < 0) break;
                    // Bars are used when an item is wider than 2, otherwise a plain stick. A bar
                    // takes 0.618 of the item width, centred: with W = 10 it runs from x - 3.09 to
                    // x + 3.09. For values below zero y - Z is negative, which Orient::r turns
                    // round.
                    if (W > 2) {
                        if (snapped)
                            grid.appendFrame(P, o.r(x - 0.309 * W, Z, 0.618 * W, y - Z), filledBars);
                        else
                            P.appendRect(o.r(x - 0.309 * W, Z, 0.618 * W, y - Z));
                    } else if (snapped) {
                        grid.appendLine(P, o.p(x, Z), o.p(x, y), double(width));
                    } else {
                        P.moveTo(o.p(x, Z));
                        P.lineTo(o.p(x, y));
                    }
                    break;
                case 10:
                    P.moveTo(o.p(x - W / 2, y));
                    P.lineTo(o.p(x + W / 2, y));
                    P.moveTo(o.p(x, y + W / 2));
                    P.lineTo(o.p(x, y - W / 2));
                    break;
                case 11:
                    // Below an item width of 2 the diagonal cross would be too small to make out,
                    // so a dot is drawn; W = 3 gives a cross reaching 0.927 to each side.
                    if (std::trunc(W / 2) < 1) {
                        P.appendRoundedRect(o.r(x - 1, y - 1, 1, 2), 2, 2);
                    } else {
                        const double r = 0.309 * W;
                        P.moveTo(o.p(x - r, y - r));
                        P.lineTo(o.p(x + r, y + r));
                        P.moveTo(o.p(x - r, y + r));
                        P.lineTo(o.p(x + r, y - r));
                    }
                    break;
                case 12:
                    P.moveTo(o.p(x, y));
                    P.lineTo(o.p(x - W / 2, y));
                    break;
                case 14:
                    // The corner radius is half the side, which makes the square a circle; style
                    // 15 does the same with a radius of W / 4.
                    P.appendRoundedRect(o.r(x - 0.309 * W, y - 0.309 * W, 0.618 * W, 0.618 * W), 0.309 * W,
                                        0.309 * W);
                    break;
                case 15:
                    P.appendRoundedRect(o.r(x - W / 4, y - W / 4, W / 2, W / 2), W / 4, W / 4);
                    break;
                case 16:
                    P.appendRect(o.r(x - W / 4, y - W / 4, W / 2, W / 2));
                    break;
                case 17:
                case 18: {
                    // The sign of d turns the triangle: with W = 8, style 17 has its tip at y + 2
                    // and its base at y - 2, pointing up, and style 18 the reverse.
                    const double d = s == 17 ? W / 4 : -W / 4;
                    P.moveTo(o.p(x, y + d));
                    P.lineTo(o.p(x - W / 4, y - d));
                    P.lineTo(o.p(x + W / 4, y - d));
                    P.close();
                    break;
                }
                default:
                    break;
            }
        }
        if (s == 5) P.setLineDash({2, 2}, 0);
        // These two styles are filled whatever the mask says. The bit must be set before the
        // drawing step below reads it.
        if (s == 8 || s == 15) mask |= 0x20;
        if (s == 7) {
            // The positive sticks are drawn right here in their own colour. P follows in the
            // common step below, so the colour is switched to the shade colour afterwards; a
            // linking line drawn later takes that colour too.
            shine.setLineWidth(static_cast<double>(width));
            if (snapped) {
                ctx->setFillColor(DeviceColor(pxChartViewColor->colorShine));
                ctx->fillPath(shine);
            } else {
                ctx->setStrokeColor(DeviceColor(pxChartViewColor->colorShine));
                ctx->strokePath(shine);
            }
            current = DeviceColor(pxChartViewColor->colorShade);
            ctx->setFillColor(current);
            ctx->setStrokeColor(current);
        }
    }
    // Set after the path is built because the width belongs to the path as a whole. Snapped shapes
    // have already had it through appendLine.
    P.setLineWidth(static_cast<double>(width));
    if (snapped) {
        ctx->fillPath(P);
    } else if (polyline) {
        // Indicator lines: the thin-line rasteriser draws them several times faster than Cairo, within a
        // few levels of its picture.
        platform::ThinLinesScope thin;
        ctx->strokePath(P);
    } else {
        // The fill goes first so that the outline stays visible on top of it.
        if (mask & 0x20) ctx->fillPath(P);
        ctx->strokePath(P);
    }
    // Links the marks with a solid line. Unlike a connected style, it passes over missing values
    // and joins their neighbours. Dense sticks have returned before this point.
    if (!polyline && (mask & 0x10) && any) {
        BezierPath link;
        bool started = false;
        for (int64_t i = start; i <= end; ++i) {
            if (!Plotted(V[i])) continue;
            const Point p = o.p(std::trunc(getScaleXFromIndex(i)), std::trunc(yOf(V[i])));
            started ? link.lineTo(p) : link.moveTo(p);
            started = true;
        }
        link.setLineWidth(static_cast<double>(width));
        ctx->strokePath(link);
    }
}

// ---- sticks and candles

void XChartLineObject::drawMarkStickLine(const formula::tagMarkOutput& out) {
    const formula::MarkStickLineDefine& d = out.Data.StickLine;
    if (d.nCount < 1 || !d.pItems) return;
    auto* ctx = platform::GraphicsContext::current();
    const Orient o{swapped()};
    const platform::Color c = DeviceColor(getChartLineColor(d.crColor), true);
    // A non-zero nEmpty gives hollow bars: the inside is painted in the pane's background colour,
    // so it also hides whatever was drawn beneath it.
    const platform::Color fill = d.nEmpty != 0 ? DeviceColor(pxChartViewColor->graphBackground, true) : c;
    const double W = dItemWidth;
    BezierPath path;
    bool bars = false;
    // Both ends of the window count as shown.
    auto shown = [&](int32_t index) { return index >= beginIndex && index <= endIndex; };
    for (int32_t k = 0; k < d.nCount; ++k) {
        const formula::tagMarkStickLineDefine* item = &d.pItems[k];
        if (!shown(item->nIndex)) continue;
        const double x = getScaleXFromIndex(item->nIndex);
        double y1 = getScaleYFromValue(item->dPrice1), y2 = getScaleYFromValue(item->dPrice2);
        // With items less than one unit apart, sticks in the same column are joined so that the
        // path stays small.
        if (W < 1) {
            double lo = std::min(y1, y2), hi = std::max(y1, y2);
            for (int32_t j = k + 1; j < d.nCount; ++j) {
                const formula::tagMarkStickLineDefine& next = d.pItems[j];
                // Items outside the window are passed over without ending the run, whereas a
                // different column ends it.
                if (!shown(next.nIndex)) continue;
                if (std::trunc(getScaleXFromIndex(next.nIndex)) != std::trunc(x)) break;
                const double a = getScaleYFromValue(next.dPrice1), b = getScaleYFromValue(next.dPrice2);
                // A stick joins when at least one of its ends lies within the range so far. From
                // 40 to 60, a stick from 55 to 70 extends it to 70, while one from 80 to 90 is
                // left for its own stroke, so the empty space between them is kept.
                if (!((a >= lo && a <= hi) || (b >= lo && b <= hi))) break;
                lo = std::min({lo, a, b});
                hi = std::max({hi, a, b});
                item = &next;
                // Moves the outer loop past the sticks already joined.
                k = j;
            }
            y1 = lo;
            y2 = hi;
        }
        if (item->fWidth <= 1 || W < 2) {
            // A stick of no height is stretched to one unit so that it leaves a mark.
            if (y1 == y2) {
                y1 -= 0.5;
                y2 += 0.5;
            }
            path.moveTo(o.p(x, y1));
            path.lineTo(o.p(x, y2));
        } else {
            // fWidth counts tenths of the item width: 10 with W = 8 gives half = 4, a bar 8 wide.
            const double half = item->fWidth * W / 20;
            // At x = 100 with half = 4, -378 puts the bar at 92 to 100, 378 at 100 to 108, and any
            // other value centres it at 96 to 104.
            const double left = d.nEmpty == -378 ? x - 2 * half : d.nEmpty == 378 ? x : x - half;
            path.appendRect(o.r(left, std::min(y1, y2), 2 * half, std::fabs(y2 - y1)));
            bars = true;
        }
    }
    path.setLineWidth(1);
    // The fill comes before the stroke, which keeps the outline whole. Thin sticks in the same
    // path enclose no area and are not affected by the fill.
    if (bars) {
        ctx->setFillColor(fill);
        ctx->fillPath(path);
    }
    ctx->setStrokeColor(c);
    ctx->strokePath(path);
}

void XChartLineObject::drawMark3DStickLine(const formula::tagMarkOutput& out) {
    const formula::Mark3DStickLineDefine& d = out.Data.StickLine3D;
    if (d.nCount < 1 || !d.pItems) return;
    auto* ctx = platform::GraphicsContext::current();
    const Orient o{swapped()};
    const double W = dItemWidth, step = getScaleXDelta();
    BezierPath path;
    bool rects = false;
    for (double k = 0; k < d.nCount; k = std::trunc(k + step)) {
        const auto& item = d.pItems[static_cast<int32_t>(k)];
        // Up to ten items past the window are accepted here, unlike in drawMarkStickLine;
        // drawRect's clip cuts what lies outside.
        if (item.nIndex < beginIndex || item.nIndex > endIndex + 10) continue;
        const double x = getScaleXFromIndex(item.nIndex);
        const double y1 = getScaleYFromValue(item.dPrice1), y2 = getScaleYFromValue(item.dPrice2);
        if (item.fWidth <= 1 || W < 2) {
            path.moveTo(o.p(x, y1));
            path.lineTo(o.p(x, y2));
        } else {
            path.appendRect(
                o.r(x - item.fWidth * W / 20, std::min(y1, y2), item.fWidth * W / 10, std::fabs(y2 - y1)));
            rects = true;
        }
    }
    path.setLineWidth(1);
    ctx->setStrokeColor(DeviceColor(getChartLineColor(d.crColor1), true));
    // Outline first, then fill, the reverse of drawMarkStickLine: the fill covers the inner half
    // of the outline. The two parts have their own colours, crColor1 and crColor2.
    ctx->strokePath(path);
    if (rects) {
        ctx->setFillColor(DeviceColor(getChartLineColor(d.crColor2), true));
        ctx->fillPath(path);
    }
}

void XChartLineObject::drawMarkPolyStickLine(const formula::tagMarkOutput& out) {
    const formula::MarkPolyStickLine& d = out.Data.PolyStickLine;
    if (d.nCount < 1 || !d.pItems) return;
    auto* ctx = platform::GraphicsContext::current();
    const Orient o{swapped()};
    const double W = dItemWidth;
    BezierPath path;
    for (int32_t k = 0; k < d.nCount; ++k) {
        const auto& item = d.pItems[k];
        if (item.nIndex < beginIndex || item.nIndex > endIndex + 10) continue;
        const double x = getScaleXFromIndex(item.nIndex);
        const double y1 = getScaleYFromValue(item.dPrice1), y2 = getScaleYFromValue(item.dPrice2);
        // The bar lies to the left of the item and ends one unit past it: with fWidth = 10, W = 8
        // and x = 100 it runs from 96 to 101. It is filled without an outline.
        path.appendRect(
            o.r(x - item.fWidth * W / 20, std::min(y1, y2), item.fWidth * W / 20 + 1, std::fabs(y2 - y1)));
    }
    ctx->setFillColor(DeviceColor(getChartLineColor(d.crColor2), true));
    ctx->fillPath(path);
}

void XChartLineObject::drawMarkKLine(const formula::tagMarkOutput& out) {
    const formula::KLineDefine& d = out.Data.KLine;
    if (d.nEnd < d.nBegin || d.nBegin < 0 || !d.pOpen || !d.pHigh || !d.pLow || !d.pClose) return;
    auto* ctx = platform::GraphicsContext::current();
    const Orient o{swapped()};
    const double W = dItemWidth;
    // Half the body's width, with nBodyWidth in tenths of an item: 8 with W = 10 gives 4, a body 8
    // wide.
    const double h = d.nBodyWidth * W / 20;
    // Four negative prices in the first candle mark the whole series as sign-reversed. High is
    // then the smallest number and low the largest, so the wicks exchange ends and the rising test
    // is turned round. It is decided once, not per candle.
    const bool negated =
        d.pOpen[d.nBegin] < 0 && d.pHigh[d.nBegin] < 0 && d.pLow[d.nBegin] < 0 && d.pClose[d.nBegin] < 0;
    int64_t from = std::max<int64_t>(d.nBegin, beginIndex), to = std::min<int64_t>(d.nEnd, endIndex);
    if (m_pScaleXData) to = std::min<int64_t>(to, int64_t{m_pScaleXData->nSize} - 1);
    // Narrower bodies or items are drawn as a single line from low to high.
    const bool bodies = d.nBodyWidth >= 2 && W >= 2;
    const bool dense = W < 1 && !drawEveryItem;
    const PixelGrid grid(*ctx);
    BezierPath up, down;
    ColumnSpans upSpans(o), downSpans(o);
    for (int64_t i = from; i <= to; ++i) {
        double op = d.pOpen[i], hi = d.pHigh[i], lo = d.pLow[i], cl = d.pClose[i];
        // One missing price of the four leaves out the whole candle.
        if (!Plotted(op) || !Plotted(hi) || !Plotted(lo) || !Plotted(cl)) continue;
        const double x = getScaleXFromIndex(i);
        if (W < 1) {
            // Candles sharing one point column merge while they overlap.
            double top = std::max(hi, lo), bottom = std::min(hi, lo);
            for (int64_t j = i + 1; j <= to; ++j) {
                if (std::trunc(getScaleXFromIndex(j)) != std::trunc(x)) break;
                const double h2 = d.pHigh[j], l2 = d.pLow[j];
                if (!Plotted(h2) || !Plotted(l2) || !Plotted(d.pClose[j])) break;
                // The same overlap rule as for sticks: a range of 10 to 14 joined by 13 to 16
                // becomes 10 to 16, while 17 to 18 starts a candle of its own.
                if (!((h2 >= bottom && h2 <= top) || (l2 >= bottom && l2 <= top))) break;
                top = std::max({top, h2, l2});
                bottom = std::min({bottom, h2, l2});
                // The merged candle keeps the first open and takes the last close, so its colour
                // tells the movement over the whole column.
                cl = d.pClose[j];
                i = j;
            }
            // Puts the merged range back into the series' own sense, since for negated prices high
            // is the lower number.
            hi = negated ? bottom : top;
            lo = negated ? top : bottom;
        }
        // With negated prices an open of -10 and a close of -12 stand for a rise from 10 to 12,
        // hence the reversed test. An equal open and close counts as falling.
        const bool rising = negated ? op > cl : cl > op;
        BezierPath& path = rising ? up : down;
        const double yo = getScaleYFromValue(op), yc = getScaleYFromValue(cl);
        const double yh = getScaleYFromValue(hi), yl = getScaleYFromValue(lo);
        if (dense) {
            (rising ? upSpans : downSpans).add(std::trunc(x), yl, yh);
        } else if (grid) {
            // Rising bodies hollow, falling ones filled, wicks from the body's ends.
            if (!bodies) {
                // Grid shapes carry their own thickness and are filled at the end, so this path
                // must not be stroked.
                grid.appendLine(path, o.p(x, yl), o.p(x, yh));
            } else {
                const double bodyBottom = std::min(yo, yc), bodyTop = std::max(yo, yc);
                grid.appendFrame(path, o.r(x - h, bodyBottom, 2 * h, bodyTop - bodyBottom), !rising);
                // The wicks stop at the body's edges, otherwise they would show through a hollow
                // rising body. For negated prices the high is the lower end on the screen.
                grid.appendLine(path, o.p(x, negated ? yh : yl), o.p(x, bodyBottom));
                grid.appendLine(path, o.p(x, negated ? yl : yh), o.p(x, bodyTop));
            }
        } else if (!bodies) {
            // A candle whose high equals its low gets half a unit at both ends so that it stays
            // visible.
            if (yl == yh) {
                path.moveTo(o.p(x, yl + (negated ? 0.5 : -0.5)));
                path.lineTo(o.p(x, yh + (negated ? -0.5 : 0.5)));
            } else {
                path.moveTo(o.p(x, yl));
                path.lineTo(o.p(x, yh));
            }
        } else {
            const double bodyBottom = std::min(yo, yc), bodyTop = std::max(yo, yc);
            path.appendRect(o.r(x - h, bodyBottom, 2 * h, bodyTop - bodyBottom));
            path.moveTo(o.p(x, negated ? yh : yl));
            path.lineTo(o.p(x, bodyBottom));
            path.moveTo(o.p(x, negated ? yl : yh));
            path.lineTo(o.p(x, bodyTop));
        }
    }
    if (dense) {
        // Falling spans after rising ones, as the strokes below.
        ctx->setFillColor(DeviceColor(getChartLineColor(d.crShine)));
        upSpans.fill(*ctx);
        ctx->setFillColor(DeviceColor(getChartLineColor(d.crShade)));
        downSpans.fill(*ctx);
        return;
    }
    if (grid) {
        ctx->setFillColor(DeviceColor(getChartLineColor(d.crShine)));
        // Both paths hold areas from the pixel grid, so one fill each is enough and the stroking
        // below is skipped.
        ctx->fillPath(up);
        ctx->setFillColor(DeviceColor(getChartLineColor(d.crShade)));
        ctx->fillPath(down);
        return;
    }
    up.setLineWidth(1);
    down.setLineWidth(1);
    ctx->setStrokeColor(DeviceColor(getChartLineColor(d.crShine)));
    ctx->strokePath(up);
    const platform::Color fall = DeviceColor(getChartLineColor(d.crShade));
    ctx->setStrokeColor(fall);
    ctx->strokePath(down);
    // Only falling bodies are filled; rising ones keep just their outline, and the pane shows
    // through them.
    if (bodies) {
        ctx->setFillColor(fall);
        ctx->fillPath(down);
    }
}

// ---- bands and rectangles

void XChartLineObject::drawMarkFill(const formula::tagMarkOutput& out) {
    const formula::MarkFillDefine& d = out.Data.Fill;
    if (!d.pItems || d.nEnd < d.nBegin || !m_pScaleXData) return;
    auto* ctx = platform::GraphicsContext::current();
    const Orient o{swapped()};
    const formula::tagMarkFillData* items = d.pItems;
    // items is read by absolute item index, so the end is limited by the window, the record and
    // the x axis together.
    int64_t last = std::min<int64_t>(endIndex, d.nEnd);
    last = std::min<int64_t>(last, int64_t{m_pScaleXData->nSize} - 1);
    // Starts one item before the window, if there is one, so that the band reaches the left edge.
    int64_t dd = std::max<int64_t>({beginIndex - 1, 0, d.nBegin});
    auto colour = [&](int64_t k) { return getChartLineColor(items[k].crFill); };
    // The boundary between item k - 1 and item k, used by the areas on both sides of a colour
    // change so that they meet without a gap. atBegin picks the dPrice1 edge, false the dPrice2
    // edge. It reads items[k - 1], so k must have a predecessor in the record.
    auto cross = [&](int64_t k, bool atBegin) {
        const double x0 = getScaleXFromIndex(k - 1), x1 = getScaleXFromIndex(k);
        const double a0 = getScaleYFromValue(items[k - 1].dPrice1), a1 = getScaleYFromValue(items[k].dPrice1);
        const double b0 = getScaleYFromValue(items[k - 1].dPrice2), b1 = getScaleYFromValue(items[k].dPrice2);
        const bool crosses =
            (items[k - 1].dPrice1 > items[k - 1].dPrice2 && items[k].dPrice1 < items[k].dPrice2) ||
            (items[k - 1].dPrice1 < items[k - 1].dPrice2 && items[k].dPrice1 > items[k].dPrice2);
        if (crosses) {
            const double span = std::fabs(a1 - b1) + std::fabs(a0 - b0);
            // Where the edges cross, the distances between them give the place: 3 at the left item
            // and 1 at the right one put it at u = 0.75, which is x = 106 between 100 and 108.
            // When both distances are zero, the middle is taken instead of dividing by zero.
            const double u = span != 0 ? std::fabs(a0 - b0) / span : 0.5;
            const double y = items[k].dPrice2 < items[k].dPrice1 ? b0 + (b1 - b0) * u : a0 + (a1 - a0) * u;
            return o.p(x0 + (x1 - x0) * u, y);
        }
        // Without a crossing the boundary is halfway between the items, separately for each edge.
        return o.p((x0 + x1) / 2, atBegin ? (a0 + a1) / 2 : (b0 + b1) / 2);
    };
    while (dd <= last) {
        const uint32_t e = colour(dd);
        // Colour 0 means no band, so the whole run of such items is skipped.
        if (e == 0) {
            while (dd <= last && colour(dd) == 0) ++dd;
            continue;
        }
        BezierPath polygon;
        bool started = false;
        auto add = [&](Point p) {
            started ? polygon.lineTo(p) : polygon.moveTo(p);
            started = true;
        };
        // The area reaches back to the boundary only if the item before it belongs to the record.
        // An area starting ahead of the window begins at its own first item, which is out of sight
        // anyway.
        const bool lead = dd >= beginIndex && dd >= 1 && dd - 1 >= d.nBegin;
        if (lead) add(cross(dd, true));
        int64_t f = dd;
        // Goes forward along dPrice1 while the colour stays the same; the way back below follows
        // dPrice2, which closes the area. For items 5 to 7 the order is: boundary 4/5, 5, 6, 7,
        // both points of boundary 7/8, then 7, 6, 5 and boundary 4/5 again.
        while (f <= last && colour(f) == e) {
            add(o.p(getScaleXFromIndex(f), getScaleYFromValue(items[f].dPrice1)));
            ++f;
        }
        // A run that reaches the last item has no next colour and ends at that item itself.
        if (f <= last) {
            add(cross(f, true));
            add(cross(f, false));
        }
        for (int64_t k = f - 1; k >= dd; --k)
            add(o.p(getScaleXFromIndex(k), getScaleYFromValue(items[k].dPrice2)));
        if (lead) add(cross(dd, false));
        polygon.close();
        ctx->setFillColor(DeviceColor(e));
        ctx->fillPath(polygon);
        // f is the first item of another colour, or past the end, so the outer loop moves on by at
        // least one item.
        dd = f;
    }
}

void XChartLineObject::drawMarkDrawRect(const formula::tagMarkOutput& out) {
    const formula::MarkDrawRectDefine& d = out.Data.DrawRect;
    auto* ctx = platform::GraphicsContext::current();
    const Orient o{swapped()};
    const double x1 = getScaleXFromIndex(d.nBegin), x2 = getScaleXFromIndex(d.nEnd);
    const double y1 = getScaleYFromValue(d.dHigh), y2 = getScaleYFromValue(d.dLow);
    // Begin and end as well as high and low may come in either order, as Orient::r normalises the
    // result. There is no window test; the clip cuts what lies outside.
    BezierPath path = BezierPath::rect(o.r(x1, y2, x2 - x1, y1 - y2));
    path.setLineWidth(1);
    ctx->setFillColor(DeviceColor(getChartLineColor(d.crFill)));
    ctx->fillPath(path);
    ctx->setStrokeColor(DeviceColor(getChartLineColor(d.crBorder)));
    ctx->strokePath(path);
}

void XChartLineObject::drawMarkDrawRectRef(const formula::tagMarkOutput& out) {
    // The writer and this drawer agree on thousandths of the graph window for all four edges, with
    // (left, top) the upper-left corner.
    const formula::MarkDrawRectRefDefine& d = out.Data.DrawRectRef;
    auto* ctx = platform::GraphicsContext::current();
    const Rect& r = rectChart;
    // dLeft = 250 in a chart 800 wide lies 200 from the left edge. The axes are not exchanged
    // here, since these edges refer to the window and not to items or values.
    const double left = r.origin.x + d.dLeft * r.size.width / 1000;
    const double right = r.origin.x + d.dRight * r.size.width / 1000;
    // Vertical positions count down from the upper edge while y grows upwards: dTop = 100 in a
    // chart 400 high lies 40 below the top.
    const double top = r.origin.y + r.size.height - d.dTop * r.size.height / 1000;
    const double bottom = r.origin.y + r.size.height - d.dBottom * r.size.height / 1000;
    BezierPath path = BezierPath::rect(Normalised(left, bottom, right - left, top - bottom));
    path.setLineWidth(1);
    ctx->setFillColor(DeviceColor(getChartLineColor(d.crFill)));
    ctx->fillPath(path);
    ctx->setStrokeColor(DeviceColor(getChartLineColor(d.crBorder)));
    ctx->strokePath(path);
}

// ---- free lines

void XChartLineObject::drawMarkVertLine(const formula::tagMarkOutput& out) {
    const formula::MarkVertLineDefine& d = out.Data.VertLine;
    if (d.nCount < 1 || !d.pItems) return;
    auto* ctx = platform::GraphicsContext::current();
    const Orient o{swapped()};
    const Rect& r = rectChart;
    // The line spans the whole value axis, which is the chart's width when the axes are swapped
    // and its height otherwise.
    const double lo = o.swapped ? r.origin.x : r.origin.y;
    const double hi = lo + (o.swapped ? r.size.width : r.size.height);
    for (int32_t k = 0; k < d.nCount; ++k) {
        const auto& item = d.pItems[k];
        if (item.nIndex < beginIndex || item.nIndex > endIndex + 10) continue;
        const double x = getScaleXFromIndex(item.nIndex);
        // Colour, dash and width come from each item's crLine, so every line needs a path of its
        // own.
        BezierPath path;
        SetDash(path, ChartLineType(item.crLine));
        path.moveTo(o.p(x, lo));
        path.lineTo(o.p(x, hi));
        path.setLineWidth(static_cast<double>(ChartLineWidth(item.crLine)));
        ctx->setStrokeColor(DeviceColor(getChartLineColor(item.crLine)));
        ctx->strokePath(path);
    }
}

void XChartLineObject::drawMarkHoriLine(const formula::tagMarkOutput& out) {
    const formula::MarkHoriLineDefine& d = out.Data.HoriLine;
    if (d.nCount < 1 || !d.pItems) return;
    auto* ctx = platform::GraphicsContext::current();
    const Orient o{swapped()};
    for (int32_t k = 0; k < d.nCount; ++k) {
        const auto& item = d.pItems[k];
        double x1, x2;
        // Begin 0 with end -1 stands for a line across the whole of rectGrp, independent of the
        // window and the x axis.
        if (item.nBegin == 0 && item.nEnd == -1) {
            x1 = o.swapped ? rectGrp.origin.y : rectGrp.origin.x;
            x2 = x1 + (o.swapped ? rectGrp.size.height : rectGrp.size.width);
        } else if (item.nEnd >= beginIndex && item.nBegin <= endIndex) {
            x1 = getScaleXFromIndex(item.nBegin);
            x2 = getScaleXFromIndex(item.nEnd);
        } else {
            continue;
        }
        const double y = getScaleYFromValue(item.dPrice);
        BezierPath path;
        SetDash(path, ChartLineType(item.crLine));
        path.moveTo(o.p(x1, y));
        path.lineTo(o.p(x2, y));
        path.setLineWidth(static_cast<double>(ChartLineWidth(item.crLine)));
        ctx->setStrokeColor(DeviceColor(getChartLineColor(item.crLine)));
        ctx->strokePath(path);
    }
}

void XChartLineObject::drawMarkPartLine(const formula::tagMarkOutput& out) {
    const formula::MarkPartLineDefine& d = out.Data.PartLine;
    if (d.nCount < 1 || !d.pItems) return;
    auto* ctx = platform::GraphicsContext::current();
    const Orient o{swapped()};
    for (int32_t k = 0; k < d.nCount; ++k) {
        const auto& item = d.pItems[k];
        // Skips parts without values, with reversed ends, ending before the window or starting
        // more than ten items past it.
        if (!item.pValues || item.nEnd < item.nBegin || item.nEnd < beginIndex || item.nBegin > endIndex + 10)
            continue;
        BezierPath path;
        // pValues starts at the part's own first item, so value j belongs to item nBegin + j: a
        // part from 5 to 8 reads values 0 to 3. The 64-bit difference cannot overflow.
        for (int64_t j = 0; j <= int64_t{item.nEnd} - item.nBegin; ++j) {
            const Point p = o.p(getScaleXFromIndex(item.nBegin + j), getScaleYFromValue(item.pValues[j]));
            j == 0 ? path.moveTo(p) : path.lineTo(p);
        }
        path.setLineWidth(static_cast<double>(ChartLineWidth(item.crLine)));
        ctx->setStrokeColor(DeviceColor(getChartLineColor(item.crLine), true));
        ctx->strokePath(path);
    }
}

void XChartLineObject::drawMarkPolyLine(const formula::tagMarkOutput& out) {
    const formula::MarkPolyLineDefine& d = out.Data.PolyLine;
    if (d.nCount < 1 || !d.pItems) return;
    auto* ctx = platform::GraphicsContext::current();
    const Orient o{swapped()};
    for (int32_t k = 0; k < d.nCount; ++k) {
        const auto& item = d.pItems[k];
        if (!item.pIndexes || !item.pValues) continue;
        BezierPath path;
        bool started = false;
        for (int32_t j = 0; j < item.nPoints; ++j) {
            // A point with a negative index is left out, and the points on either side of it are
            // joined directly.
            if (item.pIndexes[j] < 0) continue;
            const Point p = o.p(getScaleXFromIndex(item.pIndexes[j]), getScaleYFromValue(item.pValues[j]));
            started ? path.lineTo(p) : path.moveTo(p);
            started = true;
        }
        path.setLineWidth(static_cast<double>(ChartLineWidth(item.crLine)));
        ctx->setStrokeColor(DeviceColor(getChartLineColor(item.crLine), true));
        ctx->strokePath(path);
    }
}

void XChartLineObject::drawMarkMarkLine(const formula::tagMarkOutput& out) {
    const formula::MarkLineDefine& d = out.Data.Line;
    if (d.nCount < 1 || !d.pItems) return;
    auto* ctx = platform::GraphicsContext::current();
    const Orient o{swapped()};
    // Once a plain line has been drawn, the remaining items of this output are drawn plain as
    // well, whatever extension they ask for.
    bool plainDrawn = false;
    for (int32_t k = 0; k < d.nCount; ++k) {
        const auto& item = d.pItems[k];
        const double x1 = getScaleXFromIndex(item.nBegin), y1 = getScaleYFromValue(item.dBegin);
        const double x2 = getScaleXFromIndex(item.nEnd), y2 = getScaleYFromValue(item.dEnd);
        // Tested on the scaled positions, not on the values: the item is skipped when both ends
        // lie at or below 0.
        if (y1 <= 0 && y2 <= 0) continue;
        const platform::Color c = DeviceColor(getChartLineColor(item.crLine), true);
        ctx->setFillColor(c);
        // drawBeeLine sets no colour itself and strokes with the one set here.
        ctx->setStrokeColor(c);
        BezierPath anchors;
        // Marks both ends with a 4 by 4 square centred on the point.
        anchors.appendRect(o.r(x1 - 2, y1 - 2, 4, 4));
        anchors.appendRect(o.r(x2 - 2, y2 - 2, 4, 4));
        anchors.setLineWidth(static_cast<double>(ChartLineWidth(item.crLine)));
        ctx->fillPath(anchors);
        const int64_t e = ChartLineExpend(item.crLine);
        int64_t left = beginIndex, right = endIndex;
        // For an item from 20 to 40 in a window from 10 to 100, extension 1 draws from 20 to 100,
        // 2 from 10 to 40 and 3 from 10 to 100.
        if (e == 1) left = std::max<int64_t>(left, item.nBegin);
        if (e == 2) right = std::min<int64_t>(right, item.nEnd);
        if (e >= 1 && e <= 3 && !plainDrawn) {
            drawBeeLine(beginIndex, item.nBegin, item.dBegin, item.nEnd, item.dEnd,
                        static_cast<int32_t>(left), static_cast<int32_t>(right), true);
        } else {
            BezierPath path;
            path.moveTo(o.p(x1, y1));
            path.lineTo(o.p(x2, y2));
            path.setLineWidth(1);
            ctx->strokePath(path);
            plainDrawn = true;
        }
    }
}

void XChartLineObject::drawBeeLine(int64_t first, int32_t from, double fromValue, int32_t to, double toValue,
                                   int32_t left, int32_t right, bool extend) {
    auto* ctx = platform::GraphicsContext::current();
    const Orient o{swapped()};
    int64_t start = extend ? std::min<int64_t>(left, from) : std::min(from, to);
    int64_t end = extend ? std::max<int64_t>(to, right) : std::max(from, to);
    // Nothing is drawn before the first item given, even if the line itself begins earlier.
    start = std::max(start, first);
    double v1 = fromValue, v2 = toValue;
    // Both ends on one item give a vertical line between the two values. It is handled apart
    // because there is no item distance to interpolate over.
    if (from == to) {
        start = end = from;
    } else {
        // The interpolation is told about coordinateType 1, so that the values at the new ends fit
        // that scale.
        const bool log = scaleY.coordinateType == 1;
        v1 = InterpolateChartValue(from, to, start, 0, log, fromValue, toValue);
        v2 = InterpolateChartValue(from, to, end, 1, log, fromValue, toValue);
    }
    BezierPath path;
    path.moveTo(o.p(getScaleXFromIndex(start), getScaleYFromValue(v1)));
    path.lineTo(o.p(getScaleXFromIndex(end), getScaleYFromValue(v2)));
    path.setLineWidth(1);
    ctx->strokePath(path);
}

// ---- highest and lowest labels, the time range

void XChartLineObject::drawLast() {
    // A second pass over the same records for the labels, apart from the lines themselves.
    for (int r = 0; r < orgData.nOutputs && orgData.pOutputs; ++r)
        if (orgData.pOutputs[r].nType == formula::kOutputBaseLine)
            showMaxMin(orgData.pOutputs[r]);
        else if (orgData.pOutputs[r].nType == 11)
            drawMarkLastFlag(orgData.pOutputs[r]);
}

void XChartLineObject::showMaxMin(const formula::tagMarkOutput& out) {
    const int n = out.Data.BaseLine.nLine;
    // The same bound as in drawMarkBaseLine, because the line settings are indexed by this number.
    if (n < 0 || n > 15) return;
    const int32_t flags = m_Prop.lines[n].nFlags;
    if (!(flags & (kShowMax | kShowMin))) return;
    const int64_t color = m_Param.lineColor[n];
    const double divisor = static_cast<double>(scaleY.iX10);
    // Moves the anchor by offset along the value axis, away from the line: up for the highest
    // value and down for the lowest, or sideways when the axes are swapped.
    auto at = [&](int32_t index, double value, double offset) {
        if (swapped())
            return Point{getScaleYFromValue(value) + offset, std::trunc(getScaleXFromIndex(index))};
        return Point{getScaleXFromIndex(index), getScaleYFromValue(value) + offset};
    };
    if ((flags & kShowMax) && Plotted(out.dMax))
        showText(getScaleValueStr(out.dMax, divisor), at(out.nMaxIndex, out.dMax, 2), color, true, true);
    if ((flags & kShowMin) && Plotted(out.dMin))
        showText(getScaleValueStr(out.dMin, divisor), at(out.nMinIndex, out.dMin, -2), color, false, true);
}

void XChartLineObject::showText(const std::string& text, Point at, int64_t color, bool above, bool border) {
    auto* ctx = platform::GraphicsContext::current();
    const auto& font = ChartFont("Helvetica Neue", 12);
    const platform::Color c = DeviceColor(getChartLineColor(color), true);
    const platform::Size size = ChartTextSize(text, font);
    // A text 36 by 15 gives a box 40 by 12 and a gap of 7 between the anchor and the box.
    const double bw = size.width + 4, bh = size.height - 3, g = bh / 2 + 1;
    // y grows upwards, so a label above starts at the anchor and one below ends there.
    const double by = above ? at.y : at.y - bh;
    double bx = at.x + g;
    const bool leftSide = bx + bw > rectChart.origin.x + rectChart.size.width;
    // A box that would pass the right edge goes to the other side: with the anchor at 500, a box
    // 40 wide and a gap of 7, it moves from 507 to 547 over to 453 to 493.
    if (leftSide) bx = at.x - bw - g;
    if (border) {
        ctx->setFillColor(DeviceColor(pxChartViewColor->graphBackground));
        // Covers the lines beneath so that the text stays readable; it must come before the
        // border, the leader and the text.
        ctx->fillRect({bx, by, bw, bh});
        ctx->setStrokeColor(c);
        ctx->setLineWidth(1);
        ctx->strokeRect({bx, by, bw, bh});
        BezierPath leader;
        const double mid = by + bh / 2;
        leader.moveTo({leftSide ? bx + bw : bx, mid});
        leader.lineTo({at.x, mid});
        // The leader runs level from the box to the anchor's column, then one unit past the
        // anchor, where a small dot marks the place.
        leader.lineTo({at.x, mid > at.y ? at.y - 1 : at.y + 1});
        leader.appendRoundedRect({at.x - 1, at.y - 1, 2, 2}, 1, 1);
        leader.setLineWidth(1);
        ctx->strokePath(leader);
    }
    DrawChartText(*ctx, text, font, c, {bx + 2, by + 3, bw, bh});
}

void XChartLineObject::drawChartLineObjectTimeRange() {
    // A height of zero says that no range is shown. It is set first so that every early return
    // leaves it that way.
    rectTimeRange.size.height = 0;
    if (order != 0 || orgData.nChartGraphTimeRange == 0) return;
    auto chart = chartView();
    const formula::originalData* main = chart ? chart->getMainOrgData() : nullptr;
    if (!main || !main->pScaleX || !main->pScaleX->piData) return;
    // The window may reach past the data, so the end is cut to the last existing item.
    const int64_t last = endIndex < main->pScaleX->nTotalItems ? endIndex : main->pScaleX->nTotalItems - 1;
    const auto s1 = getDateTimeStringAtIndex(beginIndex), s2 = getDateTimeStringAtIndex(last);
    if (!s1 || !s2) return;
    // Both ends count: from index 20 to 79 the number in brackets is 60.
    const std::string text = *s1 + " → " + *s2 + " (" + std::to_string(last - beginIndex + 1) + ")";
    auto* ctx = platform::GraphicsContext::current();
    const auto& font = ChartFont(pxChartViewColor->chScaleYFontName, pxChartViewColor->pointScaleYFontSize);
    const platform::Color c = DeviceColor(pxChartViewColor->colorName, true);
    const platform::Size size = ChartTextSize(text, font);
    // Right-aligned in rectGrp with a margin of 6, and its upper edge on the top of the chart.
    rectTimeRange = {rectGrp.origin.x + rectGrp.size.width - size.width - 6,
                     rectChart.origin.y + rectChart.size.height - size.height, size.width, size.height};
    ctx->setFillColor(DeviceColor(pxChartViewColor->graphBackground));
    // One unit lower than the text box, so the fill leaves the chart's top row untouched.
    ctx->fillRect({rectTimeRange.origin.x, rectTimeRange.origin.y, size.width, size.height - 1});
    ctx->setStrokeColor(c);
    ctx->setLineWidth(1);
    ctx->strokeLine(rectTimeRange.origin, {rectTimeRange.origin.x + size.width, rectTimeRange.origin.y});
    DrawChartText(*ctx, text, font, c, rectTimeRange);
}

}  // namespace chart
