// The chart view's layout and drawing pass: scale sizes, the pane stack and time axis, painting the
// panes (or their cached image) and then the axes and overlays on top.
#include <algorithm>
#include <cmath>

#include "chart/ChartDrawText.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartView.h"
#include "chart/XChartToolLineButtons.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "xbase/XChartButton.h"

namespace chart {

using platform::Rect;

namespace {
constexpr double kCaptureArea = 230400;

// The whole pixels inside the graph: the panes tile them (their edges are cut to whole points), and the
// graph's cached image covers them 1:1, so it is copied unscaled; a fraction of a pixel at the graph's
// edge (a title row of fractional height above it) is left to the background round the graph.
Rect WholePixelsWithin(const Rect& r) {
    const double x0 = std::ceil(r.minX()), y0 = std::ceil(r.minY());
    const double x1 = std::floor(r.maxX()), y1 = std::floor(r.maxY());
    if (!(x1 > x0 && y1 > y0)) return {r.origin, {0, 0}};
    return {x0, y0, x1 - x0, y1 - y0};
}
}

const formula::originalData* XChartView::getMainOrgData() const {
    if (arrayCharts.empty()) return nullptr;
    auto main = arrayCharts.front()->getLineObjectAtIndex(0);
    return main ? &main->getOrgData() : nullptr;
}

int64_t XChartView::calcScaleWidthAndHeight() {
    if (arrayCharts.empty()) return 0;
    const int64_t oldLeft = leftScaleWidth, oldHeight = bottomScaleHeight;
    const formula::originalData* main = getMainOrgData();
    const int64_t w = main ? main->nScaleSetWidth : -1;
    const int64_t h = main ? main->nScaleSetHeigth : -1;
    const XChartViewColor& c = xChartViewColor;
    const auto& yFont =
        ChartFont(c.chScaleYFontName, scaleYFontSize > 0 ? scaleYFontSize : c.pointScaleYFontSize);
    const double D = 8 * ChartTextSize("8", yFont).width + 0.5 + 2.0;
    const Rect f = frame();
    auto mainObject = arrayCharts.front()->getLineObjectAtIndex(0);
    if (w == -2 && (styleMasks & kXYSwitching)) {
        // Measured: the widest time label of the window on the left, at most two thirds of the view.
        const double needed = mainObject ? mainObject->getScaleSizeWithAttributes(yFont).width + 9 : 0;
        leftScaleWidth =
            std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(D), static_cast<int64_t>(needed)),
                              static_cast<int64_t>(f.size.width * 2 / 3));
    } else {
        // A negative width other than "not given" has no meaning: it takes the default width.
        leftScaleWidth = !(styleMasks & kScaleLeft) ? 0 : w < 0 ? static_cast<int64_t>(D) : w;
        rightScaleWidth = (styleMasks & kScaleRight) ? static_cast<int64_t>(D) : 0;
    }
    const auto& xFont =
        ChartFont(c.chScaleXFontName, scaleXFontSize > 0 ? scaleXFontSize : c.pointScaleXFontSize);
    if (h == -2 && !(styleMasks & kXYSwitching)) {
        const double needed = mainObject ? mainObject->getScaleSizeWithAttributes(xFont).height
                                         : ChartTextSize("2018/08/08", xFont).height;
        bottomScaleHeight =
            std::min<int64_t>(static_cast<int64_t>(needed + 8), static_cast<int64_t>(f.size.height * 2 / 3));
    } else {
        bottomScaleHeight = !(styleMasks & kScaleBottom) ? 0
                            : h < 0 ? static_cast<int64_t>(ChartTextSize("8", xFont).height + 4)
                                    : h;
    }
    return (leftScaleWidth != oldLeft ? 1 : 0) | (bottomScaleHeight != oldHeight ? 2 : 0);
}

