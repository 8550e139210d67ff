// The chart's pointer and wheel handling: the cross-hair follows the pointer, presses show and hide
// it, drags zoom on the time axis, move pane splitters or the window, and the wheel zooms (vertical)
// or moves (horizontal) with a per-gesture direction lock. Coordinates are the view's, y up.
#include <algorithm>
#include <cmath>

#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartStatView.h"
#include "chart/XChartTitleBoxView.h"
#include "chart/XChartToolLine.h"
#include "chart/XChartToolLineButtons.h"
#include "chart/XChartView.h"
#include "platform/RunLoop.h"
#include "platform/ui/Event.h"
#include "xbase/XChartButton.h"
#include "xbase/XChartButtonManager.h"

namespace chart {

using platform::Point;
using platform::Rect;

namespace {

// All three are measured from wheelTick, the timestamp of the last wheel event that was acted on:
// pointer moves are ignored for the first span, further wheel events are dropped within the
// second, and a gap longer than the third starts a new gesture with a fresh direction lock.
constexpr double kMoveAfterWheel = 0.2, kWheelThrottle = 0.035, kWheelGesturePause = 0.1;

}  // namespace

Point XChartView::eventPoint(const platform::Event& e) const {
    return convertPointFromView(e.locationInWindow, nullptr);
}

// The pane's frame is widened by both scales, so a press on a value scale counts as a press on the
// pane beside it. Null when no pane holds the point.
std::shared_ptr<XChartLineView> XChartView::getXChartLineViewFromPoint(Point p) const {
    for (const auto& pane : arrayCharts) {
        Rect r = pane->frame;
        r.origin.x -= double(leftScaleWidth);
        r.size.width += double(leftScaleWidth + rightScaleWidth);
        if (Holds(r, p)) return pane;
    }
    return nullptr;
}

// Uses a fixed margin of 100 at either side instead of the scale widths. The vertical tests are
// strict, so a point exactly on a pane's top or bottom edge does not belong to that pane.
std::shared_ptr<XChartLineView> XChartView::getLineViewAtPoint(Point p) const {
    for (const auto& pane : arrayCharts) {
        const Rect& f = pane->frame;
        if (f.origin.x - 100 <= p.x && p.x <= f.origin.x + f.size.width + 100 && f.origin.y < p.y &&
            p.y < f.origin.y + f.size.height)
            return pane;
    }
    return nullptr;
}

// statOperatorCount is the state of range statistics: 0 idle, 1 after the first Control press of a
// range, 100 when armed here. While it is 100 a left drag marks a range as a right drag does, and
// mouseUp returns it to 0.
void XChartView::doStatOperator() {
    statOperatorCount = 100;
    bResetCursorRects = true;
    resetCursorRects();
}

void XChartView::mouseMoved(const platform::Event& e) {
    if (e.timestamp < wheelTick + kMoveAfterWheel && wheelTick > 0) return;
    const Point p = eventPoint(e);
    if (statView && statView->mouseMove(p) == 1) return;
    if (toolLineButtons && toolLineButtons->mouseMove(p) != 0) return;
    if (Holds(bounds(), p)) captureView();

    auto pane = getLineViewAtPoint(p);
    if (btnDelLineView && btnMaxLineView) {
        const int64_t index = pane ? pane->chartIndex() : 0;
        // The comparison with delLineView places the buttons once on entering a pane, not on each
        // move; delLineView must therefore be updated after this block. The first pane has index
        // 0, which also stands for no pane, and both hide the buttons. Del sits 1 point inside the
        // top right corner, and the other button 2 points to its left.
        if (index > 0 && pane != delLineView.lock() && pane->canclose) {
            const Rect& f = pane->frame;
            const Rect del{f.origin.x + f.size.width - 17, f.origin.y + f.size.height - 17, 16, 16};
            btnDelLineView->setFrame(del, true);
            btnDelLineView->setHidden(false);
            btnDelLineView->setAction("doDelLineView:", pane, shared_from_this());
            btnMaxLineView->setFrame({del.origin.x - 18, del.origin.y, 16, 16}, true);
            btnMaxLineView->setHidden(false);
            btnMaxLineView->setAction("doMaxLineView:", pane, shared_from_this());
        } else if (index == 0) {
            btnDelLineView->setHidden(true);
            btnMaxLineView->setHidden(true);
        }
    }
    delLineView = pane;
    if (buttonsManager) buttonsManager->mouseMoved(p);
    // A line still being placed follows the pointer without a pressed button, through the same
    // call a drag uses.
    if (bEnableDrawToolLine && toolLine && toolLine->isNew()) {
        toolLine->mouseDraggedAtPoint(p, rectGraph, rectGraph);
        setNeedsDisplay(true);
        bResetCursorRects = true;
    }

    if (mouseMovedOnLineViewAtPoint(p)) {
        if (cursorType == 0) {
            cursorType = 1;
            setNeedsDisplay(true);
        }
    } else {
        // The condition comes down to: cursorType was set, or the pointer is back in the graph
        // after being out. It repaints once on that change, which is why cursorType is cleared
        // only after being tested.
        if ((Holds(rectGraph, p) || cursorType != 0) && (isOutofChart || cursorType != 0)) {
            isOutofChart = false;
            setNeedsDisplay(true);
        }
        cursorType = 0;
    }
    setCursorPositionToPoint(p);
}

// Targets are tried from the top layer down: statistics box, tool buttons, other buttons, title
// box, time scale, then panes. The first that takes the press returns, and the state left behind
// (draggingOperator, isZooming, adjustLineView, the active tool line) tells mouseDragged what to
// move. ptDown is set first because the later handlers measure from it.
void XChartView::mouseDown(const platform::Event& e) {
    ptDown = eventPoint(e);
    if (statView && Holds(statView->frame, ptDown) && statView->mouseDown(ptDown) != 0) {
        bResetCursorRects = true;
        setNeedsDisplay(true);
        return;
    }
    if (statView && statView->beginDragging(ptDown) != 0 && statOperatorCount != 100) {
        statOperatorCount = 0;
        draggingOperator = 2;
        return;
    }
    if (toolLineButtons && toolLineButtons->mouseDown(ptDown) != 0) return;
    if (buttonsManager && buttonsManager->mouseDown(ptDown)) return;
    if (titleBoxView && titleBoxView->beginDragging(ptDown)) {
        statOperatorCount = 0;
        draggingOperator = 1;
        XView::mouseDown(e);
        return;
    }

    isZooming = false;
    // A press on the time scale ends here even when zooming is off, so it does not reach the
    // panes. For a zoom, the item under the pointer and the edge just past the last shown item are
    // stored; mouseDragged keeps that edge in place.
    if (scaleXView && Holds(scaleXView->frame, ptDown)) {
        if (styleMasks & kScaleZooming) {
            isZooming = true;
            beginZoomCursorIndex = scaleXView->getIndexFromScaleX(ptDown.x);
            beginZoomCursorX = scaleXView->getScaleXFromIndex(beginZoomCursorIndex);
            zoomingFixedIndex = beginIndex + chartItems;
            zoomingFixedPos = scaleXView->getScaleXFromIndex(zoomingFixedIndex);
        }
        return;
    }

    auto pane = getXChartLineViewFromPoint(ptDown);
    auto object = pane ? pane->getLineObjectAtIndex(0) : nullptr;
    isMouseDown = true;

    const bool control = e.hasModifier(platform::kModifierControl);
    // Two Control presses mark a range: the first stores ptStatBegin, the second marks from there
    // to here. In the armed state 100 neither branch runs and the count stays, so that the
    // following drag does the marking. Another kind of press that gets past this block drops a
    // half-finished range.
    if ((control || statOperatorCount == 100) && object && !object->getStatFormula().empty()) {
        if (statOperatorCount == 1) {
            markStatInterval(ptStatBegin, ptDown, false);
            statOperatorCount = 0;
        } else if (statOperatorCount == 0) {
            statOperatorCount = 1;
            ptStatBegin = ptDown;
        }
        XView::mouseDown(e);
        return;
    }
    statOperatorCount = 0;

    // toolHandled means the press served drawing, so splitters and pane handling are skipped.
    // toolHit means it grabbed a line, so the base class does not get the press at the end.
    bool toolHandled = false, toolHit = false;
    if (bEnableDrawToolLine) {
        if (toolLine && toolLine->isNew()) {
            if (!toolLine->mouseDownAtPoint(ptDown)) {
                // The press that ends the placing grabs the line when it lands on it, so that the
                // user's first drag after drawing moves the line rather than the chart.
                const std::shared_ptr<XChartToolLine> placed = toolLine;
                const bool ours = object && std::find(object->arrayToolLines.begin(), object->arrayToolLines.end(),
                                                      placed) != object->arrayToolLines.end();
                const bool onLine = ours && placed->hitTestAtPoint(ptDown, object->rectChart, object->rectRange);
                // The held handle is read before resetToolLine and put back after
                // setActiveToolLine, so it survives the change of active line. -1 means no handle
                // is held.
                const int64_t held = onLine ? placed->getAdjustDot() : -1;
                resetToolLine(true);
                if (onLine) {
                    setActiveToolLine(placed, true);
                    placed->setAdjustDot(held);
                    toolHit = true;
                }
                nPrepareDrawToolLineType = 0;
                bResetCursorRects = true;
            }
            toolHandled = true;
        } else if (nPrepareDrawToolLineType != 0) {
            if (object)
                if (auto made = object->createToolLine(nPrepareDrawToolLineType, ptDown, getFixedKey()))
                    setActiveToolLine(made, true);
            // The chosen tool is used up by one press, even when there was no indicator to draw on
            // or no line was made.
            nPrepareDrawToolLineType = 0;
            bResetCursorRects = true;
            toolHandled = true;
        }
    }

    adjustLineView = -1;
    if (arrayCharts.size() >= 2 && !toolHandled) {
        for (size_t i = 0; i + 1 < arrayCharts.size(); ++i) {
            // With y up, origin.y is the pane's lower edge, and the splitter is a band of 3 points
            // to either side of it. The last pane has none below it. resetCursorRects shows the
            // resize cursor over the same height, so change both together.
            const double y0 = arrayCharts[i]->frame.origin.y - 3;
            if (y0 <= ptDown.y && ptDown.y <= y0 + 6) {
                adjustLineView = int64_t(i);
                XView::mouseDown(e);
                return;
            }
        }
    }
    if (!toolHandled) {
        // A press on an indicator's title opens its parameters instead of the pane's own handling.
        const bool onTitle = pane && showFormulaInstruction && pane->doSetChartLineObjectAtPoint(ptDown);
        if (pane && !onTitle && bEnableDrawToolLine) {
            auto picked = pane->setToolLine(ptDown, toolLine);
            if (picked && picked == toolLine && e.clickCount >= 2) {
                // A double click on the current line opens its properties once the press is handled.
                std::weak_ptr<XChartToolLine> weak = picked;
                // The task holds the line weakly, so one deleted before it runs is skipped.
                platform::RunLoop::main().post([weak] {
                    if (auto line = weak.lock()) line->doSetProperty();
                });
            }
            if (picked != toolLine) {
                // The handle the press hit (an anchor, or 100 for the body) is the one the drag moves.
                const int64_t held = picked ? picked->getAdjustDot() : -1;
                // A null pick is passed on too: a press beside the lines leaves no line active.
                setActiveToolLine(picked, true);
                if (picked && held != -1) picked->setAdjustDot(held);
                bResetCursorRects = true;
            }
            toolHit = picked != nullptr;
        }
        if (pane && !onTitle && !toolLine) pane->mouseDown(ptDown);
    }

    if (!bShowCursor && Holds(rectGraph, ptDown)) {
        ptCursor = ptDown;
        zoomCount = 0;
        bShowCursor = true;
        getCursorData();
        getCursorPoint();
        setNeedsDisplay(true);
        // A release at the press point must not hide the cross-hair just shown.
        ptDown = {ptCursor.x - 1, ptCursor.y};
    }
    // mouseDragged scrolls relative to this first item, so rounding does not add up over a long
    // drag.
    beginDown = beginIndex;
    if (!toolHit) XView::mouseDown(e);
}

void XChartView::mouseUp(const platform::Event& e) {
    // The drag states are cleared before the early returns below, so a release taken by a button
    // still ends the drag.
    draggingOperator = 0;
    if (statOperatorCount == 100) {
        statOperatorCount = 0;
        resetCursorRects();
    }
    isMouseDown = false;
    isZooming = false;
    adjustLineView = -1;
    const Point p = eventPoint(e);
    // The box may remove itself (its close button): hold it through the call.
    if (auto box = toolLineButtons; box && box->mouseUp(p) != 0) return;
    if (buttonsManager && buttonsManager->mouseUp(p)) return;

    if (bShowCursor && p.x == ptDown.x && p.y == ptDown.y) {
        // Clicks in the boxes keep the cross-hair.
        if (statView && Holds(statView->frame, p)) return;
        if (titleBoxView && !titleBoxView->isHidden() && Holds(titleBoxView->frame, p)) return;
        ptCursor = p;
        bShowCursor = false;
        zoomCount = 0;
        setNeedsDisplay(true);
    }
    if (bEnableDrawToolLine && toolLine) {
        // Read before mouseUpAtPoint, which may change it. A new line that refuses the release is
        // dropped, and toolLine is tested again below because the reset may have cleared it.
        const bool placing = toolLine->isNew();
        if (!toolLine->mouseUpAtPoint(p) && placing) {
            resetToolLine(true);
            nPrepareDrawToolLineType = 0;
            bResetCursorRects = true;
        }
        if (toolLine && toolLine->getChangeFlag()) SaveOwnerDrawLines();
    }
    bool dragged = false;
    // The loop has no early exit: a pane left out would keep its dragging state after the release.
    for (const auto& pane : arrayCharts)
        if (pane->resetDraggingOperation()) dragged = true;
    if (auto pane = cursorView.lock()) pane->mouseUp(p);
    if (dragged) clearCapturedView(true);
    XView::mouseUp(e);
}

void XChartView::mouseDragged(const platform::Event& e) {
    // This must come before ptDown can be changed below, because rightMouseDragged marks the range
    // from the press point.
    if (statOperatorCount == 100) {
        rightMouseDragged(e);
        return;
    }
    const Point p = eventPoint(e);
    // When a box, button or the time scale took the press, isMouseDown is still false; ptDown then
    // follows the pointer and no drag distance builds up.
    if (!isMouseDown) ptDown = p;

    if (isZooming) {
        // Steps whose divisor is 0 (the pointer on the fixed edge, a press on the fixed item) are skipped.
        const double span = double(zoomingFixedIndex - beginZoomCursorIndex);
        const double way = zoomingFixedPos - p.x;
        if (span == 0 || way == 0) return;
        const double perItem = way / span;
        // The pressed item is kept under the pointer by changing the item width. With the fixed
        // edge 160 at x 620, item 130 pressed and a graph 602 wide, the pointer at 320 gives 300 /
        // 30 = 10 per item and 60 items from 100; at 470 it gives 5 per item and 120 items from
        // 40. Past the fixed edge the count turns negative and is ignored.
        const auto items = static_cast<int64_t>((rectGraph.size.width - 2) / perItem);
        if (items >= 1) setChartBegin(zoomingFixedIndex - items, items);
        return;
    }
    if (buttonsManager && buttonsManager->mouseDragged(ptDown)) return;
    if (draggingOperator == 1 && titleBoxView && titleBoxView->dragging(p)) {
        ptTitleBoxView = titleBoxView->getPos();
        setNeedsDisplay(true);
        bResetCursorRects = true;
        return;
    }
    if (draggingOperator == 2 && statView && statView->dragging(p) != 0) {
        setCursorPositionToPoint(p);
        ptStatBoxView = statView->frame.origin;
        setNeedsDisplay(true);
        bResetCursorRects = true;
        return;
    }

    if (bEnableDrawToolLine && toolLine) {
        // The cross-hair moves along with the line, and the return below keeps the chart from
        // scrolling under it.
        ptCursor = p;
        getCursorData();
        toolLine->mouseDraggedAtPoint(p, rectGraph, rectGraph);
        setNeedsDisplay(true);
        bResetCursorRects = true;
        draggingMap(p);
        return;
    }
    if (adjustLineView != -1) {
        // The split value is a fraction measured from the top, while y runs up: in a graph 400
        // high from y 0, a pointer at 100 gives (400 - 100) / 400 = 0.75.
        if (rectGraph.size.height > 0)
            setSplitValue((rectGraph.size.height - (p.y - rectGraph.origin.y)) / rectGraph.size.height,
                          adjustLineView);
        clearCapturedView(true);
        bResetCursorRects = true;
        draggingMap(p);
        return;
    }

    // A dragged base marker takes the item under the pointer as the overlay's base.
    for (const auto& pane : arrayCharts)
        if (pane->adjustIndicatorToPoint(p)) {
            ptCursor = p;
            if (scaleXView) setChartCursorIndex(scaleXView->getIndexFromScaleX(p.x), 1);
            if (pane->getBaseDateTime() != 0) storeOverlieBase(*pane);
            return;
        }

    if (!(styleMasks & kScaleMoving)) {
        XView::mouseDragged(e);
        return;
    }
    if (chartItems + 2 > 0 && rectGraph.size.width > 0) {
        const double shift = (p.x - ptDown.x) / (rectGraph.size.width / double(chartItems + 2));
        // Movement of less than one item is ignored. With a width of 620 and 60 items, one item
        // takes 620 / 62 = 10 points; a drag of 35 to the right is 3.5 items, so a beginDown of
        // 100 leads to 96.5, cut to 96, and earlier items come into view.
        if (std::trunc(shift) != 0) {
            int64_t begin = static_cast<int64_t>(double(beginDown) - shift);
            const int64_t limit = scaleX.nTotalItems - edgeItems;
            begin = begin < 0 ? 0 : std::min(begin, limit);
            begin = getMaxBeginIndex(begin);
            // A limit below 0, with fewer items than edgeItems, makes begin negative, and such a
            // chart is not moved.
            if (begin >= 0 && begin < limit && begin != beginIndex) {
                clearCapturedView(false);
                setChartBegin(begin, -1);
            }
        }
    }
    if (auto pane = cursorView.lock())
        if (pane->mouseDragged(p)) clearCapturedView(true);
    draggingMap(p);
}

// ---- map panes: a view box of map units per point and the map point at the view origin

namespace {

// The view box of the pane's main indicator when it shows a map (a box fitted to a scale); else null.
formula::chartGraphicMapViewBox* MapBoxOf(const std::shared_ptr<XChartLineView>& pane) {
    // The result points into the indicator's own data, so callers keep the pane in a local while
    // they use it.
    auto object = pane ? pane->getLineObjectAtIndex(0) : nullptr;
    if (!object) return nullptr;
    formula::chartGraphicMapViewBox& m = object->orgDataRef().ScaleMapViewBox;
    return m.dScale > 0 ? &m : nullptr;
}

}  // namespace

// dStartX and dStartY belong to the view's origin, not to the pane's corner, so the far edges are
// measured from the view's origin as well. With start 1000, scale 2 and a pane at x 50, 300 wide,
// the right edge is 1000 + 350 * 2 = 1700.
void XChartView::setMapViewBox(formula::chartGraphicMapViewBox& m, const Rect& r) {
    m.box.dLeft = m.dStartX;
    m.box.dTop = m.dStartY;
    m.box.dRight = m.dStartX + (r.origin.x + r.size.width) * m.dScale;
    m.box.dBottom = m.dStartY + (r.origin.y + r.size.height) * m.dScale;
}

void XChartView::calcCursorMapPoint(Point p) {
    auto pane = getLineViewAtPoint(p);
    if (auto* m = MapBoxOf(pane)) cursurMapPoint = {m->dScale * p.x + m->dStartX, m->dScale * p.y + m->dStartY};
}

// Solves map = scale * point + start for the start, so that the map point stored in cursurMapPoint
// stays under the pointer; it has to be stored before the drag. With scale 2 and map x 1200, a
// pointer at 130 gives a start of 940.
void XChartView::draggingMap(Point p) {
    auto pane = getLineViewAtPoint(p);
    auto* m = MapBoxOf(pane);
    if (!m) return;
    m->dStartX = cursurMapPoint.x - m->dScale * p.x;
    m->dStartY = cursurMapPoint.y - m->dScale * p.y;
    setMapViewBox(*m, pane->frame);
    clearCapturedView(true);
}

void XChartView::zoomingMapAtPoint(Point p, double delta) {
    auto pane = getLineViewAtPoint(p);
    auto* m = MapBoxOf(pane);
    if (!m) return;
    cursurMapPoint = {m->dScale * p.x + m->dStartX, m->dScale * p.y + m->dStartY};
    // One unit of delta changes the scale by 1/500 of itself, and a positive delta zooms in: 2
    // with delta 50 becomes 1.8. The map point was taken with the old scale and the start is
    // solved with the new one, so that point does not move on screen.
    m->dScale = std::clamp(m->dScale - m->dScale / 500 * delta, kMapScaleMin, kMapScaleMax);
    m->dStartX = cursurMapPoint.x - m->dScale * p.x;
    m->dStartY = cursurMapPoint.y - m->dScale * p.y;
    setMapViewBox(*m, pane->frame);
}

void XChartView::rightMouseDown(const platform::Event& e) {
    nPrepareDrawToolLineType = 0;
    mouseRightDownPt = ptDown = eventPoint(e);
    if (toolLine && toolLine->isNew()) {
        // A right press ends the placing: the anchors placed so far, the held one where the mouse left it.
        toolLine->endPlacing();
        SaveOwnerDrawLines();
        bResetCursorRects = true;
        setNeedsDisplay(true);
    }
    auto pane = getXChartLineViewFromPoint(ptDown);
    if (!pane) return;
    cursorView = pane;
    std::shared_ptr<XChartToolLine> picked;
    // With no active line a hit test comes first, so setToolLine is not called when the press
    // lands on no line.
    if (toolLine) {
        picked = pane->setToolLine(ptDown, toolLine);
    } else if (auto object = pane->getLineObjectAtIndex(0)) {
        if (auto hit = object->hitTestToolLine(ptDown)) picked = pane->setToolLine(ptDown, hit);
    }
    // A change of the active line, to none included, uses up the press, so no range statistics
    // begin. The old line lets go of its handle before it is replaced.
    if (bEnableDrawToolLine && picked != toolLine) {
        if (toolLine) toolLine->setAdjustDot(-1);
        setActiveToolLine(picked, true);
        return;
    }
    if (arrayCharts.empty()) return;
    auto main = arrayCharts.front()->getLineObjectAtIndex(0);
    if (main && Holds(main->rectChart, ptDown) && !main->getStatFormula().empty()) isBeginStat = true;
}

// Also serves left drags in the armed state. isBeginStat is cleared on the first step, so
// btnMaxRestore is reset once per drag. mouseMoved runs first to bring the cross-hair to the
// pointer, then the range from the press to here is marked.
void XChartView::rightMouseDragged(const platform::Event& e) {
    if (arrayCharts.empty()) return;
    auto main = arrayCharts.front()->getLineObjectAtIndex(0);
    if (!main || main->getStatFormula().empty()) return;
    if (isBeginStat && btnMaxRestore) btnMaxRestore->setState(0);
    isBeginStat = false;
    mouseMoved(e);
    markStatInterval(ptDown, eventPoint(e), true);
}

void XChartView::scrollWheel(const platform::Event& e) {
    if (!(styleMasks & kScaleZooming)) {
        XView::scrollWheel(e);
        return;
    }
    // Dropped events leave wheelTick alone, so a dense stream still gets one event through per
    // interval.
    if (e.timestamp - wheelTick < kWheelThrottle) return;
    const double dy = e.scrollingDeltaY, dx = e.scrollingDeltaX;
    const bool precise = e.hasPreciseScrollingDeltas;
    if (dy == 0 && dx == 0) return;
    if (e.timestamp - wheelTick > kWheelGesturePause) horiWheelingCount = 0;
    const double w = precise ? 1 : 10;
    bool horizontal;
    // The first event of a gesture sets the lock: 1 is horizontal, -1 vertical, 0 undecided. A dx
    // other than 0 is enough for horizontal, so a diagonal start moves the chart. Later events
    // keep the lock: dx is ignored in a vertical gesture and dy in a horizontal one.
    if (dx != 0) {
        if (horiWheelingCount == 0) horiWheelingCount = 1;
        horizontal = horiWheelingCount == 1;
    } else {
        if (horiWheelingCount != 1) horiWheelingCount = -1;
        horizontal = horiWheelingCount == 1;
    }
    wheelTick = e.timestamp;
    if (horizontal) {
        if (dx != 0 && (styleMasks & kScaleMoving)) moveChart(dx * w);
        return;
    }
    if (dy == 0) return;
    double z, mult;
    if (precise) {
        z = (dy > -50 && dy < 50) ? 3 * dy : dy;
        mult = 1;
    } else {
        // Wheel notches grow logarithmically, so a fast spin does not zoom out of proportion, and
        // both directions are symmetrical. A dy of 1 gives ln 4 * 35, about 48.5; with 120 items
        // that is a change of about 19.
        z = dy > 0 ? std::log(dy + 3) : -std::log(3 - dy);
        mult = 35;
    }
    const double step = z * mult;
    const double r = double(chartItems) * step / 300;
    // Small results are raised to one whole unit so that a slight turn still has an effect: 20
    // items and a precise dy of 1 give 20 * 3 / 300 = 0.2, which becomes 1.
    const double amount = (r > -1 && r < 1) ? (step > 0 ? 1 : -1) : r;
    zoomChartAtPoint(amount, eventPoint(e));
}

void XChartView::resetCursorRects() {
    bResetCursorRects = false;
    discardCursorRects();
    // While a tool or a range waits for its press, the cross-hair covers the whole view and the
    // return keeps the other cursors from being added over it.
    if ((bEnableDrawToolLine && nPrepareDrawToolLineType != 0) || statOperatorCount == 100) {
        addCursorRect(bounds(), platform::Cursor::kCrosshair);
        return;
    }
    if (bEnableDrawToolLine && toolLine)
        for (int i = 0; i < std::min(toolLine->anchorCount(), kToolLineMaxAnchors); ++i) {
            // An 8 by 8 area centred on the anchor; a locked line shows there that it cannot be
            // dragged.
            const Point a = toolLine->anchorPoint(i);
            addCursorRect({a.x - 4, a.y - 4, 8, 8},
                          toolLine->isLocked() ? platform::Cursor::kOperationNotAllowed : platform::Cursor::kPointingHand);
        }
    if (arrayCharts.size() >= 2)
        for (size_t i = 0; i + 1 < arrayCharts.size(); ++i) {
            const Rect& f = arrayCharts[i]->frame;
            addCursorRect({f.origin.x, f.origin.y - 3, f.size.width, 6}, platform::Cursor::kResizeUpDown);
        }
    if (statView) statView->resetCursorRects(*this);
}

}  // namespace chart
