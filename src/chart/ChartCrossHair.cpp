// The cross-hair: its item and value under the pointer or the keyboard cursor, its drawing with the
// value and time labels, the key bindings, and the paging and cursor steps the keys and page scripts use.
#include <algorithm>
#include <cmath>

#include "chart/ChartDrawText.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartStatView.h"
#include "chart/XChartView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"

namespace chart {

using platform::Point;
using platform::Rect;

namespace {

// Marks a coordinate that has no position yet; getPointInRect replaces it with a default place.
constexpr double kAuto = -100000;

}  // namespace

// Setting the state it already has costs no redraw.
void XChartView::showCursor(bool on) {
    if (on == bShowCursor) return;
    bShowCursor = on;
    setNeedsDisplay(true);
}

// Moves the cross-hair to a pointer position, but only when that changes the item or the value.
// Leaving the graph hides it with one redraw, and further moves outside return early because
// isOutofChart is already set.
void XChartView::setCursorPositionToPoint(Point p) {
    if (!needShowCursor() || (p.x == ptCursor.x && p.y == ptCursor.y)) return;
    // One unit is cut off at the lower and the upper edge, so a point on the graph's border counts
    // as outside.
    const Rect inner{rectGraph.origin.x, rectGraph.origin.y + 1, rectGraph.size.width,
                     rectGraph.size.height - 2};
    if (Holds(inner, p)) {
        isOutofChart = false;
        const int64_t index = cursorIndex;
        const double value = cursorValue;
        const Point old = ptCursor;
        // getCursorData reads ptCursor, so the new point must be in place before the call. The old
        // one is put back below if nothing changed.
        ptCursor = p;
        getCursorData();
        if (index == cursorIndex && value == cursorValue) {
            cursorIndex = index;
            cursorValue = value;
            ptCursor = old;
            return;
        }
        zoomCount = 0;
        // During wheel handling the state is updated but no area is marked here.
        if (!isMouseWheel) invalidateCursorMove(index != cursorIndex);
        return;
    }
    if (isOutofChart) return;
    isOutofChart = true;
    setNeedsDisplay(true);
}

// Turns the point into an item and a value through the scales of the first indicator in the pane
// under it. Where there is no pane, cursorView becomes empty and the last item and value stay.
void XChartView::getCursorData() {
    auto pane = getLineViewAtPoint(ptCursor);
    cursorView = pane;
    if (!pane) return;
    auto object = pane->getLineObjectAtIndex(0);
    if (!object) return;
    // With the axes switched, the value runs along x and the items along y, so each scale gets the
    // other coordinate.
    const bool swapped = styleMasks & kXYSwitching;
    cursorValue = object->getScaleYValueFromY(swapped ? ptCursor.x : ptCursor.y);
    cursorIndex = object->getIndexFromScaleX(swapped ? ptCursor.y : ptCursor.x);
}

// The reverse of getCursorData: it works out the point from the item and value, which snaps the
// cross-hair to the item, and fills the label texts. Without a pane or an indicator, the point and
// the texts keep their old contents.
void XChartView::getCursorPoint() {
    auto pane = cursorView.lock();
    if (!pane) return;
    auto object = pane->getLineObjectAtIndex(0);
    if (!object) return;
    const double a = object->getScaleXFromIndex(cursorIndex), b = object->getScaleYFromValue(cursorValue);
    const std::string time = object->getDateTimeStringAtIndex(cursorIndex).value_or(std::string());
    // When switched, both side labels show the time and the lower label shows the value.
    if (styleMasks & kXYSwitching) {
        ptCursor = {b, a};
        stringScaleYLeftCursor = stringScaleYRightCursor = time;
        stringScaleXCursor = object->getScaleYStringFromValue(false, cursorValue);
    } else {
        ptCursor = {a, b};
        stringScaleYLeftCursor = object->getScaleYStringFromValue(false, cursorValue);
        stringScaleYRightCursor = object->getScaleYStringFromValue(true, cursorValue);
        stringScaleXCursor = time;
    }
}

namespace {

// Where drawCrossFlag puts the cross-hair's parts, in the chart's coordinates.
struct CrossHairLayout {
    // The centre is the snapped cursor point, and top is the last row inside the graph, as y grows
    // upwards.
    double cx = 0, cy = 0, top = 0;
    // Which parts are drawn; each is decided on its own, so a dot may appear without any lines.
    bool vertical = false, across = false, dot = false;
    // The value labels beside the graph and the time label below it.
    Rect left, right, box;
};

}  // namespace

// Lays the cross-hair out for the cursor point (snapped to its item and value first); false when none
// is drawn.
static bool LayOutCrossHair(XChartView& v, CrossHairLayout& out) {
    if (!v.needShowCursor() || v.isOutofChart) return false;
    // Snapping comes before the bounds test, because the snapped point can lie outside the graph
    // even when the pointer did not.
    v.getCursorPoint();
    const Rect g = v.rectGraph;
    if (!Holds(g, v.ptCursor)) return false;
    const XChartViewColor& c = v.xChartViewColor;
    out.cx = v.ptCursor.x;
    out.cy = v.ptCursor.y;
    out.top = g.origin.y + g.size.height - 1;
    out.vertical = v.styleMasks & 0x4000;
    out.across = (v.styleMasks & 0x8000) && g.origin.y < out.cy && out.cy < g.origin.y + g.size.height;
    // The scale can reach past the last item, and no dot is drawn there.
    out.dot = (v.styleMasks & 0x1000) && v.bCursorDataValue != 0 && v.cursorIndex < v.scaleX.nTotalItems;
    // An empty time text is measured as a sample date, so the labels keep a usable height and
    // width.
    const platform::Font& font = ChartFont(c.chScaleXFontName, c.pointScaleXFontSize);
    const platform::Size measured =
        ChartTextSize(v.stringScaleXCursor.empty() ? std::string("2016/10/18") : v.stringScaleXCursor, font);
    const double h = measured.height + 2;
    // The side labels are centred on the line and pushed down at the upper edge: in a graph from 0
    // to 200 with h 16, cy 196 would give 188 to 204, so y becomes 184.
    double y = out.cy - h / 2;
    if (y + h > g.origin.y + g.size.height) y = g.origin.y + g.size.height - h;
    out.left = {g.origin.x - double(v.leftScaleWidth), y, double(v.leftScaleWidth), h};
    out.right = {g.origin.x + g.size.width, y, double(v.rightScaleWidth), h};
    const double w = measured.width + 8;
    out.box = {out.cx - w / 2, g.origin.y - h - 1, w, h};
    return true;
}

// Draws the laid-out parts and records the area they cover, which invalidateCursorMove later uses
// to erase them.
void XChartView::drawCrossFlag() {
    auto* ctx = platform::GraphicsContext::current();
    // Emptied before the early return, so that a hidden cross-hair leaves no stale area behind.
    crossHairDrawn.clear();
    CrossHairLayout l;
    if (!ctx || !LayOutCrossHair(*this, l)) return;
    crossHairDrawn = crossHairArea();
    const Rect g = rectGraph;
    const double cx = l.cx, cy = l.cy, top = l.top;
    const XChartViewColor& c = xChartViewColor;
    ctx->save();
    ctx->setLineWidth(1);
    ctx->setStrokeColor(DeviceColor(uint64_t(c.cursorLineColor)).withAlpha(136 / 255.0));
    if (l.vertical) {
        // The line has gaps between 16 and 20 units from the centre. With cy at 100 it runs up to
        // 80, from 84 to 116, and from 120 to the top. The tests drop a piece that would have no
        // length near an edge.
        if (cy - 20 > g.origin.y + 1) ctx->strokeLine({cx, g.origin.y + 1}, {cx, cy - 20});
        if (top > cy - 16) ctx->strokeLine({cx, cy - 16}, {cx, std::min(cy + 16, top)});
        if (top > cy + 20) ctx->strokeLine({cx, cy + 20}, {cx, top});
    }
    if (l.across) {
        ctx->strokeLine({g.origin.x, cy}, {cx - 20, cy});
        ctx->strokeLine({cx - 16, cy}, {cx + 16, cy});
        ctx->strokeLine({cx + 20, cy}, {g.origin.x + g.size.width, cy});
    }
    if (l.dot) {
        ctx->setFillColor(DeviceColor(uint64_t(c.cursorValueIndicatorColor)));
        ctx->fillPath(platform::BezierPath::roundedRect({cx - 4, cy - 4, 8, 8}, 4, 4));
    }
    const platform::Font& font = ChartFont(c.chScaleXFontName, c.pointScaleXFontSize);
    const platform::Color fg = DeviceColor(uint64_t(c.cursorForeground));
    ctx->setFillColor(DeviceColor(uint64_t(c.cursorBackground)));
    if (l.across) {
        // The backgrounds are filled before the texts, and after the lines, so the labels stay
        // readable.
        ctx->fillRect(l.left);
        ctx->fillRect(l.right);
        DrawChartText(*ctx, stringScaleYLeftCursor, font, fg, l.left, platform::TextAlignment::kCenter);
        DrawChartText(*ctx, stringScaleYRightCursor, font, fg, l.right, platform::TextAlignment::kCenter);
    }
    if (l.vertical) {
        ctx->fillRect(l.box);
        DrawChartText(*ctx, stringScaleXCursor, font, fg, l.box, platform::TextAlignment::kCenter);
    }
    ctx->restore();
}

// Gives the rectangles the cross-hair would cover at the current cursor, or none when it is not
// drawn. It must cover whatever drawCrossFlag paints, so a part added there needs its rectangle
// here.
std::vector<Rect> XChartView::crossHairArea() {
    // Laying out snaps the cursor point and sets the label texts; the caller's state is kept.
    const Point point = ptCursor;
    const std::string x = stringScaleXCursor, left = stringScaleYLeftCursor, right = stringScaleYRightCursor;
    CrossHairLayout l;
    std::vector<Rect> area;
    if (LayOutCrossHair(*this, l)) {
        const Rect g = rectGraph;
        // A pixel of margin round every part: its lines are antialiased.
        if (l.vertical) {
            area.push_back({l.cx - 2, g.origin.y, 4, g.size.height});
            area.push_back(l.box.insetBy(-2, -2));
        }
        if (l.across) {
            area.push_back({g.origin.x, l.cy - 2, g.size.width, 4});
            area.push_back(l.left.insetBy(-2, -2));
            area.push_back(l.right.insetBy(-2, -2));
        }
        // The dot is 8 wide, so 12 leaves 2 on each side.
        if (l.dot) area.push_back({l.cx - 6, l.cy - 6, 12, 12});
    }
    ptCursor = point;
    stringScaleXCursor = x;
    stringScaleYLeftCursor = left;
    stringScaleYRightCursor = right;
    return area;
}

void XChartView::invalidateCursorMove(bool itemChanged) {
    // The title box may move anywhere with the cursor: it takes a whole redraw.
    if (itemChanged && titleBoxView) return setNeedsDisplay(true);
    // Whole pixels: a clip edge inside a pixel would blend the repainted pixel with the old one.
    auto mark = [this](const Rect& r) { setNeedsDisplayInRect(r.integral()); };
    // The old area is marked to erase the last cross-hair and the new one to paint the next;
    // leaving out either would leave traces or missing parts.
    for (const Rect& r : crossHairDrawn) mark(r);
    for (const Rect& r : crossHairArea()) mark(r);
    if (!itemChanged) return;
    // The chart's data title row and each pane's title line show the values at the cursor's item.
    if (styleMasks & kDisplayDataTitle) mark(titleFrame.insetBy(-1, -1));
    for (const auto& pane : arrayCharts)
        if (pane->frame.size.height > 0) mark(titleLineBand(*pane));
}

// The strip at the upper end of a pane, as high as a line of scale text plus 4. For a text height
// of 12 and a pane from y 100 to 300, it runs from 284 to 300.
Rect XChartView::titleLineBand(const XChartLineView& pane) const {
    const XChartViewColor& c = xChartViewColor;
    const double H = ChartTextSize("字体", ChartFont(c.chScaleYFontName, c.pointScaleYFontSize)).height;
    const Rect& f = pane.frame;
    return {f.origin.x, f.origin.y + f.size.height - H - 4, f.size.width, H + 4};
}

// Keeps a box of size s within reach. The limits on the far side are applied last, so they win
// over 0 when the box is larger than the room it has.
Point XChartView::getPointInRect(const Rect& r, Point p, platform::Size s) const {
    Point out;
    out.x = p.x != kAuto ? std::min(std::max(p.x, 0.0), r.origin.x + r.size.width - s.width)
                         : double(leftScaleWidth);
    // Since y grows upwards, this is the highest origin at which the box still ends at the graph's
    // upper edge: a graph up to 300 and a box 148 high give 152.
    const double bottom = rectGraph.origin.y + rectGraph.size.height - s.height;
    if (p.y != kAuto) {
        out.y = std::min(std::max(p.y, 0.0), bottom);
    } else {
        out.y = bottom;
        // An automatic place is moved 18 lower, to leave room for the data line of the first pane.
        if (!arrayCharts.empty() && arrayCharts.front()->hasLineObjectDataDisplay) out.y -= 18;
    }
    return out;
}

void XChartView::drawXChartLinesData() {
    if (!statView) return;
    // The result is written back, so an automatic position becomes a fixed one at the first
    // drawing and later drawings only clamp it.
    ptStatBoxView = getPointInRect(bounds(), ptStatBoxView, statView->frame.size);
    statView->setPos(ptStatBoxView);
    // The area goes first, so that the box lies on top of it.
    statView->drawStatArea();
    statView->drawStatBox();
}

// ---- keys

void XChartView::keyDown(const platform::Event& e) {
    const bool shift = e.hasModifier(platform::kModifierShift),
               control = e.hasModifier(platform::kModifierControl),
               option = e.hasModifier(platform::kModifierOption);
    switch (e.keyCode) {
        case platform::kVK_ANSI_RightBracket:
            moveChartBeginIndexRight(1);
            return;
        case platform::kVK_ANSI_LeftBracket:
            moveChartBeginIndexLeft(1);
            return;
        case platform::kVK_ANSI_P:
        case 80:  // F19
            if (option)
                PopopSelectMenu(e);
            else
                XView::keyDown(e);
            return;
        case platform::kVK_Space:
            if (space && !space->empty()) executeScript(*space);
            return;
        case platform::kVK_Delete:
            // Needs drawing to be enabled, a selected line and a current pane; the lines are saved
            // right after the deletion.
            if (bEnableDrawToolLine && toolLine && cursorView.lock()) {
                doDeleteToolLine(toolLine);
                SaveOwnerDrawLines();
            }
            return;
        case platform::kVK_Escape:
        case platform::kVK_ANSI_KeypadClear:
            // The first press hides the cursor; with the cursor already hidden, the key goes on to
            // the base class.
            if (bShowCursor)
                showCursor(false);
            else
                XView::keyDown(e);
            return;
        case platform::kVK_Home:
        case platform::kVK_End:
            // With shift, setStatView is called with the item before the move and again with the
            // one after it, so the statistics follow the span that was crossed. The arrow keys do
            // the same.
            if (shift) setStatView(cursorIndex);
            e.keyCode == platform::kVK_Home ? moveChartBeginIndexToPrevPage()
                                            : moveChartBeginIndexToNextPage();
            if (shift) setStatView(cursorIndex);
            return;
        case platform::kVK_PageUp:
            if (page())
                XView::keyDown(e);
            else
                getPrevSubTbData();
            return;
        case platform::kVK_PageDown:
            if (page())
                XView::keyDown(e);
            else
                getNextSubTbData();
            return;
        case platform::kVK_LeftArrow:
        case platform::kVK_RightArrow: {
            const bool right = e.keyCode == platform::kVK_RightArrow;
            captureView();
            if (shift)
                setStatView(cursorIndex);
            else
                closeStatView();
            // Option scrolls the chart by 10 items, while the plain key moves the cursor by 1, or
            // by 10 with control.
            if (option)
                right ? moveChartBeginIndexRight(10) : moveChartBeginIndexLeft(10);
            else
                right ? moveCursorRight(control ? 10 : 1) : moveCursorLeft(control ? 10 : 1);
            if (shift) setStatView(cursorIndex);
            XView::keyDown(e);
            return;
        }
        case platform::kVK_DownArrow:
        case platform::kVK_UpArrow:
            if (chartType != 0) {
                XView::keyDown(e);
                return;
            }
            // The step is a fifth of the visible items: 100 items give 20 or -20, and fewer than 5
            // give 0.
            zoomChart(double(e.keyCode == platform::kVK_UpArrow ? chartItems / 5 : -(chartItems / 5)));
            return;
        default:
            XView::keyDown(e);
            setNeedsDisplay(true);
    }
}

// ---- copying what the cross-hair shows

std::string XChartView::copyText() {
    if (!needShowCursor() || isOutofChart || arrayCharts.empty()) return {};
    // Refreshes the label texts, which may be older than the current item and value.
    getCursorPoint();
    std::string text = stringScaleXCursor + "\t" + stringScaleYLeftCursor;
    for (const auto& pane : arrayCharts) {
        if (!pane) continue;
        for (const auto& object : pane->arrayLineObjects) {
            if (!object) continue;
            const int64_t total = object->scaleXRecord() ? object->scaleXRecord()->nTotalItems : 0;
            // The cursor may stand past an indicator's data, so the last item is used: item 120 of
            // 100 records becomes 99, and an empty record gives 0.
            const int64_t item = std::clamp<int64_t>(cursorIndex, 0, std::max<int64_t>(total - 1, 0));
            std::string name;
            const auto labels = object->titleLabelsAtIndex(item, &name);
            if (labels.empty()) continue;
            text += "\n" + name;
            for (const auto& label : labels) text += "\t" + label.text;
        }
    }
    return text;
}

void XChartView::copy(const std::shared_ptr<platform::Object>&) {
    const std::string text = copyText();
    // Leaves before clearing, so the pasteboard keeps its contents when there is nothing to copy.
    if (text.empty()) return;
    auto& board = platform::Pasteboard::general();
    board.clearContents();
    board.setString(text);
}

// Returns true for "copy:" even when nothing was copied, as the result only tells that the command
// is known.
bool XChartView::performEditCommand(std::string_view command) {
    if (command != "copy:") return false;
    copy(nullptr);
    return true;
}

// ---- paging and cursor steps

namespace {

// Ends a running zoom count and removes a partial scroll offset; the captured view is dropped only
// if there was an offset.
void ScrollReset(XChartView& v) {
    v.zoomCount = 0;
    if (v.offsetX != 0) {
        v.offsetX = 0;
        v.clearCapturedView(false);
    }
}

}  // namespace

void XChartView::moveChartBeginIndexLeft(int64_t n) {
    if (beginIndex <= 0) return;
    ScrollReset(*this);
    setChartBegin(beginIndex - n, -1);
    showCursor(true);
}

void XChartView::moveChartBeginIndexRight(int64_t n) {
    // Scrolling stops once fewer than about 20 places would remain: with nSize 300 nothing moves
    // from 280 on. The test looks at the start before the step.
    if (beginIndex >= scaleX.nSize - 20) return;
    ScrollReset(*this);
    setChartBegin(beginIndex + n, -1);
    showCursor(true);
}

// Works in two stages. With the view at 100 and the cursor at 130, the first call takes the cursor
// to 100; the next, with 50 items shown, moves both to 50.
void XChartView::moveChartBeginIndexToPrevPage() {
    if (beginIndex < cursorIndex) {
        setChartCursorIndex(beginIndex, 1);
        return;
    }
    if (beginIndex <= 0) return;
    ScrollReset(*this);
    const int64_t b = std::max<int64_t>(beginIndex - chartItems, 0);
    setChartBegin(b, -1);
    setChartCursorIndex(b, 1);
}

void XChartView::moveChartBeginIndexToNextPage() {
    const int64_t b = beginIndex, n = chartItems, N = scaleX.nTotalItems;
    int64_t target = cursorIndex;
    // The first stage only takes the cursor to the last visible item, or to the last item of all
    // if the window reaches past it.
    if (cursorIndex < b + n - 1) {
        target = b + n > N ? N - 1 : b + n - 1;
    } else if (b >= 0) {
        offsetX = 0;
        int64_t nb;
        // With b 100, n 50 and N 1000 the view starts at 149 and the cursor goes to 198, so one
        // item stays visible from the old page. With N 180 the view is set against the end
        // instead, and the cursor goes to 179.
        if (b + 2 * n - 1 > N) {
            nb = std::max<int64_t>(N - n + edgeItems, 0);
            target = N - 1;
        } else {
            nb = b + n - 1;
            target = b + 2 * n - 2;
        }
        zoomCount = 0;
        setChartBegin(nb, -1);
    }
    setChartCursorIndex(target, 1);
    ScrollReset(*this);
    setNeedsDisplay(true);
}

void XChartView::moveChartBeginIndexToFirst() {
    setChartCursorIndex(0, 1);
    ScrollReset(*this);
    setNeedsDisplay(true);
}

void XChartView::moveChartBeginIndexToEnd() {
    setChartCursorIndex(scaleX.nTotalItems - 1, 1);
    ScrollReset(*this);
    setNeedsDisplay(true);
}

// A cursor outside the window is first brought to its nearer edge, so the step starts from what is
// on screen: with items 100 to 149 shown and the cursor at 20, one step gives 101.
void XChartView::moveCursorRight(int64_t n) {
    int64_t c = cursorIndex;
    const bool outside = c < beginIndex || c >= beginIndex + chartItems;
    if (c < beginIndex)
        c = beginIndex;
    else if (c >= beginIndex + chartItems)
        c = beginIndex + chartItems;
    // The lower limit is applied last, so an empty scale gives 0 and not -1.
    setChartCursorIndex(std::max<int64_t>(std::min<int64_t>(c + n, scaleX.nSize - 1), 0), 1);
    if (outside) offsetX = 0;
}

void XChartView::moveCursorLeft(int64_t n) {
    int64_t c = cursorIndex;
    const bool outside = c < beginIndex || c >= beginIndex + chartItems;
    if (c < beginIndex)
        c = beginIndex;
    else if (c >= beginIndex + chartItems)
        c = beginIndex + chartItems;
    // A cursor beyond the window was set one past its end, so from 200 with items 100 to 149
    // shown, one step left lands on 149.
    int64_t target = std::max<int64_t>(c - n, 0);
    // A hidden cursor must also come back on a real item, not in the empty places after the data.
    if (!bShowCursor) target = std::min(target, std::max<int64_t>(scaleX.nTotalItems - 1, 0));
    zoomCount = 0;
    setChartCursorIndex(target, 1);
    if (outside) offsetX = 0;
}

// The direction, 1 here and -1 in getPrevSubTbData, and the cleared item count must be set before
// querySQL starts the query.
void XChartView::getNextSubTbData() {
    fixedSubTbDataType = 1;
    queryItems = 0;
    querySQL();
}

void XChartView::getPrevSubTbData() {
    fixedSubTbDataType = -1;
    queryItems = 0;
    querySQL();
}

}  // namespace chart
