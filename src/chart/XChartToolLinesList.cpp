/*
 * Shows a chart's tool lines as rows and lets the mouse select, lock, hide and delete them. Each
 * draw walks the chart, lays the rows out from the top down and records their positions and the
 * icon rectangles. The mouse methods work only from those records, so they see the layout of the
 * last draw. Moving sets the hovered line and the icon status, pressing makes a row's line active,
 * and releasing carries out the icon's action on the active line. The chart is held weakly, and
 * without it the list draws as empty.
 */
#include "chart/XChartToolLinesList.h"

#include <algorithm>
#include <cstring>

#include "chart/ChartDrawText.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartToolLine.h"
#include "chart/XChartView.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/Class.h"
#include "platform/ui/Event.h"
#include "xbase/ZEUIDrawObject.h"
#include "xbase/ZEUILineWells.h"

namespace chart {

using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

HX_CLASS(XChartToolLinesList) {
    c.declare({
        method("destroy", &XChartToolLinesList::destroy),
    });
}

namespace {

constexpr int64_t kIconActive = 0xFFFFFFFF, kIconOther = 0xFF333333, kIconBackground = 0xFF888888;
const Color kRowActive{68 / 255.0, 68 / 255.0, 1, 1};
const Color kRowHover{68 / 255.0, 68 / 255.0, 1, 0.5333};
const Color kTextLight{0.9333, 0.9333, 0.9333, 1};
// The list's background: the light window grey of the desktop.
const Color kWindowBackground{0.925, 0.925, 0.925, 1};

const platform::Font& ListFont() { return ChartFont("Helvetica Neue", 12); }

// Visits every tool line of the chart in list order: panes, their line objects (k counted from 1 over
// all panes), their tool lines.
template <typename F>
void WalkToolLines(const XChartView& chart, F&& f) {
    // k also counts objects without tool lines, so an indicator keeps its number whichever others
    // carry lines. The last argument is true for an object's first line, which is where drawRect
    // puts the header; an object without lines gets none.
    int64_t k = 0;
    for (const auto& pane : chart.arrayCharts)
        for (const auto& object : pane->arrayLineObjects) {
            ++k;
            for (size_t i = 0; i < object->arrayToolLines.size(); ++i) f(k, *object, object->arrayToolLines[i], i == 0);
        }
}

std::string HeaderText(const XChartLineObject& object, int64_t k) {
    // strnlen stops at the field's size, so a name that fills the array without a terminating zero
    // is still read within bounds. An empty name falls back to the ID, and an empty ID to the
    // running number.
    std::string name(object.m_Prop.chName, strnlen(object.m_Prop.chName, sizeof object.m_Prop.chName));
    if (name.empty()) name.assign(object.m_Prop.chID, strnlen(object.m_Prop.chID, sizeof object.m_Prop.chID));
    if (name.empty()) name = "第" + std::to_string(k) + "个指标";
    return name;
}

bool HoldsX(const Rect& r, double x) { return x >= r.minX() && x <= r.maxX(); }

}  // namespace

XChartToolLinesList::XChartToolLinesList(const std::shared_ptr<XChartView>& chart) : chartView_(chart) {}

void XChartToolLinesList::destroy() { chartView_.reset(); }

void XChartToolLinesList::drawFunctionFocusRect(const Rect& r) {
    // It draws into the current context and leaves its stroke colour and width behind, so later
    // strokes have to set their own.
    auto* ctx = GraphicsContext::current();
    if (!ctx) return;
    ctx->setStrokeColor(Color(0.9333, 0.9333, 0.9333, 1));
    ctx->setLineWidth(1);
    ctx->strokeRect(r);
}

void XChartToolLinesList::drawRect(const Rect&) {
    auto* ctx = GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    const double X = b.minX(), Y = b.minY(), Wd = b.width(), Ht = b.height();
    ctx->setFillColor(kWindowBackground);
    ctx->fillRect(b);
    // The rows are rebuilt even when there is no chart or line, so a click can't find a row from
    // an earlier draw.
    rows_.clear();
    auto chart = chartView_.lock();
    const int64_t n = chart ? chart->getAllToolLinesCount() : 0;
    double H = 16;
    if (n == 0) {
        DrawChartText(*ctx, "还没有任何画线", ListFont(), Color::blackColor(), {X, Y + Ht / 2, Wd, 24},
                      platform::TextAlignment::kCenter);
        rectDelete = {};
    } else {
        DrawChartText(*ctx, "总共" + std::to_string(n) + "条画线", ListFont(), Color::blackColor(),
                      {X + 8, Y + Ht - 24, Wd - 16, 16});
        // y grows upward here, so r starts near the top and falls by kRowHeight a row while H adds
        // up the height used. One header with nine lines needs 42 + 10 * 24 = 282.
        double r = Y + Ht - 50;
        H = 42;
        const double x0 = X + 8, w = Wd - 16;
        const auto active = chart->getActiveToolLine();
        bool deleteDrawn = false;
        WalkToolLines(*chart, [&](int64_t k, const XChartLineObject& object,
                                  const std::shared_ptr<XChartToolLine>& line, bool first) {
            if (first) {
                const std::string header = HeaderText(object, k);
                DrawChartText(*ctx, header, ListFont(), Color::blueColor(), {x0, r + 2, w, 16});
                rows_.push_back({{}, header, r});
                r -= kRowHeight;
                H += kRowHeight;
            }
            const bool isActive = line == active, hovered = line == toolLineMouseOn;
            const int64_t icon = isActive ? kIconActive : kIconOther;
            Color text = Color::blackColor();
            if (isActive) {
                ctx->setFillColor(kRowActive);
                ctx->fillRect({x0, r - 2, w, kRowHeight});
                text = kTextLight;
                // A locked line gets no trash icon, and the emptied rectangle keeps statusAt from
                // reporting one.
                if (line->isLocked()) {
                    rectDelete = {};
                } else {
                    rectDelete = {X + Wd - 32, r, 20, 20};
                    xbase::ZEUIDrawObject::drawTrashBin(rectDelete, 0, icon, kIconBackground);
                    if (operatorStatus == kDelete) drawFunctionFocusRect(rectDelete);
                }
                deleteDrawn = true;
            } else if (hovered) {
                ctx->setFillColor(kRowHover);
                ctx->fillRect({x0, r - 2, w, kRowHeight});
                text = kTextLight;
            }
            const auto& rec = line->getToolLineData();
            const Rect cells[5] = {{x0 + 2, r, 20, 20}, {x0 + 26, r, 20, 20}, {x0 + 50, r, 20, 20},
                                   {x0 + 74, r, 20, 20}, {x0 + 98, r, 20, 20}};
            ctx->setFillColor(Color::fromInt(uint32_t(rec.lineSet.lColor)));
            ctx->fillRect(cells[0].insetBy(3, 3));
            const Color iconColor = DeviceColor(uint64_t(icon));
            int64_t count = 0;
            const double* dash =
                xbase::ZEUILineStyleWell::getLineDashWithStyle(rec.lineSet.cStyle, rec.lineSet.cWidth, &count);
            platform::BezierPath styleLine =
                platform::BezierPath::line({cells[1].minX(), cells[1].midY()}, {cells[1].maxX(), cells[1].midY()});
            // A style without a dash pattern stays solid. The style sample is stroked at width 1,
            // and the real width is shown by the next cell.
            if (count > 0) styleLine.setLineDash(std::vector<double>(dash, dash + count), 0);
            ctx->setStrokeColor(iconColor);
            ctx->setLineWidth(1);
            ctx->strokePath(styleLine);
            ctx->setLineWidth(std::max<double>(1, rec.lineSet.cWidth));
            ctx->strokeLine({cells[2].minX(), cells[2].midY()}, {cells[2].maxX(), cells[2].midY()});
            xbase::ZEUIDrawObject::drawLocked(cells[3], 0, rec.bLocked, icon, kIconBackground);
            xbase::ZEUIDrawObject::drawEye(cells[4], 0, rec.bHidden, icon, kIconBackground);
            // These five rectangles follow the hovered row, while rectDelete follows the active
            // one. Their x ranges are the same in every row, which is what lets statusAt find a
            // column by x alone.
            if (hovered) {
                rectColor = cells[0];
                rectLineStyle = cells[1];
                rectLineWidth = cells[2];
                rectLock = cells[3];
                rectShow = cells[4];
                if (operatorStatus >= kColor && operatorStatus <= kShow)
                    drawFunctionFocusRect(cells[operatorStatus - kColor]);
            }
            const std::string name = line->getToolLineName() + (line->getChangeFlag() ? " *" : "");
            DrawChartText(*ctx, name, ListFont(), text, {x0 + 126, r + 2, std::max(0.0, w - 126), 16});
            rows_.push_back({line, name, r});
            r -= kRowHeight;
            H += kRowHeight;
        });
        // No active row drawn: nothing to delete.
        if (!deleteDrawn) rectDelete = {};
    }
    // Row positions are measured from the view's top edge, so a changed height calls for another
    // draw. The needed height depends on the rows and not on Ht, so the next draw finds it equal
    // and the resizing ends.
    neededHeight_ = std::max(kMinHeight, H);
    if (Ht != neededHeight_) {
        Rect f = frame();
        f.size.height = neededHeight_;
        setFrame(f);
        setNeedsDisplay(true);
    }
}

std::shared_ptr<XChartToolLine> XChartToolLinesList::lineAtY(double y) const {
    // Bands touch at their edges, and at a shared y the upper row wins because it comes first.
    // Headers carry no line and are passed over, as are lines that no longer exist.
    for (const Row& row : rows_)
        if (auto line = row.line.lock(); line && row.y <= y && y <= row.y + kRowHeight) return line;
    return nullptr;
}

int64_t XChartToolLinesList::statusAt(Point p, bool wholePoint) const {
    const std::pair<const Rect*, int64_t> order[] = {{&rectDelete, kDelete},       {&rectShow, kShow},
                                                      {&rectLock, kLock},           {&rectLineWidth, kLineWidth},
                                                      {&rectLineStyle, kLineStyle}, {&rectColor, kColor}};
    for (const auto& [rect, status] : order) {
        // An empty rectangle stands for an icon that is not on show.
        if (rect->isEmpty()) continue;
        if (wholePoint ? Holds(*rect, p) : HoldsX(*rect, p.x)) return status;
    }
    return kNone;
}

void XChartToolLinesList::mouseDownAtPoint(Point p) {
    auto chart = chartView_.lock();
    if (!chart) return;
    // A press on a header or below the rows leaves the active line as it is.
    if (auto line = lineAtY(p.y)) {
        chart->setActiveToolLine(line, true);
        setNeedsDisplay(true);
    }
}

void XChartToolLinesList::mouseMovedAtPoint(Point p) {
    auto chart = chartView_.lock();
    const Rect b = bounds();
    // The hovered line is held by a shared pointer, so it lives on until the mouse moves away or a
    // delete resets it.
    toolLineMouseOn = chart && b.minX() < p.x && p.x < b.maxX() ? lineAtY(p.y) : nullptr;
    // An icon rectangle belongs to the hovered row; without one there is no icon under the mouse.
    int64_t status = toolLineMouseOn ? statusAt(p, false) : kNone;
    if (status != operatorStatus) operatorStatus = status;
    if (toolLineMouseOn && chart && toolLineMouseOn == chart->getActiveToolLine()) {
        // On the active row the point must lie inside the icon in y as well, the same test
        // mouseUpAtPoint makes before it acts.
        status = statusAt(p, true);
        if (status != operatorStatus) operatorStatus = status;
    }
    setNeedsDisplay(true);
}

void XChartToolLinesList::mouseUpAtPoint(Point p) {
    auto chart = chartView_.lock();
    auto line = chart ? chart->getActiveToolLine() : nullptr;
    if (!line) return;
    // The status comes from the last move and the rectangle from the last draw. Both must agree
    // with the release point, so a press that is dragged off the icon does nothing.
    if (operatorStatus == kLock && Holds(rectLock, p)) {
        line->toggleLock();
        chart->setActiveToolLine(line, true);
        setNeedsDisplay(true);
        chart->setNeedsDisplay(true);
    } else if (operatorStatus == kShow && Holds(rectShow, p)) {
        line->toggleHide();
        setNeedsDisplay(true);
        // Dropping the chart's captured image makes it redraw with the line shown or hidden.
        chart->clearCapturedView(true);
    } else if (operatorStatus == kDelete && Holds(rectDelete, p) && !line->isLocked()) {
        chart->doDeleteToolLine(line);
        // The hover reference and the status go at once, so a second release can't repeat the
        // delete and the list no longer holds the line.
        toolLineMouseOn.reset();
        operatorStatus = kNone;
        rectDelete = {};
        setNeedsDisplay(true);
    }
}

void XChartToolLinesList::mouseDown(const platform::Event& e) {
    mouseDownAtPoint(convertPointFromView(e.locationInWindow, nullptr));
}

void XChartToolLinesList::mouseMoved(const platform::Event& e) {
    mouseMovedAtPoint(convertPointFromView(e.locationInWindow, nullptr));
}

void XChartToolLinesList::mouseUp(const platform::Event& e) {
    mouseUpAtPoint(convertPointFromView(e.locationInWindow, nullptr));
}

}  // namespace chart