void XChartView::setSubViewsPos() {
    if (!scaleXView)
        scaleXView = std::make_shared<XChartScaleXView>(
            std::static_pointer_cast<XChartView>(shared_from_this()), &xChartViewColor);
    Rect r = bounds();
    const formula::originalData* main = getMainOrgData();
    if (main && main->nChartBox == 0) styleMasks &= ~kDrawBorder;
    if (main && main->nChartBox == 1) styleMasks |= kDrawBorder;
    if (styleMasks & kDrawBorder) r = r.insetBy(1, 1);
    if (toolLineButtons) {
        const Rect b = bounds();
        toolLineButtons->setFrame({b.origin.x, b.origin.y + b.size.height - 24, b.size.width, 24});
        r.size.height -= 25;
    }
    rectGraph = r;
    if (styleMasks & kDisplayDataTitle) {
        const XChartViewColor& c = xChartViewColor;
        const double t =
            ChartTextSize("数据显示", ChartFont(c.chTitleFontName, c.pointTitleFontSize)).height + 4;
        titleFrame = {r.origin.x, r.origin.y + r.size.height - t, r.size.width, t};
        rectGraph.size.height -= t + 1;
    } else {
        titleFrame = {r.origin.x, r.origin.y, r.size.width, 0};
    }
    if (main && (main->nChartLeftEdge > 0 || main->nChartRightEdge > 0 || main->nChartTopEdge > 0 ||
                 main->nChartBottomEdge > 0)) {
        const double L = main->nChartLeftEdge, R = main->nChartRightEdge, T = main->nChartTopEdge,
                     B = main->nChartBottomEdge;
        rectGraph.origin.x += L;
        rectGraph.size.width -= L + R;
        rectGraph.origin.y += B;
        rectGraph.size.height -= B + T;
    }
    const int64_t n = std::min<int64_t>(chartNumber, static_cast<int64_t>(arrayCharts.size()));
    const bool swapped = styleMasks & kXYSwitching;
    const double a = (styleMasks & kScaleBottom) ? double(bottomScaleHeight) : 0;
    if (!swapped) {
        scaleXView->frame = {rectGraph.origin.x, rectGraph.origin.y, rectGraph.size.width, a};
        rectGraph.origin.y += a;
        rectGraph.size.height -= a;
        rectGraph.origin.x += double(leftScaleWidth);
        rectGraph.size.width -= double(leftScaleWidth + rightScaleWidth);
    } else {
        scaleXView->frame = {rectGraph.origin.x, rectGraph.origin.y, double(leftScaleWidth),
                             rectGraph.size.height};
        rightScaleWidth = 0;
        rectGraph.origin.y += a;
        rectGraph.size.height -= a;
        rectGraph.origin.x += double(leftScaleWidth);
        rectGraph.size.width -= double(leftScaleWidth);
    }
    if (n <= 0) return;
    const Rect G = rectGraph;
    const float* split = splitValue[std::max<int64_t>(n - 2, 0)];
    auto place = [&](int64_t i, const Rect& r) {
        if (swapped)
            arrayCharts[i]->setFrameXYSwitching(r, bottomScaleHeight, 0, static_cast<int64_t>(a));
        else
            arrayCharts[i]->setFrame(r, leftScaleWidth, rightScaleWidth);
    };
    if (swapped) {
        double right = std::trunc(G.origin.x + G.size.width);
        for (int64_t i = 0; i < n; ++i) {
            const double x = i == n - 1 ? G.origin.x : std::trunc(G.origin.x + (1 - split[i]) * G.size.width);
            place(i, {x, G.origin.y, right - x, G.size.height});
            right = x;
        }
        return;
    }
    auto maximised = maxLineView.lock();
    int64_t m = -1;
    if (maximised && btnMaxLineView && btnMaxLineView->getState() == 1)
        for (int64_t i = 0; i < n; ++i)
            if (arrayCharts[i] == maximised) m = i;
    if (m >= 0) {
        for (int64_t i = 0; i < n; ++i) place(i, {G.origin.x, G.origin.y, G.size.width, 0});
        if (m == 0 || n < 2) {
            place(m, G);
        } else {
            const double cut = std::trunc(G.origin.y + (1 - split[0]) * G.size.height);
            place(0, {G.origin.x, cut, G.size.width, G.origin.y + G.size.height - cut});
            place(m, {G.origin.x, G.origin.y, G.size.width, cut - G.origin.y});
        }
        return;
    }
    double top = std::trunc(G.origin.y + G.size.height);
    for (int64_t i = 0; i < n; ++i) {
        const double y = i == n - 1 ? G.origin.y : std::trunc(G.origin.y + (1 - split[i]) * G.size.height);
        place(i, {G.origin.x, y, G.size.width, top - y});
        top = y;
    }
}

void XChartView::setFrame(const Rect& f) {
    // A move at the same size keeps the layout and the captured picture, both in the chart's own
    // coordinates (a grid rotating its charts moves most of them).
    const bool moveOnly = f.size == frame().size && f.size.width > 0 && f.size.height > 0;
    XView::setFrame(f);
    if (moveOnly) return;
    clearCapturedView(false);
    setSubViewsPos();
    scaleXView->setChartBegin(beginIndex, chartItems, offsetX);
    if (fitviewtype == 1) setRecommendCycleCount(true);
}

