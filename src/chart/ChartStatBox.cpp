// The chart's side of the statistics box: marking an interval, opening it at the cursor, closing it,
// and its maximise and restore, which zooms the window to the interval and back in six timer steps.
#include <cstdlib>

#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartStatView.h"
#include "chart/XChartView.h"
#include "widgets/ZEWidgetServices.h"
#include "xbase/XChartButton.h"

namespace chart {

namespace {
constexpr int64_t kAnimationMs = 20;
}

// Needs a first line object with a statistics formula in the front pane; otherwise it returns
// false and changes nothing. An open box is reused and given the new interval.
bool XChartView::markStatInterval(platform::Point from, platform::Point to, bool offsetNew) {
    if (arrayCharts.empty()) return false;
    auto object = arrayCharts.front()->getLineObjectAtIndex(0);
    if (!object || object->getStatFormula().empty()) return false;
    const bool created = !statView;
    if (created)
        statView = XChartStatView::initWithXChart(std::static_pointer_cast<XChartView>(shared_from_this()),
                                                  btnCloseView, btnCloseBox, btnMaxRestore);
    const platform::Size size = statView->setStatLineObject(object, from, to, &sdbData, &scaleX);
    // A new box opens at ptStatBoxView, while an open one keeps its place and only takes the new
    // size. That is why created is noted before the box is made.
    platform::Point origin = created ? ptStatBoxView : statView->frame.origin;
    if (created && offsetNew) origin = {origin.x + 2, origin.y + 2};
    statView->frame = {origin, size};
    setNeedsDisplay(true);
    bResetCursorRects = true;
    return true;
}

// The first call opens the box with index as both ends. With a box open, its present begin is kept
// and index becomes the other end. Unlike markStatInterval, this puts the box back at
// ptStatBoxView on each call.
void XChartView::setStatView(int64_t index) {
    if (arrayCharts.empty()) return;
    auto object = arrayCharts.front()->getLineObjectAtIndex(0);
    if (!object || object->getStatFormula().empty()) return;
    int64_t begin = index;
    if (!statView)
        statView = XChartStatView::initWithXChart(std::static_pointer_cast<XChartView>(shared_from_this()),
                                                  btnCloseView, btnCloseBox, btnMaxRestore);
    else
        begin = statView->statBeginIndex();
    const platform::Size size = statView->setStatItems(object, begin, index, &sdbData, &scaleX);
    statView->frame = {ptStatBoxView, size};
    setNeedsDisplay(true);
}

void XChartView::closeStatView() {
    if (!statView) return;
    statView->destroy();
    statView.reset();
    setNeedsDisplay(true);
}

void XChartView::doCloseStatView() {
    if (!statView) return;
    closeStatView();
    bResetCursorRects = true;
    statOperatorCount = 0;
}

void XChartView::doCloseTitleBoxView() {
    if (!hasTitleBox()) return;
    modifyStyle(kDisplayDataTitle);
    setNeedsDisplay(true);
    statOperatorCount = 0;
}

void XChartView::doMaxRestoreStatBox() {
    if (!statView || !btnMaxRestore) return;
    animationStartBeginIndex = beginIndex;
    animationStartEndIndex = beginIndex + chartItems - 1;
    if (btnMaxRestore->getState() == 1) {
        btnMaxRestore->setState(0);
        animationStopBeginIndex = statView->restoreBeginIndex;
        animationStopEndIndex = statView->restoreBeginIndex + statView->restoreChartItems - 1;
    } else {
        btnMaxRestore->setState(1);
        // The window to return to is kept in the box itself, so it is lost when the box is closed.
        statView->restoreBeginIndex = beginIndex;
        statView->restoreChartItems = chartItems;
        animationStopBeginIndex = statView->statBeginIndex();
        animationStopEndIndex = statView->statEndIndex();
    }
    // Five halving steps count this down to 0, and the sixth call sets the exact target.
    animationCounter = 5;
    if (auto* timer = widgets::ZEWidgetTimer::instance())
        timer->addObjectCallback(std::static_pointer_cast<widgets::ZEUIView>(shared_from_this()),
                                 kAnimationMs);
}

void XChartView::animationDisplay() {
    if (animationCounter > 0) {
        // Halving alone would not arrive, as a distance of 1 halves to 0. A distance of 100
        // shrinks to 50, 25, 13, 7 and 4 in the five steps, and the other branch then jumps to the
        // target.
        --animationCounter;
        // Halfway to the target, rounded towards zero.
        animationStartBeginIndex += (animationStopBeginIndex - animationStartBeginIndex) / 2;
        animationStartEndIndex += (animationStopEndIndex - animationStartEndIndex) / 2;
        beginIndex = animationStartBeginIndex;
        // Both ends are inclusive, hence the 1: 100 to 149 is 50 items. The absolute value keeps
        // the count positive if the ends are reversed.
        chartItems = std::llabs(animationStartEndIndex - animationStartBeginIndex) + 1;
    } else {
        if (auto* timer = widgets::ZEWidgetTimer::instance()) timer->removeObject(this);
        beginIndex = animationStopBeginIndex;
        chartItems = std::llabs(animationStopEndIndex - animationStopBeginIndex) + 1;
        animationCounter = -1;
        bResetCursorRects = true;
    }
    setchartType(chartType);
    clearCapturedView(true);
}

void XChartView::OnTimerFlash() {
    // A counter of 0 still has the final step to run; only -1 means that no zoom is under way and
    // the tick belongs to the base class.
    if (animationCounter >= 0)
        animationDisplay();
    else
        XView::OnTimerFlash();
}

}  // namespace chart
