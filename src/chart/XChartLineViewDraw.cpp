// A pane's share of the chart's drawing: its rectangle and value axes, one value range for the line
// objects that share the main series' scale, and the drags of the moving-chart mode.
#include <algorithm>
#include <cmath>

#include "chart/ChartText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleYView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "platform/graphics/GraphicsContext.h"

namespace chart {

using platform::Rect;

namespace {

// The length test comes first, so a text shorter than the prefix never matches. An empty prefix
// matches any text, which matters when the main series has no type: each line object with a
// non-empty type then counts as its family.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           EqualsNoCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

// The type text of a line object's formula.
std::string TypeOf(const XChartLineObject& o) {
    return o.m_Prop.id_type;
}

}  // namespace

// The rectangle given is the graph alone; the axes lie outside it. With x 50, width 400 and axis
// widths 50 and 60, rectRange runs from x 0 with width 510, the left axis takes x 0 to 50 and the
// right one x 450 to 510.
void XChartLineView::setFrame(const Rect& r, int64_t leftWidth, int64_t rightWidth) {
    frame = r;
    rectRange = r;
    if (leftWidth != 0) {
        rectRange.origin.x -= double(leftWidth);
        rectRange.size.width += double(leftWidth);
    }
    if (rightWidth != 0) rectRange.size.width += double(rightWidth);
    // shared_from_this needs the pane to be held by a shared_ptr already, so this cannot run from
    // a constructor.
    auto self = std::static_pointer_cast<XChartLineView>(shared_from_this());
    // The axes are made at the first layout and kept afterwards; later calls only move their
    // frames. The second argument of setLineView tells the side: -1 left, 1 right.
    if (!leftScaleView) {
        leftScaleView = std::make_shared<XChartScaleYView>(pXChartViewColor_);
        leftScaleView->setLineView(self, -1);
    }
    if (!rightScaleView) {
        rightScaleView = std::make_shared<XChartScaleYView>(pXChartViewColor_);
        rightScaleView->setLineView(self, 1);
    }
    leftScaleView->frame = {r.origin.x - double(leftWidth), r.origin.y, double(leftWidth), r.size.height};
    rightScaleView->frame = {r.origin.x + r.size.width, r.origin.y, double(rightWidth), r.size.height};
}

// setFrame must run first because it creates both axes. Their frames are then replaced by strips
// of the given height that end at the graph's origin.y instead of running along its sides.
void XChartLineView::setFrameXYSwitching(const Rect& r, int64_t leftWidth, int64_t rightWidth,
                                         int64_t height) {
    setFrame(r, leftWidth, rightWidth);
    const double H = double(height);
    leftScaleView->frame = {r.origin.x - double(leftWidth), r.origin.y - H, double(leftWidth), H};
    rightScaleView->frame = {r.origin.x + r.size.width, r.origin.y - H, double(rightWidth), H};
}

void XChartLineView::draw() {
    if (frame.size.width > 0 && frame.size.height > 0) drawRect(frame);
}

// Works on the stored frame and ignores its argument. The first pass settles one range from all
// line objects, the second hands it to them and draws. They cannot be merged, since the last
// object may still widen the range the first is drawn with.
void XChartLineView::drawRect(const Rect&) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || !pXChartViewColor_) return;
    ctx->setFillColor(DeviceColor(pXChartViewColor_->graphBackground));
    ctx->fillRect(frame);
    if (arrayLineObjects.empty()) return;
    std::string mainType = TypeOf(*arrayLineObjects.front());
    // The family is found by prefix, without regard to case: for a main type "AB", both "ab" and
    // "AB2" belong and "A" does not. An object with an empty type is never family.
    auto ofFamily = [&](const std::string& t) { return !t.empty() && StartsWithNoCase(t, mainType); };
    double max = 0, min = 0, base = 0;
    const bool overlay = overlieType_ == 1;
    auto ofMainType = [&](const std::string& t) { return !t.empty() && EqualsNoCase(t, mainType); };
    // Range pass: the main series and the line objects of its family share one value range (in
    // percent of the base value when overlaid).
    if (bEnableMovingChart) {
        // In moving mode the range comes from the last ordinary pass as shifted or stretched by
        // mouseDragged; computing it afresh here would undo the drag.
        max = dMovingMaxData;
        min = dMovingMinData;
        base = dMovingBaseValue;
    } else {
        for (size_t i = 0; i < arrayLineObjects.size(); ++i) {
            XChartLineObject& o = *arrayLineObjects[i];
            double omax = 0, omin = 0;
            const bool valid = o.calcMax(&omax, &omin, frame, rectRange);
            const std::string t = TypeOf(o);
            if (i == 0) {
                o.setCoordinateYType(coordinateYType_);
                if (overlay) {
                    // The base date must be settled on the main series before the loop reaches the
                    // others, which are given the same baseDateTime_. From here max and min hold
                    // percentages, not values.
                    baseDateTime_ = o.calcBaseDateTime(baseDateType_, baseDateTime_, baseDateRelate_);
                    base = o.setOverlieType(overlieType_, baseDateTime_);
                    o.getOverlieMaxPercent(&max, &min);
                } else {
                    o.setOverlieType(overlieType_, -1);
                    max = omax;
                    min = omin;
                }
                continue;
            }
            if (!o.isOK) continue;
            if (overlay) {
                if (t.empty()) continue;
                // An object of exactly the main type takes over the main series' base value and
                // does not widen the range. Other family members are given only the base date and
                // do widen it.
                if (ofMainType(t)) {
                    o.setCoordinateYType(coordinateYType_);
                    o.setOverlieType(overlieType_, baseDateTime_, base);
                } else if (ofFamily(t)) {
                    o.setCoordinateYType(coordinateYType_);
                    o.setOverlieType(overlieType_, baseDateTime_);
                    // A dragged base marker keeps the range it started with.
                    if (o.isValidedMaxMin && !bAdjustingBaseIndicator) {
                        double pmax = 0, pmin = 0;
                        o.getOverlieMaxPercent(&pmax, &pmin);
                        max = std::max(max, pmax);
                        min = std::min(min, pmin);
                    }
                }
            } else if (!ofFamily(t)) {
                o.setOverlieType(overlieType_, -1);  // a scale of its own
            } else {
                o.setCoordinateYType(coordinateYType_);
                o.setOverlieType(0, -1);
                // Only a valid result may widen the range: a main series of 10 to 20 and a family
                // member of 8 to 18 share 8 to 20.
                if (valid) {
                    max = std::max(max, omax);
                    min = std::min(min, omin);
                }
            }
        }
        // Kept as the starting range for moving mode, where mouseDown and mouseDragged work on
        // these fields and the next pass reads them back.
        dMovingMaxData = max;
        dMovingMinData = min;
        dMovingBaseValue = base;
    }
    // Layout-and-draw pass.
    Rect mainRect;
    for (size_t i = 0; i < arrayLineObjects.size(); ++i) {
        XChartLineObject& o = *arrayLineObjects[i];
        if (bEnableMovingChart) o.setChartBeginAndEndIndex();
        if (i == 0) {
            // Two rectangles are kept: mainRect before the main object's adjustment and rectGrap
            // after it. Family members get rectGrap so that equal values lie at equal heights;
            // objects with a scale of their own get mainRect.
            mainRect = o.getGraphicRect();
            if (overlay) {
                o.setOverlieMaxPercent(max, min);
            } else {
                o.setScaleYMax(max, min);
                o.calcScaleMaxMin();
            }
            o.adjustGraphicRect();
            rectGrap = o.getGraphicRect();
            // With both axes showing, the left one is given overlay type 0 and the right one
            // carries the overlay. With only one showing, either side gets the overlay, so it
            // appears wherever the axis is.
            const bool both = leftScaleView && rightScaleView && leftScaleView->frame.size.width > 0 &&
                              rightScaleView->frame.size.width > 0;
            if (leftScaleView) leftScaleView->setOverlieType(both ? 0 : overlieType_, both ? 0.0 : base);
            if (rightScaleView) rightScaleView->setOverlieType(overlieType_, base);
            if (leftScaleView) leftScaleView->setMidValue(midValue, midValueValid);
            if (rightScaleView) rightScaleView->setMidValue(midValue, midValueValid);
        } else if (o.isOK) {
            const std::string t = TypeOf(o);
            if (overlay) {
                if (ofFamily(t)) {
                    o.setOverlieMaxPercent(max, min);
                    o.setGraphicRect(rectGrap);
                }
            } else if (ofFamily(t)) {
                o.setScaleYMax(max, min);
                o.setGraphicRect(rectGrap);
                o.calcScaleMaxMin();
            } else {
                o.setGraphicRect(mainRect);
                o.calcScaleMaxMin();
            }
        }
        // Objects paint in list order, so later ones lie over the main series.
        o.drawRect(frame);
    }
}