bool XChartView::setSplitValue(double v, int64_t i) {
    const int64_t n = chartNumber;
    if (n < 2 || i < 0 || i > n - 2) return false;
    float* s = splitValue[n - 2];
    if (v > s[i]) {
        // The last boundary has no next one: it keeps 0.03 from the bottom.
        const double next = i + 1 <= n - 2 ? s[i + 1] : 1.0;
        s[i] = static_cast<float>(std::min(v, next - 0.03));
    } else {
        s[i] = static_cast<float>(std::max(v, i > 0 ? s[i - 1] + 0.03 : 0.05));
    }
    setSubViewsPos();
    clearCapturedView(true);
    return true;
}

void XChartView::reflashChartView() {
    if (frame().size.width <= 0 || frame().size.height <= 0) return;
    scaleXView->setChartScaleX(&scaleX);
    if (!arrayCharts.empty()) scaleXView->setLineObject(arrayCharts.front()->getLineObjectAtIndex(0));
    setSubViewsPos();
    ++panePaints;
    for (size_t i = 0; i < arrayCharts.size(); ++i) {
        arrayCharts[i]->setChartIndex(static_cast<int64_t>(i));
        if (arrayCharts[i]->frame.size.height > 0) arrayCharts[i]->draw();
    }
}

void XChartView::drawValueScale() {
    auto* ctx = platform::GraphicsContext::current();
    std::vector<Rect> strips;
    if (!(styleMasks & kXYSwitching)) {
        if (leftScaleWidth > 0)
            strips.push_back({rectGraph.origin.x - double(leftScaleWidth), rectGraph.origin.y,
                              double(leftScaleWidth), rectGraph.size.height});
        if (rightScaleWidth > 0)
            strips.push_back({rectGraph.origin.x + rectGraph.size.width, rectGraph.origin.y,
                              double(rightScaleWidth), rectGraph.size.height});
    } else {
        const Rect b = bounds();
        if (leftScaleWidth > 0)
            strips.push_back({b.origin.x, b.origin.y, b.size.width, double(bottomScaleHeight)});
        if (rightScaleWidth > 0)
            strips.push_back({rectGraph.origin.x,
                              rectGraph.origin.y + rectGraph.size.height - double(bottomScaleHeight),
                              rectGraph.size.width, double(bottomScaleHeight)});
    }
    // Each strip and a 1-wide outline of the same colour round it, as one fill.
    ctx->setFillColor(DeviceColor(xChartViewColor.scaleBackground));
    for (const Rect& r : strips) ctx->fillRect(r.insetBy(-0.5, -0.5));
    for (const auto& pane : arrayCharts)
        if (pane->frame.size.height > 0) pane->drawValueScale(chartType);
}

// The scale sizes and the pane stack for the coming frame; a change drops the captured picture.
void XChartView::layOut() {
    const XChartViewColor& c = xChartViewColor;
    const int64_t changed = calcScaleWidthAndHeight();
    if (changed != 0 || c.pointScaleXFontSize != scaleXFontSize || c.pointScaleYFontSize != scaleYFontSize ||
        styleMasks != styleMasksSave) {
        scaleXFontSize = c.pointScaleXFontSize;
        scaleYFontSize = c.pointScaleYFontSize;
        styleMasksSave = styleMasks;
        setSubViewsPos();
        if (!isCapturingView) clearCapturedView(false);
    }
}

// Whether the shown panes cover the graph's whole pixels `g` (they tile it, never overlapping).
bool XChartView::panesTile(const Rect& g) const {
    double tiled = 0;
    for (const auto& pane : arrayCharts)
        if (pane->frame.size.height > 0) {
            const Rect r = pane->frame.intersection(g);
            if (!r.isEmpty()) tiled += r.width() * r.height();
        }
    return tiled >= g.width() * g.height();
}

// The graph when its panes tile it in an opaque colour (each fills its frame first, or the cached
// image of them is drawn there): the window need not fill its background under it.
Rect XChartView::opaqueRect() {
    if (arrayCharts.empty() || isNeedsRunFormula || isCapturingView || isHiddenOrHasHiddenAncestor() ||
        !platform::GraphicsContext::current())
        return {};
    if ((uint32_t(xChartViewColor.graphBackground) >> 24) != 0xFF) return {};
    layOut();
    const Rect g = WholePixelsWithin(rectGraph);
    return !g.isEmpty() && panesTile(g) ? g : Rect();
}

