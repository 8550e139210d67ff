/*
 * Turns a day table into a filled line and keeps a range over it both as row indices and as dates.
 * An answer fixes the value column, its extremes and then the range; drawing derives the scale
 * from those extremes, so that order matters. The dates outlive a table, while the indices are
 * worked out again for each answer. Presses, drags and cursor regions share one set of rectangles
 * computed from the indices and the current bounds. A drag writes indices first and dates second,
 * then sends them; a received range takes the opposite way, from dates to indices.
 */
#include "xviews/XThumbnailView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "connect/ZHFCTableBasePacket.h"
#include "data/SystemLog.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"
#include "xbase/XActionPacket.h"
#include "xviews/XDataCell.h"
#include "xviews/XKeyValueEntries.h"

namespace xviews {

using platform::Rect;

HX_CLASS(XThumbnailView) {
    c.declare({
        property("bShowXScale", &XThumbnailView::bShowXScale).design("ShowXScale", "X坐标"),
        property("useSystemColorScheme", &XThumbnailView::useSystemColorScheme)
            .design("UseSystemColorScheme", "使用系统颜色"),
        property("bShowBorder", &XThumbnailView::bShowBorder).design("Border", "边框"),
        property("xScaleFontName", &XThumbnailView::xScaleFontName),
        property("xScalePointFontSize", &XThumbnailView::xScalePointFontSize),
        method("reflashView", &XThumbnailView::reflashView),
    });
}

// The colours live in a function static, so they exist from the first call on and the returned
// reference can be written through, as SetXThumbnailColorScheme does.
XThumbnailColor& applicationThumbnailColor() {
    static XThumbnailColor color{0xFF808080, 0xFFE0E0E0, 0xFF999999, 0x88999999,
                                 0xFF000000, 0xFF0066FF, 0x0F0066FF, 0xFF66CCFF};
    return color;
}

// Overwrites the shared record in place and asks no view to redraw. A view with
// useSystemColorScheme set copies the new colours at its next drawRect.
void SetXThumbnailColorScheme(int64_t scheme) {
    applicationThumbnailColor() =
        scheme == 0 ? XThumbnailColor{0xFF808080, 0xFFE0E0E0, 0xFF999999, 0x88999999, 0xFF000000, 0xFF0066FF,
                                      0x0F0066FF, 0xFF66CCFF}
                    : XThumbnailColor{0xFF666666, 0xFF222222, 0xFF666666, 0x99666666, 0xFF888888, 0xFF0066FF,
                                      0x1F003366, 0xFF003366};
}

int64_t RangeValueToDate(int64_t value) {
    // Values up to 99991231 are taken as dates already, so 20161016 and 0 come back unchanged.
    if (value >= 0 && value <= 99991231) return value;
    using namespace std::chrono;
    // The mask drops the upper 16 bits, and the integer division below drops the time of day:
    // 1476576000000 ms is day 17090 since 1970, which gives 20161016.
    const int64_t ms = value & 0xFFFFFFFFFFFFLL;
    const year_month_day d{sys_days{days{ms / 86400000}}};
    return int64_t(int(d.year())) * 10000 + unsigned(d.month()) * 100 + unsigned(d.day());
}

XThumbnailView::XThumbnailView() : thumbnailColor_(applicationThumbnailColor()) {
    // The entry names match the placeholders in kQueryText, so renaming one here means renaming it
    // there too.
    registerKeyValueEntries(*this, {{"dbName", "md", "数据库名称"},
                                    {"tbName", "quote", "数据表名称"},
                                    {"tbCycle", "day", "数据周期"},
                                    {"ZelkCode", "600000.SH", "代码"}});
    // The packet registered here is kept and reused: each drag step fills in its payload and sends
    // it again.
    actionBeginToEnd = registerSendXAction(xbase::kXActionThumbnailRange,
                                           std::make_shared<xbase::XActionPacket_CursorRange>(),
                                           std::string("缩略图区间光标变化"));
    registerReciveXAction(xbase::kXActionChartRange, std::make_shared<xbase::XActionPacket_CursorRange>(),
                          std::string("XChart显示区间变化"));
}

XThumbnailView::~XThumbnailView() {
    // An engine of its own goes with the view.
    if (ownQueryEngine()) destroy();
}

void XThumbnailView::initSql() { initQueryPacket(std::string(kQueryText), "XThumbnail", "XThumbnail"); }

void XThumbnailView::querySQL() {
    const data::ZEQueryModel query = mainQuery();
    if (!query) return;
    // Only request type 6 goes on to the base class, which does the sending; other types end in
    // the log line below.
    if (query.requestType() == 6) {
        XView::querySQL();
        return;
    }
    const auto text = query.request();
    data::ZESystemLog("必须是minimap请求！［" + text.value_or("(null)") + "］");
}

// A missing table and a negative row count both read as 0, so loops over rows() need no check of
// their own.
int64_t XThumbnailView::rows() const { return tablePacket ? std::max<int64_t>(0, tablePacket->tbRows) : 0; }

int64_t XThumbnailView::dateAtRow(int64_t row) const {
    if (!tablePacket || row < 0 || row >= rows()) return 0;
    // The date is taken from column 0 and cut to 32 bits, which is ample for yyyymmdd.
    return static_cast<int64_t>(static_cast<int32_t>(tablePacket->getDataAtRow(row, int64_t{0})));
}

void XThumbnailView::doReceive(const data::ZEQueryModel& query) {
    // Answers to queries other than the view's main one are left alone.
    if (!query || !query.is(getMainQueryPacket())) return;
    query.takeAnswer(false);
    tablePacket = query.table();
    ++answers;
    // The first column not called _date becomes the plotted one; a column without a name counts
    // too. With no table or no such column dataIndex stays -1, and calcMaxMin then leaves both
    // extremes at 0.
    dataIndex = -1;
    for (int64_t f = 0; tablePacket && f < tablePacket->tbFields; ++f)
        if (tablePacket->getFieldNameAtColumn(f, 0).value_or("") != "_date") {
            dataIndex = f;
            break;
        }
    // Needs the new table and dataIndex, so it has to follow the column search.
    calcMaxMin();
    // The fixed dates serve the first answer; later answers (pushes, another cycle) keep the range.
    setCursorDate(cursorBeginDate, cursorEndDate);
    setNeedsDisplay(true);
    XView::doReceive(query);
}

void XThumbnailView::calcMaxMin() {
    dMin = dMax = 0;
    if (rows() < 1 || dataIndex < 0) return;
    dMin = dMax = tablePacket->getDataAtRow(0, dataIndex);
    for (int64_t i = 1; i < rows(); ++i) {
        const double v = tablePacket->getDataAtRow(i, dataIndex);
        // The else is enough because dMin never exceeds dMax: a value above the maximum can't also
        // be below the minimum.
        if (v > dMax)
            dMax = v;
        else if (v < dMin)
            dMin = v;
    }
}

// Stores the dates even when no row matches, so a later answer can still resolve them. With rows
// 20140102, 20140103 and 20140106, the dates 20140103 to 20140105 give beginIndex 1 and endIndex
// 1.
void XThumbnailView::setCursorDate(int64_t beginDate, int64_t endDate) {
    cursorBeginDate = beginDate;
    cursorEndDate = endDate;
    beginIndex = endIndex = -1;
    const int64_t n = rows();
    if (n > 0) {
        if (dateAtRow(0) >= beginDate) beginIndex = 0;
        for (int64_t i = 1; i < n; ++i) {
            const int64_t d = dateAtRow(i), previous = dateAtRow(i - 1);
            // Takes the first row where the dates reach beginDate; the -1 test keeps later rows
            // from replacing it. endIndex works the other way round and is overwritten until the
            // last match.
            if (d >= beginDate && previous <= beginDate && beginIndex == -1) beginIndex = i;
            if (d <= endDate) endIndex = i;
        }
    }
    resetCursorRects();
}

Rect XThumbnailView::mapRect() const {
    const Rect b = bounds();
    // With the scale on, a 10 point font takes 16 off the height, which leaves room for the labels
    // drawn 2 below the map.
    const double height =
        bShowXScale ? b.height() - (static_cast<double>(xScalePointFontSize) + 6) : b.height() - 4;
    return Rect(b.x() + 1, b.y() + 1, b.width() - 2, height);
}

// Relies on deltaY and rectMap as drawRect has just set them. With dMax 20 and deltaY 10, a value
// of 15 lies 50 below the map's upper edge, and dMax itself lies on that edge.
double XThumbnailView::getYFromIndex(int64_t row) const {
    const double value = tablePacket && dataIndex >= 0 ? tablePacket->getDataAtRow(row, dataIndex) : 0;
    return (dMax - value) * deltaY + rectMap.y();
}

// Callers make sure that both indices are set. A map 100 wide with 50 rows has a step of 2, so
// rows 10 to 19 give a cursor 20 wide that starts 20 into the map; the + 1 counts the end row in.
void XThumbnailView::computeRects() {
    rectMap = mapRect();
    const double n = static_cast<double>(std::max<int64_t>(1, rows()));
    const double step = rectMap.width() / n;
    rectCursor = Rect(rectMap.x() + static_cast<double>(beginIndex) * step, rectMap.y(),
                      static_cast<double>(endIndex - beginIndex + 1) * step, rectMap.height());
    // The grips straddle their edges at opposite ends of the height, so on a map at least 42 high
    // they don't cover each other even when the range is one row wide.
    rectAdjustLeft = Rect(rectCursor.x() - 3, rectCursor.y() + rectCursor.height() - 21, 7, 15);
    rectAdjustRight = Rect(rectCursor.x() + rectCursor.width() - 4, rectCursor.y() + 6, 7, 15);
}

void XThumbnailView::resetCursorRects() {
    // Discarding comes before the early return, so a lost range also loses its old cursor regions.
    discardCursorRects();
    if (!tablePacket || beginIndex == -1 || endIndex == -1) return;
    computeRects();
    addCursorRect(rectAdjustLeft, platform::Cursor::kResizeLeftRight);
    addCursorRect(rectAdjustRight, platform::Cursor::kResizeLeftRight);
    addCursorRect(Rect(rectCursor.x() + 3, rectCursor.y(), rectCursor.width() - 6, rectCursor.height()),
                  platform::Cursor::kOpenHand);
}

void XThumbnailView::setFrame(const Rect& frame) {
    // The base class goes first because the cursor regions are computed from the new bounds.
    XView::setFrame(frame);
    resetCursorRects();
}

void XThumbnailView::reflashView() {
    resetCursorRects();
    setNeedsDisplay(true);
}

namespace {

// Edges count as inside.
bool Inside(const Rect& r, platform::Point p) {
    return p.x >= r.x() && p.x <= r.maxX() && p.y >= r.y() && p.y <= r.maxY();
}

}  // namespace

// Decides what the following drag moves. The left grip is tested first and the range body last, so
// a grip wins where it overlaps the body. A press outside them changes nothing.
void XThumbnailView::mouseDown(const platform::Event& e) {
    if (beginIndex == -1 || endIndex == -1) return;
    const platform::Point p = convertPointFromView(e.locationInWindow, nullptr);
    computeRects();
    if (Inside(rectAdjustLeft, p)) {
        adjustIndex = kAdjustLeft;
        offsetDragged = rectCursor.x() - p.x;
    } else if (Inside(rectAdjustRight, p)) {
        adjustIndex = kAdjustRight;
        offsetDragged = rectCursor.x() + rectCursor.width() - p.x;
    } else if (Inside(rectCursor, p)) {
        adjustIndex = kAdjustRange;
        // A body drag remembers the press position and both indices, since mouseDragged measures
        // the whole shift from the press.
        offsetDragged = p.x;
        beginDragged = beginIndex;
        endDragged = endIndex;
    }
}

void XThumbnailView::mouseDragged(const platform::Event& e) {
    const int64_t n = rows();
    if (n < 1 || adjustIndex == kAdjustIdle || beginIndex == -1 || endIndex == -1) return;
    const platform::Point p = convertPointFromView(e.locationInWindow, nullptr);
    rectMap = mapRect();
    if (rectMap.width() <= 0) return;
    if (adjustIndex == kAdjustLeft || adjustIndex == kAdjustRight) {
        const double at = static_cast<double>(n) * (p.x - offsetDragged - rectMap.x()) / rectMap.width();
        // Clamping to 0 and n - 1 keeps a grip on a real row when the mouse leaves the view.
        int64_t k = std::clamp<int64_t>(static_cast<int64_t>(std::trunc(at)), 0, n - 1);
        // A grip stops at the other one: the range never turns inside out.
        if (adjustIndex == kAdjustRight)
            endIndex = std::max(k, beginIndex);
        else
            beginIndex = std::min(k, endIndex);
    } else {
        // Counting from the press keeps rounding from adding up over many small moves. With 250
        // rows on 500 pixels, 11 pixels make 5.5 and so 5 rows.
        const int64_t shift =
            static_cast<int64_t>(std::trunc(static_cast<double>(n) * (p.x - offsetDragged) / rectMap.width()));
        beginIndex = beginDragged + shift;
        endIndex = endDragged + shift;
        // At either end the range stops but keeps its length: rows 3 to 7 shifted by -5 become 0
        // to 4, and with 10 rows a shift of 4 gives 5 to 9.
        if (beginIndex < 0) {
            beginIndex = 0;
            endIndex = endDragged - beginDragged;
        } else if (endIndex >= n) {
            endIndex = n - 1;
            beginIndex = n - 1 - (endDragged - beginDragged);
        }
    }
    // The dates must follow the indices, because the next answer rebuilds the range from the dates
    // alone.
    cursorBeginDate = dateAtRow(beginIndex);
    cursorEndDate = dateAtRow(endIndex);
    reflashView();
    if (actionBeginToEnd) {
        if (auto* range = dynamic_cast<xbase::XActionPacket_CursorRange*>(actionBeginToEnd->data.get())) {
            range->begin = cursorBeginDate;
            range->end = cursorEndDate;
            sendXAction(actionBeginToEnd);
        }
    }
}

void XThumbnailView::mouseUp(const platform::Event&) {
    // Going idle also lets receiveXAction accept ranges from a chart again.
    adjustIndex = kAdjustIdle;
    reflashView();
}

int64_t XThumbnailView::receiveXAction(const std::shared_ptr<xbase::XActionPacket>& action) {
    // The base class sees the action first, and a nonzero result from it ends the handling here.
    if (const int64_t handled = XView::receiveXAction(action)) return handled;
    if (!action || action->actionID != xbase::kXActionChartRange) return 0;
    auto* range = dynamic_cast<xbase::XActionPacket_CursorRange*>(action->data.get());
    // While the user drags, the drag owns the cursor: the chart's answer to it is not taken back.
    if (!range || adjustIndex != kAdjustIdle) return 0;
    // Neither this call nor the redraw sends anything, so a chart and this view can't keep
    // answering each other.
    setCursorDate(RangeValueToDate(range->begin), RangeValueToDate(range->end));
    setNeedsDisplay(true);
    return 0;
}

void XThumbnailView::drawRect(const Rect& dirtyRect) {
    XView::drawRect(dirtyRect);
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    if (useSystemColorScheme) thumbnailColor_ = applicationThumbnailColor();
    const XThumbnailColor& c = thumbnailColor_;
    const Rect b = bounds();
    ctx->setFillColor(colorFromInteger(c.background));
    ctx->fillRect(b);
    if (bShowBorder) {
        ctx->setStrokeColor(colorFromInteger(c.borderColor));
        platform::BezierPath::rect(b).stroke(*ctx);
    }
    if (const data::ZEQueryModel main = mainQuery()) tablePacket = main.table();
    rectMap = mapRect();
    const int64_t n = rows();
    // Equal extremes would make the division below divide by zero. This also covers the time
    // before the first answer, when both are 0; cursor and scale are then left out as well.
    if (dMin == dMax || n < 1) return;
    deltaY = rectMap.height() / (dMax - dMin);
    const double step = rectMap.width() / static_cast<double>(n);

    platform::BezierPath series;
    series.moveTo({rectMap.x(), getYFromIndex(0)});
    double lastX = rectMap.x();
    for (int64_t i = 1; i < n; ++i) {
        lastX = rectMap.x() + static_cast<double>(i) * step;
        series.lineTo({lastX, getYFromIndex(i)});
    }
    // Runs down to the base line and back to the start, so the fill covers the area under the
    // line. The stroke follows this outline too.
    series.lineTo({lastX, rectMap.maxY()});
    series.lineTo({rectMap.x(), rectMap.maxY()});
    ctx->setStrokeColor(colorFromInteger(c.lineColor));
    series.stroke(*ctx);
    ctx->setFillColor(colorFromInteger(c.fillColor));
    series.fill(*ctx);

    if (beginIndex != -1 && endIndex != -1) {
        // The rectangles are computed anew because the bounds or the row count may have changed
        // since the last time.
        computeRects();
        auto cursor = platform::BezierPath::roundedRect(rectCursor, 5, 5);
        ctx->setStrokeColor(colorFromInteger(c.cursorBorderColor));
        cursor.stroke(*ctx);
        ctx->setFillColor(colorFromInteger(c.cursorBackground));
        cursor.fill(*ctx);
        platform::BezierPath grips;
        grips.appendRoundedRect(rectAdjustLeft, 4, 4);
        grips.appendRoundedRect(rectAdjustRight, 4, 4);
        // The grips are outlined in cursorBorderColor, which is still the stroke colour from the
        // cursor above.
        grips.stroke(*ctx);
        ctx->setFillColor(colorFromInteger(c.cursorBarColor));
        grips.fill(*ctx);
    }

    if (bShowXScale && rectMap.width() > 0) {
        platform::TextAttributes attrs;
        attrs.font = platform::Font::fontWithName(xScaleFontName, static_cast<double>(xScalePointFontSize));
        attrs.foreground = colorFromInteger(c.xScaleColor);
        attrs.paragraph.alignment = platform::TextAlignment::kLeft;
        // At least one row a label, so that labelling ends however few rows there are.
        const int64_t labelStep =
            std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(n) * 100 / rectMap.width()));
        // The step puts labels about 100 pixels apart: 250 rows on 500 pixels give one label every
        // 50 rows.
        for (int64_t i = 0; i < n; i += labelStep) {
            const int64_t d = dateAtRow(i);
            char text[32];
            // Splits the number by decimal places, so 20161016 prints as 2016/10/16.
            std::snprintf(text, sizeof text, "%04d/%02d/%02d", static_cast<int>(d / 10000),
                          static_cast<int>(d / 100 % 100), static_cast<int>(d % 100));
            platform::AttributedString(text, attrs)
                .drawAtPoint(*ctx, {rectMap.x() + static_cast<double>(i) * b.width() / static_cast<double>(n),
                                    rectMap.maxY() + 2});
        }
    }
}

}  // namespace xviews