// Has to follow draw(), whose background fill covers the whole frame and would paint over the
// border's first column and row.
void XChartLineView::drawValueScale(int64_t flag) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || !pXChartViewColor_) return;
    ctx->setStrokeColor(DeviceColor(pXChartViewColor_->graphBorderColor));
    ctx->setLineWidth(1);
    // One pixel of full colour: a line on the frame's whole-pixel edges would straddle two pixels at
    // half strength. The pane's first column and row hold it; its far edges fall on the next pane's
    // (or axis') first, so neighbours share one line.
    ctx->strokeRect(frame.offsetBy(0.5, 0.5));
    // A pass that repaints part of the window skips the value axes it does not reach.
    auto chart = getXChartView();
    // The negative inset grows the axis rectangle by 2 on each side before the test. When the
    // chart is gone, both axes count as reached.
    auto reaches = [&](const Rect& r) { return !chart || chart->shouldDraw(r.insetBy(-2, -2)); };
    if (leftScaleView && reaches(leftScaleView->frame)) leftScaleView->draw(flag);
    if (rightScaleView && reaches(rightScaleView->frame)) rightScaleView->draw(flag);
    if (!arrayLineObjects.empty()) arrayLineObjects.front()->drawOverlieBaseIndicator();
}

void XChartLineView::drawToolLine() {
    if (!arrayLineObjects.empty()) arrayLineObjects.front()->drawToolLines();
}