void XChartView::drawRect(const Rect& dirtyRect) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || arrayCharts.empty() || isHiddenOrHasHiddenAncestor()) return;
    const XChartViewColor& c = xChartViewColor;
    layOut();
    if (!isCapturingView) {
        // Under the graph drawn opaquely (its cached image, or panes that tile it in an opaque colour)
        // only the strips around the graph need the background: a second fill of the whole view cost
        // a tenth of a dense frame.
        const Rect b = bounds(), g = WholePixelsWithin(rectGraph);
        const bool opaque = (uint32_t(xChartViewColor.graphBackground) >> 24) == 0xFF;
        if (!opaque || g.isEmpty() || isNeedsRunFormula || (!bitmap && !panesTile(g))) {
            XView::drawRect(dirtyRect);
        } else {
            const Rect strips[] = {{b.minX(), b.minY(), b.width(), g.minY() - b.minY()},
                                   {b.minX(), g.maxY(), b.width(), b.maxY() - g.maxY()},
                                   {b.minX(), g.minY(), g.minX() - b.minX(), g.height()},
                                   {g.maxX(), g.minY(), b.maxX() - g.maxX(), g.height()}};
            for (const Rect& strip : strips) {
                if (strip.isEmpty()) continue;
                ctx->save();
                ctx->clipToRect(strip);
                XView::drawRect(dirtyRect);
                ctx->restore();
            }
        }
    }
    if (isNeedsRunFormula) {
        clearCapturedView(false);
        if (runFormula() != 0) {
            setNeedsDisplay(true);
            return;
        }
    }
    setchartType(chartType);
    scaleXView->setChartScaleX(&scaleX);
    scaleXView->calcScaleLineDot();
    ctx->save();
    if (bitmap && !isCapturingView)
        ctx->drawImage(*bitmap, WholePixelsWithin(rectGraph), Rect{{0, 0}, bitmap->size()});
    else
        reflashChartView();
    ctx->restore();
    if (isCapturingView) return;
    ctx->save();
    const bool swapped = styleMasks & kXYSwitching;
    if (swapped ? (styleMasks & (kScaleLeft | kScaleRight)) : (styleMasks & kScaleBottom)) scaleXView->draw();
    if (swapped ? (styleMasks & (kScaleTop | kScaleBottom)) : (styleMasks & (kScaleLeft | kScaleRight)))
        drawValueScale();
    // Over the cached picture of the panes: a line being drawn or dragged shows without a new capture.
    if (bEnableDrawToolLine)
        for (const auto& pane : arrayCharts)
            if (pane->frame.size.height > 0) pane->drawToolLine();
    if (stringFixedKey != sdbData.chFixedKey) {
        stringFixedKey = sdbData.chFixedKey;
        if (bShowCursor) {
            const bool shown = bShowCursor;
            setChartCursorIndex(sdbData.nTbRows - 1, -1);
            bShowCursor = shown;
        }
    }
    for (const auto& pane : arrayCharts)
        if (pane->frame.size.height > 0) pane->drawLast();
    for (const auto& pane : arrayCharts)
        if (pane->frame.size.height > 0) pane->drawChartLineObjectTimeRange();
    drawTitleLines();
    drawXChartLinesData();
    drawXChartTitleBoxView();
    drawCrossFlag();
    if (styleMasks & kDrawBorder) {
        ctx->setStrokeColor(DeviceColor(c.borderColor));
        ctx->setLineWidth(1);
        ctx->strokeRect(bounds().insetBy(0.5, 0.5));
    }
    if (toolLineButtons) {
        toolLineButtons->setForeground(c.viewForeground, c.viewBackground, c.borderColor);
        toolLineButtons->draw();
    }
    ctx->restore();
}

void XChartView::captureView() {
    if (isMouseWheel || bitmap) return;
    const Rect f = frame();
    if (f.size.width * f.size.height <= kCaptureArea) return;
    const Rect graph = WholePixelsWithin(rectGraph);
    if (graph.size.width < 1 || graph.size.height < 1) return;
    isCapturingView = true;
    bitmap.reset();
    if (auto image = bitmapImageRepForCachingDisplayInRect(graph))
        bitmap = platform::Image::fromBitmap(*image);
    isCapturingView = false;
}

}  // namespace chart