void XChartLineView::drawLast() {
    for (const auto& object : arrayLineObjects) object->drawLast();
}

void XChartLineView::drawChartLineObjectTimeRange() {
    if (!arrayLineObjects.empty()) arrayLineObjects.front()->drawChartLineObjectTimeRange();
}

// Switching on leaves the stored range as it is, so the first moving pass shows the same range as
// the last ordinary one. After switching off, the next pass computes the range anew and overwrites
// what the drags left.
void XChartLineView::enableMovingChart(bool on) {
    bEnableMovingChart = on;
    if (!on && !arrayLineObjects.empty()) arrayLineObjects.front()->isValidedMaxMin = true;
}

// A press inside the graph, edges included, starts a shift (mode 0); one outside starts a stretch
// (mode 1), for which the value at the press height is noted. With a range of 10 to 20 on a graph
// at y 100 and 200 high, a press at y 150 grabs 10 + 10 * 50 / 200 = 12.5.
bool XChartLineView::mouseDown(platform::Point p) {
    if (!bEnableMovingChart) return false;
    const Rect& g = rectGrap;
    const bool inside = p.x >= g.origin.x && p.x <= g.origin.x + g.size.width && p.y >= g.origin.y &&
                        p.y <= g.origin.y + g.size.height;
    movingMode = inside ? 0 : 1;
    // A graph of height 0 has no value under the pointer: the grabbed value stays the range's top.
    if (!inside)
        adjustMovingData = g.size.height != 0 ? dMovingMinData + (dMovingMaxData - dMovingMinData) *
                                                                     (p.y - g.origin.y) / g.size.height
                                              : dMovingMaxData;
    // Position, range and rectangle at the press are kept because a drag measures from them, not
    // from the previous event; rounding errors therefore do not add up.
    ptMovingDown = p;
    dMovingDownMaxData = dMovingMaxData;
    dMovingDownMinData = dMovingMinData;
    rectMovingDown = g;
    return true;
}

bool XChartLineView::mouseDragged(platform::Point p) {
    if (!bEnableMovingChart) return false;
    // Height 0, or a stretch at the rectangle's lower edge, keeps the previous range.
    if (rectMovingDown.size.height == 0) return false;
    // Converts the pointer's way into a value distance. For a range of 10 to 20 on a height of
    // 200, moving up by 40 gives 2, and a shift then shows 8 to 18, which keeps the grabbed value
    // under the pointer.
    const double delta =
        (dMovingDownMaxData - dMovingDownMinData) * (p.y - ptMovingDown.y) / rectMovingDown.size.height;
    if (delta >= -1e-8 && delta <= 1e-8) return false;
    if (movingMode == 0) {
        dMovingMaxData = dMovingDownMaxData - delta;
        dMovingMinData = dMovingDownMinData - delta;
    } else {
        // The lower end stays fixed and the upper one is solved so that the grabbed value lies at
        // the pointer. With 12.5 grabbed, a lower end of 10 and a height of 200, dragging to 100
        // above the edge gives 10 + 2.5 * 200 / 100 = 15.
        const double above = p.y - rectMovingDown.origin.y;
        if (above == 0) return false;
        dMovingMaxData =
            dMovingMinData + (adjustMovingData - dMovingMinData) * rectMovingDown.size.height / above;
    }
    if (auto chart = getXChartView()) chart->clearCapturedView(true);
    return true;
}

}  // namespace chart
